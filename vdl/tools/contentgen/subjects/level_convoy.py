"""The campaign's armoured mission "levels/convoy/convoy.bin": a canyon road
at dusk, 36 m wide and 100 m long (+y north), between rock cliffs, on grass
with a dirt road up its middle.

The player starts on foot in the depot at its south end beside his tank
(tank_01), a tank crewman with his pistol only, and boards it by its enter
button; walking off to the depot's back, away from the column, before
boarding brings Corvin's warning on the radio, and standing there still
once it has run its time (5 s) loses the mission (the column left without
him); one who has not
boarded 20 s after the intro hears Corvin hurry him to the tank. The
mission then rides the tank
north along the rails "line_rails_road" through an ambush: two rocketeers
behind sandbags, whose first rockets a bullseye by the road takes while the
player turns the turret on them (the cannon, its charge bar, and the
machine gun, its heat bar). The ride ends before the gate, a steel grille
between two concrete gatehouses: a fuel drum stands against it, and the
cannon's shell sets it off, which blows the gate (its mesh hidden, its
collision box switched off). Past it the player drives the tank himself
against the enemy's grey tank (its crew drives it from motor area to motor
area and fires its cannon and machine gun), a machine-gun nest and a
soldier standing on the road, whom he runs over. With the armour down and
the road clear the script shows the minefield ahead in an in-game cutscene,
lays its mines (a death zone), sets the player down from the tank and sends
him on foot along the east edge to the exit, past hand grenades and a rifle
the enemy left by the road (the grenades are his as he walks by, the rifle
by its pick-up button) and a soldier by the way who lobs a hand grenade at
his feet (a grenadier given the lobber's behaviour by the script), whose
throw-back button sends a grenade of the player's back; the exit's victory reaches the campaign
achievement "Dese_Gold_Camp" and marks the mission won in the settings."""
import importlib.util
import os

SUBJECT = "level_convoy"
NAME = "convoy"

_spec = importlib.util.spec_from_file_location(
    "contentgen_level_convoy_levels", os.path.join(os.path.dirname(os.path.abspath(__file__)), "_levels.py"))
_levels = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_levels)
vec, num = _levels.vec, _levels.num
_combat = _levels.load("combat_tables")

HALF = (18.0, 50.0)
CLIFF_HEIGHT = 8.0
# A low evening sun in the west, warm light, dusty fog.
SUN = ((0.55, 0.25, -0.7), (1.0, 0.86, 0.68))
FOG = {"color": (196, 170, 136, 255), "start": 25.0, "end": 95.0, "density": 0.02}
AMBIENT = (0.62, 0.56, 0.5)
NORTH = _levels.yaw_quat(180.0)
SOUTH = (0.0, 0.0, 0.0, 1.0)
PLAYER = (3.0, -44.0, 0.0)
TANK = (0.0, -40.0, 0.0)
# The rails: from the depot to 6 m short of the gate, a node every 8 m.
RAILS = tuple((0.0, y, 0.0) for y in (-38.0, -30.0, -22.0, -14.0, -6.0))
GATE_Y = 0.0
GATE_HALF_WIDTH = 5.0
# The drum against the gate's south face, west of the road's middle.
FUEL_DRUM = (-2.0, -1.0, 0.0)
# The motor areas the enemy tank drives between and the vehicle paths that
# join them (both ways).
MOTORS = (("motor_a", (-8.0, 12.0)), ("motor_b", (8.0, 20.0)), ("motor_c", (-5.0, 28.0)))
ENEMY_TANK = ("enemy_tank_crew1", (-8.0, 12.0, 0.0), SOUTH)
MG_NEST = ("enemy_gunner1", (11.0, 31.0, 0.0), SOUTH)
# A soldier left by the way to the exit, facing the gate, who lobs a hand
# grenade at the player on foot (a grenadier's body; the script gives him
# the lobber's behaviour).
LOBBER = ("enemy_grenadier1", (12.5, 38.5, 0.0), _levels.yaw_quat(-20.0))
# A soldier standing on the road beyond the gate, facing the gate, whom
# the player runs over with the tank (a watchman: he holds his place and
# fires); clear of the drum's blast and of the cannon's lines onto the
# enemy tank and the machine-gun nest.
ROADBLOCK = ("enemy_watchman1", (0.0, 5.0, 0.0), SOUTH)
ROCKETEERS = (("enemy_rocketeer1", (-11.5, -22.0, 0.0), _levels.yaw_quat(-90.0)),
              ("enemy_rocketeer2", (11.5, -13.0, 0.0), _levels.yaw_quat(90.0)))
