"""The tank's meshes and the vehicles' muzzle flashes.

The tank "tank_01" of the vehicle table (subject level_demo) has three mesh
sets, each an object description whose node names the template binds:
"vehicles/GR4_Tank_01.obj" (normal), "vehicles/GR4_Tank_01_low.obj" (low
detail) and "vehicles/GR4_Tank_01_fp.obj" (seen from inside). Each holds the
body "Tank_01_Body", under it the turret "Tank_01_Turret", under that the
cannon "Tank_01_Cannon" with the muzzle helper "Helper_VH_FireA" at its
mouth, and the camera helper "Helper_VH_Camera" behind the turret. The
vehicle's own axes: -y ahead, z up.

The enemy's tank "tank_02" has the same hull, turret and cannon in grey
camouflage ("vehicles/GR4_Tank_02.obj", "_low.obj").

The machine-gun nest "mg_nest" ("vehicles/GR4_MGNest.obj") is a sandbag
ring with a heavy machine gun on a pivot behind a steel shield; its barrel
(node "MGNest_Barrel", along the gun's -y) spins while it fires.

The muzzle flashes "FX/GR4_WeaponFireA01.obj" .. "FX/GR4_WeaponFireA05.obj"
are five small flame cones of growing length pointing along -y. Everything is
textured and lit by the level's first light (the arena's textured shader),
with unit normals; meshes/ compiles to ".obj", iphone/ to ".bin"."""
import importlib.util
import os

SUBJECT = "vehicles"
FOLDER = "iphone/vehicles/"

_spec = importlib.util.spec_from_file_location(
    "contentgen_vehicles_meshes", os.path.join(os.path.dirname(os.path.abspath(__file__)), "graphics_objects.py"))
_meshes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_meshes)

_spec = importlib.util.spec_from_file_location(
    "contentgen_vehicles_level", os.path.join(os.path.dirname(os.path.abspath(__file__)), "level_demo.py"))
_level = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_level)
num, vec = _level.num, _level.vec

# The arena's shader: the texture times the first light's colour.
SHADER = _level.TEXTURED
CAMO = "vehicles/GR4_Tank_01_camo.bin"
FLAME = "vehicles/GR4_WeaponFire_flame.bin"
FLASH_COUNT = 5


def box(x0, x1, y0, y1, z0, z1):
    return [((x0, x1)[i & 1], (y0, y1)[i >> 1 & 1], (z0, z1)[i >> 2 & 1]) for i in range(8)]


def lit_mesh(parts, colour):
    """Closed boxes (lists of 8 corners) as one lit, textured subset "all"."""
    return _meshes.lit_parts_mesh([("all", parts, colour)], vec)


# Each mesh by its file under iphone/vehicles/: its boxes and vertex colour.
OLIVE = (120, 128, 84, 255)
DARK = (84, 90, 60, 255)
MESHES = {
    "hull": ([box(-1.2, 1.2, -1.8, 1.8, 0.3, 1.1), box(-1.35, -1.05, -1.9, 1.9, 0.0, 0.5),
              box(1.05, 1.35, -1.9, 1.9, 0.0, 0.5)], OLIVE),
    "hull_low": ([box(-1.35, 1.35, -1.9, 1.9, 0.0, 1.1)], OLIVE),
    "hull_fp": ([box(-1.2, 1.2, -1.8, -0.6, 0.9, 1.1)], DARK),
    "turret": ([box(-0.7, 0.7, -0.8, 0.8, 0.0, 0.5)], OLIVE),
    "cannon": ([_meshes.tapered(-0.09, 0.09, -2.0, 0.0, -0.09, 0.09, 0.8)], DARK),
}


def flame(k):
    """Flash k: a bright cone from the muzzle forward, 0.3 + 0.1 k long."""
    length = 0.3 + 0.1 * k
    width = 0.06 + 0.02 * k
    return lit_mesh([_meshes.tapered(-width, width, -length, 0.0, -width, width, 0.2)], (255, 220, 120, 255))


def texture_rgba(side, pixel):
    data = b"".join(bytes(pixel(x, y)) for y in range(side) for x in range(side))
    return _meshes.texture("R8G8B8A8", side, [(4, data)], filt="Linear")


