"""The campaign's village mission "levels/village/village.bin": a walled
hamlet at dawn, 60 m square (+y north), its streets of packed dirt between
plastered houses with tiled roofs, a square with a fountain, a church tower,
a barn and a fuel dump behind sandbags.

The player comes in from the south with his squad mate, Sergeant Brannock
(the ally, his portrait and life bar on the HUD). A sentry walks its patrol
across the south street and keeps watch at its ends, looking away from the
street: the player may creep up on it crouched and take it with the knife
from behind; its flak vest takes a rifle round, after which it staggers,
raises the alarm, draws its pistol and fires back. In the square three
soldiers hold the fountain and the crates; the stage is alerted when the
player steps in, Brannock takes cover and fights beside him, and the
player fights from the low wall by the fountain (his cover), with rifle
and hand grenades (a grenadier throws back). In the document house the
enemy's orders lie on a table (the player chooses to take them); a sniper
on the church tower watches the street, its laser on Brannock first, until
the player shoots him; the sniper rifle lying against the fountain's low
wall is his to take. A dog tag lies inside the door of the document house.
Brannock hands over the charges: the player plants them at the fuel dump,
fires them from the detonator behind the well (the dump's guards die in the
blast), takes up the shotgun by the well (its first shot brings Brannock's
pistol into his other hand), takes the lookout by the north-west gate with
the knife from behind and leaves by it while reinforcements come down the
north road: the victory reaches the campaign
achievement "Jung_Bron_Camp" and
marks the mission won in the settings."""
import importlib.util
import math
import os

SUBJECT = "level_village"
NAME = "village"

_spec = importlib.util.spec_from_file_location(
    "contentgen_level_village_levels", os.path.join(os.path.dirname(os.path.abspath(__file__)), "_levels.py"))
_levels = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_levels)
vec, num = _levels.vec, _levels.num
_combat = _levels.load("combat_tables")

HALF = (30.0, 30.0)
WALL_HEIGHT = 3.0
# Dawn: a low sun in the east, pale gold light, a cool morning mist.
SUN = ((-0.6, 0.2, -0.6), (1.0, 0.9, 0.78))
FOG = {"color": (176, 184, 196, 255), "start": 18.0, "end": 70.0, "density": 0.025}
AMBIENT = (0.58, 0.6, 0.66)
NORTH = _levels.yaw_quat(180.0)
EAST = _levels.yaw_quat(90.0)
WEST = _levels.yaw_quat(-90.0)
SOUTH = (0.0, 0.0, 0.0, 1.0)
PLAYER = (0.0, -26.0, 0.0)
ALLY = (2.5, -27.0, 0.0)
# (name, centre of the floor, half size x, half size y, height, open side):
# plaster walls 0.25 thick, a tiled roof, a door gap 2 m wide in the open
# side's wall.
HOUSES = (("house_sw", (-14.0, -14.0), 4.0, 3.0, 3.0, "e"),
          ("house_se", (14.0, -14.0), 4.0, 3.0, 3.0, "w"),
          ("house_doc", (-16.0, 6.0), 4.0, 4.0, 3.0, "e"),
          ("house_ne", (15.0, 6.0), 3.0, 3.0, 3.0, "w"))
TOWER = ((19.0, 20.0), 2.5, 10.0)
BARN = ((-19.0, 20.0), 4.0, 3.0, 4.0)
FOUNTAIN = (0.0, 6.0)
DUMP = (0.0, 24.0)
# The sentry's patrol across the south street.
PATROL = (("patrol_sa", (-7.0, -12.0)), ("patrol_sb", (7.0, -12.0)))
# The ally's areas: covers joined by ally paths from the anchor at the
# start to the square and the dump.
ALLY_COVERS = (("cover_ally_00", (2.0, -22.0)), ("cover_ally_01", (-3.0, -8.0)), ("cover_ally_02", (-6.0, 2.0)),
               ("cover_ally_03", (5.0, 13.0)), ("cover_ally_04", (-5.0, 18.0)))
