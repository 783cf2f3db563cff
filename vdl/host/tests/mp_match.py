"""What the match tests of two to ten vdl-game drivers share (the lobby run
itself is mp-lobby-test.py, whose launcher and script modes these build on):
scripts made of a committed fixture's way into the match and a tail of
lines timed from there, devices started on loopback with discovery through
one service folder, Wi-Fi mode on the loopback interface, and their logs.
A tail's times are milliseconds after the fixture's line it follows; its
waits move the lines below them as a script's waits always do."""
import os
import re
import subprocess
import time

import driver_checks

lobby = driver_checks.load_module('mp_lobby', 'mp-lobby-test.py')
FIXTURES = lobby.FIXTURES


def tail_lines(name):
    """The lines of fixtures/NAME, comments and blank lines left out."""
    with open(os.path.join(FIXTURES, name)) as f:
        return [line for line in f.read().split('\n') if line.strip() and not line.startswith('#')]


def compose(name, mode, until, tail, work, out_name, replace=()):
    """The committed script mp_NAME.txt with its mode tap on `mode`, cut
    after its first line holding `until` (None: whole), each (old, new) of
    `replace` put for a line's text after its time, then `tail` (lines
    "<ms after the cut> <event>"); written as work/OUT_NAME, its path."""
    with open(lobby.script_for_mode(name, mode, work)) as f:
        lines = f.read().split('\n')
    out = []
    for line in lines:
        for old, new in replace:
            if line.split(' ', 1)[-1] == old:
                line = line.split(' ', 1)[0] + ' ' + new
        out.append(line)
        if until is not None and until in line:
            break
    base = max(int(line.split(' ', 1)[0]) for line in out if re.match(r'^\d+ ', line))
    for line in tail:
        at, event = line.split(' ', 1)
        out.append('%d %s' % (base + int(at), event))
    path = os.path.join(work, out_name)
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')
    return path


def write_folder(work, name, wifi=False):
    """A device's write folder; in Wi-Fi mode its bundle names the loopback
    interface as the Wi-Fi one."""
    folder = os.path.join(work, name)
    os.mkdir(folder)
    if wifi:
        with open(os.path.join(folder, 'vdl_settings.txt'), 'w') as f:
            f.write('[bundle]\nWiFiInterface = lo\n')
    return folder


def start(game, content, folder, script, services, frames=lobby.FRAMES):
    """One device, discovery through the `services` folder, its output in
    its write folder's out.txt."""
    command = lobby.game_command(game, content, folder, script, ['--zeroconf-folder', services])
    command[command.index('--frames') + 1] = str(frames)
    out = open(os.path.join(folder, 'out.txt'), 'w')
    env = {k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'}
    try:
        return subprocess.Popen(command, cwd=folder, stdout=out, stderr=subprocess.STDOUT, env=env)
    finally:
        out.close()


def log_of(folder):
    path = os.path.join(folder, 'vdl_log.txt')
    return open(path, errors='replace').read() if os.path.exists(path) else ''


def output_of(folder):
    path = os.path.join(folder, 'out.txt')
    return open(path, errors='replace').read() if os.path.exists(path) else ''


def wait_for_line(folder, pattern, deadline, processes=()):
    """Polls the device's log until a line matches `pattern` (a regular
    expression); the match, or None at the deadline (time.monotonic) or
    once one of `processes` ended."""
    while time.monotonic() < deadline:
        found = re.search(pattern, log_of(folder), re.M)
        if found:
            return found
        if any(process.poll() is not None for process in processes):
            return re.search(pattern, log_of(folder), re.M)
        time.sleep(0.05)
    return None


def finish(processes, deadline):
    """Waits for every process until the deadline, then kills what still
    runs; the names of those killed."""
    late = []
    for name, process in processes:
        try:
            process.wait(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            late.append(name)
    for _, process in processes:
        if process.poll() is None:
            process.kill()
        process.wait()
    return late


def exit_failures(processes, folders):
    return ['%s: vdl-game exited with %d:\n%s' % (name, process.returncode, output_of(folders[name])[-3000:])
            for name, process in processes if process.returncode != 0]


def service_record(services, deadline):
    """The host's published record in the service folder, once complete:
    (file name, text)."""
    while time.monotonic() < deadline:
        for name in sorted(os.listdir(services)):
            if name.startswith('.'):
                continue
            try:
                text = open(os.path.join(services, name)).read()
            except OSError:
                continue
            if text.endswith('\n') and re.search(r'^port=\d+$', text, re.M):
                return name, text
        time.sleep(0.05)
    return None


def mp_lines(log):
    return lobby.mp_lines(log)


def frame_lines(log, pattern):
    """(frame, text) of the multiplayer lines matching `pattern`."""
    found = []
    for frame, text in re.findall(r'^GR4: frame (\d+): mp: (.*)$', log, re.M):
        if re.search(pattern, text):
            found.append((int(frame), text))
    return found


def read_ppm(path):
    """(width, height, rgb bytes) of a binary PPM."""
    with open(path, 'rb') as f:
        data = f.read()
    fields = re.match(rb'P6\s+(\d+)\s+(\d+)\s+(\d+)\s', data)
    return int(fields.group(1)), int(fields.group(2)), data[fields.end():]
