#!/usr/bin/env python3
"""A joiner whose host is lost abruptly in the match shows the error state
at once when the link is reset, and within the keep-alive watch (about 9 s
without a byte) when it is cut: two vdl-game
drivers (Bluetooth mode, --seed 1 --pace) meet as mp-lobby-test.py's do,
the joiner reaching the host through a relay of this test (the host's
published record is given to the joiner with the relay's port). Two seconds
into the match the host is killed and its link ended, once with a reset
(RST) and once cut in the middle of a message (seven bytes of a header,
then nothing, the socket left open). Checks for each that the joiner logs
the lost connection once and enters the error state within two seconds of
the reset or within the watch of the cut (a bound on frames, which run no
faster than real time with --pace), that its
picture of the error state is not one flat colour, and that it quits
normally. Bounded (300 s a case); every process is killed at the end.

usage: mp-host-lost-test.py VDL_GAME CONTENT_DIR"""
import os
import re
import sys
import tempfile
import time

import driver_checks
import mp_match

BOUND_SECONDS = 300
# The keep-alive watch (four windows of 2.25 s), one more window, and the
# second the cut may come after the line it follows.
WATCH_FRAMES = int((9.0 + 2.25 + 1.0) * 60)
# A reset is seen at the next read: a second, and the second the reset may
# come after the line it follows.
RESET_FRAMES = int((1.0 + 1.0) * 60)
HOST_TAIL = ['100 wait 600000 mp: never']
JOIN_TAIL = ['100 wait state MultiplayerError 6000', '1100 shot mp_lost.ppm', '1200 quit']


def case_failures(game, content, work, how):
    failures = []
    services = {name: os.path.join(work, 'services_' + name) for name in ('host', 'join')}
    for folder in services.values():
        os.mkdir(folder)
    folders = {name: mp_match.write_folder(work, name) for name in ('host', 'join')}
    host_script = mp_match.compose('host', 'bluetooth', [('wait 120000 mp: player "Guest" at', HOST_TAIL)], work,
                                   'host.txt')
    join_script = mp_match.compose('join', 'bluetooth', [('wait state MultiplayerInGame', JOIN_TAIL)], work,
                                   'join.txt')
    deadline = time.monotonic() + BOUND_SECONDS
    host = mp_match.start(game, content, folders['host'], host_script, services['host'])
    processes = [('host', host)]
    proxy = None
    try:
        record = mp_match.service_record(services['host'], deadline)
        if record is None:
            return ['%s: the host published no game' % how]
        proxy = mp_match.Proxy(int(re.search(r'^port=(\d+)$', record[1], re.M).group(1)))
        mp_match.publish_through(record, services['join'], proxy.port)
        join = mp_match.start(game, content, folders['join'], join_script, services['join'])
        processes.append(('join', join))
        # Two seconds of the joiner's match, then the host goes.
        started = mp_match.wait_for_line(folders['join'], r'^GR4: frame (\d+): state multiplayeringame$', deadline,
                                         [join])
        second = mp_match.wait_for_line(folders['join'], r'^player at second 2: ', deadline, [join])
        if started is None or second is None:
            return ['%s: the joiner did not play the match: %s' % (how, mp_match.log_of(folders['join'])[-3000:])]
        getattr(proxy, how)()
        host.kill()
        late = mp_match.finish([('join', join)], deadline)
        if late:
            return ['%s: the joiner still runs after %d s' % (how, BOUND_SECONDS)]
    finally:
        mp_match.finish(processes, time.monotonic())
        if proxy is not None:
            proxy.close()
    failures += ['%s: %s' % (how, f) for f in mp_match.exit_failures([('join', join)], folders)]
    log = mp_match.log_of(folders['join'])
    lost = mp_match.frame_lines(log, r'^connection lost$')
    errors = [int(frame) for frame in re.findall(r'^GR4: frame (\d+): state multiplayererror$', log, re.M)]
    cut_after = int(started.group(1)) + 2 * 60
    if len(lost) != 1:
        failures.append('%s: not one "connection lost" line: %s' % (how, lost))
    if not errors:
        failures.append('%s: the joiner never showed the error state' % how)
    elif errors[0] - cut_after > (RESET_FRAMES if how == 'reset' else WATCH_FRAMES):
        failures.append('%s: the error state came %d frames after the cut, beyond %d'
                        % (how, errors[0] - cut_after, RESET_FRAMES if how == 'reset' else WATCH_FRAMES))
    shot = os.path.join(folders['join'], 'mp_lost.ppm')
    if not os.path.exists(shot):
        failures.append('%s: no picture of the error state' % how)
    else:
        _, _, rgb = mp_match.read_ppm(shot)
        if len({rgb[i:i + 3] for i in range(0, len(rgb), 3 * 97)}) < 2:
            failures.append('%s: the error state\'s picture is one flat colour' % how)
    return failures


def main(argv):
    game, content = (os.path.abspath(path) for path in argv[1:3])
    failures = []
    for how in ('reset', 'cut'):
        with tempfile.TemporaryDirectory() as work:
            failures += case_failures(game, content, work, how)
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 2)
