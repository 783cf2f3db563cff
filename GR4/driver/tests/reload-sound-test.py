#!/usr/bin/env python3
"""The ammunition box's refill through the driver, headless, package, frame
clock, seed 57, by touches alone (fixtures/ammo_box_reload.txt): the player
walks into the box's area and the log says the reload's confirmation sound,
the file the player controller names, played once, in the refill's group,
the second the player stands in the area; the sound is a file of the
package (vdl-pak list).

Usage: reload-sound-test.py GAME CONTENT_DIR PAK
"""
import os
import re
import subprocess
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'ammo_box_reload.txt')
FRAMES = 400
SOUND = 'sounds/ui/Reload_GUI_sound_Comfirm_3_16_kHz.wav'
PLAYED = re.compile(r'^player sound (\S+) (played|not played) as (\S+) at tick (\d+)$', re.M)
# The box's area: (x min, x max, y min, y max).
AMMO_BOX = (8.3, 9.3, -6.0, -5.0)


def main(game, content, pak):
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    sounds = [(m.group(1), m.group(2), m.group(3), int(m.group(4))) for m in PLAYED.finditer(log)]
    if [(f, p, g) for f, p, g, _ in sounds] != [(SOUND, 'played', 'player_ammobox_reload')]:
        failures.append('the player\'s sounds were %s, expected %s played once as player_ammobox_reload' %
                        (sounds, SOUND))
    inside = [s for s in driver_checks.player_seconds(log)
              if AMMO_BOX[0] <= s['x'] <= AMMO_BOX[1] and AMMO_BOX[2] <= s['y'] <= AMMO_BOX[3]]
    if not inside:
        failures.append('the player never stood in the ammunition box\'s area')
    elif sounds and not (inside[0]['second'] - 1) * 30 <= sounds[0][3] <= inside[0]['second'] * 30:
        failures.append('the sound played at tick %d, not in the second the player reached the box (%s)' %
                        (sounds[0][3], inside[0]['line']))
    listed = subprocess.run([pak, 'list', os.path.join(content, 'core.pakh')], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=300).stdout.decode(errors='replace')
    if ('iphone/' + SOUND) not in listed.split():
        failures.append('%s is not in the package' % SOUND)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