SQUARE_COVERS = (("cover_sq_w", (-6.0, 8.0)), ("cover_sq_e", (6.5, 9.0)), ("cover_sq_n", (0.0, 12.0)))
# The player's cover: the low wall south of the fountain; and the square's
# cover before it, where he stands to fight (a cover area, what the wait
# for the player in cover looks up; no path leads a soldier there).
PLAYER_COVER = ("coverplayer_fountain", (0.0, 2.2, 0.0), (2.5, 1.0, 1.0))
FOUNTAIN_COVER = ("cover_fountain", (0.0, 1.15, 0.0), (5.0, 3.1, 1.0))
# The reinforcements' road: from their spawn down the north street into
# the square's covers (through a point of the street).
SPAWN_NORTH = (10.0, 27.5)
# The covers they fight the escaping player from, each nearer his way out
# than the one before and in sight of it while he takes it, all facing
# west (the cover's kind is in its height and name): a corner behind the
# dump's east sandbags, a pole by the well and a corner by the barn's
# south-east end. Their paths join them in that order from the spawn,
# turning south of the dump and north of the well.
REINFORCEMENT_COVERS = (("CoverLeft_dump_e", (5.2, 24.0), (1.0, 1.6, 2.0)),
                        ("CoverPoleRight_well", (-4.6, 15.8), (1.0, 1.6, 2.0)),
                        ("CoverRight_barn", (-14.2, 15.8), (1.0, 1.6, 2.0)))
REINFORCEMENT_TURNS = (((5.2, 19.8), (-4.6, 19.8)), ((-5.0, 16.4), (-14.2, 16.4)))
# The square's north half and the street north of it up to the dump, where
# they turn flankers: their run from the spawn crosses into it short of the
# dump's cover, and the covers by the dump and the well stand in it.
SQUARE_NORTH = ("trigger_square_north", (0.0, 17.0, 0.0), (24.0, 18.0, 3.0))
ENEMIES = (("enemy_sentry1", (-7.0, -12.0, 0.0), EAST), ("enemy_guard1", (-6.0, 8.0, 0.0), SOUTH),
           ("enemy_guard2", (6.5, 9.0, 0.0), SOUTH), ("enemy_grenadier1", (0.0, 12.0, 0.0), SOUTH),
           ("enemy_sniper1", (19.0, 19.0, TOWER[2]), WEST),
           ("enemy_guard3", (3.0, 21.5, 0.0), SOUTH), ("enemy_guard4", (-3.0, 27.0, 0.0), SOUTH),
           ("enemy_gate_lookout1", (-24.95, 21.0, 0.0), NORTH))
DOCUMENT = (-17.5, 6.0, 0.9)
# A dog tag on the floor inside the document house's door; a pump shotgun
# by the well.
DOGTAG = (-14.0, 6.0, 0.02)
SHOTGUN = (-4.5, 11.5, 0.0)
# Each checkpoint puts Brannock at the ally area he holds by then. A
# checkpoint's stage is the first one still to be played: a restore removes
# the enemies of the stages before it and those dead when the checkpoint was
# reached, so the sentry (stage 1) stays dead once the south street is
# passed and the square's guards (stage 2) once the square is won. The
# tower's sniper (stage 3) and the dump's nearer guard (stage 4) may die
# before the square is won or after it: checkpoint 2 keeps them alive unless
# they were dead by then, the sniper to be shot again (the square's alarm,
# which the restore replays, rouses the tower with the square, and he stands
# awake on it). The sniper goes with checkpoint 3, which the intelligence
# gathered reaches.
CHECKPOINT_POSES = ((0, 0, PLAYER, NORTH, ALLY), (1, 2, (0.0, -11.0, 0.0), NORTH, (-3.0, -8.0, 0.0)),
                    (2, 3, (0.0, 2.2, 0.0), NORTH, (-6.0, 2.0, 0.0)), (3, 4, (-4.0, 12.0, 0.0), NORTH, (5.0, 13.0, 0.0)))


