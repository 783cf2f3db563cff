#!/usr/bin/env python3
"""A team match with its pick-up and a grenade between devices: three
vdl-game drivers on loopback (Wi-Fi mode on the loopback interface,
discovery through a shared service folder, --seed 1 --pace). The host
plays mp_host.txt's way into the lobby with the teams game type chosen on
the settings screen, the kills limit off and the time limit 2 minutes (auto
target on); the joiner ("Guest")
plays mp_join.txt's way to its ready mark, its team change among it. Then a
third device ("Third") joins the lobby and leaves it again: the host puts
it in the team with fewer players, and once it is gone moves a player so
that the teams are even again. In the match both walk from their spawns to
the rifle lying on their side of the corridor; the joiner takes its rifle
with the context button and throws two hand grenades up the corridor at the
host, which, the pistol still in hand, takes the first back by its
throw-back button (the grenade's thrower grants it) and throws it back: it
kills the joiner, while the second bursts by the host (which takes its
rifle once the joiner has respawned). The host pauses while the joiner respawns and resumes; the
joiner walks towards it and the host's held rifle fire kills it (the rifle
taken on the joiner's copy of the host too, so the joiner's device believes
its hits); the time limit ends the match, which the host's team wins by its
two kills.
Checks that every run ends normally; the teams as the host's log tells
them and the joiner's (the teams even again once the third player left);
the match as both logs tell it (the grenades thrown by the joiner on the
host, the host's throw-back on the joiner, its two kills, the end of the
match and its board); the host's arms swapping from the pistol to the
grenade taken back and throwing it, in its log and in its view (pictures
before and after); each device's rifle pick-up and rifle rounds, the
grenades flying on the other device as net projectiles and bursting there,
the joiner killed by the blast of the grenade thrown back and by the rifle, its grenades
going down by two; that no device refused a record of another; and the
host's picture of the end-of-match board, not one flat colour. Bounded (300 s); every process is killed
at the end.

usage: mp-teams-test.py VDL_GAME CONTENT_DIR"""
import os
import re
import tempfile

import driver_checks
import mp_match

BOUND_SECONDS = 300
# The settings screen's "teams" game type button.
TEAMS_TAP = ['100 touch down 378 211', '150 touch up 378 211', '250 touch down 216 115', '300 touch up 216 115']
# mp_host.txt's kills limit tap (2) on "off" instead: the time limit ends
# this match.
KILLS_OFF = [('touch down 216 67', 'touch down 156 67'), ('touch up 216 67', 'touch up 156 67')]
# The host: after the joiner's ready mark the third player comes and goes
# (the teams evened) before mp_host.txt's start.
HOST_LOBBY = ['100 wait 120000 mp: player added "Third"', '200 wait 120000 mp: player left "Third"']
# In the match the host walks from the north spawn to the west rifle and
# back, its pistol in hand; then it takes the joiner's first grenade back by
# its button (the grenade's marker in the corner of its view) and throws it
# back, which kills the joiner (pictures of its view with the pistol just
# before and as its arms swap to the grenade: the swap starts once the
# take-back is granted, frames after the tap on a loaded machine, so the
# picture waits for the swap); once its throw is done it walks most of the
# way to the rifle again (0.7 s), out of the reach (5 m) of the joiner's
# second grenade, which bursts about 2.3 m from the spawn, and of its own;
# it pauses while the joiner respawns, resumes, walks the rest of the way
# (0.4 s), takes the rifle, walks back and holds the rifle's fire
# (mp_host.txt's double tap) until the match ends, which kills the joiner
# walking up the corridor; a picture of the end-of-match board.
HOST_MATCH = ['100 touch down 64 256 4', '150 touch move 83 203 4', '1250 touch up 83 203 4',
              '2000 touch down 64 256 6', '2050 touch move 45 309 6', '3150 touch up 45 309 6',
              '3200 wait 120000 mp: remote "Guest" throws a grenade', '4690 shot mp_pistol_held.ppm',
              '4700 touch down 25 305 7', '4750 touch up 25 305 7', '4760 wait 120000 animation host: fp_swap',
              '4950 shot mp_throw_back.ppm', '5700 touch down 64 256 8', '5750 touch move 83 203 8',
              '6450 touch up 83 203 8', '6500 wait 120000 mp: kill "Host" > "Guest"', '6550 touch down 30 30',
              '6600 touch up 30 30', '6610 wait state MultiplayerPaused 120', '6650 wait 120000 mp: player "Guest" at',
              '7750 touch down 175 188', '7800 touch up 175 188', '7810 wait state MultiplayerInGame 120',
              '7850 touch down 64 256 11', '7900 touch move 83 203 11', '8300 touch up 83 203 11',
              '8650 touch down 240 300 9', '8700 touch up 240 300 9', '9050 touch down 64 256 10',
              '9100 touch move 45 309 10', '10200 touch up 45 309 10', '10250 touch down 400 240 2',
              '10250 touch up 400 240 2', '10250 touch down 400 240 2', '10250 wait 150000 mp: end of match',
              '10251 touch up 400 240 2', '10350 wait state MultiplayerEndOfMatch 600', '10440 shot mp_team_board.ppm',
              '10450 wait 120000 mp: player left "Guest"', '10550 key down OK', '10570 key up OK',
              '10650 wait state MultiplayerGame 600', '10750 quit']
