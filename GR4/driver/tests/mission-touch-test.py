#!/usr/bin/env python3
"""A campaign mission won by touches alone through the driver, headless,
package, frame clock, seed 57: fixtures/mission_<level>_touch.txt played
from the title and the main menu of a campaign whose progress stands at the
level (its Levels screen's chosen level; "settings.dat" made with vdl-rescc
from a fresh run's). The script gives no debug order ("entity" line). The
log must show the level loaded from the Levels screen, each of the level's
objectives (its content's objectives file, read with the content text
reader) completed, in the order of their conditions, each checkpoint they
name reached, its "<level>_won" setting and the Victory state, whose
Continue leads back to the main menu (after the campaign's last level, to
the end credits), and whose line is the mission's own victory text
("victory.<level>", as the driver's text library renders it); "settings.dat" holds "<level>_won" 1 and
"max_level_played" one past the level (the next one unlocked; the last
stays played) and every achievement its script hands out unlocked (the
village's fuel dump gives Master of Destruction). Pictures at the script's key moments (KEY_SHOTS) are
not flat, show the HUD's pause button in its place (the HUD subject's
picture, through the shared picture check) and differ from one another.
In the village the reinforcements fight from the logic map's covers: a
rifleman shoots from inside the first of the content's REINFORCEMENT_COVERS
(a corner), holds, and moves on along its cover-to-cover path to shoot
from inside the next (a pole); the ally's last radio call is a list of
lines, each voiced once, the later one its wait after the first; at the
start the move stick's area pulses yellow. In the fortress the armoured
car driven up the road on its rails is struck from the air where it
stopped: its template's damage smoke and fire (its life below both
thresholds) start on it and its wreck's death effect with it there, at
its driver's last place, at least RAILS_RIDE north of its spawn; the shot
two seconds after the strike (wreck.ppm, the view still on it) shows the
wreck's hull where its body stands, projected from the player's logged
eye (the game camera's field of view), and the road in front of it.
No entity is made as a soldier without a behaviour; in the convoy the
rocketeers' rockets come from a template without a type and become the
soldiers' projectiles when shot.
In the convoy the player throws back the grenade a soldier lobs at him (its
button tapped): the log names the throw-back, and the grenade he throws
bursts at least 6 m from him, hurting nobody; the barrel of the gunner's
rotary gun spins up as he opens fire; the soldier on the road beyond the
gate dies under the player's tank driven at him (its first ram, the
level's "touch" weapon), which the statistics count as a run-over
("stat_sp_killrunoverwithvehicle" 1 in "settings.dat"). The fire where the convoy's
gate stood starts when the player walks into its trigger once the gate is
down, and the fortress's mast burns from its drums: every effect area of
the trigger's group (its content's collision file) starts its effect.
Every rifle round that hits the player while soldiers stand shooting comes
from within MUZZLE_REACH of one of them, near or far (a soldier drawn with
his low-detail mesh too).

Usage: mission-touch-test.py GAME RESCC CONTENT_DIR SOURCE_CONTENT_DIR LEVEL
"""
import math
import os
import re
import tempfile

import content_text
import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
FRAMES = 60 * 60 * 3
# The shots at each mission's key moments (ms of the script's frame clock):
# the village's start, while the move stick's area pulses (bright, then
# dim), its square won and the charges planted; the convoy's rails ride
# under fire (after the lost start's retry), the gate blown, the battle
# beyond it, the soldier on the road just ahead of the tank driven at him,
# and the lobber's grenade at the player's feet with its throw-back button; the fortress's gate held at the gun, the east watchtower
# through the sniper rifle's scope, the enemy sniper on the barracks' roof
# and the mast's drums.
KEY_SHOTS = {
    'village': {7750: 'teach_bright.ppm', 8250: 'teach_dim.ppm', 28300: 'square.ppm', 40000: 'charges.ppm'},
    'convoy': {16080: 'ride.ppm', 27080: 'gate.ppm', 32080: 'battle.ppm', 33400: 'runover.ppm',
               43180: 'throwback.ppm'},
    'fortress': {30000: 'gun.ppm', 60000: 'wreck.ppm', 66000: 'towers.ppm', 67900: 'roof_sniper.ppm',
                 93500: 'mast.ppm'},
}
MIN_COLOURS = 50
# The Victory pop-up's Continue button and its line, the mission's own
# (content/iphone/gui/ui/victory.txt).
CONTINUE = (240, 258)
VICTORY_LINE, VICTORY_INK = (116, 206, 248, 20), (255, 240, 200)
TOLERANCE = 4