def house(level, name, centre, hx, hy, height, open_side):
    """Four plaster walls with a door gap in the open side's, and a tiled
    roof overhanging them."""
    x, y = centre
    t = 0.25
    z = height / 2.0
    walls = {
        "n": ((x, y + hy, z), (hx, t, z)), "s": ((x, y - hy, z), (hx, t, z)),
        "e": ((x + hx, y, z), (t, hy, z)), "w": ((x - hx, y, z), (t, hy, z)),
    }
    for side, (c, h) in walls.items():
        if side != open_side:
            level.solid("%s_%s" % (name, side), "houses", "plaster", c, h)
            continue
        # The open wall in two pieces either side of a door 2 m wide.
        along = 0 if side in "ns" else 1
        length = h[along]
        piece = (length - 1.0) / 2.0
        for k, sign in enumerate((-1.0, 1.0)):
            pc = list(c)
            pc[along] += sign * (1.0 + piece)
            ph = list(h)
            ph[along] = piece
            level.solid("%s_%s%d" % (name, side, k), "houses", "plaster", tuple(pc), tuple(ph))
        lintel_c = list(c)
        lintel_c[2] = height - 0.4
        lintel_h = list(h)
        lintel_h[along] = 1.0
        lintel_h[2] = 0.4
        level.scenery("houses", "plaster", tuple(lintel_c), tuple(lintel_h))
    level.scenery("roofs", "roof", (x, y, height + 0.15), (hx + 0.5, hy + 0.5, 0.15))
    level.scenery("roofs", "roof", (x, y, height + 0.55), (hx * 0.6, hy + 0.5, 0.25))


