#!/usr/bin/env python3
"""Reads an animation table from its resource text and prints what the game
should hold after loading it: each entry's modes (priority, file kind, clips,
move physics, stance), rules, flags, actions and marks, and the table's
modes. Written from the table format's rules alone, as an oracle for the
game's loader. "@F(name)" stands for the table file "name.txt" beside the
given one (the test writes it as a real file reference).

    read_animation_table.py TABLE.txt
"""
import os
import re
import struct
import sys

TOKEN = re.compile(r'\s+|//[^\n]*|/\*.*?\*/|@F\((\w+)\)|@"((?:[^"\\]|\\.)*)"|"((?:[^"\\]|\\.)*)"|'
                   r"'((?:[^'\\]|\\.)*)'|([{}\[\]])|\.([A-Za-z_][\w]*)|([+-]?\d+\.\d*|[+-]?\d+)|([A-Za-z_][\w]*)",
                   re.S)


def tokens(text):
    pos = 0
    out = []
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise SystemExit("cannot read at %d: %r" % (pos, text[pos:pos + 20]))
        pos = m.end()
        table, path, string, quoted, punct, key, number, ident = m.groups()
        if table is not None:
            out.append(("file", "@F(%s)" % table))
        elif path is not None:
            out.append(("file", path))
        elif string is not None:
            out.append(("str", string))
        elif quoted is not None:
            out.append(("id", quoted.lower()))
        elif punct is not None:
            out.append(("p", punct))
        elif key is not None:
            out.append(("key", key.lower()))
        elif number is not None:
            if "." in number:
                out.append(("float", float(number)))
            elif number[0] in "+-":
                out.append(("int", int(number)))
            else:
                out.append(("uint", int(number)))
        elif ident is not None:
            out.append(("null",) if ident.lower() == "null" else ("id", ident.lower()))
    return out


def parse(toks, i=0):
    """A value: ("dict", [(key, value)]), ("array", [values]) or a token."""
    t = toks[i]
    if t == ("p", "{") or (t == ("p", "[") and i + 1 < len(toks) and toks[i + 1][0] == "key"):
        close = "}" if t[1] == "{" else "]"
        i += 1
        items = []
        while toks[i] != ("p", close):
            key = toks[i]
            value, i = parse(toks, i + 1)
            items.append((key[1], value))
        return ("dict", items), i + 1
    if t == ("p", "["):
        i += 1
        items = []
        while toks[i] != ("p", "]"):
            value, i = parse(toks, i)
            items.append(value)
        return ("array", items), i + 1
    return t, i + 1


def get(d, key):
    if d[0] != "dict":
        return None
    for k, v in d[1]:
        if k == key:
            return v
    return None


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def real(v, default):
    if v is None:
        return default
    if v[0] in ("uint", "int", "float"):
        return f32(float(v[1]))
    if v[0] == "id":
        return 1.0 if v[1] == "true" else 0.0
    return default


def boolean(v, default):
    if v is None:
        return default
    if v[0] == "id":
        return v[1] == "true"
    if v[0] in ("uint", "int"):
        return v[1] != 0
    if v[0] == "float":
        return struct.pack("<f", v[1]) != b"\0\0\0\0"
    return True


def whole(v):
    """A whole number read as unsigned: truncated, saturated."""
    if v is None:
        return 0
    if v[0] in ("uint", "int"):
        return max(0, min(v[1], 0xFFFFFFFF))
    x = real(v, 0.0)
    return 0 if not x > 0 else (0xFFFFFFFF if x >= 4294967295.0 else int(x))


def ident(v):
    return v[1] if v is not None and v[0] == "id" else ""


def clip(v):
    if v is None or v[0] != "file":
        return ""
    return os.path.splitext(os.path.basename(v[1].replace("\\", "/")))[0].lower()


def rule_text(v):
    if v[0] == "id":
        return v[1]
    if v[0] == "array":
        return "[" + " ".join(rule_text(e) for e in v[1]) + "]"
    if v[0] in ("uint", "int"):
        return "%d" % v[1]
    if v[0] == "float":
        return "%.4g" % f32(v[1])
    return "?"


def new_mode():
    return {"prio": -1, "flags": 0, "clips": [], "phys": False, "cover": False, "obst": False,
            "start": 0.0, "end": f32(0.35), "crouch": 0}


def new_entry():
    return {"modes": {}, "links": {}, "if": {}, "ifnot": {}, "enter": {}, "leave": {}, "next": None,
            "loop": False, "blend": 17, "blendtime": f32(0.2), "inherits": "", "frames": 0, "autotorso": False,
            "autoweaponaim": False, "autohead": False, "sync_roots": False, "actions": [], "marks": [],
            "offset": (0.0, 0.0, 0.0)}


