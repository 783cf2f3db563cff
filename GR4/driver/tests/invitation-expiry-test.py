#!/usr/bin/env python3
"""A friend's invitation left alone on the main menu, through the driver,
headless, package, frame clock, seed 57, by touch alone: OK leaves the
title, the invitation arrives as a push notification at 3 s; its notice
slides in from the right edge (1 s) and shows (4 s), folds its box away
keeping its icon (15 s) and slides out (1 s), which drops the invitation.
The shots show no notice before the invitation, its box and icon once
shown, the icon alone once folded, and nothing once gone. A touch on the
icon's place after that accepts nothing: the log's states are the title's
and the main menu's alone, and the saved settings name the inviter the
expiry records, "Test user", not "Ada".

Usage: invitation-expiry-test.py GAME RESCC CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks
import mp_match

FRAMES = 1800
SHOTS = (('before', 2500), ('shown', 6000), ('folded', 12000), ('gone', 26000))
# Landscape boxes (left, top, right, bottom, inclusive): the icon, a blue
# disc; the part of the box below the menu's band, a dark opaque fill. The
# menu's backdrop is a moving scene, so each part is told by its colours,
# which the backdrop and the band over it have none of.
ICON = (440, 50, 479, 89)
BOX = (300, 64, 430, 88)
# A part is drawn when at least DRAWN of its pixels have its colour, and
# absent when at most ABSENT of them do.
DRAWN = 0.2
ABSENT = 0.02


def is_icon(c):
    return c[2] > 150 and c[2] > c[0] + 60


def is_box(c):
    return max(c) < 50


def script(work):
    lines = ['100 key down OK', '120 key up OK', '3000 invite 4321 Ada']
    lines += ['%d shot %s' % (at, os.path.join(work, name + '.ppm')) for name, at in SHOTS]
    lines += ['26200 touch down 472 56', '26250 touch up 472 56', '29000 quit']
    path = os.path.join(work, 'script.txt')
    with open(path, 'w') as f:
        f.write('\n'.join(sorted(lines, key=lambda line: int(line.split()[0]))) + '\n')
    return path


def share(shot, box, test):
    """The share of the box's pixels whose colour passes `test`."""
    left, top, right, bottom = box
    found = sum(bool(test(tuple(shot(x, y)))) for y in range(top, bottom + 1) for x in range(left, right + 1))
    return found / float((right - left + 1) * (bottom - top + 1))


def main(game, rescc, content):
    failures = []
    with tempfile.TemporaryDirectory() as work, driver_checks.refused_port() as refused:
        # Nothing the notice could open may leave the machine.
        with open(os.path.join(work, 'vdl_settings.txt'), 'w') as f:
            f.write(driver_checks.online_settings(refused))
        code, output, log = driver_checks.play(game, content, script(work), work, FRAMES)
        if code != 0:
            return driver_checks.report(['vdl-game exited with %d: %s' % (code, output[-2000:])], log)
        states = driver_checks.without_repeats(driver_checks.logged_states(log))
        if states != ['start', 'mainmenu']:
            failures.append('the states were %s: the touch after the notice had gone accepted it' % states)
        shots = {name: driver_checks.landscape(mp_match.read_ppm(os.path.join(work, name + '.ppm')))[2]
                 for name, _ in SHOTS}
        # (shot, part, drawn) of what each shot must show.
        expected = [('before', 'box', False), ('before', 'icon', False), ('shown', 'box', True),
                    ('shown', 'icon', True), ('folded', 'box', False), ('folded', 'icon', True),
                    ('gone', 'box', False), ('gone', 'icon', False)]
        parts = {'box': (BOX, is_box), 'icon': (ICON, is_icon)}
        for name, part, drawn in expected:
            found = share(shots[name], *parts[part])
            if drawn and found < DRAWN:
                failures.append('%s: the notice\'s %s is not drawn (%.0f %% of its pixels)' %
                                (name, part, 100 * found))
            if not drawn and found > ABSENT:
                failures.append('%s: the notice\'s %s is drawn (%.0f %% of its pixels)' %
                                (name, part, 100 * found))
        text, rescc_output = driver_checks.decompile_settings(rescc, work)
        # Settings keys are kept in lower case.
        inviter = re.search(r'\.invitername "([^"]*)"', text, re.I)
        if inviter is None or inviter.group(1) != 'Test user':
            failures.append('settings.dat names the inviter %s, not "Test user": %s%s' %
                            (inviter.group(1) if inviter else 'nowhere', rescc_output, text[-2000:]))
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
