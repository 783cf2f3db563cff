"""The effects and surface-material tables: "data/effects_table.bin" (the
global effects: the level start, bullet impacts on stone, wood and dust and
the grunt of a man hit,
footsteps, the rifle tracer and the laser sight, a demolition charge with
its flash, smoke and debris, a tank's engine sounds, each weapon's shot and reload sounds, the radio chatter, the screen flashes of damage
and breathing, an alarm that replaces a level's ambient sound, and one
effect loaded on demand), "data/materials_table.bin" (stone and wood, with
the arena's floor and box names, and the levels' floor plane) and the arena's own table
"levels/arena/arena_effects.bin", whose "startup" hides the global one while
the arena lives. The sounds they name are synthesised from
content/sounds/sounds.txt; the pictures are the effects subject's."""
import importlib.util
import os

SUBJECT = "combat_tables"

_spec = importlib.util.spec_from_file_location(
    "contentgen_combat_effects", os.path.join(os.path.dirname(os.path.abspath(__file__)), "effects.py"))
_effects = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_effects)

SPARK = '@"data/effects/tex/spark.bin"'
SMOKE = '@"data/effects/tex/smoke.bin"'


def sound(name):
    return '@"sounds/%s.wav"' % name


def block(keys):
    return "{ " + " ".join(keys) + " }"


def sparks(colour, count, speed, life):
    """Additive sparks thrown out of a hit, stretched along their flight."""
    return block([".max_particles %d" % count, ".max_emitted_particles %d" % count,
                  ".particles_second [ %d %d ]" % (count * 20, count * 20),
                  ".initial_color [ %s 1.0 ]" % colour, ".final_color [ %s 0.0 ]" % colour,
                  ".initial_size [ 0.02 0.03 ]", ".final_size [ 0.01 0.02 ]", ".initial_speed %.1f" % speed,
                  ".dispersion 0.6", ".acceleration [ 0 0 -9.8 ]", ".life_time %d" % life, ".sparks true",
                  ".sparks_length 2.5", ".texture " + SPARK, ".additive_blend true"])


def puff(colour, count, size, life, rise):
    """Slow grey or brown puffs that grow and fade."""
    return block([".max_particles %d" % count, ".max_emitted_particles %d" % count,
                  ".particles_second [ %d %d ]" % (count * 10, count * 10),
                  ".initial_color [ %s 0.7 ]" % colour, ".final_color [ %s 0.0 ]" % colour,
                  ".initial_size [ %.2f %.2f ]" % (size * 0.6, size), ".final_size [ %.2f %.2f ]" % (size * 2, size * 3),
                  ".initial_speed 0.6", ".dispersion 0.8", ".position_dispersion 0.1",
                  ".acceleration [ 0 0 %.1f ]" % rise, ".angle_speed [ 20 60 ]", ".life_time %d" % life,
                  ".texture " + SMOKE])


def effect(name, keys):
    return "    .%s %s" % (name, block(keys))


def impact(name, sparks_colour, dust_colour, sounds):
    return effect(name, [".timeToLive 600", ".max_instances 24", ".dispersion 0.05",
                         ".particle_params " + sparks(sparks_colour, 8, 4.0, 350),
                         ".sounds [ %s ]" % " ".join(sound(s) for s in sounds), ".tag impact", ".volume 0.7"]
                  ) if sparks_colour else effect(name, [
                      ".timeToLive 900", ".max_instances 16", ".particle_params " + puff(dust_colour, 6, 0.12, 800, 0.3),
                      ".sounds [ %s ]" % " ".join(sound(s) for s in sounds), ".tag impact", ".volume 0.5"])


# The weapons' sound effects: name, sound (content/sounds/sounds.txt) and
# time to live (ms).
WEAPON_SOUNDS = (
    ("muzzle_rifle", "shot_22k_stereo", 500), ("muzzle_pistol", "pistol_shot", 400),
    ("muzzle_sniper", "sniper_shot", 1200), ("muzzle_shotgun", "shotgun_shot", 900), ("muzzle_mg", "mg_shot", 400),
    ("muzzle_cannon", "cannon_shot", 1800), ("muzzle_launcher", "launcher_shot", 500),
    ("muzzle_rocket", "rocket_launch", 1200), ("grenade_throw", "grenade_throw", 600),
    ("knife_slash", "knife_slash", 400), ("c4_plant", "c4_plant", 600), ("detonator_click", "detonator_click", 400),
    ("reload_rifle", "reload_rifle", 1200), ("reload_pistol", "reload_pistol", 900),
    # A soldier's magazine, out and in again (frames 8 and 30 of his reload).
    ("reload_clip", "reload_clip", 300),
)


