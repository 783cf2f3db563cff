#!/usr/bin/env python3
"""What the campaign shows a player, against everything the game has: the
campaign's levels (levels/config.txt's "levels_single") are played by their
touch scripts through the driver, headless, seed 57, frame clock
(fixtures/campaign_touch.txt, else each fixtures/mission_<level>_touch.txt
there is), and their logs, read with the campaign's content text, must
name, in some level:

- each of the 70 script action types, completed (an action's type is its
  mission script's);
- each AI state kind, entered by a soldier or an ally ("NAME: state S", S
  a state of the behaviour it announced), each behaviour of the AI table
  run by some entity, each link condition kind on a link taken ("link A ->
  B"), each follow-path kind entered;
- each single-player entity kind made ("level: first entity T (KIND)");
- each weapon of the weapons tables fired ("level: first shot W (KIND)")
  but the blasts, which other weapons and explosives set off, and the
  match's own templates ("W_mp", which only a multiplayer level gives);
- each weapon fired heard: at the tick of its first shot, the weapon's
  "muzzle_effect" started one of that effect's sounds (effects table),
  logged "effect E: sound F played as T at tick N" (the enemies' weapons
  among them, whose first shots are theirs); each impact effect the
  materials table gives for the impact levels the bullets strike with (the
  stone's and the wood's), the grunt of a man hit, each material's
  footstep effect and each weapon sound an animation starts (the reloads)
  heard the same way, the sound one of the effect's own;
- each pick-up: every weapon pick-up template taken ("level: first pickup
  T"), each collectible kind counted by its script action with a
  collectible of that kind in the level, an ammunition box in some level,
  and each vehicle template made in a level with at least one boarded;
- each cutscene element kind (the sequence keys, the shot keys, the three
  fog forms) in a campaign level's cutscenes, each of whose sequences the
  log shows started;
- each HUD display of a single-player level drawn ("hud: first D drawn"),
  but those UNREACHABLE_DISPLAYS names with the reason no play reaches them;
- a checkpoint reached and the victory in every level.

The test prints what each category uses and what it misses, and fails
when a level has no touch script or anything is missed that KNOWN_GAPS
does not list; each known gap is printed as such, and a known gap the
campaign now shows fails the test until it is taken off the list. `--log FILE`
reads a log besides (or, with `--no-run`, instead of) the runs'.

Usage: campaign-inventory-test.py GAME CONTENT_DIR SOURCE_CONTENT_DIR [--log FILE ...] [--no-run]
"""
import os
import re
import sys
import tempfile

import content_text
import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
# Frames enough for the longest script's run; a run ends at its quit line.
RUN_FRAMES = 60 * 60 * 30

ACTION_TYPES = (
    'ally_follow_path', 'ally_change_behaviour', 'change_behaviour', 'ally_set_animation', 'set_animation',
    'wait_player_trigger', 'wait_stage_alerted', 'wait_entities_killed', 'wait_no_stage_alerted',
    'wait_player_in_vehicle', 'wait_spawn_finished', 'wait_player_weapon_fired', 'spawn', 'ally_combat',
    'launch_cutscene', 'victory', 'game_over', 'leave_vehicle', 'set_control_enabled', 'show_msg', 'set_icon_alpha',
    'set_icon_color', 'wait_control_used', 'highlight_control', 'loop', 'set_stage_alertness', 'bullseye_active',
    'launch_effect', 'launch_effect_box', 'give_weapon', 'wait_timer', 'wait_c4_area_state', 'kill_entities',
    'player_lookat', 'teleport', 'ally_enabled', 'ally_disabled', 'follow_rails', 'checkpoint', 'set_pickup_enabled',
    'set_aim_mode', 'wait_near_entity', 'set_weapon_filter', 'wait_player_in_cover', 'wait_enemy_in_area',
    'set_damage_multiplier', 'focus_on_target', 'set_icon_visible', 'set_collision_active', 'set_deathzone_active',
    'fade_screen', 'ingame_cutscene', 'set_crouch', 'pickup_collected', 'set_camera_zoom', 'set_vehicle_speed',
    'set_c4_area_enabled', 'set_detonator_area_enabled', 'enter_vehicle', 'change_setting', 'check_setting',
    'player_choice', 'countdown', 'shake_camera', 'set_objective_visibility_distance', 'set_arrow_visible',
    'achievement', 'set_ambient_sound', 'enable_fx_trigger', 'log_qx_event')
AI_STATES = ('idle', 'change_behaviour', 'corpse', 'hit', 'follow_path', 'shoot', 'blank', 'vehicle_shoot', 'alerted',
             'change_weapon', 'reload', 'search')
