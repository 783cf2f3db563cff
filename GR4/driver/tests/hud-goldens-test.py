#!/usr/bin/env python3
"""Pictures of the HUD in four states through the driver, headless, package,
frame clock, seed 57, by touches alone (the missions' own scripts, moved onto
the tablet's screen by touch_scripts.py), on the phone and on the tablet:
six seconds into the convoy's tank ride, on the fortress's mounted gun,
with the convoy's first radio message on foot, and the arena's victory with
its achievement notice at rest over the Victory pop-up.

A first run finds the state's frame in its --layout-log (the first frame
that draws what the state names, and a moment later); a second run, the
same play, shoots that frame (--screenshot-frame) and writes its layout.
The shot is held against the pictures composed from the HUD's own: at each
element the state lists, where that frame's layout says it was drawn, the
content generator's picture of it (its opaque interior texels within +-4,
found in the element's box) or, for a text, the text library's rendering
of it (the driver's --text-sprites, its inked texels in white), so that a
picture missing, moved out of its box, covered or drawn with other texels
fails; the notice's medal and title, the radio's portrait and line are
checked the same way.

Usage: hud-goldens-test.py GAME RESCC CONTENT_DIR SOURCE_CONTENT_DIR
"""
import os
import re
import tempfile

import content_text
import driver_checks
import hud_layout
import touch_scripts

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
TOLERANCE = 4
DEVICES = {'phone': (1.0, False), 'tablet': (2.0 / 3.0, True)}
LEVELS = ['arena', 'village', 'convoy', 'fortress']
CONTINUE = (240, 258)
hud = driver_checks.load_module('contentgen_hud', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen',
                                                               'subjects', 'hud.py'))
