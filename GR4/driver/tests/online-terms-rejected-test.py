#!/usr/bin/env python3
"""A new account's terms of service rejected, then a password reminder and
the account made after all, through the game's screens against the fake
online service (terms served by an HTTP server of the test). vdl-game
plays fixtures/online_terms_rejected.txt headless on the frame clock: the
rejection ends the creation with its error and the SDK's connection with
it; the reminder asked for afterwards opens the connection again and
reaches the service, whose refusal (no such account) shows the login error
pop-up, the reminder's own (the failed creation's state once outlived it
and took the reminder's error for the creation's), not a request refused
for a lost connection; the form sent again shows the terms again, whose
acceptance creates the account and signs it in. The UI goes through those
screens in order, the module's answers are, in order, the creation's
terms and error, the reminder's start and error, the terms again and the
account done, and no request fails for want of a connection.

Usage: online-terms-rejected-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

SCRIPT = os.path.join(driver_checks.FIXTURES, 'online_terms_rejected.txt')
NEW_PASSWORD = 'fresh paper clip'
TERMS_PATH = '/terms.txt'
FRAMES = 100000
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlinecreateaccount', 'onlinecreatingaccount',
          'onlineterms', 'onlineaccounterror', 'onlinecreateaccount', 'onlinelogin', 'onlinereminder',
          'onlineloginerror', 'onlinelogin', 'onlinecreateaccount', 'onlinecreatingaccount', 'onlineterms',
          'onlinepersona', 'onlinecreatingpersona', 'onlinemenu']
ACTIONS = ['DoCreateAccount_DisplayTos', 'DoCreateAccount_error', 'DoForgotPassword_begin', 'DoForgotPassword_error',
           'DoCreateAccount_DisplayTos', 'DoCreateAccount_done']
# The reminder's request answered by the service itself.
REMINDER_ANSWERED = re.compile(r'^Vexor: <- resp: ID\[\d+\], AuthenticationComponent::passwordForgot ', re.M)
NOT_CONNECTED = re.compile(r'NOT_CONNECTED|Operation requires a connection')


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
    if not REMINDER_ANSWERED.search(log):
        failures.append('the reminder never reached the service')
    failures += ['a request failed for want of a connection: %s' % line for line in log.splitlines()
                 if NOT_CONNECTED.search(line)]
    failures += driver_checks.password_failures([NEW_PASSWORD], log, output)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