AI_CONDITIONS = ('check_dead', 'finished', 'check_hit', 'check_alertness', 'prob', 'check_near_player',
                 'check_far_from_player', 'check_player_behind_ally', 'check_player_ahead_of_ally', 'combat_engaged',
                 'no_combat_engaged', 'player_on_previous_ally_area', 'sound_heard', 'inside_cover', 'has_anim_mark',
                 'missed_shots', 'empty_weapon', 'time_from_last_activation')
FOLLOW_KINDS = ('cover', 'patrol', 'vehicle', 'ally', 'ally_cover')
# The entity kinds of a single-player level (the network kinds are the
# match's).
ENTITY_KINDS = ('player', 'ally', 'enemy', 'pickup_item', 'explosive', 'ai_projectile', 'player_projectile')
SEQUENCE_KEYS = ('camera', 'showscene', 'fog', 'preloaded', 'shots', 'subtitles', 'soundtrack')
SHOT_KEYS = ('scene', 'camera', 'near_plane', 'far_plane', 'animation', 'showscene', 'hideentities', 'fog')
FOG_FORMS = ('disabled', 'level', 'dictionary')
# The HUD displays only a match draws (the notices are the match's joins
# and losses).
MATCH_DISPLAYS = ('mp_names', 'kill_feed', 'mp_panel', 'info_message')
# What no play reaches, with the reason: the vehicle's aiming frame is drawn
# while its rider aims, and no vehicle template names a "frame".
UNREACHABLE_DISPLAYS = {'aim_overlay': "a vehicle's aiming frame needs a \"frame\" in its template, which none names"}
# What the campaign does not show yet, by category: each is still to be
# played in some mission. The list only shrinks; the campaign shows all
# else (the vehicle's ram, the "touch" weapon, is the convoy's soldier on
# the road run over by the player's tank).
KNOWN_GAPS = {
    # The pistol is the match's: no mission reloads it.
    'animation sounds heard': ('reload_pistol',),
    # The wood's walkable floor (mtl_planks) is no level's ground.
    'steps heard': ('step_wood',),
}
HUD_DISPLAYS = (
    'aim_overlay', 'scope', 'hit_marker', 'air_strike', 'crosshair', 'damage_flash', 'blood', 'death_zone',
    'countdown', 'checkpoint', 'damage_marks', 'tank_position', 'pickup_button', 'crouch_button', 'leave_vehicle',
    'leave_special_weapon', 'fire_special_weapon', 'ally_health', 'vehicle_health', 'knife_button', 'stick',
    'fire_button', 'aim_button', 'rounds_ammo', 'charge_ammo', 'heat_ammo', 'objective_markers', 'grenade_markers',
    'throw_back_button', 'highlights', 'cutscene_bars', 'compass_arrow', 'objective_panel', 'objective_completed',
    'radio_message', 'skip_button', 'fade', 'pause_button')

# The weapon classes whose shots strike a material's impact effect, and the
# material's key of each impact level.
BULLET_CLASSES = ('pistol', 'assault', 'assault_heavy', 'sniper', 'shotgun')
IMPACT_KEYS = {'max': 'bulletimpactmax', 'high': 'bulletimpacthigh', 'medium': 'bulletimpact',
               'low': 'bulletimpactlow'}
SEGMENT = re.compile(r'^GR4: frame \d+: state (loading|continuing|restarting|levelloading|nextloading)$', re.I)
LEVEL_NAME = re.compile(r'^(?:script |level )levels/(\w+)/')
COMPLETED = re.compile(r'^script: action (\w+) completed at tick \d+$')
BEHAVIOUR = re.compile(r'^(\S+): behaviour (\w+) \((primary|secondary)\) at tick \d+$')
STATE = re.compile(r'^(\S+): state (\w+) at tick \d+')
LINK = re.compile(r'^(\S+): link (\w+) -> (\w+) at tick \d+$')
FIRST = re.compile(r'^level: first (entity|shot|pickup|boarding) (\S+) \((\w+)\) at tick (\d+)$')
# The effect a bullet that strikes a man starts (his grunt).
HIT_EFFECT = 'impact_human'
EFFECT_SOUND = re.compile(r'^effect (\w+): sound (\S+) played as \S* at tick (\d+)$')
HUD = re.compile(r'^hud: first (\w+) drawn$')
CUTSCENE = re.compile(r'^level levels/\w+/\w+\.bin: cutscene (\w+) started at frame \d+$')
CHECKPOINT = re.compile(r'^checkpoint \d+ reached at tick \d+')
VICTORY = re.compile(r'^script: GUI action victory queued at tick \d+$')


