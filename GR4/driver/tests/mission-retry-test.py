#!/usr/bin/env python3
"""A campaign mission lost after one of its checkpoints and retried from
it, through the driver, headless, package, frame clock, seed 57, by touches
alone: the mission's touch script (fixtures/mission_<level>_touch.txt) is
played from the main menu up to the level's splice (its lines before
SPLICE ms), then the level's lost script, which loses the mission and taps
the GameOver pop-up's Retry. The fortress's escape is lost to its
countdown after the keep is taken (fixtures/fortress_escape_lost.txt); in
the village the player kills himself with his own grenades after the dump's
blast (fixtures/village_grenades_lost.txt); in the convoy he walks out of
the minefield's north side once on foot (fixtures/convoy_mines_lost.txt),
and after the retry past the lobber by the way into the exit. The loss and the restart looked at are the log's
last (the convoy's touch script has lost and retried its start before).

The log must show the loss (the countdown's "too_late" completed, or the
player's life brought to 0), the states GameOver, Restarting and InGame in
that order, the checkpoint restored once, and the mission script
fast-forwarded to it: every action the mission lists before the
checkpoint's completes in the restored level's first tick (the vehicle,
weapon, HUD, stage, setting and ally actions among them; one on an enemy
the restore removed may be cancelled instead), then the checkpoint's own,
and the first action after it completes after that tick. No enemy of the
stages played before the checkpoint comes back (none of them logs a state
after the restore); the player stands at the checkpoint's pose and the
ally at his (the content generator's CHECKPOINT_POSES). The picture three
seconds after the tap shows the level with the HUD's pause button in its
place. No debug order is given.

Usage: mission-retry-test.py GAME RESCC CONTENT_DIR SOURCE_CONTENT_DIR LEVEL
"""
import math
import os
import re
import tempfile

import content_text
import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
# Per level: the lost script, the mission script's first line it replaces,
# the checkpoint retried and its action, the shot, the loss's log line and
# the enemies of the stages played before the checkpoint (None: every
# enemy and spawned soldier), how far the player may stand from its pose.
LEVELS = {
    # The escape's first line: the shell lobbed after the mast's fall.
    'fortress': {'lost': 'fortress_escape_lost.txt', 'splice': 95600, 'checkpoint': 3, 'action': 'keep_taken',
                 'shot': 'retry_keep.ppm', 'loss': (r'^script: action too_late completed', 'the escape\'s countdown'),
                 'played': None, 'slack': 0.01},
    # The shotgun taken by the well, after the dump's blast.
    'village': {'lost': 'village_grenades_lost.txt', 'splice': 44200, 'checkpoint': 3, 'action': 'intel_done',
                'shot': 'retry_intel.ppm', 'loss': (r'^player hit for [\d.]+ by \w+ .*, life 0\.00$', 'the player\'s death'),
                'played': ('enemy_sentry1', 'enemy_guard1', 'enemy_guard2', 'enemy_grenadier1', 'enemy_sniper1'),
                'slack': 0.01},
    # The rifle taken where the way turns, on foot after the tank.
    'convoy': {'lost': 'convoy_mines_lost.txt', 'splice': 40660, 'checkpoint': 3, 'action': 'on_foot',
               'shot': 'retry_on_foot.ppm', 'loss': (r'^hud: first death_zone drawn$', 'the minefield'),
               # The ambush's and the battlefield's: only the lobber by the way
               # is fought again.
               'played': ('enemy_rocketeer1', 'enemy_rocketeer2', 'enemy_tank_crew1', 'enemy_gunner1',
                          'enemy_watchman1'),
               'slack': 0.01},
}
FRAMES = 60 * 60 * 4
MIN_COLOURS = 50
TOLERANCE = 4
COMPLETED = re.compile(r'^script: action (\w+) completed at tick (\d+)$', re.M)

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
hud = driver_checks.load_module('contentgen_hud', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'hud.py'))


def subject(level):
    return driver_checks.load_module('contentgen_level_' + level,
                                     os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects',
                                                  'level_%s.py' % level))


def scripts(level):
    return os.path.join(FIXTURES, 'mission_%s_touch.txt' % level), os.path.join(FIXTURES, LEVELS[level]['lost'])


