#!/usr/bin/env python3
"""The picture oracles' cache (oracle_cache.py):
- two real oracles (demo_frame.py's picture and excluded list, arena_frame.py's
  printed rows) through the cache write the same bytes as without it, on the
  miss and on the hit, and the miss stores one entry;
- an oracle behind `run` runs again when one byte of an input, one byte of a
  source or one argument changes, and when its entry is cut short or has a
  byte changed, and each time writes what it writes itself; on a hit it does
  not run and its outputs and printed text are the stored ones, whatever the
  output paths;
- an oracle that reads a file the key leaves out, or writes one besides its
  outputs, is not stored;
- without VDL_ORACLE_CACHE nothing but the oracle's own outputs is written.
Usage: oracle-cache-test.py
"""
import io
import os
import subprocess
import sys
import tempfile

import driver_checks

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))
# The cache lives beside the picture oracles it serves.
ORACLES = os.path.join(ROOT, 'GR4', 'driver', 'tests')
cache = driver_checks.load_module('oracle_cache', os.path.join(ORACLES, 'oracle_cache.py'))

# Real oracles: (name, argument list for an output folder, output names).
REAL = [('demo_frame', lambda out: [os.path.join(ORACLES, 'fixtures', 'demo_frame.py'), os.path.join(out, 'a.ppm'),
                                     os.path.join(out, 'a-excluded.txt')], ['a.ppm', 'a-excluded.txt']),
        ('arena_frame', lambda out: [os.path.join(ROOT, 'GR4', 'src', 'level', 'tests', 'fixtures', 'arena_frame.py'),
                                      '12', 'player', '0.39', '1.5', '0.075'], [])]


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(here, name), folder)
                  for here, _, names in os.walk(folder) for name in names)


def real_run(argv, out, names, folder):
    """(printed bytes, output bytes by name, stderr) of one run of a real
    oracle, through the cache in `folder` when given."""
    env = {k: v for k, v in os.environ.items() if k != 'VDL_ORACLE_CACHE'}
    if folder is not None:
        env['VDL_ORACLE_CACHE'] = folder
    done = subprocess.run([sys.executable] + argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                          timeout=300)
    if done.returncode != 0:
        raise SystemExit('%s exited with %d: %s' % (argv[0], done.returncode, done.stderr.decode(errors='replace')))
    outputs = {}
    for name in names:
        with open(os.path.join(out, name), 'rb') as f:
            outputs[name] = f.read()
        os.unlink(os.path.join(out, name))
    return done.stdout, outputs, done.stderr


def real_failures(work):
    failures = []
    for oracle, arguments, names in REAL:
        folder = os.path.join(work, oracle + '-cache')
        out = os.path.join(work, oracle)
        os.makedirs(out)
        fresh = real_run(arguments(out), out, names, None)
        missed = real_run(arguments(out), out, names, folder)
        entries = files_below(folder)
        hit = real_run(arguments(out), out, names, folder)
        if not fresh[0] and not fresh[1]:
            failures.append('%s wrote nothing' % oracle)
        for label, got in (('the miss', missed), ('the hit', hit)):
            if got[:2] != fresh[:2]:
                failures.append('%s: %s wrote other bytes than the oracle alone' % (oracle, label))
            if got[2]:
                failures.append('%s: %s reported %s' % (oracle, label, got[2].decode(errors='replace')))
        if len(entries) != 1 or files_below(folder) != entries:
            failures.append('%s: the cache holds %s after the miss, %s after the hit' %
                            (oracle, entries, files_below(folder)))
    return failures


