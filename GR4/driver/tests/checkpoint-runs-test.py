#!/usr/bin/env python3
"""A campaign mission continued or retried from one of its checkpoints and
won from there, through the driver, headless, package, frame clock, seed 57,
by touches alone: fixtures/continue_<level>_<checkpoint>.txt (the checkpoint
reached, the pause button, the Paused pop-up's Quit, the main menu's Play)
and fixtures/retry_<level>_<checkpoint>.txt (the checkpoint reached, the
mission lost, the GameOver pop-up's Retry), each played from a campaign
whose progress stands at the level (the arena's from a fresh campaign's
title; the others as mission-touch-test.py prepares them).

The run's log must show: the checkpoint reached before the quit or the loss,
and none after it; no enemy killed before that checkpoint logging a state
after the restore; the states Paused, MainMenu, Continuing and InGame (a
continue), or GameOver, Restarting and InGame (a retry); the restored
level's script recording that checkpoint again in its first tick; every
objective of the level from the first carrying the checkpoint on completed
after the restore (its content's objectives file, read with the content text
reader), a rider restored into a vehicle not looking up in his first second,
the "<level>_won" setting where the level has one, and the Victory state
last. The fixture and the scripts it plays hold touches only (no key,
no debug order). The main menu a continue quits to reads Continue on its
Play button, and a fresh campaign's reads Play (the caption's text extent
against the game's own rendering of each, --text-sprites). The fortress's
last checkpoint, continued and won, goes on from the Victory pop-up's
Continue through the end credits: Play then shows the campaign's first
mission's briefing, whose Start loads the arena, not the won fortress again.

Run with "all" instead of a run, the test checks that every checkpoint of
every campaign level has both fixtures.

Usage: checkpoint-runs-test.py GAME RESCC CONTENT_DIR SOURCE_CONTENT_DIR RUN|all
"""
import os
import re
import tempfile

import content_text
import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
FRAMES = 60 * 60 * 4
PLAY = (240, 114)
CONTINUE = (240, 258)
# The briefing's Start (gui/ui/briefing.txt).
START = (240, 230)
# The main menu's Play caption: its box (left, top, width, height), font,
# effect and colour (gui/ui/main.txt).
CAPTION = ((120, 100, 240, 28), 3, 'shadow', (255, 240, 200))
CAPTION_TOLERANCE = 40
WIDTH_SLACK = 3
golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
demo = driver_checks.load_module('demo_frame', os.path.join('fixtures', 'demo_frame.py'))


def campaign_levels(source):
    config = content_text.load(os.path.join(source, 'iphone', 'levels', 'config.txt'))
    return [re.match(r'levels/(\w+)/', entry).group(1) for entry in config['levels_single']]


def level_file(source, level, suffix):
    return content_text.load(os.path.join(source, 'iphone', 'levels', level, '%s%s.txt' % (level, suffix)))


def checkpoints(source, level):
    return [int(c['checkpoint']) for c in level_file(source, level, '').get('checkpoints', [])]


def completeness_failures(source):
    """A failure for each (level, checkpoint) without its continue or retry."""
    return ['no fixture %s_%s_%d.txt' % (kind, level, number) for level in campaign_levels(source)
            for number in checkpoints(source, level) for kind in ('continue', 'retry')
            if not os.path.exists(os.path.join(FIXTURES, '%s_%s_%d.txt' % (kind, level, number)))]


def expanded_lines(path, start=0.0, end=float('inf')):
    """The lines of a fixture between two of its times, and of the parts of
    the scripts it plays, without comments."""
    lines = []
    for line in open(path).read().splitlines():
        if not line.strip() or line.startswith('#'):
            continue
        words = line.split()
        if not start <= float(words[0]) < end:
            continue
        if words[1] == 'play':
            lines += expanded_lines(os.path.join(os.path.dirname(path), words[2]),
                                    *[float(w) for w in words[3:5]])
        else:
            lines.append(line)
    return lines


def played_end(lines):
    """The time of the last line the script's lines play, their plays'
    parts expanded."""
    end = 0.0
    for line in lines:
        words = line.split()
        if words[1] != 'play':
            end = max(end, float(words[0]))
            continue
        start, stop = ([float(w) for w in words[3:5]] + [0.0, float('inf')][len(words[3:5]):])[:2]
        times = [float(l.split()[0]) for l in open(words[2]).read().splitlines()
                 if l.strip() and not l.startswith('#') and start <= float(l.split()[0]) < stop]
        if times:
            end = max(end, float(words[0]) + max(times) - start)
    return int(end)


