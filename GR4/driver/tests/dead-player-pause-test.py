#!/usr/bin/env python3
"""A player who dies does not freeze the level by a pause before his game
over: through the driver (headless, package, frame clock, seed 57), by
touches, keys and focus changes alone, fixtures/death_then_pauses.txt lets
the arena's soldier kill the player, sends the application to the
background at his death and back, then tries the back key and the pause
button. The GameOver pop-up opens (the script waits for it) and no Paused
pop-up comes between the death and it: a dead player's level, once paused,
would never resume, and its game over would never come.

fixtures/pause_held_through_game_over.txt presses the pause button once the
player is dead and lets go only under the GameOver pop-up, whose Retry
plays the arena again: there the pause button, tapped, opens the Paused
pop-up (the script waits for it), the press the game over took ended.

Usage: dead-player-pause-test.py GAME CONTENT_DIR
"""
import os
import tempfile

import driver_checks


def death_then_pauses(game, content):
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, os.path.join(driver_checks.FIXTURES,
                                                                           'death_then_pauses.txt'), work, 6000)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    death = log.find('life 0.00')
    states = driver_checks.logged_states(log[death:]) if death >= 0 else []
    if death < 0:
        failures.append('the player never died')
    elif states[:1] != ['gameover']:
        failures.append('after the death the states were %s, not the game over first' % states)
    return failures, log


def pause_held_through_game_over(game, content):
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, os.path.join(
            driver_checks.FIXTURES, 'pause_held_through_game_over.txt'), work, 8000)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output[-1500:])]
    retried = log.rfind('state restarting')
    states = driver_checks.logged_states(log[retried:]) if retried >= 0 else []
    if retried < 0:
        failures.append('the game over was never retried')
    elif 'paused' not in states:
        failures.append('after the retry the states were %s, the Paused pop-up never opened' % states)
    return failures, log


def main(game, content):
    return driver_checks.report_runs((('death then pauses', death_then_pauses),
                                      ('the pause button held through the game over', pause_held_through_game_over)),
                                     game, content)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
