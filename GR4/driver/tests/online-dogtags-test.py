#!/usr/bin/env python3
"""The dog tags that the saved settings' player profile holds, shown on the
signed-in screen's "Dog tags" screen. The write folder's settings.dat gets
online-history-test.py's stored profile (Oska's tags: one bronze, two
silver, three gold; damaged entries beside them); vdl-game plays
fixtures/online_history_stored.txt and then fixtures/online_dogtags.txt
against vexor-fakeserver, headless on the frame clock:

- the UI goes through the players met, back to the signed-in screen and
  into the dog tags, in order;
- the table shows its title row and one player row (the damaged entries
  were not taken), the numbers of tags and of kinds are shown from the
  first frames, and no tag before a row is touched;
- after the touch on Oska's row the grid shows the six tags, each drawn
  in its type's colour: one bronze, then two silver, then three gold;
- the password appears neither in the log nor in the driver's output.

Usage: online-dogtags-test.py GAME RESCC SERVER CONTENT_DIR
"""
import os
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
history = driver_checks.load_module('online_history', 'online-history-test.py')

SCRIPT = os.path.join(driver_checks.FIXTURES, 'online_history_stored.txt')
ENDING = os.path.join(driver_checks.FIXTURES, 'online_dogtags.txt')
PASSWORD = driver_checks.ONLINE_ACCOUNT[1]
FRAMES = 200000
WAIT_SECONDS = 120
STATES = history.STATES + ['onlinefriends', 'onlinemenu', 'onlinedogtags']
BACKDROP = (12, 14, 12)
# Landscape boxes (left, top, width, height): the tags' grid, the table's
# player row; the centres of the grid's first six cells in its order (two
# a row) and the tags they show.
GRID = (248, 44, 216, 224)
PLAYER_ROW = (20, 82, 200, 16)
# The numbers of tags and of kinds under the grid.
NUMBERS = [(184, 288, 24, 14), (320, 288, 24, 14)]
CELLS = [(320, 72), (392, 72), (320, 128), (392, 128), (320, 184), (392, 184)]
TAGS = ['bronze', 'silver', 'silver', 'gold', 'gold', 'gold']


def tag_kind(colour):
    """The tag a drawn colour belongs to, or None."""
    r, g, b = colour
    if max(colour) - min(colour) < 24 and r > 120:
        return 'silver'
    if r > 150 and g > 120 and b < 100 and r - g < 50:
        return 'gold'
    if r > 120 and r - g > 50 and g > b:
        return 'bronze'
    return None


def cell_kind(frame, centre):
    """The tag most of the 16 x 16 box about `centre` shows, or None."""
    _, _, pixel = driver_checks.landscape(frame)
    counts = {}
    for x in range(centre[0] - 8, centre[0] + 8):
        for y in range(centre[1] - 8, centre[1] + 8):
            kind = tag_kind(tuple(pixel(x, y)))
            counts[kind] = counts.get(kind, 0) + 1
    kind = max(counts, key=counts.get)
    return kind if counts[kind] >= 64 else None


def shot_failures(shots):
    frames = {}
    for name, path in sorted(shots.items()):
        if not os.path.exists(path):
            return ['no %s shot was written' % name]
        frames[name] = golden.read_ppm(path)
    failures = []
    if driver_checks.drawn_pixels(frames['dogtags.ppm'], PLAYER_ROW, BACKDROP) < 100:
        failures.append('the table shows no player row')
    for box in NUMBERS:
        if driver_checks.drawn_pixels(frames['dogtags.ppm'], box, BACKDROP) < 10:
            failures.append('the stored profile\'s number at %s is not shown before any change' % (box,))
    if driver_checks.drawn_pixels(frames['dogtags.ppm'], GRID, BACKDROP):
        failures.append('the grid shows tags before a player is selected')
    shown = [cell_kind(frames['dogtags_selected.ppm'], centre) for centre in CELLS]
    if shown != TAGS:
        failures.append('the selected player\'s tags show as %s, expected %s' % (shown, TAGS))
    return failures


def main(game, rescc, server, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        failure = history.store_profile(game, rescc, content, work)
        if failure:
            return driver_checks.report([failure], '')
        with open(ENDING) as f:
            ending = f.read()
        script, shots = driver_checks.script_with_shots(
            driver_checks.online_script(SCRIPT, work, PASSWORD, ending=ending, name='online.txt'), work,
            ['dogtags.ppm', 'dogtags_selected.ppm'])
        code, output, log, _ = driver_checks.play_online(game, server, content, work, history.ACCOUNTS,
                                                         lambda: script, FRAMES, WAIT_SECONDS)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        failures += shot_failures(shots) + driver_checks.online_flow_failures(log, STATES, [])
        failures += driver_checks.password_failures([PASSWORD], log, output)
    return driver_checks.report(failures, log if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 4)