def script_copy(fixture, work, level, shots, after_campaign):
    """The fixture copied into `work`, its plays naming the fixtures' folder,
    with shots of the main menu `shots` ({line's text: shot name}: the shot
    100 ms before that line) and, `after_campaign`, the way from the
    victory through the end credits to the main menu's Play."""
    out, paths = [], {}
    for line in open(fixture).read().splitlines():
        if not line.strip() or line.startswith('#'):
            continue
        time, rest = line.split(None, 1)
        if rest.startswith('play '):
            words = rest.split()
            rest = ' '.join(['play', os.path.join(FIXTURES, words[1])] + words[2:])
        for text, name in shots.items():
            if rest == text:
                paths[name] = os.path.join(work, name)
                out.append('%d shot %s' % (int(time) - 100, paths[name]))
        out.append('%s %s' % (time, rest))
    if after_campaign:
        at = played_end(out) + 100
        paths['after_campaign.ppm'] = os.path.join(work, 'after_campaign.ppm')
        out += ['%d wait state Victory 600' % at,
                '%d touch down %d %d 90' % ((at + 1000,) + CONTINUE), '%d touch up %d %d 90' % ((at + 1050,) + CONTINUE),
                '%d wait state EndCredits 300' % (at + 1100),
                '%d touch down 240 160 91' % (at + 1500), '%d touch up 240 160 91' % (at + 1550),
                '%d wait state MainMenu 120' % (at + 1600),
                '%d shot %s' % (at + 2200, paths['after_campaign.ppm']),
                '%d touch down %d %d 92' % ((at + 2300,) + PLAY), '%d touch up %d %d 92' % ((at + 2350,) + PLAY),
                '%d wait state MissionBriefing 120' % (at + 2400),
                '%d touch down %d %d 93' % ((at + 2500,) + START), '%d touch up %d %d 93' % ((at + 2550,) + START),
                '%d wait state InGame 600' % (at + 2600), '%d quit' % (at + 3200)]
    path = os.path.join(work, 'script.txt')
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')
    return path, paths


def text_extent(width, height, is_text):
    """(first, last) column of a box holding text, or None."""
    columns = [x for x in range(width) if any(is_text(x, y) for y in range(height))]
    return (columns[0], columns[-1]) if columns else None


def caption_widths(game, content, work):
    """The width of "menu.play"'s and "menu.continue"'s text as the game
    renders the caption, {key: columns}."""
    (_, _, w, h), font, effect, _ = CAPTION
    folder = os.path.join(work, 'sprites')
    os.makedirs(folder, exist_ok=True)
    keys = ('menu.play', 'menu.continue')
    made, output = driver_checks.text_sprites(game, content, folder, [
        '%s %d %dx%d center %s key:%s' % (os.path.join(folder, key + '.pam'), font, w, h, effect, key)
        for key in keys])
    if not made:
        raise RuntimeError('the caption sprites were not rendered: ' + output[-1000:])
    widths = {}
    for key in keys:
        sw, sh, texels = demo.read_pam(os.path.join(folder, key + '.pam'))
        extent = text_extent(sw, sh, lambda x, y: texels[4 * (y * sw + x) + 3] > 128 and
                             min(texels[4 * (y * sw + x):4 * (y * sw + x) + 3]) > 200)
        widths[key] = extent[1] - extent[0] + 1 if extent else 0
    return widths


def caption_failures(path, expected, widths):
    """A failure unless the shot's Play caption reads the key `expected`."""
    name = os.path.basename(path)
    if not os.path.exists(path):
        return ['no shot %s' % name]
    width, height, pixel = driver_checks.landscape(golden.read_ppm(path))
    (left, top, w, h), _, _, colour = CAPTION
    extent = text_extent(w, h, lambda x, y: max(abs(a - b) for a, b in zip(pixel(left + x, top + y), colour))
                         <= CAPTION_TOLERANCE)
    got = extent[1] - extent[0] + 1 if extent else 0
    other = [key for key in widths if key != expected][0]
    if abs(got - widths[expected]) > WIDTH_SLACK or abs(got - widths[other]) <= WIDTH_SLACK:
        return ['%s: the Play caption\'s text is %d pixels wide; %s is %d, %s %d' %
                (name, got, expected, widths[expected], other, widths[other])]
    return []


