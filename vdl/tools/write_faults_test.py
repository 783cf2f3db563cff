#!/usr/bin/env python3
"""Writes of the content tools that fail or are killed. For each tool that
writes (vdl-rescc, the content generator's sound renderer, vdl-pak,
webstage.py, tdfgen.py):

- full disk: the output folder is a small tmpfs (mounted in a private mount
  namespace, so root only; skipped with a message otherwise); a run whose
  output does not fit exits 1 naming the disk as full, and leaves the
  previous output as it was and no temporary file;
- kill -9: the tool is killed at its first fsync (strace injects SIGKILL
  there, so the temporary file is written and not yet renamed; skipped with a
  message without strace); the previous output is as it was, and the next
  run succeeds and leaves no temporary file.

    write_faults_test.py --rescc T --contentgen PY --pak T --webstage PY --tdfgen PY

Prints "N passed, N failed, N skipped"; exits 1 on a failure."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

RESULTS = {"passed": 0, "failed": 0, "skipped": 0}
DISK_BYTES = 256 * 1024  # the tmpfs: room for the small outputs, not the big ones


def expect(condition, what):
    RESULTS["passed" if condition else "failed"] += 1
    if not condition:
        print("FAILED: " + what)


def skip(what):
    RESULTS["skipped"] += 1
    print("SKIPPED: " + what)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def snapshot(folder):
    """Every file below `folder` (relative path -> bytes)."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


class Tool:
    """One tool: `inputs(folder, big)` writes a small or big input below
    `folder` and returns the command that writes into the output folder."""

    def __init__(self, name, command):
        self.name = name
        self.command = command

    def run(self, work, out, big, wrap=()):
        source = os.path.join(work, "big" if big else "small")
        shutil.rmtree(source, ignore_errors=True)
        args = self.command(source, out, big)
        return subprocess.run(list(wrap) + args, capture_output=True, text=True, timeout=300)


def numbers(count):
    return "[ " + " ".join(str(i * 7919 % 1000003) for i in range(count)) + " ]"


def tools(options):
    def rescc(source, out, big):
        write(os.path.join(source, "r.txt"), numbers(200000 if big else 10))
        return [options.rescc, "compile", os.path.join(source, "r.txt"), os.path.join(out, "r.qnt")]

    def sounds(source, out, big):
        # A content folder of one designed sound; the cache of rendered sounds
        # lies in the output folder, so it meets the same faults.
        seconds = "20" if big else "0.05"
        write(os.path.join(source, "sounds", "sounds.txt"), "s.wav | 22050 16 1 | once | design s\n")
        write(os.path.join(source, "sounds", "designs.txt"), "design s\n  layer %s whitenoise ; gain -6\n" % seconds)
        write(os.path.join(source, "sounds", "voices.txt"), "")
        write(os.path.join(source, "lang", "texts.txt"), "")
        os.makedirs(os.path.join(source, "iphone", "levels"), exist_ok=True)
        return [sys.executable, options.contentgen, "sounds", "--content", source, "--cache",
                os.path.join(out, ".cache"), "--jobs", "1", out]

    def pak(source, out, big):
        # create refuses an existing package: the previous output is another
        # package beside it ("small" writes it, "big" adds the new one).
        write(os.path.join(source, "data.bin"), os.urandom(600000 if big else 100))
        return [options.pak, "create", os.path.join(out, "new" if big else "old"), source]

    def webstage(source, out, big):
        text = '{"entries": [%s]}' % ", ".join('"entry %d"' % i for i in range(30000 if big else 3))
        write(os.path.join(source, "texts.json"), text)
        write(os.path.join(source, "images.list"), "icon.png 8 8 FF8000\n")
        return [sys.executable, options.webstage, source, out]

    def tdfgen(source, out, big):
        records = "".join("record R%d\n  0x100000 A int32\n  0x100001 B string(65)\n  0x100002 C list int64\nend\n" % i
                          for i in range(400 if big else 1))
        write(os.path.join(source, "s.tdfs"), records)
        return [sys.executable, options.tdfgen, "--out", out, os.path.join(source, "s.tdfs")]

    return [Tool("vdl-rescc", rescc), Tool("contentgen sounds", sounds), Tool("vdl-pak", pak),
            Tool("webstage.py", webstage), Tool("tdfgen.py", tdfgen)]