# The eight chatter lines: their radio squelch and how long the line lasts.
CHATTER = (("TakingCover", "radio/squelch_a", 1400), ("LeavingCover", "radio/squelch_b", 1200),
           ("Reloading", "radio/squelch_c", 1000), ("TargetLost", "radio/squelch_d", 1300),
           ("GrenadeAlert", "radio/squelch_a", 1100), ("SniperAlert", "radio/squelch_b", 1200),
           ("IdlePatrol", "radio/squelch_c", 1600), ("LaunchGrenade", "radio/squelch_d", 1000))


def damage_flashes():
    """Damage10..Damage90: the lower the life crossed, the stronger the red."""
    lines = []
    for threshold in range(10, 100, 10):
        alpha = 0.75 - 0.006 * threshold
        lines.append(effect("Damage%02d" % threshold, [
            ".global true", ".timeToLive 600",
            ".fade_screen { .color [ 0.7 0.0 0.0 ] .start_alpha %.3f .end_alpha 0. .time 0.5 }" % alpha]))
    return lines


def breathing():
    """Breathing00..Breathing90: a pulse of dark red, heavier and heard when
    life runs low; one at a time."""
    lines = []
    for life in range(0, 100, 10):
        keys = [".global true", ".timeToLive 2000", ".maxCount 1",
                ".fade_screen { .color [ 0.35 0.0 0.0 ] .start_alpha %.3f .end_alpha 0. .time 2. }"
                % ((100 - life) / 100.0 * 0.35)]
        if life <= 30:
            keys += [".sound " + sound("fx/breath"), ".tag breathing", ".volume %.2f" % (0.9 - life / 100.0)]
        lines.append(effect("Breathing%02d" % life, keys))
    return lines


