"""The sound descriptions under content/sounds/ and the game texts they speak.

sounds.txt: one packaged file a line, "FILE | RATE BITS CHANNELS | USE | RECIPE":
    USE     "loop" (plays repeated: its end leads into its start) or "once"
    RECIPE  "score NAME"                 scores/NAME.txt rendered with the sound font
            "design NAME"                a layered design of designs.txt
            "radio SPEAKER LANG"         the text of the file's name (sounds_ally/[LANG/]KEY.wav)
                                         spoken by SPEAKER through the speaker's chain
            "cutscene SCORE SPEAKER LANG" the cutscene whose sound track is this file (its
                                         subtitles and delay read from the level's cutscenes):
                                         each subtitle spoken from its start over the score

voices.txt: "speaker SPEAKER LANG SYNTHESISER VOICE [speed S] [pitch CENTS] [chain NAME]"
and "chain NAME: EFFECT ARGS... ; EFFECT ARGS... ; ..." (sox effects).

designs.txt: "design NAME [peak DB] [seam S]" then its layers, one a line:
    "  layer [at SECONDS] SOURCE ARGS... [; EFFECT ARGS...]..."
where the source is sox's synth (its type and arguments after the length,
"LEN" first) and the effects are sox effects of SOX_EFFECTS. The mix is
normalised to its peak (default -1 dB). A looped design lasts its longest
layer less its seam (default 0.3 s), and the seam's stretch past the end is
cross-faded onto its start.
"""
import os
import re

# The sox effects a design or chain may name: none of them reads or writes a
# file, so a description never reaches outside its own signal.
SOX_EFFECTS = frozenset((
    "allpass", "band", "bandpass", "bandreject", "bass", "bend", "chorus", "compand", "contrast", "dcshift",
    "deemph", "delay", "echo", "echos", "equalizer", "fade", "flanger", "gain", "highpass", "hilbert", "loudness",
    "lowpass", "mcompand", "overdrive", "pad", "phaser", "pitch", "rate", "reverb", "reverse", "riaa", "sinc",
    "speed", "tempo", "treble", "tremolo", "trim", "vol",
))
SYNTH_TYPES = frozenset(("sine", "square", "triangle", "sawtooth", "trapezium", "exp", "whitenoise", "noise",
                         "tpdfnoise", "pinknoise", "brownnoise", "pluck"))
RATES = (8000, 11025, 16000, 22050, 32000, 44100)
LANGUAGES = ("en", "fr")
SAFE_WORD = re.compile(r"^[A-Za-z0-9_.,:+/%=-]+$")


class DescriptionError(Exception):
    """A fault of a description: "FILE:LINE: error: reason"."""


class Entry:
    def __init__(self, path, line, file, rate, bits, channels, use, recipe):
        self.path, self.line = path, line
        self.file, self.rate, self.bits, self.channels = file, rate, bits, channels
        self.use, self.recipe = use, recipe

    def where(self):
        return "%s:%d" % (self.path, self.line)


def _lines(path):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = re.split(r"(?:^|\s)#", line, 1)[0].rstrip()
            if text.strip():
                yield number, text


def read_catalogue(path):
    entries = []
    seen = {}
    for number, text in _lines(path):
        cells = [c.strip() for c in text.split("|")]
        where = "%s:%d" % (path, number)
        if len(cells) != 4:
            raise DescriptionError("%s: error: a sound is FILE | RATE BITS CHANNELS | USE | RECIPE" % where)
        file, fmt, use, recipe = cells
        if (not file.endswith(".wav") or file.startswith("/") or ".." in file.split("/")
                or not re.match(r"^[A-Za-z0-9_/.-]+$", file)):
            raise DescriptionError("%s: error: %r is not a relative .wav path inside the package" % (where, file))
        if file.lower() in seen:
            raise DescriptionError("%s: error: %s is described on line %d too" % (where, file, seen[file.lower()]))
        seen[file.lower()] = number
        try:
            rate, bits, channels = (int(v) for v in fmt.split())
        except ValueError:
            raise DescriptionError("%s: error: the format is RATE BITS CHANNELS, as 22050 16 1" % where)
        if rate not in RATES or bits not in (8, 16) or channels not in (1, 2):
            raise DescriptionError("%s: error: format %s: rate one of %s, bits 8 or 16, channels 1 or 2" % (
                where, fmt, "/".join(map(str, RATES))))
        if use not in ("loop", "once"):
            raise DescriptionError("%s: error: use is \"loop\" or \"once\", not %r" % (where, use))
        words = recipe.split()
        kinds = {"score": 2, "design": 2, "radio": 3, "cutscene": 4}
        if not words or words[0] not in kinds or len(words) != kinds[words[0]]:
            raise DescriptionError("%s: error: the recipe is score NAME, design NAME, radio SPEAKER LANG "
                                   "or cutscene SCORE SPEAKER LANG" % where)
        if words[0] in ("radio", "cutscene") and words[-1] not in LANGUAGES:
            raise DescriptionError("%s: error: language %r is not one of %s" % (where, words[-1], LANGUAGES))
        if not all(re.match(r"^[a-z0-9_]+$", w) for w in words[1:]):
            raise DescriptionError("%s: error: names are lower-case letters, digits and _" % where)
        entries.append(Entry(path, number, file, rate, bits, channels, use, words))
    return entries


