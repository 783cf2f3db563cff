#!/usr/bin/env python3
"""The convoy's tank stopped over the soldier it has run over, by touches
alone through the driver, headless, package, frame clock, seed 57: the
convoy's touch script (fixtures/mission_convoy_touch.txt) from the main menu
with the stick let go just before the tank reaches the soldier on the road
beyond the gate (STICK_LET_GO), so that it rolls over him and stops with its
hull over his body and the rifle he drops, where the script as written
drives on past them; the run ends a few seconds after the minefield's scene
has set the player down. The soldier dies under the ram; the tank stands
still with his body's place under its hull; from the ram to the player
getting out, every vehicle line has the tank at the height of its first
line, its hull standing on the road under it (its template's half height
above the floor), and every player line aboard has the player at the tank's
height. The shot while the tank stands over the body is no flat picture.

Usage: tank-runover-test.py GAME RESCC CONTENT_DIR SOURCE_CONTENT_DIR
"""
import math
import os
import re
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
mission = driver_checks.load_module('mission_touch', 'mission-touch-test.py')
LEVEL = driver_checks.load_module('tank_level_demo', '../../../vdl/tools/contentgen/subjects/level_demo.py')
SCRIPT = os.path.join(driver_checks.FIXTURES, 'mission_convoy_touch.txt')
# The stick's release on the drive at the soldier, as the script has it,
# and earlier, so that the tank stops over him.
STICK_RELEASE = '34500 touch up 64 196 14\n'
STICK_LET_GO = '33200 touch up 64 196 14\n'
# The run's end: past the minefield's scene, which sets the player down.
QUIT_AT = 40000
# The tank standing over the body.
SHOT = {35500: 'over_body.ppm'}
FRAMES = 60 * 60
HULL_HALF_WIDTH, HULL_HALF_LENGTH, HULL_HALF_HEIGHT = (
    float(re.search(r'\.%s ([\d.]+)' % key, LEVEL.TANK_GEOMETRY).group(1)) for key in ('width', 'long', 'height'))
CORPSE = re.compile(r'^%s: state corpse at tick (\d+), at \((-?[\d.]+), (-?[\d.]+)\)$' % mission.convoy.ROADBLOCK[0],
                    re.M)
DISMOUNT = re.compile(r'^script: action dismount completed at tick (\d+)$', re.M)
VEHICLE = re.compile(r'^vehicle tank at second (\d+): position \((-?[\d.]+), (-?[\d.]+), (-?[\d.]+)\) heading '
                     r'-?[\d.]+ speed (-?[\d.]+) hull \((-?[\d.]+), (-?[\d.]+), (-?[\d.]+)\)$', re.M)
# How far the tank and its rider may stray from their heights (m).
LEVEL_WITHIN = 0.01


def stop_failures(log):
    """The tank stops with the body under its hull and stands at its height,
    its rider with it, from the ram until he gets out."""
    failures = mission.run_over_failures(log)
    corpse, dismount = CORPSE.search(log), DISMOUNT.search(log)
    if failures or not corpse or not dismount:
        return failures + ([] if dismount else ['the player was never set down'])
    body = (float(corpse.group(2)), float(corpse.group(3)))
    ram = int(mission.TOUCH_SHOT.search(log).group(1))
    last = int(dismount.group(1)) // mission.TICKS_PER_SECOND
    vehicles = [m for m in VEHICLE.finditer(log) if ram // mission.TICKS_PER_SECOND <= int(m.group(1)) <= last]
    if len(vehicles) < 3:
        return ['%d vehicle lines from the ram to the exit, expected one a second' % len(vehicles)]
    height = float(vehicles[0].group(4))
    for m in vehicles:
        z, hull = float(m.group(4)), tuple(float(m.group(i)) for i in (6, 7, 8))
        if abs(z - height) > LEVEL_WITHIN or abs(hull[2] - HULL_HALF_HEIGHT) > LEVEL_WITHIN or \
                math.hypot(hull[0] - float(m.group(2)), hull[1] - float(m.group(3))) > 0.2:
            failures.append('the tank does not stand on the road: %s' % m.group(0))
    stopped = vehicles[-1]
    hull = (float(stopped.group(6)), float(stopped.group(7)))
    if float(stopped.group(5)) != 0.0 or abs(body[0] - hull[0]) > HULL_HALF_WIDTH or \
            abs(body[1] - hull[1]) > HULL_HALF_LENGTH:
        failures.append('the tank did not stop over the body at %s: %s' % (body, stopped.group(0)))
    aboard = [p for p in driver_checks.player_seconds(log) if int(vehicles[0].group(1)) <= p['second'] <= last]
    if any(abs(p['z'] - height) > LEVEL_WITHIN for p in aboard):
        failures.append('the rider leaves the tank\'s height: %s' % [p['line'] for p in aboard])
    return failures


def main(game, rescc, content, source):
    failures = []
    index, _ = mission.level_index(source, 'convoy')
    with open(SCRIPT) as f:
        text = f.read()
    if text.count(STICK_RELEASE) != 1:
        return driver_checks.report(['%s no longer lets the stick go as "%s"' % (SCRIPT, STICK_RELEASE.strip())], '')
    kept = [line for line in text.replace(STICK_RELEASE, STICK_LET_GO).splitlines()
            if line.strip() and not line.startswith('#') and int(line.split()[0]) < QUIT_AT]
    with tempfile.TemporaryDirectory() as work:
        if not driver_checks.campaign_at(game, content, rescc, work, index):
            return driver_checks.report(['the campaign could not be put at the convoy'], '')
        edited = os.path.join(work, 'edited.txt')
        with open(edited, 'w') as out:
            out.write('\n'.join(kept) + '\n%d quit\n' % QUIT_AT)
        script, shots = driver_checks.script_with_shots_at(edited, work, SHOT)
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output[-2000:]))
        failures += stop_failures(log)
        for name, path in shots.items():
            if not os.path.exists(path):
                failures.append('no shot %s' % name)
                continue
            pixels = golden.read_ppm(path)[2]
            if len({bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}) < mission.MIN_COLOURS:
                failures.append('%s is a flat picture' % name)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 4)
