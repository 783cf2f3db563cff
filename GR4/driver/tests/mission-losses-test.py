#!/usr/bin/env python3
"""How the campaign's missions are lost, through the driver, headless,
package, frame clock, seed 57, by touches alone, each run from the title or
from the main menu of a campaign standing at the mission:

- the arena: the player stands in the gate under the soldier's fire and is
  shot dead (fixtures/retry_after_death.txt up to its game over);
- the convoy: he steps back into the depot's back before boarding
  (fixtures/mission_convoy_touch.txt up to its game over): Corvin's warning
  comes on the radio as he enters it, and the column leaves without him
  only once it has run its time, 5 s (150 ticks) or more later, while he
  stays; another run steps back and at
  once forward again: warned, and the mission goes on; a third stands still
  by the tank: 20 s after the intro Corvin hurries him to it, and the
  mission goes on;
- the fortress: he leaves the gun for the courtyard during the hold (the
  leave button, then the stick pulled back), the stick let go under the
  GameOver pop-up, after which he stands; he stays on the gun without
  firing, and the road's soldiers move up from cover to cover into the
  gateway, alive and before the hold's end; and the escape's countdown runs
  out after the mast's fall (fixtures/mission_fortress_touch.txt up to it,
  then fixtures/fortress_escape_lost.txt).

The GameOver pop-up of each loss names its reason: its reason line shows
the translation of the reason's key (gameover.killed, .left_behind,
.deserted, .breach, .too_late), as the driver's text library renders it.

Usage: mission-losses-test.py GAME RESCC CONTENT_DIR
"""
import concurrent.futures
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
FRAMES = 60 * 60 * 3
TICKS_PER_SECOND = 30
# The GameOver pop-up's reason line (content/iphone/gui/ui/gameover.txt).
REASON_BOX, REASON_INK = (116, 138, 248, 20), (255, 240, 200)
# The leave button and the stick (the HUD subject's phone layout).
LEAVE = (436, 60)
VOICE = re.compile(r'^script: voice line sounds_ally/(\w+)\.wav played at tick (\d+)$', re.M)
COMPLETED = re.compile(r'^script: action (\w+) completed at tick (\d+)$', re.M)
# The convoy's start: the rear trigger's north edge (m), the warning's grace
# and the hint's wait (ticks).
REAR_EDGE = -46.5
REAR_GRACE = 5 * TICKS_PER_SECOND
HINT_WAIT = 20 * TICKS_PER_SECOND


def fixture_lines(name, until=None, start=None):
    """The script's lines (no comments) up to `until` ms included, or from
    `start` on."""
    with open(os.path.join(FIXTURES, name)) as f:
        lines = [line for line in f.read().splitlines() if line.strip() and not line.startswith('#')]
    return [line for line in lines if (until is None or int(line.split()[0]) <= until) and
            (start is None or int(line.split()[0]) >= start)]


def over_at(at):
    """The GameOver pop-up's shot 800 ms after `at`, then the end."""
    return ['%d shot SHOT' % (at + 800), '%d quit' % (at + 900)]


def voices(log):
    return {name: int(tick) for name, tick in VOICE.findall(log)}


def completed(log):
    return {name: int(tick) for name, tick in COMPLETED.findall(log)}


def warned_failures(log):
    """The rear's warning comes on the radio as he steps back and runs its
    time, and the column leaves only after it, a full grace after the step."""
    ticks = completed(log)
    back, warned, lost = ticks.get('turned_back'), ticks.get('radio_rear'), ticks.get('column_lost')
    if None in (back, warned, lost) or not back <= warned <= lost:
        return ['no radio warning before the column left (stepped back at tick %s, warning done at tick %s, lost '
                'at tick %s)' % (back, warned, lost)]
    if lost - back < REAR_GRACE:
        return ['the column left %d ticks after he stepped back, not %d or more' % (lost - back, REAR_GRACE)]
    return []


def went_on_failures(log, states):
    failures = ['the mission was lost: %s' % states] if 'gameover' in states else []
    if states[-1:] != ['ingame']:
        failures.append('the run did not end in the game: %s' % states)
    return failures


def back_in_time_failures(log):
    states = driver_checks.logged_states(log)
    failures = went_on_failures(log, states)
    if 'radio_rear' not in completed(log):
        failures.append('stepping back brought no warning')
    last = driver_checks.player_seconds(log)[-1:]
    if not last or last[0]['y'] <= REAR_EDGE:
        failures.append('the player did not get back out of the depot\'s back: %s' % last)
    return failures


def hint_failures(log):
    states = driver_checks.logged_states(log)
    failures = went_on_failures(log, states)
    intro, hint = completed(log).get('intro'), voices(log).get('radio_corvin_hurry')
    if intro is None or hint is None or hint - intro < HINT_WAIT:
        failures.append('no hint to board %d ticks after the intro (intro at %s, hint at %s)' % (HINT_WAIT, intro, hint))
    return failures