# A throw-back: the grenade it took and where it lay, then the blasts.
THROW_BACK = re.compile(r'^player throws back grenade (\d+) at \((-?[\d.]+), (-?[\d.]+)\) at tick (\d+)$', re.M)
BLAST = re.compile(r'^blast of grenade_blast at \((-?[\d.]+), (-?[\d.]+), -?[\d.]+\) at tick (\d+): (\d+) hurt', re.M)
PLAYER_AT = re.compile(r'^player at second \d+: position \((-?[\d.]+), (-?[\d.]+), ', re.M)
# How far from the player the grenade he throws back bursts, at least (m).
THROW_BACK_REACH = 6.0
# Per level, the effect trigger whose group must burn and its effect.
TRIGGERED_FIRES = {'convoy': ('gate', 'gate_fire'), 'fortress': ('mast', 'mast_fire')}
EFFECT_AREA = re.compile(r'^effect area (\S+): (\w+) at \(', re.M)
RIFLE_HIT = re.compile(r'^player hit for [\d.]+ by enemy_rifle from \((-?[\d.]+), (-?[\d.]+)\) at tick (\d+),', re.M)
# How far from where a shooting soldier stands his rounds may come (his
# muzzle, m).
MUZZLE_REACH = 1.5

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
village = driver_checks.load_module('contentgen_level_village', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen',
                                                                             'subjects', 'level_village.py'))
STATE_AT = re.compile(r'^(\w+): state (\w+) at tick (\d+), at \(([-\d.]+), ([-\d.]+)\)$', re.M)
hud = driver_checks.load_module('contentgen_hud', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'hud.py'))
fortress = driver_checks.load_module('contentgen_level_fortress',
                                     os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects',
                                                  'level_fortress.py'))
# The game camera's picture and field of view, and the projection of
# GR4's frame predictions.
walk_frame = driver_checks.load_module('walk_frame', os.path.join(FIXTURES, 'walk_frame.py'))
arena_frame = walk_frame.arena
# The armoured car's effects and its wreck's place.
CAR = 'pickup_enemy_driver1'
CAR_EFFECT = re.compile(r'^vehicle ' + CAR + r': (damage|death) effect (\w+) at \(([-\d.]+), ([-\d.]+), ([-\d.]+)\)',
                        re.M)
AIR_STRIKE = re.compile(r'^blast of air_strike at .* at tick (\d+): ', re.M)
# How far north of its spawn the car stops on its rails, at least (m), and
# how near its effects are to its hull (its helpers' reach, m).
RAILS_RIDE = 5.0
EFFECT_REACH = 2.5
# The hull's upper half seen from the gate (m above the floor: under the
# reticle, a few pixels below the hull's top edge, where its fire's smoke
# darkens it, and above the HUD's radio panel, which lies over its lower
# half and the far road), and
# the road in front of it (m nearer the gate, m east of the hull's centre:
# on the road, below the radio panel on the screen, clear of the bottom
# edge's buttons).
HULL_HIGH, ROAD_NEARER, ROAD_EAST = 0.75, 8.0, 1.0
# The half side of the boxes of pixels compared, and the share of them that
# must be of the kind.
BOX, SHARE = 3, 0.8


def level_index(source, level):
    config = content_text.load(os.path.join(source, 'iphone', 'levels', 'config.txt'))
    names = [re.match(r'levels/(\w+)/', entry).group(1) for entry in config['levels_single']]
    return names.index(level), len(names)


def objectives_in_order(source, level):
    """The level's objectives, each after those its conditions name, and the
    checkpoints they name."""
    text = content_text.load(os.path.join(source, 'iphone', 'levels', level, level + '_objectives.txt'))
    objectives = text['objectives']
    order, checkpoints = [], set()
    while len(order) < len(objectives):
        for name, keys in objectives.items():
            if name not in order and all(c in order for c in keys.get('conditions', [])):
                order.append(name)
                if 'checkpoint' in keys:
                    checkpoints.add(int(keys['checkpoint']))
    return order, checkpoints


