#!/usr/bin/env python3
"""A match's respawn gives the player the HUD of his first life: two
vdl-game drivers on loopback (discovery through a shared service folder,
Bluetooth mode, --seed 1 --pace), by touches alone (mp_host.txt and
mp_join.txt, their OK keys put as taps on the title and on the end-of-match
board's Continue). The joiner stands at its spawn; the host shoots it dead
(it is hit: damage marks, red flash, blood), the joiner respawns at that
spawn 3 s later and stands again until the host's second kill ends the match.
The joiner takes a picture 1 s after each of its two arrivals in the match
(MultiplayerInGame), with --layout-log.

Checks: both scripts hold touches, shots, waits and a quit only; both runs
end normally; the joiner's log tells the kill, the respawn and the second
kill in that order; neither picture is one flat colour; in the frames
around each picture (frame for frame after each arrival) the respawned life
draws the controls and displays of the first life at the same places (the
match panel, the kill feed and the compass arrow left out); the icons the two
spawns' views leave alike (the pause and aim buttons, the weapon icon, the
rounds and grenades) are the first life's pixels; the first life draws the
damage of its death (marks, flash or blood) and the respawned life's first
second none. Bounded (300 s); both processes are killed at the end.

usage: mp-respawn-hud-test.py VDL_GAME CONTENT_DIR"""
import os
import re
import tempfile

import driver_checks
import mp_match

hud_layout = driver_checks.load_module('hud_layout', 'hud_layout.py')

BOUND_SECONDS = 300
# The title's touch and the end-of-match board's Continue (gui/ui/mp_end.txt)
# instead of the scripts' OK keys, in that order.
TITLE_TAP = (240, 160)
CONTINUE_TAP = (240, 264)
# After each arrival in the match: the fade that opens the level is over
# (0.4 s), the host's fire (2 s after it learns of the arrival) not begun.
SHOT_MS = 1000
SHOTS = ('life1.ppm', 'life2.ppm')
# The joiner's match: it stands where it arrives; the picture of its first
# life, then the death and the respawn (the states the game passes through),
# the picture of the second life, then the end of the match and the board's
# Continue.
JOIN_MATCH = ['%d shot %s' % (SHOT_MS, SHOTS[0]), '%d wait state MultiplayerDead 3600' % (SHOT_MS + 100),
              '%d wait state MultiplayerInGame 600' % (SHOT_MS + 200),
              '%d shot %s' % (2 * SHOT_MS + 200, SHOTS[1]),
              '%d wait state MultiplayerEndOfMatch 7200' % (2 * SHOT_MS + 300),
              '%d touch down %d %d 98' % ((4 * SHOT_MS + 300,) + CONTINUE_TAP),
              '%d touch up %d %d 98' % ((4 * SHOT_MS + 350,) + CONTINUE_TAP),
              '%d wait state MultiplayerGame 600' % (4 * SHOT_MS + 400), '%d quit' % (4 * SHOT_MS + 500)]
