"""Reuses the picture oracles' outputs (the composers of the driver tests'
fixtures, GR4's arena and HUD rasterisers) within one test run.

Only when VDL_ORACLE_CACHE names a folder: an oracle's entry point hands its
`main` to `run`, which looks up the digest of everything the output depends
on (the interpreter's version, the arguments with output paths left out, the
bytes of the input files, and the sources: SOURCES, hashed as whole folders,
Python's byte-code caches left out) and, on a hit, writes the stored outputs
and printed text byte for byte instead of running `main`. On a miss `main`
runs as it would, watched through an audit hook: the entry is stored (written
to a temporary file in the folder, then renamed) only when every file it read
is in the key and it wrote no file but its outputs, so a read the key misses
costs the reuse, never a wrong picture. An entry that is short or whose own
digest does not match is a miss. Without the variable `run` only calls
`main`. Standard library only.
"""
import hashlib
import io
import os
import struct
import sys
import sysconfig
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..'))
# What the oracles load: their folders' modules, the content generator and
# its subjects, and the content's text sources; this module itself.
SOURCES = ['GR4/driver/tests/fixtures', 'GR4/driver/tests/oracle_cache.py', 'GR4/src/level/tests/fixtures',
           'GR4/src/scene/tests/fixtures', 'vdl/src/gfx/tests/fixtures', 'vdl/tools/contentgen', 'content']
MAGIC = b'vdl-oracle-cache 1\n'
DIGEST = hashlib.sha256().digest_size


def folder():
    """The cache's folder, or None when the environment names none."""
    return os.environ.get('VDL_ORACLE_CACHE') or None


def sources_digest():
    """The digest of SOURCES: each file's path below ROOT, size and bytes,
    in sorted order; byte-code caches left out."""
    h = hashlib.sha256()
    for source in SOURCES:
        top = os.path.join(ROOT, source)
        paths = [top] if os.path.isfile(top) else []
        for here, dirs, files in os.walk(top):
            dirs[:] = sorted(d for d in dirs if d != '__pycache__')
            paths += [os.path.join(here, name) for name in sorted(files) if not name.endswith('.pyc')]
        h.update(b'S%d:%s\0' % (len(paths), source.encode()))
        for path in paths:
            with open(path, 'rb') as f:
                data = f.read()
            h.update(b'F%s\0%d\0' % (os.path.relpath(path, ROOT).encode(), len(data)))
            h.update(data)
    return h.digest()


def key(oracle, arguments, inputs):
    """The entry's name: the oracle's name, the interpreter's version, the
    arguments, each input file's bytes and the sources' digest."""
    h = hashlib.sha256()
    for part in [oracle, sys.version] + list(arguments):
        h.update(b'A%d:%s' % (len(part.encode()), part.encode()))
    for path in inputs:
        with open(path, 'rb') as f:
            data = f.read()
        h.update(b'I%d:' % len(data))
        h.update(data)
    h.update(sources_digest())
    return h.hexdigest()


def pack(blobs):
    """An entry: MAGIC, the count, each blob's length and bytes, then the
    digest of all that."""
    body = MAGIC + struct.pack('<I', len(blobs)) + b''.join(struct.pack('<Q', len(b)) + b for b in blobs)
    return body + hashlib.sha256(body).digest()


def unpack(data, count):
    """The `count` blobs of an entry, or None when it is not a whole one."""
    if len(data) < len(MAGIC) + 4 + DIGEST or not data.startswith(MAGIC):
        return None
    body, digest = data[:-DIGEST], data[-DIGEST:]
    if hashlib.sha256(body).digest() != digest:
        return None
    at = len(MAGIC)
    (stored,) = struct.unpack_from('<I', body, at)
    at += 4
    if stored != count:
        return None
    blobs = []
    for _ in range(count):
        if len(body) - at < 8:
            return None
        (size,) = struct.unpack_from('<Q', body, at)
        at += 8
        if size > len(body) - at:
            return None
        blobs.append(body[at:at + size])
        at += size
    return blobs if at == len(body) else None


