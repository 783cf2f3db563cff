#!/usr/bin/env python3
"""The arena intro's frame at 1.0 s through the driver, headless, package,
frame clock, seed 57, on Mesa (fixtures/intro_shot.txt): the shot matches
the picture fixtures/intro_frame.py composes of the arena's scenery from the
intro camera's pose at 1.0 s, in the intro's fog, under the letterbox bars
and the level's fade from black, within +-4 per channel on 99.5 % of the
pixels compared (the prediction's unsure pixels, the bars' edges, the pause
button and the subtitle's line left out).

Usage: intro-golden-test.py GAME CONTENT_DIR
"""
import os
import subprocess
import sys
import tempfile
import importlib.util

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, 'fixtures', 'intro_shot.txt')
RASTERISER = os.path.join(HERE, 'fixtures', 'intro_frame.py')
# The host's half-way trip to the background (frame 200) comes after the shot.
FRAMES = 400
SECONDS = 1.0
STARTED = 'level levels/arena/arena.bin: cutscene intro started at frame 1'

_spec = importlib.util.spec_from_file_location('frame_golden', os.path.join(HERE, 'frame-golden-test.py'))
golden = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(golden)


def main(game, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        script, shot = driver_checks.script_with_shot(SCRIPT, work, 'intro.ppm')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        if STARTED not in log:
            failures.append('the log does not say "%s": the shot is not the intro\'s 1.0 s' % STARTED)
        if not os.path.exists(shot):
            failures.append('no screenshot')
        else:
            picture = os.path.join(work, 'intro-golden.ppm')
            excluded = os.path.join(work, 'intro-excluded.txt')
            made = subprocess.run([sys.executable, RASTERISER, str(SECONDS), picture, excluded],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
            if made.returncode != 0:
                failures.append('intro_frame.py failed: %s' % made.stdout.decode(errors='replace'))
            elif not golden.compare('intro at %g s' % SECONDS, shot, picture, excluded):
                failures.append('the shot differs from the composed picture')
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
