#!/usr/bin/env python3
"""The arena lost and retried through the driver, headless, package, frame
clock, seed 57, by touches alone (fixtures/retry_after_death.txt): the
player reaches checkpoint 1 in the gate and is shot dead there; the GameOver
pop-up's Retry restarts the level from that checkpoint. The log passes
GameOver, Restarting and InGame in that order, restores checkpoint 1 and
says again that a level holds the scene drawer; the player stands at the
checkpoint's place facing its direction (the content generator's pose of
the area "checkpoint_1": its rotation turns a body's forward, -y, to the
view's direction). Half a second and three seconds after the tap the
pictures show the level, not the clear colour, with the HUD over it: the
pause button where the HUD layout puts it, and at three seconds the rifle
of the rounds display where the HUD drew its weapon (the run's
--layout-log), each the content generator's picture. No debug order is
given.

Usage: retry-driver-test.py GAME CONTENT_DIR
"""
import math
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'retry_after_death.txt')
FRAMES = 2000
SHOTS = ('retry_0500.ppm', 'retry_3000.ppm')
CLEAR = bytes((51, 102, 204))
MAX_CLEAR_SHARE = 0.45
MIN_COLOURS = 100
TOLERANCE = 4
RESTORED = re.compile(r'^checkpoint (\d+) restored: ', re.M)
DRAWER = 'GR4: a level holds the scene drawer, the menu backdrop is hidden'

hud = driver_checks.load_module('contentgen_hud', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'hud.py'))
level = driver_checks.load_module('contentgen_level_demo',
                                  os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'level_demo.py'))


def rotate(q, v):
    """The vector v turned by the unit quaternion q = (x, y, z, w)."""
    x, y, z, w = q
    u = (x, y, z)
    cross = lambda a, b: (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
    t = tuple(2.0 * c for c in cross(u, v))
    return tuple(v[i] + w * t[i] + cross(u, t)[i] for i in range(3))


def checkpoint_pose():
    """Checkpoint 1's place (x, y) and the view yaw it gives: its area's
    centre, and atan2 of the area's rotation applied to a body's forward."""
    centre = next(p for name, p, _ in level.OBJECTIVE_AREAS if name == 'checkpoint_1')
    forward = rotate(level.AREA_ROTATIONS.get('checkpoint_1', (0.0, 0.0, 0.0, 1.0)), (0.0, -1.0, 0.0))
    return centre[:2], math.atan2(forward[0], forward[1])


def log_failures(log):
    failures = driver_checks.retry_failures(log)
    if failures:
        return failures
    restart = log.index('state restarting')
    after = log[restart:]
    restored = [int(c) for c in RESTORED.findall(after)]
    if restored != [1]:
        failures.append('the restart restored checkpoints %s, expected checkpoint 1 once' % restored)
    # The restart's level takes the drawer in the frame the Restarting state
    # opens, before the state's line.
    if DRAWER not in log[log.index('state gameover'):]:
        failures.append('after the game over the log does not say again that a level holds the scene drawer')
    seconds = driver_checks.player_seconds(after)
    (x, y), yaw = checkpoint_pose()
    if not seconds:
        return failures + ['no player line after the restart']
    first = seconds[0]
    turn = abs(math.remainder(first['yaw'] - yaw, 2.0 * math.pi))
    if abs(first['x'] - x) > 0.01 or abs(first['y'] - y) > 0.01 or turn > 1e-3:
        failures.append('after the restart the player is not at checkpoint 1 (%.2f, %.2f) facing its yaw %.3f: %s' %
                        (x, y, yaw, first['line']))
    return failures


def picture_failures(name, frame, weapon):
    width, height, pixel = driver_checks.landscape(frame)
    colours = [pixel(x, y) for y in range(height) for x in range(width)]
    clear = colours.count(CLEAR) / len(colours)
    distinct = len(set(colours))
    print('%s: %d x %d, %.3f clear colour, %d colours' % (name, width, height, clear, distinct))
    failures = []
    if clear > MAX_CLEAR_SHARE or distinct < MIN_COLOURS:
        failures.append('%s shows no level: %.1f %% clear colour, %d colours' % (name, 100 * clear, distinct))
    pictures = hud.pictures()
    found, _ = driver_checks.picture_failures(frame, pictures['button_pause'], *hud.RIGHT['Pause'], TOLERANCE,
                                              '%s: the pause button' % name)
    failures += found
    if name == SHOTS[1]:
        # The rounds display's weapon picture, where the HUD draws its weapon.
        if weapon is None:
            return failures + ['%s: the HUD drew no rounds display' % name]
        failures += driver_checks.picture_failures_in(frame, pictures['ammo_rifle'], weapon, TOLERANCE,
                                                      '%s: the rounds display\'s rifle' % name)
    return failures


def main(game, content):
    golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
    with tempfile.TemporaryDirectory() as work:
        script, shots = driver_checks.script_with_shots(SCRIPT, work, SHOTS)
        layout = os.path.join(work, 'layout.txt')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES, options=['--layout-log', layout])
        frames = {name: golden.read_ppm(path) for name, path in shots.items() if os.path.exists(path)}
        # Where the HUD drew its rounds display's weapon in the game.
        weapon = driver_checks.element_box(layout, 'weapon_icon') if os.path.exists(layout) else None
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    orders = [line for line in open(SCRIPT) if line.split()[1:2] == ['entity']]
    if orders:
        failures.append('the script gives debug orders: %s' % orders)
    failures += log_failures(log)
    for name in SHOTS:
        if name not in frames:
            failures.append('%s was not written' % name)
        else:
            failures += picture_failures(name, frames[name], weapon)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
