"""Renders the sounds of content/sounds/sounds.txt into PCM WAVE files.

    contentgen.py sounds OUT_DIR [--cache DIR] [--listing FILE] [--jobs N]

Scores go through a Standard MIDI File to fluidsynth with the General MIDI
sound font; radio and cutscene lines are spoken by Festival (English) or
espeak-ng (French) from content/lang/texts.txt, through their speaker's sox
chain; designs are layers of sox's synth and effects mixed together. Loops
fold their tail onto their start, so their end leads into their start.

Every sound is keyed by what it is made of (its line, its score, design or
text, its speaker, the tools' versions and this generator's own code): a
sound whose key is in the cache is copied from there, so an unchanged sound
is never rendered twice, and several build folders can share one cache
(VDL_SOUND_CACHE). OUT_DIR receives only the files that changed; --listing
names every file the catalogue makes (the content build keeps exactly them).
"""
import argparse
import array
import concurrent.futures
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..")))

from soundgen import catalogue, score as scores  # noqa: E402
import toolfiles  # noqa: E402

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
TOOLS = {
    "sox": ("sox", "--version"),
    "fluidsynth": ("fluidsynth", "--version"),
    "festival": ("festival", "--version"),
    "espeak-ng": ("espeak-ng", "--version"),
}
PREFIX = ".soundgen-"
MIX_RATE = 44100


class RenderError(Exception):
    pass


def run(command, what, stdin=None):
    try:
        r = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    except FileNotFoundError:
        raise RenderError("%s: %s is missing (scripts/deps.sh installs it)" % (what, command[0]))
    if r.returncode != 0:
        raise RenderError("%s: %s failed (%d): %s" % (what, command[0], r.returncode,
                                                      r.stderr.decode(errors="replace").strip()[-600:]))
    return r.stdout


def tool_versions():
    out = []
    for name, command in sorted(TOOLS.items()):
        try:
            r = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            out.append(name + " " + r.stdout.decode(errors="replace").strip().splitlines()[0])
        except (FileNotFoundError, IndexError):
            out.append(name + " missing")
    try:
        out.append("font %d" % os.path.getsize(SOUND_FONT))
    except OSError:
        out.append("font missing")
    return "\n".join(out)


def own_code():
    h = hashlib.sha256()
    for name in sorted(os.listdir(HERE)):
        if name.endswith(".py"):
            with open(os.path.join(HERE, name), "rb") as f:
                h.update(name.encode() + b"\0" + f.read())
    return h.hexdigest()


def read_raw(path_or_bytes):
    samples = array.array("h")
    samples.frombytes(path_or_bytes)
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def sox_raw(inputs, rate, channels, effects=(), what="sox"):
    """Runs sox on `inputs` (argument lists, each ending in a file name or
    "-n") and returns signed 16-bit samples at `rate` and `channels`."""
    command = ["sox", "-R", "-V1"]
    for i in inputs:
        command += i
    command += ["-t", "raw", "-e", "signed", "-b", "16", "-c", str(channels), "-r", str(rate), "-"]
    for e in effects:
        command += e
    return read_raw(run(command, what))


def fold(samples, frames, channels, tail_frames, crossfade):
    """The first `frames` frames with the following `tail_frames` laid onto
    the start: added (a tail that rings on), or cross-faded at equal power."""
    n = frames * channels
    out = array.array("d", samples[:n])
    if len(out) < n:
        out.extend([0.0] * (n - len(out)))
    tail = samples[n:n + tail_frames * channels]
    if crossfade:
        length = len(tail) // channels
        for i in range(length):
            t = (i + 0.5) / length
            a, b = t ** 0.5, (1.0 - t) ** 0.5
            for c in range(channels):
                k = i * channels + c
                out[k] = out[k] * a + tail[k] * b
    else:
        for k in range(min(len(tail), n)):
            out[k] += tail[k]
    return out


def to_pcm(values, bits):
    """Float samples in the 16-bit range as PCM bytes of `bits`; a sound whose
    peak passes full scale (a loop's folded tail, a voice over its cue) is
    scaled down to fit rather than clipped."""
    peak = max((abs(v) for v in values), default=0.0)
    if peak > 32767.0:
        scale = 32000.0 / peak
        values = array.array("d", (v * scale for v in values))
    if bits == 16:
        out = array.array("h", (int(round(v)) for v in values))
        if sys.byteorder != "little":
            out.byteswap()
        return out.tobytes()
    # 8 bits: triangular dither from a fixed sequence, so the bytes repeat.
    seed = 12345
    data = bytearray(len(values))
    for i, v in enumerate(values):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        r1 = (seed >> 8) & 0xFF
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        r2 = (seed >> 8) & 0xFF
        u = int((v / 256.0) + 128.0 + (r1 - r2) / 256.0 + 0.5)
        data[i] = min(255, max(0, u))
    return bytes(data)


