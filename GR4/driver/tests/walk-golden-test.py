#!/usr/bin/env python3
"""The arena's soldier mid-walk through the driver, headless, package, frame
clock, seed 57, on Mesa (fixtures/soldier_walk_shot.txt): the script's pose
order holds the soldier on sample 4 of its walk (legs apart) at (-2.4, 6)
facing east, and the shot's soldier matches the picture
fixtures/walk_frame.py composes of the body posed by the walk's curves and
skinned by linear blending in the player's view of the arena, within +-4
per channel on 99.5 % of the soldier's sure pixels (the box about its
weapon's bone left out). The picture composed for the walk's sample before
(1/30 s earlier) does not match.

Usage: walk-golden-test.py GAME CONTENT_DIR
"""
import os
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'soldier_walk_shot.txt')
RASTERISER = os.path.join(FIXTURES, 'walk_frame.py')
FRAMES = 600
SAMPLE = 4
POSED = 'order enemy_soldier1: pose anim/soldier_walk.bin %d at tick' % SAMPLE
# The soldier's pixels the composition must be sure of, at the least.
MIN_COMPARED = 600

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')


def compose(work, sample):
    """(picture, excluded) of the soldier at the walk's `sample`, or None."""
    picture = os.path.join(work, 'walk%d.ppm' % sample)
    excluded = os.path.join(work, 'walk%d-excluded.txt' % sample)
    made = subprocess.run([sys.executable, RASTERISER, str(sample), picture, excluded],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    if made.returncode != 0:
        print('walk_frame.py failed: %s' % made.stdout.decode(errors='replace'))
        return None
    return picture, excluded


def compared_pixels(excluded):
    width, height = golden.read_ppm(excluded.replace('-excluded.txt', '.ppm'))[:2]
    left_out = sum(r - l + 1 for _, l, r, t, b in golden.read_boxes(excluded) for _ in range(t, b + 1))
    return width * height - left_out


def main(game, content):
    failures = []
    log = ''
    with tempfile.TemporaryDirectory() as work:
        script, shot = driver_checks.script_with_shot(SCRIPT, work, 'walk.ppm')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        if POSED not in log:
            failures.append('the log does not say "%s": the soldier is not held mid-walk' % POSED)
        if not os.path.exists(shot):
            failures.append('no screenshot')
        else:
            now = compose(work, SAMPLE)
            before = compose(work, SAMPLE - 1)
            if now is None or before is None:
                failures.append('walk_frame.py failed')
            else:
                if compared_pixels(now[1]) < MIN_COMPARED:
                    failures.append('fewer than %d of the soldier\'s pixels are compared' % MIN_COMPARED)
                if not golden.compare('soldier at walk sample %d' % SAMPLE, shot, *now):
                    failures.append('the soldier differs from the composed picture')
                if golden.compare('soldier against walk sample %d' % (SAMPLE - 1), shot, *before):
                    failures.append('the picture of the walk\'s sample before matches too: the test cannot tell '
                                    'the frames apart')
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
