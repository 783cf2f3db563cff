#!/usr/bin/env python3
"""The online screens' refusals through the game's screens against the fake
online service. vexor-fakeserver serves the player's and Oska's accounts on
loopback and answers the games list, the game's creation and the
matchmaking (game manager, component 4, commands 101, 25 and 13), the
friend list's add and remove
(association lists, component 25, commands 1 and 2) and the leaderboard
(stats, component 7, command 10) with error replies; vdl-game plays
fixtures/online_errors.txt headless on the frame clock in a write folder
naming the service:

- the UI goes through the login, the games (their list refused, the
  screen stays) with an error pop-up for the created game and for the
  quick join, the friends with an error pop-up for each of Oska's
  refused add, the service friend's refused remove and a player the
  service does not know, the leaderboard's error pop-up, and back to the
  login form, in order;
- the log names the module's answers in order: the create's and the join's
  errors, the add's and the remove's errors with the service's error (not a
  time-out), "not found", and the leaderboard's error;
- the service was asked for each of the refused requests;
- the error pop-ups' shots are not of one colour, and the add's (the
  service's error) differs from the unknown player's (FRIEND NOT FOUND);
- no password appears in the log or the driver's output.

Usage: online-errors-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

SCRIPT = os.path.join(driver_checks.FIXTURES, 'online_errors.txt')
PASSWORD = driver_checks.ONLINE_ACCOUNT[1]
FRAMES = 200000
WAIT_SECONDS = 120
# The service's refusals: (component, command, error number, what).
REFUSED = [(4, 101, 1, 'the games list'), (4, 25, 1, 'the game\'s creation'), (4, 13, 1, 'the matchmaking'),
           (25, 1, 4, 'the friend\'s add'), (25, 2, 4, 'the friend\'s remove'), (7, 10, 3, 'the board')]
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinegames',
          'onlinecreate', 'onlinecreating', 'onlinecreateerror', 'onlinecreate', 'onlinegames', 'onlinejoining',
          'onlinejoinerror', 'onlinegames', 'onlinemenu', 'onlinefriends',
          'onlinefriendsearching', 'onlinefriendfound', 'onlinefriendadding', 'onlinefriendserror', 'onlinefriends',
          'onlinefriendremoving', 'onlinefriendserror', 'onlinefriends', 'onlinefriendsearching', 'onlinefriendserror',
          'onlinefriends', 'onlinemenu', 'onlineleaderboardloading', 'onlineleaderboarderror', 'onlinemenu',
          'onlinelogin']
ACTIONS = ['DoLogin_done', 'DoCreateGame_error', 'DoJoinGame_error', 'DoSearchFriend_done', 'DoAddFriend_error', 'DoRemoveFriend_error', 'DoSearchFriend_error',
           'DoGetLeaderboard_error', 'DoLogout_done']
TIMED_OUT = 'SERVER NOT RESPONDING'


def error_messages(log):
    """{error action: the error message set last before it} of the module's
    log lines, in order."""
    shown, last = [], None
    for line in log.splitlines():
        found = re.match(r'Community: error_message (.*)$', line)
        if found:
            last = found.group(1)
        found = re.match(r'Community: (\S+_error)$', line)
        if found:
            shown.append((found.group(1), last))
            last = None
    return shown


def main(game, server, content):
    failures = []
    accounts = ''.join('%s | %s | %s\n' % account for account in (driver_checks.ONLINE_ACCOUNT,
                                                                  driver_checks.ONLINE_GUEST))
    refusals = []
    for component, command, error, _ in REFUSED:
        refusals += ['--fail', '%d:%d:%d' % (component, command, error)]
    with tempfile.TemporaryDirectory() as work:
        script, shots = driver_checks.script_with_shots(
            driver_checks.online_script(SCRIPT, work, PASSWORD, name='online.txt'), work,
            ['create_refused.ppm', 'add_refused.ppm', 'not_found.ppm', 'board_refused.ppm'])
        code, output, log, served = driver_checks.play_online(
            game, server, content, work, accounts, lambda: script, FRAMES, WAIT_SECONDS, refusals)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        pictures = {}
        for name, path in sorted(shots.items()):
            if not os.path.exists(path):
                failures.append('no %s shot was written' % name)
                continue
            pictures[name] = golden.read_ppm(path)[2]
            if len({bytes(pictures[name][i:i + 3]) for i in range(0, len(pictures[name]), 3)}) < 2:
                failures.append('the %s shot is one flat colour' % name)
        if len(pictures) == len(shots) and pictures['not_found.ppm'] == pictures['add_refused.ppm']:
            failures.append('the add\'s refusal shows the same pop-up as the unknown player\'s "not found"')
    failures += driver_checks.online_flow_failures(log, STATES, ACTIONS)
    shown = error_messages(log)
    for action in ('DoCreateGame_error', 'DoJoinGame_error', 'DoAddFriend_error', 'DoRemoveFriend_error'):
        messages = [message for name, message in shown if name == action]
        if len(messages) != 1 or not messages[0] or messages[0] in (TIMED_OUT, 'FRIEND NOT FOUND'):
            failures.append('%s does not name the service\'s error: %s' % (action, shown))
    if ('DoSearchFriend_error', 'FRIEND NOT FOUND') not in shown:
        failures.append('the search for an unknown player did not say "not found": %s' % shown)
    for component, command, _, what in REFUSED:
        if 'request: component %d command %d\n' % (component, command) not in served:
            failures.append('the service was not asked for %s (component %d command %d)' %
                            (what, component, command))
    failures += driver_checks.password_failures([PASSWORD], log, output)
    return driver_checks.report(failures, log if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 3)
