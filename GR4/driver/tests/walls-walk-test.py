#!/usr/bin/env python3
"""Walls stop the walking player, through the driver, headless, seed 57,
frame clock: pushed into a wall for long enough to carry him 7 m, the player
stands still with his capsule against the wall's face (the content
generator's box less the player template's radius), beside the wall, from
the given second on. One walk per wall:
- fixtures/low_wall_walk.txt: east into the fighting ground's low wall, a
  box of the collision file;
- fixtures/south_wall_walk.txt: south from the start into the arena's south
  wall, a box of the level's "geometry".

Usage: walls-walk-test.py GAME CONTENT_DIR
"""
import os
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
FRAMES = 1200
level = driver_checks.load_module('walls_walk_level', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects',
                                                                  'level_demo.py'))


def box(boxes, name):
    _, centre, half = next(b for b in boxes if b[0] == name)
    return centre, half


# (fixture, the wall's centre and half extents, the push's axis (0 x, 1 y)
# and sign, the first player line held at the wall).
WALKS = (
    ('low_wall_walk.txt', box(level.FIGHT_SOLIDS, 'wall_cover_fight'), 0, 1, 4),
    ('south_wall_walk.txt', box(level.BOXES, 'wall_south'), 1, -1, 3),
)


def walk_failures(game, content, work, walk):
    fixture, (centre, half), axis, sign, held_from = walk
    failures = []
    run = os.path.join(work, os.path.splitext(fixture)[0])
    os.makedirs(run)
    code, output, log = driver_checks.play(game, content, os.path.join(FIXTURES, fixture), run, FRAMES)
    if code != 0:
        failures.append('%s: vdl-game exited with %d: %s' % (fixture, code, output))
    stop = centre[axis] - sign * (half[axis] + level.PLAYER_CAPSULE[0])
    across = 1 - axis
    lines = [m for m in driver_checks.PLAYER_LINE.finditer(log) if int(m.group(1)) >= held_from]
    for line in lines:
        print('%s: %s' % (fixture, line.group(0)))
    if len(lines) < 2:
        failures.append('%s: %d player lines after the push, not 2 or more' % (fixture, len(lines)))
    for line in lines:
        at = (float(line.group(2)), float(line.group(3)))
        beside = abs(at[across] - centre[across]) < half[across]
        if abs(at[axis] - stop) > 0.05 or not beside:
            failures.append('%s: the player is not held at %s = %.2f beside the wall: %s'
                            % (fixture, 'xy'[axis], stop, line.group(0)))
    return failures, log


def main(game, content):
    with tempfile.TemporaryDirectory() as work:
        walks = [walk_failures(game, content, work, walk) for walk in WALKS]
    return driver_checks.report([f for found, _ in walks for f in found],
                                '\n'.join(log for found, log in walks if found))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
