#!/usr/bin/env python3
"""A new account and the online friends through the game's screens against
the fake online service. vexor-fakeserver serves two accounts on loopback
(the player's and Oska's) and names an HTTP server of the test as the
place of the terms of service, and holds each logout's answer (the one
the reminder's end sends too) for LOGOUT_DELAY_MS; vdl-game plays
fixtures/online_friends.txt headless on the frame clock in a write folder
naming the service:

- the UI goes through the login form, the reminder, the account form, the
  terms, the persona, the signed-in screen, the friends (search, found,
  add, remove), the players met, and back to the login form, in order;
- the log names the module's answers in order (the reminder sent, the
  terms shown, the persona asked for, the account made, the friend found,
  added and removed, the players met added, the logout);
- the account form, sent before the answer to the reminder's logout (as
  it is unless the machine is loaded), waits for it instead of being
  refused;
- the service was asked for the reminder, the account, the terms'
  acceptance, the persona and the friend list's add and remove, and the
  terms were fetched from the test's server;
- the friends' shots: after the add the second cell shows Oska's picture,
  after the remove it is empty again; the first cell (the service's friend)
  shows in both;
- no password appears in the log or the driver's output.

The served terms hold markup ("<b>", "&", quotes), which the web view is
handed as text. Then the same way up to the terms in another run, whose
"Reject" shows the error pop-up "TERMS OF SERVICE REJECTED" (its shot not of
one colour and not the terms'), and its OK returns to the account form; the
service was asked for neither the terms' acceptance nor a persona, and no
password reached the log or the output.

Usage: online-friends-test.py GAME SERVER CONTENT_DIR
"""
import os
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'online_friends.txt')
EMAIL, PASSWORD, PERSONA = driver_checks.ONLINE_ACCOUNT
NEW_PASSWORD = 'fresh paper clip'
TERMS_PATH = '/terms.txt'
# The logouts' answers come this much later, after the account form.
LOGOUT_DELAY_MS = 4000
FRAMES = 200000
WAIT_SECONDS = 120
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlinereminder', 'onlinelogin',
          'onlinecreateaccount', 'onlinecreatingaccount', 'onlineterms', 'onlinepersona', 'onlinecreatingpersona',
          'onlinemenu', 'onlinefriends', 'onlinefriendsearching', 'onlinefriendfound', 'onlinefriendadding',
          'onlinefriends', 'onlinefriendremoving', 'onlinefriends', 'onlinehistory', 'onlinehistoryadding',
          'onlinefriends', 'onlinemenu', 'onlinelogin']
# The friend list is asked for again each time the friends screen opens.
ACTIONS = ['DoForgotPassword_done', 'DoCreateAccount_DisplayTos', 'DoCreateAccount_PersonaNeeded',
           'DoCreateAccount_done', 'DoUpdateFriendsList_done', 'DoSearchFriend_done', 'DoAddFriend_done',
           'DoUpdateFriendsList_done', 'DoRemoveFriend_done', 'DoUpdateFriendsList_done',
           'DoAddMultipleFriends_done', 'DoUpdateFriendsList_done', 'DoLogout_done']
# (component, command, what): authentication's reminder, account, terms
# accepted and persona; the association lists' add and remove.
REQUESTS = [(1, 45, 'the reminder'), (1, 10, 'the new account'), (1, 41, 'the terms\' acceptance'),
            (1, 80, 'the persona'), (25, 1, 'the friend\'s add'), (25, 2, 'the friend\'s remove')]
# The top left corners of the friends grid's first two pictures (32 x 32,
# landscape), 100 apart as the grid's cells.
CELLS = [(132, 94), (232, 94)]
PICTURE = 32
BACKDROP = (12, 14, 12)
# The terms as the test's server serves them: markup the web view must show
# as text.
TERMS = 'Play fair: <b>no</b> cheats & "no" \'bots\'.\n'
# The rejected terms' run: the friends fixture up to the terms' shot, then
# "Reject", the error pop-up's shot and its OK back to the account form.
REJECT_ENDING = ('4300 touch down 354 220\n4350 touch up 354 220\n4400 wait state OnlineAccountError 60000\n'
                 '4600 shot rejected.ppm\n4700 touch down 240 220\n4750 touch up 240 220\n'
                 '4800 wait state OnlineCreateAccount 60000\n4900 quit\n')
REJECT_STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlinereminder', 'onlinelogin',
                 'onlinecreateaccount', 'onlinecreatingaccount', 'onlineterms', 'onlineaccounterror',
                 'onlinecreateaccount']
