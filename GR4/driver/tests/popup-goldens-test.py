#!/usr/bin/env python3
"""The in-game pop-ups through the driver, headless, package, frame clock,
seed 57, on Mesa: fixtures/popup_shots.txt shoots the CutscenePaused pop-up
over the arena's intro and the Paused pop-up over the arena once the intro
is over; the arena's mission played to its victory (fixtures/demo_mission.txt
with a wait for the Victory state and two shots appended) shoots the
Victory pop-up while the achievement notice the victory brings is up, and
once it has gone: the pop-up matches its picture in both, so the notice
covers none of it, and the notice's box differs between them, so it was
there; fixtures/mp_error_shot.txt
shoots the multiplayer host list once two games published in the run's
discovery folder are found, then the error pop-up that joining the first
opens (its port is bound and never listens: the join is refused), whose
ESC leaves the game, and the run walks back to the main menu;
fixtures/invitation_shot.txt shoots the main menu with a friend's invitation
notice slid in over it, then touches the notice, which accepts the
invitation and opens the online screens (their service named on a loopback
port where nothing listens, so that nothing leaves the machine). Each shot
matches the picture fixtures/menu_frames.py composes of the pop-up's
backdrop and button pictures and of the host list's rows in the order the
run found the games, with the pop-ups' titles, lines and captions drawn from
the text library's own sprites of the same strings (the driver's
--text-sprites rendering of them), within +-2 per channel on every pixel
compared (the level round the backdrop and the other texts left out); the
other texts and tables it names show text.

Usage: popup-goldens-test.py GAME CONTENT_DIR
"""
import contextlib
import os
import re
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
POPUPS = os.path.join(FIXTURES, 'popup_shots.txt')
MISSION = os.path.join(FIXTURES, 'demo_mission.txt')
MP_ERROR = os.path.join(FIXTURES, 'mp_error_shot.txt')
INVITATION = os.path.join(FIXTURES, 'invitation_shot.txt')
MP_SERVICE_TYPE = '_gr4game._tcp'
RASTERISER = os.path.join(FIXTURES, 'menu_frames.py')
TOLERANCE = 2
# The mission's run. The Victory shots come this long after the state
# opens: with the achievement's notice up (it rests 2 s), and after it left.
MISSION_FRAMES = 1224
VICTORY_SHOT_DELAYS_MS = {'victory': 1000, 'victory_after': 4900}
# The picture each shot is compared with, when not the shot's own.
SHOT_PICTURE = {'victory_after': 'victory'}
# Within the notice's box (landscape, inclusive) while it rests, at least
# this share of the pixels differs from the shot after it by more than
# NOTICE_CHANGE per channel.
NOTICE_BOX = (140, 122, 340, 147)
NOTICE_SHARE = 0.5
NOTICE_CHANGE = 20
# (script, frames, shots, the states the log starts with, what the run's
# folder holds besides: 'games' published for it, 'service' settings naming
# an online service, or None)
RUNS = [(POPUPS, 912, ['cutscene_paused', 'paused'],
         ['start', 'mainmenu', 'briefing', 'loading', 'ingame', 'cutscenepaused', 'ingame', 'paused'], None),
        (None, MISSION_FRAMES, ['victory', 'victory_after'], None, None),
        (MP_ERROR, 2400, ['mp_hosts', 'mp_error'],
         ['start', 'mainmenu', 'multiplayermode', 'multiplayername', 'multiplayergame', 'multiplayerhosts',
          'multiplayererror', 'multiplayergame', 'multiplayername', 'multiplayermode', 'mainmenu'], 'games'),
        (INVITATION, 400, ['invitation'], ['start', 'mainmenu', 'onlineconnecting'], 'service')]
# Frames run before a shot's frame where the screen round the pop-up is
# left out (the invitation's script has no waits: 5000 ms of frame clock).
SHOT_FRAMES = {'invitation': 300}


golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
menu_checks = driver_checks.load_module('menu_checks', 'menu_checks.py')
menu_frames = driver_checks.load_module('menu_frames', os.path.join(FIXTURES, 'menu_frames.py'))
# The games found by the multiplayer run, as hosts publish them (host name,
# maximum players, level, time limit, kills limit, auto target, game type):
# the ones the composed host list shows.
MP_GAMES = menu_frames.MP_HOSTS_GAMES
# The invitation notice's box and icon (landscape, inclusive).
NOTICE_BOXES = [('invitation-box', 290, 50, 449, 91), ('invitation-icon', 440, 50, 479, 89)]


def publish_games(work, held):
    """Publishes MP_GAMES in a discovery folder of `work`, each on a port of
    its own where connections are refused while the ExitStack `held` lasts;
    the driver's options that select the folder."""
    folder = os.path.join(work, 'games')
    os.mkdir(folder)
    for name in MP_GAMES:
        driver_checks.publish_in_folder(folder, name, held.enter_context(driver_checks.refused_port()),
                                        MP_SERVICE_TYPE)
    return ['--zeroconf-folder', folder]


