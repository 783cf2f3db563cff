"""vdl-pak under failure: interrupted and failed creates leave no package,
messages name the right file or folder, verify finds what breaks the
package's invariants, and hostile headers stay cheap to read.

Used by pak_tool_test.py; `expect(condition, what)` counts the results."""
import hashlib
import os
import shutil
import signal
import stat
import struct
import subprocess
import zlib

import check_pak

NOBODY = 65534


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, **kw)


def as_user(args):
    """Runs without root's right to read anything, so that permissions bite."""
    if os.geteuid() == 0:
        # The sanitizer options may name files under a tree only root can reach.
        return (['setpriv', '--reuid=%d' % NOBODY, '--regid=%d' % NOBODY, '--clear-groups', '--',
                 'env', '-u', 'TSAN_OPTIONS', '-u', 'ASAN_OPTIONS', '-u', 'UBSAN_OPTIONS'] + args)
    return args


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def open_to_all(path):
    for root, dirs, files in os.walk(path):
        os.chmod(root, 0o777)
        for name in files:
            os.chmod(os.path.join(root, name), 0o666)


def leftovers(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def reachable_copy(tool, work):
    """A copy of the tool that the unprivileged user can run wherever the
    build tree lies."""
    copy = os.path.join(work, 'tool-copy', os.path.basename(tool))
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    shutil.copy(tool, copy)
    os.chmod(os.path.dirname(copy), 0o755)
    os.chmod(copy, 0o755)
    return copy


def failed_creates(tool, work, expect):
    base = os.path.join(work, 'fail')
    # Two names that differ only in letter case.
    src = os.path.join(base, 'case')
    write(os.path.join(src, 'sub', 'Name.txt'), b'upper')
    write(os.path.join(src, 'sub', 'name.txt'), b'lower')
    write(os.path.join(src, 'a_first.bin'), os.urandom(5000))
    out = os.path.join(base, 'out_case')
    r = run([tool, 'create', os.path.join(out, 'core'), src])
    err = r.stderr.decode()
    expect(r.returncode == 1 and 'Name.txt' in err and 'name.txt' in err,
           'a letter-case clash fails naming both files: %s' % err)
    expect(leftovers(out) == [], 'a failed create leaves nothing behind: %s' % leftovers(out))

    # An unreadable file and an unreadable subfolder (permissions bite only
    # without root's rights).
    src = os.path.join(base, 'perm')
    write(os.path.join(src, 'a.bin'), os.urandom(3000))
    write(os.path.join(src, 'locked.bin'), b'secret')
    write(os.path.join(src, 'shut', 'inner.bin'), b'inner')
    out = os.path.join(base, 'out_perm')
    os.makedirs(out)
    open_to_all(base)
    tool = reachable_copy(tool, work)
    os.chmod(os.path.join(src, 'locked.bin'), 0)
    r = run(as_user([tool, 'create', os.path.join(out, 'core'), src]))
    err = r.stderr.decode()
    expect(r.returncode == 1 and 'locked.bin' in err, 'an unreadable file fails naming it: %s' % err)
    expect(leftovers(out) == [], 'nothing is left after an unreadable file: %s' % leftovers(out))
    os.chmod(os.path.join(src, 'locked.bin'), 0o666)
    os.chmod(os.path.join(src, 'shut'), 0)
    r = run(as_user([tool, 'create', os.path.join(out, 'core'), src]))
    err = r.stderr.decode()
    expect(r.returncode == 1 and os.path.join(src, 'shut') in err,
           'an unreadable subfolder is named, not the top folder: %s' % err)
    os.chmod(os.path.join(src, 'shut'), 0o777)
    # An output folder that cannot be written.
    os.chmod(out, 0o555)
    r = run(as_user([tool, 'create', os.path.join(out, 'core'), src]))
    err = r.stderr.decode()
    expect(r.returncode == 1 and 'output folder' in err and out in err and src not in err,
           'an unwritable output folder is named as such: %s' % err)
    os.chmod(out, 0o777)
    expect(leftovers(out) == [], 'nothing is left in the output folder: %s' % leftovers(out))


def interrupted_creates(tool, work, expect):
    """The child writes more than the 64 MiB at which the header used to be
    written early, then blocks on its full output pipe and is killed there."""
    src = os.path.join(work, 'big')
    for i in range(72):
        write(os.path.join(src, 'a%03d.bin' % i), os.urandom(1 << 20))
    for i in range(3000):
        write(os.path.join(src, 'b_%s_%04d.txt' % ('x' * 180, i)), b'%d' % i)
    # None: no signal, the reader goes away and the child's next write raises
    # SIGPIPE.
    for how in (signal.SIGKILL, signal.SIGTERM, None):
        out = os.path.join(work, 'killed_%s' % how)
        os.makedirs(out)
        child = subprocess.Popen([tool, 'create', os.path.join(out, 'core'), src, '--verbose'],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        seen_small = False
        for line in child.stdout:
            if line.startswith(b'stored b_'):
                seen_small = True
                break
        if how is not None:
            child.send_signal(how)
        child.stdout.close()
        child.wait(timeout=60)
        expect(seen_small, 'the child reported the small files')
        expect(not os.path.exists(os.path.join(out, 'core.pakh')),
               'a create killed by signal %s leaves no package header' % how)
        r = run([tool, 'verify', os.path.join(out, 'core')])
        expect(r.returncode == 1 and b'no such package' in r.stderr, 'so verify finds no package')
        if how != signal.SIGKILL:
            expect(leftovers(out) == [], '%s removes what create wrote: %s' % (how or 'SIGPIPE', leftovers(out)))
    # A caller that ignores SIGPIPE keeps it ignored: the create finishes, its
    # lost output notwithstanding.
    out = os.path.join(work, 'sigpipe_ignored')
    os.makedirs(out)
    child = subprocess.Popen([tool, 'create', os.path.join(out, 'core'), src, '--verbose'],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
    child.stdout.readline()
    child.stdout.close()
    expect(child.wait(timeout=300) == 0 and os.path.exists(os.path.join(out, 'core.pakh')),
           'with SIGPIPE ignored a create whose reader goes away still makes its package')


def folder_arguments(tool, work, expect):
    folder = os.path.join(work, 'dir.pakh')
    os.makedirs(folder)
    for args in (['verify', folder], ['list', folder], ['cat', folder, 'x']):
        r = run([tool] + args)
        expect(r.returncode == 1 and (folder + ': is a folder') in r.stderr.decode(),
               '%s of a folder: %s' % (args[0], r.stderr.decode()))
    r = run([tool, '--help'])
    expect(r.returncode == 0 and b'Exit status' in r.stdout and b'2  usage' in r.stdout, '--help lists exit codes')


def leftovers_and_existing(tool, work, expect):
    """Hidden files, editor backups and temporaries stay out of the package;
    an existing package or a lone data file is refused as --help says."""
    src = os.path.join(work, 'with_leftovers')
    kept = ['a.txt', 'sub/b.bin', 'sub/c.tmpl']
    skipped = ['.git/config', '.hidden', 'sub/.DS_Store', 'sub/b.bin~', 'sub/#b.bin#', 'sub/.b.bin.swp',
               'icon.png.tmp', 'sub/.vdl-tmp-123-abcdef', '.cache/deep/file.txt']
    for rel in kept + skipped:
        write(os.path.join(src, rel), rel.encode())
    out = os.path.join(work, 'leftovers_out')
    r = run([tool, 'create', os.path.join(out, 'core'), src, '--verbose'])
    listed = run([tool, 'list', os.path.join(out, 'core')]).stdout.decode()
    stored = sorted(line.split()[-1] for line in listed.splitlines())
    expect(r.returncode == 0 and stored == sorted(kept), 'only the kept files are stored: %s' % stored)
    printed = r.stdout.decode()
    expect(all('skipped ' + rel.split('/.cache')[0] in printed for rel in ['.git', '.hidden', 'sub/.DS_Store',
                                                                             'sub/b.bin~', 'icon.png.tmp']),
           '--verbose names what it skips: %s' % printed)

    usage = run([tool, '--help']).stdout.decode()
    expect('existing PACKAGE is refused' in usage, '--help says an existing package is refused')
    before = open(os.path.join(out, 'core.pakh'), 'rb').read()
    r = run([tool, 'create', os.path.join(out, 'core'), src])
    expect(r.returncode == 1 and b'already exists' in r.stderr, 'create refuses an existing package')
    expect(open(os.path.join(out, 'core.pakh'), 'rb').read() == before, 'and leaves it as it was')
    lone = os.path.join(work, 'lone_out')
    write(os.path.join(lone, 'core.pakd001'), b'a data file whose header is gone')
    r = run([tool, 'create', os.path.join(lone, 'core'), src])
    expect(r.returncode == 1 and b'core.pakd001: already exists' in r.stderr,
           'create refuses to write over a data file without header: %s' % r.stderr.decode())
    expect(leftovers(lone) == ['core.pakd001'], 'and writes nothing: %s' % leftovers(lone))


def deep_tree(tool, work, expect):
    src = os.path.join(work, 'deep')
    leaf = os.path.join(src, *(['d'] * 300), 'leaf.txt')
    write(leaf, b'deep leaf')
    out = os.path.join(work, 'deep_out', 'core')
    r = run([tool, 'create', out, src])
    expect(r.returncode == 0, 'a tree 300 folders deep packs: %s' % r.stderr.decode())
    rel = '/'.join(['d'] * 300) + '/leaf.txt'
    r = run([tool, 'list', out])
    expect(r.returncode == 0 and rel in r.stdout.decode(), 'list shows the deep file')
    r = run([tool, 'verify', out])
    expect(r.returncode == 0, 'verify accepts the deep package: %s' % r.stderr.decode())
    r = run([tool, 'cat', out, rel])
    expect(r.returncode == 0 and r.stdout == b'deep leaf', 'cat reads the deep file')


# ---- hand-made packages -----------------------------------------------------

def u32(v):
    return struct.pack('<I', v)


def ident(text):
    data = text.encode()
    return u32(len(data)) + data + b'\0' * (4 - len(data) % 4)


def stream(content):
    """The compressed-stream format: block size, then length-prefixed chunks
    of one zlib stream (one chunk here)."""
    body = zlib.compress(content, 1)
    return u32(0x40000) + u32(len(body)) + body


def package(folder, entries, holes, files, subs=('data',), root_subs=None, raw_folders=None):
    """entries: (digest, offset, size, stored, refs); files: (name, ext, digest) in data/."""
    out = u32(0x50414B38) + u32(0) + u32(1) + u32(len(holes))
    for hole in holes:
        out += struct.pack('<III', *hole)
    out += u32(len(entries))
    for digest, offset, size, stored, refs in entries:
        out += digest + struct.pack('<IIIII', offset, 0, size, stored, refs)
    root_subs = list(subs) if root_subs is None else root_subs
    top = [s for s in root_subs if s]
    out += u32(len(top)) + b''.join(ident(s) for s in top)
    if raw_folders is None:
        root = ident('') + ident('') + u32(0) + u32(len(root_subs)) + b''.join(ident(s) for s in root_subs)
        data = ident('data/') + ident('') + u32(len(files))
        for name, ext, digest in files:
            data += struct.pack('<Q', 0) + ident('data/') + ident(name) + ident(ext) + digest
        data += u32(0)
        raw_folders = [root, data]
    out += u32(len(raw_folders)) + b''.join(raw_folders)
    return out + u32(zlib.crc32(out) & 0xFFFFFFFF)


def verify_invariants(tool, work, expect):
    folder = os.path.join(work, 'hand')
    os.makedirs(folder)
    one, two = b'first content ' * 50, b'second content ' * 40
    s1, s2 = stream(one), stream(two)
    d1, d2 = hashlib.md5(one).digest(), hashlib.md5(two).digest()
    data = s1 + s2 + bytes(64)
    e1 = (d1, 0, len(one), len(s1), 1)
    e2 = (d2, len(s1), len(two), len(s2), 1)
    files = [('one', 'bin', d1), ('two', 'bin', d2)]

    def verify(name, header, blob=data):
        with open(os.path.join(folder, name + '.pakh'), 'wb') as f:
            f.write(header)
        with open(os.path.join(folder, name + '.pakd000'), 'wb') as f:
            f.write(blob)
        return run([tool, 'verify', os.path.join(folder, name)])

    r = verify('sound', package(folder, [e1, e2], [(0, len(s1) + len(s2), 64)], files))
    expect(r.returncode == 0, 'the hand-made package verifies: %s' % r.stderr.decode())

    cut = stream(two)
    cut_body = zlib.compress(two, 1)[:-4]  # no Adler-32
    cut = u32(0x40000) + u32(len(cut_body)) + cut_body
    cases = [
        ('hole over a live entry', package(folder, [e1, e2], [(0, 10, 20)], files), data, 'overlaps'),
        ('two holes overlapping', package(folder, [e1, e2], [(0, len(s1) + len(s2), 40),
                                                             (0, len(s1) + len(s2) + 20, 40)], files),
         data, 'overlaps'),
        ('stored range past the data file', package(folder, [e1, (d2, len(s1), len(two), 0xFFFFFFFF - len(s1), 1)],
                                                    [], files), data, 'past its data file'),
        ('repeated digest record', package(folder, [e1, e2, (d1, len(s1), len(one), len(s2), 1)], [], files),
         data, 'repeat the digest'),
        ('empty subfolder name', package(folder, [e1, e2], [], files, root_subs=['data', '']), data, 'empty'),
        ('stream without its Adler-32', package(folder, [e1, (d2, len(s1), len(two), len(cut), 1)], [], files),
         s1 + cut, 'Adler-32'),
    ]
    for what, header, blob, word in cases:
        r = verify('bad', header, blob)
        err = r.stderr.decode()
        expect(r.returncode == 1 and word in err, 'verify refuses a %s: %s' % (what, err))

    # Each level lists its one subfolder twice: 2^depth paths if walked naively.
    depth = 40
    root_subs = ['a', 'A']
    folders = [ident('') + ident('') + u32(0) + u32(2) + ident('a') + ident('A')]
    path = ''
    for level in range(depth):
        parent = path
        path += 'a/'
        subs = b'' if level == depth - 1 else u32(2) + ident('a') + ident('A')
        folders.append(ident(path) + ident(parent) + u32(0) + (subs or u32(0)))
    header = package(folder, [e1], [], [], root_subs=root_subs, raw_folders=folders)
    for command in ('verify', 'list'):
        r = verify('twice', header) if command == 'verify' else run([tool, 'list', os.path.join(folder, 'twice')])
        expect(r.returncode == 1 and b'damaged' in r.stderr,
               '%s refuses a subfolder listed twice at once: %s' % (command, r.stderr.decode()))


def run_all(tool, work, expect):
    os.chmod(work, 0o755)  # the unprivileged runs reach their folders
    failed_creates(tool, work, expect)
    interrupted_creates(tool, work, expect)
    folder_arguments(tool, work, expect)
    deep_tree(tool, work, expect)
    leftovers_and_existing(tool, work, expect)
    verify_invariants(tool, work, expect)
