"""What every level of the game is built from (no subject of its own; the
level subjects load it): numbers and vectors in the text form, the
surfaces' 8 x 8 texel pictures and their textures, box meshes cut into
textured cells of at most TILE metres, meshes of several boxes in place, the
textured shader (the texture times the first light's colour), scenery
objects on a surface, collision and logic files of boxes and polylines, the
ground's scene, flat physics floors, quaternions, and the level file with
its keys in the order the game's levels write them."""
import importlib.util
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def load(name):
    """The sibling module `name` (subjects/<name>.py), loaded afresh."""
    spec = importlib.util.spec_from_file_location("contentgen_levels_" + name, os.path.join(HERE, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


_meshes = load("graphics_objects")
_physics = load("physics")


def num(value):
    text = "%.8g" % value
    return text if ("." in text or "e" in text) else text + "."


def vec(*values):
    return "<" + " ".join(num(v) for v in values) + ">"


# A face of a box is cut into cells of at most TILE metres, each showing
# its whole texture once.
TILE = 2.0
TEXTURE_SIDE = 8


def _grain(x, y, seed):
    """A fixed pseudo-random value in [0, 1) for texel (x, y): the same
    picture on every run."""
    h = (x * 73856093) ^ (y * 19349663) ^ (seed * 83492791)
    h = (h ^ (h >> 13)) * 1274126177 & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def _mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def texels(kind):
    """TEXTURE_SIDE x TEXTURE_SIDE RGB texels (top row first) of a surface."""
    rows = []
    for y in range(TEXTURE_SIDE):
        row = []
        for x in range(TEXTURE_SIDE):
            if kind == "stone":  # four flagstones of two greys, dark grout on their top and left
                grout = x % 4 == 0 or y % 4 == 0
                rgb = (92, 88, 80) if grout else ((150, 146, 136) if (x // 4 + y // 4) % 2 else (128, 126, 120))
            elif kind == "brick":  # two courses of red bricks, offset by half a brick, light mortar
                course = y // 4
                mortar = y % 4 == 3 or (x + 2 * course) % 4 == 0
                rgb = (200, 192, 176) if mortar else ((168, 72, 52) if (x // 4 + course) % 2 else (150, 62, 46))
            elif kind == "ammo":  # olive boards, dark seams, a yellow band across the middle
                seam = x % 4 == 3
                band = 3 <= y <= 4
                rgb = (200, 170, 40) if band else ((40, 46, 24) if seam else
                                                   ((96, 108, 58) if (x // 4) % 2 else (84, 96, 50)))
            elif kind == "planks":  # four boards of two browns, dark seams
                seam = y % 2 == 1 and x % 8 == 7
                rgb = (70, 44, 24) if seam else ((176, 122, 70) if (y // 2) % 2 else (156, 104, 58))
            elif kind == "grass":  # tufts of two greens over dark earth
                g = _grain(x, y, 1)
                rgb = (58, 52, 30) if g < 0.15 else _mix((72, 104, 44), (104, 136, 60), g)
            elif kind == "sand":  # pale sand with darker grains
                g = _grain(x, y, 2)
                rgb = (150, 128, 88) if g < 0.2 else _mix((196, 176, 128), (214, 196, 150), g)
            elif kind == "road":  # packed dirt with two wheel ruts across it
                g = _grain(x, y, 3)
                rut = x in (1, 6)
                rgb = _mix((96, 80, 60), (110, 92, 70), g) if rut else _mix((138, 116, 84), (156, 134, 98), g)
            elif kind == "rock":  # grey cliff in broken layers
                g = _grain(x // 2, y, 4)
                crack = (x + 3 * (y // 3)) % 5 == 0
                rgb = (70, 68, 64) if crack else _mix((112, 108, 100), (140, 134, 124), g)
            elif kind == "concrete":  # slabs with a seam on their top and left, weathered
                seam = x == 0 or y == 0
                g = _grain(x, y, 5)
                rgb = (104, 104, 100) if seam else _mix((150, 150, 144), (170, 168, 160), g)
            elif kind == "metal":  # riveted dark steel plates
                rivet = (x, y) in ((1, 1), (6, 1), (1, 6), (6, 6))
                seam = x == 7 or y == 7
                rgb = (190, 190, 180) if rivet else ((40, 44, 46) if seam else ((86, 92, 96) if (x + y) % 2 else
                                                                              (78, 84, 88)))
            elif kind == "sandbag":  # rows of tan bags, dark where they meet
                row_of = y // 3
                edge = y % 3 == 2 or (x + 4 * (row_of % 2)) % 8 == 0
                rgb = (110, 96, 64) if edge else ((170, 150, 104) if row_of % 2 else (160, 140, 96))
            elif kind == "wood":  # dark vertical slats
                seam = x % 4 == 3
                g = _grain(x, y, 6)
                rgb = (52, 34, 20) if seam else _mix((110, 76, 44), (128, 90, 54), g)
            elif kind == "camo_net":  # olive and brown blotches
                g = _grain(x // 2, y // 2, 7)
                rgb = (88, 98, 56) if g < 0.4 else ((110, 92, 60) if g < 0.7 else (60, 70, 40))
            elif kind == "roof":  # red tiles in rows
                edge = y % 2 == 1
                rgb = (120, 44, 34) if edge else ((168, 70, 50) if (x + y // 2) % 4 < 2 else (150, 60, 44))
            elif kind == "plaster":  # pale wall, a little stained
                g = _grain(x, y, 8)
                rgb = _mix((200, 188, 164), (218, 208, 186), g) if g > 0.1 else (170, 156, 130)
            elif kind == "masonry":  # two courses of big grey ashlar blocks, offset by half a block
                course = y // 4
                joint = y % 4 == 3 or (x + 2 * course) % 4 == 0
                g = _grain(x // 4 + 2 * course, course, 10)
                rgb = (70, 72, 78) if joint else _mix((118, 120, 126), (146, 146, 150), g)
            elif kind == "snow":  # trodden snow, blue-grey hollows
                g = _grain(x, y, 9)
                rgb = (178, 188, 204) if g < 0.18 else _mix((226, 230, 236), (244, 246, 250), g)
            elif kind == "water":  # dark blue ripples
                rgb = (40, 70, 96) if (x + 2 * y) % 5 else (70, 104, 130)
            else:
                raise ValueError("no surface %r" % kind)
            row.append(rgb)
        rows.append(row)
    return rows


def far_texels(kind):
    """2 x 2 texels: the rounded averages of the surface's 4 x 4 quarters."""
    full = texels(kind)
    half = TEXTURE_SIDE // 2
    return [[tuple(int(round(sum(full[y][x][c] for y in range(r * half, r * half + half)
                                     for x in range(q * half, q * half + half)) / float(half * half)))
                   for c in range(3)) for q in range(2)] for r in range(2)]


def texture(rows):
    pixels = b"".join(bytes(rgb + (255,)) for row in rows for rgb in row)
    return _meshes.texture("R8G8B8A8", len(rows), [(4, pixels)], wrap="Repeat", filt="Nearest")


def cells(half):
    return max(1, int(math.ceil(2.0 * half / TILE - 1e-6)))


# The six faces of the unit box: (normal axis, sign, first and second in-face
# axes), both in-face axes running so that the face is counter-clockwise seen
# from outside.
FACES = ((0, 1, 1, 2), (0, -1, 2, 1), (1, 1, 2, 0), (1, -1, 0, 2), (2, 1, 0, 1), (2, -1, 1, 0))


def box_cells(half):
    """The cells of the unit box (corners at +-1) for a box of half extents
    `half`: per cell four corners (position, (u, v)), as drawn by the
    triangles (0, 1, 2) and (2, 1, 3)."""
    for axis, sign, a, b in FACES:
        na, nb = cells(half[a]), cells(half[b])
        for i in range(na):
            for j in range(nb):
                corners = []
                for di, dj in ((0, 0), (1, 0), (0, 1), (1, 1)):
                    p = [0.0, 0.0, 0.0]
                    p[axis] = float(sign)
                    p[a] = -1.0 + 2.0 * (i + di) / na
                    p[b] = -1.0 + 2.0 * (j + dj) / nb
                    corners.append((tuple(p), (float(di), float(1 - dj))))
                yield corners


def pieces_mesh(pieces):
    """Boxes (centre, half extents) in the mesh's own space, each cut as
    box_cells: positions and TexUV0, a subset per (name, boxes)."""
    vertices, faces, subsets = b"", [], []
    count = 0
    for name, parts in pieces:
        first_face, first_vertex = len(faces), count
        for centre, half in parts:
            for corners in box_cells(half):
                for p, uv in corners:
                    vertices += (struct.pack("<3f", *(centre[i] + half[i] * p[i] for i in range(3)))
                                 + struct.pack("<2f", *uv))
                faces += [count, count + 1, count + 2, count + 2, count + 1, count + 3]
                count += 4
        subsets.append((name, (first_face, len(faces)), (first_vertex, count), []))
    boxes = [box for _, parts in pieces for box in parts]
    low = [min(c[i] - h[i] for c, h in boxes) for i in range(3)]
    high = [max(c[i] + h[i] for c, h in boxes) for i in range(3)]
    middle = [(low[i] + high[i]) / 2.0 for i in range(3)]
    radius = math.sqrt(sum((high[i] - middle[i]) ** 2 for i in range(3)))
    extra = "\n    .Properties { .BV { .Min %s .Max %s .Sphere %s } }" % (vec(*low), vec(*high), vec(*(middle + [radius])))
    return _meshes.mesh("Float", 2 | 64, faces, vertices, 20, subsets, extra)


def box_mesh(half):
    """box_cells as a mesh: positions and TexUV0, one subset "all"."""
    vertices, faces = b"", []
    count = 0
    for corners in box_cells(half):
        for p, uv in corners:
            vertices += struct.pack("<3f", *p) + struct.pack("<2f", *uv)
        faces += [count, count + 1, count + 2, count + 2, count + 1, count + 3]
        count += 4
    extra = "\n    .Properties { .BV { .Min %s .Max %s .Sphere %s } }" % (
        vec(-1, -1, -1), vec(1, 1, 1), vec(0, 0, 0, math.sqrt(3.0)))
    return _meshes.mesh("Float", 2 | 64, faces, vertices, 20, [("all", (0, len(faces)), (0, count), [])], extra)


def textured_shader(comment="// The arena's textured surfaces: the texture times the first light's colour."):
    return "\n".join([
        comment,
        "{",
        "    .Programs { .Textured { .Samplers [ {",
        "        .Combiner {",
        "            .RGB   { .Operation Modulate .Src0 Texture .Src1 Constant }",
        "            .Alpha { .Operation Replace .Src0 Texture }",
        "        }",
        "        .Texture [ Diffuse 1 TexUV0 ]",
        "        .Constant [ LightColor0 1 [ 1.0 1.0 1.0 1.0 ] ]",
        "    } ] } }",
        "    .PixelModes { .Opaque { .ColorMask [ Red Green Blue Alpha ] } }",
        "    .Variations [ [ None [ Textured Opaque ] ] ]",
        "    .Passes { .DiffuseOpaque ( Return +0 ) .ReflectionOpaque ( Return +0 ) }",
        "}", ""])


def surface_visual(mesh, texture_file, shader):
    """A scenery object's visuals: `mesh` under `shader` with the texture."""
    return ('.Visuals { .body { .Mesh @"%s" .Materials { .all { .ShaderType @"%s" .ShaderParams { .Diffuse @"%s" } } } } }'
            % (mesh, shader, texture_file))


def box_properties(size):
    return ".Width %s .Length %s .Height %s" % (num(size[0]), num(size[1]), num(size[2]))


def key(name):
    """A dictionary key in the text form: quoted when it is no plain
    identifier (an effect area's name holds its effect in brackets)."""
    plain = name[:1].isalpha() or name[:1] == "_"
    plain = plain and all(c.isalnum() or c in "_:" for c in name)
    return name if plain else "'%s'" % name


def logic_boxes(header, nodes, shapes=()):
    """A collision and logic file: box primitives (name, bottom-face centre,
    full size, rotation), their frames, then the shapes' lines."""
    lines = [header, "{", "    .primitives {"]
    for name, _, size, _ in nodes:
        lines.append("        .%s { .type box .properties { %s } }" % (key(name), box_properties(size)))
    lines += ["    }", "    .staticframe {"]
    for name, position, _, rotation in nodes:
        lines.append("        .%s { .world { .position %s .rotation %s } }" % (key(name), vec(*position),
                                                                                 vec(*rotation)))
    lines.append("    }")
    if shapes:
        lines += ["    .shapes {"] + list(shapes) + ["    }"]
    lines += ["}", ""]
    return "\n".join(lines)


def polyline(name, points):
    """A shape of the collision file: a logic-map path through the points."""
    return "        .%s { .vertices [ %s ] }" % (name, " ".join(vec(*p) for p in points))


def ground_scene(header, floor):
    return "\n".join([
        header,
        "{", "    .Scene { .Childs { .floor { .visuals { .mesh0 { .mesh @\"%s\" } } } } }" % floor,
        "}", ""])


def floor_mesh(half_x, half_y, z=0.0):
    """The floor as two walkable triangles at height z (0 by default)."""
    pos = [(-half_x, -half_y, z), (half_x, -half_y, z), (-half_x, half_y, z), (half_x, half_y, z)]
    return _physics.mesh_text(pos, [(0, 1, 3), (0, 3, 2)], [0, 0], ["mtl_floor"])


def quat_rows(q):
    """The rotation matrix of the quaternion (x, y, z, w), by rows."""
    x, y, z, w = q
    return ((1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)),
            (2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)),
            (2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)))


def yaw_quat(degrees):
    """The rotation by `degrees` about z (an unturned entity faces -y)."""
    half = math.radians(degrees) / 2.0
    return (0.0, 0.0, round(math.sin(half), 9), round(math.cos(half), 9))


def in_frame(bottom, rotation, centre, half):
    """A box given in a frame (origin at `bottom`, turned by `rotation`,
    which turns axes onto axes) as a world box (centre, half extents)."""
    rows = quat_rows(rotation)
    world = tuple(round(bottom[r] + sum(rows[r][k] * centre[k] for k in range(3)), 6) for r in range(3))
    extents = tuple(round(sum(abs(rows[r][k]) * half[k] for k in range(3)), 6) for r in range(3))
    return world, extents


def sun_light(direction, colour):
    return "            .sun { .Type Light .Properties { .Direction %s .Color %s } }" % (vec(*direction), vec(*colour))


# ---------------------------------------------------------------- campaign levels

# The surfaces of the arena keep their textures there; the campaign's other
# surfaces are drawn by subject surfaces under levels/surfaces/.
ARENA_SURFACES = ("stone", "brick", "planks", "ammo")
CAMPAIGN_SURFACES = ("grass", "sand", "road", "rock", "concrete", "metal", "sandbag", "wood", "camo_net", "roof",
                     "plaster", "water", "snow", "masonry")
# The weapons' shader, the texture times the vertex colour: the campaign's
# scenery bakes each face's light into that colour.
SHADED = "weapons/GR4_weapon.bin"


def surface_texture(kind):
    """The packaged texture of a surface."""
    return ("levels/arena/%s.bin" if kind in ARENA_SURFACES else "levels/surfaces/%s.bin") % kind


def face_shades(sun_direction, sun_colour, ambient=0.45):
    """The colour of each face of FACES (as RGBA bytes) under the sun: the
    ambient share plus the direct light on the face, times the sun's colour."""
    length = math.sqrt(sum(c * c for c in sun_direction))
    towards = [-c / length for c in sun_direction]
    shades = []
    for axis, sign, _, _ in FACES:
        direct = max(0.0, sign * towards[axis])
        light = min(1.0, ambient + (1.0 - ambient) * direct)
        shades.append(tuple(int(round(255 * min(1.0, light * c))) for c in sun_colour) + (255,))
    return shades


def shaded_pieces_mesh(pieces, shades, tile=TILE):
    """Boxes (centre, half extents) where they stand, a subset per (name,
    boxes): positions, normals, the faces' shades and TexUV0, each face cut
    into cells of at most `tile` metres showing the texture once."""
    vertices, faces, subsets = [], [], []
    normal_of = [(float(sign) if axis == 0 else 0.0, float(sign) if axis == 1 else 0.0,
                  float(sign) if axis == 2 else 0.0) for axis, sign, _, _ in FACES]
    for name, parts in pieces:
        first_face, first_vertex = len(faces), len(vertices)
        for centre, half in parts:
            for face, (axis, sign, a, b) in enumerate(FACES):
                na = max(1, int(math.ceil(2.0 * half[a] / tile - 1e-6)))
                nb = max(1, int(math.ceil(2.0 * half[b] / tile - 1e-6)))
                for i in range(na):
                    for j in range(nb):
                        base = len(vertices)
                        for di, dj in ((0, 0), (1, 0), (0, 1), (1, 1)):
                            p = [0.0, 0.0, 0.0]
                            p[axis] = float(sign)
                            p[a] = -1.0 + 2.0 * (i + di) / na
                            p[b] = -1.0 + 2.0 * (j + dj) / nb
                            vertices.append(struct.pack("<3f", *(centre[k] + half[k] * p[k] for k in range(3)))
                                            + struct.pack("<3f", *normal_of[face]) + struct.pack("<4B", *shades[face])
                                            + struct.pack("<2f", float(di), float(1 - dj)))
                        faces += [base, base + 1, base + 2, base + 2, base + 1, base + 3]
        subsets.append((name, (first_face, len(faces)), (first_vertex, len(vertices)), []))
    if len(vertices) > 0xFFFF:
        raise ValueError("a mesh of %d vertices has more than 16-bit indices reach" % len(vertices))
    boxes = [box for _, parts in pieces for box in parts]
    low = [min(c[i] - h[i] for c, h in boxes) for i in range(3)]
    high = [max(c[i] + h[i] for c, h in boxes) for i in range(3)]
    middle = [(low[i] + high[i]) / 2.0 for i in range(3)]
    radius = math.sqrt(sum((high[i] - middle[i]) ** 2 for i in range(3)))
    extra = "\n    .Properties { .BV { .Min %s .Max %s .Sphere %s } }" % (vec(*low), vec(*high), vec(*(middle + [radius])))
    return _meshes.mesh("Float", 2 | 4 | 32 | 64, faces, b"".join(vertices), 36, subsets, extra)


class Level:
    """One level of the campaign, as its files: the scenery (static boxes
    drawn in groups, one mesh per group with a subset per surface, faces
    shaded under the level's sun), the level file (its physics boundary
    boxes, the placed entities), the collision and logic file (solid boxes
    that also block sight and paths, areas, paths), the ground file and
    its physics floor. `subject` names the generator in the files' first
    lines."""

    def __init__(self, name, subject, half_x, half_y, floor_surface, sun, fog, ambient=(0.6, 0.6, 0.65)):
        self.name = name
        self.subject = subject
        self.folder = "iphone/levels/%s/" % name
        self.packaged = "levels/%s/" % name
        self.half = (half_x, half_y)
        self.floor_surface = floor_surface
        self.sun = sun  # (direction, colour)
        self.fog = fog  # {"color", "start", "end", "density"}
        self.ambient = ambient
        self.shades = face_shades(sun[0], sun[1])
        self.groups = {}  # group name -> [(surface, centre, half)]
        self.boundary = []  # (name, centre, half): the level file's physics boxes
        self.solids = []  # (name, centre, half): collision-file boxes
        self.nodes = []  # (name, bottom, size, rotation): collision-file areas and entities
        self.paths = []  # (name, points)
        self.entities = []  # level-file entity lines

    def header(self, what):
        return "// Generated by vdl/tools/contentgen (subject %s): %s" % (self.subject, what)

    def file(self, stem):
        return self.packaged + stem + ".bin"

    def scenery(self, group, surface, centre, half):
        """A box drawn in `group`, solid to nothing."""
        self.groups.setdefault(group, []).append((surface, centre, half))

    def wall(self, name, group, surface, centre, half):
        """A box that bounds the level: drawn, and a physics box of the level file."""
        self.scenery(group, surface, centre, half)
        self.boundary.append((name, centre, half))

    def solid(self, name, group, surface, centre, half):
        """A box drawn and solid: a collision box of the collision file, which
        blocks bodies, shots and sight."""
        self.scenery(group, surface, centre, half)
        self.solids.append((name, centre, half))

    def area(self, name, bottom, size, rotation=(0.0, 0.0, 0.0, 1.0)):
        """A node of the collision file: its bottom-face centre and full size."""
        self.nodes.append((name, bottom, size, rotation))

    def path(self, name, points):
        self.paths.append((name, points))

    def place(self, template, name, position, rotation=None):
        line = "        { .template %s .name %s .position %s" % (template, name, vec(*position))
        if rotation is not None:
            line += " .rotation %s" % vec(*rotation)
        self.entities.append(line + " }")

    def scene(self):
        lines = [self.header("the scenery of %s." % self.name), "{", "    .Scene {", "        .Type Group",
                 "        .Childs {"]
        for group in sorted(self.groups):
            surfaces = sorted({surface for surface, _, _ in self.groups[group]})
            materials = " ".join('.%s { .ShaderType @"%s" .ShaderParams { .Diffuse @"%s" } }'
                                 % (surface, SHADED, surface_texture(surface)) for surface in surfaces)
            lines.append('            .%s { .Type Object .Properties { .Position %s } .Visuals { .body { .Mesh @"%s"'
                         ' .Materials { %s } } } }' % (group, vec(0, 0, 0), self.file(group + "_mesh"), materials))
        lines += [sun_light(*self.sun), "        }", "    }", "}", ""]
        return "\n".join(lines)

    def group_mesh(self, group):
        boxes = self.groups[group]
        pieces = [(surface, [(c, h) for s, c, h in boxes if s == surface])
                  for surface in sorted({surface for surface, _, _ in boxes})]
        return shaded_pieces_mesh(pieces, self.shades)

    def collision(self):
        nodes = [(name, (c[0], c[1], c[2] - h[2]), tuple(2.0 * v for v in h), (0.0, 0.0, 0.0, 1.0))
                 for name, c, h in self.solids]
        return logic_boxes(self.header("the collision and logic nodes of %s." % self.name), nodes + self.nodes,
                           [polyline(name, points) for name, points in self.paths])

    def level(self, keys_before, keys_after):
        """The level file: the scene, fog, ambient colour and view distance,
        `keys_before` (lines), the physics boundary, the collision, ground
        and placed entities, then `keys_after` (lines)."""
        fog = self.fog
        lines = [self.header(self.name + "."), "{",
                 '    .scene @"%s"' % self.file(self.name + "_scene"),
                 "    .fog { .color %s .start %s .end %s .density %s }" % (
                     vec(*fog["color"]), num(fog["start"]), num(fog["end"]), num(fog["density"])),
                 "    .Entities_AmbientColor { .Default %s }" % vec(*self.ambient)]
        lines += list(keys_before)
        lines += ["    .geometry {",
                  "        .floor { .shape { .plane { .point %s .normal %s } } }" % (vec(0, 0, 0), vec(0, 0, 1))]
        lines += ["        .%s { .pos %s .shape { .box { .sizes %s } } }" % (name, vec(*c), vec(*h))
                  for name, c, h in self.boundary]
        lines += ["    }",
                  '    .collision @"%s"' % self.file(self.name + "_col"),
                  '    .ground @"%s"' % self.file(self.name + "_ground"),
                  "    .entities ["] + self.entities + ["    ]"]
        lines += list(keys_after)
        lines += ["}", ""]
        return "\n".join(lines)

    @staticmethod
    def checkpoints(poses, vehicles=None):
        """The level file's "checkpoints" lines: (number, stage, player
        position, player rotation[, ally position]) a checkpoint. A level
        with an ally gives his position at each one: a restore puts him
        there (facing as the player does), and at the origin without it.
        `vehicles` names, by checkpoint number, the vehicle the player rides
        at it: a restore seats him in a fresh copy of it at his pose."""
        lines = ["    .checkpoints ["]
        for pose in poses:
            number, stage, position, rotation = pose[:4]
            line = "        { .checkpoint %d .stage %d .player { .position %s .rotation %s }" % (
                number, stage, vec(*position), vec(*rotation))
            if vehicles and number in vehicles:
                line += " .player_vehicle %s" % vehicles[number]
            if len(pose) > 4:
                line += " .ally { .position %s .rotation %s }" % (vec(*pose[4]), vec(*rotation))
            lines.append(line + " }")
        return lines + ["    ]"]

    def files(self, keys_before=(), keys_after=()):
        """Every generated file of the level's geometry, under the content
        folder: the level file, scenery, group meshes, collision, ground."""
        out = {
            self.folder + self.name + ".txt": self.level(keys_before, keys_after),
            self.folder + self.name + "_scene.txt": self.scene(),
            self.folder + self.name + "_col.txt": self.collision(),
            self.folder + self.name + "_ground.txt": ground_scene(
                self.header("the ground of %s." % self.name), self.file(self.name + "_floor")),
            self.folder + self.name + "_floor.txt": floor_mesh(*self.half),
        }
        for group in self.groups:
            out[self.folder + group + "_mesh.txt"] = self.group_mesh(group)
        return out


# ---------------------------------------------------------------- cutscenes

_loaded = {}


def _subject(name):
    """A sibling subject loaded on first use: animation and scene_demo load
    the weapons, which load the levels' shared module."""
    if name not in _loaded:
        _loaded[name] = load(name)
    return _loaded[name]


class _Lazy:
    def __init__(self, name):
        self._name = name

    def __getattr__(self, attribute):
        return getattr(_subject(self._name), attribute)


_anim = _Lazy("animation")


def look_at(eye, target):
    """The rotation of a camera at eye looking at target (z up)."""
    return _subject("scene_demo").look_at(eye, target)


def ease(t):
    return 0.5 - 0.5 * math.cos(math.pi * t)


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def camera_move(samples, eyes, targets):
    """(eye, rotation) per sample of a camera whose eye and the point it looks
    at move linearly between two positions, eased in and out."""
    poses = []
    for k in range(samples):
        t = ease(k / float(samples - 1))
        eye = lerp(eyes[0], eyes[1], t)
        poses.append((eye, look_at(eye, lerp(targets[0], targets[1], t))))
    return poses


def camera_clip(comment, camera, poses):
    """A clip moving and turning the camera node through the poses, 30
    samples a second."""
    samples = len(poses)
    header = "    .AnmHeader [\n%s\n    ]\n" % _anim.header_node(
        camera, 0, -1, 1, [("Positions", 0), ("Rotations", 0), ("Scales", 0)])
    data = "    .AnmData {\n        .Positions %s\n        .Rotations %s\n    }\n" % (
        _anim.channel("RawFloatSample", 12, _anim.floats([v for eye, _ in poses for v in eye]), [0]),
        _anim.channel("RawFloatSample", 16, _anim.floats([v for _, q in poses for v in q]), [0]))
    statics = "    .AnmStatic {\n        .Scales %s\n    }\n" % _anim.channel(
        "RawFloatSample", 12, _anim.floats([1.0, 1.0, 1.0]), [0])
    return comment + "{\n" + _anim.properties(samples) + header + data + statics + "}\n"


def camera_scene(header, camera, fov, near, far, extra=()):
    """A cutscene's scene: the camera node (and `extra` child lines)."""
    return "\n".join([
        header,
        "{", "    .Scene {", "        .Type Group", "        .Childs {",
        "            .%s { .Type Camera .Properties { .fov %s .near %s .far %s } }" % (
            camera, _anim.fmt(fov), _anim.fmt(near), _anim.fmt(far))] + list(extra) + [
        "        }", "    }", "}", ""])


def subtitles(header, lines):
    """(start s, end s, text key) a line."""
    entries = "\n".join("        { .start %s .end %s .message %s }" % (_anim.fmt(start), _anim.fmt(end), message)
                        for start, end, message in lines)
    return header + "\n{\n    .subtitles [\n%s\n    ]\n}\n" % entries


def fog_value(fog):
    """A cutscene's fog: "disabled", "level" or a dictionary of colour (0..255,
    red, green, blue and alpha: the game reads four or takes its own green),
    start and end."""
    if isinstance(fog, str):
        return fog
    colour = tuple(fog["color"]) + (255,) * (4 - len(fog["color"]))
    return "{ .color [ %s ] .start %s .end %s }" % (
        " ".join("%d." % c for c in colour), _anim.fmt(fog["start"]), _anim.fmt(fog["end"]))


def intro_camera_files(level, folder, camera, shots, far, lines):
    """An intro cutscene's camera clips (one per (name, poses) shot), its
    camera scene (far plane `far`) and its subtitles (`lines` of start, end,
    key), keyed by package path, for subject "level_<level>"."""
    files = {}
    for name, poses in shots:
        files["iphone/" + folder + name + ".txt"] = camera_clip(
            "// The %s intro's camera, %s: %d samples (generated).\n" % (level, name, len(poses)), camera, poses)
    files["iphone/" + folder + "intro_scene.txt"] = camera_scene(
        "// Generated by vdl/tools/contentgen (subject level_%s): the intro's camera." % level, camera, 1.0, 0.1, far)
    files["iphone/" + folder + "intro_subtitles.txt"] = subtitles(
        "// Generated by vdl/tools/contentgen (subject level_%s): the intro's subtitles." % level, lines)
    return files
