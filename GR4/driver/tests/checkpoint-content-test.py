#!/usr/bin/env python3
"""Every checkpoint of every campaign level, read from the package (vdl-pak
cat, decompiled with vdl-rescc, read with the content text reader): after
its restore, every enemy that an objective still needs is alive, placed and
awake, or can still be woken.

What a restore leaves is worked out from the level's own files by the
game's rules for checkpoints, stages and the mission script:
- the objectives from the first one carrying the checkpoint's number on are
  still to do (all of them done when none carries it), with their nested
  ones; what they need is the enemy each names ("entity") and the enemies of
  the script actions they wait for ("entities", "entity"), through those
  actions' conditions, as far as the restored script still has them to run
  (the actions from the first carrying the checkpoint's number on);
- the restore removes the enemies (collision nodes "enemy_...") of the
  stages below the checkpoint's "stage", each enemy in the stage of its
  position (the first stage box holding it, else the nearest centre); the
  script's actions before the checkpoint are fast-forwarded, so their kills
  ("kill_entities") and stage rises ("set_stage_alertness") hold again;
- the player, put at the checkpoint's pose, wakes the stage he stands in and
  the next unless it is alerted.
An enemy whose stage sleeps after that can still be woken when the player
can walk into a box (one reaching down to a standing body on the ground) of
its stage or, not alerted, of the stage before, or when an action the
restored script still runs raises its stage.

Usage: checkpoint-content-test.py PAK RESCC CONTENT_PACKAGE
"""
import math
import os
import subprocess
import tempfile

import content_text
import driver_checks

# A standing player's position: his body's middle, this far above the floor.
BODY_MIDDLE = 0.9
SLEEPING, AWAKE, ALERTED = 1, 2, 3
ALERTNESS = {'sleeping': SLEEPING, 'awake': AWAKE, 'alerted': ALERTED}


class Package:
    """The package's resources as the content text reader's values."""

    def __init__(self, pak, rescc, header, work):
        self.pak, self.rescc, self.header, self.work = pak, rescc, header, work

    def read(self, name):
        binary = os.path.join(self.work, 'resource.bin')
        text = os.path.join(self.work, 'resource.txt')
        with open(binary, 'wb') as out:
            done = subprocess.run([self.pak, 'cat', self.header, 'iphone/' + name], stdout=out,
                                  stderr=subprocess.PIPE, timeout=60)
        if done.returncode != 0:
            raise RuntimeError('%s is not in the package: %s' % (name, done.stderr.decode(errors='replace')))
        done = subprocess.run([self.rescc, 'decompile', binary, text], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60)
        if done.returncode != 0:
            raise RuntimeError('%s does not decompile: %s' % (name, done.stdout.decode(errors='replace')))
        return content_text.load(text)


def rotate(q, v):
    """The vector v turned by the quaternion q (x, y, z, w)."""
    x, y, z, w = q
    vx, vy, vz = v
    # v + 2 w (u x v) + 2 u x (u x v), u = (x, y, z)
    cx, cy, cz = y * vz - z * vy, z * vx - x * vz, x * vy - y * vx
    ccx, ccy, ccz = y * cz - z * cy, z * cx - x * cz, x * cy - y * cx
    return (vx + 2 * (w * cx + ccx), vy + 2 * (w * cy + ccy), vz + 2 * (w * cz + ccz))


class Box:
    """A stage box: a collision node's bottom-face centre, full size and
    rotation, as the level's parser makes its area."""

    def __init__(self, number, position, size, rotation):
        self.number = number
        self.half = tuple(s / 2.0 for s in size)
        self.rotation = rotation
        up = rotate(rotation, (0.0, 0.0, self.half[2]))
        self.centre = tuple(p + u for p, u in zip(position, up))
        self.axes = [rotate(rotation, axis) for axis in ((1, 0, 0), (0, 1, 0), (0, 0, 1))]

    def holds(self, point):
        d = [p - c for p, c in zip(point, self.centre)]
        return all(abs(sum(a * b for a, b in zip(d, axis))) <= h for axis, h in zip(self.axes, self.half))

    def reached_from_the_ground(self):
        """Whether a body standing on the ground (z 0) can be inside."""
        reach = sum(abs(axis[2]) * h for axis, h in zip(self.axes, self.half))
        return self.centre[2] - reach <= BODY_MIDDLE <= self.centre[2] + reach