class Fake:
    """An oracle behind `run` in a folder of its own: reads its input and
    its source file, writes its output and prints; counts its runs."""

    def __init__(self, work):
        self.work = work
        self.source = os.path.join(work, 'src', 'table.txt')
        self.input = os.path.join(work, 'input.txt')
        self.folder = os.path.join(work, 'cache')
        os.makedirs(os.path.dirname(self.source))
        write(self.source, b'source 1\n')
        write(self.input, b'input 1\n')
        self.runs = 0
        self.extra_read = self.extra_write = None

    def main(self, argv):
        self.runs += 1
        with open(self.source, 'rb') as f, open(self.input, 'rb') as g:
            made = b'%s|%s|%s|%d' % (argv[2].encode(), f.read(), g.read(), self.runs)
        if self.extra_read:
            with open(self.extra_read, 'rb') as f:
                f.read()
        if self.extra_write:
            write(self.extra_write, b'x')
        write(argv[1], made)
        print('printed %s run %d' % (argv[2], self.runs))

    def run(self, output, argument, environment=True):
        """(whether the oracle ran, printed bytes, output bytes)."""
        before = self.runs
        real = sys.stdout
        printed = io.BytesIO()
        sys.stdout = io.TextIOWrapper(printed, encoding='utf-8', write_through=True)
        if environment:
            os.environ['VDL_ORACLE_CACHE'] = self.folder
        try:
            cache.run(self.main, ['fake.py', output, argument], outputs=[output], inputs=[self.input])
        finally:
            sys.stdout.flush()
            sys.stdout.detach()
            sys.stdout = real
            os.environ.pop('VDL_ORACLE_CACHE', None)
        with open(output, 'rb') as f:
            return self.runs > before, printed.getvalue(), f.read()


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def fake_failures(work):
    failures = []
    fake = Fake(work)
    # The key's sources: the fake's folder and the modules this process has
    # loaded (the cache and this folder's).
    cache.SOURCES = [os.path.dirname(fake.source), os.path.join(ORACLES, 'oracle_cache.py')] + [
        os.path.join(HERE, name) for name in ('oracle-cache-test.py', 'driver_checks.py')]
    out = os.path.join(work, 'out.txt')

    def expect(label, ran, got, want_ran):
        if got[0] != want_ran:
            failures.append('%s: the oracle %s' % (label, 'did not run' if want_ran else 'ran again'))
        if ran is not None and got[1:] != ran[1:]:
            failures.append('%s: wrote %r, the run it repeats %r' % (label, got[1:], ran[1:]))

    first = fake.run(out, 'a')
    expect('the first run', None, first, True)
    if first[1:] != (b'printed a run 1\n', b'a|source 1\n|input 1\n|1'):
        failures.append('the first run wrote %r' % (first[1:],))
    expect('the same key', first, fake.run(os.path.join(work, 'elsewhere.txt'), 'a'), False)
    # One byte of each part of the key.
    write(fake.input, b'input 2\n')
    expect('one input byte changed', None, fake.run(out, 'a'), True)
    write(fake.source, b'source 2\n')
    changed = fake.run(out, 'a')
    expect('one source byte changed', None, changed, True)
    expect('one argument changed', None, fake.run(out, 'b'), True)
    expect('back to a stored key', changed, fake.run(out, 'a'), False)
    # Entries cut short or changed are misses; the run stores a whole one.
    for label, damage in (('a truncated entry', lambda data: data[:-1]),
                          ('an entry cut to its header', lambda data: data[:len(cache.MAGIC) + 4]),
                          ('an empty entry', lambda data: b''),
                          ('an entry with one byte changed', lambda data: data[:40] + bytes([data[40] ^ 1]) + data[41:])):
        write(fake.input, label.encode())
        before = set(os.listdir(fake.folder))
        stored = fake.run(out, 'a')
        made = sorted(set(os.listdir(fake.folder)) - before)
        if len(made) != 1:
            failures.append('%s: the run stored %s' % (label, made))
            continue
        path = os.path.join(fake.folder, made[0])
        with open(path, 'rb') as f:
            data = f.read()
        write(path, damage(data))
        again = fake.run(out, 'a')
        expect(label, None, again, True)
        if again[2].rsplit(b'|', 1)[0] != stored[2].rsplit(b'|', 1)[0]:
            failures.append('%s: the run after it wrote %r' % (label, again[2]))
        expect('%s, stored again' % label, again, fake.run(out, 'a'), False)
    # Reads and writes the key does not cover.
    outside = os.path.join(work, 'outside.txt')
    write(outside, b'not in the key')
    fake.extra_read = outside
    expect('a read outside the key', None, fake.run(out, 'c'), True)
    expect('a read outside the key, again', None, fake.run(out, 'c'), True)
    fake.extra_read, fake.extra_write = None, os.path.join(work, 'side-effect.txt')
    expect('a write besides the outputs', None, fake.run(out, 'd'), True)
    expect('a write besides the outputs, again', None, fake.run(out, 'd'), True)
    fake.extra_write = None
    # Without the variable: the oracle runs each time and only its output
    # is written.
    bare = os.path.join(work, 'bare')
    os.makedirs(bare)
    fake.folder = os.path.join(bare, 'cache')
    bare_out = os.path.join(bare, 'out.txt')
    for _ in range(2):
        expect('without VDL_ORACLE_CACHE', None, fake.run(bare_out, 'a', environment=False), True)
    if files_below(bare) != ['out.txt']:
        failures.append('without VDL_ORACLE_CACHE the run wrote %s' % files_below(bare))
    return failures


def main():
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, 'fake'))
        failures = fake_failures(os.path.join(work, 'fake'))
        failures += real_failures(os.path.join(work, 'real'))
    for failure in failures:
        print('FAIL: %s' % failure)
    print('oracle cache: %d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    driver_checks.run(main, __doc__, 0)
