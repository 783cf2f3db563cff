#!/usr/bin/env python3
"""The French main menu's row of small captions (Niveaux, Scores, Stats,
À propos, Crédits) stands on one baseline: the lowest ink row of each
caption's last letter (none of them descends) is the same, "À propos"'s
accented capital notwithstanding. Through the driver, headless, package,
frame clock: French chosen on the Options screen, the main menu's shot.

Usage: menu-captions-test.py GAME CONTENT_DIR
"""
import os
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

# The captions' boxes (content/iphone/gui/ui/main.txt) and their colour.
CAPTIONS = {'levels': (16, 222, 84, 18), 'scores': (107, 222, 84, 18), 'stats': (198, 222, 84, 18),
            'about': (289, 222, 84, 18), 'credits': (380, 222, 84, 18)}
INK = (230, 230, 220)
TOLERANCE = 40
FRAMES = 400


def last_letter_bottom(frame, box):
    """The lowest row of ink in the caption's last four inked columns."""
    _, _, pixel = driver_checks.landscape(frame)
    left, top, width, height = box
    rows = range(top - 4, top + height + 4)
    ink = lambda x, y: max(abs(a - b) for a, b in zip(pixel(x, y), INK)) < TOLERANCE
    columns = [x for x in range(left, left + width) if any(ink(x, y) for y in rows)]
    return max((y for x in columns[-4:] for y in rows if ink(x, y)), default=None)


def main(game, content):
    with tempfile.TemporaryDirectory() as work:
        shot = os.path.join(work, 'main_fr.ppm')
        script = os.path.join(work, 'french.txt')
        with open(script, 'w') as out:
            out.write('100 key down OK\n120 key up OK\n300 wait state MainMenu 600\n900 touch down 392 180\n'
                      '950 touch up 392 180\n970 wait state OptionsPopup 600\n1300 touch down 388 61\n'
                      '1350 touch up 388 61\n2000 key down ESC\n2020 key up ESC\n2040 wait state MainMenu 600\n'
                      '2600 shot %s\n2700 quit\n' % shot)
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        if code != 0 or not os.path.exists(shot):
            return driver_checks.report(['vdl-game exited with %d: %s' % (code, output)], log)
        frame = golden.read_ppm(shot)
        bottoms = {name: last_letter_bottom(frame, box) for name, box in CAPTIONS.items()}
        if None in bottoms.values() or len(set(bottoms.values())) != 1:
            return driver_checks.report(['the French captions do not share their baseline: %s' % bottoms], log)
        print('the French captions stand on row %d' % bottoms['about'])
    return 0


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