def _effects(text, where):
    """A chain "EFFECT ARGS ; EFFECT ARGS" as a list of argument lists."""
    out = []
    for part in text.split(";"):
        words = part.split()
        if not words:
            continue
        if words[0] not in SOX_EFFECTS:
            raise DescriptionError("%s: error: effect %r is not one of the allowed sox effects" % (where, words[0]))
        for w in words[1:]:
            if not SAFE_WORD.match(w) or w.startswith("--"):
                raise DescriptionError("%s: error: %r is not an effect argument" % (where, w))
        out.append(words)
    return out


def read_voices(path):
    speakers, chains = {}, {}
    for number, text in _lines(path):
        where = "%s:%d" % (path, number)
        words = text.split()
        if words[0] == "chain" and len(words) >= 2 and words[1].endswith(":"):
            chains[words[1][:-1]] = _effects(text.split(":", 1)[1], where)
        elif words[0] == "speaker" and len(words) >= 5:
            name, lang, synth, voice = words[1:5]
            if lang not in LANGUAGES or synth not in ("festival", "espeak-ng"):
                raise DescriptionError("%s: error: speaker NAME en|fr festival|espeak-ng VOICE ..." % where)
            if not re.match(r"^[A-Za-z0-9_+]+$", voice):
                raise DescriptionError("%s: error: %r is not a voice name" % (where, voice))
            options = {"speed": 1.0, "pitch": 0.0, "chain": None, "gain": 0.0}
            rest = words[5:]
            if len(rest) % 2:
                raise DescriptionError("%s: error: options come as NAME VALUE pairs" % where)
            for key, value in zip(rest[::2], rest[1::2]):
                if key not in options:
                    raise DescriptionError("%s: error: unknown speaker option %r" % (where, key))
                if key == "chain":
                    options[key] = value
                else:
                    try:
                        options[key] = float(value)
                    except ValueError:
                        raise DescriptionError("%s: error: %s needs a number" % (where, key))
            if not 0.5 <= options["speed"] <= 2.0:
                raise DescriptionError("%s: error: speed %g is outside 0.5..2" % (where, options["speed"]))
            if (name, lang) in speakers:
                raise DescriptionError("%s: error: speaker %s %s is defined twice" % (where, name, lang))
            speakers[(name, lang)] = dict(options, synth=synth, voice=voice, where=where)
        else:
            raise DescriptionError("%s: error: a line is \"speaker ...\" or \"chain NAME: ...\"" % where)
    for (name, lang), s in speakers.items():
        if s["chain"] is not None and s["chain"] not in chains:
            raise DescriptionError("%s: error: chain %r is not defined" % (s["where"], s["chain"]))
    return speakers, chains


class Layer:
    def __init__(self, at, source, effects, text):
        self.at, self.source, self.effects, self.text = at, source, effects, text


