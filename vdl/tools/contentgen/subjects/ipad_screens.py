"""The iPad edition's screens, "gui/ipad/<name>.txt" for every phone screen
"gui/ui/<name>.txt" (the GUI takes a screen from gui/ipad when the folder
holds its namesake): the phone's layout carried from its 480 x 320 units to
the iPad's 1024 x 768, each axis by its own factor, so that a control keeps
its place and grows with the screen (its text, in the large fonts the iPad
binds, grows with it). Each is the one configuration "ipad" of its file:
the iPad edition reconfigures the GUI to 1024 x 768 (no names), which gives
a screen with configurations its first one at that design size, where a
screen without would keep the phone's and be stretched by its springs.
Square pictures (emblems, badges, padlocks) grow by
the smaller factor about their centre and stay square; frame widths, the
check boxes' pictures and the icon grids' margins double with the iPad's
pictures, which are twice the phone's; a picture with an iPad form of its
own is swapped for it. A few controls belong to the iPad alone (IPAD_ONLY:
settings only its HUD reads); they are written in the phone's units and
carried as the rest."""
import os
import re

SUBJECT = "ipad_screens"
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                       "..", "..", "..", "..", "content", "iphone", "gui", "ui"))
PHONE = (480, 320)
IPAD = (1024, 768)
SCALE_X = IPAD[0] / float(PHONE[0])
SCALE_Y = IPAD[1] / float(PHONE[1])
SQUARE = min(SCALE_X, SCALE_Y)
# Keys in units along one axis, and lengths that double with the pictures.
HORIZONTAL = ("x", "width", "cellwidth", "optionwidth", "iconmarginx")
VERTICAL = ("y", "height", "cellheight", "iconmarginy")
DOUBLED = ("border", "checkboxwidth", "pageborder", "thumbwidth", "innerborder", "outerborder", "innermargin")
# Pictures the iPad has in a form of its own.
IPAD_PICTURES = {
    "gui/tex/check_off.bin": "gui/tex/check_off_ipad.bin",
    "gui/tex/check_on.bin": "gui/tex/check_on_ipad.bin",
    "gui/tex/gr4_loading_mission_1_image.tex": "gui/tex/gr4_loading_mission_1_image_IPAD.tex",
}
# Values the rule above does not give, by screen and control: the About
# table's rows are the provider's 28 units high on both editions, so its
# margin alone makes the rows grow with the screen (2.4 x the phone's 30).
OVERRIDES = {("about.txt", "about"): {"innermargin": 22}}
# Controls of the iPad edition alone, in phone units, by screen: each goes in
# after the control it names. The options' "controls at the bottom" moves
# the tablet HUD's stick and right-hand buttons, which the phone lacks.
IPAD_ONLY = {
    "options.txt": [
        ("turning_speed",
         "{ .type CheckBox .name controls_at_bottom .x 40 .y 277 .width 404 .height 28\n"
         "          .text 'options.controls_at_bottom' .align left .textcolor [ 255 255 255 ]\n"
         "          .file 'gui/tex/check_off.bin' .file_checked 'gui/tex/check_on.bin' .checkboxwidth 32\n"
         "          .datasources { .checked [ option controls_at_bottom ] } }"),
    ],
}
NUMBER = re.compile(r"(\.(%s)) (-?\d+(?:\.\d+)?)\b" % "|".join(HORIZONTAL + VERTICAL + DOUBLED))


def units(value):
    """A length as the screens write it: a whole number when it is one."""
    rounded = round(value)
    return "%d" % rounded if abs(value - rounded) < 1e-6 else ("%.1f" % value)


def scaled(match):
    key, value = match.group(2), float(match.group(3))
    if key in HORIZONTAL:
        return "%s %s" % (match.group(1), units(round(value * SCALE_X)))
    if key in VERTICAL:
        return "%s %s" % (match.group(1), units(round(value * SCALE_Y)))
    return "%s %s" % (match.group(1), units(value * 2))


