#!/usr/bin/env python3
"""The arena's soldier through the driver, headless: fixtures/campaign_start.txt
starts the campaign and the driver runs FRAMES frames. The log names the
soldier's AI states as it enters them: "enemy_soldier1: state idle", then
"follow_path", then "shoot", the last within 20 s of game time (600 ticks);
each state after the first is reached by a logged link from the one before,
"enemy_soldier1: link idle -> follow_path at tick N", on the state's tick.
Two runs with the same --seed give the same trace (the state lines with their
ticks and places, and the level's tick count); another seed draws another idle
time, so the trace differs. Left alone, the soldier idles for the grunt's
"time" [ 2. 0.5 ], 2 +/- 0.5 s: from the tick it enters idle to the tick of
the link out of it, both counted, 45 to 75 ticks, with either seed.

fixtures/arena_fight.txt has the player fire once while the soldier idles:
the soldier logs "enemy_soldier1: heard player_shoot at tick N" and takes the
link idle -> follow_path on that tick, long before its idle time is up; it
runs into its cover and shoots, its hits lowering the player's life in the
log's "player at second" lines while it shoots; with its magazine empty it
takes the link shoot -> reload and then reload -> shoot. Every state it
enters is reached by the link logged before it, and two runs with the same
seed log the same fight.

The radio chatter in the same run: the level accepts no call-out in its
first 120 ticks, so the player fires twice more after them, by debug
orders, at the rifle pick-up: his rifle ("order player: fire at ..."), then,
after "order player: weapon sniper_rifle at tick W", the sniper rifle. The
soldier logs hearing each shot ("heard player_shoot at tick N", also while
alerted); the rifle's shot is called out by nothing, and the one
"enemy_soldier1: says ChatterFX_SniperAlert at tick T" of the run comes
one tick after the sniper's shot is heard (the chatter starts a tick's
requests at the next tick's update).

Usage: ai-driver-test.py GAME CONTENT_DIR
"""
import os
import re
import subprocess
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'campaign_start.txt')
FIGHT_SCRIPT = os.path.join(FIXTURES, 'arena_fight.txt')
FRAMES = 1524
FIGHT_FRAMES = 1200
# The idle lasts 1.5 to 2.5 s (45 to 75 ticks); the shot is heard well before.
HEARD_BEFORE = 45
IDLE_TICKS = (45, 75)
STATES = ['idle', 'follow_path', 'shoot']
SEED, OTHER_SEED = 57, 58
STATE_LINE = re.compile(r'^enemy_soldier1: state (\w+) at tick (\d+), at \(.*\)$', re.M)
LINK_LINE = re.compile(r'^enemy_soldier1: link (\w+) -> (\w+) at tick (\d+)$', re.M)
HEARD_LINE = re.compile(r'^enemy_soldier1: heard (\w+) at tick (\d+)$', re.M)
SAYS_LINE = re.compile(r'^enemy_soldier1: says (\w+) at tick (\d+)$', re.M)
WEAPON_LINE = re.compile(r'^order player: weapon sniper_rifle at tick (\d+)$', re.M)
# No call-out is accepted before this tick of the level.
CHATTER_START = 120
# The soldier's own lines, the player's and the orders', in log order.
FIGHT_LINE = re.compile(r'^(?:enemy_soldier1: (?:state|link|heard|says) .*|order player: .*'
                        r'|player at second \d+: .* life (\d+) .*)$', re.M)
TICKS_LINE = re.compile(r'^level levels/arena/arena\.bin: \d+ ticks, .*$', re.M)


def run(game, content, seed):
    """The trace of one run: the soldier's state lines and the level's end line."""
    with tempfile.TemporaryDirectory() as work:
        done = subprocess.run([game, '--frames', str(FRAMES), '--content', content, '--write', work,
                               '--input', SCRIPT, '--seed', str(seed)],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)
        with open(os.path.join(work, 'vdl_log.txt'), errors='replace') as f:
            log = f.read()
    if done.returncode != 0:
        print(done.stdout.decode(errors='replace'))
        raise SystemExit('FAIL: vdl-game exited with %d' % done.returncode)
    trace = [m.group(0) for m in STATE_LINE.finditer(log)] + TICKS_LINE.findall(log)
    return log, trace


def fight(game, content):
    """The fight run's log and its soldier and player lines."""
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, FIGHT_SCRIPT, work, FIGHT_FRAMES, SEED)
    if code != 0:
        print(output)
        raise SystemExit('FAIL: vdl-game exited with %d on the fight' % code)
    return log, [m.group(0) for m in FIGHT_LINE.finditer(log)]


