#!/usr/bin/env python3
"""Friends invited to an online game by push notification, through the
game's screens, against the fake online service and an HTTP server of the
test standing for the publisher's push back end (its two endpoints named
by the bundle for the "stage" environment). vdl-game creates a game as
fixtures/online_create.txt does and plays fixtures/online_invite.txt in its
lobby, headless on the frame clock:

- the UI goes through the lobby, the friends to invite, the invitation's
  waiting pop-up, the lobby again, the friends, the waiting pop-up, the
  push service's refusal and back to the lobby, in order; the log names
  the module's answers in order (the friend list, the filter, the
  invitation sent, no more to send, the refusal);
- the back end was asked, after the login, to link the player's identity
  id, and then for two invitations of the service's friend (user 1001),
  each body as the back end reads it: the sell id of the edition the bundle
  names, the verification code (MD5 of sell id, mobile user id and the
  friend's id, computed here), the game id and the inviter's persona in
  its custom message;
- the shots: the lobby's arrow and its label at "Invite friends" on the
  first frames and gone 2 s later; the friend's picture in the friends
  grid; the selection's mark only once it is touched; the error pop-up's
  message (the back end's "User hasn't played the App yet");
- the password appears neither in the log nor in the driver's output.

The same run again for the other editions a phone's bundle can name (the
Asia-Pacific one, an identifier the game does not know and none at all, the
last two with their error line in the run's log): each invitation's
sell id and verification code are those of the edition's sell id (the
Japanese and North American one for the unknown and missing identifiers),
read from the bundle's text as a number: a sign taken, one beyond the
integers saturated. These runs name the push endpoints of the other
environments (dev, int and live) and answer the invitations in other
forms: an answer with values of every kind beside its top-level
"resultCode" and a line break at its end (sent; the log shows the break as
"?"), a nested "resultCode" beside the top-level one (sent); and, refused
with "Error sending invitation", a text that is no JSON, an array, and a
code too large for an integer. In the last, the identity link's endpoint
refuses the connection: the log names the failure and the invitations go
out as ever. Every run's UI and module answers go as the first's.

Usage: online-invite-test.py GAME SERVER CONTENT_DIR
"""
import contextlib
import hashlib
import json
import os
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

CREATE = os.path.join(driver_checks.FIXTURES, 'online_create.txt')
INVITE = os.path.join(driver_checks.FIXTURES, 'online_invite.txt')
EMAIL, PASSWORD, PERSONA = driver_checks.ONLINE_ACCOUNT
FRAMES = 300000
WAIT_SECONDS = 120
STORE_PATH, PUSH_PATH = '/kernova', '/push'
# The editions a bundle names: (its CFBundleIdentifier, None for none; the
# bundle key of the sell id the game takes for it; that sell id; the error
# the run's log shows, if any). The first is checked in full.
EDITIONS = [('com.example.ashenpact2.row', 'VexorSellId_ROW', 77, None),
            ('com.example.ashenpact2.apac', 'VexorSellId_APAC', 78, None),
            ('com.example.elsewhere', 'VexorSellId_NAJP', -79, 'ERROR: CFBundleIdentifier not reconized'),
            (None, 'VexorSellId_NAJP', 2147483647, 'ERROR: CFBundleIdentifier not found')]
# Per edition, in order: the sell id's text in the bundle, the environment
# whose endpoints the bundle names, the push back end's answers to the two
# invitations (the error text the second's pop-up shows), and whether the
# identity link's endpoint refuses the connection.
SENT_AGAIN = "User hasn't played the App yet"
SEND_ERROR = 'Error sending invitation'
FORMS = [('77', 'stage', ['{"resultCode": 0}', '{"resultCode": -51005}'], SENT_AGAIN, False),
         ('+78', 'dev', ['{"resultCode": 0, "message": null, "sent": true, "ratio": 0.5, "note": "ok", '
                         '"ids": [1, {"resultCode": 3}]}\n', 'Service Unavailable'], SEND_ERROR, False),
         ('-79', 'int', ['{"detail": {"resultCode": -4}, "resultCode": 0}', '[{"resultCode": 0}]'], SEND_ERROR,
          False),
         ('99999999999', 'live', ['{"resultCode": 0}', '{"resultCode": 18446744073709551615}'], SEND_ERROR, True)]
