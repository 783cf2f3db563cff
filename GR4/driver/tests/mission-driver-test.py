#!/usr/bin/env python3
"""The arena's whole mission through the driver, headless, seed 57, frame
clock, played twice from empty write folders with debug orders
(fixtures/demo_mission.txt) and twice by touches alone
(fixtures/mission_arena_touch.txt).

Each run: every action of the packaged mission script completes once, none
before the actions its conditions name; the victory is queued once, at the
tick "mission_won" completes. The spawn behind wall_a makes soldiers _00 and
_01 at its area's centre, after "soldier_down" and before "kill_two"; both
fall to the player's shots, one ordered shot each in the first script (the
placed soldier's death is an order there, which the kill count leaves out)
and tapped shots in the second, which gives no order at all and kills the
placed soldier too; the spawn ends with "kill_two". The rifle fires
through the arms' fire clip: by touch each of the three soldiers dies two
ticks after the player's arms start "fp_fire" (the tap's tick sends the
"shoot" tag, the clip's first frame fires the next tick, the hit kills on
the one after). Both voice
lines play: the intro at the first tick, the all-clear one the tick after
"kill_two". The countdown runs at least its 3 s (90 ticks) from the exit.
The objectives "obj_kill" (the two soldiers) and "obj_exit" (the exit)
complete once each, the first at "kill_two"'s tick, the second after it;
checkpoint 2 is reached once, at "kills_done"'s tick, after the kills and
before the exit. "settings.dat" (decompiled by vdl-rescc) holds the kills
(two, or three by touch), the soldier marked down and checkpoint 2 as the
one to resume from.

Whatever the ticks: the victory opens the Victory state, "settings.dat"
records level 0 as played ("max_level_played"), and the news module holds
the mission's start as a new game (30025), its end as won (30030 "Won
Game") and its length in seconds (30031), each with the level's name. The
module keeps the events it has not yet moved into its SQLite store
("*trackingdb.sqlite", read with sqlite3) in its saved buffer
("ovratracking"); both are read. Beyond those three: 30031's seconds are
the level's elapsed ticks, logged at its end, over 30, and the weapons'
rows (1049) hold the rifle alone, the only weapon fired, with its shots
(the two ordered ones alone in the first script; by touch at least one a
kill), and never the barrel's charge ("barrel_blast"), which is no shot of
the player's.

The mission's achievement action (the script-only "Good_Bron_Camp")
completes in mission_won's tick, before it; "settings.dat" holds the 52
achievement flags with that one set. Beside the state lines the driver
logs "frame N: level loaded arena" once, before any objective, each
objective completed (the same ones the tick lines name) and each checkpoint
reached, obj_kill, checkpoint 2 and obj_exit in that order.

Both runs of a script complete the same actions at the same ticks and log
the same state, level, objective and checkpoint lines at the same frames,
though the second runs more frames than the first: nothing but the script
moves the game, so how long the run goes on past its last line changes
nothing before it.

A third script (fixtures/demo_mission_death.txt), played twice, dies after
checkpoint 2: the GameOver pop-up's Retry restarts the level from it, past
the intro; the restore replays the script up to kills_done in its first
tick, no soldier spawns or dies again, obj_kill does not complete again,
and the mission is still won. "settings.dat" holds the two kills once, the
one death, checkpoint 2 and the achievement.

Usage: mission-driver-test.py GAME RESCC CONTENT_DIR
"""
import glob
import json
import os
import re
import sqlite3
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'demo_mission.txt')
TOUCH_SCRIPT = os.path.join(FIXTURES, 'mission_arena_touch.txt')
FRAMES = 1224
# The frames of each script's two runs.
RUN_FRAMES = (FRAMES, 3000)
TOUCH_RUN_FRAMES = (3000, 10800)
COMPLETED = re.compile(r'^script: action (\w+) completed at tick (\d+)$', re.M)
VOICE = re.compile(r'^script: voice line (\S+) played at tick (\d+)$', re.M)
VICTORY = re.compile(r'^script: GUI action victory queued at tick (\d+)$', re.M)
SPAWNED = re.compile(r'^spawn spawn_stage1: (spawn_stage1_behind_wall_a_soldier_\d+) at tick (\d+)$', re.M)
PLACED = re.compile(r'^(spawn_stage1_behind_wall_a_soldier_\d+): state idle at tick \d+, at \(([-0-9.]+), ([-0-9.]+)\)$',
                    re.M)