achievements = driver_checks.load_module('contentgen_achievements', os.path.join(
    '..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'achievements.py'))
golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')


# (level, the first frame's condition, frames after it, {element: pictures
# one of which is drawn in its box}, texts: the radio's or the notice's).
STATES = {
    'tank': ('convoy', lambda names, rest, state: {'vehicle_health', 'charge_bar', 'leave_vehicle'} <= names, 360,
             {'pause_button': ['button_pause'], 'leave_vehicle': ['button_stand'], 'vehicle_health': ['bar_health'],
              'charge_bar': ['bar_frame'], 'weapon_icon': ['tank']}, None),
    'mounted gun': ('fortress', lambda names, rest, state: {'heat_bar', 'leave_vehicle'} <= names and
                    'vehicle_health' not in names, 30,
                    {'pause_button': ['button_pause'], 'leave_vehicle': ['button_stand'], 'heat_bar': ['bar_frame'],
                     'fire_button': ['button_fire']}, None),
    'radio message': ('convoy', lambda names, rest, state: state == 'ingame' and
                      {'radio_text', 'radio_portrait', 'weapon_icon'} <= names, 30,
                      {'radio_portrait': ['portrait_corvin', 'portrait_brannock', 'badge'],
                       'pause_button': ['button_pause']}, 'radio'),
    'victory notice': ('arena', lambda names, rest, state: state == 'victory' and 'achievement_box' in rest, 10,
                       {'achievement_icon': ['medal']}, 'notice'),
}


def pictures():
    """name -> canvas of the pictures the states name, at each screen's size:
    (the phone's, the tablet's)."""
    drawn_pictures = hud.pictures()
    phone = dict(drawn_pictures)
    tablet = dict(drawn_pictures)
    for name in hud.DOUBLED:
        tablet[name] = hud.doubled(drawn_pictures[name])
    medals = [achievements.medal(category, level, 64) for category in achievements.CATEGORIES
              for level in achievements.LEVELS]
    return phone, tablet, medals


def lines_for(level, tablet, look):
    lines = touch_scripts.expand(os.path.join(FIXTURES, 'mission_%s_touch.txt' % level))
    end = driver_checks.script_end('\n'.join(lines))
    lines += ['%d wait state Victory 900' % (end + 20), '%d quit' % (end + 3000)]
    return touch_scripts.variant(lines, tablet=tablet, look_scale=look)


def frame_at(frames, number):
    """The layout block in effect at the frame (the last written at or before it)."""
    found = None
    for frame in frames:
        if frame[0] <= number:
            found = frame
    return found


def first_frame(frames, condition):
    for number, state, boxes in frames:
        names = {name for source, name, kind, box in boxes if source == 'hud'}
        rest = {name for source, name, kind, box in boxes if source == 'notice' and kind != 'moving'}
        if condition(names, rest, state):
            return number
    return None


def text_keys(source, level, kind):
    """The texts the state's text may show: the level's radio lines, or the
    achievements' titles (the keys whose description the texts hold)."""
    if kind == 'radio':
        mission = content_text.load(os.path.join(source, 'iphone', 'levels', level, level + '_mission.txt'))
        return sorted({str(action['msg']) for action in mission['actions'].values()
                       if action.get('type') == 'show_msg' and 'msg' in action})
    with open(os.path.join(source, 'lang', 'texts.txt'), encoding='utf-8') as f:
        keys = [line.split('|', 1)[0].strip() for line in f if '|' in line and not line.startswith('#')]
    return sorted(key for key in keys if 'Desc' + key in keys)


def text_failures(game, content, work, shot, box, keys, font, text_box, align, what):
    """A failure unless one of the keys' texts, rendered by the driver in
    `font` laid out in `text_box`, is drawn in white within the box."""
    requests = ['%s %d %dx%d %s stroke key:%s' % (os.path.join(work, 'text-%d.pam' % i), font, text_box[0],
                                                    text_box[1], align, key) for i, key in enumerate(keys)]
    made, output = driver_checks.text_sprites(game, content, work, requests)
    if not made:
        return ['%s: the driver rendered no texts: %s' % (what, output)]
    frame = golden.read_ppm(shot)
    left, top, right, bottom = box
    area = (left - 2, top - 2, right - left + 4, bottom - top + 4)
    for i, key in enumerate(keys):
        sprite = driver_checks.read_text_sprite(os.path.join(work, 'text-%d.pam' % i))
        if sprite[0] <= area[2] and sprite[1] <= area[3] and driver_checks.text_shown(frame, sprite, area,
                                                                                      (255, 255, 255)):
            print('%s: shows %s' % (what, key))
            return []
    return ['%s: none of %s is drawn in %s' % (what, keys, box)]


def state_failures(game, rescc, content, source, top, device, name, art):
    level, condition, later, elements, text = STATES[name]
    look, tablet = DEVICES[device]
    failures = []
    runs = {}
    for run in ('find', 'shot'):
        work = os.path.join(top, '%s-%s-%s' % (device, name.replace(' ', '_'), run))
        os.mkdir(work)
        settings = driver_checks.menu_settings(game, content, rescc, os.path.join(work, 'menu'), device)
        index = LEVELS.index(level)
        settings = driver_checks.with_option(driver_checks.with_option(settings, 'max_level_played', index),
                                             'current_level', index)
        if tablet:
            driver_checks.ipad_bundle(work)
        if not driver_checks.compile_settings(rescc, settings, work):
            return ['%s %s: no settings' % (device, name)]
        script = touch_scripts.write(lines_for(level, tablet, look), os.path.join(work, 'script.txt'))
        layout = os.path.join(work, 'layout.txt')
        options = ['--layout-log', layout]
        if run == 'shot':
            options += ['--screenshot', os.path.join(work, 'shot.ppm'), '--screenshot-frame', str(runs['frame'])]
        code, output, log = driver_checks.play(game, content, script, work, 60 * 60 * 4, device=device,
                                               options=options)
        frames = hud_layout.read(layout) if os.path.exists(layout) else []
        if run == 'find':
            first = first_frame(frames, condition)
            if first is None:
                return ['%s %s: no frame shows it (exit %d)' % (device, name, code)]
            runs['frame'] = first + later
        runs[run] = (work, frames)
    work, frames = runs['shot']
    shot = os.path.join(work, 'shot.ppm')
    if not os.path.exists(shot):
        return ['%s %s: no shot of frame %d' % (device, name, runs['frame'])]
    block = frame_at(frames, runs['frame'])
    if block is None or frame_at(runs['find'][1], runs['frame']) != block:
        return ['%s %s: the runs drew frame %d otherwise' % (device, name, runs['frame'])]
    boxes = {(source, element): box for source, element, kind, box in block[2]}
    frame = golden.read_ppm(shot)
    phone, big, medals = art
    canvases = big if tablet else phone
    for element, names in elements.items():
        box = boxes.get(('notice' if element.startswith('achievement') else 'hud', element))
        what = '%s %s: %s' % (device, name, element)
        if box is None:
            failures.append('%s is not drawn in frame %d' % (what, runs['frame']))
            continue
        candidates = medals if names == ['medal'] else [canvases[n] for n in names]
        found = [driver_checks.picture_failures_in(frame, picture, box, TOLERANCE, what) for picture in candidates]
        if all(found):
            failures += found[0]
    if text == 'radio':
        box = boxes.get(('hud', 'radio_text'))
        scale = (1024 / 480.0, 768 / 320.0) if tablet else (1.0, 1.0)
        text_box = (int(190 * scale[0]), int(60 * scale[1]))
        failures += text_failures(game, content, work, shot, box, text_keys(source, level, 'radio'), 5,
                                  text_box, 'left', '%s %s: the radio line' % (device, name)) if box else \
            ['%s %s: no radio text drawn' % (device, name)]
    if text == 'notice':
        box = boxes.get(('notice', 'achievement_box'))
        text_box = (box[2] - box[0] - 10, 30) if box else (0, 0)
        failures += text_failures(game, content, work, shot, box, text_keys(source, level, 'notice'),
                                  7 if tablet else 5, text_box, 'center', '%s %s: the notice' % (device, name)) \
            if box else ['%s %s: no notice drawn' % (device, name)]
    return failures


def main(game, rescc, content, source):
    failures = []
    art = pictures()
    with tempfile.TemporaryDirectory() as top:
        for device in DEVICES:
            for name in STATES:
                found = state_failures(game, rescc, content, source, top, device, name, art)
                if not found:
                    print('%s %s: the HUD shows its pictures' % (device, name))
                failures += found
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 4)