REJECT_ACTIONS = ['DoForgotPassword_done', 'DoCreateAccount_DisplayTos', 'DoCreateAccount_error']
REJECTED = 'Community: error_message TERMS OF SERVICE REJECTED'


def drawn_pixels(shot, cell):
    """The pixels of the cell's picture box that differ from the backdrop."""
    return driver_checks.drawn_pixels(golden.read_ppm(shot), cell + (PICTURE, PICTURE), BACKDROP)


def shot_failures(shots):
    failures = []
    for name, path in sorted(shots.items()):
        if not os.path.exists(path):
            failures.append('no %s shot was written' % name)
    if failures:
        return failures
    for name, path in sorted(shots.items()):
        _, _, pixels = golden.read_ppm(path)
        if len({bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}) < 2:
            failures.append('the %s shot is one flat colour' % name)
    for name, wanted in (('friend_added.ppm', (True, True)), ('friend_removed.ppm', (True, False))):
        for index, (cell, shown) in enumerate(zip(CELLS, wanted)):
            drawn = drawn_pixels(shots[name], cell)
            if shown and drawn < PICTURE * PICTURE // 2:
                failures.append('%s: cell %d shows no picture (%d pixels drawn)' % (name, index + 1, drawn))
            if not shown and drawn:
                failures.append('%s: cell %d is not empty (%d pixels drawn)' % (name, index + 1, drawn))
    return failures


def rejected_failures(game, server, content, work, accounts, source, terms):
    """The run that rejects the terms: failures."""
    failures, pictures, log, served, output = driver_checks.play_online_shots(
        game, server, content, work, accounts, source, PASSWORD, ['terms.ppm', 'rejected.ppm'], FRAMES,
        WAIT_SECONDS, ['--terms', terms.address + TERMS_PATH], ending=REJECT_ENDING, after='shot terms.ppm')
    if len(pictures) == 2 and pictures['terms.ppm'] == pictures['rejected.ppm']:
        failures.append('the error pop-up\'s shot is the terms\' shot')
    failures += driver_checks.online_flow_failures(log, REJECT_STATES, REJECT_ACTIONS, 'the rejecting run')
    if REJECTED not in log:
        failures.append('the rejecting run\'s log does not say "%s"' % REJECTED)
    for component, command in ((1, 41), (1, 80)):
        if 'request: component %d command %d\n' % (component, command) in served:
            failures.append('the rejecting run asked the service for component %d command %d' % (component, command))
    for name, where in (('the log', log), ('the output', output)):
        for secret in (PASSWORD, NEW_PASSWORD):
            if secret in where:
                failures.append('a password reached the rejecting run\'s %s' % name)
    if failures:
        print(log)
    return failures


def main(game, server, content):
    failures = []
    accounts = ''.join('%s | %s | %s\n' % account for account in (driver_checks.ONLINE_ACCOUNT,
                                                                  driver_checks.ONLINE_GUEST))
    with tempfile.TemporaryDirectory() as work, driver_checks.text_server(TERMS_PATH, TERMS) as terms:
        source = os.path.join(work, 'friends.txt')
        with open(SCRIPT) as f, open(source, 'w') as out:
            out.write(f.read().replace('text NEWPASSWORD', 'text ' + NEW_PASSWORD))
        script, shots = driver_checks.script_with_shots(
            driver_checks.online_script(source, work, PASSWORD, name='online.txt'), work,
            ['friend_added.ppm', 'friend_removed.ppm', 'terms.ppm', 'played.ppm', 'logged_out.ppm'])
        code, output, log, served = driver_checks.play_online(
            game, server, content, work, accounts, lambda: script, FRAMES, WAIT_SECONDS,
            ['--terms', terms.address + TERMS_PATH, '--delay', '1:70:%d' % LOGOUT_DELAY_MS])
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        else:
            failures += shot_failures(shots)
        if TERMS_PATH not in terms.asked:
            failures.append('the terms were not fetched (asked: %s)' % terms.asked)
        rejecting = os.path.join(work, 'rejecting')
        os.mkdir(rejecting)
        rejected = rejected_failures(game, server, content, rejecting, accounts, source, terms)
    failures += driver_checks.online_flow_failures(log, STATES, ACTIONS)
    for component, command, what in REQUESTS:
        if 'request: component %d command %d\n' % (component, command) not in served:
            failures.append('the service was not asked for %s (component %d command %d)' %
                            (what, component, command))
    for name, where in (('the log', log), ('the output', output)):
        for secret in (PASSWORD, NEW_PASSWORD):
            if secret in where:
                failures.append('a password reached %s' % name)
    failures += rejected
    return driver_checks.report(failures, log if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 3)
