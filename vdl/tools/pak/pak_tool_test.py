#!/usr/bin/env python3
"""Tests of vdl-pak against the independent checker (check_pak.py).

  pak_tool_test.py VDL_PAK FIXTURE_DIR    round trip, damage detection, fixture
  pak_tool_test.py --fixture-only FIXTURE_DIR

Prints "N passed, N failed" and exits non-zero on any failure.
"""
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_pak  # noqa: E402

RESULTS = {'passed': 0, 'failed': 0}


def expect(condition, what):
    if condition:
        RESULTS['passed'] += 1
    else:
        RESULTS['failed'] += 1
        print('FAILED: ' + what, file=sys.stderr)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def make_tree(root):
    rnd = random.Random(1234)
    files = {
        'readme.txt': b'package tool test\n',
        'empty.bin': b'',
        'data/weapons_table.bin': bytes(range(256)) * 40,
        'data/copy_of_weapons.bin': bytes(range(256)) * 40,   # same content: one entry
        'data/deep/er/still/leaf.txt': b'leaf\n' * 3,
        'gui/Textures/Big.raw': bytes(rnd.getrandbits(8) for _ in range(600000)),  # 3 blocks, incompressible
        'gui/zeros.raw': bytes(2 * 0x40000),                  # exactly two blocks
        'gui/short_qnt1.bin': struct.pack('<I', 0x514E5431) + b'tiny',  # too short for a resource digest
        'gui/qnt1_17.bin': struct.pack('<I', 0x514E5431) + b'13 more bytes',  # keyed by its last 16 bytes
        'gui/zero_trailer.bin': struct.pack('<I', 0x514E5431) + b'body' + bytes(16),  # keyed by its MD5
        'names/a': b'plain\n',
        'names/a.': b'dotted\n',       # a trailing dot names another file
        'names/b.c.': b'two dots\n',
    }
    body = struct.pack('<I', 0x514E5431) + b'\0\0\0\0' + b'resource body' * 10
    files['res/thing.res'] = body + hashlib.md5(body).digest()
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
    return files


def header_and_base(path):
    return path + '.pakh', path


def check(header_path, tree=None):
    args = [header_path, '--quiet']
    if tree:
        args += ['--tree', tree]
    return check_pak.main(['check_pak.py'] + args)


def round_trip(tool, work):
    src = os.path.join(work, 'src')
    files = make_tree(src)
    out = os.path.join(work, 'out')
    os.makedirs(out)
    pak = os.path.join(out, 'core')
    r = run([tool, 'create', pak + '.pak', src])
    expect(r.returncode == 0, 'create exits 0: %s' % r.stderr.decode())
    expect(check(pak + '.pakh', src) == 0, 'checker accepts the package vdl-pak wrote')

    parsed = check_pak.parse_header(open(pak + '.pakh', 'rb').read())
    shared = hashlib.md5(bytes(range(256)) * 40).digest()
    expect(parsed['entries'].get(shared, {}).get('refs') == 2, 'equal contents share one entry with 2 references')
    expect(len(parsed['entries']) == len(set(files.values())), 'one entry per distinct content')

    r = run([tool, 'verify', pak])
    expect(r.returncode == 0, 'verify of a sound package exits 0: %s' % r.stderr.decode())
    for rel, data in files.items():
        r = run([tool, 'cat', pak + '.pakh', rel.upper()])
        expect(r.returncode == 0 and r.stdout == data, 'cat %s (any letter case) gives its bytes' % rel)
    r = run([tool, 'list', pak])
    expect(r.returncode == 0 and all(rel in r.stdout.decode() for rel in files), 'list names every file')
    r = run([tool, 'cat', pak, 'no/such.file'])
    expect(r.returncode == 1 and b'not in the package' in r.stderr, 'cat of a missing file fails clearly')
    r = run([tool, 'create', pak, src])
    expect(r.returncode == 1 and b'already exists' in r.stderr, 'create refuses to overwrite a package')

    # A size limit spreads the contents over several data files.
    limited = os.path.join(out, 'limited')
    r = run([tool, 'create', limited, src, '--limit', '300000'])
    expect(r.returncode == 0, 'create with a limit exits 0: %s' % r.stderr.decode())
    expect(check(limited + '.pakh', src) == 0, 'checker accepts the limited package')
    parsed = check_pak.parse_header(open(limited + '.pakh', 'rb').read())
    expect(parsed['datafiles'] >= 2, 'a small limit gives several data files')

    damage(tool, pak, out)


