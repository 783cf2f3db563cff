#!/usr/bin/env python3
"""ESC pauses the game, a cutscene's included, and leaving the game for the
main menu ends the level. The driver plays fixtures/escape_to_menu.txt
headless (OK, OK into the arena, whose intro cutscene ESC pauses and ESC
again skips, ESC 3 s in and ESC again, OK again in the main menu 6 s later,
the second intro skipped through the pause button) and is checked from the
outside:

- the log names the states Start, MainMenu, Briefing, Loading, InGame,
  CutscenePaused, InGame, Paused, MainMenu, Continuing (the campaign begun
  is continued), InGame, CutscenePaused, InGame in that order;
- the log says the intro cutscene was skipped, while the first arena ran on;
- the first arena ended when ESC was pressed in its pause pop-up: its
  closing line ("N ticks") comes before the second MainMenu, and the level
  gave the scene drawer back;
- the main menu's shot after ESC matches the picture fixtures/menu_frames.py
  rasterises for the main menu entered again over the test scene (not a
  frozen arena, and none of the HUD's sprites), as the menu scenario's shot
  is compared; the banner's rows show the test scene on every compared
  pixel: the banner shows once per run, and the shot is taken 6 s after the
  return, when a banner started again by the menu's entry would be fully in;
- the arena then loads a second time and runs, and ends once more at exit.

Usage: escape-test.py GAME CONTENT_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, 'fixtures', 'escape_to_menu.txt')
RASTERISER = os.path.join(HERE, 'fixtures', 'menu_frames.py')
# 13.4 s of the 1/60 s frame clock; the shot is due at 9.2 s.
FRAMES = 804
SHOT_FRAMES = 9200 * 60 // 1000
STATES = ['start', 'mainmenu', 'briefing', 'loading', 'ingame', 'cutscenepaused', 'ingame', 'paused', 'mainmenu',
          'continuing', 'ingame', 'cutscenepaused', 'ingame']
LEVEL = 'levels/arena/arena.bin'
# Each arena runs about 1.5 s of ticks (from the end of its loading to ESC,
# and from the second loading to the end of the run).
MIN_TICKS = 30

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
menu_scenario = driver_checks.load_module('menu_scenario', 'menu-scenario-test.py')


def events(log):
    """The log's state, level-end and drawer lines, in order, as
    ('state', name), ('ended', ticks) and ('drawer', 'level' or 'scene')."""
    found = []
    for line in log.splitlines():
        state = re.search(r'frame \d+: state (\S+)', line)
        ended = re.search(r'level %s: (\d+) ticks, ' % re.escape(LEVEL), line)
        skipped = re.search(r'level %s: cutscene (\S+) skipped' % re.escape(LEVEL), line)
        if state:
            found.append(('state', state.group(1).lower()))
        elif ended:
            found.append(('ended', int(ended.group(1))))
        elif skipped:
            found.append(('skipped', skipped.group(1)))
        elif 'a level holds the scene drawer' in line:
            found.append(('drawer', 'level'))
        elif 'the level gave the scene drawer back' in line:
            found.append(('drawer', 'scene'))
    return found


def main(game, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        script, shot = driver_checks.script_with_shot(SCRIPT, work, 'menu.ppm')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        states = driver_checks.logged_states(log)
        if states != STATES:
            failures.append('states %s, expected %s' % (states, STATES))
        seen = events(log)
        # Between the first InGame and the menu it leads back to, the level
        # ends, having run; before the next loading it hands the drawer back.
        try:
            first_game = seen.index(('state', 'ingame'))
            back = seen.index(('state', 'mainmenu'), first_game)
            again = seen.index(('state', 'continuing'), back)
        except ValueError:
            first_game, back, again = 0, 0, 0
        try:
            paused = seen.index(('state', 'cutscenepaused'), first_game)
            resumed = seen.index(('state', 'ingame'), paused)
        except ValueError:
            paused, resumed = 0, 0
        if ('skipped', 'intro') not in seen[paused:resumed] or any(e[0] == 'ended' for e in seen[first_game:resumed]):
            failures.append('ESC in the intro\'s pop-up did not skip the intro with the arena running on: %s' % seen)
        ended = [e[1] for e in seen[first_game:back] if e[0] == 'ended']
        if len(ended) != 1 or ended[0] < MIN_TICKS:
            failures.append('before the main menu came back the arena ended %s (ticks), expected once after '
                            'at least %d ticks: %s' % (ended, MIN_TICKS, seen))
        if ('drawer', 'scene') not in seen[first_game:again]:
            failures.append('the level did not give the scene drawer back when ESC left the game: %s' % seen)
        # The second game runs its own arena, which ends at exit.
        after = seen[again:]
        second = [e[1] for e in after if e[0] == 'ended']
        if len(second) != 1 or second[0] < MIN_TICKS:
            failures.append('the second arena ended %s (ticks), expected once after at least %d ticks' %
                            (second, MIN_TICKS))
        loaded = re.findall(r'level %s: loaded in \d+ frames' % re.escape(LEVEL), log)
        if len(loaded) != 2:
            failures.append('the arena loaded %d times, expected twice' % len(loaded))

        if not os.path.exists(shot):
            failures.append('no main-menu shot was written')
        else:
            want = os.path.join(work, 'menu-golden.ppm')
            excluded = os.path.join(work, 'menu-excluded.txt')
            subprocess.run([sys.executable, RASTERISER, 'menu_again', str(SHOT_FRAMES), want, excluded],
                           check=True, timeout=300)
            if not golden.compare('menu', shot, want, excluded):
                failures.append('the main menu after ESC differs from its golden over the test scene')
            # The level's unmodelled objects stay left out there too.
            off = menu_scenario.pixels_off(shot, want, menu_scenario.BANNER, golden.read_boxes(excluded))
            if off:
                failures.append('the banner\'s rows differ from the test scene on %d pixels after ESC: the banner '
                                'showed again' % off)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