ORDER = re.compile(r'^order .*$', re.M)
FIRE_CLIP = re.compile(r'^animation player: fp_fire at tick (\d+)$', re.M)
CORPSE = re.compile(r'^(\S+): state corpse at tick (\d+)', re.M)
# The tap's tick, the shot's tick (the clip's first frame), the death's.
CLIP_TO_DEATH_TICKS = 2
FIRED = re.compile(r'^order player: fire at (\S+) (hit|missed) at tick (\d+)$', re.M)
OBJECTIVE = re.compile(r'^objective (\w+) completed at tick (\d+)$', re.M)
CHECKPOINT = re.compile(r'^checkpoint (\d+) reached at tick (\d+)', re.M)
DEAD = re.compile(r'^(spawn_stage1_behind_wall_a_soldier_\d+): state corpse at tick (\d+)', re.M)
SOLDIERS = ['spawn_stage1_behind_wall_a_soldier_00', 'spawn_stage1_behind_wall_a_soldier_01']
AREA_CENTRE = (-3.0, -4.0)
# Each action with the actions it waits for, as the mission script says.
AFTER = {
    'start': [], 'intro': [], 'mission_begun': [], 'radio_intro': [], 'lock_swap': [], 'reach_gate': [],
    'gate_reached': ['reach_gate'], 'kill_soldier': [], 'soldier_down': ['kill_soldier'],
    'spawn_stage1': ['soldier_down'], 'kill_two': ['soldier_down'], 'kills_done': ['kill_two'],
    'radio_clear': ['kill_two'],
    'give_launcher': ['kill_two'], 'unlock_swap': ['kill_two'], 'highlight_swap': ['kill_two'],
    'reach_exit': ['kill_two'], 'exit_countdown': ['reach_exit'],
    'mission_achievement': ['exit_countdown', 'radio_clear'], 'mission_won': ['exit_countdown', 'radio_clear'],
}
# The driver's lines beside its state lines, with their frames.
GAME_LINE = re.compile(r'^GR4: frame (\d+): (state \w+|level loaded \w+|objective \w+ completed|checkpoint \d+ reached)$',
                       re.M)
# The script's achievement: SP_GoodMemory, number 0 of the 52.
ACHIEVEMENT = 0
ACHIEVEMENTS = 52
COUNTDOWN_TICKS = 90
VICTORY_STATE = re.compile(r'^GR4: frame \d+: state victory$', re.M | re.I)
LEVEL = 'arena'
SETTINGS = {'arena_soldier_down': 1.0, 'arena_mission_begun': 1.0, 'checkpoint': 2.0}
# Each script with its kills: the ordered life of 0 is not the player's kill.
SCRIPTS = ((SCRIPT, 2.0, True, RUN_FRAMES), (TOUCH_SCRIPT, 3.0, False, TOUCH_RUN_FRAMES))
DEATH_SCRIPT = os.path.join(FIXTURES, 'demo_mission_death.txt')
DEATH_RUN_FRAMES = (1200, 3000)
RESTORED = re.compile(r'^checkpoint (\d+) restored: ', re.M)
# The actions up to checkpoint 2's, in the script's order: what a restore
# of checkpoint 2 replays.
REPLAYED = ['start', 'mission_begun', 'radio_intro', 'lock_swap', 'intro', 'reach_gate', 'gate_reached',
            'kill_soldier', 'soldier_down', 'spawn_stage1', 'kill_two', 'kills_done']


