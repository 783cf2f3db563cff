#!/usr/bin/env python3
"""A package whose campaign level file is damaged (its bytes replaced by
text that is no resource, packed whole by vdl-pak, so the start's package
check passes): the player starts the campaign, the loading screen shows,
and within 5 s (300 frames) the game is back in the main menu, has logged
why the level did not load and shows the error display's message
("LEVEL_LOAD_FAILED"), which the shot holds in its bottom band.

Usage: level-load-failure-test.py GAME PAK CONTENT_STAGE
"""
import os
import re
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'level_load_failure.txt')
LEVEL = os.path.join('iphone', 'levels', 'arena', 'arena.bin')
LIMIT_FRAMES = 300

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')


def main(argv):
    game, pak, stage = argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        content = driver_checks.repacked_content(
            pak, stage, work, {LEVEL: b'this is no level: the file was damaged on its way\n' * 8})
        run = subprocess.run([game, '--frames', '200', '--content', content, '--write', work, '--input', SCRIPT],
                             cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        output = run.stdout.decode(errors='replace')
        with open(os.path.join(work, 'vdl_log.txt'), errors='replace') as f:
            log = f.read()
        if run.returncode != 0:
            print(output + log)
            print('FAIL: vdl-game exited with %d' % run.returncode)
            return 1
        frames = {}
        for frame, state in re.findall(r'GR4: frame (\d+): state (\w+)', log):
            frames.setdefault(state, []).append(int(frame))
        loading = frames.get('loading', [])
        back = [f for f in frames.get('mainmenu', []) if loading and f > loading[0]]
        if not loading:
            failures.append('the loading screen never showed')
        elif not back:
            failures.append('the game never came back to the main menu after the loading screen')
        elif back[0] - loading[0] > LIMIT_FRAMES:
            failures.append('back in the main menu %d frames after loading began, more than %d'
                            % (back[0] - loading[0], LIMIT_FRAMES))
        if 'the level cannot be loaded: levels/arena/arena.bin is missing or damaged' not in log:
            failures.append('the log does not say why the level did not load')
        if 'system error: level_load_failed' not in log.lower():
            failures.append('the error display was not asked to show LEVEL_LOAD_FAILED')
        if 'state ingame' in log:
            failures.append('the damaged level was entered')
        width, height, pixels = golden.read_ppm(os.path.join(work, 'failed.ppm'))
        # The message rises into the bottom 40 rows of the landscape screen:
        # bright text pixels there (the backdrop's floor is darker).
        bright = 0
        for y in range(width - 40, width):
            for x in range(height):
                i = 3 * (x * width + (width - 1 - y))
                if min(pixels[i:i + 3]) > 230:
                    bright += 1
        if bright < 30:
            failures.append('the shot shows no message in its bottom band (%d bright pixels)' % bright)
    for failure in failures:
        print('FAIL: ' + failure)
    if failures:
        print(log)
        return 1
    print('1 passed, 0 failed')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
