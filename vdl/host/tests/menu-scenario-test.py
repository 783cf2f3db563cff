#!/usr/bin/env python3
"""The driver plays the committed menu scenario (fixtures/menu_scenario.txt:
the title, the main menu, OPTIONS with SOUND, the volume bar and the track
chooser, BACK, CREDITS, then the scores, levels and stats screens through
the main menu's slider menu) and is checked from the outside: the log names
the states in the order the player walked them, "settings.dat" decompiled by
vdl-rescc holds the choices ("sound_on" 0: the check box was on at the first
start and was turned off; "music_volume" 75 from the bar's drag;
"music_track" 2.5, the third track, as the chooser stepped over the locked
second one both ways; "level" 1, the second level's icon tapped), and every
shot matches the picture fixtures/menu_frames.py rasterises (within +-4 on
99.5 % of the pixels, text left out), compared as frame-golden-test.py
compares; the banner, the check box's picture, the volume bar and the step
marks match on every pixel. The text boxes menu_frames.py requires hold text,
and the rolling credits show no sliver of a line inside the screen: every
band of text rows that touches neither screen edge is a whole line high.
A second run shows the title screen at frame 90, once its buttons are in,
against its golden the same way.

Usage: menu-scenario-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, 'fixtures', 'menu_scenario.txt')
RASTERISER = os.path.join(HERE, 'fixtures', 'menu_frames.py')
# The frames run is 24 s of the 1/60 s frame clock; the script ends by 23.6 s.
FRAMES = 1440
STATES = ['start', 'mainmenu', 'optionspopup', 'mainmenu', 'credits', 'mainmenu', 'scores', 'levels', 'mainmenu',
          'stats', 'mainmenu']
# The options the walk leaves in "settings.dat", as vdl-rescc prints them.
SETTINGS = {'sound_on': 0.0, 'music_volume': 75.0, 'music_track': 2.5, 'level': 1.0}

# (name, left, top, right, bottom) on the 480 x 320 landscape screen: the
# check box's picture (the logo while the sound is on, the button face once
# SOUND turned it off), the banner once it has slid in, and the options'
# music row left of the track chooser (the backdrop and the volume bar with
# its thumb) and its step marks with the chooser's track lit.
CHECK_BOX = ('check box', 364, 84, 379, 99)
BANNER = ('banner', 160, 260, 479, 319)
MUSIC_ROW = ('music row', 80, 4, 275, 55)
STEP_MARKS = ('step marks', 338, 38, 401, 53)
LOGIN_CHECK_BOX = ('remember box', 424, 128, 439, 143)
EXACT_BOXES = {'menu': [BANNER], 'options': [CHECK_BOX, MUSIC_ROW, STEP_MARKS], 'login': [LOGIN_CHECK_BOX],
               'sound_off': [CHECK_BOX, MUSIC_ROW, STEP_MARKS]}

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
frames_module = driver_checks.load_module('menu_frames', RASTERISER)
TITLE_FRAME = 90
# Pixels of a box that differ from the golden, at the least, where text must
# show; rows of a band of credits text, at the least (euro14 glyphs without
# descenders stand 10 rows, with the shadow 11).
MIN_TEXT_PIXELS = 20
MIN_CREDITS_BAND = 6
# Differing pixels that make a row of the credits' column a text row: a stray
# pixel of the level's edges is not text.
MIN_TEXT_ROW_PIXELS = 3
CREDITS_COLUMN = (40, 439)


def shots():
    """(name, frames run before the shot's frame) of the script's shot lines:
    a shot due at t ms is the picture of the frame after t * 60 / 1000 frames."""
    result = []
    with open(SCRIPT) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 3 and fields[1] == 'shot':
                result.append((fields[2][:-len('.ppm')], int(fields[0]) * 60 // 1000))
    return result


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
            # Landscape (x, y) is the screenshot's row x, column width - 1 - y.
            column = width - 1 - y
            if any(l <= column <= r and t <= x <= b for _, l, r, t, b in skipped):
                continue
            i = 3 * (x * width + column)
            if max(abs(got[i + k] - want[i + k]) for k in range(3)) > golden.TOLERANCE:
                bad += 1
    return bad


def landscape_pixel(pixels, width, x, y):
    # Landscape (x, y) is the screenshot's row x, column width - 1 - y.
    i = 3 * (x * width + (width - 1 - y))
    return pixels[i:i + 3]


def text_missing(name, shot_path, golden_path, drawn=()):
    """The required text boxes of the shot that show no text; the boxes
    named in `drawn`, whose text the golden draws, are passed over."""
    width, _, got = golden.read_ppm(shot_path)
    _, _, want = golden.read_ppm(golden_path)
    boxes = {box[0]: box[1:] for box in frames_module.TITLE_TEXT + frames_module.OPTIONS_TEXT +
             frames_module.SCREEN_TEXT['levels'] + frames_module.MP_TEXT.get(name, []) +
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


def credits_slivers(shot_path, golden_path, excluded_path):
    """Bands of text rows (rows where the credits' column differs from the
    golden, the level's unmodelled objects left out) that touch neither
    screen edge and are thinner than a line: a line cut inside the screen."""
    width, _, got = golden.read_ppm(shot_path)
    _, _, want = golden.read_ppm(golden_path)
    level = [box for box in golden.read_boxes(excluded_path) if box[0] != 'credits']
    screen_height = width
    rows = []
    for y in range(screen_height):
        # Landscape (x, y) is the screenshot's column width - 1 - y, row x.
        differing = sum(1 for x in range(CREDITS_COLUMN[0], CREDITS_COLUMN[1] + 1)
                        if max(abs(a - b) for a, b in zip(landscape_pixel(got, width, x, y),
                                                          landscape_pixel(want, width, x, y))) > golden.TOLERANCE
                        and not any(l <= width - 1 - y <= r and t <= x <= b for _, l, r, t, b in level))
        rows.append(differing >= MIN_TEXT_ROW_PIXELS)
    slivers, start = [], None
    for y, text in enumerate(rows + [False]):
        if text and start is None:
            start = y
        elif not text and start is not None:
            if start > 0 and y < screen_height and y - start < MIN_CREDITS_BAND:
                slivers.append('credits: a band of text rows %d..%d, thinner than a line' % (start, y - 1))
            start = None
    return slivers


def check_shot(name, frames, got, work):
    """The failures of one shot against its rasterised golden."""
    failures = []
    want = os.path.join(work, name + '-golden.ppm')
    excluded = os.path.join(work, name + '-excluded.txt')
    subprocess.run([sys.executable, RASTERISER, name, str(frames), want, excluded], check=True, timeout=300)
    if not golden.compare(name, got, want, excluded):
        failures.append('the %s shot differs from its golden' % name)
    # Small pictures that tell the steps apart are held to every pixel.
    for box in EXACT_BOXES.get(name, []):
        bad = pixels_off(got, want, box)
        if bad:
            failures.append('%s: %d pixels of %s differ from the golden' % (name, bad, box[0]))
    failures += text_missing(name, got, want)
    if name == 'credits':
        failures += credits_slivers(got, want, excluded)
    return failures


def main(argv):
    game, rescc, content = argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        run = subprocess.run([game, '--frames', str(FRAMES), '--content', content, '--write', work, '--input', SCRIPT],
                             cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        output = run.stdout.decode(errors='replace')
        if run.returncode != 0 or '%d screenshots written' % len(shots()) not in output:
            print(output)
            print('FAIL: vdl-game exited with %d' % run.returncode)
            return 1
        with open(os.path.join(work, 'vdl_log.txt'), errors='replace') as f:
            log = f.read()
        states = driver_checks.logged_states(log)
        if states != STATES:
            failures.append('states %s, expected %s' % (states, STATES))

        failures += driver_checks.settings_failures(rescc, work, SETTINGS)

        for name, frames in shots():
            failures += check_shot(name, frames, os.path.join(work, name + '.ppm'), work)

    with tempfile.TemporaryDirectory() as work:
        title = os.path.join(work, 'title.ppm')
        run = subprocess.run([game, '--frames', str(TITLE_FRAME), '--content', content, '--write', work,
                              '--screenshot', title, '--screenshot-frame', str(TITLE_FRAME)],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if run.returncode != 0:
            print(run.stdout.decode(errors='replace'))
            failures.append('vdl-game exited with %d on the title run' % run.returncode)
        else:
            failures += check_shot('title', TITLE_FRAME - 1, title, work)
    for failure in failures:
        print('FAIL: ' + failure)
    if failures:
        return 1
    print('1 passed, 0 failed')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
