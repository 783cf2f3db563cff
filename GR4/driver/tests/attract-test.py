#!/usr/bin/env python3
"""The main job's attract run (scripts/attract.sh, what scripts/run-game.sh
runs once it has built the driver): the demo mission from the title to its
victory by touches alone, headless, seed 57, frame clock. Its summary names
the states passed in the order a player meets them, the four objectives
completed with their English texts, the victory, the frames run with the
median and 99th percentile frame times, and the four pictures. Each picture
is a PNG that decodes (checked against its own CRCs and zlib stream here,
without libpng), 480 x 320 as the device is held, not one flat colour, and
no two are the same picture.

Usage: attract-test.py GAME CONTENT_DIR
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
ATTRACT = os.path.join(HERE, '..', '..', '..', 'scripts', 'attract.sh')
STATES = 'title > main menu > briefing > loading > in game > intro paused > in game > victory'
OBJECTIVES = ['Reach the gate in the middle of the arena', 'Take out the enemy soldier',
              'Take out the two soldiers behind the wall', 'Reach the exit by the north wall']
PICTURES = ['title', 'menu', 'fight', 'victory']
SIZE = (480, 320)
# A picture of fewer colours than this is as good as flat.
MIN_COLOURS = 50


def decode_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB, non-interlaced PNG."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('no PNG signature')
    at, header, packed = 8, None, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack('>I', data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) & 0xffffffff != crc:
            raise ValueError('chunk %s: bad CRC' % kind)
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            packed += body
        elif kind == b'IEND':
            break
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 2, 0):
        raise ValueError('not 8-bit RGB without interlace: %s' % (header,))
    raw = zlib.decompress(packed)
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 3] if x >= 3 else 0
            up = previous[x]
            corner = previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
            elif kind != 0:
                raise ValueError('row %d: filter %d' % (y, kind))
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def main(game, content):
    failures = []
    with tempfile.TemporaryDirectory() as top:
        work = os.path.join(top, 'attract')
        done = subprocess.run(['bash', ATTRACT, game, content, work], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=600)
        summary = done.stdout.decode(errors='replace')
        if done.returncode != 0:
            return driver_checks.report(['attract.sh exited with %d' % done.returncode], summary)
        if 'states:     %s\n' % STATES not in summary:
            failures.append('the summary does not name the states %s' % STATES)
        completed = re.findall(r'^    frame \d+: (.*)$', summary, re.M)
        if completed != OBJECTIVES:
            failures.append('the summary names the objectives %s, expected %s' % (completed, OBJECTIVES))
        if 'outcome:    victory' not in summary:
            failures.append('the summary does not tell the victory')
        if not re.search(r'frames:     1404; frame time median [0-9.]+ ms, 99th percentile [0-9.]+ ms', summary):
            failures.append('the summary does not give the frames with the median and 99th percentile frame time')
        seen = {}
        for name in PICTURES:
            path = os.path.join(work, name + '.png')
            if '    %s\n' % path not in summary or not os.path.exists(path):
                failures.append('the %s picture %s is not written and named' % (name, path))
                continue
            try:
                width, height, rows = decode_png(path)
            except (ValueError, zlib.error, struct.error, TypeError) as e:
                failures.append('%s does not decode: %s' % (path, e))
                continue
            colours = {row[x:x + 3] for row in rows for x in range(0, len(row), 3)}
            if (width, height) != SIZE or len(colours) < MIN_COLOURS:
                failures.append('%s is %d x %d of %d colours, expected %d x %d of at least %d' %
                                (path, width, height, len(colours), SIZE[0], SIZE[1], MIN_COLOURS))
            seen[name] = b''.join(rows)
        pictures = list(seen.values())
        if len(set(pictures)) != len(pictures):
            failures.append('two of the pictures are the same')
    return driver_checks.report(failures, summary)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
