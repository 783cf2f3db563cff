"""Checks of a driver's screenshot against the picture fixtures/menu_frames.py
composes of it (the online login form, the multiplayer screens, the
pop-ups): compared as frame-golden-test.py compares, small pictures that
tell the steps apart held to every pixel, and the text boxes that must show
text differing from the composed picture there.
"""
import os
import subprocess
import sys

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
RASTERISER = os.path.join(FIXTURES, 'menu_frames.py')

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
frames_module = driver_checks.load_module('menu_frames', RASTERISER)

# (name, left, top, right, bottom) on the 480 x 320 landscape screen: the
# login form's "remember me" box, and the lobby's weapon pictures (one
# missing or moved by a pixel is a fault, however little of the screen it
# takes).
LOGIN_CHECK_BOX = ('remember box', 424, 128, 439, 143)
EXACT_BOXES = {'login': [LOGIN_CHECK_BOX], 'mp_lobby': frames_module.lobby_weapon_boxes()}
# Pixels of a box that differ from the golden, at the least, where text must
# show.
MIN_TEXT_PIXELS = 20


def landscape_pixel(pixels, width, x, y):
    # Landscape (x, y) is the screenshot's row x, column width - 1 - y.
    i = 3 * (x * width + (width - 1 - y))
    return pixels[i:i + 3]


def pixels_off(shot_path, golden_path, box, skipped=()):
    """Pixels of the landscape box beyond the tolerance in any channel,
    those inside the screenshot's boxes `skipped` (as an excluded list reads
    them) left out."""
    width, _, got = golden.read_ppm(shot_path)
    _, _, want = golden.read_ppm(golden_path)
    _, left, top, right, bottom = box
    bad = 0
    for x in range(left, right + 1):
        for y in range(top, bottom + 1):
            column = width - 1 - y
            if any(l <= column <= r and t <= x <= b for _, l, r, t, b in skipped):
                continue
            i = 3 * (x * width + column)
            if max(abs(got[i + k] - want[i + k]) for k in range(3)) > golden.TOLERANCE:
                bad += 1
    return bad


def text_missing(name, shot_path, golden_path, drawn=()):
    """The required text boxes of the shot that show no text; the boxes
    named in `drawn`, whose text the golden draws, are passed over."""
    width, _, got = golden.read_ppm(shot_path)
    _, _, want = golden.read_ppm(golden_path)
    boxes = {box[0]: box[1:] for box in frames_module.MP_TEXT.get(name, []) +
             (frames_module.POPUPS[name][3] if name in frames_module.POPUPS else []) +
             frames_module.INVITATION_TEXT}
    missing = []
    for box_name in [box for box in frames_module.TEXT_REQUIRED.get(name, []) if box not in drawn]:
        left, top, right, bottom = boxes[box_name]
        differing = sum(1 for x in range(left, right + 1) for y in range(top, bottom + 1)
                        if max(abs(a - b) for a, b in zip(landscape_pixel(got, width, x, y),
                                                          landscape_pixel(want, width, x, y))) > golden.TOLERANCE)
        if differing < MIN_TEXT_PIXELS:
            missing.append('%s: no text in %s (%d pixels differ from the golden)' % (name, box_name, differing))
    return missing


def check_shot(name, frames, got, work):
    """The failures of one shot against its composed picture."""
    failures = []
    want = os.path.join(work, name + '-golden.ppm')
    excluded = os.path.join(work, name + '-excluded.txt')
    subprocess.run([sys.executable, RASTERISER, name, str(frames), want, excluded], check=True, timeout=300)
    if not golden.compare(name, got, want, excluded):
        failures.append('the %s shot differs from its golden' % name)
    for box in EXACT_BOXES.get(name, []):
        bad = pixels_off(got, want, box)
        if bad:
            failures.append('%s: %d pixels of %s differ from the golden' % (name, bad, box[0]))
    failures += text_missing(name, got, want)
    return failures
