#!/usr/bin/env python3
"""One player of a running online match dies (SIGKILL: no leave, no goodbye
to the service or its peer). vexor-fakeserver serves two accounts on
loopback; two vdl-game runs play the quick-joined match's fixtures
(fixtures/online_quick_host.txt and online_quick_join.txt) up to the match
in game, headless on the frame clock, every wait bounded, each in its own
write folder naming the service. Once the other run's log says its match
runs, one of them is killed, and the service sees its connection close:

- the host killed: the joiner hears the session result 5 "Host
  disconnected", leaves the match for the error pop-up with "CONNECTION
  ERROR" (MultiplayerMatchLost, then MultiplayerError); its OK leaves the
  game ("DoLeaveGame_done") and returns to the games list, whose "Back"
  still works (the signed-in screen), and it quits with 0;
- the joiner killed: the service removes the lost client from the game
  (VEXORSERVER_CONN_LOST), the host hears "PlayerLost" within 10 s of frame
  clock, its match goes on, and it leaves through the pause pop-up to the
  games list and quits with 0;
- the host leaving the running match through its pause pop-up: the
  joiner hears "Host disconnected" as if its host were lost and takes the
  same way back (the error pop-up, the games list, the signed-in screen);
  the host returns to its games list and quits with 0;
- the service killed once both matches run: each side hears the session
  result 5 "Connection error" (the host, whose game the SDK drops, as well
  as the joiner), leaves the match for the error pop-up with "CONNECTION
  ERROR", whose OK returns to the games list; the list, refused for want
  of a connection, shows the connection error's pop-up again
  ("SDK_ERR_NOT_CONNECTED", a picture other than the first), whose OK
  returns to the main menu, and quits with 0.

No password reaches a log or a driver's output.

Usage: online-host-lost-test.py GAME SERVER CONTENT_DIR
"""
import os

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

FRAMES = 400000
IN_GAME = 'wait state MultiplayerInGame'
# A run waits in the match for a state it never reaches: only the kill ends it.
ENDLESS = '3800 wait state MainMenu 600000\n3900 quit\n'
# The joiner waits for the error pop-up (bounded by frames: each waiting
# frame pauses 1 ms), closes it with its OK, and goes back from the games
# list to the signed-in screen.
JOINER_ENDING = ('3200 wait state MultiplayerError 60000\n3400 touch down 240 220\n3450 touch up 240 220\n'
                 '3500 wait state OnlineGames 60000\n3600 touch down 56 296\n3650 touch up 56 296\n'
                 '3700 wait state OnlineMenu 60000\n3800 quit\n')
# The host waits for the lost player, at most 10 s of frame clock (the
# service's time-out for an answer; the wait begins before the kill, once the
# match runs), then (4 s later) leaves the match through its pause pop-up.
HOST_ENDING = ('3800 wait 120000 PlayerLost\n7800 wait state MultiplayerInGame 600\n7900 touch down 30 30\n'
               '7950 touch up 30 30\n8000 wait state MultiplayerPaused 600\n8100 touch down 305 188\n'
               '8150 touch up 305 188\n8200 wait state OnlineGames 60000\n8300 quit\n')
# The host leaves the match through its pause pop-up a second after the
# joiner's player is there.
HOST_LEAVING = ('3800 wait 600000 mp: player "Oska" at\n4800 touch down 30 30\n4850 touch up 30 30\n4900 wait state MultiplayerPaused 600\n'
                '5000 touch down 305 188\n5050 touch up 305 188\n5100 wait state OnlineGames 60000\n5200 quit\n')
# Each side waits for the error pop-up, shoots it and closes it with its OK;
# the games list it returns to gives way to the connection error's pop-up
# at once (the list is not logged), which it shoots and closes with its OK.
LOST_ENDING = ('4200 wait state MultiplayerError 60000\n4800 shot match_lost.ppm\n4900 touch down 240 220\n'
               '4950 touch up 240 220\n5100 wait state OnlineConnectionError 60000\n'
               '5700 shot list_lost.ppm\n5800 touch down 240 220\n5850 touch up 240 220\n'
               '5900 wait state MainMenu 60000\n6000 quit\n')
SIGN_IN = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinegames',
           'onlinejoining', 'onlinelobby', 'multiplayerloading', 'multiplayerstarting', 'multiplayeringame']