class Content:
    """The campaign's content, read from its text resources."""

    def __init__(self, source):
        self.source = source
        self.config = self.load('levels/config.bin')
        self.levels = [re.match(r'levels/(\w+)/', entry).group(1) for entry in self.flat(self.config['levels_single'])]
        self.ai = {name: self.load(path) for name, path in self.load('data/ai_table.bin').items()}
        self.templates = self.load('data/enemy_table.bin')
        self.vehicles = self.load('data/vehicle_table.bin')
        self.weapons = dict(self.load('data/weapons_shared.bin')['weapons'])
        self.weapons.update(self.load('data/weapons_table.bin')['weapons'])
        self.effects = self.load('data/effects_table.bin')
        self.materials = self.load('data/materials_table.bin')
        self.animations = {}
        folder = os.path.join(source, 'iphone', 'data', 'anim')
        for name in sorted(os.listdir(folder)):
            if name.endswith('.txt'):
                self.animations[name[:-4]] = content_text.load(os.path.join(folder, name))
        self.level = {}
        for entry in self.flat(self.config['levels_single']):
            name = re.match(r'levels/(\w+)/', entry).group(1)
            self.level[name] = self.load(entry)

    @staticmethod
    def flat(entries):
        for entry in entries:
            if isinstance(entry, list):
                yield from entry
            else:
                yield entry

    def path(self, packaged):
        return os.path.join(self.source, 'iphone', content_text.binary_to_text(packaged))

    def load(self, packaged):
        return content_text.load(self.path(packaged))

    def optional(self, level, key):
        packaged = self.level[level].get(key)
        return self.load(packaged) if packaged and os.path.exists(self.path(packaged)) else {}

    def effect_sounds(self, name):
        """The sound files an effect of the effects table plays, lower-cased."""
        effect = self.effects.get(name.lower())
        if not isinstance(effect, dict):
            return set()
        files = list(effect.get('sounds', []))
        single = effect.get('sound')
        files.append(single.get('file') if isinstance(single, dict) else single)
        return {str(f).replace('\\', '/').lower() for f in files if f}

    def animation_sounds(self):
        """The effects the animations' "sound..." actions start."""
        names = set()
        for table in self.animations.values():
            for clip in (table.get('animations') or {}).values():
                actions = clip.get('actions') if isinstance(clip, dict) else None
                for key, action in (actions or {}).items():
                    if key.startswith('sound') and isinstance(action, dict) and action.get('name'):
                        names.add(str(action['name']))
        return names

    def mission(self, level):
        return self.optional(level, 'script').get('actions', {})

    def cutscenes(self, level):
        return self.optional(level, 'cutscenes').get('cutscenes', [])

    def collision_nodes(self, level):
        files = self.level[level].get('collision', [])
        nodes = []
        for packaged in files if isinstance(files, list) else [files]:
            nodes += list(self.load(packaged).get('primitives', {}))
        return nodes


def played_logs(game, content, levels, work):
    """The logs of the campaign script's run, else of each mission script's;
    and the levels no script plays."""
    campaign = os.path.join(FIXTURES, 'campaign_touch.txt')
    scripts = [campaign] if os.path.exists(campaign) else [
        os.path.join(FIXTURES, 'mission_%s_touch.txt' % level) for level in levels
        if os.path.exists(os.path.join(FIXTURES, 'mission_%s_touch.txt' % level))]
    logs = []
    for index, script in enumerate(scripts):
        folder = os.path.join(work, 'run%d' % index)
        code, output, log = driver_checks.play(game, content, script, folder, RUN_FRAMES)
        if code != 0:
            raise SystemExit('%s: the driver ended with %d:\n%s' % (script, code, output[-2000:]))
        logs.append(log)
    return logs


def segments(logs):
    """(level name, its lines) for each level a log plays, in order."""
    out = []
    for log in logs:
        current = None
        for line in log.splitlines():
            if SEGMENT.match(line):
                current = [None, []]
                out.append(current)
                continue
            if current is None:
                continue
            if current[0] is None:
                m = LEVEL_NAME.match(line)
                if m:
                    current[0] = m.group(1)
            current[1].append(line)
    return [(level, lines) for level, lines in out if level is not None]


def links_of(behaviour, source, target):
    """The condition kinds of the links from state `source` to `target`."""
    state = behaviour.get('states', {}).get(source, {})
    links = state.get('links', [])
    kinds = set()
    for i in range(0, len(links) - 1, 2):
        if links[i] == target and isinstance(links[i + 1], dict):
            kinds |= set(links[i + 1])
    return kinds


