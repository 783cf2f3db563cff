#!/usr/bin/env python3
"""The front end's tour on one device profile (fixtures/tour_<profile>.txt):
the driver visits every screen the main menu reaches, in order, and works
their controls; "settings.dat", decompiled by vdl-rescc, holds what the
controls chose (the sound muted, the difficulty Hard, usage sharing off, the
language back to English, and the music volume the same drag of the bar's
thumb gives on every profile: about a quarter, to within 0.5). Each choice
of a language is applied and saved at once: the log names French, then
English, and "user_language_selected" holds "en". Each shot
is held against its golden (fixtures/tour/<profile>/<shot>.png, the
shot averaged over 4 x 4 pixel blocks: within 12 on 97 % of the blocks,
so a moved, missing or recoloured control fails while the rasteriser's
last bits do not). No shot may show the engine's test scene: its clear
colour over a large part of the picture, its moving yellow square, or its
rainbow cube's magenta faces; a run of the test driver (TEST_GAME) with
--test-scene proves the check sees them. --update writes the goldens from the
run (look at them first).

Usage: tour-test.py GAME RESCC CONTENT_DIR PROFILE TEST_GAME [--update]
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
STATES = ['start', 'mainmenu', 'levels', 'mainmenu', 'scores', 'mainmenu', 'stats', 'mainmenu', 'about',
          'aboutgame', 'about', 'help', 'about', 'sharing', 'about', 'aboutcredits', 'about', 'mainmenu', 'credits',
          'mainmenu', 'optionspopup',
          'mainmenu', 'multiplayermode', 'mainmenu', 'onlineconnectionerror', 'mainmenu',
          'briefing', 'loading']
# What the tour's controls leave in the settings; the volume: the bar's
# thumb dragged to x 270 of the 480 x 320 screen (576 of the iPad's), where
# the bar's formula gives 56 / 220 of its travel (121 / 472 on the iPad).
SETTINGS = {'mute_sound': 1.0, 'difficulty': 2.0, 'usage_sharing_disabled': 1.0, 'language': 0.5}
VOLUME = 100.0 * 56 / 220
VOLUME_TOLERANCE = 0.5
BLOCK = 4
TOLERANCE = 12
SHARE = 0.97
# The test scene's clear colour (CDemoScene) and its square's yellow.
TEST_CLEAR = (51, 102, 204)
TEST_SQUARE = (255, 204, 0)

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')


def landscape(path):
    """(width, height, rows of RGB tuples) of a shot turned to landscape."""
    width, height, pixels = golden.read_ppm(path)
    if height > width:
        return height, width, [[tuple(pixels[3 * (x * width + width - 1 - y):3 * (x * width + width - 1 - y) + 3])
                                for x in range(height)] for y in range(width)]
    return width, height, [[tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
                           for y in range(height)]


def blocks(width, height, rows):
    out = []
    for by in range(height // BLOCK):
        line = []
        for bx in range(width // BLOCK):
            total = [0, 0, 0]
            for y in range(by * BLOCK, by * BLOCK + BLOCK):
                for x in range(bx * BLOCK, bx * BLOCK + BLOCK):
                    for k in range(3):
                        total[k] += rows[y][x][k]
            line.append(tuple(v // (BLOCK * BLOCK) for v in total))
        out.append(line)
    return out


def write_png(path, rows):
    raw = b''.join(b'\0' + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    header = struct.pack('>IIBBBBB', len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
                chunk(b'IEND', b''))


def read_png(path):
    """Rows of RGB tuples of an 8-bit RGB PNG written by write_png (filter 0)."""
    with open(path, 'rb') as f:
        data = f.read()
    pos, idat, width, height = 8, b'', 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height = struct.unpack('>II', body[:8])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    return [[tuple(raw[y * stride + 1 + 3 * x:y * stride + 4 + 3 * x]) for x in range(width)] for y in range(height)]


def test_scene_shown(width, height, rows):
    """Why the picture shows the test scene, or None."""
    near = lambda p, c, d: all(abs(p[k] - c[k]) <= d for k in range(3))
    clear = sum(1 for row in rows for p in row if near(p, TEST_CLEAR, 6))
    if clear > width * height // 50:
        return 'the test scene\'s clear colour covers %d pixels' % clear
    magenta = sum(1 for row in rows for p in row if p[0] > 150 and p[2] > 150 and p[1] < 90)
    if magenta > width * height // 200:
        return 'the test cube\'s magenta covers %d pixels' % magenta
    side = max(8, width // 60)
    for y in range(0, height - side, side // 2):
        for x in range(0, width - side, side // 2):
            if all(near(rows[y + j][x + i], TEST_SQUARE, 3) for j in range(0, side, 2) for i in range(0, side, 2)):
                return 'the test scene\'s yellow square stands at (%d, %d)' % (x, y)
    return None


def run_driver(game, content, profile, work, extra):
    device = 'tablet' if profile == 'ipad' else profile
    if profile == 'ipad':
        with open(os.path.join(work, 'vdl_settings.txt'), 'w') as f:
            f.write('[bundle]\niPad = true\n')
    return subprocess.run([game, '--device', device, '--content', content, '--write', work] + extra, cwd=work,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)


def main(argv):
    game, rescc, content, profile, test_game = argv[1:6]
    update = '--update' in argv[6:]
    script = os.path.join(FIXTURES, 'tour_%s.txt' % profile)
    goldens = os.path.join(FIXTURES, 'tour', profile)
    shots = [line.split()[2][:-4] for line in open(script) if len(line.split()) == 3 and line.split()[1] == 'shot']
    failures = []
    with tempfile.TemporaryDirectory() as work:
        run = run_driver(game, content, profile, work, ['--frames', '6000', '--input', script])
        with open(os.path.join(work, 'vdl_log.txt'), errors='replace') as f:
            log = f.read()
        if run.returncode != 0 or '%d screenshots written' % len(shots) not in run.stdout.decode(errors='replace'):
            print(run.stdout.decode(errors='replace'))
            print('FAIL: vdl-game exited with %d' % run.returncode)
            return 1
        states = driver_checks.logged_states(log)
        if states != STATES:
            failures.append('states %s, expected %s' % (states, STATES))
        decompiled = driver_checks.decompile_settings(rescc, work)
        text = decompiled[0]
        failures += driver_checks.settings_failures(rescc, work, SETTINGS, decompiled)
        chosen = re.findall(r'^GR4: language (\S+) chosen$', log, re.M)
        if chosen != ['fr', 'en']:
            failures.append('the languages chosen in the options are %s, not French then English' % chosen)
        stored = re.search(r'\.user_language_selected "([^"]*)"', text)
        if not stored or stored.group(1) != 'en':
            failures.append('settings.dat keeps the language chosen as %s, not "en"' %
                            (stored.group(1) if stored else 'nothing'))
        volume = re.search(r'\.music_volume (-?[\d.]+)', text)
        if not volume or abs(float(volume.group(1)) - VOLUME) > VOLUME_TOLERANCE:
            failures.append('the volume bar\'s drag left music_volume %s, expected %.1f +- %.1f' %
                            (volume.group(1) if volume else 'unset', VOLUME, VOLUME_TOLERANCE))
        os.makedirs(goldens, exist_ok=True)
        for name in shots:
            width, height, rows = landscape(os.path.join(work, name + '.ppm'))
            if len(set(p for row in rows[::7] for p in row[::7])) < 8:
                failures.append('%s: the picture is flat' % name)
            why = test_scene_shown(width, height, rows)
            if why:
                failures.append('%s: %s' % (name, why))
            got = blocks(width, height, rows)
            path = os.path.join(goldens, name + '.png')
            if update:
                write_png(path, got)
                continue
            if not os.path.exists(path):
                failures.append('%s: no golden %s' % (name, path))
                continue
            want = read_png(path)
            if len(want) != len(got) or len(want[0]) != len(got[0]):
                failures.append('%s: %d x %d blocks, the golden has %d x %d'
                                % (name, len(got[0]), len(got), len(want[0]), len(want)))
                continue
            total = len(got) * len(got[0])
            close = sum(1 for a, b in zip(got, want) for p, q in zip(a, b)
                        if max(abs(p[k] - q[k]) for k in range(3)) <= TOLERANCE)
            if close < SHARE * total:
                failures.append('%s: %d of %d blocks match the golden' % (name, close, total))
    # The check sees the test scene where it stands under the menu.
    with tempfile.TemporaryDirectory() as work:
        shot = os.path.join(work, 'test_scene.ppm')
        run_driver(test_game, content, profile, work, ['--test-scene', '--frames', '241', '--screenshot', shot,
                                                  '--screenshot-frame', '240'])
        if not os.path.exists(shot) or test_scene_shown(*landscape(shot)) is None:
            failures.append('the test scene under the main menu was not recognised')
    for failure in failures:
        print('FAIL: ' + failure)
    if failures:
        return 1
    print('1 passed, 0 failed')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
