#!/usr/bin/env python3
"""The spawn behind wall_a fights through the driver, headless, package,
frame clock, seed 57, by touches alone (fixtures/spawn_engages.txt, no
debug order): the player shoots the placed soldier, then holds his fire at
(0, -4) while each of the spawn's two soldiers runs to the cover at
(2.2, 2) and fights him from it. Each soldier reaches his shooting state
("state shoot") there, and hits the player at least MIN_HITS times from
where he stands before he falls; the second comes to the cover his comrade
fell at. The player only turns and fires: the second soldier falls in the
tick "kill_two" completes.

Usage: spawn-engage-test.py GAME CONTENT_DIR
"""
import math
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'spawn_engages.txt')
FRAMES = 1000
SOLDIERS = ('spawn_stage1_behind_wall_a_soldier_00', 'spawn_stage1_behind_wall_a_soldier_01')
COVER = (2.2, 2.0)
MIN_HITS = 3
# How far from the soldier's own place the hits may come (his muzzle).
MUZZLE_REACH = 0.6
STATE = re.compile(r'^(\S+): state (\w+) at tick (\d+), at \(([-0-9.]+), ([-0-9.]+)\)$', re.M)
HIT = re.compile(r'^player hit for [0-9.]+ by enemy_rifle from \(([-0-9.]+), ([-0-9.]+)\) at tick (\d+), ', re.M)
KILL_TWO = re.compile(r'^script: action kill_two completed at tick (\d+)$', re.M)


def main(game, content):
    failures = []
    with open(SCRIPT) as f:
        if any(line.split()[1:2] == ['entity'] for line in f if line.strip() and not line.startswith('#')):
            return driver_checks.report(['the script gives debug orders'], '')
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    states = [(m.group(1), m.group(2), int(m.group(3)), (float(m.group(4)), float(m.group(5))))
              for m in STATE.finditer(log)]
    hits = [((float(m.group(1)), float(m.group(2))), int(m.group(3))) for m in HIT.finditer(log)]
    fell = {}
    for name in SOLDIERS:
        shooting = [(tick, at) for who, state, tick, at in states if who == name and state == 'shoot']
        corpse = [tick for who, state, tick, _ in states if who == name and state == 'corpse']
        if not shooting:
            failures.append('%s never reached his shooting state' % name)
            continue
        start, at = shooting[0]
        if math.hypot(at[0] - COVER[0], at[1] - COVER[1]) > 0.3:
            failures.append('%s shot from %s, not from the cover at %s' % (name, at, COVER))
        if not corpse:
            failures.append('%s did not fall' % name)
            continue
        fell[name] = corpse[0]
        his = [tick for source, tick in hits if start < tick <= corpse[0] and
               math.hypot(source[0] - at[0], source[1] - at[1]) < MUZZLE_REACH]
        if len(his) < MIN_HITS:
            failures.append('%s hit the player %d times between ticks %d and %d, expected at least %d' %
                            (name, len(his), start, corpse[0], MIN_HITS))
    completed = [int(t) for t in KILL_TWO.findall(log)]
    if SOLDIERS[1] in fell and completed != [fell[SOLDIERS[1]]]:
        failures.append('kill_two completed at ticks %s, expected once at tick %d, when the second soldier fell' %
                        (completed, fell[SOLDIERS[1]]))
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
