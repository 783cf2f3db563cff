#!/usr/bin/env python3
"""Touches under the mission's question reach none of the player's
controls, through the driver (headless, package, frame clock, seed 57), by
touches alone: the village's touch script to its question (the MsgBox
pop-up over the game, which goes on), then, while the question is up, the
movement stick pushed and held, a look swipe, taps on the fire area, the
crouch button and the pause button; the stick let go, the pop-up's No
answers it. The player's seconds while the pop-up is up keep his place,
his heading (the view levels its pitch by itself), his stance and his
rounds; no Paused pop-up opens, and the question gives way to the game.

Usage: msgbox-touches-test.py GAME RESCC CONTENT_DIR
"""
import os
import tempfile

import driver_checks

FRAMES = 3000
# The village's touch script up to the question's Yes (33500 ms), the
# question up by then.
QUESTION = 33500
UNDER = ['33500 wait state MsgBox 300',
         # The stick pushed forward and held.
         '34000 touch down 64 256 30', '34050 touch move 64 196 30',
         # A look swipe on the right half, above the question's buttons.
         '34200 touch down 440 40 31', '34250 touch move 440 40 31', '34300 touch move 330 60 31',
         '34350 touch up 330 60 31',
         # The fire area, twice, and the crouch button.
         '34500 touch down 440 300 32', '34550 touch up 440 300 32', '34700 touch down 440 300 33',
         '34750 touch up 440 300 33', '34900 touch down 400 210 34', '34950 touch up 400 210 34',
         # The pause button.
         '35100 touch down 30 30 35', '35150 touch up 30 30 35',
         '37500 touch up 64 196 30',
         # No.
         '38000 touch down 320 214 36', '38050 touch up 320 214 36', '38100 wait state InGame 120',
         '40000 quit']


def script(path):
    with open(os.path.join(driver_checks.FIXTURES, 'mission_village_touch.txt')) as f:
        lines = [line.rstrip('\n') for line in f
                 if line.split() and not line.startswith('#') and float(line.split()[0]) < QUESTION]
    with open(path, 'w') as out:
        out.write('\n'.join(lines + UNDER) + '\n')


def failures_of(log):
    states = driver_checks.logged_states(log)
    if 'msgbox' not in states:
        return ['the question never came: %s' % states]
    after = states[states.index('msgbox') + 1:]
    if after[:1] != ['ingame']:
        return ['the question was left for %s, not the game' % after[:3]]
    seconds, phase = [], None
    for line in log.splitlines():
        if ': state msgbox' in line:
            phase = 'question'
        elif phase == 'question' and ': state ' in line and line.startswith('GR4: frame '):
            phase = 'after'
        elif phase == 'question':
            seconds += driver_checks.player_seconds(line)
    if len(seconds) < 3:
        return ['%d of the player\'s seconds under the question, not 3 or more' % len(seconds)]
    first = seconds[0]
    failures = []
    for second in seconds[1:]:
        for key in ('x', 'y', 'yaw', 'stance', 'loaded'):
            if second[key] != first[key]:
                failures.append('the player\'s %s changed under the question: %s, then %s' %
                                (key, first['line'], second['line']))
                break
    return failures


def main(game, rescc, content):
    with tempfile.TemporaryDirectory() as work:
        if not driver_checks.campaign_at(game, content, rescc, work, 1):
            return driver_checks.report(['no campaign settings at the village'], '')
        path = os.path.join(work, 'question.txt')
        script(path)
        code, output, log = driver_checks.play(game, content, path, work, FRAMES)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    failures += failures_of(log)
    return driver_checks.report(failures, '\n'.join(s['line'] for s in driver_checks.player_seconds(log)))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
