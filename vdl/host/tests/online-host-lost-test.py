#!/usr/bin/env python3
"""The host of an online match dies while the match runs. vexor-fakeserver
serves two accounts on loopback; one vdl-game plays the host's part of
fixtures/online_quick_host.txt up to the started match and then waits; the
other, started once the host searched, plays the joiner's part of
fixtures/online_quick_join.txt up to the started match. Once the joiner's
log says the match started, the host's process is killed (SIGKILL: no
leave, no goodbye to the service or its peer). The joiner then:

- hears the session result 5 "Host disconnected" and shows the error
  pop-up with "CONNECTION ERROR" (state OnlineGameError);
- closes it with its OK, which leaves the game ("DoLeaveGame_done") and
  returns to the games list, whose "Back" still works (the signed-in
  screen, state OnlineMenu), and quits with 0;
- the service saw the killed host's connection close (and so removed it
  from the game as a lost player).

Both run headless on the frame clock, every wait bounded; no password
reaches a log or a driver's output.

Usage: online-host-lost-test.py GAME SERVER CONTENT_DIR
"""
import driver_checks

FRAMES = 400000
STARTED = 'wait state OnlineStarted'
# The host waits in the started match for a state it never reaches: only
# the kill ends its run.
HOST_ENDING = '3800 wait state MainMenu 600000\n3900 quit\n'
# The joiner waits for the error pop-up (bounded by frames: each waiting
# frame pauses 1 ms), closes it with its OK, and goes back from the games
# list to the signed-in screen.
JOINER_ENDING = ('3200 wait state OnlineGameError 60000\n3400 touch down 240 220\n3450 touch up 240 220\n'
                 '3500 wait state OnlineGames 60000\n3600 touch down 56 296\n3650 touch up 56 296\n'
                 '3700 wait state OnlineMenu 60000\n3800 quit\n')
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinegames',
          'onlinejoining', 'onlinelobby', 'onlinestarted', 'onlinegameerror', 'onlinegames', 'onlinemenu']


def main(game, server, content):
    runs, served = driver_checks.play_online_pair(
        game, content, server, driver_checks.ONLINE_QUICK_SCRIPTS, HOST_ENDING, driver_checks.ONLINE_SEARCH, FRAMES,
        guest_ending=JOINER_ENDING, after=STARTED, kill=('host', 'Community: StartGameReady'))
    failures = [] if 'guest' in runs else ['the host never searched for a game']
    failures += driver_checks.online_run_failures(runs, (driver_checks.ONLINE_ACCOUNT, driver_checks.ONLINE_GUEST),
                                                  killed=('host',))
    guest_log = runs.get('guest', (0, '', ''))[2]
    if 'guest' in runs:
        failures += driver_checks.online_flow_failures(
            guest_log, STATES, ['DoLogin_done', 'DoJoinGame_done', 'StartGameReady', 'GameSession_ConnectionError',
                                'DoLeaveGame_done'], 'the guest')
        if not driver_checks.states_begin_with(driver_checks.logged_states(guest_log), STATES, whole=True):
            failures.append('the guest: states %s, expected %s' % (driver_checks.logged_states(guest_log), STATES))
        if 'Community: session result 5 Host disconnected' not in guest_log:
            failures.append('the guest never heard "Host disconnected"')
        if 'closed by its client' not in served:
            failures.append('the service never saw the host\'s connection close')
        if 'Community: error_message CONNECTION ERROR' not in guest_log:
            failures.append('the guest\'s pop-up did not show "CONNECTION ERROR"')
    return driver_checks.report(failures, '=== guest\n%s\n=== service\n%s' % (guest_log[-8000:], served[-3000:])
                                if failures else '')


driver_checks.run(main, __doc__, 3)
