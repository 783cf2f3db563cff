#!/usr/bin/env python3
"""Writes the seed corpus of PhyCollisionFuzz in its input layout (flags,
counts, float vertices, u8 corners, query floats): a cube, a 3 x 3 height
patch and a spike, built with the standard library only."""
import os
import struct
import sys


def sample(flags, pos, tris, queries):
    out = struct.pack('<BBB', flags, len(pos), len(tris))
    for p in pos:
        out += struct.pack('<3f', *p)
    for t in tris:
        out += struct.pack('<3B', *t)
    out += struct.pack('<%df' % len(queries), *queries)
    return out


def main(folder):
    os.makedirs(folder, exist_ok=True)
    cube = [((i & 1) - 0.5, ((i >> 1) & 1) - 0.5, ((i >> 2) & 1) - 0.5) for i in range(8)]
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    cube_tris = [t for q in quads for t in ((q[0], q[1], q[2]), (q[0], q[2], q[3]))]
    patch = [(float(x), float(y), 0.1 * ((x * 7 + y * 3) % 4)) for y in range(4) for x in range(4)]
    patch_tris = []
    for y in range(3):
        for x in range(3):
            a, b, c, d = y * 4 + x, y * 4 + x + 1, (y + 1) * 4 + x, (y + 1) * 4 + x + 1
            patch_tris += [(a, b, d), (a, d, c)]
    spike = [(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0), (0, 0, 20)]
    spike_tris = [(0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)]
    queries = [0.87, 0.5, 1.0, 0.5, 0.3, 1.0, 0.5, 0, 0, 0, 1, 0.4, 0.6, 0.3, 1.2, 1.3, 5, 0.2, -0.1, -1, 3, 0.5]
    seeds = {
        'cube': sample(3, cube, cube_tris, [0.87, 0.5, 1.0] + queries[3:]),
        'patch': sample(4, patch, patch_tris, [4.0, 2.0, 0.0] + queries[3:]),
        'spike': sample(6, spike, spike_tris, [20.0, 1.0, 0.0] + queries[3:]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus', 'PhyCollisionFuzz'))
