#!/usr/bin/env python3
"""PLAYERS vdl-game drivers (ten by hand) fight a whole Wi-Fi match of
MINUTES minutes (the match's time limit: 2, 5, 10, 15 or 30) and agree on
it: discovery through a shared service folder, Wi-Fi on the loopback
interface, --seed 1 --pace. The host plays mp_host.txt's way into the lobby
with the kills limit off and the time limit MINUTES; the first joiner ("J1")
plays mp_join.txt's way to its ready mark, the host starts the match, and
the other joiners ("J2"...) join the running match once it started, each
marking itself ready. In the match every device's script fights in cycles:
it walks ahead and to the right into its spawn's ammunition box, fires held
bursts down the corridor (auto target on), sweeps its view, steps back and
fires again; a minute before the time limit it stands still until the match
ends, and two seconds into the end-of-match board (the host ten) it leaves
for the menus and quits. Checks that every run ends normally, that every
device ends the match once with the same winner and the same final board,
that the devices in the match from its start log the same kills in the same
order and every later joiner a tail of them, that kills happened, that some
player refilled at an ammunition box ("ammo" rising in its log), and that
where each device last saw every player lies within 0.05 m of where that
player's own device saw itself; prints the host's frame times (median, 99th
percentile, longest). Bounded (the match, 3 minutes of lobby and
ending, and as much again for slow frames); every process is killed at the
end. With SHORT (why the run is short, the sanitizer builds' reason) the
output says loudly, at its start and in its summary, that fewer than ten
players played.

usage: mp-ten-test.py VDL_GAME CONTENT_DIR PLAYERS MINUTES [SHORT]"""
import os
import re
import sys
import tempfile

import driver_checks
import mp_match

TIME_LIMITS = {2: 216, 5: 274, 10: 332, 15: 390, 30: 448}  # the settings screen's time limit buttons, x
KILLS_OFF = '156 67'
TIME_ROW = 115
POSITION_TOLERANCE = 0.05
# The fight stops this long before the time limit, and late joiners come
# within it after the start.
STILL_SECONDS = 60
CYCLE_MS = 8000


def fight(seconds, phase):
    """A tail of fighting cycles for `seconds`, the cycle's parts moved by
    `phase` ms (0 to 3000): walk ahead-right (into the ammunition box from
    the spawn), a held burst, a sweep of the view, a step back-left, a
    second burst."""
    lines = []
    for start in range(0, max(0, seconds * 1000 - CYCLE_MS), CYCLE_MS):
        t = start + phase
        lines += ['%d touch down 64 256 5' % (t + 100), '%d touch move 80 226 5' % (t + 150),
                  '%d touch move 92 210 5' % (t + 200), '%d touch up 92 210 5' % (t + 700),
                  '%d touch down 400 240 2' % (t + 1000), '%d touch up 400 240 2' % (t + 1000),
                  '%d touch down 400 240 2' % (t + 1000), '%d touch up 400 240 2' % (t + 3500),
                  '%d touch down 300 100 3' % (t + 3800), '%d touch move 330 100 3' % (t + 3900),
                  '%d touch move 270 100 3' % (t + 4100), '%d touch up 300 100 3' % (t + 4300),
                  '%d touch down 64 256 6' % (t + 4500), '%d touch move 48 286 6' % (t + 4550),
                  '%d touch up 48 286 6' % (t + 5000),
                  '%d touch down 400 240 2' % (t + 5300), '%d touch up 400 240 2' % (t + 5300),
                  '%d touch down 400 240 2' % (t + 5300), '%d touch up 400 240 2' % (t + 6800)]
    return lines


def ending(board_ms, match_ms):
    """Waits for the end-of-match board, leaves it after `board_ms`, quits."""
    frames = match_ms * 60 // 1000 * 3 + 36000
    return ['100 wait state MultiplayerEndOfMatch %d' % frames, '%d key down OK' % (100 + board_ms),
            '%d key up OK' % (120 + board_ms), '%d wait state MultiplayerGame 600' % (200 + board_ms),
            '%d quit' % (300 + board_ms)]


def then(tail, more):
    """`more` (times after the tail's last line) after `tail`."""
    base = max([int(line.split(' ', 1)[0]) for line in tail] + [0])
    return tail + ['%d %s' % (base + int(line.split(' ', 1)[0]), line.split(' ', 1)[1]) for line in more]