def throw_back_failures(log):
    """The convoy's lobber's grenade is thrown back: the log names the
    throw-back, the taken grenade never bursts where it lay, and the one
    thrown back bursts away from the player, hurting nobody."""
    taken = THROW_BACK.search(log)
    if not taken:
        return ['no grenade was thrown back']
    tick = int(taken.group(4))
    lay = (float(taken.group(2)), float(taken.group(3)))
    blasts = [m for m in BLAST.finditer(log) if int(m.group(3)) > tick]
    if len(blasts) != 1:
        return ['%d grenade blasts after the throw-back at tick %d, expected the one thrown back' % (len(blasts), tick)]
    blast = blasts[0]
    at = (float(blast.group(1)), float(blast.group(2)))
    player = [m for m in PLAYER_AT.finditer(log) if m.start() < blast.start()][-1]
    stood = (float(player.group(1)), float(player.group(2)))
    failures = []
    if at == lay:
        failures.append('the grenade thrown back burst where the taken one lay, %s' % (lay,))
    reach = ((at[0] - stood[0]) ** 2 + (at[1] - stood[1]) ** 2) ** 0.5
    if reach < THROW_BACK_REACH or int(blast.group(4)) != 0:
        failures.append('the grenade thrown back burst %.1f m from the player at %s, hurting %s' %
                        (reach, stood, blast.group(4)))
    return failures


convoy = driver_checks.load_module('contentgen_level_convoy',
                                   os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'level_convoy.py'))
TOUCH_SHOT = re.compile(r'^level: first shot touch \(player\) at tick (\d+)$', re.M)
# How long a ram at the tank's speed takes to kill a soldier, at most (ticks).
RUN_OVER_TICKS = 15


def run_over_failures(log):
    """The convoy's soldier on the road beyond the gate dies under the
    player's tank: the player's first ram (the level's touch weapon) and his
    death within RUN_OVER_TICKS of it."""
    name = convoy.ROADBLOCK[0]
    ram = TOUCH_SHOT.search(log)
    corpse = re.search(r'^%s: state corpse at tick (\d+)' % name, log, re.M)
    if not ram or not corpse:
        return ['the player never rammed anyone' if not ram else '%s never died' % name]
    if not 0 <= int(corpse.group(1)) - int(ram.group(1)) <= RUN_OVER_TICKS:
        return ['%s died at tick %s, not under the ram at tick %s' % (name, corpse.group(1), ram.group(1))]
    return []


CANNON = re.compile(r'^vehicle (\S+): cannon spins up, enemy_gunner1 firing$', re.M)


def cannon_failures(log):
    """The convoy's gunner mans a nest with a rotary gun: its barrel spins
    up when he fires."""
    return [] if CANNON.search(log) else ['the gunner\'s rotary gun never spun up']


def picture_checks(paths):
    failures, seen = [], {}
    pause = hud.pictures()['button_pause']
    for name, path in sorted(paths.items()):
        if not os.path.exists(path):
            failures.append('no shot %s' % name)
            continue
        frame = golden.read_ppm(path)
        colours = {frame[2][i:i + 3] for i in range(0, len(frame[2]), 3)}
        if len(colours) < MIN_COLOURS:
            failures.append('%s: %d colours, a flat picture' % (name, len(colours)))
        failures += driver_checks.picture_failures(frame, pause, *hud.RIGHT['Pause'], TOLERANCE,
                                                   'the pause button in %s' % name)[0]
        seen[name] = frame[2]
    if len(set(seen.values())) != len(seen):
        failures.append('two key shots are the same picture')
    return failures