def damage(tool, pak, out):
    header = open(pak + '.pakh', 'rb').read()
    bad = os.path.join(out, 'bad')
    shutil.copy(pak + '.pakd000', bad + '.pakd000')
    # A flipped header byte: checksum failure, named as such.
    with open(bad + '.pakh', 'wb') as f:
        f.write(header[:40] + bytes([header[40] ^ 0x10]) + header[41:])
    r = run([tool, 'verify', bad])
    expect(r.returncode == 1 and b'checksum' in r.stderr, 'verify reports a header checksum failure')
    r = run([tool, 'list', bad])
    expect(r.returncode == 1 and b'damaged' in r.stderr, 'list refuses a damaged header')
    # A data file byte changed inside the first stored content.
    with open(bad + '.pakh', 'wb') as f:
        f.write(header)
    data = bytearray(open(pak + '.pakd000', 'rb').read())
    parsed = check_pak.parse_header(header)
    first_digest, first = min(((d, e) for d, e in parsed['entries'].items() if e['index'] == 0 and e['stored'] > 40),
                              key=lambda item: item[1]['offset'])
    data[first['offset'] + 20] ^= 0xFF
    with open(bad + '.pakd000', 'wb') as f:
        f.write(data)
    r = run([tool, 'verify', bad])
    expect(r.returncode == 1 and b'entry' in r.stderr, 'verify reports a damaged stored content')
    # Named by the files that hold it (the user knows those), its digest after.
    users = [folder['path'] + f['name'] + ('.' + f['ext'] if f['ext'] else '')
             for folder in parsed['folders'].values() for f in folder['files'] if f['digest'] == first_digest]
    expect(users and all(user.encode() in r.stderr for user in users),
           'the damaged content is named by its files %s: %s' % (users, r.stderr.decode()))
    # A header that is no regular file is named at once, never read.
    os.remove(bad + '.pakh')
    os.mkfifo(bad + '.pakh')
    r = run([tool, 'verify', bad], timeout=60)
    expect(r.returncode == 1 and b'is a FIFO, not a regular file' in r.stderr,
           'verify names a FIFO header without blocking: %s' % r.stderr.decode())
    os.remove(bad + '.pakh')
    with open(bad + '.pakh', 'wb') as f:
        f.write(header)
    expect(check(bad + '.pakh') == 1, 'checker also rejects the damaged content')
    # A missing data file.
    os.remove(bad + '.pakd000')
    r = run([tool, 'verify', bad])
    expect(r.returncode == 1 and b'cannot be read' in r.stderr, 'verify reports a missing data file')
    expect(b'bad.pakd000' in r.stderr, 'the missing data file is named by its file name: %s' % r.stderr.decode())
    r = run([tool, 'verify', os.path.join(out, 'nothing')])
    expect(r.returncode == 1 and b'no such package' in r.stderr, 'verify of a missing package fails')
    r = run([tool, '--help'])
    expect(r.returncode == 0 and b'usage' in r.stdout, '--help prints the usage and exits 0')
    r = run([tool, 'frobnicate'])
    expect(r.returncode == 2, 'an unknown command is a usage error')


def fixture(fixture_dir, work):
    gen = os.path.join(fixture_dir, 'make_fixture.py')
    out = os.path.join(work, 'fixture')
    os.makedirs(out)
    r = run([sys.executable, gen, out])
    expect(r.returncode == 0, 'fixture generator runs')
    for name in ('sample.pakh', 'sample.pakd000', 'sample.manifest'):
        with open(os.path.join(out, name), 'rb') as a, open(os.path.join(fixture_dir, name), 'rb') as b:
            expect(a.read() == b.read(), '%s is what the generator makes' % name)
    expect(check_pak.main(['check_pak.py', os.path.join(fixture_dir, 'sample.pakh'), '--quiet',
                           '--manifest', os.path.join(fixture_dir, 'sample.manifest')]) == 0,
           'checker accepts the fixture and its manifest')


def main(argv):
    work = tempfile.mkdtemp(prefix='vdl_pak_test_')
    try:
        if argv[1] == '--fixture-only':
            fixture(argv[2], work)
        else:
            round_trip(os.path.abspath(argv[1]), work)
            import pak_safety  # noqa: E402
            pak_safety.run_all(os.path.abspath(argv[1]), work, expect)
            fixture(argv[2], work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('%d passed, %d failed' % (RESULTS['passed'], RESULTS['failed']))
    return 1 if RESULTS['failed'] else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
