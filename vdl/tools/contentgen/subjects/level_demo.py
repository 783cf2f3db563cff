"""The game's demo level: "levels/arena/arena.bin", a small arena (floor,
four walls, a cover box, four pillars, the inner wall "wall_a", a crate
with two levels of detail and the fighting ground (a ladder, its platform,
a low wall and an ammunition box), lit by a sun: 14 scenery children)
in fog, with its physics geometry, LOD entry, entity ambient colour and the
player; its scenery is "levels/arena/arena_scene.bin". The floor, the walls
and the cover box are textured (stone tiles, bricks, planks: 8 x 8 texels
each), as are the pillars and the crate, and lit by the sun's colour; their
box meshes are cut into cells of at most TILE metres. Its collision and
logic file "levels/arena/arena_col.bin" holds stage 1 around the arena, the
middle cover "cover_a", the enemy soldier "enemy_soldier1", the to-cover
path "line_2cover_a" from the soldier to the cover, the patrol area
"patrol_a" and the wall "wall_a"; the ground file
"levels/arena/arena_ground.bin" makes the floor's physics mesh
"levels/arena/arena_floor.bin". The level list "levels/config.bin" (subject
frontend_data) names the arena."""
import importlib.util
import math
import os
import re

_spec = importlib.util.spec_from_file_location(
    "contentgen_level_demo_levels", os.path.join(os.path.dirname(os.path.abspath(__file__)), "_levels.py"))
_levels = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_levels)
num, vec = _levels.num, _levels.vec
texels, far_texels, texture = _levels.texels, _levels.far_texels, _levels.texture
box_cells, box_mesh, pieces_mesh = _levels.box_cells, _levels.box_mesh, _levels.pieces_mesh
logic_boxes, box_properties = _levels.logic_boxes, _levels.box_properties

SUBJECT = "level_demo"
FOLDER = "iphone/levels/arena/"
LEVEL = "levels/arena/arena.bin"

TEXTURED = "levels/arena/textured.bin"

# The arena: 20 x 20 on z = 0, walls 2 high and 0.5 thick.
HALF = 10.0
WALL_HALF_HEIGHT = 1.0
WALL_HALF_THICK = 0.25
# (name, centre, half extents) of the boxes; the floor is a slab under z = 0.
BOXES = (
    ("floor", (0.0, 0.0, -0.1), (HALF, HALF, 0.1)),
    ("wall_north", (0.0, HALF, WALL_HALF_HEIGHT), (HALF, WALL_HALF_THICK, WALL_HALF_HEIGHT)),
    ("wall_south", (0.0, -HALF, WALL_HALF_HEIGHT), (HALF, WALL_HALF_THICK, WALL_HALF_HEIGHT)),
    ("wall_east", (HALF, 0.0, WALL_HALF_HEIGHT), (WALL_HALF_THICK, HALF, WALL_HALF_HEIGHT)),
    ("wall_west", (-HALF, 0.0, WALL_HALF_HEIGHT), (WALL_HALF_THICK, HALF, WALL_HALF_HEIGHT)),
    ("cover", (2.0, 3.0, 0.6), (1.5, 0.4, 0.6)),
    ("pillar_ne", (8.0, 8.0, 1.5), (0.4, 0.4, 1.5)),
    ("pillar_nw", (-8.0, 8.0, 1.5), (0.4, 0.4, 1.5)),
    ("pillar_se", (8.0, -8.0, 1.5), (0.4, 0.4, 1.5)),
    ("pillar_sw", (-8.0, -8.0, 1.5), (0.4, 0.4, 1.5)),
)
# The crate's two levels of detail under "LOD_crate": planks (high detail,
# "crate_HG") and their four-texel average (low detail, "crate_LW"). The
# switch distance is the high-detail object's own bounding sphere (the
# mesh's, radius sqrt(3), not scaled by the object) over the LOD ratio
# 10 / 80: sqrt(3) / 0.125 = 13.86.
CRATE = (-4.0, 4.0, 0.5)
CRATE_HALF = 0.5
LOD_REFERENCE = (10.0, 80.0)

FOG = {"color": (170, 190, 210, 255), "start": 8.0, "end": 40.0, "density": 0.03}
AMBIENT = (0.6, 0.6, 0.65)
PLAYER = (0.0, -6.0, 0.0)
# The player turned half a turn about z: facing north, into the arena.
PLAYER_ROTATION = (0.0, 0.0, 1.0, 0.0)
SOLDIER = (2.0, 5.0, 0.0)
SOLDIER_ROTATION = (0.0, 0.0, math.sin(-math.pi / 4), math.cos(-math.pi / 4))

