#!/usr/bin/env python3
"""Two vdl-game drivers in one local match (loopback, discovery through a
shared service folder, Bluetooth mode): the host plays fixtures/mp_host.txt,
the joiner fixtures/mp_join.txt, both with --seed 1 and --pace; each script
waits on the other's effects through log lines and states, never on the wall
clock. They meet in the lobby (kills limit 2, auto target on), where the
joiner takes its weapon on the weapon screen and the other team on the
teams screen before it marks ready; the match loads "mp_arena" on both, the
joiner walks and stops, the host shoots it, pauses (the joiner respawns
under the pause pop-up), resumes and shoots it again, and both go from the
end-of-match screen back to the multiplayer menus. Checks that both runs
end normally, the joiner's choices and ready flags in the host's log in
order, the screens each device passed through, the joiner's respawn logged
while the host was paused, the
multiplayer lines of both logs in order (hosting, found, joined, player
added, match started, two kills by the host, the end of the match with the
host as winner, the final board 2/0 and 0/2), the joiner's last position as
the host saw it within 0.05 of its own, the published name's seven fields,
the names kept as typed ("Host", "Guest", in the player and position lines
of each device's own player too), the settings each run saved (the joiner's
weapon and team among them, and its two deaths, the match-ending one too) and the host's shots of the mode, name, game,
settings and lobby screens and of the pause pop-up against
fixtures/menu_frames.py's pictures (the lobby's weapon pictures, one a
player, to every pixel). The whole run is bounded (300 s); both
processes are killed at the end.

usage: mp-lobby-test.py VDL_GAME VDL_RESCC CONTENT_DIR"""
import os
import re
import subprocess
import sys
import tempfile
import time


import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
menu_checks = driver_checks.load_module('menu_checks', 'menu_checks.py')
# The host's shots, written into its write folder.
SHOTS = ['mp_mode', 'mp_name', 'mp_game', 'mp_settings', 'mp_lobby', 'mp_paused']
FIXTURES = os.path.join(HERE, 'fixtures')
BOUND_SECONDS = 300
# Enough frames for every wait's bound; the scripts quit long before.
FRAMES = 100000
# The published name: host name, maximum players (MAX_PLAYERS), level, time
# limit index (the default), kills limit index (2 kills), auto target on,
# deathmatch.
NAME_FIELDS = ['Host', '2', '0', '3', '1', '1', '0']
# The match as both logs tell it, after its start: both players created in
# mp_arena, two kills by the host (the joiner respawned between them), the
# host the winner and the final board best first.
MATCH = [r'^player "Guest" at ', r'^kill "Host" > "Guest"$', r'^player "Guest" at ', r'^kill "Host" > "Guest"$',
         r'^end of match: winner "Host"$', r'^score "Host" 2/0$', r'^score "Guest" 0/2$']
# Metres between the joiner's last position on its own device and on the
# host's (the movement records carry half floats).
POSITION_TOLERANCE = 0.05
# The joiner's choices as the host took them, in order: the weapon chosen
# (slider position 0.5) with the take-back of its ready mark, the other team
# (1), then its ready mark.
CHOICES = [r'^player config "Guest" character 0 weapon 0\.5 team 0$', r'^player not ready "Guest"$',
           r'^player config "Guest" character 0 weapon 0\.5 team 1$', r'^player ready "Guest"$']
# Consecutive states each device passes through: the joiner's weapon and
# teams screens from the lobby, the host's pause pop-up in the match.
STATE_RUNS = {
    'join': ['multiplayerlobby', 'multiplayerweapon', 'multiplayerlobby', 'multiplayerteams', 'multiplayerlobby',
             'multiplayerloading'],
    'host': ['multiplayeringame', 'multiplayerpaused', 'multiplayeringame', 'multiplayerendofmatch'],
}


# The mode screen's buttons: Bluetooth (run 1) and local Wi-Fi, as the
# scripts press them (mp_mode.txt).
MODE_TAPS = {'bluetooth': '240 164', 'wifi': '240 114'}
# Published maximum players by mode.
MAX_PLAYERS = {'bluetooth': '2', 'wifi': '10'}


def game_command(game, content, work, script, options=()):
    """The driver's command line for one device, its write folder `work`."""
    return [game, '--frames', str(FRAMES), '--content', content, '--write', work, '--seed', '1', '--pace',
            '--input', script] + list(options)


