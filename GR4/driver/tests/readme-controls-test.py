#!/usr/bin/env python3
"""README's "How to play" table holds where the touch controls are: on the
phone and on the tablet (the `iPad` bundle key, the default
`controls_at_bottom`), a drag from the movement stick's centre it gives, by
its radius up, walks the player north, and a tap on the middle of the
crouch box it gives crouches him. Through the driver, headless, package,
frame clock, seed 57, the arena after its intro (skipped with ESC).

Usage: readme-controls-test.py GAME CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'README.md')
DEVICES = {'phone': 1, 'tablet': 2}
FRAMES = 500
# The walk: a second at full speed (6 m/s) goes at least this far.
LEAST_WALK = 3.0


def table_row(text, start):
    """The phone's and the tablet's cells of the table row whose first cell
    starts with `start`."""
    for line in text.splitlines():
        cells = [cell.strip() for cell in line.strip().strip('|').split('|')]
        if len(cells) == 3 and cells[0].startswith(start):
            return cells[1], cells[2]
    raise ValueError('README has no row "%s"' % start)


def numbers(cell):
    return [int(n) for n in re.findall(r'-?\d+', cell)]


def script(stick, crouch):
    (cx, cy, radius), (bx, by, bw, bh) = stick[:3], crouch[:4]
    return ''.join(line + '\n' for line in [
        '100 key down OK', '120 key up OK', '300 key down OK', '320 key up OK', '500 key down OK', '520 key up OK',
        '1900 key down ESC', '1920 key up ESC', '1960 wait state CutscenePaused 120', '2000 key down ESC',
        '2020 key up ESC', '2060 wait state InGame 120',
        '2500 touch down %d %d 1' % (cx, cy), '2525 touch move %d %d 1' % (cx, cy - radius),
        '3525 touch up %d %d 1' % (cx, cy - radius),
        '4500 touch down %d %d 2' % (bx + bw // 2, by + bh // 2), '4550 touch up %d %d 2' % (bx + bw // 2, by + bh // 2),
        '6500 quit'])


def main(game, content):
    with open(README) as f:
        text = f.read()
    stick, crouch = table_row(text, 'movement stick'), table_row(text, 'crouch')
    failures, logs = [], []
    with tempfile.TemporaryDirectory() as top:
        for device, column in DEVICES.items():
            work = os.path.join(top, device)
            os.makedirs(work)
            if device == 'tablet':
                driver_checks.ipad_bundle(work)
            path = os.path.join(work, 'controls.txt')
            with open(path, 'w') as out:
                out.write(script(numbers(stick[column - 1]), numbers(crouch[column - 1])))
            code, output, log = driver_checks.play(game, content, path, work, FRAMES, device=device)
            logs.append(log)
            seconds = driver_checks.player_seconds(log)
            if code != 0 or len(seconds) < 3:
                failures.append('%s: vdl-game exited with %d after %d player seconds: %s' %
                                (device, code, len(seconds), output))
                continue
            walked = max(line['y'] for line in seconds) - seconds[0]['y']
            if walked < LEAST_WALK:
                failures.append('%s: a drag from README\'s stick centre %s walked the player %.2f m' %
                                (device, stick[column - 1], walked))
            if seconds[-1]['stance'] == 'standing':
                failures.append('%s: a tap on README\'s crouch box %s did not crouch the player: %s' %
                                (device, crouch[column - 1], seconds[-1]['line']))
            if not failures:
                print('%s: README\'s stick walked %.1f m, its crouch box crouched' % (device, walked))
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
