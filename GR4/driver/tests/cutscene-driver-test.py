#!/usr/bin/env python3
"""The arena's intro cutscene through the driver, headless, package, frame
clock, seed 57.

fixtures/intro_cutscene.txt lets it play: the level's log announces the
cutscene "intro" at its first frame, its sound track starts with it, and it
ends 180 frames (its 3 s of shots) later; no level tick runs in between (the
last before it is tick 2, the script's launch), and the first after it,
tick 3, completes the script's "intro" action.

fixtures/intro_skipped.txt pauses it 100 ms in with the pause button and
skips it with the CutscenePaused pop-up's Skip: the skip is logged at a
fixed frame, the cutscene never ends by itself, the game goes back to
InGame and tick 3 completes "intro".

Both runs name the English sound track (sounds/cutscenes/arena_intro.wav)
and the level's first radio line (sounds_ally/radio_intro.wav); the first
run again with the locale's language French plays them in French, from the
"fr" folders beside them.

Usage: cutscene-driver-test.py GAME CONTENT_DIR
"""
import os
import re
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
PLAYED = os.path.join(FIXTURES, 'intro_cutscene.txt')
SKIPPED = os.path.join(FIXTURES, 'intro_skipped.txt')
FRAMES = 624
LEVEL = 'level levels/arena/arena.bin'
STARTED_FRAME = 1
ENDED_FRAME = 181
SKIPPED_FRAME = 13
SOUND_TRACK = re.compile(r'^cutscene intro: sound track started at ([0-9.]+) s$', re.M)
TRACK_FILE = re.compile(r'^cutscene intro: sound track (sounds/\S+\.wav)$', re.M)
VOICE = re.compile(r'^script: voice line (\S+) played at tick (\d+)$', re.M)
# The spoken sounds of the first tick and the cutscene, by language.
SPOKEN = {'en': ('sounds/cutscenes/arena_intro.wav', 'sounds_ally/radio_intro.wav'),
          'fr': ('sounds/cutscenes/fr/arena_intro.wav', 'sounds_ally/fr/radio_intro.wav')}
TICK = re.compile(r' at tick (\d+)')


def cutscene_lines(log):
    """The level's cutscene lines as (what, frame), in order."""
    return [(m.group(1), int(m.group(2))) for m in
            re.finditer(r'^%s: cutscene intro (started|ended|skipped) at frame (\d+)$' % re.escape(LEVEL), log, re.M)]


def ticks_around(log, marker):
    """The highest tick a line before `marker` names and the first tick a
    line after it names (None where there is none)."""
    at = log.find(marker)
    before = [int(t) for t in TICK.findall(log[:at])]
    after = TICK.findall(log[at:])
    return (max(before) if before else None), (int(after[0]) if after else None)


def checks(log, end_marker, expected_lines, expected_states):
    failures = []
    lines = cutscene_lines(log)
    if lines != expected_lines:
        failures.append('the cutscene lines were %s, expected %s' % (lines, expected_lines))
    states = driver_checks.logged_states(log)
    if states[:len(expected_states)] != expected_states:
        failures.append('the states were %s, expected %s first' % (states, expected_states))
    if 'script: action intro completed at tick 3' not in log:
        failures.append('the script\'s "intro" did not complete at tick 3, the first tick after the cutscene')
    start = log.find('%s: cutscene intro started' % LEVEL)
    if start >= 0 and end_marker in log:
        held = [int(t) for t in TICK.findall(log[start:log.find(end_marker)])]
        if held:
            failures.append('level ticks %s ran while the cutscene held the level' % held)
        last, first = ticks_around(log, end_marker)
        if last != 2 or first != 3:
            failures.append('the ticks around the cutscene\'s end were %s and %s, expected 2 and 3' % (last, first))
    return failures


def main(game, content):
    failures, logs = [], []
    runs = ((PLAYED, '%s: cutscene intro ended' % LEVEL, [('started', STARTED_FRAME), ('ended', ENDED_FRAME)],
             ['start', 'mainmenu', 'briefing', 'loading', 'ingame']),
            (SKIPPED, '%s: cutscene intro skipped' % LEVEL, [('started', STARTED_FRAME), ('skipped', SKIPPED_FRAME)],
             ['start', 'mainmenu', 'briefing', 'loading', 'ingame', 'cutscenepaused', 'ingame']))
    runs += ((PLAYED, runs[0][1], runs[0][2], runs[0][3] + ['fr']),)
    for script, end_marker, lines, states in runs:
        language = states.pop() if states[-1] == 'fr' else 'en'
        name = os.path.basename(script) + ('' if language == 'en' else ' (French)')
        with tempfile.TemporaryDirectory() as work:
            code, output, log = driver_checks.play(game, content, script, work, FRAMES,
                                                   environment={'LANGUAGE': language})
        logs.append(log)
        if code != 0:
            failures.append('%s: vdl-game exited with %d: %s' % (name, code, output))
        failures += ['%s: %s' % (name, f) for f in checks(log, end_marker, lines, states)]
        spoken = (TRACK_FILE.findall(log), [v for v, tick in VOICE.findall(log) if tick == '1'])
        if spoken != ([SPOKEN[language][0]], [SPOKEN[language][1]]):
            failures.append('%s: the sound track and the first voice line were %s, expected %s' %
                            (name, spoken, SPOKEN[language]))
        started = [float(s) for s in SOUND_TRACK.findall(log)]
        if len(started) != 1 or started[0] > 0.05:
            failures.append('%s: the sound track started %s, expected once at the cutscene\'s first frame' %
                            (name, started))
    if not failures:
        for log in logs:
            print('\n'.join('%s at frame %d' % line for line in cutscene_lines(log)))
    return driver_checks.report(failures, '\n'.join(logs))


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