def camo(x, y):
    return (150, 156, 104, 255) if ((x // 2) + (y // 2) * 3) % 3 else (96, 104, 70, 255)


# The enemy's tank "tank_02" wears the same hull and turret in grey and
# slate blotches.
ENEMY_CAMO = "vehicles/GR4_Tank_02_camo.bin"


def enemy_camo(x, y):
    return (132, 134, 138, 255) if ((x // 2) * 2 + (y // 2)) % 3 else (78, 84, 96, 255)


def flame_texel(x, y):
    d = abs(x - 1.5) + abs(y - 1.5)
    return (255, 240 - int(d * 30), 160 - int(d * 40), 255)


def visual(mesh, texture):
    return ('.Visuals { .body { .Mesh @"vehicles/GR4_Tank_01_%s.bin" .Materials { .all { .ShaderType @"%s"'
            ' .ShaderParams { .Diffuse @"%s" } } } } }' % (mesh, SHADER, texture))


def tank(hull, turret, cannon, camouflage=CAMO):
    """One mesh set: the hierarchy of node names the template binds. A part
    without a mesh is a helper point."""
    def node(name, position, mesh, childs):
        kind = "Object %s" % visual(mesh, camouflage) if mesh else "Primitive"
        text = ".%s { .Type %s .Properties { .Position %s }" % (name, kind, vec(*position))
        if childs:
            text += " .Childs { %s }" % " ".join(childs)
        return text + " }"

    muzzle = node("Helper_VH_FireA", (0.0, -2.05, 0.0), None, [])
    gun = node("Tank_01_Cannon", (0.0, -0.75, 0.25), cannon, [muzzle])
    camera = node("Helper_VH_Camera", (0.0, 3.5, 2.2), None, [])
    top_turret = node("Tank_01_Turret", (0.0, 0.2, 1.1), turret, [gun, camera])
    # Where a damaged tank smokes and burns (its engine deck at the back),
    # and where each track throws up its dust.
    helpers = [node("Helper_VH_Smoke", (0.0, 1.1, 0.9), None, []), node("Helper_VH_Fire", (0.3, 1.3, 0.85), None, []),
               node("Helper_VH_TrackL", (-0.6, 1.2, 0.05), None, []),
               node("Helper_VH_TrackR", (0.6, 1.2, 0.05), None, [])]
    body = node("Tank_01_Body", (0.0, 0.0, 0.0), hull, [top_turret] + helpers)
    return "{\n    .Type Object\n    .Childs { %s }\n}\n" % body


# The machine-gun nest "mg_nest": a ring of sandbags, a pivot on a post,
# the gun with its steel shield on the pivot; the gunner's seat behind the
# pivot (its node "MGNest_Seat", where a gunner's body hangs), the muzzle
# helper at the barrel's end and the camera helper over the gunner's head.
NEST_SANDBAGS = (176, 156, 110, 255)
NEST_STEEL = (92, 98, 100, 255)
NEST_MESHES = {
    "base": ([box(-1.2, 1.2, -1.2, -0.8, 0.0, 0.6), box(-1.2, -0.8, -0.8, 0.9, 0.0, 0.6),
              box(0.8, 1.2, -0.8, 0.9, 0.0, 0.6), box(-0.06, 0.06, -0.06, 0.06, 0.0, 0.9)], NEST_SANDBAGS),
    "gun": ([box(-0.09, 0.09, -0.1, 0.25, -0.08, 0.1), box(-0.35, 0.35, -0.45, -0.4, -0.12, 0.35)], NEST_STEEL),
    "barrel": ([box(-0.05, 0.05, -1.1, 0.3, -0.05, 0.06)], NEST_STEEL),
}


def nest():
    def part(name, position, mesh, childs):
        kind = ("Object " + ('.Visuals { .body { .Mesh @"vehicles/GR4_MGNest_%s.bin" .Materials { .all { .ShaderType'
                             ' @"%s" .ShaderParams { .Diffuse @"%s" } } } } }' % (mesh, SHADER, CAMO))
                if mesh else "Primitive")
        text = ".%s { .Type %s .Properties { .Position %s }" % (name, kind, vec(*position))
        if childs:
            text += " .Childs { %s }" % " ".join(childs)
        return text + " }"

    muzzle = part("Helper_VH_FireA", (0.0, -1.15, 0.0), None, [])
    barrel = part("MGNest_Barrel", (0.0, 0.0, 0.0), "barrel", [])
    gun = part("MGNest_Gun", (0.0, 0.0, 0.0), "gun", [barrel, muzzle])
    seat = part("MGNest_Seat", (0.0, 0.7, -0.9), None, [])
    camera = part("Helper_VH_Camera", (0.0, 1.0, 0.75), None, [])
    pivot = part("MGNest_Pivot", (0.0, 0.0, 0.95), None, [gun, seat, camera])
    body = part("MGNest_Base", (0.0, 0.0, 0.0), "base", [pivot])
    return "{\n    .Type Object\n    .Childs { %s }\n}\n" % body


def muzzle_flash(k):
    return ('{\n    .Type Object\n    .Visuals { .flash { .Mesh @"vehicles/GR4_WeaponFire_flame%d.bin" .Materials { .all {'
            ' .ShaderType @"%s" .ShaderParams { .Diffuse @"%s" } } } } }\n}\n' % (k, SHADER, FLAME))


def generate():
    files = {}
    for name, (parts, colour) in MESHES.items():
        files[FOLDER + "GR4_Tank_01_%s.txt" % name] = lit_mesh(parts, colour)
    files[FOLDER + "GR4_Tank_01_camo.txt"] = texture_rgba(8, camo)
    files[FOLDER + "GR4_WeaponFire_flame.txt"] = texture_rgba(4, flame_texel)
    files["meshes/vehicles/GR4_Tank_01.txt"] = tank("hull", "turret", "cannon")
    files["meshes/vehicles/GR4_Tank_01_low.txt"] = tank("hull_low", "turret", None)
    files["meshes/vehicles/GR4_Tank_01_fp.txt"] = tank("hull_fp", None, "cannon")
    files[FOLDER + "GR4_Tank_02_camo.txt"] = texture_rgba(8, enemy_camo)
    for name, (parts, colour) in NEST_MESHES.items():
        files[FOLDER + "GR4_MGNest_%s.txt" % name] = lit_mesh(parts, colour)
    files["meshes/vehicles/GR4_MGNest.txt"] = nest()
    files["meshes/vehicles/GR4_Tank_02.txt"] = tank("hull", "turret", "cannon", ENEMY_CAMO)
    files["meshes/vehicles/GR4_Tank_02_low.txt"] = tank("hull_low", "turret", None, ENEMY_CAMO)
    for k in range(1, FLASH_COUNT + 1):
        files[FOLDER + "GR4_WeaponFire_flame%d.txt" % k] = flame(k)
        files["meshes/FX/GR4_WeaponFireA0%d.txt" % k] = muzzle_flash(k)
    return files