def mission_to_victory(work):
    """demo_mission.txt with, after its last line, a wait for the Victory
    state and the victory shots."""
    with open(MISSION) as f:
        text = f.read()
    wait = driver_checks.script_end(text) + 40
    path = os.path.join(work, 'mission.txt')
    with open(path, 'w') as out:
        out.write(text.rstrip('\n') + '\n%d wait state Victory %d\n' % (wait, MISSION_FRAMES) +
                  ''.join('%d shot %s.ppm\n' % (wait + delay, name)
                          for name, delay in sorted(VICTORY_SHOT_DELAYS_MS.items(), key=lambda item: item[1])))
    return path


def notice_failures(paths):
    """A failure when the victory shot's notice box barely differs from the
    shot after the notice left: the notice was not drawn."""
    shots = [driver_checks.landscape(golden.read_ppm(paths[name])) for name in ('victory', 'victory_after')]
    left, top, right, bottom = NOTICE_BOX
    changed = sum(max(abs(a - b) for a, b in zip(shots[0][2](x, y), shots[1][2](x, y))) > NOTICE_CHANGE
                  for y in range(top, bottom + 1) for x in range(left, right + 1))
    total = (right - left + 1) * (bottom - top + 1)
    if changed < NOTICE_SHARE * total:
        return ['victory: the achievement notice is not in the shot (%d of %d pixels of its box changed)' %
                (changed, total)]
    return []


def found_games(log):
    """MP_GAMES in the order the run found them (the host list's row order);
    the log writes their tabs as spaces."""
    found = re.findall(r'mp: found "([^"]*)"', log)
    return sorted(MP_GAMES, key=lambda name: next((at for at, seen in enumerate(found)
                                                   if seen == name.replace('\t', ' ')), len(found)))


def run_failures(game, content, script, frames, shots, states, work, options, sprites):
    failures, paths = [], {}
    for name in shots:
        copy, paths[name] = driver_checks.script_with_shot(script, work, name + '.ppm')
        script = os.path.join(work, 'script-%s.txt' % name)
        os.replace(copy, script)
    code, output, log = driver_checks.play(game, content, script, work, frames, options=options)
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    logged = driver_checks.logged_states(log)
    if states is not None and logged[:len(states)] != states:
        failures.append('the states were %s, expected %s first' % (logged, states))
    for name in shots:
        if not os.path.exists(paths[name]):
            failures.append('%s: no screenshot' % name)
            continue
        picture = os.path.join(work, name + '-golden.ppm')
        excluded = os.path.join(work, name + '-excluded.txt')
        arguments = [SHOT_PICTURE.get(name, name), str(SHOT_FRAMES.get(name, 0)), picture, excluded, sprites]
        if name in ('mp_hosts', 'mp_error'):
            arguments.append('|'.join(found_games(log)))
        made = subprocess.run([sys.executable, RASTERISER] + arguments,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if made.returncode != 0:
            failures.append('%s: menu_frames.py failed: %s' % (name, made.stdout.decode(errors='replace')))
        elif name in SHOT_FRAMES:
            # The notice to every pixel but its text and the icon's edge
            # beside the box, where the main menu shows through.
            if not golden.compare(name, paths[name], picture, excluded):
                failures.append('%s: the shot differs from the composed picture' % name)
            skipped = golden.read_boxes(excluded)
            for box in NOTICE_BOXES:
                bad = menu_checks.pixels_off(paths[name], picture, box, skipped)
                if bad:
                    failures.append('%s: %d pixels of %s differ from the composed picture' % (name, bad, box[0]))
        elif not golden.compare(name, paths[name], picture, excluded, TOLERANCE, 1.0):
            failures.append('%s: the shot differs from the composed picture' % name)
        else:
            failures += menu_checks.text_missing(
                name, paths[name], picture,
                [label[0] for label in menu_frames.POPUP_LABELS.get(SHOT_PICTURE.get(name, name), [])])
    if 'victory' in shots and all(os.path.exists(paths[name]) for name in shots):
        failures += notice_failures(paths)
    return failures, log


def main(game, content):
    failures, logs = [], []
    top = tempfile.TemporaryDirectory()
    sprites = top.name
    made, output = driver_checks.text_sprites(game, content, sprites, [
        line for shot in sorted(menu_frames.POPUP_LABELS) for line in menu_frames.label_sprite_requests(shot, sprites)])
    if not made:
        top.cleanup()
        return driver_checks.report(['the driver made no sprites of the pop-ups\' labels: ' + output], '')
    for script, frames, shots, states, setup in RUNS:
        with tempfile.TemporaryDirectory() as work, contextlib.ExitStack() as held:
            options = publish_games(work, held) if setup == 'games' else []
            if setup == 'service':
                with open(os.path.join(work, 'vdl_settings.txt'), 'w') as f:
                    f.write(driver_checks.online_settings(held.enter_context(driver_checks.refused_port())))
            run_script = script if script is not None else mission_to_victory(work)
            found, log = run_failures(game, content, run_script, frames, shots, states, work, options, sprites)
        failures += ['%s: %s' % (os.path.basename(script or MISSION), f) for f in found]
        logs.append(log)
    top.cleanup()
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