# The minefield north of the battlefield (the death zone, switched on by the
# script), entered from the south: its local x points south, so that
# leaving it south again is safe and leaving it north is death.
MINES = ("deathzone_mines", (-4.0, 42.0, 0.0), (6.0, 24.0, 2.0), _levels.yaw_quat(-90.0))
EXIT = ("trigger_convoy_exit", (14.5, 44.0, 0.0), (3.0, 4.0, 2.0))
# The depot's back, between the start and the south cliff: the column
# leaves without a player who walks off there before boarding and is still
# there once warned.
REAR = ("trigger_convoy_rear", (3.0, -48.0, 0.0), (12.0, 3.0, 3.0))
# What the enemy left by the road north of the gate: hand grenades beside
# the way on foot from where the tank stops, a rifle where it turns towards
# the exit.
ROADSIDE = (("pickup_grenade", "roadside_grenades", (2.9, 19.3, 0.0)),
            ("pickup_rifle", "roadside_rifle", (6.2, 25.0, 0.0)))
# The stages' stretches of road (south and north y): the depot and the
# ambush up to the gate, the battlefield beyond it up to the machine-gun
# nest, the way on foot past the lobber to the exit. The mission script
# alerts the whole road with the ambush, as when it was one stage.
STAGES = ((-HALF[1] - 1.0, GATE_Y), (GATE_Y, 36.0), (36.0, HALF[1] + 1.0))
# The player rides the tank at checkpoints 1 (boarded) and 2 (through the
# gate): their restores seat him in a fresh copy of it, made at his pose
# turned a quarter turn, so that his pose there is turned a quarter turn
# back from the tank's north. A checkpoint's stage is the first one still
# to be fought: the restore removes the enemies of the stages before it
# (and those dead when the checkpoint was reached), so the rocketeers stay
# dead once the gate is passed and the battlefield's enemies once the
# player is on foot.
IN_TANK = _levels.yaw_quat(90.0)
CHECKPOINT_POSES = ((0, 0, PLAYER, NORTH), (1, 1, TANK, IN_TANK), (2, 2, (0.0, -6.0, 0.0), IN_TANK),
                    (3, 3, (6.0, 34.0, 0.0), NORTH))
CHECKPOINT_VEHICLES = {1: "tank", 2: "tank"}


