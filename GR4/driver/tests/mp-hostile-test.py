#!/usr/bin/env python3
"""A hostile third player in a running match moves nothing: two vdl-game
drivers (Wi-Fi mode on the loopback interface, discovery through a shared
service folder, --seed 1 --pace) meet in the lobby and start the match as
mp-lobby-test.py's do; once the joiner's player is in it, the scripted
peer (match_peer.py --hostile, speaking the session and match protocols
from their wire layouts) joins the running match two seconds later (so
that its spawn area is not the host's) and sends forged hits, a kill, a
score board, teleports, an end of match and a clock, replays of the host's
records, its own records with a bit flipped, and pick-up, throw-back and
projectile records in the other players' names; then the attacks on the
host's checks against its level: its copy moved through the arena's east
wall and 15 m in one tick, a knife hit from beside the host, hits from under
the floor and from beyond the east wall, twenty shots each with a hit of a
half at once, thirty moves at once, a grenade of zero speed burst on the host with its blast, a
pistol's projectile with a tank shell's blast, and a hit of 100 on its own
player, whose death it never reports, and once dead a request for the
nearest pick-up (refused, not granted) and two for its respawn at once
(answered with one spot); a second connection of it joins as
"Guest" with the host's id and host flag. The host then plays the rest of
mp_host.txt (two kills of the joiner, the end); after the end of the match
the peer moves its dead body and sends a shot, a hit and its life of 0, and
leaves. The weapon
indexes come from the content's weapon tables (CONTENT_SOURCE), in the
order the game reads them.

Checks that the peer ran to its end; that the host refused exactly the
records match_peer.HOSTILE_REFUSALS names, each once with its reason (one
log line each), and of the burst of moves all but half a second's at its
device's rate (and a few ticks more); no record of the joiner; that the joiner refused
nothing; that the host's life fell by no more than the fire-rate attack's
allowance (five hits of a half) and the host was never killed; that the
peer's own hit killed it on both devices (the host's decision, with no
report of its death) and the second connection was named "Guest 2"; and
that the match ended as mp-lobby-test.py's does: two kills by the host on
both devices, the host the winner, its board 2/0 and 0/2, the peer with no
kill, and each player's last position the same on both devices within
0.05. Bounded (300 s); every process is killed at the end.

usage: mp-hostile-test.py VDL_GAME CONTENT_DIR MATCH_PEER CONTENT_SOURCE"""
import os
import re
import subprocess
import sys
import tempfile

import content_text
import driver_checks
import mp_match

BOUND_SECONDS = 300
PEER_SECONDS = 120
POSITION_TOLERANCE = 0.05
# The host plays on once the peer's own hit killed it, its last attack
# before the end of the match.
HOST_TAIL = ['100 wait 120000 mp: kill "Peer" > "Peer"']
# The joiner's player made on the host, then three of the host's per-second
# lines (two seconds of its level at least): the host gives no one a spawn
# area used within the last second, so a peer joining sooner gets the
# host's own, and his copy there pushes the host out of his line of fire.
GUEST_SPAWN_AGED = r'mp: player "Guest" at (?:[\s\S]*?^player at second \d+:){3}'


def weapon_indexes(source):
    """The weapon templates' indexes, as the game reads its tables: the
    included table's weapons first, then the table's own, in their order."""
    names = []
    for table in ('weapons_shared.txt', 'weapons_table.txt'):
        names += list(content_text.load(os.path.join(source, 'iphone', 'data', table))['weapons'].keys())
    return {name: index for index, name in enumerate(names)}


def main(argv):
    game, content, peer_script, source = (os.path.abspath(path) for path in argv[1:5])
    indexes = weapon_indexes(source)
    weapons = ','.join('%s=%d' % (name, indexes[name])
                       for name in ('pistol', 'knife', 'knife_mp', 'handgrenade_mp', 'grenade_blast', 'tank_shell_blast'))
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
            peer = subprocess.run([sys.executable, peer_script, '--hostile', port, weapons], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=PEER_SECONDS)
            peer_out = peer.stdout.decode(errors='replace')
            if peer.returncode != 0 or 'peer done' not in peer_out:
                failures.append('the peer did not run to its end (%d):\n%s' % (peer.returncode, peer_out))
        failures += devices.end()
        if failures:
            return driver_checks.report(failures, '')
        logs = {name: devices.log(name) for name in devices.folders}
        host, join = devices.mp('host'), devices.mp('join')
        refused = []
        for line in host:
            found = re.match(r'^refused (\S+) from "Peer": (.*)$', line)
            if found:
                refused.append((found.group(1), found.group(2)))
        rated = refused.count(peer_module.MOVE_RATE_REFUSAL)
        refused = [entry for entry in refused if entry != peer_module.MOVE_RATE_REFUSAL]
        most = peer_module.MOVE_BURST - peer_module.MOVE_BURST_TAKEN
        if not most - peer_module.MOVE_BURST_LATE <= rated <= most:
            failures.append('host: refused %d of the peer\'s %d moves at once for their rate, not %d (or up to %d '
                            'fewer)' % (rated, peer_module.MOVE_BURST, most, peer_module.MOVE_BURST_LATE))
        if sorted(refused) != peer_module.HOSTILE_REFUSALS:
            failures.append('host: refused %s of the peer, not each record once %s'
                            % (sorted(refused), peer_module.HOSTILE_REFUSALS))
        others = [line for line in host if 'refus' in line and not line.startswith('refused ') or
                  line.startswith('refused ') and 'from "Peer"' not in line]
        if others:
            failures.append('host: refusals of other devices: %s' % others)
        if any('refus' in line for line in join):
            failures.append('join: refusals: %s' % [line for line in join if 'refus' in line])
        lives = [float(life) for life in re.findall(r'^player at second \d+: .* life (\S+) ', logs['host'], re.M)]
        floor = 100.0 - peer_module.FIRE_RATE_TAKEN * peer_module.FIRE_RATE_HIT
        if not lives or min(lives) < floor:
            failures.append('host: its player\'s life fell below %g: %s' % (floor, sorted(set(lives))))
        for who, lines in (('host', host), ('join', join)):
            kills = [line for line in lines if line.startswith('kill ')]
            if kills != ['kill "Peer" > "Peer"'] + ['kill "Host" > "Guest"'] * 2:
                failures.append('%s: the kills are not the peer\'s own and the host\'s two: %s' % (who, kills))
            if not any(line.startswith('player added "Guest 2"') for line in lines):
                failures.append('%s: no "Guest 2" for the second "Guest"' % who)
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
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 4)
