#!/usr/bin/env python3
"""A hostile third player in a running match moves nothing: two vdl-game
drivers (Wi-Fi mode on the loopback interface, discovery through a shared
service folder, --seed 1 --pace) meet in the lobby and start the match as
mp-lobby-test.py's do; once the joiner's player is in it, the scripted
peer (match_peer.py --hostile, speaking the session and match protocols
from their wire layouts) joins the running match two seconds later (so
that its spawn is not the host's) and sends forged hits, a kill, a score
board, teleports, an end of match and a clock, replays of the host's
records, its own records with a bit flipped, and pick-up, throw-back and
projectile records in the other players' names, then leaves; the host
then plays the rest of mp_host.txt (two kills of the joiner). Checks
that the peer ran to its end, that the host refused each of its records
once (one log line each, by message) and the joiner none, that no record
of the joiner was refused, that the host's life never fell, and that the
match ended as mp-lobby-test.py's does: two kills by the host on both
devices, the host the winner, its board 2/0 and 0/2, the peer with no kill,
and each player's last position the same on both devices within 0.05.
Bounded (300 s); every process is killed at the end.

usage: mp-hostile-test.py VDL_GAME CONTENT_DIR MATCH_PEER"""
import os
import re
import subprocess
import sys
import tempfile

import driver_checks
import mp_match

BOUND_SECONDS = 300
PEER_SECONDS = 120
POSITION_TOLERANCE = 0.05
HOST_TAIL = ['100 wait 120000 mp: player left "Peer"']
# The joiner's player made on the host, then three of the host's per-second
# lines (two seconds of its level at least): the host gives no one a spawn
# area used within the last second, so a peer joining sooner gets the
# host's own, and his copy there pushes the host out of his line of fire.
GUEST_SPAWN_AGED = r'mp: player "Guest" at (?:[\s\S]*?^player at second \d+:){3}'


def main(argv):
    game, content, peer_script = (os.path.abspath(path) for path in argv[1:4])
    peer_module = driver_checks.load_module('match_peer', peer_script)
    failures = []
    with tempfile.TemporaryDirectory() as work, \
            mp_match.Devices(game, content, work, ('host', 'join'), BOUND_SECONDS, wifi=True) as devices:
        host_script = mp_match.compose('host', 'wifi', [('wait 120000 mp: player "Guest" at', HOST_TAIL), (None, [])],
                                       work, 'host.txt')
        join_script = mp_match.compose('join', 'wifi', [(None, [])], work, 'join.txt')
        devices.start('host', host_script)
        devices.start('join', join_script)
        peer_out = ''
        record = mp_match.service_record(devices.services, devices.deadline)
        if record is None or devices.wait('host', GUEST_SPAWN_AGED) is None:
            failures.append('the match did not start: %s' % devices.log('host')[-3000:])
        else:
            port = re.search(r'^port=(\d+)$', record[1], re.M).group(1)
            peer = subprocess.run([sys.executable, peer_script, '--hostile', port], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=PEER_SECONDS)
            peer_out = peer.stdout.decode(errors='replace')
            if peer.returncode != 0 or 'peer done' not in peer_out:
                failures.append('the peer did not run to its end (%d):\n%s' % (peer.returncode, peer_out))
        failures += devices.end()
        if failures:
            return driver_checks.report(failures, '')
        logs = {name: devices.log(name) for name in devices.folders}
        host, join = devices.mp('host'), devices.mp('join')
        sent = re.findall(r'^sent (\S+)$', peer_out, re.M)
        expected = peer_module.HOSTILE_REFUSALS
        if sorted(sent) != sorted(name for name, count in expected.items() for _ in range(count)):
            failures.append('the peer sent %s, not the records %s' % (sent, expected))
        refused = {}
        for line in host:
            found = re.match(r'^refused (\S+) from "Peer"', line)
            if found:
                refused[found.group(1)] = refused.get(found.group(1), 0) + 1
        if refused != expected:
            failures.append('host: refused %s of the peer, not each record once %s: %s'
                            % (refused, expected, [line for line in host if 'refus' in line]))
        others = [line for line in host if 'refus' in line and not line.startswith('refused ') or
                  line.startswith('refused ') and 'from "Peer"' not in line]
        if others:
            failures.append('host: refusals of other devices: %s' % others)
        if any('refus' in line for line in join):
            failures.append('join: refusals: %s' % [line for line in join if 'refus' in line])
        lives = re.findall(r'^player at second \d+: .* life (\S+) ', logs['host'], re.M)
        if not lives or any(float(life) != 100.0 for life in lives):
            failures.append('host: its player\'s life fell: %s' % sorted(set(lives)))
        for who, lines in (('host', host), ('join', join)):
            kills = [line for line in lines if line.startswith('kill ')]
            if kills != ['kill "Host" > "Guest"'] * 2:
                failures.append('%s: the kills are not the host\'s two: %s' % (who, kills))
            ends = [line for line in lines if line.startswith('end of match')]
            if ends != ['end of match: winner "Host"']:
                failures.append('%s: not one end of match won by the host: %s' % (who, ends))
            scores = [line for line in lines if line.startswith('score ')]
            if not {'score "Host" 2/0', 'score "Guest" 0/2'} <= set(scores) or \
                    any(line.startswith('score "Peer" ') and not line.startswith('score "Peer" 0/') for line in scores):
                failures.append('%s: the board is not the host\'s 2/0 and the joiner\'s 0/2: %s' % (who, scores))
        seen = {}
        for who, lines in (('host', host), ('join', join)):
            for line in lines:
                found = re.match(r'^position "(Host|Guest)" (\S+) (\S+) (\S+)$', line)
                if found:
                    seen.setdefault(found.group(1), {})[who] = tuple(float(v) for v in found.groups()[1:])
        for name in ('Host', 'Guest'):
            places = seen.get(name, {})
            if len(places) != 2:
                failures.append('no last position of "%s" on both devices: %s' % (name, places))
            elif max(abs(a - b) for a, b in zip(places['host'], places['join'])) > POSITION_TOLERANCE:
                failures.append('"%s" stands at %s on the host and at %s on the joiner'
                                % (name, places['host'], places['join']))
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 3)
