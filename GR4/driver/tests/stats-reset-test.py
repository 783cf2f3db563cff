#!/usr/bin/env python3
"""The statistics set back to zero from the Stats screen. The write
folder's settings.dat (a fresh campaign's, made by a first run and compiled
again with vdl-rescc) gets counters of every row the screen shows; vdl-game
plays fixtures/stats_reset.txt headless on the frame clock:

- the UI goes title, main menu, Stats, the reset's question, Stats (its
  "No"), the question again, Stats (its "Yes") and the main menu, in order;
- the question's shot shows its box over the screen; the counters' column
  is the same after "No" as before and different after "Yes";
- the settings.dat the run saved holds every counter at zero, and the
  other settings as they were.

Usage: stats-reset-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

SCRIPT = os.path.join(driver_checks.FIXTURES, 'stats_reset.txt')
FRAMES = 2000
STATES = ['start', 'mainmenu', 'stats', 'statsreset', 'stats', 'statsreset', 'stats', 'mainmenu']
# The stored counters: the screen's rows and some it does not show.
COUNTERS = {'stat_sp_kills': 7, 'stat_sp_shoots': 40, 'stat_sp_accuracy': 35, 'stat_sp_headshots': 3,
            'stat_sp_deaths': 2, 'stat_mp_wins': 4, 'stat_mp_loses': 1, 'stat_mp_kills': 12, 'stat_mp_deaths': 9,
            'stat_mp_pickup_count': 5, 'stat_sp_killswithknife': 2}
# A setting the reset leaves.
KEPT = ('difficulty', '1.0')
# Landscape boxes (left, top, width, height): the counters' column of the
# statistics' first rows, the question's box.
VALUES = (300, 100, 140, 120)
QUESTION = (60, 70, 360, 180)
CHANGE = 20


def changed(before, after, box):
    """The pixels of `box` that differ between two shots by more than CHANGE."""
    _, _, old = driver_checks.landscape(before)
    _, _, new = driver_checks.landscape(after)
    left, top, width, height = box
    return sum(any(abs(a - b) > CHANGE for a, b in zip(old(x, y), new(x, y)))
               for x in range(left, left + width) for y in range(top, top + height))


def option_value(text, key):
    found = re.search(r'\.%s\s+(\S+)' % key, text)
    return found.group(1) if found else None


def main(game, rescc, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        settings = driver_checks.menu_settings(game, content, rescc, os.path.join(work, 'menu'))
        lines = ''.join('            .%s %d.0\n' % item for item in sorted(COUNTERS.items()))
        stored = re.sub(r'(\.option\s*\{\s*\.data\s*\{\n)', lambda m: m.group(1) + lines, settings, count=1)
        if stored == settings or not driver_checks.compile_settings(rescc, stored, work):
            return driver_checks.report(['no settings.dat with the counters could be made: %s' % settings[:400]], '')
        script, shots = driver_checks.script_with_shots(SCRIPT, work, ['stats.ppm', 'asked.ppm', 'kept.ppm',
                                                                       'cleared.ppm'])
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        missing = [name for name, path in sorted(shots.items()) if not os.path.exists(path)]
        if missing:
            failures.append('no shot %s was written' % missing)
        else:
            frames = {name: golden.read_ppm(path) for name, path in shots.items()}
            area = QUESTION[2] * QUESTION[3]
            if changed(frames['stats.ppm'], frames['asked.ppm'], QUESTION) < area // 2:
                failures.append('the question\'s box is not shown over the statistics')
            if changed(frames['stats.ppm'], frames['kept.ppm'], VALUES):
                failures.append('the counters changed after "No"')
            if changed(frames['stats.ppm'], frames['cleared.ppm'], VALUES) < 20:
                failures.append('the counters did not change after "Yes"')
        saved, _ = driver_checks.decompile_settings(rescc, work)
        for key in sorted(COUNTERS):
            value = option_value(saved, key)
            if value is None or float(value) != 0.0:
                failures.append('the saved %s is %s, not zero' % (key, value))
        if option_value(saved, KEPT[0]) != KEPT[1]:
            failures.append('the saved %s is %s, not %s as before' % (KEPT[0], option_value(saved, KEPT[0]), KEPT[1]))
    logged = driver_checks.logged_states(log)
    if not driver_checks.states_begin_with(logged, STATES):
        failures.append('states %s, expected %s first' % (logged, STATES))
    return driver_checks.report(failures, log if failures else '')


driver_checks.run(main, __doc__, 3)