def effects_table():
    lines = ["// Generated by vdl/tools/contentgen (subject combat_tables): the global effects.", "{"]
    lines.append(effect("startup", [
        ".global true", ".timeToLive 1500",
        ".fade_screen { .color [ 0. 0. 0. ] .start_alpha 1. .end_alpha 0. .time 1.5 }",
        ".sound " + sound("radio/start"), ".tag radio", ".volume 0.6"]))
    lines.append(impact("impact_stone", "1.0 0.8 0.5", None, ["fx/impact_stone", "fx/impact_stone_b"]))
    lines.append(impact("impact_wood", "0.9 0.6 0.3", None, ["fx/impact_wood"]))
    lines.append(impact("impact_dust", None, "0.55 0.5 0.42", ["fx/impact_stone_b"]))
    # A bullet that hits a man (the player or a soldier): his grunt.
    lines.append(effect("impact_human", [".timeToLive 400", ".sounds [ %s ]" % " ".join(
        sound("fx/grunt_" + voice) for voice in "abc"), ".tag impact", ".volume 0.8"]))
    lines.append(effect("step_stone", [".timeToLive 300", ".sound " + sound("fx/step_stone"), ".tag footsteps",
                                       ".volume 0.4"]))
    lines.append(effect("step_wood", [".timeToLive 300", ".sound " + sound("fx/step_wood"), ".tag footsteps",
                                      ".volume 0.4"]))
    lines.append(effect("rifle_tracer", [".timeToLive 250", ".trace " + block(_effects.TRACER)]))
    lines.append(effect("sniper_trace", [
        ".timeToLive 0", ".trace { .width 0.01 .length 60. .offset [ 0. 0. ] .speed 0. .color [ 1.0 0.1 0.1 0.8 ] "
        ".visible 1. .texture @\"data/effects/tex/white.bin\" .additive_blend true .max_traces 4 .life_time 100000 }"]))
    lines.append(effect("demolition", [
        ".timeToLive 2500",
        ".childs { .explosion_flash 0 .explosion_smoke [ 120 400 ] .explosion_debris { .count 3 .time [ 60 240 ] } }",
        ".area_damage { .weapon handgrenade .damage 120. .damage_player 60. .distance 2.5 .max_distance 7. }",
        ".script [ hide_mesh wall_a deactivate_collision wall_a shake_camera '12' ]",
        ".vibrate true", ".vibration_distance 12.",
        ".sound " + sound("fx/explosion"), ".tag explosion", ".volume 1."]))
    # A blast's fireball and smoke are a dozen large soft quads each rather
    # than a crowd of them: seen from close by every quad covers much of the
    # view, and a blended pixel is the dearest thing a touch device draws.
    lines.append(effect("explosion_flash", [
        ".timeToLive 500", ".max_instances 4",
        ".particle_params " + block([".max_particles 12", ".max_emitted_particles 12", ".particles_second [ 240 240 ]",
                                     ".initial_color [ 1.0 0.85 0.5 1.0 ]", ".final_color [ 0.9 0.2 0.0 0.0 ]",
                                     ".initial_size [ 0.5 0.8 ]", ".final_size [ 1.2 1.7 ]", ".initial_speed 3.0",
                                     ".dispersion 0.9", ".position_dispersion 0.3", ".acceleration [ 0 0 1.5 ]",
                                     ".angle_speed [ 30 120 ]", ".life_time 450", ".texture " + SPARK,
                                     ".additive_blend true"]),
        ".fade_screen { .color [ 1.0 0.9 0.7 ] .start_alpha 0.6 .end_alpha 0. .time 0.4 }"]))
    lines.append(effect("explosion_smoke", [".timeToLive 3000", ".max_instances 4",
                                            ".particle_params " + puff("0.3 0.3 0.3", 10, 0.5, 2800, 0.8)]))
    lines.append(effect("explosion_debris", [
        ".timeToLive 1500", ".max_instances 12", ".particle_params " + sparks("1.0 0.6 0.2", 12, 7.0, 1100),
        ".sound " + sound("fx/debris"), ".tag debris", ".volume 0.5"]))
    # A hand grenade's burst: the flash, smoke and debris of a charge with
    # the explosion's sound, where the grenade lies. Not named like its
    # weapon: every shot also starts the effect named like the weapon.
    lines.append(effect("grenade_burst", [
        ".timeToLive 2500",
        ".childs { .explosion_flash 0 .explosion_smoke [ 120 400 ] .explosion_debris { .count 3 .time [ 60 240 ] } }",
        ".sound " + sound("fx/explosion"), ".tag explosion", ".volume 1."]))
    # A damaged vehicle's smoke and, worse damaged, its fire, both kept up at
    # their helpers while the wreck stays; the wreck's own blast when its
    # crew dies; the dust its tracks throw up.
    lines.append(effect("vehicle_smoke", [".timeToLive 120000", ".max_instances 4", ".particle_params " + block([
        ".max_particles 12", ".max_emitted_particles 100000", ".particles_second [ 5 5 ]",
        ".initial_color [ 0.2 0.2 0.2 0.8 ]", ".final_color [ 0.35 0.35 0.35 0.0 ]", ".initial_size [ 0.3 0.5 ]",
        ".final_size [ 1.4 2.0 ]", ".initial_speed 0.4", ".dispersion 0.3", ".position_dispersion 0.2",
        ".acceleration [ 0 0 0.8 ]", ".angle_speed [ 10 40 ]", ".life_time 2400", ".texture " + SMOKE])]))
    lines.append(effect("vehicle_fire", [".timeToLive 120000", ".max_instances 4", ".particle_params " + block([
        ".max_particles 16", ".max_emitted_particles 100000", ".particles_second [ 24 24 ]",
        ".initial_color [ 1.0 0.75 0.25 1.0 ]", ".final_color [ 0.9 0.15 0.0 0.0 ]", ".initial_size [ 0.25 0.4 ]",
        ".final_size [ 0.05 0.1 ]", ".initial_speed 1.2", ".dispersion 0.4", ".position_dispersion 0.3",
        ".acceleration [ 0 0 1.5 ]", ".life_time 600", ".texture " + SPARK, ".additive_blend true"])]))
    lines.append(effect("vehicle_wreck", [
        ".timeToLive 3000", ".childs { .explosion_flash 0 .explosion_smoke [ 150 500 ] .explosion_debris { .count 4 "
        ".time [ 0 250 ] } }", ".sound " + sound("fx/explosion"), ".tag explosion", ".volume 1."]))
    lines.append(effect("vehicle_dust", [".timeToLive 120000", ".max_instances 8", ".particle_params " + block([
        ".max_particles 8", ".max_emitted_particles 100000", ".particles_second [ 12 12 ]",
        ".initial_color [ 0.62 0.58 0.5 0.6 ]", ".final_color [ 0.62 0.58 0.5 0.0 ]", ".initial_size [ 0.2 0.3 ]",
        ".final_size [ 0.8 1.2 ]", ".initial_speed 1.0", ".dispersion 0.5", ".position_dispersion 0.2",
        ".acceleration [ 0 0 0.3 ]", ".life_time 900", ".texture " + SMOKE])]))
    # A tank's engine (the vehicle template's "sounds"): the start-up and
    # the ramps up and down play once, idling and driving loop until the
    # engine's state changes.
    for name, life in (("tank_startup", 1500), ("tank_idle", 0), ("tank_moving", 0), ("tank_accelerate", 600),
                       ("tank_deaccelerate", 600)):
        played = sound("fx/" + name) if life else "{ .file %s .loop true }" % sound("fx/" + name)
        lines.append(effect(name, [".timeToLive %d" % life, ".sound " + played, ".tag engine", ".volume 0.6"]))
    # The weapons' sounds: each weapon's "muzzle_effect" at its shoot origin
    # (the grenade's throw, the knife's slash, the charge's plant and the
    # detonator's click among them), and the reloads the first-person arms'
    # reload clips start. Each lives as long as its sound.
    for name, played, life in WEAPON_SOUNDS:
        lines.append(effect(name, [".timeToLive %d" % life, ".sound " + sound("fx/" + played), ".tag weapon",
                                   ".volume 0.9"]))
    for name, squelch, length in CHATTER:
        lines.append(effect("ChatterFX_" + name, [".timeToLive %d" % length, ".maxCount 1",
                                                  ".sound " + sound(squelch), ".tag chatter", ".volume 0.8"]))
    lines += damage_flashes()
    lines += breathing()
    lines.append(effect("AmbientSound_alarm", [
        ".timeToLive 0", ".sound { .file %s .loop true }" % sound("fx/alarm"), ".tag ambient2", ".volume 0.7"]))
    lines.append(effect("cutscene_flare", [
        ".load_on_demand true", ".global true", ".timeToLive 800",
        ".fade_screen { .color [ 1. 1. 1. ] .start_alpha 1. .end_alpha 0. .time 0.8 }"]))
    lines += ["}", ""]
    return "\n".join(lines)


