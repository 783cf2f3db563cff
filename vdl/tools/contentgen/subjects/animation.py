"""Animation resources: a shared character header, a raw-float walk with root
motion, a raw fixed-point idle, a pose, a clip of property tracks (a float and
a byte vector), a camera clip (field of view and aspect ratio), a colour clip
and the walk again with wavelet-coded channels.

The wavelet encoder below writes the format the engine's wavelet codecs read:
per scalar channel one quantised approximation per block and a tree of
Huffman-coded details (halves = value -/+ detail), with end bits for channels
whose remaining details are zero. It quantises with a radix it picks (never
0) and its reconstruction error stays within 0.5 x (log2(block size) + 1)
quantisation steps.
"""
import heapq
import math
import struct

SUBJECT = "animation"

FPS = 30
WALK_SAMPLES = 31
IDLE_SAMPLES = 16
CLIP_SAMPLES = 11
CAMERA_SAMPLES = 30
COLOR_SAMPLES = 8
BONES = ["Hip", "Spine", "Head"]


# ---------------------------------------------------------------- text helpers

def hex_rows(blob, size, per_line=8):
    """Binary array text: element size, then one element's bytes per token."""
    tokens = [blob[i:i + size].hex() for i in range(0, len(blob), size)]
    lines = []
    for i in range(0, len(tokens), per_line):
        lines.append(" ".join(tokens[i:i + per_line]))
    return "[!%d\n        %s\n    ]" % (size, "\n        ".join(lines)) if lines else "[!%d ]" % size


def floats(values):
    return struct.pack("<%df" % len(values), *values)


def int16s(values):
    return struct.pack("<%dh" % len(values), *values)


def fmt(value):
    text = "%.6f" % value
    return text.rstrip("0") if not text.endswith(".0") else text


# ---------------------------------------------------------------- wavelet encoder

def _round(x):
    return int(math.floor(x + 0.5))


def choose_radix(channels, rotation):
    """Largest radix (1 .. 14 for rotations, 1 .. 16 otherwise) whose scaled
    values keep their 16-bit (rotations) or 30-bit room."""
    peak = max((abs(v) for ch in channels for v in ch), default=0.0)
    limit = 16383.0 if rotation else float(1 << 29)
    radix = 14 if rotation else 16
    while radix > 1 and peak * (1 << radix) > limit:
        radix -= 1
    return radix


class _Node:
    def __init__(self, pair, details, lower=None, upper=None):
        self.pair = pair
        self.details = details
        self.lower = lower
        self.upper = upper

    def zero(self, c):
        if self.details[c] != 0:
            return False
        return self.pair or (self.lower.zero(c) and self.upper.zero(c))


def _build(targets, lo, size):
    count = len(targets)
    if size == 2:
        return _Node(True, [_round((targets[c][lo + 1] - targets[c][lo]) / 2.0) for c in range(count)])
    half = size // 2
    details = []
    for c in range(count):
        low = sum(targets[c][lo:lo + half]) / half
        high = sum(targets[c][lo + half:lo + size]) / half
        details.append(_round((high - low) / 2.0))
    return _Node(False, details, _build(targets, lo, half), _build(targets, lo + half, half))


def _huffman(frequencies):
    """Canonical code: [(symbol, length)] sorted by length then symbol."""
    symbols = sorted(frequencies)
    if len(symbols) == 1:
        symbols.append(symbols[0] + 1)  # a complete code needs two symbols
        frequencies = dict(frequencies)
        frequencies[symbols[1]] = 0
    heap = [(frequencies[s], i, [s]) for i, s in enumerate(symbols)]
    heapq.heapify(heap)
    lengths = {s: 0 for s in symbols}
    order = len(heap)
    while len(heap) > 1:
        fa, _, a = heapq.heappop(heap)
        fb, _, b = heapq.heappop(heap)
        for s in a + b:
            lengths[s] += 1
        heapq.heappush(heap, (fa + fb, order, a + b))
        order += 1
    if max(lengths.values()) > 30:
        width = max(1, (len(symbols) - 1).bit_length())
        lengths = {s: width for s in symbols}
    return sorted(((s, lengths[s]) for s in symbols), key=lambda item: (item[1], item[0]))


