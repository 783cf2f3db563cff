#!/usr/bin/env python3
"""The login and account forms' own refusals through the game's screens,
with the fake online service connected. vdl-game plays
fixtures/online_account_errors.txt headless on the frame clock in a write
folder naming vexor-fakeserver:

- the empty login form's "Log in" and "Forgot password" say "E-MAIL EMPTY";
- the account form's "create" names, in order, what is missing or wrong as
  the form is filled: no e-mail, an e-mail without its domain, no
  passwords, passwords that differ, no country, no birthday, a birthday too
  young for the country;
- none of it reached the service: it saw no login, reminder or account
  request (authentication, component 1: login 40 and 60, reminder 45, age
  check 51, account 10);
- the UI goes through each error pop-up and back to the main menu, and
  the pop-ups' shots differ (each shows its own message).

Usage: online-account-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

SCRIPT = os.path.join(driver_checks.FIXTURES, 'online_account_errors.txt')
FRAMES = 200000
WAIT_SECONDS = 120
# The error messages in order: the login form's two, then the account form's.
MESSAGES = ['E-MAIL EMPTY', 'E-MAIL EMPTY', 'E-MAIL EMPTY', 'AUTH_ERR_INVALID_EMAIL', ('PASSWORD EMPTY', 'PASSWORD INVALID'),
            'PASSWORDS DONT MATCH', 'COUNTRY EMPTY', 'BIRTHDAY EMPTY', 'TOO YOUNG']
ACTIONS = ['DoLogin_error', 'DoForgotPassword_error'] + ['DoCreateAccount_error'] * 7
# Authentication's logins, reminder, age check and new account.
UNASKED = [(1, 40), (1, 60), (1, 45), (1, 51), (1, 10)]


def main(game, server, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        script, shots = driver_checks.script_with_shots(
            driver_checks.online_script(SCRIPT, work, '', name='online.txt'), work,
            ['login_refused.ppm', 'too_young.ppm'])
        code, output, log, served = driver_checks.play_online(
            game, server, content, work, '%s | %s | %s\n' % driver_checks.ONLINE_ACCOUNT, lambda: script, FRAMES,
            WAIT_SECONDS)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        pictures = {}
        for name, path in sorted(shots.items()):
            if os.path.exists(path):
                pictures[name] = golden.read_ppm(path)[2]
            else:
                failures.append('no %s shot was written' % name)
        if len(pictures) == 2 and pictures['login_refused.ppm'] == pictures['too_young.ppm']:
            failures.append('the "E-MAIL EMPTY" and "TOO YOUNG" pop-ups look the same')
    messages = re.findall(r'^Community: error_message (.*)$', log, re.M)
    if len(messages) != len(MESSAGES) or any(got not in ((want,) if isinstance(want, str) else want)
                                             for got, want in zip(messages, MESSAGES)):
        failures.append('error messages %s, expected %s' % (messages, MESSAGES))
    errors = re.findall(r'^Community: (\S+_error)$', log, re.M)
    if errors != ACTIONS:
        failures.append('error actions %s, expected %s' % (errors, ACTIONS))
    for component, command in UNASKED:
        if 'request: component %d command %d\n' % (component, command) in served:
            failures.append('a refused form reached the service (component %d command %d)' % (component, command))
    states = driver_checks.logged_states(log)
    if states[-1:] != ['mainmenu'] or states.count('onlineaccounterror') != 7 or states.count('onlineloginerror') != 2:
        failures.append('states %s: not seven account errors and two login errors, then the main menu' % states)
    return driver_checks.report(failures, log if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 3)
