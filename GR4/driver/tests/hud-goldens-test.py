#!/usr/bin/env python3
"""Goldens of the HUD in four states through the driver, headless, package,
frame clock, seed 57, by touches alone (the missions' own scripts, moved onto
the tablet's screen by touch_scripts.py), on the phone and on the tablet:
two seconds after the player boards the convoy's tank (before it fires or is
hit), 1.6 s after the fortress's gate gun is manned (before a shot), the
convoy's first radio message on foot before the column leaves, and the
arena's victory with its achievement notice at rest over the Victory pop-up.

Each run plays its mission's script up to the state, waits for the log line
that enters it where there is one, shoots one frame and quits, with
--layout-log and --transcript. The state must be on screen in that frame:
the log holds the line that enters it (and none that leaves it before the
shot), and the layout block the HUD wrote for the shot's frame (the frame
after the transcript's shot line) holds the state's elements and UI state.
The shot must not be flat. It is held against its golden
(fixtures/hud_goldens/<device>/<state>.png, the shot averaged over 4 x 4
pixel blocks, as the front end's tour stores its goldens): within 12 on
97 % of the whole picture's blocks, and on 90 % of the blocks inside each
element's box the layout gives, so that a HUD element missing, moved or
drawn otherwise fails even where the level round it is the same.
--update writes the goldens from the run (look at them first).

Usage: hud-goldens-test.py GAME RESCC CONTENT_DIR [--update]
"""
import os
import re
import tempfile

import driver_checks
import hud_layout
import touch_scripts

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
GOLDENS = os.path.join(FIXTURES, 'hud_goldens')
LEVELS = ['arena', 'village', 'convoy', 'fortress']
# The tablet plays the phone's touches in its own units, the look drags at
# 2/3 of their length (its turning factor makes each unit 1.5 times the
# phone's); the screen each profile's layout boxes are in.
DEVICES = {'phone': (False, 1.0, 480, 320), 'tablet': (True, 2.0 / 3.0, 1024, 768)}
FRAMES = 60 * 60 * 4
BLOCK = 4
TOLERANCE = 12
SHARE = 0.97
ELEMENT_SHARE = 0.9


def notices_at_rest(boxes):
    return {name for source, name, kind, box in boxes if source == 'notice' and kind != 'moving'}


def hud_names(boxes):
    return {name for source, name, kind, box in boxes if source == 'hud'}


# name -> (level, the script's lines kept: those before this ms (None: all),
# the lines played after them, each time from the last kept line's (a line
# after a wait counts from the frame that ended it), the log lines that
# must come before the shot and those that must not come between the first
# of them and the shot, the UI state and the elements the shot's layout
# block must hold: HUD elements, and 'notice:' ones of a notice at rest;
# HUD elements the block must not hold).
STATES = {
    # The context button's tap boards the tank; its reload bar is full,
    # its health whole, the radio's first line over.
    'tank': ('convoy', 13931, ['1 wait 20000 player in the vehicle tank', '2001 shot', '2101 quit'],
             ['player in the vehicle tank'], ['player out of the vehicle'], 'ingame',
             {'vehicle_health', 'charge_bar', 'leave_vehicle', 'weapon_icon', 'pause_button', 'aim_button'},
             {'radio_text', 'damage_flash', 'rounds_count', 'crouch_button'}),
    # The intro ends with the player at the gate's gun, before the first
    # drag and the fire button's hold.
    'mounted_gun': ('fortress', 1821, ['1 wait 60000 player in the mounted gun', '1601 shot', '1701 quit'],
                    ['player in the mounted gun fort_gun'], ['player out of the mounted gun'], 'ingame',
                    {'heat_bar', 'leave_vehicle', 'fire_button', 'weapon_icon', 'pause_button'},
                    {'vehicle_health', 'rounds_count', 'cutscene_bars', 'damage_flash'}),
    # After the intro, the stick pulled back for 0.7 s: Corvin's line to
    # board the tank is on, the player on foot.
    'radio_message': ('convoy', 7251, ['150 shot', '250 quit'],
                      ['voice line sounds_ally/radio_corvin_board.wav played'], ['state gameover'], 'ingame',
                      {'radio_text', 'radio_portrait', 'weapon_icon', 'rounds_count', 'pause_button'},
                      {'cutscene_bars', 'vehicle_health'}),
    # The arena won: the achievement's notice rests over the Victory pop-up
    # 1 s after the state opens (it rests 2 s).
    'victory_notice': ('arena', None, ['20 wait state Victory 900', '1020 shot', '1120 quit'],
                       ['action mission_achievement completed', 'state victory'], ['state mainmenu'],
                       'victory', {'notice:achievement_box', 'notice:achievement_icon'}, set()),
}
SHOT = re.compile(r'^(\d+(?:\.\d+)?) shot (\S+)$', re.M)

