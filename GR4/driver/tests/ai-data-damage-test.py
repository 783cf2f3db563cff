#!/usr/bin/env python3
"""Damaged AI data through the driver, headless: for each case a copy of
the package whose grunt behaviour (the arena soldier's) or AI table is the
content's text with one fault, compiled by vdl-rescc and packed whole by
vdl-pak. The campaign starts by the keyboard (fixtures/campaign_start.txt)
and the arena runs.

- A fault that leaves the behaviour unusable (a state of an unknown or no
  type, a state or its params that are no dictionary, an unknown alertness,
  links that are no array or lack a target's conditions, conditions that
  are no dictionary, an unknown condition, an unknown destination evaluator, a table
  entry outside the content, one whose file is no dictionary, or none):
  the game logs the fault with its place ("AI: behaviour grunt: state
  reload: ..."), then that the soldier's behaviour cannot be made; the
  level plays on and the soldier enters no state.
- Values out of range and a sound list with a number in it: each is
  logged with the value used instead, and the soldier plays as ever: it
  idles, then runs to its cover.

Every run ends with exit code 0 in the game, and its shot of the arena is
no flat colour.

Usage: ai-data-damage-test.py GAME PAK RESCC CONTENT_STAGE CONTENT_SOURCE
"""
import os
import re
import subprocess
import tempfile

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

START = os.path.join(driver_checks.FIXTURES, 'campaign_start.txt')
FRAMES = 420
SHOT_MS = 6500
GRUNT = os.path.join('iphone', 'data', 'ai', 'grunt')
TABLE = os.path.join('iphone', 'data', 'ai_table')
UNMADE = 'AI: entity enemy_soldier1: "behaviour" "grunt" cannot be made'
STATE = re.compile(r'^enemy_soldier1: state (\w+) at tick', re.M)

RELOAD = '.reload { .type reload .params { .crouch_probability 0.5 } .links [ corpse { .check_dead [ ] } ' \
         'shoot { .finished [ ] } ] }'
# (what, file, [(text in the content's file, its replacement)], the lines
# logged, whether the soldier still plays).
CASES = (
    ('a state of an unknown type', GRUNT, [('.corpse { .type corpse }', '.corpse { .type dance }')],
     ['AI: behaviour grunt: state corpse: has the unknown type "dance"'], False),
    ('a state without a type', GRUNT, [('.corpse { .type corpse }', '.corpse { .anim death }')],
     ['AI: behaviour grunt: state corpse: has no "type"'], False),
    ('a state that is no dictionary', GRUNT, [('.corpse { .type corpse }', '.corpse corpse')],
     ['AI: behaviour grunt: state corpse: is no dictionary'], False),
    ('params that are no dictionary', GRUNT, [('.params { .crouch_probability 0.5 }', '.params [ 0.5 ]')],
     ['AI: behaviour grunt: state reload: "params" is no dictionary'], False),
    ('an unknown alertness', GRUNT, [('.alertness awake', '.alertness drowsy')],
     ['AI: behaviour grunt: state idle: "alertness" "drowsy" is none of sleeping, awake, alerted'], False),
    ('links that are no array', GRUNT,
     [(RELOAD, '.reload { .type reload .links { .shoot { .finished [ ] } } }')],
     ['AI: behaviour grunt: state reload: "links" is no array'], False),
    ('a link target without conditions', GRUNT,
     [(RELOAD, '.reload { .type reload .links [ corpse { .check_dead [ ] } shoot ] }')],
     ['AI: behaviour grunt: state reload: "links" has 3 elements: a target without conditions'], False),
    ('conditions that are no dictionary', GRUNT,
     [(RELOAD, '.reload { .type reload .links [ corpse [ check_dead ] shoot { .finished [ ] } ] }')],
     ['AI: behaviour grunt: state reload: the conditions of the link to "corpse" are no dictionary'], False),
    ('an unknown condition', GRUNT, [('.empty_weapon [ ]', '.weapon_broken [ ]')],
     ['AI: behaviour grunt: state shoot: the condition "weapon_broken" is unknown'], False),
    ('an unknown destination evaluator', GRUNT, [('.same_as_origin [ ]', '.same_as_before [ ]')],
     ['AI: behaviour grunt: state follow_path: the destination evaluator "same_as_before" is unknown'], False),
    ('a table entry outside the content', TABLE, [('@"data/ai/grunt.bin"', '@"../data/ai/grunt.bin"')],
     ['AI: AI table : the behaviour "grunt" names a file outside the content; left out',
      'AI: no behaviour "grunt" in the AI table'], False),
    ('a table entry whose file is no dictionary', TABLE,
     [('@"data/ai/grunt.bin"', '@"sounds_ally/radio_corvin_armour.wav"')],
     ['AI: AI table : the behaviour "grunt" file does not load as a dictionary; left out',
      'AI: no behaviour "grunt" in the AI table'], False),
    ('values out of range and a number among the alert sounds', GRUNT,
     [('.min_distance 2.5', '.min_distance -2.5'), ('.misses_to_change [ 3 1 ]', '.misses_to_change [ 3 -4 ]'),
      ('.alert_sounds [ player_shoot ]', '.alert_sounds [ player_shoot 3 ]')],
     ['AI: behaviour grunt: state shoot: "min_distance" -2.5 out of range, 0 used',
      'AI: behaviour grunt: state shoot: "misses_to_change" out of range, saturated counts used',
      'AI: behaviour grunt: "alert_sounds" element 1 is no name, left out'], True),
)


