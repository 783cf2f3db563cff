#!/usr/bin/env python3
"""The player's touch controls through the driver, headless, fixed seed,
frame clock (fixtures/player_touches.txt; the arena's intro cutscene plays
to its end first): the log's line for each second of
the running arena shows the player walking north while the stick is pushed
forward (about 6 units a second) and standing still after it is let go, the
view turned by 0.3 rad after the drag, crouched after the crouch tap and one
round fewer after the fire tap. The walk is heard: the arena's stone floor
plays its footstep every 10 ticks while the player walks, and no step after
he stops.

Usage: player-touch-test.py GAME CONTENT_DIR
"""
import os
import re
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'player_touches.txt')
FRAMES = 1524
STEP = re.compile(r'^effect step_stone: sound sounds/fx/step_stone\.wav played as footsteps at tick (\d+)$', re.M)
TICKS_PER_SECOND = 30


def main(argv):
    game, content = argv[1], argv[2]
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
    failures = []
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    seconds = [m.groups() for m in driver_checks.PLAYER_LINE.finditer(log)]
    for line in seconds:
        print('second %s: y %s yaw %s %s ammo %s+%s' % (line[0], line[2], line[4], line[7], line[9], line[10]))
    if len(seconds) < 8:
        print('FAIL: %d player lines, not 8 or more:\n%s' % (len(seconds), log))
        return 1
    y = [float(s[2]) for s in seconds]
    yaw = [float(s[4]) for s in seconds]
    stance = [s[7] for s in seconds]
    loaded = [int(s[9]) for s in seconds]
    if abs(y[0] + 6.0) > 0.01 or abs(yaw[0]) > 1e-3:
        failures.append('the player does not start at y = -6 looking north: %s' % (seconds[0],))
    steps = [b - a for a, b in zip(y, y[1:])]
    if max(steps) < 5.0 or max(steps) > 6.5:
        failures.append('no second walks 5 to 6.5 units north with the stick forward: %s' % steps)
    if abs(y[-1] - y[3]) > 0.01:
        failures.append('the player still moves after the stick is let go: %s' % y)
    steps_at = [int(t) for t in STEP.findall(output + log)]
    walked = [i + 1 for i, step in enumerate(steps) if step > 0.01]
    if len(steps_at) < 4 or any(b - a != 10 for a, b in zip(steps_at, steps_at[1:])):
        failures.append('the walk does not sound a step every 10 ticks: %s' % steps_at)
    elif walked and steps_at[-1] > (int(seconds[walked[-1]][0]) + 1) * TICKS_PER_SECOND:
        failures.append('steps are heard after the player stopped (second %s): %s' % (seconds[walked[-1]][0], steps_at))
    if abs(yaw[-1] - 0.3) > 1e-3:
        failures.append('the drag does not turn the view by 0.3: %s' % yaw)
    if stance[3] != 'standing' or stance[-1] != 'crouched':
        failures.append('the crouch tap does not crouch: %s' % stance)
    if loaded[-1] != loaded[0] - 1:
        failures.append('the fire tap does not fire one round: %s' % loaded)
    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
