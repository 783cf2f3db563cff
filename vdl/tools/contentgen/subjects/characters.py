"""The soldiers' bodies: the enemy soldier "characters/soldier.obj" and the
multiplayer characters "characters/ranger.obj", "engineer", "raider" and
"sniper", each with a low-detail form "_low.obj"; the first-person views
"characters/<name>_fp.obj" of the characters that name one, their arms
(subject weapons' view over "characters/<name>_fp_mesh.bin") in the
character's shirt and glove colours;
the soldiers' blob shadow "characters/soldier_shadow.obj" (a see-through
dark disc the entity lays on the floor under the body); and the characters'
icons "gui/tex/mp_character_<name>.tex" (with "_IPAD" forms at
twice the size).

A body is a low-poly human of boxes (boots, legs, pelvis, torso with vest,
upper arms, forearms reaching forward to the weapon, hands, neck, head with
a face, headgear), feet at z = 0, facing -y, skinned to the soldier's
skeleton of subject animation (Hip > Spine2 > Head, Spine2 > Prop1, Hip >
Thigh_L / Thigh_R, Spine2 > UpperArm_L / UpperArm_R, at the header's rest
positions): each leg and boot follows its thigh, each arm its upper arm,
the torso Spine2, neck, head and headgear Head; the pelvis and belt blend
Hip and Spine2. Each
box face has one vertex colour, the shading of the character's light rig
(LIGHT) baked in; the texture gives the materials' uniform colours and the
face. The shader is the texture times the vertex colour, skinned.

Object descriptions (meshes/characters/*.txt) compile to ".obj", the meshes,
textures and the shader (iphone/characters/*.txt) to ".bin"."""
import importlib.util
import math
import os
import struct

SUBJECT = "characters"
FOLDER = "iphone/characters/"


def _load(name, file_name):
    spec = importlib.util.spec_from_file_location(
        name, os.path.join(os.path.dirname(os.path.abspath(__file__)), file_name))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


_meshes = _load("contentgen_characters_meshes", "graphics_objects.py")
_anim = _load("contentgen_characters_animation", "animation.py")
_hud = _load("contentgen_characters_hud", "hud.py")
_roster = _load("contentgen_characters_roster", "multiplayer_characters.py")
_weapons = _load("contentgen_characters_weapons", "weapons.py")

SHADER = "characters/character.bin"
SHADOW_SHADER = "characters/shadow.bin"

# The skeleton: each bone's parent (None: under "Skeleton") and its rest
# position in the body's own space (the header's rest offsets chained).
PARENTS = {"Hip": None, "Spine2": "Hip", "Head": "Spine2", "Prop1": "Spine2", "Thigh_L": "Hip", "Thigh_R": "Hip",
           "UpperArm_L": "Spine2", "UpperArm_R": "Spine2"}
BONES = list(_anim.SOLDIER_BONES)


def rest_local(bone):
    return _anim.SOLDIER_REST[BONES.index(bone)]


def rest_global(bone):
    position = (0.0, 0.0, 0.0)
    while bone is not None:
        local = rest_local(bone)
        position = tuple(position[k] + local[k] for k in range(3))
        bone = PARENTS[bone]
    return position


# Texture: TEXTURE_SIDE square, RGBA8, nearest texels. Materials are
# SWATCH x SWATCH blocks along the top rows; the face fills the bottom-right
# FACE x FACE block.
TEXTURE_SIDE = 32
SWATCH = 4
FACE = 16
MATERIALS = ["skin", "helmet", "vest", "shirt", "trousers", "boots", "gloves", "gear", "hat", "band"]

# The character's light rig, baked into the vertex colours: a key light from
# the sun's side of the arena and an ambient floor; each face's colour is
# AMBIENT + KEY x max(0, n . LIGHT), in bytes.
LIGHT = tuple(c / math.sqrt(0.3 * 0.3 + 0.5 * 0.5 + 1.0) for c in (-0.3, -0.5, 1.0))
AMBIENT, KEY = 0.55, 0.45


def face_shade(normal):
    lit = AMBIENT + KEY * max(0.0, sum(normal[k] * LIGHT[k] for k in range(3)))
    value = int(round(255 * min(1.0, lit)))
    return (value, value, value, 255)