def build():
    level = _levels.Level(NAME, SUBJECT, HALF[0], HALF[1], "grass", SUN, FOG, AMBIENT)
    hx, hy = HALF
    h = CLIFF_HEIGHT / 2.0
    level.scenery("ground", "grass", (0.0, 0.0, -0.1), (hx, hy, 0.1))
    level.scenery("ground", "road", (0.0, 0.0, 0.005), (4.0, hy, 0.005))
    level.wall("cliff_west", "cliffs", "rock", (-hx - 1.0, 0.0, h), (1.0, hy + 2.0, h))
    level.wall("cliff_east", "cliffs", "rock", (hx + 1.0, 0.0, h), (1.0, hy + 2.0, h))
    level.wall("cliff_south", "cliffs", "rock", (0.0, -hy - 1.0, h), (hx, 1.0, h))
    level.wall("cliff_north", "cliffs", "rock", (0.0, hy + 1.0, h), (hx, 1.0, h))
    # Ledges at the foot of the cliffs, and fallen rocks.
    for side in (-1.0, 1.0):
        level.scenery("cliffs", "rock", (side * (hx - 0.75), -30.0, 1.25), (0.75, 12.0, 1.25))
        level.scenery("cliffs", "rock", (side * (hx - 0.5), 20.0, 2.0), (0.5, 18.0, 2.0))
    level.solid("boulder_depot", "rocks", "rock", (-13.0, -31.0, 1.0), (2.0, 3.0, 1.0))
    level.solid("boulder_ambush", "rocks", "rock", (12.0, -26.0, 1.2), (2.2, 2.0, 1.2))
    level.solid("boulder_field_west", "rocks", "rock", (-11.0, 22.0, 1.3), (2.5, 2.0, 1.3))
    level.solid("boulder_field_east", "rocks", "rock", (12.0, 8.0, 1.0), (2.0, 2.5, 1.0))
    # The depot: sandbag walls either side of the road, crates, a guard tower.
    level.solid("depot_bags_west", "depot", "sandbag", (-9.0, -35.5, 0.5), (4.0, 0.5, 0.5))
    level.solid("depot_bags_east", "depot", "sandbag", (9.0, -35.5, 0.5), (4.0, 0.5, 0.5))
    level.solid("depot_crates_a", "depot", "wood", (-12.0, -45.0, 0.6), (1.2, 1.2, 0.6))
    level.solid("depot_crates_b", "depot", "wood", (-10.2, -45.4, 0.45), (0.6, 0.8, 0.45))
    level.solid("depot_tower", "depot", "concrete", (11.0, -45.0, 2.5), (1.5, 1.5, 2.5))
    level.scenery("depot", "metal", (11.0, -45.0, 5.1), (1.8, 1.8, 0.1))
    # The ambush: each rocketeer behind a sandbag wall facing the road.
    for name, (x, y, _), _ in ROCKETEERS:
        side = -1.0 if x < 0 else 1.0
        level.solid("bags_" + name, "ambush", "sandbag", (x - side * 1.1, y, 0.45), (0.35, 1.4, 0.45))
        level.area("cover_" + name[len("enemy_"):], (x, y, 0.0), (1.0, 1.8, 0.9), _levels.yaw_quat(90.0 * side))
    level.area("bullseye_road", (5.0, -26.0, 0.0), (2.0, 2.0, 1.0))
    # The gate: two walls and two towers of concrete, the grille between
    # them its own scenery group "gate" (the demolition hides it) over the
    # collision box "gate" (the script switches it off).
    level.solid("gatewall_west", "gatehouse", "concrete", (-(hx + GATE_HALF_WIDTH) / 2.0 - 0.5, GATE_Y, 2.0),
                ((hx - GATE_HALF_WIDTH) / 2.0 - 0.5, 1.0, 2.0))
    level.solid("gatewall_east", "gatehouse", "concrete", ((hx + GATE_HALF_WIDTH) / 2.0 + 0.5, GATE_Y, 2.0),
                ((hx - GATE_HALF_WIDTH) / 2.0 - 0.5, 1.0, 2.0))
    for side in (-1.0, 1.0):
        level.solid("gatetower_%s" % ("west" if side < 0 else "east"), "gatehouse", "concrete",
                    (side * (GATE_HALF_WIDTH + 1.0), GATE_Y, 3.0), (1.0, 1.5, 3.0))
        level.scenery("gatehouse", "metal", (side * (GATE_HALF_WIDTH + 1.0), GATE_Y, 6.1), (1.3, 1.8, 0.1))
    for k in range(9):
        x = -GATE_HALF_WIDTH + 0.5 + k * (2.0 * GATE_HALF_WIDTH - 1.0) / 8.0
        level.scenery("gate", "metal", (x, GATE_Y, 1.6), (0.07, 0.07, 1.6))
    for z in (0.5, 1.6, 2.9):
        level.scenery("gate", "metal", (0.0, GATE_Y, z), (GATE_HALF_WIDTH, 0.1, 0.1))
    level.area("gate", (0.0, GATE_Y, 0.0), (2.0 * GATE_HALF_WIDTH, 0.4, 3.2))
    # The fire that burns where the gate was, once the trigger beside it is
    # switched on.
    level.area("FX_Trigger_gate_A", (0.0, GATE_Y + 2.0, 0.0), (10.0, 3.0, 3.0))
    level.area("FX_gate_01(gate_fire)", (-3.5, GATE_Y - 1.5, 0.0), (1.0, 1.0, 1.0))
    level.area("FX_gate_02(gate_fire)", (3.0, GATE_Y + 1.5, 0.0), (1.0, 1.0, 1.0))
    # The battlefield.
    for name, (x, y) in MOTORS:
        level.area(name, (x, y, 0.0), (5.0, 5.0, 3.0))
    for (a, pa), (b, pb) in ((MOTORS[0], MOTORS[1]), (MOTORS[1], MOTORS[2]), (MOTORS[2], MOTORS[0])):
        level.path("line_vehicle_%s_%s" % (a[-1], b[-1]), ((pa[0], pa[1], 0.1), (pb[0], pb[1], 0.1)))
        level.path("line_vehicle_%s_%s" % (b[-1], a[-1]), ((pb[0], pb[1], 0.1), (pa[0], pa[1], 0.1)))
    level.area(*MINES)
    level.scenery("minefield", "sand", (MINES[1][0], MINES[1][1], 0.012), (12.0, 3.0, 0.012))
    for k in range(6):
        level.scenery("minefield", "wood", (-15.0 + 4.5 * k, MINES[1][1] - 3.3, 0.5), (0.06, 0.06, 0.5))
    level.area(EXIT[0], EXIT[1], EXIT[2])
    level.area(*REAR)
    level.scenery("ground", "sand", (EXIT[1][0], EXIT[1][1], 0.012), (EXIT[2][0] / 2.0, EXIT[2][1] / 2.0, 0.012))
    # Logic: a stage per part of the road in the order it is fought (the
    # depot and the ambush up to the gate, the battlefield beyond it, the way
    # on foot to the exit), so that a checkpoint's restore removes the
    # enemies of the parts already passed.
    for number, (south, north) in enumerate(STAGES, 1):
        level.area("stage%d" % number, (0.0, (south + north) / 2.0, -1.0), (2.0 * hx + 1.0, north - south, 10.0))
    level.path("line_rails_road", RAILS)
    for name, position, rotation in ROCKETEERS + (ENEMY_TANK, MG_NEST, LOBBER, ROADBLOCK):
        level.area(name, position, (0.8, 0.8, 1.8), rotation)
    level.place("player", "player", PLAYER, NORTH)
    level.place("tank_01", "tank", TANK, NORTH)
    level.place("fuel_drum", "gate_fuel", FUEL_DRUM)
    for template, name, position in ROADSIDE:
        level.place(template, name, position)
    return level


