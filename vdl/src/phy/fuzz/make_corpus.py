#!/usr/bin/env python3
"""Writes the seed corpora of PhyMeshFuzz (a cube, an open quad, a damaged cube),
PhyCPSFuzz (a rope, a rope with a bad constraint, an empty system, a rope with
bones and a cloth that a world accepts) and
PhyGfxMeshFuzz (a tetrahedron, subdivided, with a bad index, with 16-bit
indices) in the targets' input layouts, built with the standard library only."""
import os
import struct
import sys

CUBE_QUADS = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]


def mesh(pos, tris, flags, palette=1, mtl=None):
    edge = {}
    for f, t in enumerate(tris):
        for k in range(3):
            edge[(t[k], t[(k + 1) % 3])] = f
    first = [0xFFFF] * len(pos)
    faces = b''
    for f, t in enumerate(tris):
        for v in t:
            if v < len(pos) and first[v] == 0xFFFF:
                first[v] = f
        nb = [edge.get((t[(k + 1) % 3], t[k]), 0xFFFF) for k in range(3)]
        a, b, c = (pos[min(i, len(pos) - 1)] for i in t)
        u = [b[i] - a[i] for i in range(3)]
        w = [c[i] - a[i] for i in range(3)]
        n = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]]
        ln = sum(x * x for x in n) ** 0.5
        n = [x / ln for x in n]
        d = -sum(n[i] * a[i] for i in range(3))
        faces += struct.pack('<6HHH4f', *t, *nb, 0, 0, *n, d)
    verts = b''.join(struct.pack('<HH6f', first[i], 0, *p, 0, 0, 0) for i, p in enumerate(pos))
    mtl = bytes(mtl if mtl is not None else [0] * len(tris))
    head = struct.pack('<BHHBHH', flags, len(pos), len(tris), palette, len(pos), len(tris))
    return head + verts + faces + mtl


def cps_seeds():
    def particle(depth):
        return struct.pack('<ffif3f4f', 0.0 if depth == 0 else 1.0, depth * 0.25, depth, 0.1, 0, 0, -0.5 * depth,
                           0, 0, 0, 1)
    rope = struct.pack('<BhhhBBBBH', 1, 3, 1, 2, 1, 3, 2, 2, 3)
    rope += b''.join(particle(i) for i in range(3))
    rope += struct.pack('<3h', 0, 1, 2)
    rope += struct.pack('<B', 2) + struct.pack('<hhff', 0, 1, 0.5, 0.0) + struct.pack('<hhff', 1, 2, 0.5, 0.5)
    bad = bytearray(rope)
    bad[-10] = 9  # the second constraint's second particle
    # Accepted by the world: a rope of two sets and three bones, and a
    # five-particle cloth of three sets whose one row of two bones fits.
    bones = struct.pack('<BhhhBBBBH', 1, 3, 1, 2, 2, 3, 3, 3, 3)
    bones += b''.join(particle(i) for i in range(3))
    bones += struct.pack('<3h', 0, 1, 2)
    bones += struct.pack('<B', 2) + struct.pack('<hhff', 0, 1, 0.5, 0.0) + struct.pack('<hhff', 1, 2, 0.5, 0.5)
    bones += struct.pack('<B', 0) + struct.pack('<8B', 3, 1, 200, 2, 3, 1, 0, 2)
    cloth = struct.pack('<BhhhBBBBH', 1, 5, 1, 4, 3, 1, 5, 5, 5)
    cloth += b''.join(particle(min(i, 2)) for i in range(5))
    cloth += struct.pack('<5h', 0, 1, 2, 3, 4)
    links = [(0, 1), (1, 2), (0, 3), (3, 4)]
    cloth += struct.pack('<B', len(links)) + b''.join(struct.pack('<hhff', a, b, 0.5, 0.5) for a, b in links)
    cloth += struct.pack('<B', 1) + struct.pack('<hhff', 1, 3, 0.7, 0.5)
    cloth += struct.pack('<B', 1) + struct.pack('<hhff', 2, 4, 0.9, 0.5)
    cloth += struct.pack('<6B', 4, 0, 50, 1, 1, 3)
    return {'rope': rope, 'badconstraint': bytes(bad), 'ropebones': bones, 'cloth': cloth,
            'empty': struct.pack('<BhhhBBBBH', 3, 0, 0, 0, 0, 0, 0, 0, 0)}


def gfx_seeds():
    pos = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]
    tris = [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]

    def gfx(flags, index_size, indices):
        packed = {4: '<I', 2: '<H'}[index_size]
        head = struct.pack('<BBBHH', flags, 12, index_size, len(pos), len(indices))
        return head + b''.join(struct.pack('<3f', *p) for p in pos) + b''.join(struct.pack(packed, i) for i in indices)
    flat = [i for t in tris for i in t]
    return {'tetra': gfx(0, 4, flat), 'subdivided': gfx(4, 4, flat),
            'badindex': gfx(0, 4, flat[:-1] + [70000]), 'short': gfx(0, 2, flat)}


def write(out, seeds):
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


def main(root):
    write(os.path.join(root, 'PhyCPSFuzz'), cps_seeds())
    write(os.path.join(root, 'PhyGfxMeshFuzz'), gfx_seeds())
    out = os.path.join(root, 'PhyMeshFuzz')
    pos = [(0.5 if i & 1 else -0.5, 0.5 if i & 2 else -0.5, 0.5 if i & 4 else -0.5) for i in range(8)]
    tris = []
    for q in CUBE_QUADS:
        tris += [(q[0], q[1], q[2]), (q[0], q[2], q[3])]
    seeds = {
        'cube': mesh(pos, tris, 3, 2, [i % 2 for i in range(12)]),
        'quad': mesh([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], [(0, 1, 2), (0, 2, 3)], 4),
        'badindex': mesh(pos, tris[:11] + [(0, 1, 9)], 3),
    }
    write(out, seeds)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus'))
