#!/usr/bin/env python3
"""The player in the arena's tank through the driver, headless, seed 57,
frame clock (fixtures/player_tank.txt): he walks west from the start into
the tank's reach, and the context button (the enter button the tank offers)
plays the boarding ("fp_pickup_vehicle") that puts him in it: he sits where
the tank stands, with its life. The log's vehicle line for each second shows
the stick, held down, backing the tank away from the south wall, the player
riding with it, his life untouched by the drive (a rifleman's shots cannot
hurt the tank), his steps heard on the way to it and none while he rides,
and its hull standing on the floor under it, its engine heard idling,
speeding up, driving and slowing down with the template's sounds (effects
of the effects table), until the
hull's back meets the explosive barrel by the west pillar, a solid body of
the arena whose face stops it (the only contact the hull has on the way). The leave button puts him on
foot beside the tank, one unit outside its hull, with his own life back.
A second run holds the stick up instead and drives the tank into that wall,
whose inner face stops the hull's front: the leave button then puts him beside the tank on the arena's side of the
wall, not on the floor behind it. A third run holds the stick to the right
instead: the tank, facing south with his view, turns in place to the west,
its heading never faster than its template's turning speed, its hull on
the floor and turned with it; the shot after the turn shows another
picture than the one before it, neither flat. The first run played again
with the same seed writes the same log.

Usage: player-tank-test.py GAME CONTENT_DIR
"""
import math
import os
import re
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'player_tank.txt')
FRAMES = 1800
LEVEL = driver_checks.load_module('tank_level_demo', '../../../vdl/tools/contentgen/subjects/level_demo.py')
TANK_AT = next(at for template, name, at in LEVEL.PLACED if name == 'tank')
TANK = dict(next(keys for template, keys in LEVEL.VEHICLES if template == 'tank_01'))
TANK_LIFE = float(TANK['life'])
# The exit ring's front and back rows lie one unit beyond the hull's ends.
HULL_HALF_LENGTH = float(re.search(r'\.long ([\d.]+)', LEVEL.TANK_GEOMETRY).group(1))
HULL_HALF_WIDTH = float(re.search(r'\.width ([\d.]+)', LEVEL.TANK_GEOMETRY).group(1))
HULL_HALF_HEIGHT = float(re.search(r'\.height ([\d.]+)', LEVEL.TANK_GEOMETRY).group(1))
# The barrel the backing tank meets: its box's south face.
BARREL_AT = next(at for template, name, at in LEVEL.PLACED if name == 'barrel1')
BARREL_HALF_LENGTH = float(re.search(r'\.long ([\d.]+)', dict(dict(LEVEL.TEMPLATES)['barrel'])['geometry']).group(1))
BARREL_FACE = BARREL_AT[1] - BARREL_HALF_LENGTH
# The arena's walls' inner faces.
INSIDE = LEVEL.HALF - LEVEL.WALL_HALF_THICK
# The fixture's stick held down, and held up instead for the run into the wall.
STICK_DOWN = ' 64 312 3'
STICK_UP = ' 64 200 3'
# The stick held right instead, and the shots before and after the turn.
STICK_RIGHT = ' 120 256 3'
TURN_SHOTS = {9000: 'before_turn.ppm', 12000: 'turned.ppm'}
TURNING_SPEED = float(re.search(r'\.turning_speed ([\d.]+)', TANK['vehicle']).group(1))
WEST = -math.pi / 2.0
MIN_COLOURS = 50
VEHICLE_LINE = re.compile(r'^vehicle (\w+) at second (\d+): position \((-?[\d.]+), (-?[\d.]+), (-?[\d.]+)\) '
                          r'heading (-?[\d.]+) speed (-?[\d.]+)'
                          r'(?: hull \((-?[\d.]+), (-?[\d.]+), (-?[\d.]+)\))?$', re.M)
ANIMATION = re.compile(r'^animation player: (\w+) at tick (\d+)$', re.M)
STEP = re.compile(r'^effect step_\w+: sound \S+ played as footsteps at tick (\d+)$', re.M)
ENGINE = re.compile(r'^vehicle (\w+): engine (\w+) plays (\w+)( \((?:silent|not started)\))? at tick (\d+)$', re.M)
# The template's engine sounds (effects of the effects table) by state.
ENGINE_SOUNDS = dict(re.findall(r'\.(\w+) (\w+)', re.search(r'\.sounds \{([^}]*)\}', TANK['vehicle']).group(1)))
ENGINE_STATES = {'eSoundStartup': 'startup', 'eSoundIdle': 'idle', 'eSoundMovingUp': 'accelerate',
                 'eSoundMoving': 'moving', 'eSoundMovingDown': 'deaccelerate'}


def vehicle_seconds(log):
    return [{'name': m.group(1), 'second': int(m.group(2)), 'x': float(m.group(3)), 'y': float(m.group(4)),
             'z': float(m.group(5)), 'speed': float(m.group(7)),
             'hull': tuple(float(m.group(i)) for i in (8, 9, 10)) if m.group(8) is not None else None,
             'line': m.group(0)} for m in VEHICLE_LINE.finditer(log)]


