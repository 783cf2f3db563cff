#!/usr/bin/env python3
"""The soldiers of the test level tests/level_features (packed by vdl-pak
in the arena's place) who know the covers they stand in, through the
driver, headless, seed 57: stage 1's spawn, whose areas are the arena's
"spawn_stage1_behind_wall_a", which adopts the placed soldier and, once the
stage is alerted (the soldier sees the player in the first ticks), keeps
one more soldier alive, a rifleman; and, in the level's guard variant
features_guard.bin, the guard, who runs from his post into the low cover
north-east of cover_a.

- A fresh campaign (fixtures/campaign_start.txt): the player stands at his
  start, from where the spawn area is in sight, when the stage is alerted;
  the spawn finishes at once ("spawn spawn_stage1: finished (seen by the
  player)") and makes nobody.
- The campaign continued at checkpoint 1, the gate (settings.dat holds
  checkpoint 1; fixtures/features_checkpoint_west.txt, touches only): wall_a
  hides the spawn area from the gate, so the spawn makes its rifleman
  ("spawn_stage1_behind_wall_a_rifleman_00") as soon as the stage is
  alerted. He runs along the to-cover path into the corner cover
  CoverRight_w1, takes it (his "cover" animation) and fires at the player,
  who has walked north-west where the corner sees him; his hits come from
  beside that cover. After his burst he holds, then moves on along the
  cover-to-cover path into CoverLeft_w2 and fights from there.
- The same, with the rifleman's behaviour (the flanker's, a copy compiled
  by vdl-rescc) moving on from his hold by an "advance" state: the flanker's
  move with "further_from_target" in its advance form, which takes only a
  cover that is the player's (the cover nearest to him) or nearer to it by
  the level's cover paths than the one he holds. The player, north-west of
  the gate, is nearest to the covers up the west wall: from CoverRight_w1
  the rifleman advances into CoverLeft_w2 and fights from there.
- The guard variant from a fresh campaign (fixtures/features_walk_east.txt):
  the player walks through the gate and east, then north in front of the
  low cover; the guard fights from inside it, reloads there and fights
  on, his hits coming from beside it.

- The dismount variant features_dismount.bin continued at checkpoint 1
  (the same touches): stage 1's spawn is a vehicle spawn whose area holds
  the enemy's crewed tank, so its rifleman gets out of that tank once the
  stage is alerted: on the ring one unit
  outside the tank's hull, on the side of it away from the player's view at
  the gate.

The pictures of the fights are no flat colour.

Usage: features-fight-test.py GAME PAK RESCC CONTENT_STAGE
"""
import os
import re
import subprocess
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

LEVEL = os.path.join('iphone', 'levels', 'arena', 'arena.bin')
FEATURES = os.path.join('iphone', 'tests', 'level_features', 'features.bin')
GUARDED = os.path.join('iphone', 'tests', 'level_features', 'features_guard.bin')
DISMOUNT = os.path.join('iphone', 'tests', 'level_features', 'features_dismount.bin')
START = os.path.join(driver_checks.FIXTURES, 'campaign_start.txt')
WEST = os.path.join(driver_checks.FIXTURES, 'features_checkpoint_west.txt')
EAST = os.path.join(driver_checks.FIXTURES, 'features_walk_east.txt')
RIFLEMAN = 'spawn_stage1_behind_wall_a_rifleman_00'
# The rifleman's behaviour, its text in the content and its place in the package.
FLANKER_TEXT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'content', 'iphone', 'data',
                            'ai', 'flanker.txt')
