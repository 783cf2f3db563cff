#!/usr/bin/env python3
"""The arena's soldier through the driver, headless: fixtures/campaign_start.txt
starts the campaign and the driver runs FRAMES frames. The log names the
soldier's AI states as it enters them: "enemy_soldier1: state idle", then
"follow_path", then "shoot", the last within 20 s of game time (600 ticks);
each state after the first is reached by a logged link from the one before,
"enemy_soldier1: link idle -> follow_path at tick N", on the state's tick.
Two runs with the same --seed give the same trace (the state lines with their
ticks and places, and the level's tick count); another seed draws another idle
time, so the trace differs.

Usage: ai-driver-test.py GAME CONTENT_DIR
"""
import os
import re
import subprocess
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, 'fixtures', 'campaign_start.txt')
FRAMES = 1524
STATES = ['idle', 'follow_path', 'shoot']
SEED, OTHER_SEED = 57, 58
STATE_LINE = re.compile(r'^enemy_soldier1: state (\w+) at tick (\d+), at \(.*\)$', re.M)
LINK_LINE = re.compile(r'^enemy_soldier1: link (\w+) -> (\w+) at tick (\d+)$', re.M)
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


def main(game, content):
    failures = []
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
    _, other = run(game, content, OTHER_SEED)
    if other == first:
        failures.append('seed %d gives the trace of seed %d: the seed is not used' % (OTHER_SEED, SEED))
    if not failures:
        print('\n'.join(first))
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
