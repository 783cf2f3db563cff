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
SCRIPT = os.path.join(HERE, 'fixtures', 'online_create.txt')
EMAIL = 'player@example.test'
PASSWORD = 'correct horse battery'
PERSONA = 'Vandrel'
# An upper bound only: the script quits once the lobby is up.
FRAMES = 200000
WAIT_SECONDS = 120


def main(game, server, content):
    failures = []
    log = ''
    with tempfile.TemporaryDirectory() as work:
        process, port = driver_checks.start_fake_server(server, work, '%s | %s | %s\n' % (EMAIL, PASSWORD, PERSONA),
                                                        WAIT_SECONDS)
        try:
            with open(os.path.join(work, 'vdl_settings.txt'), 'w') as out:
                out.write(driver_checks.online_settings(port))
            script = os.path.join(work, 'script.txt')
            with open(SCRIPT) as f, open(script, 'w') as out:
                out.write(f.read().replace('text PASSWORD', 'text ' + PASSWORD))
            code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        finally:
            driver_checks.stop_fake_server(process, WAIT_SECONDS)
        with open(os.path.join(work, 'server.txt')) as f:
            served = f.read()
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    ran = re.search(r'ran (\d+) frames', output)
    if not ran or int(ran.group(1)) >= FRAMES // 2:
        failures.append('the script\'s quit did not end the run early: %s' % output)
    states = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu',
              'onlinegames', 'onlinecreate', 'onlinecreating', 'onlinelobby']
    if driver_checks.logged_states(log)[:len(states)] != states:
        failures.append('states %s, expected %s first' % (driver_checks.logged_states(log), states))
    actions = re.findall(r'^Community: (\S+)', log, re.M)
    expected = ['DoLogin_done', 'DoCreateGame_done', 'MatchConfig']
    if [a for a in actions if a in expected] != expected:
        failures.append('module actions %s, expected %s in order' % (actions, expected))
    if 'request: component 4 command 25' not in served:
        failures.append('the service saw no reset of a pooled server: %s' % served[-2000:])
    for name, where in (('the log', log), ('the output', output)):
        if PASSWORD in where:
            failures.append('the password reached %s' % name)
    return driver_checks.report(failures, log if failures else '')


driver_checks.run(main, __doc__, 3)