def store(cache, name, blobs):
    """Writes the entry whole or not at all: a reader sees all of it or none."""
    os.makedirs(cache, exist_ok=True)
    handle, temporary = tempfile.mkstemp(prefix='.%s.' % name, dir=cache)
    try:
        with os.fdopen(handle, 'wb') as f:
            f.write(pack(blobs))
        os.replace(temporary, os.path.join(cache, name))
    except BaseException:
        os.unlink(temporary)
        raise


def load(cache, name, count):
    try:
        with open(os.path.join(cache, name), 'rb') as f:
            return unpack(f.read(), count)
    except OSError:
        return None


class Watch:
    """The files the process opens from here on (an audit hook, which stays
    for the process's life): those read and those written."""

    def __init__(self):
        self.read, self.written, self.on = set(), set(), True
        sys.addaudithook(self.hook)

    def hook(self, event, args):
        if not self.on or event != 'open' or not isinstance(args[0], (str, bytes, os.PathLike)):
            return
        path, mode, flags = args
        writes = (mode is not None and any(c in mode for c in 'wax+')) or \
                 (mode is None and flags & (os.O_WRONLY | os.O_RDWR | os.O_CREAT))
        (self.written if writes else self.read).add(os.path.realpath(os.fsdecode(path)))


def uncovered(watch, inputs, outputs):
    """The files read or written that the key does not cover: reads (and
    loaded modules, the oracle's imports before the watch began) outside the
    inputs, the sources and the interpreter's own library; writes other than
    the outputs and byte-code caches."""
    within = [os.path.realpath(os.path.join(ROOT, s)) for s in SOURCES]
    within += {os.path.realpath(sysconfig.get_paths()[name]) for name in ('stdlib', 'platstdlib', 'purelib', 'platlib')}
    inputs = {os.path.realpath(p) for p in inputs}
    outputs = {os.path.realpath(p) for p in outputs}

    def below(path):
        return any(path == top or path.startswith(top.rstrip(os.sep) + os.sep) for top in within)

    modules = {os.path.realpath(m.__file__) for m in list(sys.modules.values())
               if isinstance(getattr(m, '__file__', None), str)}
    reads = [p for p in watch.read | modules if p not in inputs and p not in outputs and not below(p)]
    writes = [p for p in watch.written if p not in outputs and os.sep + '__pycache__' + os.sep not in p]
    return sorted(reads + writes)


def run(main, argv, outputs=(), inputs=(), arguments=None, described=()):
    """Runs `main(argv)`, or writes what it wrote for the same key before.
    `outputs`: the files it writes; `inputs`: the files it reads besides the
    sources, keyed by their bytes; `arguments`: what of argv goes into the
    key (by default argv but the program, each output and input path
    replaced by its place); `described`: files it reads that `arguments`
    stand for."""
    cache = folder()
    if cache is None:
        return main(argv)
    outputs, inputs = list(outputs), list(inputs)
    if arguments is None:
        arguments = ['<output %d>' % outputs.index(a) if a in outputs else
                     '<input %d>' % inputs.index(a) if a in inputs else a for a in argv[1:]]
    oracle = os.path.relpath(os.path.abspath(argv[0]), ROOT)
    try:
        name = key(oracle, arguments, inputs)
    except OSError:
        # An input it cannot read: the oracle reports that itself.
        return main(argv)
    blobs = load(cache, name, 1 + len(outputs))
    if blobs is not None:
        for path, data in zip(outputs, blobs[1:]):
            with open(path, 'wb') as f:
                f.write(data)
        sys.stdout.flush()
        sys.stdout.buffer.write(blobs[0])
        sys.stdout.buffer.flush()
        return None
    real = sys.stdout
    printed = io.BytesIO()
    sys.stdout = io.TextIOWrapper(printed, encoding=real.encoding, errors=real.errors, write_through=True)
    watch = Watch()
    try:
        result = main(argv)
    finally:
        watch.on = False
        sys.stdout.flush()
        sys.stdout.detach()
        text = printed.getvalue()
        sys.stdout = real
        real.flush()
        real.buffer.write(text)
        real.buffer.flush()
    left_out = uncovered(watch, inputs + list(described), outputs)
    if left_out:
        sys.stderr.write('oracle_cache: %s not stored: the key leaves out %s\n' % (oracle, ', '.join(left_out)))
        return result
    written = []
    for path in outputs:
        with open(path, 'rb') as f:
            written.append(f.read())
    store(cache, name, [text] + written)
    return result