def mode_name(key):
    return "default" if key == "others" else key


def per_mode(e, value, apply):
    if value is not None and value[0] == "dict":
        for key, v in value[1]:
            apply(e["modes"].setdefault(mode_name(key), new_mode()), v)
    else:
        apply(e["modes"].setdefault("default", new_mode()), value)


def clear_files(e):
    for m in e["modes"].values():
        m["prio"] = -1
        m["clips"] = []
        m["flags"] &= ~3


def override(e, word):
    for name in ("links", "if", "ifnot", "enter", "leave"):
        if word in (name, "all"):
            e[name] = {}
    if word in ("actions", "all"):
        e["actions"] = []
    if word in ("marks", "all"):
        e["marks"] = []
    if word in ("file", "all"):
        clear_files(e)


def physics(m, v):
    m["flags"] |= 4
    if v is not None and v[0] == "array":
        m["phys"] = True
        if len(v[1]) > 0:
            m["start"] = real(v[1][0], m["start"])
        if len(v[1]) > 1:
            m["end"] = real(v[1][1], m["end"])
        return
    word = ident(v)
    m["start"], m["end"] = 0.0, 1.0
    if word in ("use_cover_orientation", "over_obstacles"):
        m["phys"] = m["cover"] = True
        m["obst"] = word == "over_obstacles"
    else:
        m["phys"] = boolean(v, False)


def crouch(m, v):
    m["flags"] |= 8
    word = ident(v)
    m["crouch"] = {"stand": 1, "false": 1, "partial": 2}.get(word, 3)


ACTION_KEYS = {"shoot": (0, 19), "reload": (0, 20), "setanimation": (0, 39), "setfov": (0, 12),
               "setthirdperson": (0, 15), "setcameraoffset": (0, 11), "pickup_weapon": (0, 23),
               "pickup_vehicle": (0, 24), "swap_weapon": (0, 30), "alert_next_stage": (0, 31),
               "physics_radius": (0, 2), "setweapon": (0, 21), "show_destroyed_mesh": (3, 50), "scope": (4, 50),
               "fx_global": (2, 50), "fx_local": (1, 50)}


def action(key, d):
    if key in ACTION_KEYS:
        cls, typ = ACTION_KEYS[key]
    elif key.startswith("sound"):
        cls, typ = ACTION_KEYS["fx_local"]
    elif key.startswith("setweapon"):
        cls, typ = ACTION_KEYS["setweapon"]
    else:
        return None
    value = get(d, "value")
    if typ == 12 and value is not None and value[0] == "id":
        cls = {"weaponfov_idle": 5, "weaponfov_aim": 6}.get(value[1], cls)
    point = get(d, "point")
    if point is not None and point[0] == "array" and len(point[1]) == 3:
        point = tuple(real(p, 0.0) for p in point[1])
    else:
        point = (0.0, 0.0, 0.0)
    slot = {"mainweapon": 0, "specialweapon": 1, "previousweapon": 2}.get(ident(get(d, "weapon")), -1)
    trigger, frame, frames = 4, 0, []
    if get(d, "frame") is not None:
        trigger, frame = 0, whole(get(d, "frame"))
    elif get(d, "frames") is not None:
        trigger = 2
        f = get(d, "frames")
        frames = [whole(x) for x in f[1]] if f[0] == "array" else []
    elif get(d, "each") is not None:
        each = get(d, "each")
        if ident(each) == "weaponfirerate":
            trigger = 3
        else:
            trigger, frame = 1, whole(each)
    return (cls, typ, real(value, 0.0), slot, point, ident(get(d, "name")), trigger, frame, frames)


