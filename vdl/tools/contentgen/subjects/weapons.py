"""The weapons' meshes: what the player holds in the first-person view, what a
character holds at its "Prop1" and what lies in the levels as a pick-up.

Each weapon of the weapons tables (subject level_demo) names one object
description "weapons/GR4_<weapon>.obj" as the "weaponmesh" of both its
"firstperson" and "thirdperson" visuals: the body node (its first child)
holding the mesh, the muzzle helper "Helper_WeaponFireA" under it for the
weapons that fire bullets. A weapon's own axes: the hand (the grip) at the
origin, the muzzle along -y, z up; the character's "Prop1" (the hand) holds
it as it is.

The pick-ups lying in the levels show "weapons/GR4_<weapon>_pickup.obj": the
same mesh laid down on the floor, its bottom at the entity's position. A
first-person view is a player's character mesh: the first-person arms
(graphics_objects' fp_arms) turned to the view's axes (-y ahead, z up, the
eye at the origin) and the "Prop1" where the weapon sits, low and to the
right of the eye, its barrel along the view towards the crosshair, the hands
on its grip and handguard. This subject writes the default view
"characters/GR4_FP_arms.obj" (the player template's mesh and the
multiplayer characters' default "mesh_fp") over the default arms mesh
"characters/GR4_FP_arms_mesh.bin"; subject characters writes the
characters' own in their colours (fp_arms_mesh, fp_view).

The meshes are closed boxes lit by a light fixed to the weapon (each face's
vertex colour is its shade) times a small texture of the part's material
(metal, polymer, wood, the grenade's and the rocket tube's olive; the arms'
fabric); meshes/
compiles to ".obj", iphone/ to ".bin"."""
import importlib.util
import math
import os

SUBJECT = "weapons"
FOLDER = "iphone/weapons/"

_spec = importlib.util.spec_from_file_location(
    "contentgen_weapons_meshes", os.path.join(os.path.dirname(os.path.abspath(__file__)), "graphics_objects.py"))
_meshes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_meshes)

_spec = importlib.util.spec_from_file_location(
    "contentgen_weapons_level", os.path.join(os.path.dirname(os.path.abspath(__file__)), "level_demo.py"))
_level = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_level)
vec = _level.vec

SHADER = "weapons/GR4_weapon.bin"
TEXTURE_SIDE = 8
# The side of a part's texture on the part, metres.
TEXTURE_METRES = 0.08
# The default first-person view and its arms mesh.
FP_VIEW = "characters/GR4_FP_arms.obj"
ARMS_MESH = "characters/GR4_FP_arms_mesh.bin"

# The light fixed to the weapon, towards it (unit), and the shade of a face
# turned away from it.
LIGHT = (0.4, 0.5, 0.7681145747868608)
AMBIENT = 0.42


def shade(normal, colour=(255, 255, 255, 255)):
    """The vertex colour of a face: `colour` times AMBIENT plus the diffuse
    rest (a weapon's parts are white: grey)."""
    lit = max(0.0, sum(normal[k] * LIGHT[k] for k in range(3)))
    factor = min(1.0, AMBIENT + (1.0 - AMBIENT) * lit)
    return tuple(int(round(c * factor)) for c in colour[:3]) + (colour[3],)


def box(x0, x1, y0, y1, z0, z1):
    return [((x0, x1)[i & 1], (y0, y1)[i >> 1 & 1], (z0, z1)[i >> 2 & 1]) for i in range(8)]


def raked(x0, x1, y0, y1, z0, z1, rake):
    """A box whose bottom face (z0) is moved by `rake` along y: a grip or a
    magazine slanted back (rake > 0) or forward."""
    return [(x, y + (rake if z == z0 else 0.0), z) for x, y, z in box(x0, x1, y0, y1, z0, z1)]


def wedge(x0, x1, y0, y1, z0_near, z0_far, z1):
    """A box whose bottom runs from z0_near at y0 to z0_far at y1: a stock."""
    return [(x, y, (z0_near if y == y0 else z0_far) if z == "low" else z)
            for x, y, z in [((x0, x1)[i & 1], (y0, y1)[i >> 1 & 1], ("low", z1)[i >> 2 & 1]) for i in range(8)]]


def moved(corners, offset):
    return [tuple(p[k] + offset[k] for k in range(3)) for p in corners]


