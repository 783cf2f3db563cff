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

Then the same with the create screen's "Private match" ticked before its
button: the screen's shot shows the box ticked (its picture at the right
of the label changes), and the private game, reset on a pooled server as the public one, makes
the lobby the same way.

Usage: online-create-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', '..', '..', 'vdl', 'host', 'tests', 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'online_create.txt')
EMAIL, PASSWORD, PERSONA = driver_checks.ONLINE_ACCOUNT
# An upper bound only: the script quits once the lobby is up.
FRAMES = 200000
WAIT_SECONDS = 120
# The private run: on the create screen, shots before and after the
# "Private match" box is ticked, then its button as in the public run.
PRIVATE_ENDING = ('3100 shot create.ppm\n3200 touch down 130 123\n3250 touch up 130 123\n3400 shot ticked.ppm\n'
                  '3500 touch down 240 192\n3550 touch up 240 192\n3600 wait state OnlineLobby 60000\n3700 quit\n')
# The box's picture on the landscape screen (left, top, right, bottom).
PRIVATE_BOX = (349, 110, 365, 126)


def landscape_changes(before, after):
    """The landscape points where two shots differ."""
    width, height, old = before
    new = after[2]
    changed = set()
    for i in range(0, len(old), 3):
        if old[i:i + 3] != new[i:i + 3]:
            row, column = divmod(i // 3, width)
            changed.add((row, width - 1 - column) if height > width else (column, row))
    return changed


def lobby_failures(code, output, log, served, who):
    """The run's way into the lobby of the game it created: failures."""
    failures = [] if code == 0 else ['%s: vdl-game exited with %d: %s' % (who, code, output)]
    failures += driver_checks.online_flow_failures(
        log, ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinegames',
              'onlinecreate', 'onlinecreating', 'onlinelobby'], ['DoLogin_done', 'DoCreateGame_done', 'MatchConfig'],
        who)
    if 'request: component 4 command 25' not in served:
        failures.append('%s: the service saw no reset of a pooled server: %s' % (who, served[-2000:]))
    for name, where in (('the log', log), ('the output', output)):
        if PASSWORD in where:
            failures.append('%s: the password reached %s' % (who, name))
    return failures


def private_failures(game, server, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        code, output, log, served = driver_checks.play_online(
            game, server, content, work, '%s | %s | %s\n' % (EMAIL, PASSWORD, PERSONA),
            lambda: driver_checks.online_script(SCRIPT, work, PASSWORD, ending=PRIVATE_ENDING,
                                                after='wait state OnlineCreate'), FRAMES, WAIT_SECONDS)
        shots = [os.path.join(work, name) for name in ('create.ppm', 'ticked.ppm')]
        if code == 0 and not all(os.path.exists(shot) for shot in shots):
            failures.append('the private run: the create screen was not shot before and after the tick')
        elif code == 0:
            before, after = (golden.read_ppm(shot) for shot in shots)
            changed = landscape_changes(before, after)
            left, top, right, bottom = PRIVATE_BOX
            inside = [p for p in changed if left <= p[0] < right and top <= p[1] < bottom]
            if len(inside) < 20:
                failures.append('the private run: the "Private match" box does not show the tick (%d points '
                                'changed in it)' % len(inside))
            if len({bytes(after[2][i:i + 3]) for i in range(0, len(after[2]), 3)}) < 2:
                failures.append('the private run: the ticked create screen is one flat colour')
    failures += lobby_failures(code, output, log, served, 'the private run')
    if failures:
        print(log)
    return failures


def main(game, server, content):
    with tempfile.TemporaryDirectory() as work:
        code, output, log, served = driver_checks.play_online(
            game, server, content, work, '%s | %s | %s\n' % (EMAIL, PASSWORD, PERSONA),
            lambda: driver_checks.online_script(SCRIPT, work, PASSWORD), FRAMES, WAIT_SECONDS)
    failures = lobby_failures(code, output, log, served, 'the public run')
    ran = re.search(r'ran (\d+) frames', output)
    if not ran or int(ran.group(1)) >= FRAMES // 2:
        failures.append('the script\'s quit did not end the run early: %s' % output)
    failures += private_failures(game, server, content)
    return driver_checks.report(failures, log if failures else '')


driver_checks.run(main, __doc__, 3)