def load_entry(e, d):
    if d[0] != "dict":
        return
    for key, v in d[1]:
        if key == "override":
            for w in (v[1] if v[0] == "array" else [v]):
                if w[0] == "id":
                    override(e, w[1])
    for key, v in d[1]:
        if key == "file":
            clear_files(e)
            if v[0] == "file":
                m = e["modes"].setdefault("default", new_mode())
                m["clips"].append(clip(v))
                m["flags"] |= 1
            elif v[0] == "array":
                m = e["modes"].setdefault("default", new_mode())
                m["clips"] += [clip(c) for c in v[1] if clip(c)]
                m["flags"] |= 2
            elif v[0] == "dict":
                for i, (k, c) in enumerate(v[1]):
                    m = e["modes"].setdefault(mode_name(k), new_mode())
                    if clip(c):
                        m["clips"].append(clip(c))
                    m["flags"] |= 1
                    m["prio"] = i
        elif key in ("links", "if", "ifnot", "enter", "leave"):
            if v[0] == "dict":
                for k, r in v[1]:
                    e[key][k] = rule_text(r)
            if key == "links" and e["next"] is None and "next" in e["links"]:
                e["next"] = e["links"]["next"]
        elif key == "next":
            e["next"] = rule_text(v)
        elif key == "inherits":
            if v[0] == "id":
                e["inherits"] = v[1]
        elif key in ("loop", "autotorso", "autoweaponaim", "autohead", "sync_roots"):
            e[key] = boolean(v, False)
        elif key == "physics":
            per_mode(e, v, physics)
        elif key == "crouch":
            per_mode(e, v, crouch)
        elif key == "targetoffset":
            if v[0] == "array" and len(v[1]) == 3:
                e["offset"] = tuple(real(p, 0.0) for p in v[1])
            else:
                e["offset"] = (0.0, 0.0, 0.0)
        elif key == "actions":
            if v[0] == "dict":
                for k, a in v[1]:
                    parsed = action(k, a)
                    if parsed is not None:
                        e["actions"].append(parsed)
        elif key == "blend":
            if v[0] == "id":
                if v[1] in ("none", "in", "out", "always"):
                    e["blend"] = {"none": 0, "in": 1, "out": 16, "always": 17}[v[1]]
            else:
                e["blend"] = 17
                e["blendtime"] = real(v, f32(0.2))
        elif key == "frames":
            e["frames"] = whole(v)
        elif key == "marks":
            if v[0] == "array":
                e["marks"] += [m[1] for m in v[1] if m[0] == "id"]
        if not e["modes"]:
            e["modes"]["default"] = new_mode()


def inherit(entries, name, chain):
    e = entries[name]
    if not e["inherits"] or name in chain:
        e["inherits"] = ""
        return
    parent = entries.get(e["inherits"])
    if parent is not None and parent["inherits"]:
        inherit(entries, e["inherits"], chain + [name])
    if parent is not None and parent is not e:
        for key in ("links", "enter", "leave"):
            for k, r in parent[key].items():
                e[key].setdefault(k, r)
    e["inherits"] = ""


def load_table(path, entries, chain):
    if path in chain:
        return
    with open(path) as f:
        root, _ = parse(tokens(f.read()))
    parent = get(root, "inherits")
    if parent is not None and parent[0] == "file" and parent[1].startswith("@F("):
        load_table(os.path.join(os.path.dirname(path), parent[1][3:-1] + ".txt"), entries, chain + [path])
    animations = get(root, "animations")
    if animations is not None and animations[0] == "dict":
        for name, d in animations[1]:
            load_entry(entries.setdefault(name, new_entry()), d)
    for name in list(entries):
        if entries[name]["inherits"]:
            inherit(entries, name, [])


def num(x):
    return "%.4g" % x


def dump(entries):
    lines = []
    modes = set()
    for name in sorted(entries):
        e = entries[name]
        modes.update(e["enter"])
        modes.update(e["leave"])
        modes.update(e["modes"])
        lines.append("entry %s loop %d blend %d %s frames %d flags %d%d%d%d offset %s %s %s" % (
            name, e["loop"], e["blend"], num(e["blendtime"]), e["frames"], e["autotorso"], e["autoweaponaim"],
            e["autohead"], e["sync_roots"], num(e["offset"][0]), num(e["offset"][1]), num(e["offset"][2])))
        for mode in sorted(e["modes"]):
            m = e["modes"][mode]
            lines.append(" mode %s prio %d flags %d clips %s phys %d %s %s %d %d crouch %d" % (
                mode, m["prio"], m["flags"], ",".join(m["clips"]) or "-", m["phys"], num(m["start"]),
                num(m["end"]), m["cover"], m["obst"], m["crouch"]))
        for key in ("links", "if", "ifnot", "enter", "leave"):
            for k in sorted(e[key]):
                lines.append(" %s %s = %s" % (key, k, e[key][k]))
        lines.append(" next %s" % (e["next"] if e["next"] is not None else "-"))
        for a in e["actions"]:
            lines.append(" action %d %d %s %d %s,%s,%s %s %d %d %s" % (
                a[0], a[1], num(a[2]), a[3], num(a[4][0]), num(a[4][1]), num(a[4][2]), a[5] or "-", a[6], a[7],
                ",".join(str(f) for f in a[8]) or "-"))
        for m in e["marks"]:
            lines.append(" mark %s" % m)
    lines.append("modes %s" % " ".join(sorted(modes)))
    return "\n".join(lines) + "\n"


def main():
    entries = {}
    load_table(os.path.abspath(sys.argv[1]), entries, [])
    sys.stdout.write(dump(entries))


if __name__ == "__main__":
    main()
