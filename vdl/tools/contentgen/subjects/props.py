"""The campaign's props, each an object description "props/GR4_<name>.obj"
over its mesh "props/GR4_<name>_mesh.bin": the red fuel drum that blows the
convoy's gate (and its burst, torn remains, "FuelDrum_wreck"), a document
folder and a dog tag on its chain (the village's collectibles). Closed
boxes whose faces carry their shade under a light fixed to the prop, times a
small texture of the part's material, under the weapons' shader (texture
times vertex colour); meshes/ compiles to ".obj", iphone/ to ".bin"."""
import importlib.util
import os

SUBJECT = "props"
FOLDER = "iphone/props/"

_spec = importlib.util.spec_from_file_location(
    "contentgen_props_levels", os.path.join(os.path.dirname(os.path.abspath(__file__)), "_levels.py"))
_levels = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_levels)
_meshes = _levels._meshes
vec = _levels.vec

LIGHT = (0.4, 0.5, 0.7681145747868608)
AMBIENT = 0.45


def shade(normal, colour):
    lit = max(0.0, sum(normal[k] * LIGHT[k] for k in range(3)))
    factor = min(1.0, AMBIENT + (1.0 - AMBIENT) * lit)
    return tuple(int(round(c * factor)) for c in colour[:3]) + (colour[3],)


def box(x0, x1, y0, y1, z0, z1):
    return [((x0, x1)[i & 1], (y0, y1)[i >> 1 & 1], (z0, z1)[i >> 2 & 1]) for i in range(8)]


def octagon(radius, z0, z1, centre=(0.0, 0.0)):
    """An upright eight-sided drum of boxes: two crossed slabs and two turned
    by 45 degrees' worth of their corners."""
    r, s = radius, radius * 0.4142
    cx, cy = centre
    return [box(cx - r, cx + r, cy - s, cy + s, z0, z1), box(cx - s, cx + s, cy - r, cy + r, z0, z1),
            box(cx - 0.72 * r, cx + 0.72 * r, cy - 0.72 * r, cy + 0.72 * r, z0, z1)]


RED = (176, 44, 32, 255)
STEEL = (120, 124, 126, 255)
BUFF = (196, 172, 120, 255)
PAPER = (226, 222, 206, 255)
TAG = (168, 170, 172, 255)
# Each prop: its subsets (name, boxes, colour, texture kind).
PROPS = {
    "FuelDrum": [("drum", octagon(0.3, 0.0, 0.9), RED, "metal"),
                 ("rims", octagon(0.32, 0.28, 0.32) + octagon(0.32, 0.58, 0.62) + [box(0.05, 0.15, -0.05, 0.05, 0.9, 0.95)],
                  STEEL, "metal")],
    "FuelDrum_wreck": [("drum", [box(-0.35, 0.1, -0.3, 0.25, 0.0, 0.22), box(0.05, 0.4, -0.1, 0.35, 0.0, 0.14)], RED,
                        "metal"),
                       ("rims", [box(-0.3, 0.3, -0.32, -0.28, 0.0, 0.05), box(0.2, 0.5, 0.3, 0.34, 0.0, 0.05)], STEEL,
                        "metal")],
    "Document": [("folder", [box(-0.16, 0.16, -0.11, 0.11, 0.0, 0.02)], BUFF, "planks"),
                 ("papers", [box(-0.14, 0.12, -0.09, 0.1, 0.02, 0.035)], PAPER, "concrete")],
    "DogTag": [("tag", [box(-0.03, 0.03, -0.05, 0.05, 0.0, 0.006)], TAG, "metal"),
               ("chain", [box(-0.004, 0.004, 0.05, 0.22, 0.0, 0.004), box(-0.1, 0.004, 0.218, 0.222, 0.0, 0.004)], TAG,
                "metal")],
}


def mesh(subsets):
    return _meshes.lit_parts_mesh([(name, parts, colour) for name, parts, colour, _ in subsets], vec,
                                  shade=shade, texture_side=0.2)


def description(name, subsets):
    materials = " ".join('.%s { .ShaderType @"%s" .ShaderParams { .Diffuse @"%s" } }'
                         % (part, _levels.SHADED, _levels.surface_texture(kind)) for part, _, _, kind in subsets)
    return ('{\n    .Type Object\n    .Childs { .%s { .Type Object .Properties { .Position %s } .Visuals { .body {'
            ' .Mesh @"props/GR4_%s_mesh.bin" .Materials { %s } } } } }\n}\n' % (name, vec(0, 0, 0), name, materials))


def generate():
    files = {}
    for name, subsets in PROPS.items():
        files[FOLDER + "GR4_%s_mesh.txt" % name] = mesh(subsets)
        files["meshes/props/GR4_%s.txt" % name] = description(name, subsets)
    return files
