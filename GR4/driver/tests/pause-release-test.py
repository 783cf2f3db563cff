#!/usr/bin/env python3
"""Presses let go while the game does not listen, through the driver,
headless, package, frame clock, seed 57, by touches and keys alone: in the
arena (its intro played out) the stick, a direction key, the fire area's
tap-tap-hold (control method A) and the fire button of method B are held,
the pause button is tapped with another finger, the press is let go while
the Paused pop-up is up and Resume is tapped. After the resume the player
stands and fires no more: every line of his seconds after the first one
past the resume shows the same position and the same rounds. A second
stick run loses and regains the application's focus instead of tapping
the pause button (the loss pauses the level; the finger is lifted in the
background), then resumes.

The run of method B's fire button is played twice: every file the two runs
write (the log, the settings, the news module's device id, event store and
saved buffer) is the same, byte for byte.

Each press is shown to have held before the pause (the player walked, or
rounds were spent), so a run that never pressed cannot pass.

Usage: pause-release-test.py GAME RESCC CONTENT_DIR
"""
import concurrent.futures
import os
import tempfile

import driver_checks

FRAMES = 960
# The campaign's arena from the title, its briefing and intro (which ends
# 3 s after 1.8 s); the player stands at y = -6 looking north.
START = ['100 key down OK', '120 key up OK', '300 key down OK', '320 key up OK', '500 key down OK', '520 key up OK']
PAUSE = ['7000 touch down 30 30 9', '7050 touch up 30 30 9', '7060 wait state Paused 60']
FOCUS_PAUSE = ['7000 focus off', '7060 wait state Paused 60']
RESUME = ['8000 touch down 175 188 8', '8050 touch up 175 188 8', '8060 wait state InGame 60']
FOCUS_RESUME = ['7800 focus on'] + RESUME
# Each case: its name, the control method, its press (before the pause),
# its release (while paused), how it pauses and resumes, and what shows
# that the press held: 'walked' or 'fired'.
CASES = [
    ('stick held', 0, ['6200 touch down 64 256 1', '6250 touch move 64 196 1'], ['7500 touch up 64 196 1'],
     PAUSE, RESUME, 'walked'),
    ('forward key held', 0, ['6200 key down 43'], ['7500 key up 43'], PAUSE, RESUME, 'walked'),
    ('tap, then tap and hold on the fire area (method A)', 0,
     ['6200 touch down 400 240 4', '6250 touch up 400 240 4', '6300 touch down 400 240 4'],
     ['7500 touch up 400 240 4'], PAUSE, RESUME, 'fired'),
    ('the fire button held (method B)', 1, ['6200 touch down 432 280 4'], ['7500 touch up 432 280 4'],
     PAUSE, RESUME, 'fired'),
    ('stick held, the focus lost and regained', 0, ['6200 touch down 64 256 1', '6250 touch move 64 196 1'],
     ['7300 touch up 64 196 1'], FOCUS_PAUSE, FOCUS_RESUME, 'walked'),
]


def script_text(press, release, pause, resume):
    lines = START + press + pause + release + resume
    return '\n'.join(sorted(lines, key=lambda line: int(line.split()[0]))) + '\n'


def run_case(game, content, rescc, menu, top, case, again=False):
    name, method, press, release, pause, resume, held = case
    work = os.path.join(top, name.split()[0] + '-%d-%d%s' % (method, CASES.index(case), '-again' if again else ''))
    os.mkdir(work)
    driver_checks.compile_settings(rescc, driver_checks.with_option(menu, 'control_method', method), work)
    script = os.path.join(work, 'script.txt')
    with open(script, 'w') as out:
        out.write(script_text(press, release, pause, resume))
    code, output, log = driver_checks.play(game, content, script, work, FRAMES)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    return failures + held_failures(log, held), log, work


def held_failures(log, held):
    """The failures of one run's log: the states, the press holding before
    the pause, and nothing moving or firing after the resume."""
    states = driver_checks.logged_states(log)
    if 'paused' not in states or states[states.index('paused') + 1:states.index('paused') + 2] != ['ingame']:
        return ['the states were %s: no Paused pop-up left for the game' % states]
    before, after, phase = [], [], 'before'
    for line in log.splitlines():
        if line.startswith('GR4: frame ') and ': state ' in line:
            state = line.rsplit(' ', 1)[1].lower()
            if state == 'paused':
                phase = 'paused'
            elif state == 'ingame' and phase == 'paused':
                phase = 'after'
            continue
        for second in driver_checks.player_seconds(line):
            if phase == 'paused':
                return ['a player line came while paused: %s' % second['line']]
            (before if phase == 'before' else after).append(second)
    if not before or len(after) < 4:
        return ['%d player lines before the pause and %d after it, not 1 and 4 or more' % (len(before), len(after))]
    first = after[0]
    failures = []
    if held == 'walked' and first['y'] - before[0]['y'] < 1.0:
        failures.append('the press did not walk the player before the pause: %s, then %s' %
                        (before[0]['line'], first['line']))
    if held == 'fired' and first['loaded'] >= before[0]['loaded']:
        failures.append('the press fired no round before the pause: %s, then %s' % (before[0]['line'], first['line']))
    for second in after[1:]:
        if (second['x'], second['y']) != (first['x'], first['y']):
            failures.append('the player moved after the resume: %s, then %s' % (first['line'], second['line']))
            break
    if any(s['line'].split(' ammo ')[1] != first['line'].split(' ammo ')[1] for s in after[1:]):
        failures.append('the player fired after the resume: %s' % [s['line'] for s in after])
    return failures


def written_files(work):
    """The files a run wrote in `work` by name, with their bytes."""
    files = {}
    for name in sorted(n for n in os.listdir(work) if os.path.isfile(os.path.join(work, n))):
        with open(os.path.join(work, name), 'rb') as f:
            files[name] = f.read()
    return files


def repeat_failures(first, second):
    """The files two runs of one script wrote that differ."""
    one, two = written_files(first), written_files(second)
    if sorted(one) != sorted(two):
        return ['the two runs wrote %s and %s' % (sorted(one), sorted(two))]
    return ['the two runs wrote different bytes in %s' % name for name in one if one[name] != two[name]]


REPEATED = 3


def main(game, rescc, content):
    failures, logs = [], []
    with tempfile.TemporaryDirectory() as top:
        menu = driver_checks.menu_settings(game, content, rescc, os.path.join(top, 'menu'))
        if not menu:
            return driver_checks.report(['no settings.dat after a run to the main menu'], '')
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(lambda case: run_case(game, content, rescc, menu, top, case), CASES))
        _, _, again = run_case(game, content, rescc, menu, top, CASES[REPEATED], again=True)
        failures += ['%s, played twice: %s' % (CASES[REPEATED][0], failure)
                     for failure in repeat_failures(results[REPEATED][2], again)]
    for case, (case_failures_found, log, _) in zip(CASES, results):
        failures += ['%s: %s' % (case[0], failure) for failure in case_failures_found]
        logs.append('--- %s\n%s' % (case[0], '\n'.join(s['line'] for s in driver_checks.player_seconds(log))))
        print('%s: %s' % (case[0], 'ok' if not case_failures_found else 'FAILED'))
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
