#!/usr/bin/env python3
"""The level-file features no mission uses, played through the driver: a
copy of the package whose arena level file is the test level
tests/level_features/features.bin (subject level_features of the content
generator: the arena with an occlusion group and its trigger, a sky dome,
render contribution settings, a second collision and effects file, a LOD
distance override, ambient-sound and effect-trigger areas, corner and pole
covers, paths that end in no area, path animations, special covers, and
geometry of every shape kind), packed whole by vdl-pak. The campaign starts
by the keyboard (fixtures/campaign_start.txt), then the player walks north
by the movement stick out of the occlusion trigger round the start.

- The level loads with the features' logic map: the arena's 16 areas and 2
  covers plus the test level's 10 areas and 4 covers, and the arena's 7
  entities: the five nodes the parser refuses (subject level_features)
  take nothing else with them.
- While the player stands in the trigger the occlusion group's magenta
  panel is hidden: the picture holds none of its colour. Once the player
  has left it the panel, 2 m ahead, fills the middle of the picture.
- The developer orders: "logicmap 2" draws the logic map (the red
  cover-to-cover path and the grey area boxes, which the picture before it
  lacks); "camera free" installs the free camera at the player's eye, and
  the forward key held for 1 s flies it north through the panel (the middle
  shows no magenta) while the player, whose controller never sees the key,
  stays where he stood; with the freeze key held the camera stays and the
  backward key reaches the player, who walks south; the backward key
  flies the camera back in front of the panel, the right key off it and
  the left key in front of it again; "camera game" brings the view back
  to his eye, in front of the panel.

Usage: level-features-test.py GAME PAK CONTENT_STAGE
"""
import os
import re
import sys
import tempfile

import driver_checks
import mp_match

START = os.path.abspath(os.path.join(driver_checks.FIXTURES, 'campaign_start.txt'))
LEVEL = os.path.join('iphone', 'levels', 'arena', 'arena.bin')
FEATURES = os.path.join('iphone', 'tests', 'level_features', 'features.bin')


def script(work):
    def shot(at, name):
        return ['%d shot %s' % (at + 17 * i, os.path.join(work, '%s.%d.ppm' % (name, i))) for i in (0, 1)]
    # North (up the stick) for 0.65 s: from y = -6 to about y = -2, out of
    # the trigger (its north face at y = -4.5), 2 m short of the panel.
    lines = ['0 play ' + START] + shot(4000, 'inside')
    lines += ['4200 touch down 64 256 1', '4250 touch move 64 196 1', '4900 touch up 64 196 1']
    lines += shot(5600, 'outside')
    # The developer aids: the logic map drawn whole, then not; the free
    # camera flown 1 s forward (north, through the panel) by the forward
    # key, which the player's controller never sees, then the game camera.
    lines += ['5700 entity player logicmap 2'] + shot(6000, 'map') + ['6100 entity player logicmap 0']
    lines += ['6300 entity player camera free', '6400 key down 43', '6900 key down 64', '7000 key up 64',
              '7400 key up 43'] + shot(7600, 'flown')
    # The freeze key held: the camera stays and hands the backward key to
    # the player, who walks 0.25 s south (to about y = -3.5, still out of
    # the trigger); the freeze key's release is its own.
    lines += ['7700 key down 63', '7750 key down 53', '8000 key up 53', '8200 key up 63']
    # Back along the way it flew (as many steps as forward, none fast), in
    # front of the panel again; then a strafe of 3.75 m right, off the
    # panel, and as far left, in front of it again.
    lines += ['8250 key down 53', '10750 key up 53'] + shot(10800, 'returned')
    lines += ['10900 key down 54', '11400 key up 54'] + shot(11450, 'right')
    lines += ['11550 key down 52', '12050 key up 52'] + shot(12100, 'centred')
    lines += ['12200 entity player camera game'] + shot(12400, 'back') + ['12500 quit']
    path = os.path.join(work, 'script.txt')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return path