class Stages:
    """The level's stage map: slot n holds the first box of stage n, a
    further box of a stage is appended; each slot keeps its own alertness,
    a stage's is its own slot's."""

    def __init__(self, boxes):
        self.slots = []
        for box in boxes:
            if box.number < len(self.slots) and self.slots[box.number] is None:
                self.slots[box.number] = box
                continue
            while len(self.slots) < box.number:
                self.slots.append(None)
            self.slots.append(box)
        self.alertness = [SLEEPING if box is not None else 0 for box in self.slots]

    def of(self, point):
        """The stage of a position: the first box holding it, else the nearest centre."""
        boxes = [box for box in self.slots if box is not None]
        for box in boxes:
            if box.holds(point):
                return box.number
        if not boxes:
            return -1
        return min(boxes, key=lambda box: math.dist(box.centre, point)).number

    def get(self, stage):
        return self.alertness[stage] if 0 <= stage < len(self.slots) else SLEEPING

    def raise_to(self, value, stage):
        """A direct rise ("set_stage_alertness"): never lowers, wakes nothing after."""
        if 0 <= stage < len(self.slots) and self.alertness[stage] < value:
            self.alertness[stage] = value

    def enter(self, point):
        """The player standing at `point`: each box holding him wakes its
        stage and the next, unless its slot is alerted."""
        for slot, box in enumerate(self.slots):
            if box is None or self.alertness[slot] == ALERTED or not box.holds(point):
                continue
            if self.alertness[slot] != AWAKE and self.get(box.number) <= SLEEPING:
                self.alertness[box.number] = AWAKE
            following = box.number + 1
            if following < len(self.slots) and self.alertness[following] == SLEEPING:
                self.alertness[following] = AWAKE

    def can_wake(self, stage):
        """Whether the player can still walk in and wake the stage."""
        for slot, box in enumerate(self.slots):
            if box is None or not box.reached_from_the_ground() or self.alertness[slot] == ALERTED:
                continue
            if box.number in (stage, stage - 1):
                return True
        return False


def names(value):
    """The names of an identifier or a list of them."""
    if isinstance(value, list):
        return [str(v) for v in value if isinstance(v, str)]
    return [str(value)] if isinstance(value, str) else []


def condition_names(value):
    """The names an action's "conditions" needs completed: a plain list, or
    its ALL and ANY groups ([ ALL [ a ] NONE [ b ] ])."""
    if not isinstance(value, list):
        return names(value)
    out, group = [], 'all'
    for item in value:
        if isinstance(item, list):
            if group != 'none':
                out += names(item)
        elif str(item) in ('all', 'any', 'none'):
            group = str(item)
        else:
            out.append(str(item))
    return out


def from_checkpoint(entries, number):
    """The entries (name, dictionary) from the first carrying the checkpoint
    number on, and those before it; all before when none carries it."""
    for at, (_, entry) in enumerate(entries):
        if entry.get('checkpoint') == number:
            return entries[at:], entries[:at]
    return [], entries


def objective_needs(objectives):
    """The entity names and script actions the objectives (name,
    dictionary), nested ones included, need."""
    entities, actions = [], []
    for _, objective in objectives:
        entities += names(objective.get('entity'))
        actions += names(objective.get('actions'))
        nested = objective.get('objectives')
        if isinstance(nested, dict):
            more_entities, more_actions = objective_needs(list(nested.items()))
            entities += more_entities
            actions += more_actions
    return entities, actions