# The collision and logic nodes: (name, type, bottom-face centre, full size
# (Width, Length, Height)). Stage 1 holds the whole arena, so the player
# starts inside it; cover_a (Height 1, half height 0.5: a middle cover) lies
# in front of the scenery cover box; the wall stands between the player's
# start and the arena's west half, so sight is blocked behind it.
COL_BOXES = (
    ("stage1", (0.0, 0.0, -1.0), (21.0, 21.0, 6.0)),
    ("cover_a", (2.0, 2.0, 0.0), (1.0, 2.0, 1.0)),
    ("patrol_a", (-5.0, 5.0, 0.0), (2.0, 2.0, 2.0)),
    ("wall_a", (-3.0, -2.0, 0.0), (4.0, 0.5, 2.0)),
)
# The mission's logic areas: the gate the player reaches first (straight
# north of the start, clear of wall_a), the east and west corners to sweep,
# the flat checkpoint area in the gate where checkpoint 1 puts the player,
# the spawn area of the second fight south of wall_a (the wall hides its
# centre from the gate, so the spawn may run while the player stands there)
# and the exit by the north wall.
OBJECTIVE_AREAS = (
    ("trigger_gate", (0.0, 0.0, 0.0), (2.0, 2.0, 2.0)),
    ("trigger_east", (7.0, 3.0, 0.0), (2.0, 2.0, 2.0)),
    ("trigger_west", (-7.0, 3.0, 0.0), (2.0, 2.0, 2.0)),
    ("checkpoint_1", (0.0, 0.0, 0.0), (1.0, 1.0, 0.2)),
    ("spawn_stage1_behind_wall_a", (-3.0, -4.0, 0.0), (1.0, 1.0, 2.0)),
    ("trigger_exit_area", (0.0, 8.0, 0.0), (2.0, 2.0, 2.0)),
)
# The player's fighting areas, in the arena's south-east quarter behind the
# player's start and in its south-west corner, where neither the mission nor
# the soldiers go: a ladder up the south wall (turned a quarter turn, so
# that its depth axis, local x, points south: the climber faces the wall),
# a middle cover for the soldiers and the player's own cover
# on it, an ammunition box, two charges and the detonator that fires both
# (the detonator's name without "Detonator" begins theirs), the air-strike
# designation area facing the static gun it calls the strike on, and a death
# zone in the corner beyond the south-west pillar.
FIGHT_AREAS = (
    ("ladder_south", (6.0, -9.3, 0.0), (0.8, 1.0, 3.0)),
    ("cover_fight", (5.0, -7.0, 0.0), (1.0, 2.0, 1.0)),
    ("coverplayer_fight", (5.0, -7.0, 0.0), (1.0, 2.0, 1.0)),
    ("AmmoBox_fight", (8.8, -5.5, 0.0), (1.0, 1.0, 1.0)),
    ("C4_depot_1", (7.0, -6.5, 0.0), (1.0, 1.0, 1.0)),
    ("C4_depot_2", (9.0, -7.5, 0.0), (1.0, 1.0, 1.0)),
    ("C4_depot_Detonator", (6.0, -5.0, 0.0), (1.0, 1.0, 1.0)),
    ("airstrike_fight", (4.0, -9.0, 0.0), (2.0, 1.5, 2.0)),
    ("deathzone_corner", (-9.2, -9.2, 0.0), (1.0, 1.0, 2.0)),
)
LADDER_ROTATION = (0.0, 0.0, math.sin(-math.pi / 4), math.cos(-math.pi / 4))
# The areas turned in the collision file: the ladder, and the gate's
# checkpoint, whose pose puts the player back facing north into the arena,
# as at the start (a body faces its -y).
AREA_ROTATIONS = {"ladder_south": LADDER_ROTATION, "checkpoint_1": PLAYER_ROTATION}
# The air strike's target: a static gun (a vehicle of the vehicle table,
# without a mesh of its own) in the south-east corner.
FIGHT_VEHICLE = ("vehicle_static_gun", (8.8, -9.0, 0.0), (1.0, 1.0, 1.0))
# The objectives file: reach the gate (where the level starts, checkpoint
# 0), then sweep both corners (checkpoint 1 is reached when it begins) and
# kill the soldier (a script objective: the mission script completes it);
# after him the two soldiers the spawn behind wall_a makes ("obj_kill",
# completed with "kill_two"), then the exit ("obj_exit", the objective a
# restore of checkpoint 2 resumes at).
OBJECTIVES = "levels/arena/arena_objectives.bin"
OBJECTIVES_TEXT = """{
    .objectives {
        .reach_gate { .type trigger .trigger trigger_gate .msg objective_reach_gate .checkpoint 0 }
        .sweep { .type multiple .msg objective_sweep .conditions [ reach_gate ] .checkpoint 1 .objectives {
            .sweep_east { .type trigger .trigger trigger_east .msg objective_sweep_east }
            .sweep_west { .type trigger .trigger trigger_west .msg objective_sweep_west }
        } }
        .kill_soldier { .type script .msg objective_kill_soldier .conditions [ reach_gate ]
                        .entity enemy_soldier1 .actions [ kill_soldier ] }
        .obj_kill { .type script .msg objective_obj_kill .conditions [ kill_soldier ]
                    .area spawn_stage1_behind_wall_a .actions [ kill_two ] }
        .obj_exit { .type trigger .trigger trigger_exit_area .msg objective_obj_exit .conditions [ obj_kill ]
                    .checkpoint 2 }
    }
}
"""
# The mission script, in the order a checkpoint restore replays it: the
# start records checkpoint 0, marks the mission begun, plays the intro call,
# locks the weapon swap and plays the intro cutscene (a cut from the loading
# screen, without fades; subject arena_intro). The intro comes after the
# checkpoint, which a restore replays without effect, and after the lock,
# so that the controls it gives back at its end keep the lock. Reaching the
# gate records checkpoint 1, where a restore of checkpoint 1 resumes.
# Killing the soldier (the script objective
# "kill_soldier") marks it down and starts the spawn behind wall_a (a spawn
# on its area, not stage 1's spawn, which would adopt the placed soldier).
# Its own limit is five kills: at difficulty 0 the difficulty modifier makes
# a limit of two a single kill, and the spawn ends with "kill_two" instead.
# Two kills of the player's record checkpoint 2 where the player stands
# (a restore of it replays the all-clear and what follows), then bring the
# all-clear call, the grenade launcher
# (after the fight, so the fight's shots are the rifle's), the swap back and
# its highlight; the exit then starts a countdown, and the mission is won
# once it and the all-clear call are over; in the same tick, before the
# victory, the mission's achievement (a script-only one) unlocks.
MISSION = "levels/arena/arena_mission.bin"
MISSION_TEXT = """{
    .actions {
        .start { .type checkpoint .checkpoint 0 }
        .mission_begun { .type change_setting .setting arena_mission_begun .value 1 }
        .radio_intro { .type show_msg .msg radio_intro }
        .lock_swap { .type set_control_enabled .controls [ weapon_swap ] }
        .intro { .type launch_cutscene .name intro .fadeout_on_start false .fadein_on_start false }
        .reach_gate { .type wait_player_trigger .trigger "trigger_gate" }
        .gate_reached { .type checkpoint .checkpoint 1 .conditions [ reach_gate ] }
        .kill_soldier { .type wait_entities_killed .entities [ enemy_soldier1 ] }
        .soldier_down { .type change_setting .setting arena_soldier_down .value 1 .conditions [ kill_soldier ] }
        .spawn_stage1 { .type spawn .spawn_area spawn_stage1_behind_wall_a .check_paths false .template soldier
                        .max_entities 2 .delay [ 0.1 0 ] .num_killed 5
                        .conditions [ soldier_down ] .finish_cond [ kill_two ] }
        .kill_two { .type wait_entities_killed .num_killed 2 .conditions [ soldier_down ] }
        .kills_done { .type checkpoint .checkpoint 2 .conditions [ kill_two ] }
        .radio_clear { .type show_msg .msg radio_clear .conditions [ kill_two ] }
        .give_launcher { .type give_weapon .entity_name player .weapon grenade_launcher .conditions [ kill_two ] }
        .unlock_swap { .type set_control_enabled .controls [ weapon_swap ] .enabled true .conditions [ kill_two ] }
        .highlight_swap { .type highlight_control .control weapon_swap .time 2 .conditions [ kill_two ] }
        .reach_exit { .type wait_player_trigger .trigger "trigger_exit_area" .conditions [ kill_two ] }
        .exit_countdown { .type countdown .time 3 .conditions [ reach_exit ] }
        .mission_achievement { .type achievement .name Good_Bron_Camp .conditions [ exit_countdown radio_clear ] }
        .mission_won { .type victory .conditions [ exit_countdown radio_clear ] }
    }
}
"""
# Checkpoint 0 at the player's start (a pose by dictionary), checkpoint 1
# in the gate (a pose by area name, facing north), from stage 1 on;
# checkpoint 2 where the player fought the spawned pair, south of the gate,
# facing north, once stage 1 is over: its placed soldier is dead by then, so
# a restore removes him.
CHECKPOINTS = (
    "    .checkpoints [",
    "        { .checkpoint 0 .stage 0 .player { .position <0. -6. 0.> .rotation <0. 0. 1. 0.> } }",
    "        { .checkpoint 1 .stage 1 .player checkpoint_1 }",
    "        { .checkpoint 2 .stage 2 .player { .position <0. -3. 0.> .rotation <0. 0. 1. 0.> } }",
    "    ]",
)
SOLDIER_SIZE = (0.8, 0.8, 1.8)


def fight_area(name):
    """A fighting area's bottom-face centre and full size (Width along its
    local x, Length along its local y, Height)."""
    _, bottom, size = next(area for area in FIGHT_AREAS if area[0] == name)
    return bottom, size


def area_box(name, rotation, centre, half):
    """A box given in an area's frame (origin at its bottom-face centre) as a
    world box (centre, half extents). The rotation turns axes onto axes."""
    return _levels.in_frame(fight_area(name)[0], rotation, centre, half)


def _wall(name):
    return next(box for box in BOXES if box[0] == name)


# The ladder against the south wall, filling its area: two rails at the
# area's ends along its length, flush with its wall side, from the floor to
# the area's top, and a rung every LADDER_STEP metres between them.
LADDER_RAIL = (0.04, 0.03)  # half depth, half width
LADDER_RUNG = (0.02, 0.02)  # half depth, half height
LADDER_STEP = 0.3


def ladder_parts():
    """The ladder's boxes in the world: (centre, half extents)."""
    _, (width, length, height) = fight_area("ladder_south")
    depth = width / 2.0 - LADDER_RAIL[0]
    rail = (LADDER_RAIL[0], LADDER_RAIL[1], height / 2.0)
    parts = [area_box("ladder_south", LADDER_ROTATION, (depth, side * (length / 2.0 - LADDER_RAIL[1]), height / 2.0), rail)
             for side in (-1, 1)]
    rung = (LADDER_RUNG[0], length / 2.0 - 2.0 * LADDER_RAIL[1], LADDER_RUNG[1])
    steps = int(round(height / LADDER_STEP))
    parts += [area_box("ladder_south", LADDER_ROTATION, (depth, 0.0, LADDER_STEP * k), rung) for k in range(1, steps)]
    return parts