def build():
    level = _levels.Level(NAME, SUBJECT, HALF[0], HALF[1], "grass", SUN, FOG, AMBIENT)
    hx, hy = HALF
    h = WALL_HEIGHT / 2.0
    level.scenery("ground", "grass", (0.0, 0.0, -0.1), (hx, hy, 0.1))
    level.scenery("ground", "road", (0.0, 0.0, 0.005), (3.0, hy, 0.005))
    level.scenery("ground", "road", (0.0, -12.0, 0.006), (hx, 2.0, 0.005))
    level.scenery("ground", "stone", (0.0, 8.0, 0.007), (9.0, 7.0, 0.005))
    level.wall("wall_west", "walls", "stone", (-hx - 0.4, 0.0, h), (0.4, hy + 0.8, h))
    level.wall("wall_east", "walls", "stone", (hx + 0.4, 0.0, h), (0.4, hy + 0.8, h))
    level.wall("wall_south", "walls", "stone", (0.0, -hy - 0.4, h), (hx, 0.4, h))
    # The north wall leaves the north-west gate open (x -27 to -23).
    level.wall("wall_north_w", "walls", "stone", (-28.5, hy + 0.4, h), (1.5, 0.4, h))
    level.wall("wall_north_e", "walls", "stone", (3.5, hy + 0.4, h), (26.5, 0.4, h))
    level.scenery("walls", "wood", (-25.0, hy + 0.4, 2.6), (2.2, 0.3, 0.2))
    for name, centre, hx_, hy_, height, open_side in HOUSES:
        house(level, name, centre, hx_, hy_, height, open_side)
    # The document house's table.
    level.solid("doc_table", "houses", "wood", (-17.5, 6.0, 0.4), (0.8, 0.5, 0.4))
    # The church tower, its top platform where the sniper stands.
    (tx, ty), th, tz = TOWER
    level.solid("tower", "tower", "stone", (tx, ty, tz / 2.0), (th, th, tz / 2.0))
    level.scenery("tower", "roof", (tx, ty, tz + 0.1), (th + 0.3, th + 0.3, 0.1))
    for dx, dy in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
        level.scenery("tower", "stone", (tx + dx * (th - 0.2), ty + dy * (th - 0.2), tz + 0.7), (0.2, 0.2, 0.6))
    # The barn, and its ladder up the east face to the roof.
    (bx, by), bhx, bhy, bh = BARN
    level.solid("barn", "barn", "wood", (bx, by, bh / 2.0), (bhx, bhy, bh / 2.0))
    level.scenery("barn", "roof", (bx, by, bh + 0.05), (bhx + 0.2, bhy + 0.2, 0.05))
    ladder_x = bx + bhx + 0.4
    for side in (-0.45, 0.45):
        level.scenery("barn", "planks", (ladder_x, by + side, bh / 2.0), (0.04, 0.03, bh / 2.0))
    for k in range(1, int(bh / 0.3)):
        level.scenery("barn", "planks", (ladder_x, by, 0.3 * k), (0.02, 0.42, 0.02))
    level.area("ladder_barn", (ladder_x, by, 0.0), (0.8, 1.0, bh), EAST)
    # The square: the fountain, crates as the soldiers' covers, the low
    # wall the player fights from.
    fx, fy = FOUNTAIN
    level.solid("fountain", "square", "stone", (fx, fy, 0.5), (1.4, 1.4, 0.5))
    level.scenery("square", "water", (fx, fy, 1.01), (1.1, 1.1, 0.01))
    level.solid("crates_w", "square", "wood", (-6.0, 7.0, 0.55), (1.0, 0.5, 0.55))
    level.solid("crates_e", "square", "wood", (6.5, 8.0, 0.55), (0.8, 0.5, 0.55))
    level.solid("crates_n", "square", "wood", (0.0, 11.0, 0.45), (1.2, 0.4, 0.45))
    level.solid("lowwall_fountain", "square", "stone", (0.0, 3.0, 0.45), (2.5, 0.2, 0.45))
    # The fuel dump behind sandbags, and the well the detonator stands by.
    dx_, dy_ = DUMP
    for k, ox in enumerate((-1.6, 1.6)):
        level.solid("fuel_tank_%d" % k, "dump", "metal", (dx_ + ox, dy_, 1.0), (1.1, 1.6, 1.0))
    level.solid("dump_bags_w", "dump", "sandbag", (dx_ - 3.8, dy_, 0.5), (0.4, 3.0, 0.5))
    level.solid("dump_bags_e", "dump", "sandbag", (dx_ + 3.8, dy_, 0.5), (0.4, 3.0, 0.5))
    level.solid("well", "square", "stone", (-6.0, 14.5, 0.45), (0.8, 0.8, 0.45))
    # An ammunition box by the south gate.
    level.solid("ammo_crate", "square", "ammo", (3.0, -20.0, 0.25), (0.4, 0.3, 0.25))
    level.area("AmmoBox_gate", (3.0, -19.0, 0.0), (1.5, 1.5, 1.5))
    # Logic: stages in the order they are played (the south street, the
    # square, the church tower's sniper, the dump and the north gate), patrol,
    # covers, ally areas, triggers, C4 areas. The tower's box stands inside
    # the dump's and is numbered first, so it holds the sniper.
    level.area("stage1", (0.0, -15.0, -1.0), (2.0 * hx + 1.0, 31.0, 14.0))
    level.area("stage2", (0.0, 8.0, -1.0), (2.0 * hx + 1.0, 15.0, 14.0))
    level.area("stage3", (TOWER[0][0], TOWER[0][1], TOWER[2] / 2.0), (2.0 * TOWER[1] + 1.0, 2.0 * TOWER[1] + 1.0,
                                                                       TOWER[2] + 4.0))
    level.area("stage4", (0.0, 23.5, -1.0), (2.0 * hx + 1.0, 14.0, 14.0))
    # Each end of the patrol looks out of the street (its x axis).
    for (name, (x, y)), facing in zip(PATROL, (_levels.yaw_quat(180.0), SOUTH)):
        level.area(name, (x, y, 0.0), (2.0, 2.0, 2.0), facing)
    (a, pa), (b, pb) = PATROL
    level.path("line_patrol_south", ((pa[0], pa[1], 0.1), (pb[0], pb[1], 0.1)))
    level.path("line_patrol_north", ((pb[0], pb[1], 0.1), (pa[0], pa[1], 0.1)))
    for name, (x, y) in ALLY_COVERS:
        level.area(name, (x, y, 0.0), (1.0, 1.6, 1.0))
    # A cover faces along its x axis: the square's guards fight over their
    # crates, south, where the player comes into the square from.
    for name, (x, y) in SQUARE_COVERS:
        level.area(name, (x, y, 0.0), (1.0, 1.6, 1.0), _levels.yaw_quat(-90.0))
    for (a, pa), (b, pb) in zip(ALLY_COVERS, ALLY_COVERS[1:]):
        level.path("line_ally_%s_%s" % (a[-2:], b[-2:]), ((pa[0], pa[1], 0.1), (pb[0], pb[1], 0.1)))
        level.path("line_ally_%s_%s" % (b[-2:], a[-2:]), ((pb[0], pb[1], 0.1), (pa[0], pa[1], 0.1)))
    for name, (x, y) in SQUARE_COVERS:
        level.path("line_2" + name, ((x, y + 3.0, 0.1), (x, y, 0.1)))
    level.area(*PLAYER_COVER)
    level.area(*FOUNTAIN_COVER)
    level.area("trigger_square", (0.0, 0.5, 0.0), (12.0, 3.0, 3.0))
    level.area("trigger_tower", (TOWER[0][0], TOWER[0][1], TOWER[2] - 0.5), (4.0, 4.0, 3.0))
    level.area("trigger_village_exit", (-25.0, 28.0, 0.0), (4.0, 3.0, 3.0))
    level.area("C4_dump", (dx_, dy_ - 2.6, 0.0), (1.6, 2.0, 2.0), NORTH)
    level.area("C4_dumpDetonator", (-6.0, 13.0, 0.0), (2.0, 2.0, 2.0), NORTH)
    level.area("spawn_road_north", (SPAWN_NORTH[0], SPAWN_NORTH[1], 0.0), (3.0, 2.0, 2.0), SOUTH)
    # A cover faces along its x axis: turned half round, west.
    for name, (x, y), size in REINFORCEMENT_COVERS:
        level.area(name, (x, y, 0.0), size, NORTH)
    (first, at, _), = REINFORCEMENT_COVERS[:1]
    level.path("line_2" + first, ((SPAWN_NORTH[0], SPAWN_NORTH[1], 0.1), (at[0], at[1], 0.1)))
    for (a, pa, _), (b, pb, _), turns in zip(REINFORCEMENT_COVERS, REINFORCEMENT_COVERS[1:], REINFORCEMENT_TURNS):
        level.path("line_cover2cover_%s_%s" % (a, b), tuple((x, y, 0.1) for x, y in (pa,) + turns + (pb,)))
    level.area(*SQUARE_NORTH)
    for name, position, rotation in ENEMIES:
        level.area(name, position, (0.8, 0.8, 1.8), rotation)
    level.place("player", "player", PLAYER, NORTH)
    level.place("ally_brannock", "ally", ALLY, NORTH)
    level.place("document", "document", DOCUMENT)
    level.place("dogtag", "dogtag", DOGTAG)
    level.place("pickup_sniper", "sniper_pickup", (-1.5, 1.2, 0.0))
    level.place("pickup_shotgun", "shotgun_pickup", SHOTGUN)
    level.place("pickup_grenade", "grenades_pickup", (1.5, -18.5, 0.0))
    return level


