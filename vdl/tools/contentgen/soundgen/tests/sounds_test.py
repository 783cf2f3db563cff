#!/usr/bin/env python3
"""The content package's sounds, as packaged (vdl-pak cat), checked by tools
independent of the ones that made them.

    sounds_test.py files  VDL_PAK PACKAGE
    sounds_test.py speech VDL_PAK PACKAGE
    sounds_test.py music  VDL_PAK PACKAGE

files: every sound the code and the content name is in the package and in
the catalogue (content/sounds/sounds.txt), in the catalogue's PCM format
(one the mixer reads), not silent and not clipped; one-shots fit their use
(an effect's time to live, a radio message's display time and the wait
before the next message of its action, a cutscene's length) and loops join
cleanly (no step at the seam larger than the sound's own, the level on both
sides alike).

speech: every English radio and intro line, transcribed by pocketsphinx
(its US English acoustic model and dictionary, with a bigram language model
of all of the game's English texts, the domain it speaks of), shares at
least 70 % of its text's words, and its transcript is nearer its own text
than any other line's; all lines run through one recogniser process.
French lines: speech (pitched as a voice, its pitch moving; not silence, a
tone or noise) of their text's length (a syllable's worth of sound for each
of the text's vowel groups), and intros unlike the English ones.

music: the three pieces, tracked frame by frame by aubio's pitch detector,
sound the pitch classes their scores hold at that moment (at least 80 % of
the pitched frames), and the same score moved a tritone or a bar away
does not match them (at most 30 %, and a quarter of the frames fewer).
"""
import array
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", ".."))
CONTENT = os.path.join(ROOT, "content")
sys.path.insert(0, os.path.join(ROOT, "vdl", "tools", "contentgen"))
sys.path.insert(0, os.path.join(ROOT, "GR4", "driver", "tests"))

from soundgen import catalogue, score as scores  # noqa: E402
import content_text  # noqa: E402

FAILURES = []
MODELS = "/usr/share/pocketsphinx/model/en-us"  # pocketsphinx-en-us
# British spellings the recogniser's American dictionary writes its own way.
SPELLINGS = {"armour": "armor", "armoured": "armored"}


def fail(message):
    FAILURES.append(message)
    print("FAILED: " + message)


def entries():
    return catalogue.read_catalogue(os.path.join(CONTENT, "sounds", "sounds.txt"))