def swatch_uv(material):
    """The texture coordinate of a texel centre inside a material's swatch
    (not on a texel edge, where nearest sampling could pick either)."""
    index = MATERIALS.index(material)
    per_row = TEXTURE_SIDE // SWATCH
    x, y = (index % per_row) * SWATCH, (index // per_row) * SWATCH
    return ((x + SWATCH / 2.0 - 0.5) / TEXTURE_SIDE, (y + SWATCH / 2.0 - 0.5) / TEXTURE_SIDE)


# Colours of the materials, per look. The enemy soldier is olive; the teams
# wear blue (0) and sand (1) vests.
SKIN = (214, 170, 132)
LOOKS = {
    "soldier": {"helmet": (84, 98, 60), "vest": (96, 112, 70), "shirt": (120, 128, 88), "trousers": (104, 110, 78),
                "boots": (52, 40, 30), "gloves": (44, 40, 36), "gear": (36, 40, 34), "hat": (84, 98, 60),
                "band": (30, 30, 30)},
    "team0": {"helmet": (70, 84, 110), "vest": (52, 78, 140), "shirt": (96, 110, 130), "trousers": (70, 78, 92),
              "boots": (40, 36, 34), "gloves": (34, 34, 38), "gear": (30, 34, 44), "hat": (60, 92, 70),
              "band": (220, 200, 60)},
    "team1": {"helmet": (140, 118, 80), "vest": (170, 130, 70), "shirt": (150, 132, 100), "trousers": (120, 100, 72),
              "boots": (60, 44, 32), "gloves": (58, 46, 36), "gear": (70, 52, 40), "hat": (120, 44, 36),
              "band": (90, 30, 26)},
}


def face_texel(x, y, look):
    """The face's FACE x FACE texels (top row first): skin, brows, eyes with
    pupils, a nose shadow and a mouth; the camouflage paint of the enemy
    across the cheeks."""
    if y in (4, 5) and (3 <= x <= 6 or 9 <= x <= 12):
        return (58, 42, 30) if y == 4 else (236, 236, 230) if x in (4, 5, 10, 11) else SKIN
    if y == 6 and (x in (4, 5) or x in (10, 11)):
        return (40, 60, 90) if x in (5, 10) else (236, 236, 230)
    if 7 <= y <= 9 and 7 <= x <= 8:
        return (176, 132, 100)
    if y == 11 and 5 <= x <= 10:
        return (140, 70, 64)
    if look == "soldier" and y == 8 and (2 <= x <= 4 or 11 <= x <= 13):
        return (70, 84, 52)
    return SKIN


def texture_rows(look):
    colours = dict(LOOKS[look])
    colours["skin"] = SKIN
    rows = []
    per_row = TEXTURE_SIDE // SWATCH
    for y in range(TEXTURE_SIDE):
        row = []
        for x in range(TEXTURE_SIDE):
            if x >= TEXTURE_SIDE - FACE and y >= TEXTURE_SIDE - FACE:
                row.append(face_texel(x - (TEXTURE_SIDE - FACE), y - (TEXTURE_SIDE - FACE), look))
                continue
            index = (y // SWATCH) * per_row + x // SWATCH
            row.append(colours[MATERIALS[index]] if index < len(MATERIALS) else (128, 128, 128))
        rows.append(row)
    return rows


def texture_text(look):
    pixels = b"".join(bytes(rgb + (255,)) for row in texture_rows(look) for rgb in row)
    return _meshes.texture("R8G8B8A8", TEXTURE_SIDE, [(4, pixels)], wrap="Clamp", filt="Nearest")


def face_uv(u, v):
    """Face coordinates (0..1 across, 0..1 down) in the texture."""
    base = (TEXTURE_SIDE - FACE) / float(TEXTURE_SIDE)
    return (base + u * FACE / TEXTURE_SIDE, base + v * FACE / TEXTURE_SIDE)


# A part: (name, material, x0, x1, y0, y1, z0, z1, weights, top scale, face).
# `weights` are (bone, weight) pairs for the whole box, or "waist" for the
# blend of Hip and Spine2 by height (WAIST: Hip below, half each above); `top
# scale` narrows the top face about the box's axis; `face` puts the face
# picture on the -y side.
def part(name, material, box, weights, top=1.0, face=False):
    return (name, material, box, weights, top, face)


def body_parts(headgear, low=False):
    chest = (("Spine2", 1.0),)
    head = (("Head", 1.0),)
    parts = []
    for side in (-1.0, 1.0):
        def mirrored(x0, x1):
            return (x0, x1) if side > 0 else (-x1, -x0)
        tag = "L" if side > 0 else "R"
        leg = (("Thigh_" + tag, 1.0),)
        arm = (("UpperArm_" + tag, 1.0),)
        if low:
            parts.append(part("leg" + tag, "trousers", mirrored(0.05, 0.19) + (-0.08, 0.08, 0.0, 0.9), leg))
            parts.append(part("arm" + tag, "shirt", mirrored(0.21, 0.31) + (-0.07, 0.06, 0.9, 1.44), arm))
            continue
        parts.append(part("boot" + tag, "boots", mirrored(0.05, 0.2) + (-0.15, 0.08, 0.0, 0.12), leg))
        parts.append(part("leg" + tag, "trousers", mirrored(0.06, 0.19) + (-0.075, 0.075, 0.12, 0.9), leg, 1.15))
        parts.append(part("upperarm" + tag, "shirt", mirrored(0.215, 0.315) + (-0.06, 0.06, 1.12, 1.44), arm))
        parts.append(part("forearm" + tag, "shirt", mirrored(0.22, 0.31) + (-0.34, -0.06, 1.1, 1.2), arm))
        parts.append(part("hand" + tag, "gloves", mirrored(0.23, 0.30) + (-0.42, -0.34, 1.1, 1.19), arm))
    # Parts meet face to face or stand well apart, never a few millimetres
    # inside one another: a 16-bit depth buffer cannot tell such faces apart
    # from afar.
    parts.append(part("pelvis", "trousers", (-0.2, 0.2, -0.1, 0.1, 0.86, 0.97 if not low else 1.02), "waist"))
    parts.append(part("torso", "vest", (-0.22, 0.22, -0.13, 0.13, 1.02, 1.46), chest, 1.05 if not low else 1.0))
    if not low:
        parts.append(part("belt", "gear", (-0.215, 0.215, -0.115, 0.115, 0.97, 1.02), "waist"))
        parts.append(part("pouch", "gear", (-0.14, 0.14, -0.17, -0.13, 1.06, 1.2), chest))
        parts.append(part("neck", "skin", (-0.055, 0.055, -0.05, 0.05, 1.46, 1.5), head))
    parts.append(part("head", "skin", (-0.1, 0.1, -0.11, 0.1, 1.5, 1.7), head, 1.0, True))
    parts += [part(name, material, box, head, top) for name, material, box, top in HEADGEAR[headgear](low)]
    return parts


def helmet(low):
    if low:
        return [("helmet", "helmet", (-0.13, 0.13, -0.14, 0.13, 1.7, 1.81), 0.8)]
    return [("helmet_rim", "helmet", (-0.135, 0.135, -0.15, 0.135, 1.7, 1.73), 1.0),
            ("helmet", "helmet", (-0.125, 0.125, -0.14, 0.125, 1.73, 1.82), 0.8)]


def boonie(low):
    return [("hat_brim", "hat", (-0.2, 0.2, -0.22, 0.2, 1.7, 1.72), 1.0),
            ("hat_crown", "hat", (-0.11, 0.11, -0.12, 0.11, 1.72, 1.82), 0.85)]


def goggles_helmet(low):
    shell = [("helmet", "helmet", (-0.125, 0.125, -0.14, 0.125, 1.7, 1.83), 0.75)]
    if not low:
        shell.append(("goggles", "band", (-0.11, 0.11, -0.16, -0.14, 1.72, 1.76), 1.0))
        shell.append(("earL", "gear", (0.1, 0.14, -0.04, 0.04, 1.56, 1.66), 1.0))
        shell.append(("earR", "gear", (-0.14, -0.1, -0.04, 0.04, 1.56, 1.66), 1.0))
    return shell


def beanie(low):
    cap = [("beanie", "hat", (-0.11, 0.11, -0.12, 0.11, 1.7, 1.79), 0.7)]
    if not low:
        cap.append(("bandana", "band", (-0.1, 0.1, -0.13, -0.11, 1.5, 1.58), 1.0))
    return cap


def hood(low):
    return [("hood_back", "hat", (-0.13, 0.13, 0.1, 0.15, 1.5, 1.7), 1.0),
            ("hood_top", "hat", (-0.13, 0.13, -0.12, 0.15, 1.7, 1.8), 0.8),
            ("hood_peak", "hat", (-0.12, 0.12, -0.16, -0.12, 1.72, 1.78), 1.0)]


HEADGEAR = {"helmet": helmet, "boonie": boonie, "goggles": goggles_helmet, "beanie": beanie, "hood": hood}

# The bodies: (file base, look, headgear).
BODIES = [("soldier", "soldier", "helmet"), ("ranger", "team0", "boonie"), ("engineer", "team0", "goggles"),
          ("raider", "team1", "beanie"), ("sniper", "team1", "hood")]
# Each body's headgear by file base.
BODIES_BY_NAME = [(base, headgear) for base, _, headgear in BODIES]


def part_corners(box, top):
    x0, x1, y0, y1, z0, z1 = box
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    corners = []
    for i in range(8):
        z = (z0, z1)[i >> 2 & 1]
        scale = top if i >> 2 & 1 else 1.0
        corners.append((cx + ((x0, x1)[i & 1] - cx) * scale, cy + ((y0, y1)[i >> 1 & 1] - cy) * scale, z))
    return corners


# The heights over which the waist goes from the hip to half the chest.
WAIST = (0.86, 1.04)


def vertex_weights(weights, z, box):
    """Up to four (bone index, weight) pairs of a vertex at height z."""
    if weights == "waist":
        # One blend by height for every waist part, so that parts over one
        # another (the belt over the pelvis) bend alike.
        t = max(0.0, min(1.0, (z - WAIST[0]) / (WAIST[1] - WAIST[0])))
        return ((BONES.index("Hip"), 1.0 - 0.5 * t), (BONES.index("Spine2"), 0.5 * t))
    return tuple((BONES.index(bone), weight) for bone, weight in weights)


def part_triangles(parts):
    """Per part, its name and the triangles of its box: three vertices of
    (position, colour bytes, uv, ((bone, weight), ...)) each, wound
    counter-clockwise seen from outside. Shared by the mesh writer and the
    frame predictions."""
    out = []
    for name, material, box, weights, top, face in parts:
        corners = part_corners(box, top)
        vertices, indices = _meshes.lit_box(corners, (255, 255, 255, 255), (1.0, 1.0))
        faces = []
        for vertex in vertices:
            position = struct.unpack("<3f", vertex[0:12])
            normal = struct.unpack("<3f", vertex[12:24])
            faces.append((position, normal))
        triangles = []
        for t in range(0, len(indices), 3):
            triangle = []
            for i in indices[t:t + 3]:
                position, normal = faces[i]
                if face and normal[1] < -0.9:
                    uv = face_uv((position[0] - box[0]) / (box[1] - box[0]), (box[5] - position[2]) / (box[5] - box[4]))
                else:
                    uv = swatch_uv(material)
                triangle.append((position, face_shade(normal), uv, vertex_weights(weights, position[2], box)))
            triangles.append(triangle)
        out.append((name, triangles))
    return out


def pack_vertex(position, normal, colour, uv, weights):
    bones = [b for b, _ in weights] + [0] * (4 - len(weights))
    amounts = [w for _, w in weights] + [0.0] * (4 - len(weights))
    return (struct.pack("<3f", *position) + struct.pack("<3f", *normal) + struct.pack("<4B", *colour) +
            struct.pack("<2f", *uv) + struct.pack("<4B", *bones) + struct.pack("<4f", *amounts))


def skeleton_text():
    positions = [v for bone in BONES for v in rest_global(bone)]
    rotations = [0.0, 0.0, 0.0, 1.0] * len(BONES)
    transforms = []
    for bone in BONES:
        x, y, z = rest_global(bone)
        transforms += [1, 0, 0, -x, 0, 1, 0, -y, 0, 0, 1, -z]
    return (".Skl { .Names [ %s ] .Positions %s .Rotations %s .Transforms %s }"
            % (" ".join(BONES), _meshes.binary(4, struct.pack("<%df" % len(positions), *positions)),
               _meshes.binary(4, struct.pack("<%df" % len(rotations), *rotations)),
               _meshes.binary(4, struct.pack("<%df" % len(transforms), *transforms))))


def num(value):
    text = "%.8g" % value
    return text if ("." in text or "e" in text) else text + "."


def vec(*values):
    return "<" + " ".join(num(v) for v in values) + ">"


# Bounds of every pose the clips reach (the death clip lies the body down).
BOUNDS = ".BV { .Min %s .Max %s .Sphere %s }" % (vec(-1.0, -1.0, 0.0), vec(1.0, 1.0, 1.9), vec(0.0, 0.0, 0.95, 1.4))
FORMAT = 2 | 4 | 32 | 64 | 256 | 512
STRIDE = 56


def body_mesh(parts):
    vertices, indices = [], []
    for _, triangles in part_triangles(parts):
        for triangle in triangles:
            a, b, c = (v[0] for v in triangle)
            u = [b[k] - a[k] for k in range(3)]
            w = [c[k] - a[k] for k in range(3)]
            n = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]]
            length = math.sqrt(sum(x * x for x in n))
            n = [x / length for x in n]
            for position, colour, uv, weights in triangle:
                indices.append(len(vertices))
                vertices.append(pack_vertex(position, n, colour, uv, weights))
    extra = "\n    .Properties { %s %s }" % (skeleton_text(), BOUNDS)
    return _meshes.mesh("Float", FORMAT, indices, b"".join(vertices), STRIDE,
                        [("all", (0, len(indices)), (0, len(vertices)), [])], extra)