OBJECTIVES = """// Generated by vdl/tools/contentgen (subject level_village): the village's objectives.
{
    .objectives {
        .sentry { .type script .msg objective_village_sentry .actions [ sentry_down ] .entity enemy_sentry1
                  .checkpoint 0 }
        .square { .type script .msg objective_village_square .conditions [ sentry ] .actions [ square_clear ]
                  .area trigger_square .checkpoint 1 }
        .intel { .type multiple .msg objective_village_intel .conditions [ square ] .checkpoint 2 .objectives {
            .orders { .type script .msg objective_village_orders .actions [ doc_taken ] .entity document }
            .sniper { .type script .msg objective_village_sniper .actions [ sniper_down ] .entity enemy_sniper1 }
        } }
        .dump { .type script .msg objective_village_dump .conditions [ intel ] .actions [ boom ] .area C4_dump
                .checkpoint 3 }
        .leave { .type trigger .trigger trigger_village_exit .msg objective_village_leave .conditions [ dump ] }
    }
}
"""

MISSION = """// Generated by vdl/tools/contentgen (subject level_village): the village's mission script.
{
    .actions {
        .start { .type checkpoint .checkpoint 0 }
        .guard_smoke { .type set_animation .entity enemy_guard4 .name idle_relax .conditions [ start ] }
        .intro { .type launch_cutscene .name village_intro .fadeout_on_start false .fadein_on_start false }
        .ally_in { .type ally_enabled .conditions [ intro ] }
        .ally_icon { .type set_icon_visible .icons [ ally_health_brannock ] .visible true .conditions [ intro ] }
        .radio_in { .type show_msg .ally ally .msg radio_brannock_in .conditions [ intro ] }
        .teach { .type highlight_control .control crouch .time 3 .conditions [ intro ] }
        .teach_move { .type highlight_control .control move .mode fade .alpha [ 0.2 0.8 ] .time 3
                      .conditions [ intro ] }
        .crouched { .type wait_control_used .control crouch .conditions [ intro ] }
        .ally_follow { .type ally_follow_path .dest cover_ally_01 .mode follow .run false .crouch true
                       .conditions [ crouched ] }
        .sentry_knifed { .type wait_entities_killed .entities [ enemy_sentry1 ] .weapon knife .conditions [ intro ] }
        .sentry_down { .type wait_entities_killed .entities [ enemy_sentry1 ] .conditions [ intro ] }
        .stand_up { .type set_crouch .crouch false .conditions [ sentry_down ] }
        .through_south { .type checkpoint .checkpoint 1 .conditions [ sentry_down ] }
        .ally_order { .type ally_follow_path .dest cover_ally_02 .mode move .previous_actions completed
                      .conditions [ through_south ] }
        .square { .type wait_player_trigger .trigger trigger_square .conditions [ through_south ] }
        .alarm { .type set_stage_alertness .alertness alerted .stage [ 2 3 ] .conditions [ square ] }
        .ally_fight { .type ally_combat .stages [ 2 ] .conditions [ square ] }
        .square_alerted { .type wait_stage_alerted .stages [ 2 ] .conditions [ square ] }
        .radio_square { .type show_msg .ally ally .msg radio_brannock_square .conditions [ square_alerted ] }
        .in_cover { .type wait_player_in_cover .name cover_fountain .conditions [ square ] }
        .square_clear { .type wait_entities_killed .entities [ enemy_guard1 enemy_guard2 enemy_grenadier1 ]
                        .conditions [ square ] }
        .stage_clear { .type wait_no_stage_alerted .stages [ 2 ] .conditions [ square ] }
        .ally_rest { .type ally_change_behaviour .behaviour ally_idle .conditions [ square_clear ] }
        .ally_kneel { .type ally_set_animation .mode mode_crouch .enabled true .conditions [ square_clear ] }
        .after_square { .type checkpoint .checkpoint 2 .conditions [ square_clear ] }
        .sniper_pinned { .type focus_on_target .target ally .entities [ enemy_sniper1 ] .time 6.
                         .conditions [ after_square ] }
        .sniper_up { .type wait_enemy_in_area .name trigger_tower .entity enemy_sniper1 .conditions [ square ] }
        .radio_sniper { .type show_msg .ally ally .msg radio_brannock_sniper .conditions [ after_square ] }
        .sniper_down { .type wait_entities_killed .entities [ enemy_sniper1 ] .conditions [ after_square ] }
        .doc_near { .type wait_near_entity .name document .distance 1.6 .conditions [ after_square ] }
        .doc_choice { .type player_choice .message village_choice_text .title village_choice_title
                      .setting village_take_orders .conditions [ doc_near ] }
        .doc_yes { .type check_setting .setting village_take_orders .value 1 .condition equal .cancel_if_not true
                   .conditions [ doc_choice ] }
        .doc_taken { .type pickup_collected .collectible document .index 0 .conditions [ doc_yes ] }
        .doc_off { .type set_pickup_enabled .name document .enabled false .conditions [ doc_taken ] }
        .doc_gone { .type kill_entities .entities [ document ] .disappear true .conditions [ doc_taken ] }
        .tag_near { .type wait_near_entity .name dogtag .distance 1.6 .conditions [ after_square ] }
        .tag_taken { .type pickup_collected .collectible dogtag .index 0 .conditions [ tag_near ] }
        .tag_gone { .type kill_entities .entities [ dogtag ] .disappear true .conditions [ tag_taken ] }
        .intel_done { .type checkpoint .checkpoint 3 .conditions [ doc_taken sniper_down ] }
        .charges { .type give_weapon .entity_name player .weapon c4_charges .conditions [ intel_done ] }
        .radio_charges { .type show_msg .ally ally .msg radio_brannock_charges .conditions [ intel_done ] }
        .dump_armed { .type set_c4_area_enabled .area_name [ C4_dump ] .enabled true .conditions [ intel_done ] }
        .detonator_armed { .type set_detonator_area_enabled .area_name [ C4_dumpDetonator ] .enabled true
                           .conditions [ intel_done ] }
        .planted { .type wait_c4_area_state .name C4_dump .state planted .conditions [ dump_armed ] }
        .boom { .type wait_c4_area_state .name C4_dump .state exploded .conditions [ planted ] }
        .guards_down { .type kill_entities .entities [ enemy_guard3 enemy_guard4 ] .conditions [ boom ] }
        .boom_shake { .type shake_camera .force 12 .conditions [ boom ] }
        .dump_achievement { .type achievement .name Mast_Bron_Tech .conditions [ boom ] }
        .reinforcements { .type spawn .spawn_area spawn_road_north .template rifleman
                          .max_entities 2 .delay [ 1. 0 ] .num_killed 2 .timer 8. .conditions [ boom ] }
        .reinforcements_in { .type wait_enemy_in_area .name trigger_square_north .entity ANY .conditions [ boom ] }
        .reinforcements_fight { .type change_behaviour .enemy_in_area trigger_square_north .behaviour flanker
                                .conditions [ reinforcements_in ] }
        .radio_leave { .type show_msg .ally ally .msg [ radio_brannock_leave radio_brannock_hold ] .wait [ 0 5.5 ]
                       .ally_life [ 0 20 ] .conditions [ boom ] }
        .shotgun_fired { .type wait_player_weapon_fired .weapon shotgun .conditions [ boom ] }
        .sidearm { .type give_weapon .entity_name player .weapon pistol .conditions [ shotgun_fired ] }
        .reinforcements_done { .type wait_spawn_finished .name reinforcements .conditions [ boom ] }
        .ally_stays { .type ally_disabled .conditions [ reinforcements_done ] }
        .lookout_knifed { .type wait_entities_killed .entities [ enemy_gate_lookout1 ] .weapon knife
                          .conditions [ boom ] }
        .leave { .type wait_player_trigger .trigger trigger_village_exit .conditions [ boom lookout_knifed ] }
        .mission_done { .type achievement .name Jung_Bron_Camp .conditions [ leave ] }
        .village_won { .type change_setting .setting village_won .value 1 .conditions [ leave ] }
        .won { .type victory .conditions [ leave ] }
    }
}
"""