OBJECTIVES = """// Generated by vdl/tools/contentgen (subject level_convoy): the convoy's objectives.
{
    .objectives {
        .board { .type script .msg objective_convoy_board .actions [ board ] .entity tank .checkpoint 0 }
        .gate { .type script .msg objective_convoy_gate .conditions [ board ] .actions [ gate_down ]
                .entity gate_fuel }
        .armour { .type script .msg objective_convoy_armour .conditions [ gate ] .actions [ armour_down ]
                  .checkpoint 2 }
        .exit { .type trigger .trigger trigger_convoy_exit .msg objective_convoy_exit .conditions [ armour ]
                .checkpoint 3 }
    }
}
"""

MISSION = """// Generated by vdl/tools/contentgen (subject level_convoy): the convoy's mission script.
{
    .actions {
        .start { .type checkpoint .checkpoint 0 }
        .crew_sidearm { .type give_weapon .entity_name player .weapon pistol .remove_current_weapons true
                        .skip_ff true }
        .lobber { .type change_behaviour .entity enemy_grenadier1 .behaviour lobber }
        .intro { .type launch_cutscene .name convoy_intro .fadeout_on_start false .fadein_on_start true }
        .radio_board { .type show_msg .msg radio_corvin_board }
        .board { .type wait_player_in_vehicle .name tank }
        .turned_back { .type wait_player_trigger .trigger trigger_convoy_rear .conditions [ intro ] }
        .radio_rear { .type show_msg .msg radio_corvin_rear .conditions [ ALL [ turned_back ] NONE [ board ] ] }
        .left_behind { .type wait_player_trigger .trigger trigger_convoy_rear .inside true
                       .conditions [ ALL [ radio_rear ] NONE [ board ] ] }
        .why_lost { .type change_setting .setting gameover_reason .value 2
                    .conditions [ ALL [ left_behind ] NONE [ board ] ] }
        .column_lost { .type game_over .conditions [ ALL [ left_behind ] NONE [ board ] ] }
        .hurry_time { .type wait_timer .time 20. .conditions [ intro ] }
        .radio_hurry { .type show_msg .msg radio_corvin_hurry .conditions [ ALL [ hurry_time ] NONE [ board ] ] }
        .boarded { .type checkpoint .checkpoint 1 .conditions [ board ] }
        .armour_up { .type set_damage_multiplier .entity player .damage_multiplier 0.3 .conditions [ board ] }
        .decoy { .type bullseye_active .name bullseye_road .shoot_count 2 .time 20. .weapon_type [ rocket ]
                 .entities [ enemy_rocketeer1 enemy_rocketeer2 ] .conditions [ board ] }
        .ambush_alerted { .type wait_stage_alerted .stages [ 1 ] }
        .road_alarm { .type set_stage_alertness .alertness alerted .stage [ 2 3 ] .conditions [ ambush_alerted ] }
        .ride { .type follow_rails .name line_rails_road .conditions [ boarded ] }
        .first_shot { .type wait_player_weapon_fired .weapon tank_cannon .conditions [ board ] }
        .radio_shot { .type show_msg .msg radio_corvin_shot .conditions [ first_shot ] }
        .ambush { .type wait_entities_killed .entities [ enemy_rocketeer1 enemy_rocketeer2 ] }
        .look_gate { .type player_lookat .entity gate_fuel .conditions [ ride ] }
        .gate_down { .type wait_entities_killed .entities [ gate_fuel ] }
        .gate_blast { .type launch_effect .name gate_demolition .position <0. 0. 1.5> .conditions [ gate_down ] }
        .gate_open { .type set_collision_active .collisions [ gate ] .active false .conditions [ gate_down ] }
        .gate_fire { .type enable_fx_trigger .name FX_Trigger_gate_A .conditions [ gate_down ] }
        .gate_shake { .type shake_camera .force 8 .conditions [ gate_down ] }
        .through { .type checkpoint .checkpoint 2 .conditions [ gate_down ride ] }
        .faster { .type set_vehicle_speed .name player .factor 1.4 .conditions [ through ] }
        .radio_armour { .type show_msg .msg radio_corvin_armour .conditions [ through ] }
        .armour_down { .type wait_entities_killed .entities [ enemy_tank_crew1 enemy_gunner1 ] .conditions [ through ] }
        .road_clear { .type wait_entities_killed .entities [ enemy_watchman1 ] .conditions [ through ] }
        .battle_over { .type set_ambient_sound .sound { .file @"sounds/ambient/wind_loop.wav" .volume 0.4
                       .fadein_time 3. } .conditions [ armour_down ] }
        .scene_on { .type ingame_cutscene .enabled true .conditions [ armour_down road_clear ] }
        .look_mines { .type player_lookat .position <-4. 42. 0.5> .conditions [ scene_on ] }
        .zoom_mines { .type set_camera_zoom .zoom 1.6 .speed 2. .conditions [ scene_on ] }
        .mines { .type set_deathzone_active .deathzones [ deathzone_mines ] .active true .conditions [ scene_on ] }
        .radio_mines { .type show_msg .msg radio_corvin_mines .conditions [ scene_on ] }
        .scene_time { .type wait_timer .time 2.5 .conditions [ look_mines ] }
        .scene_off { .type ingame_cutscene .enabled false .invulnerable_time 1. .conditions [ scene_time ] }
        .dismount { .type leave_vehicle .name player .conditions [ scene_off ] }
        .on_foot { .type checkpoint .checkpoint 3 .conditions [ dismount ] }
        .exit { .type wait_player_trigger .trigger trigger_convoy_exit .conditions [ on_foot ] }
        .mission_done { .type achievement .name Dese_Gold_Camp .conditions [ exit ] }
        .convoy_won { .type change_setting .setting convoy_won .value 1 .conditions [ exit ] }
        .won { .type victory .conditions [ exit ] }
    }
}
"""

