"""The score format of content/sounds/scores/*.txt and its Standard MIDI File.

A score is a text of lines; a word starting with "#" starts a comment. Header lines:

    tempo 72                  quarter notes a minute
    meter 3/4                 beats a bar / the beat's note value
    loop                      the piece repeats: its last bar leads into its first
    tail 2.5                  seconds rendered past the end (release and reverb)
    track NAME program P [velocity V] [pan P] [reverb R] [volume V]
    track NAME drums [velocity V] ...      (General MIDI channel 10)

and the music, one or more lines a track, each bar closed by "|":

    horn: d5/4. e5/8 f5/4 a5/4 | g5/2 r/2 |

A note is a pitch (letter a-g, "#" or "b" for sharp or flat, octave: c4 is
middle C), a chord joins pitches with "+", "r" is a rest, a drum is a name of
DRUMS or a key number; "/N" gives the note value (1 whole, 2 half, 4 quarter,
8, 16, 32; a "." adds half of it; "/3", "/6", "/12" are triplets), carried
over to the following notes until changed; a trailing "!" accents the note,
"~" ties it into the next note of the same pitch. Every bar must fill the
meter exactly: a mistake in a bar is refused with its line.
"""
import re
from fractions import Fraction

# General MIDI percussion keys by name.
DRUMS = {
    "kick": 36, "rim": 37, "snare": 38, "clap": 39, "snare2": 40, "tom_low": 41, "hat": 42,
    "tom_mid": 45, "hat_open": 46, "tom_high": 48, "crash": 49, "ride": 51, "bell": 53,
    "crash2": 57, "timbale": 65, "kick2": 35, "tom_floor": 43, "cymbal_roll": 52,
}
STEPS = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}
NOTE = re.compile(r"^(?:(r)|([a-g])(#|b)?(-?\d)|(\d+)|([a-z_][a-z_0-9]*?))(?:/(\d+)(\.)?)?(!)?(~)?$")
TICKS = 480  # a quarter note


class ScoreError(Exception):
    """A fault of a score: "FILE:LINE: error: reason"."""


class Track:
    def __init__(self, name, program, drums, velocity, pan, reverb, volume):
        self.name, self.program, self.drums = name, program, drums
        self.velocity, self.pan, self.reverb, self.volume = velocity, pan, reverb, volume
        self.notes = []   # (start in whole notes, length in whole notes, key, velocity)
        self.length = Fraction(0)  # whole notes written so far


class Score:
    def __init__(self, name):
        self.name = name
        self.tempo = 100.0
        self.meter = (4, 4)
        self.loop = False
        self.tail = 2.0
        self.tracks = []

    def bar_length(self):
        return Fraction(self.meter[0], self.meter[1])

    def whole_seconds(self):
        """Seconds of a whole note."""
        return 4.0 * 60.0 / self.tempo

    def seconds(self):
        """The piece's length without its tail (every track is as long)."""
        return float(self.tracks[0].length) * self.whole_seconds() if self.tracks else 0.0

    def notes(self, drums=False):
        """(start s, end s, MIDI key, track name) of every pitched note (or
        every drum hit with `drums`), by start."""
        w = self.whole_seconds()
        out = [(float(s) * w, float(s + l) * w, key, t.name)
               for t in self.tracks if t.drums == drums for s, l, key, _ in t.notes]
        return sorted(out)


def _key(match, path, number):
    rest, letter, accidental, octave, number_key, drum = match.group(1, 2, 3, 4, 5, 6)
    if rest:
        return None
    if letter:
        key = 12 * (int(octave) + 1) + STEPS[letter] + {"#": 1, "b": -1}.get(accidental, 0)
    elif number_key:
        key = int(number_key)
    elif drum in DRUMS:
        key = DRUMS[drum]
    else:
        raise ScoreError("%s:%d: error: unknown note or drum %r" % (path, number, drum))
    if not 0 <= key <= 127:
        raise ScoreError("%s:%d: error: key %d is outside MIDI's 0..127" % (path, number, key))
    return key


def _value(denominator, dotted, path, number):
    d = int(denominator)
    if d not in (1, 2, 3, 4, 6, 8, 12, 16, 24, 32):
        raise ScoreError("%s:%d: error: note value /%d is not 1, 2, 4, 8, 16, 32 or a triplet 3, 6, 12, 24" % (
            path, number, d))
    # A triplet's value is a third of the next longer plain value: /12 is an
    # eighth-note triplet, three of which fill a quarter.
    value = Fraction(1, d)
    return value * Fraction(3, 2) if dotted else value