def fight_failures(log, lines):
    """What the fight run got wrong: hearing, links, hits and the reload."""
    failures = []
    heard = [(m.group(1), int(m.group(2))) for m in HEARD_LINE.finditer(log)]
    links = [(m.group(1), m.group(2), int(m.group(3))) for m in LINK_LINE.finditer(log)]
    entered = [(m.group(1), int(m.group(2))) for m in STATE_LINE.finditer(log)]
    if not heard or heard[0][0] != 'player_shoot' or heard[0][1] > HEARD_BEFORE:
        failures.append('the soldier heard %s, expected the player\'s shot before tick %d' % (heard, HEARD_BEFORE))
    elif not links or links[0] != ('idle', 'follow_path', heard[0][1]):
        failures.append('the first link is %s, expected idle -> follow_path on the hearing tick %d'
                        % (links[:1], heard[0][1]))
    wanted = [('idle', 'follow_path'), ('follow_path', 'shoot'), ('shoot', 'reload'), ('reload', 'shoot')]
    if [link[:2] for link in links[:len(wanted)]] != wanted:
        failures.append('the links taken are %s, expected %s first' % (links, wanted))
    expected_links = [(entered[i - 1][0], entered[i][0], entered[i][1]) for i in range(1, len(entered))]
    if links != expected_links:
        failures.append('the links logged are %s, the states entered %s' % (links, entered))
    # The player's life while the soldier is in its first shoot state,
    # against the life before it.
    shoot_at = next((i for i, line in enumerate(lines) if line.startswith('enemy_soldier1: state shoot')), None)
    reload_at = next((i for i, line in enumerate(lines) if line.startswith('enemy_soldier1: state reload')), None)
    lives = [(i, int(m.group(1))) for i, m in enumerate(FIGHT_LINE.finditer(log)) if m.group(1) is not None]
    before = [life for i, life in lives if shoot_at is not None and i < shoot_at]
    during = [life for i, life in lives if shoot_at is not None and reload_at is not None and shoot_at < i < reload_at]
    if not during or min(during) >= (before[-1] if before else 100):
        failures.append('the player\'s life before the shooting %s and during it %s: no hit landed'
                        % (before, during))
    elif min(during) <= 0:
        failures.append('the player died in the first engagement (life %s)' % during)
    return failures + chatter_failures(log, heard)


def chatter_failures(log, heard):
    """What the fight run's radio got wrong: the rifle's shot heard after the
    chatter's first 120 ticks is not called out, the sniper's is, once."""
    armed = [int(m.group(1)) for m in WEAPON_LINE.finditer(log)]
    if len(armed) != 1:
        return ['the player took the sniper rifle %d times, expected once' % len(armed)]
    rifle = [tick for sound, tick in heard if sound == 'player_shoot' and CHATTER_START < tick <= armed[0]]
    sniper = [tick for sound, tick in heard if sound == 'player_shoot' and tick > armed[0]]
    alerts = [int(m.group(2)) for m in SAYS_LINE.finditer(log) if m.group(1) == 'ChatterFX_SniperAlert']
    failures = []
    if not rifle:
        failures.append('the soldier heard no rifle shot between tick %d and the sniper rifle (tick %d): %s'
                        % (CHATTER_START, armed[0], heard))
    if not sniper:
        failures.append('the soldier heard no shot of the sniper rifle (taken at tick %d): %s' % (armed[0], heard))
    elif alerts != [sniper[0] + 1]:
        failures.append('ChatterFX_SniperAlert said at ticks %s, expected only at %d, the tick after the sniper\'s '
                        'shot was heard (the rifle\'s at %s)' % (alerts, sniper[0] + 1, rifle))
    return failures


def idle_failures(log, seed):
    """What the undisturbed idle of one run got wrong: its length."""
    entered = [(m.group(1), int(m.group(2))) for m in STATE_LINE.finditer(log)]
    links = [(m.group(1), m.group(2), int(m.group(3))) for m in LINK_LINE.finditer(log)]
    if not entered or entered[0][0] != 'idle' or not links or links[0][0] != 'idle':
        return ['seed %d: no idle and link out of it in %s, %s' % (seed, entered[:1], links[:1])]
    ticks = links[0][2] - entered[0][1] + 1
    if not IDLE_TICKS[0] <= ticks <= IDLE_TICKS[1]:
        return ['seed %d: the soldier idled %d ticks, expected %d to %d' % ((seed, ticks) + IDLE_TICKS)]
    return []


def main(game, content):
    failures = []
    fight_log, fight_lines = fight(game, content)
    failures += fight_failures(fight_log, fight_lines)
    _, fight_again = fight(game, content)
    if fight_again != fight_lines:
        failures.append('two fights with seed %d differ:\n  %s\n  %s' % (SEED, fight_lines, fight_again))
    log, first = run(game, content, SEED)
    entered = [(m.group(1), int(m.group(2))) for m in STATE_LINE.finditer(log)]
    names = [name for name, _ in entered]
    if names[:len(STATES)] != STATES:
        failures.append('the soldier entered %s, expected %s first' % (names, STATES))
    else:
        shoot_tick = entered[STATES.index('shoot')][1]
        if shoot_tick > 20 * 30:
            failures.append('the soldier began to shoot at tick %d, after 20 s of game time' % shoot_tick)
    links = [(m.group(1), m.group(2), int(m.group(3))) for m in LINK_LINE.finditer(log)]
    expected_links = [(entered[i - 1][0], entered[i][0], entered[i][1]) for i in range(1, len(entered))]
    if links != expected_links:
        failures.append('the links logged are %s, expected %s' % (links, expected_links))
    _, second = run(game, content, SEED)
    if second != first:
        failures.append('two runs with seed %d differ:\n  %s\n  %s' % (SEED, first, second))
    failures += idle_failures(log, SEED)
    other_log, other = run(game, content, OTHER_SEED)
    failures += idle_failures(other_log, OTHER_SEED)
    if other == first:
        failures.append('seed %d gives the trace of seed %d: the seed is not used' % (OTHER_SEED, SEED))
    if not failures:
        print('\n'.join(first + fight_lines))
    return driver_checks.report(failures, log + fight_log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
