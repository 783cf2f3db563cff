#!/usr/bin/env python3
"""A friend's invitation accepted and joined through the game's screens
against the fake online service. vexor-fakeserver serves two accounts on
loopback; one vdl-game creates a game as fixtures/online_create.txt does
and waits in its lobby until a player joins; the other plays
fixtures/online_invitation.txt: the invitation to that game arrives, its
notice is touched, the login follows and the invitation's pop-up "Join"
joins the game. Both run headless on the frame clock, each in its own write
folder naming the service:

- the guest's UI goes title, main menu, the online screens, the signed-in
  screen, the invitation's pop-up, the join wait and the lobby, in order;
- the guest's log names DoLogin_done, DoJoinGame_done and MatchConfig, in
  order; the service saw its join (component 4, command 9);
- the host heard the guest join its game (its script's wait on
  NotifyPlayerJoining ends its run);
- neither password appears in a log or a driver's output.

Usage: online-invitation-test.py GAME SERVER CONTENT_DIR
"""
import os
import tempfile
import threading

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
HOST_SCRIPT = os.path.join(HERE, 'fixtures', 'online_create.txt')
GUEST_SCRIPT = os.path.join(HERE, 'fixtures', 'online_invitation.txt')
HOST = driver_checks.ONLINE_ACCOUNT
GUEST = ('guest@example.test', 'staple battery horse', 'Oska')
# Upper bounds only: each script quits once its goal is reached.
FRAMES = 400000
WAIT_SECONDS = 120


def main(game, server, content):
    failures = []
    runs = {}
    with tempfile.TemporaryDirectory() as work:
        accounts = ''.join('%s | %s | %s\n' % account for account in (HOST, GUEST))
        process, port = driver_checks.start_fake_server(server, work, accounts, WAIT_SECONDS)
        try:
            folders = {name: driver_checks.online_write_folder(work, name, port) for name in ('host', 'guest')}
            # The host stays in its lobby until the guest joins.
            host_script = driver_checks.online_script(HOST_SCRIPT, folders['host'], HOST[1],
                                                      '3300 wait 600000 NotifyPlayerJoining\n3400 quit\n')

            def run_host():
                runs['host'] = driver_checks.play(game, content, host_script, folders['host'], FRAMES)

            host = threading.Thread(target=run_host)
            host.start()
            served = driver_checks.wait_served(work, 'request: component 4 command 25', host.is_alive,
                                               WAIT_SECONDS * 4)
            if 'request: component 4 command 25' not in served:
                failures.append('the host made no game')
            else:
                guest_script = driver_checks.online_script(GUEST_SCRIPT, folders['guest'], GUEST[1])
                runs['guest'] = driver_checks.play(game, content, guest_script, folders['guest'], FRAMES)
            host.join()
        finally:
            driver_checks.stop_fake_server(process, WAIT_SECONDS)
        with open(os.path.join(work, 'server.txt')) as f:
            served = f.read()
    failures += driver_checks.online_run_failures(runs, (HOST, GUEST))
    guest_log = runs.get('guest', (0, '', ''))[2]
    if 'guest' in runs:
        failures += driver_checks.online_flow_failures(
            guest_log, ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu',
                        'onlineinvitation', 'onlinejoining', 'onlinelobby'],
            ['DoLogin_done', 'DoJoinGame_done', 'MatchConfig'], 'the guest')
        if 'request: component 4 command 9' not in served:
            failures.append('the service saw no join: %s' % served[-2000:])
    if 'host' in runs and 'NotifyPlayerJoining' not in runs['host'][2]:
        failures.append('the host never heard the guest join')
    return driver_checks.report(failures, guest_log if failures else '')


driver_checks.run(main, __doc__, 3)
