"""Sample textures and meshes of the graphics objects: every texture format of
the reader (PVRTC from hand-built blocks) and the mesh forms (float with
subsets, fixed point, skinned with a skeleton), and the default first-person
arms "characters/GR4_FP_arms.obj" (meshes/ compiles to ".obj")."""
import struct

SUBJECT = "graphics_objects"
FOLDER = "iphone/data/gfx/"


def hexbytes(data):
    return data.hex()


def binary(size, data):
    return "[! %d %s ]" % (size, hexbytes(data))


def texture(fmt, side, levels, wrap="Repeat", filt="Nearest", height=None):
    """`side` wide and `height` (default `side`) high."""
    mips = "\n".join("        " + binary(size, data) for size, data in levels)
    return ("{\n    .Type Texture2D\n    .SizeX %d\n    .SizeY %d\n    .Format %s\n    .MinFilter %s\n"
            "    .MagFilter %s\n    .WrapS %s\n    .WrapT %s\n    .Mips [\n%s\n    ]\n}\n"
            % (side, side if height is None else height, fmt, filt, filt, wrap, wrap, mips))


def solid(side, pixel):
    return bytes(pixel) * (side * side)


def pvrtc_block(modulation, colour):
    return struct.pack("<II", modulation, colour)


def pvrtc_level(blocks, modulation, colour):
    return b"".join(pvrtc_block(modulation, colour) for _ in range(blocks))


def mesh(fmt, mask, indices, vertices, stride, subsets, extra=""):
    subset_text = "\n".join(
        "        { .MtlID %s .RangeIdx %s .RangeVtx %s%s }" % (
            name, binary(4, struct.pack("<II", *ri)), binary(4, struct.pack("<II", *rv)),
            (" .Skl " + binary(1, bytes(palette))) if palette else "")
        for name, ri, rv, palette in subsets)
    return ("{\n    .Format %s\n    .VertexFormat %d\n    .Indices %s\n    .Vertices %s\n    .Subsets [\n%s\n    ]%s\n}\n"
            % (fmt, mask, binary(2, struct.pack("<%dH" % len(indices), *indices)), binary(stride, vertices),
               subset_text, extra))


