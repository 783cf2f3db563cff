#!/usr/bin/env python3
"""The online service lost while the player is signed in, through the
game's screens. vexor-fakeserver serves the player's account on loopback;
vdl-game plays fixtures/online_service_lost.txt headless on the frame clock
in a write folder naming the service, and once the signed-in screen is up
the test kills the service with SIGKILL:

- the signed-in screen shows the connection error, naming the lost server
  (SDK_ERR_SERVER_DISCONNECT), and its OK returns to the main menu, the
  online layer shut down;
- "Online" again finds no service: the connection error names the failed
  connection (SDK_ERR_CONN_FAILED) and returns to the main menu;
- the UI goes through those states in order, the two pop-ups' shots are
  not of one colour and differ;
- vdl-game exits with 0, and no password appears in the log or its output.

Usage: online-service-lost-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

SCRIPT = os.path.join(driver_checks.FIXTURES, 'online_service_lost.txt')
PASSWORD = driver_checks.ONLINE_ACCOUNT[1]
FRAMES = 200000
WAIT_SECONDS = 120
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu',
          'onlineconnectionerror', 'mainmenu', 'onlineconnecting', 'onlineconnectionerror', 'mainmenu']
MESSAGES = ['SDK_ERR_SERVER_DISCONNECT', 'SDK_ERR_CONN_FAILED']
SHOTS = ['service_lost.ppm', 'no_service.ppm']


def main(game, server, content):
    with tempfile.TemporaryDirectory() as work:
        failures, pictures, log, _, output = driver_checks.play_online_shots(
            game, server, content, work, '%s | %s | %s\n' % driver_checks.ONLINE_ACCOUNT, SCRIPT, PASSWORD, SHOTS,
            FRAMES, WAIT_SECONDS, kill_server_after='state onlinemenu')
        if len(pictures) == len(SHOTS) and pictures[SHOTS[0]] == pictures[SHOTS[1]]:
            failures.append('the lost server and the failed connection show the same pop-up')
    states = driver_checks.logged_states(log)
    if not driver_checks.states_begin_with(states, STATES, whole=True):
        failures.append('states %s, expected %s' % (states, STATES))
    messages = re.findall(r'^Community: error_message (.*)$', log, re.M)
    if messages != MESSAGES:
        failures.append('error messages %s, expected %s' % (messages, MESSAGES))
    if log.count('Community: CommunityModule_Disconnected\n') != 2:
        failures.append('the online layer was not shut down after each connection error')
    failures += driver_checks.password_failures([PASSWORD], log, output)
    return driver_checks.report(failures, log if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 3)
