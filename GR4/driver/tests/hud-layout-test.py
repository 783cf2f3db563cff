#!/usr/bin/env python3
"""The HUD's layout in every state the campaign shows, through the driver,
headless, package, frame clock, seed 57, by touches alone, on one device
profile and one choice of hand and control method: each run writes
--layout-log (the boxes of what every frame drew, the HUD's from its own
batch and the packaged layout tables), and hud_layout.py's check holds in
every frame: no two of the HUD's controls and displays overlap where its
drawing rules do not stack them, no text runs under a button, none leaves
the screen, and a notice at rest covers none of them nor a button or text
of the screen under it.

The right hand with control method A plays the whole campaign in a row on
the phone (fixtures/campaign_touch.txt, from a fresh campaign to its end
credits); elsewhere each mission is played on its own from the main menu of
a campaign at it (fixtures/mission_<level>_touch.txt, then its victory left
by Continue), its touches moved onto the profile's screen and the hand's
layout (touch_scripts.py). Moved touches may play a mission otherwise than
on the phone's right hand (a run that ends on a wait for a state it did not
reach is reported, and its frames checked as far as it played); every run
that was to win shows its victory. What the runs of a profile and variant
showed must hold the states REQUIRED lists for it: the HUD on foot, in the
tank and on the mounted gun, through the scope and designating an air
strike, in a cutscene, with the objectives, a radio message, the countdown,
a checkpoint and the ally, a pop-up over the game, the achievement notice at
rest and the victory's notice, and the controls the method draws.

Usage: hud-layout-test.py GAME RESCC CONTENT_DIR PROFILE VARIANT
  PROFILE phone, phone-hd or tablet; VARIANT right, left-b (left-handed,
  method B), right-c (method C) or top (the tablet's controls centred)
"""
import os
import re
import tempfile

import driver_checks
import hud_layout
import touch_scripts

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
LEVELS = ['arena', 'village', 'convoy', 'fortress']
# The GUI screen of each profile, and how far a look drag's units turn
# there against the phone's: the phone-hd's display scale doubles the look,
# the tablet's turning factor makes it 1.5 times the phone's.
PROFILES = {'phone': (480, 320, 1.0), 'phone-hd': (480, 320, 0.5), 'tablet': (1024, 768, 2.0 / 3.0)}
VARIANTS = {'right': {}, 'left-b': {'left_handed': 1, 'control_method': 1}, 'right-c': {'control_method': 2},
            'top': {'controls_at_bottom': 0}}
MISSION_FRAMES = 60 * 60 * 4
CAMPAIGN_FRAMES = 60 * 60 * 6
# The Victory pop-up's Continue (gui/ui/victory.txt), in phone units.
CONTINUE = (240, 258)
GAME_POPUPS = ('paused', 'cutscenepaused', 'gameover', 'victory', 'msgbox')
NOT_REACHED = re.compile(r'line \d+: state (\w+) not reached within \d+ frames')


def hud(boxes):
    return {name for source, name, kind, box in boxes if source == 'hud'}


def resting(boxes):
    return {name for source, name, kind, box in boxes if source == 'notice' and kind != 'moving'}


# Each state by what a frame draws: (its elements, the frame's UI state).
STATES = {
    'on foot': lambda names, rest, buttons, state: {'weapon_icon', 'rounds_count'} <= names,
    'tank': lambda names, rest, buttons, state: {'vehicle_health', 'leave_vehicle', 'weapon_icon'} <= names and
    bool({'charge_bar', 'heat_bar'} & names),
    'mounted gun': lambda names, rest, buttons, state: {'heat_bar', 'leave_vehicle'} <= names and
    'vehicle_health' not in names,
    'scope': lambda names, rest, buttons, state: 'scope' in names,
    'air strike': lambda names, rest, buttons, state: 'air_strike' in names,
    'cutscene': lambda names, rest, buttons, state: 'cutscene_bars' in names,
    'objectives': lambda names, rest, buttons, state: 'objective_panel' in names,
    'radio message': lambda names, rest, buttons, state: {'radio_text', 'radio_portrait'} <= names,
    'countdown': lambda names, rest, buttons, state: 'countdown' in names,
    'checkpoint': lambda names, rest, buttons, state: 'checkpoint' in names,
    'ally': lambda names, rest, buttons, state: 'ally_health' in names,
    'death zone': lambda names, rest, buttons, state: 'death_zone_text' in names,
    'pop-up': lambda names, rest, buttons, state: state in GAME_POPUPS and buttons,
    'notice': lambda names, rest, buttons, state: 'achievement_box' in rest and state in ('ingame', 'victory'),
    'victory notice': lambda names, rest, buttons, state: 'achievement_box' in rest and state == 'victory',
    'fire button': lambda names, rest, buttons, state: 'fire_button' in names,
    'fixed stick': lambda names, rest, buttons, state: 'movement_stick' in names,
}
CORE = {'on foot', 'tank', 'mounted gun', 'cutscene', 'objectives', 'radio message', 'pop-up', 'ally'}
EVERY = set(STATES) - {'fire button', 'fixed stick'}
# What the runs of a profile must show by variant: everything on the
# phone's campaign; elsewhere, where moved touches may play a mission
# otherwise, the core states, the victory's notice (the arena's, which every
# profile wins) and what the variant changes.
REQUIRED = {'right': CORE | {'victory notice', 'scope', 'air strike', 'countdown', 'checkpoint'},
            'left-b': CORE | {'victory notice', 'fire button'},
            'right-c': CORE | {'fire button', 'fixed stick'},
            'top': CORE | {'victory notice'}}


