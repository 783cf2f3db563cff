#!/usr/bin/env python3
"""The online leaderboard through the game's screens against the fake
online service. vexor-fakeserver serves one account on loopback; its
leaderboard "Core" ranks the scores of the game reports it received, none
before a match was played, so the board is empty; vdl-game
plays fixtures/online_leaderboard.txt headless on the frame clock in a
write folder naming the service:

- the UI goes title, main menu, the online screens, the signed-in screen,
  the leaderboard's waiting pop-up and the leaderboard screen, in order;
- the log names DoLogin_done and DoGetLeaderboard_done, in order, and the
  service was asked for the board (component 7, commands 10 and 12);
- the shot of the screen shows the amber title bar and no row below it
  (online-match-test.py checks the rows of a played match);
- the password appears neither in the log nor in the driver's output.

Usage: online-leaderboard-test.py GAME SERVER CONTENT_DIR
"""
import os
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'online_leaderboard.txt')
EMAIL, PASSWORD, PERSONA = driver_checks.ONLINE_ACCOUNT
FRAMES = 200000
WAIT_SECONDS = 120
# The table as online_leaderboard.txt places it (landscape): left edge,
# top, the columns' widths (rank, player, score), the rows' heights (title
# 23, others 20) each with the view's cell margins above and below, and
# the bars' height.
TABLE_LEFT, TABLE_TOP = 19, 44
COLUMNS = [62, 280, 100]
TITLE_PITCH, ROW_PITCH, BAR_HEIGHT = 28, 25, 20
SERVED_ROWS = 0
BACKDROP = (12, 14, 12)


def landscape_pixel(pixels, width, x, y):
    """Landscape (x, y) is the screenshot's row x, column width - 1 - y."""
    i = 3 * (x * width + (width - 1 - y))
    return tuple(pixels[i:i + 3])


def shot_failures(shot, rows):
    width, _, pixels = golden.read_ppm(shot)
    failures = []

    def pixels_in(left, top, right, bottom):
        return [landscape_pixel(pixels, width, x, y) for x in range(left, right) for y in range(top, bottom)]

    right = TABLE_LEFT + sum(COLUMNS)
    # The title bar heads the rows: an empty table draws neither.
    title = pixels_in(TABLE_LEFT + 4, TABLE_TOP + 4, TABLE_LEFT + 40, TABLE_TOP + 12)
    if rows and not all(r > 200 and 120 < g < 220 and b < 110 for r, g, b in title):
        failures.append('no amber title bar: %s' % (title[:4],))
    if not rows and any(abs(a - b) > 8 for p in title for a, b in zip(p, BACKDROP)):
        failures.append('an empty board draws a title bar: %s' % (title[:4],))
    if len({bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}) < 2:
        failures.append('the shot is one flat colour')
    for row in range(rows + 1):
        top = TABLE_TOP + TITLE_PITCH + row * ROW_PITCH
        band = pixels_in(TABLE_LEFT, top + 1, right, top + BAR_HEIGHT - 3)
        if row == rows:
            if any(abs(a - b) > 8 for p in band for a, b in zip(p, BACKDROP)):
                failures.append('something is drawn below the service\'s %d rows' % rows)
            continue
        if sum(1 for p in band if max(p) < 60) < len(band) // 2:
            failures.append('row %d has no dark bar' % (row + 1))
        left = TABLE_LEFT
        for column, column_width in enumerate(COLUMNS):
            cell = pixels_in(left, top + 1, left + column_width, top + BAR_HEIGHT - 3)
            if sum(1 for p in cell if min(p) > 200) < 5:
                failures.append('row %d, column %d shows no text' % (row + 1, column))
            left += column_width
    return failures


def main(game, server, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        script, shot = driver_checks.script_with_shot(
            driver_checks.online_script(SCRIPT, work, PASSWORD, name='online.txt'), work, 'leaderboard.ppm')
        code, output, log, served = driver_checks.play_online(
            game, server, content, work, '%s | %s | %s\n' % (EMAIL, PASSWORD, PERSONA), lambda: script, FRAMES,
            WAIT_SECONDS)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        elif not os.path.exists(shot):
            failures.append('no shot of the leaderboard was written')
        else:
            failures += shot_failures(shot, SERVED_ROWS)
    failures += driver_checks.online_flow_failures(
        log, ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu',
              'onlineleaderboardloading', 'onlineleaderboard'], ['DoLogin_done', 'DoGetLeaderboard_done'])
    for command in (10, 12):
        if 'request: component 7 command %d\n' % command not in served:
            failures.append('the service was not asked for the board (command %d)' % command)
    failures += driver_checks.password_failures([PASSWORD], log, output)
    return driver_checks.report(failures, log if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 3)
