#!/usr/bin/env python3
"""Monkey runs: random touches, drags, presses of several fingers, keys,
focus changes and typed words from a seed, through the driver (headless,
package, frame clock), over every screen and in each mission, each run
ended by the fixed way back to the main menu.

A run is one driver from a course's fresh settings: a prelude of touches
(a fixture's first lines) that brings the game to where the course starts
(a mission's briefing, its question, the tank, the gun, its exit; the
signed-in screen against the fake online service; a local match's lobby
beside a scripted host), then the line "monkey SEED INPUTS WORDS...", whose
inputs the driver draws from the seed and the game as it stands, then
"home FRAMES": from wherever the monkey left the game the fixed way back
(the pause button and Quit, the pop-ups' buttons, the screens' back
buttons) must reach the main menu within FRAMES frames. The transcript of
a run (transcript.txt in its folder) plays it again line for line with
`vdl-game --input transcript.txt --seed 57`: the game runs on the
fixtures' seed, so that a prelude taken from a fixture plays as there; the
run's seed is the monkey's.

A run fails on an exit code other than 0 (a crash, a way back that did not
come home, a prelude's wait that ran out), a sanitizer's report, a level
that stops advancing (InGame outside a cutscene for two seconds or more
without the player's line of each second) and a log line of an error the
game did not report to the player (no error state, system error or return
to the main menu within two seconds; EXPECTED_ERRORS are the test set-up's
own). `coverage` reads every course's results: each state of the UI state
machine (content/iphone/gui/game.states.txt) and of the level (playing,
paused, cutscene, game over, victory, vehicle, mounted gun) must have been
entered while a monkey played.

Usage (TOOLS: --game VDL_GAME --rescc VDL_RESCC --pak VDL_PAK --content
CONTENT_DIR --stage CONTENT_STAGE --server FAKE_SERVER):
  monkey-test.py run COURSE TOOLS --results DIR [--seeds N] [--first-seed S]
      [--inputs N] [--targets]
      the course's runs (seeds S to S+N-1), their results in DIR/COURSE.json;
      with --targets, runs from further seeds while the course's TARGETS
      states are not entered, failing if they never are
  monkey-test.py coverage --results DIR
      the states no course's monkey entered
  monkey-test.py long TOOLS --minutes M [--jobs J] [--inputs N]
      [--first-seed S] [--keep DIR] [--courses NAME...]
      every course in turn (or the NAMEs, a name ending in '*' for those
      that begin so) with seeds S, S+1, ..., J runs at a time, until M
      minutes have passed; then each run's failures, the inputs sent, the
      states entered and never entered (scripts/monkey.sh; a state never
      entered fails only where every course played); the folders of failed
      runs are kept in DIR

Besides the courses the tests play, `run` and `long` know a course for each
checkpoint of each mission ("continue-LEVEL-CHECKPOINT"): the mission
continued from it as its fixtures/continue_LEVEL_CHECKPOINT.txt does (the
checkpoint reached, Pause, Quit, the main menu's Play), the monkey playing
from the restored level.
"""
import argparse
import concurrent.futures
import contextlib
import functools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import driver_checks

FIXTURES = driver_checks.FIXTURES
STATES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'content', 'iphone', 'gui',
                           'game.states.txt')

# The level's own states, as the log tells them.
LEVEL_STATES = ('playing', 'paused', 'cutscene', 'game over', 'victory', 'vehicle', 'mounted gun')

# States of the state machine no monkey run can enter, with the reason.
UNREACHABLE = {}
# States some runs enter but no course reaches on every run yet, with the
# reason: named on every check, never a failure. A course of their own is
# still owed.
NOT_YET_SURE = {
    'multiplayerloadinglost': 'a match lost while its level loads: a course needs a service that ends a game as it '
                              'starts (vexor-fakeserver --end-on-start, as GameDriver.OnlineMatchThatCannotBegin'
                              'LeadsBackToTheGamesList has it), and its monkey meets the start refused in a '
                              'quick-joined game\'s lobby not ready yet (an SDK error line) in some runs',
}
# States only a run without a network reaches (a course's `offline`), with
# the reason: where no network namespace can be made they are not asked for.
OFFLINE_STATES = {'multiplayerunavailable': 'Wi-Fi is unavailable only on a machine without a network interface up'}

INPUTS = 2000
# Frames the way back may take: 40 s of frame clock (a joiner whose host
# never answers gives the match up after 30 s).
HOME_FRAMES = 2400
# A run's frames at most: the prelude and the way back, and the monkey's
# inputs, which take about 10 frames each.
FRAMES_PER_INPUT = 30

# The fake service's accounts: the online tests' two, and one whose
# password the monkey can type (a word).
MONKEY_ACCOUNT = ('monkey@example.test', 'bananas42', 'Mandrill')
# Accounts whose personas only a fixed friend search names, one search each:
# neither the monkey's words nor its own letters (lower case) nor the stored
# players met hold them, so no monkey finds or adds one before its search,
# and the friend a bout's monkey may add after a search is never searched
# again (the service's friend list lives as long as the run).
FOUND_ACCOUNTS = (('corvin@example.test', 'plain sailing', 'Corvin'), ('ilse@example.test', 'open water', 'Ilse'))
ACCOUNTS = ''.join('%s | %s | %s\n' % account
                   for account in (driver_checks.ONLINE_ACCOUNT, driver_checks.ONLINE_GUEST, MONKEY_ACCOUNT) +
                   FOUND_ACCOUNTS)
# What the monkey may type: the accounts' e-mail addresses, its password,
# the personas, and a few more words.
WORDS = (MONKEY_ACCOUNT[0], MONKEY_ACCOUNT[1], MONKEY_ACCOUNT[2], driver_checks.ONLINE_ACCOUNT[0],
         driver_checks.ONLINE_ACCOUNT[2], driver_checks.ONLINE_GUEST[2], 'correct', 'match', 'Ada')

