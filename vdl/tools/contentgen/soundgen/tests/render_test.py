#!/usr/bin/env python3
"""The sound renderer (contentgen.py sounds) on small content folders:

- each fault of BAD (a path leaving the package, a format the mixer does not
  read, an unknown use, recipe, design, score note, voice option or text, a
  sox effect that touches files, a bar that does not fill its meter) is
  refused with exit 1 and "FILE:LINE: error: ...", and nothing is written;
- a good folder renders each sound in the catalogue's format; a second run
  renders nothing; changing one design renders that sound alone, and a
  removed output is copied back from the cache without rendering.

    render_test.py
"""
import os
import re
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENTGEN = os.path.normpath(os.path.join(HERE, "..", "..", "contentgen.py"))

GOOD = {
    "sounds/sounds.txt": "a.wav | 22050 16 1 | once | design a\n"
                         "sub/b.wav | 11025 8 1 | loop | design b\n"
                         "m.wav | 16000 16 2 | loop | score m\n",
    "sounds/designs.txt": "design a peak -3\n  layer 0.2 sine 440:220 ; fade l 0 0.2 0.18\n"
                          "design b peak -6 seam 0.2\n  layer 1.2 brownnoise ; lowpass 400\n",
    "sounds/voices.txt": "speaker corvin en festival cmu_us_slt_arctic_hts\nspeaker corvin fr espeak-ng fr\n",
    "sounds/scores/m.txt": "tempo 120\nmeter 2/4\nloop\ntail 0.5\ntrack p program 0\np: c4/4 e4/4 | g4/2 |\n",
    "lang/texts.txt": "radio_x | Hello there. | Bonjour.\n",
}

# (file, its text replacing GOOD's, the line named, what the message says)
BAD = [
    ("sounds/sounds.txt", "../a.wav | 22050 16 1 | once | design a\n", 1, "not a relative .wav path"),
    ("sounds/sounds.txt", "a.wav | 22050 24 1 | once | design a\n", 1, "bits 8 or 16"),
    ("sounds/sounds.txt", "a.wav | 12345 16 1 | once | design a\n", 1, "rate one of"),
    ("sounds/sounds.txt", "a.wav | 22050 16 1 | twice | design a\n", 1, 'use is "loop" or "once"'),
    ("sounds/sounds.txt", "a.wav | 22050 16 1 | once | design\n", 1, "the recipe is"),
    ("sounds/sounds.txt", "a.wav | 22050 16 1 | once | design a\n\nb.wav | 22050 16 1 | once | design nope\n", 3,
     "design nope is not in designs.txt"),
    ("sounds/sounds.txt", "a.wav | 22050 16 1 | once | design a\nA.wav | 22050 16 1 | once | design a\n", 2,
     "is described on line 1 too"),
    ("sounds/sounds.txt", "sounds_ally/radio_x.wav | 16000 16 1 | once | radio corvin fr\n", 1,
     "a fr radio line lives in sounds_ally/fr/"),
    ("sounds/sounds.txt", "sounds_ally/radio_y.wav | 16000 16 1 | once | radio corvin en\n", 1,
     "text radio_y is not in content/lang/texts.txt"),
    ("sounds/designs.txt", "design a\n  layer 0.2 sine 440 ; noiseprof /tmp/profile\n", 2,
     "not one of the allowed sox effects"),
    ("sounds/designs.txt", "design a\n  layer 0.2 buzz 440\n", 2, "a layer's source is LEN TYPE"),
    ("sounds/designs.txt", "design a peak 3\n  layer 0.2 sine 440\n", 1, "peak 3 dB is outside"),
    ("sounds/scores/m.txt", "tempo 120\nmeter 2/4\ntrack p program 0\np: c4/4 e4/4 | g4/2 a4/4 |\n", 4,
     "a bar holds 3/4 of a whole note, the meter 2/4 wants 1/2"),
    ("sounds/scores/m.txt", "tempo 120\nmeter 2/4\ntrack p program 0\np: c4/4 h4/4 |\n", 4, "unknown note or drum 'h4'"),
    ("sounds/scores/m.txt", "tempo 120\nmeter 2/4\ntrack p program 200\np: c4/2 |\n", 3, "program 200 is outside"),
    ("sounds/scores/m.txt", "tempo 120\nmeter 2/4\ntrack p program 0\nq: c4/2 |\n", 4, "track 'q' is not declared"),
    ("sounds/voices.txt", "speaker corvin en festival cmu_us_slt_arctic_hts loudness 3\n", 1,
     "unknown speaker option 'loudness'"),
]

