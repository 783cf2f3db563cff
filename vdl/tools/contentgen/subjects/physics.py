"""Physics resources: a crate, an icosahedron and a ground patch as physics
meshes, a rope and a cloth as particle systems. Records are packed as the
engine stores them (little-endian) and written as binary arrays."""
import math
import struct

SUBJECT = "physics"

NONE = 0xFFFF


def fnum(value):
    """A float in the text form: digits, a point, digits (no exponent)."""
    text = "%.7f" % value
    return "0.0000000" if text in ("-0.0000000",) else text


def hexbytes(data, size):
    return "[! %d %s ]" % (size, " ".join(data[i:i + size].hex() for i in range(0, len(data), size)) if data else "")


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def unit(v):
    n = math.sqrt(dot(v, v))
    return (v[0] / n, v[1] / n, v[2] / n)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def mesh_text(pos, tris, mtl, palette, eps=1e-6):
    pos = [tuple(f32(c) for c in p) for p in pos]
    edge_face = {}
    for f, t in enumerate(tris):
        for k in range(3):
            edge_face[(t[k], t[(k + 1) % 3])] = f
    normals, offsets = [], []
    for t in tris:
        n = unit(cross(sub(pos[t[1]], pos[t[0]]), sub(pos[t[2]], pos[t[0]])))
        normals.append(n)
        offsets.append(-dot(n, pos[t[0]]))
    first = [NONE] * len(pos)
    vclass = [0] * len(pos)
    faces = b""
    concave = False
    closed = True
    for f, t in enumerate(tris):
        nb, classes = [], []
        for k in range(3):
            g = edge_face.get((t[(k + 1) % 3], t[k]), NONE)
            nb.append(g)
            if g == NONE:
                cls = 4
                closed = False
            else:
                other = [v for v in tris[g] if v not in (t[k], t[(k + 1) % 3])][0]
                h = dot(normals[f], pos[other]) + offsets[f]
                cls = 0 if abs(h) <= eps else (1 if h < 0 else 2)
                concave |= cls == 2
            classes.append(cls)
            for v in (t[k], t[(k + 1) % 3]):
                vclass[v] |= cls
        for v in t:
            if first[v] == NONE:
                first[v] = f
        bits = classes[0] | classes[1] << 3 | classes[2] << 6 | (classes[0] | classes[1] | classes[2]) << 9
        faces += struct.pack("<3H3HHH4f", *t, *nb, bits, 0, *normals[f], offsets[f])
    verts = b"".join(struct.pack("<HH6f", first[i], vclass[i], *p, 0.0, 0.0, 0.0) for i, p in enumerate(pos))
    convex = not concave
    lo = tuple(min(p[i] for p in pos) for i in range(3))
    hi = tuple(max(p[i] for p in pos) for i in range(3))
    lines = ["{", "  .PhyMesh_Descriptor {",
             "    .version +3", "    .is_connected +1",
             "    .is_closed +%d" % closed, "    .is_convex +%d" % convex,
             "    .num_vertices %d" % len(pos), "    .num_faces %d" % len(tris),
             "    .vec_vertex_data " + hexbytes(verts, 28),
             "    .vec_face_data " + hexbytes(faces, 32),
             "    .vec_face_local_mtl " + hexbytes(bytes(mtl), 1),
             "    .material_palette [ %s ]" % " ".join(palette),
             "    .aabb_min " + hexbytes(struct.pack("<3f", *lo), 12),
             "    .aabb_max " + hexbytes(struct.pack("<3f", *hi), 12)]
    if closed:
        volume, com, inertia = mass_properties(pos, tris)
        lines += ["    .closed_specific {",
                  "      .volume " + fnum(volume if convex else 0.0),
                  "      .local_com " + hexbytes(struct.pack("<3f", *com), 12),
                  "      .normalized_local_inertia " + hexbytes(struct.pack("<9f", *inertia), 36),
                  "    }"]
        if convex:
            outer = max(math.sqrt(dot(sub(p, com), sub(p, com))) for p in pos)
            inner = min(-(dot(normals[f], com) + offsets[f]) for f in range(len(tris)))
            depth = [max(0.0, max(-(dot(normals[f], p) + offsets[f]) for p in pos)) for f in range(len(tris))]
            lines += ["    .convex_specific {",
                      "      .outer_radius_ccd " + fnum(outer),
                      "      .inner_radius_ccd " + fnum(inner),
                      "      .vec_face_depth " + hexbytes(struct.pack("<%df" % len(depth), *depth), 4),
                      "    }"]
    lines += ["  }", "}", ""]
    return "\n".join(lines)


