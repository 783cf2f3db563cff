#!/usr/bin/env python3
"""The fortress's mounted gun, through the driver, headless, package, frame
clock, seed 57, by touches alone, from the main menu of a campaign at the
fortress: once the intro has put the player on the gun
(fixtures/mission_fortress_touch.txt up to it) he holds its fire button
(method C's "FireB" at 440 280) through the whole hold and on after the
mission takes him off the gun (the armoured car that comes up the road
then kills him).

On the gun the grenades lobbed at the gate hurt him, and his life recovers
there, as on foot: a later second at the gun shows more life than an
earlier one after the hits. Off the gun, his finger still on the button,
the rifle he takes back fires nothing: its rounds stay as they were at the
first second on foot for as long as he lives. The gun fired meanwhile (its rounds
fell).

Usage: fortress-gun-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
FORTRESS = 3
FRAMES = 60 * 90
FIRE_B = (440, 280)
ON_GUN = re.compile(r'^script: action on_gun completed at tick \d+$')
OFF_GUN = re.compile(r'^script: action off_gun completed at tick \d+$')


def script(work):
    with open(os.path.join(FIXTURES, 'mission_fortress_touch.txt')) as f:
        lines = [line for line in f.read().splitlines() if line.strip() and not line.startswith('#')]
    lines = [line for line in lines if int(line.split()[0]) <= 1820]
    lines += ['12500 touch down %d %d 200' % FIRE_B, '68000 quit']
    path = os.path.join(work, 'script.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')
    return path


def gun_failures(log):
    """The seconds at the gun and on foot after it, as the log orders them."""
    at_gun, on_foot, phase = [], [], None
    for line in log.splitlines():
        if ON_GUN.match(line):
            phase = 'gun'
        elif OFF_GUN.match(line):
            phase = 'foot'
        for second in driver_checks.player_seconds(line):
            if phase == 'gun':
                at_gun.append(second)
            elif phase == 'foot' and second['life'] > 0:
                on_foot.append(second)
    if len(at_gun) < 30 or len(on_foot) < 5:
        return ['%d seconds at the gun and %d alive on foot after it, not 30 and 5 or more' %
                (len(at_gun), len(on_foot))]
    failures = []
    lowest = min(range(len(at_gun)), key=lambda i: at_gun[i]['life'])
    if at_gun[lowest]['life'] > 60 or max(s['life'] for s in at_gun[lowest:]) <= at_gun[lowest]['life']:
        failures.append('the life did not recover at the gun after the hits: %s' % [s['life'] for s in at_gun])
    if not any(s['loaded'] < at_gun[0]['loaded'] for s in at_gun):
        failures.append('the gun never fired: rounds %s' % [s['loaded'] for s in at_gun])
    rounds = [s['loaded'] for s in on_foot]
    if any(r != rounds[0] for r in rounds):
        failures.append('the rifle fired off the gun on the fire still held there: rounds %s' % rounds)
    return failures


def main(game, rescc, content):
    with tempfile.TemporaryDirectory() as work:
        if not driver_checks.campaign_at(game, content, rescc, work, FORTRESS):
            return driver_checks.report(['the campaign could not be put at the fortress'], '')
        failures, log = driver_checks.played(game, content, script(work), work, FRAMES)
        failures += gun_failures(log)
    return driver_checks.report(failures, '\n'.join(s['line'] for s in driver_checks.player_seconds(log)))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