def run_failures(log, ordered):
    """The checks of one run's log, played with debug orders or without;
    (failures, completions as (name, tick))."""
    failures = []
    completions = [(m.group(1), int(m.group(2))) for m in COMPLETED.finditer(log)]
    ticks = dict(completions)
    names = [name for name, _ in completions]
    if sorted(names) != sorted(AFTER):
        failures.append('the actions completed were %s, expected each of %s once' % (names, sorted(AFTER)))
        return failures, completions
    for name, waits in AFTER.items():
        early = [w for w in waits if names.index(w) > names.index(name)]
        if early:
            failures.append('%s completed before %s, which it waits for' % (name, early))
    if ticks['mission_achievement'] != ticks['mission_won'] or \
            names.index('mission_achievement') > names.index('mission_won'):
        failures.append('the achievement completed at tick %d, expected in mission_won\'s tick %d before it' %
                        (ticks['mission_achievement'], ticks['mission_won']))
    victories = [int(t) for t in VICTORY.findall(log)]
    if victories != [ticks['mission_won']]:
        failures.append('the victory was queued at ticks %s, expected once at mission_won\'s tick %d' %
                        (victories, ticks['mission_won']))
    spawned = [(m.group(1), int(m.group(2))) for m in SPAWNED.finditer(log)]
    if [s for s, _ in spawned] != SOLDIERS:
        failures.append('the spawn made %s, expected %s' % (spawned, SOLDIERS))
    elif not all(ticks['soldier_down'] <= t < ticks['kill_two'] for _, t in spawned):
        failures.append('the soldiers spawned at %s, not between soldier_down (%d) and kill_two (%d)' %
                        (spawned, ticks['soldier_down'], ticks['kill_two']))
    placed = {m.group(1): (float(m.group(2)), float(m.group(3))) for m in PLACED.finditer(log)}
    for soldier in SOLDIERS:
        at = placed.get(soldier)
        if at is None or max(abs(at[0] - AREA_CENTRE[0]), abs(at[1] - AREA_CENTRE[1])) > 0.01:
            failures.append('%s stood first at %s, expected the spawn area\'s centre %s' % (soldier, at, AREA_CENTRE))
    fired = [(m.group(1), m.group(2)) for m in FIRED.finditer(log)]
    if ordered and fired != [(s, 'hit') for s in SOLDIERS]:
        failures.append('the player\'s shots were %s, expected one hit on each soldier' % fired)
    orders = ORDER.findall(log)
    if not ordered and orders:
        failures.append('the touch run gave debug orders: %s' % orders)
    if not ordered:
        clips = {int(t) for t in FIRE_CLIP.findall(log)}
        deaths = [(name, int(t)) for name, t in CORPSE.findall(log)]
        unfired = [(name, t) for name, t in deaths if t - CLIP_TO_DEATH_TICKS not in clips]
        if len(deaths) != 3 or unfired:
            failures.append('the soldiers died at %s, expected three each %d ticks after the arms\' fire clip '
                            'started (at %s)' % (deaths, CLIP_TO_DEATH_TICKS, sorted(clips)))
    dead = [m.group(1) for m in DEAD.finditer(log)]
    if dead != SOLDIERS:
        failures.append('the soldiers that died were %s, expected %s' % (dead, SOLDIERS))
    if ticks['spawn_stage1'] != ticks['kill_two']:
        failures.append('the spawn ended at tick %d, kill_two completed at %d' %
                        (ticks['spawn_stage1'], ticks['kill_two']))
    voices = [(m.group(1), int(m.group(2))) for m in VOICE.finditer(log)]
    expected = [('sounds_ally/radio_intro.wav', 1), ('sounds_ally/radio_clear.wav', ticks['kill_two'] + 1)]
    if voices != expected:
        failures.append('the voice lines played were %s, expected %s' % (voices, expected))
    objectives = [(m.group(1), int(m.group(2))) for m in OBJECTIVE.finditer(log)]
    kill = [t for name, t in objectives if name == 'obj_kill']
    exit_ = [t for name, t in objectives if name == 'obj_exit']
    if kill != [ticks['kill_two']] or len(exit_) != 1 or exit_[0] <= kill[0]:
        failures.append('the objectives completed were %s, expected obj_kill once at kill_two\'s tick %d and '
                        'obj_exit once after it' % (objectives, ticks['kill_two']))
    second = [int(m.group(2)) for m in CHECKPOINT.finditer(log) if m.group(1) == '2']
    if second != [ticks['kills_done']] or not (kill and exit_ and kill[0] <= second[0] < exit_[0]):
        failures.append('checkpoint 2 was reached at ticks %s, expected once at kills_done\'s tick %d, between '
                        'obj_kill and obj_exit' % (second, ticks['kills_done']))
    if ticks['exit_countdown'] - ticks['reach_exit'] < COUNTDOWN_TICKS:
        failures.append('the countdown ran %d ticks, expected at least %d' %
                        (ticks['exit_countdown'] - ticks['reach_exit'], COUNTDOWN_TICKS))
    return failures, completions