def extract(pak, package, entry, folder):
    data = subprocess.run([pak, "cat", package, "iphone/" + entry.file], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    if data.returncode != 0:
        fail("%s is not in the package: %s" % (entry.file, data.stderr.decode(errors="replace").strip()))
        return None
    path = os.path.join(folder, entry.file.replace("/", "__"))
    with open(path, "wb") as f:
        f.write(data.stdout)
    return path


def samples(path):
    """(frames as floats in -1..1 per channel interleaved, rate, bits, channels, fmt chunk size)."""
    with open(path, "rb") as f:
        head = f.read(20)
    with wave.open(path, "rb") as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        raw = w.readframes(w.getnframes())
    if width == 2:
        values = array.array("h")
        values.frombytes(raw)
        if sys.byteorder != "little":
            values.byteswap()
        out = [v / 32768.0 for v in values]
    else:
        out = [(b - 128) / 128.0 for b in raw]
    return out, rate, width * 8, channels, int.from_bytes(head[16:20], "little")


def rms_db(values):
    if not values:
        return -200.0
    power = sum(v * v for v in values) / len(values)
    return 10.0 * math.log10(power) if power > 0 else -200.0


# ------------------------------------------------------------------ files
def named_sounds():
    """{file: where it is named} of every sound the code and content name."""
    named = {}
    for root, _, names in os.walk(os.path.join(CONTENT, "iphone")):
        for name in names:
            if name.endswith(".txt"):
                text = open(os.path.join(root, name), encoding="utf-8").read()
                for file in re.findall(r'@"(sounds[^"]*\.wav)"', text):
                    named.setdefault(file.lower(), os.path.join(root, name))
    for folder in ("GR4/src", "VdlExt"):
        for root, _, names in os.walk(os.path.join(ROOT, folder)):
            if "/tests" in root or "/bench" in root or "/fuzz" in root:
                continue
            for name in names:
                if name.endswith((".cpp", ".h")):
                    text = open(os.path.join(root, name), encoding="utf-8", errors="replace").read()
                    for file in re.findall(r'"(sounds[A-Za-z0-9_/\\.]*\.wav)"', text):
                        named.setdefault(file.replace("\\\\", "/").lower(), os.path.join(root, name))
    for key in show_msg_keys():
        named.setdefault("sounds_ally/%s.wav" % key, "a mission's show_msg")
        named.setdefault("sounds_ally/fr/%s.wav" % key, "a mission's show_msg (French)")
    for track in catalogue.read_cutscene_tracks(os.path.join(CONTENT, "iphone")):
        folder, name = track.rsplit("/", 1)
        named.setdefault(("%s/fr/%s" % (folder, name)).lower(), "a cutscene (French)")
    return named


def missions():
    for root, _, names in os.walk(os.path.join(CONTENT, "iphone", "levels")):
        for name in names:
            if name.endswith("_mission.txt"):
                yield os.path.join(root, name), content_text.load(os.path.join(root, name))


def show_msg_actions():
    """(messages, waits) of every show_msg action of the missions."""
    for path, mission in missions():
        for value in mission.values() if isinstance(mission, dict) else ():
            actions = value if isinstance(value, dict) else {}
            for action in actions.values():
                if isinstance(action, dict) and action.get("type") == "show_msg":
                    msg = action.get("msg")
                    msgs = [str(m) for m in (msg if isinstance(msg, list) else [msg])]
                    waits = [float(w) for w in action.get("wait", [])] if isinstance(msg, list) else []
                    yield msgs, waits


def show_msg_keys():
    return sorted({m.lower() for msgs, _ in show_msg_actions() for m in msgs})


def effect_lives():
    """{sound file: shortest time to live (s) of an effect that plays it once}."""
    lives = {}
    for root, _, names in os.walk(os.path.join(CONTENT, "iphone")):
        for name in names:
            if not (name.endswith("effects.txt") or name == "effects_table.txt") or "/tests/" in root + "/":
                continue
            table = content_text.load(os.path.join(root, name))
            for effect in table.values():
                if not isinstance(effect, dict) or not effect.get("timetolive"):
                    continue
                sound = effect.get("sound")
                files = effect.get("sounds") or ([sound] if sound is not None else [])
                for f in files:
                    if isinstance(f, dict):
                        continue  # a looped sound lives as long as its effect
                    f = str(f).lower()
                    lives[f] = min(lives.get(f, 1e9), effect["timetolive"] / 1000.0)
    return lives


def seam(values, channels, rate):
    """(step at the seam, the 99.9th percentile step, level of the last and
    first 100 ms in dB) of a loop, on its first channel."""
    mono = values[::channels]
    steps = sorted(abs(mono[i + 1] - mono[i]) for i in range(len(mono) - 1))
    typical = steps[int(0.999 * (len(steps) - 1))]
    window = int(0.1 * rate)
    return abs(mono[0] - mono[-1]), typical, rms_db(mono[-window:]), rms_db(mono[:window])


def check_files(pak, package):
    texts = catalogue.read_texts(os.path.join(CONTENT, "lang", "texts.txt"))
    tracks = catalogue.read_cutscene_tracks(os.path.join(CONTENT, "iphone"))
    listed = {e.file.lower(): e for e in entries()}
    for file, where in sorted(named_sounds().items()):
        if file not in listed:
            fail("%s, named by %s, is not in content/sounds/sounds.txt" % (file, where))
    lives = effect_lives()
    waits = {}
    for msgs, wait in show_msg_actions():
        for i in range(len(msgs) - 1):
            gap = (wait[i + 1] if i + 1 < len(wait) else 0.0) - (wait[i] if i < len(wait) else 0.0)
            waits[msgs[i].lower()] = gap
    checked = 0
    with tempfile.TemporaryDirectory() as folder:
        for e in entries():
            path = extract(pak, package, e, folder)
            if path is None:
                continue
            values, rate, bits, channels, fmt = samples(path)
            name = e.file
            if (rate, bits, channels) != (e.rate, e.bits, e.channels) or fmt not in (16, 18, 40):
                fail("%s is %d Hz %d bits %d channels (format chunk %d), the catalogue says %d %d %d" % (
                    name, rate, bits, channels, fmt, e.rate, e.bits, e.channels))
            seconds = len(values) / float(rate * channels)
            level = rms_db(values)
            if level < -40.0:
                fail("%s is silent: %.1f dBFS" % (name, level))
            full = 32767 / 32768.0 if bits == 16 else 127 / 128.0
            runs = sum(1 for i in range(len(values) - 2)
                       if abs(values[i]) >= full and abs(values[i + 1]) >= full and abs(values[i + 2]) >= full)
            if runs:
                fail("%s clips: %d runs of full-scale samples" % (name, runs))
            kind = e.recipe[0]
            if e.use == "loop":
                step, typical, end, start = seam(values, channels, rate)
                if step > max(2.0 * typical, 2.0 / 128):
                    fail("%s: the loop's seam steps %.3f, the sound's own steps reach %.3f" % (name, step, typical))
                if abs(end - start) > 6.0:
                    fail("%s: the loop ends at %.1f dB and starts at %.1f dB" % (name, end, start))
                shortest = 20.0 if kind == "score" else 0.9
                if seconds < shortest:
                    fail("%s: a %.2f s loop, shorter than %g s" % (name, seconds, shortest))
            elif kind == "radio":
                key = name.rsplit("/", 1)[1][:-4]
                text = texts[key][catalogue.LANGUAGES.index(e.recipe[2])]
                shown = len(text.encode("utf-8")) * 3 / 30.0
                if seconds > shown:
                    fail("%s lasts %.2f s, its message shows %.2f s" % (name, seconds, shown))
                if key in waits and seconds > waits[key]:
                    fail("%s lasts %.2f s, the next message of its action starts %.2f s after it" % (
                        name, seconds, waits[key]))
            elif kind == "cutscene":
                base = "/".join(p for p in name.split("/") if p != e.recipe[3])
                _, delay, length = tracks[base]
                if seconds > length - delay + 0.01:
                    fail("%s lasts %.2f s, its cutscene plays it for %.2f s" % (name, seconds, length - delay))
            elif name.lower() in lives and seconds > lives[name.lower()]:
                fail("%s lasts %.2f s, its effect lives %.2f s" % (name, seconds, lives[name.lower()]))
            checked += 1
    print("checked %d sounds" % checked)


# ----------------------------------------------------------------- speech
def words(text):
    text = text.lower().replace("-", " ")
    return [SPELLINGS.get(w, w) for w in (x.strip("'") for x in re.findall(r"[a-z0-9']+", text)) if w]


def bigram_model(sentences, path):
    """An ARPA back-off bigram model (absolute discounting) of `sentences`."""
    unigrams, bigrams = {}, {}
    for s in sentences:
        s = ["<s>"] + s + ["</s>"]
        for w in s:
            unigrams[w] = unigrams.get(w, 0) + 1
        for a, b in zip(s, s[1:]):
            bigrams[(a, b)] = bigrams.get((a, b), 0) + 1
    total = sum(c for w, c in unigrams.items() if w != "<s>")
    p1 = {w: (c + 0.5) / (total + 0.5 * len(unigrams)) for w, c in unigrams.items()}
    context = {}
    for (a, _), c in bigrams.items():
        context[a] = context.get(a, 0) + c
    discount = 0.5
    p2 = {g: (c - discount) / context[g[0]] for g, c in bigrams.items()}
    backoff = {}
    for a in context:
        seen = [b for (x, b) in bigrams if x == a]
        left = 1.0 - sum(p2[(a, b)] for b in seen)
        below = 1.0 - sum(p1[b] for b in seen)
        backoff[a] = left / below if below > 1e-9 else 1.0
    with open(path, "w") as f:
        f.write("\\data\\\nngram 1=%d\nngram 2=%d\n\n\\1-grams:\n" % (len(unigrams), len(bigrams)))
        for w in sorted(unigrams):
            prob = -99.0 if w == "<s>" else math.log10(p1[w])
            f.write("%.4f %s %.4f\n" % (prob, w, math.log10(backoff.get(w, 1.0))))
        f.write("\n\\2-grams:\n")
        for g in sorted(bigrams):
            f.write("%.4f %s %s\n" % (math.log10(p2[g]), g[0], g[1]))
        f.write("\n\\end\\\n")


def shared(expected, heard):
    left = list(heard)
    hits = 0
    for w in expected:
        if w in left:
            left.remove(w)
            hits += 1
    return hits / float(len(expected))


def spoken_texts(e, texts, tracks):
    """The texts a voice sound speaks, in order."""
    lang = catalogue.LANGUAGES.index(e.recipe[-1])
    if e.recipe[0] == "radio":
        return [texts[e.file.rsplit("/", 1)[1][:-4]][lang]]
    base = "/".join(p for p in e.file.split("/") if p != e.recipe[3])
    return [texts[k.lower()][lang] for _, _, k in catalogue.read_subtitles(tracks[base][0])]


def speech_seconds(values, rate):
    """Seconds of 20 ms windows within 30 dB of the loudest one."""
    window = int(0.02 * rate)
    levels = [rms_db(values[i:i + window]) for i in range(0, len(values) - window, window)]
    top = max(levels)
    return sum(1 for v in levels if v > top - 30.0) * 0.02


def syllables(text):
    return len(re.findall(r"[aeiouyàâéèêëîïôûùü]+", text.lower()))


def check_speech(pak, package):
    texts = catalogue.read_texts(os.path.join(CONTENT, "lang", "texts.txt"))
    tracks = catalogue.read_cutscene_tracks(os.path.join(CONTENT, "iphone"))
    voices = [e for e in entries() if e.recipe[0] in ("radio", "cutscene")]
    with tempfile.TemporaryDirectory() as folder:
        english = []
        for e in voices:
            path = extract(pak, package, e, folder)
            if path is None:
                continue
            spoken = " ".join(spoken_texts(e, texts, tracks))
            if e.recipe[-1] == "en":
                name = "u%02d" % len(english)
                subprocess.run(["sox", path, "-r", "16000", "-c", "1", "-b", "16", os.path.join(folder, name + ".wav")],
                               check=True)
                english.append((name, e.file, words(spoken)))
                continue
            values, rate, _, channels, _ = samples(path)
            mono = values[::channels]
            talk = speech_seconds(mono, rate)
            per_syllable = talk / max(1, syllables(spoken))
            if e.recipe[0] == "radio":
                if not 0.08 <= per_syllable <= 0.3:
                    fail("%s: %.2f s of sound for %d syllables of %r" % (e.file, talk, syllables(spoken), spoken))
                # A voice: pitched in a voice's range a good part of the time,
                # and its pitch moving as speech does (a tone, noise or
                # silence is not speech).
                pitched = [m for _, m in pitch_frames(path)]
                voiced = [m for m in pitched if 38.0 <= m <= 67.0]
                share = len(voiced) / max(1.0, len(mono) / 256.0)  # aubio hops 256 samples
                spread = statistics.pstdev(voiced) if len(voiced) > 1 else 0.0
                if share < 0.3 or spread < 0.5:
                    fail("%s: not speech: %.0f %% of it pitched as a voice, its pitch spread %.1f semitones" % (
                        e.file, 100 * share, spread))
            if e.recipe[0] == "cutscene":
                english_track = subprocess.run([pak, "cat", package, "iphone/" + e.file.replace("/fr/", "/")],
                                               stdout=subprocess.PIPE).stdout
                if english_track[44:] == open(path, "rb").read()[44:]:
                    fail("%s is the English track" % e.file)
        sentences = [words(en) for en, _ in texts.values() if words(en)]
        model = os.path.join(folder, "game.arpa")
        bigram_model(sentences, model)
        dictionary = os.path.join(folder, "game.dict")
        with open(dictionary, "w", encoding="latin-1") as out:
            out.write(open(os.path.join(MODELS, "cmudict-en-us.dict"), encoding="latin-1").read())
            out.write(open(os.path.join(HERE, "game_words.dict"), encoding="latin-1").read())
        control = os.path.join(folder, "lines.ctl")
        with open(control, "w") as f:
            f.write("".join(name + "\n" for name, _, _ in english))
        heard_file = os.path.join(folder, "heard.txt")
        r = subprocess.run(["pocketsphinx_batch", "-hmm", os.path.join(MODELS, "en-us"), "-lm", model, "-dict", dictionary, "-adcin", "yes",
                            "-cepdir", folder, "-cepext", ".wav", "-ctl", control, "-hyp", heard_file,
                            "-logfn", os.path.join(folder, "recogniser.log")], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=900)
        if r.returncode != 0:
            fail("pocketsphinx_batch failed: %s" % open(os.path.join(folder, "recogniser.log")).read()[-800:])
            return
        heard = {}
        for line in open(heard_file):
            m = re.match(r"^(.*?) ?\((u\d+)(?: -?\d+)?\)$", line.strip())
            if m:
                heard[m.group(2)] = m.group(1).split()
        for name, file, expected in english:
            got = heard.get(name, [])
            score = shared(expected, got)
            print("%.2f %s: %s" % (score, file, " ".join(got)))
            if score < 0.7:
                fail("%s: the recogniser heard %r, %d %% of %r" % (file, " ".join(got), 100 * score,
                                                                   " ".join(expected)))
            for other_name, other_file, other in english:
                if other_file != file and shared(other, got) >= score and shared(other, got) > 0:
                    fail("%s: what the recogniser heard fits %s's text as well" % (file, other_file))
                    break
        print("heard %d English lines, checked %d French ones" % (len(english), len(voices) - len(english)))


# ------------------------------------------------------------------ music
def pitch_frames(path):
    out = subprocess.run(["aubiopitch", "-i", path, "-p", "yinfft", "-u", "midi"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=300, check=True).stdout.decode()
    frames = []
    for line in out.splitlines():
        t, m = (float(v) for v in line.split())
        if m >= 20.0:
            frames.append((t, m))
    return frames


def matched(frames, notes, shift_keys=0, shift_seconds=0.0):
    hits = 0
    for t, m in frames:
        t -= shift_seconds
        sounding = {(k + shift_keys) % 12 for a, b, k, _ in notes if a - 0.05 <= t <= b + 0.25}
        hits += (int(round(m)) % 12) in sounding
    return hits / float(len(frames))


def check_music(pak, package):
    pieces = [e for e in entries() if e.recipe[0] == "score"]
    with tempfile.TemporaryDirectory() as folder:
        for e in pieces:
            path = extract(pak, package, e, folder)
            if path is None:
                continue
            name = e.recipe[1]
            s = scores.parse(open(os.path.join(CONTENT, "sounds", "scores", name + ".txt")).read(), name, name)
            notes = s.notes()
            length = s.seconds()
            if e.use == "loop":
                # The tail folded onto the start: the last notes ring there.
                notes += [(a - length, b - length, k, t) for a, b, k, t in s.notes() if b + s.tail > length]
            frames = pitch_frames(path)
            if len(frames) < 10 * length:
                fail("%s: only %d pitched frames in %.1f s" % (e.file, len(frames), length))
                continue
            own = matched(frames, notes)
            tritone = matched(frames, notes, shift_keys=6)
            late = matched(frames, notes, shift_seconds=float(s.bar_length()) * s.whole_seconds())
            print("%s: %.2f of %d pitched frames hold the score's notes (a tritone away %.2f, a bar late %.2f)"
                  % (e.file, own, len(frames), tritone, late))
            if own < 0.8:
                fail("%s: %.0f %% of the pitched frames hold the score's notes" % (e.file, 100 * own))
            if tritone > 0.3 or own - late < 0.25:
                fail("%s: the score moved away still matches (%.2f, %.2f): the check tells nothing" % (
                    e.file, tritone, late))


def main(argv):
    if len(argv) != 3 or argv[0] not in ("files", "speech", "music"):
        print(__doc__)
        return 2
    {"files": check_files, "speech": check_speech, "music": check_music}[argv[0]](argv[1], argv[2])
    print("%s: %d failed" % (argv[0], len(FAILURES)))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
