#!/usr/bin/env python3
"""A two-player online match through the game's screens against the fake
online service. vexor-fakeserver serves two accounts on loopback; one
vdl-game plays fixtures/online_quick_host.txt: it signs in, quick-joins
(matchmaking finds no game, so the service makes one that it hosts), waits
in the lobby for the second player, starts the match, lets it run a little
and, once the joiner left, leaves; the other, started once the host searched, plays
fixtures/online_quick_join.txt: it signs in, quick-joins the host's game,
waits in the lobby for the start, lets the match run and leaves. Both run
headless on the frame clock, each in its own write folder naming the
service:

- each UI goes title, main menu, the online screens, the signed-in screen,
  the games list, the join wait, the lobby and the started match, in order;
- each log names DoLogin_done, DoJoinGame_done or DoCreateGame_done (the
  host's session is the server), StartGameReady and DoLeaveGame_done, in
  order;
- the service saw both searches (component 4, command 13) and the game's
  report (component 12, command 1);
- neither password appears in a log or a driver's output; each run exits
  with 0, its waits bounded by the scripts.

Usage: online-match-test.py GAME SERVER CONTENT_DIR
"""
import driver_checks

# Upper bounds only: each script quits once its goal is reached.
FRAMES = 400000
SEARCH = driver_checks.ONLINE_SEARCH
REPORT = 'request: component 12 command 1'
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinegames',
          'onlinejoining', 'onlinelobby', 'onlinestarted']


def main(game, server, content):
    runs, served = driver_checks.play_online_pair(game, content, server, driver_checks.ONLINE_QUICK_SCRIPTS, None,
                                                  SEARCH, FRAMES)
    failures = [] if 'guest' in runs else ['the host never searched for a game']
    failures += driver_checks.online_run_failures(runs, (driver_checks.ONLINE_ACCOUNT, driver_checks.ONLINE_GUEST))
    for name, made in (('host', 'DoCreateGame_done'), ('guest', 'DoJoinGame_done')):
        if name in runs:
            failures += driver_checks.online_flow_failures(
                runs[name][2], STATES, ['DoLogin_done', made, 'StartGameReady', 'DoLeaveGame_done'], 'the ' + name)
    if served.count(SEARCH) != 2:
        failures.append('the service saw %d searches, expected 2' % served.count(SEARCH))
    if REPORT not in served:
        failures.append('the service got no game report: %s' % served[-2000:])
    logs = '\n'.join('=== %s\n%s' % (name, run[2][-6000:]) for name, run in sorted(runs.items()))
    return driver_checks.report(failures, logs if failures else '')


driver_checks.run(main, __doc__, 3)