def game_lines(log):
    """The driver's state, level, objective and checkpoint lines as (frame,
    text)."""
    return [(int(m.group(1)), m.group(2)) for m in GAME_LINE.finditer(log)]


def game_line_failures(log):
    """The level is loaded once, before any objective; each objective the
    game stamps with its tick has its frame line, in the same order; the
    mission's path gives obj_kill, checkpoint 2 and obj_exit once each, in
    that order, and frames never go back."""
    failures = []
    lines = game_lines(log)
    texts = [text for _, text in lines]
    frames = [frame for frame, _ in lines]
    if frames != sorted(frames):
        failures.append('the frames of the game lines go back: %s' % lines)
    loaded = [i for i, text in enumerate(texts) if text == 'level loaded %s' % LEVEL]
    if len(loaded) != 1 or any(t.startswith('objective') for t in texts[:loaded[0]]):
        failures.append('the game lines %s do not load %s once before its objectives' % (lines, LEVEL))
    stamped = ['objective %s completed' % m.group(1) for m in OBJECTIVE.finditer(log)]
    if [t for t in texts if t.startswith('objective')] != stamped:
        failures.append('the objective frame lines %s are not the completions %s' % (lines, stamped))
    path = [t for t in texts if t in ('objective obj_kill completed', 'checkpoint 2 reached',
                                      'objective obj_exit completed')]
    if path != ['objective obj_kill completed', 'checkpoint 2 reached', 'objective obj_exit completed']:
        failures.append('the game lines %s do not give obj_kill, checkpoint 2 and obj_exit once each in order' %
                        lines)
    return failures


def achievement_failures(rescc, work):
    """settings.dat's achievement flags: 52, the script's one unlocked."""
    text, output = driver_checks.decompile_settings(rescc, work)
    found = re.search(r'\.achievement\s*\{\s*\.achievements\s*\[([^\]]*)\]', text)
    flags = [int(float(v)) for v in found.group(1).split()] if found else []
    if len(flags) != ACHIEVEMENTS or flags[ACHIEVEMENT] != 1:
        return ['settings.dat does not hold the %d achievement flags with number %d unlocked: %s%s' %
                (ACHIEVEMENTS, ACHIEVEMENT, output, text)]
    return []


def death_run_failures(log):
    """The run that dies after checkpoint 2: the GameOver pop-up's Retry
    restarts the level, which restores checkpoint 2 once, without the intro;
    the restore replays the script up to kills_done in its first tick; no
    soldier spawns or dies again and obj_kill does not complete again; the
    exit, the countdown and the victory follow."""
    failures = []
    states = driver_checks.logged_states(log)
    over = states.index('gameover') if 'gameover' in states else -1
    if over < 0 or states[over:over + 3] != ['gameover', 'restarting', 'ingame'] or states[-1:] != ['victory'] or \
            'cutscenepaused' in states[over:]:
        failures.append('the states were %s, expected GameOver, Restarting and InGame without the intro, then '
                        'Victory' % states)
    restored = [(m.group(1), m.start()) for m in RESTORED.finditer(log)]
    if len(restored) != 1 or restored[0][0] != '2':
        return failures + ['the run restored %s, expected checkpoint 2 once' % [c for c, _ in restored]]
    before, after = log[:restored[0][1]], log[restored[0][1]:]
    replay = [(m.group(1), int(m.group(2))) for m in COMPLETED.finditer(after)]
    first = [name for name, tick in replay if tick == 1]
    if [name for name in first if name in REPLAYED] != REPLAYED:
        failures.append('the restore replayed %s in its first tick, expected %s' % (first, REPLAYED))
    later = [name for name, tick in replay if tick > 1]
    if not {'reach_exit', 'exit_countdown', 'mission_won'} <= set(later):
        failures.append('after the restore the script completed %s, expected the exit, the countdown and '
                        'mission_won' % later)
    again = SPAWNED.findall(after) + DEAD.findall(after)
    if again:
        failures.append('soldiers spawned or died again after the restore: %s' % again)
    objectives = [m.group(1) for m in OBJECTIVE.finditer(before)], [m.group(1) for m in OBJECTIVE.finditer(after)]
    if objectives[0].count('obj_kill') != 1 or objectives[1] != ['obj_exit']:
        failures.append('the objectives completed were %s before the restore and %s after it, expected obj_kill '
                        'before and obj_exit alone after' % objectives)
    if len(VICTORY.findall(after)) != 1 or VICTORY.findall(before):
        failures.append('the victory was not queued once, after the restore')
    return failures