FLANKER = os.path.join('iphone', 'data', 'ai', 'flanker.bin')
DEMO = driver_checks.load_module('features_level_demo', '../../../vdl/tools/contentgen/subjects/level_demo.py')
FEATURES_LEVEL = driver_checks.load_module('features_level', '../../../vdl/tools/contentgen/subjects/level_features.py')
# The crew's tank, where its crew stands, facing south.
TANK_AT = FEATURES_LEVEL.CREW[1]
# The hull's half sizes across (x) and along (y) the tank, which stands
# unturned; the exit ring lies one unit outside them.
HULL_HALF = tuple(float(re.search(r'\.%s ([\d.]+)' % k, DEMO.TANK_GEOMETRY).group(1)) for k in ('width', 'long'))
# The player's eye at checkpoint 1, the gate.
GATE = (0.0, 0.0)
# The stage is alerted within the first second of the level.
ALERTED_BY = 30
# The covers' boxes on the floor (x0, x1, y0, y1), subject level_features.
COVER_W1 = (-9.0, -8.0, -6.5, -3.5)
COVER_W2 = (-9.0, -8.0, -2.5, 0.5)
COVER_LOW = (5.0, 6.0, 7.0, 9.0)
# A soldier's hits come from within this reach of his cover's box.
MUZZLE_REACH = 1.0
FINISHED = re.compile(r'^spawn spawn_stage1: finished \(([\w ]+)\) at tick (\d+)$', re.M)
SPAWNED = re.compile(r'^spawn spawn_stage1: (\S+) at tick (\d+)$', re.M)
STATE = re.compile(r'^(\S+): state (\w+) at tick (\d+), at \(([-0-9.]+), ([-0-9.]+)\)$', re.M)
ANIMATION = re.compile(r'^animation %s: (\w+) at tick (\d+)$' % RIFLEMAN, re.M)
HIT = re.compile(r'^player hit for [0-9.]+ by enemy_rifle from \(([-0-9.]+), ([-0-9.]+)\) at tick (\d+), ', re.M)


def inside(box, x, y, reach=0.0):
    return box[0] - reach <= x <= box[1] + reach and box[2] - reach <= y <= box[3] + reach


def states_of(log, name):
    """The states `name` enters: (state, tick, x, y)."""
    return [(m.group(2), int(m.group(3)), float(m.group(4)), float(m.group(5))) for m in STATE.finditer(log)
            if m.group(1) == name]


def picture_failures(path):
    if not os.path.exists(path):
        return ['no picture was written']
    pixels = golden.read_ppm(path)[2]
    if len({bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}) < 2:
        return ['the picture is one flat colour']
    return []


def continued(game, content, rescc, work, fixture, frames):
    """A run continued at checkpoint 1 on `fixture` with a shot at 9 s:
    (failures, log, the shot's path)."""
    settings = driver_checks.menu_settings(game, content, rescc, os.path.join(work, 'menu'))
    if not settings or not driver_checks.compile_settings(rescc, driver_checks.with_option(settings, 'checkpoint', 1),
                                                          work):
        return ['the settings of checkpoint 1 could not be written'], '', ''
    script, shots = driver_checks.script_with_shots_at(fixture, work, {9000: 'shot.ppm'})
    code, output, log = driver_checks.play(game, content, script, work, frames)
    failures = [] if code == 0 else ['the continued run exited with %d: %s' % (code, output)]
    if not re.search(r'^checkpoint 1 restored: ', log, re.M):
        failures.append('checkpoint 1 was not restored')
    return failures, log, shots['shot.ppm']


def fresh_failures(game, content, work):
    code, output, log = driver_checks.play(game, content, START, work, 300)
    failures = [] if code == 0 else ['the fresh run exited with %d: %s' % (code, output)]
    finished = [(cause, int(tick)) for cause, tick in FINISHED.findall(log)]
    if len(finished) != 1 or finished[0][0] != 'seen by the player' or finished[0][1] > ALERTED_BY:
        failures.append('the fresh run\'s spawn finished %s, expected once, seen by the player, by tick %d'
                        % (finished, ALERTED_BY))
    made = [name for name, _ in SPAWNED.findall(log)]
    if made:
        failures.append('the fresh run\'s spawn made %s while the player saw its area' % made)
    return failures