# The parts of each weapon by material, in the weapon's own axes (before the
# grip is moved to the origin), its grip point, and its muzzle (None: no
# bullets).
WEAPONS = {
    # An assault rifle: a curved magazine, a wooden stock, pistol grip and
    # handguard, a gas tube over the barrel, front and rear sights.
    "rifle": {
        "grip": (0.0, 0.08, -0.01),
        "muzzle": (0.0, -0.72, 0.02),
        "metal": [box(-0.022, 0.022, -0.10, 0.17, -0.01, 0.05),          # receiver
                  box(-0.008, 0.008, -0.66, -0.38, 0.012, 0.028),        # barrel
                  box(-0.012, 0.012, -0.71, -0.66, 0.008, 0.032),        # muzzle brake
                  box(-0.009, 0.009, -0.40, -0.10, 0.042, 0.06),         # gas tube
                  box(-0.011, 0.011, -0.42, -0.37, 0.008, 0.05),         # front sight base
                  box(-0.004, 0.004, -0.41, -0.385, 0.05, 0.085),        # front sight post
                  box(-0.012, 0.012, -0.13, -0.08, 0.05, 0.075),         # rear sight
                  raked(-0.016, 0.016, -0.09, -0.03, -0.10, -0.01, -0.03),   # magazine, upper
                  raked(-0.016, 0.016, -0.12, -0.06, -0.19, -0.10, -0.04)],  # magazine, lower
        "wood": [wedge(-0.02, 0.02, 0.17, 0.44, -0.035, -0.115, 0.04),   # stock
                 box(-0.026, 0.026, -0.38, -0.10, -0.022, 0.038),        # handguard
                 raked(-0.016, 0.016, 0.05, 0.10, -0.13, -0.01, 0.04)],  # pistol grip
    },
    # A bolt-action sniper rifle: a long barrel, a scope on two rings, the
    # bolt's handle, a box magazine, a wooden stock with a cheek rest.
    "sniper_rifle": {
        "grip": (0.0, 0.08, -0.01),
        "muzzle": (0.0, -0.96, 0.02),
        "metal": [box(-0.02, 0.02, -0.14, 0.14, -0.008, 0.045),          # receiver
                  box(-0.008, 0.008, -0.92, -0.14, 0.012, 0.028),        # barrel
                  box(-0.011, 0.011, -0.96, -0.92, 0.009, 0.031),        # muzzle
                  box(-0.018, 0.018, -0.16, 0.10, 0.075, 0.105),         # scope tube
                  box(-0.024, 0.024, -0.20, -0.16, 0.068, 0.112),        # objective bell
                  box(-0.021, 0.021, 0.10, 0.13, 0.072, 0.108),          # eyepiece
                  box(-0.01, 0.01, -0.10, -0.08, 0.045, 0.075),          # front ring
                  box(-0.01, 0.01, 0.04, 0.06, 0.045, 0.075),            # rear ring
                  box(0.02, 0.06, 0.08, 0.1, 0.015, 0.03),               # bolt handle
                  box(-0.014, 0.014, -0.06, 0.0, -0.07, -0.008)],        # magazine
        "wood": [wedge(-0.02, 0.02, 0.14, 0.46, -0.035, -0.125, 0.045),  # stock
                 box(-0.014, 0.014, 0.22, 0.40, 0.045, 0.062),           # cheek rest
                 box(-0.024, 0.024, -0.56, -0.14, -0.026, 0.034),        # fore-end
                 raked(-0.016, 0.016, 0.05, 0.10, -0.13, -0.01, 0.04)],  # pistol grip
    },
    # A pistol: a metal slide over a polymer frame, its grip raked back, a
    # trigger guard, sights.
    "pistol": {
        "grip": (0.0, 0.02, 0.005),
        "muzzle": (0.0, -0.14, 0.047),
        "metal": [box(-0.013, 0.013, -0.13, 0.05, 0.03, 0.065),          # slide
                  box(-0.006, 0.006, -0.14, -0.13, 0.038, 0.056),        # barrel's end
                  box(-0.010, 0.010, 0.035, 0.05, 0.065, 0.076),         # rear sight
                  box(-0.003, 0.003, -0.125, -0.112, 0.065, 0.075)],     # front sight
        "polymer": [box(-0.012, 0.012, -0.12, 0.035, 0.005, 0.03),       # frame
                    raked(-0.014, 0.014, -0.005, 0.045, -0.10, 0.005, 0.03),  # grip
                    box(-0.004, 0.004, -0.05, -0.005, -0.026, -0.018),   # trigger guard
                    box(-0.004, 0.004, -0.055, -0.045, -0.026, 0.005)],
    },
    # A hand grenade: a rounded olive body with grooves, the fuse, the lever
    # down its side and the pin's ring.
    "handgrenade": {
        "grip": (0.0, 0.0, 0.0),
        "muzzle": None,
        "olive": [box(-0.028, 0.028, -0.028, 0.028, -0.042, 0.042),
                  box(-0.034, 0.034, -0.02, 0.02, -0.032, 0.032),
                  box(-0.02, 0.02, -0.034, 0.034, -0.032, 0.032)],
        "metal": [box(-0.012, 0.012, -0.012, 0.012, 0.042, 0.062),       # fuse
                  box(0.028, 0.035, -0.007, 0.007, -0.02, 0.062),        # lever
                  box(0.012, 0.035, -0.007, 0.007, 0.062, 0.068),
                  box(-0.032, -0.012, -0.003, 0.003, 0.048, 0.054),      # pin's ring
                  box(-0.032, -0.026, -0.003, 0.003, 0.030, 0.054)],
    },
    # A combat knife: a blade with a point, a guard and a polymer handle.
    "knife": {
        "grip": (0.0, 0.06, 0.008),
        "muzzle": None,
        "metal": [_meshes.tapered(-0.002, 0.002, -0.16, 0.0, 0.0, 0.026, 0.3),   # blade
                  box(-0.006, 0.006, 0.0, 0.008, -0.012, 0.036)],                # guard
        "polymer": [box(-0.01, 0.01, 0.008, 0.11, -0.004, 0.022)],
    },
    # A grenade launcher: a fat barrel, a ladder sight, a wooden stock and
    # grips.
    "grenade_launcher": {
        "grip": (0.0, 0.08, -0.01),
        "muzzle": (0.0, -0.42, 0.02),
        "metal": [box(-0.032, 0.032, -0.42, 0.0, -0.012, 0.052),         # barrel
                  box(-0.026, 0.026, 0.0, 0.12, -0.012, 0.042),          # receiver
                  box(-0.014, 0.014, -0.06, -0.02, 0.052, 0.095),        # ladder sight
                  box(-0.004, 0.004, -0.40, -0.38, 0.052, 0.07)],        # front sight
        "wood": [wedge(-0.02, 0.02, 0.12, 0.40, -0.03, -0.11, 0.035),    # stock
                 raked(-0.016, 0.016, 0.05, 0.10, -0.13, -0.012, 0.04),  # pistol grip
                 raked(-0.014, 0.014, -0.30, -0.26, -0.10, -0.012, -0.01)],  # fore grip
    },
    # A shoulder-fired rocket launcher: a long olive tube (two crossed boxes,
    # near round) with a metal flare at the front and a venturi at the back,
    # an optical sight on a mount on its left, a pistol grip with its
    # trigger guard, a fore grip and a shoulder rest under it.
    "rocket_launcher": {
        "grip": (0.0, 0.08, -0.05),
        "muzzle": (0.0, -0.64, 0.0),
        "olive": [box(-0.045, 0.045, -0.60, 0.40, -0.034, 0.034),
                  box(-0.034, 0.034, -0.60, 0.40, -0.045, 0.045)],
        "metal": [box(-0.055, 0.055, -0.64, -0.60, -0.055, 0.055),       # front flare
                  box(-0.05, 0.05, 0.40, 0.47, -0.05, 0.05),             # venturi
                  box(-0.075, -0.045, -0.09, -0.05, -0.008, 0.008),      # sight mount
                  box(-0.095, -0.065, -0.16, 0.02, 0.0, 0.045),          # sight body
                  box(-0.092, -0.068, 0.02, 0.05, 0.006, 0.039),         # eyepiece
                  box(-0.004, 0.004, 0.0, 0.05, -0.09, -0.083)],         # trigger guard
        "polymer": [raked(-0.016, 0.016, 0.05, 0.10, -0.17, -0.045, 0.04),  # pistol grip
                    raked(-0.014, 0.014, -0.26, -0.22, -0.15, -0.045, -0.01),  # fore grip
                    box(-0.04, 0.04, 0.22, 0.34, -0.075, -0.045)],        # shoulder rest
    },
    # A pump shotgun: a long barrel over its tube magazine, a wooden pump
    # and stock.
    "shotgun": {
        "grip": (0.0, 0.08, -0.01),
        "muzzle": (0.0, -0.70, 0.025),
        "metal": [box(-0.022, 0.022, -0.10, 0.16, -0.005, 0.05),          # receiver
                  box(-0.011, 0.011, -0.70, -0.10, 0.014, 0.036),        # barrel
                  box(-0.009, 0.009, -0.62, -0.10, -0.012, 0.010),       # magazine tube
                  box(-0.004, 0.004, -0.68, -0.66, 0.036, 0.048)],       # bead sight
        "wood": [box(-0.02, 0.02, -0.42, -0.22, -0.03, 0.014),           # pump
                 wedge(-0.019, 0.019, 0.16, 0.44, -0.03, -0.11, 0.045),   # stock
                 raked(-0.015, 0.015, 0.06, 0.11, -0.12, -0.005, 0.04)],  # grip
    },
    # Charges: two olive blocks strapped together with their fuse box.
    "c4": {
        "grip": (0.0, 0.0, 0.0),
        "muzzle": None,
        "olive": [box(-0.05, 0.05, -0.08, 0.0, -0.03, 0.03), box(-0.05, 0.05, 0.0, 0.08, -0.03, 0.03)],
        "polymer": [box(-0.052, 0.052, -0.01, 0.01, -0.032, 0.032), box(-0.02, 0.02, -0.03, 0.03, 0.03, 0.05)],
    },
    # The detonator: a black box with its plunger handle.
    "detonator": {
        "grip": (0.0, 0.0, 0.0),
        "muzzle": None,
        "polymer": [box(-0.04, 0.04, -0.05, 0.05, -0.04, 0.03)],
        "metal": [box(-0.006, 0.006, -0.006, 0.006, 0.03, 0.09), box(-0.04, 0.04, -0.008, 0.008, 0.09, 0.105)],
    },
    # The air-strike designator: a laser rangefinder, an olive body with
    # its two lenses in front, the eyepiece behind and a pistol grip.
    "designator": {
        "grip": (0.0, 0.06, -0.02),
        "muzzle": None,
        "olive": [box(-0.06, 0.06, -0.10, 0.08, -0.005, 0.07)],
        "metal": [box(-0.05, -0.01, -0.14, -0.10, 0.008, 0.058),         # lenses
                  box(0.01, 0.05, -0.14, -0.10, 0.008, 0.058),
                  box(-0.04, 0.04, 0.08, 0.11, 0.015, 0.055)],           # eyepiece
        "polymer": [raked(-0.015, 0.015, 0.02, 0.07, -0.11, -0.005, 0.03)],
    },
}
MATERIALS = ("metal", "polymer", "wood", "olive")
# The arms' sleeves and gloves: their vertex colours on a woven texture.
ARMS_MATERIAL = "fabric"


