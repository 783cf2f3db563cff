#!/usr/bin/env python3
"""Checks vdl-rescc: samples compiled by the build decompile, recompile to the
same bytes and decompile to the same text; bad text fails with file, line and
column; --help succeeds."""
import os
import subprocess
import sys
import tempfile


def run(tool, *args):
    return subprocess.run([tool, *args], capture_output=True, text=True)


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
    r = run(tool, "--help")
    if r.returncode != 0 or "usage" not in r.stdout:
        failures.append("--help")
    r = run(tool, "frobnicate")
    if r.returncode != 2:
        failures.append(f"bad usage: exit {r.returncode}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