def character_shader():
    return _weapons.modulated_shader(
        "The characters' skinned bodies: the texture times the vertex colour (baked shading).", "Body", "Skinning")


# The blob shadow: a SHADOW_SIDES-gon of SHADOW_RADIUS on z = 0, its centre
# SHADOW_ALPHA dark, its rim clear.
SHADOW_SIDES = 12
SHADOW_RADIUS = 0.45
SHADOW_ALPHA = 110


def shadow_mesh():
    vertices = struct.pack("<3f", 0.0, 0.0, 0.0) + struct.pack("<4B", 0, 0, 0, SHADOW_ALPHA)
    for k in range(SHADOW_SIDES):
        angle = 2.0 * math.pi * k / SHADOW_SIDES
        vertices += struct.pack("<3f", SHADOW_RADIUS * math.cos(angle), SHADOW_RADIUS * math.sin(angle), 0.0)
        vertices += struct.pack("<4B", 0, 0, 0, 0)
    # Counter-clockwise seen from above.
    indices = []
    for k in range(SHADOW_SIDES):
        indices += [0, 1 + k, 1 + (k + 1) % SHADOW_SIDES]
    extra = "\n    .Properties { .BV { .Min %s .Max %s .Sphere %s } }" % (
        vec(-SHADOW_RADIUS, -SHADOW_RADIUS, 0.0), vec(SHADOW_RADIUS, SHADOW_RADIUS, 0.0),
        vec(0.0, 0.0, 0.0, SHADOW_RADIUS))
    return _meshes.mesh("Float", 2 | 32, indices, vertices, 16, [("all", (0, len(indices)), (0, SHADOW_SIDES + 1), [])],
                        extra)


