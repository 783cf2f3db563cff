#!/usr/bin/env python3
"""A team match with its pick-up and a grenade between devices: three
vdl-game drivers on loopback (Wi-Fi mode on the loopback interface,
discovery through a shared service folder, --seed 1 --pace). The host
plays mp_host.txt's way into the lobby with the teams game type chosen on
the settings screen (kills limit 2, auto target on); the joiner ("Guest")
plays mp_join.txt's way to its ready mark, its team change among it. Then a
third device ("Third") joins the lobby and leaves it again: the host puts
it in the team with fewer players, and once it is gone moves a player so
that the teams are even again. In the match the joiner walks from its spawn
to the rifle lying by the east wall and takes it with the context button,
then throws two hand grenades up the corridor at the host; the host takes
the first back by its throw-back button (the grenade's thrower grants it)
while the second bursts by it, then shoots the joiner, pauses while it
respawns, and shoots it again: the host's team reaches the kills limit and
wins.
Checks that every run ends normally; the teams as the host's log tells
them and the joiner's (the teams even again once the third player left);
the match as both logs tell it (the rifle's pick-up, the grenades thrown by
the joiner and flying on the host as net projectiles, one bursting there,
the two kills, the end of the match and its board); the joiner's rounds
those of the rifle after the pick-up, its grenades going down by two and
the host's up by the one taken back; that no device refused a record of
another; and the host's picture of the end-of-match board, not one flat
colour. Bounded (300 s); every process is killed
at the end.

usage: mp-teams-test.py VDL_GAME CONTENT_DIR"""
import os
import re
import sys
import tempfile

import driver_checks
import mp_match

BOUND_SECONDS = 300
# The settings screen's "teams" game type button.
TEAMS_TAP = ['100 touch down 378 211', '150 touch up 378 211']
# The host: after the joiner's ready mark the third player comes and goes
# and the joiner is put back into team 1; in the match it waits for the
# joiner's grenade before it fires; a picture of the board at the end.
HOST_LOBBY = ['100 wait 120000 mp: player added "Third"', '200 wait 120000 mp: player left "Third"']
HOST_MATCH = ['100 wait 120000 mp: remote "Guest" throws a grenade', '1500 touch down 25 305 7', '1550 touch up 25 305 7', '1950 wait 20000 first shot grenade_blast']
HOST_BOARD = ['90 shot mp_team_board.ppm']
# The joiner in the match: once its player is there, the stick up and to
# the right for 1.1 s walks it from the south spawn to the east rifle, the
# context button takes it, the grenade button throws a grenade north and
# the stick to the left walks it back into the host's line of fire; then
# as mp_join.txt, killed twice, it leaves the end-of-match board.
JOIN_MATCH = ['100 wait 120000 mp: player "Guest" at', '500 touch down 64 256 1', '550 touch move 83 203 1',
              '1650 touch up 83 203 1', '2500 touch down 240 300 2', '2550 touch up 240 300 2',
              '4000 touch down 318 240 3', '4050 touch up 318 240 3', '5000 touch down 318 240 4',
              '5050 touch up 318 240 4', '6000 touch down 64 256 5', '6050 touch move 8 256 5',
              '6400 touch up 8 256 5', '6500 wait state MultiplayerEndOfMatch 7200', '8500 key down OK', '8520 key up OK',
              '8600 wait state MultiplayerGame 600', '8700 quit']
# The third device: joined, it leaves the lobby by its back button and quits.
THIRD_LOBBY = ['150 wait state MultiplayerLobby 600', '1000 touch down 56 296', '1050 touch up 56 296',
               '1100 wait state MultiplayerGame 600', '1200 quit']
# Both logs, in order, after the match started; the host's with the
# joiner's two grenades before the first kill.
MATCH = [r'^player "Guest" at ', r'^kill "Host" > "Guest"$', r'^player "Guest" at ', r'^kill "Host" > "Guest"$',
         r'^end of match: winner "Host"$', r'^score "Host" 2/0$', r'^score "Guest" 0/2$']
THROWS = [r'^remote "Guest" throws a grenade$'] * 2
# The rifle's rounds (pick-up_rifle's weapon: 30 loaded, 3 more cartridges)
# and the grenades each player carries at the start.
RIFLE = (30, 90)
GRENADES = 3


def grenades(log):
    return [int(g) for g in re.findall(r'^player at second \d+: .* grenades (\d+)$', log, re.M)]


