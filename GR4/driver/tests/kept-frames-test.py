#!/usr/bin/env python3
"""Headless vdl-game hands the GL driver only the frames it keeps a picture
of; a kept frame must come out as it does when every frame is drawn. Each
fixture below (the front end's screens on the phone, the statistics
screen's pop-ups, the arena with the tank, its HUD and the player's view)
is played twice from empty write folders, seed 57: with --draw-all and as
the driver runs by default. Every picture of the one run is the other's,
byte for byte, and each run writes all of its script's pictures.

Usage: kept-frames-test.py GAME CONTENT_DIR [FIXTURE...]
(the fixtures to play instead of the three)
"""
import os
import re
import tempfile

import driver_checks

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fixtures')
SCRIPTS = ['tour_phone.txt', 'stats_reset.txt', 'player_tank_aim.txt']
# Upper bound only: every script quits.
FRAMES = 20000


def shots_of(path):
    with open(path) as f:
        return re.findall(r'^\d+ shot (\S+)$', f.read(), re.M)


def pictures(game, content, script, work, options):
    """The script's pictures of one run in `work` with the further command
    line `options`: (failures, {name: bytes})."""
    os.mkdir(work)
    copy, paths = driver_checks.script_with_shots(script, work, shots_of(script))
    code, output, _ = driver_checks.play(game, content, copy, work, FRAMES, options=options)
    failures = [] if code == 0 else ['vdl-game %s exited with %d: %s' % (' '.join(options), code, output)]
    found = {}
    for name, path in paths.items():
        if not os.path.exists(path):
            failures.append('%s: no %s was written (%s)' % (os.path.basename(script), name, ' '.join(options)))
            continue
        with open(path, 'rb') as f:
            found[name] = f.read()
    return failures, found


def main(game, content, *scripts):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for script in scripts or SCRIPTS:
            path = os.path.join(FIXTURES, script)
            every, drawn = pictures(game, content, path, os.path.join(work, script + '-all'), ['--draw-all'])
            kept, only = pictures(game, content, path, os.path.join(work, script + '-kept'), [])
            failures += every + kept
            differ = sorted(name for name in drawn if name in only and drawn[name] != only[name])
            if differ:
                failures.append('%s: pictures drawn from the kept frames alone differ: %s' % (script, differ))
    return driver_checks.report(failures, '')


driver_checks.run(main, __doc__, 2, len(SCRIPTS))