def shadow_shader():
    return "\n".join([
        "// The blob shadow: vertex colours blended over the floor, depth kept.",
        "{",
        "    .Programs { .Blob { .Samplers [ {",
        "        .Combiner {",
        "            .RGB   { .Operation Replace .Src0 PrimaryColor }",
        "            .Alpha { .Operation Replace .Src0 PrimaryColor }",
        "        }",
        "    } ] } }",
        "    .PixelModes { .Blend { .ColorMask [ Red Green Blue Alpha ] .BlendMode Modulate .DepthWrite 0 } }",
        "    .Variations [ [ None [ Blob Blend ] ] ]",
        "    .Passes { .DiffuseBlend ( Return +0 ) }",
        "}", ""])


def bone_node(bone):
    childs = [b for b in BONES if PARENTS[b] == bone]
    text = ".%s { .Properties { .Position %s }" % (bone, vec(*rest_local(bone)))
    if childs:
        text += " .Childs { %s }" % " ".join(bone_node(child) for child in childs)
    return text + " }"


def body_object(mesh, look):
    roots = [b for b in BONES if PARENTS[b] is None]
    return ('{\n    .Type Object\n'
            '    .Visuals { .body { .Mesh @"characters/%s.bin" .Materials { .all { .ShaderType @"%s"'
            ' .ShaderParams { .Diffuse @"characters/%s_skin.bin" } } } } }\n'
            '    .Childs { .Skeleton { .Childs { %s } } }\n}\n'
            % (mesh, SHADER, look, " ".join(bone_node(b) for b in roots)))