def reinforcement_failures(log):
    """The village's rifleman shoots from the first two reinforcement covers
    in turn, holding between them."""
    def inside(cover, x, y):
        _, (cx, cy), (sx, sy, _) = cover
        return abs(x - cx) <= sx / 2.0 and abs(y - cy) <= sy / 2.0
    states = [(m.group(2), float(m.group(4)), float(m.group(5))) for m in STATE_AT.finditer(log)
              if 'rifleman' in m.group(1)]
    covers = village.REINFORCEMENT_COVERS[:2]
    taken = []
    for state, x, y in states:
        for cover in covers:
            if state == 'shoot' and inside(cover, x, y) and cover[0] not in taken:
                taken.append(cover[0])
    wanted = [cover[0] for cover in covers]
    if taken != wanted:
        return ['the reinforcements shot from covers %s, expected %s in turn' % (taken, wanted)]
    if not any(state == 'hold' for state, _, _ in states):
        return ['the reinforcements never held a cover between their fights']
    return []


BEHAVIOUR_AT = re.compile(r'^(\w+): behaviour (\w+) \((\w+)\) at tick (\d+)$', re.M)


def flanker_failures(log):
    """The reinforcements' turn to flankers in the square's north half: the
    script's change runs, and a rifleman takes the behaviour there (the state
    it starts him in logged inside the content's SQUARE_NORTH box)."""
    if not re.search(r'^script: action reinforcements_fight completed', log, re.M):
        return ['the reinforcements never entered %s: reinforcements_fight never ran' % village.SQUARE_NORTH[0]]
    _, (cx, cy, _), (sx, sy, _) = village.SQUARE_NORTH
    for change in BEHAVIOUR_AT.finditer(log):
        if 'rifleman' not in change.group(1) or change.group(2) != 'flanker':
            continue
        state = next((m for m in STATE_AT.finditer(log, change.end()) if m.group(1) == change.group(1)), None)
        if state is not None and int(state.group(3)) == int(change.group(4)) and \
                abs(float(state.group(4)) - cx) <= sx / 2.0 and abs(float(state.group(5)) - cy) <= sy / 2.0:
            return []
    return ['no rifleman turned flanker inside %s' % village.SQUARE_NORTH[0]]


def screen_point(player, point):
    """The landscape pixel (x, y) of the world point seen from the player's
    logged eye (his body's centre raised to the template's eye height)
    along his yaw (clockwise from north) and pitch (up), on the game
    camera."""
    geometry = dict(dict(arena_frame.level.TEMPLATES)['player'])['geometry']
    radius, height = (float(re.search(r'\.%s ([-0-9.]+)' % key, geometry).group(1)) for key in ('radius', 'height'))
    eye = [player['x'], player['y'], player['z'] - (radius + height / 2.0) + arena_frame.level.player_eye_height()]
    yaw, pitch = player['yaw'], player['pitch']
    forward = (math.sin(yaw) * math.cos(pitch), math.cos(yaw) * math.cos(pitch), math.sin(pitch))
    camera = arena_frame.Camera((walk_frame.SCREEN_W, walk_frame.SCREEN_H), eye,
                                [eye[i] + forward[i] for i in range(3)], walk_frame.FOVY,
                                walk_frame.SCREEN_W / float(walk_frame.SCREEN_H), walk_frame.NEAR)
    x, y, _, _ = camera.to_window(camera.to_eye(point), (0.0, 0.0))
    return int(round(x)), int(round(walk_frame.SCREEN_H - y))


def fire_failures(source, level, log):
    """Every effect area of the level's fire group started its effect."""
    if level not in TRIGGERED_FIRES:
        return []
    group, effect = TRIGGERED_FIRES[level]
    with open(os.path.join(source, 'iphone', 'levels', level, level + '_col.txt')) as f:
        wanted = set(re.findall(r"'(FX_%s_\d+\(%s\))' \{ \.type" % (group, effect), f.read()))
    started = {name.lower() for name, fx in EFFECT_AREA.findall(log) if fx == effect}
    if not wanted or started != {name.lower() for name in wanted}:
        return ['the %s fire started in %s, expected in %s' % (group, sorted(started), sorted(wanted))]
    return []