CAMERA = "cam"


def cutscene_files():
    """The intro: down the north road over the village to the south gate
    (the level's fog), then a close look at the two of them by the gate,
    without the level's own fog but the dawn mist of the shot."""
    folder = "levels/village/"
    shots = (
        ("intro_shot1", _levels.camera_move(90, ((-8.0, 34.0, 16.0), (3.0, -14.0, 6.0)),
                                             ((0.0, 10.0, 0.0), (1.0, -26.0, 1.2)))),
        ("intro_shot2", _levels.camera_move(45, ((6.0, -22.0, 1.9), (4.5, -24.0, 1.7)),
                                             ((1.2, -26.5, 1.4), (1.0, -26.5, 1.4)))),
    )
    files = _levels.intro_camera_files("village", folder, CAMERA, shots, 200.0,
                                        ((0.25, 3.05, "VILLAGE_INTRO_LINE1"), (3.15, 4.45, "VILLAGE_INTRO_LINE2")))
    files["iphone/" + folder + "village_cutscenes.txt"] = "\n".join([
        "// Generated by vdl/tools/contentgen (subject level_village): the village's cutscenes.",
        "{", "    .cutscenes [",
        "        { .name village_intro .camera %s .showscene true .fog level" % CAMERA,
        "          .shots [",
        '            { .scene @"%sintro_scene.bin" .animation @"%sintro_shot1.bin" .fog level }' % (folder, folder),
        '            { .scene @"%sintro_scene.bin" .animation @"%sintro_shot2.bin" .hideentities false'
        ' .fog %s }' % (folder, folder, _levels.fog_value({"color": (190, 196, 206), "start": 3.0, "end": 30.0})),
        "          ]",
        '          .subtitles @"%sintro_subtitles.bin"' % folder,
        '          .soundtrack { .file @"sounds/cutscenes/village_intro.wav" .time_delay 0.2 } }',
        "    ]", "}", ""])
    return files


