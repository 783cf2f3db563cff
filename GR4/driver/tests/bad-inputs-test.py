#!/usr/bin/env python3
"""Bad inputs to the driver and the game, one case a row: what the user or an
attacker hands the driver (the --input script, vdl_settings.txt,
settings.dat, the edition's switch), and content packages that lack a file
the game needs (made by vdl-pak from the built package's staging folder with
the file removed or replaced). Each case gives its exit code and its message
on standard error or in the log, and never blocks: a FIFO, /dev/zero or a
file too large is refused before the first frame, every run is bounded.

- --input: a FIFO, /dev/zero, 1 MiB and a byte, a link to nothing: exit 2,
  "FILE: reason", no frame run; NUL, escape and binary bytes in a line are
  shown escaped, never raw; a line that fails while it plays exits 1, and
  so does a run that ends before a shot line; a played script's bad line
  is told by its own file and line (after a byte-order mark).
- vdl_settings.txt: a FIFO, a link to nothing, 64 KiB and a byte, a folder,
  a link to /dev/zero: exit 2.
- settings.dat: a FIFO, a link to /dev/zero or to nothing, damaged bytes,
  1 MiB and a byte: the run goes on from the defaults (exit 0), the log
  names the file and the reason, and the refused file is kept as
  settings.dat.bad (its bytes unchanged) beside the new settings.dat the end
  writes; a folder is named and left in place, and the end's save fails
  (exit 1).
- core.pakh of the write folder with file sharing on (the documents
  folder's package): a FIFO, a folder, a link to nothing or to /dev/zero, a
  header over 64 MiB: exit 1 naming the file and what it is, the log's
  file line naming it too; a valid one is mounted from there.
- Lite = yes without lite.pak: exit 1 naming lite.pakh, not core.pakh.
- a package without gui/game.states.bin: exit 1 naming the file, no frame.
- the arena without its collision or ground, or with a damaged mission
  script: the log's error names the file, the LevelError pop-up opens and
  its Quit (OK) goes back to the main menu, and so with an empty scene,
  effects table or floor mesh; without its cutscenes or objectives the log
  names the file and the level plays on.

Usage: bad-inputs-test.py GAME PAK CONTENT_DIR STAGE_DIR
"""
import os
import shutil
import stat
import subprocess
import tempfile

import driver_checks

# OK from the title, OK in the main menu, OK on the briefing: the arena loads.
ENTER_ARENA = ('100 key down OK\n120 key up OK\n300 key down OK\n320 key up OK\n'
               '500 key down OK\n520 key up OK\n')
# The LevelError pop-up after the loading, its Quit (OK), the main menu.
LEVEL_ERROR = ENTER_ARENA + ('1000 wait state LevelError 200\n1200 key down OK\n1220 key up OK\n'
                             '1300 wait state MainMenu 100\n1400 quit\n')
# The level plays on: the game state after the loading, then an end.
PLAYS_ON = ENTER_ARENA + '1000 wait state InGame 200\n1400 quit\n'


def run(game, content, work, arguments, timeout=120):
    """(exit code, standard output and error, vdl_log.txt) of a bounded run
    with `work` as the write folder."""
    command = [game, '--content', content, '--write', work, '--seed', '57'] + arguments
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, 'the run did not end within %d s' % timeout, driver_checks.written_log(work)
    return done.returncode, done.stdout.decode(errors='replace'), driver_checks.written_log(work)


def write(path, data):
    with open(path, 'wb') as out:
        out.write(data if isinstance(data, bytes) else data.encode())


def sparse(path, size):
    """A file of `size` bytes that takes no room: a hole."""
    with open(path, 'wb') as out:
        out.truncate(size)


def package_without(pak, stage, folder, removed=(), replaced=None):
    """A content package in `folder` made from the staging folder with the
    files `removed` left out and `replaced` ({path: bytes}) written anew;
    the folder, or None when vdl-pak failed."""
    copy = os.path.join(folder, 'stage')
    # Hard links: the staging folder is copied without its bytes.
    shutil.copytree(stage, copy, copy_function=os.link)
    for name in removed:
        os.unlink(os.path.join(copy, 'iphone', name))
    for name, data in (replaced or {}).items():
        os.unlink(os.path.join(copy, 'iphone', name))
        write(os.path.join(copy, 'iphone', name), data)
    out = os.path.join(folder, 'package')
    os.makedirs(out)
    made = subprocess.run([pak, 'create', os.path.join(out, 'core.pakh'), copy], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=300)
    shutil.rmtree(copy)
    return out if made.returncode == 0 else None


