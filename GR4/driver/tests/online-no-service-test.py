#!/usr/bin/env python3
"""The online screens opened with no online service: vdl-game plays
fixtures/online_no_service.txt headless on the frame clock, once in a write
folder without settings (no bundle key names a service) and once with a
service name and SKU but no redirector:

- the UI goes title, main menu, the connection error pop-up (the
  connecting screen may pass within its first frame) and back to the main
  menu, in order;
- the error pop-up shows within 600 frames (10 s of frame clock) of the
  "Online" touch, its "error_message" "SDK_ERR_CONN_FAILED";
- the module announces CommunityModule_ConnectionError, then
  CommunityModule_Disconnected once back in the main menu;
- each run exits with 0, well before its frame bound;
- the pop-up's OK and the main menu's "Online" touched within one frame
  leave the pop-up and show it again: its state line is logged in that
  frame, after the main menu and the connecting screen passed through.

Usage: online-no-service-test.py GAME CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'online_no_service.txt')
FRAMES = 20000
# The "Online" touch (1000 ms) ends frame 60; the error within 10 s after it.
TOUCH_FRAME = 60
ERROR_FRAMES = 600
SETTINGS = {
    'no settings': None,
    'no redirector': '[bundle]\nVexorServiceName = ashenpact2-iphone\nVexorSkuId = ashenpact2-sku\n',
}


def run_failures(game, content, label, settings):
    with tempfile.TemporaryDirectory() as work:
        if settings is not None:
            with open(os.path.join(work, 'vdl_settings.txt'), 'w') as out:
                out.write(settings)
        code, output, log = driver_checks.play(game, content, SCRIPT, work, FRAMES)
    failures = []
    if code != 0:
        failures.append('%s: vdl-game exited with %d: %s' % (label, code, output))
    # The connecting screen may pass within the frame of the touch.
    states = [state for state in driver_checks.logged_states(log) if state != 'onlineconnecting']
    if states != ['start', 'mainmenu', 'onlineconnectionerror', 'mainmenu']:
        failures.append('%s: states %s' % (label, driver_checks.logged_states(log)))
    failures += ['%s: %s' % (label, f) for f in driver_checks.online_flow_failures(
        log, [], ['CommunityModule_ConnectionError', 'CommunityModule_Disconnected'])]
    shown = re.search(r'frame (\d+): state onlineconnectionerror', log)
    if not shown or int(shown.group(1)) > TOUCH_FRAME + ERROR_FRAMES:
        failures.append('%s: no error pop-up within %d frames of the touch: %s' %
                        (label, ERROR_FRAMES, shown.group(0) if shown else 'never'))
    if 'Community: error_message SDK_ERR_CONN_FAILED' not in log:
        failures.append('%s: the error is not SDK_ERR_CONN_FAILED' % label)
    return failures, log


# The fixture up to the pop-up, then its OK and "Online" within one frame.
AGAIN_SCRIPT = ['100 key down OK', '120 key up OK', '1000 touch down 240 180', '1050 touch up 240 180',
                '1100 wait state OnlineConnectionError 600', '1200 touch down 240 220', '1200 touch up 240 220',
                '1200 touch down 240 180', '1200 touch up 240 180', '1600 quit']


def shown_again_failures(game, content):
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, 'again.txt')
        with open(script, 'w') as out:
            out.write('\n'.join(AGAIN_SCRIPT) + '\n')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
    failures = ['shown again: vdl-game exited with %d: %s' % (code, output)] if code != 0 else []
    lines = re.findall(r'^GR4: frame (\d+): (state|passed through) (\S+)$', log, re.M)
    again = [(frame, kind, state) for frame, kind, state in lines if kind == 'passed through' and state == 'mainmenu']
    if not again:
        failures.append('shown again: the main menu never passed within one frame: %s' % lines)
    elif lines[-1] != (again[0][0], 'state', 'onlineconnectionerror'):
        failures.append('shown again: the pop-up entered again in frame %s is not logged as entered: %s'
                        % (again[0][0], lines))
    return failures, log


def main(game, content):
    failures, logs = [], []
    for label, settings in sorted(SETTINGS.items()):
        found, log = run_failures(game, content, label, settings)
        failures += found
        logs.append('=== %s\n%s' % (label, log[-4000:]))
    found, log = shown_again_failures(game, content)
    failures += found
    logs.append('=== shown again\n%s' % log[-4000:])
    return driver_checks.report(failures, '\n'.join(logs) if failures else '')


driver_checks.run(main, __doc__, 2)
