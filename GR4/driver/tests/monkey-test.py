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
      [--inputs N]
      the course's runs (seeds S to S+N-1), their results in DIR/COURSE.json
  monkey-test.py coverage --results DIR
      the states no course's monkey entered
  monkey-test.py long TOOLS --minutes M [--jobs J] [--inputs N]
      [--first-seed S] [--keep DIR]
      every course in turn with seeds S, S+1, ..., J runs at a time, until M
      minutes have passed; then each run's failures, the inputs sent, the
      states entered and never entered (scripts/monkey.sh); the folders of
      failed runs are kept in DIR
"""
import argparse
import concurrent.futures
import contextlib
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

INPUTS = 2000
# Frames the way back may take: 10 s of frame clock.
HOME_FRAMES = 600
# A run's frames at most: the prelude and the way back, and the monkey's
# inputs, which take about 10 frames each.
FRAMES_PER_INPUT = 30

# The fake service's accounts: the online tests' two, and one whose
# password the monkey can type (a word).
MONKEY_ACCOUNT = ('monkey@example.test', 'bananas42', 'Mandrill')
ACCOUNTS = ''.join('%s | %s | %s\n' % account
                   for account in (driver_checks.ONLINE_ACCOUNT, driver_checks.ONLINE_GUEST, MONKEY_ACCOUNT))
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
REPORTED = re.compile(r'^GR4: frame \d+: state (\w*error\w*|multiplayerunavailable|multiplayermatchlost|mainmenu)$|'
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
    course's start again; `online`: the fake service runs with
    `server_options` (and, with `terms`, an HTTP server of the test serves
    its terms of service); `damaged`: package paths whose bytes are
    replaced; `bundle`: lines of the settings' bundle; `partner`: the
    script of a second driver that plays beside the run, both paced and
    finding each other through one service folder; `share`: the part of
    the inputs it sends."""

    def __init__(self, name, what, level=None, profile=None, prelude=(), again=None, bouts=1, online=False,
                 server_options=(), terms=False, damaged=None, bundle='', partner=None, share=1.0):
        self.name, self.what, self.level, self.profile, self.prelude = name, what, level, profile, prelude
        self.again, self.bouts = again, bouts if again else 1
        self.online, self.server_options, self.terms = online, list(server_options), terms
        self.damaged, self.bundle, self.partner, self.share = damaged, bundle, partner, share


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
    """The local match's joiner up to the match begun, in Wi-Fi mode."""
    with open(mp_lobby().script_for_mode('join', 'wifi', work)) as f:
        lines = [line for line in f.read().split('\n') if line.strip() and not line.startswith('#')]
    return lines[:next(i for i, line in enumerate(lines) if 'wait state MultiplayerInGame' in line) + 1]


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
                              'changes and the board, again after each way back',
           online=True, server_options=REFUSALS, prelude=SIGNED_IN, again=SIGNED_IN_AGAIN, bouts=3),
    Course('online-account', 'a new account at its persona, on a service that refuses its personas', online=True,
           terms=True, server_options=['--fail', '1:80:209'],
           prelude=fixture_lines('online_persona_refused.txt', after='wait state OnlinePersona',
                                 replace=(('NEWPASSWORD', 'paper clip'),))),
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
    Course('multiplayer', 'a local match\'s joiner beside a scripted host (mp_host.txt), Wi-Fi on loopback',
           prelude=lobby_join, bundle='WiFiInterface = lo\n', partner='host', share=0.4),
]
COURSE_NAMES = [c.name for c in COURSES]


def states_of_machine():
    """The UI state machine's state names, lower case."""
    with open(STATES_FILE) as f:
        return [name.lower() for name in re.findall(r'^    \.(\w+) \{$', f.read(), re.M)]