def mass_properties(pos, tris):
    """Exact volume, centre and inertia about the origin (density 1) of a
    closed mesh, summed over the tetrahedra from the origin to each face."""
    volume = 0.0
    first = [0.0, 0.0, 0.0]
    cov = [[0.0] * 3 for _ in range(3)]
    for t in tris:
        a, b, c = (pos[i] for i in t)
        det = dot(a, cross(b, c))
        volume += det / 6.0
        for i in range(3):
            first[i] += det / 24.0 * (a[i] + b[i] + c[i])
            for j in range(3):
                cov[i][j] += det / 120.0 * (a[i] * a[j] + b[i] * b[j] + c[i] * c[j] + (a[i] + b[i] + c[i]) * (a[j] + b[j] + c[j]))
    com = tuple(x / volume for x in first)
    trace = cov[0][0] + cov[1][1] + cov[2][2]
    inertia = [(trace if i == j else 0.0) - cov[i][j] for i in range(3) for j in range(3)]
    return volume, com, inertia


def crate():
    pos = [(0.5 if i & 1 else -0.5, 0.5 if i & 2 else -0.5, 0.5 if i & 4 else -0.5) for i in range(8)]
    tris = []
    for q in [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]:
        tris += [(q[0], q[1], q[2]), (q[0], q[2], q[3])]
    return mesh_text(pos, tris, [0] * 12, ["phyMtl_Default"])


