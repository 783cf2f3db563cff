#!/usr/bin/env python3
"""The running arena's frame through the driver, headless, fixed seed, frame
clock (fixtures/arena_frame.txt), on the phone and the tablet (the `iPad`
bundle key, the script's touches moved onto its screen by touch_scripts.py): the level holds
the scene drawer and the menu backdrop steps aside, so the picture shows the
arena's lit, textured surfaces with the HUD over them, the sky (the arena's
fog colour, which the frame is cleared to) only where no surface is, under
half the picture at the game camera's field of view (0.39 rad, so the north
wall's top leaves more sky), and none of the driver's test scene: not its
moving square, nor its clear colour.

On the phone the HUD's rounds display shows the player his rifle and its
rounds in the top right corner, where the HUD drew its weapon and counts
(the run's --layout-log, which ends with the shot's frame): the content
generator's rifle picture, every pixel inside its opaque interior within
+-4, and the clip's and the spare rounds' white digits.

On the phone the player's rifle shows in the lower right of the view, held
by the arms' gloved hands, as fixtures/first_person_frame.py predicts the
first-person view from the player's eye (standing still at the start,
looking north; GR4's arena prediction): every pixel it is sure of, away
from what the HUD drew over the view (its controls, displays, texts and
markers in the shot's frame, its four corner marks), within +-4 per
channel on 99.5 % of them, the arms among them.

The rounds display's counts are as tall on the tablet's screen as on the
phone's: the rows the clip's first white digit inks in the box the HUD drew
the counts in span at least 768 / 320 times the phone's, less two rows for
the edges.

With the menu backdrop's description emptied (gui/backdrop.bin of zero
bytes in a package made by vdl-pak from the content stage), the backdrop
says it stands on the sky colour alone, its sky layer still goes under the
level's, and the phone's frame passes the same checks: the lit arena, the
rifle and the HUD's rounds display, not the flat sky.

Usage: ingame-frame-test.py GAME CONTENT_DIR PAK CONTENT_STAGE
"""
import os
import subprocess
import sys
import tempfile

import driver_checks
import touch_scripts

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'arena_frame.txt')
FIRST_PERSON_FRAME = os.path.join(FIXTURES, 'first_person_frame.py')
FRAMES = 424
SKY = bytes((170, 190, 210))
TEST_CLEAR = bytes((51, 102, 204))
SQUARE = bytes((255, 204, 0))
MAX_CLEAR_SHARE = 0.45
# Distinct colours of a textured, lit frame (the arena's has several
# hundred); the test scene's flat clear, square and HUD cells have a handful.
MIN_COLOURS = 100
# The phone's 320 x 480 target and the tablet's 1024 x 768.
DEVICES = ('phone', 'tablet')

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
hud = driver_checks.load_module('contentgen_hud', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'hud.py'))

# The phone's landscape view (fixtures/first_person_frame.py's display).
VIEW_SIZE = (480, 320)
# The HUD's elements that the rifle's comparison leaves out (all that the
# layout check holds apart, and the markers over the world), by a margin for
# their soft edges; the corner marks (32 pixels) in each corner.
hud_layout = driver_checks.load_module('hud_layout', 'hud_layout.py')
OVER_THE_VIEW = hud_layout.CONTROLS | hud_layout.DISPLAYS | hud_layout.PLACED
MARGIN = 4
CORNER = 32
ICON_TOLERANCE = 4
MIN_ICON_PIXELS = 100
# The six digits' pixels at least this white; about 60 are.
MIN_DIGIT_PIXELS = 40
# The tablet's screen over the phone's, in rows, and the rows the two
# measures may lose at the digits' soft edges.
TABLET_SCALE = 768 / 320
EDGE_ROWS = 2
RIFLE_TOLERANCE = 4
RIFLE_SHARE = 0.995
MIN_RIFLE_PIXELS = 2000
MIN_ARMS_PIXELS = 1000