FRIEND_ID = '1001'
# The invitations each run sends.
INVITATIONS = 2
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinegames',
          'onlinecreate', 'onlinecreating', 'onlinelobby', 'onlineinvite', 'onlineinviting', 'onlinelobby',
          'onlineinvite', 'onlineinvitingall', 'onlineinviteerror', 'onlineinvite', 'onlinelobby']
ACTIONS = ['DoLogin_done', 'DoCreateGame_done', 'MatchConfig', 'DoUpdateFriendsList_done',
           'DoFilterFriendsList_done', 'DoSendFriendNotification_done', 'NoMoreNotifications',
           'DoUpdateFriendsList_done', 'DoFilterFriendsList_done', 'DoSendFriendNotification_error',
           'DoUpdateFriendsList_done', 'DoFilterFriendsList_done']
BACKDROP = (12, 14, 12)
# Landscape boxes (left, top, width, height): the lobby's arrow label, the
# first cell's picture and the whole friends grid, the error pop-up's
# message; the grid's selection colour.
ARROW_LABEL = (178, 283, 120, 16)
CELL_PICTURE = (132, 94, 32, 32)
GRID = (40, 44, 400, 180)
SELECTED = (255, 204, 0)
ERROR_MESSAGE = (80, 124, 320, 52)


def bundle(address, edition, form, refused_store):
    identifier, key, _, _ = edition
    sell_text, environment = form[0], form[1]
    return ('ServerEnvironment = %s\nVexorKernovaIdURL_%s = %s\n'
            'VexorSendPushNotificationURL_%s = http://%s%s\n%s%s = %s\n'
            % (environment, environment, refused_store or 'http://%s%s' % (address, STORE_PATH), environment,
               address, PUSH_PATH, 'CFBundleIdentifier = %s\n' % identifier if identifier is not None else '', key,
               sell_text))


@contextlib.contextmanager
def refused_address(wanted):
    """With `wanted`, an address on loopback where connections are refused
    while the context lasts (driver_checks.refused_port); else None."""
    if not wanted:
        yield None
        return
    with driver_checks.refused_port() as port:
        yield 'http://127.0.0.1:%d%s' % (port, STORE_PATH)


def body_failures(posted, sell_id, stored=True):
    failures = []
    bodies = {STORE_PATH: [], PUSH_PATH: []}
    for path, body in posted:
        try:
            bodies.setdefault(path, []).append(json.loads(body))
        except ValueError:
            failures.append('%s got a body that is no JSON: %r' % (path, body[:200]))
    stores = bodies[STORE_PATH]
    if not stored:
        if stores:
            failures.append('the refused identity link reached the back end: %s' % stores)
    elif not stores or any(set(s) != {'myQXMUserID', 'myKernovaID'} or not s['myKernovaID'] for s in stores):
        failures.append('the identity link was not posted as the back end reads it: %s' % stores)
    invitations = bodies[PUSH_PATH]
    if len(invitations) != INVITATIONS:
        return failures + ['%d invitations posted, expected %d: %s' % (len(invitations), INVITATIONS, invitations)]
    for index, sent in enumerate(invitations):
        uid = sent.get('uid', '')
        expected = {
            'uid': uid, 'sellId': str(sell_id), 'language': 'en', 'templateId': '1', 'targetUserId': FRIEND_ID,
            'targetUserNamespace': 'KernovaID',
            'verificationCode': hashlib.md5(('%d%s%s' % (sell_id, uid, FRIEND_ID)).encode()).hexdigest().upper(),
        }
        shown = {key: sent.get(key) for key in expected}
        if shown != expected:
            failures.append('invitation %d: %s, expected %s' % (index + 1, shown, expected))
        custom = sent.get('customMessages', {})
        game, _, inviter = str(custom.get('value', '')).partition('\t')
        if custom.get('name') != 'gameId' or not game.isdigit() or int(game) == 0 or inviter != PERSONA:
            failures.append('invitation %d: custom message %s, expected the game id and %s' %
                            (index + 1, custom, PERSONA))
    return failures