CASES = {
    'host killed': {
        'victim': 'host', 'watched': 'guest', 'endings': (ENDLESS, JOINER_ENDING),
        'states': SIGN_IN + ['multiplayermatchlost', 'multiplayererror', 'onlinegames', 'onlinemenu'],
        'actions': ['DoLogin_done', 'DoJoinGame_done', 'StartGameReady', 'GameSession_ConnectionError',
                    'DoLeaveGame_done'],
        'lines': ['Community: session result 5 Host disconnected', 'Community: error_message CONNECTION ERROR'],
    },
    'guest killed': {
        'victim': 'guest', 'watched': 'host', 'endings': (HOST_ENDING, ENDLESS),
        'states': SIGN_IN + ['multiplayerpaused', 'onlinegames'],
        'actions': ['DoLogin_done', 'DoCreateGame_done', 'StartGameReady', 'PlayerLost', 'DoLeaveGame_done'],
        'lines': ['removed from game(1000) due to VEXORSERVER_CONN_LOST'],
    },
    'host left': {
        'victim': None, 'watched': 'guest', 'endings': (HOST_LEAVING, JOINER_ENDING),
        'states': SIGN_IN + ['multiplayermatchlost', 'multiplayererror', 'onlinegames', 'onlinemenu'],
        'actions': ['DoLogin_done', 'DoJoinGame_done', 'StartGameReady', 'GameSession_ConnectionError',
                    'DoLeaveGame_done'],
        'lines': ['Community: session result 5 Host disconnected', 'Community: error_message CONNECTION ERROR'],
    },
    'service killed': {
        'victim': 'server', 'watched': 'both', 'endings': (LOST_ENDING, LOST_ENDING),
        'states': SIGN_IN + ['multiplayererror', 'onlineconnectionerror', 'mainmenu'],
        'actions': ['DoLogin_done', 'StartGameReady', 'CommunityModule_ConnectionError', 'GameSession_ConnectionError',
                    'DoLeaveGame_done', 'CommunityModule_ConnectionError', 'CommunityModule_Disconnected'],
        'lines': ['Community: session result 5 Connection error', 'Community: error_message CONNECTION ERROR',
                  'Community: error_message SDK_ERR_NOT_CONNECTED'],
    },
}


def case_failures(game, server, content, label, case):
    victim = case['victim']
    watched = ('host', 'guest') if case['watched'] == 'both' else (case['watched'],)
    shots = {}

    def shot(name, folder):
        # The error pop-ups' shots, read before the write folder goes.
        for picture in ('match_lost', 'list_lost'):
            path = '%s/%s.ppm' % (folder, picture)
            if os.path.exists(path):
                shots[name, picture] = golden.read_ppm(path)[2]
        return []

    runs, served, _ = driver_checks.play_online_pair(
        game, content, server, driver_checks.ONLINE_QUICK_SCRIPTS, case['endings'][0], driver_checks.ONLINE_SEARCH,
        FRAMES, guest_ending=case['endings'][1], after=IN_GAME,
        kill=(victim, 'state multiplayeringame') if victim is not None else None, inspect=shot)
    failures = [] if 'guest' in runs else ['the host never searched for a game']
    failures += driver_checks.online_run_failures(runs, (driver_checks.ONLINE_ACCOUNT, driver_checks.ONLINE_GUEST),
                                                  killed=(victim,) if victim in ('host', 'guest') else ())
    logs = []
    for name in watched:
        if name not in runs:
            continue
        log = runs[name][2]
        logs.append('=== %s\n%s' % (name, log[-8000:]))
        failures += driver_checks.online_flow_failures(log, case['states'], case['actions'], 'the ' + name)
        if not driver_checks.states_begin_with(driver_checks.logged_states(log), case['states'], whole=True):
            failures.append('the %s: states %s, expected %s' % (name, driver_checks.logged_states(log),
                                                                 case['states']))
        for line in case['lines']:
            if line not in log:
                failures.append('the %s never logged "%s"' % (name, line))
        if victim == 'server':
            for picture in ('match_lost', 'list_lost'):
                pixels = shots.get((name, picture))
                if pixels is None:
                    failures.append('the %s wrote no shot %s of its error pop-up' % (name, picture))
                elif len({bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}) < 2:
                    failures.append('the %s\'s error pop-up %s is one flat colour' % (name, picture))
            if shots.get((name, 'match_lost')) is not None and \
                    shots.get((name, 'match_lost')) == shots.get((name, 'list_lost')):
                failures.append('the %s\'s two error pop-ups do not differ' % name)
    if victim in ('host', 'guest') and watched[0] in runs and 'closed by its client' not in served:
        failures.append('the service never saw the %s\'s connection close' % victim)
    text = '%s\n=== service\n%s' % ('\n'.join(logs), served[-3000:]) if failures else ''
    return ['%s: %s' % (label, failure) for failure in failures], text


def main(game, server, content):
    failures, logs = [], []
    for label, case in CASES.items():
        found, log = case_failures(game, server, content, label, case)
        failures += found
        logs.append(log)
    return driver_checks.report(failures, '\n'.join(log for log in logs if log))


driver_checks.run(main, __doc__, 3)
