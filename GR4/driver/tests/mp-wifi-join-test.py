#!/usr/bin/env python3
"""A third player joins a running Wi-Fi match and plays at once, and the
joiner's lobby shows the host's rules at once: three vdl-game drivers on
loopback (Wi-Fi mode on the loopback interface, discovery through a shared
service folder, --seed 1 --pace). The host and the joiner meet in the lobby
and start the match as mp-lobby-test.py's do, the joiner taking a picture of
the lobby 100 ms after it opened; once the joiner's player is in the match,
a third device named "Third" searches, joins the host's game, marks itself
ready in the lobby and so goes into the running match, walks forward for
half a second and leaves. Checks that every run ends normally, that the third device was
in the match within 2 s (frame clock) of its join and moved there, that
the host and the joiner both made its player, and that the rules in the
joiner's lobby picture (kills limit, time limit, auto target, game type)
are the host's own lobby's to every pixel. Bounded (300 s); every process
is killed at the end.

usage: mp-wifi-join-test.py VDL_GAME CONTENT_DIR"""
import os
import re
import sys
import tempfile

import driver_checks
import mp_match

BOUND_SECONDS = 300
PLAYS_WITHIN_FRAMES = 2 * 60
# The rules' labels in the portrait lobby pictures (x, y ranges).
RULES_BOX = ((160, 276), (235, 430))
HOST_TAIL = ['100 wait 120000 mp: player "Third" at', '200 wait 120000 mp: player left "Third"', '300 quit']
LOBBY_SHOT = ['50 shot mp_join_lobby.ppm']
JOIN_TAIL = ['100 wait 120000 mp: player "Third" at', '200 wait 120000 mp: player left "Third"', '300 quit']
THIRD_TAIL = ['150 wait state MultiplayerLobby 600', '250 touch down 356 208', '300 touch up 356 208',
              '400 wait state MultiplayerInGame 600', '1300 touch down 64 256 1', '1350 touch move 64 226 1',
              '1850 touch up 64 226 1', '3300 quit']


def rules_pixels(path):
    width, _, rgb = mp_match.read_ppm(path)
    (x0, x1), (y0, y1) = RULES_BOX
    return [rgb[3 * (y * width + x0):3 * (y * width + x1)] for y in range(y0, y1)]


def main(argv):
    game, content = (os.path.abspath(path) for path in argv[1:3])
    failures = []
    with tempfile.TemporaryDirectory() as work, \
            mp_match.Devices(game, content, work, ('host', 'join', 'third'), BOUND_SECONDS, wifi=True) as devices:
        host_script = mp_match.compose('host', 'wifi', [('wait 120000 mp: player "Guest" at', HOST_TAIL)], work,
                                       'host.txt')
        # The joiner's lobby picture, then its way into the match.
        join_script = mp_match.compose('join', 'wifi', [('wait state MultiplayerLobby 600', LOBBY_SHOT),
                                                        ('wait state MultiplayerInGame', JOIN_TAIL)], work, 'join.txt')
        # The joiner's way to the join, under another name; in the lobby only
        # its ready mark.
        third_script = mp_match.third_joiner(work, THIRD_TAIL)
        failures += devices.play({'host': host_script, 'join': join_script}, {'third': third_script},
                                 r'mp: player "Guest" at ', 'the match did not start')
        if failures:
            return driver_checks.report(failures, '')
        logs = {name: devices.log(name) for name in devices.folders}
        joined = mp_match.frame_lines(logs['third'], r'^joined as player id ')
        playing = [int(f) for f in re.findall(r'^GR4: frame (\d+): state multiplayeringame$', logs['third'], re.M)]
        if not joined or not playing:
            failures.append('third: not joined and in the match: %s' % devices.mp('third'))
        elif playing[0] - joined[0][0] > PLAYS_WITHIN_FRAMES:
            failures.append('third: in the match %d frames after its join, not within %d'
                            % (playing[0] - joined[0][0], PLAYS_WITHIN_FRAMES))
        places = re.findall(r'^player at second \d+: position \((\S+), (\S+), \S+\)', logs['third'], re.M)
        if len(set(places)) < 2:
            failures.append('third: its player did not move: %s' % places)
        for who in ('host', 'join', 'third'):
            if not mp_match.frame_lines(logs[who], r'^player "Third" at '):
                failures.append('%s: no player of "Third": %s' % (who, devices.mp(who)))
        shots = {who: os.path.join(devices.folders[who], name) for who, name in (('host', 'mp_lobby.ppm'),
                                                                           ('join', 'mp_join_lobby.ppm'))}
        if not all(os.path.exists(path) for path in shots.values()):
            failures.append('no lobby pictures: %s' % shots)
        else:
            theirs, ours = rules_pixels(shots['host']), rules_pixels(shots['join'])
            rows = [RULES_BOX[1][0] + i for i, (a, b) in enumerate(zip(theirs, ours)) if a != b]
            if rows:
                failures.append('join: its lobby\'s rules are not the host\'s: rows %s differ' % rows[:20])
            if len(set(b''.join(ours)[i:i + 3] for i in range(0, len(b''.join(ours)), 3))) < 2:
                failures.append('join: no rules in its lobby picture')
    return driver_checks.report(failures, '')

if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 2)
