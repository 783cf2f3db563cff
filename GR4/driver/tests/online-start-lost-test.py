#!/usr/bin/env python3
"""An online match that cannot begin sends its player back to the games
list: through the driver against the fake online service, two runs.

- fixtures/online_start_leave.txt: the lobby's "start match" and Back let go
  in one frame by two fingers. The start's request and the leave reach the
  service together; the leave wins: the started game's start is not
  reported (the log says so), no match level loads and the games list
  comes back; a new game from there reaches its lobby.
- fixtures/online_start_ended.txt, the service run with --end-on-start: the
  game ends as its match begins, while its level loads. The lost match's
  error pop-up shows (its shot not of one colour), its OK leads back to
  the games list, and a new game reaches its lobby.

Before, the first loaded a match level without a game session and the
second could leave one waiting for its player for good (the way back's
pause did nothing there).

Usage: online-start-lost-test.py GAME SERVER CONTENT_DIR
"""
import os
import tempfile

import driver_checks

EMAIL, PASSWORD, PERSONA = driver_checks.ONLINE_ACCOUNT
ACCOUNTS = '%s | %s | %s\n' % (EMAIL, PASSWORD, PERSONA)
FRAMES = 200000
LOBBY_AGAIN = ['onlinegames', 'onlinecreate', 'onlinecreating', 'onlinelobby']


def left_in_one_frame(game, server, content):
    with tempfile.TemporaryDirectory() as work:
        script = lambda: driver_checks.online_script(os.path.join(driver_checks.FIXTURES, 'online_start_leave.txt'),
                                                     work, PASSWORD)
        code, output, log, served = driver_checks.play_online(game, server, content, work, ACCOUNTS, script, FRAMES)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    states = driver_checks.logged_states(log)
    if driver_checks.after_first_lobby(states) != LOBBY_AGAIN:
        failures.append('the lobby left as its match starts did not lead back to the games list and a new lobby: %s'
                        % driver_checks.after_first_lobby(states))
    if 'started after its end was asked: not reported' not in log:
        failures.append('the start and the leave did not meet: no start answered after the leave')
    if 'no game session' in log:
        failures.append('a match level was made without a game session')
    for command in (3, 20):
        if 'request: component 4 command %d' % command not in served:
            failures.append('the service saw no game-manager command %d' % command)
    return failures, log


def ended_as_it_loads(game, server, content):
    with tempfile.TemporaryDirectory() as work:
        failures, _, log, _, _ = driver_checks.play_online_shots(
            game, server, content, work, ACCOUNTS, os.path.join(driver_checks.FIXTURES, 'online_start_ended.txt'),
            PASSWORD, ['lost.ppm'], FRAMES, server_options=['--end-on-start'])
    states = driver_checks.after_first_lobby(driver_checks.logged_states(log))
    lost = states.index('multiplayerloadinglost') if 'multiplayerloadinglost' in states else -1
    if lost < 0 or 'multiplayerloading' not in states[:lost] or states[lost + 1:] != ['multiplayererror'] + LOBBY_AGAIN:
        failures.append('the match ended as it loads did not show the lost match and lead back to the games list: %s'
                        % states)
    return failures, log


def main(game, server, content):
    return driver_checks.report_runs((('start and leave in one frame', left_in_one_frame),
                                     ('game ended as its level loads', ended_as_it_loads)), game, server, content)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