def first_person_prediction():
    """fixtures/first_person_frame.py's landscape pixels: None where it is
    not sure, else (part, (r, g, b))."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, 'first-person.txt')
        made = subprocess.run([sys.executable, FIRST_PERSON_FRAME, out], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=600)
        if made.returncode != 0:
            print('first_person_frame.py failed: %s' % made.stdout.decode(errors='replace'))
            return None
        with open(out) as f:
            tokens = f.read().split()
    cells = []
    for token in tokens:
        if token == '?':
            cells.append(None)
        else:
            part, rgb = token.split(':')
            cells.append((part, tuple(int(rgb[i:i + 2], 16) for i in (0, 2, 4))))
    return cells if len(cells) == VIEW_SIZE[0] * VIEW_SIZE[1] else None


def hud_boxes(last):
    """The landscape boxes (left, top, right, bottom, inclusive) the HUD
    drew over the view in the layout block `last`."""
    boxes = [(b[0] - MARGIN, b[1] - MARGIN, b[2] + MARGIN, b[3] + MARGIN)
             for source, name, kind, b in last if source == 'hud' and name in OVER_THE_VIEW]
    w, h = VIEW_SIZE
    return boxes + [(0, 0, CORNER, CORNER), (w - CORNER, 0, w, CORNER), (0, h - CORNER, CORNER, h),
                    (w - CORNER, h - CORNER, w, h)]


def rifle_failures(width, height, pixels, last):
    """The first-person rifle's pixels against the prediction."""
    if (width, height) != (VIEW_SIZE[1], VIEW_SIZE[0]):
        return ['the phone\'s frame is %d x %d' % (width, height)]
    cells = first_person_prediction()
    if cells is None:
        return ['phone: fixtures/first_person_frame.py gave no prediction']
    compared = bad = arms = 0
    drawn = hud_boxes(last)
    for y in range(VIEW_SIZE[1]):
        for x in range(VIEW_SIZE[0]):
            cell = cells[y * VIEW_SIZE[0] + x]
            if cell is None:
                continue
            if any(l <= x <= r and t <= y <= b for l, t, r, b in drawn):
                continue
            # Landscape (x, y) is the portrait target's column W - 1 - y, row x.
            i = 3 * (x * width + (width - 1 - y))
            part, want = cell
            compared += 1
            arms += part == 'arms'
            bad += max(abs(pixels[i + c] - want[c]) for c in range(3)) > RIFLE_TOLERANCE
    print('phone: %d rifle and arms pixels compared (%d of the arms), %d beyond +-%d' %
          (compared, arms, bad, RIFLE_TOLERANCE))
    if compared < MIN_RIFLE_PIXELS:
        return ['phone: the prediction holds %d rifle pixels: the rifle is not in view' % compared]
    if arms < MIN_ARMS_PIXELS:
        return ['phone: the prediction holds %d pixels of the arms: the arms are not in view' % arms]
    if bad > (1.0 - RIFLE_SHARE) * compared:
        return ['phone: %d of %d rifle pixels differ from the prediction: the first-person rifle is not drawn '
                'where the view holds it' % (bad, compared)]
    return []


def rounds_failures(width, height, pixels, last):
    """The rounds display's rifle picture and counts on the phone's frame,
    in the boxes the HUD drew its weapon and counts in."""
    def at(x, y):
        i = 3 * (x * width + (width - 1 - y))
        return pixels[i:i + 3]
    boxes = {name: box for source, name, kind, box in last if source == 'hud'}
    if 'weapon_icon' not in boxes or 'rounds_count' not in boxes:
        return ['phone: the HUD drew no rounds display in the shot\'s frame']
    icon = hud.pictures()['ammo_rifle']
    failures = driver_checks.picture_failures_in((width, height, pixels), icon, boxes['weapon_icon'], ICON_TOLERANCE,
                                                 'phone: the rounds display\'s rifle', MIN_ICON_PIXELS)
    counts = boxes['rounds_count']
    digits = sum(min(at(x, y)) >= 225 for y in range(counts[1], counts[3]) for x in range(counts[0], counts[2]))
    print('phone: rounds display: rifle in %s, %d white digit pixels in %s' % (boxes['weapon_icon'], digits, counts))
    if digits < MIN_DIGIT_PIXELS:
        failures.append('phone: the rounds display\'s counts are not drawn in %s (%d white pixels)' %
                        (counts, digits))
    return failures


# The counts' height on each device's screen, as check measures it.
COUNTS_HEIGHT = {}


def counts_height(frame, last):
    """The rows the first digit of the rounds display's counts (the clip's,
    drawn with its leading zeros) inks in white in the box the HUD drew its
    counts in, 0 without it."""
    width, height, pixel = driver_checks.landscape(frame)
    boxes = {name: box for source, name, kind, box in last if source == 'hud'}
    if 'rounds_count' not in boxes:
        return 0
    left, top, right, bottom = boxes['rounds_count']
    rows = range(max(top, 0), min(bottom, height))
    inked = [x for x in range(max(left, 0), min(right, width)) if any(min(pixel(x, y)) >= 225 for y in rows)]
    if not inked:
        return 0
    first = [inked[0]]
    while first[-1] + 1 in inked:
        first.append(first[-1] + 1)
    ink = [y for y in rows if any(min(pixel(x, y)) >= 225 for x in first)]
    return ink[-1] - ink[0] + 1