def checkpoint_failures(level, files):
    """The failures of one level: its file, collision, objectives and script."""
    root, collision, objectives, script = files
    primitives, frames = collision.get('primitives', {}), collision.get('staticframe', {})

    def node(name):
        world = frames.get(name, {}).get('world', {})
        return tuple(world.get('position', (0.0, 0.0, 0.0))), tuple(world.get('rotation', (0.0, 0.0, 0.0, 1.0)))

    boxes = []
    for name, primitive in primitives.items():
        if name.startswith('stage') and primitive.get('type') == 'box' and name in frames:
            properties = primitive.get('properties', {})
            size = tuple(float(properties.get(k, 1.0)) for k in ('width', 'length', 'height'))
            digits = ''.join(c for c in name[len('stage'):] if c.isdigit())
            position, rotation = node(name)
            boxes.append(Box(int(digits) if digits else 0, position, size, rotation))
    enemies = [name for name in primitives if name.startswith('enemy_') and name in frames]
    placed = set(enemies) | {str(e.get('name')) for e in root.get('entities', []) if isinstance(e, dict)}
    objective_list = list(objectives.get('objectives', {}).items())
    actions = list(script.get('actions', {}).items())
    by_name = dict(actions)
    failures = []
    checkpoints = root.get('checkpoints', [])
    if not checkpoints:
        return ['%s has no checkpoints' % level]
    for checkpoint in checkpoints:
        number, first_stage = checkpoint.get('checkpoint'), checkpoint.get('stage')
        player = checkpoint.get('player')
        where = '%s, checkpoint %s' % (level, number)
        # A pose by name is a checkpoint area's: the player stands on its floor.
        if isinstance(player, str) and str(player) in frames:
            position = node(str(player))[0]
        elif isinstance(player, dict):
            position = tuple(player.get('position', (0.0, 0.0, 0.0)))
        else:
            failures.append('%s: the player\'s pose %s is no position of the level' % (where, player))
            continue
        stages = Stages(boxes)
        stage_of = {name: stages.of(node(name)[0]) for name in enemies}
        removed = {name for name, stage in stage_of.items() if stage < first_stage}
        pending, replayed = from_checkpoint(actions, number)
        for _, action in replayed:
            kind = str(action.get('type'))
            if kind == 'kill_entities':
                removed |= set(names(action.get('entities')))
                killed_stages = [int(s) for s in action.get('stages', []) if isinstance(s, (int, float))]
                removed |= {name for name, stage in stage_of.items() if stage in killed_stages}
            elif kind == 'set_stage_alertness':
                value = ALERTNESS.get(str(action.get('alertness')), 0)
                stage_list = action.get('stage')
                for stage in stage_list if isinstance(stage_list, list) else [stage_list]:
                    if isinstance(stage, (int, float)):
                        stages.raise_to(value, int(stage))
        stages.enter((position[0], position[1], position[2] + BODY_MIDDLE))
        still_to_do, _ = from_checkpoint(objective_list, number)
        needed_entities, needed_actions = objective_needs(still_to_do)
        to_run = {name for name, _ in pending}
        # The actions still to run that the objectives wait for, with the
        # conditions they wait on in turn.
        waited, queue = set(), [a for a in needed_actions if a in to_run]
        while queue:
            name = queue.pop()
            if name in waited:
                continue
            waited.add(name)
            action = by_name[name]
            needed_entities += names(action.get('entities')) + names(action.get('entity'))
            queue += [c for c in condition_names(action.get('conditions')) if c in to_run]
        raising = {}
        for name in to_run:
            action = by_name[name]
            if str(action.get('type')) == 'set_stage_alertness' and \
                    ALERTNESS.get(str(action.get('alertness')), 0) >= AWAKE:
                stage_list = action.get('stage')
                for stage in stage_list if isinstance(stage_list, list) else [stage_list]:
                    if isinstance(stage, (int, float)):
                        raising.setdefault(int(stage), name)
        for name in sorted(set(needed_entities)):
            if name in ('player', 'ally', 'any'):
                continue
            if name not in placed:
                failures.append('%s: the objectives need %s, which the level does not place' % (where, name))
                continue
            if name not in stage_of:
                continue
            stage = stage_of[name]
            if name in removed:
                failures.append('%s: the objectives need %s (stage %d), whom the restore removes' %
                                (where, name, stage))
            elif stages.get(stage) < AWAKE and not stages.can_wake(stage) and stage not in raising:
                failures.append('%s: the objectives need %s, asleep in stage %d after the restore, and nothing '
                                'the player can still reach wakes it' % (where, name, stage))
    return failures


def main(pak, rescc, header):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        package = Package(pak, rescc, header, work)
        levels = package.read('levels/config.bin').get('levels_single', [])
        if not levels:
            failures.append('the package lists no campaign level')
        for level in levels:
            root = package.read(str(level))
            referred = [root.get(key) for key in ('collision', 'objectives', 'script')]
            if not all(isinstance(r, content_text.FileRef) for r in referred):
                failures.append('%s lacks its collision, objectives or script' % level)
                continue
            files = [root] + [package.read(str(r)) for r in referred]
            failures += checkpoint_failures(str(level), files)
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
