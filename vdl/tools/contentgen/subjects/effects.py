"""The game's effect descriptors (a tracer, an additive fire emitter, a smoke
trail) and their pictures: a streak bright at its head, a round soft spark,
a grey puff and plain white, as RGBA8 textures."""
import importlib.util
import math
import os

SUBJECT = "effects"
FOLDER = "iphone/data/effects/"

_spec = importlib.util.spec_from_file_location(
    "contentgen_effects_graphics", os.path.join(os.path.dirname(os.path.abspath(__file__)), "graphics_objects.py"))
_graphics = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_graphics)


def streak(width, height):
    """Opaque at the head (u = 0), fading toward the tail; soft edges across."""
    rows = []
    for y in range(height):
        across = 1.0 - abs((y + 0.5) / height * 2.0 - 1.0)
        for x in range(width):
            along = 1.0 - x / (width - 1)
            rows.append(bytes((255, 230, 150, int(round(255 * along * across)))))
    return b"".join(rows)


def round_spot(side, colour):
    pixels = []
    for y in range(side):
        for x in range(side):
            d = math.hypot((x + 0.5) / side * 2.0 - 1.0, (y + 0.5) / side * 2.0 - 1.0)
            a = max(0.0, 1.0 - d)
            pixels.append(bytes((colour[0], colour[1], colour[2], int(round(255 * a)))))
    return b"".join(pixels)


# The rifle tracer's descriptor keys, also the "trace" of the effects table's
# tracer effect (subject combat_tables).
TRACER = (".width 0.03", ".length 1.5", ".offset [ 0.5 1.5 ]", ".speed 120.0", ".color [ 1.0 0.9 0.6 1.0 ]",
          ".visible 0.75", '.texture @"data/effects/tex/tracer.bin"', ".additive_blend true", ".max_traces 16",
          ".life_time 250")


def generate():
    files = {
        FOLDER + "tex/tracer.txt": _graphics.texture("R8G8B8A8", 8, [(4, streak(8, 8))], wrap="Clamp",
                                                     filt="Linear"),
        FOLDER + "tex/spark.txt": _graphics.texture("R8G8B8A8", 8, [(4, round_spot(8, (255, 160, 60)))],
                                                    wrap="Clamp", filt="Linear"),
        FOLDER + "tex/smoke.txt": _graphics.texture("R8G8B8A8", 8, [(4, round_spot(8, (150, 150, 150)))],
                                                    wrap="Clamp", filt="Linear"),
        # Plain white, tinted by the effect: the laser sight's beam.
        FOLDER + "tex/white.txt": _graphics.texture("R8G8B8A8", 4, [(4, bytes((255, 255, 255, 255)) * 16)],
                                                    wrap="Clamp", filt="Nearest"),
    }
    files[FOLDER + "tracer.txt"] = (
        "// Tracer of the assault rifle: a fast yellow streak on three shots out of four.\n"
        "{\n" + "".join("    %s\n" % key for key in TRACER) + "}\n")
    files[FOLDER + "fire.txt"] = (
        "// Burning wreck: additive sparks rising and fading, turning as they go.\n"
        "{\n    .max_particles 60\n    .max_emitted_particles 0\n    .particles_second [ 20 40 ]\n"
        "    .initial_color [ 1.0 0.8 0.4 1.0 ]\n    .final_color [ 0.6 0.1 0.0 0.0 ]\n"
        "    .initial_size [ 0.2 0.4 ]\n    .final_size [ 0.6 0.9 ]\n    .initial_speed 1.5\n"
        "    .angle_speed [ 45 180 ]\n    .dispersion 0.35\n    .position_dispersion 0.3\n"
        "    .acceleration [ 0 0 1.0 ]\n    .life_time 1200\n    .texture @\"data/effects/tex/spark.bin\"\n"
        "    .additive_blend true\n}\n")
    files[FOLDER + "smoke.txt"] = (
        "// Rocket trail: a grey ribbon that widens and fades over two seconds.\n"
        "{\n    .max_particles 40\n    .max_emitted_particles 40\n    .initial_color [ 0.8 0.8 0.8 0.9 ]\n"
        "    .final_color [ 0.5 0.5 0.5 0.0 ]\n    .initial_size 0.15\n    .final_size 1.2\n    .life_time 2000\n"
        "    .texture @\"data/effects/tex/smoke.bin\"\n}\n")
    return files