def damaged(rescc, source, name, edits, work):
    """The compiled bytes of the content's `name`.txt with `edits` made;
    None when an edit's text is not in the file or vdl-rescc refuses it."""
    with open(os.path.join(source, name + '.txt')) as f:
        text = f.read()
    for old, new in edits:
        if old not in text:
            return None
        text = text.replace(old, new, 1)
    source_copy = os.path.join(work, 'damaged.txt')
    with open(source_copy, 'w') as f:
        f.write(text)
    binary = os.path.join(work, 'damaged.bin')
    done = subprocess.run([rescc, 'compile', source_copy, binary], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        return None
    with open(binary, 'rb') as f:
        return f.read()


def case_failures(game, pak, rescc, stage, source, case):
    what, name, edits, expected, plays = case
    with tempfile.TemporaryDirectory() as work:
        data = damaged(rescc, source, name, edits, work)
        if data is None:
            return ['%s: the fault could not be written into %s' % (what, name)]
        content = driver_checks.repacked_content(pak, stage, work, {name + '.bin': data})
        with open(START) as f:
            script_text = f.read()
        shot = os.path.join(work, 'arena.ppm')
        script = os.path.join(work, 'script.txt')
        with open(script, 'w') as f:
            f.write(script_text + '%d shot %s\n' % (SHOT_MS, shot))
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        failures = [] if code == 0 else ['vdl-game exited with %d' % code]
        said = output + log
        missing = [line for line in expected + ([] if plays else [UNMADE]) if line not in said]
        if missing:
            failures.append('not logged: %s' % missing)
        if plays and UNMADE in said:
            failures.append('the behaviour was not made')
        if 'state ingame' not in log.lower():
            failures.append('the level was never entered')
        states = STATE.findall(log)
        if plays and states[:2] != ['idle', 'follow_path']:
            failures.append('the soldier entered %s, expected idle and then follow_path' % states)
        if not plays and states:
            failures.append('the soldier without a behaviour entered %s' % states)
        if not os.path.exists(shot):
            failures.append('no shot was written')
        else:
            pixels = golden.read_ppm(shot)[2]
            if len({bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}) < 2:
                failures.append('the shot is one flat colour')
        if failures:
            print(output)
        return ['%s: %s' % (what, failure) for failure in failures]


def main(game, pak, rescc, stage, source):
    failures = []
    for case in CASES:
        failures += case_failures(game, pak, rescc, stage, source, case)
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 5)