def hull_failures(vehicles):
    # The hull is a body of the world: it stands on the floor under the tank
    # every second, neither sunk into it nor lifted off it.
    wrong = [v['line'] for v in vehicles
             if v['hull'] is None or math.hypot(v['hull'][0] - v['x'], v['hull'][1] - v['y']) > 0.2 or
             abs(v['hull'][2] - HULL_HALF_HEIGHT) > 0.05]
    return ['the hull does not stand under the tank: %s' % wrong] if wrong else []


def tank_failures(log):
    players = {s['second']: s for s in driver_checks.player_seconds(log)}
    vehicles = vehicle_seconds(log)
    if len(vehicles) < 3 or any(v['name'] != 'tank' for v in vehicles):
        return ['not three or more seconds in the tank: %s' % [v['line'] for v in vehicles]]
    seconds = [v['second'] for v in vehicles]
    if seconds != list(range(seconds[0], seconds[-1] + 1)):
        return ['the tank\'s seconds are not one run: %s' % seconds]
    failures = hull_failures(vehicles)
    before = [s for n, s in sorted(players.items()) if n < seconds[0]]
    if not before or any(s['life'] != 100 or s['loaded'] == 0 for s in before):
        failures.append('the player does not walk up on foot: %s' % [s['line'] for s in before])
    boarding = [int(tick) for name, tick in ANIMATION.findall(log) if name == 'fp_pickup_vehicle']
    if len(boarding) != 1 or not (seconds[0] - 1) * 30 < boarding[0] <= seconds[0] * 30:
        failures.append('the boarding does not play once before the first second inside: %s' % boarding)
    first = vehicles[0]
    if math.hypot(first['x'] - TANK_AT[0], first['y'] - TANK_AT[1]) > 0.01:
        failures.append('the tank is not where it stood: %s' % first['line'])
    for v in vehicles:
        rider = players[v['second']]
        if rider['life'] != TANK_LIFE or math.hypot(rider['x'] - v['x'], rider['y'] - v['y']) > 0.2:
            failures.append('the player does not ride the tank with its life: %s / %s' % (rider['line'], v['line']))
    last = vehicles[-1]
    if not (last['y'] - first['y'] > 2.0 and abs(last['x'] - first['x']) < 0.01):
        failures.append('the stick does not back the tank north: %s' % [v['line'] for v in vehicles])
    # The barrel in its way stops it: the hull's back at the barrel's face.
    if last['hull'] is None or abs(last['hull'][1] + HULL_HALF_LENGTH - BARREL_FACE) > 0.05:
        failures.append('the barrel does not stop the backing tank: %s' % last['line'])
    if not any(v['speed'] < 0.0 for v in vehicles):
        failures.append('the tank never rolls backwards: %s' % [v['speed'] for v in vehicles])
    failures += engine_failures(log, seconds)
    steps = [int(tick) for tick in STEP.findall(log)]
    if not any(tick < seconds[0] * 30 for tick in steps):
        failures.append('his walk up to the tank is not heard: steps at %s' % steps)
    riding = [tick for tick in steps if seconds[0] * 30 <= tick <= seconds[-1] * 30]
    if riding:
        failures.append('his steps are heard while he rides the tank: at ticks %s' % riding)
    after = [s for n, s in sorted(players.items()) if n > seconds[-1]]
    if not after:
        return failures + ['the player does not leave the tank']
    off = after[-1]
    gap = math.hypot(off['x'] - last['x'], off['y'] - last['y'])
    if off['life'] != 100 or off['loaded'] == 0 or abs(gap - (HULL_HALF_LENGTH + 1.0)) > 0.05:
        failures.append('the leave button does not put him on foot beside the tank: %s' % off['line'])
    if max(abs(off['x']), abs(off['y'])) >= LEVEL.HALF:
        failures.append('the player left the tank outside the arena: %s' % off['line'])
    return failures


def engine_failures(log, seconds):
    """Failures unless the driven tank's engine idles, speeds up, drives and
    slows down with its template's sounds, each heard, while he is in it."""
    played = ENGINE.findall(log)
    failures = []
    for name, state, effect, quiet, tick in played:
        wanted = ENGINE_SOUNDS.get(ENGINE_STATES.get(state, ''))
        if name != 'tank' or effect != wanted or quiet:
            failures.append('the engine plays %s%s in %s, not the template\'s %s' % (effect, quiet, state, wanted))
        if not (seconds[0] - 1) * 30 <= int(tick) <= (seconds[-1] + 1) * 30:
            failures.append('the engine plays %s at tick %s, not while he drives' % (effect, tick))
    states = [state for _, state, _, _, _ in played]
    if not {'eSoundIdle', 'eSoundMovingUp', 'eSoundMoving', 'eSoundMovingDown'} <= set(states):
        failures.append('the engine\'s sounds were %s, not idle, up, moving and down' % states)
    return failures