def rifleman_failures(game, content, rescc, work):
    failures, log, shot = continued(game, content, rescc, work, WEST, 680)
    if FINISHED.search(log):
        failures.append('the spawn finished: %s' % FINISHED.search(log).group(0))
    made = [(name, int(tick)) for name, tick in SPAWNED.findall(log)]
    if len(made) != 1 or made[0][0] != RIFLEMAN or made[0][1] > ALERTED_BY:
        failures.append('the spawn made %s, expected %s once by tick %d' % (made, RIFLEMAN, ALERTED_BY))
    states = states_of(log, RIFLEMAN)
    shooting = [(tick, x, y) for state, tick, x, y in states if state == 'shoot']
    at_w1 = [s for s in shooting if inside(COVER_W1, s[1], s[2])]
    at_w2 = [s for s in shooting if inside(COVER_W2, s[1], s[2])]
    if not at_w1:
        failures.append('the rifleman never fought from CoverRight_w1: %s' % states)
    elif not at_w2 or at_w2[0][0] < at_w1[0][0]:
        failures.append('the rifleman did not move on from CoverRight_w1 to CoverLeft_w2: %s' % states)
    else:
        later = [tick for _, tick, _, _ in states if tick > at_w1[0][0]]
        until = later[0] if later else 10 ** 9
        animations = [(name, int(tick)) for name, tick in ANIMATION.findall(log)]
        if not any(name == 'cover' and at_w1[0][0] <= tick < until for name, tick in animations):
            failures.append('the rifleman did not take the corner cover (no "cover" animation between ticks %d '
                            'and %d): %s' % (at_w1[0][0], until, animations))
        hits = [int(t) for x, y, t in HIT.findall(log)
                if at_w1[0][0] <= int(t) < until and inside(COVER_W1, float(x), float(y), MUZZLE_REACH)]
        if not hits:
            failures.append('no hit on the player came from CoverRight_w1 between ticks %d and %d'
                            % (at_w1[0][0], until))
    failures += picture_failures(shot)
    if failures:
        print(log)
    return ['west: ' + failure for failure in failures]


def advancing_flanker(rescc, work):
    """The flanker's behaviour compiled with an "advance" state after its
    hold: its move with the advance form of "further_from_target"; None
    when the content's text has no such move or vdl-rescc refuses it."""
    with open(FLANKER_TEXT) as f:
        text = f.read()
    moves = [line for line in text.split('\n') if line.strip().startswith('.follow_path ')]
    holds = [line for line in text.split('\n') if line.strip().startswith('.hold ')]
    plain = '.further_from_target [ ]'
    if len(moves) != 1 or len(holds) != 1 or plain not in moves[0] or 'follow_path { .finished [ ] }' not in holds[0]:
        return None
    advance = moves[0].replace('.follow_path', '.advance', 1).replace(plain, '.further_from_target [ adv ]')
    text = text.replace(holds[0], holds[0].replace('follow_path { .finished [ ] }', 'advance { .finished [ ] }'))
    text = text.replace(moves[0], moves[0] + '\n' + advance)
    source, binary = os.path.join(work, 'flanker.txt'), os.path.join(work, 'flanker.bin')
    with open(source, 'w') as f:
        f.write(text)
    if subprocess.run([rescc, 'compile', source, binary], stdout=subprocess.DEVNULL).returncode != 0:
        return None
    with open(binary, 'rb') as f:
        return f.read()


def advance_failures(game, content, rescc, work):
    failures, log, shot = continued(game, content, rescc, work, WEST, 680)
    states = states_of(log, RIFLEMAN)
    names = [state for state, _, _, _ in states]
    shooting = [(tick, x, y) for state, tick, x, y in states if state == 'shoot']
    at_w1 = [s for s in shooting if inside(COVER_W1, s[1], s[2])]
    advanced = [tick for state, tick, x, y in states if state == 'advance' and inside(COVER_W1, x, y)]
    at_w2 = [s for s in shooting if inside(COVER_W2, s[1], s[2])]
    if not at_w1 or 'follow_path' not in names[:names.index('shoot')]:
        failures.append('the rifleman did not take CoverRight_w1 first: %s' % states)
    elif not advanced or advanced[0] < at_w1[0][0]:
        failures.append('the rifleman did not advance from CoverRight_w1: %s' % states)
    elif not at_w2 or at_w2[0][0] < advanced[0]:
        failures.append('the rifleman did not advance into CoverLeft_w2 and fight from it: %s' % states)
    failures += picture_failures(shot)
    if failures:
        print(log)
    return ['advance: ' + failure for failure in failures]


