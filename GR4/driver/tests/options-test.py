#!/usr/bin/env python3
"""Every option of the Options screen changed by touches, kept over a
restart and in effect, through the driver, headless, package, frame clock,
seed 57, on the phone:

- the first run (fixtures/options_change.txt) mutes the sound, ticks
  "left-handed", drags the music volume to 50 and the effects volume to 25,
  types the player's name, chooses Easy, control method B and the turning
  speed 100; its settings.dat, decompiled by vdl-rescc, holds each, and
  the local games' name screen, opened next, starts from the name typed
  ("multiplayer_name");
- a second run in the same write folder (fixtures/options_in_effect.txt)
  plays the arena: the HUD at rest is the left-handed one (the pause, aim
  and crouch buttons and method B's fire button, each the content
  generator's picture, where the packaged "LeftHanded" layout puts them;
  no pause button at the right-handed place); the fire button held for a
  second fires on (method A fires nothing for a held press that is no
  double press); a look drag of 60 units turns the view 60 / 240 radians
  times the turning factor, 2 at the speed 100 (0.25 at the default 50);
- on the tablet (the iPad bundle key), "controls at the bottom" unticked
  on its Options screen is saved as 0, and after a restart a drag from the
  stick's centre 144 units higher than the bottom's walks the player north,
  while the same drag from the bottom's centre walks him nowhere;
- a run whose sound output has no device (SDL's audio with a driver that
  does not exist) shows both volume bars full on the Options screen and
  saves 100 for both.

Usage: options-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import shutil
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
CHANGE = os.path.join(FIXTURES, 'options_change.txt')
IN_EFFECT = os.path.join(FIXTURES, 'options_in_effect.txt')
FRAMES = 600
CHANGED = {'mute_sound': 1.0, 'left_handed': 1.0, 'music_volume': 50.0, 'fx_volume': 25.0, 'difficulty': 0.0,
           'control_method': 1.0, 'turning_speed': 100.0}
NAME = 'Tester'
# The look drag's turn: its units over 240 a radian, times the factor the
# turning speed 100 gives (speed / 100, doubled from 0.5 on).
DRAG_UNITS = 60
TURN = DRAG_UNITS / 240.0 * 2.0
TURN_TOLERANCE = 0.002
# Rounds the held fire button must fire at the least.
LEAST_ROUNDS = 5
# The volume bars' thumbs at full (the bar's right end, in the 480 x 320
# landscape shot) and their colour.
THUMBS = {'music_volume': (426, 113), 'fx_volume': (426, 140)}
THUMB_SIZE = (16, 22)
THUMB_COLOUR = (255, 214, 40)

hud_controls = driver_checks.load_module('hud_controls', 'hud-controls-test.py')
golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
hud_controls.DEVICES['phone-left'] = (480, 320, 'hud.txt', 'LeftHanded')


def saved_failures(rescc, work, stage):
    text, output = driver_checks.decompile_settings(rescc, work)
    failures = ['%s: %s' % (stage, f) for f in driver_checks.settings_failures(rescc, work, CHANGED, (text, output))]
    for key in ('player_name', 'multiplayer_name'):
        if '.%s "%s"' % (key, NAME) not in driver_checks.option_block(text):
            failures.append('%s: settings.dat does not hold the %s "%s"' % (stage, key, NAME))
    return failures


def in_effect_failures(log, frame):
    failures = []
    pictures = hud_controls.hud.pictures()
    left = hud_controls.layout('phone-left')
    for control, picture in (('Pause', 'button_pause'), ('Aim', 'button_aim'), ('FireB', 'button_fire')):
        failures += hud_controls.drawn(frame, pictures[picture], left[control], 'the left-handed %s button' % control)
    faces = [hud_controls.drawn(frame, pictures[face], left['Crouch'], 'the left-handed crouch button')
             for face in ('button_crouch', 'button_stand')]
    if all(faces):
        failures += faces[0]
    right = hud_controls.layout('phone')
    if not hud_controls.drawn(frame, pictures['button_pause'], right['Pause'], 'the pause button'):
        failures.append('the right-handed pause button is drawn too')
    seconds = driver_checks.player_seconds(log)
    if len(seconds) < 4:
        return failures + ['the log holds %d of the player\'s seconds' % len(seconds)]
    # Nothing but the drag turns the player, who stands still.
    fired = seconds[0]['loaded'] - min(line['loaded'] for line in seconds)
    if fired < LEAST_ROUNDS:
        failures.append('method B: the fire button held for a second fired %d rounds:\n%s' %
                        (fired, '\n'.join(line['line'] for line in seconds)))
    turn = seconds[-1]['yaw'] - seconds[0]['yaw']
    if abs(turn - TURN) > TURN_TOLERANCE:
        failures.append('a look drag of %d units turned the view %.3f radians, not %.3f (turning speed 100)' %
                        (DRAG_UNITS, turn, TURN))
    if not failures:
        print('left-handed HUD, method B fired %d rounds, the drag turned %.3f radians' % (fired, turn))
    return failures


# The tablet's stick: its centre with the controls at the bottom (README's
# table) and 144 units higher without; a drag of its radius is full speed.
TABLET_STICK = (137, 614, 119)
TABLET_RAISE = 144
LEAST_WALK = 3.0


def tablet_stick_failures(game, rescc, content, top):
    work = os.path.join(top, 'tablet')
    os.makedirs(work)
    driver_checks.ipad_bundle(work)
    change = os.path.join(work, 'untick.txt')
    with open(change, 'w') as out:
        out.write('100 key down OK\n120 key up OK\n300 wait state MainMenu 600\n900 touch down 836 432\n'
                  '950 touch up 836 432\n970 wait state OptionsPopup 600\n1300 touch down 117 698\n'
                  '1350 touch up 117 698\n1500 touch down 166 70\n1550 touch up 166 70\n'
                  '1570 wait state MainMenu 600\n1800 quit\n')
    code, output, log = driver_checks.play(game, content, change, work, FRAMES, device='tablet')
    if code != 0:
        return ['tablet: the options run exited with %d: %s' % (code, output)], log
    failures = ['tablet: %s' % f for f in driver_checks.settings_failures(rescc, work, {'controls_at_bottom': 0.0})]
    x, y, radius = TABLET_STICK
    logs = [log]
    for name, centre in (('the raised stick', y - TABLET_RAISE), ('the bottom\'s stick', y)):
        # Each walk from the saved options, the mission not begun.
        restart = os.path.join(top, 'tablet-%d' % centre)
        shutil.copytree(work, restart)
        walk = os.path.join(restart, 'walk.txt')
        with open(walk, 'w') as out:
            out.write(''.join(line + '\n' for line in [
                '100 key down OK', '120 key up OK', '300 key down OK', '320 key up OK', '500 key down OK',
                '520 key up OK', '600 wait 4000 cutscene intro started', '1900 key down ESC', '1920 key up ESC', '1960 wait state CutscenePaused 120',
                '2000 key down ESC', '2020 key up ESC', '2060 wait state InGame 120',
                '2500 touch down %d %d 1' % (x, centre), '2525 touch move %d %d 1' % (x, centre - radius),
                '3525 touch up %d %d 1' % (x, centre - radius), '4500 quit']))
        code, output, log = driver_checks.play(game, content, walk, restart, FRAMES, device='tablet')
        logs.append(log)
        seconds = driver_checks.player_seconds(log)
        if code != 0 or len(seconds) < 2:
            failures.append('tablet: the arena run exited with %d after %d player seconds: %s' %
                            (code, len(seconds), output))
            continue
        walked = max(line['y'] for line in seconds) - seconds[0]['y']
        raised = centre != y
        if raised and walked < LEAST_WALK:
            failures.append('tablet: a drag from %s (%d, %d) walked the player %.2f m' % (name, x, centre, walked))
        if not raised and walked > 0.1:
            failures.append('tablet: a drag from %s (%d, %d) walked the player %.2f m with the controls raised' %
                            (name, x, centre, walked))
    return failures, '\n'.join(logs)


def full_bars_failures(frame):
    _, _, pixel = driver_checks.landscape(frame)
    failures = []
    for key, (x0, y0) in THUMBS.items():
        near = sum(all(abs(a - b) <= 8 for a, b in zip(pixel(x, y), THUMB_COLOUR))
                   for x in range(x0, x0 + THUMB_SIZE[0]) for y in range(y0, y0 + THUMB_SIZE[1]))
        if near < THUMB_SIZE[0] * THUMB_SIZE[1] // 2:
            failures.append('without a sound device the %s bar\'s thumb is not at its end (%d thumb pixels)' %
                            (key, near))
    return failures


def main(game, rescc, content):
    failures, logs = [], []
    with tempfile.TemporaryDirectory() as top:
        work = os.path.join(top, 'options')
        code, output, log = driver_checks.play(game, content, CHANGE, work, FRAMES)
        logs.append(log)
        if code != 0:
            failures.append('the options run exited with %d: %s' % (code, output))
        else:
            failures += saved_failures(rescc, work, 'after the Options screen')
        script, shot = driver_checks.script_with_shot(IN_EFFECT, work, 'rest.ppm')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        logs.append(log)
        if code != 0 or not os.path.exists(shot):
            failures.append('the arena run after the restart exited with %d: %s' % (code, output))
        else:
            failures += in_effect_failures(log, golden.read_ppm(shot))
            failures += saved_failures(rescc, work, 'after the restart')

        tablet, log = tablet_stick_failures(game, rescc, content, top)
        failures += tablet
        logs.append(log)

        silent = os.path.join(top, 'silent')
        os.makedirs(silent)
        script = os.path.join(silent, 'options.txt')
        with open(script, 'w') as out:
            out.write('100 key down OK\n120 key up OK\n300 wait state MainMenu 600\n900 touch down 392 180\n'
                      '950 touch up 392 180\n970 wait state OptionsPopup 600\n1300 shot %s\n1400 quit\n' %
                      os.path.join(silent, 'options.ppm'))
        os.environ['SDL_AUDIODRIVER'] = 'no-such-driver'
        code, output, log = driver_checks.play(game, content, script, silent, FRAMES, options=['--audio', 'sdl'])
        del os.environ['SDL_AUDIODRIVER']
        logs.append(log)
        if code != 0 or 'no sound device' not in log:
            failures.append('the run without a sound device exited with %d or found one: %s' % (code, output))
        else:
            failures += full_bars_failures(golden.read_ppm(os.path.join(silent, 'options.ppm')))
            failures += driver_checks.settings_failures(rescc, silent, {'music_volume': 100.0, 'fx_volume': 100.0})
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
