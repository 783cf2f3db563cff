#!/usr/bin/env python3
"""An online login through the game's screens against the fake online
service. vexor-fakeserver serves one account on loopback (its port read from
the port file); vdl-game plays fixtures/online_login.txt headless on the
frame clock, once with the account's password and once with a wrong one,
each in a write folder of its own whose vdl_settings.txt names the service:

- the script's "quit" ends the run once it is back in the main menu;
- the UI goes title, main menu, the online screens and back to the main menu
  in order; the script's waits (bounded by frames) hold the typing until the
  login form is up and the outcome until the service answered;
- the log names the module's actions: CommunityModule_Connected, then
  DoLogin_done and the persona signed in (right password) or DoLogin_error
  with "AUTH_ERR_INVALID_PASSWORD" (wrong one), and CommunityModule_Disconnected
  when the main menu is reached again;
- the shot of the filled form matches the picture fixtures/menu_frames.py
  rasterises for the login form (shot "login"), and shows the password
  masked: one glyph, once for each character typed, in the password box;
- the "Remember me" box, ticked before logging in, leaves "remember_login" 1
  in settings.dat;
- neither password appears in the log, the driver's output, settings.dat
  (as bytes or decompiled) or the service's output.

Then, in the right password's write folder, a run against a service whose
redirector hands out two messages (fixtures/online_server_messages.txt):
the first is shown at the connection, "More" shows the second, "More" again
opens the login form (the module's actions Multiplayer_ServerMessage, Next,
Done and SetupOnlineLogin_done, in order), whose e-mail box shows the
remembered e-mail as the typed one did; "Back" returns to the main menu.
The two messages' shots differ where the message is shown. "Online" again
shows the new connection's first message as the first time, and its
"Done" opens the login form.

Usage: online-login-test.py GAME RESCC SERVER CONTENT_DIR
"""
import os
import re
import tempfile


import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'online_login.txt')
MESSAGES_SCRIPT = os.path.join(FIXTURES, 'online_server_messages.txt')
MESSAGES = ['Maintenance tonight at 22:00', '<b>Double points</b> & new maps']
MESSAGE_STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlineservermessage', 'onlinelogin', 'mainmenu',
                  'onlineconnecting', 'onlineservermessage', 'onlinelogin', 'mainmenu']
MESSAGE_ACTIONS = ['Multiplayer_ServerMessage', 'Next', 'Done', 'SetupOnlineLogin_done', 'CommunityModule_Disconnected',
                   'Multiplayer_ServerMessage', 'SetupOnlineLogin_done', 'CommunityModule_Disconnected']
# The message's label and the e-mail box of the login form (screen units).
MESSAGE_BOX = (76, 120, 404, 180)
EMAIL_BOX = (192, 50, 438, 72)
EMAIL = 'player@example.test'
PASSWORD = 'correct horse battery'
WRONG = 'wrong battery staple'
PERSONA = 'Vandrel'
# An upper bound only: the script quits once it is back in the main menu.
FRAMES = 200000
# Generous bounds for a loaded machine; the waits loop on their condition.
WAIT_SECONDS = 120
menu_checks = driver_checks.load_module('menu_checks', 'menu_checks.py')
# The password box of gui/ui/online_login.txt, inside its frame (screen units).
PASSWORD_BOX = (192, 90, 438, 112)


def masked_glyphs(path):
    """The glyphs drawn in the password box of the shot: a list of their ink
    masks (rows of booleans), left to right. The shot is stored portrait:
    screen point (x, y) is the picture's row x, column width - 1 - y."""
    width, _, pixels = menu_checks.golden.read_ppm(path)

    def colour(x, y):
        offset = (x * width + (width - 1 - y)) * 3
        return pixels[offset:offset + 3]

    x0, y0, x1, y1 = PASSWORD_BOX
    counts = {}
    for x in range(x0, x1 + 1):
        for y in range(y0, y1 + 1):
            counts[colour(x, y)] = counts.get(colour(x, y), 0) + 1
    background = max(counts, key=counts.get)

    def ink(x, y):
        return sum(abs(a - b) for a, b in zip(colour(x, y), background)) > 150

    columns = [any(ink(x, y) for y in range(y0, y1 + 1)) for x in range(x0, x1 + 1)] + [False]
    glyphs, start = [], None
    for index, inked in enumerate(columns):
        if inked and start is None:
            start = index
        elif not inked and start is not None:
            glyphs.append([[ink(x0 + x, y) for x in range(start, index)] for y in range(y0, y1 + 1)])
            start = None
    return glyphs