# The joiner in the match: once its player is there, the stick up and to
# the right for 1.1 s walks it from the south spawn to the east rifle, the
# context button takes it, the grenade button throws a grenade north and
# the stick to the left walks it back into the host's line of fire; killed,
# it respawns and walks a second towards the host; killed again, it leaves
# the end-of-match board as mp_join.txt does.
JOIN_MATCH = ['100 wait 120000 mp: player "Guest" at', '500 touch down 64 256 1', '550 touch move 83 203 1',
              '1650 touch up 83 203 1', '2500 touch down 240 300 2', '2550 touch up 240 300 2',
              '4000 touch down 318 240 3', '4050 touch up 318 240 3', '5000 touch down 318 240 4',
              '5050 touch up 318 240 4', '6000 touch down 64 256 5', '6050 touch move 8 256 5',
              '6400 touch up 8 256 5', '6500 wait 120000 mp: player "Guest" at', '7000 touch down 64 256 6',
              '7050 touch move 64 200 6', '8050 touch up 64 200 6', '8100 wait state MultiplayerEndOfMatch 9000',
              '10100 key down OK', '10120 key up OK', '10200 wait state MultiplayerGame 600', '10300 quit']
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
# The pistol every player starts with: its rounds.
PISTOL = (12, 24)
# The host's view where its arms hold the weapon (landscape left, top,
# width, height), and how many of its pixels must change once the arms
# swapped from the pistol to the grenade taken back (about 16,000 do; none
# while the pistol stays in hand).
HELD_BOX = (190, 200, 260, 120)
SWAPPED_PIXELS = 4000


def grenades(log):
    return [int(g) for g in re.findall(r'^player at second \d+: .* grenades (\d+)$', log, re.M)]