# Log lines that tell of an error, and the lines that report one to the
# player: an error state or pop-up, the error display, the way back to the
# main menu that the loading states take.
ERROR_LINE = re.compile(r'\b(error|failed|cannot|could not|refused|damaged)\b', re.I)
# Lines with those words that tell of none.
NO_ERROR = re.compile(r'\bno error\b|\(Error: 0\)|\bERR\(0\)|ERR_OK\b', re.I)
REPORTED = re.compile(r'^GR4: frame \d+: (state|passed through) '
                      r'(\w*error\w*|multiplayerunavailable|multiplayer(match|loading)lost|mainmenu)$|'
                      r'^GR4: system error: ', re.I)
# Error lines of the test's own set-up, with the reason.
EXPECTED_ERRORS = (
    # The online layer starts without the client's SKU when no service is
    # named; the screens then show the connection error.
    re.compile(r'^Vexor: VexorSDK Error \[SDK_ERR_NO_CLIENT_SKU_ID_PROVIDED\]'),
    # The settings name no push service, so the signed-in player's push
    # registration has nowhere to go (the invitations' own requests are
    # answered by the online screens).
    re.compile(r'^Vexor: registerKernovaId: the request cannot start$'),
    # The fake service keeps no location of its players: the SDK's lookup
    # after the login is refused, and the SDK keeps the device's country.
    re.compile(r'^Vexor: (Error on user ipgeo lookup|VexorSDK Error \[USER_ERR_USER_NOT_FOUND\]): User sessions: '
               r'user not found\.$'),
    # The settings name no bundle identifier: an invitation pushed to a
    # friend takes the default edition's sell id, as logged.
    re.compile(r"^ERROR: CFBundleIdentifier not found: ''\. Using '[\w.]+'\.$"),
)
# Error lines of the test's own set-up that follow a given line: (that
# line, the error line), with the reason.
EXPECTED_AFTER = (
    # A refused games list leaves the games screen's list empty and the
    # screen up, as the online screens chose (online-errors-test.py); only
    # a lost connection shows an error there.
    (re.compile(r'^Vexor: <- resp: ID\[\d+\], GameManager::getGameListSubscription .*, ERR\[(\w+)\]$'),
     re.compile(r'^Vexor: VexorSDK Error \[(\w+)\]: ')),
)
SANITIZER = re.compile(r'ERROR: AddressSanitizer|runtime error:|WARNING: ThreadSanitizer|ERROR: LeakSanitizer|'
                       r'SUMMARY: (Address|Thread|UndefinedBehavior)Sanitizer')


class Course:
    """Where a run starts. `level`: the campaign's level index its settings
    stand at (None: a fresh campaign's, or none at all without `profile`);
    `profile`: a player profile put into those settings; `prelude`: the
    script lines before the monkey, times from 0; `again`: with it the
    monkey's inputs are sent in `bouts` turns, each after its way back,
    these lines (times from 0) bringing the game from the main menu to the
    course's start again (a list of such openings: one after the other, the
    first again after the last); `online`: the fake service runs with
    `server_options` (and, with `terms`, an HTTP server of the test serves
    its terms of service); `damaged`: package paths whose bytes are
    replaced; `bundle`: lines of the settings' bundle; `partner`: the
    script of a second driver that plays beside the run (a match's script
    name, or a function of its folder that writes one and gives its path),
    both paced and finding each other through one service folder; `share`: the part of
    the inputs it sends; `offline`: the driver runs in a network namespace
    of its own, whose only interface (loopback) is down; `gap`: the ms
    from the prelude's last line to the monkey."""

    def __init__(self, name, what, level=None, profile=None, prelude=(), again=None, bouts=1, online=False,
                 server_options=(), terms=False, damaged=None, bundle='', partner=None, share=1.0, offline=False,
                 gap=100):
        self.name, self.what, self.level, self.profile, self.prelude = name, what, level, profile, prelude
        # `again` is one opening or a list of them, taken in turn.
        if again and isinstance(again[0], str):
            again = [again]
        self.again, self.bouts = again, bouts if again else 1
        self.online, self.server_options, self.terms = online, list(server_options), terms
        self.damaged, self.bundle, self.partner, self.share = damaged, bundle, partner, share
        self.offline, self.gap = offline, gap


def fixture_lines(name, before=None, after=None, replace=()):
    """The lines of a fixture (comments and shots left out) whose time lies
    before `before` ms, or up to and with the first line holding `after`,
    with each (old, new) of `replace` made."""
    lines = []
    with open(os.path.join(FIXTURES, name)) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith('#') or words[1:2] == ['shot']:
                continue
            if before is not None and float(words[0]) >= before:
                break
            last = after is not None and after in line
            for old, new in replace:
                line = line.replace(old, new)
            lines.append(line.rstrip('\n'))
            if last:
                break
    return lines


def later(lines, first):
    """The script lines from the one holding `first` on, their times moved
    so that it comes at 0."""
    at = next(i for i, line in enumerate(lines) if first in line)
    start = float(lines[at].split()[0])
    return ['%g %s' % (float(line.split(' ', 1)[0]) - start, line.split(' ', 1)[1]) for line in lines[at:]]


def chain(*parts):
    """Script lines of each part in turn, each part's times (from 0) moved
    to 100 ms after the previous part's last."""
    lines, at = [], 0.0
    for part in parts:
        for line in part:
            time, rest = line.split(' ', 1)
            lines.append('%g %s' % (at + float(time), rest))
        at = max([float(line.split()[0]) for line in lines] or [-100.0]) + 100
    return lines


def mission(level, before):
    return fixture_lines('mission_%s_touch.txt' % level, before=before)


PLAYER_PASSWORD = (('text PASSWORD', 'text ' + driver_checks.ONLINE_ACCOUNT[1]),)
SIGNED_IN = fixture_lines('online_login.txt', after='wait state OUTCOME',
                          replace=PLAYER_PASSWORD + (('OUTCOME', 'OnlineMenu'),))
# The same from the main menu, whatever the boxes hold by then.
SIGNED_IN_AGAIN = ['0 touch down 240 180', '50 touch up 240 180', '100 wait state OnlineLogin 60000',
                   '700 touch down 315 61', '750 touch up 315 61', '900 delete 200',
                   '950 text ' + driver_checks.ONLINE_ACCOUNT[0], '1100 touch down 315 101', '1150 touch up 315 101',
                   '1300 delete 200', '1350 text ' + driver_checks.ONLINE_ACCOUNT[1], '1800 touch down 315 184',
                   '1850 touch up 315 184', '1900 wait state OnlineMenu 60000']