def _ladder_platform():
    """The platform the ladder climbs to: a stone block on the south wall's
    top behind the ladder, as thick as the wall, PLATFORM_OVERHANG wider than
    the ladder on each side, its top level with the ladder's."""
    _, centre, half = _wall("wall_south")
    xs = [c[0] + s * h[0] for c, h in ladder_parts()[:2] for s in (-1, 1)]
    _, (_, _, height) = fight_area("ladder_south")
    bottom = centre[2] + half[2]
    return ("platform_ladder", ((min(xs) + max(xs)) / 2.0, centre[1], (bottom + height) / 2.0),
            ((max(xs) - min(xs)) / 2.0 + PLATFORM_OVERHANG, half[1], (height - bottom) / 2.0))


PLATFORM_OVERHANG = 0.5


def _low_wall():
    """The player's cover: a low brick wall as high as the cover area, along
    its west side (away from the walk along its north edge and the shot from
    it to the arena's middle), from its south edge to LOW_WALL_GAP short of
    its north edge."""
    (x, y, _), (width, length, height) = fight_area("cover_fight")
    south, north = y - length / 2.0, y + length / 2.0 - LOW_WALL_GAP
    return ("wall_cover_fight", (x - width / 2.0 - LOW_WALL_HALF_THICK, (south + north) / 2.0, height / 2.0),
            (LOW_WALL_HALF_THICK, (north - south) / 2.0, height / 2.0))


LOW_WALL_HALF_THICK = 0.2
LOW_WALL_GAP = 0.5
# The ammunition box: an olive crate on the floor in the middle of its area.
AMMO_BOX_HALF = (0.35, 0.22, 0.2)


def _ammo_box():
    (x, y, z), _ = fight_area("AmmoBox_fight")
    return ("ammo_box_fight", (x, y, z + AMMO_BOX_HALF[2]), AMMO_BOX_HALF)


# The fighting ground, drawn as one scenery object "fight_ground" whose mesh
# holds a subset per piece where it stands: (piece, surface, boxes (centre,
# half extents)). The platform and the low wall are collision boxes of the
# collision file too, like wall_a: they block bodies and rays; the ladder is
# climbed through its area and the ammunition box's area is walked into, so
# neither blocks.
FIGHT_SOLIDS = (_ladder_platform(), _low_wall())
FIGHT_GROUND = (("ladder_south", "planks", tuple(ladder_parts())),
                (FIGHT_SOLIDS[0][0], "stone", (FIGHT_SOLIDS[0][1:],)),
                (FIGHT_SOLIDS[1][0], "brick", (FIGHT_SOLIDS[1][1:],)),
                (_ammo_box()[0], "ammo", (_ammo_box()[1:],)))
FIGHT_OBJECT = "fight_ground"


def _drawn(name):
    """A collision box as a scenery box: centre and half extents."""
    _, bottom, size = next(box for box in COL_BOXES if box[0] == name)
    return (name, (bottom[0], bottom[1], bottom[2] + size[2] / 2.0), tuple(v / 2.0 for v in size))


# The scenery's textured boxes: the level geometry's, and the collision
# file's wall "wall_a" drawn as a brick wall (its physics geometry comes from
# the collision file alone).
SCENERY_BOXES = BOXES + (_drawn("wall_a"),)
# From the soldier round the scenery cover box into cover_a.
TO_COVER = ((2.0, 5.0, 0.1), (4.0, 5.0, 0.1), (4.0, 2.0, 0.1), (2.0, 2.0, 0.1))

# The texture of each box, by object name.
SURFACES = {"floor": "stone", "wall_north": "brick", "wall_south": "brick", "wall_east": "brick",
            "wall_west": "brick", "cover": "planks", "pillar_ne": "stone", "pillar_nw": "stone",
            "pillar_se": "stone", "pillar_sw": "stone", "wall_a": "brick"}


def mesh_name(name):
    return "levels/arena/%s_mesh.bin" % name


def surface_visual(mesh, texture_name):
    return _levels.surface_visual(mesh, "levels/arena/%s.bin" % texture_name, TEXTURED)


def textured_visual(name):
    return surface_visual(mesh_name(name), SURFACES[name])


def crate_visual(texture_name):
    return surface_visual(mesh_name("crate"), texture_name)


def scene():
    lines = ["// Generated by vdl/tools/contentgen (subject level_demo): the arena's scenery.",
             "{", "    .Scene {", "        .Type Group", "        .Childs {"]
    for name, centre, half in SCENERY_BOXES:
        lines.append("            .%s { .Type Object .Properties { .Position %s .Scale %s } %s }" % (
            name, vec(*centre), vec(*half), textured_visual(name)))
    # The fighting ground's mesh holds its pieces where they stand.
    materials = " ".join('.%s { .ShaderType @"%s" .ShaderParams { .Diffuse @"levels/arena/%s.bin" } }'
                         % (piece, TEXTURED, surface) for piece, surface, _ in FIGHT_GROUND)
    lines.append('            .%s { .Type Object .Properties { .Position %s } .Visuals { .body { .Mesh @"%s"'
                 ' .Materials { %s } } } }' % (FIGHT_OBJECT, vec(0, 0, 0), mesh_name(FIGHT_OBJECT), materials))
    lines += [
        "            .LOD_crate { .Properties { .Position %s } .Childs {" % vec(*CRATE),
        "                .crate_LW { .Type Object .Properties { .Position %s .Scale %s } %s }" % (
            vec(0, 0, 0), vec(CRATE_HALF, CRATE_HALF, CRATE_HALF), crate_visual("planks_far")),
        "                .crate_HG { .Type Object .Properties { .Position %s .Scale %s } %s } } }" % (
            vec(0, 0, 0), vec(CRATE_HALF, CRATE_HALF, CRATE_HALF), crate_visual("planks")),
        "            .sun { .Type Light .Properties { .Direction %s .Color %s } }" % (vec(0.3, 0.5, -1), vec(1, 0.95, 0.85)),
        "        }", "    }", "}", ""]
    return "\n".join(lines)


def geometry():
    lines = ["    .geometry {",
             "        .floor { .shape { .plane { .point %s .normal %s } } }" % (vec(0, 0, 0), vec(0, 0, 1))]
    for name, centre, half in BOXES[1:]:
        lines.append("        .%s { .pos %s .shape { .box { .sizes %s } } }" % (name, vec(*centre), vec(*half)))
    lines.append("    }")
    return lines


def level():
    lines = ["// Generated by vdl/tools/contentgen (subject level_demo): the arena.", "{",
             '    .scene @"levels/arena/arena_scene.bin"',
             "    .fog { .color %s .start %s .end %s .density %s }" % (
                 vec(*FOG["color"]), num(FOG["start"]), num(FOG["end"]), num(FOG["density"])),
             "    .LOD { .reference_size %s .reference_distance %s }" % (num(LOD_REFERENCE[0]), num(LOD_REFERENCE[1])),
             "    .Entities_AmbientColor { .Default %s }" % vec(*AMBIENT),
             "    .viewdistance 60.",
             '    .level_effects @"levels/arena/arena_effects.bin"',
             '    .ambient { .file @"sounds/ambient/wind_loop.wav" .volume 0.5 .fadein_time 1.5 }',
             "    .startup_effect startup"]
    lines += geometry()
    lines += ['    .collision @"levels/arena/arena_col.bin"',
              '    .cutscenes @"levels/arena/arena_cutscenes.bin"',
              '    .ground @"levels/arena/arena_ground.bin"',
              "    .entities [",
              "        { .template player .name player .position %s .rotation %s }" % (vec(*PLAYER), vec(*PLAYER_ROTATION))]
    lines += ["        { .template %s .name %s .position %s }" % (template, name, vec(*position))
              for template, name, position in PLACED]
    lines += ["    ]",
              '    .objectives @"%s"' % OBJECTIVES,
              '    .script @"%s"' % MISSION]
    lines += list(CHECKPOINTS)
    # A fallen soldier's rifle does not stay on the floor: where a soldier
    # falls at his cover it would lie across the next one's way in, and the
    # next soldier, held at its edge, would never reach his post to shoot.
    lines += ["    .max_enemies_alive 4",
              "    .kill_distance 40.",
              "    .remove_dropped_weapons true",
              "}", ""]
    return "\n".join(lines)


