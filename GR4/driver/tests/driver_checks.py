"""Checks the driver tests make on a finished vdl-game run's write folder."""
import contextlib
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

# The driver's input scripts and picture oracles, beside the host's input
# script reader.
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fixtures')


def load_module(name, path):
    """The Python file `path` (relative to this folder, or absolute) loaded as module
    `name`: the test scripts' and fixtures' names hold dashes."""
    import importlib.util
    spec = importlib.util.spec_from_file_location(name, os.path.join(os.path.dirname(os.path.abspath(__file__)), path))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# The level's line for each second of the local player: second, position
# (x, y, z), yaw, pitch, life, stance, " aiming" or nothing, the current
# weapon's loaded and spare rounds.
PLAYER_LINE = re.compile(r'player at second (\d+): position \((-?[\d.]+), (-?[\d.]+), (-?[\d.]+)\) yaw (-?[\d.]+) '
                         r'pitch (-?[\d.]+) life (\d+) (\w+)( aiming)? ammo (\d+)\+(\d+)')


def player_seconds(log):
    """The log's player lines as dictionaries: second, x, y, z, yaw, pitch,
    life, stance, aiming, loaded and the line itself."""
    return [{'second': int(m.group(1)), 'x': float(m.group(2)), 'y': float(m.group(3)), 'z': float(m.group(4)),
             'yaw': float(m.group(5)), 'pitch': float(m.group(6)), 'life': int(m.group(7)), 'stance': m.group(8),
             'aiming': bool(m.group(9)), 'loaded': int(m.group(10)), 'line': m.group(0)}
            for m in PLAYER_LINE.finditer(log)]


# The virtual X server's screen for window runs.
XVFB_SCREEN = '-screen 0 1280x1024x24'


def have_window_system():
    """Whether window runs can be had here (xvfb-run is installed)."""
    return shutil.which('xvfb-run') is not None


def play_command(game, content, script, work, frames, seed=57, device=None, options=(), window=False,
                 environment=None):
    """The command line and environment of a vdl-game run as `play` makes it
    (`environment`: variables set for the run, as the locale's)."""
    command = [game, '--frames', str(frames), '--content', content, '--write', work, '--input', script,
               '--seed', str(seed)] + (['--device', device] if device else []) + list(options)
    env = {k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'}
    env.update(environment or {})
    if window:
        command = ['xvfb-run', '-a', '-s', XVFB_SCREEN, command[0], '--window'] + command[1:]
        env['LIBGL_ALWAYS_SOFTWARE'] = '1'
        # The window system unloads the GL driver at exit with its blocks
        # still live, which the leak checker cannot attribute; headless runs
        # check the engine's own leaks.
        env['ASAN_OPTIONS'] = (env.get('ASAN_OPTIONS', '') + ':detect_leaks=0').lstrip(':')
    return command, env


def written_log(work):
    """The run's vdl_log.txt in `work` as far as it was written, '' when none."""
    if not os.path.exists(os.path.join(work, 'vdl_log.txt')):
        return ''
    with open(os.path.join(work, 'vdl_log.txt'), errors='replace') as f:
        return f.read()


def play(game, content, script, work, frames, seed=57, device=None, options=(), window=False, environment=None):
    """Runs vdl-game headless (or, with `window`, in a window under a virtual
    X server with software OpenGL) on the input script for `frames` frames
    with a fixed seed, writing into `work`, on the driver's default device
    or the named one, with the further command line `options`; (exit code,
    output, vdl_log.txt, '' when none was written). The game gets no
    session bus, so a run that remembers a test password never reaches the
    desktop keyring of whoever runs the tests."""
    command, env = play_command(game, content, script, work, frames, seed, device, options, window, environment)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900 if window else 600,
                          env=env)
    return done.returncode, done.stdout.decode(errors='replace'), written_log(work)


def soldierless_failures(output):
    """A run's output as failures: the entities made as an ally or enemy
    without a behaviour (a projectile's template has no type of its own: the
    shot that makes it gives it its shooter's, and no soldier's controller)."""
    names = re.findall(r'^entity (\w+): an ally or enemy without "behaviour"', output, re.M)
    return ['entities made as soldiers without a behaviour: %s' % sorted(set(names))] if names else []


def played(game, content, script, work, frames, seed=57):
    """`play` with its exit code as failures: ([] or the failure of an exit
    code other than 0 with the run's output, vdl_log.txt)."""
    code, output, log = play(game, content, script, work, frames, seed)
    return ([] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]), log


