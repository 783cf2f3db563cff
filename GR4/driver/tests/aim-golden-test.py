#!/usr/bin/env python3
"""The player aiming at the arena's fighting ground through the driver,
headless, package, frame clock, seed 57, on Mesa (fixtures/aim_shot.txt):
the log's player lines show the player at its start, turned by the script's
drags onto the fighting ground and aiming over the second lines either side
of the shot; the shot matches the picture fixtures/aim_frame.py composes of
the arena and its fighting ground from that eye, within +-4 per channel on
99.5 % of its sure pixels (the HUD and the first-person view left out), on
enough of the fighting ground's pixels. The pictures composed without the
fighting ground, or turned 0.02 rad away, do not match.

Usage: aim-golden-test.py GAME CONTENT_DIR
"""
import os
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'aim_shot.txt')
COMPOSER = os.path.join(FIXTURES, 'aim_frame.py')
FRAMES = 720
# The aim button is held from 3.7 s to 5.3 s, the shot at 4.4 s: the second
# lines logged at about 4 s and 5 s.
AIMING_SECONDS = (2, 3)
# The fighting ground's pixels the composition must be sure of, at the least.
MIN_FIGHT_PIXELS = 4000

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
composer = driver_checks.load_module('aim_frame', os.path.join(FIXTURES, 'aim_frame.py'))
PIECES = ','.join(sorted(composer.FIGHT_GROUND))


def compose(work, name, *arguments):
    """(picture, excluded, fighting-ground pixels) composed into `work`, or None."""
    picture = os.path.join(work, name + '.ppm')
    excluded = os.path.join(work, name + '-excluded.txt')
    made = subprocess.run([sys.executable, COMPOSER, picture, excluded] + list(arguments),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    if made.returncode != 0:
        print('aim_frame.py failed: %s' % made.stdout.decode(errors='replace'))
        return None
    return picture, excluded, int(made.stdout.split()[-1])


def log_failures(log):
    seconds = {int(m.group(1)): m for m in driver_checks.PLAYER_LINE.finditer(log)}
    failures = []
    for second in AIMING_SECONDS:
        line = seconds.get(second)
        if line is None:
            failures.append('no player line for second %d' % second)
            continue
        x, y, yaw, life = float(line.group(2)), float(line.group(3)), float(line.group(5)), int(line.group(7))
        if (x, y) != (0.0, -6.0) or abs(yaw - composer.YAW) > 1e-3 or not line.group(9) or life != 100:
            failures.append('at second %d the player is not at its start, turned to %.3f, aiming and unhurt: %s'
                            % (second, composer.YAW, line.group(0)))
    return failures


def main(game, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        script, shot = driver_checks.script_with_shot(SCRIPT, work, 'aim.ppm')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        failures += log_failures(log)
        if not os.path.exists(shot):
            failures.append('no screenshot')
        else:
            aimed = compose(work, 'aim')
            bare = compose(work, 'bare', 'without', PIECES)
            turned = compose(work, 'turned', repr(composer.YAW + 0.02))
            if None in (aimed, bare, turned):
                failures.append('aim_frame.py failed')
            else:
                if aimed[2] < MIN_FIGHT_PIXELS:
                    failures.append('%d of the fighting ground\'s pixels compared, not %d or more'
                                    % (aimed[2], MIN_FIGHT_PIXELS))
                if not golden.compare('aiming at the fighting ground', shot, *aimed[:2]):
                    failures.append('the shot differs from the composed picture')
                if golden.compare('against the arena without its fighting ground', shot, *bare[:2]):
                    failures.append('the picture without the fighting ground matches too: its pieces are not seen')
                if golden.compare('against the view turned 0.02 rad', shot, *turned[:2]):
                    failures.append('the picture turned 0.02 rad away matches too: the test cannot tell the views '
                                    'apart')
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
