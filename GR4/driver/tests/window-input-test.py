#!/usr/bin/env python3
"""The same --input script played headless and in a window under a virtual X
server reaches the same states at the same frames: both backends run engine
time on the frame clock with a script. The script is the phone's front-end
tour (fixtures/tour_phone.txt) without its shot lines, its first 25 s (the
runs' 1500 frames; a line left unplayed would fail the run as cut short).
The window run must also tell a missing
sound card in at most one line of its own, without the sound library's
noise. Exits 77 (skipped) without xvfb-run.

Usage: window-input-test.py GAME CONTENT_DIR
"""
import os
import re
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCENARIO = os.path.join(FIXTURES, 'tour_phone.txt')
FRAMES = 1500
# The lines at or after the runs' last frame's time are left out.
CUT_MS = FRAMES * 1000 // 60


def states(log):
    return [(int(frame), state.lower()) for frame, state in re.findall(r'frame (\d+): state (\S+)', log)]


def main(argv):
    game, content = (os.path.abspath(path) for path in argv[1:3])
    if not driver_checks.have_window_system():
        print('SKIP: no xvfb-run here (scripts/deps.sh installs xvfb): the window backend is not compared')
        return 77
    with tempfile.TemporaryDirectory() as top:
        script = os.path.join(top, 'script.txt')
        with open(SCENARIO) as source, open(script, 'w') as out:
            for line in source:
                at = re.match(r'\s*(\d+(?:\.\d*)?)\s+(\S+)', line)
                if at and (at.group(2) == 'shot' or float(at.group(1)) >= CUT_MS):
                    continue
                out.write(line)
        headless_dir = os.path.join(top, 'headless')
        window_dir = os.path.join(top, 'window')
        code, err, headless_log = driver_checks.play(game, content, script, headless_dir, FRAMES)
        if code != 0:
            print(err + headless_log)
            print('FAIL: the headless run exited with %d' % code)
            return 1
        code, err, window_log = driver_checks.play(game, content, script, window_dir, FRAMES, window=True)
        if code != 0:
            print(err + window_log)
            print('FAIL: the window run exited with %d' % code)
            return 1
        failures = []
        want, got = states(headless_log), states(window_log)
        if len(want) < 5:
            failures.append('the headless run walked too few states: %s' % want)
        if got != want:
            failures.append('window states %s\n      headless states %s' % (got, want))
        if 'ALSA lib' in err:
            failures.append('the sound library\'s noise reached standard error:\n' + err)
        sound_lines = [line for line in err.splitlines() if 'sound' in line.lower()]
        if len(sound_lines) > 1:
            failures.append('more than one line about the sound output:\n' + '\n'.join(sound_lines))
    for failure in failures:
        print('FAIL: ' + failure)
    if failures:
        return 1
    print('window and headless runs reached %d states at the same frames' % len(want))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