def news_events(work):
    """The news module's events as (type, value 1, value 2): its SQLite
    store's rows, then its saved buffer's."""
    events = []
    for store in sorted(glob.glob(os.path.join(work, '*trackingdb.sqlite'))):
        connection = sqlite3.connect(store)
        try:
            events += [(int(t), v1, v2) for t, v1, v2 in connection.execute(
                'select eventType, eventValue01, eventValue02 from trackingdb order by session, step')]
        finally:
            connection.close()
    saved = os.path.join(work, 'ovratracking')
    if os.path.exists(saved):
        with open(saved) as f:
            users = json.load(f)
        for user in users if isinstance(users, list) else [users]:
            for record in (user.get('trackingData') or {}).values():
                events.append((int(record['eventType']), record.get('eventValue01'), record.get('eventValue02')))
    return events


LEVEL_TICKS = re.compile(r'^level levels/arena/arena\.bin: (\d+) ticks', re.M)
TICKS_PER_SECOND = 30


def report_failures(log, work, shots, kills):
    """The end report beyond its first events: 30031 gives the level's
    elapsed ticks (logged at its end) in whole seconds, and the weapons'
    rows (1049) count the rifle's shots: with debug orders (`shots` given)
    the rifle alone is fired, by those orders, and the launcher, given but
    never fired, and the pistol send nothing; by touches the rifle fires at
    least once a kill. The barrel's charge is never the player's shot."""
    failures = []
    events = news_events(work)
    ended = [int(t) for t in LEVEL_TICKS.findall(log)]
    seconds = [v2 for t, _, v2 in events if t == 30031]
    if len(ended) != 1 or seconds != [str(ended[0] // TICKS_PER_SECOND)]:
        failures.append('30031 gave %s s, expected the level\'s %s ticks in whole seconds' % (seconds, ended))
    weapons = [(v1, v2) for t, v1, v2 in events if t == 1049]
    rifle = [int(v2) for v1, v2 in weapons if v1 == 'rifle' and (v2 or '').isdigit()]
    if shots is not None and weapons != [('rifle', str(shots))]:
        failures.append('the weapon rows were %s, expected the rifle alone with %d shots' % (weapons, shots))
    elif len(rifle) != 1 or rifle[0] < kills:
        failures.append('the weapon rows were %s, expected the rifle with at least %d shots' % (weapons, kills))
    if any(name == 'barrel_blast' for name, _ in weapons):
        failures.append('the weapon rows %s count the barrel\'s charge as the player\'s shot' % weapons)
    return failures


def victory_failures(log, work):
    """The checks of the victory that hold whatever the run's ticks."""
    failures = []
    queued = VICTORY.search(log)
    entered = VICTORY_STATE.search(log)
    if not entered or (queued and entered.start() < queued.start()):
        failures.append('the log shows no "state Victory" after the victory was queued')
    events = news_events(work)
    found = {t: (v1, v2) for t, v1, v2 in events}
    if found.get(30025, (None,))[0] != LEVEL:
        failures.append('no new-game start 30025 for %s among the news events %s' % (LEVEL, events))
    if found.get(30030) != (LEVEL, 'Won Game'):
        failures.append('no 30030 "Won Game" for %s among the news events %s' % (LEVEL, events))
    if found.get(30031, (None, ''))[0] != LEVEL or not (found.get(30031, (None, ''))[1] or '').isdigit():
        failures.append('no 30031 with %s\'s seconds among the news events %s' % (LEVEL, events))
    return failures


def win_record_failures(rescc, work, log):
    """The win as the Stats, Scores and Levels screens read it: the arena
    played once ("stat_level_arena" 1) and won in its elapsed ticks at the
    victory ("stat_level_time_arena": over 0, at most the ticks the level
    logged at its end)."""
    text, output = driver_checks.decompile_settings(rescc, work)
    failures = driver_checks.settings_failures(rescc, work, {'stat_level_arena': 1.0}, (text, output))
    won = re.search(r'\.stat_level_time_arena (-?[0-9.]+)\s', text)
    ended = re.findall(r'level levels/arena/arena\.bin: (\d+) ticks', log)
    if not won or not ended or not 0 < float(won.group(1)) <= int(ended[-1]):
        failures.append('settings.dat does not hold the win time "stat_level_time_arena" (%s; the level ended '
                        'after %s ticks)' % (won.group(1) if won else 'missing', ended[-1] if ended else '?'))
    return failures


def main(game, rescc, content):
    failures, logs = [], []
    for script, kills, ordered, frames in SCRIPTS:
        name = os.path.basename(script)
        runs = []
        for run in (1, 2):
            with tempfile.TemporaryDirectory() as work:
                code, output, log = driver_checks.play(game, content, script, work, frames[run - 1])
                found = ['exited with %d: %s' % (code, output)] if code != 0 else []
                more, completions = run_failures(log, ordered)
                found += more
                found += driver_checks.settings_failures(rescc, work, dict(SETTINGS, stat_sp_total_kills=kills))
                found += victory_failures(log, work)
                found += report_failures(log, work, len(FIRED.findall(log)) if ordered else None, int(kills))
                found += game_line_failures(log)
                found += achievement_failures(rescc, work)
                found += driver_checks.settings_failures(rescc, work, {'max_level_played': 0.0})
                found += win_record_failures(rescc, work, log)
                failures += ['%s run %d: %s' % (name, run, failure) for failure in found]
            runs.append((completions, game_lines(log)))
            logs.append(log)
        if runs[0] != runs[1]:
            failures.append('the runs of %s for %d and %d frames completed %s and %s' %
                            (name, frames[0], frames[1], runs[0], runs[1]))
        if not failures:
            print('%s:\n%s' % (name, '\n'.join('%s at tick %d' % completion for completion in runs[0][0])))
            print('\n'.join('frame %d: %s' % line for line in runs[0][1]))
    runs = []
    for run in (1, 2):
        with tempfile.TemporaryDirectory() as work:
            code, output, log = driver_checks.play(game, content, DEATH_SCRIPT, work, DEATH_RUN_FRAMES[run - 1])
            found = ['exited with %d: %s' % (code, output)] if code != 0 else []
            found += death_run_failures(log)
            # The two kills once, the one death; the checkpoint kept.
            found += driver_checks.settings_failures(
                rescc, work, {'stat_sp_total_kills': 2.0, 'stat_sp_kills': 2.0, 'stat_sp_deaths': 1.0,
                              'checkpoint': 2.0, 'max_level_played': 0.0})
            found += achievement_failures(rescc, work)
            failures += ['%s run %d: %s' % (os.path.basename(DEATH_SCRIPT), run, failure) for failure in found]
            runs.append(([(m.group(1), int(m.group(2))) for m in COMPLETED.finditer(log)], game_lines(log),
                         driver_checks.logged_states(log)))
            logs.append(log)
    if runs[0] != runs[1]:
        failures.append('the runs of %s differ: %s and %s' % (os.path.basename(DEATH_SCRIPT), runs[0], runs[1]))
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
