#!/usr/bin/env python3
"""The driver plays fixtures/campaign_start.txt headless (OK leaves the title,
OK in the main menu starts the campaign, the pause pop-up skips the intro
cutscene, the application loses the focus and gets it back at 3 s, and
the Paused pop-up's Resume goes on) for 1524 frames and is checked from the
outside: the log names the states Start, MainMenu, Briefing, Loading, InGame,
CutscenePaused, InGame, Paused, InGame in that order and no other, the arena level loaded with its seven entities (the player, the soldier, the
barrel, two pick-ups, the tank and the static gun) and ran more than
100 logic ticks (30 a second once loaded), its logic map was logged with a path
and a cover and stage 1 awake, the sleeping soldier was not drawn when the
player woke its stage and was drawn at the end, the level's ambient sound played and its "startup" effect
started, and "settings.dat", decompiled by vdl-rescc, holds the first
level ("current_level" 0), the level's start as its checkpoint ("checkpoint"
0, recorded when the level loaded) and the default "turning_speed" 50.

Usage: campaign-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import subprocess
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'campaign_start.txt')
FRAMES = 1524
STATES = ['start', 'mainmenu', 'briefing', 'loading', 'ingame', 'cutscenepaused', 'ingame', 'paused', 'ingame']
SETTINGS = {'current_level': 0.0, 'checkpoint': 0.0, 'turning_speed': 50.0}


def main(game, rescc, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        run = subprocess.run([game, '--frames', str(FRAMES), '--content', content, '--write', work,
                              '--input', SCRIPT], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        output = run.stdout.decode(errors='replace')
        if run.returncode != 0:
            print(output)
            print('FAIL: vdl-game exited with %d' % run.returncode)
            return 1
        with open(os.path.join(work, 'vdl_log.txt'), errors='replace') as f:
            log = f.read()
        states = driver_checks.logged_states(log)
        if states != STATES:
            failures.append('states %s, expected %s' % (states, STATES))
        loaded = re.findall(r'level levels/arena/arena\.bin: loaded in (\d+) frames, (\d+) entities', log)
        if len(loaded) != 1 or int(loaded[0][0]) < 5 or loaded[0][1] != '7':
            failures.append('the arena loaded %s (frames, entities), expected once with 7 entities' % loaded)
        logic = re.findall(r'level levels/arena/arena\.bin: logic map (\d+) areas, (\d+) paths, (\d+) covers; '
                           r'stage 1 awake\n', log)
        if len(logic) != 1 or int(logic[0][1]) < 1 or int(logic[0][2]) < 1:
            failures.append('the arena logged its logic map as %s (areas, paths, covers), expected once with a '
                            'path, a cover and stage 1 awake' % logic)
        # The load's tick wakes stage 1; the soldier shows from the next tick.
        drawn = re.findall(r'level levels/arena/arena\.bin: (\d+) of (\d+) enemies drawn', log)
        if drawn != [('0', '1')]:
            failures.append('when stage 1 woke, %s enemies were drawn, expected 0 of 1' % drawn)
        # The arena's own "startup" (its table hides the global one) and its
        # looping wind.
        effects = re.findall(r'level levels/arena/arena\.bin: (startup effect \S+|ambient sound \S+) (.*)\n', log)
        expected = [('ambient sound sounds/ambient/wind_loop.wav', 'playing'), ('startup effect startup', 'started')]
        if effects != expected:
            failures.append('the arena logged %s of its effects, expected %s' % (effects, expected))
        ticks = re.findall(r'level levels/arena/arena\.bin: (\d+) ticks, (\d+) of (\d+) enemies drawn', log)
        if len(ticks) != 1 or int(ticks[0][0]) <= 100 or ticks[0][1:] != ('1', '1'):
            failures.append('the level ran %s (ticks, drawn, enemies), expected one level with more than 100 ticks '
                            'and its soldier drawn' % ticks)

        failures += driver_checks.settings_failures(rescc, work, SETTINGS)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
