#!/usr/bin/env python3
"""A scripted run played headless and again in a window under a virtual X
server (software OpenGL, the null sound device, seed 57, frame clock) gives
the same log lines (the driver's own and the news module's network lines
aside) and a shot that matches the headless one within +-4 per channel on
99.5 % of the pixels:

  intro   -- the arena's intro at 1.0 s (fixtures/intro_shot.txt);
  mission -- the arena's mission played to its victory
             (fixtures/demo_mission.txt, the victory shot the pop-up goldens
             test appends).

Exits 77 (skipped) without xvfb-run.

Usage: window-replay-test.py GAME CONTENT_DIR intro|mission
"""
import os
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))


golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
intro = driver_checks.load_module('intro_golden', 'intro-golden-test.py')
popups = driver_checks.load_module('popup_goldens', 'popup-goldens-test.py')


def intro_script(work):
    """(script, frames, shot) of the intro's run writing into `work`."""
    return driver_checks.script_with_shot(intro.SCRIPT, work, 'intro.ppm') + (intro.FRAMES,)


def mission_script(work):
    """(script, frames, shot) of the mission's run writing into `work`."""
    return driver_checks.script_with_shot(popups.mission_to_victory(work), work, 'victory.ppm') + \
        (popups.MISSION_FRAMES,)


RUNS = {'intro': intro_script, 'mission': mission_script}


def main(game, content, name):
    if name not in RUNS:
        print(__doc__)
        return 2
    if not driver_checks.have_window_system():
        print('SKIP: no xvfb-run here (scripts/deps.sh installs xvfb): the window run is not compared')
        return 77
    failures, logs = [], []
    with tempfile.TemporaryDirectory() as top:
        shots = {}
        for backend in ('headless', 'window'):
            work = os.path.join(top, backend)
            os.mkdir(work)
            script, shots[backend], frames = RUNS[name](work)
            code, output, log = driver_checks.play(game, content, script, work, frames, options=['--audio', 'null'],
                                                   window=backend == 'window')
            logs.append(log)
            if code != 0:
                failures.append('the %s run exited with %d: %s' % (backend, code, output))
            if not os.path.exists(shots[backend]):
                failures.append('the %s run wrote no shot' % backend)
        if not failures:
            failures += driver_checks.replay_failures(logs[0], logs[1])
            empty = os.path.join(top, 'none-excluded.txt')
            open(empty, 'w').close()
            if not golden.compare('%s, window against headless' % name, shots['window'], shots['headless'], empty):
                failures.append('the window run\'s shot differs from the headless one')
    if not failures:
        print('%s: the window run gave the headless run\'s %d log lines and its shot' %
              (name, len(driver_checks.replayed_lines(logs[0]))))
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