# The main menu's Online and the login form's Create account, the account
# form filled in (a new e-mail, the password twice, country, birthday) up to
# its Create.
NEW_ACCOUNT = later(fixture_lines('online_persona_refused.txt', before=3600,
                                  replace=(('NEWPASSWORD', 'paper clip'),)), 'touch down 240 180')
# From the signed-in screen: Friends, and the search box holding a persona
# (the guest's, which the monkey can add as well); the search of a persona
# and its found screen; Friends and Players met (the stored profile's).
def friend_search(persona):
    return ['0 touch down 240 244', '50 touch up 240 244', '100 wait state OnlineFriends 60000',
            '700 touch down 165 249', '750 touch up 165 249', '800 delete 200', '900 text ' + persona]


FRIEND_SEARCH = friend_search(driver_checks.ONLINE_GUEST[2])


def friend_found(persona):
    return friend_search(persona) + ['1000 touch down 370 249', '1050 touch up 370 249',
                                     '1100 wait state OnlineFriendFound 60000']


PLAYERS_MET = FRIEND_SEARCH[:3] + ['700 touch down 240 296', '750 touch up 240 296',
                                   '800 wait state OnlineHistory 60000']
# The online-friends course's openings after its first bout, one per bout:
# each found screen is of a persona of its own (FOUND_ACCOUNTS).
FRIENDS_AGAIN = [chain(SIGNED_IN_AGAIN, opening) for opening in (
    PLAYERS_MET, friend_found(FOUND_ACCOUNTS[0][2]), FRIEND_SEARCH, PLAYERS_MET, friend_found(FOUND_ACCOUNTS[1][2]))]
# From the signed-in screen, the QoS pass done: Online games and Create a
# game; the create screen's button and the lobby; its Invite friends.
GAME_CREATE = later(fixture_lines('online_create.txt', after='wait state OnlineCreate', replace=PLAYER_PASSWORD),
                    'wait 600000 UserSessions::updateNetworkInfo')
LOBBY_INVITE = GAME_CREATE + ['1200 touch down 240 192', '1250 touch up 240 192', '1300 wait state OnlineLobby 60000',
                              '3700 touch down 72 260', '3750 touch up 72 260', '3800 wait state OnlineInvite 60000']
# From the signed-in screen: the leaderboard's button.
BOARD = ['0 touch down 240 276', '50 touch up 240 276']
# The title left and the main menu's Multiplayer.
MULTIPLAYER_MODE = ['0 touch down 80 180', '50 touch up 80 180', '100 wait state MultiplayerMode 600']
ARENA_START = ['100 key down OK', '120 key up OK', '300 key down OK', '320 key up OK', '500 key down OK',
               '520 key up OK', '540 wait state InGame 600']
# The service's refusals of online-errors-test.py: the games list, the
# game's creation, the matchmaking, the friends' add and remove, the board.
REFUSALS = ['--fail', '4:101:1', '--fail', '4:25:1', '--fail', '4:13:1', '--fail', '25:1:4', '--fail', '25:2:4',
            '--fail', '7:10:3']
# The players met and the dog tags of online-history-test.py's stored
# profile, damaged entries among them.
HISTORY = driver_checks.load_module('online_history', 'online-history-test.py').PROFILE


def lobby_join(work):
    """The local match's joiner up to the match begun, in Wi-Fi mode, its
    first steps forward, into the host's fire, and the host's first kill:
    the joiner dead, and the focus lost once the dead screen is up (the 3 s
    before the respawn; the pause button refuses a dead player)."""
    lines = walked_in(work)
    at = float(lines[-1].split()[0])
    return lines + ['%g wait 120000 mp: kill "Host" > "Guest"' % (at + 50),
                    '%g wait state MultiplayerDead 600' % (at + 60), '%g focus off' % (at + 100),
                    '%g focus on' % (at + 150), '%g wait state MultiplayerDeadPaused 60' % (at + 200)]


def lobby_join_paused(work):
    """The local match's joiner up to its first steps into the host's fire,
    standing there until the host's first kill, then the focus lost 57
    frames later, before the match's game over for him (63 or 64 frames
    after the kill on his frame clock), the monkey starting with it: the
    game over comes while the joiner is paused (its focus changes bring the
    focus back)."""
    lines = walked_in(work)
    at = float(lines[-1].split()[0])
    return lines + ['%g wait 120000 mp: kill "Host" > "Guest"' % (at + 50), '%g focus off' % (at + 50 + 950)]


def join_starting(work):
    """The local match's joiner up to the host's start of the match, in
    Wi-Fi mode, and the focus lost as soon as the match is starting (the
    frames before the last player's load, when the pause button does not
    show yet), the monkey starting with it: the starting match's pause
    pop-up, which lasts until the match begins, comes while it plays (its
    focus changes bring the focus back)."""
    lines = mp_script('join', work)
    lines = lines[:next(i for i, line in enumerate(lines) if 'mp: match started' in line) + 1]
    at = float(lines[-1].split()[0])
    return lines + ['%g wait state MultiplayerStarting 1800' % (at + 10), '%g focus off' % (at + 10)]


def walked_in(work):
    lines = mp_script('join', work)
    return lines[:next(i for i, line in enumerate(lines) if 'mp: player "Guest" at' in line)]


def mp_script(name, work):
    """The lines of the local match's script of `name` ('host' or 'join') in
    Wi-Fi mode, without comments and shots."""
    with open(mp_lobby().script_for_mode(name, 'wifi', work)) as f:
        return [line for line in f.read().split('\n')
                if line.strip() and not line.startswith('#') and line.split()[1:2] != ['shot']]


def online_host_leaving(work):
    """The path of an online host's script (online_create.txt): its game
    created, it waits in its lobby for a player to join and quits 1.5 s
    later."""
    return driver_checks.online_script(os.path.join(FIXTURES, 'online_create.txt'), work,
                                       driver_checks.ONLINE_ACCOUNT[1],
                                       '3300 wait 600000 NotifyPlayerJoining\n4800 quit\n')