def wavelet_encode(channels, radix, approximations=1, rotation=False):
    """channels: C lists of n floats. Returns (words, huff_size, huff_code,
    bound_in_steps)."""
    n = len(channels[0])
    count = len(channels)
    p2 = 1
    while p2 < n:
        p2 *= 2
    blocks = 1 if p2 == 1 else max(1, min(approximations, p2 // 2))
    block = p2 // blocks
    scale = float(1 << radix)
    targets = [[ch[min(k, n - 1)] * scale for k in range(p2)] for ch in channels]

    plans = []  # per block: approximations and root node
    for g in range(blocks):
        lo = g * block
        approx = [_round(sum(t[lo:lo + block]) / block) for t in targets]
        if block == 1:
            root = _Node(True, [0] * count)
        else:
            root = _build(targets, lo, block)
        plans.append((approx, root))

    # Streams as symbol lists: ("s", value) and ("b", bit).
    frequencies = {}
    streams = []  # (node, active, items)

    def plan(node, active):
        if not active or all(node.zero(c) for c in active):
            return None
        items = []
        remaining = []
        for c in active:
            d = node.details[c]
            items.append(("s", d))
            frequencies[d] = frequencies.get(d, 0) + 1
            if not node.pair and d == 0:
                ends = node.lower.zero(c) and node.upper.zero(c)
                items.append(("b", 1 if ends else 0))
                if ends:
                    continue
            remaining.append(c)
        entry = {"node": node, "items": items, "lower": None, "upper": None}
        if not node.pair:
            entry["lower"] = plan(node.lower, remaining)
            entry["upper"] = plan(node.upper, remaining)
        streams.append(entry)
        return entry

    roots = [plan(root, list(range(count))) for _, root in plans]
    if not frequencies:
        frequencies[0] = 1
    code = _huffman(frequencies)
    table = {}
    huff_size = []
    huff_code = []
    value = 0
    previous = code[0][1]
    for symbol, length in code:
        value <<= length - previous
        previous = length
        if not huff_size or huff_size[-1][1] != length:
            huff_size.append((value << (32 - length), length, 0, len(huff_code)))
        table[symbol] = (value, length)
        huff_code.append(symbol)
        value += 1
    # Every code an entry covers must name a symbol.
    for i, (first, length, _, base) in enumerate(huff_size):
        limit = huff_size[i + 1][0] if i + 1 < len(huff_size) else 1 << 32
        need = base + (limit - first + (1 << (32 - length)) - 1) // (1 << (32 - length))
        while len(huff_code) < need:
            huff_code.append(0)

    words = [0] * blocks
    positions = {}

    def bits_of(items):
        out = []
        for kind, v in items:
            if kind == "b":
                out.append(v)
            else:
                c, length = table[v]
                out.extend((c >> (length - 1 - i)) & 1 for i in range(length))
        packed = []
        for i in range(0, len(out), 32):
            chunk = out[i:i + 32] + [0] * (32 - len(out[i:i + 32]))
            w = 0
            for b in chunk:
                w = (w << 1) | b
            packed.append(w)
        return packed

    def emit(entry):
        if entry is None:
            return 0
        at = len(words)
        if entry["node"].pair:
            words.extend(bits_of(entry["items"]))
            return at
        words.extend([0, 0])
        words.extend(bits_of(entry["items"]))
        words[at] = emit(entry["lower"])
        words[at + 1] = emit(entry["upper"])
        return at

    for g, (approx, _) in enumerate(plans):
        record = len(words)
        words[g] = record
        words.append(0)
        if rotation:
            halves = approx + ([0] if count % 2 else [])
            for i in range(0, len(halves), 2):
                words.append((halves[i] & 0xFFFF) | ((halves[i + 1] & 0xFFFF) << 16))
        else:
            words.extend(a & 0xFFFFFFFF for a in approx)
        words[record] = emit(roots[g])
    words.append(0)  # the bit window reads one word past every stream
    levels = int(math.log2(block)) if block > 1 else 0
    return words, huff_size, huff_code, 0.5 * (levels + 1)


# ---------------------------------------------------------------- curves

def walk_curves():
    """Root moves forward 1.2 m in the second with a slight yaw; three bones
    swing."""
    root_pos, root_rot, bone_pos, bone_rot = [], [], [], []
    for k in range(WALK_SAMPLES):
        phase = k / (WALK_SAMPLES - 1)
        a = 2 * math.pi * phase
        root_pos.append((0.02 * math.sin(a), 0.0, 1.2 * phase))
        yaw = 0.1 * math.sin(a)
        root_rot.append((0.0, math.sin(yaw / 2), 0.0, math.cos(yaw / 2)))
        frame_pos, frame_rot = [], []
        for b, _ in enumerate(BONES):
            frame_pos.append((0.0, 1.0 + 0.3 * b + 0.03 * math.sin(2 * a + b), 0.0))
            angle = 0.4 * math.sin(a + b)
            axis = [(1, 0, 0), (0, 0, 1), (0, 1, 0)][b]
            s = math.sin(angle / 2)
            frame_rot.append((axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2)))
        bone_pos.append(frame_pos)
        bone_rot.append(frame_rot)
    return root_pos, root_rot, bone_pos, bone_rot


def header_node(name, node, parent, size, offsets):
    entries = " ".join(".%s %d" % (k, v) for k, v in offsets)
    parent_text = ("+%d" % parent) if parent >= 0 else "-1"
    return "        %s { .Type Node .NodeId %d .ParentId %s .TreeSize %d .Offset { %s } }" % (
        name, node, parent_text, size, entries)


def channel(kind, size, blob, slots, extra=""):
    return "{\n            .Type %s\n            .Data %s\n            .Offset %s%s\n        }" % (
        kind, hex_rows(blob, size).replace("\n    ]", "\n            ]").replace("\n        ", "\n                "),
        hex_rows(int16s(slots), 2), extra)


def header_text():
    nodes = [
        header_node("Root", 0, -1, 6, []),
        header_node("Character", 2, 0, 5, [("Positions", 0), ("Rotations", 0), ("Scales", 0)]),
        header_node("Skeleton", 4, 2, 4, []),
    ]
    for b, name in enumerate(BONES):
        nodes.append(header_node(name, 6 + 2 * b, 4, 1, [("BonePos", b), ("BoneRot", b)]))
    scales = channel("RawFloatSample", 12, floats([1.0, 1.0, 1.0]), [0])
    rest = channel("RawFloatSample", 16, floats([0.0, 0.0, 0.0, 1.0] * 3), [0, 1, 2])
    pos = channel("RawFloatSample", 12, floats([0.0, 1.0, 0.0, 0.0, 1.3, 0.0, 0.0, 1.6, 0.0]), [0, 1, 2])
    return ("// Shared header of the character animations (generated).\n{\n    .AnmHeader [\n%s\n    ]\n"
            "    .AnmStatic {\n        .Scales %s\n        .BonePos %s\n        .BoneRot %s\n    }\n}\n") % (
        "\n".join(nodes), scales, pos, rest)


def properties(duration, character=0, pose=0):
    return "    .Properties { .duration %d .framerate %d .Version 7 .Character %d .Pose %d }\n" % (
        duration, FPS, character, pose)


HEADER_FILE = '    .AnmHeader @"anim/character_header.bin"\n'


def walk_text():
    root_pos, root_rot, bone_pos, bone_rot = walk_curves()
    data = "    .AnmData {\n        .Positions %s\n        .Rotations %s\n        .BonePos %s\n        .BoneRot %s\n    }\n" % (
        channel("RawFloatSample", 12, floats([v for p in root_pos for v in p]), [0]),
        channel("RawFloatSample", 16, floats([v for q in root_rot for v in q]), [0]),
        channel("RawFloatSample", 12, floats([v for f in bone_pos for p in f for v in p]), [0, 1, 2]),
        channel("RawFloatSample", 16, floats([v for f in bone_rot for q in f for v in q]), [0, 1, 2]))
    return "// Walk cycle with root motion, raw floats (generated).\n{\n" + properties(WALK_SAMPLES, character=1) + \
        HEADER_FILE + data + "}\n"


def idle_text():
    pos, rot = [], []
    for k in range(IDLE_SAMPLES):
        a = 2 * math.pi * k / (IDLE_SAMPLES - 1)
        for b in range(len(BONES)):
            pos.extend(int(round(v * 4096)) for v in (0.0, 1.0 + 0.3 * b + 0.01 * math.sin(a + b), 0.0))
            angle = 0.1 * math.sin(a + b)
            rot.extend(int(round(v * 16384)) for v in (math.sin(angle / 2), 0.0, 0.0, math.cos(angle / 2)))
    data = "    .AnmData {\n        .BonePos %s\n        .BoneRot %s\n    }\n" % (
        channel("RawFixedSample", 12, struct.pack("<%di" % len(pos), *pos), [0, 1, 2]),
        channel("RawFixedSample", 8, int16s(rot), [0, 1, 2]))
    return "// Breathing idle, raw fixed point (generated).\n{\n" + properties(IDLE_SAMPLES) + HEADER_FILE + data + "}\n"


def pose_text():
    angle = 0.5
    head = [0.0, math.sin(angle / 2), 0.0, math.cos(angle / 2)]
    statics = "    .AnmStatic {\n        .BoneRot %s\n    }\n" % channel("RawFloatSample", 16, floats(head), [2])
    return "// Head turned, a pose over the shared header (generated).\n{\n" + properties(1, pose=1) + HEADER_FILE + \
        statics + "}\n"


def clip_text():
    fov = [60.0 + 3.0 * k for k in range(CLIP_SAMPLES)]
    tint = bytes(v for k in range(CLIP_SAMPLES) for v in (25 * k, 255 - 25 * k, 128))
    header = "    .AnmHeader [\n%s\n    ]\n" % header_node("Camera", 0, -1, 1, [("Fov", 0), ("Tint", 0)])
    data = "    .AnmData {\n        .Fov %s\n        .Tint %s\n    }\n" % (
        channel("RawFloatSample", 4, floats(fov), [0]), channel("RawFloatSample", 3, tint, [0]))
    return ("// Camera clip: field of view and a byte-vector tint (generated).\n{\n" + properties(CLIP_SAMPLES) +
            "    .AnmProperties { .Tint Vec3ub }\n" + header + data + "}\n")


def camera_fov(k):
    """Field of view (radians) of the camera clip at sample k: 0.9 rising."""
    return 0.9 + 0.01 * k


def camera_clip_text():
    fov = [camera_fov(k) for k in range(CAMERA_SAMPLES)]
    aspect = [1.5] * CAMERA_SAMPLES
    header = "    .AnmHeader [\n%s\n    ]\n" % header_node("Camera", 0, -1, 1, [("fov", 0), ("aspectratio", 0)])
    data = "    .AnmData {\n        .fov %s\n        .aspectratio %s\n    }\n" % (
        channel("RawFloatSample", 4, floats(fov), [0]), channel("RawFloatSample", 4, floats(aspect), [0]))
    return ("// Camera clip: field of view over a fixed aspect ratio (generated).\n{\n" +
            properties(CAMERA_SAMPLES) + header + data + "}\n")


def color_sample(k, channel_index):
    """Colour (r, g, b, a) of channel 0 (Tint) or 1 (Glow) at sample k."""
    t = k / (COLOR_SAMPLES - 1)
    if channel_index == 0:
        return (t, 1.0 - t, 0.5, 1.0)
    return (0.25, 0.25 + 0.5 * t, 1.0, 0.5 + 0.5 * t)


def color_clip_text():
    header = "    .AnmHeader [\n%s\n    ]\n" % header_node("Lamp", 0, -1, 1, [("Tint", 0), ("Glow", 1)])
    data = "    .AnmData {\n        .Tint %s\n        .Glow %s\n    }\n" % (
        channel("RawFloatSample", 16, floats([v for k in range(COLOR_SAMPLES) for v in color_sample(k, 0)]), [0]),
        channel("RawFloatSample", 16, floats([v for k in range(COLOR_SAMPLES) for v in color_sample(k, 1)]), [1]))
    return ("// Colour clip: two colour tracks (generated).\n{\n" + properties(COLOR_SAMPLES) +
            "    .AnmProperties { .Tint Color .Glow Color }\n" + header + data + "}\n")


def walk_wavelet_text():
    root_pos, root_rot, bone_pos, bone_rot = walk_curves()

    def per_sample(frames, width):
        # one list per scalar channel, value-major: bone b's component k is channel width*b + k
        return [[frame[b][k] for frame in frames] for b in range(len(frames[0])) for k in range(width)]

    def encode(scalars, slots, rotation):
        radix = choose_radix(scalars, rotation)
        words, huff_size, huff_code, _ = wavelet_encode(scalars, radix, 1, rotation)
        size_blob = b"".join(struct.pack("<4I", *e) for e in huff_size)
        code_blob = int16s(huff_code) if rotation else struct.pack("<%di" % len(huff_code), *huff_code)
        props = ("\n            .Properties {\n                .CompressChannels %d\n                .NumAproximations 1\n"
                 "                .HuffSize %s\n                .HuffCode %s\n                .QuantizedRadix %d\n"
                 "            }") % (len(scalars), hex_rows(size_blob, 16), hex_rows(code_blob, 2 if rotation else 4),
                                    radix)
        return channel("WaveletSample", 4, struct.pack("<%dI" % len(words), *words), slots, props)

    data = "    .AnmData {\n        .Positions %s\n        .Rotations %s\n        .BonePos %s\n        .BoneRot %s\n    }\n" % (
        encode(per_sample([[p] for p in root_pos], 3), [0], False),
        encode(per_sample([[q] for q in root_rot], 4), [0], True),
        encode(per_sample(bone_pos, 3), [0, 1, 2], False),
        encode(per_sample(bone_rot, 4), [0, 1, 2], True))
    return "// The walk cycle, wavelet-coded (generated).\n{\n" + properties(WALK_SAMPLES, character=1) + HEADER_FILE + \
        data + "}\n"


# ---------------------------------------------------------------- the soldier

# The soldier's skeleton: the hip at 1 m, the chest ("Spine2") above it, the
# head on top and the weapon prop ("Prop1") held before the chest; then the
# limbs the gaits swing: the thighs under the hip and the upper arms at the
# chest's shoulders (each rest offset from its parent: the thighs' the hip,
# the arms' the chest).
SOLDIER_BONES = ["Hip", "Spine2", "Head", "Prop1", "Thigh_L", "Thigh_R", "UpperArm_L", "UpperArm_R"]
SOLDIER_REST = [(0.0, 0.0, 1.0), (0.0, 0.0, 0.35), (0.0, 0.0, 0.3), (0.3, -0.15, 0.1),
                (0.125, 0.0, -0.1), (-0.125, 0.0, -0.1), (0.265, 0.0, 0.07), (-0.265, 0.0, 0.07)]
SOLDIER_HEADER = "anim/soldier_header.bin"


def quat(axis, angle):
    s = math.sin(angle / 2)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2))