def script(work, level):
    """The mission's lines before the splice, then the lost script's moved there."""
    mission, lost = scripts(level)
    splice, shot = LEVELS[level]['splice'], LEVELS[level]['shot']
    lines = [line for line in driver_checks.script_from(open(mission).read(), 0, 0)
             if int(line.split()[0]) < splice]
    lines += driver_checks.script_from(open(lost).read(), 0, splice)
    path = os.path.join(work, 'script.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines).replace(' ' + shot, ' ' + os.path.join(work, shot)) + '\n')
    return path


def restore_failures(log, actions, level):
    failures = driver_checks.retry_failures(log)
    if failures:
        return failures
    row = LEVELS[level]
    checkpoint, action = row['checkpoint'], row['action']
    content = subject(level)
    before = log[:log.rindex('state gameover')]
    if not re.search(row['loss'][0], before, re.M):
        failures.append('the game was not lost to %s' % row['loss'][1])
    after = log[log.rindex('state restarting'):]
    restored = [int(n) for n in re.findall(r'^checkpoint (\d+) restored: ', after, re.M)]
    if restored != [checkpoint]:
        failures.append('the restart restored checkpoints %s, expected %d once' % (restored, checkpoint))
    # The checkpoint the restored script reaches again saves what the restore
    # gave back: a gift skipped over must not take the weapons away first.
    carried = re.search(r'^checkpoint \d+ restored: (.*)$', after, re.M)
    saved = re.search(r'^checkpoint %d reached at tick \d+: (.*)$' % checkpoint, after, re.M)
    if carried and (not saved or saved.group(1) != carried.group(1)):
        failures.append('the checkpoint reached again saved %s, the restore gave back %s' %
                        (saved.group(1) if saved else 'nothing', carried.group(1)))
    done = [(name.lower(), int(tick)) for name, tick in COMPLETED.findall(after)]
    names = list(actions)
    stop = names.index(action)
    # An action on an enemy the restore removed may be cancelled instead.
    removed = {name for name, _, _ in getattr(content, 'ENEMIES', ())}
    # The steps an action runs as (an ally's combat's) are not the mission's.
    first_tick = [name for name, tick in done if tick == 1 and name in actions]
    expected = [a for a in names[:stop + 1] if a in first_tick or str(actions[a].get('entity', '')) not in removed]
    if first_tick != expected:
        missing = [a for a in expected if a not in first_tick]
        extra = [a for a in first_tick if a not in expected]
        failures.append('the restored script\'s first tick completed %d actions, expected the %d up to %s in order '
                        '(missing %s, besides %s)' % (len(first_tick), len(expected), action, missing,
                                                      extra))
    resumed = names[stop + 1]
    if not any(name == resumed and tick > 1 for name, tick in done):
        failures.append('%s, the first action after the checkpoint, did not complete after the restore' % resumed)
    enemies = re.findall(r'^(enemy_\w+|spawn_\w+): state ', after, re.M)
    if row['played'] is not None:
        enemies = [name for name in enemies if name in row['played']]
    if enemies:
        failures.append('enemies of the stages played came back with the restore: %s' % sorted(set(enemies)))
    pose = next(p for p in content.CHECKPOINT_POSES if p[0] == checkpoint)
    seconds = driver_checks.player_seconds(after)
    if not seconds:
        failures.append('no player line after the restore')
    else:
        first = seconds[0]
        # The pose turns about z a body's forward, -y, by 2 atan2(z, w); the
        # view's yaw counts from +y towards +x.
        yaw = math.pi - 2.0 * math.atan2(pose[3][2], pose[3][3])
        slack = row['slack']
        if abs(first['x'] - pose[2][0]) > slack or abs(first['y'] - pose[2][1]) > slack or \
                abs(math.remainder(first['yaw'] - yaw, 2.0 * math.pi)) > 1e-3:
            failures.append('after the restore the player is not at checkpoint %d %s: %s' % (checkpoint, pose[2],
                                                                                              first['line']))
    # A pose without the ally's: the level has none.
    ally = re.search(r'^ally: state \w+ at tick 1, at \(([-\d.]+), ([-\d.]+)\)$', after, re.M)
    if len(pose) > 4 and (not ally or (float(ally.group(1)), float(ally.group(2))) != pose[4][:2]):
        failures.append('after the restore the ally is not at %s: %s' % (pose[4][:2], ally and ally.group(0)))
    return failures


def picture_failures(path):
    shot = os.path.basename(path)
    if not os.path.exists(path):
        return ['no shot %s' % shot]
    frame = golden.read_ppm(path)
    colours = {frame[2][i:i + 3] for i in range(0, len(frame[2]), 3)}
    failures = []
    if len(colours) < MIN_COLOURS:
        failures.append('%s: %d colours, a flat picture' % (shot, len(colours)))
    failures += driver_checks.picture_failures(frame, hud.pictures()['button_pause'], *hud.RIGHT['Pause'], TOLERANCE,
                                               'the pause button in %s' % shot)[0]
    return failures


def main(game, rescc, content, source, level):
    mission = content_text.load(os.path.join(source, 'iphone', 'levels', level, '%s_mission.txt' % level))
    actions = mission['actions']
    failures = []
    for path in scripts(level):
        if re.search(r'^\d+ entity ', open(path).read(), re.M):
            failures.append('%s gives debug orders' % path)
    with tempfile.TemporaryDirectory() as work:
        config = content_text.load(os.path.join(source, 'iphone', 'levels', 'config.txt'))
        index = [re.match(r'levels/(\w+)/', e).group(1) for e in config['levels_single']].index(level)
        if not driver_checks.campaign_at(game, content, rescc, work, index):
            return driver_checks.report(['the campaign could not be put at %s' % level], '')
        code, output, log = driver_checks.play(game, content, script(work, level), work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output[-2000:]))
        failures += restore_failures(log, actions, level)
        failures += picture_failures(os.path.join(work, LEVELS[level]['shot']))
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 5)