def invitation_joined():
    """The guest's lines up to the invited game's lobby, its join 6 s later
    than online_invitation.txt's, once the host beside it has made the
    game."""
    lines = fixture_lines('online_invitation.txt', after='wait state OnlineLobby',
                          replace=(('text PASSWORD', 'text ' + driver_checks.ONLINE_GUEST[1]),))
    at = next(i for i, line in enumerate(lines) if 'UserSessions::updateNetworkInfo' in line) + 1
    return lines[:at] + ['%g %s' % (float(line.split(' ', 1)[0]) + 6000, line.split(' ', 1)[1]) for line in lines[at:]]


def match_ending(work):
    """The local match's host alone, its time limit 2 minutes, up to the
    match's last 5 s: the player stands still until then."""
    lines = mp_script('host', work)
    lines = lines[:next(i for i, line in enumerate(lines) if 'wait state MultiplayerSettings' in line) + 1]
    at = float(lines[-1].split()[0])
    return lines + ['%g %s' % (at + offset, rest) for offset, rest in MATCH_START + (
        (1800, 'wait state MultiplayerInGame 1800'), (116800, 'wait state MultiplayerInGame 60'))]


# From the match's settings: the time limit, the lobby, the match started.
MATCH_START = ((100, 'touch down 216 115'), (150, 'touch up 216 115'), (700, 'touch down 384 296'),
               (750, 'touch up 384 296'), (800, 'wait state MultiplayerLobby 600'), (1500, 'touch down 356 208'),
               (1550, 'touch up 356 208'), (1700, 'touch down 356 248'), (1750, 'touch up 356 248'))


# How long the leaving host stays after its first kill (ms): past the
# joiner's game over, which follows the kill by about 1.05 s on his side.
HOST_STAYS = 3000