# The fighting objects placed in the arena: an explosive barrel by the west
# pillar, a rifle pick-up and a hand-grenade pick-up either side of the
# player's start (the rifle beyond the 3 m reach, the grenades within it),
# and the tank in the south-west quarter, away from the fighting ground.
PLACED = (
    ("barrel", "barrel1", (-6.0, -3.0, 0.0)),
    ("pickup_rifle", "rifle_pickup", (3.0, -4.5, 0.0)),
    ("pickup_grenade", "grenade_pickup", (-1.5, -5.0, 0.0)),
    ("tank_01", "tank", (-5.5, -7.5, 0.0)),
)

# The soldiers' body (subject characters): feet at the entity's floor point,
# facing the entity's -y; the low-detail body from 15 m on (the range is
# compared with the squared distance to the camera); the blob shadow on the
# floor under it.
SOLDIER_VISUALS = ('{ .mesh @"characters/soldier.obj" .mesh_low @"characters/soldier_low.obj"'
                   ' .mesh_low_range 225. .mesh_shadow @"characters/soldier_shadow.obj" }')
# The entity templates (data/enemy_table.txt), by name: the player (with a
# logic volume, so that it is seen in the logic areas it enters), the enemy
# soldier, an explosive barrel (its charge the "barrel_blast" weapon), the
# rifle and hand-grenade pick-ups and a match's two kinds of players; the
# vehicles' templates are the vehicle table's (VEHICLES).
# The player's character mesh is the default first-person view (subject
# weapons), whose "Prop1" holds the current weapon. A placed weapon pick-up
# shows its weapon lying on the floor ("pickup_weapon", the template of dropped and
# left weapons, shows the weapon given to it).
#
# The player's body is the soldiers' 1.8 m capsule, its centre (the entity's
# position) 0.9 m above the floor. "cameraoffset" places that centre
# relative to the eye, so the eye stands PLAYER_EYE_HEIGHT above the floor,
# at a soldier's eyes; player_eye_height reads it back from the templates.
PLAYER_CAPSULE = (0.4, 1.0)
PLAYER_EYE_HEIGHT = 1.65
PLAYER_GEOMETRY = "{ .radius %s .height %s }" % PLAYER_CAPSULE
PLAYER_CAMERA_OFFSET = "[ 0. 0. %r ]" % round(PLAYER_CAPSULE[0] + PLAYER_CAPSULE[1] / 2.0 - PLAYER_EYE_HEIGHT, 6)
PLAYER_VIEW = '{ .mesh @"characters/GR4_FP_arms.obj" }'
# The enemies and props of the campaign's other missions: soldiers in the
# enemy's olive (a tank's crew, who boards the grey tank "tank_02" and takes
# the tank's life, since hits on the tank hurt its crew; a gunner who boards
# the machine-gun nest with a rotary gun "rotary_nest"; a rocketeer with a rocket launcher) and a
# red fuel drum that a shot sets off with a blast of 4 m, torn open where it
# stood.
SOLDIER_BODY = (("animations", '@"data/anim/soldier.bin"'), ("visuals", SOLDIER_VISUALS),
                ("geometry", "{ .radius 0.4 .height 1.0 }"))
# A soldier on foot whose behaviour reads the logic areas he stands in (a
# patrol, covers to fight from or move between) or whom a script waits for
# in an area knows them: a logic volume, as the player's. Those who ride from
# the start (the tank's crew, the gunner, the driver) have none: a rider's
# volume stays where he boarded.
AREA_AWARE = (("logic", "1"),)
# A fuel drum that blows up when shot: the keys before its visuals.
FUEL_DRUM = (("type", "explosive"), ("life", "30."), ("weapon", "barrel_blast"),
             ("geometry", "{ .box 1 .width 0.3 .long 0.3 .height 0.45 }"))
