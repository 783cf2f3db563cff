#!/usr/bin/env python3
"""The Paused pop-up through the driver, headless, package, frame clock,
seed 57 (fixtures/pause_menu.txt): the pause button in the arena opens it
and its Resume goes back into the game; the pause button pauses and
resumes by itself; the application losing the focus and getting it back
while paused changes nothing; its Quit ends the level and leads to the main menu. The level
stands still while paused: no line of its ticks or its seconds comes
between a Paused state and the next state. Twice, with the same log.

Usage: pause-driver-test.py GAME CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'pause_menu.txt')
FRAMES = 744
STATES = ['start', 'mainmenu', 'briefing', 'loading', 'ingame', 'cutscenepaused', 'ingame', 'paused', 'ingame',
          'paused', 'ingame', 'paused', 'mainmenu']
STATE = re.compile(r'frame \d+: state (\S+)')
LEVEL_LINE = re.compile(r' at tick \d+|^player at second ')
ENDED = 'level levels/arena/arena.bin: '


def run_failures(log):
    failures = []
    states = driver_checks.logged_states(log)
    if states != STATES:
        failures.append('the states were %s, expected %s' % (states, STATES))
    current, moving, ended = None, [], False
    for line in log.splitlines():
        state = STATE.search(line)
        if state:
            current = state.group(1).lower()
            continue
        if current == 'paused' and LEVEL_LINE.search(line):
            moving.append(line)
        if line.startswith(ENDED) and ' ticks, ' in line:
            ended = current == 'paused'
    if moving:
        failures.append('the level ran while paused: %s' % moving)
    if not ended:
        failures.append('the level did not end from the Paused pop-up before the main menu came back')
    return failures


def main(game, content):
    failures, logs = [], []
    for run in (1, 2):
        with tempfile.TemporaryDirectory() as work:
            code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
        if code != 0:
            failures.append('run %d: vdl-game exited with %d: %s' % (run, code, output))
        failures += ['run %d: %s' % (run, f) for f in run_failures(log)]
        logs.append([line for line in log.splitlines() if LEVEL_LINE.search(line) or STATE.search(line)])
    if logs[0] != logs[1]:
        failures.append('the two runs logged different ticks or states')
    if not failures:
        print('\n'.join(line for line in logs[0] if STATE.search(line)))
    return driver_checks.report(failures, '\n'.join(logs[0]))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
