#!/usr/bin/env python3
"""Checks vdl-rescc: samples compiled by the build decompile, recompile to the
same bytes and decompile to the same text; bad text fails with file, line and
column, and so does text nested deeper than the reader reads; --help succeeds."""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile


def run(tool, *args):
    return subprocess.run([tool, *args], capture_output=True, text=True)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def limited_file_size(limit):
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def hardening(tool, tmp):
    failures = []
    # Literals that do not fit, and an empty vector: refused at their place.
    cases = [("[ 1 4294967296 ]", 1, 5), ("[\n 0x100000000 ]", 2, 2), ("{ .a +2147483648 }", 1, 6),
             ("[ -2147483649 ]", 1, 3), ("[! 4294967297 00 ]", 1, 4),
             ("[ 1.0\n  340282366920938463463374607431768211456.0 ]", 2, 3), ("{ .v <> }", 1, 6)]
    for text, line, column in cases:
        src = os.path.join(tmp, "lit.txt")
        write(src, text)
        r = run(tool, "compile", src, os.path.join(tmp, "lit.qnt"))
        if r.returncode != 1 or f"{src}:{line}:{column}: error" not in r.stderr:
            failures.append(f"{text!r}: exit {r.returncode}, stderr {r.stderr!r}")
    # References to an ancestor and into dictionaries compile, load and decompile.
    # The last one names an identifier in a path before its pair: the decompiled
    # tree enters identifiers in another order, yet the text compiles back to the input.
    for text in ("[ 1 >[ ] ]", "{ .a { .b >[ a ] } }", "{ .d { .1 x .0 y } .r >[ d 1 ] .early >[ late ] .late [ 7 ] }",
                 "{ .a >[ c ] .b 1 .c 2 }"):
        src, binary, back = (os.path.join(tmp, n) for n in ("ref.txt", "ref.qnt", "ref2.txt"))
        write(src, text)
        for args in (("compile", src, binary, "--check"), ("decompile", binary, back, "--check")):
            r = run(tool, *args)
            if r.returncode != 0:
                failures.append(f"{text!r}: {args[0]}: exit {r.returncode}: {r.stderr}")
    # A folder where a file is expected.
    folder = os.path.join(tmp, "a_folder")
    os.makedirs(folder)
    for args in (("compile", folder, os.path.join(tmp, "f.qnt")), ("decompile", folder, os.path.join(tmp, "f.txt")),
                 ("compile", src, folder)):
        r = run(tool, *args)
        if r.returncode != 1 or f"{folder}: is a folder" not in r.stderr:
            failures.append(f"{args}: exit {r.returncode}, stderr {r.stderr!r}")
    # A failed write keeps the previous output whole and leaves no temporary file.
    big = os.path.join(tmp, "big.txt")
    write(big, "[ " + " ".join(str(i) for i in range(5000)) + " ]")
    out_dir = os.path.join(tmp, "out")
    os.makedirs(out_dir)
    out = os.path.join(out_dir, "big.qnt")
    r = run(tool, "compile", big, out)
    before = open(out, "rb").read() if r.returncode == 0 else None
    write(big, "[ " + " ".join(str(i) for i in range(9000)) + " ]")
    r = subprocess.run([tool, "compile", big, out], capture_output=True, text=True,
                       preexec_fn=limited_file_size(len(before) + 100))
    if r.returncode != 1 or "File too large" not in r.stderr or out not in r.stderr:
        failures.append(f"write past the size limit: exit {r.returncode}, stderr {r.stderr!r}")
    if open(out, "rb").read() != before or os.listdir(out_dir) != ["big.qnt"]:
        failures.append(f"a failed write changed the previous output or left files: {os.listdir(out_dir)}")
    # An output folder that cannot be written is named as such.
    if os.geteuid() == 0:
        os.chmod(tmp, 0o755)
        os.chmod(big, 0o644)
        os.chmod(out_dir, 0o555)
        copy = os.path.join(tmp, "vdl-rescc-copy")  # reachable wherever the build tree lies
        shutil.copy(tool, copy)
        os.chmod(copy, 0o755)
        # The sanitizer options may name files under a tree only root can reach.
        r = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                            "env", "-u", "TSAN_OPTIONS", "-u", "ASAN_OPTIONS", "-u", "UBSAN_OPTIONS",
                            copy, "compile", big, out], capture_output=True, text=True)
        os.chmod(out_dir, 0o755)
        if r.returncode != 1 or "cannot write in this folder" not in r.stderr or out_dir not in r.stderr:
            failures.append(f"unwritable output folder: exit {r.returncode}, stderr {r.stderr!r}")
    return failures