def main(argv):
    game, content = (os.path.abspath(path) for path in argv[1:3])
    players, minutes = int(argv[3]), int(argv[4])
    if players < 2 or players > 10 or minutes not in TIME_LIMITS:
        print('PLAYERS from 2 to 10, MINUTES one of %s' % sorted(TIME_LIMITS))
        return 2
    short = ''
    if len(argv) > 5:
        short = ('SHORT RUN (%s): %d players, %d minutes, not the full ten players; the normal build plays those'
                 % (argv[5], players, minutes))
        print('*' * len(short) + '\n' + short + '\n' + '*' * len(short), flush=True)
    match_ms = minutes * 60000
    fight_seconds = minutes * 60 - STILL_SECONDS
    bound = minutes * 60 * 2 + 360
    failures = []
    names = ['host'] + ['J%d' % k for k in range(1, players)]
    with tempfile.TemporaryDirectory() as work, \
            mp_match.Devices(game, content, work, names, bound, wifi=True) as devices:
        first = [(old, new) for old, new in (
            ('wait 120000 mp: player added "Guest"', 'wait 120000 mp: player added "J1"'),
            ('wait 120000 mp: player config "Guest" character 0 weapon 0.5 team 1',
             'wait 120000 mp: player config "J1" character 0 weapon 0.5 team 1'),
            ('wait 120000 mp: player ready "Guest"', 'wait 120000 mp: player ready "J1"'),
            ('touch down 216 67', 'touch down ' + KILLS_OFF), ('touch up 216 67', 'touch up ' + KILLS_OFF))]
        time_tap = ['250 touch down %d %d' % (TIME_LIMITS[minutes], TIME_ROW),
                    '300 touch up %d %d' % (TIME_LIMITS[minutes], TIME_ROW)]
        scripts = {'host': mp_match.compose(
            'host', 'wifi', [('touch up ' + KILLS_OFF, time_tap),
                             ('wait state MultiplayerInGame', then(fight(fight_seconds, 0), ending(10000, match_ms)))],
            work, 'host.txt', replace=first)}
        for k, name in enumerate(names[1:], 1):
            tail = then(fight(fight_seconds, (k * 700) % 3000), ending(2000, match_ms))
            # A late joiner sees no start: it waits for its own way in.
            late = [('wait 120000 mp: match started', 'wait state MultiplayerInGame 1800')] if k > 1 else []
            scripts[name] = mp_match.compose('join', 'wifi', [('wait state MultiplayerInGame', tail)], work,
                                             name + '.txt', replace=[('text Guest', 'text ' + name)] + late)
        for name in names[:2]:
            devices.start(name, scripts[name])
        if devices.wait('host', r'mp: match started') is None:
            failures.append('the match did not start: %s' % devices.log('host')[-3000:])
        else:
            for name in names[2:]:
                devices.start(name, scripts[name])
        failures += devices.end()
        if failures:
            return driver_checks.report(failures, '')
        logs = {name: devices.log(name) for name in names}
        lines = {name: mp_match.mp_lines(logs[name]) for name in names}
        own_name = {name: ('Host' if name == 'host' else name) for name in names}
        ends = {name: [line for line in lines[name] if line.startswith('end of match')] for name in names}
        boards = {name: sorted(line for line in lines[name] if line.startswith('score ')) for name in names}
        kills = {name: [line for line in lines[name] if line.startswith('kill ')] for name in names}
        for name in names:
            if len(ends[name]) != 1 or ends[name] != ends['host']:
                failures.append('%s: its end of match %s is not the host\'s %s' % (name, ends[name], ends['host']))
            if boards[name] != boards['host']:
                failures.append('%s: its board %s is not the host\'s %s' % (name, boards[name], boards['host']))
        if not kills['host']:
            failures.append('host: nobody was killed in %d minutes' % minutes)
        if kills['J1'] != kills['host']:
            failures.append('J1: its kills %s are not the host\'s %s' % (kills['J1'], kills['host']))
        for name in names[2:]:
            if kills[name] != kills['host'][len(kills['host']) - len(kills[name]):]:
                failures.append('%s: its kills %s are not the last of the host\'s %s' % (name, kills[name],
                                                                                       kills['host']))
        refilled = False
        for name in names:
            counts = [int(a) + int(b) for a, b in re.findall(r'^player at second \d+: .* ammo (\d+)\+(\d+)(?: grenades \d+)?$',
                                                              logs[name], re.M)]
            refilled = refilled or any(b > a for a, b in zip(counts, counts[1:]))
        if not refilled:
            failures.append('no player\'s ammunition ever rose')
        seen = {}
        for name in names:
            for line in lines[name]:
                found = re.match(r'^position "([^"]*)" (\S+) (\S+) (\S+)$', line)
                if found:
                    seen.setdefault(found.group(1), {})[name] = tuple(float(v) for v in found.groups()[1:])
        for name in names:
            player = own_name[name]
            places = seen.get(player, {})
            if name not in places:
                failures.append('%s: no position of its own player' % name)
                continue
            for other, place in sorted(places.items()):
                far = max(abs(a - b) for a, b in zip(place, places[name]))
                if far > POSITION_TOLERANCE:
                    failures.append('%s saw "%s" at %s, %.3f m from where it stood (%s)'
                                    % (other, player, place, far, places[name]))
            missing = [other for other in names if other not in places]
            if missing:
                failures.append('"%s": no last position on %s' % (player, missing))
        print('%d players, %d minutes: %d kills, %s; board %s' % (players, minutes, len(kills['host']),
                                                                   ends['host'], boards['host']))
        # The host checks every player's records against its level: how long
        # its frames took (reported, not judged: speed goals live in the
        # benchmarks).
        timing = re.search(r'frame time median ([\d.]+) ms, 99th percentile ([\d.]+) ms, longest ([\d.]+) ms',
                           mp_match.output_of(devices.folders['host']))
        print('host frames: median %s ms, 99th percentile %s ms, longest %s ms' % timing.groups() if timing else
              'host frames: no frame times reported')
        if short:
            print(short)
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 4, optional=1)