def landscape_box(path, box):
    """The pixels of `box` (left, top, right, bottom) of a portrait shot."""
    width, _, pixels = menu_checks.golden.read_ppm(path)
    x0, y0, x1, y1 = box
    return [pixels[(x * width + (width - 1 - y)) * 3:(x * width + (width - 1 - y)) * 3 + 3]
            for x in range(x0, x1) for y in range(y0, y1)]


def in_order(items, wanted):
    """Whether `wanted` appears in `items` in order."""
    found = iter(items)
    return all(any(item == want for item in found) for want in wanted)


def run_messages(game, server, content, work):
    """The run in the right password's write folder against a service with
    MESSAGES; failures."""
    failures = []
    process, port = driver_checks.start_fake_server(
        server, os.path.join(work, 'service'), '%s | %s | %s Second\n' % (EMAIL, PASSWORD, PERSONA), WAIT_SECONDS,
        [option for message in MESSAGES for option in ('--message', message)])
    try:
        with open(os.path.join(work, 'vdl_settings.txt'), 'w') as out:
            out.write(driver_checks.online_settings(port))
        script, shots = driver_checks.script_with_shots(
            MESSAGES_SCRIPT, work, ['message1.ppm', 'message2.ppm', 'remembered.ppm', 'message_again.ppm'])
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
    finally:
        driver_checks.stop_fake_server(process, WAIT_SECONDS)
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    if not in_order(driver_checks.logged_states(log), MESSAGE_STATES):
        failures.append('states %s, expected %s in order' % (driver_checks.logged_states(log), MESSAGE_STATES))
    actions = re.findall(r'^Community: (\S+)', log, re.M)
    if not in_order(actions, MESSAGE_ACTIONS):
        failures.append('module actions %s, expected %s in order' % (actions, MESSAGE_ACTIONS))
    missing = [name for name, path in sorted(shots.items()) if not os.path.exists(path)]
    if missing:
        failures.append('no shot %s' % missing)
    else:
        first, second = (landscape_box(shots[name], MESSAGE_BOX) for name in ('message1.ppm', 'message2.ppm'))
        if len(set(first)) < 2 or len(set(second)) < 2 or first == second:
            failures.append('the two messages\' shots do not each show their own message')
        if landscape_box(shots['message_again.ppm'], MESSAGE_BOX) != first:
            failures.append('the second connection does not show the first message again')
        typed = os.path.join(work, 'login.ppm')
        if landscape_box(shots['remembered.ppm'], EMAIL_BOX) != landscape_box(typed, EMAIL_BOX):
            failures.append('the login form\'s e-mail box does not show the remembered e-mail as typed')
    if PASSWORD in log or PASSWORD in output:
        failures.append('the password reached the log or the output')
    if failures:
        print(log)
    return failures


