#!/usr/bin/env python3
"""The account form's country and birthday pickers through the game's
screens, with the fake online service connected. vdl-game plays
fixtures/online_account_pickers.txt headless on the frame clock in a write
folder naming vexor-fakeserver:

- the typed country (US) opens its wheel on the United States, and one row
  turned down writes the country before it (GB) into the form;
- the typed birthday (1990-04-12) opens the wheels on that date, and the
  year's turned up by two rows writes 1992-04-12 into the form;
- the saved settings hold the chosen texts and the wheels' rows (country
  row 5; day 11, month 3, year 92 as rows from the 1st, January and 1900);
- the UI goes through the pickers and back to the main menu, and the
  wheels' shots change with each turn while none is of one colour;
- nothing reached the service's authentication (no account request).

Usage: online-pickers-test.py GAME RESCC SERVER CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

SCRIPT = os.path.join(driver_checks.FIXTURES, 'online_account_pickers.txt')
FRAMES = 200000
WAIT_SECONDS = 120
STATES = ['start', 'mainmenu', 'onlineconnecting', 'onlinelogin', 'onlinecreateaccount', 'onlinecountry',
          'onlinecreateaccount', 'onlinebirthday', 'onlinecreateaccount', 'onlinelogin', 'mainmenu']
SHOTS = ['country.ppm', 'country_moved.ppm', 'birthday.ppm', 'birthday_moved.ppm', 'form.ppm']
TEXTS = {'logincountry': 'GB', 'loginbirthday': '1992-04-12'}
ROWS = {'logincountry_code': 5, 'loginbirthday_day': 11, 'loginbirthday_month': 3, 'loginbirthday_year': 92}


def main(game, rescc, server, content):
    with tempfile.TemporaryDirectory() as work:
        failures, pictures, log, served, _ = driver_checks.play_online_shots(
            game, server, content, work, '%s | %s | %s\n' % driver_checks.ONLINE_ACCOUNT, SCRIPT, '', SHOTS,
            FRAMES, WAIT_SECONDS)
        for before in ('country', 'birthday'):
            pair = [pictures.get(before + suffix) for suffix in ('.ppm', '_moved.ppm')]
            if None not in pair and pair[0] == pair[1]:
                failures.append('the %s wheel looks the same after its turn' % before)
        text, decompiled = driver_checks.decompile_settings(rescc, work)
        for key, value in TEXTS.items():
            found = re.search(r'\.%s "([^"]*)"' % key, text)
            if not found or found.group(1) != value:
                failures.append('settings.dat holds %s %s, not "%s"' % (key, found and found.group(1), value))
        failures += driver_checks.settings_failures(rescc, work, ROWS, (text, decompiled))
    states = driver_checks.logged_states(log)
    if states != STATES:
        failures.append('states %s, expected %s' % (states, STATES))
    if re.search(r'^request: component 1 command (10|40|51|60)$', served, re.M):
        failures.append('the pickers reached the service\'s authentication: %s' % served)
    return driver_checks.report(failures, log if failures else '')


if __name__ == "__main__":
    driver_checks.run(main, __doc__, 4)
