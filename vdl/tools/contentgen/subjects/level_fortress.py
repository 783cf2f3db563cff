"""The campaign's last mission "levels/fortress/fortress.bin": a mountain
fort on a snowfield at night, 60 m wide and 80 m long (+y north). Stone
walls 4 m high close a courtyard of snow; the gate in the south wall opens
onto the road that climbs to it, the postern in the north-west corner is
shut by a plank door. A barracks and a store stand in the courtyard, the
keep fills its north end with the radio mast on its roof, and two
watchtowers stand at the keep's corners.

The screen fades in from black over the intro; then the player is put on
the machine gun behind the sandbags inside the gate (healed, the gun's
engine heard). For 45 s (the HUD's countdown) he holds the gate with it
alone, the sandbags taking half of what hits him there (the weapon filter
lets only the machine gun fire, the controls switch to the fixed stick and
fire button of the third control method, the crouch and aim buttons are
dimmed and the leave button turns red; all of it back as it was
afterwards) against soldiers who come up the road, under flares that
burst over it every seven seconds; soldiers who hear no fire from the gate
for a while move up from cover to cover into the gateway. Leaving the gun
for the courtyard, or a soldier in the gateway, loses the fort (the
GameOver pop-up names which). Then the script takes him off the gun, gives him the air-strike
designator and drives the enemy's armoured car up the road on rails, its
driver sitting still until it stops and then fighting it as a tank crew:
from the air-strike area inside the gate the player locks the designator on
it and calls the strike down. His squad mate Corporal Corvin joins him
(his portrait and life bar), the mission hands him a sniper rifle and puts
him in its scope for the two watchmen on the towers (who keep their posts,
a lookout's watch beside), an enemy sniper who climbs onto the barracks'
roof meanwhile and the keep's guards behind the inner wall; a soldier left
on the road comes up behind the gate and lobs a grenade at him. Shooting the
fuel drums on the keep's roof fires the mast (its flames at the effect
areas of the mast's trigger), blows the postern, sends Corvin ahead to it
(his grenade launcher left to the player for the way out), turns the
objective arrow on and starts the last countdown: out through
the postern in time wins the campaign. The snowfield beyond the postern is
mined: a death zone from the foot of the north wall up to the ridge, whose
warning the HUD shows from the first step out; deeper in, its danger."""
import importlib.util
import math
import os

SUBJECT = "level_fortress"
NAME = "fortress"

_spec = importlib.util.spec_from_file_location(
    "contentgen_level_fortress_levels", os.path.join(os.path.dirname(os.path.abspath(__file__)), "_levels.py"))
_levels = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_levels)
vec, num = _levels.vec, _levels.num
_combat = _levels.load("combat_tables")

HALF = (30.0, 40.0)
WALL_HEIGHT = 4.0
# The fort's walls: x -22..22, y -18..30.
FORT = (-22.0, 22.0, -18.0, 30.0)
GATE_HALF_WIDTH = 5.0
# Moonlight from the south-east, cold blue; a dark blue night fog that the
# snow shows up against.
SUN = ((-0.3, 0.5, -0.8), (0.82, 0.88, 1.0))
FOG = {"color": (22, 28, 44, 255), "start": 16.0, "end": 75.0, "density": 0.03}
AMBIENT = (0.42, 0.46, 0.6)
NORTH = _levels.yaw_quat(180.0)
SOUTH = (0.0, 0.0, 0.0, 1.0)
EAST = _levels.yaw_quat(90.0)
WEST = _levels.yaw_quat(-90.0)
PLAYER = (2.5, -11.0, 0.0)
# The machine gun behind its sandbags, looking out of the gate.
GUN = (0.0, -13.0, 0.0)
ALLY = (-3.0, -8.0, 0.0)
KEEP = ((0.0, 23.0), 9.0, 5.0, 8.0)
TOWERS = (("tower_west", (-15.0, 24.0)), ("tower_east", (15.0, 24.0)))
# The inner wall between the courtyard and the keep's yard, its passage by
# the truck; it hides the keep's guards from the gate.
INNER_Y = 10.0
PASSAGE = (7.0, 12.0)
TOWER_HEIGHT = 6.0
POSTERN = (-20.0, 30.0)
# The enemy's covers on the road below the gate, the to-cover paths from
# the spawn area to them.
SPAWN = (0.0, -34.0)
ROAD_COVERS = (("cover_road_01", (-7.0, -29.0)), ("cover_road_02", (6.5, -27.5)), ("cover_road_03", (-4.0, -24.0)),
               ("cover_road_04", (4.0, -23.0)))
