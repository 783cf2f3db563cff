#!/usr/bin/env python3
"""The running arena's frame through the driver, headless, fixed seed, frame
clock (fixtures/arena_frame.txt), on the phone and the tablet: the level holds the scene drawer, so the
picture shows the arena's lit, textured surfaces with the HUD over them, and
none of the driver's test scene: not its moving square, and the clear colour
only where no surface is (the open sky), under half the picture at the game
camera's field of view (0.39 rad, so the north wall's top leaves more sky). The
test scene's frame is almost all clear colour, with the square.

Usage: ingame-frame-test.py GAME CONTENT_DIR
"""
import importlib.util
import os
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, 'fixtures', 'arena_frame.txt')
# Past the shot: the host's half-way trip to the background comes after it.
FRAMES = 424
CLEAR = bytes((51, 102, 204))
SQUARE = bytes((255, 204, 0))
MAX_CLEAR_SHARE = 0.45
# Distinct colours of a textured, lit frame (the arena's has several
# hundred); the test scene's flat clear, square and HUD cells have a handful.
MIN_COLOURS = 100
# The phone's 320 x 480 target and the tablet's 1024 x 768.
DEVICES = ('phone', 'tablet')

_spec = importlib.util.spec_from_file_location('frame_golden', os.path.join(HERE, 'frame-golden-test.py'))
golden = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(golden)


def check(game, content, device):
    """The failures of the in-game frame on `device` and the run's log."""
    failures = []
    with tempfile.TemporaryDirectory() as work:
        script, shot = driver_checks.script_with_shot(SCRIPT, work, 'ingame.ppm')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES, device=device)
        frame = golden.read_ppm(shot) if os.path.exists(shot) else None
    if code != 0:
        failures.append('%s: vdl-game exited with %d: %s' % (device, code, output))
    if 'a level holds the scene drawer, the test scene is hidden' not in log:
        failures.append('%s: the log does not say that the level holds the scene drawer' % device)
    if frame is None:
        return failures + ['%s: no in-game screenshot was written' % device], log
    width, height, pixels = frame
    colours = [pixels[i:i + 3] for i in range(0, len(pixels), 3)]
    clear = colours.count(CLEAR) / len(colours)
    square = colours.count(SQUARE)
    distinct = len(set(colours))
    print('%s: in-game frame %d x %d: %.3f clear colour, %d square pixels, %d colours' %
          (device, width, height, clear, square, distinct))
    if clear > MAX_CLEAR_SHARE:
        failures.append('%s: %.1f %% of the in-game frame is the clear colour: the level is not drawn' %
                        (device, 100 * clear))
    if square:
        failures.append('%s: the test scene\'s square shows in the in-game frame (%d pixels)' % (device, square))
    if distinct < MIN_COLOURS:
        failures.append('%s: the in-game frame has %d colours: no textured, lit surface is drawn' %
                        (device, distinct))
    return failures, log


def main(game, content):
    failures, logs = [], []
    for device in DEVICES:
        found, log = check(game, content, device)
        failures += found
        if found:
            logs.append(log)
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