def states_seen(frames):
    seen = set()
    for _, state, boxes in frames:
        names, rest = hud(boxes), resting(boxes)
        buttons = any(source == 'screen' and kind == 'button' for source, _, kind, _ in boxes)
        seen |= {name for name, shows in STATES.items() if shows(names, rest, buttons, state)}
    return seen


def settings_for(game, content, rescc, work, profile, options, level=None):
    """Compiles settings.dat in `work`: a fresh campaign's, at the level's
    index when one is given, with the variant's options."""
    settings = driver_checks.menu_settings(game, content, rescc, os.path.join(work, 'menu'), profile)
    if not settings:
        return False
    if level is not None:
        index = LEVELS.index(level)
        settings = driver_checks.with_option(driver_checks.with_option(settings, 'max_level_played', index),
                                             'current_level', index)
    for key, value in options.items():
        settings = driver_checks.with_option(settings, key, value)
    if profile == 'tablet':
        driver_checks.ipad_bundle(work)
    return driver_checks.compile_settings(rescc, settings, work)


def mission_lines(level):
    """The mission's touch script, then the wait for its victory, Continue
    and the end of the run."""
    lines = touch_scripts.expand(os.path.join(FIXTURES, 'mission_%s_touch.txt' % level))
    end = driver_checks.script_end('\n'.join(lines))
    return lines + ['%d wait state Victory 900' % (end + 20),
                    '%d touch down %d %d 90' % ((end + 1500,) + CONTINUE),
                    '%d touch up %d %d 90' % ((end + 1550,) + CONTINUE),
                    '%d wait state %s 300' % (end + 1600, 'EndCredits' if level == LEVELS[-1] else 'MainMenu'),
                    '%d quit' % (end + 1700)]


def run_failures(game, content, work, lines, profile, options, frames, name):
    """Plays the lines in `work` (its settings made) with a layout log;
    (failures, the states its frames showed, a note when a wait ran out)."""
    width, height, look = PROFILES[profile]
    moved = touch_scripts.variant(lines, tablet=profile == 'tablet', left_handed=bool(options.get('left_handed')),
                                  centred=options.get('controls_at_bottom') == 0, look_scale=look,
                                  method=options.get('control_method', 0))
    script = touch_scripts.write(moved, os.path.join(work, 'script.txt'))
    layout = os.path.join(work, 'layout.txt')
    code, output, log = driver_checks.play(game, content, script, work, frames, device=profile,
                                           options=['--layout-log', layout])
    failures, note = [], ''
    diverged = NOT_REACHED.search(output)
    if code == 1 and diverged:
        note = '%s: the moved touches did not reach %s (%s)' % (name, diverged.group(1), diverged.group(0))
    elif code != 0:
        failures.append('%s: vdl-game exited with %d: %s' % (name, code, output[-2000:]))
    if not os.path.exists(layout):
        return failures + ['%s: no layout log' % name], set(), note
    frames_read = hud_layout.read(layout)
    failures += hud_layout.failures(layout, width, height, '%s: ' % name)
    return failures, states_seen(frames_read), note


def main(game, rescc, content, profile, variant):
    if profile not in PROFILES or variant not in VARIANTS or (variant == 'top' and profile != 'tablet'):
        return driver_checks.report(['no profile %s with variant %s' % (profile, variant)], '')
    options = VARIANTS[variant]
    failures, seen, notes = [], set(), []
    with tempfile.TemporaryDirectory() as top:
        if profile == 'phone' and variant == 'right':
            runs = [('campaign', None, touch_scripts.expand(os.path.join(FIXTURES, 'campaign_touch.txt')),
                     CAMPAIGN_FRAMES)]
        else:
            runs = [(level, level, mission_lines(level), MISSION_FRAMES) for level in LEVELS]
        for name, level, lines, frames in runs:
            work = os.path.join(top, name)
            os.mkdir(work)
            if not settings_for(game, content, rescc, work, profile, options, level):
                failures.append('%s: no settings could be made' % name)
                continue
            found, shown, note = run_failures(game, content, work, lines, profile, options, frames, name)
            failures += found
            seen |= shown
            if note:
                notes.append(note)
    required = EVERY if profile == 'phone' and variant == 'right' else REQUIRED[variant]
    missing = sorted(required - seen)
    if missing:
        failures.append('%s %s: no run showed the HUD %s (it showed %s)' % (profile, variant, missing, sorted(seen)))
    for note in notes:
        print('note: ' + note)
    print('%s %s: the HUD shown %s' % (profile, variant, sorted(seen)))
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 5)
