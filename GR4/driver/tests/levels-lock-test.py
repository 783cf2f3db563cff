#!/usr/bin/env python3
"""A locked level stays locked however the Levels screen is left, through
the driver, headless, package, frame clock, seed 57, by touches alone: on
a fresh campaign a finger drags the level slider from the arena over the
locked village and holds it there while a second finger taps

- Back (fixtures/levels_locked_drag.txt): the main menu's Play then shows
  the fresh campaign's briefing, whose Start loads the arena;
- "Play level": the level's briefing, whose Start loads the arena.

In both the village never loads and "settings.dat" (decompiled by
vdl-rescc) keeps "max_level_played" 0 and the arena as "current_level".

Usage: levels-lock-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

FIXTURE = os.path.join(driver_checks.FIXTURES, 'levels_locked_drag.txt')
# The fixture's last line of the drag, which both cases share.
DRAG_END = '1650 touch move 60 96 3'
# The Levels screen's "Play level" and the briefing's Start
# (content/iphone/gui/ui/levels.txt, briefing.txt).
PLAY_LEVEL = (240, 280)
FRAMES = 1200


def fixture_lines():
    with open(FIXTURE) as f:
        return [line.rstrip('\n') for line in f if line.strip() and not line.startswith('#')]


def play_level_lines():
    lines = fixture_lines()
    lines = lines[:lines.index(DRAG_END) + 1] + driver_checks.tap(1700, PLAY_LEVEL, 4)
    return lines + ['1760 wait state LevelBriefing 600', '1800 touch up 60 96 3'] + \
        driver_checks.tap(2400, driver_checks.BRIEFING_START, 5) + ['2500 wait 20000 level loaded arena', '2600 quit']


CASES = (('Back', fixture_lines), ('Play level', play_level_lines))


def setting(text, key):
    found = re.search(r'\.%s ([-0-9.]+)\n' % key, text)
    return float(found.group(1)) if found else None


def run_case(name, lines, game, rescc, content, top):
    work = os.path.join(top, name.replace(' ', '-'))
    os.makedirs(work)
    script = os.path.join(work, 'script.txt')
    with open(script, 'w') as f:
        f.write('\n'.join(lines()) + '\n')
    code, output, log = driver_checks.play(game, content, script, work, FRAMES)
    failures = []
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output[-1500:]))
    loaded = re.findall(r'^GR4: frame \d+: level loaded (\w+)$', log, re.M)
    if loaded != ['arena']:
        failures.append('the levels loaded are %s, not the arena alone' % (loaded or 'none'))
    settings, _ = driver_checks.decompile_settings(rescc, work)
    played, current = setting(settings, 'max_level_played'), setting(settings, 'current_level')
    if played != 0.0:
        failures.append('"max_level_played" is %s, not 0' % played)
    if current is None or not 0.0 <= current < 1.0:
        failures.append('"current_level" is %s, not the arena' % current)
    return ['%s: %s' % (name, failure) for failure in failures], log


def main():
    import sys
    game, rescc, content = sys.argv[1:4]
    failures, logs = [], []
    with tempfile.TemporaryDirectory() as top:
        for name, lines in CASES:
            found, log = run_case(name, lines, game, rescc, content, top)
            failures += found
            if found:
                logs.append(log)
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    raise SystemExit(main())
