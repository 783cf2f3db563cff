#!/usr/bin/env python3
"""The player profile that the saved settings hold, read back and shown.
The write folder's settings.dat (a fresh campaign's, made by a first run
and compiled again with vdl-rescc) gets a player profile with a sound entry
and damaged ones in each of its three parts: dog tags (three counts each),
the players met and the friends met ([user id, icon] each). vdl-game plays
fixtures/online_history_stored.txt against vexor-fakeserver, in a write
folder naming the service, up to the "Players met" screen:

- the screen's first cell shows the stored player's picture and its second
  is empty: the damaged entries were not taken;
- the settings.dat the run saved holds the sound entries as they were and
  none of the damaged ones;
- the run passed the login and the friends screen on its way.

Usage: online-history-test.py GAME RESCC SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

friends = driver_checks.load_module('online_friends', 'online-friends-test.py')

SCRIPT = os.path.join(driver_checks.FIXTURES, 'online_history_stored.txt')
PASSWORD = driver_checks.ONLINE_ACCOUNT[1]
FRAMES = 200000
WAIT_SECONDS = 120
# The stored profile: each part's sound entry first, then damaged ones (too
# few cells, a count that is not unsigned, a cell that is not a number, a
# name that is not UTF-8: byte 0xFF). Names of several bytes a character
# are kept whole; a name longer than 64 bytes is cut after its last whole
# character that fits: 30 euro signs (3 bytes each) keep 21.
LONG_NAME = '\u20ac' * 30
PROFILE = '''.playerprofile
    {
        .dogtags { .oska [ 1 2 3 ] .'%s' [ 1 1 1 ] .'\U0001d11esol' [ 4 0 0 ] .short [ 1 2 ] .signed [ -1 2 3 ] }
        .players_history { .oska [ 4243 2 ] .lonely [ 7 ] .wordy [ 4300 1 9 ] .'w\udcffr' [ 4302 1 ] }
        .friends_history { .brann [ 4301 1 ] .'bj\u00f6rn' [ 4303 2 ] .torn [ 5 ] }
    }''' % LONG_NAME
# What the saved profile must hold of each part, and what it must not.
KEPT = {'dogtags': [r'\.oska\s*\[\s*1\s+2\s+3\s*\]', r"\.'%s'\s*\[\s*1\s+1\s+1\s*\]" % ('\u20ac' * 21),
                    "\\.'\U0001d11esol'\\s*\\[\\s*4\\s+0\\s+0\\s*\\]"],
        'players_history': [r'\.oska\s*\[\s*4243\s+2\s*\]'],
        'friends_history': [r'\.brann\s*\[\s*4301\s+1\s*\]', "\\.'bj\u00f6rn'\\s*\\[\\s*4303\\s+2\\s*\\]"]}
DROPPED = ('short', 'signed', 'lonely', 'wordy', 'torn', "'w\ufffdr'", '\u20ac' * 22)
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlineloggingin', 'onlinemenu', 'onlinefriends',
          'onlinehistory']


def profile_part(text, part):
    """The text of `part` of the decompiled settings' player profile, or None."""
    profile = re.search(r'\.playerprofile\s*\{((?:[^{}]|\{[^{}]*\})*)\}', text)
    if not profile:
        return None
    found = re.search(r'\.%s\s*\{([^{}]*)\}' % part, profile.group(1))
    return found.group(1) if found else None


# The accounts the service serves.
ACCOUNTS = ''.join('%s | %s | %s\n' % account for account in (driver_checks.ONLINE_ACCOUNT, driver_checks.ONLINE_GUEST))


def store_profile(game, rescc, content, work):
    """Writes work/settings.dat: a fresh campaign's with PROFILE as its
    player profile; a failure text, or None."""
    settings = driver_checks.menu_settings(game, content, rescc, os.path.join(work, 'menu'))
    stored = re.sub(r'\.playerprofile\s*\{\s*\}', PROFILE, settings, count=1)
    if stored == settings or not driver_checks.compile_settings(rescc, stored, work):
        return 'no settings.dat with the stored profile could be made: %s' % settings[:400]
    return None


def main(game, rescc, server, content):
    failures = []
    accounts = ACCOUNTS
    with tempfile.TemporaryDirectory() as work:
        failure = store_profile(game, rescc, content, work)
        if failure:
            return driver_checks.report([failure], '')
        script, shots = driver_checks.script_with_shots(
            driver_checks.online_script(SCRIPT, work, PASSWORD, name='online.txt'), work, ['played.ppm'])
        code, output, log, _ = driver_checks.play_online(game, server, content, work, accounts, lambda: script, FRAMES,
                                                         WAIT_SECONDS)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        shot = shots['played.ppm']
        if not os.path.exists(shot):
            failures.append('no shot of the players met')
        else:
            drawn = [friends.drawn_pixels(shot, cell) for cell in friends.CELLS]
            if drawn[0] < friends.PICTURE * friends.PICTURE // 2 or drawn[1]:
                failures.append('the players met show %s pixels in their first two cells, not the stored player '
                                'alone' % drawn)
        saved, output = driver_checks.decompile_settings(rescc, work)
        for part, patterns in KEPT.items():
            text = profile_part(saved, part)
            if text is None or not all(re.search(pattern, text) for pattern in patterns):
                failures.append('the saved profile\'s %s lost a sound entry: %s' % (part, text))
            elif any(name in text for name in DROPPED):
                failures.append('the saved profile\'s %s kept a damaged entry: %s' % (part, text))
        if not driver_checks.states_begin_with(driver_checks.logged_states(log), STATES):
            failures.append('states %s, expected %s first' % (driver_checks.logged_states(log), STATES))
        failures += driver_checks.password_failures([PASSWORD], log, output)
    return driver_checks.report(failures, log if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 4)
