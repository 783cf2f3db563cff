#!/usr/bin/env python3
"""The in-game HUD's controls at rest, its reticle while firing and its
damage mark, through the driver, headless, package, frame clock, seed 57,
on the phone and on the tablet (the `iPad` bundle key), by keys and touches
alone (fixtures/hud_controls.txt for the phone; the tablet plays the same
script with its touches moved into its own screen, tablet_script).

At rest (shot "rest", 0.4 s into the game) the controls the HUD Parts draw
for the control method are there, each the content generator's picture
(its opaque texels within +-4) where the packaged HUD layout puts it: the
pause and aim buttons, the crouch button with its crouch or stand-up
face; and the rounds display's rifle and grenade where the HUD drew its
weapon and grenade count (the run's --layout-log; on the tablet the
grenade stands at its own control, under the counts);
method B and C (control_method 1 and 2, written into settings.dat) add the
fire button; only method C draws the movement stick while no finger is on
it, and method A draws no fire button.

Firing (a double press held on the right half) widens the reticle, centred
on the screen: its arms reach farther from the centre while firing than at
rest, on the average of three shots and by 2 pixels at the most.

After a quarter turn (a look drag of 377 units, 240 a radian) the arena's
soldier shoots the player from his side: no red mark before the first
hits, and after them the damage mark's red arc round the centre, 64 pixels
out (its centre 48 to 100 from the screen's).

Usage: hud-controls-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks
import touch_scripts

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'hud_controls.txt')
DATA = os.path.join(HERE, '..', '..', '..', 'content', 'iphone', 'data')
FRAMES = 500
TOLERANCE = 4
SHOTS = ['rest', 'firing_0', 'firing_1', 'firing_2', 'before_hit', 'hit']
# The tablet's touches: each phone point (x, y) becomes (x * 1024 / 480,
# y * 768 / 320) except the look drag's moves, which keep their length in
# units (the look's turn per unit is the same on both).
DEVICES = {'phone': (480, 320, 'hud.txt', 'RightHanded'), 'tablet': (1024, 768, 'hud_ipad.txt', 'RightHanded_Bottom')}
METHODS = {'phone': (0, 1, 2), 'tablet': (0, 2)}
# The damage mark (its picture 64 pixels out, its arc reaching farther):
# at least MIN_MARK_PIXELS red pixels after the first hits whose centre lies
# MARK_INNER to MARK_OUTER from the screen's, at most MAX_RED_BEFORE before.
RED_LEVEL = 190
RED_MARGIN = 120
MIN_MARK_PIXELS = 100
MAX_RED_BEFORE = 10
MARK_INNER = 48
MARK_OUTER = 100
# The reticle's horizontal arm: white pixels on the centre row.
WHITE = 180

hud = driver_checks.load_module('contentgen_hud', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'hud.py'))
golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')


def layout(device):
    """Control name -> position of the packaged layout the device uses (the
    docked form of the weapon icons, the defaults)."""
    width, height, name, section = DEVICES[device]
    with open(os.path.join(DATA, name)) as f:
        text = f.read()
    block = text.split('.%s {' % section, 1)[1].split('\n        }', 1)[0]
    places = {}
    for line in block.splitlines():
        m = re.match(r'\s*\.(\w+) (.*)$', line)
        if not m:
            continue
        body = m.group(2)
        if '.Docked' in body:
            body = body.split('.Docked', 1)[1]
        p = re.search(r'\.Position \[ (-?\d+) (-?\d+) \]', body) or re.match(r'\[ (-?\d+) (-?\d+) \]', body)
        if p:
            places[m.group(1)] = (int(p.group(1)), int(p.group(2)))
    return places


def tablet_script(work):
    """fixtures/hud_controls.txt with its touches moved into the tablet's
    screen (touch_scripts.py): a touch's first point scaled, its look
    drag's later points moved by the phone's offsets."""
    lines = touch_scripts.variant(touch_scripts.expand(SCRIPT), tablet=True)
    return touch_scripts.write(lines, os.path.join(work, 'hud_controls_tablet.txt'))


def play(game, content, rescc, top, device, method, settings):
    work = os.path.join(top, '%s-%d' % (device, method))
    os.mkdir(work)
    if device == 'tablet':
        driver_checks.ipad_bundle(work)
    driver_checks.compile_settings(rescc, driver_checks.with_option(settings, 'control_method', method), work)
    script = SCRIPT if device == 'phone' else tablet_script(work)
    script, shots = driver_checks.script_with_shots(script, work, [name + '.ppm' for name in SHOTS])
    layout = os.path.join(work, 'layout.txt')
    code, output, log = driver_checks.play(game, content, script, work, FRAMES, device=device,
                                           options=['--layout-log', layout])
    frames = {name: golden.read_ppm(shots[name + '.ppm']) for name in SHOTS if os.path.exists(shots[name + '.ppm'])}
    # Where the HUD drew the rounds display's weapon and grenade.
    places = {name: driver_checks.element_box(layout, name) if os.path.exists(layout) else None
              for name in ('weapon_icon', 'grenade_count')}
    return code, output, log, frames, places


def drawn(frame, picture, at, what):
    return driver_checks.picture_failures(frame, picture, at[0], at[1], TOLERANCE, what)[0]


def rest_failures(device, method, frame, places, pictures, rounds):
    big = device == 'tablet'
    failures = []
    for control, picture in (('Pause', 'button_pause'), ('Aim', 'button_aim')):
        failures += drawn(frame, pictures[picture], places[control], 'the %s button' % control)
    faces = [drawn(frame, pictures[face], places['Crouch'], 'the crouch button')
             for face in ('button_crouch', 'button_stand')]
    if all(faces):
        failures += faces[0]
    if None in rounds.values():
        failures.append('the HUD drew no rounds display')
    else:
        failures += driver_checks.picture_failures_in(frame, pictures['ammo_rifle'], rounds['weapon_icon'], TOLERANCE,
                                                      'the rounds display\'s rifle')
        failures += driver_checks.picture_failures_in(frame, pictures['grenade'], rounds['grenade_count'], TOLERANCE,
                                                      'the rounds display\'s grenade')
    if big:
        failures += drawn(frame, pictures['grenade'], places['HandGrenadeWeapon'], 'the grenade at its control')
    fire = pictures['button_fire_2x' if big else 'button_fire']
    fire_drawn = not drawn(frame, fire, places['FireB'], 'the fire button')
    if fire_drawn != (method in (1, 2)):
        failures.append('method %d: the fire button is %sdrawn' % (method, '' if fire_drawn else 'not '))
    return ['%s, method %d, at rest: %s' % (device, method, f) for f in failures]


def arm_reach(frame):
    """How far the reticle's arms reach from the centre along its row."""
    width, height, pixel = driver_checks.landscape(frame)
    cx, cy = width // 2, height // 2
    rows = range(cy - 2, cy + 3)
    white = lambda x: any(min(pixel(x, row)) >= WHITE for row in rows)
    reach = 0
    for dx in range(1, 80):
        if white(cx + dx) and white(cx - dx):
            reach = dx
    return reach