# The armoured car's rails up the road, stopping 11 m short of the gun; the
# motor areas beside the road it drives between afterwards.
RAILS = tuple((0.0, y, 0.0) for y in (-37.0, -31.0, -25.0))
MOTORS = (("motor_w", (-6.0, -25.0)), ("motor_e", (6.0, -26.0)))
# The covers in the gateway, against its towers, inside the breach's
# trigger, and the cover-to-cover paths that lead the wave there from the
# road's covers, nearer ones first: a soldier of the wave who hears no shot
# of the player's for a while moves on along them (the "stormer"
# behaviour), so that a gate nobody holds is breached.
# A cover's x axis is the way it faces: a road cover faces the gun its
# soldier fights, over its bags (a soldier takes a cover whose x axis lies
# within a right angle of the way to the player); the gateway's face north.
# Each path: from, to, and the turns between past the bags of the covers on
# the way (after leaving its own cover's).
GATE_COVERS = (("cover_gate_w", (-4.0, -19.5)), ("cover_gate_e", (4.0, -19.5)))
STORM_PATHS = (("cover_road_01", "cover_gate_w", ((-2.2, -24.0), (-2.2, -22.2))),
               ("cover_road_02", "cover_road_04", ()),
               ("cover_road_03", "cover_gate_w", ()), ("cover_road_03", "cover_gate_e", ()),
               ("cover_road_04", "cover_gate_e", ()), ("cover_road_04", "cover_gate_w", ()))
# A storming soldier's way out of a road cover: aside from its middle past
# the bags' end (their half width, a body and a margin), then beyond their
# north face (their offset, half depth and a body).
STORM_STEP = 1.2 + 0.4 + 0.4
STORM_PAST = 0.9 + 0.35 + 0.5
# The courtyard's ally areas, joined both ways by ally paths.
ALLY_COVERS = (("cover_ally_00", (-3.0, -8.0)), ("cover_ally_01", (-8.0, 0.0)), ("cover_ally_02", (6.0, 6.0)),
               ("cover_ally_03", (9.5, 13.0)), ("cover_ally_04", (-12.0, 16.0)))
KEEP_COVERS = (("cover_keep_w", (-6.0, 14.5)), ("cover_keep_e", (6.0, 14.5)), ("cover_keep_c", (0.0, 16.0)))
ENEMIES = (("enemy_driver1", (0.0, -37.0, 0.0), NORTH),
           ("enemy_watchman1", (TOWERS[0][1][0], TOWERS[0][1][1], TOWER_HEIGHT), SOUTH),
           ("enemy_watchman2", (TOWERS[1][1][0], TOWERS[1][1][1], TOWER_HEIGHT), SOUTH),
           ("enemy_guard1", (-6.0, 14.5, 0.0), SOUTH), ("enemy_guard2", (6.0, 14.5, 0.0), SOUTH),
           ("enemy_guard3", (0.0, 16.0, 0.0), SOUTH))
MAST_DRUMS = (("mast_drum1", (-1.4, 18.6, KEEP[3])), ("mast_drum2", (1.4, 18.6, KEEP[3])))
# The barracks' roof, where the enemy's sniper comes up once the gate is
# held (the spawn's area at the middle of the roof's south half).
BARRACKS = ((-15.0, -4.0), (4.0, 7.0), 3.0)
SNIPER_SPAWN = (BARRACKS[0][0], BARRACKS[0][1], BARRACKS[2])
# The mine field outside the north wall: its safe edge along the wall's
# foot, its deadly one at the ridge (the area's x axis points south, back
# to the fort).
MINES = ("deathzone_north", (-20.0, 35.3, 0.0), (9.4, 20.0, 3.0), _levels.yaw_quat(-90.0))
# Corvin waits by the gate until he joins, then holds the courtyard's
# ally areas.
# A checkpoint's stage is the first one still to be played: a restore
# removes the enemies of the stages before it and finishes their spawns, so
# the road's wave (stage 1) still comes from the start, the armoured car (stage 2)
# stays dead after the gate is held, and the watchmen and the keep's guards
# (stage 4) after the keep is taken.
CHECKPOINT_POSES = ((0, 1, PLAYER, SOUTH, ALLY), (2, 3, (0.0, -12.0, 0.0), NORTH, ALLY),
                    (3, 5, (0.0, 8.0, 0.0), NORTH, (6.0, 6.0, 0.0)))


