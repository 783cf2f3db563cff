#!/usr/bin/env python3
"""The fortress's gun plays on the third control method and gives the
player his own back however its hold ends, through the driver (headless,
package, frame clock, seed 57), by touches alone, from the main menu of a
campaign at the fortress whose player chose method B (control_method 1):
the touch script's way onto the gun (fixtures/mission_fortress_touch.txt up
to the intro), then each way the hold can end:
- quit on the gun: the pause button and the Paused pop-up's Quit;
- lost on the gun: its leave button, then back into the courtyard, which
  loses the fort, and the GameOver pop-up's Quit;
- the hold over: the gun's fire button held through it, then the pause
  button and Quit once the mission took him off the gun;
- killed in the background: the application loses its focus on the gun
  (which saves the settings) and its process is killed there.
Each run's log shows the gun's method held (2), and the settings it leaves
in settings.dat hold method B; where the hold played out, the log shows it
given back as 1, not method A.

Usage: control-method-test.py GAME RESCC CONTENT_DIR
"""
import concurrent.futures
import os
import tempfile

import driver_checks

FORTRESS = 3
OWN_METHOD = 1
PAUSE, PAUSED_QUIT, GAMEOVER_QUIT, LEAVE, FIRE_B = (24, 24), (305, 188), (305, 188), (436, 60), (440, 280)
HELD = 'script: setting control_method held at 2'
GIVEN_BACK = 'script: setting control_method back to %d' % OWN_METHOD


def tap(at, point, finger):
    return ['%d touch down %d %d %d' % (at, point[0], point[1], finger),
            '%d touch up %d %d %d' % (at + 50, point[0], point[1], finger)]


def quit_from(at, popup_state, button):
    return (tap(at, PAUSE, 40) if popup_state == 'Paused' else []) + [
        '%d wait state %s 600' % (at + 100, popup_state)] + tap(at + 600, button, 41) + [
        '%d wait state MainMenu 600' % (at + 700), '%d quit' % (at + 800)]


# Each case: its name, the lines after the way onto the gun (those that
# leave the gun's fire button alone end before the road's soldiers, who
# hear no fire, storm the gate), whether the hold plays out (its method given back in the log) and whether the test
# kills the run once the log holds a text.
CASES = [
    ('quit on the gun', quit_from(14000, 'Paused', PAUSED_QUIT), False, None),
    ('lost on the gun', tap(14000, LEAVE, 42) + ['14500 touch down 64 256 43', '14550 touch move 64 316 43',
                                                 '17000 touch up 64 316 43'] +
     quit_from(17100, 'GameOver', GAMEOVER_QUIT), False, None),
    ('the hold over', ['12500 touch down %d %d 44' % FIRE_B, '12550 wait 120000 action off_gun completed',
                       '13000 touch up %d %d 44' % FIRE_B, '13050 wait 5000 ' + GIVEN_BACK] +
     quit_from(14000, 'Paused', PAUSED_QUIT), True, None),
    ('killed in the background', ['14000 focus off', '14100 wait state Paused 600', '14200 wait state Never 100000'],
     False, 'state paused'),
]


def script(work, lines):
    with open(os.path.join(driver_checks.FIXTURES, 'mission_fortress_touch.txt')) as f:
        way = [line for line in f.read().splitlines() if line.strip() and not line.startswith('#')]
    way = [line for line in way if int(line.split()[0]) <= 1820]
    path = os.path.join(work, 'script.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(way + lines) + '\n')
    return path


def run_case(game, rescc, content, top, menu, case):
    name, lines, played_out, kill_after = case
    work = os.path.join(top, name.replace(' ', '-'))
    os.mkdir(work)
    settings = driver_checks.with_option(driver_checks.with_option(menu, 'max_level_played', FORTRESS),
                                         'current_level', FORTRESS)
    driver_checks.compile_settings(rescc, driver_checks.with_option(settings, 'control_method', OWN_METHOD), work)
    path = script(work, lines)
    if kill_after is None:
        code, output, log = driver_checks.play(game, content, path, work, 60 * 120)
        failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    else:
        run = driver_checks.Run(game, content, path, work, 60 * 600)
        try:
            killed = run.wait_logged(kill_after, run.running, 600)
        finally:
            run.kill()
        code, output, log = run.finish()
        failures = [] if killed else ['the log never held "%s": %s' % (kill_after, output)]
    if HELD not in log:
        failures.append('the gun never held the third method')
    if played_out and GIVEN_BACK not in log:
        failures.append('the hold\'s end gave back no method %d' % OWN_METHOD)
    failures += driver_checks.settings_failures(rescc, work, {'control_method': OWN_METHOD})
    return failures


def main(game, rescc, content):
    failures = []
    with tempfile.TemporaryDirectory() as top:
        menu = driver_checks.menu_settings(game, content, rescc, os.path.join(top, 'menu'))
        if not menu:
            return driver_checks.report(['no settings.dat after a run to the main menu'], '')
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            results = list(pool.map(lambda case: run_case(game, rescc, content, top, menu, case), CASES))
    for case, case_failures in zip(CASES, results):
        failures += ['%s: %s' % (case[0], failure) for failure in case_failures]
        print('%s: %s' % (case[0], 'ok' if not case_failures else 'FAILED'))
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
