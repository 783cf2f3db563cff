#!/usr/bin/env python3
"""The player's ladder climb through the driver, headless, seed 57, frame
clock (fixtures/player_ladder.txt): the player walks into the ladder's area
by the south wall and onto the ladder with the context button, then holds
the movement stick up. The log's line for each second shows him on the
ladder's line facing the wall, his height rising every second, at most at the climb's rate,
while he looks up, past the wall's top; the first-person arms play the
climb ("fp_ladder") from the ladder's start. Neither the exit button nor a
pull down is given: the ladder ends once his body comes onto the top of
the wall and the platform on it, level with the area's top, and he stands
on the platform.

Usage: player-ladder-test.py GAME CONTENT_DIR
"""
import math
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'player_ladder.txt')
FRAMES = 1800
FIGHT = driver_checks.load_module('player_fight_test', 'player-fight-test.py')
LEVEL = driver_checks.load_module('ladder_level_demo', '../../../vdl/tools/contentgen/subjects/level_demo.py')
# The ladder area's height and the south wall's top above the floor.
LADDER_HEIGHT = next(size for name, _, size in LEVEL.FIGHT_AREAS if name == 'ladder_south')[2]
WALL_TOP = 2.0 * LEVEL.WALL_HALF_HEIGHT
# The platform the ladder leads to: its top.
PLATFORM_TOP = next(c[2] + h[2] for name, c, h in LEVEL.FIGHT_SOLIDS if name == 'platform_ladder')
ANIMATION = re.compile(r'^animation player: (\w+) at tick (\d+)$', re.M)
TICKS_PER_SECOND = 30
# The climb at full stick, up the ladder a tick, as the player's movement
# step defines it.
MOVE = os.path.join(HERE, '../../../GR4/src/scene/controllers/PlayerMove.h')
with open(MOVE) as f:
    CLIMB_RATE = float(re.search(r'kLadderClimbPerTick = ([\d.]+)f;', f.read()).group(1))


def climb_failures(log):
    seconds = driver_checks.player_seconds(log)
    ladder = [i for i, s in enumerate(seconds) if s['stance'] == 'ladder']
    if len(ladder) < 2 or ladder != list(range(ladder[0], ladder[-1] + 1)):
        return ['not two or more seconds in a row on the ladder: %s' % [s['stance'] for s in seconds]]
    on = [seconds[i] for i in ladder]
    after = seconds[ladder[-1] + 1:]
    failures = []
    for s in on:
        if (not FIGHT.inside(FIGHT.LADDER, s['x'], s['y']) or s['x'] != FIGHT.LADDER_LINE_X
                or abs(abs(s['yaw']) - math.pi) > 1e-3):
            failures.append('on the ladder the player is not on its line facing the wall: %s' % s['line'])
    if on[0]['z'] != FIGHT.FLOOR_Z:
        failures.append('the player does not step onto the ladder at his height: %s' % on[0]['line'])
    climbing = on[1:]
    rises = [b['z'] - a['z'] for a, b in zip(on, climbing)]
    if min(rises) <= 0.0 or max(rises) > CLIMB_RATE * TICKS_PER_SECOND + 1e-6:
        failures.append('the height does not rise every second on the ladder at most at the climb\'s rate: %s'
                        % [s['z'] for s in on])
    if any(s['pitch'] != 0.4 for s in climbing):
        failures.append('climbing, the player does not look up: %s' % [s['pitch'] for s in climbing])
    moves = [(name, int(tick)) for name, tick in ANIMATION.findall(log)]
    climb = [i for i, (name, _) in enumerate(moves) if name == 'fp_ladder']
    if len(climb) != 1 or climb[0] + 1 >= len(moves) or moves[climb[0] + 1][0] != 'fp_idle':
        return failures + ['the arms do not play the climb once, then their idle: %s' % moves]
    start, end = moves[climb[0]][1], moves[climb[0] + 1][1]
    if not (on[0]['second'] - 1) * TICKS_PER_SECOND < start <= on[0]['second'] * TICKS_PER_SECOND:
        failures.append('the climb does not start with the ladder: tick %d, %s' % (start, on[0]['line']))
    # The feet at the tick the climb ends, on from the last second's line at
    # the climb's rate: past the wall's top, where the body's lower end comes
    # onto the wall and the platform on it, and at most the climb of the
    # ticks the controller and the arms take to see it past the area's top
    # (the mode left on the next tick, the arms' leave link after).
    top = on[-1]['z'] - FIGHT.FLOOR_Z + CLIMB_RATE * (end - on[-1]['second'] * TICKS_PER_SECOND)
    if not WALL_TOP < top <= LADDER_HEIGHT + 3 * CLIMB_RATE:
        failures.append('the ladder does not end between the wall\'s top (%.2f) and its own (%.2f): the feet at %.2f'
                        % (WALL_TOP, LADDER_HEIGHT, top))
    if not after or after[0]['stance'] != 'standing' or after[0]['z'] != PLATFORM_TOP + FIGHT.FLOOR_Z:
        failures.append('the player does not step off the ladder onto the platform: %s' % [s['line'] for s in after])
    return failures


def main(game, content):
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
    failures = ['vdl-game exited with %d: %s' % (code, output)] if code != 0 else []
    for s in driver_checks.player_seconds(log):
        print(s['line'])
    failures += climb_failures(log)
    return driver_checks.report(failures, log if failures else '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
