#!/usr/bin/env python3
"""An online lobby whose leave the pool refuses lets its player go: through
the driver against the fake online service, fixtures/online_quick_join_leave.txt
creates a game, plays its match alone and leaves it, quick-joins the server
that game left behind and presses the lobby's Back. The games list comes
back (the script waits for it, 600 frames at most); before, the refused
return of the server to the pool kept the player in the lobby for good.

Usage: online-lobby-leave-test.py GAME SERVER CONTENT_DIR
"""
import os
import tempfile

import driver_checks

SCRIPT = os.path.join(driver_checks.FIXTURES, 'online_quick_join_leave.txt')
EMAIL, PASSWORD, PERSONA = driver_checks.ONLINE_ACCOUNT
FRAMES = 200000


def main(game, server, content):
    with tempfile.TemporaryDirectory() as work:
        code, output, log, _ = driver_checks.play_online(
            game, server, content, work, '%s | %s | %s\n' % (EMAIL, PASSWORD, PERSONA),
            lambda: driver_checks.online_script(SCRIPT, work, PASSWORD), FRAMES)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    states = driver_checks.logged_states(log)
    if states[-3:] != ['onlinejoining', 'onlinelobby', 'onlinegames']:
        failures.append('the quick join\'s lobby was not left for the games list: %s' % states[-8:])
    return driver_checks.report(failures, log if failures else '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
