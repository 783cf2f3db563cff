#!/usr/bin/env python3
"""Two vdl-game drivers in one local game, as far as the lobby and its start
(loopback, discovery through a shared service folder, Bluetooth mode): the
host plays fixtures/mp_host.txt, the joiner fixtures/mp_join.txt, both with
--seed 1 and --pace; each script waits on the other's effects through log
lines, never on the wall clock. Checks that both runs end normally, the
multiplayer lines of both logs in order (hosting, found, joined, player
added, match started), the published name's seven fields, the names kept as
typed ("Host", "Guest") and the settings each run saved. The whole run is
bounded (300 s); both processes are killed at the end.

usage: mp-lobby-test.py VDL_GAME VDL_RESCC CONTENT_DIR"""
import os
import re
import subprocess
import sys
import tempfile
import time

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
BOUND_SECONDS = 300
# Enough frames for every wait's bound; the scripts quit long before.
FRAMES = 100000
# The published name: host name, maximum players (Bluetooth), level, time
# limit index (the default), kills limit index (2 kills), auto target on,
# deathmatch.
NAME_FIELDS = ['Host', '2', '0', '3', '1', '1', '0']


def start(game, content, work, folder, script):
    return subprocess.Popen([game, '--frames', str(FRAMES), '--content', content, '--write', work,
                             '--seed', '1', '--pace', '--zeroconf-folder', folder, '--input', script],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env={k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'})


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


def main(argv):
    game, rescc, content = argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        host_work, join_work, folder = (os.path.join(work, name) for name in ('host', 'join', 'services'))
        for path in (host_work, join_work, folder):
            os.mkdir(path)
        deadline = time.monotonic() + BOUND_SECONDS
        runs = []
        try:
            runs.append(('host', start(game, content, host_work, folder, os.path.join(FIXTURES, 'mp_host.txt'))))
            runs.append(('join', start(game, content, join_work, folder, os.path.join(FIXTURES, 'mp_join.txt'))))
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
            return driver_checks.report(failures, '')
        logs = {}
        for name, work_folder in (('host', host_work), ('join', join_work)):
            code, output = outputs[name]
            with open(os.path.join(work_folder, 'vdl_log.txt'), errors='replace') as f:
                logs[name] = f.read()
            if code != 0:
                failures.append('%s: vdl-game exited with %d:\n%s\n%s' % (name, code, output, logs[name]))
        if failures:
            return driver_checks.report(failures, '')

        host, join = mp_lines(logs['host']), mp_lines(logs['join'])
        failures += sequence_failures('host', host, [r'^hosting "', r'^player added "Guest" id \d+$',
                                                     r'^match started, 2 players$'])
        failures += sequence_failures('join', join, [r'^found "', r'^joined as player id \d+$',
                                                     r'^player added "Host" id \d+$',
                                                     r'^player added "Guest" id \d+$',
                                                     r'^match started, 2 players$'])
        # The name as published and as found: its tabs are spaces in the log.
        for who, lines, pattern in (('host', host, r'^hosting "([^"]*)" port (\d+)$'),
                                    ('join', join, r'^found "([^"]*)" at 127\.0\.0\.1 port (\d+)$')):
            matched = [re.match(pattern, line) for line in lines]
            matched = [m for m in matched if m]
            if not matched or matched[0].group(1).split(' ') != NAME_FIELDS:
                failures.append('%s: the published name is not %s: %s' % (who, NAME_FIELDS, lines))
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
                ('join', join_work, 'Guest', {'kills_limit': 1})):
            decompiled = driver_checks.decompile_settings(rescc, work_folder)
            failures += ['%s: %s' % (who, f) for f in driver_checks.settings_failures(rescc, work_folder, expected,
                                                                                      decompiled)]
            for key, value in (('multiplayer_name', name), ('multiplayer_session_type', 'bluetooth')):
                if not re.search(r'\.%s "%s"\s' % (key, value), decompiled[0]):
                    failures.append('%s: settings.dat does not hold "%s" "%s" as typed: %s' %
                                    (who, key, value, decompiled[0]))
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 3)