def host_leaving(work):
    """The path of the local match's host script, cut after its first kill:
    HOST_STAYS later the host quits, in the middle of the match."""
    lines = mp_script('host', work)
    lines = lines[:next(i for i, line in enumerate(lines) if 'mp: kill "Host"' in line) + 2]
    path = os.path.join(work, 'mp_host_leaving.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines + ['%g quit' % (float(lines[-1].split()[0]) + HOST_STAYS)]) + '\n')
    return path


def mp_lobby():
    return driver_checks.load_module('mp_lobby', 'mp-lobby-test.py')


COURSES = [
    Course('menus', 'the front end from the title: its menus, options, credits, the multiplayer screens '
                    'alone (Wi-Fi on no interface: unavailable), the online screens without a service',
           bundle='WiFiInterface = none0\n'),
    Course('arena', 'the campaign\'s first mission from its briefing', level=0, prelude=ARENA_START),
    Course('arena-exit', 'the arena at its exit, its countdown running', level=0, prelude=mission('arena', 8701)),
    Course('village', 'the village at its question, the folder on the table', level=1,
           prelude=mission('village', 33500)),
    Course('convoy', 'the convoy from its start beside the tank', level=2, prelude=mission('convoy', 2000)),
    Course('convoy-tank', 'the convoy in the tank, the ride up the road begun', level=2,
           prelude=mission('convoy', 13931) + ['13940 wait 10000 player in the vehicle']),
    Course('fortress', 'the fortress from its intro, the gun manned after it', level=3,
           prelude=mission('fortress', 2000)),
    Course('fortress-escape', 'the fortress at its postern, the campaign\'s last victory coming', level=3,
           prelude=mission('fortress', 109484)),
    Course('level-error', 'the arena whose mission script is damaged: its level error', level=0,
           prelude=ARENA_START[:-1] + ['540 wait state LevelError 600'],
           damaged={os.path.join('iphone', 'levels', 'arena', 'arena_mission.bin'): b'no mission script\n' * 8}),
    Course('online', 'signed in to the fake online service with players met stored, again after each way back',
           profile=HISTORY, online=True, prelude=SIGNED_IN, again=SIGNED_IN_AGAIN, bouts=4),
    Course('online-refusals', 'signed in to a service that refuses the games, the matchmaking, the friends\' '
                              'changes and the board, at the create screen, the board, again after each way '
                              'back',
           online=True, server_options=REFUSALS, prelude=chain(SIGNED_IN, GAME_CREATE),
           again=[chain(SIGNED_IN_AGAIN, BOARD), SIGNED_IN_AGAIN, chain(SIGNED_IN_AGAIN, GAME_CREATE)], bouts=4),
    Course('online-account', 'a new account at its persona, its name typed, on a service that refuses its '
                             'personas', online=True,
           terms=True, server_options=['--fail', '1:80:209'],
           prelude=fixture_lines('online_persona_refused.txt', after='text Newcomer',
                                 replace=(('NEWPASSWORD', 'paper clip'),))),
    Course('online-new-account', 'the account form filled in, up to its Create, again after each way back (the '
                                 'e-mail then in use)', online=True, terms=True,
           prelude=chain(['100 key down OK', '120 key up OK', '300 wait state MainMenu 600'], NEW_ACCOUNT),
           again=NEW_ACCOUNT, bouts=3),
    Course('online-friends', 'signed in with players met stored: a friend\'s persona in the search box, the '
                             'players met, a friend found, in turn after each way back', profile=HISTORY,
           online=True, prelude=chain(SIGNED_IN, FRIEND_SEARCH), again=FRIENDS_AGAIN, bouts=len(FRIENDS_AGAIN) + 1),
    Course('online-invite', 'an online game\'s lobby at its friends to invite, then at the create screen, in turn '
                            'after each way back', online=True,
           prelude=chain(SIGNED_IN, LOBBY_INVITE),
           again=[chain(SIGNED_IN_AGAIN, GAME_CREATE), chain(SIGNED_IN_AGAIN, LOBBY_INVITE)], bouts=4),
    Course('online-lobby', 'an online game created, its lobby up, again after each way back', online=True,
           prelude=fixture_lines('online_create.txt', after='wait state OnlineLobby', replace=PLAYER_PASSWORD),
           again=SIGNED_IN_AGAIN, bouts=2),
    Course('online-leaderboard', 'the signed-in player\'s leaderboard, again after each way back', online=True,
           prelude=fixture_lines('online_leaderboard.txt', after='wait state OnlineLeaderboard',
                                 replace=PLAYER_PASSWORD),
           again=SIGNED_IN_AGAIN, bouts=2),
    Course('online-messages', 'the service\'s two messages at the connection', online=True,
           server_options=['--message', 'Servers restart at noon.', '--message', 'New maps are coming.'],
           prelude=['100 key down OK', '120 key up OK', '1000 touch down 240 180', '1050 touch up 240 180',
                    '1100 wait state OnlineServerMessage 60000']),
    Course('online-invitation', 'a friend\'s invitation accepted and shown once signed in', online=True,
           prelude=fixture_lines('online_invitation.txt', after='wait state OnlineInvitation',
                                 replace=(('text PASSWORD', 'text ' + driver_checks.ONLINE_GUEST[1]),))),
    Course('multiplayer-unavailable', 'the multiplayer screens on a machine without a network, again after each '
                                      'way back', offline=True,
           prelude=chain(['100 key down OK', '120 key up OK', '300 wait state MainMenu 600'], MULTIPLAYER_MODE),
           again=MULTIPLAYER_MODE, bouts=4),
    Course('online-game-lost', 'an invited online game\'s lobby joined, its host beside it quitting 1.5 s later',
           online=True, prelude=invitation_joined(), partner=online_host_leaving, share=0.1),
    Course('multiplayer', 'a local match\'s joiner beside a scripted host (mp_host.txt), just killed by it, '
                          'Wi-Fi on loopback',
           prelude=lobby_join, bundle='WiFiInterface = lo\n', partner='host', share=0.4),
    Course('match-end', 'a local match\'s host alone in its last seconds, its time limit 2 minutes',
           prelude=match_ending),
    Course('multiplayer-lost', 'a local match\'s joiner paused in the fire of a host that quits after its first '
                               'kill, killed while paused, Wi-Fi on loopback',
           prelude=lobby_join_paused, bundle='WiFiInterface = lo\n', partner=host_leaving, share=0.1, gap=0),
    Course('match-start', 'a local match\'s joiner beside a scripted host (mp_host.txt), the focus lost as the '
                          'match starts, Wi-Fi on loopback',
           prelude=join_starting, bundle='WiFiInterface = lo\n', partner='host', share=0.4, gap=0),
]

# The level index of each campaign mission, in the campaign's order.
CAMPAIGN = ('arena', 'village', 'convoy', 'fortress')


def continued(level, checkpoint):
    """The lines of fixtures/continue_LEVEL_CHECKPOINT.txt that continue the
    mission from the checkpoint as a player does (Pause, Quit, the main
    menu's Play), up to the level running again; the scripts they play
    named by their whole path."""
    lines, seen = [], []
    with open(os.path.join(FIXTURES, 'continue_%s_%d.txt' % (level, checkpoint))) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith('#'):
                continue
            if words[1] == 'play':
                words[2] = os.path.join(FIXTURES, words[2])
            lines.append(' '.join(words))
            if words[1:3] == ['wait', 'state']:
                seen.append(words[3])
                if seen[-3:] == ['Paused', 'MainMenu', 'InGame']:
                    return lines
    raise RuntimeError('continue_%s_%d.txt continues no mission' % (level, checkpoint))


# Each checkpoint of each mission, continued from the main menu (the save
# the quit wrote) as its continue fixture does: courses of the long runs
# (scripts/monkey.sh) and of `run`, beside the ones each build's tests play.
CHECKPOINT_COURSES = [
    Course('continue-%s-%d' % (level, checkpoint),
           'the %s continued from its checkpoint %d' % (level, checkpoint),
           level=CAMPAIGN.index(level) or None, prelude=continued(level, checkpoint))
    for level, checkpoint in sorted((m.group(1), int(m.group(2))) for m in (
        re.match(r'^continue_(\w+)_(\d+)\.txt$', name) for name in sorted(os.listdir(FIXTURES))) if m)]
COURSE_NAMES = [c.name for c in COURSES]
ALL_COURSES = COURSES + CHECKPOINT_COURSES

# The states each course is there for (no other course enters them, or none
# as surely), level states as "level: NAME". Where the course's drivers share no clock (a
# paced partner, the fake service's answers), a run may miss one: the course
# then plays again from a further seed, at most AGAIN times, and fails
# naming the states its runs never entered.
TARGETS = {
    'village': ('msgbox',),
    'convoy-tank': ('level: vehicle',),
    'fortress': ('level: mounted gun',),
    'fortress-escape': ('victory', 'endcredits', 'level: victory'),
    'level-error': ('levelerror',),
    'online-account': ('onlinecreatingpersona', 'onlinepersona', 'onlinepersonaerror'),
    'online-new-account': ('onlinecreatingaccount', 'onlineterms', 'onlinecountry', 'onlinebirthday',
                           'onlineaccounterror'),
    'online-friends': ('onlinefriendadding', 'onlinefriendfound', 'onlinefriendsearching', 'onlinehistory',
                       'onlinehistoryadding'),
    'online-leaderboard': ('onlineloggingin',),
    'online-invite': ('onlineinviting', 'onlineinvitingall', 'onlineinviteerror'),
    'online-refusals': ('onlinecreateerror', 'onlineleaderboarderror'),
    'online-messages': ('onlineservermessage',),
    'online-invitation': ('onlineinvitation',),
    'multiplayer-unavailable': ('multiplayerunavailable',),
    'online-game-lost': ('onlinegameerror',),
    'multiplayer': ('multiplayerdeadpaused',),
    'match-end': ('multiplayerendofmatch',),
    'multiplayer-lost': ('multiplayererror', 'multiplayermatchlost', 'multiplayerpauseddead'),
    'match-start': ('multiplayerstartingpaused',),
}
AGAIN = 2
# The seed of a course's next try: far from the seeds the test stage gives
# the courses (1 on, one each).
AGAIN_SEED_STEP = 1000


def missed_targets(course, results):
    """The course's target states none of `results` entered (the offline
    states excused where no run could be made without a network)."""
    entered = set(s for r in results for s in r['ui']) | set('level: ' + s for r in results for s in r['level'])
    excused = () if any(r.get('offline') for r in results) else OFFLINE_STATES
    return [s for s in TARGETS.get(course.name, ()) if s not in entered and s not in excused]


def searches_again(course):
    """Where a run of `course` waits for a friend's found screen after a
    search for a persona a monkey before it may have added (one it may type,
    one of the stored players met, or one an earlier search of the run
    found), the service then answering it with the friend already added."""
    reachable = {word.lower() for word in WORDS}
    reachable |= {name.lower() for name in re.findall(r"\.'?([^\s'\[\]{}.]+)'?\s*\[", course.profile or '')}
    faults = []
    for bout in range(course.bouts):
        opening = course.prelude if bout == 0 else course.again[(bout - 1) % len(course.again)]
        typed = None
        for line in [] if callable(opening) else opening:
            words = line.split(' ', 2)
            if words[1] == 'text':
                typed = words[2]
            elif line.split()[1:3] == ['wait', 'state'] and line.split()[3] == 'OnlineFriendFound':
                if typed is None or typed.lower() in reachable:
                    faults.append('%s: bout %d searches %s, which a monkey before may have added'
                                  % (course.name, bout + 1, typed))
                reachable.add((typed or '').lower())
    return faults


def states_of_machine():
    """The UI state machine's state names, lower case."""
    with open(STATES_FILE) as f:
        return [name.lower() for name in re.findall(r'^    \.(\w+) \{$', f.read(), re.M)]


def script_text(course, work, seed, inputs):
    """The run's script: the prelude, then each bout's monkey (its seeds
    drawn from the run's) and way back, the later ones after `again`."""
    lines, at = [], 0.0
    for bout in range(course.bouts):
        prelude = course.prelude if bout == 0 else course.again[(bout - 1) % len(course.again)]
        for line in prelude(work) if callable(prelude) else prelude:
            time, rest = line.split(' ', 1)
            lines.append('%g %s' % (at + float(time), rest))
        at = max([float(line.split()[0]) for line in lines] or [0.0]) + course.gap
        share = inputs // course.bouts + (1 if bout < inputs % course.bouts else 0)
        lines += ['%g monkey %d %d %s' % (at, seed * 100 + bout, share, ' '.join(WORDS)),
                  '%g home %d' % (at + 100, HOME_FRAMES)]
        at += 200
    return '\n'.join(lines + ['%g quit' % at]) + '\n'


def prepare(tools, top, course):
    """(the settings.dat the course's runs start from or None, the content
    folder they run on)."""
    folder = os.path.join(top, 'prepared-' + course.name)
    os.makedirs(folder)
    content = tools.content
    if course.damaged:
        content = driver_checks.repacked_content(tools.pak, tools.stage, folder, course.damaged)
    if course.level is None and course.profile is None:
        return None, content
    settings = driver_checks.menu_settings(tools.game, tools.content, tools.rescc, os.path.join(folder, 'menu'))
    if course.level is not None:
        settings = driver_checks.with_option(driver_checks.with_option(settings, 'max_level_played', course.level),
                                             'current_level', course.level)
    if course.profile is not None:
        settings = re.sub(r'\.playerprofile\s*\{\s*\}', course.profile, settings, count=1)
    if not settings or not driver_checks.compile_settings(tools.rescc, settings, folder):
        raise RuntimeError('%s: no settings could be made' % course.name)
    return os.path.join(folder, 'settings.dat'), content


@functools.lru_cache(maxsize=None)
def offline_prefix():
    """The command line prefix that runs a command in a user and network
    namespace of its own, or None where none can be made."""
    command = ('unshare', '--user', '--map-root-user', '--net')
    try:
        made = subprocess.run(list(command) + ['true'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return command if made.returncode == 0 else None


def run_one(tools, course, prepared, seed, inputs, work):
    """One monkey run in `work`, its partner's in work/partner; (exit code,
    output, log)."""
    settings, content = prepared
    os.makedirs(work)
    if settings:
        shutil.copy(settings, os.path.join(work, 'settings.dat'))
    script = os.path.join(work, 'monkey.txt')
    with open(script, 'w') as f:
        f.write(script_text(course, work, seed, inputs))
    frames = 20000 + inputs * FRAMES_PER_INPUT
    options = ['--transcript', os.path.join(work, 'transcript.txt')]
    bundle = course.bundle
    with contextlib.ExitStack() as stack:
        if course.online:
            server_options = list(course.server_options)
            if course.terms:
                terms = stack.enter_context(driver_checks.text_server('/terms.txt', 'Play fair.\n'))
                server_options += ['--terms', terms.address + '/terms.txt']
            server, port = driver_checks.start_fake_server(tools.server, work, ACCOUNTS, options=server_options)
            stack.callback(driver_checks.stop_fake_server, server)
            with open(os.path.join(work, 'vdl_settings.txt'), 'w') as out:
                out.write(driver_checks.online_settings(port, bundle))
        elif bundle:
            with open(os.path.join(work, 'vdl_settings.txt'), 'w') as out:
                out.write('[bundle]\n' + bundle)
        if course.partner:
            # Both paced, so that their time-outs and keep-alives keep step.
            services = os.path.join(work, 'services')
            os.makedirs(services)
            options += ['--pace', '--zeroconf-folder', services]
            folder = os.path.join(work, 'partner')
            os.makedirs(folder)
            with open(os.path.join(folder, 'vdl_settings.txt'), 'w') as out:
                out.write(driver_checks.online_settings(port, bundle) if course.online else '[bundle]\n' + bundle)
            partner_script = course.partner(folder) if callable(course.partner) else \
                mp_lobby().script_for_mode(course.partner, 'wifi', folder)
            partner = subprocess.Popen(
                [tools.game, '--frames', str(frames), '--content', content, '--write', folder, '--seed', '1',
                 '--pace', '--input', partner_script, '--zeroconf-folder', services],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder,
                env={k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'})
            stack.callback(partner.wait)
            stack.callback(lambda: partner.poll() is None and partner.kill())
        command, env = driver_checks.play_command(tools.game, content, script, work, frames, options=options)
        if course.offline:
            command = list(offline_prefix() or ()) + command
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=3600)
        code, output = done.returncode, done.stdout.decode(errors='replace')
    return code, output, driver_checks.written_log(work)


STATE = re.compile(r'^GR4: frame (\d+): state (\S+)$')
# A state entered and left within one frame.
PASSED = re.compile(r'^GR4: frame \d+: passed through (\S+)$')
FRAME = re.compile(r'^GR4: frame (\d+):')
PLAYER_IN = re.compile(r'^GR4: frame \d+: player (in|out of) the (vehicle|mounted gun) ')


def expected_after(previous, line):
    """Whether `line` is an error line EXPECTED_AFTER allows after
    `previous` (both naming the same error)."""
    for before, error in EXPECTED_AFTER:
        a, b = before.match(previous), error.match(line)
        if a and b and a.group(1) == b.group(1):
            return True
    return False


def analyse(log):
    """What a run's log shows: the UI states and the level's states entered
    while its monkey played, the inputs it sent, the InGame spans without
    the player's seconds, and the error lines that no report followed."""
    ui, level, frozen, unreported = set(), set(), [], []
    monkey = False
    frame, state = 0, ''
    cutscene, riding = False, {'vehicle': False, 'mounted gun': False}
    span = None  # [first frame, seconds seen, whether a cutscene ran] of the InGame span
    pending = []  # (frame, line) of error lines waiting for a report
    inputs = 0
    previous = ''
    for line in log.splitlines():
        m = FRAME.match(line)
        if m:
            frame = int(m.group(1))
            # An error line without a frame of its own came in the frame of
            # the next line that has one, or before it.
            pending = [(frame if f is None else f, l) for f, l in pending]
        if REPORTED.search(line):
            pending = []
        unreported += [l for f, l in pending if f is not None and frame - f > 120]
        pending = [(f, l) for f, l in pending if f is None or frame - f <= 120]
        if line.startswith('monkey: '):
            monkey = ' done after ' not in line
            inputs += 0 if monkey else int(line.split()[1])
        s = STATE.match(line)
        if s:
            if span is not None and not span[2] and frame - span[0] >= 120 and span[1] < (frame - span[0]) // 60 - 1:
                frozen.append('InGame from frame %d to %d with %d of the player\'s seconds' % (span[0], frame, span[1]))
            state = s.group(2).lower()
            span = [frame, 0, cutscene] if state == 'ingame' and monkey else None
        elif span is not None and line.startswith('player at second '):
            span[1] += 1
        if line.startswith('level ') and ': cutscene ' in line:
            cutscene = ' started at ' in line
            if span is not None:
                span[2] = True
        if re.match(r'^GR4: frame \d+: level loaded ', line) or s and state == 'mainmenu':
            cutscene = False
            riding = dict.fromkeys(riding, False)
        ride = PLAYER_IN.match(line)
        if ride:
            riding[ride.group(2)] = ride.group(1) == 'in'
        if ERROR_LINE.search(line) and not NO_ERROR.search(line) and not REPORTED.search(line) and \
                not any(e.search(line) for e in EXPECTED_ERRORS) and not expected_after(previous, line):
            pending.append((frame if m else None, line))
        previous = line
        if monkey:
            ui.add(state)
            passed = PASSED.match(line)
            if passed:
                ui.add(passed.group(1).lower())
            playing = state == 'ingame'
            level.update(name for name, on in (
                ('playing', playing), ('paused', state in ('paused', 'cutscenepaused')),
                ('cutscene', cutscene and state in ('ingame', 'cutscenepaused')), ('game over', state == 'gameover'),
                ('victory', state == 'victory'), ('vehicle', riding['vehicle'] and playing),
                ('mounted gun', riding['mounted gun'] and playing)) if on)
    unreported += [l for f, l in pending]
    ui.discard('')
    return ui, level, frozen, unreported, inputs


def play_course(tools, course, prepared, seed, inputs, top, keep=None):
    """One run and what it showed, as a result record."""
    work = os.path.join(top, '%s-%d' % (course.name, seed))
    started = time.monotonic()
    code, output, log = run_one(tools, course, prepared, seed, max(1, int(inputs * course.share)), work)
    ui, level, frozen, unreported, sent = analyse(log)
    failures = []
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output[-3000:]))
    found = SANITIZER.search(output)
    if found:
        failures.append('a sanitizer reported: %s' % output[found.start():][:3000])
    failures += frozen
    failures += ['an error the game did not report to the player: %s' % line for line in unreported]
    if failures and keep:
        with open(os.path.join(work, 'output.txt'), 'w') as f:
            f.write(output)
        kept = os.path.join(keep, os.path.basename(work))
        shutil.rmtree(kept, ignore_errors=True)
        shutil.copytree(work, kept)
    shutil.rmtree(work, ignore_errors=True)
    return {'course': course.name, 'seed': seed, 'inputs': sent, 'ui': sorted(ui), 'level': sorted(level),
            'failures': failures, 'seconds': round(time.monotonic() - started, 1),
            'offline': course.offline and offline_prefix() is not None}


def coverage(results):
    """(failures, the machine's states, the UI and level states entered)."""
    machine = states_of_machine()
    ui = set(s for r in results for s in r['ui'])
    level = set(s for r in results for s in r['level'])
    failures = []
    excused = dict(UNREACHABLE)
    excused.update(NOT_YET_SURE)
    unsure = [s for s in NOT_YET_SURE if s not in ui]
    if unsure:
        print('not reached by this run, and not asked for yet: %s' % ', '.join(
            '%s (%s)' % (s, NOT_YET_SURE[s]) for s in unsure))
    if not any(r.get('offline') for r in results):
        print('no run was made without a network (no network namespace could be made): not asked for: %s' %
              ', '.join(OFFLINE_STATES))
        excused.update(OFFLINE_STATES)
    missing = [s for s in machine if s not in ui and s not in excused]
    if missing:
        failures.append('states of the state machine no monkey entered: %s' % ', '.join(missing))
    missing = [s for s in LEVEL_STATES if s not in level]
    if missing:
        failures.append('states of the level no monkey entered: %s' % ', '.join(missing))
    known = set(machine) | set('level: ' + s for s in LEVEL_STATES)
    unknown = ['%s: %s' % (c, s) for c, states in sorted(TARGETS.items()) for s in states
               if s not in known or c not in COURSE_NAMES]
    if unknown:
        failures.append('course targets that are no course or state: %s' % ', '.join(unknown))
    stale = [s for s in UNREACHABLE if s in ui]
    if stale:
        failures.append('states listed as unreachable that a monkey entered: %s' % ', '.join(stale))
    return failures, machine, ui, level


def summary(results, machine, ui, level):
    lines = ['%-16s seed %-5d %5d inputs %3d states %6.1f s %s' % (
        r['course'], r['seed'], r['inputs'], len(r['ui']), r['seconds'], 'ok' if not r['failures'] else 'FAILED')
        for r in results]
    lines.append('%d runs, %d inputs, %d of the %d states, level states: %s' % (
        len(results), sum(r['inputs'] for r in results), len([s for s in machine if s in ui]), len(machine),
        ', '.join(s for s in LEVEL_STATES if s in level)))
    unreached = [s for s in machine if s not in ui]
    if unreached:
        lines.append('never entered: %s' % ', '.join(
            '%s (%s)' % (s, UNREACHABLE.get(s) or NOT_YET_SURE[s]) if s in UNREACHABLE or s in NOT_YET_SURE else s
            for s in unreached))
    return '\n'.join(lines)


def report(results, extra=()):
    failures = ['%s seed %d: %s' % (r['course'], r['seed'], f) for r in results for f in r['failures']]
    print(summary(results, *coverage(results)[1:]))
    for failure in failures + list(extra):
        print('FAIL: ' + failure)
    return 1 if failures or extra else 0


def tool_arguments(parser):
    for name in ('game', 'rescc', 'pak', 'content', 'stage', 'server'):
        parser.add_argument('--' + name, required=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    modes = parser.add_subparsers(dest='mode', required=True)
    run = modes.add_parser('run')
    run.add_argument('course', choices=[c.name for c in ALL_COURSES])
    tool_arguments(run)
    run.add_argument('--results', required=True)
    run.add_argument('--seeds', type=int, default=1)
    run.add_argument('--first-seed', type=int, default=1)
    run.add_argument('--inputs', type=int, default=INPUTS)
    run.add_argument('--keep')
    # Play again where the course's target states were not entered, and fail
    # naming them (the normal build's full runs; the sanitizer builds' shorter
    # runs are checked for what they run into, not for where they get).
    run.add_argument('--targets', action='store_true')
    check = modes.add_parser('coverage')
    check.add_argument('--results', required=True)
    long = modes.add_parser('long')
    tool_arguments(long)
    long.add_argument('--minutes', type=float, required=True)
    long.add_argument('--jobs', type=int, default=2)
    long.add_argument('--inputs', type=int, default=INPUTS)
    long.add_argument('--first-seed', type=int, default=1)
    long.add_argument('--keep')
    # The courses to play (names, or beginnings of names ending in '*'):
    # every course of `run` by default, the checkpoints' with them.
    long.add_argument('--courses', nargs='+')
    args = parser.parse_args()
    # A partner driver runs in its own folder.
    for name in ('game', 'rescc', 'pak', 'content', 'stage', 'server'):
        if getattr(args, name, None):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    if args.mode == 'coverage':
        results = []
        for name in COURSE_NAMES:
            path = os.path.join(args.results, name + '.json')
            if not os.path.exists(path):
                print('FAIL: no results of the course %s in %s' % (name, args.results))
                return 1
            with open(path) as f:
                results += json.load(f)
        return report(results, coverage(results)[0])

    if args.mode == 'run':
        course = next(c for c in ALL_COURSES if c.name == args.course)
        os.makedirs(args.results, exist_ok=True)
        path = os.path.join(args.results, course.name + '.json')
        if os.path.exists(path):
            os.remove(path)
        print('%s: %s' % (course.name, course.what))
        faults = searches_again(course)
        for fault in faults:
            print('FAIL: ' + fault)
        if faults:
            return 1
        with tempfile.TemporaryDirectory() as top:
            prepared = prepare(args, top, course)
            with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
                results = list(pool.map(lambda seed: play_course(args, course, prepared, seed, args.inputs, top,
                                                                 args.keep),
                                        range(args.first_seed, args.first_seed + args.seeds)))
            for turn in range(1, AGAIN + 1 if args.targets else 1):
                missed = missed_targets(course, results)
                if not missed:
                    break
                seed = args.first_seed + turn * AGAIN_SEED_STEP
                print('%s: no run entered %s; again with seed %d' % (course.name, ', '.join(missed), seed),
                      flush=True)
                results.append(play_course(args, course, prepared, seed, args.inputs, top, args.keep))
        missed = missed_targets(course, results) if args.targets else []
        with open(path, 'w') as f:
            json.dump(results, f)
        return report(results, ['%s: no run entered the states it is there for: %s' % (course.name, ', '.join(missed))]
                      if missed else ())

    chosen = [c for c in ALL_COURSES if not args.courses or any(
        c.name == name or name.endswith('*') and c.name.startswith(name[:-1]) for name in args.courses)]
    if not chosen:
        print('FAIL: no course is named %s' % ' '.join(args.courses))
        return 1
    faults = [fault for course in chosen for fault in searches_again(course)]
    for fault in faults:
        print('FAIL: ' + fault)
    if faults:
        return 1
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    results = []
    with tempfile.TemporaryDirectory() as top:
        prepared = {c.name: prepare(args, top, c) for c in chosen}
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            deadline = time.monotonic() + args.minutes * 60
            running, turn = set(), 0
            while running or time.monotonic() < deadline:
                while len(running) < args.jobs and time.monotonic() < deadline:
                    course = chosen[turn % len(chosen)]
                    seed = args.first_seed + turn // len(chosen)
                    running.add(pool.submit(play_course, args, course, prepared[course.name], seed, args.inputs,
                                            top, args.keep))
                    turn += 1
                done, running = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
                for future in done:
                    r = future.result()
                    results.append(r)
                    print('%s seed %d: %d inputs, %d states, %.0f s, %s' % (
                        r['course'], r['seed'], r['inputs'], len(r['ui']), r['seconds'],
                        'ok' if not r['failures'] else 'FAILED: ' + '; '.join(f[:200] for f in r['failures'])),
                        flush=True)
    # Some courses alone leave states to the others: their runs' failures only.
    return report(results, coverage(results)[0] if not args.courses else ())


if __name__ == '__main__':
    sys.exit(main())