def muzzle_failures(log):
    """Each rifle hit on the player during a soldier's shooting comes from
    one of the soldiers shooting then, level by level (a retry counts its
    ticks again)."""
    failures = []
    for played in re.split(r'^GR4: frame \d+: level loaded \w+$', log, flags=re.M):
        spans, last = [], {}
        for m in STATE_AT.finditer(played):
            who, state, tick, at = m.group(1), m.group(2), int(m.group(3)), (float(m.group(4)), float(m.group(5)))
            if who in last:
                spans.append((who,) + last[who] + (tick,))
            last[who] = (state, tick, at)
        spans += [(who,) + held + (float('inf'),) for who, held in last.items()]
        for m in RIFLE_HIT.finditer(played):
            source, tick = (float(m.group(1)), float(m.group(2))), int(m.group(3))
            shooting = [(who, at) for who, state, start, at, end in spans
                        if state == 'shoot' and start <= tick < end and who != 'ally']
            if shooting and not any(math.hypot(source[0] - at[0], source[1] - at[1]) <= MUZZLE_REACH
                                    for _, at in shooting):
                failures.append('the rifle hit at tick %d came from %s, away from the soldiers shooting %s' %
                                (tick, source, shooting))
    return failures


VOICE = re.compile(r'^script: voice line sounds_ally/(\w+)\.wav played at tick (\d+)$', re.M)
TICKS_PER_SECOND = 30