CAMPAIGN_TEMPLATES = (
    ("tank_crew", (("type", "enemy"), ("behaviour", "tank_crew"), ("life", "260."), ("weapon", "enemy_rifle"),
                   ("speed", "0.8"), ("vehicle", "tank_02")) + SOLDIER_BODY),
    ("gunner", (("type", "enemy"), ("behaviour", "gunner"), ("life", "120."), ("weapon", "enemy_rifle"),
                ("speed", "0.8"), ("vehicle", "rotary_nest")) + SOLDIER_BODY),
    ("rocketeer", (("type", "enemy"), ("behaviour", "rocketeer"), ("life", "100."), ("weapon", "rocket_launcher"),
                   ("speed", "0.8"), ("hearing_range", "40."), ("focus_on_shot_dist", "1.")) + SOLDIER_BODY
     + AREA_AWARE),
    # The village's enemies: the sentry (its rifle slung on patrol, the
    # pistol it draws when alarmed, a flak vest that takes a rifle round),
    # the sniper with a laser-sighted rifle, the guards who hold their posts
    # until alerted and a grenadier, a guard with a keener ear; and the
    # player's squad mate, Sergeant Brannock, in the blue of the player's
    # side.
    ("sentry", (("type", "enemy"), ("behaviour", "sentry"), ("life", "150."), ("weapon", "enemy_rifle"),
                ("weapon_2", "enemy_pistol"), ("speed", "0.5"), ("hearing_range", "6."),
                ("focus_on_shot_dist", "1.")) + SOLDIER_BODY + AREA_AWARE),
    ("sniper", (("type", "enemy"), ("behaviour", "sniper"), ("life", "100."), ("weapon", "enemy_sniper_rifle"),
                ("speed", "0.8"), ("hearing_range", "30.")) + SOLDIER_BODY + AREA_AWARE),
    ("guard", (("type", "enemy"), ("behaviour", "guard"), ("life", "100."), ("weapon", "enemy_rifle"),
               ("speed", "0.8"), ("hearing_range", "15."), ("focus_on_shot_dist", "1.")) + SOLDIER_BODY + AREA_AWARE),
    ("grenadier", (("type", "enemy"), ("behaviour", "guard"), ("life", "100."), ("weapon", "enemy_rifle"),
                   ("speed", "0.8"), ("hearing_range", "20.")) + SOLDIER_BODY + AREA_AWARE),
    # The village's reinforcements: soldiers who know the covers they stand
    # in and move from one to the next.
    ("rifleman", (("type", "enemy"), ("behaviour", "flanker"), ("life", "100."), ("weapon", "enemy_rifle"),
                  ("speed", "0.8"), ("hearing_range", "15."), ("focus_on_shot_dist", "1.")) + SOLDIER_BODY
     + AREA_AWARE),
    # A lookout at the village's north-west gate, his back to the village,
    # watching the road beyond.
    ("gate_lookout", (("type", "enemy"), ("behaviour", "gate_watch"), ("life", "100."), ("weapon", "enemy_rifle"),
                      ("speed", "0.8"), ("hearing_range", "8.")) + SOLDIER_BODY + AREA_AWARE),
    ("ally_brannock", (("type", "ally"), ("behaviour", "ally_idle"), ("life", "200."), ("weapon", "ally_rifle"),
                       ("speed", "1."), ("hearing_range", "25."), ("animations", '@"data/anim/soldier.bin"'),
                       ("visuals", '{ .mesh @"characters/ranger.obj" .mesh_low @"characters/ranger_low.obj"'
                                   ' .mesh_low_range 225. .mesh_shadow @"characters/soldier_shadow.obj" }'),
                       ("geometry", "{ .radius 0.4 .height 1.0 }")) + AREA_AWARE),
    # The fortress's soldiers: the road's wave, who storm the gate when
    # nobody holds it; the armoured car's driver, who sits still at
    # its wheel (the script drives it) and takes the car's life; the
    # watchmen on the towers, who keep their posts with a lookout's watch beside; and
    # the player's squad mate there, Corporal Corvin, who follows him.
    ("stormer", (("type", "enemy"), ("behaviour", "stormer"), ("life", "100."), ("weapon", "enemy_rifle"),
                 ("speed", "0.8"), ("hearing_range", "15."), ("focus_on_shot_dist", "1.")) + SOLDIER_BODY
     + AREA_AWARE),
    ("driver", (("type", "enemy"), ("behaviour", "driver"), ("life", "260."), ("weapon", "enemy_rifle"),
                ("speed", "0.8"), ("vehicle", "tank_02")) + SOLDIER_BODY),
    ("watchman", (("type", "enemy"), ("behaviour", "watchman"), ("behaviour_2", "lookout"), ("life", "100."),
                  ("weapon", "enemy_rifle"), ("speed", "0.8"), ("hearing_range", "12."),
                  ("focus_on_shot_dist", "1.")) + SOLDIER_BODY + AREA_AWARE),
    ("corvin", (("type", "ally"), ("behaviour", "ally"), ("life", "200."), ("weapon", "ally_rifle"),
                ("speed", "1."), ("hearing_range", "25."), ("animations", '@"data/anim/soldier.bin"'),
                ("visuals", '{ .mesh @"characters/ranger.obj" .mesh_low @"characters/ranger_low.obj"'
                            ' .mesh_low_range 225. .mesh_shadow @"characters/soldier_shadow.obj" }'),
                ("geometry", "{ .radius 0.4 .height 1.0 }")) + AREA_AWARE),
    # The village's pick-ups: the enemy's orders in their folder and a dog
    # tag (collectibles), a sniper rifle and a pump shotgun lying on the
    # ground.
    ("document", (("type", "pickup_item"), ("collectible", "document"),
                  ("geometry", "{ .box 1 .width 0.3 .long 0.2 .height 0.05 }"),
                  ("visuals", '{ .mesh @"props/GR4_Document.obj" }'))),
    ("dogtag", (("type", "pickup_item"), ("collectible", "dogtag"),
                ("geometry", "{ .box 1 .width 0.1 .long 0.2 .height 0.02 }"),
                ("visuals", '{ .mesh @"props/GR4_DogTag.obj" }'))),
    ("pickup_sniper", (("type", "pickup_item"), ("weapon", "sniper_rifle"),
                       ("geometry", "{ .box 1 .width 0.5 .long 0.1 .height 0.1 }"),
                       ("visuals", '{ .mesh @"weapons/GR4_sniper_rifle_pickup.obj" }'))),
    ("pickup_shotgun", (("type", "pickup_item"), ("weapon", "shotgun"),
                        ("geometry", "{ .box 1 .width 0.4 .long 0.1 .height 0.1 }"),
                        ("visuals", '{ .mesh @"weapons/GR4_shotgun_pickup.obj" }'))),
    ("fuel_drum", FUEL_DRUM + (("visuals", '{ .mesh @"props/GR4_FuelDrum.obj" .mesh_destroyed '
                                           '@"props/GR4_FuelDrum_wreck.obj" }'),)),
    # The fortress's drums on the keep's roof go up with the mast's fire and
    # leave no wreck: a wreck takes its life back to 1, and the mission
    # waits for both drums dead at once, which a drum shot (and wrecked at
    # once) never was.
    ("mast_drum", FUEL_DRUM + (("visuals", '{ .mesh @"props/GR4_FuelDrum.obj" }'),)),
)
TEMPLATES = (
    ("player", (("type", "player"), ("life", "100."), ("weapon", "rifle"), ("speed", "1."),
                ("geometry", PLAYER_GEOMETRY), ("cameraoffset", PLAYER_CAMERA_OFFSET), ("logic", "1"),
                ("animations", '@"data/anim/fp_arms.bin"'), ("visuals", PLAYER_VIEW))),
    ("soldier", (("type", "enemy"), ("behaviour", "grunt"), ("life", "100."), ("weapon", "enemy_rifle"),
                 ("speed", "0.8"), ("hearing_range", "15."), ("focus_on_shot_dist", "1."),
                 ("animations", '@"data/anim/soldier.bin"'), ("visuals", SOLDIER_VISUALS),
                 ("geometry", "{ .radius 0.4 .height 1.0 }")) + AREA_AWARE),
    ("pickup_weapon", (("type", "pickup_item"), ("weapon", "rifle"),
                       ("geometry", "{ .box 1 .width 0.4 .long 0.1 .height 0.1 }"))),
    ("pickup_grenade", (("type", "pickup_item"), ("weapon", "handgrenade"),
                        ("geometry", "{ .box 1 .width 0.1 .long 0.1 .height 0.1 }"),
                        ("visuals", '{ .mesh @"weapons/GR4_handgrenade_pickup.obj" }'))),
    ("pickup_rifle", (("type", "pickup_item"), ("weapon", "rifle"),
                      ("geometry", "{ .box 1 .width 0.4 .long 0.1 .height 0.1 }"),
                      ("visuals", '{ .mesh @"weapons/GR4_rifle_pickup.obj" }'))),
    ("barrel", (("type", "explosive"), ("life", "30."), ("weapon", "barrel_blast"),
                ("geometry", "{ .box 1 .width 0.3 .long 0.3 .height 0.9 }"))),
    # A match's players: the device's own (with a logic volume and the
    # single player's first-person view and arms, its shots leaving from the
    # view's muzzle along the crosshair) and the remote players, both with
    # the pistol; the match gives them their weapons.
    ("player_mp", (("type", "player"), ("life", "100."), ("weapon", "pistol"), ("speed", "1."),
                   ("geometry", PLAYER_GEOMETRY), ("cameraoffset", PLAYER_CAMERA_OFFSET), ("logic", "1"),
                   ("animations", '@"data/anim/fp_arms.bin"'), ("visuals", PLAYER_VIEW))),
    ("remote_player", (("type", "network_player"), ("life", "100."), ("weapon", "pistol"), ("speed", "1."),
                       ("animations", '@"data/anim/remote_player.bin"'), ("visuals", SOLDIER_VISUALS),
                       ("geometry", "{ .radius 0.4 .height 1.0 }"))),
) + CAMPAIGN_TEMPLATES


def player_eye_height(name="player"):
    """The eye's height above the floor of a player template, read from the
    template's own "geometry" (the capsule's centre above the floor) and
    "cameraoffset" (that centre relative to the eye)."""
    keys = dict(dict(TEMPLATES)[name])
    radius = float(re.search(r"\.radius ([-0-9.]+)", keys["geometry"]).group(1))
    height = float(re.search(r"\.height ([-0-9.]+)", keys["geometry"]).group(1))
    offset = [float(v) for v in keys["cameraoffset"].strip("[] ").split()]
    return radius + height / 2.0 - offset[2]


def held(mesh, arms=None):
    """A weapon's visuals: the same held mesh (subject weapons) in the first
    person and in a character's hand; with `arms`, the first-person view
    plays that weapon table of the arms (subject animation) over the
    player's own while the weapon is in hand."""
    first = ' .animations @"data/anim/%s.bin"' % arms if arms else ""
    return (("firstperson", '{ .weaponmesh @"weapons/GR4_%s.obj"%s }' % (mesh, first)),
            ("thirdperson", '{ .weaponmesh @"weapons/GR4_%s.obj" }' % mesh))


# The soldiers carry "enemy_rifle": a shot every 3 ticks, 2 points of the
# player's life a hit.
# The weapons (data/weapons_table.txt): class, a full cartridge and
# "max_cartridges" more in reserve, the handling and the held meshes. Its
# include (data/weapons_shared.txt) comes first in template order.
# The handling of every weapon here: no auto-aim, single shots on the fire
# button's own timing (not the fire animation's; the rifle and the pistol aside,
# below), no reload by itself, no use of an empty weapon, and the aiming
# view narrowed to 0.3.
HANDLING = (("autotarget", "false"), ("shoot_using_animation", "false"), ("autoreload", "false"),
            ("allowwithoutammo", "false"), ("FOV_aim", "0.3"))