def build():
    level = _levels.Level(NAME, SUBJECT, HALF[0], HALF[1], "snow", SUN, FOG, AMBIENT)
    hx, hy = HALF
    x0, x1, y0, y1 = FORT
    h = WALL_HEIGHT / 2.0
    level.scenery("ground", "snow", (0.0, 0.0, -0.1), (hx, hy, 0.1))
    level.scenery("ground", "road", (0.0, -29.0, 0.005), (3.0, 11.0, 0.005))
    level.scenery("ground", "stone", (0.0, 2.0, 0.006), (8.0, 14.0, 0.005))
    # The snowfield's bounds: low rock ridges under snow, over which the
    # night sky shows.
    for name, centre, half in (("ridge_west", (-hx - 1.0, 0.0), (1.0, hy + 2.0)),
                               ("ridge_east", (hx + 1.0, 0.0), (1.0, hy + 2.0)),
                               ("ridge_south", (0.0, -hy - 1.0), (hx, 1.0)),
                               ("ridge_north", (0.0, hy + 1.0), (hx, 1.0))):
        level.wall(name, "ridges", "rock", (centre[0], centre[1], 0.6), (half[0], half[1], 0.6))
        level.scenery("ridges", "snow", (centre[0], centre[1], 1.25), (half[0] + 0.1, half[1] + 0.1, 0.05))
    # The fort's walls: the south wall either side of the gate, the north
    # wall east of the postern.
    t = 0.6
    level.solid("wall_west", "walls", "masonry", (x0, (y0 + y1) / 2.0, h), (t, (y1 - y0) / 2.0 + t, h))
    level.solid("wall_east", "walls", "masonry", (x1, (y0 + y1) / 2.0, h), (t, (y1 - y0) / 2.0 + t, h))
    span = (x1 - x0) / 2.0 - GATE_HALF_WIDTH
    for side in (-1.0, 1.0):
        level.solid("wall_south_%s" % ("w" if side < 0 else "e"), "walls", "masonry",
                    (side * (GATE_HALF_WIDTH + span / 2.0), y0, h), (span / 2.0, t, h))
        # The gate's towers and their battlements.
        level.solid("gatetower_%s" % ("w" if side < 0 else "e"), "walls", "masonry",
                    (side * (GATE_HALF_WIDTH + 1.2), y0, h + 1.0), (1.2, 1.4, h + 1.0))
    px, py = POSTERN
    level.solid("wall_north", "walls", "masonry", ((px + 2.0 + x1) / 2.0, y1, h), ((x1 - px - 2.0) / 2.0, t, h))
    level.solid("wall_north_w", "walls", "masonry", ((x0 + px - 2.0) / 2.0, y1, h), ((px - 2.0 - x0) / 2.0, t, h))
    for k in range(int((x1 - x0) / 2.0)):
        x = x0 + 1.0 + 2.0 * k
        # Battlements along the south and north walls, none over the gate
        # and the postern.
        if abs(x) > GATE_HALF_WIDTH + 2.5:
            level.scenery("walls", "masonry", (x, y0, WALL_HEIGHT + 0.3), (0.4, t, 0.3))
        if abs(x - px) > 2.5:
            level.scenery("walls", "masonry", (x, y1, WALL_HEIGHT + 0.3), (0.4, t, 0.3))
    # The postern's plank door (its own group, hidden by the blast that
    # also switches its collision box off).
    level.solid("postern", "postern", "wood", (px, y1, 1.3), (2.0, 0.25, 1.3))
    level.scenery("walls", "masonry", (px, y1, 3.2), (2.0, t, 0.8))
    # The machine-gun nest's sandbags.
    gx, gy, _ = GUN
    level.solid("gun_bags", "nest", "sandbag", (gx, gy - 1.2, 0.45), (1.8, 0.35, 0.45))
    level.solid("gun_bags_w", "nest", "sandbag", (gx - 2.0, gy - 0.4, 0.45), (0.35, 1.0, 0.45))
    level.solid("gun_bags_e", "nest", "sandbag", (gx + 2.0, gy - 0.4, 0.45), (0.35, 1.0, 0.45))
    # The barracks and the store.
    (bx, by), (bhx, bhy), bh = BARRACKS
    level.solid("barracks", "barracks", "wood", (bx, by, bh / 2.0), (bhx, bhy, bh / 2.0))
    level.scenery("barracks", "roof", (bx, by, bh + 0.15), (bhx + 0.5, bhy + 0.5, 0.15))
    level.solid("store", "barracks", "concrete", (15.0, -6.0, 1.4), (4.0, 5.0, 1.4))
    level.scenery("barracks", "metal", (15.0, -6.0, 2.9), (4.3, 5.3, 0.1))
    level.solid("crates_yard", "yard", "wood", (-7.0, 0.5, 0.55), (1.2, 0.6, 0.55))
    level.solid("crates_yard_e", "yard", "ammo", (7.0, 5.0, 0.35), (0.8, 0.5, 0.35))
    level.solid("truck_body", "yard", "camo_net", (16.0, 15.5, 1.2), (1.2, 3.0, 1.2))
    level.solid("truck_cab", "yard", "metal", (16.0, 11.8, 1.0), (1.1, 0.8, 1.0))
    # The keep and its roof's parapet, the mast and its stays.
    (kx, ky), khx, khy, kh = KEEP
    level.solid("keep", "keep", "masonry", (kx, ky, kh / 2.0), (khx, khy, kh / 2.0))
    # The parapet, open in the middle of its south side where the drums
    # stand.
    level.scenery("keep", "masonry", (kx, ky + khy - 0.2, kh + 0.4), (khx, 0.2, 0.4))
    for side in (-1.0, 1.0):
        level.scenery("keep", "masonry", (kx + side * (khx - 0.2), ky, kh + 0.4), (0.2, khy, 0.4))
        level.scenery("keep", "masonry", (kx + side * (khx + 3.0) / 2.0, ky - khy + 0.2, kh + 0.4),
                      ((khx - 3.0) / 2.0, 0.2, 0.4))
    # The inner wall, 3 m high.
    level.solid("inner_wall_w", "walls", "masonry", ((x0 + PASSAGE[0]) / 2.0, INNER_Y, 1.5),
                ((PASSAGE[0] - x0) / 2.0, 0.4, 1.5))
    level.solid("inner_wall_e", "walls", "masonry", ((PASSAGE[1] + x1) / 2.0, INNER_Y, 1.5),
                ((x1 - PASSAGE[1]) / 2.0, 0.4, 1.5))
    level.scenery("keep", "wood", (kx, ky - khy - 0.05, 1.2), (1.0, 0.05, 1.2))
    level.scenery("mast", "metal", (kx, ky, kh + 5.0), (0.12, 0.12, 5.0))
    for dz in (2.0, 4.0, 6.0, 8.0):
        level.scenery("mast", "metal", (kx, ky, kh + dz), (0.6, 0.05, 0.04))
    level.scenery("mast", "metal", (kx, ky, kh + 10.1), (0.25, 0.25, 0.1))
    # The watchtowers: a stone stump, a wooden platform with its rail.
    for name, (x, y) in TOWERS:
        level.solid(name, "towers", "masonry", (x, y, TOWER_HEIGHT / 2.0), (1.4, 1.4, TOWER_HEIGHT / 2.0))
        level.scenery("towers", "wood", (x, y, TOWER_HEIGHT + 0.05), (1.7, 1.7, 0.05))
        for dx, dy, hw in ((0.0, -1.6, (1.7, 0.05, 0.5)), (0.0, 1.6, (1.7, 0.05, 0.5)),
                           (-1.6, 0.0, (0.05, 1.7, 0.5)), (1.6, 0.0, (0.05, 1.7, 0.5))):
            level.scenery("towers", "wood", (x + dx, y + dy, TOWER_HEIGHT + 0.6), hw)
        level.scenery("towers", "roof", (x, y, TOWER_HEIGHT + 2.3), (1.9, 1.9, 0.12))
    # The road's covers: sandbags and rocks facing the gate.
    for name, (x, y) in ROAD_COVERS:
        level.solid("bags_" + name, "road", "sandbag" if x < 0 else "rock", (x, y + 0.9, 0.5), (1.2, 0.35, 0.5))
        facing = _levels.yaw_quat(math.degrees(math.atan2(GUN[1] - y, GUN[0] - x)))
        level.area(name, (x, y, 0.0), (1.0, 1.6, 1.0), facing)
        level.path("line_2" + name, ((SPAWN[0], SPAWN[1], 0.1), (x * 0.5, (SPAWN[1] + y) / 2.0, 0.1), (x, y, 0.1)))
    for name, (x, y) in GATE_COVERS:
        level.area(name, (x, y, 0.0), (1.0, 1.6, 1.0), EAST)
    where = dict(ROAD_COVERS + GATE_COVERS)
    for a, b, via in STORM_PATHS:
        (x, y), goal = where[a], where[b]
        # Out beside the cover's bags (towards the next cover, else the
        # road's middle) and past their north face before heading on.
        side = 1.0 if goal[0] > x or (goal[0] == x and x < 0) else -1.0
        out = x + side * STORM_STEP
        turns = ((x, y), (out, y), (out, y + STORM_PAST)) + via + (goal,)
        level.path("line_cover2cover_%s_%s" % (a, b), tuple((px, py, 0.1) for px, py in turns))
    for name, (x, y) in KEEP_COVERS:
        level.solid("bags_" + name, "yard", "sandbag", (x, y - 0.9, 0.45), (1.1, 0.3, 0.45))
        # Facing along its x axis over the bags, south, where the courtyard's
        # fight comes from.
        level.area(name, (x, y, 0.0), (1.0, 1.6, 1.0), _levels.yaw_quat(-90.0))
        level.path("line_2" + name, ((x, y + 3.0, 0.1), (x, y, 0.1)))
    for name, (x, y) in ALLY_COVERS:
        level.area(name, (x, y, 0.0), (1.0, 1.6, 1.0))
    for (a, pa), (b, pb) in zip(ALLY_COVERS, ALLY_COVERS[1:]):
        level.path("line_ally_%s_%s" % (a[-2:], b[-2:]), ((pa[0], pa[1], 0.1), (pb[0], pb[1], 0.1)))
        level.path("line_ally_%s_%s" % (b[-2:], a[-2:]), ((pb[0], pb[1], 0.1), (pa[0], pa[1], 0.1)))
    # The armoured car's road.
    level.path("line_rails_approach", RAILS)
    for name, (x, y) in MOTORS:
        level.area(name, (x, y, 0.0), (5.0, 5.0, 3.0))
    (a, pa), (b, pb) = MOTORS
    level.path("line_vehicle_%s_%s" % (a[-1], b[-1]), ((pa[0], pa[1], 0.1), (pb[0], pb[1], 0.1)))
    level.path("line_vehicle_%s_%s" % (b[-1], a[-1]), ((pb[0], pb[1], 0.1), (pa[0], pa[1], 0.1)))
    # Logic: the stages in the order they are played (the road, the
    # armoured car's start, the courtyard, the keep), the spawn, the
    # triggers, the air-strike area, the mast's effects.
    level.area("stage1", (0.0, -26.0, -1.0), (2.0 * hx + 1.0, 16.0, 12.0))
    level.area("stage2", (0.0, -40.0, -1.0), (2.0 * hx + 1.0, 6.0, 12.0))
    level.area("stage3", (0.0, -5.0, -1.0), (2.0 * hx + 1.0, 26.0, 12.0))
    level.area("stage4", (0.0, 22.0, -1.0), (2.0 * hx + 1.0, 28.0, 20.0))
    level.area("spawn_road", (SPAWN[0], SPAWN[1], 0.0), (4.0, 2.0, 2.0), NORTH)
    level.area("spawn_roof", SNIPER_SPAWN, (1.0, 1.0, 2.0), EAST)
    level.area(*MINES)
    level.area("trigger_breach", (0.0, -19.5, 0.0), (2.0 * GATE_HALF_WIDTH, 3.0, 3.0))
    level.area("trigger_courtyard", (0.0, -6.0, 0.0), (12.0, 6.0, 3.0))
    level.area("trigger_postern", (px, y1 + 2.5, 0.0), (4.0, 3.0, 3.0))
    level.area("airstrike_gate", (0.0, -13.0, 0.0), (12.0, 8.0, 4.0))
    level.area("FX_Trigger_mast_A", (kx, ky, kh + 12.0), (2.0, 2.0, 1.0))
    level.area("FX_mast_01(mast_fire)", (kx, ky, kh + 0.2), (1.0, 1.0, 1.0))
    level.area("FX_mast_02(mast_fire)", (kx, ky, kh + 10.2), (1.0, 1.0, 1.0))
    for name, position, rotation in ENEMIES:
        level.area(name, position, (0.8, 0.8, 1.8), rotation)
    level.place("player", "player", PLAYER, SOUTH)
    level.place("corvin", "ally", ALLY, NORTH)
    level.place("mg_nest", "fort_gun", GUN, SOUTH)
    for name, position in MAST_DRUMS:
        level.place("mast_drum", name, position)
    return level