def run_failures(log, kind, level, number, objectives):
    failures = []
    states = driver_checks.logged_states(log)
    # The run's own quit or loss is the last: a mission's script may lose
    # and retry before it (the convoy's start).
    wanted = ['paused', 'mainmenu', 'continuing', 'ingame'] if kind == 'continue' else ['gameover', 'restarting',
                                                                                         'ingame']
    quit_state, restart_state = wanted[0], wanted[-2]
    if restart_state not in states:
        return ['the states were %s: no %s' % (states, restart_state)]
    at = len(states) - 1 - states[::-1].index(restart_state)
    if states[at - len(wanted) + 2:at + 2] != wanted:
        failures.append('the states were %s, expected %s' % (states, wanted))
    if states[-1] != 'victory':
        failures.append('the states ended with %s, not the victory' % states[-1])
    restart = log.rindex('state ' + restart_state)
    cut = log.rindex('state ' + quit_state, 0, restart)
    before, after = log[:cut], log[restart:]
    reached = [int(n) for n in re.findall(r'^checkpoint (\d+) reached at tick', before, re.M)]
    if not reached or reached[-1] != number:
        failures.append('checkpoints %s were reached before the %s, expected %d last' % (reached, quit_state, number))
    again = re.findall(r'^checkpoint (\d+) reached at tick (\d+)', after, re.M)
    if not again or again[0] != (str(number), '1'):
        failures.append('the restored level\'s first checkpoint recorded was %s, expected %d at tick 1' %
                        (again[:1], number))
    # An enemy killed before the checkpoint stays dead after its restore.
    reached_at = [m.end() for m in re.finditer(r'^checkpoint %d reached at tick' % number, before, re.M)]
    killed = set(re.findall(r'^(enemy_\w+): state corpse ', before[:reached_at[-1]], re.M)) if reached_at else set()
    revived = killed & set(re.findall(r'^(enemy_\w+): state ', after, re.M))
    if revived:
        failures.append('enemies killed before checkpoint %d came back with its restore: %s' % (number,
                                                                                              sorted(revived)))
    # A rider restored into a fresh vehicle sees what a boarding leaves him:
    # the view along the hull, not turned up towards the turret's limit.
    if re.search(r'^checkpoint %d reached at tick \d+ in a vehicle$' % number, before, re.M):
        first = driver_checks.player_seconds(after)[:1]
        if first and first[0]['pitch'] > LEVEL_VIEW:
            failures.append('the restored rider\'s view looks up: %s' % first[0]['line'])
    completed = {o.lower() for o in re.findall(r'^GR4: frame \d+: objective (\w+) completed$', after, re.M)}
    missing = [o for o in objectives if o not in completed]
    if missing:
        failures.append('objectives %s were not completed after the restore' % missing)
    return failures


# The highest pitch of a view left level, as boarding leaves a rider's
# (looking along the hull, 100 m ahead, from the turret's eye).
LEVEL_VIEW = 0.02
# Objectives a victory does without: the arena's corners to sweep, which no
# condition of its mission's victory names.
OPTIONAL = {'arena': ('sweep',)}


def objectives_from(source, level, number):
    """The top-level objectives still to do after the checkpoint's restore
    that the victory needs."""
    entries = list(level_file(source, level, '_objectives')['objectives'].items())
    first = next((i for i, (_, o) in enumerate(entries) if o.get('checkpoint') == number), len(entries))
    return [name for name, _ in entries[first:] if name not in OPTIONAL.get(level, ())]


def main(game, rescc, content, source, run):
    if run == 'all':
        return driver_checks.report(completeness_failures(source), '')
    kind, level, number = re.match(r'^(continue|retry)_(\w+)_(\d+)$', run).groups()
    number = int(number)
    fixture = os.path.join(FIXTURES, run + '.txt')
    failures = ['%s holds a line other than a touch, shot, wait, play or quit: %s' % (run, line)
                for line in expanded_lines(fixture)
                if line.split()[1] not in ('touch', 'shot', 'wait', 'quit')]
    levels = campaign_levels(source)
    index = levels.index(level)
    after_campaign = kind == 'continue' and index == len(levels) - 1 and number == max(checkpoints(source, level))
    shots = {'touch down %d %d 62' % PLAY: 'continue_caption.ppm'}
    if index == 0:
        shots['touch down %d %d 50' % PLAY] = 'fresh_caption.ppm'
    with tempfile.TemporaryDirectory() as work:
        if index > 0 and not driver_checks.campaign_at(game, content, rescc, work, index):
            return driver_checks.report(['the campaign could not be put at %s' % level], '')
        script, paths = script_copy(fixture, work, level, shots if kind == 'continue' else {}, after_campaign)
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output[-2000:]))
        failures += driver_checks.soldierless_failures(output)
        # After the campaign the log goes on past the victory.
        checked = log[:log.index('state victory') + len('state victory')] if after_campaign and \
            'state victory' in log else log
        failures += run_failures(checked, kind, level, number, objectives_from(source, level, number))
        mission = level_file(source, level, '_mission')['actions']
        won = [str(a['setting']) for a in mission.values()
               if a.get('type') == 'change_setting' and str(a.get('setting')).endswith('_won')]
        for setting in won:
            if not re.search(r'^script: setting %s = 1 at tick' % setting, checked, re.M):
                failures.append('the mission did not mark %s' % setting)
        if paths:
            widths = caption_widths(game, content, work)
            for name, path in paths.items():
                failures += caption_failures(path, 'menu.continue' if name == 'continue_caption.ppm' else 'menu.play',
                                             widths)
        if after_campaign:
            tail = log[log.index('state endcredits'):] if 'state endcredits' in log else ''
            loaded = re.findall(r'^GR4: frame \d+: level loaded (\w+)$', tail, re.M)
            if loaded != [levels[0]]:
                failures.append('Play after the whole campaign loaded %s, expected its first mission %s' %
                                (loaded, levels[0]))
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 5)
