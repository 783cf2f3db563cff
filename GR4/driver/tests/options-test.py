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
- a run whose sound output has no device (SDL's audio with a driver that
  does not exist) shows both volume bars full on the Options screen and
  saves 100 for both.

Usage: options-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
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