OBJECTIVES = """// Generated by vdl/tools/contentgen (subject level_fortress): the fortress's objectives.
{
    .objectives {
        .hold { .type script .msg objective_fortress_hold .actions [ hold ] .area trigger_breach .checkpoint 0 }
        .armour { .type script .msg objective_fortress_armour .conditions [ hold ] .actions [ armour_down ]
                  .entity enemy_driver1 }
        .keep { .type script .msg objective_fortress_keep .conditions [ armour ] .actions [ keep_taken ]
                .area stage4 .checkpoint 2 }
        .mast { .type script .msg objective_fortress_mast .conditions [ keep ] .actions [ mast_drums ]
                .entity mast_drum1 .checkpoint 3 }
        .escape { .type trigger .trigger trigger_postern .msg objective_fortress_escape .conditions [ mast ] }
    }
}
"""

MISSION = """// Generated by vdl/tools/contentgen (subject level_fortress): the fortress's mission script.
{
    .actions {
        .start { .type checkpoint .checkpoint 0 }
        .corvin_away { .type ally_disabled }
        .fade_in { .type fade_screen .color [ 0. 0. 0. ] .start_alpha 1. .end_alpha 0. .time 1.5 }
        .log_start { .type log_qx_event .EventID 11 .param1 fortress .param2 start }
        .markers_near { .type set_objective_visibility_distance .distance 45. }
        .intro { .type launch_cutscene .name fortress_intro .fadeout_on_start false .fadein_on_start false
                 .conditions [ fade_in ] }
        .man_gun { .type enter_vehicle .pickup_vehicle_name fort_gun .heal true .startup_sound true
                   .conditions [ intro ] }
        .on_gun { .type wait_player_in_vehicle .name fort_gun .conditions [ man_gun ] }
        .gun_only { .type set_weapon_filter .weapon assault_heavy .conditions [ man_gun ] }
        .sandbags { .type set_damage_multiplier .entity player .damage_multiplier 0.5 .conditions [ man_gun ] }
        .dim_icons { .type set_icon_alpha .icons [ crouch aim ] .value 0.35 .conditions [ man_gun ] }
        .gun_controls { .type change_setting .setting control_method .value 2 .temporary true
                        .conditions [ man_gun ] }
        .warn_leave { .type set_icon_color .icons [ leave_vehicle ] .value [ 1. 0.35 0.3 ] .conditions [ man_gun ] }
        .radio_hold { .type show_msg .msg radio_corvin_fort_hold .Skippable true .conditions [ on_gun ] }
        .hold { .type countdown .time 45 .conditions [ on_gun ] }
        .road_alarm { .type set_stage_alertness .alertness alerted .stage [ 1 ] .conditions [ on_gun ] }
        .wave { .type spawn .spawn_area spawn_road .check_paths false .template stormer .max_entities 3
                .delay [ 2. 1 ] .num_killed 8 .conditions [ on_gun ] .finish_cond [ hold ] }
        .flare { .type launch_effect .name flare_burst .position <0. -30. 16.> .conditions [ on_gun ] }
        .flare_wait { .type wait_timer .time 7. .conditions [ flare ] }
        .flares { .type loop .actions [ flare flare_wait ] .delay 0.1 .conditions [ on_gun ] .finish_cond [ hold ] }
        .breach { .type wait_enemy_in_area .name trigger_breach .entity ANY .conditions [ ALL [ on_gun ] NONE [ hold ] ] }
        .deserted { .type wait_player_trigger .trigger trigger_courtyard
                    .conditions [ ALL [ on_gun ] NONE [ hold ] ] }
        .why_breach { .type change_setting .setting gameover_reason .value 3
                      .conditions [ ALL [ breach ] NONE [ hold ] ] }
        .why_deserted { .type change_setting .setting gameover_reason .value 4
                        .conditions [ ALL [ deserted ] NONE [ hold ] ] }
        .fallen { .type game_over .conditions [ ANY [ breach deserted ] NONE [ hold ] ] }
        .road_clear { .type kill_entities .stages [ 1 ] .conditions [ hold ] }
        .off_gun { .type leave_vehicle .conditions [ hold ] }
        .free_fire { .type set_weapon_filter .weapon none .conditions [ hold ] }
        .in_the_open { .type set_damage_multiplier .entity player .damage_multiplier 1. .conditions [ hold ] }
        .controls_back { .type change_setting .setting control_method .restore true .conditions [ hold ] }
        .icons_back { .type set_icon_alpha .icons [ crouch aim ] .value 1. .conditions [ hold ] }
        .icons_white { .type set_icon_color .icons [ leave_vehicle ] .value [ 1. 1. 1. ] .conditions [ hold ] }
        .designator { .type give_weapon .entity_name player .weapon air_strike .conditions [ hold ] }
        .radio_armour { .type show_msg .msg radio_corvin_fort_armour .conditions [ hold ] }
        .armour_wakes { .type set_stage_alertness .alertness awake .stage [ 2 ] .conditions [ hold ] }
        .armour_in { .type follow_rails .entity enemy_driver1 .name line_rails_approach .conditions [ armour_wakes ] }
        .armour_fights { .type change_behaviour .entity enemy_driver1 .behaviour tank_crew .conditions [ armour_in ] }
        .armour_down { .type wait_entities_killed .entities [ enemy_driver1 ] .conditions [ hold ] }
        .gate_held { .type checkpoint .checkpoint 2 .conditions [ armour_down ] }
        .corvin_in { .type ally_enabled .conditions [ gate_held ] }
        .corvin_icon { .type set_icon_visible .icons [ ally_health_corvin ] .visible true .conditions [ gate_held ] }
        .radio_keep { .type show_msg .ally ally .msg radio_corvin_fort_keep .conditions [ gate_held ] }
        .sniper_gift { .type give_weapon .entity_name player .weapon sniper_rifle .conditions [ gate_held ] }
        .roof_sniper { .type spawn .spawn_area spawn_roof .check_paths false .template sniper .max_entities 1
                       .delay [ 0.5 0 ] .num_killed 1 .conditions [ gate_held ] }
        .road_grenadier { .type spawn .spawn_area spawn_road .check_paths false .template soldier .max_entities 1
                          .delay [ 0.5 0 ] .num_killed 1 .conditions [ gate_held ] }
        .scope_up { .type set_aim_mode .enabled true .conditions [ sniper_gift ] }
        .watch_down { .type wait_entities_killed .entities [ enemy_watchman1 enemy_watchman2 ] .conditions [ gate_held ] }
        .yard_clear { .type wait_entities_killed .entities [ enemy_guard1 enemy_guard2 enemy_guard3 ]
                      .conditions [ gate_held ] }
        .keep_taken { .type checkpoint .checkpoint 3 .conditions [ watch_down yard_clear ] }
        .radio_mast { .type show_msg .ally ally .msg radio_corvin_fort_mast .conditions [ keep_taken ] }
        .mast_drums { .type wait_entities_killed .entities [ mast_drum1 mast_drum2 ] .conditions [ keep_taken ] }
        .mast_fire { .type launch_effect_box .names [ FX_Trigger_mast_A ] .conditions [ mast_drums ] }
        .log_mast { .type log_qx_event .EventID 12 .param1 fortress .param2 mast_down .conditions [ mast_drums ] }
        .postern_blown { .type launch_effect .name postern_blast .position <-20. 30. 1.> .conditions [ mast_drums ] }
        .corvin_ahead { .type teleport .name ally .position <-20. 27. 0.> .conditions [ mast_drums ] }
        .launcher_left { .type give_weapon .entity_name player .weapon grenade_launcher .conditions [ mast_drums ] }
        .arrow_on { .type set_arrow_visible .visible true .conditions [ mast_drums ] }
        .markers_far { .type set_objective_visibility_distance .distance 90. .conditions [ mast_drums ] }
        .radio_escape { .type show_msg .ally ally .msg radio_corvin_fort_escape .conditions [ mast_drums ] }
        .escape_clock { .type countdown .time 40 .conditions [ mast_drums ] }
        .escaped { .type wait_player_trigger .trigger trigger_postern .conditions [ mast_drums ] }
        .why_too_late { .type change_setting .setting gameover_reason .value 5
                        .conditions [ ALL [ escape_clock ] NONE [ escaped ] ] }
        .too_late { .type game_over .conditions [ ALL [ escape_clock ] NONE [ escaped ] ] }
        .campaign_done { .type achievement .name Snow_Bron_Camp .conditions [ escaped ] }
        .fortress_won { .type change_setting .setting fortress_won .value 1 .conditions [ escaped ] }
        .won { .type victory .conditions [ escaped ] }
    }
}
"""

