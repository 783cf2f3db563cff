#!/usr/bin/env python3
"""What the host's player does by touch shows on the joiner's copy of it:
two vdl-game drivers on loopback (discovery through a shared service
folder, Bluetooth mode, --seed 1 --pace) go through the lobby as
mp-lobby-test.py's do, then the host plays fixtures/mp_host_actions.txt
(crouch, stand up, aim, a shot at the floor, a reload) and the joiner
fixtures/mp_join_watch.txt (facing the host, pictures of its copy). Checks
that both runs end normally, that the joiner's log names each of the
host's actions on its copy once and in order, the impact sound of the
host's shot among them (played on the joiner), that the copy's animator
entered the crouched, aiming, shooting and reloading entries in that order,
that neither device refused a record, and that the joiner's pictures show
the copy crouched and reloading otherwise than standing, none of
them one flat colour (aiming, the copy's arms move little: that picture is
for the eye). Bounded (300 s); both
processes are killed at the end.

usage: mp-actions-test.py VDL_GAME CONTENT_DIR"""
import os
import re
import sys
import tempfile

import driver_checks
import mp_match

BOUND_SECONDS = 300
# The joiner's log, in order: each action of the host's player on its copy.
ACTIONS = [r'^remote "Host" crouches$', r'^remote "Host" stands$', r'^remote "Host" aims$',
           r'^remote "Host" stops aiming$', r'^remote "Host" sound impact_stone$', r'^remote "Host" reloads$']
SHOTS = ['mp_copy_standing', 'mp_copy_crouched', 'mp_copy_aiming', 'mp_copy_reloading']
# Where the copy stands in the joiner's portrait pictures (x, y ranges):
# the corridor's far end, the landscape picture's middle, the name tag
# above it left out.
COPY_BOX = ((60, 200), (200, 280))
# Pixels of the box that must differ from the standing picture (the
# standing copy's breathing moves fewer than a hundred; the aiming copy's
# picture shows little more, its entry is checked in the log).
DIFFERENT_PIXELS = 200
# The entries the copy's animator enters, in order, as the joiner's log
# names them (the entity's name is a shared string, in the case first seen).
ANIMATIONS = ['crouched', 'aim', 'shoot', 'tp_reload']


def box_pixels(path):
    width, height, rgb = mp_match.read_ppm(path)
    (x0, x1), (y0, y1) = COPY_BOX
    return {(x, y): rgb[3 * (y * width + x):3 * (y * width + x) + 3] for y in range(y0, y1) for x in range(x0, x1)}


def flat(path):
    _, _, rgb = mp_match.read_ppm(path)
    return len({rgb[i:i + 3] for i in range(0, len(rgb), 3 * 97)}) < 2


def main(argv):
    game, content = (os.path.abspath(path) for path in argv[1:3])
    failures = []
    with tempfile.TemporaryDirectory() as work, \
            mp_match.Devices(game, content, work, ('host', 'join'), BOUND_SECONDS) as devices:
        host_script = mp_match.compose(
            'host', 'bluetooth', [('wait 120000 mp: player "Guest" at', mp_match.tail_lines('mp_host_actions.txt'))],
            work, 'host.txt')
        join_script = mp_match.compose(
            'join', 'bluetooth', [('wait state MultiplayerInGame', mp_match.tail_lines('mp_join_watch.txt'))], work,
            'join.txt')
        devices.start('host', host_script)
        devices.start('join', join_script)
        failures += devices.end()
        if failures:
            return driver_checks.report(failures, '')
        host, join = devices.mp('host'), devices.mp('join')
        failures += mp_match.lobby.sequence_failures('join', join, ACTIONS)
        remote = [line for line in join if line.startswith('remote "Host" ')]
        if len(remote) != len(ACTIONS):
            failures.append('join: not each action of the host once: %s' % remote)
        entered = re.findall(r'^animation host: (\S+) at tick \d+$', devices.log('join'), re.M | re.I)
        at = 0
        for name in ANIMATIONS:
            at = entered.index(name, at) + 1 if name in entered[at:] else -1
            if at < 0:
                failures.append('join: the copy does not enter %s after %s: %s' % (name, ANIMATIONS, entered))
                break
        refused = [line for line in host + join if line.startswith('refused ')]
        if refused:
            failures.append('a device refused a record of the other: %s' % refused)
        paths = {name: os.path.join(devices.folders['join'], name + '.ppm') for name in SHOTS}
        missing = [name for name, path in paths.items() if not os.path.exists(path)]
        if missing:
            failures.append('join: no pictures %s' % missing)
            return driver_checks.report(failures, '')
        failures += ['join: %s is one flat colour' % name for name, path in paths.items() if flat(path)]
        pixels = {name: box_pixels(path) for name, path in paths.items()}
        standing = pixels['mp_copy_standing']
        for name in ('mp_copy_reloading', 'mp_copy_crouched'):
            changed = sum(1 for at, value in pixels[name].items() if value != standing[at])
            if changed < DIFFERENT_PIXELS:
                failures.append('join: %s draws the copy as standing (%d pixels differ)' % (name, changed))
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 2)
