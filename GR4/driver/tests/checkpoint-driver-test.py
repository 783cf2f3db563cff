#!/usr/bin/env python3
"""The arena's mission through the driver, headless, fixed seed, frame clock.

First run (fixtures/reach_gate.txt): the campaign starts from the title and
the player is ordered from its start into the gate; the log names the
objective "reach_gate" completed and "checkpoint 1" reached with the
weapons the player carries, and "settings.dat" (decompiled by vdl-rescc)
holds checkpoint 1 of the first level and those weapons. The arena's
mission script runs: its start action records checkpoint 0 again at the
first tick (after the loader's own record) and marks the mission begun.

Between the runs the stored rounds of the rifle are changed in the file to
75, as a player's saved game would hold them after a fight. Second run (the
same write folder, fixtures/sweep_corners.txt): the level restarts at
checkpoint 1, giving back the stored rifle with a full magazine of 30 and 45
in reserve; the gate is not asked for again, nothing is recorded over the
stored checkpoint, and walking to the east and then the west corner
completes "sweep", the objective played from checkpoint 1. The script's
restore replays its actions up to the checkpoint 1 action (the gate wait
among them completes): the mission is marked begun again in the first
tick, and the checkpoint 1 action, where the script resumes, records
checkpoint 1 again with the restored rifle, so the stored game stays as
it was. In the first run the checkpoints come from the loader and the
script alone: checkpoint 0 twice, then checkpoint 1 when the gate wait
completes.

The second run's first in-game frame shows the HUD: the second run is played
again from a copy of the folder it started from, up to the frame the log
names for InGame, and that frame's pause button matches the content
generator's picture at its layout place, rasterised by
GR4/src/level/tests/fixtures/hud_pixels.py over the black of the fade the
level starts with.

Usage: checkpoint-driver-test.py GAME RESCC CONTENT_DIR
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'reach_gate.txt')
SWEEP = os.path.join(FIXTURES, 'sweep_corners.txt')
FRAMES = 600
COMPLETED = re.compile(r'^objective (\w+) completed at tick (\d+)$', re.M)
REACHED = re.compile(r'^checkpoint (\d+) reached at tick (\d+): (.*)$', re.M)
RESTORED = re.compile(r'^checkpoint (\d+) restored: (.*)$', re.M)
HUD_PIXELS = os.path.join(HERE, '..', '..', '..', 'GR4', 'src', 'level', 'tests', 'fixtures', 'hud_pixels.py')
HUD_CONTENT = os.path.join(HERE, '..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'hud.py')
SCREEN = (480, 320)
TOLERANCE = 2
# The pause button's glyph and rim pixels the picture lights (above 128).
MIN_LIT_PIXELS = 16

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
SCRIPT_LINES = ('script levels/arena/arena_mission.bin: running', 'script: setting arena_mission_begun = 1 at tick 1')


def rescc(tool, *arguments):
    done = subprocess.run([tool] + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return done.returncode == 0, done.stdout.decode(errors='replace')


def with_shot(script, at, shot, out):
    """Writes `script` to `out` with a shot line at `at` ms, in time order."""
    lines, placed = [], False
    for line in open(script).read().splitlines():
        fields = line.split()
        if not placed and fields and fields[0].isdigit() and int(fields[0]) >= at:
            lines.append('%d shot %s' % (at, shot))
            placed = True
        lines.append(line)
    if not placed:
        lines.append('%d shot %s' % (at, shot))
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def pause_button_failures(shot, work):
    """The pause button's pixels of the shot (a 320 x 480 portrait picture of
    the landscape screen) against the rasterised picture over black."""
    hud = driver_checks.load_module('contentgen_hud', HUD_CONTENT)
    left, top = hud.RIGHT['Pause']
    side = hud.pictures()['button_pause'].w
    width, height = SCREEN
    black = os.path.join(work, 'black.ppm')
    with open(black, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (width, height) + bytes(3 * width * height))
    state = os.path.join(work, 'pause.state')
    with open(state, 'w') as f:
        f.write('size %d %d\nbackground %s\ntexture 0 button_pause\n' % (width, height, black))
        f.write('quad 0 255 255 255 255 %d %d 0 0 %d %d 1 0 %d %d 0 1\n' %
                (left, top, left + side, top, left, top + side))
    done = subprocess.run([sys.executable, HUD_PIXELS, state], stdout=subprocess.PIPE, timeout=300)
    rows = [line.split() for line in done.stdout.decode().splitlines()]
    if done.returncode != 0 or len(rows) != height:
        return ['hud_pixels.py could not rasterise the pause button']
    got_width, _, pixels = golden.read_ppm(shot)
    compared = bad = lit = 0
    for y in range(top, top + side):
        for x in range(left, left + side):
            want = rows[y][x]
            if want == '?':
                continue
            compared += 1
            # Landscape (x, y) is the portrait picture's row x, column width - 1 - y.
            i = 3 * (x * got_width + (got_width - 1 - y))
            expect = bytes.fromhex(want)
            lit += 1 if max(expect) > 128 else 0
            bad += 1 if max(abs(pixels[i + k] - expect[k]) for k in range(3)) > TOLERANCE else 0
    if bad or lit < MIN_LIT_PIXELS:
        return ['the first in-game frame\'s pause button: %d of %d pixels beyond +-%d of its picture '
                '(%d of them lit)' % (bad, compared, TOLERANCE, lit)]
    return []


def first_frame_failures(game, content, replay, second):
    """Plays the second run again in `replay` up to its first InGame frame
    and checks that the HUD shows on it."""
    entered = re.findall(r'frame (\d+): state ingame', second)[:1]
    if len(entered) != 1:
        return ['the second run never entered InGame']
    frame = int(entered[0])
    # A shot due at t ms is the picture of the frame after t * 60 / 1000 frames.
    at = int(math.ceil((frame - 1) * 1000 / 60.0))
    shot = os.path.join(replay, 'first.ppm')
    script = os.path.join(replay, 'sweep_shot.txt')
    with_shot(SWEEP, at, shot, script)
    code, output, log = driver_checks.play(game, content, script, replay, frame + 1)
    if code != 0 or not os.path.exists(shot):
        return ['the replay of the second run exited with %d without its shot: %s' % (code, output)]
    if re.findall(r'frame (\d+): state ingame', log)[:1] != entered:
        return ['the replay entered InGame at another frame: %s' % log]
    return pause_button_failures(shot, replay)


def main(game, tool, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        code, output, first = driver_checks.play(game, content, SCRIPT, work, FRAMES)
        if code != 0:
            failures.append('the first run exited with %d: %s' % (code, output))
        completed = [m.group(1) for m in COMPLETED.finditer(first)]
        reached = [(int(m.group(1)), m.group(3)) for m in REACHED.finditer(first)]
        if completed != ['reach_gate']:
            failures.append('the first run completed %s, expected reach_gate' % completed)
        if [c for c, _ in reached] != [0, 0, 1]:
            failures.append('the first run reached checkpoints %s, expected 0 (the start, by the loader and the '
                            'script) and 1' % reached)
        elif not reached[2][1].startswith('slot 0 rifle 30+90'):
            failures.append('checkpoint 1 was reached with %s, expected the rifle 30+90' % reached[2][1])
        failures += ['the first run does not log "%s"' % line for line in SCRIPT_LINES if line not in first]
        failures += driver_checks.settings_failures(
            tool, work, {'checkpoint': 1.0, 'checkpoint_level': 0.0, 'checkpoint_sublevel': 0.0,
                         'checkpoint_on_vehicle': 0.0, 'checkpoint_weapon0_bullets': 120.0,
                         'arena_mission_begun': 1.0})
        text = os.path.join(work, 'settings.txt')
        saved = open(text).read() if os.path.exists(text) else ''
        if '.checkpoint_weapon0 "rifle"' not in saved:
            failures.append('settings.dat does not name the rifle in slot 0: %s' % saved)
        changed = saved.replace('.checkpoint_weapon0_bullets 120.0', '.checkpoint_weapon0_bullets 75.0')
        with open(text, 'w') as f:
            f.write(changed)
        ok, message = rescc(tool, 'compile', text, os.path.join(work, 'settings.dat'))
        if not ok:
            failures.append('vdl-rescc could not write the changed settings: %s' % message)
        replay = os.path.join(work, 'replay')
        shutil.copytree(work, replay)
        code, output, second = driver_checks.play(game, content, SWEEP, work, FRAMES)
        if code != 0:
            failures.append('the second run exited with %d: %s' % (code, output))
        restored = [(int(m.group(1)), m.group(2)) for m in RESTORED.finditer(second)]
        if restored != [(1, 'slot 0 rifle 30+45, slot 1 empty, slot 3 empty, slot 8 empty')]:
            failures.append('the second run restored %s, expected checkpoint 1 with the rifle 30+45' % restored)
        completed = [m.group(1) for m in COMPLETED.finditer(second)]
        if completed != ['sweep']:
            failures.append('the second run completed %s, expected sweep alone' % completed)
        again = [(int(m.group(1)), m.group(3)) for m in REACHED.finditer(second)]
        if again != [(1, 'slot 0 rifle 30+45, slot 1 empty, slot 3 empty, slot 8 empty')]:
            failures.append('the second run recorded %s, expected checkpoint 1 again with the restored rifle' % again)
        failures += first_frame_failures(game, content, replay, second)
        failures += ['the second run does not log "%s"' % line for line in SCRIPT_LINES if line not in second]
        log = first + second
    if not failures:
        print('\n'.join(m.group(0) for m in COMPLETED.finditer(first)))
        print('\n'.join(m.group(0) for m in REACHED.finditer(first)))
        print('\n'.join(SCRIPT_LINES))
        print('\n'.join(m.group(0) for m in RESTORED.finditer(second)))
        print('\n'.join(m.group(0) for m in COMPLETED.finditer(second)))
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