def soldier_header_text():
    nodes = [
        header_node("Root", 0, -1, 3 + len(SOLDIER_BONES), []),
        header_node("Character", 2, 0, 2 + len(SOLDIER_BONES), [("Positions", 0), ("Rotations", 0), ("Scales", 0)]),
        header_node("Skeleton", 4, 2, 1 + len(SOLDIER_BONES), []),
    ]
    for b, name in enumerate(SOLDIER_BONES):
        nodes.append(header_node(name, 6 + 2 * b, 4, 1, [("BonePos", b), ("BoneRot", b)]))
    slots = list(range(len(SOLDIER_BONES)))
    scales = channel("RawFloatSample", 12, floats([1.0, 1.0, 1.0]), [0])
    rest = channel("RawFloatSample", 16, floats([0.0, 0.0, 0.0, 1.0] * len(SOLDIER_BONES)), slots)
    pos = channel("RawFloatSample", 12, floats([v for p in SOLDIER_REST for v in p]), slots)
    return ("// Shared header of the soldier's animations (generated).\n{\n    .AnmHeader [\n%s\n    ]\n"
            "    .AnmStatic {\n        .Scales %s\n        .BonePos %s\n        .BoneRot %s\n    }\n}\n") % (
        "\n".join(nodes), scales, pos, rest)


def soldier_clip(comment, samples, pose, limbs=None):
    """A raw-float clip: pose(phase) gives the root position, the root
    rotation and one rotation per bone of the first four (positions stay at
    rest); limbs(phase) the rotations of the thighs and upper arms (still
    when None)."""
    root_pos, root_rot, bone_pos, bone_rot = [], [], [], []
    for k in range(samples):
        position, rotation, rotations = pose(k / (samples - 1))
        root_pos.append(position)
        root_rot.append(rotation)
        bone_pos.append(SOLDIER_REST)
        bone_rot.append(list(rotations) + (limbs(k / (samples - 1)) if limbs else [IDENTITY] * 4))
    slots = list(range(len(SOLDIER_BONES)))
    data = "    .AnmData {\n        .Positions %s\n        .Rotations %s\n        .BonePos %s\n        .BoneRot %s\n    }\n" % (
        channel("RawFloatSample", 12, floats([v for p in root_pos for v in p]), [0]),
        channel("RawFloatSample", 16, floats([v for q in root_rot for v in q]), [0]),
        channel("RawFloatSample", 12, floats([v for f in bone_pos for p in f for v in p]), slots),
        channel("RawFloatSample", 16, floats([v for f in bone_rot for q in f for v in q]), slots))
    return ("// Soldier: %s (generated).\n{\n" % comment) + properties(samples, character=1) + \
        '    .AnmHeader @"%s"\n' % SOLDIER_HEADER + data + "}\n"


