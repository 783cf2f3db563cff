#!/usr/bin/env python3
"""The main menu's Play on a campaign whose progress stands at the village,
through the driver, headless, package, frame clock, seed 57, by touches
alone: with the village not begun (the arena won, no checkpoint of the
village stored) Play shows the village's briefing, whose Start continues the
campaign into the village; with a checkpoint of the village stored Play
continues at once, with no briefing. The states from the main menu on pass
in the case's order and the village is the level loaded.

Usage: mission-briefing-test.py GAME RESCC CONTENT_DIR
"""
import os
import tempfile

import driver_checks

# Taps in the 480 x 320 units (gui/ui/main.txt, briefing.txt): the main
# menu's Play, the briefing's Start.
PLAY = (240, 114)
START = (240, 230)
FRAMES = 3600

CASES = (
    ('the village not begun', {'checkpoint': -1},
     ['mainmenu', 'missionbriefing', 'continuing', 'ingame']),
    ('the village at its checkpoint 1', {'checkpoint': 1, 'checkpoint_level': 1, 'checkpoint_sublevel': 0},
     ['mainmenu', 'continuing', 'ingame']),
)


def script(states):
    lines = ['100 key down OK', '120 key up OK', '140 wait state MainMenu 600',
             '800 touch down %d %d' % PLAY, '850 touch up %d %d' % PLAY]
    if 'missionbriefing' in states:
        lines += ['900 wait state MissionBriefing 120', '1500 touch down %d %d' % START,
                  '1550 touch up %d %d' % START]
    return '\n'.join(lines + ['1600 wait state InGame 1200', '2200 quit']) + '\n'


def main(game, rescc, content):
    failures, logs = [], []
    with tempfile.TemporaryDirectory() as top:
        base = driver_checks.menu_settings(game, content, rescc, os.path.join(top, 'menu'))
        for what, options, states in CASES:
            work = os.path.join(top, what.replace(' ', '_'))
            os.makedirs(work)
            settings = base
            for key, value in dict({'current_level': 1, 'max_level_played': 1, 'max_level_completed': 1},
                                   **options).items():
                settings = driver_checks.with_option(settings, key, value)
            if not settings or not driver_checks.compile_settings(rescc, settings, work):
                failures.append('%s: no settings could be made' % what)
                continue
            path = os.path.join(work, 'script.txt')
            with open(path, 'w') as f:
                f.write(script(states))
            found, log = driver_checks.played(game, content, path, work, FRAMES)
            logs.append(log)
            failures += ['%s: %s' % (what, f) for f in found]
            seen = driver_checks.logged_states(log)
            seen = seen[seen.index('mainmenu'):] if 'mainmenu' in seen else seen
            if seen != states:
                failures.append('%s: the states from the main menu were %s, expected %s' % (what, seen, states))
            if 'level loaded village' not in log:
                failures.append('%s: the village was not loaded' % what)
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
