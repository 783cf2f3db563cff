#!/usr/bin/env python3
"""The arena played to its victory in a window with the keyboard and the
mouse alone (xdotool, under a virtual X server of the test's own, software
OpenGL, the null sound device, seed 57), then that run replayed headless:

- the window's player is a small loop over the game's log: Return leaves the
  title, plays and starts the briefing; P pauses the intro and Esc skips it;
  W walks north into the gate, S back south; a drag with the right button
  held turns the view onto the placed soldier, then onto the spawn behind
  wall_a, then north again (the turns computed from the player's logged
  place and view and the soldiers' logged places, 240 units a radian across,
  480 up and down); the left button fires in bursts until each objective
  completes; W walks into the exit. The log must reach the Victory state and
  every objective of the arena must complete;
- the window run records what it handed the game (--record), its touches
  and keys; the same script played headless gives the same log lines (the
  driver's own and the news module's aside) and, at each of the window
  run's shots (one every SHOT_MS of frame clock), a picture within +-4 per
  channel on 99.5 % of the pixels: the keyboard and the mouse became
  touches, and nothing else reached the game;
- the recording holds no key but the menus' OK and Esc: in the level the
  keys and the mouse were touches on the HUD's controls.

Exits 77 (skipped) without Xvfb or xdotool (scripts/deps.sh installs them).

Usage: window-keys-test.py GAME CONTENT_DIR
"""
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import driver_checks

golden = driver_checks.load_module('frame_golden', 'frame-golden-test.py')

# A shot every SHOT_MS of frame clock, up to SHOT_LIMIT of them.
SHOT_MS = 2500
SHOT_LIMIT = 120
WAIT_SECONDS = 180
# The engine's key codes of OK and Esc.
MENU_KEYS = {16, 23}
OBJECTIVES = ['reach_gate', 'kill_soldier', 'obj_kill', 'obj_exit']
# Where the player turns and aims: the placed soldier, the spawn behind
# wall_a, the chest 1.2 up, the eye 1.65.
PLACED = (2.0, 5.0)
SPAWN = (-3.0, -4.0)
EYE, CHEST = 1.65, 1.2
UNITS_ACROSS, UNITS_UP = 240.0, 480.0
# Where the player stands to fight: south of the gate, clear of wall_a.
STAND_Y = -4.0
SPEED = 6.0


class Failure(Exception):
    pass


