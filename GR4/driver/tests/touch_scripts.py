"""Input scripts written for the phone's right-handed HUD, moved onto another
screen or hand: the same play with each touch where that layout puts what
the touch meant.

A gesture is a touch from its press to its release (one id). Its first point
is moved; its later points keep their offsets from it, scaled on the tablet
unless the gesture drags the look (the look's turn per unit is the same on
both screens, the movement stick's radius and the menus scale with the
screen). In game a press on a control's touch box in the packaged phone
layout ("RightHanded" of data/hud.txt) goes to the same place in that
control's box of the layout played (hud.txt or hud_ipad.txt, by hand and by
the controls' place), the movement stick's press to its own place. On the
left hand the other in-game gestures are mirrored: a look drag is pressed at
the mirrored point but drags the same way, so that it turns the same way,
its press moved in as far as the drag needs to stay on the screen; the
rounds display, drawn the other way round left-handed, is not mirrored but
moved to its own left-handed place. In-game gestures are those played while
the level runs, but for one that closes an in-game pop-up (a wait for the
game follows it), and with one that opens the pause pop-up (a wait for it
follows).
"""
import os

import content_text

PHONE = (480, 320)
TABLET = (1024, 768)
# The waits that show the level running, and the pop-ups a touch in it opens.
IN_GAME = ('ingame', 'levelloading')
GAME_POPUPS = ('paused', 'cutscenepaused')
# The right-handed rounds display's row on the phone and its left-handed
# place (the packaged layout's "RoundsAmmo", 312 and 18).
ROUNDS_TOP = 60
ROUNDS_SHIFT = 18 - 312
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'content', 'iphone', 'data')
# The controls whose touch box covers half the screen or a circle: their
# presses move as the screen's other points.
AREAS = ('lookatstick', 'fire', 'movementstick', 'stick')


def layout_boxes(tablet=False, left_handed=False, centred=False, docked=True):
    """{control: (left, top, right, bottom)} of the touch boxes of the
    packaged layout set, and the movement stick's place."""
    layouts = content_text.load(os.path.join(DATA, 'hud_ipad.txt' if tablet else 'hud.txt'))['layouts']
    name = ('lefthanded' if left_handed else 'righthanded') + (('_centered' if centred else '_bottom') if tablet else '')
    boxes, stick = {}, None
    for control, entry in layouts[name].items():
        if isinstance(entry, dict) and 'docked' in entry:
            entry = entry['docked' if docked else 'undocked']
        if not isinstance(entry, dict):
            continue
        if control == 'movementstick':
            stick = tuple(entry['position'])
        box = entry.get('control')
        if control in AREAS or not box:
            continue
        x, y = box['topleft']
        w, h = box['size'] if 'size' in box else (box['bottomright'][0] - x, box['bottomright'][1] - y)
        boxes[control] = (x, y, x + w, y + h)
    return boxes, stick


def expand(path):
    """The script's lines with each "play" line replaced by the played
    script's lines moved by its time (one level deep, as the driver reads
    them); comments and blank lines left out."""
    lines = []
    with open(path) as f:
        for line in f:
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            fields = line.split()
            if len(fields) == 3 and fields[1] == 'play':
                played = os.path.join(os.path.dirname(os.path.abspath(path)), fields[2])
                with open(played) as inner:
                    for sub in inner:
                        if sub.strip() and not sub.lstrip().startswith('#'):
                            time, rest = sub.split(None, 1)
                            lines.append('%d %s' % (int(time) + int(fields[0]), rest.rstrip('\n')))
                continue
            lines.append(line.rstrip('\n'))
    return lines


def _gestures(lines):
    """{index of a touch line: (gesture number, press index)} and, per
    gesture, its press's fields, whether it moved and the index of its
    release."""
    owner, gestures, open_ids = {}, [], {}
    for index, line in enumerate(lines):
        fields = line.split()
        if len(fields) < 5 or fields[1] != 'touch':
            continue
        finger = fields[5] if len(fields) > 5 else '1'
        if fields[2] == 'down' or finger not in open_ids:
            open_ids[finger] = len(gestures)
            gestures.append({'press': index, 'moved': False, 'release': index})
        number = open_ids[finger]
        owner[index] = number
        if fields[2] == 'move' and (fields[3], fields[4]) != tuple(lines[gestures[number]['press']].split()[3:5]):
            gestures[number]['moved'] = True
        if fields[2] == 'up':
            gestures[number]['release'] = index
            del open_ids[finger]
    return owner, gestures


