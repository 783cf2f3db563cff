#!/usr/bin/env python3
"""The arena lost and retried within one start replays its first play,
through the driver, headless, package, frame clock, seed 57, by touches
alone (fixtures/retry_replay_arena.txt): the player is shot dead at his
start, the GameOver pop-up's Retry restarts the level at its start, and he
is shot dead again. From the level's "loaded" line to its GameOver each
play logs the same lines, in the same order, at the same ticks (the AI's
states and links, the animations, the hits and their sources, the effects
and the sounds they chose, the player's place each second); only the
frame numbers of the driver's own state lines differ. The level's logic
draws from its own generator, seeded from the run's seed at each start,
so what the first play drew does not move the second. No debug order is
given.

Usage: retry-replay-test.py GAME CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, 'fixtures', 'retry_replay_arena.txt')
FRAMES = 6000
LOADED = re.compile(r'^level \S+: loaded in \d+ frames')
FRAME = re.compile(r'^GR4: frame \d+: ')


def plays(log):
    """Each play's lines from the level's "loaded" line to its GameOver state,
    the driver's frame numbers left out."""
    found, current = [], None
    for line in driver_checks.replayed_lines(log):
        if LOADED.match(line):
            current = []
        if current is None:
            continue
        current.append(FRAME.sub('GR4: frame _: ', line))
        if line.endswith(': state gameover'):
            found.append(current)
            current = None
    return found


def first_difference(first, second):
    for at, (a, b) in enumerate(zip(first, second)):
        if a != b:
            return 'line %d of the play:\n  first:  %s\n  second: %s' % (at + 1, a, b)
    if len(first) != len(second):
        return 'the first play logs %d lines, the second %d' % (len(first), len(second))
    return None


def main(game, content):
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    orders = [line for line in open(SCRIPT) if line.split()[1:2] == ['entity']]
    if orders:
        failures.append('the script gives debug orders: %s' % orders)
    failures += driver_checks.retry_failures(log)
    found = plays(log)
    if len(found) != 2:
        return driver_checks.report(failures + ['%d plays ended in a game over, expected 2' % len(found)], log)
    first, second = found
    hits = [line for line in first if line.startswith('player hit for ')]
    if len(hits) < 20 or not any(line.startswith('effect ') for line in first):
        failures.append('the first play shows %d hits on the player and no effect: no fight to replay' % len(hits))
    difference = first_difference(first, second)
    if difference:
        failures.append('the retried level does not replay its first play: ' + difference)
    print('each play: %d lines, %d hits on the player' % (len(first), len(hits)))
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