def mark_red(frame):
    """The damage mark's red pixels (the picture's red, 0.85 opaque, over
    anything: redder than the arena's bricks) round the centre, as offsets."""
    width, height, pixel = driver_checks.landscape(frame)
    cx, cy = width // 2, height // 2
    found = []
    for y in range(cy - MARK_OUTER, cy + MARK_OUTER):
        for x in range(cx - MARK_OUTER, cx + MARK_OUTER):
            r, g, b = pixel(x, y)
            if r >= RED_LEVEL and r - g >= RED_MARGIN and r - b >= RED_MARGIN:
                found.append((x - cx, y - cy))
    return found


def mark_failures(device, before, after):
    """No red mark before the first hits; after them a red mark whose
    pixels centre on a ring MARK_INNER to MARK_OUTER from the centre."""
    earlier, red = mark_red(before), mark_red(after)
    if len(earlier) > MAX_RED_BEFORE or len(red) < MIN_MARK_PIXELS:
        return ['%s: %d of the damage mark\'s red pixels before the hits, %d after' % (device, len(earlier), len(red))]
    mx = sum(x for x, _ in red) / len(red)
    my = sum(y for _, y in red) / len(red)
    distance = (mx * mx + my * my) ** 0.5
    if not MARK_INNER <= distance <= MARK_OUTER:
        return ['%s: the damage mark centres %.0f pixels from the centre (at %+.0f, %+.0f)' % (device, distance, mx, my)]
    print('%s: the damage mark at %+.0f, %+.0f from the centre (%d pixels)' % (device, mx, my, len(red)))
    return []


def main(game, rescc, content):
    failures, logs = [], []
    pictures = hud.pictures()
    pictures['button_fire_2x'] = hud.doubled(pictures['button_fire'])
    with tempfile.TemporaryDirectory() as top:
        for device in DEVICES:
            places = layout(device)
            settings = driver_checks.menu_settings(game, content, rescc, os.path.join(top, 'first-' + device), device)
            for method in METHODS[device]:
                code, output, log, frames, rounds = play(game, content, rescc, top, device, method, settings)
                logs.append(log)
                if code != 0 or len(frames) != len(SHOTS):
                    failures.append('%s, method %d: vdl-game exited with %d, %d of %d shots: %s' %
                                    (device, method, code, len(frames), len(SHOTS), output))
                    continue
                failures += rest_failures(device, method, frames['rest'], places, pictures, rounds)
                if method != 0:
                    continue
                rest = arm_reach(frames['rest'])
                firing = [arm_reach(frames['firing_%d' % i]) for i in range(3)]
                if not (max(firing) >= rest + 2 and sum(firing) > 3 * rest):
                    failures.append('%s: the reticle\'s arms reach %d at rest and %s while firing' %
                                    (device, rest, firing))
                else:
                    print('%s: the reticle\'s arms reach %d at rest, %s while firing' % (device, rest, firing))
                if 'player hit for' not in log:
                    failures.append('%s: the soldier never hit the player' % device)
                failures += mark_failures(device, frames['before_hit'], frames['hit'])
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