# The player's rifle and the match's pistol fire through the first-person
# arms' fire clips: a tap sends the "shoot" tag, the clip plays the recoil
# and fires the shot at its first frame. The pistol is the arms' "mode_weapon2"
# weapon, which plays the pistol's own clips (subject animation).
FIRED_BY_ANIMATION = tuple((key, "true" if key == "shoot_using_animation" else value) for key, value in HANDLING)
# The match's pistol also reloads by itself when its cartridge runs dry with
# rounds in reserve, so a held trigger fires on through a reload.
MATCH_PISTOL_HANDLING = tuple((key, "true" if key == "autoreload" else value) for key, value in FIRED_BY_ANIMATION)
# The ammunition each weapon counts, which the HUD's ammunition display
# shows: rounds in the cartridge and in reserve for the firearms, the
# grenades and the launchers' shells and rockets; none for the blade, the
# ram and the barrel's blast.
ROUNDS = (("ammo_type", "rounds"),)


def ammo_icon(picture):
    """The weapon's picture on the ammunition display (subject hud)."""
    return (("ammoicon", '@"hud/tex/%s.bin"' % picture),)


NO_AMMO = (("ammo_type", "no_ammo"),)


def muzzle(effect):
    """The effect each shot starts at the shoot origin, whose sound is the
    weapon's own (subject combat_tables)."""
    return (("muzzle_effect", effect),)


SHARED_WEAPONS = (
    ("pistol", (("class", "pistol"), ("cartridge_capacity", "12"), ("max_cartridges", "2"),
                ("max_distance", "40."), ("dispersion", "0.02"), ("multiplayer", "true"), ("mode_weapon2", "true"),
                ("multiplayer_icon", '@"gui/tex/gr4_multiplayer_WP_pistol_Small.tex"'),
                ("multiplayer_icon_iPad", '@"gui/tex/gr4_multiplayer_WP_pistol_Small_iPad.tex"'),
                ("multiplayer_icon_big", '@"gui/tex/gr4_multiplayer_WP_pistol_Big.tex"'),
                ("multiplayer_icon_big_2x", '@"gui/tex/gr4_multiplayer_WP_pistol_Big_2x.tex"')) + MATCH_PISTOL_HANDLING
     + ROUNDS + ammo_icon("ammo_pistol") + held("pistol", "fp_pistol") + muzzle("muzzle_pistol")),
    ("enemy_rifle", (("class", "assault"), ("cartridge_capacity", "30"), ("max_cartridges", "3"),
                     ("bullets_per_shoot", "1"), ("max_distance", "50."), ("dispersion", "0.05"), ("recharge", "3"),
                     ("damage_player", "2.")) + HANDLING + ROUNDS + held("rifle") + muzzle("muzzle_rifle")),
)
# A blast of 4 m: the barrel's charge and the launchers' projectiles' bursts.
BLAST = ((("class", "explosion"), ("cartridge_capacity", "1"), ("max_cartridges", "0"), ("max_distance", "4."))
         + HANDLING + NO_AMMO)
# A hand grenade is lobbed 12 m ahead (or at the aimed enemy), bounces and
# bursts when its 3 s fuse runs out; one at a time in the hand, two more in
# reserve.
HAND_GRENADE = ((("class", "grenade"), ("cartridge_capacity", "1"), ("max_cartridges", "2"),
                 ("max_distance", "25."), ("distance", "12."), ("distance_player", "12."),
                 ("direct_trajectory", "false"), ("out_angle", "30."), ("out_angle_player", "20."),
                 ("gravity", "9."), ("timetolive", "3."), ("minimum_throwtime", "1."), ("sound_range", "12."),
                 ("projectile", "{ .name hand_grenade .life 1. .weapon grenade_blast"
                                " .geometry { .radius 0.05 .height 0.1 }"
                                ' .visuals { .mesh @"weapons/GR4_handgrenade_pickup.obj" } }')) + HANDLING
                + ROUNDS + ammo_icon("ammo_grenades") + held("handgrenade", "fp_grenade") + muzzle("grenade_throw"))
# The knife counts no rounds and is never empty: without "allowwithoutammo"
# the player's empty-weapon rule would put it away again at once.
KNIFE = ((("class", "knife"), ("cartridge_capacity", "0"), ("max_distance", "1.5"))
         + tuple((key, "true" if key == "allowwithoutammo" else value) for key, value in HANDLING) + NO_AMMO
         + held("knife", "fp_knife") + muzzle("knife_slash"))
