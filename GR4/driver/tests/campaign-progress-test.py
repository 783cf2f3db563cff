#!/usr/bin/env python3
"""The campaign's progression through the driver, headless, package, frame
clock, seed 57, by touches and keys alone: from the title to the Levels
screen of a fresh campaign, where the arena is the chosen level and a tap
on the slider's right third, which steps to the village, leaves the arena
chosen (the village is locked); back to the main menu, the arena's mission
played to its victory (fixtures/mission_arena_touch.txt, moved to start
there), the Victory pop-up's Continue, and the Levels screen again: the
village is chosen now, the same tap leaves it chosen (the convoy is
locked), and "Play level" loads the village. Each picture of the Levels
screen holds the chosen level's picture (the content generator's, drawn
unscaled in the slider's middle); the states pass in that order; the
arena's end comes before the second visit; "settings.dat" (decompiled by
vdl-rescc) records the arena as the last level won ("last_level" 0), the
village as played ("max_level_played" 1) and the arena's win time.

Usage: campaign-progress-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
MISSION = os.path.join(FIXTURES, 'mission_arena_touch.txt')
# The mission script's line that starts the campaign from the main menu.
MISSION_START_MS = 300
FRAMES = 3600
# Taps in the 480 x 320 units (content/iphone/gui/ui/main.txt, levels.txt,
# victory.txt): the main menu's Levels, the Levels screen's Back and Play,
# a point in the level slider's right third, the Victory pop-up's Continue.
LEVELS = (58, 230)
BACK = (78, 34)
PLAY = (240, 280)
SLIDER_NEXT = (380, 96)
CONTINUE = (240, 258)
# The chosen level's picture: the slider (x 40, y 58, 400 wide) centres it
# under its middle, below its top border of 6.
PICTURE_AT = (40 + 200 - 64, 58 + 6)
TOLERANCE = 4
# How long the achievement's notice stays over the screens after the victory.
NOTICE_MS = 6000

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
menu_art = driver_checks.load_module('contentgen_menu_art', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects',
                                                                          'menu_art.py'))


class LevelPicture:
    """A campaign level's picture (index from 0) as the generator paints it,
    opaque: what picture_failures compares."""

    def __init__(self, index):
        self.w, self.h = menu_art.LEVEL_W, menu_art.LEVEL_H
        paint = menu_art.LEVEL_PICTURES[index]
        self.pixels = [paint(x, y, self.w, self.h) for y in range(self.h) for x in range(self.w)]

    def rgba(self):
        return [c for pixel in self.pixels for c in tuple(pixel[:3]) + (255,)]


def levels_visit(at, name, work, leave):
    """From the main menu at `at`: Levels, a shot, the tap on the slider's
    right third, a shot, then `leave` (BACK or PLAY); (lines, time after)."""
    lines = driver_checks.tap(at, LEVELS, 50) + ['%d wait state Levels 600' % (at + 100),
                                   '%d shot %s' % (at + 800, os.path.join(work, name + '_chosen.ppm'))]
    lines += driver_checks.tap(at + 900, SLIDER_NEXT, 51) + ['%d shot %s' % (at + 1900, os.path.join(work, name + '_next.ppm'))]
    lines += driver_checks.tap(at + 2000, leave, 52)
    return lines, at + 2100


def script(work):
    """The progression's script (see the module's text)."""
    lines = ['100 key down OK', '120 key up OK', '140 wait state MainMenu 600']
    visit, at = levels_visit(800, 'before', work, BACK)
    lines += visit + ['%d wait state MainMenu 600' % at]
    with open(MISSION) as f:
        mission = f.read()
    lines += driver_checks.script_from(mission, MISSION_START_MS, at + 500)
    at = at + 500 + driver_checks.script_end(mission) - MISSION_START_MS + 40
    lines += ['%d wait state Victory %d' % (at, FRAMES)] + driver_checks.tap(at + 1000, CONTINUE, 53)
    # The achievement's notice is gone from the main menu before the visit.
    lines += ['%d wait state MainMenu 120' % (at + 1100)]
    visit, at = levels_visit(at + 1100 + NOTICE_MS, 'after', work, PLAY)
    lines += visit + driver_checks.briefing_started(at, 57) + ['%d wait 20000 level loaded village' % (at + 120),
                                                                '%d quit' % (at + 200)]
    path = os.path.join(work, 'progress.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')
    return path


def picture_checks(work):
    failures = []
    for name, index, level in (('before', 0, 'the arena'), ('after', 1, 'the village')):
        picture = LevelPicture(index)
        for shot in ('chosen', 'next'):
            path = os.path.join(work, '%s_%s.ppm' % (name, shot))
            if not os.path.exists(path):
                failures.append('no shot %s' % path)
                continue
            found, _ = driver_checks.picture_failures(golden.read_ppm(path), picture, PICTURE_AT[0], PICTURE_AT[1],
                                                      TOLERANCE, '%s\'s picture (%s, %s)' % (level, name, shot),
                                                      interior=False)
            failures += found
    return failures


STATES = ['start', 'mainmenu', 'levels', 'mainmenu', 'briefing', 'loading', 'ingame', 'cutscenepaused', 'ingame',
          'victory', 'mainmenu', 'levels', 'levelbriefing', 'levelloading', 'ingame']
ARENA_ENDED = re.compile(r'^level levels/arena/arena\.bin: \d+ ticks, ', re.M)


def main(game, rescc, content):
    with tempfile.TemporaryDirectory() as work:
        failures, log = driver_checks.played(game, content, script(work), work, FRAMES)
        states = driver_checks.logged_states(log)
        if states != STATES:
            failures.append('the states were %s, expected %s' % (states, STATES))
        ended = ARENA_ENDED.search(log)
        second = [m.start() for m in re.finditer(r'state levels$', log, re.M)][1:]
        if not ended or not second or ended.start() > second[0]:
            failures.append('the arena did not end before the second visit of the Levels screen')
        if not re.search(r'level loaded village$', log, re.M):
            failures.append('"Play level" did not load the village')
        failures += picture_checks(work)
        decompiled = driver_checks.decompile_settings(rescc, work)
        failures += driver_checks.settings_failures(rescc, work, {'last_level': 0.0, 'max_level_played': 1.0},
                                                    decompiled)
        won = re.search(r'\.stat_level_time_arena ([0-9.]+)\s', decompiled[0])
        if not won or float(won.group(1)) <= 0:
            failures.append('settings.dat holds no win time of the arena')
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