CUTSCENE_CAMERA = "cam"


def cutscene_files():
    """The intro: a shot high over the canyon down onto the depot (its own
    scene, preloaded), then one along the tank's flank, entities shown, in
    the level's own fog with its near and far planes."""
    folder = "levels/convoy/"
    shots = (
        ("intro_shot1", _levels.camera_move(75, ((-10.0, -6.0, 14.0), (4.0, -30.0, 6.0)),
                                             ((0.0, 10.0, 0.0), (0.0, -40.0, 1.0)))),
        ("intro_shot2", _levels.camera_move(45, ((5.0, -36.0, 1.6), (3.0, -43.0, 2.2)),
                                             ((0.0, -40.0, 1.2), (0.0, -38.0, 1.4)))),
    )
    files = _levels.intro_camera_files("convoy", folder, CUTSCENE_CAMERA, shots, 250.0,
                                        ((0.1, 2.45, "CONVOY_INTRO_LINE1"), (2.5, 3.95, "CONVOY_INTRO_LINE2")))
    files["iphone/" + folder + "convoy_cutscenes.txt"] = "\n".join([
        "// Generated by vdl/tools/contentgen (subject level_convoy): the convoy's cutscenes.",
        "{", "    .cutscenes [",
        "        { .name convoy_intro .camera %s .showscene true .fog level .preloaded true" % CUTSCENE_CAMERA,
        "          .shots [",
        '            { .scene @"%sintro_scene.bin" .animation @"%sintro_shot1.bin" .camera %s .near_plane 0.2'
        ' .far_plane 300. .fog disabled }' % (folder, folder, CUTSCENE_CAMERA),
        '            { .scene @"%sintro_scene.bin" .animation @"%sintro_shot2.bin" .hideentities false'
        ' .showscene true .fog { .color [ 180. 150. 120. 255. ] .start 6. .end 60. } }' % (folder, folder),
        "          ]",
        '          .subtitles @"%sintro_subtitles.bin"' % folder,
        '          .soundtrack { .file @"sounds/cutscenes/convoy_intro.wav" .time_delay 0. } }',
        "    ]", "}", ""])
    return files