def shot_failures(shots):
    failures = []
    frames = {}
    for name, path in sorted(shots.items()):
        if not os.path.exists(path):
            failures.append('no %s shot was written' % name)
        else:
            frames[name] = golden.read_ppm(path)
    if failures:
        return failures
    drawn = lambda name, box: driver_checks.drawn_pixels(frames[name], box, BACKDROP)
    if drawn('lobby_arrow.ppm', ARROW_LABEL) < 40:
        failures.append('the lobby shows no arrow label at first')
    if drawn('lobby_later.ppm', ARROW_LABEL):
        failures.append('the lobby\'s arrow label is still shown after 2 s')
    area = CELL_PICTURE[2] * CELL_PICTURE[3]
    if drawn('invite.ppm', CELL_PICTURE) < area // 2:
        failures.append('the friends grid shows no picture for the service\'s friend')
    marks = [driver_checks.drawn_pixels(frames[name], GRID, SELECTED, 60) for name in ('invite.ppm',
                                                                                    'invite_selected.ppm')]
    # drawn_pixels counts what differs: the grid's pixels less those near the mark's colour.
    area = GRID[2] * GRID[3]
    if area - marks[0] or area - marks[1] < 20:
        failures.append('the selection mark is not shown after the touch alone (%d, then %d pixels)' %
                        (area - marks[0], area - marks[1]))
    if drawn('invite_error.ppm', ERROR_MESSAGE) < 40:
        failures.append('the error pop-up shows no message')
    return failures


def edition_failures(game, server, content, edition, form, full):
    """The run with the bundle of `edition` and the answers of `form`; with
    `full`, every check, else the invitations' bodies, the flow, the answers
    read and the edition's error line."""
    failures = []
    answers = list(form[2])

    def push(_body):
        answer = answers.pop(0) if answers else '{"resultCode": -4}'
        return 200, 'application/json', answer.encode()

    routes = {STORE_PATH: lambda _body: (200, 'application/json', b'{"resultCode": 0}'), PUSH_PATH: push}
    with refused_address(form[4]) as refused_store, tempfile.TemporaryDirectory() as work, \
            driver_checks.HttpServer(routes) as backend:
        with open(INVITE) as f:
            ending = f.read()
        script, shots = driver_checks.script_with_shots(
            driver_checks.online_script(CREATE, work, PASSWORD, ending=ending, name='online.txt'), work,
            ['lobby_arrow.ppm', 'lobby_later.ppm', 'invite.ppm', 'invite_selected.ppm', 'invite_error.ppm'])
        code, output, log, _ = driver_checks.play_online(
            game, server, content, work, '%s | %s | %s\n' % (EMAIL, PASSWORD, PERSONA), lambda: script, FRAMES,
            WAIT_SECONDS, bundle=bundle(backend.address, edition, form, refused_store))
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        elif full:
            failures += shot_failures(shots)
        failures += body_failures(backend.posted, edition[2], refused_store is None)
    if edition[3] is not None and edition[3] not in log:
        failures.append('the log does not say "%s"' % edition[3])
    failures += driver_checks.online_flow_failures(log, STATES, ACTIONS)
    if 'Using %s Solvane environment' % form[1] not in log:
        failures.append('the push endpoints were not those of the bundle\'s environment %s' % form[1])
    if 'Community: error_message %s' % form[3] not in log:
        failures.append('the refused invitation did not show "%s"' % form[3])
    for answer in form[2]:
        if 'Result!: %s' % answer.replace('\n', '?') not in log:
            failures.append('the log does not show the answer %r as read' % answer)
    if refused_store is not None and 'registerKernovaId: connection failed' not in log:
        failures.append('the log does not name the identity link\'s failed connection')
    for name, where in (('the log', log), ('the output', output)):
        if PASSWORD in where:
            failures.append('the password reached %s' % name)
    return ['%s: %s' % (edition[0] or 'no bundle identifier', failure) for failure in failures], log


def main(game, server, content):
    failures, logs = [], []
    for index, (edition, form) in enumerate(zip(EDITIONS, FORMS)):
        found, log = edition_failures(game, server, content, edition, form, index == 0)
        failures += found
        if found:
            logs.append(log)
    return driver_checks.report(failures, '\n'.join(logs))


driver_checks.run(main, __doc__, 3)
