#!/usr/bin/env python3
"""The window as a player sees it, under a virtual X server of the test's own
with software OpenGL, on the frame clock (an input script of no line):

- at the window's first size (the device's landscape, 480 x 320), its
  --screenshot of the main menu is the headless run's --screenshot of the
  same frame turned to landscape, pixel for pixel: the game the right way
  up, text reading left to right;
- resized to 960 x 400 (xdotool) once the main menu shows, the window's
  shot is that picture scaled by 1.25 in the middle, black bars at its
  sides;
- resized so, a mouse click (xdotool) on the centre of the main menu's
  Options button (392, 180 of the 480 x 320 screen) opens the options
  pop-up: the mouse lands in the GUI screen's units through the letterbox;
- the window's title is the game's name, the title of its content
  (content/iphone/data/game_info.txt): the runs find their window by it;
- with the "iPad" bundle key on the tablet, whose screen is 1024 x 768,
  the right-hand Options button (836, 432) is reached by a script's touch
  headless and by a click in the window, which opens at 1024 x 768, the
  surface untouched.

Exits 77 (skipped) without Xvfb or xdotool (scripts/deps.sh installs them).

Usage: window-view-test.py GAME CONTENT_DIR
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import driver_checks

SHOT_FRAME = 240
FRAMES = 260
PICTURE = (480, 320)
RESIZED = (960, 400)
OPTIONS_BUTTON = (392, 180)
IPAD_OPTIONS_BUTTON = (836, 432)
MENU_STATE = 'state mainmenu'
OPTIONS_STATE = 'state optionspopup'
WAIT_SECONDS = 120
GAME_INFO = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'content', 'iphone', 'data',
                         'game_info.txt')
TITLE = re.search(r'\.title "([^"]*)"', open(GAME_INFO).read()).group(1)


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    magic, size, depth, pixels = data.split(b'\n', 3)
    width, height = map(int, size.split())
    if magic != b'P6' or depth != b'255' or len(pixels) != width * height * 3:
        raise ValueError('%s is no P6 picture' % path)
    return width, height, pixels


def landscape(portrait):
    """The headless (portrait) picture turned to the window's landscape:
    the landscape's top row is the surface's right column."""
    width, height, pixels = portrait
    out = bytearray(width * height * 3)
    for y in range(width):
        for x in range(height):
            source = 3 * (x * width + (width - 1 - y))
            out[3 * (y * height + x):3 * (y * height + x) + 3] = pixels[source:source + 3]
    return height, width, bytes(out)


def scaled_failures(picture, window):
    """The window's pixels against the picture scaled into its middle with
    its aspect kept (nearest texel: either neighbour of a texel boundary
    passes) and black outside."""
    pw, ph, pp = picture
    ww, wh, wp = window
    scale = min(ww / pw, wh / ph)
    left, top = (ww - pw * scale) / 2, (wh - ph * scale) / 2
    wrong, bars = 0, 0
    for y in range(wh):
        for x in range(ww):
            got = wp[3 * (y * ww + x):3 * (y * ww + x) + 3]
            u, v = (x + 0.5 - left) / scale, (y + 0.5 - top) / scale
            if not (0 <= u < pw and 0 <= v < ph):
                bars += got != b'\0\0\0'
                continue
            near = {(min(pw - 1, max(0, int(u + du))), min(ph - 1, max(0, int(v + dv))))
                    for du in (-0.2, 0, 0.2) for dv in (-0.2, 0, 0.2)}
            if not any(max(abs(a - b) for a, b in zip(got, pp[3 * (j * pw + i):3 * (j * pw + i) + 3])) <= 2
                       for i, j in near):
                wrong += 1
    failures = []
    if bars:
        failures.append('%d pixels of the letterbox bars are not black' % bars)
    if wrong > ww * wh // 1000:
        failures.append('%d pixels of the scaled picture differ from the headless shot' % wrong)
    return failures


class VirtualDisplay:
    """An Xvfb server on a display number it picks itself."""

    def __init__(self):
        self.process = subprocess.Popen(['Xvfb', '-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten',
                                         'tcp'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.name = ':' + self.process.stdout.readline().decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)


def window_run(game, content, work, script, display, shot=None, device=None):
    """A window run on the frame clock, started in the background."""
    command = [game, '--window', '--frames', str(FRAMES if shot else 100000), '--content', content,
               '--write', work, '--input', script, '--seed', '57'] + (['--device', device] if device else [])
    if shot:
        command += ['--screenshot', shot, '--screenshot-frame', str(SHOT_FRAME)]
    env = {k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'}
    env.update(DISPLAY=display, LIBGL_ALWAYS_SOFTWARE='1')
    env['ASAN_OPTIONS'] = (env.get('ASAN_OPTIONS', '') + ':detect_leaks=0').lstrip(':')
    output = open(os.path.join(work, 'driver-output.txt'), 'w')
    return subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, env=env)


def wait_logged(process, work, text):
    deadline = time.monotonic() + WAIT_SECONDS
    while text not in driver_checks.written_log(work):
        if process.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def xdotool(display, *arguments):
    done = subprocess.run(['xdotool'] + [str(a) for a in arguments], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, env=dict(os.environ, DISPLAY=display), timeout=60)
    return done.returncode, done.stdout.decode(errors='replace').strip()


def find_window(display):
    """The driver's window's id, found by its title, the game's name; None
    when no window has that title."""
    code, found = xdotool(display, 'search', '--name', '^%s$' % re.escape(TITLE))
    return found.split()[0] if code == 0 and found else None


def resize_window(display):
    """Resizes the driver's window; its id, or None."""
    window = find_window(display)
    if window is not None:
        xdotool(display, 'windowsize', '--sync', window, *RESIZED)
    return window