CAMERA = "cam"


def cutscene_files():
    """The intro: up the road under the walls to the gate (the level's fog),
    then over the sandbags onto the gun, the night's own denser fog."""
    folder = "levels/fortress/"
    shots = (
        ("intro_shot1", _levels.camera_move(90, ((6.0, -38.0, 3.0), (2.0, -24.0, 6.0)),
                                             ((0.0, -18.0, 3.0), (0.0, 20.0, 6.0)))),
        ("intro_shot2", _levels.camera_move(60, ((3.0, -7.0, 2.4), (1.5, -10.0, 1.9)),
                                             ((0.0, -13.0, 1.0), (0.0, -20.0, 1.5)))),
    )
    files = _levels.intro_camera_files("fortress", folder, CAMERA, shots, 200.0,
                                        ((0.35, 3.05, "FORTRESS_INTRO_LINE1"), (3.1, 4.95, "FORTRESS_INTRO_LINE2")))
    files["iphone/" + folder + "fortress_cutscenes.txt"] = "\n".join([
        "// Generated by vdl/tools/contentgen (subject level_fortress): the fortress's cutscenes.",
        "{", "    .cutscenes [",
        "        { .name fortress_intro .camera %s .showscene true .fog level .preloaded true" % CAMERA,
        "          .shots [",
        '            { .scene @"%sintro_scene.bin" .animation @"%sintro_shot1.bin" .fog level }' % (folder, folder),
        '            { .scene @"%sintro_scene.bin" .animation @"%sintro_shot2.bin" .hideentities false'
        ' .fog %s }' % (folder, folder, _levels.fog_value({"color": (18, 22, 36), "start": 4.0, "end": 40.0})),
        "          ]",
        '          .subtitles @"%sintro_subtitles.bin"' % folder,
        '          .soundtrack { .file @"sounds/cutscenes/fortress_intro.wav" .time_delay 0.3 } }',
        "    ]", "}", ""])
    return files