def effects():
    return "\n".join([
        "// Generated by vdl/tools/contentgen (subject level_convoy): the convoy's own effects.",
        "{",
        _combat.effect("gate_demolition", [
            ".timeToLive 2500",
            ".childs { .explosion_flash 0 .explosion_smoke [ 120 400 ] .explosion_debris { .count 3 .time [ 60 240 ] } }",
            ".script [ hide_mesh gate shake_camera '10' ]",
            ".sound " + _combat.sound("fx/explosion"), ".tag explosion", ".volume 1."]),
        _combat.effect("gate_fire", [
            ".timeToLive 0", ".particle_params " + _combat.puff("0.3 0.28 0.26", 10, 0.5, 2400, 1.2),
            ".sound " + _combat.sound("fx/debris"), ".tag debris", ".volume 0.3"]),
        "}", ""])


def generate():
    level = build()
    checkpoints = level.checkpoints(CHECKPOINT_POSES, CHECKPOINT_VEHICLES)
    files = level.files((
        "    .viewdistance 100.",
        '    .level_effects @"levels/convoy/convoy_effects.bin"',
        '    .ambient { .file @"sounds/ambient/convoy_engines.wav" .volume 0.5 .fadein_time 2. }',
        "    .startup_effect startup",
    ), [
        '    .cutscenes @"levels/convoy/convoy_cutscenes.bin"',
        '    .objectives @"levels/convoy/convoy_objectives.bin"',
        '    .script @"levels/convoy/convoy_mission.bin"',
    ] + checkpoints + [
        "    .max_enemies_alive 6",
        "    .kill_distance 60.",
    ])
    files[level.folder + "convoy_mission.txt"] = MISSION
    files[level.folder + "convoy_objectives.txt"] = OBJECTIVES
    files[level.folder + "convoy_effects.txt"] = effects()
    files.update(cutscene_files())
    return files