def script_text(course, work, seed, inputs):
    """The run's script: the prelude, then each bout's monkey (its seeds
    drawn from the run's) and way back, the later ones after `again`."""
    lines, at = [], 0.0
    for bout in range(course.bouts):
        prelude = course.prelude if bout == 0 else course.again
        for line in prelude(work) if callable(prelude) else prelude:
            time, rest = line.split(' ', 1)
            lines.append('%g %s' % (at + float(time), rest))
        at = max([float(line.split()[0]) for line in lines] or [0.0]) + 100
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
                out.write('[bundle]\n' + bundle)
            partner_script = mp_lobby().script_for_mode(course.partner, 'wifi', folder)
            partner = subprocess.Popen(
                [tools.game, '--frames', str(frames), '--content', content, '--write', folder, '--seed', '1',
                 '--pace', '--input', partner_script, '--zeroconf-folder', services],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder,
                env={k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'})
            stack.callback(partner.wait)
            stack.callback(lambda: partner.poll() is None and partner.kill())
        command, env = driver_checks.play_command(tools.game, content, script, work, frames, options=options)
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=3600)
        code, output = done.returncode, done.stdout.decode(errors='replace')
    return code, output, driver_checks.written_log(work)


STATE = re.compile(r'^GR4: frame (\d+): state (\S+)$')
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
        if REPORTED.search(line):
            pending = []
        unreported += [l for f, l in pending if frame - f > 120]
        pending = [(f, l) for f, l in pending if frame - f <= 120]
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
            pending.append((frame, line))
        previous = line
        if monkey:
            ui.add(state)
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
            'failures': failures, 'seconds': round(time.monotonic() - started, 1)}


def coverage(results):
    """(failures, the machine's states, the UI and level states entered)."""
    machine = states_of_machine()
    ui = set(s for r in results for s in r['ui'])
    level = set(s for r in results for s in r['level'])
    failures = []
    missing = [s for s in machine if s not in ui and s not in UNREACHABLE]
    if missing:
        failures.append('states of the state machine no monkey entered: %s' % ', '.join(missing))
    missing = [s for s in LEVEL_STATES if s not in level]
    if missing:
        failures.append('states of the level no monkey entered: %s' % ', '.join(missing))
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
            '%s (%s)' % (s, UNREACHABLE[s]) if s in UNREACHABLE else s for s in unreached))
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
    run.add_argument('course', choices=COURSE_NAMES)
    tool_arguments(run)
    run.add_argument('--results', required=True)
    run.add_argument('--seeds', type=int, default=1)
    run.add_argument('--first-seed', type=int, default=1)
    run.add_argument('--inputs', type=int, default=INPUTS)
    run.add_argument('--keep')
    check = modes.add_parser('coverage')
    check.add_argument('--results', required=True)
    long = modes.add_parser('long')
    tool_arguments(long)
    long.add_argument('--minutes', type=float, required=True)
    long.add_argument('--jobs', type=int, default=2)
    long.add_argument('--inputs', type=int, default=INPUTS)
    long.add_argument('--first-seed', type=int, default=1)
    long.add_argument('--keep')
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
        course = COURSES[COURSE_NAMES.index(args.course)]
        os.makedirs(args.results, exist_ok=True)
        path = os.path.join(args.results, course.name + '.json')
        if os.path.exists(path):
            os.remove(path)
        print('%s: %s' % (course.name, course.what))
        with tempfile.TemporaryDirectory() as top:
            prepared = prepare(args, top, course)
            with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
                results = list(pool.map(lambda seed: play_course(args, course, prepared, seed, args.inputs, top,
                                                                 args.keep),
                                        range(args.first_seed, args.first_seed + args.seeds)))
        with open(path, 'w') as f:
            json.dump(results, f)
        return report(results)

    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    results = []
    with tempfile.TemporaryDirectory() as top:
        prepared = {c.name: prepare(args, top, c) for c in COURSES}
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            deadline = time.monotonic() + args.minutes * 60
            running, turn = set(), 0
            while running or time.monotonic() < deadline:
                while len(running) < args.jobs and time.monotonic() < deadline:
                    course = COURSES[turn % len(COURSES)]
                    seed = args.first_seed + turn // len(COURSES)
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
    return report(results, coverage(results)[0])


if __name__ == '__main__':
    sys.exit(main())
