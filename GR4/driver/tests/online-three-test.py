#!/usr/bin/env python3
"""Three players of one quick-joined online match, its host relaying the
others' data: vexor-fakeserver serves three accounts on loopback, and three
vdl-game runs play headless on the frame clock, each in its own write
folder naming the service. The host (fixtures/online_quick_host.txt) makes
the game by its search and the guest (online_quick_join.txt) joins it by
its own; once the guest's configuration reached the host's lobby (so that
the host's waits meet the two joiners in the order they joined), a third
run signs in with the third account (the guest's fixture, its e-mail that
account's) and joins the same game by its search. The host starts the match once both
others' configurations reached its lobby. In the match the third player
walks off its spawn, shoots the match and leaves through the pause pop-up;
the guest, once it sees the third player gone, leaves the same way, and
the host after it. (The game is peer-hosted: the others reach each other
only through the host's links, and each drops what the host relays that is
addressed to another.)

Checks: every run exits with 0, no password reaches a log or a driver's
output; each run passes the online screens into the lobby and the match and
back to the games list, its module's actions in order; each log's roster
holds all three players, each in a slot of its own; each run's log spawns
all three players (each side's copy of the match has them all); each log
removes, in order, the players that left before it, each as having left
(none lost), and then its own player; the third run's shot in the match is
not of one colour.

Usage: online-three-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

FRAMES = 400000
NAMES = {'host': driver_checks.ONLINE_ACCOUNT[2], 'guest': driver_checks.ONLINE_GUEST[2],
         'third': driver_checks.ONLINE_THIRD[2]}
HOST_AFTER = '3100 wait 600000 mp: player config "%s"' % NAMES['guest']
GUEST_AFTER = '3100 wait state MultiplayerInGame 600000'
# Leaving through the pause pop-up, from the match, then quitting at the list.
LEAVE = ('wait state MultiplayerInGame 600', 'touch down 30 30', 'touch up 30 30', 'wait state MultiplayerPaused 600',
         'touch down 305 188', 'touch up 305 188', 'wait state OnlineGames 60000', 'quit')


def lines_from(at, lines):
    """Script lines 100 ms apart from `at` on."""
    return ''.join('%d %s\n' % (at + 100 * index, line) for index, line in enumerate(lines))


# The host starts once the third player's configuration came too, and leaves
# after both others; its module's log names each loss.
HOST_ENDING = lines_from(3200, ('wait 600000 mp: player config "%s"' % NAMES['third'], 'touch down 356 248',
                                'touch up 356 248', 'wait state MultiplayerInGame 60000',
                                'wait 600000 PlayerLost', 'wait 600000 %s) removed from game' % NAMES['guest']) + LEAVE)
GUEST_ENDING = lines_from(3200, ('wait 600000 PlayerLost',) + LEAVE)
# The third walks off its spawn for half a second, shoots the match a
# second later and leaves.
THIRD_ENDING = '3200 touch down 64 256 1\n3250 touch move 64 226 1\n3750 touch up 64 226 1\n' \
    '4800 shot online_third.ppm\n' + lines_from(5000, LEAVE)
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinegames',
          'onlinejoining', 'onlinelobby', 'multiplayerloading', 'multiplayerstarting', 'multiplayeringame',
          'multiplayerpaused', 'onlinegames']
ACTIONS = {'host': ['DoLogin_done', 'DoCreateGame_done', 'MatchConfig', 'StartGameReady', 'PlayerLost',
                    'PlayerLost', 'DoLeaveGame_done'],
           'guest': ['DoLogin_done', 'DoJoinGame_done', 'MatchConfig', 'StartGameReady', 'PlayerLost',
                     'DoLeaveGame_done'],
           'third': ['DoLogin_done', 'DoJoinGame_done', 'MatchConfig', 'StartGameReady', 'DoLeaveGame_done']}


def roster_failures(who, log, own):
    """Failures unless the log's roster holds the three players, this side's
    as the local one, each in a slot of its own."""
    slots = {}
    for kind, name, slot in re.findall(r'\[GAME\] Adding (local|external) (?:player|host)\(\d+:(\w+)\)'
                                       r' to game\(\d+\) in slot\((\d+):', log):
        slots[name] = (kind, int(slot))
    if set(slots) != set(NAMES.values()):
        return ['%s: the roster holds %s' % (who, sorted(slots))]
    if slots[own][0] != 'local' or len({slot for _, slot in slots.values()}) != 3:
        return ['%s: the roster is %s' % (who, slots)]
    return []


def main(game, server, content):
    with tempfile.TemporaryDirectory() as work:
        # The third run signs in with its own account.
        with open(driver_checks.ONLINE_QUICK_SCRIPTS[1]) as f:
            text = f.read()
        third_source = os.path.join(work, 'online_quick_third.txt')
        with open(third_source, 'w') as out:
            out.write(text.replace('text ' + driver_checks.ONLINE_GUEST[0], 'text ' + driver_checks.ONLINE_THIRD[0]))
        shots = {}

        def inspect(name, folder):
            path = os.path.join(folder, 'online_third.ppm')
            if name == 'third' and os.path.exists(path):
                shots[name] = golden.read_ppm(path)[2]
            return []

        runs, served, _ = driver_checks.play_online_pair(
            game, content, server, driver_checks.ONLINE_QUICK_SCRIPTS, HOST_ENDING, driver_checks.ONLINE_SEARCH,
            FRAMES, guest_ending=GUEST_ENDING, after=(HOST_AFTER, GUEST_AFTER), inspect=inspect,
            third=(third_source, THIRD_ENDING, GUEST_AFTER, ('host', 'mp: player config "%s"' % NAMES['guest'])))
    failures = [] if 'third' in runs else ['the third run never started: %s' % sorted(runs)]
    accounts = (driver_checks.ONLINE_ACCOUNT, driver_checks.ONLINE_GUEST, driver_checks.ONLINE_THIRD)
    failures += driver_checks.online_run_failures(runs, accounts)
    for name, (_, _, log) in sorted(runs.items()):
        who = 'the ' + name
        failures += driver_checks.online_flow_failures(log, STATES, ACTIONS[name], who)
        failures += roster_failures(who, log, NAMES[name])
        for player in NAMES.values():
            if not re.search(r'mp: player "%s" at ' % player, log):
                failures.append('%s never spawned %s' % (who, player))
        # Each player leaves the game itself; the others hear of it.
        left = re.findall(r'Player\(\d+:(\w+)\) removed from game\(\d+\) due to (\w+)', log)
        expected = {'host': [('Brisk', 'PLAYER_LEFT'), ('Oska', 'PLAYER_LEFT'), ('Vandrel', 'PLAYER_LEFT')],
                    'guest': [('Brisk', 'PLAYER_LEFT'), ('Oska', 'PLAYER_LEFT')],
                    'third': [('Brisk', 'PLAYER_LEFT')]}[name]
        if left != expected:
            failures.append('%s: the removals %s, not %s' % (who, left, expected))
    pixels = shots.get('third')
    if pixels is None:
        failures.append('the third run wrote no shot of the match')
    elif len({bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}) < 2:
        failures.append('the third run\'s shot of the match is one flat colour')
    logs = '\n'.join('=== %s\n%s' % (name, run[2][-6000:]) for name, run in sorted(runs.items()))
    return driver_checks.report(failures, '%s\n=== service\n%s' % (logs, served[-3000:]) if failures else '')


driver_checks.run(main, __doc__, 3)
