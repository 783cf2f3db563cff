#!/usr/bin/env python3
"""The whole campaign in a row by touches alone through the driver,
headless, package, frame clock, seed 57 (fixtures/campaign_touch.txt, each
mission's own script played in turn), from a fresh campaign's title to the
end of the campaign: the four levels load in the campaign's order (a
mission lost on the way is retried from the GameOver pop-up), each is
won (its achievement action and its "<level>_won" setting, where it has one, logged) and left
by the Victory pop-up's Continue, the last one's rolling the end credits
(EndCredits). A touch then skips the credits, which begins the campaign
anew; on the Levels screen the arena, its first level, is the chosen one and
a tap on the slider's right third chooses the village, open since the first
campaign (the pictures hold each level's picture in the slider's middle, as
campaign-progress-test.py checks them).
"settings.dat" (decompiled by vdl-rescc) holds every level won, the last
level played and left ("max_level_played" 3, "last_level" on the slider's
fourth option) and each level's win time. No entity is made as a soldier
without a behaviour (a projectile, the arena's grenade shells among them,
takes its shooter's type).

Usage: campaign-touch-test.py GAME RESCC CONTENT_DIR SOURCE_CONTENT_DIR
"""
import os
import re
import tempfile

import content_text
import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
CAMPAIGN = os.path.join(FIXTURES, 'campaign_touch.txt')
FRAMES = 60 * 60 * 6
SKIP = (240, 160)

progress = driver_checks.load_module('campaign_progress', 'campaign-progress-test.py')


def levels_and_achievements(source):
    """The campaign's levels in order, each one's achievement actions and the
    settings its victory marks won."""
    config = content_text.load(os.path.join(source, 'iphone', 'levels', 'config.txt'))
    levels = [re.match(r'levels/(\w+)/', entry).group(1) for entry in config['levels_single']]
    achievements, won = {}, {}
    for level in levels:
        mission = content_text.load(os.path.join(source, 'iphone', 'levels', level, level + '_mission.txt'))
        achievements[level] = [name for name, action in mission['actions'].items()
                               if action.get('type') == 'achievement']
        won[level] = [str(action['setting']) for action in mission['actions'].values()
                      if action.get('type') == 'change_setting' and str(action.get('setting')).endswith('_won')]
    return levels, achievements, won


def script(work):
    """The campaign, then the credits skipped and the Levels screen."""
    with open(CAMPAIGN) as f:
        text = f.read()
    at = driver_checks.script_end(text) + 3000
    # The copy plays the missions' scripts from the fixtures' folder.
    text = re.sub(r'^(\d+) play (\S+)$', lambda m: '%s play %s' % (m.group(1), os.path.join(FIXTURES, m.group(2))),
                  text, flags=re.M)
    lines = [text.rstrip('\n')] + driver_checks.tap(at, SKIP, 84) + [
        '%d wait state MainMenu 120' % (at + 100)] + driver_checks.tap(at + 800, progress.LEVELS, 85) + [
        '%d wait state Levels 120' % (at + 900), '%d shot %s' % (at + 1600, os.path.join(work, 'first_chosen.ppm'))]
    lines += driver_checks.tap(at + 1700, progress.SLIDER_NEXT, 86) + [
        '%d shot %s' % (at + 2700, os.path.join(work, 'next_chosen.ppm')), '%d quit' % (at + 2800)]
    path = os.path.join(work, 'campaign.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')
    return path


def main(game, rescc, content, source):
    failures = []
    levels, achievements, won_settings = levels_and_achievements(source)
    with tempfile.TemporaryDirectory() as work:
        code, output, log = driver_checks.play(game, content, script(work), work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output[-2000:]))
        failures += driver_checks.soldierless_failures(output)
        loaded = re.findall(r'^GR4: frame \d+: level loaded (\w+)$', log, re.M)
        # A retry loads its level again.
        loaded = [level for i, level in enumerate(loaded) if i == 0 or loaded[i - 1] != level]
        if loaded != levels:
            failures.append('levels loaded %s, expected %s' % (loaded, levels))
        states = driver_checks.logged_states(log)
        # A mission lost on the way is retried at once.
        lost = [i for i, state in enumerate(states) if state == 'gameover']
        if any(states[i + 1:i + 2] != ['restarting'] for i in lost):
            failures.append('a game over was not retried: the states were %s' % states)
        if states.count('victory') != len(levels) or states[-3:] != ['endcredits', 'mainmenu', 'levels']:
            failures.append('the states were %s: not %d victories and the end credits' % (states, len(levels)))
        for level in levels:
            for name in achievements[level]:
                if not re.search(r'^script: action %s completed at tick' % name, log, re.M):
                    failures.append('%s: its achievement action %s did not complete' % (level, name))
            for setting in won_settings[level]:
                if not re.search(r'^script: setting %s = 1 at tick' % setting, log, re.M):
                    failures.append('%s was not marked won (%s)' % (level, setting))
        for name, index in (('first_chosen', 0), ('next_chosen', 1)):
            path = os.path.join(work, name + '.ppm')
            if not os.path.exists(path):
                failures.append('no shot %s' % name)
                continue
            failures += driver_checks.picture_failures(
                progress.golden.read_ppm(path), progress.LevelPicture(index), progress.PICTURE_AT[0],
                progress.PICTURE_AT[1], progress.TOLERANCE, '%s\'s picture (%s)' % (levels[index], name),
                interior=False)[0]
        decompiled = driver_checks.decompile_settings(rescc, work)
        expected = {setting: 1.0 for level in levels for setting in won_settings[level]}
        expected['max_level_played'] = float(len(levels) - 1)
        failures += driver_checks.settings_failures(rescc, work, expected, decompiled)
        # The last level left is the slider's position on it (its index and a half).
        left = re.search(r'\.last_level ([0-9.]+)\s', decompiled[0])
        if not left or int(float(left.group(1))) != len(levels) - 1:
            failures.append('settings.dat does not keep the campaign at its last level: %s' %
                            (left.group(0) if left else 'no last_level'))
        for level in levels:
            won = re.search(r'\.stat_level_time_%s ([0-9.]+)\s' % level, decompiled[0])
            if not won or float(won.group(1)) <= 0:
                failures.append('settings.dat holds no win time of %s' % level)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 4)