def check(game, content, device, emptied=None):
    """The failures of the in-game frame on `device` and the run's log; with
    `emptied` (vdl-pak and the content stage) in a package whose
    gui/backdrop.bin holds no byte."""
    failures = []
    with tempfile.TemporaryDirectory() as work:
        if emptied is not None:
            pak, stage = emptied
            content = driver_checks.repacked_content(pak, stage, work, {os.path.join('iphone', 'gui', 'backdrop.bin'): b''})
            device = device + ' (backdrop emptied)'
        profile = device.split(' ')[0]
        script = SCRIPT
        if profile == 'tablet':
            driver_checks.ipad_bundle(work)
            moved = touch_scripts.variant(touch_scripts.expand(SCRIPT), tablet=True)
            script = touch_scripts.write(moved, os.path.join(work, 'arena_frame_tablet.txt'))
        script, shot = driver_checks.script_with_shot(script, work, 'ingame.ppm')
        # The run ends with the shot's frame, the layout log's last block.
        with open(script, 'a') as out:
            out.write('%d quit\n' % (driver_checks.script_end(open(script).read()) + 20))
        layout = os.path.join(work, 'layout.txt')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES, device=profile,
                                               options=['--layout-log', layout])
        frame = golden.read_ppm(shot) if os.path.exists(shot) else None
        blocks = driver_checks.layout_frames(layout) if os.path.exists(layout) else []
    last = blocks[-1][2] if blocks else []
    if emptied is not None and 'gui/backdrop.bin or its scene cannot be read' not in log:
        failures.append('%s: the log does not say that the backdrop cannot be read' % device)
    if code != 0:
        failures.append('%s: vdl-game exited with %d: %s' % (device, code, output))
    if 'a level holds the scene drawer, the menu backdrop is hidden' not in log:
        failures.append('%s: the log does not say that the level holds the scene drawer' % device)
    if frame is None:
        return failures + ['%s: no in-game screenshot was written' % device], log
    width, height, pixels = frame
    colours = [pixels[i:i + 3] for i in range(0, len(pixels), 3)]
    clear = colours.count(SKY) / len(colours)
    square = colours.count(SQUARE)
    test_clear = colours.count(TEST_CLEAR)
    distinct = len(set(colours))
    print('%s: in-game frame %d x %d: %.3f sky, %d square pixels, %d colours' %
          (device, width, height, clear, square, distinct))
    if clear > MAX_CLEAR_SHARE:
        failures.append('%s: %.1f %% of the in-game frame is the sky: the level is not drawn' %
                        (device, 100 * clear))
    if clear == 0:
        failures.append('%s: no pixel of the in-game frame is the sky colour' % device)
    if square or test_clear:
        failures.append('%s: the test scene shows in the in-game frame (%d square, %d clear-colour pixels)' %
                        (device, square, test_clear))
    if distinct < MIN_COLOURS:
        failures.append('%s: the in-game frame has %d colours: no textured, lit surface is drawn' %
                        (device, distinct))
    if profile == 'phone':
        failures += rifle_failures(width, height, pixels, last)
        failures += rounds_failures(width, height, pixels, last)
    if emptied is None:
        COUNTS_HEIGHT[profile] = counts_height(frame, last)
    return failures, log


def main(game, content, pak, stage):
    failures, logs = [], []
    for device, emptied in [(device, None) for device in DEVICES] + [('phone', (pak, stage))]:
        found, log = check(game, content, device, emptied)
        failures += found
        if found:
            logs.append(log)
    phone, tablet = COUNTS_HEIGHT.get('phone', 0), COUNTS_HEIGHT.get('tablet', 0)
    print('the rounds display\'s counts: %d rows high on the phone, %d on the tablet' % (phone, tablet))
    if not phone or tablet < TABLET_SCALE * phone - EDGE_ROWS:
        failures.append('the tablet\'s counts are %d rows high, the phone\'s %d: less than the phone\'s size on '
                        'the tablet\'s screen (%.0f rows)' % (tablet, phone, TABLET_SCALE * phone))
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 4)
