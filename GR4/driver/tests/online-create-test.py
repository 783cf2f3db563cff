#!/usr/bin/env python3
"""An online game created through the game's screens against the fake
online service. vexor-fakeserver serves one account on loopback; vdl-game
plays fixtures/online_create.txt headless on the frame clock in a write
folder whose vdl_settings.txt names the service:

- the script's "quit" ends the run once the game's lobby is up;
- the UI goes title, main menu, the online screens, the signed-in screen,
  the online games list, the create screen, the wait for the game and the
  lobby, in order;
- the log names the module's actions: DoLogin_done, DoCreateGame_done (the
  engine session over the new game made this side its server) and
  MatchConfig (the lobby);
- the service saw a reset of a pooled dedicated server (component 4,
  command 25);
- the password appears neither in the log nor in the driver's output.

Usage: online-create-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', '..', '..', 'vdl', 'host', 'tests', 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'online_create.txt')
EMAIL, PASSWORD, PERSONA = driver_checks.ONLINE_ACCOUNT
# An upper bound only: the script quits once the lobby is up.
FRAMES = 200000
WAIT_SECONDS = 120


def main(game, server, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        code, output, log, served = driver_checks.play_online(
            game, server, content, work, '%s | %s | %s\n' % (EMAIL, PASSWORD, PERSONA),
            lambda: driver_checks.online_script(SCRIPT, work, PASSWORD), FRAMES, WAIT_SECONDS)
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    ran = re.search(r'ran (\d+) frames', output)
    if not ran or int(ran.group(1)) >= FRAMES // 2:
        failures.append('the script\'s quit did not end the run early: %s' % output)
    failures += driver_checks.online_flow_failures(
        log, ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinegames',
              'onlinecreate', 'onlinecreating', 'onlinelobby'], ['DoLogin_done', 'DoCreateGame_done', 'MatchConfig'])
    if 'request: component 4 command 25' not in served:
        failures.append('the service saw no reset of a pooled server: %s' % served[-2000:])
    for name, where in (('the log', log), ('the output', output)):
        if PASSWORD in where:
            failures.append('the password reached %s' % name)
    return driver_checks.report(failures, log if failures else '')


driver_checks.run(main, __doc__, 3)
