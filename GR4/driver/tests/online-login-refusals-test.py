#!/usr/bin/env python3
"""Login and account refusals that the login manager answers without ending
its login, through the game's screens against the fake online service, in
two runs of vdl-game headless on the frame clock, each in a write folder
naming the service:

- "pending": vexor-fakeserver answers every login (authentication,
  component 1, command 40) with AUTH_ERR_PENDING (the account waits for a
  parent's approval) and every age check (command 51) with
  AUTH_ERR_TOO_YOUNG; vdl-game plays fixtures/online_login_pending.txt.
  Each of the two logins shows the pending error's pop-up and returns to
  the login form; each of the two sends of the account form shows the age
  check's pop-up and returns to the form; the screens end on the main menu.
- "terms": the service refuses the terms' download (command 42); vdl-game
  plays fixtures/online_terms_unavailable.txt. Each of the two sends of the
  account form shows SDK_ERR_TOS_UNAVAILABLE and returns to the form; the
  login with the form's e-mail and password then signs in.

In both: the refusal is the one named each time (the next try starts a new
login, it is not refused as an action out of turn), the log names the
handler that ended the login, the service was asked each time, the
pop-ups' shots are not of one colour and differ from each other, and no
password appears in the log or the driver's output.

Usage: online-login-refusals-test.py GAME SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

PASSWORD = driver_checks.ONLINE_ACCOUNT[1]
NEW_PASSWORD = 'fresh paper clip'
NEWCOMER = ('newcomer@example.test', NEW_PASSWORD, 'Newcomer')
FRAMES = 200000
WAIT_SECONDS = 120
# Authentication's error numbers: pending (0x2A), too young (0x10).
PENDING, TOO_YOUNG = 0x2A, 0x10
RUNS = [
    {'name': 'pending', 'fixture': 'online_login_pending.txt',
     'refused': [(1, 40, PENDING), (1, 51, TOO_YOUNG)],
     'states': ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlineloginerror',
                'onlinelogin', 'onlineloggingin', 'onlineloginerror', 'onlinelogin', 'onlinecreateaccount',
                'onlinecreatingaccount', 'onlineaccounterror', 'onlinecreateaccount', 'onlinecreatingaccount',
                'onlineaccounterror', 'onlinecreateaccount', 'onlinelogin', 'mainmenu'],
     'actions': ['DoLogin_error', 'DoLogin_error', 'DoCreateAccount_error', 'DoCreateAccount_error'],
     'messages': ['AUTH_ERR_PENDING'] * 2 + ['AUTH_ERR_TOO_YOUNG'] * 2,
     'handlers': ['onDisplayParentEmail'] * 2 + ['onPrepareForCreateAccountError'] * 2,
     'asked': [(1, 40, 2), (1, 51, 2)],
     'shots': ['pending.ppm', 'age_refused.ppm']},
    {'name': 'terms', 'fixture': 'online_terms_unavailable.txt',
     'refused': [(1, 42, 1)],
     'states': ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlinecreateaccount',
                'onlinecreatingaccount', 'onlineaccounterror', 'onlinecreateaccount', 'onlinecreatingaccount',
                'onlineaccounterror', 'onlinecreateaccount', 'onlinelogin', 'onlineloggingin', 'onlinemenu',
                'onlinelogin', 'mainmenu'],
     'actions': ['DoCreateAccount_error', 'DoCreateAccount_error', 'DoLogin_done', 'DoLogout_done'],
     'messages': ['SDK_ERR_TOS_UNAVAILABLE'] * 2,
     'handlers': ['onSdkError'] * 2,
     'asked': [(1, 51, 2), (1, 42, 2), (1, 40, 1)],
     'shots': ['terms_unavailable.ppm', 'signed_in.ppm']},
]


def shown_errors(log):
    """The error texts the module set, each once however many frames it was
    set on for one refusal: the texts set right before each error action."""
    shown, last = [], None
    for line in log.splitlines():
        found = re.match(r'Community: error_message (.*)$', line)
        if found:
            last = found.group(1)
        elif re.match(r'Community: \S+_error$', line) and last is not None:
            shown.append(last)
            last = None
    return shown


def run_failures(game, server, content, run):
    accounts = ''.join('%s | %s | %s\n' % account for account in (driver_checks.ONLINE_ACCOUNT, NEWCOMER))
    options = []
    for component, command, error in run['refused']:
        options += ['--fail', '%d:%d:%d' % (component, command, error)]
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, run['fixture'])
        with open(os.path.join(driver_checks.FIXTURES, run['fixture'])) as f, open(source, 'w') as out:
            out.write(f.read().replace('text NEWPASSWORD', 'text ' + NEW_PASSWORD))
        failures, pictures, log, served, output = driver_checks.play_online_shots(
            game, server, content, work, accounts, source, PASSWORD, run['shots'], FRAMES, WAIT_SECONDS, options)
    if len(pictures) == 2 and pictures[run['shots'][0]] == pictures[run['shots'][1]]:
        failures.append('%s and %s look the same' % tuple(run['shots']))
    failures += driver_checks.online_flow_failures(log, run['states'], run['actions'], who=run['name'])
    if shown_errors(log) != run['messages']:
        failures.append('%s: errors shown %s, expected %s' % (run['name'], shown_errors(log), run['messages']))
    handlers = re.findall(r'^Vexor: LoginAndAccountCreation::(\w+): ', log, re.M)
    if [h for h in handlers if h in ('onDisplayParentEmail', 'onPrepareForCreateAccountError',
                                     'onSdkError')] != run['handlers']:
        failures.append('%s: handlers that ended the login %s, expected %s' %
                        (run['name'], handlers, run['handlers']))
    if 'SDK_ERR_INVALID_LOGIN_ACTION' in log:
        failures.append('%s: a try was refused as an action out of turn' % run['name'])
    for component, command, count in run['asked']:
        asked = served.count('request: component %d command %d\n' % (component, command))
        if asked < count:
            failures.append('%s: the service was asked %d times for component %d command %d, not %d' %
                            (run['name'], asked, component, command, count))
    failures += driver_checks.password_failures([PASSWORD, NEW_PASSWORD], log, output)
    return failures, log


def main(game, server, content):
    failures, logs = [], []
    for run in RUNS:
        found, log = run_failures(game, server, content, run)
        failures += found
        if found:
            logs.append('---- %s ----\n%s' % (run['name'], log))
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 3)