def _words(text):
    """The words of a line before its comment (a "#" that starts a word; the
    sharp of "c#4" is no comment)."""
    return re.split(r"(?:^|\s)#", text, 1)[0].split()


def _int(words, at, name, low, high, path, number):
    try:
        value = int(words[at])
    except (IndexError, ValueError):
        raise ScoreError("%s:%d: error: %s needs a whole number" % (path, number, name))
    if not low <= value <= high:
        raise ScoreError("%s:%d: error: %s %d is outside %d..%d" % (path, number, name, value, low, high))
    return value


def parse(text, path, name):
    score = Score(name)
    tracks = {}
    ties = {}
    for number, line in enumerate(text.splitlines(), 1):
        words = _words(line)
        if not words:
            continue
        head = words[0]
        if head.endswith(":"):
            track = tracks.get(head[:-1])
            if track is None:
                raise ScoreError("%s:%d: error: track %r is not declared" % (path, number, head[:-1]))
            _bar_line(score, track, " ".join(words[1:]), path, number, ties)
        elif head == "tempo":
            try:
                score.tempo = float(words[1])
            except (IndexError, ValueError):
                raise ScoreError("%s:%d: error: tempo needs a number" % (path, number))
            if not 20.0 <= score.tempo <= 300.0:
                raise ScoreError("%s:%d: error: tempo %g is outside 20..300" % (path, number, score.tempo))
        elif head == "meter":
            m = re.match(r"^(\d+)/(1|2|4|8|16)$", words[1] if len(words) > 1 else "")
            if not m or not 1 <= int(m.group(1)) <= 16:
                raise ScoreError("%s:%d: error: meter is beats/value, as 3/4" % (path, number))
            score.meter = (int(m.group(1)), int(m.group(2)))
        elif head == "loop":
            score.loop = True
        elif head == "tail":
            try:
                score.tail = float(words[1])
            except (IndexError, ValueError):
                raise ScoreError("%s:%d: error: tail needs seconds" % (path, number))
            if not 0.0 <= score.tail <= 10.0:
                raise ScoreError("%s:%d: error: tail %g is outside 0..10 s" % (path, number, score.tail))
        elif head == "track":
            if len(words) < 3:
                raise ScoreError("%s:%d: error: track NAME program P | track NAME drums" % (path, number))
            tname = words[1]
            if tname in tracks:
                raise ScoreError("%s:%d: error: track %r is declared twice" % (path, number, tname))
            drums = words[2] == "drums"
            at = 3 if drums else 4
            program = 0 if drums else _int(words, 3, "program", 0, 127, path, number)
            options = {"velocity": 90, "pan": 64, "reverb": 40, "volume": 100}
            while at < len(words):
                key = words[at]
                if key not in options or at + 1 >= len(words):
                    raise ScoreError("%s:%d: error: unknown track option %r" % (path, number, key))
                options[key] = _int(words, at + 1, key, 0, 127, path, number)
                at += 2
            if len(tracks) >= 15:
                raise ScoreError("%s:%d: error: at most 15 tracks" % (path, number))
            track = Track(tname, program, drums, options["velocity"], options["pan"], options["reverb"],
                          options["volume"])
            tracks[tname] = track
            score.tracks.append(track)
        else:
            raise ScoreError("%s:%d: error: unknown line %r" % (path, number, head))
    if not score.tracks:
        raise ScoreError("%s:1: error: no track" % path)
    lengths = {t.name: t.length for t in score.tracks}
    if len(set(lengths.values())) != 1 or not score.tracks[0].length:
        raise ScoreError("%s:1: error: the tracks are not all as long: %s" % (
            path, ", ".join("%s %s bars" % (n, l / score.bar_length()) for n, l in lengths.items())))
    for track in score.tracks:
        if any(t for t in ties.get(track.name, {}).values()):
            raise ScoreError("%s:1: error: track %s ends on a tie" % (path, track.name))
    return score


