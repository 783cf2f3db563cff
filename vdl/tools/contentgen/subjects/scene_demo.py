"""The scene graph's demo level: meshes with bounds ("Properties"/"BV"), a
level hierarchy with every kind the world builds (a two-subset cube object, a
camera-facing sign, a skinned two-bone rope under "Skeleton", a light, a
"Primitive", a bare bone, a reflector, a camera and a nested group, a wall
with the description of its occluder and a cube the occluder hides from the
camera), blended objects on layers 0 and 2, an alpha-tested one, a
two-material panel with a strip neither material names, a cube beyond the
drawer's cull far plane, a pond (a reflector with a surface slab, a cube above
it and one below) with a cube and a skinned strip casting the sun's shadow on
the slab, a 16-particle emitter, the HUD's 4 x 2 sprite sheet and layout, and a
generated level of 2,000 cube objects for the benchmarks."""
import importlib.util
import math
import os
import struct

SUBJECT = "scene_demo"
FOLDER = "iphone/scene/demo/"

_spec = importlib.util.spec_from_file_location(
    "contentgen_scene_demo_meshes", os.path.join(os.path.dirname(os.path.abspath(__file__)), "graphics_objects.py"))
_meshes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_meshes)


def num(value):
    text = "%.8g" % value
    return text if ("." in text or "e" in text) else text + "."


def vec(*values):
    return "<" + " ".join(num(v) for v in values) + ">"


def bounds(lo, hi, centre, radius):
    return ".BV { .Min %s .Max %s .Sphere %s }" % (vec(*lo), vec(*hi), vec(*(list(centre) + [radius])))


def look_at(eye, target):
    """Quaternion (x, y, z, w) of a camera at eye looking at target, z up."""
    f = [t - e for t, e in zip(target, eye)]
    n = math.sqrt(sum(c * c for c in f))
    f = [c / n for c in f]
    x = [f[1], -f[0], 0.0]  # f x (0, 0, 1)
    n = math.sqrt(sum(c * c for c in x))
    x = [c / n for c in x]
    y = [x[1] * f[2] - x[2] * f[1], x[2] * f[0] - x[0] * f[2], x[0] * f[1] - x[1] * f[0]]
    z = [-c for c in f]
    m = [[x[0], y[0], z[0]], [x[1], y[1], z[1]], [x[2], y[2], z[2]]]
    w = math.sqrt(max(0.0, 1.0 + m[0][0] + m[1][1] + m[2][2])) / 2.0
    return ((m[2][1] - m[1][2]) / (4 * w), (m[0][2] - m[2][0]) / (4 * w), (m[1][0] - m[0][1]) / (4 * w), w)


def cube_mesh():
    corners = [(x, y, z) for z in (-1.0, 1.0) for y in (-1.0, 1.0) for x in (-1.0, 1.0)]
    colours = [(230, 40, 40), (40, 200, 60), (50, 70, 220), (240, 220, 40),
               (200, 60, 200), (40, 210, 210), (250, 140, 30), (240, 240, 240)]
    vertices = b"".join(struct.pack("<3f", *c) + struct.pack("<4B", *(colours[i] + (255,))) for i, c in enumerate(corners))
    faces = [0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5]
    extra = "\n    .Properties { %s }" % bounds((-1, -1, -1), (1, 1, 1), (0, 0, 0), math.sqrt(3.0))
    return _meshes.mesh("Float", 2 | 32, faces, vertices, 16,
                        [("sides", (0, 12), (0, 8), []), ("caps", (12, 36), (0, 8), [])], extra)