def effects():
    """The charges' blast at the fuel dump: the flash, smoke and debris of a
    demolition, and the burst that kills the dump's guards."""
    return "\n".join([
        "// Generated by vdl/tools/contentgen (subject level_village): the village's own effects.",
        "{",
        _combat.effect("c4_blast", [
            ".timeToLive 3000",
            ".childs { .explosion_flash 0 .explosion_smoke [ 100 350 700 ] .explosion_debris { .count 4 .time [ 0 200 ] } }",
            ".area_damage { .weapon c4_charges .damage 400. .damage_player 80. .distance 4. .max_distance 9. }",
            ".script [ shake_camera '12' ]", ".vibrate true", ".vibration_distance 25.",
            ".sound " + _combat.sound("fx/explosion"), ".tag explosion", ".volume 1."]),
        "}", ""])


def generate():
    level = build()
    checkpoints = level.checkpoints(CHECKPOINT_POSES)
    files = level.files((
        "    .viewdistance 80.",
        '    .level_effects @"levels/village/village_effects.bin"',
        '    .ambient { .file @"sounds/ambient/village_dawn.wav" .volume 0.45 .fadein_time 2. }',
        "    .startup_effect startup",
    ), [
        '    .cutscenes @"levels/village/village_cutscenes.bin"',
        '    .objectives @"levels/village/village_objectives.bin"',
        '    .script @"levels/village/village_mission.bin"',
    ] + checkpoints + [
        "    .max_enemies_alive 6",
        "    .kill_distance 50.",
    ])
    files[level.folder + "village_mission.txt"] = MISSION
    files[level.folder + "village_objectives.txt"] = OBJECTIVES
    files[level.folder + "village_effects.txt"] = effects()
    files.update(cutscene_files())
    return files
