#!/usr/bin/env python3
"""Runs vdl-sndsynth on a description into a temporary folder and checks the
sounds with Python's own wave module: every entry exists in the described
format and length, and is not silent; a description with a path that leaves
the output folder, a folder given as the description and an output that cannot
be made are refused, and so is each bad entry of BAD_DESCRIPTIONS with its
line; --help lists the exit codes.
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


# Descriptions that used to become a 440 Hz tone or a default silently: each
# is refused with exit status 1 and the line of the value at fault (or of the
# entry when a key is missing).
BAD_DESCRIPTIONS = [
    ('{ .sounds [\n { .file "a.wav"\n   .tone "abc" } ] }', 3, '"tone" must be a number'),
    ('{ .sounds [\n { .file "a.wav"\n   .tone nan } ] }', 3, '"tone" must be a number'),
    ('{ .sounds [\n { .file "a.wav" .rate 8000\n } ] }', 2, '"tone" is missing'),
    ('{ .sounds [\n { .tone 440.0 } ] }', 2, '"file" is missing'),
    ('{ .sounds [\n { .file "a.wav" .tone 440.0\n   .tnoe 300.0 } ] }', 3, 'unknown key tnoe'),
    ('{ .sounds [\n { .file "a.wav" .tone 440.0\n   .rate "fast" } ] }', 3, '"rate" must be a whole number'),
    ('{ .sounds [\n { .file "a.wav" .tone 440.0\n   .rate 8000.0 } ] }', 3, '"rate" must be a whole number'),
    ('{ .sounds [\n { .file "a.wav" .tone 440.0\n   .noise maybe } ] }', 3, '"noise" must be true or false'),
    ('{ .sounds [\n { .file "a.wav" .tone 440.0\n   .level <0.5 0.5> } ] }', 3, '"level" must be a number'),
    ('{ .sounds [\n { .file "a.wav" .rate 8000\n   .tone 4000.5 } ] }', 3, '"tone" must lie in (0, rate / 2] Hz'),
    ('{ .sounds [\n { .file "a.wav" .tone 440.0\n   .sweep -10.0 } ] }', 3, '"sweep" must lie in (0, rate / 2] Hz'),
    ('{ .sounds [\n { .file wave .tone 440.0 } ] }', 2, '"file" must be a quoted text'),
    ('{ .sounds [\n 5 ] }', 2, 'not a dictionary'),
]


def bad_descriptions(tool, folder):
    for text, line, message in BAD_DESCRIPTIONS:
        bad = os.path.join(folder, "bad.txt")
        with open(bad, "w", encoding="utf-8") as f:
            f.write(text)
        output = os.path.join(folder, "bad_out")
        r = subprocess.run([tool, bad, output], capture_output=True, text=True)
        expected = "%s:%d: error: sound 0: %s" % (bad, line, message)
        assert r.returncode == 1 and expected in r.stderr, "%r: exit %d, %r" % (text, r.returncode, r.stderr)
        assert not os.path.exists(output), "%r: nothing is written" % text
    # true and false are what they say, not the default.
    good = os.path.join(folder, "noise.txt")
    for noise in ("true", "false"):
        with open(good, "w", encoding="utf-8") as f:
            f.write('{ .sounds [ { .file "n.wav" .rate 8000 .bits 8 .seconds 0.05 .tone 400.0 .noise %s } ] }' % noise)
        subprocess.run([tool, good, os.path.join(folder, noise)], check=True)
    with wave.open(os.path.join(folder, "true", "n.wav"), "rb") as a, \
            wave.open(os.path.join(folder, "false", "n.wav"), "rb") as b:
        assert a.readframes(400) != b.readframes(400), ".noise true adds noise"


def main():
    tool, description = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as out:
        check(tool, description, out)


def check(tool, description, out):
    text = open(description, encoding="utf-8").read()
    subprocess.run([tool, description, out], check=True)
    bad = os.path.join(out, "bad.txt")
    with open(bad, "w", encoding="utf-8") as f:
        f.write('{ .sounds [ { .file "../escape.wav" .rate 8000 .bits 8 .channels 1 .seconds 0.1 .tone 440.0 } ] }')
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
    bad_descriptions(tool, out)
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