IDENTITY = (0.0, 0.0, 0.0, 1.0)


def gait(stride, swing, lean):
    """A walk or run cycle in place: the hip bobs and twists, the chest leans."""
    def pose(phase):
        a = 2 * math.pi * phase
        return ((0.0, 0.0, 0.02 * stride * math.sin(2 * a)), IDENTITY,
                [quat((0, 0, 1), swing * math.sin(a)), quat((0, 1, 0), lean), quat((0, 0, 1), -0.5 * swing * math.sin(a)),
                 IDENTITY])
    return pose


def breathe(phase):
    a = 2 * math.pi * phase
    return ((0.0, 0.0, 0.005 * math.sin(a)), IDENTITY,
            [IDENTITY, quat((0, 1, 0), 0.03 * math.sin(a)), quat((0, 0, 1), 0.05 * math.sin(a)), IDENTITY])


def shoot(phase):
    kick = math.exp(-8 * phase) * 0.15
    return ((0.0, 0.0, 0.0), IDENTITY, [IDENTITY, quat((0, 1, 0), -kick), IDENTITY, quat((0, 1, 0), -2 * kick)])


def reload(phase):
    tilt = 0.5 * math.sin(math.pi * phase)
    return ((0.0, 0.0, 0.0), IDENTITY, [IDENTITY, quat((0, 1, 0), 0.3 * tilt), quat((0, 1, 0), 0.4 * tilt),
                                        quat((1, 0, 0), tilt)])


def crouch(phase):
    return ((0.0, 0.0, -0.45), IDENTITY, [quat((0, 1, 0), 0.3), quat((0, 1, 0), 0.2), IDENTITY, IDENTITY])


def throw(phase):
    """An overhand throw: the arm draws back over the first half and swings
    through, the chest turning with it."""
    a = math.sin(math.pi * min(1.0, phase * 2.0)) if phase < 0.5 else -0.6 * math.sin(math.pi * (phase - 0.5) * 2.0)
    return ((0.0, 0.0, 0.0), IDENTITY, [IDENTITY, quat((0, 0, 1), 0.25 * a), IDENTITY, quat((1, 0, 0), -1.4 * a)])


def swap(phase):
    """Putting a weapon away at the hip and taking the next up."""
    d = math.sin(math.pi * phase)
    return ((0.0, 0.0, 0.0), IDENTITY, [IDENTITY, quat((0, 1, 0), 0.35 * d), IDENTITY, quat((1, 0, 0), 0.9 * d)])


def death(phase):
    """Falls backwards over the clip's first two thirds, then lies still."""
    t = min(1.0, phase * 1.5)
    return ((-0.6 * t, 0.0, -0.85 * t), quat((0, 1, 0), -1.5 * t),
            [IDENTITY, quat((0, 1, 0), -0.2 * t), quat((0, 0, 1), 0.4 * t), quat((1, 0, 0), 0.8 * t)])


def move(phase):
    """A root-motion step to the side: 2 m along x over the clip."""
    return ((2.0 * phase, 0.0, 0.0), IDENTITY, gait(1.0, 0.3, 0.05)(phase)[2])


def swing(legs, arms):
    """The limbs of a gait: the thighs swing about x in turn by `legs`, each
    arm against its side's leg by `arms` (radians), in step with gait's."""
    def limbs(phase):
        a = 2 * math.pi * phase
        return [quat((1, 0, 0), legs * math.sin(a)), quat((1, 0, 0), -legs * math.sin(a)),
                quat((1, 0, 0), -arms * math.sin(a)), quat((1, 0, 0), arms * math.sin(a))]
    return limbs


# The limbs' swing of the gaits, by clip name; the other clips hold them still.
SOLDIER_LIMBS = {"walk": swing(0.45, 0.12), "run": swing(0.8, 0.25), "move": swing(0.45, 0.12)}

SOLDIER_CLIPS = (
    ("idle", "breathing idle", 16, breathe),
    ("walk", "walk cycle in place", 31, gait(1.0, 0.35, 0.05)),
    ("run", "run cycle in place", 21, gait(2.0, 0.6, 0.2)),
    ("shoot", "one shot", 10, shoot),
    ("reload", "reload", 40, reload),
    ("crouch", "crouching", 16, crouch),
    ("throw", "grenade throw", 24, throw),
    ("swap", "weapon swap", 20, swap),
    ("death", "one-shot fall", 40, death),
    ("move", "root-motion sidestep", 50, move),
)


def torso_layer_text():
    """The torso layer of the legs and torso split: the chest, head, prop and
    arms."""
    legs = ("Hip", "Thigh_L", "Thigh_R")
    bones = " ".join("{ .Name %s .Weight %s }" % (name, "0." if name in legs else "1.") for name in SOLDIER_BONES)
    return ("// Torso layer of the soldier's skeleton (generated).\n"
            "[ { .Name Root .Weight 0. .Childs [ { .Name Character .Weight 0. .Childs [\n"
            "    { .Name Skeleton .Weight 0. .Childs [ %s ] } ] } ] } ]\n") % bones


# The animation tables: a base table the soldier's inherits, the soldier's
# own, its legs table for the legs and torso split, and the rifle's
# first-person table. Between them they use every key and rule word.
def clip(name):
    return '@"anim/soldier_%s.bin"' % name


CHARACTER_BASE_TABLE = """// Animations every character shares (generated).
{
    .idle idle
    .animations {
        .idle { .file %s .loop true .links { .death death .walk walk .run run } }
        .death { .file %s .blend 0.15 .physics true .crouch stand }
        .hit { .file %s .links { .next idle .death death } .actions { .sound_hit { .name hit_grunt .frame 0 } } }
    }
}
""" % (clip("idle"), clip("death"), clip("shoot"))

