"""The layout check of a vdl-game run's --layout-log: in every frame it wrote,
no two drawn elements overlap where the HUD's drawing rules do not stack
them, no text runs under a button, and every control and display lies on the
screen.

The HUD's elements fall in four kinds:
- overlays the rules draw over the whole screen or its corners (fades, the
  sights, the letterbox bars, the red flash, the blood, the tutorial
  highlight drawn over the control it teaches);
- elements placed by the world or by the finger: the markers and name tags
  projected from the world, the damage marks round the centre, the
  crosshair and the hit marker at the centre, the air-strike sight there,
  the grenade's throw-back button at the grenade, the floating stick
  where the thumb came down and a button flying to the middle to teach it;
- controls a finger presses (the buttons, the fixed stick of method C, the
  weapon icon swiped to swap);
- displays and texts (the ammunition, vehicle, ally and tank displays, the
  countdown, the checkpoint, the compass arrow, the message panels, the
  radio's portrait and text, the kill feed, the match panel).
Controls and displays overlap no other control or display, but for the
pairs the rules draw at one place (the two leave buttons; the pick-up and
the fire-special-weapon buttons; the fire button giving way to the knife)
and the parts of one display the rules lay out together. A notice at rest
(an achievement's icon and title box, an invitation) overlaps no control or
display and none of the buttons and texts of the screen under it; a notice
sliding in or out passes over anything. The screens' own controls are laid
out by their screen files and stack over the HUD they cover.

Usage as a program: hud_layout.py LAYOUT_LOG WIDTH HEIGHT (prints every
frame's failures).
"""
import re
import sys

OVERLAYS = {'corners', 'aim_overlay', 'scope', 'damage_flash', 'blood', 'death_zone', 'cutscene_bars', 'fade',
            'highlights'}
PLACED = {'hit_marker', 'name_tags', 'crosshair', 'damage_marks', 'objective_markers', 'grenade_markers',
          'throw_back_button', 'stick', 'air_strike', 'icon_animation'}
CONTROLS = {'pause_button', 'crouch_button', 'aim_button', 'fire_button', 'knife_button', 'pickup_button',
            'leave_vehicle', 'leave_special_weapon', 'fire_special_weapon', 'skip_button', 'movement_stick',
            'weapon_icon'}
TEXTS = {'death_zone_text', 'objective_panel', 'radio_text', 'info_text', 'kill_feed', 'match_panel'}
DISPLAYS = {'tank_position', 'ally_health', 'vehicle_health', 'rounds_count', 'grenade_count', 'special_count',
            'charge_bar', 'heat_bar', 'countdown', 'checkpoint', 'compass_arrow', 'radio_portrait'} | TEXTS
KNOWN = OVERLAYS | PLACED | CONTROLS | DISPLAYS
# Pairs the rules draw at one place.
SAME_PLACE = [{'leave_vehicle', 'leave_special_weapon'}, {'pickup_button', 'fire_special_weapon'},
              {'fire_button', 'knife_button'}]
# The parts of one display, laid out together by its drawing rules.
ONE_DISPLAY = [{'weapon_icon', 'rounds_count', 'grenade_count', 'special_count'},
               {'weapon_icon', 'charge_bar'}, {'weapon_icon', 'heat_bar'}]
NOTICES = {'achievement_icon', 'achievement_box', 'invitation'}

BLOCK = re.compile(r'^frame (\d+) state (\S+)$')
LINE = re.compile(r'^(hud|notice|screen) (\S+) (\S+) (-?\d+) (-?\d+) (-?\d+) (-?\d+)$')


def read(path):
    """The layout log as [(frame, state, [(source, name, kind, (left, top,
    right, bottom))])]; a line of no known form raises ValueError."""
    frames = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            block = BLOCK.match(line)
            if block:
                frames.append((int(block.group(1)), block.group(2), []))
                continue
            box = LINE.match(line)
            if not box or not frames:
                raise ValueError('%s: line %d is no layout line: %r' % (path, number, line))
            frames[-1][2].append((box.group(1), box.group(2), box.group(3),
                                  tuple(int(box.group(i)) for i in range(4, 8))))
    return frames


def overlap(a, b):
    """Whether two boxes (left, top, right, bottom) share more than an edge."""
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def stacked(a, b):
    pair = {a, b}
    return any(pair <= group for group in SAME_PLACE + ONE_DISPLAY)


def frame_failures(boxes, width, height):
    """The failures of one frame's boxes on a width x height screen, as
    {(what, how, other): text}: the same elements meeting in the same way
    give the same key in every frame, whatever their boxes."""
    found = {}
    hud = [(name, box) for source, name, kind, box in boxes if source == 'hud']
    for name, box in hud:
        if name not in KNOWN:
            found[(name, 'unknown', '')] = 'the HUD element %s %s is of no known kind' % (name, box)
    fixed = [(name, box) for name, box in hud if name in CONTROLS | DISPLAYS]
    for name, box in fixed:
        if box[0] < 0 or box[1] < 0 or box[2] > width or box[3] > height:
            found[(name, 'leaves', '')] = '%s %s leaves the %d x %d screen' % (name, box, width, height)
    for i, (a, box_a) in enumerate(fixed):
        for b, box_b in fixed[i + 1:]:
            if a == b or stacked(a, b) or not overlap(box_a, box_b):
                continue
            if b in TEXTS and a in CONTROLS:
                a, box_a, b, box_b = b, box_b, a, box_a
            how = 'runs under' if a in TEXTS and b in CONTROLS else 'overlaps'
            found[(a, how, b)] = '%s %s %s %s %s' % (a, box_a, how, b, box_b)
    notices = [(name, box) for source, name, kind, box in boxes if source == 'notice' and kind != 'moving']
    screen = [(name, box) for source, name, kind, box in boxes if source == 'screen' and kind in ('button', 'text')]
    for name, box in notices:
        for other, other_box in fixed + screen:
            if overlap(box, other_box):
                found[(name, 'covers', other)] = 'the notice\'s %s %s covers %s %s' % (name, box, other, other_box)
    return found


def failures(path, width, height, label=''):
    """The run's failures: each way two elements meet (or one leaves the
    screen) once, named with the first frame and state it was seen in and
    the number of frames written that show it."""
    first, frames = {}, {}
    for frame, state, boxes in read(path):
        for key, text in frame_failures(boxes, width, height).items():
            if key not in first:
                first[key] = (frame, state, text)
            frames[key] = frames.get(key, 0) + 1
    return ['%sframe %d (%s): %s (in %d frames written)' % (label, frame, state, text, frames[key])
            for key, (frame, state, text) in sorted(first.items(), key=lambda item: item[1][0])]


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    for line in failures(sys.argv[1], int(sys.argv[2]), int(sys.argv[3])):
        print(line)