def deep_nesting(tool, tmp):
    """Text nested around the reader's limit (1024 levels, the root being
    level 1): refused with file:line:column and nothing written beyond it,
    never a crash; whatever compiles (exit 0) reads back."""
    failures = []
    rows = [("1023 arrays around a number", "[" * 1023 + "1" + "]" * 1023, 0, None),
            ("1024 empty arrays", "[" * 1024 + "]" * 1024, 0, None),
            ("1024 arrays around a number", "[" * 1024 + "1" + "]" * 1024, 1, (1, 1025)),
            ("1024 indented arrays around a number", "".join(" " * (i % 4) + "[\n" for i in range(1024)) + "1" +
             "]" * 1024, 1, (1025, 1)),
            ("50000 arrays", "[" * 50000 + "]" * 50000, 1, (1, 1025)),
            # Within the limit as text, but the reference makes the reader's walk deeper.
            ("reference deeper than the limit", "{ .deep " + "[" * 600 + "1" + "]" * 600 + " .r " + "[" * 600 +
             ">[ deep ]" + "]" * 600 + " }", 1, None)]
    for what, text, code, place in rows:
        src, out, back = (os.path.join(tmp, n) for n in ("deep.txt", "deep.qnt", "deep_back.txt"))
        for path in (out, back):
            if os.path.exists(path):
                os.remove(path)
        write(src, text)
        r = run(tool, "compile", src, out)
        if r.returncode != code:
            failures.append(f"{what}: exit {r.returncode} (a crash is negative), stderr {r.stderr[:200]!r}")
            continue
        if code == 0:
            d = run(tool, "decompile", out, back, "--check")
            if d.returncode != 0:
                failures.append(f"{what}: compiled but does not read back: {d.stderr[:200]!r}")
            continue
        if os.path.exists(out):
            failures.append(f"{what}: refused but written")
        expected = (f"{src}:{place[0]}:{place[1]}: error: nesting deeper than 1024 levels" if place
                    else f"{src}: error: the compiled resource would not load")
        if expected not in r.stderr:
            failures.append(f"{what}: stderr {r.stderr[:200]!r}, expected {expected!r}")
    return failures


def main():
    tool, sources, compiled = sys.argv[1:4]
    failures = []
    texts = []
    for root, _, files in os.walk(sources):
        texts += [os.path.join(root, f) for f in files if f.endswith(".txt")]
    if not texts:
        failures.append("no samples found")
    with tempfile.TemporaryDirectory() as tmp:
        for text in texts:
            relative = os.path.relpath(text, sources)[: -len(".txt")]
            binary = os.path.join(compiled, relative + ".qnt")
            if not os.path.exists(binary):
                failures.append(f"{binary} was not built")
                continue
            with open(binary, "rb") as f:
                first = f.read()
            if first[:8] != b"1TNQENON":
                failures.append(f"{binary}: not an uncompressed binary resource file")
            out1 = os.path.join(tmp, "a.txt")
            out2 = os.path.join(tmp, "b.qnt")
            out3 = os.path.join(tmp, "c.txt")
            for args in (("decompile", binary, out1, "--check"),
                         ("compile", out1, out2, "--check"),
                         ("decompile", out2, out3, "--check")):
                r = run(tool, *args)
                if r.returncode != 0:
                    failures.append(f"{' '.join(args)}: exit {r.returncode}: {r.stderr}")
            if os.path.exists(out2) and open(out2, "rb").read() != first:
                failures.append(f"{relative}: recompiled bytes differ")
            if os.path.exists(out3) and open(out1, "rb").read() != open(out3, "rb").read():
                failures.append(f"{relative}: second decompile differs from the first")
            zlib = os.path.join(tmp, "z.qnt")
            r = run(tool, "compile", text, zlib, "--zlib", "--check")
            if r.returncode != 0 or open(zlib, "rb").read()[4:8] != b"BILZ":
                failures.append(f"{relative}: zlib compile failed: {r.stderr}")

        bad = os.path.join(tmp, "bad.txt")
        with open(bad, "w") as f:
            f.write("{\n    .a 1\n    .a 2\n}\n")
        r = run(tool, "compile", bad, os.path.join(tmp, "bad.qnt"))
        if r.returncode != 1 or f"{bad}:3:" not in r.stderr or "error" not in r.stderr:
            failures.append(f"bad text: exit {r.returncode}, stderr {r.stderr!r}")
        r = run(tool, "decompile", bad, os.path.join(tmp, "x.txt"))
        if r.returncode != 1 or bad not in r.stderr:
            failures.append(f"text given as binary: exit {r.returncode}, stderr {r.stderr!r}")
        r = run(tool, "compile", os.path.join(tmp, "missing.txt"), os.path.join(tmp, "m.qnt"))
        if r.returncode != 1:
            failures.append(f"missing input: exit {r.returncode}")
        failures += hardening(tool, tmp)
        failures += deep_nesting(tool, tmp)
    r = run(tool, "--help")
    if r.returncode != 0 or "usage" not in r.stdout or "Exit status" not in r.stdout or "2  usage" not in r.stdout:
        failures.append("--help lists the exit codes")
    r = run(tool, "frobnicate")
    if r.returncode != 2:
        failures.append(f"bad usage: exit {r.returncode}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