def icosahedron():
    t = (1.0 + math.sqrt(5.0)) / 2.0
    raw = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t),
           (0, -1, -t), (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    s = 1.0 / math.sqrt(1 + t * t)
    pos = [(x * s, y * s, z * s) for x, y, z in raw]
    tris = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
            (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11),
            (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    return mesh_text(pos, tris, [0] * 20, ["phyMtl_Default"])


def ground():
    """A 4 x 4 grid of quads (32 faces) with seeded heights; the centre four
    quads are walkable floor, the rim a wall material."""
    state = 12345

    def rnd():
        nonlocal state
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        return state / 0x7FFFFFFF

    n = 4
    pos = [(float(x), float(y), round(rnd() * 0.5, 3)) for y in range(n + 1) for x in range(n + 1)]
    tris, mtl = [], []
    for y in range(n):
        for x in range(n):
            a, b, c, d = y * (n + 1) + x, y * (n + 1) + x + 1, (y + 1) * (n + 1) + x, (y + 1) * (n + 1) + x + 1
            walk = 1 <= x <= 2 and 1 <= y <= 2
            tris += [(a, b, d), (a, d, c)]
            mtl += [0 if walk else 1] * 2
    return mesh_text(pos, tris, mtl, ["mtl_floor", "mtl_wall"])


def cps_text(pos, keys, edges, sets, radius, mass, topology, deformer=None):
    """Particles in internal order (depth ascending, ties in definition order),
    constraints ordered by level per set, weights from the depth ratios. The
    deformer block, when given as (bone prefix, branches, bones per branch),
    names one bone per particle."""
    count = len(pos)
    depth = [None] * count
    frontier = list(keys)
    for k in keys:
        depth[k] = 0
    adjacency = [[] for _ in range(count)]
    for a, b in edges:
        adjacency[a].append(b)
        adjacency[b].append(a)
    while frontier:
        nxt = []
        for p in frontier:
            for q in adjacency[p]:
                if depth[q] is None:
                    depth[q] = depth[p] + 1
                    nxt.append(q)
        frontier = nxt
    deepest = max(depth)
    ratio = [0.0 if deepest == 0 else d / deepest * 0.5 for d in depth]
    order = sorted(range(count), key=lambda e: (depth[e], e))
    e2i = [0] * count
    for i, e in enumerate(order):
        e2i[e] = i
    particles = b"".join(struct.pack("<ffif3f4f", 0.0 if depth[e] == 0 else 1.0, ratio[e], depth[e], radius,
                                     *pos[e], 0.0, 0.0, 0.0, 1.0) for e in order)
    set_texts = []
    for intensity, set_edges in sets:
        ranked = sorted(set_edges, key=lambda ab: min(depth[ab[0]], depth[ab[1]]))
        data = b""
        for a, b in ranked:
            total = ratio[a] + ratio[b]
            weight = 0.5 if total == 0.0 else ratio[a] / total
            length = math.sqrt(dot(sub(pos[a], pos[b]), sub(pos[a], pos[b])))
            data += struct.pack("<hhff", e2i[a], e2i[b], length, weight)
        set_texts.append("      { .intensity %s .vec_dc %s }" % (fnum(intensity), hexbytes(data, 12)))
    keys_count = len(keys)
    lines = ["{", "  .phyCPS_Descriptor {",
             "    .version +1", "    .numeric_profile +1",
             "    .num_particles +%d" % count, "    .num_kp +%d" % keys_count,
             "    .num_dp +%d" % (count - keys_count),
             "    .total_mass " + fnum(mass), "    .air_drag_coeff " + fnum(0.1),
             "    .rigidity " + fnum(0.9), "    .particle_radius " + fnum(radius),
             "    .vec_particle_data " + hexbytes(particles, 44),
             "    .map_particle_idx_e2i " + hexbytes(struct.pack("<%dh" % count, *e2i), 2),
             "    .topology_type +%d" % topology,
             "    .vec_dcs ["] + set_texts + ["    ]",
             "    .cr_iter +4", "    .cd_iter +1", "    .cd_method +1"]
    if deformer is not None:
        prefix, branches, per_branch = deformer
        lines += ["    .GD_Descriptor {", "      .topology_type +%d" % topology,
                  "      .num_bones +%d" % count,
                  "      .array_bone_id [ %s ]" % " ".join("%s%d" % (prefix, i) for i in range(count)),
                  "      .num_branches +%d" % branches, "      .num_bones_per_branch +%d" % per_branch, "    }"]
    lines += ["  }", "}", ""]
    return "\n".join(lines)


def rope():
    """A hanging rope: stretch and bend sets, one bone per particle."""
    pos = [(0.0, 0.0, -0.25 * i) for i in range(12)]
    stretch = [(i, i + 1) for i in range(11)]
    bend = [(i, i + 2) for i in range(10)]
    return cps_text(pos, [0], stretch, [(1.0, stretch), (0.5, bend)], 0.05, 1.2, 3, ("rope_b", 1, 12))


def cloth():
    """A 5 x 5 cloth hanging from its top corners below the root particle 0.
    Grid particle (column c, row r) is definition 1 + 5 c + r, so each of the
    deformer's five branches is a column from the top row down."""
    n = 5
    pos = [(0.0, 0.0, 0.0)] + [(0.25 * c, 0.0, -0.25 * r) for c in range(n) for r in range(n)]

    def g(c, r):
        return 1 + n * c + r
    structural = [(g(c, r), g(c + 1, r)) for r in range(n) for c in range(n - 1)]
    structural += [(g(c, r), g(c, r + 1)) for c in range(n) for r in range(n - 1)]
    shear = [(g(c, r), g(c + 1, r + 1)) for r in range(n - 1) for c in range(n - 1)]
    shear += [(g(c + 1, r), g(c, r + 1)) for r in range(n - 1) for c in range(n - 1)]
    bend = [(g(c, r), g(c + 2, r)) for r in range(n) for c in range(n - 2)]
    bend += [(g(c, r), g(c, r + 2)) for c in range(n) for r in range(n - 2)]
    return cps_text(pos, [0, g(0, 0), g(n - 1, 0)], structural + shear,
                    [(1.0, structural), (0.5, shear), (0.3, bend)], 0.05, 2.0, 1, ("cloth_b", n, n))


def item_body(text, indent):
    """The lines inside the single item of a resource text (its outer braces
    and the item's own braces dropped), re-indented."""
    lines = text.strip().split("\n")[2:-2]
    return [" " * indent + line[4:] for line in lines]


COLLISION = ["collision_class 1", "collision_filter 4294967295", "intersection_class 1",
             "intersection_filter 4294967295", "intersection_response 0"]


def fields(indent, pairs):
    return [" " * indent + "." + p for p in pairs]


def posquat(p, q=(0.0, 0.0, 0.0, 1.0)):
    return "[ " + " ".join(fnum(v) for v in list(p) + list(q)) + " ]"


def vec(v):
    return "[ " + " ".join(fnum(x) for x in v) + " ]"


def rigid_lines(indent, pos, shape_lines, extra):
    pad = " " * indent
    lines = [pad + ".phyRigid_Descriptor {"]
    lines += fields(indent + 2, ["pos " + vec(pos), "rot [ 0.0000000 0.0000000 0.0000000 1.0000000 ]",
                                 "can_freeze +1", "requires_ccd +0"] + extra + COLLISION)
    lines += [pad + "  .shape {"] + [pad + "    " + l for l in shape_lines] + [pad + "  }", pad + "}"]
    return lines


def scene():
    """A group resource: the ground patch at the root, then a static box, a
    rigid system of a box, a sphere and a capsule, a loose crate body, the
    rope and the cloth, each a child node."""
    ground_mesh = ["  .mesh {", "    .phyMesh_Descriptor {"] + item_body(ground(), 6) + ["    }", "  }"]
    crate_mesh = [".mesh {", "  .phyMesh_Descriptor {"] + item_body(crate(), 4) + ["  }", "}"]
    lines = ["{", "  .Scene {", "    .phy {", "      .phyGeom_Descriptor {"]
    lines += fields(8, ["pos [ 0.0000000 0.0000000 0.0000000 ]", "rot [ 0.0000000 0.0000000 0.0000000 1.0000000 ]",
                        "is_static +1", "is_boundary +1", "is_disabled +0"] + COLLISION)
    lines += ["        .shape {"] + ["      " + l for l in ground_mesh] + ["        }", "      }", "    }"]
    lines += ["    .Childs {"]
    # A static box beside the patch.
    lines += ["      .static_box {", "        .phy {", "          .phyGeom_Descriptor {"]
    lines += fields(12, ["pos [ 5.0000000 0.0000000 0.5000000 ]", "rot [ 0.0000000 0.0000000 0.0000000 1.0000000 ]",
                         "is_static +1", "is_boundary +0", "is_disabled +0"] + COLLISION)
    lines += ["            .shape {", "              .box {", "                .half_sizes [ 0.5000000 0.5000000 0.5000000 ]",
              "                .posquat_s2p " + posquat((0, 0, 0)), "              }", "            }",
              "          }", "        }", "      }"]
    # A rigid system of three bodies.
    bodies = [("stack_box", (1.5, 1.5, 1.0), [".box {", "  .half_sizes [ 0.2500000 0.2500000 0.2500000 ]",
                                              "  .posquat_s2p " + posquat((0, 0, 0)), "}"], ["mass 2.0000000"]),
              ("stack_sphere", (1.5, 1.5, 2.0), [".sphere {", "  .radius 0.2500000",
                                                 "  .posquat_s2p " + posquat((0, 0, 0)), "}"], ["density 500.0000000"]),
              ("stack_capsule", (1.5, 1.5, 3.0), [".capsule {", "  .radius 0.1500000", "  .height 0.5000000",
                                                  "  .posquat_s2p " + posquat((0, 0, 0)), "}"],
               ["mass 1.0000000", "local_inertia [ 0.0500000 0.0200000 0.0500000 ]"])]
    lines += ["      .stack {", "        .phy {", "          .phyCRS_Descriptor {", "            .array_rigids ["]
    for name, pos, shape, extra in bodies:
        lines += ["              {", '                .name "%s"' % name]
        lines += rigid_lines(16, pos, shape, extra)
        lines += ["              }"]
    lines += ["            ]"]
    # One solve per contact and iteration with one shock pass: stacks stand
    # steadier and step faster than with the system's defaults (3 and none).
    lines += fields(12, ["requires_ccd +0", "fixed_dt 0.0156250", "vel_iter +10", "vel_subiter +1", "shock_iter +1",
                         "pos_iter +1", "linear_drag 0.0100000", "angular_drag 0.0100000", "restitution 0.2000000",
                         "dynamic_friction 0.5000000", "static_friction 0.2000000", "priority +1"] + COLLISION)
    lines += ["          }", "        }", "      }"]
    # A loose crate: a body of the world's first rigid system.
    lines += ["      .crate {", "        .phy {"]
    lines += rigid_lines(10, (2.5, 2.5, 1.5), crate_mesh, ["mass 5.0000000"])
    lines += ["        }", "      }"]
    for name, text in (("rope", rope()), ("cloth", cloth())):
        lines += ["      .%s {" % name, "        .phy {", "          .phyCPS_Descriptor {"]
        lines += item_body(text, 12) + fields(12, COLLISION)
        lines += ["          }", "        }", "      }"]
    lines += ["    }", "  }", "}", ""]
    return "\n".join(lines)


def bound_scene():
    """A scene object's physics description: a loose crate body, a movable
    sensor box and the rope, with the crate and the sensor named in
    "phy2gfx_bindings" so that they drive (or follow) the object's frames of
    the same names."""
    lines = ["{", "  .Scene {", "    .Childs {"]
    lines += ["      .crate {", "        .phy {"]
    lines += rigid_lines(10, (0.0, 0.0, 2.0), [".box {", "  .half_sizes [ 0.2500000 0.2500000 0.2500000 ]",
                                               "  .posquat_s2p " + posquat((0, 0, 0)), "}"], ["mass 1.0000000"])
    lines += ["        }", "      }"]
    lines += ["      .sensor {", "        .phy {", "          .phyGeom_Descriptor {"]
    lines += fields(12, ["pos [ 3.0000000 0.0000000 0.0000000 ]", "rot [ 0.0000000 0.0000000 0.0000000 1.0000000 ]",
                         "is_static +0", "is_boundary +0", "is_disabled +0"] + COLLISION)
    lines += ["            .shape {", "              .box {", "                .half_sizes [ 0.5000000 0.5000000 0.5000000 ]",
              "                .posquat_s2p " + posquat((0, 0, 0)), "              }", "            }",
              "          }", "        }", "      }"]
    lines += ["      .rope {", "        .phy {", "          .phyCPS_Descriptor {"]
    lines += item_body(rope(), 12) + fields(12, COLLISION)
    lines += ["          }", "        }", "      }"]
    lines += ["    }", "    .phy2gfx_bindings {", "      .crate +0", "      .sensor +0", "    }", "  }", "}", ""]
    return "\n".join(lines)


def generate():
    return {
        "iphone/phy/crate.txt": crate(),
        "iphone/phy/icosahedron.txt": icosahedron(),
        "iphone/phy/ground.txt": ground(),
        "iphone/phy/rope.txt": rope(),
        "iphone/phy/cloth.txt": cloth(),
        "iphone/phy/scene.txt": scene(),
        "iphone/phy/bindings.txt": bound_scene(),
    }