# The multiplayer characters by name: their body's file base, look and
# headgear come from BODIES, the roster (file names, teams) from subject
# multiplayer_characters.
def roster():
    bodies = {base: (look, headgear) for base, look, headgear in BODIES}
    return [(name, team, base, first_person) + bodies[base] for name, team, base, first_person in _roster.CHARACTERS]


def icon(look, headgear):
    """A 32 x 32 portrait: the character's vest and headgear over its team's
    colour, the eyes under the headgear."""
    d, r, p, u = _hud.disc, _hud.rect, _hud.polygon, _hud.union
    colours = LOOKS[look]
    c = _hud.Canvas(32, 32)
    c.paint(r(-1, -1, 1, 1), tuple(v // 2 for v in colours["vest"]))
    c.paint(p([(-0.9, 1.0), (-0.7, 0.45), (0.7, 0.45), (0.9, 1.0)]), colours["vest"])
    c.paint(d(0, -0.05, 0.42), SKIN)
    c.paint(u(d(-0.15, 0.02, 0.05), d(0.15, 0.02, 0.05)), (30, 30, 30))
    gear = colours["hat"] if headgear in ("boonie", "beanie", "hood") else colours["helmet"]
    if headgear == "boonie":
        c.paint(u(r(-0.75, -0.32, 0.75, -0.2), r(-0.4, -0.62, 0.4, -0.25)), gear)
    elif headgear == "beanie":
        c.paint(_hud.minus(d(0, -0.3, 0.44), r(-1, -0.14, 1, 1)), gear)
        c.paint(r(-0.34, 0.12, 0.34, 0.32), colours["band"])
    elif headgear == "hood":
        c.paint(_hud.minus(d(0, -0.05, 0.6), d(0, 0.02, 0.38)), gear)
    else:
        c.paint(u(_hud.minus(d(0, -0.22, 0.48), r(-1, -0.14, 1, 1)), r(-0.52, -0.2, 0.52, -0.12)), gear)
        if headgear == "goggles":
            c.paint(r(-0.4, -0.3, 0.4, -0.2), colours["band"])
    return c


def generate():
    files = {FOLDER + "character.txt": character_shader(), FOLDER + "shadow.txt": shadow_shader(),
             FOLDER + "shadow_disc.txt": shadow_mesh(),
             "meshes/characters/soldier_shadow.txt":
                 '{\n    .Type Object\n    .Visuals { .blob { .Mesh @"characters/shadow_disc.bin" .Materials { .all {'
                 ' .ShaderType @"%s" } } } }\n}\n' % SHADOW_SHADER}
    for name, team, base, first_person, look, headgear in roster():
        picture = icon(look, headgear)
        files["textures/gui/tex/mp_character_%s.txt" % base] = _hud.texture(picture)
        files["textures/gui/tex/mp_character_%s_IPAD.txt" % base] = _hud.texture(_hud.doubled(picture))
        if first_person is not None:
            colours = LOOKS[look]
            base_name = first_person[:-len(".obj")]
            files["iphone/%s_mesh.txt" % base_name] = _weapons.fp_arms_mesh(
                colours["shirt"] + (255,), colours["gloves"] + (255,))
            files["meshes/%s.txt" % base_name] = _weapons.fp_view(base_name + "_mesh.bin")
    for look in sorted(LOOKS):
        files[FOLDER + "%s_skin.txt" % look] = texture_text(look)
    for base, look, headgear in BODIES:
        files[FOLDER + "%s_body.txt" % base] = body_mesh(body_parts(headgear))
        files[FOLDER + "%s_body_low.txt" % base] = body_mesh(body_parts(headgear, low=True))
        files["meshes/characters/%s.txt" % base] = body_object(base + "_body", look)
        files["meshes/characters/%s_low.txt" % base] = body_object(base + "_body_low", look)
    return files