class WindowRun:
    """The driver in a window on its own virtual display, with the test's
    hands on its keyboard and mouse."""

    def __init__(self, game, content, work):
        self.work = work
        self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.display = ':' + self.xvfb.stdout.readline().decode().strip()
        self.env = {k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'}
        self.env.update(DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE='1')
        self.env['ASAN_OPTIONS'] = (self.env.get('ASAN_OPTIONS', '') + ':detect_leaks=0').lstrip(':')
        self.shots = [os.path.join(work, 'window_%03d.ppm' % i) for i in range(SHOT_LIMIT)]
        self.script = os.path.join(work, 'shots.txt')
        with open(self.script, 'w') as out:
            out.write(''.join('%d shot %s\n' % ((i + 1) * SHOT_MS, shot) for i, shot in enumerate(self.shots)))
        self.recording = os.path.join(work, 'recorded.txt')
        self.output = open(os.path.join(work, 'driver-output.txt'), 'w')
        self.process = subprocess.Popen(
            [game, '--window', '--frames', '0', '--content', content, '--write', work, '--input', self.script,
             '--record', self.recording, '--seed', '57', '--audio', 'null'],
            stdout=self.output, stderr=subprocess.STDOUT, env=self.env)
        self.window = None
        self.seen = 0

    def log(self):
        return driver_checks.written_log(self.work)

    def wait(self, pattern, seconds=WAIT_SECONDS):
        """The first match of `pattern` in the log after what the last
        wait matched; a Failure when the run ends or time runs out first."""
        deadline = time.monotonic() + seconds
        expression = re.compile(pattern, re.M)
        while True:
            found = expression.search(self.log(), self.seen)
            if found:
                self.seen = found.end()
                return found
            if self.process.poll() is not None:
                raise Failure('the window run ended before its log held "%s"' % pattern)
            if time.monotonic() > deadline:
                raise Failure('the log never held "%s"' % pattern)
            time.sleep(0.01)

    def xdotool(self, *arguments):
        done = subprocess.run(['xdotool'] + [str(a) for a in arguments], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=self.env, timeout=60)
        if done.returncode != 0:
            raise Failure('xdotool %s: %s' % (' '.join(map(str, arguments)), done.stdout.decode(errors='replace')))
        return done.stdout.decode(errors='replace')

    def find_window(self, title):
        found = self.xdotool('search', '--name', '^%s$' % re.escape(title)).split()
        if not found:
            raise Failure('no window titled "%s"' % title)
        self.window = found[0]
        self.centre()

    def centre(self):
        self.xdotool('mousemove', '--window', self.window, 240, 160)

    def key(self, name):
        self.xdotool('key', name)

    def hold(self, name, seconds):
        self.xdotool('keydown', name)
        time.sleep(seconds)
        self.xdotool('keyup', name)

    def drag(self, dx, dy):
        """A drag of (dx, dy) window units with the right button held."""
        self.centre()
        self.xdotool('mousedown', 3)
        steps = max(1, int(max(abs(dx), abs(dy)) // 100) + 1)
        done_x = done_y = 0
        for i in range(1, steps + 1):
            x, y = round(dx * i / steps), round(dy * i / steps)
            self.xdotool('mousemove_relative', '--', x - done_x, y - done_y)
            done_x, done_y = x, y
            time.sleep(0.03)
        self.xdotool('mouseup', 3)
        time.sleep(0.05)

    def fire(self, seconds):
        self.centre()
        self.xdotool('mousedown', 1)
        time.sleep(seconds)
        self.xdotool('mouseup', 1)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=120)
        finally:
            self.output.close()
            self.xvfb.terminate()
            self.xvfb.wait(timeout=30)


def next_player(run):
    """The player's first second logged from now on: where the input so far
    left him."""
    count = len(driver_checks.player_seconds(run.log()))
    deadline = time.monotonic() + 30
    while len(driver_checks.player_seconds(run.log())) <= count:
        if time.monotonic() > deadline or run.process.poll() is not None:
            raise Failure('the player\'s seconds stopped')
        time.sleep(0.01)
    return driver_checks.player_seconds(run.log())[-1]


def last_place(run, name_prefix, fallback):
    """Where the log last put a soldier whose name starts so (its states'
    lines), or `fallback`."""
    places = re.findall(r'^%s\w*: state \w+ at tick \d+, at \((-?[\d.]+), (-?[\d.]+)\)' % name_prefix, run.log(), re.M)
    return (float(places[-1][0]), float(places[-1][1])) if places else fallback


class Player:
    """Where the player stands (from the log, after each walk) and where he
    looks (from the log, then followed drag by drag): the log's yaw turns
    right with a drag to the right, its pitch falls with a drag down."""

    def __init__(self, run):
        self.run = run
        self.place()

    def place(self):
        line = next_player(self.run)
        self.x, self.y, self.yaw, self.pitch = line['x'], line['y'], line['yaw'], line['pitch']

    def turn_to(self, target, height):
        """Turns the view onto the point `target` at `height` (level when None)."""
        dx, dy = target[0] - self.x, target[1] - self.y
        yaw = math.atan2(dx, dy)
        pitch = -math.atan2(EYE - height, math.hypot(dx, dy)) if height is not None else 0.0
        turn = (yaw - self.yaw + math.pi) % (2 * math.pi) - math.pi
        across, down = round(turn * UNITS_ACROSS), round((self.pitch - pitch) * UNITS_UP)
        self.run.drag(across, down)
        self.yaw += across / UNITS_ACROSS
        self.pitch -= down / UNITS_UP

    def walk_to_y(self, y):
        """Pulses of W or S until the player stands within 0.4 of `y`."""
        for _ in range(6):
            if abs(self.y - y) <= 0.4:
                return
            self.run.hold('w' if y > self.y else 's', abs(y - self.y) / SPEED)
            self.place()
        raise Failure('the player never reached y %.1f' % y)

    def fire_until(self, objective, target_prefix, fallback):
        """Bursts of fire, the view put back on the target's last place
        between them (from the view the log gives: the game levels the
        pitch by itself, and a slow frame may take a drag's moves together),
        until the objective completes; the fire stops as soon as the log
        says so, and an empty cartridge is reloaded (R)."""
        done = re.compile(r'^objective %s completed' % objective, re.M)
        for _ in range(20):
            if done.search(self.run.log()):
                return
            self.place()
            if done.search(self.run.log()):
                return
            self.turn_to(last_place(self.run, target_prefix, fallback), CHEST)
            self.run.centre()
            self.run.xdotool('mousedown', 1)
            end = time.monotonic() + 0.4
            while time.monotonic() < end and not done.search(self.run.log()):
                time.sleep(0.005)
            self.run.xdotool('mouseup', 1)
            seconds = driver_checks.player_seconds(self.run.log())
            if seconds and seconds[-1]['loaded'] == 0:
                self.run.key('r')
                time.sleep(1.5)
        raise Failure('objective %s never completed' % objective)


def play_arena(run):
    run.wait(r'state mainmenu$', 120)
    title = re.search(r'data/game_info\.bin: title "([^"]*)"', run.log())
    run.find_window(title.group(1) if title else '')
    run.key('Return')
    run.wait(r'state briefing$')
    time.sleep(0.3)
    run.key('Return')
    # The intro starts with the level's first frame, which the driver's state
    # line of InGame ends: paused by P (the pause button), skipped by Esc.
    run.wait(r'cutscene intro started')
    run.wait(r'state ingame$', 20)
    time.sleep(0.2)
    run.key('p')
    run.wait(r'state cutscenepaused$', 20)
    time.sleep(0.2)
    run.key('Escape')
    run.wait(r'state ingame$', 20)
    time.sleep(0.3)
    # Into the gate and back south, clear of wall_a.
    run.xdotool('keydown', 'w')
    try:
        run.wait(r'^objective reach_gate completed', 20)
    finally:
        run.xdotool('keyup', 'w')
    player = Player(run)
    player.walk_to_y(STAND_Y)
    player.turn_to(last_place(run, 'enemy_soldier', PLACED), CHEST)
    player.fire_until('kill_soldier', 'enemy_soldier', PLACED)
    # The spawn behind wall_a, before its soldiers come out.
    player.turn_to(SPAWN, CHEST)
    player.fire_until('obj_kill', 'spawn_stage1_behind_wall_a_soldier', SPAWN)
    # North, level, into the exit; where a walk ends short (a wall, a view
    # turned off), the place and the view are read again.
    for attempt in range(3):
        if attempt:
            player.place()
        player.turn_to((player.x, 20.0), None)
        run.xdotool('keydown', 'w')
        try:
            run.wait(r'^objective obj_exit completed', 10)
            break
        except Failure:
            if attempt == 2:
                raise
        finally:
            run.xdotool('keyup', 'w')
    run.wait(r'state victory$', 60)
    time.sleep(SHOT_MS / 1000.0 + 0.5)


def main(game, content):
    missing = [tool for tool in ('Xvfb', 'xdotool') if shutil.which(tool) is None]
    if missing:
        print('SKIP: no %s here (scripts/deps.sh installs them): the window is not played' % ', '.join(missing))
        return 77
    failures, logs = [], []
    with tempfile.TemporaryDirectory() as top:
        work = os.path.join(top, 'window')
        os.makedirs(work)
        run = WindowRun(os.path.abspath(game), os.path.abspath(content), work)
        try:
            play_arena(run)
        except Failure as failure:
            failures.append(str(failure))
        finally:
            run.stop()
        output = open(os.path.join(work, 'driver-output.txt'), errors='replace').read()
        window_log = run.log()
        logs.append(window_log)
        frames = re.search(r'stopped by SIGTERM after (\d+) frames', output)
        for objective in OBJECTIVES:
            if not re.search(r'^objective %s completed' % objective, window_log, re.M):
                failures.append('the window run did not complete the objective %s' % objective)
        if 'state victory' not in window_log:
            failures.append('the window run never reached the victory')
        if not frames:
            failures.append('the window run did not end by the test\'s SIGTERM: %s' % output[-2000:])
            return driver_checks.report(failures, '\n'.join(logs))
        with open(run.recording) as f:
            recorded = [line for line in f if not line.startswith('#')]
        keys = sorted({int(m.group(1)) for m in (re.match(r'\S+ key \w+ (\d+)', line) for line in recorded) if m})
        if set(keys) - MENU_KEYS:
            failures.append('keys other than OK and Esc reached the game: %s' % keys)
        touches = sum(1 for line in recorded if ' touch ' in line)
        taken = [(i, shot) for i, shot in enumerate(run.shots) if os.path.exists(shot)]

        replay = os.path.join(top, 'headless')
        os.makedirs(replay)
        lines = [(float(line.split()[0]), line.rstrip('\n')) for line in recorded if line.strip()]
        lines += [((i + 1) * SHOT_MS, '%d shot %s' % ((i + 1) * SHOT_MS, os.path.join(replay, 'shot_%03d.ppm' % i)))
                  for i, _ in taken]
        script = os.path.join(replay, 'replay.txt')
        with open(script, 'w') as out:
            out.write(''.join(line + '\n' for _, line in sorted(lines, key=lambda pair: pair[0])))
        code, output, log = driver_checks.play(game, content, script, replay, int(frames.group(1)),
                                               options=['--audio', 'null'])
        logs.append(log)
        if code != 0:
            failures.append('the headless replay exited with %d: %s' % (code, output))
        else:
            failures += driver_checks.replay_failures(log, window_log, ('headless replay', 'window'))
            empty = os.path.join(top, 'none-excluded.txt')
            open(empty, 'w').close()
            for i, shot in taken:
                if not golden.compare('shot %d (%d ms)' % (i, (i + 1) * SHOT_MS), shot,
                                      os.path.join(replay, 'shot_%03d.ppm' % i), empty):
                    failures.append('the window\'s shot at %d ms differs from the headless replay\'s' %
                                    ((i + 1) * SHOT_MS))
        if not failures:
            print('the arena won in a window by keys and mouse (%d touches recorded); the headless replay gave '
                  'its %d log lines and its %d shots' % (touches, len(driver_checks.replayed_lines(log)), len(taken)))
    return driver_checks.report(failures, '\n'.join(logs) if failures else '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 2)