def click(display, window, x, y):
    xdotool(display, 'mousemove', '--sync', '--window', window, x, y)
    xdotool(display, 'mousedown', 1)
    time.sleep(0.1)
    xdotool(display, 'mouseup', 1)


def stop(run):
    if run.poll() is None:
        run.send_signal(signal.SIGTERM)
    run.wait(timeout=120)


def ipad_failures(game, content, top, display):
    """The tablet with the "iPad" bundle key: its right-hand Options button
    by a script's touch headless and by a click in the window."""
    failures = []
    touches = os.path.join(top, 'ipad-touches.txt')
    with open(touches, 'w') as f:
        f.write('3500 touch down %d %d\n3600 touch up %d %d\n' % (IPAD_OPTIONS_BUTTON * 2))
    empty = os.path.join(top, 'script.txt')
    for name, window in (('headless', False), ('window', True)):
        work = os.path.join(top, 'ipad-' + name)
        os.makedirs(work)
        with open(os.path.join(work, 'vdl_settings.txt'), 'w') as f:
            f.write('[bundle]\niPad = 1\n')
        if not window:
            code, output, log = driver_checks.play(game, content, touches, work, 300, device='tablet')
            if code != 0 or OPTIONS_STATE not in log:
                failures.append('iPad: a touch at (%d, %d) did not open the options pop-up (exit %d): %s\n%s' %
                                (IPAD_OPTIONS_BUTTON + (code, output, log[-2000:])))
            continue
        run = window_run(game, content, work, empty, display, device='tablet')
        try:
            found = find_window(display) if wait_logged(run, work, MENU_STATE) else None
            if found is None:
                failures.append('iPad: the window never showed the main menu')
            else:
                click(display, found, *IPAD_OPTIONS_BUTTON)
                if not wait_logged(run, work, OPTIONS_STATE):
                    failures.append('iPad: a click at (%d, %d) of the 1024 x 768 window did not open the options '
                                    'pop-up:\n%s' % (IPAD_OPTIONS_BUTTON + (driver_checks.written_log(work)[-2000:],)))
        finally:
            stop(run)
    return failures