WEAPONS = (
    # Running over: no rounds of its own.
    ("touch", (("class", "on_touch"), ("cartridge_capacity", "0"), ("max_distance", "1.")) + HANDLING + NO_AMMO),
    ("rifle", (("class", "assault"), ("cartridge_capacity", "30"), ("max_cartridges", "3"),
               ("bullets_per_shoot", "1"), ("max_distance", "60."), ("muzzle_scale", "1.")) + FIRED_BY_ANIMATION + ROUNDS
     + ammo_icon("ammo_rifle") + held("rifle", "fp_rifle") + muzzle("muzzle_rifle")),
    # A hand grenade is lobbed 12 m ahead (or at the aimed enemy), bounces
    # and bursts when its 3 s fuse runs out; one at a time in the hand, two
    # more in reserve.
    ("handgrenade", HAND_GRENADE),
    ("barrel_blast", BLAST),
    ("knife", KNIFE),
    # Appended, so that the earlier templates keep their indices: a lobbing
    # grenade launcher and a straight-flying rocket, each launching a small
    # projectile that bursts on contact with a blast of its own, as strong as
    # the barrel's. A blast of the player's projectile counts as the player's
    # shot with the blast's weapon (its own row in the statistics), so the
    # projectiles do not borrow the barrel's charge: a barrel's blast is
    # never the player's shot.
    ("grenade_launcher", (("class", "grenade_launcher"), ("cartridge_capacity", "1"), ("max_cartridges", "5"),
                          ("direct_trajectory", "false"), ("out_angle", "30."), ("max_distance", "30."),
                          ("distance", "15."), ("speed", "0.6"), ("gravity", "9."),
                          ("projectile", "{ .name grenade_shell .life 1. .weapon grenade_shell_blast"
                                         " .geometry { .radius 0.08 .height 0.16 } }")) + HANDLING
     + ROUNDS + held("grenade_launcher", "fp_grenade_launcher") + muzzle("muzzle_launcher")),
    ("rocket_launcher", (("class", "rocket"), ("cartridge_capacity", "1"), ("max_cartridges", "3"),
                         ("max_distance", "60."), ("distance", "40."), ("speed", "1."), ("gravity", "0."),
                         ("projectile", "{ .name rocket .life 1. .weapon rocket_blast"
                                        " .geometry { .radius 0.1 .height 0.5 } }")) + HANDLING
     + ROUNDS + held("rocket_launcher", "fp_rocket_launcher") + muzzle("muzzle_rocket")),
    # A sniper rifle: five rounds, a long reach; the soldiers call out its
    # shots on the radio. Its scope (subject hud) is a window 280 units
    # across in the middle of the screen, black around it.
    ("sniper_rifle", (("class", "sniper"), ("cartridge_capacity", "5"), ("max_cartridges", "3"),
                      ("bullets_per_shoot", "1"), ("max_distance", "100."), ("muzzle_scale", "1.")) + HANDLING
     + ROUNDS + ammo_icon("ammo_rifle") + held("sniper_rifle", "fp_sniper_rifle")
     + (("scope", '{ .file @"hud/tex/scope.bin" .scope_size <280. 280.> }'),) + muzzle("muzzle_sniper")),
    ("grenade_shell_blast", BLAST),
    ("rocket_blast", BLAST),
    # The hand grenade's burst: full damage within 2 m, none past 5 m; the
    # HUD warns of a live grenade within its reach.
    ("grenade_blast", (("class", "explosion"), ("cartridge_capacity", "1"), ("max_cartridges", "0"),
                       ("distance", "2."), ("max_distance", "5."), ("damage", "150."), ("damage_player", "60."),
                       ("effect", "grenade_burst"), ("player_effect", "grenade_burst")) + HANDLING + NO_AMMO),
    # The tanks' guns (the campaign's armoured mission): the cannon, whose
    # shell bursts on contact and which takes 1.5 s to load again (the HUD's
    # charge bar), and the coaxial machine gun that heats as it fires (the
    # heat bar), the cannon's "secondary".
    ("tank_cannon", (("class", "rocket"), ("cartridge_capacity", "1"), ("max_cartridges", "40"),
                     ("recharge", "45"), ("distance", "70."), ("max_distance", "90."), ("speed", "2."),
                     ("gravity", "0."), ("direct_trajectory", "true"), ("secondary", "tank_mg"),
                     ("projectile", "{ .name tank_shell .life 1. .weapon tank_shell_blast"
                                    " .geometry { .radius 0.1 .height 0.4 } }"))
     + tuple((key, "true" if key == "autoreload" else value) for key, value in HANDLING) + (("ammo_type", "charge"),)
     + muzzle("muzzle_cannon")),
    ("tank_mg", (("class", "assault_heavy"), ("cartridge_capacity", "60"), ("max_cartridges", "9"),
                 ("bullets_per_shoot", "1"), ("recharge", "3"), ("max_distance", "70."), ("damage", "35."),
                 ("damage_player", "4."), ("dispersion", "0.03"), ("heat_increment", "6"), ("heat_decrement", "2"),
                 ("heat_top", "100"))
     + tuple((key, "true" if key == "autoreload" else value) for key, value in HANDLING) + (("ammo_type", "heat"),)
     + muzzle("muzzle_mg")),
    # The campaign's other weapons: the enemy's pistol and laser-sighted
    # sniper rifle, the squad mate's rifle, a pump shotgun (a cone of shot
    # that tells at close range) and the charges with their detonator.
    ("enemy_pistol", (("class", "pistol"), ("cartridge_capacity", "8"), ("max_cartridges", "3"),
                      ("max_distance", "30."), ("dispersion", "0.06"), ("recharge", "6"), ("damage_player", "3."))
     + HANDLING + ROUNDS + held("pistol") + muzzle("muzzle_pistol")),
    ("enemy_sniper_rifle", (("class", "sniper"), ("cartridge_capacity", "5"), ("max_cartridges", "3"),
                            ("max_distance", "90."), ("dispersion", "0.01"), ("recharge", "30"),
                            ("damage_player", "30."), ("laser_sight", "true"), ("laser_range", "70."))
     + HANDLING + ROUNDS + held("sniper_rifle") + muzzle("muzzle_sniper")),
    ("ally_rifle", (("class", "assault"), ("cartridge_capacity", "30"), ("max_cartridges", "6"),
                    ("max_distance", "50."), ("dispersion", "0.04"), ("recharge", "3"), ("damage", "50."))
     + HANDLING + ROUNDS + held("rifle") + muzzle("muzzle_rifle")),
    ("shotgun", (("class", "shotgun"), ("cartridge_capacity", "6"), ("max_cartridges", "4"),
                 ("distance", "6."), ("max_distance", "18."), ("damage", "150."), ("muzzle_scale", "1.2"))
     + HANDLING + ROUNDS + ammo_icon("ammo_rifle") + held("shotgun", "fp_shotgun") + muzzle("muzzle_shotgun")),
    ("c4_charges", (("class", "c4_explosive"), ("cartridge_capacity", "1"), ("max_cartridges", "0"),
                    ("max_distance", "8."), ("distance", "4."), ("damage", "400."), ("secondary", "c4_detonator"),
                    ("pickupicon", '@"hud/tex/button_c4.bin"'))
     + HANDLING + ROUNDS + held("c4", "fp_c4") + muzzle("c4_plant")),
    # The detonator fires the charges of its area: each charge's area shows
    # the blast ("c4_blast", the village's effect, whose burst does the
    # damage).
    ("c4_detonator", (("class", "c4_detonator"), ("cartridge_capacity", "1"), ("max_cartridges", "0"),
                      ("max_distance", "1."), ("effect", "c4_blast"), ("pickupicon", '@"hud/tex/button_detonator.bin"'))
     + HANDLING + NO_AMMO + held("detonator", "fp_detonator") + muzzle("detonator_click")),
    ("tank_shell_blast", (("class", "explosion"), ("cartridge_capacity", "1"), ("max_cartridges", "0"),
                          ("distance", "2."), ("max_distance", "5."), ("damage", "260."), ("damage_player", "40."))
     + HANDLING + NO_AMMO),
    # The air-strike designator: its laser held on an enemy vehicle for
    # 1.5 s locks the strike on, whose bombs ("air_strike_blast", the
    # fortress's effect) fall on the vehicle.
    ("air_strike", (("class", "air_strike"), ("cartridge_capacity", "1"), ("max_cartridges", "2"),
                    ("max_distance", "90."), ("timetolive", "1.5"), ("effect", "air_strike_blast"),
                    ("pickupicon", '@"hud/tex/button_designator.bin"'))
     + HANDLING + ROUNDS + held("designator", "fp_designator")),
    # A match's players hold the match's own hand grenades and knife, the
    # campaign's under the names the match gives (rows of their own in the
    # statistics).
    ("handgrenade_mp", HAND_GRENADE),
    ("knife_mp", KNIFE),
)


def dictionary(keys):
    """Keys and values as one inline dictionary."""
    return "{ %s }" % " ".join(".%s %s" % (key, value) for key, value in keys)


