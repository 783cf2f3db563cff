#!/usr/bin/env python3
"""The developer keys in the arena, through the driver, headless, fixed seed,
frame clock: fixtures/campaign_start.txt starts the campaign, then the keys
of the player input, each pressed and released:

- 64 switches the drawing of the visibility checks on: the soldier's sight
  lines to the player appear, green or red, where the picture before had
  none of those colours;
- 30 enters the debug mode: the "Debug Mode" label at the top left, and a
  white tap target round each entity in view;
- 59 steps the map display: first the physics world (the ground's faces
  fill much of the picture in green), then the logic world (the physics
  world's drawing gone, the tap target round the soldier drawn), then none.

A second run, the same to the logic map's picture, then taps the middle of
the soldier's target, which the first run found in that picture: the tap
selects the soldier for its AI's debug display and the game leaves the
debug mode, so the label and the tap targets go. Both runs end normally,
their logs hold the soldier's way to its cover ("state shoot"), and the
picture after the last step of the map display is the arena without the
debug drawing.

The player input and the AI draw at their tick, 30 times a second, and the
engine's debug drawing lasts one frame: at 60 frames a second every other
frame shows it. Each picture is therefore two shots of successive frames,
and a point shows what either frame shows.

Usage: debug-keys-test.py GAME CONTENT_DIR
"""
import os
import tempfile

import driver_checks
import mp_match

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
START = os.path.abspath(os.path.join(FIXTURES, 'campaign_start.txt'))
FRAMES = 500
WHITE = (255, 255, 255)
# The "Debug Mode" label's box and the part of the picture below the HUD's
# top row, where the tap targets are looked for.
LABEL = (10, 35, 200, 65)
BELOW_TOP = 70


def keys(at, code):
    return ['%d key down %d' % (at, code), '%d key up %d' % (at + 50, code)]


def script(work, tap=None):
    """The run's input script, its shots written into `work`; with `tap`
    (x, y), the tap after the logic map's picture and the shot after it."""
    def shot(at, name):
        return ['%d shot %s' % (at + 17 * i, os.path.join(work, '%s.%d.ppm' % (name, i))) for i in (0, 1)]
    lines = ['0 play ' + START] + shot(4000, 'normal') + keys(4100, 64) + shot(4700, 'sight')
    lines += keys(4800, 30) + shot(5200, 'debug') + keys(5300, 59) + shot(5600, 'physics')
    lines += keys(5700, 59) + shot(6000, 'logic')
    if tap is not None:
        lines += ['6050 touch down %d %d' % tap, '6100 touch up %d %d' % tap] + shot(6300, 'selected')
    lines += keys(6400, 59) + shot(6700, 'off') + ['6800 quit']
    path = os.path.join(work, 'script.txt')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return path


class Picture:
    """The two landscape shots of successive frames of one picture."""

    def __init__(self, work, name):
        frames = [driver_checks.landscape(mp_match.read_ppm(os.path.join(work, '%s.%d.ppm' % (name, i))))
                  for i in (0, 1)]
        self.width, self.height = frames[0][0], frames[0][1]
        self.frames = [frame[2] for frame in frames]

    def shows(self, x, y, test):
        """Whether either frame's colour at (x, y) passes `test`."""
        return any(test(tuple(pixel(x, y))) for pixel in self.frames)


def pixels(shot, box, test):
    """The points of `box` (left, top, right, bottom) where `shot` shows a
    colour passing `test`."""
    return [(x, y) for y in range(box[1], box[3]) for x in range(box[0], box[2]) if shot.shows(x, y, test)]


def is_white(colour):
    return colour == WHITE


def new_white(shot, before, box):
    """The points of `box` white in `shot` and in neither frame of `before`."""
    return [p for p in pixels(shot, box, is_white) if not before.shows(p[0], p[1], is_white)]


def play(game, content, work, tap=None):
    code, output, log = driver_checks.play(game, content, script(work, tap), work, FRAMES)
    failures = []
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output[-2000:]))
    if 'enemy_soldier1: state shoot' not in log:
        failures.append('the soldier never reached its cover and shot')
    return failures, log


def sight_colour(c):
    return (c[1] > 180 and c[0] < 90 and c[2] < 90) or (c[0] > 180 and c[1] < 90 and c[2] < 90)


def main(game, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        found, log = play(game, content, work)
        failures += found
        if failures:
            return driver_checks.report(failures, log)
        shots = {n: Picture(work, n) for n in ('normal', 'sight', 'debug', 'physics', 'logic', 'off')}
        width, height = shots['normal'].width, shots['normal'].height
        whole = (0, 0, width, height)
        below = (0, BELOW_TOP, width, height)
        sight = [p for p in pixels(shots['sight'], whole, sight_colour) if not shots['normal'].shows(p[0], p[1], sight_colour)]
        if len(sight) < 5:
            failures.append('key 64 drew no sight lines: %d new green or red points' % len(sight))
        label = new_white(shots['debug'], shots['sight'], LABEL)
        if len(label) < 20:
            failures.append('key 30 showed no "Debug Mode" label: %d new white points in %s' % (len(label), LABEL))
        green = pixels(shots['physics'], whole, lambda c: c == (0, 255, 0))
        if len(green) < width * height // 10:
            failures.append('the physics map draws the ground in green on %d points only' % len(green))
        if len(pixels(shots['logic'], whole, lambda c: c == (0, 255, 0))) > len(green) // 10:
            failures.append('the logic map still shows the physics world')
        target = new_white(shots['logic'], shots['normal'], below)
        if len(target) < 40:
            failures.append('no tap target round the soldier in the logic map: %d new white points' % len(target))
        off_green = len(pixels(shots['off'], whole, lambda c: c == (0, 255, 0)))
        if off_green > len(green) // 10:
            failures.append('the map display did not return to none: %d green points' % off_green)
        if len(new_white(shots['off'], shots['normal'], LABEL)) < 20:
            failures.append('the debug mode ended without a tap: no label in the last picture')
        if failures:
            return driver_checks.report(failures, log)

        xs, ys = [p[0] for p in target], [p[1] for p in target]
        tap = ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
        print('the soldier\'s tap target: x %d..%d, y %d..%d; tapped at %s' % (min(xs), max(xs), min(ys), max(ys),
                                                                            tap))
    with tempfile.TemporaryDirectory() as work:
        found, log = play(game, content, work, tap)
        failures += found
        if failures:
            return driver_checks.report(failures, log)
        selected = Picture(work, 'selected')
        if len(new_white(Picture(work, 'logic'), shots['normal'], below)) != len(target):
            failures.append('the second run differs from the first before the tap')
        left = [p for p in target if selected.shows(p[0], p[1], is_white)]
        if len(left) > len(target) // 4:
            failures.append('the tap target is still drawn after the tap: %d of its %d points' % (len(left),
                                                                                                len(target)))
        if len(new_white(selected, shots['normal'], LABEL)) > 5:
            failures.append('the tap did not leave the debug mode: the label is still drawn')
        if len(new_white(Picture(work, 'off'), shots['normal'], LABEL)) > 5:
            failures.append('the label came back after the tap')
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
