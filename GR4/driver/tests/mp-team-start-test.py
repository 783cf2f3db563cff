#!/usr/bin/env python3
"""A team match starts only with a player in each team: two vdl-game
drivers on loopback (Wi-Fi mode on the loopback interface, discovery
through a shared service folder, --seed 1 --pace). The host plays
mp_host.txt's way into the lobby with the teams game type chosen on the
settings screen; the joiner ("Guest") plays mp_join.txt's way to its ready
mark, whose team change puts it into the host's team 0. The host marks
itself ready and presses "start match": the start is refused and the
error display tells why, the lobby stays up and its teams screen shows both players in one team (a picture).
The host changes its team there, goes back to the lobby and presses "start
match" again: the match starts on both and loads. In the match the host's
application loses its focus, which opens the match's pause pop-up; with the
focus back, its Resume returns into the match; both quit in the match.

Checks that both runs end normally; the host's refusal before the only
start, with the joiner in team 0 then; the joiner's view of the host's
team, 0 before the refusal and 1 at the start; the match started once on
each device with two players; the host's pause pop-up between two spells
in the match; and the teams picture, not one flat colour.
Bounded (240 s); every process is killed at the end.

usage: mp-team-start-test.py VDL_GAME CONTENT_DIR"""
import os
import re
import tempfile

import driver_checks
import mp_match

teams_test = driver_checks.load_module('mp_teams', 'mp-teams-test.py')

BOUND_SECONDS = 240
REFUSED = 'start refused: every player in one team'
# After the host's ready tap: "start match" refused; the teams screen (a
# picture of both in team 0), "change team", "done"; "start match" again;
# in the match the focus lost and regained around
# the pause pop-up, Resume, and it quits.
HOST_START = ['150 touch down 356 248', '151 wait 5000 mp: ' + REFUSED, '200 touch up 356 248',
              '300 touch down 412 176', '350 touch up 412 176', '400 wait state MultiplayerTeams 600',
              '1400 shot mp_one_team.ppm', '1500 touch down 96 296', '1550 touch up 96 296',
              '1700 touch down 384 296', '1750 touch up 384 296', '1800 wait state MultiplayerLobby 600',
              '2300 touch down 356 248', '2301 wait 120000 mp: match started', '2350 touch up 356 248',
              '2500 wait state MultiplayerInGame 1800', '2700 focus off', '2750 wait state MultiplayerPaused 600', '3000 focus on', '3100 touch down 175 188',
              '3150 touch up 175 188', '3200 wait state MultiplayerInGame 600', '3300 quit']
JOIN_END = ['100 wait 120000 mp: player "Guest" at', '200 quit']
CONFIG = r'^GR4: frame (\d+): mp: player config "(\w+)" character \d+ weapon \S+ team (-?\d)$'


def teams_of(log, name):
    """(frame, team) of each configuration of `name` the log took."""
    return [(int(frame), int(team)) for frame, who, team in re.findall(CONFIG, log, re.M) if who == name]


def last_before(entries, frame):
    teams = [team for at, team in entries if at < frame]
    return teams[-1] if teams else None


def main(argv):
    game, content = (os.path.abspath(path) for path in argv[1:3])
    failures = []
    with tempfile.TemporaryDirectory() as work, \
            mp_match.Devices(game, content, work, ('host', 'join'), BOUND_SECONDS, wifi=True) as devices:
        scripts = {'host': mp_match.compose('host', 'wifi', [('touch up 378 163', teams_test.TEAMS_TAP),
                                                            ('touch up 356 208', HOST_START)], work, 'host.txt'),
                   'join': mp_match.compose('join', 'wifi', [('wait state MultiplayerInGame', JOIN_END)], work,
                                            'join.txt')}
        failures += devices.play(scripts, {}, r'mp: ', 'the host logged nothing of the lobby')
        if failures:
            return driver_checks.report(failures, devices.log('host')[-6000:])
        logs = {name: devices.log(name) for name in devices.folders}
        refused = mp_match.frame_lines(logs['host'], '^' + re.escape(REFUSED) + '$')
        started = {who: mp_match.frame_lines(logs[who], r'^match started') for who in logs}
        if len(refused) != 1:
            failures.append('host: the start was not refused once: %s' % devices.mp('host'))
        elif 'gr4: system error: mp_start_needs_both_teams' not in logs['host'].lower():
            failures.append('host: the refusal was not shown to the player (the error display\'s '
                            'MP_START_NEEDS_BOTH_TEAMS)')
        for who, lines in started.items():
            if [text for _, text in lines] != ['match started, 2 players']:
                failures.append('%s: the match did not start once with two players: %s' % (who, lines))
        if len(refused) == 1 and started['host']:
            if started['host'][0][0] <= refused[0][0]:
                failures.append('host: the match started before the refusal')
            guest = last_before(teams_of(logs['host'], 'Guest'), refused[0][0])
            if guest != 0:
                failures.append('host: the joiner was in team %s at the refusal, not 0' % guest)
        if started['join']:
            host = teams_of(logs['join'], 'Host')
            at_start = last_before(host, started['join'][0][0] + 1)
            if 0 not in [team for _, team in host] or at_start != 1:
                failures.append('join: the host\'s team was not 0 and then 1 at the start: %s' % host)
        states = driver_checks.logged_states(logs['host'])
        in_match = states[states.index('multiplayeringame'):] if 'multiplayeringame' in states else []
        if in_match[:3] != ['multiplayeringame', 'multiplayerpaused', 'multiplayeringame']:
            failures.append('host: the lost focus did not pause the match and Resume return into it: %s' % states)
        failures += ['host: ' + failure for failure in
                     mp_match.picture_failures(devices.folders['host'], 'mp_one_team.ppm', 'the teams screen')]
        text = '\n'.join('=== %s\n%s' % (who, '\n'.join(devices.mp(who))) for who in logs) if failures else ''
    return driver_checks.report(failures, text)


if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 2)