def guard_failures(game, content, work):
    script, shots = driver_checks.script_with_shots_at(EAST, work, {9000: 'shot.ppm'})
    code, output, log = driver_checks.play(game, content, script, work, 900)
    failures = [] if code == 0 else ['the guard\'s run exited with %d: %s' % (code, output)]
    states = states_of(log, 'enemy_guard1')
    fights = [s for s in states if s[0] in ('shoot', 'reload')]
    if len(fights) < 3 or [s[0] for s in fights[:3]] != ['shoot', 'reload', 'shoot']:
        failures.append('the guard did not fight, reload and fight again: %s' % states)
    elif not all(inside(COVER_LOW, x, y) for _, _, x, y in fights[:3]):
        failures.append('the guard did not fight and reload in the low cover: %s' % fights)
    else:
        muzzles = [int(t) for x, y, t in HIT.findall(log)
                   if int(t) >= fights[0][1] and inside(COVER_LOW, float(x), float(y), MUZZLE_REACH)]
        if not muzzles:
            failures.append('no hit on the player came from the low cover from tick %d' % fights[0][1])
    failures += picture_failures(shots['shot.ppm'])
    if failures:
        print(log)
    return ['east: ' + failure for failure in failures]


def ring_distance(x, y):
    """How far (x, y) lies outside the tank's hull box: 0 on its sides."""
    dx = max(abs(x - TANK_AT[0]) - HULL_HALF[0], 0.0)
    dy = max(abs(y - TANK_AT[1]) - HULL_HALF[1], 0.0)
    return (dx * dx + dy * dy) ** 0.5


def dismount_failures(game, content, rescc, work):
    failures, log, shot = continued(game, content, rescc, work, WEST, 680)
    if FINISHED.search(log):
        failures.append('the spawn finished: %s' % FINISHED.search(log).group(0))
    made = [(name, int(tick)) for name, tick in SPAWNED.findall(log)]
    if not made or made[0][0] != RIFLEMAN or made[0][1] > 2 * ALERTED_BY:
        failures.append('the spawn made %s, expected %s first, by tick %d' % (made, RIFLEMAN, 2 * ALERTED_BY))
    states = states_of(log, RIFLEMAN)
    if not made or not states or states[0][1] != made[0][1]:
        failures.append('the rifleman entered no state in the tick he got out: %s' % states)
    else:
        _, _, x, y = states[0]
        if abs(ring_distance(x, y) - 1.0) > 0.1:
            failures.append('the rifleman got out at (%.2f, %.2f), not on the ring one unit outside the hull'
                            % (x, y))
        if not (x - GATE[0]) ** 2 + (y - GATE[1]) ** 2 > (TANK_AT[0] - GATE[0]) ** 2 + (TANK_AT[1] - GATE[1]) ** 2:
            failures.append('the rifleman got out at (%.2f, %.2f), on the side of the tank the gate sees' % (x, y))
    failures += picture_failures(shot)
    if failures:
        print(log)
    return ['dismount: ' + failure for failure in failures]


def main(game, pak, rescc, stage):
    with tempfile.TemporaryDirectory() as work:
        folders = {name: os.path.join(work, name)
                   for name in ('features', 'guard', 'dismount', 'advancing', 'fresh', 'west', 'east', 'out',
                                'advance')}
        for folder in folders.values():
            os.makedirs(folder)
        content = driver_checks.repacked_content(pak, stage, folders['features'], {LEVEL: '@' + FEATURES})
        guarded = driver_checks.repacked_content(pak, stage, folders['guard'], {LEVEL: '@' + GUARDED})
        dismount = driver_checks.repacked_content(pak, stage, folders['dismount'], {LEVEL: '@' + DISMOUNT})
        failures = (fresh_failures(game, content, folders['fresh'])
                    + rifleman_failures(game, content, rescc, folders['west'])
                    + guard_failures(game, guarded, folders['east'])
                    + dismount_failures(game, dismount, rescc, folders['out']))
        flanker = advancing_flanker(rescc, folders['advancing'])
        if flanker is None:
            failures.append('advance: the flanker\'s advancing copy could not be made')
        else:
            advancing = driver_checks.repacked_content(pak, stage, folders['advancing'],
                                                       {LEVEL: '@' + FEATURES, FLANKER: flanker})
            failures += advance_failures(game, advancing, rescc, folders['advance'])
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 4)