def rope_mesh():
    strip = b"".join(struct.pack("<3f", x, y, 0.0) + struct.pack("<4B", 0, 1, 0, 0) + struct.pack("<4f", 1 - w, w, 0, 0)
                     for x, y, w in [(0.0, -0.2, 0.0), (0.0, 0.2, 0.0), (2.0, -0.2, 1.0), (2.0, 0.2, 1.0)])
    skeleton = (".Skl { .Names [ root tip ] .Positions %s .Rotations %s .Transforms %s }"
                % (_meshes.binary(4, struct.pack("<6f", 0, 0, 0, 2, 0, 0)),
                   _meshes.binary(4, struct.pack("<8f", 0, 0, 0, 1, 0, 0, 0, 1)),
                   _meshes.binary(4, struct.pack("<24f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                                 1, 0, 0, -2, 0, 1, 0, 0, 0, 0, 1, 0))))
    extra = "\n    .Properties { %s %s }" % (skeleton, bounds((0, -0.2, 0), (2, 0.2, 0), (1, 0, 0), 1.02))
    return _meshes.mesh("Float", 2 | 256 | 512, [0, 2, 1, 1, 2, 3], strip, 32, [("strip", (0, 6), (0, 4), [0, 1])], extra)


CUBE_VISUAL = '.Visuals { .body { .Mesh @"scene/demo/cube.bin" .Materials { .sides { .ShaderType Flat } .caps { .ShaderType Flat } } } }'


# The wall's occluder footprint (z = -0.9): a rectangle inset from the wall's
# box, so the wall itself stays in view.
OCCLUDER_FOOTPRINT = [(-4.4, 3.95), (-2.6, 3.95), (-2.6, 4.05), (-4.4, 4.05)]


# Lighting: the crate draws with the lit shader, its vertex colours times
# "LightColor0" (white while no light is bound). Lights read only direction and
# colour from their nodes; the demo sets each light's kind and ranges and the
# scene drawer's lighting parameters from the level's "Lighting" entry.
LIT_VISUAL = '.Visuals { .body { .Mesh @"scene/demo/cube.bin" .Materials { .all { .ShaderType @"scene/demo/lit.bin" } } } }'
LAMP = (-2.5, -1.5, 1.5)
# Fog of the scene drawer while the demo shows the level (linear, mode 1).
FOG = ("    // Fog of the drawer while the level is shown (linear, mode 1).\n"
       "    .Fog { .FogEnabled 1 .Mode 1 .Start 6. .End 30. .Color <0.2 0.4 0.8 1.> }\n")
CULL_FAR_PLANE = 40.0
VIEW = ("    // Objects farther than this from the camera are culled by the drawer.\n"
        "    .CullFarPlane %s\n" % num(CULL_FAR_PLANE))
LIGHTING = ("    .Lighting { .LighintEnabled 1 .LightsPerObject 2\n"
            "                .Lights { .sun { .Kind 0 } .lamp { .Kind 2 .RangeBase 1. .RangeMax 3.5 } } }\n")


def panel_mesh():
    """A flat 3 x 1 panel in the x / z plane (y = 0) of three coloured strips,
    each its own subset: "left", "middle" and "right"."""
    colours = [(220, 60, 60), (60, 200, 80), (70, 90, 230)]
    vertices = b""
    for i, rgb in enumerate(colours):
        for x, z in [(i - 1.5, -0.5), (i - 0.5, -0.5), (i - 1.5, 0.5), (i - 0.5, 0.5)]:
            vertices += struct.pack("<3f", x, 0.0, z) + struct.pack("<4B", *(rgb + (255,)))
    faces = []
    for i in range(3):
        b = 4 * i
        faces += [b, b + 1, b + 2, b + 2, b + 1, b + 3]
    extra = "\n    .Properties { %s }" % bounds((-1.5, 0, -0.5), (1.5, 0, 0.5), (0, 0, 0), math.sqrt(2.5))
    return _meshes.mesh("Float", 2 | 32, faces, vertices, 16,
                        [(name, (6 * i, 6 * i + 6), (4 * i, 4 * i + 4), []) for i, name in enumerate(["left", "middle", "right"])],
                        extra)


# Blended and alpha-tested objects, and the two-material panel, stand behind the
# level camera (out of frame 1 and of the lamp's reach); the tests look at them
# through a second camera. "far" lies in view past the drawer's "CullFarPlane".
LAYER2 = 2 << 28
BLEND_VISUAL = '.Visuals { .body { .Mesh @"scene/demo/cube.bin" .Materials { .all { .ShaderType @"scene/demo/blend.bin" } } } }'
TEST_VISUAL = '.Visuals { .body { .Mesh @"scene/demo/cube.bin" .Materials { .all { .ShaderType @"scene/demo/test.bin" } } } }'
PANEL_VISUAL = ('.Visuals { .body { .Mesh @"scene/demo/panel.bin" .Materials { .left { .ShaderType Flat }'
                ' .right { .ShaderType @"scene/demo/blend.bin" } } } }')


def pass_shader(comment, mode, passes):
    """A vertex-colour shader with one pixel mode, returned by each named pass."""
    return "\n".join([
        "// " + comment,
        "{",
        "    .Programs { .Plain { .Samplers [ {",
        "        .Combiner {",
        "            .RGB   { .Operation Replace .Src0 PrimaryColor }",
        "            .Alpha { .Operation Modulate .Src0 PrimaryColor .Src1 Constant }",
        "        }",
        "        .Constant [ Opacity 1 [ 1.0 1.0 1.0 0.5 ] ]",
        "    } ] } }",
        "    .PixelModes { .Mode { %s } }" % mode,
        "    .Variations [ [ None [ Plain Mode ] ] ]",
        "    .Passes { %s }" % " ".join(".%s ( Return +0 )" % p for p in passes),
        "}", ""])


def blend_shader():
    return pass_shader("Half-transparent vertex colours, blended over what is drawn.",
                       ".ColorMask [ Red Green Blue Alpha ] .BlendMode Modulate .DepthWrite 0",
                       ["DiffuseBlend", "ReflectionBlend"])


def test_shader():
    return pass_shader("Vertex colours kept where the alpha passes the test, depth written.",
                       ".ColorMask [ Red Green Blue Alpha ] .AlphaEnabled 1 .AlphaFunc Greater .AlphaRef 0.25",
                       ["DiffuseTest", "ReflectionTest"])


def lit_shader():
    return "\n".join([
        "// The demo level's lit shader: vertex colour times the first light's colour.",
        "{",
        "    .Programs { .Lit { .Samplers [ {",
        "        .Combiner {",
        "            .RGB   { .Operation Modulate .Src0 PrimaryColor .Src1 Constant }",
        "            .Alpha { .Operation Replace .Src0 PrimaryColor }",
        "        }",
        "        .Constant [ LightColor0 1 [ 1.0 1.0 1.0 1.0 ] ]",
        "    } ] } }",
        "    .PixelModes { .Opaque { .ColorMask [ Red Green Blue Alpha ] } }",
        "    .Variations [ [ None [ Lit Opaque ] ] ]",
        "    .Passes { .DiffuseOpaque ( Return +0 ) .ReflectionOpaque ( Return +0 ) }",
        "}", ""])


def flat_shader(comment, rgba, passes, params):
    """One constant colour in every named pass; `params` are the (name, type)
    parameters the shadow and reflection binders write."""
    constants = " ".join(".%s [ %s 1%s ]" % (name, kind, " 0.0" if kind == "Float" else "") for name, kind in params)
    return "\n".join([
        "// " + comment,
        "{",
        "    .Constants { %s }" % constants,
        "    .Programs { .Flat { .Samplers [ {",
        "        .Combiner { .RGB { .Operation Replace .Src0 Constant } .Alpha { .Operation Replace .Src0 Constant } }",
        "        .Constant [ Tint 1 [ %s ] ]" % " ".join(num(c) for c in rgba),
        "    } ] } }",
        "    .PixelModes { .Opaque { .ColorMask [ Red Green Blue Alpha ] } }",
        "    .Variations [ [ None [ Flat Opaque ] ] ]",
        "    .Passes { %s }" % " ".join(".%s ( Return +0 )" % p for p in passes),
        "}", ""])


SHADOW_PARAMS = [("ShadowId", "Float"), ("ShadowMapPrj0", "Mat4x4"), ("ShadowMap0", "Texture")]
REFLECTION_PARAMS = [("Reflection", "Texture"), ("ReflectionProj", "Mat4x4")]
# Flat colours of the pond's objects (also in the host's frame prediction).
CASTER_RGBA = (0.9, 0.35, 0.1, 1.0)
BELOW_RGBA = (0.2, 0.75, 0.3, 1.0)
MIRROR_RGBA = (0.55, 0.65, 0.8, 1.0)


def caster_shader():
    return flat_shader("Flat orange: drawn, drawn into shadow maps and seen in reflections.", CASTER_RGBA,
                       ["DiffuseOpaque", "ShadowZ", "ReflectionOpaque"], SHADOW_PARAMS)


def below_shader():
    return flat_shader("Flat green: drawn and, where a mirror sees it, reflected.", BELOW_RGBA,
                       ["DiffuseOpaque", "ReflectionOpaque"], [])


def mirror_shader():
    return flat_shader("Flat blue-grey surface of a reflector: receives shadows, carries the reflection image.",
                       MIRROR_RGBA, ["DiffuseOpaque", "ZFill"], SHADOW_PARAMS + REFLECTION_PARAMS)


# The pond: a reflector facing up with its surface slab (a shadow receiver), a
# cube above it and one below (the slab hides most of it from the level
# camera); the cube above and a skinned strip cast the sun's shadow. All in
# frame 1, right of the sign.
POND = (4.0, -1.5, -1.0)
POND_HALF = 0.8
ABOVE = ((4.0, -1.5, -0.55), 0.25)
BELOW = ((4.0, -1.5, -1.6), 0.25)
STRIP = (3.0, -2.3, -0.35)
VISIBLE, CASTER, RECEIVER = 1, 2, 4


def visual(name, mesh, material, shader):
    return '.Visuals { .%s { .Mesh @"scene/demo/%s.bin" .Materials { .%s { .ShaderType @"scene/demo/%s.bin" } } } }' % (
        name, mesh, material, shader)


def pond_lines():
    (ax, ay, az), a = ABOVE
    (bx, by, bz), b = BELOW
    return [
        "            // The pond: a mirror with its surface slab, a cube above it and one below it.",
        "            .pond { .Type Reflector .Properties { .Position %s .Normal %s .Width %s .Height %s }" % (
            vec(*POND), vec(0, 0, 1), num(2 * POND_HALF), num(2 * POND_HALF)),
        "                    .Childs { .pondSurface { .Type Object .Properties { .Scale %s .Flags %d }" % (
            vec(POND_HALF, POND_HALF, 0.02), VISIBLE | RECEIVER),
        "                                             %s } } }" % visual("body", "cube", "all", "mirror"),
        "            .pondAbove { .Type Object .Properties { .Position %s .Scale %s .Flags %d }" % (
            vec(ax, ay, az), vec(a, a, a), VISIBLE | CASTER),
        "                         %s }" % visual("body", "cube", "all", "caster"),
        "            .pondBelow { .Type Object .Properties { .Position %s .Scale %s }" % (vec(bx, by, bz), vec(b, b, b)),
        "                         %s }" % visual("body", "cube", "all", "below"),
        "            // A skinned caster: the rope's two-bone strip.",
        "            .pondStrip { .Type Object .Properties { .Position %s .Flags %d }" % (vec(*STRIP), VISIBLE | CASTER),
        "                         %s" % visual("skin", "rope", "strip", "caster"),
        "                         .Childs { .Skeleton { .Childs { .root { .Childs { .tip { .Properties { .Position %s } } } } } } } }" % vec(2, 0, 0),
    ]


# A continuous emitter of 16 particles at a fixed rate (8 a second, 2 s
# lives), additive, behind the sign and out of the lamp's reach.
SPARKS = (3.2, 2.5, 1.2)


def sparks_lines():
    return [
        "            // 16 particles at a fixed rate, drawn additively.",
        "            .sparks { .Type Object .Properties { .Position %s }" % vec(*SPARKS),
        "                      .Visuals { .glow { .Type visPS .properties { .max_particles 16 .max_emitted_particles 0",
        "                          .particles_second <8. 8.> .life_time 2000 .initial_speed 0.6 .dispersion 0.3",
        "                          .position_dispersion 0.1 .initial_size 0.1 .final_size 0.04",
        "                          .initial_color <1. 0.8 0.3 1.> .final_color <1. 0.2 0.1 0.> .additive_blend 1",
        '                          .texture @"scene/demo/spark.bin" } } } }',
    ]


def spark_texture():
    """8 x 8 white, alpha falling off from the centre."""
    pixels = b""
    for y in range(8):
        for x in range(8):
            d = math.hypot(x - 3.5, y - 3.5) / 4.95
            pixels += bytes((255, 255, 255, max(0, min(255, int(round(255 * (1.0 - d)))))))
    return _meshes.texture("R8G8B8A8", 8, [(4, pixels)], wrap="Clamp", filt="Linear")


# The HUD's sprite sheet: 4 x 2 cells of 8 x 8 texels, each its own colour
# with a white 2 x 2 mark in its top-left corner (flips show).
HUD_CELL = 8
HUD_GRID = (4, 2)
HUD_COLOURS = [(220, 50, 40), (240, 170, 30), (230, 230, 60), (60, 190, 70),
               (50, 170, 220), (60, 80, 210), (160, 70, 200), (240, 240, 240)]
# The HUD: (cell, x, y, scale) in landscape display pixels, top-left origin.
HUD_SPRITES = [(0, 392, 8, 2), (5, 424, 8, 2), (3, 456, 8, 2)]


def hud_texture():
    columns, rows = HUD_GRID
    side_x, side_y = columns * HUD_CELL, rows * HUD_CELL
    pixels = b""
    for y in range(side_y):
        for x in range(side_x):
            cell = (y // HUD_CELL) * columns + x // HUD_CELL
            mark = x % HUD_CELL < 2 and y % HUD_CELL < 2
            pixels += bytes((255, 255, 255, 255)) if mark else bytes(HUD_COLOURS[cell] + (255,))
    return _meshes.texture("R8G8B8A8", side_x, [(4, pixels)], wrap="Clamp", height=side_y)


def hud_entry():
    return ('    // The driver\'s HUD: sprites of the sheet\'s cells (cell, x, y, scale), landscape pixels.\n'
            '    .Hud { .Sheet @"scene/demo/hud.bin" .Grid %s .Sprites [ %s ] }\n'
            '    // Effects of the drawer while the level is shown.\n'
            '    .Effects { .ShadowMapsEnabled 1 .PlannarReflectorsEnabled 1 }\n'
            % (vec(*HUD_GRID), " ".join(vec(*s) for s in HUD_SPRITES)))


def with_lighting(text):
    """The level with its "Fog" and "Lighting" entries first in the root dictionary."""
    return text.replace("{\n", "{\n" + FOG + VIEW + LIGHTING + hud_entry(), 1)


def level():
    cam = look_at((0.0, -8.0, 3.0), (0.0, 0.0, 0.0))
    lines = [
        "// The demo level: every node kind the world builds, drawn by the scene tests.",
        "{", "    .Scene {", "        .Type Group", "        .Childs {",
        "            .crate { .Type Object .Properties { .Position %s .Rotation %s }" % (
            vec(-1.5, 0, 0), vec(0, 0, math.sin(math.pi / 8), math.cos(math.pi / 8))),
        "                     %s }" % LIT_VISUAL,
        "            .sign { .Type Object .Properties { .Position %s .Scale %s .Flags 41 }" % (vec(1.8, 0.5, 0), vec(0.6, 0.6, 0.6)),
        '                    .Visuals { .body { .Mesh @"scene/demo/cube.bin" .Materials { .all { .ShaderType Flat } } } } }',
        "            .rope { .Type Object .Properties { .Position %s }" % vec(0, 3, 0),
        '                    .Visuals { .skin { .Mesh @"scene/demo/rope.bin" .Materials { .strip { .ShaderType Flat } } } }',
        "                    .Childs { .Skeleton { .Childs { .root { .Childs { .tip { .Properties { .Position %s } } } } } } } }" % vec(2, 0, 0),
        "            .sun { .Type Light .Properties { .Direction %s .Color %s } }" % (vec(0, 0.5, -1), vec(1, 0.9, 0.7)),
        "            .lamp { .Type Light .Properties { .Position %s .Color %s } }" % (vec(*LAMP), vec(1, 0.55, 0.25)),
        "            .marker { .Type Primitive .Properties { .Position %s } }" % vec(0, -2, 0),
        "            .bone { .Properties { .Position %s } }" % vec(0, 0, 3),
        "            .pool { .Type Reflector .Properties { .Center %s .Normal %s .Tangent %s .Bitangent %s .Width 4. .Height 4. } }" % (
            vec(0, 0, -1), vec(0, 0, 1), vec(1, 0, 0), vec(0, 1, 0)),
        "            // Keys are case-insensitive: the camera's \"properties\" are its \"Properties\".",
        "            .cam { .Type Camera .Properties { .Position %s .Rotation %s" % (vec(0, -8, 3), vec(*cam)),
        "                                              .fov 0.9 .near 0.5 .far 50. .aspectratio 1. } }",
        "            .room { .Type Group .Childs {",
        "                .stool { .Type Object .Properties { .Position %s .Scale %s }" % (vec(0, 1.5, -0.5), vec(0.5, 0.5, 0.5)),
        "                         %s } } }" % CUBE_VISUAL,
        "            .wall { .Type Object .Properties { .Position %s .Scale %s }" % (vec(-3.5, 4, 0.5), vec(1, 0.1, 1.5)),
        "                    %s }" % CUBE_VISUAL,
        "            .hidden { .Type Object .Properties { .Position %s .Scale %s }" % (vec(-4.375, 7, 0.2), vec(0.4, 0.4, 0.4)),
        "                      %s }" % CUBE_VISUAL,
        "            .glassNear { .Type Object .Properties { .Position %s .Scale %s } %s }" % (
            vec(-1, -12, 0), vec(0.5, 0.5, 0.5), BLEND_VISUAL),
        "            .glassFar { .Type Object .Properties { .Position %s .Scale %s .Flags %d } %s }" % (
            vec(1, -12, 0), vec(0.5, 0.5, 0.5), LAYER2, BLEND_VISUAL),
        "            .fence { .Type Object .Properties { .Position %s .Scale %s } %s }" % (
            vec(3, -12, 0), vec(0.5, 0.5, 0.5), TEST_VISUAL),
        "            .panel { .Type Object .Properties { .Position %s } %s }" % (vec(0, -14, 0), PANEL_VISUAL),
        "            // In view, 44 to 46 deep: past the cull far plane, inside the camera's own.",
        "            .far { .Type Object .Properties { .Position %s } %s }" % (vec(0, 34, -12), CUBE_VISUAL),
        "            // The wall's occluder, inset from its faces: the world makes a bare node of it; the level",
        "            // loader creates the occluder by name and sets it up with these world points and height.",
        "            .wallOccluder { .Type Occluder .Footprint [ %s ] .Height 2.8 }" % " ".join(
            vec(x, y, -0.9) for x, y in OCCLUDER_FOOTPRINT)] + pond_lines() + sparks_lines() + [
        "        }", "    }", "}", ""]
    return "\n".join(lines)


def crowd(count=2000, side=50):
    lines = ["// %d cube objects on a %d-wide grid, for the scene benchmarks." % (count, side),
             "{", "    .Scene {", "        .Type Group", "        .Childs {"]
    for i in range(count):
        x, y = i % side, i // side
        lines.append("            .c%04d { .Type Object .Properties { .Position %s } %s }" % (
            i, vec(3.0 * x - 75.0, 3.0 * y - 60.0, 0), CUBE_VISUAL))
    lines += ["        }", "    }", "}", ""]
    return "\n".join(lines)


def generate():
    return {
        FOLDER + "cube.txt": cube_mesh(),
        FOLDER + "rope.txt": rope_mesh(),
        FOLDER + "level.txt": with_lighting(level()),
        FOLDER + "lit.txt": lit_shader(),
        FOLDER + "blend.txt": blend_shader(),
        FOLDER + "test.txt": test_shader(),
        FOLDER + "panel.txt": panel_mesh(),
        FOLDER + "crowd.txt": crowd(),
        FOLDER + "caster.txt": caster_shader(),
        FOLDER + "below.txt": below_shader(),
        FOLDER + "mirror.txt": mirror_shader(),
        FOLDER + "spark.txt": spark_texture(),
        FOLDER + "hud.txt": hud_texture(),
    }
