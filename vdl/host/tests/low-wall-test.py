#!/usr/bin/env python3
"""The fighting ground's low wall stops the player, through the driver,
headless, seed 57, frame clock (fixtures/low_wall_walk.txt): walking east
beside the wall for long enough to carry him 7 m, the player stands still
with his capsule against the wall's west face (the content generator's
wall less the player template's radius) from the second after the push on.

Usage: low-wall-test.py GAME CONTENT_DIR
"""
import os
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, 'fixtures', 'low_wall_walk.txt')
# The host's half-way trip to the background comes after the push.
FRAMES = 1200
level = driver_checks.load_module('low_wall_level', os.path.join('..', '..', 'tools', 'contentgen', 'subjects',
                                                                'level_demo.py'))
_, WALL_CENTRE, WALL_HALF = next(box for box in level.FIGHT_SOLIDS if box[0] == 'wall_cover_fight')
STOP_X = WALL_CENTRE[0] - WALL_HALF[0] - level.PLAYER_CAPSULE[0]
# The push east ends at 8.5 s of the script; the player lines from then on.
AFTER_PUSH = 4


def main(game, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    lines = [m for m in driver_checks.PLAYER_LINE.finditer(log) if int(m.group(1)) >= AFTER_PUSH]
    for line in lines:
        print(line.group(0))
    if len(lines) < 2:
        failures.append('%d player lines after the push, not 2 or more' % len(lines))
    for line in lines:
        x, y = float(line.group(2)), float(line.group(3))
        beside = abs(y - WALL_CENTRE[1]) < WALL_HALF[1]
        if abs(x - STOP_X) > 0.05 or not beside:
            failures.append('the player is not held at x = %.2f beside the low wall: %s' % (STOP_X, line.group(0)))
    return driver_checks.report(failures, log if failures else '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
