#!/usr/bin/env python3
"""The arena's soldier ordered through the driver's input script, headless,
fixed seed, frame clock: fixtures/soldier_orders.txt holds it, walks it to a
point and sets its life to 0. The log names each animation it enters with
its tick: idle, walk once ordered, idle again once it reached the point, and
death once its life is 0. Its physics goes 60 frames after the death's last
(the clip's 40 frames: 39 + 60, and up to four ticks for the change to be
asked for, applied and seen). A script ordering an entity the level lacks
ends the run with the line and the reason.

Usage: soldier-orders-test.py GAME CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'soldier_orders.txt')
FRAMES = 774
NAME = 'enemy_soldier1'
DEATH_LAST_FRAME = 39
ANIMATION = re.compile(r'^animation %s: (\w+) at tick (\d+)$' % NAME, re.M)
ORDER = re.compile(r'^order %s: (hold|goto|life 0|reached \(2\.00, 7\.00\)|physics off) at tick (\d+)$' % NAME, re.M)


def main(game, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    entered = [(m.group(1), int(m.group(2))) for m in ANIMATION.finditer(log)]
    orders = {m.group(1): int(m.group(2)) for m in ORDER.finditer(log)}
    names = [name for name, _ in entered]
    if names != ['idle', 'walk', 'idle', 'death']:
        failures.append('the soldier entered %s, expected idle, walk, idle, death' % names)
    missing = [o for o in ('hold', 'goto', 'reached (2.00, 7.00)', 'life 0', 'physics off') if o not in orders]
    if missing:
        failures.append('the log lacks the order lines %s' % missing)
    if not failures:
        walk, back, death = entered[1][1], entered[2][1], entered[3][1]
        if not orders['goto'] <= walk <= orders['goto'] + 3:
            failures.append('walk entered at tick %d, the order came at %d' % (walk, orders['goto']))
        if not orders['reached (2.00, 7.00)'] <= back <= orders['reached (2.00, 7.00)'] + 15:
            failures.append('idle again at tick %d, the point reached at %d' % (back, orders['reached (2.00, 7.00)']))
        if not orders['life 0'] <= death <= orders['life 0'] + 2:
            failures.append('death entered at tick %d, life 0 at %d' % (death, orders['life 0']))
        gone = orders['physics off'] - death
        if not DEATH_LAST_FRAME + 60 <= gone <= DEATH_LAST_FRAME + 64:
            failures.append('the physics went %d ticks after the death began' % gone)
    with tempfile.TemporaryDirectory() as work:
        bad = os.path.join(work, 'bad.txt')
        with open(SCRIPT) as f, open(bad, 'w') as out:
            text = f.read()
            script_lines = text.count('\n')
            out.write(text + '7500 entity nobody hold\n')
        code, output, _ = driver_checks.play(game, content, bad, work, FRAMES)
    bad_line = 'line %d: no entity "nobody" in the level' % (script_lines + 1)
    if code != 1 or bad_line not in output:
        failures.append('an order for a missing entity gave %d: %s' % (code, output))
    if not failures:
        print('\n'.join(m.group(0) for m in ANIMATION.finditer(log)))
        print('\n'.join(m.group(0) for m in ORDER.finditer(log)))
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
