"""What the match tests of two to ten vdl-game drivers share (the lobby run
itself is mp-lobby-test.py, whose launcher and script modes these build on):
scripts made of a committed fixture's way into the match and a tail of
lines timed from there, devices started on loopback with discovery through
one service folder, Wi-Fi mode on the loopback interface, and their logs.
A tail's times are milliseconds after the fixture's line it follows; its
waits move the lines below them as a script's waits always do."""
import os
import re
import socket
import struct
import subprocess
import threading
import time

import driver_checks

lobby = driver_checks.load_module('mp_lobby', 'mp-lobby-test.py')
FIXTURES = lobby.FIXTURES


def tail_lines(name):
    """The lines of fixtures/NAME, comments and blank lines left out."""
    with open(os.path.join(FIXTURES, name)) as f:
        return [line for line in f.read().split('\n') if line.strip() and not line.startswith('#')]


def compose(name, mode, steps, work, out_name, replace=()):
    """The committed script mp_NAME.txt with its mode tap on `mode`, each
    (old, new) of `replace` put for a line's text after its time, spliced by
    `steps`: each (until, tail) takes the script's next lines up to the first
    holding `until` (None: all that are left), then `tail`'s lines
    ("<ms after the line before> <event>"; the script's lines taken next must
    not be earlier). Written as work/OUT_NAME; its path."""
    with open(lobby.script_for_mode(name, mode, work)) as f:
        lines = [line for line in f.read().split('\n') if line]
    for number, line in enumerate(lines):
        for old, new in replace:
            if line.split(' ', 1)[-1] == old:
                lines[number] = line.split(' ', 1)[0] + ' ' + new
    out, at = [], 0
    for until, tail in steps:
        while at < len(lines):
            out.append(lines[at])
            at += 1
            if until is not None and until in out[-1]:
                break
        base = max(int(line.split(' ', 1)[0]) for line in out if re.match(r'^\d+ ', line))
        for line in tail:
            offset, event = line.split(' ', 1)
            out.append('%d %s' % (base + int(offset), event))
    path = os.path.join(work, out_name)
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')
    return path


def third_joiner(work, tail, mode='wifi'):
    """mp_join.txt's way to the join under the name "Third", then `tail`
    after the join button's release: work/third.txt's path."""
    return compose('join', mode, [('touch up 384 296', tail)], work, 'third.txt', replace=[('text Guest', 'text Third')])


def write_folder(work, name, wifi=False):
    """A device's write folder; in Wi-Fi mode its bundle names the loopback
    interface as the Wi-Fi one."""
    folder = os.path.join(work, name)
    os.mkdir(folder)
    if wifi:
        with open(os.path.join(folder, 'vdl_settings.txt'), 'w') as f:
            f.write('[bundle]\nWiFiInterface = lo\n')
    return folder


def start(game, content, folder, script, services, frames=lobby.FRAMES, options=()):
    """One device, discovery through the `services` folder and the further
    command line `options`, its output in its write folder's out.txt."""
    command = lobby.game_command(game, content, folder, script, ['--zeroconf-folder', services] + list(options))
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


def picture_failures(folder, name, what):
    """A failure when the device's shot folder/NAME is missing or of one
    flat colour (every 97th pixel compared); `what` names the picture."""
    shot = os.path.join(folder, name)
    if not os.path.exists(shot):
        return ['no picture of %s' % what]
    _, _, rgb = read_ppm(shot)
    if len({rgb[i:i + 3] for i in range(0, len(rgb), 3 * 97)}) < 2:
        return ['the picture of %s is one flat colour' % what]
    return []


class Proxy:
    """A TCP relay between the joiner and the host's game port, on a port of
    its own, that can end the joiner's link abruptly: `reset` closes the
    joiner's side with a reset (RST) and `cut` sends the joiner the first
    seven bytes of a message header and then nothing more, the socket left
    open. Every link accepted is relayed in both directions by threads."""

    def __init__(self, port):
        self.target = port
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(('127.0.0.1', 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.links = []
        self.stopped = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.stopped.is_set():
            try:
                joiner, _ = self.listener.accept()
                host = socket.create_connection(('127.0.0.1', self.target))
            except OSError:
                return
            self.links.append((joiner, host))
            for source, sink in ((joiner, host), (host, joiner)):
                threading.Thread(target=self._pump, args=(source, sink), daemon=True).start()

    def _pump(self, source, sink):
        try:
            while not self.stopped.is_set():
                data = source.recv(65536)
                if self.stopped.is_set():
                    return
                if not data:
                    sink.shutdown(socket.SHUT_WR)
                    return
                sink.sendall(data)
        except OSError:
            return

    def reset(self):
        self.stopped.set()
        for joiner, host in self.links:
            joiner.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
            joiner.close()
            host.close()

    def cut(self):
        self.stopped.set()
        for joiner, _ in self.links:
            joiner.sendall(struct.pack('<IIi', 14, 1 << 16 | 1, 0)[:7])

    def close(self):
        self.stopped.set()
        self.listener.close()
        for pair in self.links:
            for end in pair:
                end.close()


def publish_through(record, services, port):
    """The host's record (file name, text) published in `services` with
    another game port, as a device of this process."""
    name, text = record
    text = re.sub(r'^port=\d+$', 'port=%d' % port, text, flags=re.M)
    text = re.sub(r'^process=\d+$', 'process=%d' % os.getpid(), text, flags=re.M)
    path = os.path.join(services, name)
    with open(path + '.tmp', 'w') as f:
        f.write(text)
    os.replace(path + '.tmp', path)


class Devices:
    """The devices of one run: their write folders under `work` (named as
    `names`, Wi-Fi mode with `wifi`), one shared service folder and a bound
    on the whole run in seconds. A context manager: at its end every device
    still running is killed."""

    def __init__(self, game, content, work, names, bound, wifi=False):
        self.game, self.content, self.bound = game, content, bound
        self.services = os.path.join(work, 'services')
        os.mkdir(self.services)
        self.folders = {name: write_folder(work, name, wifi) for name in names}
        self.deadline = time.monotonic() + bound
        self.processes = []

    def __enter__(self):
        return self

    def __exit__(self, *_):
        finish(self.processes, time.monotonic())
        return False

    def start(self, name, script, options=()):
        self.processes.append((name, start(self.game, self.content, self.folders[name], script, self.services,
                                           options=options)))

    def play(self, scripts, late, after, what):
        """Starts the devices of `scripts` ({name: script}, in that order),
        then those of `late` (the same) once the first device's log
        matches `after`, and waits for every device (end). The failures:
        `what` with the first device's log when `after` never came (the
        late devices are not started then)."""
        for name, script in scripts.items():
            self.start(name, script)
        first = next(iter(scripts))
        if self.wait(first, after) is None:
            failures = ['%s: %s' % (what, self.log(first)[-3000:])]
        else:
            failures = []
            for name, script in late.items():
                self.start(name, script)
        return failures + self.end()

    def wait(self, name, pattern):
        """wait_for_line on the device's log, while every device runs."""
        return wait_for_line(self.folders[name], pattern, self.deadline, [process for _, process in self.processes])

    def end(self):
        """Waits for every device within the bound; a failure for each still
        running then, and for each that exited otherwise than normally."""
        late = finish(self.processes, self.deadline)
        if late:
            return ['%s: still running after %d s' % (name, self.bound) for name in late]
        return exit_failures(self.processes, self.folders)

    def log(self, name):
        return log_of(self.folders[name])

    def mp(self, name):
        return mp_lines(self.log(name))