# The AI's shoot state asks the soldier for "aim", then "shootburst" for a
# burst (shots at the weapon's fire rate) or "shoot" for one shot; all three
# hold the aim mark it waits for. Behind a cover its cover mode turns the
# standing soldier to "cover" (the cover mark it waits out) until it aims
# or the mode is cleared. A vehicle's crew, whose turret aims for it,
# asks for "shoot" or "shootburst" from its idle.
SOLDIER_TABLE = """// The soldier's animations (generated).
{
    .inherits @"data/anim/character_base.bin"
    .secondary @"data/anim/soldier_legs.bin"
    .idle idle
    .animations {
        .idle {
            .override [ links file ]
            .file { .mode_crouch %(crouch)s .others %(idle)s }
            .crouch { .mode_crouch crouch .others stand }
            .loop true .blend 0.3 .marks [ aim ] .autohead true
            .links { .walk walk .run run .death death .stop idle .go_shoot shoot .go_reload reload .go_cover cover
                     .go_move move .aim aim .shootburst shootburst .shoot shoot .reload reload }
            .enter { .mode_crouch [ goto idle ] .mode_cover [ goto cover ] }
            .leave { .mode_crouch idle }
        }
        .walk {
            .inherits idle .file %(walk)s .loop true .autotorso true
            .links { .stop idle .run run }
            .actions { .sound_step { .name footstep .each 15 } }
        }
        .run { .inherits idle .file %(run)s .loop true .blend out .links { .stop idle .walk walk } }
        .shoot {
            .file %(shoot)s .blend in .marks [ aim ] .autoweaponaim true
            .actions { .shoot { .frame 2 } .fx_local { .name muzzle_flash .frame 2 } }
            .links { .death death }
            .next [ if mode_crouch idle else idle ]
        }
        .aim {
            .file %(idle)s .loop true .blend 0.3 .marks [ aim ] .autoweaponaim true
            .links { .shootburst shootburst .shoot shoot .reload reload .idle idle .walk walk .run run .death death }
        }
        .shootburst {
            .file %(shoot)s .loop true .blend in .marks [ aim ] .autoweaponaim true
            .actions { .shoot { .each weaponfirerate } .fx_local { .name muzzle_flash .each weaponfirerate } }
            .links { .shootburst shootburst .aim aim .idle idle .reload reload .walk walk .run run .death death }
        }
        .reload {
            .file %(reload)s .marks [ reload ] .frames 39
            .actions { .reload { .frame 30 } .sound_clip { .name reload_clip .frames [ 8 30 ] } }
            .links { .death death .go_shoot [ after f 30 shoot ] }
            .next [ if not mode_crouch idle else [ goto idle ] ]
        }
        .cover {
            .file { .mode_crouch %(crouch)s .others %(idle)s } .loop true .marks [ cover aim ]
            .physics { .mode_crouch use_cover_orientation .others false }
            .links {
                .peek [ at f 5 [ setfov 0.5 ] before f 40 [ fx_local breath ] and after f weaponfirerate
                        [ switchto idle ] ]
                .look [ binoculars true scope false fx_global radio_static ]
                .again [ restart cycle ]
                .halt [ cancel stop ]
                .stop idle .death death .aim aim .shootburst shootburst .shoot shoot .reload reload .walk walk
                .run run
            }
            .if { .mode_aim [ goto shoot ] }
            .ifnot { .mode_cover idle }
        }
        .move { .file %(move)s .physics [ 0.2 0.8 ] .next idle .links { .death death } }
    }
}
""" % {name: clip(name) for name in ("idle", "walk", "run", "shoot", "reload", "crouch", "move")}

# A remote player: the soldier's body showing what the other device's
# player does, as its messages tell (the network-player controller's tags
# and modes). Crouching and aiming are modes, entered and left through
# entries of their own (a rule's goto to the playing entry does nothing),
# the crouched one kept while the copy stands still ("stop");
# a shot, a reload, a swap (the swap action at its middle), a weapon
# pick-up (the exchange at its middle, as the other device granted it) and
# a throw play once and go back to the stance the modes give.
REMOTE_PLAYER_TABLE = """// A remote player's animations (generated).
{
    .inherits @"data/anim/soldier.bin"
    .secondary @"data/anim/remote_player_legs.bin"
    .animations {
        .idle {
            .links { .shoot shoot .launch_grenade tp_throw .pickup_weapon tp_pickup_weapon }
            .enter { .mode_crouch crouched .mode_aim aim }
        }
        .crouched {
            .inherits idle .file %(crouch)s .crouch crouch .links { .stop crouched }
            .enter { .mode_aim crouched_aim }
            .leave { .mode_crouch idle }
        }
        .aim {
            .links { .launch_grenade tp_throw .pickup_weapon tp_pickup_weapon }
            .enter { .mode_crouch crouched_aim }
            .leave { .mode_aim idle }
        }
        .crouched_aim {
            .inherits aim .file %(crouch)s .crouch crouch
            .enter { }
            .leave { .mode_crouch aim .mode_aim crouched }
        }
        .shoot { .next [ if mode_crouch crouched else idle ] }
        .tp_reload {
            .file %(reload)s .marks [ reload ] .frames 39 .links { .death death }
            .next [ if mode_crouch crouched else idle ]
        }
        .tp_swap_weapon {
            .file %(swap)s .actions { .swap_weapon { .frame 10 } } .links { .death death }
            .next [ if mode_crouch crouched else idle ]
        }
        .tp_throw {
            .file %(throw)s .links { .death death }
            .next [ if mode_crouch crouched else idle ]
        }
        .tp_pickup_weapon {
            .file %(swap)s .actions { .pickup_weapon { .frame 10 } } .links { .death death }
            .next [ if mode_crouch crouched else idle ]
        }
    }
}
""" % {name: clip(name) for name in ("crouch", "reload", "swap", "throw")}

# The remote player's legs crouch with it: the legs carry the body's root.
REMOTE_PLAYER_LEGS_TABLE = """// A remote player's legs in the legs and torso split (generated).
{
    .inherits @"data/anim/soldier_legs.bin"
    .animations {
        .idle { .enter { .mode_crouch crouched } }
        .crouched { .file %s .loop true .links { .stop crouched .walk walk .run run } .leave { .mode_crouch idle } }
    }
}
""" % clip("crouch")

SOLDIER_LEGS_TABLE = """// The soldier's legs in the legs and torso split (generated).
{
    .idle idle
    .animations {
        .idle { .file %s .loop true .links { .walk walk .run run } }
        .walk { .file %s .loop true .links { .stop idle .run run } }
        .run { .file %s .loop true .links { .stop idle .walk walk } }
    }
}
""" % (clip("idle"), clip("walk"), clip("run"))

RIFLE_TABLE = """// The rifle in the first-person view (generated).
{
    .idle rifle_idle
    .run_alternates [ [ %(walk)s %(run)s ] ]
    .animations {
        .rifle_idle {
            .file %(idle)s .loop true
            .links { .go_shoot rifle_shoot .go_reload rifle_reload .go_aim rifle_aim }
            .actions { .setfov { .value weaponFOV_idle .frame 0 } }
        }
        .rifle_aim {
            .file %(idle)s .loop true .marks [ aim ]
            .actions { .scope { .value 1 .frame 0 } .setfov { .value weaponFOV_aim .frame 0 } }
            .links { .go_shoot rifle_shoot .stop_aim rifle_idle }
            .leave { .mode_aim [ scope false goto rifle_idle ] }
        }
        .rifle_shoot {
            .file %(shoot)s .blend none
            .actions { .shoot { .each weaponfirerate } .fx_local { .name muzzle_flash .each weaponfirerate } }
            .next rifle_idle
        }
        .rifle_reload {
            .file %(reload)s .marks [ reload ]
            .actions { .reload { .frame 30 } .setweapon_back { .weapon PreviousWeapon .frame 39 } }
            .next rifle_idle
        }
    }
}
""" % {name: clip(name) for name in ("idle", "walk", "run", "shoot", "reload")}