def magenta_share(work, name, floor=150):
    """The largest share, over the picture's two frames, of the middle
    third's pixels that show the panel's magenta (fogged or lit): red and
    blue above `floor` (lower for a picture the player's wounds darken)."""
    best = 0.0
    for i in (0, 1):
        width, height, pixel = driver_checks.landscape(mp_match.read_ppm(os.path.join(work, '%s.%d.ppm' % (name, i))))
        count = total = 0
        for y in range(height // 3, 2 * height // 3):
            for x in range(width // 3, 2 * width // 3):
                r, g, b = pixel(x, y)
                total += 1
                count += r > floor and b > floor and g < 100
        best = max(best, count / total)
    return best


def map_pixels(work, name):
    """The most pixels, over the picture's two frames, of the logic map's
    cover-to-cover red and its areas' grey (0.5, 0.5, 0.5)."""
    best = (0, 0)
    for i in (0, 1):
        width, height, pixel = driver_checks.landscape(mp_match.read_ppm(os.path.join(work, '%s.%d.ppm' % (name, i))))
        red = grey = 0
        for y in range(height):
            for x in range(width):
                r, g, b = pixel(x, y)
                red += r > 200 and g < 60 and b < 60
                grey += abs(r - 128) < 4 and abs(g - 128) < 4 and abs(b - 128) < 4
        best = (max(best[0], red), max(best[1], grey))
    return best


def main(argv):
    game, pak, stage = argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        content = driver_checks.repacked_content(pak, stage, work, {LEVEL: '@' + FEATURES})
        code, output, log = driver_checks.play(game, content, script(work), work, 900, seed=7)
        if code != 0:
            print(output + log)
            print('FAIL: vdl-game exited with %d' % code)
            return 1
        if not re.search(r'GR4: frame \d+: level loaded arena', log):
            failures.append('the test level did not load')
        found = re.search(r'logic map (\d+) areas, \d+ paths, (\d+) covers', log)
        if found is None or (int(found.group(1)), int(found.group(2))) != (26, 6):
            failures.append('the logic map holds %s areas and covers, not 26 and 6: the second collision file '
                            'was not read whole' % (found.groups() if found else 'no',))
        if not re.search(r'level levels/arena/arena.bin: loaded in \d+ frames, 7 entities', log):
            failures.append('the level did not load with the arena\'s 7 entities beside the refused nodes')
        if 'player at second 3: position (0.00, -2' not in log:
            failures.append('the player did not walk north to y = -2')
        inside, outside = magenta_share(work, 'inside'), magenta_share(work, 'outside')
        if inside > 0.0:
            failures.append('the occlusion group shows while the player stands in its trigger (%.3f of the '
                            'middle magenta)' % inside)
        if outside < 0.5:
            failures.append('the occlusion group stays hidden after the player left its trigger (%.3f of the '
                            'middle magenta)' % outside)
        for order in ('logicmap 2', 'logicmap 0', 'camera free', 'camera game'):
            if 'order player: %s at tick' % order not in log:
                failures.append('the order "%s" was not run' % order)
        drawn, plain = map_pixels(work, 'map'), map_pixels(work, 'outside')
        if drawn[0] < 200 or drawn[1] < 500 or plain[0] > 20 or plain[1] > 20:
            failures.append('the logic map\'s drawing shows %d red path and %d grey area pixels, the picture '
                            'without it %d and %d' % (drawn + plain))
        if magenta_share(work, 'flown') > 0.05:
            failures.append('the free camera did not fly north through the panel')
        # The player, under fire all along, is wounded by then: the picture darkens.
        sides = [magenta_share(work, name, floor=100) for name in ('returned', 'right', 'centred')]
        if sides[0] < 0.5 or sides[1] > 0.05 or sides[2] < 0.5:
            failures.append('the free camera\'s middle magenta back south, strafed right and left again is %s, not '
                            'the panel, none, the panel' % ['%.3f' % share for share in sides])
        if magenta_share(work, 'back') < 0.5:
            failures.append('the game camera did not come back to the player\'s eye in front of the panel')
        # The player's positions while the free camera was installed: still
        # at y = -2 while it flew, then south of it after the frozen walk.
        flying = log.split('order player: camera free', 1)[-1].split('order player: camera game', 1)[0]
        seen = [float(y) for y in re.findall(r'player at second \d+: position \([-\d.]+, ([-\d.]+)', flying)]
        if len(seen) < 2 or seen[0] != -2.0:
            failures.append('the player moved while the free camera had the keys: %s' % seen)
        elif not -4.5 < seen[-1] < -2.5:
            failures.append('the frozen camera did not hand the backward key to the player: %s' % seen)
    if driver_checks.report(failures, log):
        return 1
    print('1 passed, 0 failed')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