FAILURES = []


def expect(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED: " + what)


def lay_out(folder, files):
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    os.makedirs(os.path.join(folder, "iphone", "levels"), exist_ok=True)


def render(content, out, cache):
    return subprocess.run([sys.executable, CONTENTGEN, "sounds", "--content", content, "--cache", cache, "--jobs", "2",
                           out], capture_output=True, text=True, timeout=300)


def rendered(result):
    m = re.search(r"(\d+) up to date, (\d+) copied from the cache, (\d+) to render", result.stdout)
    return tuple(int(v) for v in m.groups()) if m else None


def main():
    with tempfile.TemporaryDirectory() as work:
        for number, (name, text, line, message) in enumerate(BAD):
            content = os.path.join(work, "bad%d" % number)
            files = dict(GOOD)
            files[name] = text
            lay_out(content, files)
            out = os.path.join(work, "bad%d-out" % number)
            r = render(content, out, os.path.join(work, "bad%d-cache" % number))
            where = "%s:%d: error: " % (os.path.join(content, name), line)
            expect(r.returncode == 1 and where in r.stderr and message in r.stderr and "Traceback" not in r.stderr,
                   "%s %r: exit %d, %r (expected %r and %r)" % (name, text, r.returncode, r.stderr, where, message))
            expect(not os.path.exists(out), "%s %r: nothing is written" % (name, text))

        content, out, cache = (os.path.join(work, n) for n in ("good", "out", "cache"))
        lay_out(content, GOOD)
        r = render(content, out, cache)
        expect(r.returncode == 0 and rendered(r) == (0, 0, 3), "a first run renders all three: %r %r" % (
            r.stdout, r.stderr))
        for file, fmt in (("a.wav", (22050, 2, 1)), ("sub/b.wav", (11025, 1, 1)), ("m.wav", (16000, 2, 2))):
            with wave.open(os.path.join(out, file), "rb") as w:
                expect((w.getframerate(), w.getsampwidth(), w.getnchannels()) == fmt,
                       "%s is %s, not %s" % (file, (w.getframerate(), w.getsampwidth(), w.getnchannels()), fmt))
                if file == "m.wav":
                    expect(w.getnframes() == 32000, "the loop lasts its two bars (2 s), not %d frames" % w.getnframes())
                if file == "sub/b.wav":
                    expect(w.getnframes() == 11025, "the design's loop lasts 1.2 s less its 0.2 s seam")
        r = render(content, out, cache)
        expect(rendered(r) == (3, 0, 0), "an unchanged folder renders nothing: %r" % r.stdout)
        before = open(os.path.join(out, "a.wav"), "rb").read()
        lay_out(content, dict(GOOD, **{"sounds/designs.txt": GOOD["sounds/designs.txt"].replace("440:220",
                                                                                                "660:330")}))
        r = render(content, out, cache)
        expect(rendered(r) == (2, 0, 1), "a changed design renders its sound alone: %r" % r.stdout)
        expect(open(os.path.join(out, "a.wav"), "rb").read() != before, "the changed sound is written")
        os.remove(os.path.join(out, "m.wav"))
        r = render(content, out, cache)
        expect(rendered(r) == (2, 1, 0), "a removed output comes back from the cache: %r" % r.stdout)
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