class Run:
    """A headless vdl-game run as `play` makes it, started in the background:
    its output goes to work/driver-output.txt, so that the run can be
    watched and killed while it plays."""

    def __init__(self, game, content, script, work, frames, seed=57, options=()):
        command, env = play_command(game, content, script, work, frames, seed, options=options)
        self.work = work
        # Stopped by stall (RequestPauses leaves it alone meanwhile).
        self.held = False
        self.output_path = os.path.join(work, 'driver-output.txt')
        with open(self.output_path, 'w') as output:
            self.process = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, env=env)

    def running(self):
        return self.process.poll() is None

    def wait_logged(self, text, keep_waiting, wait_seconds):
        """Whether the run's log came to hold `text` before the run ended,
        `keep_waiting()` turned false or `wait_seconds` passed."""
        deadline = time.monotonic() + wait_seconds
        while text not in written_log(self.work):
            if not self.running() or not keep_waiting() or time.monotonic() > deadline:
                return text in written_log(self.work)
            time.sleep(0.05)
        return True

    def kill(self):
        """SIGKILL: the process gets no chance to say goodbye to anyone."""
        if self.running():
            self.process.send_signal(signal.SIGKILL)

    def stall(self, watched, seconds, wait_seconds):
        """SIGSTOP, then SIGCONT once the run `watched` played `seconds` more
        of its frame clock (its log's "player at second N" lines, waited for
        at most `wait_seconds`): a device that stops answering for a while
        (its sockets stay open, nothing is read or acknowledged) and then
        goes on where it was, the while measured on the clock of the peer
        that goes on. Whether the peer got that far."""
        if not self.running():
            return False
        self.held = True
        self.process.send_signal(signal.SIGSTOP)
        try:
            seen = [int(n) for n in re.findall(r'^player at second (\d+):', written_log(watched.work), re.M)]
            target = 'player at second %d:' % ((seen[-1] if seen else 0) + seconds)
            return watched.wait_logged(target, watched.running, wait_seconds)
        finally:
            self.process.send_signal(signal.SIGCONT)
            self.held = False

    def finish(self, wait_seconds=600):
        """(exit code, output, log) once the run ended, killed after
        `wait_seconds`."""
        try:
            self.process.wait(timeout=wait_seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        with open(self.output_path, errors='replace') as f:
            return self.process.returncode, f.read(), written_log(self.work)


def text_sprites(game, content, folder, lines):
    """Has the driver render the --text-sprites request `lines` with the
    game's text provider after its first frame, from a write folder of its
    own inside `folder`; (whether it did, its output)."""
    requests = os.path.join(folder, 'text-sprites.txt')
    with open(requests, 'w') as out:
        out.write(''.join(line + '\n' for line in lines))
    done = subprocess.run([game, '--frames', '1', '--content', content, '--write',
                           os.path.join(folder, 'text-sprites-run'), '--text-sprites', requests],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    return done.returncode == 0, done.stdout.decode(errors='replace')


def read_text_sprite(path):
    """(width, height, alphas 0..255 row by row) of a --text-sprites PAM."""
    with open(path, 'rb') as f:
        data = f.read()
    end = data.index(b'ENDHDR\n') + len(b'ENDHDR\n')
    header = dict(line.split(' ', 1) for line in data[:end].decode().splitlines()[1:-1])
    width, height = int(header['WIDTH']), int(header['HEIGHT'])
    return width, height, data[end + 3::4][:width * height]


def text_shown(frame, sprite, box, ink):
    """Where in the landscape shot's box (left, top, width, height) the text
    of a --text-sprites sprite (read_text_sprite) is drawn in the colour
    `ink`: at whole pixels, every texel of the sprite at least 3/4 opaque
    nearer to the ink than to the box's background colour (its median) and
    every one under 1/10 nearer to the background; (left, top) of the first
    such place, or None. A text drawn anywhere else in the box, or another
    text, does not match."""
    _, _, pixel = landscape(frame)
    left, top, width, height = box
    sprite_w, sprite_h, alpha = sprite
    colours = sorted(tuple(pixel(x, y)) for x in range(left, left + width) for y in range(top, top + height))
    background = colours[len(colours) // 2]
    distance = lambda a, b: sum((p - q) ** 2 for p, q in zip(a, b))
    inked = {}

    def is_ink(x, y):
        if (x, y) not in inked:
            colour = pixel(x, y)
            inked[x, y] = distance(colour, ink) < distance(colour, background)
        return inked[x, y]

    texels = [(u, v, alpha[v * sprite_w + u]) for v in range(sprite_h) for u in range(sprite_w)]
    solid = [(u, v) for u, v, a in texels if a >= 192]
    clear = [(u, v) for u, v, a in texels if a < 26]
    for y in range(top, top + height - sprite_h + 1):
        for x in range(left, left + width - sprite_w + 1):
            if all(is_ink(x + u, y + v) for u, v in solid) and not any(is_ink(x + u, y + v) for u, v in clear):
                return x, y
    return None


def label_failures(game, content, work, golden, checks):
    """The failures of label checks, each (shot path, translation key, the
    label's box (left, top, width, height), its text colour, what it is):
    the key's text, rendered by the driver (--text-sprites: font 0, centred
    in the box, no effect) in the running game's language, must be drawn in
    the shot within 2 pixels of the box (text_shown). `golden` reads the
    shots (frame-golden-test.py's read_ppm)."""
    requests = ['%s 0 %dx%d center none key:%s' % (os.path.join(work, 'label-%d.pam' % i), box[2], box[3], key)
                for i, (_, key, box, _, _) in enumerate(checks)]
    made, output = text_sprites(game, content, work, requests)
    if not made:
        return ['the driver rendered no label sprites: ' + output]
    failures = []
    for i, (shot, key, box, ink, what) in enumerate(checks):
        if not os.path.exists(shot):
            failures.append('%s: no shot %s' % (what, os.path.basename(shot)))
            continue
        sprite = read_text_sprite(os.path.join(work, 'label-%d.pam' % i))
        left, top, width, height = box
        area = (left - 2, top - 2, width + 4, height + 4)
        if text_shown(golden.read_ppm(shot), sprite, area, ink) is None:
            failures.append('%s does not show the text of %s' % (what, key))
    return failures


def replayed_lines(log):
    """The lines of a run's log that a replay of its script must give again:
    all but the driver's own ("vdl-game:") and the news module's, which its
    network thread writes at its own pace."""
    return [line for line in log.splitlines() if not line.startswith(('vdl-game:', 'MTX:'))]


def replay_failures(headless_log, window_log, names=('headless', 'window')):
    """A failure text when the second run's log (the window run's) differs
    from the first's (the headless run's) in its replayed lines, naming the
    first line that differs; `names` names the two runs."""
    want, got = replayed_lines(headless_log), replayed_lines(window_log)
    if want == got:
        return []
    at = next((i for i, (a, b) in enumerate(zip(want, got)) if a != b), min(len(want), len(got)))
    width = max(len(name) for name in names) + 1
    return ['the %s run\'s log differs from the %s run\'s at its line %d of %d (%s %d):\n'
            '  %-*s %s\n  %-*s %s' % (names[1], names[0], at + 1, len(got), names[0], len(want),
                                      width, names[1] + ':', got[at] if at < len(got) else '(end)',
                                      width, names[0] + ':', want[at] if at < len(want) else '(end)')]


def script_with_shot(script, work, name):
    """Copies the input script into `work` with its shot `name` written to
    work/name; (the copy's path, the shot's path)."""
    copy, shots = script_with_shots(script, work, [name])
    return copy, shots[name]


def script_with_shots(script, work, names):
    """Copies the input script into `work` with each of its shots `names`
    written to work/name; (the copy's path, {name: the shot's path})."""
    shots = {name: os.path.join(work, name) for name in names}
    copy = os.path.join(work, 'script.txt')
    with open(script) as f:
        text = f.read()
    for name, shot in shots.items():
        text = text.replace(' shot ' + name, ' shot ' + shot)
    with open(copy, 'w') as out:
        out.write(text)
    return copy, shots


def landscape(frame):
    """A shot (width, height, RGB bytes) as the device is held: (width,
    height, pixel) of the landscape picture, pixel(x, y) its RGB bytes. A
    portrait target holds the picture turned a quarter: landscape (x, y) is
    its column width - 1 - y, row x."""
    width, height, pixels = frame
    if width >= height:
        return width, height, lambda x, y: pixels[3 * (y * width + x):3 * (y * width + x) + 3]
    return height, width, lambda x, y: pixels[3 * (x * width + width - 1 - y):3 * (x * width + width - 1 - y) + 3]


def drawn_pixels(frame, box, backdrop, tolerance=8):
    """The pixels of the landscape shot's box (left, top, width, height)
    that differ from the backdrop colour by more than `tolerance` in a
    channel."""
    _, _, pixel = landscape(frame)
    left, top, width, height = box
    return sum(any(abs(a - b) > tolerance for a, b in zip(pixel(x, y), backdrop))
               for x in range(left, left + width) for y in range(top, top + height))


def picture_texels(picture, interior=True):
    """The texels picture_failures compares of the HUD picture `picture`
    (the content generator's canvas: w, h and rgba()): (x, y, r, g, b) of its
    opaque interior (alpha 255 with its eight neighbours equal; without
    `interior`, every opaque texel off its border), kept with the picture."""
    kept = picture.__dict__.setdefault('_texels', {})
    if interior not in kept:
        rgba = picture.rgba()
        texel = lambda x, y: rgba[4 * (y * picture.w + x):4 * (y * picture.w + x) + 4]
        found = []
        for y in range(1, picture.h - 1):
            for x in range(1, picture.w - 1):
                t = texel(x, y)
                if t[3] != 255 or (interior and any(texel(x + dx, y + dy) != t for dy in (-1, 0, 1)
                                                    for dx in (-1, 0, 1))):
                    continue
                found.append((x, y, t[0], t[1], t[2]))
        kept[interior] = found
    return kept[interior]


def picture_failures(frame, picture, left, top, tolerance, what, least=20, interior=True):
    """A failure text when the HUD picture `picture` (the content
    generator's canvas: w, h and rgba()) is not drawn unscaled with its top
    left at (left, top) of the landscape shot: every texel of
    picture_texels within `tolerance` per channel, at least `least` of them;
    (failures, texels compared)."""
    width, height, pixel = landscape(frame)
    compared = bad = 0
    for x, y, r, g, b in picture_texels(picture, interior):
        if not (0 <= left + x < width and 0 <= top + y < height):
            bad += 1
            continue
        compared += 1
        shown = pixel(left + x, top + y)
        bad += max(abs(shown[0] - r), abs(shown[1] - g), abs(shown[2] - b)) > tolerance
    if compared < least or bad:
        return ['%s is not drawn at (%d, %d): %d of %d texels of its picture differ by more than %d' %
                (what, left, top, bad, compared, tolerance)], compared
    return [], compared


def layout_frames(path):
    """A run's --layout-log as hud_layout.py reads it: [(frame, state,
    [(source, name, kind, (left, top, right, bottom))])]."""
    return load_module('hud_layout', 'hud_layout.py').read(path)


def element_box(path, name, state='ingame'):
    """The box the run's layout log gives the HUD's element `name` most
    often in the state (an element that stands still: its place), or None."""
    counts = {}
    for _, frame_state, boxes in layout_frames(path):
        for source, element, _, box in boxes:
            if source == 'hud' and element == name and frame_state == state:
                counts[box] = counts.get(box, 0) + 1
    return max(counts, key=counts.get) if counts else None


def picture_failures_in(frame, picture, box, tolerance, what, least=20):
    """picture_failures for the picture drawn unscaled anywhere with its top
    left in the box (left, top, right, bottom) of the landscape shot: []
    at the first place that matches, else the failure of the box's corner."""
    left, top, right, bottom = box
    first = None
    for y in range(top, max(top, bottom - picture.h) + 1):
        for x in range(left, max(left, right - picture.w) + 1):
            failures, _ = picture_failures(frame, picture, x, y, tolerance, what, least)
            if not failures:
                return []
            first = first or failures
    return ['%s (searched in %s)' % (first[0], box)] if first else ['%s: no place in %s' % (what, box)]


def picture_shown(frame, picture, left, top, tolerance, least=20, interior=True):
    """Whether picture_failures would find no failure, stopping at the first
    texel that differs: for a search over many places."""
    width, height, pixel = landscape(frame)
    texels = picture_texels(picture, interior)
    if len(texels) < least:
        return False
    for x, y, r, g, b in texels:
        if not (0 <= left + x < width and 0 <= top + y < height):
            return False
        shown = pixel(left + x, top + y)
        if abs(shown[0] - r) > tolerance or abs(shown[1] - g) > tolerance or abs(shown[2] - b) > tolerance:
            return False
    return True


def logged_states(log):
    """The state names the log reports, lower case, in order."""
    return [s.lower() for s in re.findall(r'frame \d+: state (\S+)', log)]


def retry_failures(log):
    """A failure when the logged states do not pass GameOver and then
    Restarting and InGame (a level lost and retried); [] when they do."""
    names = logged_states(log)
    over = names.index('gameover') if 'gameover' in names else -1
    if over < 0 or names[over + 1:over + 3] != ['restarting', 'ingame']:
        return ['the states were %s, expected GameOver, then Restarting and InGame' % names]
    return []


# States a run can pass within one frame when the service answers at once:
# the driver logs the state each frame ends in, so the log may skip them.
# They are the online screens' waiting pop-ups, each left on one answer of
# the service, which a loaded machine may read in the frame that sent the
# request.
PASSING_STATES = ('onlineloggingin', 'onlinereminder', 'onlinecreatingaccount', 'onlinecreatingpersona',
                  'onlinefriendsearching', 'onlinefriendadding', 'onlinefriendremoving', 'onlinehistoryadding',
                  'onlinecreating', 'onlinejoining', 'onlineleaderboardloading')


def without_repeats(states):
    """The states with each run of one state kept once."""
    return [s for i, s in enumerate(states) if i == 0 or states[i - 1] != s]


def states_begin_with(logged, expected, whole=False, passing=PASSING_STATES):
    """Whether the logged states begin with `expected` (are `expected`, with
    `whole`), a state of `passing` left out of the log allowed, and one that
    was logged among them expected. A state left for a passing one and
    entered again within one frame is logged once, so that the states around
    a passing one compare without their repeats."""
    settled = without_repeats([s for s in logged if s not in passing])
    wanted = without_repeats([s for s in expected if s not in passing])
    if (settled if whole else settled[:len(wanted)]) != wanted:
        return False
    # The part of the log that the expected states cover.
    covered, seen, last = len(logged), 0, None
    for at, state in enumerate(logged):
        if whole or seen == len(wanted):
            break
        if state not in passing and state != last:
            seen, last = seen + 1, state
        covered = at + 1
    return all(s in expected for s in logged[:covered] if s in passing)


def decompile_settings(rescc, work):
    """Decompiles work/settings.dat with vdl-rescc into work/settings.txt;
    (its text, '' when vdl-rescc failed; vdl-rescc's output)."""
    settings = os.path.join(work, 'settings.txt')
    decompiled = subprocess.run([rescc, 'decompile', os.path.join(work, 'settings.dat'), settings],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    text = open(settings, errors='replace').read() if decompiled.returncode == 0 else ''
    return text, decompiled.stdout.decode(errors='replace')


def ipad_bundle(work):
    """Gives the run in `work` the `iPad` bundle key (the tablet's screen)."""
    with open(os.path.join(work, 'vdl_settings.txt'), 'w') as f:
        f.write('[bundle]\niPad = 1\n')


def menu_settings(game, content, rescc, work, device=None):
    """The text of the settings a first run to the main menu saves in
    `work` (on the tablet with the `iPad` key), decompiled: a fresh
    campaign's settings to change before a run."""
    os.makedirs(work, exist_ok=True)
    if device == 'tablet':
        ipad_bundle(work)
    script = os.path.join(work, 'to_menu.txt')
    with open(script, 'w') as f:
        f.write('100 key down OK\n120 key up OK\n300 wait state MainMenu 120\n')
    play(game, content, script, work, 60, device=device)
    return decompile_settings(rescc, work)[0] if os.path.exists(os.path.join(work, 'settings.dat')) else ''


def with_option(settings, key, value):
    """The settings' text with the option `key` set to `value` among the
    other options (beside "difficulty", which every saved file holds)."""
    if re.search(r'\.%s [-0-9.]+\n' % re.escape(key), settings):
        return re.sub(r'\.%s [-0-9.]+\n' % re.escape(key), '.%s %r\n' % (key, float(value)), settings, count=1)
    return re.sub(r'( *)(\.difficulty [-0-9.]+\n)', lambda m: m.group(0) + '%s.%s %r\n' % (m.group(1), key, float(value)),
                  settings, count=1)


def compile_settings(rescc, text, work):
    """Writes `text` as work/settings.dat with vdl-rescc; whether it could.
    The text is written as UTF-8; a surrogate escape (U+DC80 to U+DCFF)
    stands for the one byte that is no UTF-8 (0xFF for U+DCFF)."""
    source = os.path.join(work, 'settings.txt')
    with open(source, 'w', encoding='utf-8', errors='surrogateescape') as f:
        f.write(text)
    done = subprocess.run([rescc, 'compile', source, os.path.join(work, 'settings.dat')],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return done.returncode == 0


def tap(at, point, touch_id):
    """A script's touch down at `at` ms on `point` and its touch up 50 ms later."""
    return ['%d touch down %d %d %d' % ((at,) + tuple(point) + (touch_id,)),
            '%d touch up %d %d %d' % ((at + 50,) + tuple(point) + (touch_id,))]


# The briefing's Start (content/iphone/gui/ui/briefing.txt), which the
# Levels screen's "play" shows before the level loads.
BRIEFING_START = (240, 230)


def briefing_started(at, touch_id):
    """A script's lines from `at` ms: the level's briefing waited for and its
    Start tapped, then the wait for the level's loading."""
    return ['%d wait state LevelBriefing 60' % at] + tap(at + 20, BRIEFING_START, touch_id) + \
        ['%d wait state LevelLoading 60' % (at + 100)]


def script_end(text):
    """The time of a script's last line (its text)."""
    return max(int(line.split()[0]) for line in text.splitlines() if line.strip() and not line.startswith('#'))


def script_from(text, start, at):
    """The lines of a script (its text) from its first line at `start` ms on,
    each moved so that `start` falls at `at`: a script spliced after another
    part's lines. Comments and blank lines are left out."""
    lines = []
    for line in text.splitlines():
        if not line.strip() or line.startswith('#'):
            continue
        time, rest = line.split(None, 1)
        if int(time) >= start:
            lines.append('%d %s' % (int(time) - start + at, rest))
    return lines


def script_with_shots_at(script, work, shots):
    """Copies the input script into work/script.txt with a shot line put in
    at each time of `shots` ({ms: name}), written to work/name (the same
    time as a line already there goes after it); (the copy's path,
    {name: the shot's path})."""
    with open(script) as f:
        lines = [line for line in f.read().splitlines() if line.strip() and not line.startswith('#')]
    paths = {name: os.path.join(work, name) for name in shots.values()}
    for at, name in sorted(shots.items()):
        index = next((i for i, line in enumerate(lines) if int(line.split()[0]) > at), len(lines))
        lines.insert(index, '%d shot %s' % (at, paths[name]))
    copy = os.path.join(work, 'script.txt')
    with open(copy, 'w') as out:
        out.write('\n'.join(lines) + '\n')
    return copy, paths


def campaign_at(game, content, rescc, work, level):
    """Prepares work as a campaign's write folder whose progress stands at
    the campaign's level `level` (an index): played up to it, and it the
    chosen one, as the Levels screen shows it; whether it could."""
    settings = menu_settings(game, content, rescc, os.path.join(work, 'menu'))
    if not settings:
        return False
    settings = with_option(with_option(settings, 'max_level_played', level), 'current_level', level)
    return compile_settings(rescc, settings, work)


def option_block(text):
    """The `.option` block of decompiled settings, where the options live
    (other blocks reuse some of their names, e.g. the translator's
    "language"), or the whole text without one."""
    start = re.search(r'^(\s*)\.option\s*\n\1\{\n', text, re.M)
    if not start:
        return text
    end = re.search(r'^%s\}' % start.group(1), text[start.end():], re.M)
    return text[start.end():start.end() + end.start()] if end else text[start.end():]


def settings_failures(rescc, work, expected, decompiled=None):
    """A failure text for each key of `expected` whose value settings.dat
    does not hold, as decompile_settings gave it (`decompiled`) or decompiled
    here."""
    text, output = decompiled if decompiled is not None else decompile_settings(rescc, work)
    options = option_block(text)
    failures = []
    for key, value in expected.items():
        found = re.search(r'\.%s (-?[0-9.]+)\s' % key, options)
        if not found or float(found.group(1)) != value:
            failures.append('settings.dat does not hold "%s" %g: %s%s' %
                            (key, value, output, text))
    return failures


def publish_in_folder(folder, name, port, service_type, domain='local'):
    """Publishes a service in a --zeroconf-folder discovery folder, as the
    folder backend writes it: one file, owned by this process (the backend
    passes over files of processes that are gone)."""
    def lower_hex(text):
        return text.lower().encode().hex()
    path = os.path.join(folder, '%s.%s.%s.svc' % (lower_hex(service_type), lower_hex(domain), lower_hex(name)))
    with open(path + '.tmp', 'w') as out:
        out.write('name=%s\ntype=%s\ndomain=%s\nport=%d\nprocess=%d\n' %
                  (name, service_type, domain, port, os.getpid()))
    os.replace(path + '.tmp', path)


def repacked_content(pak, stage, work, files):
    """A package folder in `work` packed whole by vdl-pak from a copy of the
    content stage in which each path of `files` (relative to the stage) holds
    the given bytes, or, for a text that names another stage path with '@',
    that file's bytes."""
    copy = os.path.join(work, 'stage')
    shutil.copytree(stage, copy)
    for path, data in files.items():
        if isinstance(data, str) and data.startswith('@'):
            shutil.copyfile(os.path.join(copy, data[1:]), os.path.join(copy, path))
        else:
            with open(os.path.join(copy, path), 'wb') as f:
                f.write(data)
    content = os.path.join(work, 'content')
    os.makedirs(content)
    subprocess.run([pak, 'create', os.path.join(content, 'core.pakh'), copy], check=True, timeout=300,
                   stdout=subprocess.DEVNULL)
    return content


def report(failures, log):
    """Prints the log and each failure when there are failures; the exit code."""
    if failures:
        print(log)
    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


def report_runs(runs, *arguments):
    """Calls each (name, run) of `runs` with `arguments`, each giving
    (failures, log); the report of every failure named by its run, with the
    logs of the runs that failed; the exit code."""
    failures, logs = [], []
    for name, run in runs:
        found, log = run(*arguments)
        failures += ['%s: %s' % (name, failure) for failure in found]
        if found:
            logs.append(log)
    return report(failures, '\n'.join(logs))


def after_first_lobby(states):
    """The logged GUI states after the first online lobby ([] without one)."""
    return states[states.index('onlinelobby') + 1:] if 'onlinelobby' in states else []


def free_port():
    """A UDP port on 127.0.0.1 that was free a moment ago, for a game to bind
    itself (its game port: the game names it to the service before binding
    it, so it cannot take port 0 and report what it got). Never a port that
    must refuse connections: see refused_port."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


@contextlib.contextmanager
def refused_port():
    """A TCP port on 127.0.0.1 where connections are refused while the
    context lasts: held bound without listening, so that no server started
    meanwhile (a fake service's among them) can take it, as one could the
    port of a probe socket already closed."""
    with socket.socket() as held:
        held.bind(('127.0.0.1', 0))
        yield held.getsockname()[1]


# Stress knobs for soak runs of the online driver tests (scripts/soak.sh),
# unset in the suite: VDL_STRESS_SERVICE_LATE_MS holds every answer of the
# fake service that many milliseconds longer (its --late), and
# VDL_STRESS_PAUSE_MS stops one of the running games (in turn) for that many
# milliseconds after each request the service logs, a device that stalls
# right after it asked.
def stress_milliseconds(name):
    value = os.environ.get(name, '')
    return int(value) if value.isdigit() else 0


def start_fake_server(server, work, accounts_text, wait_seconds=120, options=()):
    """Starts vexor-fakeserver on the accounts text with the further command
    line `options` (its output in work/server.txt); (the process, its port)
    once it wrote its port file."""
    accounts = os.path.join(work, 'accounts.txt')
    with open(accounts, 'w') as out:
        out.write(accounts_text)
    port_file = os.path.join(work, 'port.txt')
    output = open(os.path.join(work, 'server.txt'), 'w')
    late = stress_milliseconds('VDL_STRESS_SERVICE_LATE_MS')
    process = subprocess.Popen([server, '--accounts', accounts, '--port-file', port_file, '--seconds', '1200'] +
                               (['--late', str(late)] if late else []) + list(options),
                               stdout=output, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + wait_seconds
    while not os.path.exists(port_file):
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            raise RuntimeError('the fake server gave no port')
        time.sleep(0.05)
    with open(port_file) as f:
        return process, int(f.read().strip())


class HttpServer:
    """An HTTP server on 127.0.0.1 that answers GET and POST requests from a
    thread of its own by their path without the query: `routes` maps a path
    to (content type, body bytes), or to a function of the request's body
    that gives (status, content type, body bytes); others get 404; a context
    manager. `address` is HOST:PORT, `asked` the paths asked for (with their
    queries), in order, and `posted` the (path, body) of each request that
    sent a body."""

    def __init__(self, routes):
        import http.server
        asked = self.asked = []
        posted = self.posted = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self):
                asked.append(self.path)
                length = int(self.headers.get('Content-Length') or 0)
                sent = self.rfile.read(length) if length else b''
                if sent:
                    posted.append((self.path, sent))
                route = routes.get(self.path.split('?', 1)[0])
                if route is None:
                    status, kind, body = 404, 'text/plain', b''
                elif callable(route):
                    status, kind, body = route(sent)
                else:
                    status, (kind, body) = 200, route
                self.send_response(status)
                self.send_header('Content-Type', kind)
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_GET = do_POST = answer

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.address = '127.0.0.1:%d' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exception):
        self.server.shutdown()
        self.server.server_close()


def text_server(path, text):
    """An HttpServer that serves `text` as plain text at `path` alone, as
    the online service's terms of service are fetched."""
    return HttpServer({path: ('text/plain', text.encode())})


class RequestPauses:
    """With VDL_STRESS_PAUSE_MS set, a thread that stops one of `runs()` (the
    Run objects playing now, in turn) for that many milliseconds after each
    request work/server.txt logs; nothing otherwise. A run held by
    Run.stall is left alone. A context manager."""

    def __init__(self, work, runs):
        self.milliseconds = stress_milliseconds('VDL_STRESS_PAUSE_MS')
        self.path = os.path.join(work, 'server.txt')
        self.runs = runs
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True) if self.milliseconds else None

    def __enter__(self):
        if self.thread is not None:
            self.thread.start()
        return self

    def __exit__(self, *exception):
        self.done.set()
        if self.thread is not None:
            self.thread.join()

    def watch(self):
        seen = 0
        turn = 0
        while not self.done.is_set():
            with open(self.path, errors='replace') as f:
                requests = f.read().count('request: ')
            if requests <= seen:
                self.done.wait(0.01)
                continue
            seen += 1
            try:
                playing = [run for run in self.runs() if run.running() and not run.held]
            except RuntimeError:  # a run was added while the list was taken
                playing = []
            if playing:
                run = playing[turn % len(playing)]
                turn += 1
                run.process.send_signal(signal.SIGSTOP)
                self.done.wait(self.milliseconds / 1000.0)
                if not run.held:
                    run.process.send_signal(signal.SIGCONT)


def stop_fake_server(process, wait_seconds=120):
    process.terminate()
    try:
        process.wait(timeout=wait_seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def online_settings(port, bundle=''):
    """vdl_settings.txt text that names the fake service on `port`, with the
    further bundle lines `bundle`."""
    return ('[bundle]\nVexorServiceName = ashenpact2-iphone\nVexorSkuId = ashenpact2-sku\n'
            'VexorRedirector = 127.0.0.1:%d\nVexorLoopbackPlain = 1\n%s[defaults]\nVexorGamePort = %d\n'
            % (port, bundle, free_port()))


# The account the online driver runs sign in with: e-mail, password, persona.
ONLINE_ACCOUNT = ('player@example.test', 'correct horse battery', 'Vandrel')


def online_script(source, work, password, ending=None, name='script.txt', after=None):
    """Copies the online fixture `source` into work/name with the password
    typed where it says "text PASSWORD" and, given `ending`, its last line
    (the quit) replaced by it, or, given `after` as well, every line after
    the first that holds `after`; its shots (the ending's too) written into
    `work`; the copy's path."""
    with open(source) as f:
        text = f.read().replace('text PASSWORD', 'text ' + password)
    if ending is not None and after is not None:
        kept = text.index('\n', text.index(after)) + 1
        text = text[:kept] + ending
    elif ending is not None:
        text = re.sub(r'^\d+ quit\n\Z', ending, text, flags=re.M)
    # Shots, the ending's among them, go into the write folder.
    text = re.sub(r'^(\d+ shot )([^/\s]+)$', lambda m: m.group(1) + os.path.join(work, m.group(2)), text,
                  flags=re.M)
    path = os.path.join(work, name)
    with open(path, 'w') as out:
        out.write(text)
    return path


def play_online(game, server, content, work, accounts_text, make_script, frames, wait_seconds=120,
                server_options=(), bundle='', kill_server_after=None):
    """vdl-game against vexor-fakeserver serving `accounts_text` (with the
    further command line `server_options`), in the write folder `work`
    whose settings name the service (and hold the bundle lines `bundle`);
    `make_script` gives the input script's path. With `kill_server_after`,
    the service is killed with SIGKILL once the run's log holds that text
    (every wait bounded). (exit code, output, log, what the service
    logged)."""
    process, port = start_fake_server(server, work, accounts_text, wait_seconds, server_options)
    try:
        with open(os.path.join(work, 'vdl_settings.txt'), 'w') as out:
            out.write(online_settings(port, bundle))
        pausing = stress_milliseconds('VDL_STRESS_PAUSE_MS') > 0
        if kill_server_after is None and not pausing:
            code, output, log = play(game, content, make_script(), work, frames)
        else:
            run = Run(game, content, make_script(), work, frames)
            try:
                with RequestPauses(work, lambda: [run]):
                    if kill_server_after is not None and run.wait_logged(kill_server_after, run.running,
                                                                         wait_seconds * 4):
                        process.kill()
                    code, output, log = run.finish()
            finally:
                run.kill()
                run.finish()
    finally:
        stop_fake_server(process, wait_seconds)
    with open(os.path.join(work, 'server.txt')) as f:
        return code, output, log, f.read()


def play_online_shots(game, server, content, work, accounts_text, source, password, names, frames,
                      wait_seconds=120, server_options=(), kill_server_after=None, ending=None, after=None):
    """play_online of the online fixture `source` (online_script with
    `password`, `ending` and `after`) that writes the shots `names` into `work`. (failures, the
    pixels of each shot written by name, log, what the service logged,
    output); a failure for an exit code other than 0 and for each shot that
    is missing or of one colour."""
    golden = load_module('frame_golden', 'frame-golden-test.py')
    script, shots = script_with_shots(online_script(source, work, password, ending, name='online.txt', after=after),
                                      work, names)
    code, output, log, served = play_online(game, server, content, work, accounts_text, lambda: script, frames,
                                            wait_seconds, server_options, kill_server_after=kill_server_after)
    failures = [] if code == 0 else ['vdl-game exited with %d: %s' % (code, output)]
    pictures = {}
    for name in names:
        if not os.path.exists(shots[name]):
            failures.append('no %s shot was written' % name)
            continue
        pictures[name] = golden.read_ppm(shots[name])[2]
        if len({bytes(pictures[name][i:i + 3]) for i in range(0, len(pictures[name]), 3)}) < 2:
            failures.append('the %s shot is one flat colour' % name)
    return failures, pictures, log, served, output


def online_write_folder(work, name, port, bundle=''):
    """work/name made as a driver's write folder whose settings name the
    fake service on `port` (with the further bundle lines `bundle`); its
    path."""
    folder = os.path.join(work, name)
    os.mkdir(folder)
    with open(os.path.join(folder, 'vdl_settings.txt'), 'w') as out:
        out.write(online_settings(port, bundle))
    return folder


# The second account of the two-driver online runs.
ONLINE_GUEST = ('guest@example.test', 'staple battery horse', 'Oska')
# The third account, of a third driver's online runs.
ONLINE_THIRD = ('third@example.test', 'battery staple correct', 'Brisk')

# The quick-joined match's fixtures, (host, joiner), and what the service
# logs for each search (matchmaking, component 4, command 13).
ONLINE_QUICK_SCRIPTS = tuple(os.path.join(FIXTURES, name)
                             for name in ('online_quick_host.txt', 'online_quick_join.txt'))
ONLINE_SEARCH = 'request: component 4 command 13'


def play_online_pair(game, content, server, sources, host_ending, served_first, frames, wait_seconds=120,
                     guest_ending=None, after=None, kill=None, inspect=None, stall=None, third=None, bundle='',
                     options=()):
    """Two vdl-game runs against one vexor-fakeserver serving ONLINE_ACCOUNT
    and ONLINE_GUEST, each in its own write folder naming the service: the
    host plays the online fixture sources[0] (its quit replaced by
    `host_ending` when given) while, once the service logged `served_first`,
    the guest plays sources[1] (its quit replaced by `guest_ending`); with
    `after`, an ending replaces its script's lines after the first that
    holds `after` (online_script; a pair: the host's and the guest's). `kill` = (victim, text): once the other
    run's log holds `text`, the victim ('host' or 'guest') is killed with
    SIGKILL; the victim 'server', the service, once both runs' logs hold
    it; `stall` = (victim, text, seconds): as `kill`, but the victim is
    stopped while the other run plays that many seconds of its frame clock,
    and then goes on (Run.stall; a run missing the stall's end is reported
    as exit code 3 with its output); `third` =
    (source, ending, after, (watched, text)): the service serves
    ONLINE_THIRD too, and once the run `watched` ('host' or 'guest') logged
    `text`, a third run plays the online fixture `source` (online_script
    with `ending` and `after`) in a write folder of its own; every wait
    bounded. ({'host': run, 'guest': run, 'third': run}, what the service
    logged); a run is (exit code, output, log), and the guest's is missing
    when the host never got the service to log `served_first` (the third's
    when it never started).
    With `inspect`, a third value: the failures inspect(name, write folder)
    gives for each finished run, read before the folders go. Every write
    folder's settings hold the further bundle lines `bundle`, and every run
    gets the further command line `options` (`--pace`, for a run that
    stops one device for seconds of the other's frame clock: the engine
    link's keep-alive counts frame clock, which unpaced runs far ahead of
    the real time the stopped device gets back in)."""
    runs = {}
    inspected = []
    with tempfile.TemporaryDirectory() as work:
        names = ('host', 'guest') + (('third',) if third is not None else ())
        logins = (ONLINE_ACCOUNT, ONLINE_GUEST, ONLINE_THIRD)[:len(names)]
        accounts = ''.join('%s | %s | %s\n' % account for account in logins)
        process, port = start_fake_server(server, work, accounts, wait_seconds)
        started = {}
        stalled = None
        host_after, guest_after = after if isinstance(after, tuple) else (after, after)
        pauses = RequestPauses(work, lambda: list(started.values())).__enter__()
        try:
            folders = {name: online_write_folder(work, name, port, bundle) for name in names}
            host_script = online_script(sources[0], folders['host'], ONLINE_ACCOUNT[1], host_ending,
                                        after=host_after)
            started['host'] = Run(game, content, host_script, folders['host'], frames, options=options)
            if served_first in wait_served(work, served_first, started['host'].running, wait_seconds * 4):
                guest_script = online_script(sources[1], folders['guest'], ONLINE_GUEST[1], guest_ending,
                                             after=guest_after)
                started['guest'] = Run(game, content, guest_script, folders['guest'], frames, options=options)
                if third is not None:
                    source, ending, third_after, (watched, text) = third
                    if started[watched].wait_logged(text, started[watched].running, wait_seconds * 4):
                        third_script = online_script(source, folders['third'], ONLINE_THIRD[1], ending,
                                                     after=third_after)
                        started['third'] = Run(game, content, third_script, folders['third'], frames, options=options)
                if kill is not None and kill[0] == 'server':
                    # Both runs must have got there: the host's log first,
                    # then the guest's.
                    if all(started[name].wait_logged(kill[1], started[name].running, wait_seconds * 4)
                           for name in ('host', 'guest')):
                        process.kill()
                elif kill is not None:
                    victim, text = kill
                    watched = started['guest' if victim == 'host' else 'host']
                    if watched.wait_logged(text, started[victim].running, wait_seconds * 4):
                        started[victim].kill()
                if stall is not None:
                    victim, text, seconds = stall
                    watched = started['guest' if victim == 'host' else 'host']
                    if watched.wait_logged(text, started[victim].running, wait_seconds * 4) and \
                            not started[victim].stall(watched, seconds, wait_seconds):
                        stalled = 'the %s never played %s s while the %s was stopped' % (
                            'guest' if victim == 'host' else 'host', seconds, victim)
            for name in ('third', 'guest', 'host'):
                if name in started:
                    runs[name] = started[name].finish()
            if stalled is not None:
                runs[stall[0]] = (3, stalled, runs[stall[0]][2])
            if inspect is not None:
                for name in sorted(runs):
                    inspected += inspect(name, folders[name])
        finally:
            pauses.__exit__()
            for run in started.values():
                run.kill()
                run.finish()
            stop_fake_server(process, wait_seconds)
        with open(os.path.join(work, 'server.txt')) as f:
            served = f.read()
        return (runs, served, inspected) if inspect is not None else (runs, served)


def wait_served(work, text, keep_waiting, wait_seconds):
    """What the fake server logged (work/server.txt) once it holds `text`,
    `keep_waiting()` turns false or `wait_seconds` pass."""
    deadline = time.monotonic() + wait_seconds
    while True:
        with open(os.path.join(work, 'server.txt')) as f:
            served = f.read()
        if text in served or not keep_waiting() or time.monotonic() > deadline:
            return served
        time.sleep(0.1)


def online_run_failures(runs, accounts, killed=()):
    """Failures for each named run (exit code, output, log) that did not
    exit with 0 (the runs named in `killed`: that SIGKILL did not end) or
    whose log or output holds an account's password."""
    failures = []
    for name, (code, output, log) in sorted(runs.items()):
        if name in killed and code != -signal.SIGKILL:
            failures.append('the %s\'s vdl-game was not killed: it exited with %d: %s' % (name, code, output))
        elif name not in killed and code != 0:
            failures.append('the %s\'s vdl-game exited with %d: %s' % (name, code, output))
        for label, text in (('log', log), ('output', output)):
            for _, password, _ in accounts:
                if password in text:
                    failures.append('a password reached the %s\'s %s' % (name, label))
    return failures


def password_failures(passwords, log, output):
    """A failure for each of `passwords` that reached the log or the output."""
    return ['a password reached the %s' % name for password in passwords
            for name, where in (('log', log), ('output', output)) if password in where]


def online_flow_failures(log, states, actions, who='the run', passing=PASSING_STATES):
    """Failures unless the log's GUI states begin with `states` (a state of
    `passing` left out of the log allowed) and the community module's
    actions ("Community: NAME") hold `actions` in order."""
    failures = []
    if not states_begin_with(logged_states(log), states, passing=passing):
        failures.append('%s: states %s, expected %s first' % (who, logged_states(log), states))
    logged = re.findall(r'^Community: (\S+)', log, re.M)
    if [a for a in logged if a in actions] != actions:
        failures.append('%s: module actions %s, expected %s in order' % (who, logged, actions))
    return failures


def run(main, doc, arguments, optional=0):
    """Exits with main(*sys.argv[1:]) when the command line holds `arguments`
    arguments and up to `optional` more; prints `doc` and exits with 2
    otherwise."""
    import sys
    if not arguments + 1 <= len(sys.argv) <= arguments + optional + 1:
        print(doc)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
