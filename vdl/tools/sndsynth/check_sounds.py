#!/usr/bin/env python3
"""Runs vdl-sndsynth on a description into a temporary folder and checks the
sounds with Python's own wave module: every entry exists in the described
format and length, and is not silent; a description with a path that leaves
the output folder, a folder given as the description and an output that cannot
be made are refused; --help lists the exit codes.
    check_sounds.py VDL_SNDSYNTH DESCRIPTION.txt"""
import os
import re
import subprocess
import sys
import tempfile
import wave


def entries(text):
    for block in re.findall(r"\{([^{}]*)\}", text):
        fields = dict(re.findall(r"\.(\w+)\s+(\"[^\"]*\"|\S+)", block))
        if "file" in fields:
            yield {k: v.strip('"') for k, v in fields.items()}


def main():
    tool, description = sys.argv[1], sys.argv[2]
    text = open(description, encoding="utf-8").read()
    out = tempfile.mkdtemp()
    subprocess.run([tool, description, out], check=True)
    bad = os.path.join(out, "bad.txt")
    with open(bad, "w", encoding="utf-8") as f:
        f.write('{ .sounds [ { .file "../escape.wav" .rate 8000 .bits 8 .channels 1 .seconds 0.1 } ] }')
    refused = subprocess.run([tool, bad, os.path.join(out, "x")], capture_output=True, text=True)
    assert refused.returncode != 0 and ".." in refused.stderr, "a path leaving the folder is refused"
    assert not os.path.exists(os.path.join(out, "escape.wav"))
    usage = subprocess.run([tool, "--help"], capture_output=True, text=True)
    assert usage.returncode == 0 and "Exit codes" in usage.stdout, "--help lists the exit codes"
    folder = subprocess.run([tool, out, os.path.join(out, "y")], capture_output=True, text=True)
    assert folder.returncode == 1 and out + ": is a folder" in folder.stderr, "a folder as description is refused"
    blocked = os.path.join(out, "blocked")
    with open(blocked, "w") as f:
        f.write("a file where the output folder should be")
    unwritable = subprocess.run([tool, description, blocked], capture_output=True, text=True)
    assert unwritable.returncode == 1 and "error" in unwritable.stderr, "an output that cannot be made is reported"
    found = 0
    for e in entries(text):
        with wave.open(os.path.join(out, e["file"]), "rb") as w:
            assert w.getframerate() == int(e["rate"]), e["file"]
            assert w.getsampwidth() * 8 == int(e["bits"]), e["file"]
            assert w.getnchannels() == int(e["channels"]), e["file"]
            assert w.getnframes() == round(float(e["seconds"]) * int(e["rate"])), e["file"]
            data = w.readframes(w.getnframes())
            silence = 0x80 if int(e["bits"]) == 8 else 0
            assert any(b != silence for b in data), e["file"] + " is silent"
        found += 1
    assert found >= 3, "expected the three described sounds"
    print("checked %d sounds" % found)


if __name__ == "__main__":
    main()