def main(argv):
    game, content = (os.path.abspath(path) for path in argv[1:3])
    failures = []
    with tempfile.TemporaryDirectory() as work, \
            mp_match.Devices(game, content, work, ('host', 'join', 'third'), BOUND_SECONDS, wifi=True) as devices:
        scripts = {'host': mp_match.compose('host', 'wifi', [('touch up 378 163', TEAMS_TAP),
                                                            ('wait 120000 mp: player ready "Guest"', HOST_LOBBY),
                                                            ('wait 120000 mp: player "Guest" at', HOST_MATCH)],
                                            work, 'host.txt', replace=KILLS_OFF),
                   'join': mp_match.compose('join', 'wifi', [('wait state MultiplayerInGame', JOIN_MATCH)], work,
                                            'join.txt')}
        # The third device comes once the joiner is ready in the lobby.
        failures += devices.play(scripts, {'third': mp_match.third_joiner(work, THIRD_LOBBY)},
                                 r'mp: player ready "Guest"', 'the joiner was not ready in the lobby')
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
        failures += mp_match.lobby.sequence_failures('join', join, [r'^match started, 2 players$'] + MATCH[:1] +
                                                     [r'^remote "Host" throws a grenade$'] + MATCH[1:])
        for who, lines in (('host', host), ('join', join)):
            failures += mp_match.lobby.sequence_failures(who, lines, [r'^match started, 2 players$'] + MATCH)
            kills = [line for line in lines if line.startswith('kill ')]
            if kills != ['kill "Host" > "Guest"'] * 2:
                failures.append('%s: the kills are not the host\'s two: %s' % (who, kills))
        refused = [line for line in host + join if line.startswith('refused ')]
        if refused:
            failures.append('a device refused a record of another: %s' % refused)
        # Each took a rifle; the joiner's grenades flew on the host, the
        # host's throw-back (a grenade of the match's own template) on the
        # joiner, where it killed it.
        for who, patterns in (
                ('join', [r'^level: first pickup pickup_rifle \(player\) at tick \d+$',
                          r'^level: first entity hand_grenade \(player_projectile\) at tick \d+$',
                          r'^level: first entity hand_grenade \(network_projectile\) at tick \d+$',
                          r'^player hit for [\d.]+ by grenade_blast from .* life 0\.00$',
                          r'^player hit for [\d.]+ by rifle from .* life 0\.00$']),
                ('host', [r'^level: first pickup pickup_rifle \(player\) at tick \d+$',
                          r'^level: first entity hand_grenade \(network_projectile\) at tick \d+$',
                          r'^level: first shot grenade_blast \(network_projectile\) at tick \d+$',
                          r'^level: first shot handgrenade_mp \(player\) at tick \d+$'])):
            for pattern in patterns:
                if not re.search(pattern, logs[who], re.M):
                    failures.append('%s: no line matching %r' % (who, pattern))
            rounds = {(p['loaded'], int(m)) for p, m in zip(
                driver_checks.player_seconds(logs[who]),
                re.findall(r'^player at second \d+: .* ammo \d+\+(\d+)', logs[who], re.M))}
            if RIFLE not in rounds:
                failures.append('%s: never the rifle\'s rounds %s: %s' % (who, RIFLE, sorted(rounds)))
        # The host took the grenade back with the pistol in hand and its
        # arms swapped to the grenade and threw it.
        thrown = re.search(r'^animation host: fp_swap at tick \d+\n(?:.*\n)*?animation host: fp_grenade_throw at tick',
                           logs['host'], re.M)
        if not thrown:
            failures.append('host: its arms never swapped to the grenade taken back and threw it')
        else:
            before = driver_checks.player_seconds(logs['host'][:thrown.start()])
            rounds = re.findall(r'ammo (\d+)\+(\d+)', before[-1]['line']) if before else []
            if [tuple(int(n) for n in r) for r in rounds] != [PISTOL]:
                failures.append('host: not the pistol in hand when it took the grenade back: %s' %
                                (before[-1]['line'] if before else 'no player line'))
        # Its view: the pistol in hand before the throw-back, gone from it as
        # the arms swap to the grenade.
        views = ['mp_pistol_held.ppm', 'mp_throw_back.ppm']
        drawn = [mp_match.picture_failures(devices.folders['host'], name, name) for name in views]
        failures += ['host: ' + failure for failure in sum(drawn, [])]
        if not any(drawn):
            held, swapped = (driver_checks.landscape(mp_match.read_ppm(os.path.join(devices.folders['host'], name)))
                             for name in views)
            left, top, width, height = HELD_BOX
            changed = sum(any(abs(a - b) > 16 for a, b in zip(held[2](x, y), swapped[2](x, y)))
                          for x in range(left, left + width) for y in range(top, top + height))
            if changed < SWAPPED_PIXELS:
                failures.append('host: its view still shows the pistol held after the throw-back '
                                '(%d pixels of the arms changed)' % changed)
        # The joiner threw two before it was killed (a respawn carries three
        # again).
        carried = [g for at, g in enumerate(grenades(logs['join'])) if at == 0 or g != grenades(logs['join'])[at - 1]]
        if carried[:3] != [GRENADES, GRENADES - 1, GRENADES - 2]:
            failures.append('join: its grenades were %s, not down by one twice' % carried)
        failures += ['host: ' + failure for failure in
                     mp_match.picture_failures(devices.folders['host'], 'mp_team_board.ppm', 'the board')]
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 2)
