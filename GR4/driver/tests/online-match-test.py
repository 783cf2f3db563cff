#!/usr/bin/env python3
"""Three online matches through the game's screens against the fake online
service, each played by two vdl-game runs headless on the frame clock,
each run in its own write folder naming the service (vexor-fakeserver with
two accounts on loopback):

- a created game: fixtures/online_match_host.txt signs in, creates a game
  (kills limit 2) and starts it once the other player is in its lobby;
  fixtures/online_match_guest.txt signs in and joins it from the games
  list. The multiplayer level loads on both and they play it by touch to
  the end of the match: the host kills the guest, the guest kills the host,
  the host kills the guest again. Both leave from the end-of-match board
  (the guest first), and the host opens the leaderboard; the guest adds
  the host, now among its players met, as a friend;
- a quick join: fixtures/online_quick_host.txt and online_quick_join.txt
  meet by matchmaking (the first searcher's search makes the game), play
  until each has killed the other, and leave through the match's pause
  pop-up, the guest first. (Quick join asks for no kills limit and a
  10-minute time limit, so this match ends by its players leaving.);
- the quick join again, both runs paced (--pace: the link's keep-alive
  counts frame clock, and back-to-back frames gave the stopped guest a few
  milliseconds to come back in), its guest stopped (SIGSTOP) once the host's
  log has it spawned, for 7 s of the host's frame clock, then let go on
  (SIGCONT): the host's data
  to it waits behind a full send window meanwhile, and the match goes on
  as the quick join's does, nobody taken for lost; the guest shoots the
  match after its kill.

Checks, for every match: every run exits with 0, no password reaches a
log or a driver's output; each UI passes the online screens into the
lobby and then the shared match screens (loading, in game) and back to the
games list; each log names the module's actions in order; both game
channels came up between the two clients' game ports over addresses the
service handed out (no "uAddr(0)"); right after create-then-join both
rosters hold both players, each in a slot of its own; the multiplayer lines
of both logs tell the same match, so each log names the other's kills; the
client that stays hears "PlayerLost" when the other leaves; settings.dat of
each run holds the other player in "players_history"; the service ran the
QoS pass and got the game report; each log (the bundle's DebugEnabled)
names the telemetry events of an online match's start in order (time
limit, kills limit, auto target, character, level and session) and of its
end report, none of a local match's. For the created game also: both logs
end the match with the same winner and board, both end-of-match shots show
the board, the leaderboard the host opens afterwards ranks the played
match (its log names the rows; its shot shows two rows), not fixed rows,
and the guest's friends show a second friend after its add. For the
stalled guest also: neither log removes a player for a lost connection,
and the guest's shot after the stall is not of one colour.

Usage: online-match-test.py GAME RESCC SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
mp_lobby = driver_checks.load_module('mp_lobby', 'mp-lobby-test.py')
leaderboard = driver_checks.load_module('online_leaderboard', 'online-leaderboard-test.py')
friends = driver_checks.load_module('online_friends', 'online-friends-test.py')
golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

# Upper bounds only: each script quits once its goal is reached.
FRAMES = 400000
HOST_NAME, GUEST_NAME = driver_checks.ONLINE_ACCOUNT[2], driver_checks.ONLINE_GUEST[2]
# The telemetry events each run logs (its bundle's DebugEnabled): an online
# match's start (time limit, kills limit, auto target, character, level,
# session) in order; its end report's class kills, deaths and spawns and
# weapon shots, and none of a local match's start or end events.
MATCH_START_EVENTS = [1269, 1270, 1271, 30037, 1268, 30038]
ONLINE_END_EVENTS = {1264, 1265, 1266, 1267}
LOCAL_MATCH_EVENTS = {1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057}
HOST_ID, GUEST_ID = 4242, 4243
# Seconds of the host's frame clock the guest is stopped for (the stop
# begins within the second before): long enough for the host to fill its
# send window to it, short of the engine connection's keep-alive time-out
# (four windows of 2.25 s without a word), which a stop of 9 s meets.
STALL_SECONDS = 7
SIGN_IN = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinegames']
MATCH_STATES = ['onlinelobby', 'multiplayerloading', 'multiplayerstarting', 'multiplayeringame']


def kill(killer, victim):
    return r'^kill "%s" > "%s"$' % (killer, victim)


def spawned(name):
    return r'^player "%s" at ' % name


# Each match as both logs tell it, from its start.
CREATED_MATCH = [spawned(GUEST_NAME), kill(HOST_NAME, GUEST_NAME), spawned(GUEST_NAME), kill(GUEST_NAME, HOST_NAME),
                 spawned(HOST_NAME), kill(HOST_NAME, GUEST_NAME), r'^end of match: winner "%s"$' % HOST_NAME,
                 r'^score "%s" 2/1$' % HOST_NAME, r'^score "%s" 1/2$' % GUEST_NAME]
QUICK_MATCH = [spawned(GUEST_NAME), kill(HOST_NAME, GUEST_NAME), spawned(GUEST_NAME), kill(GUEST_NAME, HOST_NAME)]

MATCHES = {
    'created': {
        'scripts': ('online_match_host.txt', 'online_match_guest.txt'),
        'first': 'request: component 4 command 25',
        'states': {'host': SIGN_IN + ['onlinecreate', 'onlinecreating'] + MATCH_STATES,
                   'guest': SIGN_IN + ['onlinejoining'] + MATCH_STATES},
        'after': {'host': ['multiplayerendofmatch', 'onlinegames', 'onlinemenu', 'onlineleaderboardloading',
                           'onlineleaderboard'],
                  'guest': ['multiplayerendofmatch', 'onlinegames', 'onlinemenu', 'onlinefriends', 'onlinehistory',
                            'onlinefriends']},
        'actions': {'host': ['DoLogin_done', 'DoCreateGame_done', 'MatchConfig', 'StartGameReady', 'PlayerLost',
                             'DoLeaveGame_done', 'DoGetLeaderboard_done'],
                    'guest': ['DoLogin_done', 'DoJoinGame_done', 'MatchConfig', 'StartGameReady',
                              'DoLeaveGame_done', 'DoAddMultipleFriends_done']},
        'match': CREATED_MATCH,
        'shots': {'host': ['online_end.ppm', 'online_board.ppm'], 'guest': ['online_end.ppm', 'online_friends.ppm']},
    },
    'quick join': {
        'scripts': ('online_quick_host.txt', 'online_quick_join.txt'),
        'first': driver_checks.ONLINE_SEARCH,
        'states': {'host': SIGN_IN + ['onlinejoining'] + MATCH_STATES,
                   'guest': SIGN_IN + ['onlinejoining'] + MATCH_STATES},
        'after': {'host': ['multiplayerpaused', 'onlinegames'], 'guest': ['multiplayerpaused', 'onlinegames']},
        'actions': {'host': ['DoLogin_done', 'DoCreateGame_done', 'MatchConfig', 'StartGameReady', 'PlayerLost',
                             'DoLeaveGame_done'],
                    'guest': ['DoLogin_done', 'DoJoinGame_done', 'MatchConfig', 'StartGameReady',
                              'DoLeaveGame_done']},
        'match': QUICK_MATCH,
        'shots': {'host': [], 'guest': []},
    },
}
# The quick join again, its guest stopped for a while once the host sees it
# spawned: the host's data waits behind a full send window, and the match
# then goes on as if nothing happened. The guest shoots the match after its
# kill.
MATCHES['quick join, the guest stalled'] = dict(
    MATCHES['quick join'], stall=('guest', 'mp: player "%s" at' % GUEST_NAME, STALL_SECONDS),
    shots={'host': [], 'guest': ['online_stalled.ppm']},
    insert={'guest': ('5801 touch up 400 240 2\n', '5900 shot online_stalled.ppm\n')})


def in_order(items, wanted):
    """Whether `wanted` appears in `items` in order (not necessarily next to
    each other), the states a run may pass within one frame left out."""
    wanted = [item for item in wanted if item not in driver_checks.PASSING_STATES]
    at = 0
    for item in items:
        if at < len(wanted) and item == wanted[at]:
            at += 1
    return at == len(wanted)


def roster_failures(who, log, own, other):
    """Failures unless the log's roster of the game holds both players, this
    side's as the local one, in slots of their own, none given away."""
    failures = []
    slots = {}
    for kind, player_id, name, slot in re.findall(r'\[GAME\] Adding (local|external) (?:player|host)\((\d+):(\w+)\)'
                                                  r' to game\(\d+\) in slot\((\d+):', log):
        slots[name] = (kind, int(slot))
    if set(slots) != {own, other}:
        failures.append('%s: the roster holds %s, not %s and %s' % (who, sorted(slots), own, other))
    elif slots[own][0] != 'local' or slots[other][0] != 'external' or slots[own][1] == slots[other][1]:
        failures.append('%s: the roster is %s' % (who, slots))
    if 'given to player' in log:
        failures.append('%s: a player lost its slot to another: %s' % (who, re.findall(r'.*given to player.*', log)))
    return failures