def lit_box(corners, colour, uv_scale, shade=None):
    """Six quads of a box given its 8 corners (x, y, z bits of the index:
    -/+), each with its face normal; vertices are position, normal, colour,
    texture coordinate (36 bytes). `shade`, when given, makes each face's
    colour from its unit normal and `colour` instead. `uv_scale` is the texture
    coordinates' span along a face's two edges, or a function of the two
    edges' lengths giving it."""
    faces = [(0, 2, 6, 4), (1, 5, 7, 3), (0, 4, 5, 1), (2, 3, 7, 6), (0, 1, 3, 2), (4, 6, 7, 5)]
    vertices = []
    indices = []
    for face in faces:
        a, b, c = (corners[i] for i in face[:3])
        u = [b[k] - a[k] for k in range(3)]
        v = [c[k] - a[k] for k in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        length = sum(x * x for x in n) ** 0.5
        # The corners run clockwise seen from outside: the normal is flipped
        # and the triangles wound the other way, counter-clockwise outside.
        n = [-x / length for x in n]
        face_colour = colour if shade is None else shade(n, colour)
        span = uv_scale
        if callable(uv_scale):
            span = uv_scale(sum(x * x for x in u) ** 0.5,
                            sum((corners[face[3]][k] - a[k]) ** 2 for k in range(3)) ** 0.5)
        base = len(vertices)
        for k, corner in enumerate(face):
            uv = ((k in (1, 2)) * span[0], (k in (2, 3)) * span[1])
            vertices.append(struct.pack("<3f", *corners[corner]) + struct.pack("<3f", *n) +
                            struct.pack("<4B", *face_colour) + struct.pack("<2f", *uv))
        indices += [base, base + 2, base + 1, base, base + 3, base + 2]
    return vertices, indices


def lit_parts_mesh(subsets, vec, shade=None, texture_side=None):
    """Closed boxes as a lit, textured mesh with its bounding volume: one
    subset per (name, boxes (lists of 8 corners), colour), in order. `vec`
    writes a vector; `shade` as lit_box's. Each face shows its texture
    once, or, with `texture_side` (in the boxes' units), once per that length
    along each of its edges (at least once)."""
    uv_scale = (1.0, 1.0)
    if texture_side is not None:
        def uv_scale(u, v):
            return tuple(float(max(1, int(round(length / texture_side)))) for length in (u, v))
    vertices, indices, ranges, points = [], [], [], []
    for name, parts, colour in subsets:
        first_index, first_vertex = len(indices), len(vertices)
        for corners in parts:
            box_vertices, box_indices = lit_box(corners, colour, uv_scale, shade)
            indices += [len(vertices) + i for i in box_indices]
            vertices += box_vertices
            points += corners
        ranges.append((name, (first_index, len(indices)), (first_vertex, len(vertices)), []))
    low = [min(p[k] for p in points) for k in range(3)]
    high = [max(p[k] for p in points) for k in range(3)]
    # Rounded, so that a centre on an axis reads 0 rather than a tiny rest.
    centre = [round((low[k] + high[k]) / 2, 9) for k in range(3)]
    radius = max(sum((p[k] - centre[k]) ** 2 for k in range(3)) ** 0.5 for p in points)
    bounds = "\n    .Properties { .BV { .Min %s .Max %s .Sphere %s } }" % (vec(*low), vec(*high), vec(*(centre + [radius])))
    return mesh("Float", 2 | 4 | 32 | 64, indices, b"".join(vertices), 36, ranges, bounds)


def _normalised(v):
    length = sum(c * c for c in v) ** 0.5
    return tuple(c / length for c in v)


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def limb(start, end, width, height, start_scale=1.0):
    """A box from `start` to `end` (its y), `width` across (its x, level) and
    `height` (its z, as near up as the direction allows), its start end
    scaled by `start_scale`: corners in lit_box's order."""
    along = _normalised(tuple(end[k] - start[k] for k in range(3)))
    across = _normalised(_cross(along, (0.0, 0.0, 1.0)))
    up = _cross(across, along)
    corners = []
    for i in range(8):
        centre, scale = (start, start_scale) if not i >> 1 & 1 else (end, 1.0)
        sx = ((i & 1) - 0.5) * width * scale
        sz = ((i >> 2 & 1) - 0.5) * height * scale
        corners.append(tuple(centre[k] + sx * across[k] + sz * up[k] for k in range(3)))
    return corners


def tapered(x0, x1, y0, y1, z0, z1, near_scale):
    """A box from y0 (scaled by near_scale about its axis) to y1."""
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    corners = []
    for i in range(8):
        y = (y0, y1)[i >> 1 & 1]
        scale = near_scale if y == y0 else 1.0
        x = cx + ((x0, x1)[i & 1] - cx) * scale
        z = cz + ((z0, z1)[i >> 2 & 1] - cz) * scale
        corners.append((x, y, z))
    return corners


def fp_arms(vec, sleeve=(86, 96, 52, 255), glove=(58, 46, 36, 255), shade=None):
    """The arms holding a long weapon, in the eye's axes looking along +y (x
    to the right, z up): the right hand round the pistol grip at (0.1, 0.5,
    -0.125) (the top of the grip), the left under the handguard further
    ahead, each forearm in its sleeve (olive by default) reaching back and
    down out of the view, each gloved hand with a thumb along the weapon's
    left: subsets "sleeve" then "hand", with bounds; `vec` and `shade` as
    lit_parts_mesh's."""
    sleeves = [limb((0.125, 0.47, -0.175), (0.24, 0.02, -0.4), 0.085, 0.075, 1.35),
               limb((0.062, 0.79, -0.135), (-0.16, 0.3, -0.36), 0.08, 0.07, 1.35)]
    hands = [tapered(0.072, 0.132, 0.465, 0.535, -0.205, -0.105, 1.0),    # right, round the grip
             tapered(0.064, 0.08, 0.475, 0.525, -0.11, -0.072, 1.0),      # its thumb
             tapered(0.036, 0.106, 0.77, 0.87, -0.142, -0.098, 1.0),      # left, under the handguard
             tapered(0.094, 0.108, 0.78, 0.86, -0.1, -0.056, 1.0),        # its fingers up the right
             tapered(0.03, 0.046, 0.785, 0.855, -0.1, -0.06, 1.0)]        # its thumb
    return lit_parts_mesh([("sleeve", sleeves, sleeve), ("hand", hands, glove)], vec, shade, 0.05)


# The logo's RGBA quarters: top left, top right, bottom left, bottom right.
LOGO_QUARTERS = [(230, 60, 40, 255), (250, 200, 30, 192), (40, 180, 90, 128), (60, 90, 230, 64)]


def gui_textures():
    """16 x 16 RGBA8 pictures of the GUI screens: a button face shaded from top
    to bottom, and a logo of translucent quarters."""
    button = b"".join(bytes((40 + 8 * y, 90 + 6 * y, 200, 255)) for y in range(16) for _ in range(16))
    logo = b"".join(bytes(LOGO_QUARTERS[(y // 8) * 2 + x // 8]) for y in range(16) for x in range(16))
    return {"iphone/gui/tex/button.txt": texture("R8G8B8A8", 16, [(4, button)], wrap="Clamp"),
            "iphone/gui/tex/logo.txt": texture("R8G8B8A8", 16, [(4, logo)], wrap="Clamp")}


BANNER_WIDTH, BANNER_HEIGHT = 320, 60


def banner_pixel(x, y):
    """The packaged banner's RGB at (x, y) of its 320 x 60 picture: a yellow
    frame 3 pixels wide round a red-to-orange gradient along x, lighter
    towards the bottom, with a dark vertical stripe every 40 pixels."""
    if x < 3 or y < 3 or x >= BANNER_WIDTH - 3 or y >= BANNER_HEIGHT - 3:
        return (250, 220, 40)
    if x % 40 < 4:
        return (60, 20, 20)
    return (200, 40 + x * 160 // BANNER_WIDTH, 40 + 2 * y)


def banner_texture():
    """The packaged banner picture, "sprites/banner.tex": 320 x 60 RGB pixels
    at the top left of a 512 x 64 texture, padded with zeros (black)."""
    side, height = 512, 64
    rows = []
    for y in range(height):
        rows.append(b"".join(bytes(banner_pixel(x, y)) if x < BANNER_WIDTH and y < BANNER_HEIGHT else b"\0\0\0"
                             for x in range(side)))
    return texture("R8G8B8", side, [(3, b"".join(rows))], wrap="Clamp", height=height)


MINIBOX_SIDE = 16


def minibox_pixel(x, y, ticked, rgb):
    """The objectives list's box of 16 x 16 RGBA pixels: a 2-pixel frame
    with a dark outline round a see-through inside; the ticked box (a done
    objective) holds a check mark."""
    edge = min(x, y, MINIBOX_SIDE - 1 - x, MINIBOX_SIDE - 1 - y)
    if edge == 0:
        return (40, 40, 40, 255)
    if edge <= 2:
        return rgb + (255,)
    # The check mark: a short stroke down to (6, 11), a long one up to (12, 4).
    if ticked and ((4 <= x <= 6 and abs((y - 8) - (x - 4)) <= 1) or (6 <= x <= 12 and abs((11 - y) - (x - 6)) <= 1)):
        return rgb + (255,)
    return (0, 0, 0, 0)


def minibox_texture(ticked, rgb):
    pixels = b"".join(bytes(minibox_pixel(x, y, ticked, rgb)) for y in range(MINIBOX_SIDE) for x in range(MINIBOX_SIDE))
    return texture("R8G8B8A8", MINIBOX_SIDE, [(4, pixels)], wrap="Clamp")


def generate():
    files = gui_textures()
    # Outside iphone/: compiled with the extension ".tex" into the package's
    # "gui/tex" (content/CMakeLists.txt): the objectives list's icons, white
    # (tinted as done) and yellow (to do).
    files["textures/gui/tex/gr4_objectives_ingame_white_minibox.txt"] = minibox_texture(True, (255, 255, 255))
    files["textures/gui/tex/gr4_objectives_ingame_yellow_minibox.txt"] = minibox_texture(False, (242, 204, 51))
    # Outside iphone/: compiled with the extension ".tex" into the package's
    # sprites folder (content/CMakeLists.txt).
    files["sprites/banner.txt"] = banner_texture()
    colours = [(255, 0, 0, 255), (0, 255, 0, 200), (0, 0, 255, 150), (255, 255, 0, 100)]
    files[FOLDER + "rgba8_mips.txt"] = texture(
        "R8G8B8A8", 8, [(4, solid(8 >> i, colours[i])) for i in range(4)])
    files[FOLDER + "rgb8_chain.txt"] = texture(
        "R8G8B8", 16, [(3, solid(16 >> i, colours[i % 4][:3])) for i in range(5)], filt="Linear")
    files[FOLDER + "rgba4444.txt"] = texture(
        "R4G4B4A4", 4, [(2, b"".join(struct.pack("<H", (i * 4099) & 0xFFFF) for i in range(16)))])
    # Words with red 14..19, green 20..25, blue 26..31, alpha 8..13.
    words = [(r << 14) | (g << 20) | (b << 26) | (a << 8)
             for r, g, b, a in [(63, 0, 0, 63), (0, 63, 0, 32), (0, 0, 63, 16), (21, 42, 63, 0)] * 4]
    files[FOLDER + "r6g6b6a6.txt"] = texture("R6G6B6A6B6I2", 4, [(4, struct.pack("<16I", *words))], wrap="Clamp")
    # Opaque A (red) and B (blue); modulation 0, 1, 2, 3 across each row.
    colour = 0x8000 | (31 << 10) | (0x8000 | 31) << 16
    ramp = sum((i % 4) << (2 * i) for i in range(16))
    files[FOLDER + "pvrtc4.txt"] = texture("PVRTC_RGBA4", 8, [(8, pvrtc_level(4, ramp, colour)),
                                                             (8, pvrtc_level(4, ramp, colour))], filt="Linear")
    files[FOLDER + "pvrtc2.txt"] = texture("PVRTC_RGB2", 16, [(8, pvrtc_level(8, 0x0F0F0F0F, colour))], wrap="Mirror")

    # A float cube: 8 corners, two subsets of six faces' triangles each.
    corners = [(x, y, z) for z in (-1.0, 1.0) for y in (-1.0, 1.0) for x in (-1.0, 1.0)]
    vertices = b"".join(struct.pack("<3f", *c) + struct.pack("<4B", 255 * (i & 1), 255 * (i >> 1 & 1), 255 * (i >> 2), 255)
                        + struct.pack("<2f", (i & 1) * 1.0, (i >> 1 & 1) * 1.0) for i, c in enumerate(corners))
    faces = [0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5]
    files[FOLDER + "cube.txt"] = mesh("Float", 2 | 32 | 64, faces, vertices, 24,
                                      [("sides", (0, 18), (0, 8), []), ("caps", (18, 36), (0, 8), [])])
    # A fixed-point quad: positions 16.16, texture coordinates 3.13.
    quad = b"".join(struct.pack("<3i2h", x * 65536, y * 65536, 0, u * 8192, v * 8192)
                    for x, y, u, v in [(-1, -1, 0, 0), (1, -1, 1, 0), (1, 1, 1, 1), (-1, 1, 0, 1)])
    files[FOLDER + "quad_fixed.txt"] = mesh("Fixed", 2 | 64, [0, 1, 2, 0, 2, 3], quad, 16,
                                            [("quad", (0, 6), (0, 4), [])])
    # A two-bone strip: four vertices along x, weights from bone 0 to bone 1.
    strip = b"".join(struct.pack("<3f", x, 0.0, 0.0) + struct.pack("<4B", 0, 1, 0, 0) + struct.pack("<4f", 1 - w, w, 0, 0)
                     for x, w in [(0.0, 0.0), (1.0, 0.25), (2.0, 0.75), (3.0, 1.0)])
    skeleton = ("\n    .Properties { .Skl { .Names [ root tip ] .Positions %s .Rotations %s .Transforms %s } }"
                % (binary(4, struct.pack("<6f", 0, 0, 0, 2, 0, 0)), binary(4, struct.pack("<8f", 0, 0, 0, 1, 0, 0, 0, 1)),
                   binary(4, struct.pack("<24f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, -2, 0, 1, 0, 0, 0, 0, 1, 0))))
    files[FOLDER + "strip_skinned.txt"] = mesh("Float", 2 | 256 | 512, [0, 1, 2, 1, 2, 3], strip, 32,
                                               [("strip", (0, 6), (0, 4), [0, 1])], skeleton)
    return files