def main(game, pak, content, stage):
    failures = []

    def check(name, code, output, log, want_code, want_text, where='output', no_frames=False, absent=()):
        text = output if where == 'output' else log
        if code != want_code:
            failures.append('%s: exit %s, expected %d: %s' % (name, code, want_code, output[-600:]))
        if want_text not in text:
            failures.append('%s: the %s does not hold %r: %s' % (name, where, want_text, text[-900:]))
        if no_frames and 'ran ' in output:
            failures.append('%s: frames ran: %s' % (name, output[-300:]))
        for unwanted in absent:
            if unwanted in output or unwanted in log:
                failures.append('%s: %r is shown: %s' % (name, unwanted, output[-300:]))

    with tempfile.TemporaryDirectory() as root:
        def folder(name):
            path = os.path.join(root, name)
            os.makedirs(path)
            return path

        # --input files that are not regular, too large or gone.
        inputs = folder('inputs')
        fifo = os.path.join(inputs, 'fifo.txt')
        os.mkfifo(fifo)
        big = os.path.join(inputs, 'big.txt')
        write(big, '#' * (1024 * 1024) + '\n')
        dangling = os.path.join(inputs, 'dangling.txt')
        os.symlink(os.path.join(inputs, 'gone.txt'), dangling)
        for name, path, reason in [
            ('--input FIFO', fifo, fifo + ': is a FIFO, not a regular file'),
            ('--input /dev/zero', '/dev/zero', '/dev/zero: is a character device, not a regular file'),
            ('--input too large', big, big + ': is larger than 1 MiB'),
            ('--input link to nothing', dangling, dangling + ': is a link to ' + os.path.join(inputs, 'gone.txt') +
             ', which does not exist'),
        ]:
            code, output, log = run(game, content, folder('w-' + name.replace(' ', '_').replace('/', '')),
                                    ['--frames', '5', '--input', path])
            check(name, code, output, log, 2, reason, no_frames=True)

        # NUL, escape and binary bytes in a line: escaped in the message.
        binary = os.path.join(inputs, 'binary.txt')
        write(binary, b'0 key down \x00\x01\xff\n')
        code, output, log = run(game, content, folder('w-binary-key'), ['--frames', '5', '--input', binary])
        check('--input binary key', code, output, log, 2,
              binary + ": line 1: '\\0\\x01\\xff' is no key", no_frames=True)
        escape = os.path.join(inputs, 'escape.txt')
        write(escape, b'0 ke\x00y\x1b[31m down 1\n')
        code, output, log = run(game, content, folder('w-escape'), ['--frames', '5', '--input', escape])
        check('--input escape bytes', code, output, log, 2, "line 1: unknown event 'ke\\0y\\x1b[31m'",
              no_frames=True, absent=('\x1b', '\x00'))

        # A line that fails while it plays: exit 1.
        waits = os.path.join(inputs, 'wait.txt')
        write(waits, '10 wait 50 a line no log holds\n')
        code, output, log = run(game, content, folder('w-wait'), ['--frames', '30', '--input', waits])
        check('--input line failing at run time', code, output, log, 1,
              waits + ": line 1: no log line held 'a line no log holds' within 50 ms")

        # A run cut short before its shot: exit 1, not a success.
        cut = os.path.join(inputs, 'cut.txt')
        write(cut, '10 key down OK\n5000 shot ' + os.path.join(inputs, 'never.ppm') + '\n')
        code, output, log = run(game, content, folder('w-cut'), ['--frames', '30', '--input', cut])
        check('--input cut short before its shot', code, output, log, 1,
              cut + ': line 2: the run ended before this line played at 5000 ms: 1 check left unplayed (1 shot)',
              absent=(' played, ',))
        # A played script's bad line: told by its own file and line.
        played = os.path.join(inputs, 'played.txt')
        write(played, '# played\n\n100 key sideways OK\n')
        outer = os.path.join(inputs, 'outer.txt')
        write(outer, b'\xef\xbb\xbf# with a byte-order mark\n0 key down OK\n10 play played.txt\n')
        code, output, log = run(game, content, folder('w-played'), ['--frames', '5', '--input', outer])
        check('--input played line', code, output, log, 2,
              "%s: line 3 (played at %s: line 3): key phase 'sideways' is not down or up" % (played, outer),
              no_frames=True)

        # vdl_settings.txt that is not regular, gone or too large.
        for name, make, reason in [
            ('vdl_settings.txt FIFO', lambda p: os.mkfifo(p), 'vdl_settings.txt: is a FIFO, not a regular file'),
            ('vdl_settings.txt link to nothing', lambda p: os.symlink(p + '.gone', p),
             'vdl_settings.txt: is a link to '),
            ('vdl_settings.txt too large', lambda p: write(p, '#' * (64 * 1024) + '\n'),
             'vdl_settings.txt: is larger than 64 KiB'),
            ('vdl_settings.txt folder', lambda p: os.mkdir(p), 'vdl_settings.txt: is a folder, not a regular file'),
            ('vdl_settings.txt link to /dev/zero', lambda p: os.symlink('/dev/zero', p),
             'vdl_settings.txt: is a character device, not a regular file'),
        ]:
            work = folder('w-' + name.replace(' ', '_'))
            make(os.path.join(work, 'vdl_settings.txt'))
            code, output, log = run(game, content, work, ['--frames', '5'])
            check(name, code, output, log, 2, reason, no_frames=True)

        # settings.dat refused: kept as settings.dat.bad, the defaults saved.
        damaged = b'QNT1 not the settings'
        for name, make, reason in [
            ('settings.dat FIFO', lambda p: os.mkfifo(p), 'is a FIFO, not a regular file'),
            ('settings.dat link to /dev/zero', lambda p: os.symlink('/dev/zero', p),
             'is a character device, not a regular file'),
            ('settings.dat damaged', lambda p: write(p, damaged), 'is damaged: not a binary resource'),
            ('settings.dat link to nothing', lambda p: os.symlink(p + '.gone', p),
             'is a link to PATH.gone, which does not exist'),
            ('settings.dat too large', lambda p: write(p, b'\0' * (1024 * 1024 + 1)), 'is larger than 1 MiB'),
        ]:
            work = folder('w-' + name.replace(' ', '_').replace('/', ''))
            path = os.path.join(work, 'settings.dat')
            make(path)
            reason = reason.replace('PATH', path)
            before = os.lstat(path)
            code, output, log = run(game, content, work, ['--frames', '5'])
            check(name, code, output, log, 0,
                  'GR4: settings.dat refused: %s %s; kept as %s.bad' % (path, reason, path), where='log')
            kept = path + '.bad'
            if not os.path.lexists(kept) or stat.S_IFMT(os.lstat(kept).st_mode) != stat.S_IFMT(before.st_mode):
                failures.append('%s: the refused file is not kept as settings.dat.bad' % name)
            elif name == 'settings.dat damaged' and open(kept, 'rb').read() != damaged:
                failures.append('%s: settings.dat.bad does not hold the refused bytes' % name)
            if not os.path.isfile(path) or os.path.islink(path) or os.path.getsize(path) == 0:
                failures.append('%s: no new settings.dat was saved' % name)

        # The documents folder's package: core.pakh in the write folder, file
        # sharing on. Whatever stands at its name is refused at once.
        header = os.path.join(content, 'core.pakh')
        for name, make, reason in [
            ('core.pakh FIFO', lambda p: os.mkfifo(p), 'is a FIFO, not a regular file'),
            ('core.pakh folder', lambda p: os.mkdir(p), 'is a folder, not a regular file'),
            ('core.pakh link to nothing', lambda p: os.symlink(p + '.gone', p), 'is a link to PATH.gone, which does not exist'),
            ('core.pakh link to /dev/zero', lambda p: os.symlink('/dev/zero', p),
             'is a character device, not a regular file'),
            ('core.pakh over 64 MiB', lambda p: sparse(p, 64 * 1024 * 1024 + 1),
             'is larger than 64 MiB'),
            ('core.pakh valid', lambda p: shutil.copyfile(header, p), None),
        ]:
            work = folder('w-' + name.replace(' ', '_').replace('/', ''))
            write(os.path.join(work, 'vdl_settings.txt'), '[bundle]\nUIFileSharingEnabled = true\n')
            shutil.copyfile(os.path.join(content, 'core.pakd000'), os.path.join(work, 'core.pakd000'))
            path = os.path.join(work, 'core.pakh')
            make(path)
            reason = reason and reason.replace('PATH', path)
            code, output, log = run(game, content, work, ['--frames', '5'])
            if reason is None:
                check(name, code, output, log, 0, 'mounted %s ' % os.path.join(work, 'core.pak'), where='log')
                continue
            check(name, code, output, log, 1, 'the content package %s %s' % (path, reason), no_frames=True)
            check(name + ' (log)', code, output, log, 1, 'the content package %s %s' % (path, reason), where='log')
            if os.path.exists(path + '.gone'):
                failures.append('%s: the link\'s target was made' % name)

        # settings.dat a folder: named, left in place (no save can replace it).
        work = folder('w-settings.dat_folder')
        path = os.path.join(work, 'settings.dat')
        os.mkdir(path)
        code, output, log = run(game, content, work, ['--frames', '5'])
        check('settings.dat folder', code, output, log, 1,
              'GR4: settings.dat refused: %s is a folder, not a regular file' % path, where='log')
        if not os.path.isdir(path):
            failures.append('settings.dat folder: the folder was not left in place')

        # The lite edition without its package.
        work = folder('w-lite')
        write(os.path.join(work, 'vdl_settings.txt'), '[bundle]\nLite = yes\n')
        code, output, log = run(game, content, work, ['--frames', '5'])
        check('Lite without lite.pak', code, output, log, 1,
              'start-up failed: no content package: %s/lite.pakh is missing' % os.path.normpath(content),
              no_frames=True, absent=('core.pakh is missing',))

        # Packages without a file the game needs.
        package = package_without(pak, stage, folder('p-states'), removed=['gui/game.states.bin'])
        if package is None:
            failures.append('vdl-pak could not make the package without gui/game.states.bin')
        else:
            code, output, log = run(game, package, folder('w-states'), ['--frames', '30'])
            check('no gui/game.states.bin', code, output, log, 1,
                  'has no UI state machine: gui/game.states.bin is missing or damaged', no_frames=True)

        for name, removed, replaced, error, script, states in [
            ('no arena_col.bin', ['levels/arena/arena_col.bin'], None,
             'error: the collision file levels/arena/arena_col.bin is missing or damaged; the level cannot be played',
             LEVEL_ERROR, ['loading', 'levelerror', 'mainmenu']),
            ('no arena_ground.bin', ['levels/arena/arena_ground.bin'], None,
             'error: the ground file levels/arena/arena_ground.bin is missing or damaged; the level cannot be played',
             LEVEL_ERROR, ['loading', 'levelerror', 'mainmenu']),
            ('damaged arena_mission.bin', [], {'levels/arena/arena_mission.bin': b'not a mission script'},
             'error: the mission script file levels/arena/arena_mission.bin is missing or damaged; '
             'the level cannot be played', LEVEL_ERROR, ['loading', 'levelerror', 'mainmenu']),
            ('empty arena_scene.bin', [], {'levels/arena/arena_scene.bin': b''},
             'error: the scene file levels/arena/arena_scene.bin is missing or damaged; the level cannot be played',
             LEVEL_ERROR, ['loading', 'levelerror', 'mainmenu']),
            ('empty arena_effects.bin', [], {'levels/arena/arena_effects.bin': b''},
             'error: the effects file levels/arena/arena_effects.bin is missing or damaged; '
             'the level cannot be played', LEVEL_ERROR, ['loading', 'levelerror', 'mainmenu']),
            ('empty arena_floor.bin', [], {'levels/arena/arena_floor.bin': b''},
             'error: the ground mesh file levels/arena/arena_floor.bin is missing or damaged; '
             'the level cannot be played', LEVEL_ERROR, ['loading', 'levelerror', 'mainmenu']),
            ('no arena_cutscenes.bin', ['levels/arena/arena_cutscenes.bin'], None,
             'error: the cutscenes file levels/arena/arena_cutscenes.bin is missing or damaged\n', PLAYS_ON,
             ['loading', 'ingame']),
            ('no arena_objectives.bin', ['levels/arena/arena_objectives.bin'], None,
             'error: the objectives file levels/arena/arena_objectives.bin is missing or damaged\n', PLAYS_ON,
             ['loading', 'ingame']),
        ]:
            package = package_without(pak, stage, folder('p-' + name.replace(' ', '_')), removed, replaced)
            if package is None:
                failures.append('vdl-pak could not make the package for ' + name)
                continue
            work = folder('w-' + name.replace(' ', '_'))
            script_path = os.path.join(work, 'script.txt')
            write(script_path, script)
            code, output, log = run(game, package, work, ['--frames', '400', '--input', script_path])
            check(name, code, output, log, 0, error, where='log')
            logged = driver_checks.logged_states(log)
            at = logged.index('loading') if 'loading' in logged else len(logged)
            if logged[at:at + len(states)] != states:
                failures.append('%s: states %s after the briefing, expected %s' % (name, logged[at:], states))
            shutil.rmtree(package)
    return driver_checks.report(failures, '')


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 4)
