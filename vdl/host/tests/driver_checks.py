"""Checks the driver tests make on a finished vdl-game run's write folder."""
import os
import re
import subprocess


def play(game, content, script, work, frames, seed=57, device=None):
    """Runs vdl-game headless on the input script for `frames` frames with a
    fixed seed, writing into `work`, on the driver's default device or the
    named one; (exit code, output, vdl_log.txt). The game gets no session bus,
    so a run that remembers a test password never reaches the desktop keyring
    of whoever runs the tests."""
    done = subprocess.run([game, '--frames', str(frames), '--content', content, '--write', work,
                           '--input', script, '--seed', str(seed)] + (['--device', device] if device else []),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600,
                          env={k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'})
    with open(os.path.join(work, 'vdl_log.txt'), errors='replace') as f:
        log = f.read()
    return done.returncode, done.stdout.decode(errors='replace'), log


def script_with_shot(script, work, name):
    """Copies the input script into `work` with its shot `name` written to
    work/name; (the copy's path, the shot's path)."""
    shot = os.path.join(work, name)
    copy = os.path.join(work, 'script.txt')
    with open(script) as f, open(copy, 'w') as out:
        out.write(f.read().replace(' shot ' + name, ' shot ' + shot))
    return copy, shot


def logged_states(log):
    """The state names the log reports, lower case, in order."""
    return [s.lower() for s in re.findall(r'frame \d+: state (\S+)', log)]


def decompile_settings(rescc, work):
    """Decompiles work/settings.dat with vdl-rescc into work/settings.txt;
    (its text, '' when vdl-rescc failed; vdl-rescc's output)."""
    settings = os.path.join(work, 'settings.txt')
    decompiled = subprocess.run([rescc, 'decompile', os.path.join(work, 'settings.dat'), settings],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    text = open(settings, errors='replace').read() if decompiled.returncode == 0 else ''
    return text, decompiled.stdout.decode(errors='replace')


def settings_failures(rescc, work, expected, decompiled=None):
    """A failure text for each key of `expected` whose value settings.dat
    does not hold, as decompile_settings gave it (`decompiled`) or decompiled
    here."""
    text, output = decompiled if decompiled is not None else decompile_settings(rescc, work)
    failures = []
    for key, value in expected.items():
        found = re.search(r'\.%s (-?[0-9.]+)\s' % key, text)
        if not found or float(found.group(1)) != value:
            failures.append('settings.dat does not hold "%s" %g: %s%s' %
                            (key, value, output, text))
    return failures


def report(failures, log):
    """Prints the log and each failure when there are failures; the exit code."""
    if failures:
        print(log)
    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


def run(main, doc, arguments):
    """Exits with main(*sys.argv[1:]) when the command line holds `arguments`
    arguments; prints `doc` and exits with 2 otherwise."""
    import sys
    if len(sys.argv) != arguments + 1:
        print(doc)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
