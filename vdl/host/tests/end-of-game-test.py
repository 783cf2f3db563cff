#!/usr/bin/env python3
"""The campaign's last level won and left through the driver, headless,
package, frame clock, seed 57, by touches and keys alone: the arena's
mission played to its victory (fixtures/demo_mission_touch.txt), then the
Victory pop-up's Continue tapped (the arena is the campaign's only level).
The log passes Victory, then the end credits (EndCredits), which roll by and
lead back to the main menu; the arena ended before the credits came, and
"settings.dat" (decompiled by vdl-rescc) keeps the campaign at its last
level ("last_level" 0). Three seconds into the credits the picture is the
credits screen over the driver's test scene, as fixtures/menu_frames.py
composes it (nothing of the level or its HUD stays), with the credits' text
showing.

Usage: end-of-game-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
MISSION = os.path.join(HERE, 'fixtures', 'demo_mission_touch.txt')
RASTERISER = os.path.join(HERE, 'fixtures', 'menu_frames.py')
FRAMES = 3000
# The Victory pop-up's Continue button (content/iphone/gui/ui/victory.txt).
CONTINUE = (240, 258)
# The credits' shot, this long after EndCredits is entered.
SHOT_DELAY_MS = 3000
# Pixels of the credits' column that differ from the composed picture (which
# leaves the text out): the credits' text shows.
MIN_TEXT_PIXELS = 400
STATE = re.compile(r'^GR4: frame (\d+): state (\w+)$', re.M)
ENDED = re.compile(r'^level levels/arena/arena\.bin: \d+ ticks, ', re.M)

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
menu_frames = driver_checks.load_module('menu_frames', os.path.join('fixtures', 'menu_frames.py'))


def script(work):
    """The touch mission with, after its last line, a wait for the Victory
    state, the tap on Continue, a wait for the end credits and their shot."""
    with open(MISSION) as f:
        text = f.read()
    times = [int(line.split()[0]) for line in text.splitlines() if line.strip() and not line.startswith('#')]
    at = max(times) + 40
    path = os.path.join(work, 'end_of_game.txt')
    with open(path, 'w') as out:
        out.write(text.rstrip('\n') + '\n' + '\n'.join([
            '%d wait state Victory %d' % (at, FRAMES),
            '%d touch down %d %d 40' % ((at + 1000,) + CONTINUE),
            '%d touch up %d %d 40' % ((at + 1050,) + CONTINUE),
            '%d wait state EndCredits 60' % (at + 1100),
            '%d shot %s' % (at + 1100 + SHOT_DELAY_MS, os.path.join(work, 'credits.ppm'))]) + '\n')
    return path


def credits_failures(work, log):
    """The credits' shot against the composed credits screen over the test
    scene, at the frame it was taken."""
    shot = os.path.join(work, 'credits.ppm')
    entered = [int(frame) for frame, state in STATE.findall(log) if state.lower() == 'endcredits']
    if not os.path.exists(shot) or not entered:
        return ['no shot of the end credits']
    frames = entered[0] + SHOT_DELAY_MS * 60 // 1000
    want = os.path.join(work, 'credits-golden.ppm')
    excluded = os.path.join(work, 'credits-excluded.txt')
    subprocess.run([sys.executable, RASTERISER, 'credits', str(frames), want, excluded], check=True, timeout=300)
    failures = []
    if not golden.compare('credits', shot, want, excluded):
        failures.append('the end credits differ from the credits screen over the test scene')
    width, _, got = golden.read_ppm(shot)
    _, _, composed = golden.read_ppm(want)
    _, left, top, right, bottom = menu_frames.CREDITS_TEXT[0]
    _, _, pixel = driver_checks.landscape((width, len(got) // (3 * width), got))
    _, _, pixel_want = driver_checks.landscape((width, len(got) // (3 * width), composed))
    text = sum(max(abs(a - b) for a, b in zip(pixel(x, y), pixel_want(x, y))) > golden.TOLERANCE
               for y in range(top, bottom + 1) for x in range(left, right + 1))
    if text < MIN_TEXT_PIXELS:
        failures.append('the end credits show no text (%d pixels of their column differ)' % text)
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
        failures += credits_failures(work, log)
        failures += driver_checks.settings_failures(rescc, work, {'last_level': 0.0})
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