tour = driver_checks.load_module('tour_test', 'tour-test.py')


def script_lines(level, keep, after, tablet, look):
    """The mission's touch lines before `keep` ms (all when None), then the
    lines `after` from the last kept one's time, moved onto the device."""
    lines = touch_scripts.expand(os.path.join(FIXTURES, 'mission_%s_touch.txt' % level))
    if keep is not None:
        lines = [line for line in lines if int(line.split()[0]) < keep]
    end = driver_checks.script_end('\n'.join(lines))
    tail = ['%d %s' % (end + int(line.split(None, 1)[0]), line.split(None, 1)[1]) for line in after]
    return touch_scripts.variant(lines + tail, tablet=tablet, look_scale=look)


def shot_frame(transcript, path):
    """The frame the shot pictures (the one after the frame its line was
    played after), from the transcript; None when it was not played."""
    with open(transcript) as f:
        for time, name in SHOT.findall(f.read()):
            if name == path:
                return int(round(float(time) * 60 / 1000.0)) + 1
    return None


def block_at(frames, number):
    """The layout block in effect at the frame: the last written at or before it."""
    found = None
    for frame in frames:
        if frame[0] <= number:
            found = frame
    return found


def element_boxes(boxes):
    """{name: box} of the block's controls, displays and texts, and its
    notices at rest ('notice:' before their names)."""
    kept = {}
    for source, name, kind, box in boxes:
        if source == 'hud' and name in hud_layout.CONTROLS | hud_layout.DISPLAYS:
            kept[name] = box
        elif source == 'notice' and kind != 'moving':
            kept['notice:' + name] = box
    return kept