def history_failures(rescc, work, who, other, other_id, key='players_history'):
    """Failures unless settings.dat's player profile holds the other player
    in `key`: the players met, or "friends_history", where a player met
    goes once added as a friend."""
    text, output = driver_checks.decompile_settings(rescc, work)
    found = re.search(r'\.playerprofile\s*\{(?:\s*\.\w+\s*\{[^}]*\})*?\s*\.%s\s*\{([^}]*)\}' % key, text)
    if not found or not re.search(r'\.%s \[ %d ' % (other.lower(), other_id), found.group(1)):
        return ['%s: settings.dat holds no "%s" (%d) in "%s": %s%s' %
                (who, other, other_id, key, output, found.group(0) if found else text[:2000])]
    return []


def flat(path):
    _, _, pixels = golden.read_ppm(path)
    return len({bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}) < 2


def edited_sources(match, work):
    """The match's fixtures; those it puts lines into ('insert': {run: (the
    line, the lines after it)}) as edited copies in `work`."""
    sources = []
    for name, script in zip(('host', 'guest'), match['scripts']):
        source = os.path.join(FIXTURES, script)
        if name in match.get('insert', {}):
            line, added = match['insert'][name]
            with open(source) as f:
                text = f.read()
            if line not in text:
                raise ValueError('%s holds no line %r' % (script, line))
            source = os.path.join(work, script)
            with open(source, 'w') as out:
                out.write(text.replace(line, line + added, 1))
        sources.append(source)
    return tuple(sources)