def controls(text):
    """(start, end) of each top-level control dictionary of the layout."""
    at = text.find(".layout")
    found = []
    if at < 0:
        return found
    depth, start = 0, None
    i = text.index("[", at) + 1
    quote = None
    while i < len(text):
        c = text[i]
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "/" and text.startswith("//", i):
            i = text.index("\n", i)
            continue
        elif c == "{":
            if depth == 0:
                start = i
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                found.append((start, i + 1))
        elif c == "]" and depth == 0:
            break
        i += 1
    return found


def value_of(control, key):
    found = re.search(r"\.%s (-?\d+(?:\.\d+)?)\b" % key, control)
    return float(found.group(1)) if found else None


def square_picture(control):
    """A picture control's text with its square box grown by SQUARE about
    the box's scaled centre, or None when it is not a square picture."""
    if not re.search(r"\.type picture\b", control):
        return None
    x, y, w, h = (value_of(control, key) for key in ("x", "y", "width", "height"))
    if None in (x, y, w, h) or w != h:
        return None
    side = round(w * SQUARE)
    left = round((x + w / 2.0) * SCALE_X - side / 2.0)
    top = round((y + h / 2.0) * SCALE_Y - side / 2.0)
    placed = {"x": left, "y": top, "width": side, "height": side}
    # The box's own keys (the first of each); an offscreen or background
    # dictionary's moves scale as any other.
    head, rest = control, ""
    nested = control.find("{", 1)
    if nested >= 0:
        head, rest = control[:nested], control[nested:]
    for key, value in placed.items():
        head = re.sub(r"\.%s -?\d+(?:\.\d+)?\b" % key, ".%s %d" % (key, value), head, count=1)
    return head + NUMBER.sub(scaled, rest)


def convert(text, screen):
    out, last = [], 0
    for start, end in controls(text):
        out.append(text[last:start])
        control = text[start:end]
        square = square_picture(control)
        control = square if square is not None else NUMBER.sub(scaled, control)
        named = re.search(r"\.name (\w+)", control)
        for key, value in sorted(OVERRIDES.get((screen, named.group(1) if named else ""), {}).items()):
            control = re.sub(r"\.%s -?\d+(?:\.\d+)?\b" % key, ".%s %s" % (key, units(value)), control, count=1)
        for phone, ipad in sorted(IPAD_PICTURES.items()):
            control = control.replace("'%s'" % phone, "'%s'" % ipad).replace('@"%s"' % phone, '@"%s"' % ipad)
        out.append(control)
        last = end
    out.append(text[last:])
    return "".join(out)


def with_ipad_controls(text, screen):
    """The phone screen's text with the iPad's own controls put in."""
    for after, control in IPAD_ONLY.get(screen, []):
        placed = False
        for start, end in reversed(controls(text)):
            if re.search(r"\.name %s\b" % after, text[start:end]):
                line = text.rfind("\n", 0, start) + 1
                text = text[:end] + "\n" + text[line:start] + control + text[end:]
                placed = True
                break
        if not placed:
            raise SystemExit("ipad_screens: %s has no control %s" % (screen, after))
    return text


def body(text):
    """The screen without its leading comment lines, as the configuration
    "ipad" of the file (its dictionary's entries one level in)."""
    lines = text.split("\n")
    while lines and lines[0].startswith("//"):
        lines.pop(0)
    text = "\n".join(lines).strip()
    if not (text.startswith("{") and text.endswith("}")):
        raise SystemExit("ipad_screens: a screen is one dictionary")
    inner = text[1:-1].strip("\n")
    indented = "\n".join(("    " + line) if line.strip() else line for line in inner.split("\n"))
    return "{\n    .configurations [ ipad ]\n    .ipad {\n%s\n    }\n}\n" % indented


def generate():
    files = {}
    for name in sorted(os.listdir(SOURCE)):
        if not name.endswith(".txt"):
            continue
        with open(os.path.join(SOURCE, name), encoding="utf-8") as source:
            text = source.read()
        header = ("// Generated by vdl/tools/contentgen (subject ipad_screens) from gui/ui/%s:\n"
                  "// the iPad edition's layout of that screen, in 1024 x 768 units.\n" % name)
        files["iphone/gui/ipad/" + name] = header + convert(body(with_ipad_controls(text, name)), name)
    return files