def read_designs(path):
    designs = {}
    current = None
    for number, text in _lines(path):
        where = "%s:%d" % (path, number)
        words = text.split()
        if not text[0].isspace():
            if words[0] != "design" or len(words) < 2 or len(words) % 2:
                raise DescriptionError("%s: error: a design starts \"design NAME [peak DB] [seam S]\"" % where)
            if words[1] in designs:
                raise DescriptionError("%s: error: design %s is defined twice" % (where, words[1]))
            options = {"peak": -1.0, "seam": 0.3}
            for key, value in zip(words[2::2], words[3::2]):
                if key not in options:
                    raise DescriptionError("%s: error: unknown design option %r" % (where, key))
                try:
                    options[key] = float(value)
                except ValueError:
                    raise DescriptionError("%s: error: %s needs a number" % (where, key))
            if not -40.0 <= options["peak"] <= -0.5:
                raise DescriptionError("%s: error: peak %g dB is outside -40..-0.5" % (where, options["peak"]))
            if not 0.0 <= options["seam"] <= 2.0:
                raise DescriptionError("%s: error: seam %g s is outside 0..2" % (where, options["seam"]))
            current = {"name": words[1], "peak": options["peak"], "seam": options["seam"], "layers": [],
                       "where": where}
            designs[words[1]] = current
            continue
        if current is None or words[0] != "layer":
            raise DescriptionError("%s: error: an indented line is a layer of the design above" % where)
        body = text.split(None, 1)[1]
        at = 0.0
        m = re.match(r"^at\s+([0-9.]+)\s+(.*)$", body)
        if m:
            at, body = float(m.group(1)), m.group(2)
        parts = body.split(";", 1)
        source = parts[0].split()
        if len(source) < 2 or source[1] not in SYNTH_TYPES:
            raise DescriptionError("%s: error: a layer's source is LEN TYPE [ARGS] of sox's synth" % where)
        try:
            length = float(source[0])
        except ValueError:
            raise DescriptionError("%s: error: a layer's length is seconds" % where)
        if not 0.0 < length <= 30.0 or not 0.0 <= at <= 30.0:
            raise DescriptionError("%s: error: a layer lasts 0..30 s and starts within 30 s" % where)
        for w in source[2:]:
            if not SAFE_WORD.match(w):
                raise DescriptionError("%s: error: %r is not a synth argument" % (where, w))
        effects = _effects(parts[1], where) if len(parts) > 1 else []
        current["layers"].append(Layer(at, source, effects, body))
    for d in designs.values():
        if not d["layers"]:
            raise DescriptionError("%s: error: design %s has no layer" % (d["where"], d["name"]))
    return designs


def read_texts(path):
    """{key lower-cased: (English, French)} of content/lang/texts.txt."""
    texts = {}
    for _, text in _lines(path):
        cells = [c.strip() for c in text.split("|")]
        if len(cells) == 3:
            texts[cells[0].lower()] = (cells[1], cells[2])
    return texts


def read_cutscene_tracks(iphone):
    """{sound track file: (subtitles text path, time delay s, length s)} of
    every level's cutscenes under the content's iphone/ folder."""
    tracks = {}
    levels = os.path.join(iphone, "levels")
    for level in sorted(os.listdir(levels)):
        folder = os.path.join(levels, level)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith("_cutscenes.txt"):
                continue
            text = open(os.path.join(folder, name), encoding="utf-8").read()
            for block in re.findall(r"\{ \.name .*?\.soundtrack \{[^}]*\} \}", text, re.S):
                sound = re.search(r'\.soundtrack \{ \.file @"([^"]+)" \.time_delay ([0-9.]+) \}', block)
                subtitles = re.search(r'\.subtitles @"([^"]+)\.bin"', block)
                if not sound or not subtitles:
                    continue
                length = 0.0
                for clip in re.findall(r'\.animation @"([^"]+)\.bin"', block):
                    clip_text = open(os.path.join(iphone, clip + ".txt"), encoding="utf-8").read(2048)
                    m = re.search(r"\.duration (\d+) \.framerate (\d+)", clip_text)
                    length += int(m.group(1)) / float(m.group(2))
                tracks[sound.group(1)] = (os.path.join(iphone, subtitles.group(1) + ".txt"),
                                          float(sound.group(2)), length)
    return tracks


def read_subtitles(path):
    """(start s, end s, key) of a subtitles text."""
    text = open(path, encoding="utf-8").read()
    return [(float(a), float(b), k) for a, b, k in
            re.findall(r"\{ \.start ([0-9.]+) \.end ([0-9.]+) \.message (\w+) \}", text)]
