#!/usr/bin/env python3
"""The campaign's last level won and left through the driver, headless,
package, frame clock, seed 57, by touches and keys alone: the arena's
mission played to its victory (fixtures/demo_mission_touch.txt), then the
Victory pop-up's Continue tapped (the arena is the campaign's only level).
The log passes Victory, then the end credits (EndCredits), which roll by and
lead back to the main menu; the arena ended before the credits came, and
"settings.dat" (decompiled by vdl-rescc) keeps the campaign at its last
level ("last_level" 0). Three and four seconds into the credits the
pictures show their white text in the credits' column, higher in the later
one (they roll up), and nothing of the level's HUD: the pause button is not
at its place.

Usage: end-of-game-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
MISSION = os.path.join(HERE, 'fixtures', 'demo_mission_touch.txt')
FRAMES = 3700
# The Victory pop-up's Continue button (content/iphone/gui/ui/victory.txt).
CONTINUE = (240, 258)
# The credits' shots, this long after EndCredits is entered.
SHOT_DELAYS_MS = (3000, 4000)
# The credits' column (content/iphone/gui/ui/credits.txt) above the skip
# caption, landscape (left, top, right, bottom): at least MIN_TEXT_PIXELS
# of its pixels are white text (each channel at least TEXT_LEVEL), and their
# mean height rises by at least MIN_ROLL pixels from one shot to the next.
CREDITS_COLUMN = (40, 0, 439, 289)
TEXT_LEVEL = 200
MIN_TEXT_PIXELS = 150
MIN_ROLL = 10
TOLERANCE = 4
ENDED = re.compile(r'^level levels/arena/arena\.bin: \d+ ticks, ', re.M)

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
hud = driver_checks.load_module('contentgen_hud', os.path.join('..', '..', 'tools', 'contentgen', 'subjects', 'hud.py'))


def script(work):
    """The touch mission with, after its last line, a wait for the Victory
    state, the tap on Continue, a wait for the end credits and their shots."""
    with open(MISSION) as f:
        text = f.read()
    at = driver_checks.script_end(text) + 40
    path = os.path.join(work, 'end_of_game.txt')
    with open(path, 'w') as out:
        out.write(text.rstrip('\n') + '\n' + '\n'.join([
            '%d wait state Victory %d' % (at, FRAMES),
            '%d touch down %d %d 40' % ((at + 1000,) + CONTINUE),
            '%d touch up %d %d 40' % ((at + 1050,) + CONTINUE),
            '%d wait state EndCredits 60' % (at + 1100)] +
            ['%d shot %s' % (at + 1100 + delay, os.path.join(work, 'credits_%d.ppm' % delay))
             for delay in SHOT_DELAYS_MS]) + '\n')
    return path


def text_rows(frame):
    """The heights of the credits' column's white pixels."""
    _, _, pixel = driver_checks.landscape(frame)
    left, top, right, bottom = CREDITS_COLUMN
    return [y for y in range(top, bottom + 1) for x in range(left, right + 1) if min(pixel(x, y)) >= TEXT_LEVEL]


def credits_failures(work):
    """The credits' text in both shots, rolled up between them; no pause
    button over them."""
    failures, heights = [], []
    pause = hud.pictures()['button_pause']
    for delay in SHOT_DELAYS_MS:
        path = os.path.join(work, 'credits_%d.ppm' % delay)
        if not os.path.exists(path):
            return ['no shot of the end credits %d ms in' % delay]
        frame = golden.read_ppm(path)
        rows = text_rows(frame)
        if len(rows) < MIN_TEXT_PIXELS:
            failures.append('%d ms into the end credits %d white pixels in their column: no text' %
                            (delay, len(rows)))
        heights.append(sum(rows) / max(len(rows), 1))
        drawn, _ = driver_checks.picture_failures(frame, pause, *hud.RIGHT['Pause'], TOLERANCE, 'the pause button')
        if not drawn:
            failures.append('%d ms into the end credits the HUD\'s pause button is still drawn' % delay)
    if not failures and heights[0] - heights[1] < MIN_ROLL:
        failures.append('the end credits\' text stood at %.0f, then %.0f: it did not roll up' % tuple(heights))
    return failures


def main(game, rescc, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, script(work), work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        states = driver_checks.logged_states(log)
        if states[-3:] != ['victory', 'endcredits', 'mainmenu']:
            failures.append('the states ended %s, expected Victory, EndCredits, MainMenu' % states[-4:])
        credits = log.find('state endcredits')
        ended = ENDED.search(log)
        if credits < 0 or not ended or ended.start() > credits:
            failures.append('the arena did not end before the end credits came')
        failures += credits_failures(work)
        failures += driver_checks.settings_failures(rescc, work, {'last_level': 0.0})
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
