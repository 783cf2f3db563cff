#!/usr/bin/env python3
"""The fortress lost after its last checkpoint and retried from it, through
the driver, headless, package, frame clock, seed 57, by touches alone: the
fortress's touch script (fixtures/mission_fortress_touch.txt) is played
from the main menu up to the mast's fall (its lines before SPLICE ms), then
fixtures/fortress_escape_lost.txt: the player lets the escape's countdown
run out and taps the GameOver pop-up's Retry.

The log must show the countdown's game over ("too_late" completed), the
states GameOver, Restarting and InGame in that order, checkpoint 3 restored
once, and the mission script fast-forwarded to it: every action the
mission lists before the checkpoint's completes in the restored level's
first tick (the vehicle, weapon, HUD, stage, setting and ally actions
among them; one on an enemy the restore removed may be cancelled instead),
then the checkpoint's own, and the first action after it
(the radio call) completes after that tick. The restored level holds none
of the enemies of the stages played before the checkpoint (no enemy
state is logged after the restore); the player stands at checkpoint 3's
pose and Corvin at his (the content generator's CHECKPOINT_POSES). The
picture three seconds after the tap shows the level with the HUD's pause
button in its place. No debug order is given.

Usage: fortress-retry-test.py GAME RESCC CONTENT_DIR SOURCE_CONTENT_DIR
"""
import math
import os
import re
import tempfile

import content_text
import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', '..', '..', 'vdl', 'host', 'tests', 'fixtures')
MISSION_SCRIPT = os.path.join(FIXTURES, 'mission_fortress_touch.txt')
LOST = os.path.join(FIXTURES, 'fortress_escape_lost.txt')
# The first line of the escape in the mission's script: the shell lobbed
# after the mast's fall.
SPLICE = 95600
FRAMES = 60 * 60 * 4
CHECKPOINT = 3
CHECKPOINT_ACTION = 'keep_taken'
SHOT = 'retry_keep.ppm'
MIN_COLOURS = 50
TOLERANCE = 4
COMPLETED = re.compile(r'^script: action (\w+) completed at tick (\d+)$', re.M)

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
hud = driver_checks.load_module('contentgen_hud', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'hud.py'))
fortress = driver_checks.load_module('contentgen_level_fortress',
                                     os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects',
                                                  'level_fortress.py'))


def script(work):
    """The mission's lines before SPLICE, then the lost escape's moved there."""
    lines = [line for line in driver_checks.script_from(open(MISSION_SCRIPT).read(), 0, 0)
             if int(line.split()[0]) < SPLICE]
    lines += driver_checks.script_from(open(LOST).read(), 0, SPLICE)
    path = os.path.join(work, 'script.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines).replace(' ' + SHOT, ' ' + os.path.join(work, SHOT)) + '\n')
    return path


def restore_failures(log, actions):
    failures = driver_checks.retry_failures(log)
    if failures:
        return failures
    before = log[:log.index('state gameover')]
    if not re.search(r'^script: action too_late completed', before, re.M):
        failures.append('the game was not lost to the escape\'s countdown')
    after = log[log.index('state restarting'):]
    restored = [int(n) for n in re.findall(r'^checkpoint (\d+) restored: ', after, re.M)]
    if restored != [CHECKPOINT]:
        failures.append('the restart restored checkpoints %s, expected %d once' % (restored, CHECKPOINT))
    done = [(name.lower(), int(tick)) for name, tick in COMPLETED.findall(after)]
    names = list(actions)
    stop = names.index(CHECKPOINT_ACTION)
    # An action on an enemy the restore removed may be cancelled instead.
    removed = {name for name, _, _ in fortress.ENEMIES}
    first_tick = [name for name, tick in done if tick == 1]
    expected = [a for a in names[:stop + 1] if a in first_tick or str(actions[a].get('entity', '')) not in removed]
    if first_tick != expected:
        missing = [a for a in expected if a not in first_tick]
        extra = [a for a in first_tick if a not in expected]
        failures.append('the restored script\'s first tick completed %d actions, expected the %d up to %s in order '
                        '(missing %s, besides %s)' % (len(first_tick), len(expected), CHECKPOINT_ACTION, missing,
                                                      extra))
    resumed = names[stop + 1]
    if not any(name == resumed and tick > 1 for name, tick in done):
        failures.append('%s, the first action after the checkpoint, did not complete after the restore' % resumed)
    enemies = re.findall(r'^(enemy_\w+|spawn_\w+): state ', after, re.M)
    if enemies:
        failures.append('enemies of the stages played came back with the restore: %s' % sorted(set(enemies)))
    pose = next(p for p in fortress.CHECKPOINT_POSES if p[0] == CHECKPOINT)
    seconds = driver_checks.player_seconds(after)
    if not seconds:
        failures.append('no player line after the restore')
    else:
        first = seconds[0]
        # The pose turns about z a body's forward, -y, by 2 atan2(z, w); the
        # view's yaw counts from +y towards +x.
        yaw = math.pi - 2.0 * math.atan2(pose[3][2], pose[3][3])
        if abs(first['x'] - pose[2][0]) > 0.01 or abs(first['y'] - pose[2][1]) > 0.01 or \
                abs(math.remainder(first['yaw'] - yaw, 2.0 * math.pi)) > 1e-3:
            failures.append('after the restore the player is not at checkpoint %d %s: %s' % (CHECKPOINT, pose[2],
                                                                                              first['line']))
    ally = re.search(r'^ally: state \w+ at tick 1, at \(([-\d.]+), ([-\d.]+)\)$', after, re.M)
    if not ally or (float(ally.group(1)), float(ally.group(2))) != pose[4][:2]:
        failures.append('after the restore Corvin is not at %s: %s' % (pose[4][:2], ally and ally.group(0)))
    return failures


def picture_failures(path):
    if not os.path.exists(path):
        return ['no shot %s' % SHOT]
    frame = golden.read_ppm(path)
    colours = {frame[2][i:i + 3] for i in range(0, len(frame[2]), 3)}
    failures = []
    if len(colours) < MIN_COLOURS:
        failures.append('%s: %d colours, a flat picture' % (SHOT, len(colours)))
    failures += driver_checks.picture_failures(frame, hud.pictures()['button_pause'], *hud.RIGHT['Pause'], TOLERANCE,
                                               'the pause button in %s' % SHOT)[0]
    return failures


def main(game, rescc, content, source):
    mission = content_text.load(os.path.join(source, 'iphone', 'levels', 'fortress', 'fortress_mission.txt'))
    actions = mission['actions']
    failures = []
    for path in (MISSION_SCRIPT, LOST):
        if re.search(r'^\d+ entity ', open(path).read(), re.M):
            failures.append('%s gives debug orders' % path)
    with tempfile.TemporaryDirectory() as work:
        config = content_text.load(os.path.join(source, 'iphone', 'levels', 'config.txt'))
        index = [re.match(r'levels/(\w+)/', e).group(1) for e in config['levels_single']].index('fortress')
        if not driver_checks.campaign_at(game, content, rescc, work, index):
            return driver_checks.report(['the campaign could not be put at the fortress'], '')
        code, output, log = driver_checks.play(game, content, script(work), work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output[-2000:]))
        failures += restore_failures(log, actions)
        failures += picture_failures(os.path.join(work, SHOT))
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 4)
