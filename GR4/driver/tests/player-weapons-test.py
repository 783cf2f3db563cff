#!/usr/bin/env python3
"""The player's weapons by touches alone through the driver, headless,
package, frame clock, seed 57 (no debug order).

On foot (fixtures/player_weapons.txt): once the fight has given the
grenade launcher, which the player then holds (1+5), a swipe across the
ammunition panel swaps to the rifle (27+90: three rounds fired in the
fight); two shots while the aim button is held are fired aiming (25+90);
the reload button fills the magazine from the spare rounds (5 of them); held
fire empties it (0+85) through at least three lines of falling counts; the
swipe back gives the launcher again (1+5), whose shell bursts (0+5) and
whose reload takes one from the spares (1+4); the grenade button held for
5 s cooks the grenade, which bursts sooner after the throw than the whole
fuse. The shot while aiming shows a closer view than the one from the hip.

In the tank (fixtures/player_tank_aim.txt): the player boards it, holds
its sight (a player line aiming with the tank's 400 of life), fires the
cannon through it, reloads and fires again without it; shells burst, and
the player is still aboard at the end. The sight's picture differs from
the tank's view without it.

Usage: player-weapons-test.py GAME CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

WEAPONS = os.path.join(driver_checks.FIXTURES, 'player_weapons.txt')
TANK = os.path.join(driver_checks.FIXTURES, 'player_tank_aim.txt')
WEAPONS_FRAMES = 1500
TANK_FRAMES = 1300
GIVEN = re.compile(r'^script: action give_launcher completed at tick (\d+)$', re.M)
SWAP = re.compile(r'^animation player: fp_swap at tick (\d+)$', re.M)
THROW = re.compile(r'^animation player: fp_grenade_throw at tick (\d+)$', re.M)
BLAST = re.compile(r'^blast of (\w+) at \([-0-9., ]+\) at tick (\d+): ', re.M)
# The whole fuse of a grenade thrown at once (grenade-driver-test.py).
FULL_FUSE_TICKS = 85

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')


def one_colour(frame):
    _, _, pixels = frame
    return len({pixels[i:i + 3] for i in range(0, len(pixels), 3 * 97)}) < 8


def centre_difference(a, b):
    """The mean absolute difference of the two shots' central quarter."""
    width, height, pa = a
    _, _, pb = b
    total, count = 0, 0
    for y in range(height // 4, 3 * height // 4, 2):
        for x in range(width // 4, 3 * width // 4, 2):
            i = 3 * (y * width + x)
            total += sum(abs(pa[i + k] - pb[i + k]) for k in range(3))
            count += 3
    return total / count


def picture_failures(shots, plain, closer, what):
    failures = []
    frames = {}
    for name in (plain, closer):
        if not os.path.exists(shots[name]):
            failures.append('%s: shot %s was not written' % (what, name))
            continue
        frames[name] = golden.read_ppm(shots[name])
        if one_colour(frames[name]):
            failures.append('%s: shot %s is one colour' % (what, name))
    if not failures and centre_difference(frames[plain], frames[closer]) < 2.0:
        failures.append('%s: the shot %s shows the same view as %s' % (what, closer, plain))
    return failures


def counts_after(seconds, tick):
    """The (loaded, spare) counts of the player lines from tick on, each
    change once, with the line's aiming flag."""
    changes = []
    for line in seconds:
        if 30 * line['second'] < tick:
            continue
        spare = int(line['line'].rsplit('+', 1)[1].split()[0])
        count = (line['loaded'], spare)
        if not changes or changes[-1][0] != count or changes[-1][1] != line['aiming']:
            changes.append((count, line['aiming']))
    return changes


def weapon_failures(log):
    failures = []
    given = GIVEN.search(log)
    if given is None:
        return ['the fight did not give the grenade launcher']
    tick = int(given.group(1))
    swaps = [int(t) for t in SWAP.findall(log) if int(t) > tick]
    if len(swaps) < 2:
        failures.append('%d swap animations after the launcher was given, expected the two swipes\'' % len(swaps))
    changes = counts_after(driver_checks.player_seconds(log), tick)
    print('ammunition after the launcher: %s' % changes)
    # Each step: what it is, and what the first line after the step before
    # that shows it holds. The lines are a second apart, so that the counts
    # between them go unseen: the rifle after the swipe holds its 90 spare
    # rounds, its reload takes the 5 that the fight and the two aimed shots
    # (25 left) fired from the spares.
    steps = [('the launcher given', lambda c, a: c == (1, 5)),
             ('the swipe to the rifle and two shots aiming', lambda c, a: c == (25, 90) and a),
             ('the reload button', lambda c, a: c[1] == 85 and c[0] > 25),
             ('held fire to the last round', lambda c, a: c == (0, 85)),
             ('the swipe back to the launcher', lambda c, a: c == (1, 5)),
             ('the launcher\'s shell', lambda c, a: c == (0, 5)),
             ('the launcher\'s reload', lambda c, a: c == (1, 4))]
    at = 0
    positions = []
    for what, shows in steps:
        found = next((i for i in range(at, len(changes)) if shows(*changes[i])), None)
        if found is None:
            failures.append('no line shows %s after %s' % (what, changes[:at]))
            break
        positions.append(found)
        at = found + 1
    if len(positions) == len(steps):
        emptied = changes[positions[2]:positions[3] + 1]
        if len(emptied) < 4:
            failures.append('held fire emptied the magazine in %d lines, not a continuous run: %s' %
                            (len(emptied), emptied))
    blasts = [(name, int(t)) for name, t in BLAST.findall(log) if int(t) > tick]
    if not any(name == 'grenade_shell_blast' for name, _ in blasts):
        failures.append('the launcher\'s shell did not burst: %s' % blasts)
    throws = [int(t) for t in THROW.findall(log) if int(t) > tick]
    grenade = [t for name, t in blasts if name == 'grenade_blast']
    if len(throws) != 1 or len(grenade) != 1:
        failures.append('%d throws and %d grenade blasts, expected one cooked grenade' % (len(throws), len(grenade)))
    elif not 0 < grenade[0] - throws[0] < FULL_FUSE_TICKS:
        failures.append('the cooked grenade burst %d ticks after its throw, not sooner than the whole fuse (%d)' %
                        (grenade[0] - throws[0], FULL_FUSE_TICKS))
    return failures


def tank_failures(log):
    failures = []
    if 'level: first boarding tank_01 (player)' not in log:
        return ['the player did not board the tank']
    seconds = driver_checks.player_seconds(log)
    if not any(s['aiming'] and s['life'] == 400 for s in seconds):
        failures.append('no line shows the player aiming aboard the tank (life 400)')
    if 'level: first shot tank_cannon (player)' not in log:
        failures.append('the tank\'s cannon did not fire')
    shells = [t for name, t in BLAST.findall(log) if name == 'tank_shell_blast']
    if len(shells) < 2:
        failures.append('%d shells burst, expected the shots with and without the sight' % len(shells))
    if not seconds or seconds[-1]['life'] != 400:
        failures.append('the player is not aboard the tank at the end: %s' % (seconds[-1]['line'] if seconds else None))
    return failures


def main(game, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        runs = [('on foot', WEAPONS, WEAPONS_FRAMES, ('hip.ppm', 'aimed.ppm'), weapon_failures),
                ('in the tank', TANK, TANK_FRAMES, ('tank.ppm', 'tank_aimed.ppm'), tank_failures)]
        logs = []
        for what, fixture, frames, names, checks in runs:
            folder = os.path.join(work, names[0].split('.')[0])
            os.mkdir(folder)
            script, shots = driver_checks.script_with_shots(fixture, folder, names)
            code, output, log = driver_checks.play(game, content, script, folder, frames)
            logs.append(log)
            if code != 0:
                failures.append('%s: vdl-game exited with %d: %s' % (what, code, output))
            failures += ['%s: %s' % (what, f) for f in checks(log)]
            failures += picture_failures(shots, names[0], names[1], what)
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