def main(argv):
    game, content = (os.path.abspath(path) for path in argv[1:3])
    missing = [tool for tool in ('Xvfb', 'xdotool') if shutil.which(tool) is None]
    if missing:
        print('SKIP: no %s here (scripts/deps.sh installs them): the window is not looked at' % ', '.join(missing))
        return 77
    failures = []
    display = VirtualDisplay()
    try:
        with tempfile.TemporaryDirectory() as top:
            script = os.path.join(top, 'script.txt')
            with open(script, 'w') as f:
                f.write('# no line: the run goes on the frame clock\n')
            headless_shot = os.path.join(top, 'headless.ppm')
            code, output, _ = driver_checks.play(game, content, script, os.path.join(top, 'headless'), FRAMES,
                                                 options=('--screenshot', headless_shot, '--screenshot-frame',
                                                          str(SHOT_FRAME)))
            if code != 0:
                return driver_checks.report(['the headless run exited with %d: %s' % (code, output)], '')
            picture = landscape(read_ppm(headless_shot))

            # The window at its first size.
            work = os.path.join(top, 'window')
            os.makedirs(work)
            shot = os.path.join(top, 'window.ppm')
            run = window_run(game, content, work, script, display.name, shot)
            if run.wait(timeout=600) != 0 or not os.path.exists(shot):
                failures.append('the window run exited with %d without its shot: %s' %
                                (run.returncode, driver_checks.written_log(work)[-2000:]))
            else:
                window = read_ppm(shot)
                if window[:2] != PICTURE:
                    failures.append('the window is %d x %d, expected the landscape %d x %d' %
                                    (window[0], window[1], PICTURE[0], PICTURE[1]))
                elif window != picture:
                    failures.append('the window\'s main menu is not the headless shot turned to landscape')

            # Resized once the main menu shows: the picture scaled, letterboxed.
            work = os.path.join(top, 'resized')
            os.makedirs(work)
            shot = os.path.join(top, 'resized.ppm')
            run = window_run(game, content, work, script, display.name, shot)
            if not wait_logged(run, work, MENU_STATE) or resize_window(display.name) is None:
                failures.append('the resized run never showed the main menu in a window titled "%s"' % TITLE)
            if run.wait(timeout=600) != 0 or not os.path.exists(shot):
                failures.append('the resized run exited with %d without its shot' % run.returncode)
            elif read_ppm(shot)[:2] != RESIZED:
                failures.append('the resized window is %d x %d, expected %d x %d' %
                                (read_ppm(shot)[0], read_ppm(shot)[1], RESIZED[0], RESIZED[1]))
            else:
                failures += ['resized: ' + f for f in scaled_failures(picture, read_ppm(shot))]

            # A click on the Options button's centre in the resized window.
            work = os.path.join(top, 'click')
            os.makedirs(work)
            run = window_run(game, content, work, script, display.name)
            try:
                window = resize_window(display.name) if wait_logged(run, work, MENU_STATE) else None
                if window is None:
                    failures.append('the click run never showed the main menu in a window')
                else:
                    scale = min(RESIZED[0] / PICTURE[0], RESIZED[1] / PICTURE[1])
                    x = int((RESIZED[0] - PICTURE[0] * scale) / 2 + OPTIONS_BUTTON[0] * scale)
                    y = int((RESIZED[1] - PICTURE[1] * scale) / 2 + OPTIONS_BUTTON[1] * scale)
                    click(display.name, window, x, y)
                    if not wait_logged(run, work, OPTIONS_STATE):
                        failures.append('a click at (%d, %d) of the %d x %d window, the Options button\'s '
                                        'centre, did not open the options pop-up:\n%s' %
                                        (x, y, RESIZED[0], RESIZED[1], driver_checks.written_log(work)[-3000:]))
            finally:
                stop(run)
            failures += ipad_failures(game, content, top, display.name)
    finally:
        display.close()
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    sys.exit(main(sys.argv))