# ---------------------------------------------------------------- first-person arms

# The first-person view's two moving parts (subject weapons' fp_view): the
# arms and the "Prop1" that holds the weapon, the bones under the view's
# "Skeleton". The clips hold each bone's place under the skeleton: its rest
# place (weapons' fp_rest) moved as one with the other by the motion's
# offset and turn, both in the view's axes (-y ahead, z up), the turn about
# the weapon's grip.
def _load_weapons():
    import importlib.util
    import os
    spec = importlib.util.spec_from_file_location(
        "contentgen_animation_weapons", os.path.join(os.path.dirname(os.path.abspath(__file__)), "weapons.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


_weapons = _load_weapons()
FP_PARTS = list(_weapons.FP_BONES)
FP_HEADER = "anim/fp_arms_header.bin"
FP_PIVOT = _weapons.fp_rest("Prop1")[0]


def fp_header_text():
    nodes = [
        header_node("Root", 0, -1, 3 + len(FP_PARTS), []),
        header_node("Character", 2, 0, 2 + len(FP_PARTS), [("Positions", 0), ("Rotations", 0), ("Scales", 0)]),
        header_node("Skeleton", 4, 2, 1 + len(FP_PARTS), []),
    ]
    for b, name in enumerate(FP_PARTS):
        nodes.append(header_node(name, 6 + 2 * b, 4, 1, [("BonePos", b), ("BoneRot", b)]))
    slots = list(range(len(FP_PARTS)))
    scales = channel("RawFloatSample", 12, floats([1.0, 1.0, 1.0]), [0])
    origin = channel("RawFloatSample", 12, floats([0.0, 0.0, 0.0]), [0])
    level = channel("RawFloatSample", 16, floats(list(IDENTITY)), [0])
    rests = [_weapons.fp_rest(name) for name in FP_PARTS]
    pos = channel("RawFloatSample", 12, floats([v for p, _ in rests for v in p]), slots)
    rest = channel("RawFloatSample", 16, floats([v for _, q in rests for v in q]), slots)
    return ("// Shared header of the first-person arms' animations (generated).\n{\n    .AnmHeader [\n%s\n    ]\n"
            "    .AnmStatic {\n        .Positions %s\n        .Rotations %s\n        .Scales %s\n"
            "        .BonePos %s\n        .BoneRot %s\n    }\n}\n") % ("\n".join(nodes), origin, level, scales, pos, rest)


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def quat_rotate(q, v):
    x, y, z, w = quat_mul(quat_mul(q, (v[0], v[1], v[2], 0.0)), (-q[0], -q[1], -q[2], q[3]))
    return (x, y, z)


def fp_place(bone, offset, turn):
    """The bone's place under the skeleton once its rest place is moved by
    `offset` and turned by `turn` about the grip."""
    position, rotation = _weapons.fp_rest(bone)
    arm = quat_rotate(turn, tuple(position[i] - FP_PIVOT[i] for i in range(3)))
    return (tuple(FP_PIVOT[i] + offset[i] + arm[i] for i in range(3)), quat_mul(turn, rotation))


def fp_samples(name, samples):
    """The (offset, turn) of the arms and the rifle, which move as one, at
    each sample of clip `name`."""
    motion = FP_MOTIONS[name]
    return [motion(k / (samples - 1)) for k in range(samples)]


def fp_clip(name, comment, samples):
    places = [[fp_place(bone, offset, turn) for bone in FP_PARTS] for offset, turn in fp_samples(name, samples)]
    slots = list(range(len(FP_PARTS)))
    data = "    .AnmData {\n        .BonePos %s\n        .BoneRot %s\n    }\n" % (
        channel("RawFloatSample", 12, floats([v for bones in places for p, _ in bones for v in p]), slots),
        channel("RawFloatSample", 16, floats([v for bones in places for _, q in bones for v in q]), slots))
    return ("// First-person arms: %s (generated).\n{\n" % comment) + properties(samples, character=1) + \
        '    .AnmHeader @"%s"\n' % FP_HEADER + data + "}\n"


def fp_kick(phase):
    """The recoil's strength: up to 1 within the first fifth, then easing
    back to 0 at the clip's end."""
    return min(1.0, 5.0 * phase) * (1.0 - phase) ** 2 / 0.64 if phase > 0.0 else 0.0


def fp_fire(phase):
    """A shot's recoil: the rifle comes back 5 cm, rises 1 cm and its
    muzzle (-y) tips up 0.12 rad at the kick's peak (a turn about -x)."""
    k = fp_kick(phase)
    return (0.0, 0.05 * k, 0.01 * k), quat((1, 0, 0), -0.12 * k)


def fp_reload(phase):
    """The rifle dips 12 cm and rolls over to the left to change the
    magazine, then comes back."""
    d = math.sin(math.pi * phase)
    return (0.03 * d, 0.0, -0.12 * d), quat((0, 1, 0), -0.5 * d)


def fp_pistol_kick(phase):
    """The pistol's snap: at full strength within the first tenth, then
    easing back to 0 at the clip's end."""
    return min(1.0, 10.0 * phase) * (1.0 - phase) ** 2 / 0.81 if phase > 0.0 else 0.0


def fp_pistol_fire(phase):
    """A pistol shot's snap recoil: the pistol comes back 3 cm, rises 2 cm
    and its muzzle flips up 0.22 rad, sharper and shorter than the rifle's."""
    k = fp_pistol_kick(phase)
    return (0.0, 0.03 * k, 0.02 * k), quat((1, 0, 0), -0.22 * k)


def fp_pistol_reload(phase):
    """The pistol dips 9 cm and tips its grip out to the right to change the
    magazine, then comes back."""
    d = math.sin(math.pi * phase)
    return (-0.02 * d, 0.0, -0.09 * d), quat_mul(quat((0, 1, 0), 0.35 * d), quat((1, 0, 0), -0.15 * d))


def fp_ladder(phase):
    """Climbing: the rifle held low, out of the way, bobbing with the rungs."""
    return (0.0, 0.05, -0.3 + 0.02 * math.sin(4 * math.pi * phase)), quat((1, 0, 0), -0.6)


def fp_mg_backshoot(phase):
    """The knife from behind: a thrust ahead and back."""
    t = math.sin(math.pi * phase)
    return (-0.05 * t, -0.15 * t, 0.02 * t), quat((1, 0, 0), -0.2 * t)


def fp_throw_prepare(phase):
    """The grenade drawn back: the arms go down and back and stay there."""
    return (0.02 * phase, 0.08 * phase, -0.15 * phase), quat((1, 0, 0), -0.3 * phase)


def fp_throw(phase):
    """The throw: from drawn back, over and ahead, and back to rest."""
    back = 1.0 - phase
    swing = math.sin(math.pi * phase)
    return (0.02 * back, 0.08 * back - 0.1 * swing, -0.15 * back + 0.05 * swing), quat((1, 0, 0), -0.3 * back)


def fp_pickup_vehicle(phase):
    """Boarding: the rifle swings down and aside as the hands reach for the
    hatch, then comes back."""
    d = math.sin(math.pi * phase)
    return (0.06 * d, 0.02 * d, -0.25 * d), quat((0, 0, 1), 0.4 * d)


def fp_swap(phase):
    """A swap: the weapon goes down out of sight and the next comes up."""
    d = math.sin(math.pi * phase)
    return (0.0, 0.04 * d, -0.35 * d), quat((1, 0, 0), 0.5 * d)


FP_MOTIONS = {
    "fp_idle": lambda phase: ((0.0, 0.0, 0.0), IDENTITY),
    "fp_fire": fp_fire,
    "fp_reload": fp_reload,
    "fp_pistol_fire": fp_pistol_fire,
    "fp_pistol_reload": fp_pistol_reload,
    "fp_ladder": fp_ladder,
    "fp_mg_backshoot": fp_mg_backshoot,
    "fp_throw_prepare": fp_throw_prepare,
    "fp_throw": fp_throw,
    "fp_pickup_vehicle": fp_pickup_vehicle,
    "fp_swap": fp_swap,
}

# (name, comment, samples). The idle holds the rest pose, the view the
# drawing already shows.
FP_CLIPS = (
    ("fp_idle", "holding still", 16),
    ("fp_fire", "one shot's recoil", 7),
    ("fp_reload", "reload, the rifle dipping", 40),
    ("fp_pistol_fire", "one pistol shot's snap", 6),
    ("fp_pistol_reload", "reload, the pistol dipping", 30),
    ("fp_ladder", "climbing a ladder", 31),
    ("fp_mg_backshoot", "knife from behind", 12),
    ("fp_throw_prepare", "drawing a grenade back", 10),
    ("fp_throw", "throwing the grenade", 15),
    ("fp_pickup_vehicle", "reaching for a vehicle's hatch", 12),
    ("fp_swap", "putting a weapon away and taking up the next", 12),
)


def fp_file(name):
    return '@"anim/%s.bin"' % name


# The player's first-person arms. The marks are the controller's: the back
# attack holds the view and drops input while it stabs, the blade going in
# on frame 4 (the knife's shot); the ladder walks by
# ladder actions alone; a grenade cooks while drawn back and is gone once
# thrown. Boarding a vehicle happens halfway through the reach for it, and
# so does taking a weapon up from the ground (the same reach). A
# swap to a weapon with another weapon table puts the weapon away and takes
# the next one up, swapped halfway; the next weapon's table may start it
# with an entry named "start" (the hand grenade's, drawn back). The aim
# mode goes to the scope where the weapon's table has one and, let go, is
# left at the idle arms (a weapon without a scope, the vehicles' cannons).
# Neither marks the swap's buttons invalid: the hand-grenade button's
# release, which throws, comes while they play.
# A held trigger fires the rifle again every third frame of its recoil. A
# weapon of the "mode_weapon2" kind (the pistol) fires and reloads through
# its own entries: a held trigger fires again once the snap is over, a tap
# once its sharpest part is; the magazine goes in on frame 20 of 30. Each
# reload starts its weapon's reload sound (subject combat_tables) as it begins.
FP_ARMS_TABLE = """// The player's first-person arms (generated).
{
    .idle fp_idle
    .animations {
        .fp_idle {
            .file %(fp_idle)s .loop true
            .links { .shoot [ if mode_weapon2 fp_pistol_fire else fp_fire ]
                     .shootburst [ if mode_weapon2 fp_pistol_fire else fp_fire ]
                     .reload [ if mode_weapon2 fp_pistol_reload else fp_reload ] .throw fp_throw_prepare
                     .fp_mg_backshoot fp_mg_backshoot .fp_ladder fp_ladder .pickup_vehicle fp_pickup_vehicle
                     .pickup_weapon fp_pickup_weapon .swap_weapon fp_swap .start start }
            .enter { .mode_ladder [ goto fp_ladder ] .mode_weapon2 fp_idle .mode_aim [ goto fp_scope ] }
            .leave { .mode_weapon2 fp_idle .mode_aim fp_idle }
        }
        .fp_pistol_fire {
            .file %(fp_pistol_fire)s .blend none .marks [ shooting ]
            .actions { .shoot { .frame 0 } .fx_local { .name muzzle_flash .frame 0 } }
            .links { .shoot [ after frame 2 [ restart ] ] .shootburst [ after frame 5 [ restart ] ] .reload fp_pistol_reload }
            .next fp_idle
        }
        .fp_pistol_reload {
            .file %(fp_pistol_reload)s .marks [ reload invalidate_swap_weapon ]
            .actions { .reload { .frame 20 } .sound_reload { .name reload_pistol .frame 0 } }
            .next fp_idle
        }
        .fp_fire {
            .file %(fp_fire)s .blend none .marks [ shooting ]
            .actions { .shoot { .frame 0 } .fx_local { .name muzzle_flash .frame 0 } }
            .links { .shoot fp_fire .shootburst [ after frame 2 [ restart ] ] .reload fp_reload }
            .next fp_idle
        }
        .fp_reload {
            .file %(fp_reload)s .marks [ reload invalidate_swap_weapon ]
            .actions { .reload { .frame 30 } .sound_reload { .name reload_rifle .frame 0 } }
            .next fp_idle
        }
        .fp_ladder {
            .file %(fp_ladder)s .loop true .marks [ do_not_move invalidate_swap_weapon ]
            .leave { .mode_ladder [ goto fp_idle ] }
        }
        .fp_mg_backshoot {
            .file %(fp_mg_backshoot)s .marks [ back_attack do_not_move invalidate_input ]
            .actions { .shoot { .frame 4 } }
            .next fp_idle
        }
        .fp_throw_prepare {
            .file %(fp_throw_prepare)s .marks [ prepare_throw_grenade invalidate_swap_weapon ]
            .enter { .mode_launch [ goto fp_throw ] }
        }
        .fp_throw {
            .file %(fp_throw)s .marks [ throwing_grenade invalidate_input ]
            .next fp_idle
        }
        .fp_pickup_vehicle {
            .file %(fp_pickup_vehicle)s
            .actions { .pickup_vehicle { .frame 6 } }
            .next fp_idle
        }
        .fp_pickup_weapon {
            .file %(fp_pickup_vehicle)s .marks [ invalidate_swap_weapon ]
            .actions { .pickup_weapon { .frame 6 } }
            .next fp_idle
        }
        .fp_swap {
            .file %(fp_swap)s
            .actions { .swap_weapon { .frame 6 } }
            .links { .start start }
            .next fp_idle
        }
    }
}
""" % {name: fp_file(name) for name, _, _ in FP_CLIPS}

# The weapon tables of the player's weapons, one a weapon, so that a swap
# between any two of them changes the table and plays the arms' swap: the
# arms' own entries serve them all. The hand grenade's starts drawn back,
# where it cooks while the button is held (a grenade of the reserve comes
# into the empty hand as it starts), and throws on the launch mode: the
# grenade leaves the hand on frame 5, the next comes into it on frame 9 and
# the weapon held before takes its place again on frame 13.
FP_WEAPONS = ("fp_rifle", "fp_pistol", "fp_knife", "fp_grenade_launcher", "fp_rocket_launcher", "fp_shotgun")
FP_WEAPON_TABLE = """// The %s in the player's hands: the arms' entries (generated).
{
    .animations { }
}
"""
# The campaign's special weapons in the player's hands. Aiming at rest
# goes to the held weapon's "fp_scope" (the arms' idle takes the aim's
# entering there, and only the sniper rifle's table has one; an "if" link
# would not do: the aim the controller eases in stays entering until an
# entry's enter link takes it, and a set aim's "if" would hold every other
# weapon's idle): the scope's view and its narrow field
# while the aim lasts, its shots from the scope, a reload out of it. The
# charges, taken out by the planting's swap, are laid on frame 6 of the
# reach down (their "shoot") and the weapon held before comes back on frame
# 11; the detonator's plunger fires on frame 1 of its push. The air-strike
# designator rests in "idle", marked "idle" (the mark the controller waits
# for before it designates), the binoculars' panel up while it is held:
# the strike called ("shoot_finish") marks the target on its push's frame
# 1, a cancel ("finish") puts it away; both take the panel down and give
# the weapon held before back.
FP_SNIPER_TABLE = """// The sniper rifle in the player's hands: its scope (generated).
{
    .animations {
        .fp_scope {
            .file %(fp_idle)s .loop true .marks [ aim ]
            .actions { .scope { .value 1 .frame 0 } .setfov { .value weaponFOV_aim .frame 0 } }
            .links { .shoot fp_scope_fire .shootburst fp_scope_fire .reload [ scope false goto fp_reload ]
                     .swap_weapon [ scope false goto fp_swap ] }
            .leave { .mode_aim [ scope false goto fp_idle ] }
        }
        .fp_scope_fire {
            .file %(fp_fire)s .blend none .marks [ shooting aim ]
            .actions { .shoot { .frame 0 } .fx_local { .name muzzle_flash .frame 0 } }
            .leave { .mode_aim [ scope false goto fp_idle ] }
            .next fp_scope
        }
    }
}
""" % {name: fp_file(name) for name, _, _ in FP_CLIPS}
FP_C4_TABLE = """// The charges in the player's hands: laid where he kneels (generated).
{
    .animations {
        .start {
            .file %(fp_pickup_vehicle)s .marks [ invalidate_input invalidate_swap_weapon ]
            .actions { .shoot { .frame 6 } .setweapon_back { .weapon PreviousWeapon .frame 11 } }
            .next fp_idle
        }
    }
}
""" % {name: fp_file(name) for name, _, _ in FP_CLIPS}
FP_DETONATOR_TABLE = """// The detonator in the player's hands: its plunger pushed (generated).
{
    .animations {
        .start {
            .file %(fp_fire)s .marks [ invalidate_input invalidate_swap_weapon ]
            .actions { .shoot { .frame 1 } .setweapon_back { .weapon PreviousWeapon .frame 4 } }
            .next fp_idle
        }
    }
}
""" % {name: fp_file(name) for name, _, _ in FP_CLIPS}
FP_DESIGNATOR_TABLE = """// The air-strike designator in the player's hands (generated).
{
    .animations {
        .start { .file %(fp_idle)s .next [ binoculars true goto idle ] }
        .idle {
            .file %(fp_idle)s .loop true .marks [ aim idle ]
            .links { .shoot_finish [ binoculars false goto fp_designate ]
                     .finish [ binoculars false goto fp_designator_away ] }
        }
        .fp_designate {
            .file %(fp_fire)s .marks [ invalidate_air_strike ]
            .actions { .shoot { .frame 1 } .setweapon_back { .weapon PreviousWeapon .frame 4 } }
            .next fp_idle
        }
        .fp_designator_away {
            .file %(fp_swap)s .marks [ invalidate_air_strike ]
            .actions { .setweapon_back { .weapon PreviousWeapon .frame 6 } }
            .next fp_idle
        }
    }
}
""" % {name: fp_file(name) for name, _, _ in FP_CLIPS}
FP_GRENADE_TABLE = """// The hand grenade in the player's hands (generated).
{
    .animations {
        .start {
            .file %(fp_throw_prepare)s .marks [ prepare_throw_grenade ]
            .actions { .reload { .frame 0 } }
            .enter { .mode_launch [ goto fp_grenade_throw ] }
        }
        .fp_grenade_throw {
            .file %(fp_throw)s .marks [ throwing_grenade invalidate_input ]
            .actions { .shoot { .frame 5 } .reload { .frame 9 } .setweapon_back { .weapon PreviousWeapon .frame 13 } }
            .next fp_idle
        }
    }
}
""" % {name: fp_file(name) for name, _, _ in FP_CLIPS}


def generate():
    files = {
        "iphone/data/anim/character_base.txt": CHARACTER_BASE_TABLE,
        "iphone/data/anim/soldier.txt": SOLDIER_TABLE,
        "iphone/data/anim/soldier_legs.txt": SOLDIER_LEGS_TABLE,
        "iphone/data/anim/remote_player.txt": REMOTE_PLAYER_TABLE,
        "iphone/data/anim/remote_player_legs.txt": REMOTE_PLAYER_LEGS_TABLE,
        "iphone/data/anim/rifle_fp.txt": RIFLE_TABLE,
        "iphone/data/anim/fp_arms.txt": FP_ARMS_TABLE,
        "iphone/data/anim/fp_grenade.txt": FP_GRENADE_TABLE,
        "iphone/data/anim/fp_sniper_rifle.txt": FP_SNIPER_TABLE,
        "iphone/data/anim/fp_c4.txt": FP_C4_TABLE,
        "iphone/data/anim/fp_detonator.txt": FP_DETONATOR_TABLE,
        "iphone/data/anim/fp_designator.txt": FP_DESIGNATOR_TABLE,
        "iphone/anim/fp_arms_header.txt": fp_header_text(),
        "iphone/anim/soldier_header.txt": soldier_header_text(),
        "iphone/data/anmlayer_torso.txt": torso_layer_text(),
    }
    for name in FP_WEAPONS:
        files["iphone/data/anim/%s.txt" % name] = FP_WEAPON_TABLE % name[3:].replace("_", " ")
    for name, comment, samples, pose in SOLDIER_CLIPS:
        files["iphone/anim/soldier_%s.txt" % name] = soldier_clip(comment, samples, pose, SOLDIER_LIMBS.get(name))
    for name, comment, samples in FP_CLIPS:
        files["iphone/anim/%s.txt" % name] = fp_clip(name, comment, samples)
    files.update(generate_shared())
    return files


def generate_shared():
    return {
        "iphone/anim/character_header.txt": header_text(),
        "iphone/anim/walk.txt": walk_text(),
        "iphone/anim/idle.txt": idle_text(),
        "iphone/anim/pose.txt": pose_text(),
        "iphone/anim/clip.txt": clip_text(),
        "iphone/anim/camera.txt": camera_clip_text(),
        "iphone/anim/color.txt": color_clip_text(),
        "iphone/anim/walk_wavelet.txt": walk_wavelet_text(),
    }
