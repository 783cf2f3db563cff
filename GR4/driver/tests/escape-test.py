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
- the main menu's shot after ESC shows the main menu over its backdrop, not
  a frozen arena: the gold edge under the menu's heading band runs across
  the screen, and the HUD's pause button is not at its place;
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
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'escape_to_menu.txt')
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
checkpoint = driver_checks.load_module('checkpoint_driver', 'checkpoint-driver-test.py')
# The main menu's band edge: landscape rows 60 and 61, gold across the screen.
MENU_GOLD = (214, 176, 64)
MENU_EDGE_ROWS = (60, 61)


def menu_edge_pixels(path):
    """Pixels of the main menu's band edge rows within 8 of its gold."""
    width, _, pixels = golden.read_ppm(path)
    count = 0
    for y in MENU_EDGE_ROWS:
        for x in range(480):
            # Landscape (x, y) is the portrait picture's row x, column width - 1 - y.
            i = 3 * (x * width + (width - 1 - y))
            count += 1 if all(abs(pixels[i + k] - MENU_GOLD[k]) <= 8 for k in range(3)) else 0
    return count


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
            edge = menu_edge_pixels(shot)
            if edge < 2 * 480 * 9 // 10:
                failures.append('the main menu after ESC shows %d pixels of its band\'s gold edge, expected nearly '
                                'all of its two rows' % edge)
            if not checkpoint.pause_button_failures(shot, work):
                failures.append('the HUD\'s pause button still shows over the main menu after ESC')
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
