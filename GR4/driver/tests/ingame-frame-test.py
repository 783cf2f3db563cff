#!/usr/bin/env python3
"""The running arena's frame through the driver, headless, fixed seed, frame
clock (fixtures/arena_frame.txt), on the phone and the tablet: the level holds
the scene drawer and the menu backdrop steps aside, so the picture shows the
arena's lit, textured surfaces with the HUD over them, the sky (the arena's
fog colour, which the frame is cleared to) only where no surface is, under
half the picture at the game camera's field of view (0.39 rad, so the north
wall's top leaves more sky), and none of the driver's test scene: not its
moving square, nor its clear colour.

On the phone the HUD's rounds display shows the player his rifle and its
rounds in the top right corner, where the HUD layout's "RoundsAmmo" puts it:
the content generator's rifle picture, every pixel inside its opaque
interior within +-4, and the clip's and the spare rounds' white digits
below it.

On the phone the player's rifle shows in the lower right of the view, held
by the arms' gloved hands, as fixtures/first_person_frame.py predicts the
first-person view from the player's eye (standing still at the start,
looking north; GR4's arena prediction): every pixel it is sure of, away
from the HUD, within +-4 per channel on 99.5 % of them, the arms among
them.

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
# The rounds display's position (its weapon picture centred 80 right of it)
# and its counts' box, from 90 to 165 right of it and 36 to 62 below it.
ROUNDS_AT = hud.RIGHT['RoundsAmmo']
COUNTS_BOX = (ROUNDS_AT[0] + 90, ROUNDS_AT[1] + 36, ROUNDS_AT[0] + 165, ROUNDS_AT[1] + 62)
# The HUD over the view (landscape boxes left, top, right, bottom): the
# objectives panel, the aim and jump buttons, the subtitle, the corner mark,
# the objective's mark over the gate low in the view and its arrow at the
# bottom edge, the rounds display.
AIM_AT, CROUCH_AT = hud.RIGHT['Aim'], hud.RIGHT['Crouch']
HUD_BOXES = ((86, 95, 394, 160), (AIM_AT[0] - 4, AIM_AT[1] - 4, AIM_AT[0] + 66, AIM_AT[1] + 66),
             (CROUCH_AT[0] - 4, CROUCH_AT[1] - 4, min(CROUCH_AT[0] + 68, 479), CROUCH_AT[1] + 66), (130, 268, 430, 312),
             (436, 276, 479, 319), (222, 230, 258, 319), (ROUNDS_AT[0] - 10, ROUNDS_AT[1], 479, ROUNDS_AT[1] + 100))
ICON_TOLERANCE = 4
MIN_ICON_PIXELS = 100
# The six digits' pixels at least this white; about 60 are.
MIN_DIGIT_PIXELS = 40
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


def rifle_failures(width, height, pixels):
    """The first-person rifle's pixels against the prediction."""
    if (width, height) != (VIEW_SIZE[1], VIEW_SIZE[0]):
        return ['the phone\'s frame is %d x %d' % (width, height)]
    cells = first_person_prediction()
    if cells is None:
        return ['phone: fixtures/first_person_frame.py gave no prediction']
    compared = bad = arms = 0
    for y in range(VIEW_SIZE[1]):
        for x in range(VIEW_SIZE[0]):
            cell = cells[y * VIEW_SIZE[0] + x]
            if cell is None:
                continue
            if any(l <= x <= r and t <= y <= b for l, t, r, b in HUD_BOXES):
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


def rounds_failures(width, height, pixels):
    """The rounds display's rifle picture and counts on the phone's frame."""
    def at(x, y):
        i = 3 * (x * width + (width - 1 - y))
        return pixels[i:i + 3]
    icon = hud.pictures()['ammo_rifle']
    left, top = ROUNDS_AT[0] + 80 - icon.w // 2, ROUNDS_AT[1]
    failures, compared = driver_checks.picture_failures((width, height, pixels), icon, left, top, ICON_TOLERANCE,
                                                        'phone: the rounds display\'s rifle', MIN_ICON_PIXELS)
    digits = sum(min(at(x, y)) >= 225 for y in range(COUNTS_BOX[1], COUNTS_BOX[3])
                 for x in range(COUNTS_BOX[0], COUNTS_BOX[2]))
    print('phone: rounds display: %d rifle picture pixels compared, %d white digit pixels' % (compared, digits))
    if digits < MIN_DIGIT_PIXELS:
        failures.append('phone: the rounds display\'s counts are not drawn in %s (%d white pixels)' %
                        (COUNTS_BOX, digits))
    return failures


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
        script, shot = driver_checks.script_with_shot(SCRIPT, work, 'ingame.ppm')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES, device=profile)
        frame = golden.read_ppm(shot) if os.path.exists(shot) else None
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
        failures += rifle_failures(width, height, pixels)
        failures += rounds_failures(width, height, pixels)
    return failures, log


def main(game, content, pak, stage):
    failures, logs = [], []
    for device, emptied in [(device, None) for device in DEVICES] + [('phone', (pak, stage))]:
        found, log = check(game, content, device, emptied)
        failures += found
        if found:
            logs.append(log)
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 4)