def stood_failures(log):
    """After the lift under the pop-up the player stands."""
    seconds = driver_checks.player_seconds(log)[-2:]
    if len(seconds) != 2 or (seconds[0]['x'], seconds[0]['y']) != (seconds[1]['x'], seconds[1]['y']):
        return ['the player walked on under the GameOver pop-up: %s' % [s['line'] for s in seconds]]
    return []


def fortress_deserted():
    return fixture_lines('mission_fortress_touch.txt', until=1820) + \
        driver_checks.tap(12000, LEAVE, 5) + \
        ['12500 touch down 64 256 6', '12550 touch move 64 316 6', '14200 wait state GameOver 1200',
         '15000 shot SHOT', '15500 touch up 64 316 6', '18000 quit']


def fortress_breached():
    """On the gun, never firing: the wave moves up into the gateway."""
    return fixture_lines('mission_fortress_touch.txt', until=1820) + \
        ['1900 wait state GameOver 3600', '2700 shot SHOT', '2800 quit']


def breach_failures(log):
    """The fort falls to a soldier in the gateway, the gun still manned,
    the player alive and the hold's countdown still running."""
    ticks = completed(log)
    failures = []
    if 'breach' not in ticks or 'why_breach' not in ticks:
        failures.append('no soldier entered the gateway: %s' % sorted(ticks))
    for name in ('hold', 'deserted', 'why_deserted'):
        if name in ticks:
            failures.append('%s completed: the fort fell otherwise' % name)
    walked_in = re.findall(r'^(spawn_road_\w+): link shoot -> follow_path at tick \d+$', log, re.M)
    if not walked_in:
        failures.append('no soldier of the wave moved up from his cover')
    if re.search(r'^player hit for .*, life 0\.00$', log, re.M):
        failures.append('the player was killed')
    return failures


def fortress_too_late():
    escape = 95600
    lost = fixture_lines('fortress_escape_lost.txt')
    return [line for line in fixture_lines('mission_fortress_touch.txt') if int(line.split()[0]) < escape] + \
        ['%d %s' % (escape + int(lost[0].split()[0]), lost[0].split(None, 1)[1])] + over_at(escape)


# Each run: its name, the campaign's level (None: a fresh campaign), its
# lines, the GameOver pop-up's reason key (None: the mission goes on) and
# the run's own checks.
CASES = [
    ('the arena: shot dead', None, fixture_lines('retry_after_death.txt', until=3300) + over_at(3300),
     'gameover.killed', None),
    ('the convoy: left behind', 2, fixture_lines('mission_convoy_touch.txt', until=7300) + over_at(7300),
     'gameover.left_behind', warned_failures),
    ('the convoy: back in time', 2, fixture_lines('mission_convoy_touch.txt', until=7250) +
     ['8000 touch down 64 256 91', '8050 touch move 64 196 91', '8700 touch up 64 196 91', '16000 quit'],
     None, back_in_time_failures),
    ('the convoy: never boarding', 2, fixture_lines('mission_convoy_touch.txt', until=1820) + ['30000 quit'],
     None, hint_failures),
    ('the fortress: the gun deserted', 3, fortress_deserted(), 'gameover.deserted', stood_failures),
    ('the fortress: the gate breached', 3, fortress_breached(), 'gameover.breach', breach_failures),
    ('the fortress: too late out', 3, fortress_too_late(), 'gameover.too_late', None),
]


def run_case(game, content, rescc, top, index):
    name, level, lines, reason, check = CASES[index]
    work = os.path.join(top, 'case-%d' % index)
    os.mkdir(work)
    if level is not None and not driver_checks.campaign_at(game, content, rescc, work, level):
        return ['the campaign could not be put at level %d' % level], ''
    shot = os.path.join(work, 'gameover.ppm')
    script = os.path.join(work, 'script.txt')
    with open(script, 'w') as out:
        out.write('\n'.join(line.replace(' shot SHOT', ' shot ' + shot) for line in lines) + '\n')
    code, output, log = driver_checks.play(game, content, script, work, FRAMES)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output[-2000:])]
    states = driver_checks.logged_states(log)
    if reason is not None:
        if 'gameover' not in states:
            failures.append('the mission was not lost: %s' % states)
        else:
            golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
            failures += driver_checks.label_failures(game, content, work, golden,
                                                     [(shot, reason, REASON_BOX, REASON_INK, 'the GameOver pop-up')])
    if check is not None:
        failures += check(log)
    return failures, log


def main(game, rescc, content):
    failures, logs = [], []
    with tempfile.TemporaryDirectory() as top:
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(lambda index: run_case(game, content, rescc, top, index), range(len(CASES))))
    for (name, _, _, _, _), (found, log) in zip(CASES, results):
        print('%s: %s' % (name, 'ok' if not found else 'FAILED'))
        failures += ['%s: %s' % (name, failure) for failure in found]
        if found:
            logs.append('--- %s\n%s' % (name, log))
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 3)