def wave_bytes(values, rate, bits, channels):
    with tempfile.SpooledTemporaryFile() as f:
        with wave.open(f, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(bits // 8)
            w.setframerate(rate)
            w.writeframes(to_pcm(values, bits))
        f.seek(0)
        return f.read()


class Generator:
    def __init__(self, content, work):
        self.content = content
        self.sounds = os.path.join(content, "sounds")
        self.work = work
        self.catalogue_path = os.path.join(self.sounds, "sounds.txt")
        self.entries = catalogue.read_catalogue(self.catalogue_path)
        self.speakers, self.chains = catalogue.read_voices(os.path.join(self.sounds, "voices.txt"))
        self.designs = catalogue.read_designs(os.path.join(self.sounds, "designs.txt"))
        self.texts = catalogue.read_texts(os.path.join(content, "lang", "texts.txt"))
        self.tracks = catalogue.read_cutscene_tracks(os.path.join(content, "iphone"))
        self.score_cache = {}
        self.check()

    # ------------------------------------------------------------ reading
    def score(self, name, where):
        if name not in self.score_cache:
            path = os.path.join(self.sounds, "scores", name + ".txt")
            try:
                text = open(path, encoding="utf-8").read()
            except OSError:
                raise catalogue.DescriptionError("%s: error: no score %s" % (where, path))
            self.score_cache[name] = (scores.parse(text, path, name), text)
        return self.score_cache[name]

    def speaker(self, name, lang, where):
        s = self.speakers.get((name, lang))
        if s is None:
            raise catalogue.DescriptionError("%s: error: speaker %s %s is not in voices.txt" % (where, name, lang))
        return s

    def text(self, key, lang, where):
        texts = self.texts.get(key.lower())
        if texts is None:
            raise catalogue.DescriptionError("%s: error: text %s is not in content/lang/texts.txt" % (where, key))
        return texts[catalogue.LANGUAGES.index(lang)]

    def radio_key(self, entry):
        parts = entry.file.split("/")
        lang = entry.recipe[2]
        expected = ["sounds_ally"] + ([] if lang == "en" else [lang])
        if parts[:-1] != expected:
            raise catalogue.DescriptionError("%s: error: a %s radio line lives in %s/" % (
                entry.where(), lang, "/".join(expected)))
        return parts[-1][:-4]

    def cutscene(self, entry):
        parts = entry.file.split("/")
        lang = entry.recipe[3]
        base = "/".join(parts[:-2] + parts[-1:]) if lang != "en" else entry.file
        if lang != "en" and parts[-2] != lang:
            raise catalogue.DescriptionError("%s: error: a %s cutscene track lives in a %s/ folder" % (
                entry.where(), lang, lang))
        track = self.tracks.get(base)
        if track is None:
            raise catalogue.DescriptionError("%s: error: no level's cutscene plays %s" % (entry.where(), base))
        subtitles, delay, length = track
        return catalogue.read_subtitles(subtitles), delay, length

    def check(self):
        """Every reference of every entry resolves, before anything renders."""
        for e in self.entries:
            kind = e.recipe[0]
            if kind == "score":
                self.score(e.recipe[1], e.where())
            elif kind == "design" and e.recipe[1] not in self.designs:
                raise catalogue.DescriptionError("%s: error: design %s is not in designs.txt" % (e.where(), e.recipe[1]))
            elif kind == "radio":
                self.speaker(e.recipe[1], e.recipe[2], e.where())
                self.text(self.radio_key(e), e.recipe[2], e.where())
            elif kind == "cutscene":
                self.score(e.recipe[1], e.where())
                self.speaker(e.recipe[2], e.recipe[3], e.where())
                lines, _, _ = self.cutscene(e)
                for _, _, key in lines:
                    self.text(key, e.recipe[3], e.where())

    def key(self, entry, versions, code):
        """What the entry's sound is made of, hashed."""
        h = hashlib.sha256()
        parts = [code, versions, entry.file, "%d %d %d" % (entry.rate, entry.bits, entry.channels), entry.use,
                 " ".join(entry.recipe)]
        kind = entry.recipe[0]
        if kind == "score":
            parts.append(self.score(entry.recipe[1], "")[1])
        elif kind == "design":
            d = self.designs[entry.recipe[1]]
            parts += [str(d["peak"]), str(d["seam"])] + ["%g %s" % (layer.at, layer.text) for layer in d["layers"]]
        elif kind == "radio":
            s = self.speaker(entry.recipe[1], entry.recipe[2], "")
            parts += [json.dumps({k: v for k, v in s.items() if k != "where"}, sort_keys=True),
                      json.dumps(self.chains.get(s["chain"])), self.text(self.radio_key(entry), entry.recipe[2], "")]
        else:
            s = self.speaker(entry.recipe[2], entry.recipe[3], "")
            lines, delay, length = self.cutscene(entry)
            parts += [self.score(entry.recipe[1], "")[1], json.dumps({k: v for k, v in s.items() if k != "where"},
                      sort_keys=True), json.dumps(self.chains.get(s["chain"])), repr((lines, delay, length))]
            parts += [self.text(k, entry.recipe[3], "") for _, _, k in lines]
        for p in parts:
            h.update(p.encode("utf-8") + b"\0")
        return h.hexdigest()

    # ---------------------------------------------------------- rendering
    def temp(self, name):
        return os.path.join(self.work, name)

    def render(self, entry):
        kind = entry.recipe[0]
        if kind == "score":
            values = self.render_score(entry, self.score(entry.recipe[1], "")[0])
        elif kind == "design":
            values = self.render_design(entry, self.designs[entry.recipe[1]])
        elif kind == "radio":
            values = self.render_radio(entry)
        else:
            values = self.render_cutscene(entry)
        return wave_bytes(values, entry.rate, entry.bits, entry.channels)

    def music(self, entry, score, tag, solo=None):
        """The score at the entry's rate and channels, tail included."""
        mid = self.temp(tag + ".mid")
        wav = self.temp(tag + ".wav")
        with open(mid, "wb") as f:
            f.write(scores.midi(score, solo))
        run(["fluidsynth", "-n", "-i", "-q", "-g", "0.5", "-r", str(MIX_RATE), "-O", "s16", "-T", "wav",
             "-F", wav, SOUND_FONT, mid], "%s: fluidsynth" % entry.where())
        return sox_raw([[wav]], entry.rate, entry.channels, [["gain", "-n", "-1"]], entry.where())

    def render_score(self, entry, score, solo=None):
        samples = self.music(entry, score, "score-" + score.name, solo)
        frames = int(round(score.seconds() * entry.rate))
        if entry.use == "loop":
            # The tail rings into the start, as it does when the loop plays on.
            out = fold(samples, frames, entry.channels, len(samples) // entry.channels - frames, False)
            return out
        return array.array("d", samples)

    def render_design(self, entry, design):
        inputs = []
        longest = 0.0
        for i, layer in enumerate(design["layers"]):
            path = self.temp("layer-%d.wav" % i)
            command = ["sox", "-R", "-V1", "-n", "-r", str(MIX_RATE), "-c", "1", "-b", "16", path, "synth"]
            command += layer.source
            for e in layer.effects:
                command += e
            if layer.at > 0:
                command += ["pad", "%g" % layer.at]
            run(command, "%s: design %s layer %d" % (entry.where(), design["name"], i + 1))
            inputs.append(path)
            longest = max(longest, layer.at + float(layer.source[0]))
        mix = ["-m"] + inputs if len(inputs) > 1 else inputs
        samples = sox_raw([mix], entry.rate, entry.channels, [["gain", "-n", "%g" % design["peak"]]], entry.where())
        if entry.use == "loop":
            # Designed loops end with a cross-fade section past their length.
            fade = design["seam"]
            frames = int(round((longest - fade) * entry.rate))
            return fold(samples, frames, entry.channels, int(round(fade * entry.rate)), True)
        return array.array("d", samples)

    def speech(self, entry, text, speaker, tag):
        """The text spoken as a 16-bit file at the mixing rate, its leading
        and trailing silence removed; its path."""
        raw = self.temp(tag + "-raw.wav")
        if speaker["synth"] == "festival":
            script = self.temp(tag + ".scm")
            with open(script, "w", encoding="utf-8") as f:
                f.write("(voice_%s)\n" % speaker["voice"])
                f.write("(set! hts_engine_params (append hts_engine_params (list (list \"-r\" %g))))\n" %
                        speaker["speed"])
            line = self.temp(tag + ".txt")
            with open(line, "w", encoding="utf-8") as f:
                f.write(text + "\n")
            run(["text2wave", "-eval", script, line, "-o", raw], "%s: festival" % entry.where())
        else:
            run(["espeak-ng", "-v", speaker["voice"], "-s", "%d" % round(175 * speaker["speed"]), "-w", raw, "--",
                 text], "%s: espeak-ng" % entry.where())
        out = self.temp(tag + ".wav")
        effects = ["silence", "1", "0.02", "0.3%", "reverse", "silence", "1", "0.02", "0.3%", "reverse"]
        if speaker["pitch"]:
            effects += ["pitch", "%g" % speaker["pitch"]]
        run(["sox", "-R", "-V1", raw, "-r", str(MIX_RATE), "-c", "1", "-b", "16", out] + effects +
            ["gain", "-n", "-3"], "%s: sox" % entry.where())
        return out

    def chain(self, speaker):
        return self.chains.get(speaker["chain"]) or []

    def render_radio(self, entry):
        speaker = self.speaker(entry.recipe[1], entry.recipe[2], "")
        text = self.text(self.radio_key(entry), entry.recipe[2], "")
        spoken = self.speech(entry, text, speaker, "radio")
        # The key-up and key-down clicks of the set frame the line.
        effects = [["pad", "0.12", "0.14"]] + self.chain(speaker) + [["gain", "-n", "%g" % (-1 + speaker["gain"])]]
        voice = sox_raw([[spoken]], entry.rate, entry.channels, effects, entry.where())
        click = self.temp("click.wav")
        run(["sox", "-R", "-V1", "-n", "-r", str(entry.rate), "-c", str(entry.channels), "-b", "16", click, "synth",
             "0.05", "whitenoise", "bandpass", "2200", "1.2q", "fade", "0", "0.05", "0.04", "gain", "-14"],
            "%s: sox" % entry.where())
        tick = sox_raw([[click]], entry.rate, entry.channels)
        out = array.array("d", voice)
        end = len(out) - len(tick)
        for i, v in enumerate(tick):
            out[i] += v
            out[end + i] += v
        return out

    def render_cutscene(self, entry):
        score = self.score(entry.recipe[1], "")[0]
        speaker = self.speaker(entry.recipe[2], entry.recipe[3], "")
        lines, delay, length = self.cutscene(entry)
        frames = int(round((length - delay) * entry.rate))
        bed = self.music(entry, score, "cue-" + score.name)
        out = array.array("d", bed[:frames * entry.channels])
        out.extend([0.0] * (frames * entry.channels - len(out)))
        voice = array.array("d", [0.0] * len(out))
        for n, (start, end, key) in enumerate(lines):
            text = self.text(key, entry.recipe[3], "")
            spoken = self.speech(entry, text, speaker, "line-%d" % n)
            window = end - start
            seconds = float(subprocess.run(["soxi", "-D", spoken], stdout=subprocess.PIPE).stdout or 0)
            effects = list(self.chain(speaker))
            if seconds > window:
                # Spoken faster to fit its subtitle, within what stays clear.
                factor = seconds / window
                if factor > 1.4:
                    raise RenderError("%s: %s takes %.2f s, its subtitle %.2f s (at most 1.4 times faster)" % (
                        entry.where(), key, seconds, window))
                effects.append(["tempo", "-s", "%.4f" % factor])
            samples = sox_raw([[spoken]], entry.rate, entry.channels, effects + [["gain", "-n", "-2"]], entry.where())
            at = int(round((start - delay) * entry.rate)) * entry.channels
            for i, v in enumerate(samples):
                if 0 <= at + i < len(voice):
                    voice[at + i] += v
        # The music stays under the voice (ducked where it speaks) and fades
        # out by the cutscene's end.
        fade = int(0.4 * entry.rate) * entry.channels
        envelope = 0.0
        attack, release = 1.0 / (0.05 * entry.rate), 1.0 / (0.3 * entry.rate)
        for i in range(len(out)):
            speaking = abs(voice[i]) > 600.0
            envelope = min(1.0, envelope + attack) if speaking else max(0.0, envelope - release)
            gain = 0.5 - 0.3 * envelope
            if i >= len(out) - fade:
                gain *= (len(out) - i) / float(fade)
            out[i] = out[i] * gain + voice[i]
        return out


def render_all(content, out, cache, listing, jobs):
    with tempfile.TemporaryDirectory(prefix="soundgen-") as work:
        generator = Generator(content, work)
        versions = tool_versions()
        code = own_code()
        os.makedirs(cache, exist_ok=True)
        todo, copied = [], 0
        keys = {}
        for entry in generator.entries:
            key = generator.key(entry, versions, code)
            keys[entry.file] = key
            cached = os.path.join(cache, key + ".wav")
            target = os.path.join(out, entry.file)
            if os.path.exists(cached):
                os.utime(cached)
                if not same_file(cached, target):
                    install(cached, target)
                    copied += 1
            else:
                todo.append(entry)
        total = len(generator.entries)
        print("contentgen sounds: %d up to date, %d copied from the cache, %d to render" % (
            total - copied - len(todo), copied, len(todo)), flush=True)

        def one(entry, index):
            folder = os.path.join(work, "%d" % index)
            os.makedirs(folder)
            worker = Generator.__new__(Generator)
            worker.__dict__.update(generator.__dict__)
            worker.work = folder
            data = worker.render(entry)
            cached = os.path.join(cache, keys[entry.file] + ".wav")
            toolfiles.write_atomically(cached, data, PREFIX)
            install(cached, os.path.join(out, entry.file))
            return entry.file

        failures = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
            futures = {pool.submit(one, e, i): e for i, e in enumerate(todo)}
            done = 0
            for future in concurrent.futures.as_completed(futures):
                done += 1
                try:
                    print("contentgen sounds: [%d/%d] %s" % (done, len(todo), future.result()), flush=True)
                except (RenderError, catalogue.DescriptionError, scores.ScoreError, toolfiles.WriteError) as e:
                    failures.append(str(e))
        if failures:
            raise RenderError("\n".join(sorted(failures)))
        forget_unused(cache)
        if listing:
            text = "".join(os.path.join(os.path.abspath(out), e.file) + "\n" for e in generator.entries)
            old = open(listing, encoding="utf-8").read() if os.path.exists(listing) else None
            if old != text:
                toolfiles.write_atomically(listing, text.encode("utf-8"), PREFIX)


# Cached sounds no build has used for this long are removed.
UNUSED_SECONDS = 30 * 24 * 3600


def forget_unused(cache):
    now = time.time()
    for name in os.listdir(cache):
        path = os.path.join(cache, name)
        if not name.endswith(".wav"):
            continue
        try:
            if os.stat(path).st_mtime < now - UNUSED_SECONDS:
                os.remove(path)
        except OSError:
            pass


def same_file(a, b):
    try:
        if os.path.getsize(a) != os.path.getsize(b):
            return False
        with open(a, "rb") as fa, open(b, "rb") as fb:
            return fa.read() == fb.read()
    except OSError:
        return False


def install(cached, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(cached, "rb") as f:
        toolfiles.write_atomically(target, f.read(), PREFIX)


def main(argv, content):
    parser = argparse.ArgumentParser(prog="contentgen.py sounds", description=__doc__.split("\n\n")[0],
                                     epilog="Exit codes: 0 done, 1 a bad description or a failed render, 2 bad usage.")
    parser.add_argument("out", help="the folder the sounds go to (the package's iphone/ folder)")
    parser.add_argument("--cache", default=os.environ.get("VDL_SOUND_CACHE") or None,
                        help="rendered sounds by key (default: $VDL_SOUND_CACHE, else OUT/../sound-cache)")
    parser.add_argument("--listing", help="a file to name every sound in, one absolute path a line")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1), help="renders at once")
    parser.add_argument("--content", default=content, help="the content folder (default: the tree's)")
    args = parser.parse_args(argv)
    cache = args.cache or os.path.join(os.path.dirname(os.path.abspath(args.out)), "sound-cache")
    try:
        render_all(args.content, args.out, cache, args.listing, args.jobs)
    except (RenderError, catalogue.DescriptionError, scores.ScoreError, toolfiles.WriteError) as e:
        print("contentgen sounds: %s" % e, file=sys.stderr)
        return 1
    except OSError as e:
        print("contentgen sounds: %s: %s" % (e.filename or args.content, e.strerror or e), file=sys.stderr)
        return 1
    return 0