def move_tint(path):
    """The move stick's corner of a picture (its lower left third): how many
    pixels the highlight's yellow tints, and their mean tint."""
    width, height, pixel = driver_checks.landscape(golden.read_ppm(path))
    tints = [r + g - 2 * b for r, g, b in (pixel(x, y) for y in range(height // 2, height) for x in range(width // 3))
             if r - b > 60 and g - b > 50]
    return len(tints), (sum(tints) / len(tints) if tints else 0.0)


def move_highlight_failures(shots):
    """At the village's start the mission pulses the move stick's area: a
    yellow fill over its corner whose strength changes between the two
    shots; the square, later, shows none."""
    if not all(os.path.exists(shots[name]) for name in ('teach_bright.ppm', 'teach_dim.ppm', 'square.ppm')):
        return []
    (bright, bright_tint), (dim, dim_tint) = move_tint(shots['teach_bright.ppm']), move_tint(shots['teach_dim.ppm'])
    later = move_tint(shots['square.ppm'])[0]
    if min(bright, dim) < 4000 or later > 500:
        return ['the move area\'s highlight tints %d and %d pixels while it pulses, %d after it' % (bright, dim, later)]
    if bright_tint - dim_tint < 30.0:
        return ['the move area\'s highlight does not pulse: tints %.1f then %.1f' % (bright_tint, dim_tint)]
    return []


def radio_list_failures(log, source):
    """The village's last radio call is a list of lines: each line's voice
    plays once, the first at once and each later one its "wait" seconds
    after the call began (the ally stays above its life threshold)."""
    action = content_text.load(os.path.join(source, 'iphone', 'levels', 'village',
                                            'village_mission.txt'))['actions']['radio_leave']
    lines, waits = action['msg'], [float(w) for w in action['wait']]
    played = {}
    for name, tick in VOICE.findall(log):
        played.setdefault(name, []).append(int(tick))
    if any(len(played.get(line, [])) != 1 for line in lines):
        return ['the radio call\'s lines %s played at %s, each once expected' %
                (lines, [played.get(line) for line in lines])]
    start = played[lines[0]][0]
    wanted = [start + round(wait * TICKS_PER_SECOND) for wait in waits]
    ticks = [played[line][0] for line in lines]
    return [] if ticks == wanted else ['the radio call\'s lines played at ticks %s, expected %s' % (ticks, wanted)]


def share_of(frame, centre, kind):
    """The share of the landscape shot's pixels in the box round `centre`
    for which kind(r, g, b) holds."""
    width, height, pixel = driver_checks.landscape(frame)
    box = [(x, y) for x in range(centre[0] - BOX, centre[0] + BOX + 1) for y in range(centre[1] - BOX, centre[1] + BOX + 1)
           if 0 <= x < width and 0 <= y < height]
    return sum(1 for x, y in box if kind(*pixel(x, y))) / float(len(box)) if box else 0.0


def armour_failures(log, shots):
    """The fortress's armoured car is driven up the road and, struck there,
    smokes, burns and blows up where it stopped, and its wreck is drawn
    there."""
    effects = {m.group(2): (float(m.group(3)), float(m.group(4)), float(m.group(5))) for m in CAR_EFFECT.finditer(log)}
    failures = ['the armoured car showed no %s' % name for name in ('vehicle_smoke', 'vehicle_fire', 'vehicle_wreck')
                if name not in effects]
    driver = [(float(m.group(4)), float(m.group(5))) for m in STATE_AT.finditer(log) if m.group(1) == 'enemy_driver1']
    strike = AIR_STRIKE.search(log)
    if failures or not driver or not strike:
        return failures + ([] if driver else ['no state of the car\'s driver was logged']) + \
            ([] if strike else ['no air strike burst'])
    hull = effects['vehicle_wreck']
    spawn = next(position for name, position, _ in fortress.ENEMIES if name == 'enemy_driver1')
    if hull[1] - spawn[1] < RAILS_RIDE or math.hypot(hull[0] - driver[-1][0], hull[1] - driver[-1][1]) > 1.0:
        failures.append('the wreck stands at %s, not on the road %.0f m north of its spawn %s at its driver\'s last '
                        'place %s' % (hull, RAILS_RIDE, spawn, driver[-1]))
    for name in ('vehicle_smoke', 'vehicle_fire'):
        if math.hypot(effects[name][0] - hull[0], effects[name][1] - hull[1]) > EFFECT_REACH:
            failures.append('the %s burns at %s, away from the hull at %s' % (name, effects[name], hull))
    # The view stays on the wreck from the second after the strike.
    second = int(strike.group(1)) // 30 + 1
    players = [p for p in driver_checks.player_seconds(log) if second <= p['second'] <= second + 2]
    cameras = {(p['x'], p['y'], p['z'], p['yaw'], p['pitch']) for p in players}
    if len(players) != 3 or len(cameras) != 1:
        return failures + ['the view did not rest after the strike: %s' % [p['line'] for p in players]]
    if not os.path.exists(shots['wreck.ppm']):
        return failures
    frame = golden.read_ppm(shots['wreck.ppm'])
    on_hull = screen_point(players[0], (hull[0], hull[1], HULL_HIGH))
    on_road = screen_point(players[0], (hull[0] + ROAD_EAST, hull[1] + ROAD_NEARER, 0.0))
    # The hull's camouflage is bluish grey, the road's earth brown.
    hull_share = share_of(frame, on_hull, lambda r, g, b: b >= r and r + g + b > 120)
    road_share = share_of(frame, on_road, lambda r, g, b: r > b)
    if hull_share < SHARE or road_share < SHARE:
        failures.append('wreck.ppm does not show the wreck where it stands: %.0f %% of the hull\'s pixels round %s '
                        'bluish grey, %.0f %% of the road\'s round %s brown' %
                        (100 * hull_share, on_hull, 100 * road_share, on_road))
    return failures


# What a level's run leaves in the statistics besides: the convoy's soldier
# run over, the player's one kill by his vehicle's ram.
SETTINGS = {'convoy': {'stat_sp_killrunoverwithvehicle': 1.0}}
# The numbers of the achievements the missions' scripts hand out, in the
# achievement table's order (its settings array).
ACHIEVEMENT_NUMBERS = {'Good_Bron_Camp': 0, 'Mast_Bron_Tech': 1, 'Jung_Bron_Camp': 10, 'Snow_Bron_Camp': 11,
                       'Dese_Gold_Camp': 12}


def achievement_failures(rescc, work, source, level):
    """Every achievement the mission's script names is unlocked in
    settings.dat after its victory."""
    with open(os.path.join(source, 'iphone', 'levels', level, level + '_mission.txt')) as f:
        named = re.findall(r'\.type achievement \.name (\w+)', f.read())
    text, output = driver_checks.decompile_settings(rescc, work)
    array = re.search(r'\.achievements\s*\[([^\]]*)\]', text)
    flags = [int(v) for v in array.group(1).split()] if array else []
    failures = []
    for name in named:
        number = ACHIEVEMENT_NUMBERS.get(name)
        if number is None or number >= len(flags) or flags[number] != 1:
            failures.append('the achievement %s the mission hands out is not unlocked in settings.dat: %s' %
                            (name, flags or output))
    return failures
LEVEL_CHECKS = {'village': lambda log, shots, source: reinforcement_failures(log) + flanker_failures(log) +
                radio_list_failures(log, source) + move_highlight_failures(shots),
                'convoy': lambda log, shots, source: throw_back_failures(log) + cannon_failures(log) +
                run_over_failures(log),
                'fortress': lambda log, shots, source: armour_failures(log, shots)}


def main(game, rescc, content, source, level):
    failures = []
    script = os.path.join(FIXTURES, 'mission_%s_touch.txt' % level)
    with open(script) as f:
        if re.search(r'^\d+ entity ', f.read(), re.M):
            failures.append('%s gives debug orders' % script)
    index, count = level_index(source, level)
    # After the campaign's last level the Continue rolls the end credits.
    last = index == count - 1
    after = 'endcredits' if last else 'mainmenu'
    objectives, checkpoints = objectives_in_order(source, level)
    with tempfile.TemporaryDirectory() as work:
        if not driver_checks.campaign_at(game, content, rescc, work, index):
            return driver_checks.report(['the campaign could not be put at %s' % level], '')
        copy, shots = driver_checks.script_with_shots_at(script, work, KEY_SHOTS[level])
        # The Victory pop-up's Continue moves the campaign on to the next level.
        at = driver_checks.script_end(open(copy).read()) + 20
        victory = os.path.join(work, 'victory.ppm')
        with open(copy, 'a') as out:
            out.write('%d wait state Victory 600\n%d shot %s\n%d touch down %d %d 90\n%d touch up %d %d 90\n'
                      '%d wait state %s 120\n%d quit\n' % ((at, at + 800, victory, at + 1000) + CONTINUE +
                                                              (at + 1050,) + CONTINUE + (at + 1100, after, at + 1200)))
        code, output, log = driver_checks.play(game, content, copy, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output[-2000:]))
        failures += driver_checks.soldierless_failures(output)
        if level == 'convoy':
            rockets = re.findall(r'^level: first entity rocket \((\w+)\)', log, re.M)
            if rockets[:2] != ['none', 'ai_projectile']:
                failures.append('the rocketeers\' rockets are made as %s, not a typeless template shot by '
                                'a soldier' % rockets)
        states = driver_checks.logged_states(log)
        if 'levelloading' not in states or states[-2:] != ['victory', after]:
            failures.append('the states were %s: no level from the Levels screen, or no victory at the end' % states)
        if not re.search(r'^GR4: frame \d+: level loaded %s$' % level, log, re.M):
            failures.append('%s was not the level loaded' % level)
        # Names are identifiers: their case is whichever spelling came first.
        completed = [o.lower() for o in re.findall(r'^GR4: frame \d+: objective (\w+) completed$', log, re.M)]
        if [o for o in completed if o in objectives] != objectives:
            failures.append('objectives completed %s, expected %s in that order' % (completed, objectives))
        reached = {int(n) for n in re.findall(r'^checkpoint (\d+) reached at tick', log, re.M)}
        if not checkpoints <= reached:
            failures.append('checkpoints reached %s, expected %s' % (sorted(reached), sorted(checkpoints)))
        if not re.search(r'^script: action \w+ completed', log, re.M) or \
                not re.search(r'^script: setting %s_won = 1 at tick' % level, log, re.M):
            failures.append('the mission script did not mark %s won' % level)
        failures += picture_checks(shots)
        failures += driver_checks.label_failures(game, content, work, golden,
                                                 [(victory, 'victory.' + level, VICTORY_LINE, VICTORY_INK,
                                                   'the Victory pop-up')])
        failures += LEVEL_CHECKS.get(level, lambda *_: [])(log, shots, source)
        failures += fire_failures(source, level, log) + muzzle_failures(log)
        expected = {'%s_won' % level: 1.0, 'max_level_played': float(min(index + 1, count - 1))}
        expected.update(SETTINGS.get(level, {}))
        failures += driver_checks.settings_failures(rescc, work, expected)
        failures += achievement_failures(rescc, work, source, level)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 5)