def match_failures(game, rescc, server, content, label, match):
    with tempfile.TemporaryDirectory() as work:
        return played_match_failures(game, rescc, server, content, label, match, edited_sources(match, work))


def played_match_failures(game, rescc, server, content, label, match, sources):

    def inspect(name, folder):
        """What a finished run left in its write folder: its settings and shots."""
        other, other_id = (GUEST_NAME, GUEST_ID) if name == 'host' else (HOST_NAME, HOST_ID)
        found = history_failures(rescc, folder, 'the ' + name, other, other_id,
                                 'friends_history' if 'online_friends.ppm' in match['shots'][name] else 'players_history')
        for shot in match['shots'][name]:
            path = os.path.join(folder, shot)
            if not os.path.exists(path) or flat(path):
                found.append('the %s: no picture in %s' % (name, shot))
            elif shot == 'online_board.ppm':
                found += ['the host\'s leaderboard: %s' % f for f in leaderboard.shot_failures(path, 2)]
            elif shot == 'online_friends.ppm' and friends.drawn_pixels(path, friends.CELLS[1]) < friends.PICTURE:
                found.append('the guest\'s friends show no second friend (the host) after its add')
        return found

    runs, served, inspected = driver_checks.play_online_pair(
        game, content, server, sources, None, match['first'], FRAMES, inspect=inspect, stall=match.get('stall'),
        options=['--pace'] if 'stall' in match else [],
        bundle='DebugEnabled = 1\n')
    failures = [] if 'guest' in runs else ['the host never got the service to %s' % match['first']]
    failures += driver_checks.online_run_failures(runs, (driver_checks.ONLINE_ACCOUNT, driver_checks.ONLINE_GUEST))
    failures += inspected
    lines = {}
    for name in sorted(runs):
        log = runs[name][2]
        failures += driver_checks.online_flow_failures(log, match['states'][name], match['actions'][name], 'the ' + name)
        if not in_order(driver_checks.logged_states(log), match['states'][name] + match['after'][name]):
            failures.append('the %s: states %s do not pass %s after the sign-in' %
                            (name, driver_checks.logged_states(log), match['after'][name]))
        own, other = (HOST_NAME, GUEST_NAME) if name == 'host' else (GUEST_NAME, HOST_NAME)
        failures += roster_failures('the ' + name, log, own, other)
        channel = r'Game channel\[\d+\] for Player\(%d:%s\) CONNECTED' % (GUEST_ID if name == 'host' else HOST_ID,
                                                                          other)
        if not re.search(channel, log):
            failures.append('the %s: its game channel to %s never came up' % (name, other))
        if 'uAddr(0)' in log:
            failures.append('the %s: a peer address was left empty: %s' % (name, re.findall(r'.*uAddr\(0\).*', log)))
        events = [int(event) for event in re.findall(r'^MTX: Logging Server: (\d+)$', log, re.M)]
        if not in_order(events, MATCH_START_EVENTS):
            failures.append('the %s: the match start events %s were not logged in order: %s' %
                            (name, MATCH_START_EVENTS, events))
        local = [event for event in events if event in LOCAL_MATCH_EVENTS]
        if local or not any(event in ONLINE_END_EVENTS for event in events):
            failures.append('the %s: the end report is not an online match\'s (local events %s): %s' %
                            (name, local, events))
        lines[name] = mp_lobby.mp_lines(log)
        failures += mp_lobby.sequence_failures(label + ': the ' + name, lines[name], match['match'])
    if len(lines) == 2:
        boards = {name: [line for line in found if re.match(r'^(end of match|score) ', line)]
                  for name, found in lines.items()}
        if boards['host'] != boards['guest']:
            failures.append('the two logs end the match differently: %s' % boards)
    if served.count(match['first']) < 1 or 'qos: /qos/qos' not in served:
        failures.append('the service saw no %s or no QoS pass: %s' % (match['first'], served[-2000:]))
    if 'request: component 12 command 1' not in served:
        failures.append('the service got no game report')
    for name in sorted(runs) if 'stall' in match else ():
        lost = re.findall(r'.*removed from game\(\d+\) due to \w*CONN_LOST.*', runs[name][2])
        if lost:
            failures.append('the %s took a player of the stalled match for lost: %s' % (name, lost))
    if label == 'created' and 'host' in runs:
        board = re.findall(r'Vexor: leaderboard (\d+) (\w+) (-?\d+)', runs['host'][2])
        names = [name for _, name, _ in board]
        values = [int(value) for _, _, value in board]
        if names != [HOST_NAME, GUEST_NAME] or not values[0] > values[1] >= 0:
            failures.append('the leaderboard after the match is %s, not %s ahead of %s' % (board, HOST_NAME,
                                                                                             GUEST_NAME))
    logs = '\n'.join('=== %s\n%s' % (name, run[2][-6000:]) for name, run in sorted(runs.items()))
    return ['%s: %s' % (label, failure) for failure in failures], logs


def main(game, rescc, server, content):
    failures, logs = [], []
    for label, match in MATCHES.items():
        found, log = match_failures(game, rescc, server, content, label, match)
        failures += found
        if found:
            logs.append('##### %s\n%s' % (label, log))
    return driver_checks.report(failures, '\n'.join(logs))


driver_checks.run(main, __doc__, 4)