# One tank with a turret, a cannon, a gun shield and engine sounds (its meshes:
# subject vehicles), and a gun emplacement that turns on its base. Each entry
# is an entity template like those of the entity table: the entity that
# stands for the vehicle in the level (a pick-up item, offered to a player
# within "pickup_distance"), whose "vehicle" dictionary is the vehicle.
# The tank's enter button shows the HUD's tank silhouette. The player may
# leave both: without the leave button nothing in the level would take him
# off the gun emplacement again.
# The tank's body is its hull's box (half sizes; the exit ring lies one unit
# outside it) and, before anybody boards it, its normal mesh.
TANK_GEOMETRY = "{ .box 1 .width 1.35 .long 1.9 .height 0.8 }"
VEHICLES = (
    ("tank_01", (
        ("type", "pickup_item"), ("life", "400."), ("geometry", TANK_GEOMETRY),
        ("visuals", '{ .mesh @"vehicles/GR4_Tank_01.obj" .mesh_low @"vehicles/GR4_Tank_01_low.obj" }'),
        ("vehicle", dictionary((
            ("player_can_leave", "true"), ("max_speed", "0.2"), ("backwards", "0.5"), ("turning_speed", "0.035"),
            ("acceleration", "0.004"), ("life", "400."), ("mesh", '@"vehicles/GR4_Tank_01.obj"'),
            ("mesh_low", '@"vehicles/GR4_Tank_01_low.obj"'),
            ("mesh_firstperson", '@"vehicles/GR4_Tank_01_fp.obj"'), ("body_node", "Tank_01_Body"),
            ("primary_turret_node", "Tank_01_Turret"), ("primary_weapon_node", "Tank_01_Cannon"),
            ("camera", "Helper_VH_Camera"), ("pickup_distance", "3.5"), ("pickupicon", '@"hud/tex/tank.bin"'),
            ("shield", "true"), ("shield_material", "metal"), ("suspension_shoot", "[ 0.3 0.1 ]"),
            ("sounds", "{ .startup tank_startup .idle tank_idle .moving tank_moving .accelerate tank_accelerate"
                       " .deaccelerate tank_deaccelerate }"),
            ("weapons_vulnerable_to", "[ rocket grenade grenade_launcher explosion c4_explosive air_strike ]"),
            ("weapon", "tank_cannon"),
        ))),
    )),
    # The enemy's tank: the same hull in grey camouflage, a little slower;
    # its crew (template tank_crew) drives it from motor area to motor area
    # and fires its cannon and machine gun. Wrecked, it stays where it died.
    ("tank_02", (
        ("type", "pickup_item"), ("life", "260."), ("geometry", TANK_GEOMETRY),
        ("visuals", '{ .mesh @"vehicles/GR4_Tank_02.obj" .mesh_low @"vehicles/GR4_Tank_02_low.obj" }'),
        ("vehicle", dictionary((
            ("inherits", "tank_01"), ("player_can_leave", "false"), ("max_speed", "0.12"), ("life", "260."),
            ("mesh", '@"vehicles/GR4_Tank_02.obj"'), ("mesh_low", '@"vehicles/GR4_Tank_02_low.obj"'),
            ("mesh_firstperson", '@"vehicles/GR4_Tank_02.obj"'), ("obstacle_on_death", "true"),
            ("weapon", "tank_cannon"),
            # Below 180 it smokes, below 90 it burns too, and it blows up when
            # its crew dies; its tracks throw up dust as it drives.
            ("damage_life", "180."), ("damage_FX", "vehicle_smoke"), ("damage_helper", "Helper_VH_Smoke"),
            ("fire_damage_life", "90."), ("fire_damage_FX", "vehicle_fire"), ("fire_damage_helper", "Helper_VH_Fire"),
            ("death_fx", "vehicle_wreck"),
            ("movementFX", "{ .FX_Name vehicle_dust .Helpers [ Helper_VH_TrackL Helper_VH_TrackR ] }"),
        ))),
    )),
    # A machine-gun nest: a heavy machine gun on a pivot behind a steel
    # shield, turning 70 degrees either way. Its gunner stands in the open
    # behind it, taking the hits himself: his life recovers there as on foot.
    ("mg_nest", (
        ("type", "pickup_item"), ("life", "120."), ("geometry", "{ .box 1 .width 0.8 .long 0.8 .height 0.6 }"),
        ("visuals", '{ .mesh @"vehicles/GR4_MGNest.obj" }'),
        ("vehicle", dictionary((
            ("static", "true"), ("player_can_leave", "true"), ("player_autoheal", "true"),
            ("hide_original_mesh", "false"),
            ("primary_turret_in", "world"), ("primary_turret_max_angle", "70."), ("max_pitch_angle", "15."),
            ("min_pitch_angle", "10."), ("life", "120."), ("pickup_distance", "1.5"), ("weapon", "tank_mg"),
            ("mesh", '@"vehicles/GR4_MGNest.obj"'), ("mesh_low", '@"vehicles/GR4_MGNest.obj"'),
            ("mesh_firstperson", '@"vehicles/GR4_MGNest.obj"'), ("primary_turret_node", "MGNest_Pivot"),
            ("primary_weapon_node", "MGNest_Gun"), ("gunner_node", "MGNest_Seat"), ("shield", "false"),
            ("weapons_vulnerable_to", "[ rocket grenade grenade_launcher explosion c4_explosive air_strike ]"),
        ))),
    )),
    # The nest with a rotary gun, whose barrel spins while it fires: a
    # gunner (template gunner) mans it.
    ("rotary_nest", (
        ("type", "pickup_item"), ("life", "120."), ("geometry", "{ .box 1 .width 0.8 .long 0.8 .height 0.6 }"),
        ("visuals", '{ .mesh @"vehicles/GR4_MGNest.obj" }'),
        ("vehicle", dictionary((("inherits", "mg_nest"), ("cannon", "MGNest_Barrel")))),
    )),
    ("static_gun", (
        ("type", "pickup_item"), ("life", "150."),
        ("vehicle", dictionary((
            ("static", "true"), ("player_can_leave", "true"), ("primary_turret_in", "world"),
            ("primary_turret_max_angle", "60."), ("max_pitch_angle", "20."), ("min_pitch_angle", "8."),
            ("life", "150."), ("pickup_distance", "1.5"),
        ))),
    )),
)


def table(comment, entries):
    lines = ["// Generated by vdl/tools/contentgen (subject level_demo): %s" % comment, "{"]
    for name, keys in entries:
        lines.append("    .%s {" % name)
        lines += ["        .%s %s" % (key, value) for key, value in keys]
        lines.append("    }")
    lines += ["}", ""]
    return "\n".join(lines)


def weapons_table(comment, entries, includes):
    """A weapons table: the files it includes, then its templates under "weapons"."""
    lines = ["// Generated by vdl/tools/contentgen (subject level_demo): %s" % comment, "{"]
    if includes:
        lines.append("    .include [ %s ]" % " ".join('@"%s"' % name for name in includes))
    lines.append("    .weapons {")
    for name, keys in entries:
        lines.append("        .%s {" % name)
        lines += ["            .%s %s" % (key, value) for key, value in keys]
        lines.append("        }")
    lines += ["    }", "}", ""]
    return "\n".join(lines)


def collision():
    """The collision and logic file: primitives, their frames and the paths."""
    nodes = [(name, position, size, AREA_ROTATIONS.get(name, (0.0, 0.0, 0.0, 1.0)))
             for name, position, size in COL_BOXES + OBJECTIVE_AREAS + FIGHT_AREAS]
    nodes.append(("enemy_soldier1", SOLDIER, SOLDIER_SIZE, SOLDIER_ROTATION))
    nodes.append(FIGHT_VEHICLE + ((0.0, 0.0, 0.0, 1.0),))
    nodes += [(name, (centre[0], centre[1], centre[2] - half[2]), tuple(2.0 * h for h in half), (0.0, 0.0, 0.0, 1.0))
              for name, centre, half in FIGHT_SOLIDS]
    return logic_boxes("// Generated by vdl/tools/contentgen (subject level_demo): the arena's collision and logic nodes.",
                       nodes, ["        .line_2cover_a { .vertices [ %s ] }" % " ".join(vec(*p) for p in TO_COVER)])


def ground_scene(header="// Generated by vdl/tools/contentgen (subject level_demo): the arena's ground.",
                 floor="levels/arena/arena_floor.bin"):
    return _levels.ground_scene(header, floor)


def floor_mesh(half_x=HALF, half_y=HALF):
    """The floor as two walkable triangles at z = 0."""
    return _levels.floor_mesh(half_x, half_y)


def generate():
    files = {FOLDER + "textured.txt": _levels.textured_shader()}
    for kind in sorted(set(SURFACES.values()) | {surface for _, surface, _ in FIGHT_GROUND}):
        files[FOLDER + kind + ".txt"] = texture(texels(kind))
    files[FOLDER + "planks_far.txt"] = texture(far_texels("planks"))
    for name, _, half in SCENERY_BOXES:
        if name in SURFACES:
            files[FOLDER + name + "_mesh.txt"] = box_mesh(half)
    files[FOLDER + "crate_mesh.txt"] = box_mesh((CRATE_HALF,) * 3)
    files[FOLDER + FIGHT_OBJECT + "_mesh.txt"] = pieces_mesh([(piece, parts) for piece, _, parts in FIGHT_GROUND])
    files.update({
        FOLDER + "arena.txt": level(),
        FOLDER + "arena_col.txt": collision(),
        FOLDER + "arena_objectives.txt": "// Generated by vdl/tools/contentgen (subject level_demo): the arena's objectives.\n"
                                         + OBJECTIVES_TEXT,
        FOLDER + "arena_mission.txt": "// Generated by vdl/tools/contentgen (subject level_demo): the arena's mission script.\n"
                                      + MISSION_TEXT,
        FOLDER + "arena_ground.txt": ground_scene(),
        FOLDER + "arena_floor.txt": floor_mesh(),
        FOLDER + "arena_scene.txt": scene(),
        "iphone/data/enemy_table.txt": table("the entity templates.", TEMPLATES),
        "iphone/data/vehicle_table.txt": table("the vehicle templates.", VEHICLES),
        "iphone/data/weapons_table.txt": weapons_table("the weapons.", WEAPONS, ("data/weapons_shared.bin",)),
        "iphone/data/weapons_shared.txt": weapons_table("the weapons every table shares.", SHARED_WEAPONS, ()),
    })
    return files
