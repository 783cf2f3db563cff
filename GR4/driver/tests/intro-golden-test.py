#!/usr/bin/env python3
"""The arena intro's frame at 1.0 s through the driver, headless, package,
frame clock, seed 57, on Mesa (fixtures/intro_shot.txt): the shot matches
the picture fixtures/intro_frame.py composes of the arena's scenery from the
intro camera's pose at 1.0 s, in the intro's fog, under the letterbox bars
and the level's fade from black, with the pause button and the subtitle
line over them, within +-4 per channel on 99.5 % of the pixels compared (the
prediction's unsure pixels left out). The subtitle is the text library's own
sprite of the line shown at 1.0 s (the driver's --text-sprites rendering of
it): its rectangle alone matches as well, and the same rectangle with the
sprite one pixel off, or without it, does not.

Usage: intro-golden-test.py GAME CONTENT_DIR
"""
import contextlib
import io
import os
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'fixtures')
SCRIPT = os.path.join(FIXTURES, 'intro_shot.txt')
RASTERISER = os.path.join(FIXTURES, 'intro_frame.py')
FRAMES = 400
SECONDS = 1.0
STARTED = 'level levels/arena/arena.bin: cutscene intro started at frame 1'

# The subtitle's sprite as the game makes it: font 0 in the phone's
# 420 x 60 box, centred, with the stroke effect.
SUBTITLE_SPRITE = '0 420x60 center stroke'
# The subtitle's rectangle moved by these (landscape pixels) must not match.
SUBTITLE_MOVES = [(0, 1), (1, 0)]


golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')
frame = driver_checks.load_module('intro_frame', os.path.join(FIXTURES, 'intro_frame.py'))


def subtitle_key(seconds):
    """The translation key of the subtitle line the intro shows at `seconds`."""
    return next(key for start, end, key in frame.intro.LINES if start <= seconds < end)


def subtitle_failures(shot, sprite_path, work):
    """The subtitle rectangle's checks: the bar with the sprite in its place
    matches the shot there; moved by a pixel, or missing, it does not."""
    sprite = frame.demo.read_pam(sprite_path)
    only = os.path.join(work, 'subtitle-only.txt')
    frame.demo.write_excluded(only, frame.portrait_boxes(frame.subtitle_only(sprite)))
    failures = []
    for label, moved, dx, dy in [('in place', sprite, 0, 0)] + [('moved by (%d, %d)' % m, sprite) + m
                                                               for m in SUBTITLE_MOVES] + [('missing', None, 0, 0)]:
        picture = os.path.join(work, 'subtitle-%d-%d-%s.ppm' % (dx, dy, 'none' if moved is None else 'sprite'))
        frame.demo.write_ppm(picture, frame.bar_picture(moved, dx, dy))
        # The comparison's own report, which names a mismatch a failure, is
        # printed only where the outcome is not the expected one.
        report = io.StringIO()
        with contextlib.redirect_stdout(report):
            matched = golden.compare('subtitle %s' % label, shot, picture, only)
        print('the subtitle %s %s the shot there, as it must' % (label, 'matches' if matched else 'does not match')
              if matched == (label == 'in place') else report.getvalue())
        if matched != (label == 'in place'):
            failures.append('the subtitle\'s rectangle %s the shot with the sprite %s' %
                            ('does not match' if label == 'in place' else 'still matches', label))
    return failures


def main(game, content):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        script, shot = driver_checks.script_with_shot(SCRIPT, work, 'intro.ppm')
        code, output, log = driver_checks.play(game, content, script, work, FRAMES)
        if code != 0:
            failures.append('vdl-game exited with %d: %s' % (code, output))
        if STARTED not in log:
            failures.append('the log does not say "%s": the shot is not the intro\'s 1.0 s' % STARTED)
        if not os.path.exists(shot):
            failures.append('no screenshot')
        else:
            sprite = os.path.join(work, 'subtitle.pam')
            made, output = driver_checks.text_sprites(game, content, work, ['%s %s key:%s' % (
                sprite, SUBTITLE_SPRITE, subtitle_key(SECONDS))])
            if not made or not os.path.exists(sprite):
                failures.append('the driver made no sprite of the subtitle: ' + output)
        if not failures:
            picture = os.path.join(work, 'intro-golden.ppm')
            excluded = os.path.join(work, 'intro-excluded.txt')
            made = subprocess.run([sys.executable, RASTERISER, str(SECONDS), picture, excluded, sprite],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
            if made.returncode != 0:
                failures.append('intro_frame.py failed: %s' % made.stdout.decode(errors='replace'))
            elif not golden.compare('intro at %g s' % SECONDS, shot, picture, excluded):
                failures.append('the shot differs from the composed picture')
            failures += subtitle_failures(shot, sprite, work)
    return driver_checks.report(failures, log)


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
