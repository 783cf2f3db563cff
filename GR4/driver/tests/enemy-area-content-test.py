#!/usr/bin/env python3
"""Every area a campaign mission's script waits for an enemy in
("wait_enemy_in_area") can be entered by an enemy the script spawns, read
from the package (vdl-pak cat, decompiled with vdl-rescc, read with the
content text reader), by the game's rules for the AI's routes:

- a spawned soldier runs along a path that starts in his spawn area to the
  cover it ends in; from a cover he goes on only along a path that starts
  in that cover, and only if his behaviour leaves a cover at all: a state
  he reaches after his cover's follow_path state links to a follow_path
  state of type cover again;
- the area is entered when a vertex of a path he can take lies in its box.

A loss the mission waits for that no enemy can bring about is a mission
that cannot be lost that way.

Usage: enemy-area-content-test.py PAK RESCC CONTENT_PACKAGE
"""
import os
import tempfile

import content_text
import driver_checks

checkpoint_content = driver_checks.load_module('checkpoint_content', 'checkpoint-content-test.py')
# Waits no enemy can end yet, with the reason; an entry that becomes
# reachable fails.
UNREACHED = {}


def boxes(collision):
    """{name: Box} of the collision's box primitives."""
    primitives, frames = collision.get('primitives', {}), collision.get('staticframe', {})
    out = {}
    for name, primitive in primitives.items():
        if primitive.get('type') != 'box' or name not in frames:
            continue
        properties = primitive.get('properties', {})
        size = tuple(float(properties.get(k, 1.0)) for k in ('width', 'length', 'height'))
        world = frames[name].get('world', {})
        out[name] = checkpoint_content.Box(0, tuple(world.get('position', (0.0, 0.0, 0.0))), size,
                                           tuple(world.get('rotation', (0.0, 0.0, 0.0, 1.0))))
    return out


def paths(collision):
    """[(name, [vertex])] of the collision's paths."""
    return [(name, [tuple(v) for v in shape.get('vertices', [])])
            for name, shape in collision.get('shapes', {}).items() if shape.get('vertices')]


def moves_on(behaviour):
    """Whether a soldier of the behaviour leaves the first cover he takes."""
    states = behaviour.get('states', {})

    def cover_path(name):
        state = states.get(name, {})
        return state.get('type') == 'follow_path' and state.get('params', {}).get('type') == 'cover'

    def targets(name):
        links = states.get(name, {}).get('links', [])
        return [str(item) for item in links if isinstance(item, str)]

    reached, queue = set(), [t for name in states if cover_path(name) for t in targets(name) if not cover_path(t)]
    while queue:
        name = queue.pop()
        if name in reached:
            continue
        reached.add(name)
        if any(cover_path(t) for t in targets(name)):
            return True
        queue += [t for t in targets(name) if not cover_path(t)]
    return False


def area_failures(level, collision, script, templates, behaviours):
    """The failures of one level's waits for an enemy in an area."""
    areas, routes = boxes(collision), paths(collision)
    covers = {name: box for name, box in areas.items() if name.startswith('cover')}
    actions = list(script.get('actions', {}).values())
    spawns = [a for a in actions if str(a.get('type')) == 'spawn']
    failures = []
    for wait in actions:
        if str(wait.get('type')) != 'wait_enemy_in_area':
            continue
        watched = str(wait.get('name'))
        if watched not in areas:
            failures.append('%s: the script waits for an enemy in %s, which the level lacks' % (level, watched))
            continue
        named = str(wait.get('entity'))
        # A named enemy placed in the area is there from the start.
        entered = named != 'any' and named in areas and areas[watched].holds(areas[named].centre)
        for spawn in spawns:
            start = areas.get(str(spawn.get('spawn_area')))
            template = templates.get(str(spawn.get('template')), {})
            behaviour = behaviours(str(template.get('behaviour')))
            if start is None or behaviour is None:
                continue
            onward = moves_on(behaviour)
            taken = [route for route in routes if start.holds(route[1][0])]
            seen = set()
            while taken:
                name, vertices = taken.pop()
                if name in seen:
                    continue
                seen.add(name)
                if any(areas[watched].holds(v) for v in vertices):
                    entered = True
                    break
                if not onward:
                    continue
                ends = [box for box in covers.values() if box.holds(vertices[-1])]
                taken += [route for route in routes for box in ends if box.holds(route[1][0])]
            if entered:
                break
        if (level, watched) in UNREACHED:
            if entered:
                failures.append('%s: %s is listed as unreached, and an enemy can enter it' % (level, watched))
        elif not entered:
            failures.append('%s: no enemy the script spawns can enter %s, which its script waits for' %
                            (level, watched))
    return failures


def campaign_levels(package, failures):
    """(file name, collision, script) of each campaign level in the package;
    a level lacking either is a failure."""
    for level in package.read('levels/config.bin').get('levels_single', []):
        root = package.read(str(level))
        refs = [root.get(key) for key in ('collision', 'script')]
        if not all(isinstance(r, content_text.FileRef) for r in refs):
            failures.append('%s lacks its collision or script' % level)
            continue
        collision, script = [package.read(str(r)) for r in refs]
        yield os.path.basename(str(level)), collision, script


def main(pak, rescc, header):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        package = checkpoint_content.Package(pak, rescc, header, work)
        templates = package.read('data/enemy_table.bin')
        table = package.read('data/ai_table.bin')
        loaded = {}

        def behaviours(name):
            if name not in loaded:
                ref = table.get(name)
                loaded[name] = package.read(str(ref)) if isinstance(ref, content_text.FileRef) else None
            return loaded[name]

        for level, collision, script in campaign_levels(package, failures):
            failures += area_failures(level, collision, script, templates, behaviours)
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