def run_login(game, rescc, content, work, port, password, outcome):
    failures = []
    with open(os.path.join(work, 'vdl_settings.txt'), 'w') as out:
        out.write(driver_checks.online_settings(port))
    shot = os.path.join(work, 'login.ppm')
    script = os.path.join(work, 'script.txt')
    with open(SCRIPT) as f, open(script, 'w') as out:
        out.write(f.read().replace('text PASSWORD', 'text ' + password).replace('OUTCOME', outcome)
                  .replace(' shot login.ppm', ' shot ' + shot))
    code, output, log = driver_checks.play(game, content, script, work, FRAMES)
    if code != 0:
        failures.append('vdl-game exited with %d: %s' % (code, output))
    ran = re.search(r'ran (\d+) frames', output)
    if not ran or int(ran.group(1)) >= FRAMES // 2:
        failures.append('the script\'s quit did not end the run early: %s' % output)
    back = 'onlinelogin'
    states = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', outcome.lower(), back,
              'mainmenu']
    if not driver_checks.states_begin_with(driver_checks.logged_states(log), states, whole=True):
        failures.append('states %s, expected %s' % (driver_checks.logged_states(log), states))
    actions = re.findall(r'^Community: (\S+)', log, re.M)
    if password == PASSWORD:
        expected = ['CommunityModule_Connected', 'DoLogin_begin', 'DoLogin_done', 'DoLogout_done',
                    'CommunityModule_Disconnected']
        if 'Signed in as persona %s' % PERSONA not in log:
            failures.append('the log does not name the persona %s' % PERSONA)
    else:
        expected = ['CommunityModule_Connected', 'DoLogin_begin', 'error_message', 'DoLogin_error',
                    'CommunityModule_Disconnected']
        if 'Community: error_message AUTH_ERR_INVALID_PASSWORD' not in log:
            failures.append('the log does not show AUTH_ERR_INVALID_PASSWORD')
    seen = [a for a in actions if a in expected]
    if seen[-len(expected):] != expected or 'CommunityModule_Connected' not in seen:
        failures.append('module actions %s, expected %s in order' % (actions, expected))
    if password != PASSWORD and 'DoLogin_done' in actions:
        failures.append('a wrong password signed in')

    if not os.path.exists(shot):
        failures.append('no shot of the login form')
    else:
        # Against fixtures/menu_frames.py's picture of the form (its level
        # frame count does not matter: the backdrop hides the level).
        failures += menu_checks.check_shot('login', 0, shot, work)
        glyphs = masked_glyphs(shot)
        if len(glyphs) != len(password):
            failures.append('%d glyphs in the password box for %d typed characters' % (len(glyphs), len(password)))
        elif any(glyph != glyphs[0] for glyph in glyphs):
            failures.append('the password box shows different glyphs: the password is not masked')

    with open(os.path.join(work, 'settings.dat'), 'rb') as f:
        stored = f.read()
    decompiled = driver_checks.decompile_settings(rescc, work)
    text = decompiled[0]
    if EMAIL not in text:
        failures.append('settings.dat was not decompiled or lost the e-mail: %s' % text[:200])
    # The ticked "Remember me" box is the module's setting.
    failures += driver_checks.settings_failures(rescc, work, {'remember_login': 1.0}, decompiled)
    for secret in (PASSWORD, WRONG):
        for name, where in (('the log', log), ('the output', output), ('settings.dat', text)):
            if secret in where:
                failures.append('the password "%s" reached %s' % (secret, name))
        if secret.encode() in stored:
            failures.append('the password "%s" reached settings.dat\'s bytes' % secret)
    return failures, log


def main(game, rescc, server, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        process, port = driver_checks.start_fake_server(server, work, '%s | %s | %s Second\n' % (EMAIL, PASSWORD,
                                                                                               PERSONA), WAIT_SECONDS)
        try:
            logs = []
            for name, password, outcome in (('right', PASSWORD, 'OnlineMenu'),
                                            ('wrong', WRONG, 'OnlineLoginError')):
                folder = os.path.join(work, name)
                os.mkdir(folder)
                found, log = run_login(game, rescc, content, folder, port, password, outcome)
                failures += ['%s password: %s' % (name, failure) for failure in found]
                logs.append(log)
        finally:
            driver_checks.stop_fake_server(process, WAIT_SECONDS)
        with open(os.path.join(work, 'server.txt')) as f:
            served = f.read()
        for secret in (PASSWORD, WRONG):
            if secret in served:
                failures.append('the password "%s" reached the service\'s output' % secret)
        if 'request: component 1 command' not in served:
            failures.append('the service saw no authentication request: %s' % served)
        os.mkdir(os.path.join(work, 'right', 'service'))
        failures += ['service messages: %s' % failure for failure in run_messages(game, server, content,
                                                                               os.path.join(work, 'right'))]
    return driver_checks.report(failures, '\n'.join(logs) if failures else '')


driver_checks.run(main, __doc__, 4)
