#!/usr/bin/env python3
"""The player's fight through the driver, headless, seed 57, frame clock
(fixtures/player_fight.txt): the log's line for each second of the running
arena shows the player walking from the start into the ladder's area by the
south wall, on the ladder facing the wall (on its line at his height, on
the floor) and off it again the next second, still on the floor; then in the player's cover crouched,
aiming along the bearing of the soldier's post, and one round fewer after
the fire tap, which kills the soldier. Two runs log the same lines.

Usage: player-fight-test.py GAME CONTENT_DIR
"""
import math
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'player_fight.txt')
FRAMES = 1800
SOLDIER = re.compile(r'enemy_soldier1: state (\w+) at tick \d+, at \((-?[\d.]+), (-?[\d.]+)\)')
# The areas' boxes in the arena (subject level_demo): (x min, x max, y min, y max).
LADDER = (5.5, 6.5, -9.7, -8.9)
# The ladder's line across the wall (its centre's x).
LADDER_LINE_X = 6.0
PLAYER_COVER = (4.5, 5.5, -8.0, -6.0)
FLOOR_Z = 0.90


def inside(box, x, y):
    return box[0] <= x <= box[1] and box[2] <= y <= box[3]


def fight_failures(log):
    seconds = driver_checks.player_seconds(log)
    if len(seconds) < 9:
        return ['%d player lines, not 9 or more' % len(seconds)]
    failures = []
    first = seconds[0]
    if (first['x'], first['y'], first['yaw']) != (0.0, -6.0, 0.0):
        failures.append('the player does not start at (0, -6) facing north: %s' % first['line'])
    ladder = [i for i, s in enumerate(seconds) if s['stance'] == 'ladder']
    if len(ladder) != 1:
        return failures + ['not one second on the ladder: %s' % [s['stance'] for s in seconds]]
    on, off = seconds[ladder[0]], seconds[ladder[0] + 1:]
    if (not inside(LADDER, on['x'], on['y']) or abs(abs(on['yaw']) - math.pi) > 1e-3 or on['x'] != LADDER_LINE_X
            or on['z'] != FLOOR_Z):
        failures.append('on the ladder the player is not on its line facing the wall at his height: %s' % on['line'])
    if not off or off[0]['stance'] != 'standing' or off[-1]['z'] != FLOOR_Z:
        failures.append('the player does not come off the ladder back onto the floor: %s' % [s['line'] for s in off])
    aiming = [s for s in seconds if s['aiming']]
    if not aiming:
        return failures + ['no second aiming']
    aim = aiming[0]
    if not inside(PLAYER_COVER, aim['x'], aim['y']) or aim['stance'] != 'crouched':
        failures.append('the player does not aim crouched in the player\'s cover: %s' % aim['line'])
    posts = [m.groups() for m in SOLDIER.finditer(log)]
    corpse = [p for p in posts if p[0] == 'corpse']
    if not corpse:
        failures.append('the soldier is not killed: %s' % posts)
    else:
        sx, sy = float(corpse[0][1]), float(corpse[0][2])
        bearing = math.atan2(sx - aim['x'], sy - aim['y'])
        # Yaws are angles: the target assistance turns the view to the
        # soldier in [0, 2 pi).
        if abs(math.remainder(aim['yaw'] - bearing, 2.0 * math.pi)) > 0.05:
            failures.append('the aim (yaw %.3f) is not along the soldier\'s bearing %.3f' % (aim['yaw'], bearing))
    before = [s for s in seconds if s['second'] < aim['second']]
    if before[-1]['loaded'] != first['loaded'] or seconds[-1]['loaded'] != first['loaded'] - 1:
        failures.append('the fight does not cost the one round of the fire tap: %s' % [s['loaded'] for s in seconds])
    if min(s['life'] for s in seconds) <= 0:
        failures.append('the player dies: %s' % [s['life'] for s in seconds])
    return failures


def main(game, content):
    failures = []
    lines = []
    for run in range(2):
        with tempfile.TemporaryDirectory() as work:
            code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        lines.append([s['line'] for s in driver_checks.player_seconds(log)])
        if run == 0:
            for line in lines[0]:
                print(line)
            failures += fight_failures(log)
    if lines[0] != lines[1]:
        failures.append('a second run logs other player lines: %s' % lines[1])
    return driver_checks.report(failures, log if failures else '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