def materials_table():
    return "\n".join([
        "// Generated by vdl/tools/contentgen (subject combat_tables): the surface materials.",
        "{",
        "    .stone { .boxName wall .bulletImpactMax impact_stone .bulletImpactHigh impact_stone "
        ".bulletImpact impact_stone .bulletImpactLow impact_dust .footsteps step_stone "
        ".floorWalk mtl_floor .floorWall mtl_wall }",
        "    .wood { .boxName cover .bulletImpactMax impact_wood .bulletImpactHigh impact_wood "
        ".bulletImpact impact_wood .bulletImpactLow impact_dust .footsteps step_wood "
        ".floorWalk mtl_planks .floorWall mtl_crate }",
        # The levels' floor plane ("floor" of their geometry) lies in the
        # ground mesh's surface, and a shot meets either: the plane makes
        # the ground's own stone impacts.
        "    .floor { .boxName floor .bulletImpactMax impact_stone .bulletImpactHigh impact_stone "
        ".bulletImpact impact_stone .bulletImpactLow impact_dust .footsteps step_stone }",
        "}", ""])


def arena_effects():
    return "\n".join([
        "// Generated by vdl/tools/contentgen (subject combat_tables): the arena's own effects.",
        "{",
        effect("startup", [
            ".global true", ".timeToLive 2000",
            ".fade_screen { .color [ 0. 0. 0. ] .start_alpha 1. .end_alpha 0. .time 2. }",
            ".sound " + sound("radio/start"), ".tag radio", ".volume 0.8"]),
        "}", ""])


def generate():
    return {
        "iphone/data/effects_table.txt": effects_table(),
        "iphone/data/materials_table.txt": materials_table(),
        "iphone/levels/arena/arena_effects.txt": arena_effects(),
    }
