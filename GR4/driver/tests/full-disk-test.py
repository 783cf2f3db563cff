#!/usr/bin/env python3
"""The campaign's first two victories by touches on a write folder that
fills: a small tmpfs the test mounts in a mount namespace of its own (a user
namespace too when the test is not root), headless, seed 57, frame clock.

- The log would fill the folder (64 KiB and nothing else in it): the log
  stops short, leaving the saves their room, so both victories are saved
  (settings.dat decompiled by vdl-rescc: the village won, the convoy open,
  "max_level_played" 2); the exit names the stopped log and no lost
  settings.
- The folder is full (a ballast leaves 24 KiB, which the first save takes):
  the arena's victory cannot be saved. The player sees the failed save's
  message, "The game ran out of memory.", the failed save's system error,
  rising into the bottom of the main menu (its bright text pixels there,
  counted against the same picture of the first run, which has none); the
  exit names the settings file, the reason and what is lost before it names
  the log; settings.dat stays the whole one saved before the victory.

Exits 77 (skipped) when no mount namespace can be made here.

Usage: full-disk-test.py GAME RESCC CONTENT_DIR
"""
import os
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
INSIDE = '--inside-namespace'
FOLDER_BYTES = 64 * 1024
# What the ballast leaves free in the full folder.
FULL_FREE_BYTES = 24 * 1024
# The main menu 3.5 s after the arena's victory was left: the failed save's
# message stays up 10 s from the save, 2 s after the last change.
SHOT_MS = 13400
ARENA = ('0 play {fixtures}/mission_arena_touch.txt\n'
         '8800 wait state Victory 600\n'
         '9800 touch down 240 258 80\n'
         '9850 touch up 240 258 80\n'
         '9900 wait state MainMenu 120\n'
         '%d shot {shot}\n' % SHOT_MS)
VILLAGE = ('15900 play {fixtures}/mission_village_touch.txt\n'
           '76100 touch down 240 258 81\n'
           '76150 touch up 240 258 81\n'
           '76200 wait state MainMenu 120\n'
           '76300 quit\n')
# The bottom rows of the landscape picture the message rises into, and the
# brightness of its text.
BAND_ROWS = 40
BRIGHT = 230
MIN_MESSAGE_PIXELS = 30

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')


def bright_band_pixels(shot):
    """The bright pixels in the bottom rows of the landscape view of the
    phone's portrait picture (landscape row y, column x is the portrait
    picture's row x, column width - 1 - y)."""
    width, height, pixels = golden.read_ppm(shot)
    bright = 0
    for y in range(width - BAND_ROWS, width):
        for x in range(height):
            i = 3 * (x * width + (width - 1 - y))
            if min(pixels[i:i + 3]) > BRIGHT:
                bright += 1
    return bright


def run_on_tmpfs(game, content, folder, script_text, frames, ballast):
    """Mounts a tmpfs of FOLDER_BYTES on `folder`/w, puts `ballast` bytes in
    it, plays the script there; (exit code, output, log, decompiled
    a folder holding the run's settings.dat, copied out before the tmpfs is
    unmounted)."""
    write = os.path.join(folder, 'w')
    kept = os.path.join(folder, 'kept')
    os.makedirs(write)
    os.makedirs(kept)
    subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=%d' % FOLDER_BYTES, 'tmpfs', write], check=True)
    try:
        if ballast:
            with open(os.path.join(write, 'ballast'), 'wb') as out:
                out.write(bytes(ballast))
        script = os.path.join(folder, 'script.txt')
        with open(script, 'w') as out:
            out.write(script_text.format(fixtures=FIXTURES, shot=os.path.join(folder, 'menu.ppm')))
        code, output, log = driver_checks.play(game, content, script, write, frames)
        path = os.path.join(write, 'settings.dat')
        if os.path.exists(path):
            with open(path, 'rb') as source, open(os.path.join(kept, 'settings.dat'), 'wb') as out:
                out.write(source.read())
    finally:
        subprocess.run(['umount', write], check=False)
    return code, output, log, kept


def inside(game, rescc, content):
    failures = []
    with tempfile.TemporaryDirectory() as top:
        # 1. The log would fill the folder.
        first = os.path.join(top, 'log-fills')
        os.makedirs(first)
        code, output, log, kept = run_on_tmpfs(game, content, first, ARENA + VILLAGE, 6000, 0)
        if 'vdl: the log stops here to leave its folder\'s last' not in log:
            failures.append('the log did not stop short of filling the folder: %s' % log[-400:])
        if 'it was stopped to leave the last' not in output:
            failures.append('the exit does not say that the log was stopped: %s' % output[-600:])
        if 'settings could not be saved' in output or 'could not be saved' in log:
            failures.append('a save failed while the log kept its room: %s' % output[-600:])
        failures += driver_checks.settings_failures(rescc, kept, {'max_level_played': 2.0})
        room_shot = os.path.join(first, 'menu.ppm')
        # 2. The folder is full: the arena's victory is lost, and said so.
        second = os.path.join(top, 'full')
        os.makedirs(second)
        code2, output2, log2, kept2 = run_on_tmpfs(game, content, second, ARENA + '%d quit\n' % (SHOT_MS + 100),
                                                  1200, FOLDER_BYTES - FULL_FREE_BYTES)
        settings = os.path.join(kept2, 'settings.dat')
        lost = 'vdl-game: the settings could not be saved to %s/w/settings.dat: No space left on device; ' % second
        at = output2.find(lost)
        if at < 0 or 'are lost' not in output2[at:].split('\n')[0]:
            failures.append('the exit does not name the lost settings, the reason and what is lost: %s' % output2)
        elif 0 <= output2.find('vdl-game: the log') < at:
            failures.append('the exit names the log before the lost settings: %s' % output2)
        if code2 == 0:
            failures.append('the run that lost its settings exited 0')
        if not os.path.exists(settings):
            failures.append('settings.dat was not kept: %s' % output2)
        else:
            failures += driver_checks.settings_failures(rescc, kept2, {'max_level_played': 0.0})
        shots = [os.path.join(second, 'menu.ppm'), room_shot]
        if not all(os.path.exists(shot) for shot in shots):
            failures.append('the main menu was not shot in both runs: %s' % output2)
        else:
            full, room = (bright_band_pixels(shot) for shot in shots)
            print('bright pixels in the menu\'s bottom band: %d on the full folder, %d with room' % (full, room))
            if full < room + MIN_MESSAGE_PIXELS:
                failures.append('the failed save\'s message does not rise into the main menu\'s bottom band '
                                '(%d bright pixels, %d without it)' % (full, room))
        if failures:
            print(output + output2 + log2)
    return driver_checks.report(failures, '')


def main(game, rescc, content, *rest):
    game, rescc, content = (os.path.abspath(path) for path in (game, rescc, content))
    if rest == (INSIDE,):
        return inside(game, rescc, content)
    # A mount namespace of its own (and a user namespace when not root), so
    # that the tmpfs is the test's alone and needs no privilege.
    with tempfile.TemporaryDirectory() as spot:
        probe = subprocess.run(['unshare', '--user', '--map-root-user', '--mount', 'mount', '-t', 'tmpfs', 'tmpfs',
                                spot], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if probe.returncode != 0:
        print('SKIP: no mount namespace here (%s): the full folder is not made' % probe.stdout.decode().strip())
        return 77
    return subprocess.run(['unshare', '--user', '--map-root-user', '--mount', sys.executable, os.path.abspath(__file__),
                           game, rescc, content, INSIDE]).returncode


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3, 1)