def full_disk(tool, work):
    out = os.path.join(work, "disk")
    os.makedirs(out)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % DISK_BYTES, "tmpfs", out],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        skip("%s full disk: cannot mount a tmpfs (%s)" % (tool.name, mounted.stderr.strip()))
        return
    try:
        r = tool.run(work, out, big=False)
        expect(r.returncode == 0, "%s writes the small output on the tmpfs: %s" % (tool.name, r.stderr))
        before = snapshot(out)
        r = tool.run(work, out, big=True)
        expect(r.returncode == 1 and ("No space left on device" in r.stderr or "disk full" in r.stderr) and
               "Traceback" not in r.stderr,
               "%s on a full disk exits 1 saying so: exit %d, %r" % (tool.name, r.returncode, r.stderr[-300:]))
        after = snapshot(out)
        expect(after == before, "%s on a full disk leaves the previous output and nothing else: %s -> %s"
               % (tool.name, sorted(before), sorted(after)))
    finally:
        subprocess.run(["umount", out], check=False)


def killed(tool, work, strace):
    out = os.path.join(work, "killed")
    os.makedirs(out)
    r = tool.run(work, out, big=False)
    expect(r.returncode == 0, "%s writes the small output: %s" % (tool.name, r.stderr))
    before = snapshot(out)
    r = tool.run(work, out, big=True,
                 wrap=[strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:signal=KILL"])
    expect(r.returncode in (-9, 137), "%s is killed at its first fsync: exit %d, %r"
           % (tool.name, r.returncode, r.stderr[-300:]))
    after = snapshot(out)
    expect({k: v for k, v in after.items() if k in before} == before,
           "%s killed mid-write keeps the previous output" % tool.name)
    left = sorted(set(after) - set(before))
    expect(left != [], "%s killed mid-write left its temporary file (so the kill came mid-write)" % tool.name)
    r = tool.run(work, out, big=True)
    expect(r.returncode == 0, "%s runs again after the kill: %s" % (tool.name, r.stderr))
    again = snapshot(out)
    clean = os.path.join(work, "clean")
    os.makedirs(clean)
    tool.run(work, clean, big=False)
    tool.run(work, clean, big=True)
    expect(sorted(again) == sorted(snapshot(clean)),
           "%s: the next run removes what the killed run left: %s, a clean run has %s"
           % (tool.name, sorted(again), sorted(snapshot(clean))))


def in_private_mounts(argv):
    """Runs this script again in a private mount namespace (root only), so
    its tmpfs mounts are seen by no one else and vanish with it."""
    if os.environ.get("WRITE_FAULTS_NAMESPACE") == "1" or os.geteuid() != 0 or shutil.which("unshare") is None:
        return None
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True)
    if probe.returncode != 0:
        return None
    env = dict(os.environ, WRITE_FAULTS_NAMESPACE="1")
    return subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable,
                           os.path.abspath(__file__)] + argv, env=env).returncode


def main(argv):
    parser = argparse.ArgumentParser()
    for name in ("rescc", "contentgen", "pak", "webstage", "tdfgen"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args(argv)
    for name in ("rescc", "contentgen", "pak", "webstage", "tdfgen"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    status = in_private_mounts(argv)
    if status is not None:
        return status
    namespaced = os.environ.get("WRITE_FAULTS_NAMESPACE") == "1"
    strace = shutil.which("strace")
    for tool in tools(options):
        work = tempfile.mkdtemp(prefix="vdl_write_faults_")
        try:
            if namespaced:
                full_disk(tool, work)
            else:
                skip("%s full disk: needs root and a private mount namespace to mount a tmpfs" % tool.name)
            if strace:
                killed(tool, work, strace)
            else:
                skip("%s kill -9: strace is not installed" % tool.name)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed, %d skipped" % (RESULTS["passed"], RESULTS["failed"], RESULTS["skipped"]))
    return 1 if RESULTS["failed"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