def effects():
    """The flares over the road, the air strike's bombs, the mast's fire and
    the postern's demolition."""
    return "\n".join([
        "// Generated by vdl/tools/contentgen (subject level_fortress): the fortress's own effects.",
        "{",
        _combat.effect("flare_burst", [
            ".timeToLive 6000", ".max_instances 2",
            ".particle_params { .max_particles 40 .max_emitted_particles 40 .particles_second [ 40 40 ]"
            " .initial_color [ 1.0 0.45 0.35 1.0 ] .final_color [ 1.0 0.2 0.1 0.0 ] .initial_size [ 0.5 0.8 ]"
            " .final_size [ 0.2 0.4 ] .initial_speed 0.4 .dispersion 0.6 .acceleration [ 0 0 -0.6 ] .life_time 3000"
            ' .texture @"data/effects/tex/spark.bin" .additive_blend true }',
            ".fade_screen { .color [ 1. 0.8 0.7 ] .start_alpha 0.18 .end_alpha 0. .time 1.2 }",
            ".sound " + _combat.sound("fx/flare"), ".tag flare", ".volume 0.6"]),
        _combat.effect("air_strike_blast", [
            ".timeToLive 3000",
            ".childs { .explosion_flash 0 .explosion_smoke [ 100 400 800 ] .explosion_debris { .count 4 .time [ 0 200 ] } }",
            ".area_damage { .weapon air_strike .damage 600. .damage_player 30. .distance 4. .max_distance 9. }",
            ".script [ shake_camera '14' ]", ".vibrate true", ".vibration_distance 30.",
            ".sound " + _combat.sound("fx/air_strike"), ".tag explosion", ".volume 1."]),
        _combat.effect("mast_fire", [
            ".timeToLive 0", ".particle_params " + _combat.puff("0.9 0.45 0.15", 14, 0.6, 1800, 1.6),
            ".sound " + _combat.sound("fx/debris"), ".tag debris", ".volume 0.4"]),
        _combat.effect("postern_blast", [
            ".timeToLive 2500",
            ".childs { .explosion_flash 0 .explosion_smoke [ 120 400 ] .explosion_debris { .count 3 .time [ 60 240 ] } }",
            ".script [ hide_mesh postern deactivate_collision postern shake_camera '8' ]",
            ".sound " + _combat.sound("fx/explosion"), ".tag explosion", ".volume 1."]),
        "}", ""])


def generate():
    level = build()
    files = level.files((
        "    .viewdistance 90.",
        '    .level_effects @"levels/fortress/fortress_effects.bin"',
        '    .ambient { .file @"sounds/ambient/fortress_wind.wav" .volume 0.5 .fadein_time 2. }',
    ), [
        '    .cutscenes @"levels/fortress/fortress_cutscenes.bin"',
        '    .objectives @"levels/fortress/fortress_objectives.bin"',
        '    .script @"levels/fortress/fortress_mission.bin"',
    ] + level.checkpoints(CHECKPOINT_POSES) + [
        "    .max_enemies_alive 10",
        "    .kill_distance 60.",
    ])
    files[level.folder + "fortress_mission.txt"] = MISSION
    files[level.folder + "fortress_objectives.txt"] = OBJECTIVES
    files[level.folder + "fortress_effects.txt"] = effects()
    files.update(cutscene_files())
    return files