def main(argv):
    game, content = (os.path.abspath(path) for path in argv[1:3])
    failures = []
    with tempfile.TemporaryDirectory() as work, \
            mp_match.Devices(game, content, work, ('host', 'join', 'third'), BOUND_SECONDS, wifi=True) as devices:
        host_script = mp_match.compose('host', 'wifi', [('touch up 378 163', TEAMS_TAP),
                                                        ('wait 120000 mp: player ready "Guest"', HOST_LOBBY),
                                                        ('wait 120000 mp: player "Guest" at', HOST_MATCH),
                                                        ('wait state MultiplayerEndOfMatch', HOST_BOARD),
                                                        (None, [])], work, 'host.txt')
        join_script = mp_match.compose('join', 'wifi', [('wait state MultiplayerInGame', JOIN_MATCH)], work,
                                       'join.txt')
        third_script = mp_match.compose('join', 'wifi', [('touch up 384 296', THIRD_LOBBY)], work, 'third.txt',
                                        replace=[('text Guest', 'text Third')])
        devices.start('host', host_script)
        devices.start('join', join_script)
        if devices.wait('host', r'mp: player ready "Guest"') is None:
            failures.append('the joiner was not ready in the lobby: %s' % devices.log('host')[-3000:])
        else:
            devices.start('third', third_script)
        failures += devices.end()
        if failures:
            return driver_checks.report(failures, '')
        logs = {name: devices.log(name) for name in devices.folders}
        host, join = devices.mp('host'), devices.mp('join')
        # The teams: the joiner put into team 1, then in team 0 by its own
        # choice, the third player put into team 1 (the smaller); once it
        # left, one of the two in team 0 moved into team 1 (the host's
        # board of the configurations holds the joiner's, the joiner's the
        # host's).
        teams = {}
        for who, other in (('host', 'Guest'), ('join', 'Host')):
            entries = [(int(frame), name, int(team)) for frame, name, team in re.findall(
                r'^GR4: frame (\d+): mp: player config "(\w+)" character \d+ weapon \S+ team (-?\d)$', logs[who], re.M)]
            left = mp_match.frame_lines(logs[who], r'^player left "Third"')
            started = mp_match.frame_lines(logs[who], r'^match started')
            if not left or not started:
                failures.append('%s: the third player did not leave before the start: %s' % (who, devices.mp(who)))
                continue
            before = [team for frame, name, team in entries if name == other and frame < left[0][0]]
            after = [team for frame, name, team in entries if name == other and left[0][0] <= frame <= started[0][0]]
            teams[other] = (before[-1] if before else None, after[-1] if after else (before[-1] if before else None))
            thirds = [team for _, name, team in entries if name == 'Third' and team >= 0]
            if thirds != [1]:
                failures.append('%s: the third player was not put into team 1 alone: %s' % (who, thirds))
        guest = [int(team) for name, team in re.findall(
            r'^GR4: frame \d+: mp: player config "(\w+)" character \d+ weapon \S+ team (-?\d)$', logs['host'], re.M)
            if name == 'Guest' and int(team) >= 0]
        if guest[:1] != [1] or 0 not in guest:
            failures.append('host: the joiner was not put into team 1 and then chose team 0: %s' % guest)
        if teams.get('Guest', (None,))[0] != 0 or teams.get('Host', (None,))[0] != 0:
            failures.append('both were not in team 0 with the third player in the lobby: %s' % teams)
        elif sorted((teams['Guest'][1], teams['Host'][1])) != [0, 1]:
            failures.append('the teams were not evened once the third player left: %s' % teams)
        failures += mp_match.lobby.sequence_failures('host', host, [r'^match started, 2 players$'] + MATCH[:1] + THROWS
                                                     + MATCH[1:])
        for who, lines in (('host', host), ('join', join)):
            failures += mp_match.lobby.sequence_failures(who, lines, [r'^match started, 2 players$'] + MATCH)
            kills = [line for line in lines if line.startswith('kill ')]
            if kills != ['kill "Host" > "Guest"'] * 2:
                failures.append('%s: the kills are not two by the host: %s' % (who, kills))
        refused = [line for line in host + join if line.startswith('refused ')]
        if refused:
            failures.append('a device refused a record of another: %s' % refused)
        # The pick-up on the joiner's device, the grenade on both.
        for pattern in (r'^level: first pickup pickup_rifle \(player\) at tick \d+$',
                        r'^level: first entity hand_grenade \(player_projectile\) at tick \d+$',
                        r'^blast of grenade_blast at '):
            if not re.search(pattern, logs['join'], re.M):
                failures.append('join: no line matching %r' % pattern)
        for pattern in (r'^level: first entity hand_grenade \(network_projectile\) at tick \d+$',
                        r'^level: first shot grenade_blast \(network_projectile\) at tick \d+$'):
            if not re.search(pattern, logs['host'], re.M):
                failures.append('host: no line matching %r: the joiner\'s grenade did not fly there' % pattern)
        rounds = {(p['loaded'], int(m)) for p, m in zip(driver_checks.player_seconds(logs['join']),
                                                      re.findall(r'^player at second \d+: .* ammo \d+\+(\d+)',
                                                                 logs['join'], re.M))}
        if RIFLE not in rounds:
            failures.append('join: never the rifle\'s rounds %s: %s' % (RIFLE, sorted(rounds)))
        # The joiner threw two; the host took the first back into its hand
        # (a respawn carries three again).
        for who, changes in (('join', [GRENADES, GRENADES - 1, GRENADES - 2]), ('host', [GRENADES, GRENADES + 1])):
            carried = [g for at, g in enumerate(grenades(logs[who])) if at == 0 or g != grenades(logs[who])[at - 1]]
            if carried[:len(changes)] != changes:
                failures.append('%s: its grenades were %s, not %s' % (who, carried, changes))
        shot = os.path.join(devices.folders['host'], 'mp_team_board.ppm')
        if not os.path.exists(shot):
            failures.append('host: no picture of the board')
        else:
            _, _, rgb = mp_match.read_ppm(shot)
            if len({rgb[i:i + 3] for i in range(0, len(rgb), 3 * 97)}) < 2:
                failures.append('host: the board\'s picture is one flat colour')
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 2)
