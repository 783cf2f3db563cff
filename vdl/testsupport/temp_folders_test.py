#!/usr/bin/env python3
"""Test, fuzz and benchmark executables leave nothing in the temporary folder.

Each executable runs with TMPDIR set to a fresh empty folder, which must be
empty again when it has exited; a second run with TMPDIR naming a folder that
does not exist must fail, which shows the executable writes where TMPDIR says
rather than to a fixed place.

Usage: temp_folders_test.py --run NAME -- COMMAND... [--run NAME -- COMMAND...]
  [--fuzzer EXE CORPUS]
--fuzzer names a libFuzzer build's target, run over every file of its corpus
(one run each, so the corpus folder is not written); it is skipped when that
build is not there. Every command runs in a scratch folder of its own (where
a crashing libFuzzer target writes its artifact).
"""
import os
import resource
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 120


def no_core_files():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run(command, tmpdir, cwd):
    env = dict(os.environ, TMPDIR=tmpdir, VDL_BENCH_SMOKE="1")
    return subprocess.run(command, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace", timeout=TIMEOUT_SECONDS, preexec_fn=no_core_files)


def check(name, command):
    """The failures of one executable, as lines."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="temp-folders-test-") as top:
        folder = os.path.join(top, "tmp")
        os.mkdir(folder)
        done = run(command, folder, top)
        if done.returncode != 0:
            failures.append("%s: exit %d\n%s" % (name, done.returncode, done.stdout[-3000:]))
        left = sorted(os.listdir(folder))
        if left:
            failures.append("%s: left in TMPDIR: %s" % (name, ", ".join(left)))
        missing = os.path.join(top, "missing")
        if run(command, missing, top).returncode == 0:
            failures.append("%s: ran with TMPDIR naming no folder; it writes somewhere else" % name)
        if os.path.exists(missing):
            failures.append("%s: made the missing TMPDIR itself" % name)
    return failures


def parse(argv):
    runs, fuzzer = [], None
    i = 0
    while i < len(argv):
        if argv[i] == "--run" and i + 2 < len(argv) and argv[i + 2] == "--":
            name, i = argv[i + 1], i + 3
            command = []
            while i < len(argv) and argv[i] not in ("--run", "--fuzzer"):
                command.append(argv[i])
                i += 1
            runs.append((name, command))
        elif argv[i] == "--fuzzer" and i + 2 < len(argv):
            fuzzer = (argv[i + 1], argv[i + 2])
            i += 3
        else:
            sys.exit("temp_folders_test: bad arguments at %r\n%s" % (argv[i], __doc__))
    return runs, fuzzer


def main():
    runs, fuzzer = parse(sys.argv[1:])
    if fuzzer is not None:
        exe, corpus = fuzzer
        if os.access(exe, os.X_OK):
            inputs = sorted(os.path.join(corpus, f) for f in os.listdir(corpus))
            runs.append(("libFuzzer " + os.path.basename(exe), [exe] + inputs))
        else:
            print("SKIP: no libFuzzer build at %s" % exe)
    failures = []
    for name, command in runs:
        found = check(name, command)
        print("%s: %s" % ("FAIL" if found else "ok", name))
        failures += found
    for line in failures:
        print(line)
    return 1 if failures or not runs else 0


if __name__ == "__main__":
    sys.exit(main())
