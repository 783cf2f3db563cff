#!/usr/bin/env python3
"""The arena's win time on the Scores and Levels screens, through the
driver, headless, package, frame clock, seed 57, by touches and keys alone:
the arena's mission won from the title (fixtures/mission_arena_touch.txt),
the Victory pop-up's Continue, then the main menu's Scores and, back, its
Levels. The log's victory tick N (the script's "victory" queued at tick N)
over the logic rate of 30 ticks a second, as m:ss, is the text both screens
show in the arena's row: on Scores in the table's "Win time" column, black;
on Levels right of the arena's name, in the won level's yellow. Each text
is the text library's own rendering of it (the driver's --text-sprites, in
the widgets' font 0, right-aligned in the 110-unit column), found at whole
pixels in the row's box. The time at half the rate (N / 60) is checked not
to be found there, so that the search tells the two apart. The Scores
table shows every campaign level's row whole: each level's name, in the
text library's rendering, stands in the table's box, each below the one
before.

Usage: win-times-test.py GAME CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
MISSION = os.path.join(HERE, 'fixtures', 'mission_arena_touch.txt')
MISSION_START_MS = 300
TICKS_PER_SECOND = 30
FRAMES = 4000
# Taps in the 480 x 320 units (content/iphone/gui/ui/victory.txt, main.txt,
# scores.txt): Continue, the main menu's Scores and Levels, the screens' Back.
CONTINUE = (240, 258)
SCORES = (149, 231)
LEVELS = (58, 231)
BACK = (78, 34)
# The arena's row on each screen (left, top, width, height) and its text's
# colour: the best results table's second row, the progress list's first.
ROWS = {'scores': ((300, 76, 140, 20), (0, 0, 0)), 'levels': ((300, 146, 140, 22), (255, 204, 0))}
VICTORY = re.compile(r'^script: GUI action victory queued at tick (\d+)$', re.M)
# The Scores table's box and its level names, in order, black.
SCORES_TABLE = (40, 54, 160, 100)
LEVEL_NAMES = ['The Arena', 'The Village', 'The Convoy', 'The Fortress']


def script(work):
    with open(MISSION) as f:
        mission = f.read()
    lines = ['100 key down OK', '120 key up OK'] + driver_checks.script_from(mission, MISSION_START_MS, 300)
    at = driver_checks.script_end(mission) + 40
    lines += ['%d wait state Victory %d' % (at, FRAMES)] + driver_checks.tap(at + 1000, CONTINUE, 53)
    lines += ['%d wait state MainMenu 600' % (at + 1100)]
    # The achievement's notice leaves the screens first.
    at += 8000
    lines += driver_checks.tap(at, SCORES, 54) + ['%d wait state Scores 600' % (at + 100),
                                    '%d shot %s' % (at + 800, os.path.join(work, 'scores.ppm'))]
    lines += driver_checks.tap(at + 1000, BACK, 55) + ['%d wait state MainMenu 600' % (at + 1100)]
    lines += driver_checks.tap(at + 1500, LEVELS, 56) + ['%d wait state Levels 600' % (at + 1600),
                                           '%d shot %s' % (at + 2300, os.path.join(work, 'levels.ppm')),
                                           '%d quit' % (at + 2400)]
    path = os.path.join(work, 'script.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')
    return path


def shown(seconds):
    return '%d:%02d' % divmod(seconds, 60)


def main(game, content):
    golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
    with tempfile.TemporaryDirectory() as work:
        failures, log = driver_checks.played(game, content, script(work), work, FRAMES)
        victory = VICTORY.findall(log)
        if len(victory) != 1:
            return driver_checks.report(failures + ['%d victory lines in the log, not 1' % len(victory)], log)
        ticks = int(victory[0])
        want, half = shown(ticks // TICKS_PER_SECOND), shown(ticks // (2 * TICKS_PER_SECOND))
        print('victory at tick %d: %s' % (ticks, want))
        texts = {'want': want, 'half': half}
        texts.update({'level%d' % i: name for i, name in enumerate(LEVEL_NAMES)})
        made, output = driver_checks.text_sprites(game, content, work, [
            '%s 0 %s none %s' % (os.path.join(work, name + '.pam'), '160x30 left' if name.startswith('level') else
                                 '110x30 right', text) for name, text in texts.items()])
        if not made:
            return driver_checks.report(failures + ['no text sprites: ' + output], log)
        sprites = {name: driver_checks.read_text_sprite(os.path.join(work, name + '.pam')) for name in texts}
        for screen, (box, ink) in sorted(ROWS.items()):
            path = os.path.join(work, screen + '.ppm')
            if not os.path.exists(path):
                failures.append('%s: no screenshot' % screen)
                continue
            frame = golden.read_ppm(path)
            if driver_checks.text_shown(frame, sprites['want'], box, ink) is None:
                failures.append('%s: the arena\'s row does not show %s (%d ticks at %d a second)' %
                                (screen, want, ticks, TICKS_PER_SECOND))
            if half != want and driver_checks.text_shown(frame, sprites['half'], box, ink) is not None:
                failures.append('%s: the arena\'s row shows %s, half the time' % (screen, half))
            if screen == 'scores':
                tops = [driver_checks.text_shown(frame, sprites['level%d' % i], SCORES_TABLE, (0, 0, 0))
                        for i in range(len(LEVEL_NAMES))]
                for name, place in zip(LEVEL_NAMES, tops):
                    if place is None:
                        failures.append('scores: the table does not show "%s" whole' % name)
                found = [place[1] for place in tops if place is not None]
                if found != sorted(found) or len(set(found)) != len(found):
                    failures.append('scores: the level rows are not one below the other: %s' % tops)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
