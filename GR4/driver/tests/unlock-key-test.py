#!/usr/bin/env python3
"""The developer key that opens every campaign level, through the driver,
headless, package, frame clock, seed 57: in the main menu of a fresh
campaign key 36 is pressed and released; on the Levels screen three taps
on the slider's right third step from the arena past the village and the
convoy to the fortress, whose picture (the content generator's) the slider
then shows, and "Play level" loads the fortress. "settings.dat" (decompiled
by vdl-rescc) holds "max_level_played" 99. Without the key the same taps
leave the arena chosen (the village is locked), which the campaign
progression's test shows.

Usage: unlock-key-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

progress = driver_checks.load_module('campaign_progress', 'campaign-progress-test.py')
golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

UNLOCK_KEY = 36
FORTRESS = 3
FRAMES = 900
# Points in the slider's right third, apart enough that no two taps are a
# double press.
NEXT_TAPS = ((380, 96), (400, 100), (380, 104))


def script(work):
    tap = driver_checks.tap
    lines = ['100 key down OK', '120 key up OK', '140 wait state MainMenu 600',
             '800 key down %d' % UNLOCK_KEY, '850 key up %d' % UNLOCK_KEY]
    lines += tap(1000, progress.LEVELS, 50) + ['1100 wait state Levels 600']
    at = 1800
    for i, point in enumerate(NEXT_TAPS):
        lines += tap(at, point, 51 + i)
        at += 1000
    lines += ['%d shot %s' % (at, os.path.join(work, 'fortress.ppm'))] + tap(at + 100, progress.PLAY, 60)
    lines += driver_checks.briefing_started(at + 200, 61) + ['%d wait 20000 level loaded fortress' % (at + 320),
                                                              '%d quit' % (at + 400)]
    path = os.path.join(work, 'unlock.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')
    return path


def main(game, rescc, content):
    with tempfile.TemporaryDirectory() as work:
        failures, log = driver_checks.played(game, content, script(work), work, FRAMES)
        if not re.search(r'level loaded fortress$', log, re.M):
            failures.append('"Play level" did not load the fortress')
        shot = os.path.join(work, 'fortress.ppm')
        if not os.path.exists(shot):
            failures.append('no shot of the Levels screen')
        else:
            found, _ = driver_checks.picture_failures(golden.read_ppm(shot), progress.LevelPicture(FORTRESS),
                                                      progress.PICTURE_AT[0], progress.PICTURE_AT[1],
                                                      progress.TOLERANCE, 'the fortress\'s picture', interior=False)
            failures += found
        failures += driver_checks.settings_failures(rescc, work, {'max_level_played': 99.0})
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
