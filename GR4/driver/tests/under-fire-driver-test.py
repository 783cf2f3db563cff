#!/usr/bin/env python3
"""The player under fire through the driver, headless, package, frame
clock, seed 57: one touch-free script (fixtures/stand_under_fire.txt: the
campaign started with OK, the intro paused and skipped with ESC, then the
player stands at the start while the arena's soldier comes and shoots) is
played twice, on settings.dat files that differ in "difficulty" alone (0,
the easiest, and 2), each made from the settings a first run to the main
menu saved and compiled with vdl-rescc. Every hit the log gives ("player
hit for D by enemy_rifle") takes the rifle's "damage_player" times the
difficulty's "main_weapon_damage" (content/iphone/data/weapons_shared.txt
and difficulty_settings.txt); the harder run's soldier, more accurate, hits
more often in the same time. Both runs start the campaign anew (Briefing).

In both runs the life comes back only away from fire: every second's
player line gives the life the last hit left (its "life L" at tick h) plus
what the recovery rule has given by then (content/iphone/levels/config.txt:
none before "player_ticks_before_recovery" ticks without a change of life,
then every "player_ticks_per_recovery" ticks k/"..._increment" points, at
least one, at the k-th such step), up to 100; a tick either way is allowed
for the order of the hit and the recovery inside a tick. The hits there are
every weapon's: after a few misses the soldier lobs a hand grenade.

Usage: under-fire-driver-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
CONTENT_SOURCE = os.path.join(HERE, '..', '..', '..', 'content', 'iphone', 'data')
SCRIPT = os.path.join(FIXTURES, 'stand_under_fire.txt')
FRAMES = 900
DIFFICULTIES = (0, 2)
HIT = re.compile(r'^player hit for ([0-9.]+) by enemy_rifle from \(.*\) at tick (\d+), life ([0-9.-]+)$', re.M)
# Any hit, the grenade the soldier lobs after his misses included.
ANY_HIT = re.compile(r'^player hit for [0-9.]+ by \w+ from \(.*\) at tick (\d+), life ([0-9.-]+)$', re.M)
CONFIG = os.path.join(HERE, '..', '..', '..', 'content', 'iphone', 'levels', 'config.txt')
STATES = ['start', 'mainmenu', 'briefing', 'loading', 'ingame', 'cutscenepaused', 'ingame']


def table_values():
    """The enemy rifle's damage to the player and the difficulties' main
    weapon damage factors, from the content's sources."""
    with open(os.path.join(CONTENT_SOURCE, 'weapons_shared.txt')) as f:
        rifle = f.read().split('.enemy_rifle {', 1)[1].split('}', 1)[0]
    damage = float(re.search(r'\.damage_player ([0-9.]+)', rifle).group(1))
    with open(os.path.join(CONTENT_SOURCE, 'difficulty_settings.txt')) as f:
        ai = f.read().split('.ai {', 1)[1].split('}', 1)[0]
    factors = [float(v) for v in re.search(r'\.main_weapon_damage \[([^\]]*)\]', ai).group(1).split()]
    return damage, factors


def recovery_params():
    with open(CONFIG) as f:
        text = f.read()
    value = lambda key: int(re.search(r'\.%s (\d+)' % key, text).group(1))
    return (value('player_ticks_before_recovery'), value('player_ticks_per_recovery'),
            max(1, value('player_ticks_per_recovery_increment')))


def recovered(ticks, params):
    """Life points the rule gives over `ticks` ticks without a change."""
    before, every, increment = params
    total, k = 0, 1
    while before + every * k <= ticks:
        total += max(1, every * k // increment)
        k += 1
    return total


def recovery_failures(log, hits, params):
    """Each second's life against the last hit's life and the recovery since."""
    failures = []
    for second in driver_checks.player_seconds(log):
        # A hit's line names the tick being played; the line of second s
        # follows the tick that brings the level's count to 30 s, the one a
        # hit's line names 30 s + 1.
        tick = 30 * second['second'] + 1
        earlier = [(h, life) for h, life in hits if h <= tick]
        if not earlier:
            if second['life'] != 100:
                failures.append('second %d: life %d before any hit' % (second['second'], second['life']))
            continue
        h, life = earlier[-1]
        wanted = [min(100.0, life + recovered(tick - h + slack, params)) for slack in (-1, 0, 1)]
        if not any(abs(second['life'] - w) <= 0.5 for w in wanted):
            failures.append('second %d: life %d, expected %s (%.2f at the hit of tick %d)' %
                            (second['second'], second['life'], ' or '.join('%.0f' % w for w in sorted(set(wanted))),
                             life, h))
    return failures


def main(game, rescc, content):
    failures, logs, hits = [], [], {}
    damage, factors = table_values()
    with tempfile.TemporaryDirectory() as top:
        saved = driver_checks.menu_settings(game, content, rescc, os.path.join(top, 'first'))
        if '.difficulty ' not in saved:
            return driver_checks.report(['the run to the main menu saved no "difficulty"'], '')
        for difficulty in DIFFICULTIES:
            work = os.path.join(top, 'difficulty%d' % difficulty)
            os.mkdir(work)
            if not driver_checks.compile_settings(rescc, driver_checks.with_option(saved, 'difficulty', difficulty), work):
                failures.append('vdl-rescc could not write the settings of difficulty %d' % difficulty)
                continue
            code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
            logs.append(log)
            if code != 0:
                failures.append('difficulty %d: vdl-game exited with %d: %s' % (difficulty, code, output))
            states = driver_checks.logged_states(log)
            if states != STATES:
                failures.append('difficulty %d: the states were %s, expected %s' % (difficulty, states, STATES))
            found = [(float(d), int(t), float(l)) for d, t, l in HIT.findall(log)]
            hits[difficulty] = [d for d, _, _ in found]
            failures += ['difficulty %d: %s' % (difficulty, f)
                         for f in recovery_failures(log, [(int(t), float(l)) for t, l in ANY_HIT.findall(log)],
                                                    recovery_params())]
            want = damage * factors[difficulty]
            if not hits[difficulty]:
                failures.append('difficulty %d: the soldier never hit the player' % difficulty)
            elif any(abs(d - want) > 0.005 for d in hits[difficulty]):
                failures.append('difficulty %d: hits of %s, expected each %.2f (%.2f x %.2f)' %
                                (difficulty, sorted(set(hits[difficulty])), want, damage, factors[difficulty]))
    if not failures and not len(hits[2]) > len(hits[0]):
        failures.append('the harder soldier hit %d times, the easier %d: not more often' % (len(hits[2]), len(hits[0])))
    if not failures:
        print('hits: %s' % ', '.join('difficulty %d: %d of %.2f' % (d, len(hits[d]), hits[d][0]) for d in DIFFICULTIES))
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