# The joiner's log, in order.
MATCH = [r'^kill "Host" > "Guest"$', r'^player "Guest" at ', r'^kill "Host" > "Guest"$', r'^end of match: ']
# What may differ between the two lives: the scores and the clock, the
# kill feed, and the compass arrow, which fades out over the match's first
# seconds (no objective to point at).
CHANGING = ('match_panel', 'kill_feed', 'compass_arrow')
# The frames after each arrival whose drawn controls and displays are
# compared: around the picture's (SHOT_MS at 60 frames a second).
SHOT_FRAMES = range(SHOT_MS * 60 // 1000 - 6, SHOT_MS * 60 // 1000 + 7)
# The icons compared pixel for pixel: those drawn opaque or over the
# corridor's ceiling and floor, which the two spawns' few centimetres apart
# leave alike (the buttons over the walls show the walls through them).
ICONS = ('pause_button', 'aim_button', 'weapon_icon', 'rounds_count', 'grenade_count')
WIDTH, HEIGHT = 480, 320
# The damage a hit draws.
DAMAGE = {'damage_marks', 'damage_flash', 'blood'}
# The respawned life's frames that must be without them (the host fires
# again 2 s after its pause's Resume, itself after the respawn).
CLEAN_FRAMES = 60
# Pixel channels may differ this much (an icon's blended edge over the
# corridor).
TOLERANCE = 2
# The script lines a touch-only run may hold.
PLAY_LINES = ('touch', 'shot', 'wait', 'quit', 'text')


def touch_only(path):
    """The script at `path` with its OK key presses put as taps: the first
    on the title, the next on the end-of-match board's Continue."""
    lines, presses = [], 0
    for line in open(path).read().split('\n'):
        key = re.match(r'^(\d+) key (down|up) OK$', line)
        if key:
            at = TITLE_TAP if presses < 2 else CONTINUE_TAP
            line = '%s touch %s %d %d 99' % (key.group(1), key.group(2), at[0], at[1])
            presses += 1
        lines.append(line)
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')
    return path


def joiner_script(work):
    """mp_join.txt's way into the match (its walk and what follows left
    out), then JOIN_MATCH timed from its arrival: work/join.txt."""
    with open(mp_match.lobby.script_for_mode('join', 'bluetooth', work)) as f:
        lines = [line for line in f.read().split('\n') if line.strip() and not line.startswith('#')]
    arrival = next(i for i, line in enumerate(lines) if line.endswith('wait state MultiplayerInGame 1800'))
    base = int(lines[arrival].split(' ', 1)[0])
    tail = ['%d %s' % (base + int(line.split(' ', 1)[0]), line.split(' ', 1)[1]) for line in JOIN_MATCH]
    path = os.path.join(work, 'join.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines[:arrival + 1] + tail) + '\n')
    return touch_only(path)


def script_failures(path):
    """A failure for each line of the script other than PLAY_LINES."""
    lines = [line for line in open(path).read().split('\n') if line.strip() and not line.startswith('#')]
    return ['%s holds %s' % (os.path.basename(path), line) for line in lines if line.split()[1] not in PLAY_LINES]


def arrivals(log):
    """The frames at which the joiner's log says it entered MultiplayerInGame."""
    return [int(n) for n in re.findall(r'^GR4: frame (\d+): state multiplayeringame$', log, re.M)]


def block_at(layout, frame):
    """The HUD's drawn elements in effect at `frame` (the log writes a frame
    when what it drew changed): {name: box} of the last frame written at or
    before it."""
    found = {}
    for written, _, boxes in layout:
        if written > frame:
            break
        found = {name: box for source, name, _, box in boxes if source == 'hud'}
    return found


def layout_failures(layout, first, second):
    """The controls and displays each life draws around its picture, frame
    for frame after its arrival: the same, at the same places."""
    failures = []
    for offset in SHOT_FRAMES:
        before, after = (block_at(layout, arrival + offset) for arrival in (first, second))
        kept = lambda block: {(name, box) for name, box in block.items()
                              if name in hud_layout.CONTROLS | hud_layout.DISPLAYS and name not in CHANGING}
        if kept(before) != kept(after):
            failures.append('%d frames after the arrival the respawned life draws %s, the first life %s' %
                            (offset, sorted(kept(after) - kept(before)), sorted(kept(before) - kept(after))))
            break
    return failures


def picture_failures(folder, layout, first, second):
    """Each picture not flat; the icons (ICONS, where the first life's frame
    of its picture drew them) the same pixels in both."""
    failures = []
    for name in SHOTS:
        failures += mp_match.picture_failures(folder, name, name)
    if failures:
        return failures
    before, after = (driver_checks.landscape(mp_match.read_ppm(os.path.join(folder, name)))[2] for name in SHOTS)
    boxes = block_at(layout, first + SHOT_FRAMES[len(SHOT_FRAMES) // 2])
    for name in ICONS:
        if name not in boxes:
            failures.append('the first life\'s picture draws no %s' % name)
            continue
        left, top, right, bottom = boxes[name]
        differing = sum(1 for y in range(max(0, top), min(HEIGHT, bottom)) for x in range(max(0, left), min(WIDTH, right))
                        if max(abs(a - b) for a, b in zip(before(x, y), after(x, y))) > TOLERANCE)
        if differing:
            failures.append('the respawned life\'s %s differs from the first life\'s in %d pixels of %s' %
                            (name, differing, boxes[name]))
    return failures


def damage_failures(layout, first, second):
    """Damage drawn in the first life (the host's fire hit it), none in the
    respawned life's first CLEAN_FRAMES frames."""
    drawn = lambda frame: set(block_at(layout, frame)) & DAMAGE
    failures = []
    if not any(drawn(frame) for frame, _, _ in layout if first <= frame < second):
        failures.append('the first life\'s frames draw no damage display: the host\'s fire did not hit')
    for frame in range(second, second + CLEAN_FRAMES):
        if drawn(frame):
            failures.append('frame %d of the respawned life draws %s' % (frame, sorted(drawn(frame))))
            break
    return failures


def main(argv):
    game, content = (os.path.abspath(path) for path in argv[1:3])
    failures = []
    with tempfile.TemporaryDirectory() as work, \
            mp_match.Devices(game, content, work, ('host', 'join'), BOUND_SECONDS) as devices:
        host_script = touch_only(mp_match.compose('host', 'bluetooth', [(None, [])], work, 'host.txt'))
        join_script = joiner_script(work)
        failures += script_failures(host_script) + script_failures(join_script)
        if failures:
            return driver_checks.report(failures, '')
        layout_path = os.path.join(work, 'join_layout.txt')
        devices.start('host', host_script)
        devices.start('join', join_script, ['--layout-log', layout_path])
        failures += devices.end()
        if failures:
            return driver_checks.report(failures, '')
        log = devices.log('join')
        failures += mp_match.lobby.sequence_failures('join', devices.mp('join'), MATCH)
        entered = arrivals(log)
        if len(entered) != 2:
            failures.append('the joiner entered the match at frames %s, expected twice' % entered)
            return driver_checks.report(failures, log)
        layout = driver_checks.layout_frames(layout_path)
        failures += layout_failures(layout, *entered)
        failures += picture_failures(devices.folders['join'], layout, *entered)
        failures += damage_failures(layout, *entered)
        return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(lambda *arguments: main([''] + list(arguments)), __doc__, 2)
