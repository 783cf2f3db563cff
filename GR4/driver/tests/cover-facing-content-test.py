#!/usr/bin/env python3
"""Every cover a campaign mission's soldiers run to faces over its shelter,
read from the package (vdl-pak cat, decompiled with vdl-rescc, read with the
content text reader).

A cover faces along its x axis, and a soldier in it fights that way: the
shelter beside it (the nearest box of solid geometry within two metres: a
node whose name no logic prefix of the collision parser begins) must lie
within a right angle of that axis, or he crouches behind his bags looking
along them while the fight comes over them. The covers are those a path
leads to, but the ally's (whose paths join the ally areas he holds): the
paths from a spawn area, on from cover to cover, and into the covers of the
soldiers placed in the level (the village square's, the fortress keep's).

Usage: cover-facing-content-test.py PAK RESCC CONTENT_PACKAGE
"""
import math
import tempfile

import driver_checks

checkpoint_content = driver_checks.load_module('checkpoint_content', 'checkpoint-content-test.py')
enemy_area = driver_checks.load_module('enemy_area_content', 'enemy-area-content-test.py')
# The names of the collision nodes that are logic, not geometry.
LOGIC_PREFIXES = ('enemy_', 'item_', 'checkpoint_', 'airstrike_', 'deathzone_', 'vehicle_', 'patrol', 'stage',
                  'cover', 'ammobox', 'trigger_', 'spawn_', 'motor_', 'ladder_', 'bullseye_', 'c4_',
                  'ambientsound_', 'fx_', 'deathanimation_', 'loddistance_', 'oclusor_trigger', 'occlusor_trigger')
# A shelter stands this close to its cover's middle (m, on the ground).
REACH = 2.0
# The names of the ally's paths (the content generator's).
ALLY_PATHS = 'line_ally_'


def footprint_gap(box, point):
    """The way (x, y) from a point to the nearest point of a box's footprint."""
    d = [p - c for p, c in zip(point, box.centre)]
    local = [sum(a * b for a, b in zip(d, axis)) for axis in box.axes[:2]]
    clamped = [max(-h, min(h, v)) for v, h in zip(local, box.half[:2])]
    back = [sum(box.axes[k][i] * (clamped[k] - local[k]) for k in range(2)) for i in range(2)]
    return back


def facing_failures(level, collision):
    areas, routes = enemy_area.boxes(collision), enemy_area.paths(collision)
    covers = {name: box for name, box in areas.items() if name.lower().startswith('cover')}
    taken = {cover: box for cover, box in covers.items() for name, vertices in routes
             if not name.lower().startswith(ALLY_PATHS) and box.holds(vertices[-1])}
    failures = []
    for cover, box in sorted(taken.items()):
        middle = box.centre
        shelters = []
        for name, other in areas.items():
            if name.lower().startswith(LOGIC_PREFIXES):
                continue
            gap = footprint_gap(other, middle)
            shelters.append((math.hypot(*gap), name, gap))
        near = [s for s in shelters if s[0] <= REACH]
        if not near:
            continue
        distance, shelter, gap = min(near)
        axis = box.axes[0][:2]
        if sum(a * g for a, g in zip(axis, gap)) <= 0.0:
            failures.append('%s: %s faces (%.2f, %.2f), away from its shelter %s %.2f m off at (%.2f, %.2f)' %
                            (level, cover, axis[0], axis[1], shelter, distance, gap[0], gap[1]))
    return failures


def main(pak, rescc, header):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        package = checkpoint_content.Package(pak, rescc, header, work)
        for level, collision, _ in enemy_area.campaign_levels(package, failures):
            failures += facing_failures(level, collision)
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
