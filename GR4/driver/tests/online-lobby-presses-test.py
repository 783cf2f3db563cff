#!/usr/bin/env python3
"""Presses an online lobby cannot act on are answered, not lost: through
the driver against the fake online service, by touches, two runs.

- The quick join's own game, which the service (--hold-pre-game) keeps
  initialising, not ready to start: "begin" pressed in its lobby is refused
  and the error display says why ("ONLINE_GAME_NOT_READY", its white text
  risen into the shot's bottom band, which the shot before the press does
  not hold); nothing starts (no start request, no match loading) and the
  lobby's Back still leads to the games list.
- A created game's lobby whose Back (the leave asked of the service),
  "invite" and "begin" are pressed in one frame by three fingers, before
  the leave can be answered: neither opens or starts anything on the game
  being left, and the games list comes back (600 frames at most); a new
  game's lobby from there opens its friends to invite.

Before, the first run's press did nothing the player could see, and the
second opened the invite screen of the game being left, where the leave's
answer was never followed.

Usage: online-lobby-presses-test.py GAME SERVER CONTENT_DIR
"""
import os
import tempfile

import driver_checks

EMAIL, PASSWORD, PERSONA = driver_checks.ONLINE_ACCOUNT
ACCOUNTS = '%s | %s | %s\n' % (EMAIL, PASSWORD, PERSONA)
FRAMES = 200000
BEGIN, INVITE, BACK = (356, 248), (72, 260), (56, 296)
# The error display's line: the bottom band of the 480 x 320 screen.
BAND = (0, 264, 480, 40)
# Pixels that turned white in the band: the message's glyphs.
LEAST_WHITE = 150


def tap(at, point, finger=1):
    return ['%d touch down %d %d %d' % (at, point[0], point[1], finger),
            '%d touch up %d %d %d' % (at + 50, point[0], point[1], finger)]


def new_white(before, after):
    """Pixels of the band white in `after` (every channel above 200) and not
    in `before`."""
    _, _, was = driver_checks.landscape(before)
    _, _, now = driver_checks.landscape(after)
    left, top, width, height = BAND
    white = lambda pixel: min(pixel) > 200
    return sum(1 for y in range(top, top + height) for x in range(left, left + width)
               if white(now(x, y)) and not white(was(x, y)))


def begin_before_ready(game, server, content):
    golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
    # In the lobby: a shot, "begin", a shot once the message has risen
    # (1 s), then Back.
    ending = '\n'.join(['3100 shot lobby.ppm'] + tap(3200, BEGIN) + ['3300 wait 5000 system error',
                       '4800 shot refused.ppm'] + tap(5000, BACK) + ['5100 wait state OnlineGames 600',
                                                                      '5200 quit']) + '\n'
    with tempfile.TemporaryDirectory() as work:
        failures, _, log, served, _ = driver_checks.play_online_shots(
            game, server, content, work, ACCOUNTS, os.path.join(driver_checks.FIXTURES, 'online_quick_host.txt'),
            PASSWORD, ['lobby.ppm', 'refused.ppm'], FRAMES, server_options=['--hold-pre-game'], ending=ending,
            after='wait state OnlineLobby')
        shots = [os.path.join(work, name) for name in ('lobby.ppm', 'refused.ppm')]
        if all(os.path.exists(shot) for shot in shots):
            white = new_white(*(golden.read_ppm(shot) for shot in shots))
            if white < LEAST_WHITE:
                failures.append('the refusal\'s message is not drawn at the bottom: %d new white pixels there' %
                                white)
    if 'gr4: system error: online_game_not_ready' not in log.lower():
        failures.append('the begin before the game was ready was not shown as refused')
    if 'Community: begin refused: the game is not ready' not in log:
        failures.append('the module did not tell why the begin was refused')
    if 'multiplayerloading' in driver_checks.logged_states(log):
        failures.append('a match began in a game not ready')
    starts = served.count('request: component 4 command 3\n')
    if starts != 1:
        failures.append('the service was asked %d game state changes, not the host\'s set-up alone' % starts)
    if driver_checks.after_first_lobby(driver_checks.logged_states(log)) != ['onlinegames']:
        failures.append('the lobby did not lead back to the games list: %s' %
                        driver_checks.after_first_lobby(driver_checks.logged_states(log)))
    return failures, log


def invite_after_leave(game, server, content):
    # Back, "invite" and "begin" pressed in one frame, in that order; then
    # a new game's lobby and its "invite".
    ending = '\n'.join(['3300 touch down %d %d 1' % BACK, '3300 touch down %d %d 2' % INVITE,
                        '3300 touch down %d %d 3' % BEGIN, '3400 touch up %d %d 1' % BACK,
                        '3400 touch up %d %d 2' % INVITE, '3400 touch up %d %d 3' % BEGIN,
                        '3500 wait state OnlineGames 600'] + tap(3600, (168, 296)) +
                       ['3700 wait state OnlineCreate 60000'] + tap(3800, (240, 192)) +
                       ['3900 wait state OnlineLobby 60000'] + tap(4000, INVITE) +
                       ['4100 wait state OnlineInvite 600', '4200 quit']) + '\n'
    with tempfile.TemporaryDirectory() as work:
        script = lambda: driver_checks.online_script(os.path.join(driver_checks.FIXTURES, 'online_create.txt'),
                                                     work, PASSWORD, ending, after='wait state OnlineLobby')
        code, output, log, _ = driver_checks.play_online(game, server, content, work, ACCOUNTS, script, FRAMES)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    states = driver_checks.after_first_lobby(driver_checks.logged_states(log))
    expected = ['onlinegames', 'onlinecreate', 'onlinecreating', 'onlinelobby', 'onlineinvite']
    if states != expected:
        failures.append('the lobby being left did not lead straight back to the games list, and a new lobby to '
                        'its invite screen: %s' % states)
    for press in ('invite', 'begin'):
        if 'Community: %s ignored: the game is being left' % press not in log:
            failures.append('the %s pressed after the leave was not met by the lobby' % press)
    return failures, log


def main(game, server, content):
    return driver_checks.report_runs((('begin before the game is ready', begin_before_ready),
                                     ('invite and begin after the leave', invite_after_leave)), game, server, content)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