def _bar_line(score, track, text, path, number, ties):
    bars = text.split("|")
    if bars[-1].strip():
        raise ScoreError("%s:%d: error: a bar must be closed by \"|\"" % (path, number))
    value = Fraction(1, 4)
    open_ties = ties.setdefault(track.name, {})
    for bar in bars[:-1]:
        filled = Fraction(0)
        for word in bar.split():
            m = NOTE.match(word.split("+")[-1])
            if not m:
                raise ScoreError("%s:%d: error: %r is not a note" % (path, number, word))
            if m.group(7):
                value = _value(m.group(7), m.group(8), path, number)
            elif m.group(8):
                raise ScoreError("%s:%d: error: %r: a dot needs a note value" % (path, number, word))
            accent, tie = bool(m.group(9)), bool(m.group(10))
            keys = []
            for part in word.split("+")[:-1]:
                pm = NOTE.match(part)
                if not pm or pm.group(7) or pm.group(1):
                    raise ScoreError("%s:%d: error: %r: a chord joins plain pitches" % (path, number, word))
                keys.append(_key(pm, path, number))
            last = _key(m, path, number)
            if last is not None:
                keys.append(last)
            elif len(keys):
                raise ScoreError("%s:%d: error: %r: a rest in a chord" % (path, number, word))
            if track.drums and any(k is not None for k in keys) and m.group(2):
                raise ScoreError("%s:%d: error: drums take drum names or keys, not %r" % (path, number, word))
            start = track.length + filled
            velocity = min(127, track.velocity + (18 if accent else 0))
            for key in keys:
                if key in open_ties:
                    s, v = open_ties.pop(key)
                    note = (s, start + value - s, key, v)
                else:
                    note = (start, value, key, velocity)
                if tie:
                    open_ties[key] = (note[0], note[3])
                else:
                    track.notes.append(note)
            filled += value
        if filled != score.bar_length():
            raise ScoreError("%s:%d: error: track %s: a bar holds %s of a whole note, the meter %d/%d wants %s" % (
                path, number, track.name, filled, score.meter[0], score.meter[1], score.bar_length()))
        track.length += filled


def _vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def _track_chunk(events):
    """events: (tick, order, bytes); sorted, delta-coded, closed."""
    data = bytearray()
    now = 0
    for tick, _, message in sorted(events):
        data += _vlq(tick - now) + message
        now = tick
    data += _vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + len(data).to_bytes(4, "big") + bytes(data)


def midi(score, solo=None):
    """The score as a format-1 Standard MIDI File (bytes); with `solo`, only
    that track sounds. The piece's last event lies `tail` seconds past its
    end, so that a renderer playing the file to its end keeps the release."""
    per_whole = 4 * TICKS
    end = int(float(score.tracks[0].length) * per_whole)
    tail_ticks = int(round(score.tail / score.whole_seconds() * per_whole))
    tempo = int(round(60_000_000 / score.tempo))
    meta = [(0, 0, b"\xff\x51\x03" + tempo.to_bytes(3, "big")),
            (0, 1, bytes([0xFF, 0x58, 0x04, score.meter[0], {1: 0, 2: 1, 4: 2, 8: 3, 16: 4}[score.meter[1]], 24, 8])),
            (end + tail_ticks, 0, b"\xff\x01\x03end")]
    chunks = [_track_chunk(meta)]
    channel = 0
    for track in score.tracks:
        if track.drums:
            ch = 9
        else:
            ch = channel
            channel += 1
            if channel == 9:
                channel = 10
        volume = track.volume if solo in (None, track.name) else 0
        events = [(0, 0, bytes([0xB0 | ch, 7, volume])), (0, 0, bytes([0xB0 | ch, 10, track.pan])),
                  (0, 0, bytes([0xB0 | ch, 91, track.reverb])), (0, 0, bytes([0xB0 | ch, 93, 0]))]
        if not track.drums:
            events.append((0, 1, bytes([0xC0 | ch, track.program])))
        for start, length, key, velocity in track.notes:
            on = int(start * per_whole)
            # Drums ring on their own; pitched notes leave a hair of space.
            off = on + (TICKS // 8 if track.drums else max(1, int(length * per_whole) - 6))
            events.append((on, 3, bytes([0x90 | ch, key, velocity])))
            events.append((off, 2, bytes([0x80 | ch, key, 0])))
        events.append((end + tail_ticks, 4, bytes([0xB0 | ch, 123, 0])))
        chunks.append(_track_chunk(events))
    header = b"MThd" + (6).to_bytes(4, "big") + (1).to_bytes(2, "big") + len(chunks).to_bytes(2, "big") + \
        TICKS.to_bytes(2, "big")
    return header + b"".join(chunks)