def _wait_state(line):
    """The state a "wait state" line waits for (lower case), else None."""
    fields = line.split()
    return fields[3].lower() if len(fields) >= 4 and fields[1] == 'wait' and fields[2] == 'state' else None


def _in_game(lines, gestures):
    """Per gesture, whether it is played on the running level's HUD: after
    a wait for the level, unless the line after its release waits for the
    game again (it closed a pop-up over it), or when that line waits for
    the pause pop-up (it pressed the pause button)."""
    state, before = None, []
    for line in lines:
        state = _wait_state(line) or state
        before.append(state)
    marks = []
    for gesture in gestures:
        after = _wait_state(lines[gesture['release'] + 1]) if gesture['release'] + 1 < len(lines) else None
        marks.append((before[gesture['press']] in IN_GAME and after != 'ingame') or after in GAME_POPUPS)
    return marks


def _press_on(point, boxes):
    """The smallest box of `boxes` holding the point: (control, box), or None."""
    held = [(name, box) for name, box in boxes.items()
            if box[0] <= point[0] < box[2] and box[1] <= point[1] < box[3]]
    return min(held, key=lambda item: (item[1][2] - item[1][0]) * (item[1][3] - item[1][1])) if held else None


def variant(lines, tablet=False, left_handed=False, centred=False, look_scale=1.0, method=0):
    """The lines with their touches moved for the tablet's screen and/or
    the left hand (and, on the tablet, the controls centred), the look
    drags' offsets times `look_scale` (a screen whose display scale turns
    the look that much faster takes them at its inverse). With control
    method B or C (`method` 1 or 2), whose fire area does not fire, a tap on
    method A's fire area (the right half, no button under it) presses the
    fire button instead, as long."""
    source, source_stick = layout_boxes()
    target, target_stick = layout_boxes(tablet, left_handed, centred)
    owner, gestures = _gestures(lines)
    in_game = _in_game(lines, gestures)
    scale = (TABLET[0] / PHONE[0], TABLET[1] / PHONE[1]) if tablet else (1.0, 1.0)
    moved = {}
    out = []
    for index, line in enumerate(lines):
        if index not in owner:
            out.append(line)
            continue
        fields = line.split()
        number = owner[index]
        gesture = gestures[number]
        press = lines[gesture['press']].split()
        px, py = int(press[3]), int(press[4])
        if number not in moved:
            look = in_game[number] and gesture['moved'] and px >= PHONE[0] / 2
            # A drag on the right half looks, whatever button it starts on.
            control = _press_on((px, py), source) if in_game[number] and not look else None
            offset_scale = (look_scale, look_scale) if look else scale
            if control is None and method in (1, 2) and in_game[number] and not gesture['moved'] and \
                    px >= PHONE[0] / 2 and 'fireb' in target:
                # The fire button's middle.
                aim = target['fireb']
                x, y = (aim[0] + aim[2]) / 2.0, (aim[1] + aim[3]) / 2.0
            elif control is not None and control[0] in target:
                # The same place in the control's box of the layout played.
                (name, box), aim = control, target[control[0]]
                x = aim[0] + (px - box[0]) * (aim[2] - aim[0]) / (box[2] - box[0])
                y = aim[1] + (py - box[1]) * (aim[3] - aim[1]) / (box[3] - box[1])
            elif in_game[number] and (px, py) == source_stick:
                x, y = target_stick
            else:
                x, y = px, py
                if in_game[number] and left_handed:
                    if y < ROUNDS_TOP and x > PHONE[0] / 2:
                        x += ROUNDS_SHIFT
                    elif look:
                        # Pressed at the mirrored point, clear of the mirrored
                        # buttons, and dragged the same way, moved in as far
                        # as the drag needs to stay on the screen.
                        xs = [int(lines[i].split()[3]) - px for i in owner if owner[i] == number]
                        x = min(max(PHONE[0] - x, 1 - min(xs)), PHONE[0] // 2 - 1, PHONE[0] - 2 - max(xs))
                    else:
                        x = PHONE[0] - x
                x, y = x * scale[0], y * scale[1]
            moved[number] = (x, y, offset_scale)
        sx, sy, offset_scale = moved[number]
        dx, dy = int(fields[3]) - px, int(fields[4]) - py
        fields[3] = _unit(sx + dx * offset_scale[0])
        fields[4] = _unit(sy + dy * offset_scale[1])
        out.append(' '.join(fields))
    return out


def _unit(value):
    """A coordinate as the script takes it: to a thousandth of a unit (a
    display pixel of a screen denser than its units is a fraction of one)."""
    return ('%.3f' % value).rstrip('0').rstrip('.')


def write(lines, path):
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return path