def start_with_folder(folder):
    """Run 1's launcher: both devices on loopback, discovery through the
    shared service folder."""
    def start(game, content, work, script):
        return subprocess.Popen(game_command(game, content, work, script, ['--zeroconf-folder', folder]),
                                cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                env={k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'})
    return start


def script_for_mode(name, mode, work):
    """The committed script of `name` ('host' or 'join'), its mode tap (the
    first tap after the mode screen opens) on the `mode` button, copied
    into `work`."""
    with open(os.path.join(FIXTURES, 'mp_%s.txt' % name)) as f:
        lines = f.read().split('\n')
    at = next(i for i, line in enumerate(lines) if line.endswith('wait state MultiplayerMode 600'))
    taps = [i for i in range(at + 1, len(lines)) if ' touch ' in lines[i]][:2]
    for i in taps:
        fields = lines[i].split(' ')
        lines[i] = ' '.join(fields[:3] + MODE_TAPS[mode].split(' '))
    path = os.path.join(work, 'mp_%s_%s.txt' % (name, mode))
    with open(path, 'w') as out:
        out.write('\n'.join(lines))
    return path


def mp_lines(log):
    return re.findall(r'^GR4: frame \d+: mp: (.*)$', log, re.M)


def index_of(lines, pattern, after=-1):
    """The first line after `after` that matches `pattern`; -1 when none."""
    for number in range(after + 1, len(lines)):
        if re.search(pattern, lines[number]):
            return number
    return -1


def sequence_failures(who, lines, patterns):
    failures = []
    at = -1
    for pattern in patterns:
        found = index_of(lines, pattern, at)
        if found < 0:
            failures.append('%s: no mp line matching %r after line %d of %s' % (who, pattern, at, lines))
            return failures
        at = found
    return failures


def contains_run(items, run):
    return any(items[at:at + len(run)] == run for at in range(len(items) - len(run) + 1))


def lines_in_state(log, state, pattern):
    """The multiplayer lines matching `pattern` written while the GUI's
    state was `state`."""
    current, found = None, []
    for line in log.splitlines():
        entered = re.search(r'frame \d+: state (\S+)', line)
        if entered:
            current = entered.group(1).lower()
            continue
        mp = re.match(r'^GR4: frame \d+: mp: (.*)$', line)
        if mp and current == state and re.search(pattern, mp.group(1)):
            found.append(mp.group(1))
    return found


def main(argv):
    # The drivers run in their write folders, where their shots go.
    game, rescc, content = (os.path.abspath(path) for path in argv[1:4])
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, 'services')
        os.mkdir(folder)
        failures = match_failures(game, rescc, content, work, start_with_folder(folder), 'bluetooth', '127.0.0.1')
    return driver_checks.report(failures, '')


def match_failures(game, rescc, content, work, start, mode, address):
    """Plays the match in `work` with the devices `start` launches (game,
    content, write folder, script: a running process), the scripts pressing
    the `mode` button; the joiner finds the host at `address`. The
    failures."""
    failures = []
    host_work, join_work = (os.path.join(work, name) for name in ('host', 'join'))
    for path in (host_work, join_work):
        os.mkdir(path)
    deadline = time.monotonic() + BOUND_SECONDS
    runs = []
    try:
        runs.append(('host', start(game, content, host_work, script_for_mode('host', mode, work))))
        runs.append(('join', start(game, content, join_work, script_for_mode('join', mode, work))))
        outputs = {}
        for name, process in runs:
            try:
                out, _ = process.communicate(timeout=max(1.0, deadline - time.monotonic()))
                outputs[name] = (process.returncode, out.decode(errors='replace'))
            except subprocess.TimeoutExpired:
                failures.append('%s: still running after %d s' % (name, BOUND_SECONDS))
    finally:
        for _, process in runs:
            if process.poll() is None:
                process.kill()
            process.wait()
    if failures:
        return failures
    logs = {}
    for name, work_folder in (('host', host_work), ('join', join_work)):
        code, output = outputs[name]
        log = os.path.join(work_folder, 'vdl_log.txt')
        # No log: the device did not start; its output says why.
        logs[name] = open(log, errors='replace').read() if os.path.exists(log) else ''
        if code != 0:
            failures.append('%s: vdl-game exited with %d:\n%s\n%s' % (name, code, output, logs[name]))
    if failures:
        return failures

    host, join = mp_lines(logs['host']), mp_lines(logs['join'])
    failures += sequence_failures('host', host, [r'^hosting "', r'^player added "Guest" id \d+$',
                                                 r'^match started, 2 players$'] + MATCH)
    failures += sequence_failures('join', join, [r'^found "', r'^joined as player id \d+$',
                                                 r'^player added "Host" id \d+$',
                                                 r'^player added "Guest" id \d+$',
                                                 r'^match started, 2 players$'] + MATCH)
    failures += sequence_failures('host', host, CHOICES + [r'^match started, 2 players$'])
    for who, run in STATE_RUNS.items():
        states = driver_checks.logged_states(logs[who])
        if not contains_run(states, run):
            failures.append('%s: the states %s do not pass through %s' % (who, states, run))
    # The match goes on under the host's pause: the joiner respawns then.
    if len(lines_in_state(logs['host'], 'multiplayerpaused', r'^player "Guest" at ')) != 1:
        failures.append('host: the joiner did not respawn while the host was paused: %s' % host)
    for who, lines in (('host', host), ('join', join)):
        kills = [line for line in lines if line.startswith('kill ')]
        if kills != ['kill "Host" > "Guest"'] * 2:
            failures.append('%s: the kills are not two by the host: %s' % (who, kills))
        ends = [line for line in lines if line.startswith('end of match')]
        if ends != ['end of match: winner "Host"']:
            failures.append('%s: not one end of match won by the host: %s' % (who, ends))
    # The joiner's last position: its own, and the host's copy of it.
    seen = {}
    for who, lines in (('host', host), ('join', join)):
        at = [re.match(r'^position "Guest" (\S+) (\S+) (\S+)$', line) for line in lines]
        at = [tuple(float(v) for v in m.groups()) for m in at if m]
        if len(at) != 1:
            failures.append('%s: not one final position of the joiner: %s' % (who, lines))
        else:
            seen[who] = at[0]
    if len(seen) == 2 and max(abs(a - b) for a, b in zip(seen['host'], seen['join'])) > POSITION_TOLERANCE:
        failures.append('the host saw the joiner at %s, the joiner stood at %s' % (seen['host'], seen['join']))
    # Every player entity, the device's own included, under its name as
    # typed: one creation line at least and one final position each.
    for who, lines in (('host', host), ('join', join)):
        named = [re.match(r'^(player|position) "([^"]*)" ', line) for line in lines]
        named = [m.groups() for m in named if m]
        if {name for _, name in named} != {'Host', 'Guest'}:
            failures.append('%s: the player and position lines do not name "Host" and "Guest" as typed: %s'
                            % (who, lines))
        for name in ('Host', 'Guest'):
            if ('player', name) not in named or named.count(('position', name)) != 1:
                failures.append('%s: no creation line or not one final position of "%s": %s' % (who, name, lines))
    # The name as published and as found: its tabs are spaces in the log.
    fields = NAME_FIELDS[:1] + [MAX_PLAYERS[mode]] + NAME_FIELDS[2:]
    for who, lines, pattern in (('host', host, r'^hosting "([^"]*)" port (\d+)$'),
                                ('join', join, r'^found "([^"]*)" at %s port (\d+)$' % re.escape(address))):
        matched = [re.match(pattern, line) for line in lines]
        matched = [m for m in matched if m]
        if not matched or matched[0].group(1).split(' ') != fields:
            failures.append('%s: the published name is not %s: %s' % (who, fields, lines))
    ports = [re.search(r'port (\d+)$', line).group(1) for line in host + join
             if re.match(r'^(hosting|found) ', line)]
    if len(ports) != 2 or ports[0] != ports[1]:
        failures.append('the joiner found another port than the host listens on: %s' % ports)
    joined = [re.match(r'^joined as player id (\d+)$', line) for line in join]
    joined = [m.group(1) for m in joined if m]
    added = [re.match(r'^player added "Guest" id (\d+)$', line) for line in host]
    added = [m.group(1) for m in added if m]
    if not joined or joined != added:
        failures.append('the joiner\'s id %s is not the one the host added %s' % (joined, added))

    for who, work_folder, name, expected in (
            ('host', host_work, 'Host', {'kills_limit': 1, 'multiplayer_auto_target': 1, 'time_limit': 3}),
            ('join', join_work, 'Guest', {'kills_limit': 1, 'current_multiplayer_weapon': 0.5,
                                          'current_multiplayer_team': 1, 'stat_mp_deaths': 2})):
        decompiled = driver_checks.decompile_settings(rescc, work_folder)
        failures += ['%s: %s' % (who, f) for f in driver_checks.settings_failures(rescc, work_folder, expected,
                                                                                  decompiled)]
        for key, value in (('multiplayer_name', name), ('multiplayer_session_type', mode)):
            if not re.search(r'\.%s "%s"\s' % (key, value), decompiled[0]):
                failures.append('%s: settings.dat does not hold "%s" "%s" as typed: %s' %
                                (who, key, value, decompiled[0]))
    for name in SHOTS:
        shot = os.path.join(host_work, name + '.ppm')
        if not os.path.exists(shot):
            failures.append('host: no shot %s' % name)
        else:
            # The backdrop hides the level: its frame count does not matter.
            failures += menu_checks.check_shot(name, 0, shot, host_work)
    return failures


if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 3)