def blocks_in(box, columns, rows):
    """The 4 x 4 blocks inside the box (right and bottom exclusive); those
    it touches when none lies wholly inside."""
    left, top, right, bottom = box
    inside = [(bx, by) for by in range(max(0, -(-top // BLOCK)), min(rows, bottom // BLOCK))
              for bx in range(max(0, -(-left // BLOCK)), min(columns, right // BLOCK))]
    if inside:
        return inside
    return [(bx, by) for by in range(max(0, top // BLOCK), min(rows, -(-bottom // BLOCK)))
            for bx in range(max(0, left // BLOCK), min(columns, -(-right // BLOCK)))]


def close(p, q):
    return max(abs(p[k] - q[k]) for k in range(3)) <= TOLERANCE


def golden_failures(what, got, path, elements, update):
    """The shot's blocks against the stored golden: the whole picture and
    each element's box."""
    if update:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        tour.write_png(path, got)
        return []
    if not os.path.exists(path):
        return ['%s: no golden %s' % (what, path)]
    want = tour.read_png(path)
    rows, columns = len(got), len(got[0])
    if len(want) != rows or len(want[0]) != columns:
        return ['%s: %d x %d blocks, the golden has %d x %d' % (what, columns, rows, len(want[0]), len(want))]
    failures = []
    matched = sum(1 for a, b in zip(got, want) for p, q in zip(a, b) if close(p, q))
    if matched < SHARE * rows * columns:
        failures.append('%s: %d of %d blocks match the golden' % (what, matched, rows * columns))
    for name, box in sorted(elements.items()):
        inside = blocks_in(box, columns, rows)
        matched = sum(1 for bx, by in inside if close(got[by][bx], want[by][bx]))
        if inside and matched < ELEMENT_SHARE * len(inside):
            failures.append('%s: %s %s: %d of its %d blocks match the golden' % (what, name, box, matched,
                                                                                 len(inside)))
    return failures


def state_failures(game, rescc, content, work, device, name, update):
    level, keep, after, entered, left, ui_state, shown, hidden = STATES[name]
    tablet, look, width, height = DEVICES[device]
    what = '%s %s' % (device, name)
    settings = driver_checks.menu_settings(game, content, rescc, os.path.join(work, 'menu'), device)
    if not settings:
        return ['%s: no settings could be made' % what]
    index = LEVELS.index(level)
    settings = driver_checks.with_option(driver_checks.with_option(settings, 'max_level_played', index),
                                         'current_level', index)
    if tablet:
        driver_checks.ipad_bundle(work)
    if not driver_checks.compile_settings(rescc, settings, work):
        return ['%s: no settings could be made' % what]
    shot = os.path.join(work, 'shot.ppm')
    lines = [line.replace(' shot', ' shot ' + shot) if line.split()[1] == 'shot' else line
             for line in script_lines(level, keep, after, tablet, look)]
    script = touch_scripts.write(lines, os.path.join(work, 'script.txt'))
    layout, transcript = os.path.join(work, 'layout.txt'), os.path.join(work, 'transcript.txt')
    code, output, log = driver_checks.play(game, content, script, work, FRAMES, device=device,
                                           options=['--layout-log', layout, '--transcript', transcript])
    if code != 0 or not os.path.exists(shot):
        return ['%s: vdl-game exited with %d without its shot: %s' % (what, code, output[-2000:])]
    failures = []
    # The log: the lines that enter the state in order, none that leaves it
    # after the first.
    at = 0
    for words in entered:
        found = log.find(words, at)
        if found < 0:
            failures.append('%s: the log has no "%s" before the shot' % (what, words))
            break
        at = found
    start = log.find(entered[0])
    for words in left:
        if start >= 0 and words in log[start:]:
            failures.append('%s: the log leaves the state ("%s") before the shot' % (what, words))
    # The layout of the shot's frame.
    number = shot_frame(transcript, shot)
    block = block_at(hud_layout.read(layout), number) if number else None
    if block is None:
        return failures + ['%s: no layout block for the shot (frame %s)' % (what, number)]
    _, state, boxes = block
    drawn = hud_names(boxes) | {'notice:' + n for n in notices_at_rest(boxes)}
    if state != ui_state:
        failures.append('%s: frame %d is in state %s, not %s' % (what, number, state, ui_state))
    if shown - drawn:
        failures.append('%s: frame %d does not draw %s (it draws %s)' % (what, number, sorted(shown - drawn),
                                                                         sorted(drawn)))
    if hidden & drawn:
        failures.append('%s: frame %d draws %s' % (what, number, sorted(hidden & drawn)))
    failures += ['%s: frame %d: %s' % (what, number, text)
                 for _, text in sorted(hud_layout.frame_failures(boxes, width, height).items())]
    # The picture.
    columns, rows_, pixels = tour.landscape(shot)
    if (columns, rows_) != (width, height):
        return failures + ['%s: the shot is %d x %d, not %d x %d' % (what, columns, rows_, width, height)]
    if len(set(p for row in pixels[::7] for p in row[::7])) < 8:
        failures.append('%s: the picture is flat' % what)
    got = tour.blocks(columns, rows_, pixels)
    failures += golden_failures(what, got, os.path.join(GOLDENS, device, name + '.png'), element_boxes(boxes),
                                update)
    print('%s: frame %d, state %s, drawn %s' % (what, number, state, ' '.join(sorted(drawn))))
    return failures


def main(game, rescc, content, update=None):
    if update not in (None, '--update'):
        return driver_checks.report(['unknown argument %s' % update], '')
    failures = []
    with tempfile.TemporaryDirectory() as top:
        for device in DEVICES:
            for name in STATES:
                work = os.path.join(top, '%s-%s' % (device, name))
                os.mkdir(work)
                found = state_failures(game, rescc, content, work, device, name, update is not None)
                if not found:
                    print('%s %s: on screen and as its golden' % (device, name))
                failures += found
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3, 1)
