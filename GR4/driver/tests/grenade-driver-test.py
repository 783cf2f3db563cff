#!/usr/bin/env python3
"""Hand grenades through the driver, headless, package, frame clock, seed
57, by touches alone (fixtures/grenade_throws.txt, no debug order): after
the fight that lifts the mission's lock on the grenade button, two taps on
it each throw a grenade (the arms play "fp_grenade_throw" once a tap). Each
grenade flies, comes to rest and bursts there: the blast's centre (the
grenade's own shoot origin, at most 0.4 from its body) lies within
BLAST_REACH of where the grenade last lay, about the fuse's 3 s after the
throw, and is heard once: one explosion sound starts at its tick. The count follows the slot: 3 before, still 3 after the first throw
(the pick-up by the start refills the one thrown, as its template's two
cartridges and one in hand give), 2 after the second (the pick-up is empty
then) and no fewer. Standing 3.5 m from the second as it lies and looking
at it, the player sees the HUD's warning: the grenade picture of the
content generator's HUD drawn whole (it blinks: in at least one of four
shots 50 ms apart) over the bottom of the view, where the grenade lies just
below it.

Usage: grenade-driver-test.py GAME CONTENT_DIR
"""
import math
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'grenade_throws.txt')
FRAMES = 1000
SHOTS = ['grenade_warning_%d.ppm' % i for i in range(4)]
THROW = re.compile(r'^animation player: fp_grenade_throw at tick (\d+)$', re.M)
PROJECTILE = re.compile(r'^projectile hand_grenade at second (\d+): \(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\)$', re.M)
BLAST = re.compile(r'^blast of grenade_blast at \(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\) at tick (\d+): ', re.M)
EXPLOSION_SOUND = re.compile(r'^effect (\w+): sound \S+ played as explosion at tick (\d+)$', re.M)
COUNT = re.compile(r'^player at second (\d+): .* grenades (\d+)$', re.M)
BLAST_REACH = 0.45
# Ticks from the throw animation's start to the blast: the release on its
# fifth frame, then the 3 s fuse.
FUSE_TICKS = (85, 100)
# Where the warning's grenade may stand (its picture's top left, landscape),
# and how close to the picture it must be.
WARNING_WINDOW = (180, 240, 320, 300)
TOLERANCE = 4

hud = driver_checks.load_module('contentgen_hud', os.path.join('..', '..', '..', 'vdl', 'tools', 'contentgen', 'subjects', 'hud.py'))
golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')


def rests(log):
    """The places where the player's grenades came to rest, in order: each
    run of equal projectile lines."""
    places = []
    last, resting = None, False
    for m in PROJECTILE.finditer(log):
        at = tuple(float(m.group(i)) for i in (2, 3, 4))
        if at == last and not resting:
            places.append(at)
        resting = at == last
        last = at
    return places


def warning_found(frame, picture):
    left, top, right, bottom = WARNING_WINDOW
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if driver_checks.picture_shown(frame, picture, x, y, TOLERANCE):
                return (x, y)
    return None


def main(game, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        script, shots = driver_checks.script_with_shots(SCRIPT, work, SHOTS)
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        frames = [golden.read_ppm(shots[name]) for name in SHOTS if os.path.exists(shots[name])]
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    throws = [int(t) for t in THROW.findall(log)]
    blasts = [((float(m.group(1)), float(m.group(2)), float(m.group(3))), int(m.group(4))) for m in BLAST.finditer(log)]
    places = rests(log)
    if len(throws) != 2 or len(blasts) != 2 or len(places) != 2:
        failures.append('%d throws, %d blasts and %d resting places, expected two of each (throws at %s)' %
                        (len(throws), len(blasts), len(places), throws))
    else:
        for n, (throw, (centre, tick), rest) in enumerate(zip(throws, blasts, places), 1):
            if not FUSE_TICKS[0] <= tick - throw <= FUSE_TICKS[1]:
                failures.append('grenade %d burst %d ticks after its throw, expected %d to %d' %
                                (n, tick - throw, FUSE_TICKS[0], FUSE_TICKS[1]))
            if math.dist(centre, rest) > BLAST_REACH:
                failures.append('grenade %d lay at %s but burst at %s' % (n, rest, centre))
            heard = [effect for effect, at in EXPLOSION_SOUND.findall(log) if int(at) == tick]
            if len(heard) != 1:
                failures.append('grenade %d burst at tick %d with %d explosion sounds, not one: %s' %
                                (n, tick, len(heard), heard))
    counts = [(int(second), int(count)) for second, count in COUNT.findall(log)]
    if len(throws) == 2:
        before = {c for second, c in counts if 30 * second < throws[0]}
        between = {c for second, c in counts if throws[0] + 15 < 30 * second < throws[1]}
        after = {c for second, c in counts if 30 * second > throws[1] + 15}
        if before != {3} or between != {3} or after != {2}:
            failures.append('the grenades counted %s before the first throw, %s between, %s after the second; '
                            'expected 3, 3 (refilled), 2' % (sorted(before), sorted(between), sorted(after)))
    if len(frames) != len(SHOTS):
        failures.append('%d of the %d warning shots were written' % (len(frames), len(SHOTS)))
    else:
        picture = hud.pictures()['grenade']
        found = [warning_found(frame, picture) for frame in frames]
        if not any(found):
            failures.append('no warning shot shows the grenade picture whole in %s' % (WARNING_WINDOW,))
        else:
            print('the warning\'s grenade at %s' % ', '.join(str(f) for f in found))
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
