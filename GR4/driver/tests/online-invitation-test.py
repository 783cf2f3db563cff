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
- the host heard the guest join its game and stays in its lobby until the
  service told it the guest left (its script waits on NotifyPlayerJoining,
  then on NotifyPlayerRemoved: a host that quit at the join would end the
  game before the guest reached its lobby). The guest's quit ends its peer
  link and its connection to the service at once: when the host's report
  of the lost link reaches the service first, the guest is removed for a
  lost link, which the session passes over for another player, and no
  PlayerLost follows; so the removal itself is checked;
- neither password appears in a log or a driver's output.

Then the same invitation declined: one vdl-game plays
fixtures/online_invitation.txt up to the invitation's pop-up, whose
"Decline" forgets it and returns to the signed-in screen, which stays up
(the invitation does not come back); the service saw no join, and the
pop-up's and the signed-in screen's shots are not of one colour and differ.

Usage: online-invitation-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
HOST_SCRIPT = os.path.join(FIXTURES, 'online_create.txt')
GUEST_SCRIPT = os.path.join(FIXTURES, 'online_invitation.txt')
# Upper bounds only: each script quits once its goal is reached.
FRAMES = 400000
# Signed in, the declining run shoots the invitation's pop-up, touches its
# "Decline" and, 2 s after the signed-in screen is back, shoots it.
DECLINE_ENDING = ('4900 shot invitation.ppm\n5000 touch down 170 220\n5050 touch up 170 220\n'
                  '5100 wait state OnlineMenu 60000\n7100 shot declined.ppm\n7200 quit\n')
DECLINED_STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu',
                   'onlineinvitation', 'onlinemenu']
SHOTS = ['invitation.ppm', 'declined.ppm']


def declined_failures(game, server, content):
    with tempfile.TemporaryDirectory() as work:
        failures, pictures, log, served, output = driver_checks.play_online_shots(
            game, server, content, work, '%s | %s | %s\n' % driver_checks.ONLINE_GUEST,
            GUEST_SCRIPT, driver_checks.ONLINE_GUEST[1], SHOTS, FRAMES, ending=DECLINE_ENDING,
            after='UserSessions::updateNetworkInfo')
    states = driver_checks.logged_states(log)
    if not driver_checks.states_begin_with(states, DECLINED_STATES, whole=True):
        failures.append('declined: states %s, expected %s' % (states, DECLINED_STATES))
    if 'request: component 4 command 9' in served:
        failures.append('declined: the service saw a join')
    if len(pictures) == len(SHOTS) and pictures[SHOTS[0]] == pictures[SHOTS[1]]:
        failures.append('declined: the pop-up and the signed-in screen look the same')
    failures += driver_checks.password_failures([driver_checks.ONLINE_GUEST[1]], log, output)
    return ['declined: ' + failure for failure in failures], log


def main(game, server, content):
    # The host stays in its lobby until the guest joined and left again.
    runs, served = driver_checks.play_online_pair(
        game, content, server, (HOST_SCRIPT, GUEST_SCRIPT),
        '3300 wait 600000 NotifyPlayerJoining\n3300 wait 600000 NotifyPlayerRemoved\n3400 quit\n',
        'request: component 4 command 25', FRAMES)
    failures = [] if 'guest' in runs else ['the host made no game']
    failures += driver_checks.online_run_failures(runs, (driver_checks.ONLINE_ACCOUNT, driver_checks.ONLINE_GUEST))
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
    if 'host' in runs and not re.search(r'^Vexor: \[GAME\] External Player\(\d+:%s\) removed from game' %
                                        driver_checks.ONLINE_GUEST[2], runs['host'][2], re.M):
        failures.append('the host never heard the guest leave')
    declined, declined_log = declined_failures(game, server, content)
    return driver_checks.report(failures + declined, (guest_log if failures else '') +
                                (declined_log if declined else ''))


driver_checks.run(main, __doc__, 3)