def texels(kind):
    """TEXTURE_SIDE x TEXTURE_SIDE RGBA texels (top row first) of a material."""
    rows = []
    for y in range(TEXTURE_SIDE):
        row = []
        for x in range(TEXTURE_SIDE):
            if kind == "metal":  # blued steel, brushed along the rows, a worn edge
                rgb = (132, 136, 146) if (x + 3 * y) % 11 == 0 else ((96, 100, 108) if y % 2 else (84, 88, 96))
            elif kind == "polymer":  # black, a fine stipple
                rgb = (48, 48, 50) if (x * 5 + y * 3) % 7 == 0 else (36, 36, 38)
            elif kind == "wood":  # reddish walnut, dark grain lines
                grain = (y * 2 + (x // 3)) % 5 == 0
                rgb = (92, 48, 24) if grain else ((142, 78, 38) if x % 2 else (128, 70, 34))
            elif kind == "fabric":  # a light weave that the arms' own colours tint
                rgb = (236, 236, 236) if (x + y) % 2 else (212, 212, 212)
            else:  # olive, dark grooves between the segments
                groove = x % 4 == 3 or y % 4 == 3
                rgb = (54, 62, 30) if groove else ((104, 114, 62) if (x // 4 + y // 4) % 2 else (92, 102, 54))
            row.append(rgb)
        rows.append(row)
    return rows


def texture(kind):
    pixels = b"".join(bytes(rgb + (255,)) for row in texels(kind) for rgb in row)
    return _meshes.texture("R8G8B8A8", TEXTURE_SIDE, [(4, pixels)], wrap="Repeat", filt="Nearest")


def texture_file(kind):
    return "weapons/GR4_%s.bin" % kind


def mesh_file(weapon):
    return "weapons/GR4_%s_mesh.bin" % weapon


def parts(weapon):
    """(material, boxes) of a weapon, its grip at the origin."""
    spec = WEAPONS[weapon]
    grip = spec["grip"]
    return [(kind, [moved(corners, [-g for g in grip]) for corners in spec[kind]])
            for kind in MATERIALS if kind in spec]


def weapon_mesh(weapon):
    subsets = [(kind, corners, (255, 255, 255, 255)) for kind, corners in parts(weapon)]
    return _meshes.lit_parts_mesh(subsets, vec, shade, TEXTURE_METRES)


def modulated_shader(comment, program, variation):
    """A shader of one program drawing the diffuse texture times the vertex
    colour (the baked shading), opaque; `variation` its geometry kind."""
    return "\n".join([
        "// %s" % comment,
        "{",
        "    .Programs { .%s { .Samplers [ {" % program,
        "        .Combiner {",
        "            .RGB   { .Operation Modulate .Src0 Texture .Src1 PrimaryColor }",
        "            .Alpha { .Operation Replace .Src0 Texture }",
        "        }",
        "        .Texture [ Diffuse 1 TexUV0 ]",
        "    } ] } }",
        "    .PixelModes { .Opaque { .ColorMask [ Red Green Blue Alpha ] } }",
        "    .Variations [ [ %s [ %s Opaque ] ] ]" % (variation, program),
        "    .Passes { .DiffuseOpaque ( Return +0 ) .ReflectionOpaque ( Return +0 ) }",
        "}", ""])


def shader():
    return modulated_shader("The weapons' surfaces: the texture times the face's shade (the vertex colour).",
                            "Weapon", "None")


def visual(mesh, materials):
    entries = " ".join('.%s { .ShaderType @"%s" .ShaderParams { .Diffuse @"%s" } }' % (name, SHADER, texture_file(kind))
                       for name, kind in materials)
    return '.Visuals { .body { .Mesh @"%s" .Materials { %s } } }' % (mesh, entries)


def weapon_visual(weapon):
    return visual(mesh_file(weapon), [(kind, kind) for kind, _ in parts(weapon)])


def transform(position, rotation=None):
    text = ".Properties { .Position %s" % vec(*position)
    if rotation is not None:
        text += " .Rotation %s" % vec(*rotation)
    return text + " }"


def body_name(weapon):
    return "".join(word.capitalize() for word in weapon.split("_")) + "_Body"


def weapon_object(weapon):
    """The held weapon: the body node at the grip, the muzzle helper under it."""
    spec = WEAPONS[weapon]
    childs = ""
    if spec["muzzle"] is not None:
        muzzle = [spec["muzzle"][k] - spec["grip"][k] for k in range(3)]
        childs = " .Childs { .Helper_WeaponFireA { .Type Primitive %s } }" % transform(muzzle)
    return "{\n    .Type Object\n    .Childs { .%s { .Type Object %s %s%s } }\n}\n" % (
        body_name(weapon), transform((0.0, 0.0, 0.0)), weapon_visual(weapon), childs)


def quaternion(matrix_columns):
    """The unit quaternion (x, y, z, w) of a rotation given by the images of
    the x, y and z axes."""
    (m00, m10, m20), (m01, m11, m21), (m02, m12, m22) = matrix_columns
    w = math.sqrt(max(0.0, 1.0 + m00 + m11 + m22)) / 2.0
    x = math.copysign(math.sqrt(max(0.0, 1.0 + m00 - m11 - m22)) / 2.0, m21 - m12)
    y = math.copysign(math.sqrt(max(0.0, 1.0 - m00 + m11 - m22)) / 2.0, m02 - m20)
    z = math.copysign(math.sqrt(max(0.0, 1.0 - m00 - m11 + m22)) / 2.0, m10 - m01)
    return (x, y, z, w)


# A long weapon lies on its left side along the pick-up box's width (x), its
# muzzle towards +x: its x becomes z, its y -x and its z -y. A grenade
# stands.
LYING = ((0.0, 0.0, 1.0), (-1.0, 0.0, 0.0), (0.0, -1.0, 0.0))
STANDING = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))


def apply(columns, p):
    return tuple(sum(columns[k][i] * p[k] for k in range(3)) for i in range(3))


def pickup_pose(weapon):
    """(rotation columns, position) of the lying weapon's body node: its
    lowest point on z = 0, its middle over the origin."""
    columns = STANDING if weapon == "handgrenade" else LYING
    points = [apply(columns, p) for _, boxes in parts(weapon) for corners in boxes for p in corners]
    low = [min(p[k] for p in points) for k in range(3)]
    high = [max(p[k] for p in points) for k in range(3)]
    # Rounded, so that a middle on an axis reads 0 rather than a tiny rest.
    return columns, (round(-(low[0] + high[0]) / 2.0, 9), round(-(low[1] + high[1]) / 2.0, 9), -low[2])


def pickup_object(weapon):
    columns, position = pickup_pose(weapon)
    return "{\n    .Type Object\n    .Childs { .%s { .Type Object %s %s } }\n}\n" % (
        body_name(weapon), transform(position, quaternion(columns)), weapon_visual(weapon))


# The first-person view, in the view's axes (the eye at the origin, -y ahead,
# -x to the right on the screen, z up): the weapon's grip 0.5 ahead, 0.1
# right and 0.125 under the eye, its barrel aimed at the point of the view's
# axis FP_AIM ahead, so that it points at the crosshair; the arms, authored
# in the eye's axes looking along +y with the hands where that weapon's grip
# and handguard are, turned half a turn about z.
FP_PROP = (-0.1, -0.5, -0.125)
FP_AIM = 1.6
FP_ARMS_TURN = (0.0, 0.0, 1.0, 0.0)
FP_ARMS_OFFSET = (0.0, 0.0, 0.0)


def normalised(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def aimed(position, distance):
    """The rotation columns that turn a weapon at `position` so that its
    muzzle (-y) points at (0, -distance, 0), its z as near up as that allows."""
    ahead = normalised((-position[0], -distance - position[1], -position[2]))
    y_axis = tuple(-c for c in ahead)
    z_axis = normalised(cross(cross(y_axis, (0.0, 0.0, 1.0)), y_axis))
    return (cross(y_axis, z_axis), y_axis, z_axis)


def arms_shade(normal, colour):
    """The weapon's light on the arms, whose axes are the view's turned half
    a turn about z."""
    return shade((-normal[0], -normal[1], normal[2]), colour)


def fp_arms_mesh(sleeve, glove):
    """The first-person arms in those sleeve and glove colours, lit as the
    weapon they hold."""
    return _meshes.fp_arms(vec, sleeve, glove, arms_shade)


# The first-person view's bones under its "Skeleton", which the arms'
# clips (subject animation) move: the arms and the "Prop1" holding the
# weapon, each at its rest place in the view's axes.
FP_BONES = ("FP_Arms", "Prop1")
FP_ARMS_MESH_NODE = "FP_ArmsMesh"


def fp_rest(bone):
    """A view bone's rest place: (position, rotation quaternion x y z w)."""
    if bone == "FP_Arms":
        return FP_ARMS_OFFSET, FP_ARMS_TURN
    return FP_PROP, quaternion(aimed(FP_PROP, FP_AIM))


def fp_view(arms_mesh):
    """A first-person view object over that arms mesh (a ".bin" file): a
    skeletal object whose bones are FP_BONES, the arms mesh an object on the
    arms' bone."""
    arms = visual(arms_mesh, [("sleeve", ARMS_MATERIAL), ("hand", ARMS_MATERIAL)])
    return ("{\n    .Type Object\n    .Childs { .Skeleton { .Childs {\n"
            "        .FP_Arms { %s .Childs { .%s { .Type Object %s } } }\n"
            "        .Prop1 { %s }\n"
            "    } } }\n}\n" % (transform(*fp_rest("FP_Arms")), FP_ARMS_MESH_NODE, arms,
                                 transform(*fp_rest("Prop1"))))


def generate():
    files = {FOLDER + "GR4_weapon.txt": shader()}
    for kind in MATERIALS + (ARMS_MATERIAL,):
        files[FOLDER + "GR4_%s.txt" % kind] = texture(kind)
    for weapon in sorted(WEAPONS):
        files[FOLDER + "GR4_%s_mesh.txt" % weapon] = weapon_mesh(weapon)
        files["meshes/weapons/GR4_%s.txt" % weapon] = weapon_object(weapon)
        files["meshes/weapons/GR4_%s_pickup.txt" % weapon] = pickup_object(weapon)
    files["iphone/" + ARMS_MESH[:-len(".bin")] + ".txt"] = _meshes.fp_arms(vec, shade=arms_shade)
    files["meshes/" + FP_VIEW[:-len(".obj")] + ".txt"] = fp_view(ARMS_MESH)
    return files