def fog_form(value):
    if isinstance(value, dict):
        return 'dictionary'
    return str(value) if value in ('disabled', 'level') else None


def inventory(content, played):
    """{category: (what the game has, what the campaign showed)}."""
    used = {key: set() for key in ('actions', 'states', 'behaviours', 'conditions', 'follow', 'entities', 'weapons',
                                   'pickups', 'vehicles', 'cutscenes', 'hud', 'levels', 'weapons heard',
                                   'impacts heard', 'steps heard', 'animation sounds heard')}
    boarded = set()
    for level, lines in played:
        if level not in content.level:
            continue
        mission = content.mission(level)
        behaviours = {}
        cutscenes = {sequence.get('name') for sequence in content.cutscenes(level)}
        checkpoint = victory = False
        # {(effect, tick)} of the sounds started, each the effect's own.
        heard = set()
        shots = []
        for line in lines:
            m = EFFECT_SOUND.match(line)
            if m and m.group(2).lower() in content.effect_sounds(m.group(1)):
                heard.add((m.group(1).lower(), int(m.group(3))))
            m = COMPLETED.match(line)
            if m and m.group(1) in mission:
                used['actions'].add(str(mission[m.group(1)].get('type')))
            m = BEHAVIOUR.match(line)
            if m and m.group(2) in content.ai:
                behaviours.setdefault(m.group(1), []).append(content.ai[m.group(2)])
                used['behaviours'].add(m.group(2))
            m = STATE.match(line)
            if m:
                for behaviour in behaviours.get(m.group(1), []):
                    state = behaviour.get('states', {}).get(m.group(2))
                    if state is not None:
                        used['states'].add(str(state.get('type')))
                        params = state.get('params', {})
                        if state.get('type') == 'follow_path' and isinstance(params, dict):
                            used['follow'].add(str(params.get('type')))
                        break
            m = LINK.match(line)
            if m:
                for behaviour in behaviours.get(m.group(1), []):
                    used['conditions'] |= links_of(behaviour, m.group(2), m.group(3))
            m = FIRST.match(line)
            if m:
                kind, name, concerns, tick = m.groups()
                if kind == 'entity':
                    used['entities'].add(concerns)
                    if name in content.vehicles:
                        used['vehicles'].add(name)
                elif kind == 'shot':
                    used['weapons'].add(name)
                    shots.append((name, int(tick)))
                elif kind == 'pickup':
                    used['pickups'].add(name)
                elif kind == 'boarding':
                    boarded.add(name)
            m = HUD.match(line)
            if m:
                used['hud'].add(m.group(1))
            m = CUTSCENE.match(line)
            if m and m.group(1) in cutscenes:
                used['cutscenes'].add((level, m.group(1)))
            checkpoint = checkpoint or bool(CHECKPOINT.match(line))
            victory = victory or bool(VICTORY.match(line))
        if checkpoint and victory:
            used['levels'].add(level)
        for name, tick in shots:
            muzzle = str(content.weapons.get(name, {}).get('muzzle_effect', '')).lower()
            if muzzle and (muzzle, tick) in heard:
                used['weapons heard'].add(name)
        used['impacts heard'] |= {effect for effect, _ in heard}
        used['steps heard'] |= {effect for effect, _ in heard}
        used['animation sounds heard'] |= {effect for effect, _ in heard}
        # Collectibles: counted by the script, lying in the level.
        placed = {str(entity.get('template')) for entity in content.level[level].get('entities', [])}
        placed |= {re.sub(r'^(?:item|enemy)_([a-z_]*?)\d*$', r'\1', node) for node in content.collision_nodes(level)}
        completed = {m.group(1) for m in map(COMPLETED.match, lines) if m}
        for name, action in mission.items():
            if action.get('type') == 'pickup_collected' and name in completed:
                kind = next((str(v) for v in action.values() if v in ('document', 'dogtag', 'radio')), None)
                if kind and any(content.templates.get(t, {}).get('collectible') == kind for t in placed):
                    used['pickups'].add('collectible_' + kind)
        if any(node.lower().startswith('ammobox') for node in content.collision_nodes(level)):
            used['pickups'].add('ammo_box')
    if not boarded:
        used['vehicles'] = set()

    # The impact levels the single-player weapons' bullets strike with.
    impact_levels = {str(keys.get('bullet_impact', 'medium')) for name, keys in content.weapons.items()
                     if keys.get('class') in BULLET_CLASSES and not name.endswith('_mp')}
    have = {
        'actions': set(ACTION_TYPES), 'states': set(AI_STATES), 'conditions': set(AI_CONDITIONS),
        'follow': set(FOLLOW_KINDS), 'behaviours': set(content.ai), 'entities': set(ENTITY_KINDS),
        'weapons': {name for name, keys in content.weapons.items()
                    if keys.get('class') != 'explosion' and not name.endswith('_mp')},
        'vehicles': set(content.vehicles), 'hud': set(HUD_DISPLAYS) - set(UNREACHABLE_DISPLAYS),
        'levels': set(content.levels),
        'weapons heard': {name for name, keys in content.weapons.items()
                          if keys.get('muzzle_effect') and not name.endswith('_mp')},
        'impacts heard': {str(keys.get(IMPACT_KEYS[level])).lower() for keys in content.materials.values()
                          for level in impact_levels if content.effect_sounds(str(keys.get(IMPACT_KEYS[level])))}
                         | ({HIT_EFFECT} if content.effect_sounds(HIT_EFFECT) else set()),
        'steps heard': {str(keys.get('footsteps')).lower() for keys in content.materials.values()
                        if content.effect_sounds(str(keys.get('footsteps')))},
        'animation sounds heard': {name for name in content.animation_sounds() if content.effect_sounds(name)},
    }
    pickups = set()
    for name, keys in content.templates.items():
        if keys.get('type') != 'pickup_item' or 'vehicle' in keys:
            continue
        pickups.add('collectible_' + str(keys['collectible']) if 'collectible' in keys else name)
    have['pickups'] = pickups | {'ammo_box'}
    sequences = {(level, sequence.get('name')) for level in content.levels for sequence in content.cutscenes(level)}
    have['cutscenes'] = sequences
    elements = set()
    for level in content.levels:
        for sequence in content.cutscenes(level):
            elements |= {'sequence.' + key for key in sequence if key in SEQUENCE_KEYS}
            elements |= {'fog.' + fog_form(sequence['fog'])} if fog_form(sequence.get('fog')) else set()
            for shot in sequence.get('shots', []):
                if isinstance(shot, dict):
                    elements |= {'shot.' + key for key in shot if key in SHOT_KEYS}
                    elements |= {'fog.' + fog_form(shot['fog'])} if fog_form(shot.get('fog')) else set()
    have['cutscene elements'] = ({'sequence.' + key for key in SEQUENCE_KEYS} | {'shot.' + key for key in SHOT_KEYS}
                                 | {'fog.' + form for form in FOG_FORMS})
    used['cutscene elements'] = elements
    return {key: (have[key], used.get(key, set()) & have[key]) for key in have}


