#!/usr/bin/env python3
"""A new account's terms of service rejected, then a password reminder,
through the game's screens against the fake online service (terms served
by an HTTP server of the test). vdl-game plays
fixtures/online_terms_rejected.txt headless on the frame clock: the
rejection ends the creation with its error; the form sent again fails and
is shown as the account's error; the reminder asked for afterwards is the
reminder's own request, and its failure shows the login error pop-up
(the reminder's progress pop-up passed) instead of leaving that pop-up up
for ever (the failed
creation's state once outlived it and took the reminder's error for the
creation's). The UI goes through those screens in order and the module's
answers are, in order, the two creations' errors, the reminder's start and
its error.

Usage: online-terms-rejected-test.py GAME SERVER CONTENT_DIR
"""
import os
import tempfile

import driver_checks

SCRIPT = os.path.join(driver_checks.FIXTURES, 'online_terms_rejected.txt')
NEW_PASSWORD = 'fresh paper clip'
TERMS_PATH = '/terms.txt'
FRAMES = 100000
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlinecreateaccount', 'onlinecreatingaccount',
          'onlineterms', 'onlineaccounterror', 'onlinecreateaccount', 'onlineaccounterror',
          'onlinecreateaccount', 'onlinelogin', 'onlineloginerror', 'onlinelogin']
ACTIONS = ['DoCreateAccount_DisplayTos', 'DoCreateAccount_error', 'DoCreateAccount_error', 'DoForgotPassword_begin',
           'DoForgotPassword_error']


def main(game, server, content):
    accounts = '%s | %s | %s\n' % driver_checks.ONLINE_ACCOUNT
    with tempfile.TemporaryDirectory() as work, driver_checks.text_server(TERMS_PATH, 'Play fair.\n') as terms:
        source = os.path.join(work, 'terms.txt')
        with open(SCRIPT) as f, open(source, 'w') as out:
            out.write(f.read().replace('text NEWPASSWORD', 'text ' + NEW_PASSWORD))
        failures, _, log, _, output = driver_checks.play_online_shots(
            game, server, content, work, accounts, source, driver_checks.ONLINE_ACCOUNT[1], [], FRAMES,
            server_options=['--terms', terms.address + TERMS_PATH])
    failures += driver_checks.online_flow_failures(log, STATES, ACTIONS)
    failures += driver_checks.password_failures([NEW_PASSWORD], log, output)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
