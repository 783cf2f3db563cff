#!/usr/bin/env python3
"""A new account whose persona the service refuses, through the game's
screens against the fake online service. vexor-fakeserver serves the
player's account on loopback, names an HTTP server of the test as the place
of the terms of service and answers every persona's creation
(authentication, component 1, command 80) with an error reply and holds
each logout's answer (command 70) for LOGOUT_DELAY_MS; vdl-game
plays fixtures/online_persona_refused.txt headless on the frame clock in a
write folder naming the service:

- the account is made but its persona refused: the persona's error pop-up
  names the service's error and returns to the persona screen, where the
  next try is refused the same way; leaving that screen logs the
  unfinished login out (the service sees the logout);
- the new account's login, asked for before the logout's answer (as it is
  unless the machine is loaded), waits for it instead of being refused,
  then finds no persona and asks for one; its creation is refused twice
  the same way;
- the account form sent again with the new account's e-mail is refused by
  the service, the field it names (the e-mail, a duplicate) logged;
- the UI goes through those screens in order, and the log names the
  module's answers in order;
- the pop-ups' shots are not of one colour and differ from each other;
- no password appears in the log or the driver's output.

Usage: online-persona-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

SCRIPT = os.path.join(driver_checks.FIXTURES, 'online_persona_refused.txt')
PASSWORD = driver_checks.ONLINE_ACCOUNT[1]
NEW_PASSWORD = 'fresh paper clip'
TERMS_PATH = '/terms.txt'
FRAMES = 200000
WAIT_SECONDS = 120
# Authentication's persona creation, refused with "already exists" (0xD1).
REFUSED = (1, 80, 0xD1)
REFUSAL = 'AUTH_ERR_FIELD_ALREADY_EXISTS'
# The logouts' answers come this much later, after the script's next
# login or account form: a slow service that the login manager must hear
# out before it takes another login.
LOGOUT_DELAY_MS = 4000
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlinecreateaccount', 'onlinecreatingaccount',
          'onlineterms', 'onlinepersona', 'onlinecreatingpersona', 'onlinepersonaerror', 'onlinepersona',
          'onlinecreatingpersona', 'onlinepersonaerror', 'onlinepersona', 'onlinelogin', 'onlineloggingin',
          'onlinepersona', 'onlinecreatingpersona', 'onlinepersonaerror', 'onlinepersona', 'onlinecreatingpersona',
          'onlinepersonaerror', 'onlinepersona', 'onlinelogin', 'onlinecreateaccount', 'onlinecreatingaccount',
          'onlineterms', 'onlineaccounterror', 'onlinecreateaccount', 'onlinelogin', 'mainmenu']
ACTIONS = ['DoCreateAccount_DisplayTos', 'DoCreateAccount_PersonaNeeded', 'DoCreateAccount_error',
           'DoCreateAccount_error', 'DoLogout_done', 'DoLogin_PersonaNeeded', 'DoLogin_error', 'DoLogin_error',
           'DoLogout_done', 'DoCreateAccount_DisplayTos', 'DoCreateAccount_error']
SHOTS = ['persona_refused.ppm', 'email_in_use.ppm', 'persona_asked.ppm', 'login_persona_refused.ppm']


def main(game, server, content):
    accounts = '%s | %s | %s\n' % driver_checks.ONLINE_ACCOUNT
    with tempfile.TemporaryDirectory() as work, driver_checks.text_server(TERMS_PATH, 'Play fair.\n') as terms:
        source = os.path.join(work, 'persona.txt')
        with open(SCRIPT) as f, open(source, 'w') as out:
            out.write(f.read().replace('text NEWPASSWORD', 'text ' + NEW_PASSWORD))
        failures, pictures, log, served, output = driver_checks.play_online_shots(
            game, server, content, work, accounts, source, PASSWORD, SHOTS, FRAMES, WAIT_SECONDS,
            ['--terms', terms.address + TERMS_PATH, '--fail', '%d:%d:%d' % REFUSED,
             '--delay', '1:70:%d' % LOGOUT_DELAY_MS])
        if len(pictures) == len(SHOTS):
            # The two persona refusals show the same pop-up; the persona
            # screen and the e-mail's refusal look otherwise.
            if pictures['persona_refused.ppm'] != pictures['login_persona_refused.ppm']:
                failures.append('the two persona refusals show different pop-ups')
            for other in ('persona_asked.ppm', 'email_in_use.ppm'):
                if pictures[other] == pictures['persona_refused.ppm']:
                    failures.append('%s looks like the persona\'s refusal' % other)
    failures += driver_checks.online_flow_failures(log, STATES, ACTIONS)
    messages = re.findall(r'^Community: error_message (.*)$', log, re.M)
    if messages != [REFUSAL] * 4 + ['AUTH_ERR_INVALID_FIELD']:
        failures.append('error messages %s: not the persona\'s refusal four times, then the field\'s' % messages)
    if 'Vexor: Field: EMAIL, Error: DUPLICATE_VALUE' not in log.splitlines():
        failures.append('the refused account\'s field (the e-mail in use) was not logged')
    if 'Vexor: No personas found.' not in log.splitlines():
        failures.append('the new account\'s login did not find it without a persona')
    # Authentication's persona creations, new accounts and logouts.
    for component, command, count in ((1, 80, 4), (1, 10, 2), (1, 70, 2)):
        asked = served.count('request: component %d command %d\n' % (component, command))
        if asked < count:
            failures.append('the service was asked %d times for component %d command %d, not %d' %
                            (asked, component, command, count))
    failures += driver_checks.password_failures([PASSWORD, NEW_PASSWORD], log, output)
    return driver_checks.report(failures, log if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 3)