def main(argv):
    arguments = [a for a in argv if not a.startswith('--')]
    extra = [argv[i + 1] for i, a in enumerate(argv) if a == '--log']
    arguments = [a for a in arguments if a not in extra]
    game, content_dir, source = arguments[:3]
    content = Content(source)
    logs = []
    for path in extra:
        with open(path, errors='replace') as f:
            logs.append(f.read())
    if '--no-run' not in argv:
        with tempfile.TemporaryDirectory() as work:
            logs += played_logs(game, content_dir, content.levels, work)
    played = segments(logs)
    failures = []
    for level in content.levels:
        if not os.path.exists(os.path.join(FIXTURES, 'mission_%s_touch.txt' % level)):
            failures.append('the level %s has no touch script (fixtures/mission_%s_touch.txt)' % (level, level))
    known = []
    for category, (have, used) in sorted(inventory(content, played).items()):
        missing = sorted(str(item) for item in have - used)
        print('%s: %d of %d shown%s' % (category, len(used), len(have),
                                        (', missing: ' + ' '.join(missing)) if missing else ''))
        gaps = set(KNOWN_GAPS.get(category, ()))
        unexpected = [item for item in missing if item not in gaps]
        if unexpected:
            failures.append('%s missing: %s' % (category, ' '.join(unexpected)))
        closed = sorted(gaps - set(missing))
        if closed:
            failures.append('%s shown now, take them off KNOWN_GAPS: %s' % (category, ' '.join(closed)))
        known += ['%s: %s' % (category, item) for item in missing if item in gaps]
    for name, why in sorted(UNREACHABLE_DISPLAYS.items()):
        print('hud: %s left out: %s' % (name, why))
    if known:
        print('KNOWN GAPS (%d), not yet shown by any mission:' % len(known))
        for gap in known:
            print('KNOWN GAP: ' + gap)
    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