def wall_failures(log):
    players = {s['second']: s for s in driver_checks.player_seconds(log)}
    vehicles = vehicle_seconds(log)
    if len(vehicles) < 3:
        return ['not three or more seconds in the tank: %s' % [v['line'] for v in vehicles]]
    first, last = vehicles[0], vehicles[-1]
    failures = hull_failures(vehicles)
    # The hull's front stops at the wall's inner face.
    if not (first['y'] - last['y'] > 0.2 and abs(last['y'] - HULL_HALF_LENGTH + INSIDE) < 0.1):
        failures.append('the stick does not drive the tank south to the wall: %s' % [v['line'] for v in vehicles])
    after = [s for n, s in sorted(players.items()) if n > last['second']]
    if not after:
        return failures + ['the player does not leave the tank']
    off = after[-1]
    gap = math.hypot(off['x'] - last['x'], off['y'] - last['y'])
    # His own life back on his first second on foot; the rifleman may hit him later.
    if after[0]['life'] != 100 or not HULL_HALF_WIDTH + 0.95 < gap < math.hypot(HULL_HALF_WIDTH + 1.0, HULL_HALF_LENGTH + 1.0):
        failures.append('the leave button does not put him on foot beside the tank: %s' % off['line'])
    if max(abs(off['x']), abs(off['y'])) >= INSIDE:
        failures.append('the player left the tank beyond the arena\'s walls: %s' % off['line'])
    return failures


def turn_failures(log, shots):
    vehicles = vehicle_seconds(log)
    if len(vehicles) < 3:
        return ['not three or more seconds in the tank: %s' % [v['line'] for v in vehicles]]
    failures = hull_failures(vehicles)
    headings = [float(re.search(r'heading (-?[\d.]+)', v['line']).group(1)) for v in vehicles]
    if abs(headings[0]) > 0.01 or abs(headings[-1] - WEST) > 0.01:
        failures.append('the stick held right does not turn the tank from south to west: %s' % headings)
    # At most 30 ticks of its turning speed a second, and in place.
    if any(abs(b - a) > 30 * TURNING_SPEED + 0.01 for a, b in zip(headings, headings[1:])):
        failures.append('the tank turns faster than %.3f a tick: %s' % (TURNING_SPEED, headings))
    turning = [v for v, h in zip(vehicles, headings) if abs(h - WEST) > 0.01]
    if any(math.hypot(v['x'] - TANK_AT[0], v['y'] - TANK_AT[1]) > 0.5 for v in turning):
        failures.append('the tank does not turn in place: %s' % [v['line'] for v in turning])
    pictures = {}
    for name, path in shots.items():
        if not os.path.exists(path):
            failures.append('no shot %s' % name)
            continue
        frame = golden.read_ppm(path)
        if len({frame[2][i:i + 3] for i in range(0, len(frame[2]), 3)}) < MIN_COLOURS:
            failures.append('%s is a flat picture' % name)
        pictures[name] = frame[2]
    if len(pictures) == 2 and len(set(pictures.values())) == 1:
        failures.append('the turn changed nothing in the picture')
    return failures


def run_failures(game, content, work, script, check):
    code, output, log = driver_checks.play(game, content, script, work, FRAMES)
    failures = ['vdl-game exited with %d: %s' % (code, output)] if code != 0 else []
    for line in re.findall(r'^(?:player|vehicle) \w* ?at second .*$', log, re.M):
        print(line)
    failures += check(log)
    return failures, log


def main(game, content):
    with tempfile.TemporaryDirectory() as work:
        failures, log = run_failures(game, content, os.path.join(work, 'back'), SCRIPT, tank_failures)
        code, output, again = driver_checks.play(game, content, SCRIPT, os.path.join(work, 'again'), FRAMES)
        failures += ['vdl-game exited with %d: %s' % (code, output)] if code != 0 else []
        failures += driver_checks.replay_failures(log, again, ('first', 'second'))
        with open(SCRIPT) as f:
            text = f.read()
        wall = os.path.join(work, 'wall.txt')
        with open(wall, 'w') as f:
            f.write(text.replace(STICK_DOWN, STICK_UP))
        if text.count(STICK_DOWN) != 2:
            failures.append('the fixture does not hold the stick down as expected')
        more, wall_log = run_failures(game, content, os.path.join(work, 'wall'), wall, wall_failures)
        failures += more
        turn_work = os.path.join(work, 'turn')
        os.makedirs(turn_work)
        turn, shots = driver_checks.script_with_shots_at(SCRIPT, turn_work, TURN_SHOTS)
        with open(turn) as f:
            turned = f.read().replace(STICK_DOWN, STICK_RIGHT)
        with open(turn, 'w') as f:
            f.write(turned)
        more, turn_log = run_failures(game, content, turn_work, turn, lambda text: turn_failures(text, shots))
        failures += more
    return driver_checks.report(failures, (log + wall_log + turn_log) if failures else '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
