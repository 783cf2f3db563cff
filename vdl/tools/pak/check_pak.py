#!/usr/bin/env python3
"""Independent checker of a package (header "<name>.pakh" and data files
"<name>.pakdNNN"), standard library only.

Checks: header checksum (zlib CRC-32), magic, every count against the bytes
that remain, identifier padding, unique entry digests, data-file indices, that
holes and entries lie inside their data files and never overlap, folder tree
links, reference counts, and that every entry decompresses to its size and
digest. With --tree DIR it also checks that the package holds exactly the
files below DIR with the same bytes. With --manifest FILE it checks the files
listed there (path, size, digest, content hex; "-" for a file without entry).

Usage: check_pak.py PACKAGE.pakh [--tree DIR] [--manifest FILE] [--quiet]
Exit status 0 when the package is sound, 1 otherwise.
"""
import hashlib
import os
import struct
import sys
import zlib

MAGIC = 0x50414B38
QNT1 = (ord('Q') << 24) | (ord('N') << 16) | (ord('T') << 8) | ord('1')
MAX_BLOCK = 1 << 20


class Bad(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def remaining(self):
        return len(self.data) - self.pos

    def take(self, n, what):
        if n > self.remaining():
            raise Bad('%s: needs %d bytes at offset %d, %d remain' % (what, n, self.pos, self.remaining()))
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u32(self, what):
        return struct.unpack('<I', self.take(4, what))[0]

    def count(self, what, record_size):
        n = self.u32(what)
        if n * record_size > self.remaining():
            raise Bad('%s %d cannot fit in the %d bytes that remain' % (what, n, self.remaining()))
        return n

    def ident(self, what):
        length = self.u32(what + ' length')
        if length > 1023:
            raise Bad('%s: length %d above 1023' % (what, length))
        pad = (4 - (length + 1) % 4) % 4
        raw = self.take(length + 1 + pad, what)
        if any(raw[length:]):
            raise Bad('%s: terminator or padding not zero' % what)
        text = raw[:length]
        if b'\0' in text:
            raise Bad('%s: zero byte inside the text' % what)
        return text.decode('latin-1')


def content_digest(data):
    # A resource keys by its trailing digest; an all-zero trailer would mean
    # "no content" in a file record, so such a file keys by its MD5.
    if len(data) >= 16 and struct.unpack_from('<I', data)[0] == QNT1 and any(data[-16:]):
        return data[-16:]
    return hashlib.md5(data).digest()


def decode_stream(blob, offset, stored, size):
    """Returns (content, bytes used) of the compressed stream at offset."""
    end = offset + stored
    if end > len(blob):
        raise Bad('stream at %d+%d runs past the data file (%d bytes)' % (offset, stored, len(blob)))
    pos = offset
    if pos + 4 > end:
        raise Bad('stream at %d: no block size' % offset)
    block = struct.unpack_from('<I', blob, pos)[0]
    pos += 4
    if block == 0 or block > MAX_BLOCK:
        raise Bad('stream at %d: block size %d' % (offset, block))
    inflater = zlib.decompressobj()
    out = []
    while not inflater.eof:
        if pos + 4 > end:
            raise Bad('stream at %d: ends before the zlib stream' % offset)
        n = struct.unpack_from('<I', blob, pos)[0]
        pos += 4
        if n == 0 or pos + n > end:
            raise Bad('stream at %d: chunk of %d bytes at %d outside the stored range' % (offset, n, pos))
        try:
            out.append(inflater.decompress(blob[pos:pos + n]))
        except zlib.error as e:
            raise Bad('stream at %d: %s' % (offset, e))
        pos += n
    if inflater.unused_data:
        raise Bad('stream at %d: bytes after the zlib stream inside a chunk' % offset)
    content = b''.join(out)
    if len(content) != size:
        raise Bad('stream at %d: decodes to %d bytes, entry says %d' % (offset, len(content), size))
    return content, pos - offset


def parse_header(raw):
    if len(raw) < 4:
        raise Bad('header of %d bytes' % len(raw))
    body, stored_crc = raw[:-4], struct.unpack('<I', raw[-4:])[0]
    crc = zlib.crc32(body) & 0xFFFFFFFF
    if crc != stored_crc:
        raise Bad('checksum %08x, computed %08x' % (stored_crc, crc))
    r = Reader(body)
    if r.u32('magic') != MAGIC:
        raise Bad('bad magic')
    pak = {}
    limit = r.u32('size limit')
    pak['limit'] = 0xFFFFFFFF if limit == 0 else limit
    pak['datafiles'] = r.u32('data-file count')
    if pak['datafiles'] > 1000:
        raise Bad('%d data files, at most 1000' % pak['datafiles'])
    holes = []
    for _ in range(r.count('hole count', 12)):
        holes.append(struct.unpack('<III', r.take(12, 'hole')))
    entries = {}
    for _ in range(r.count('entry count', 36)):
        rec = r.take(36, 'entry')
        digest = rec[:16]
        offset, index, size, stored, refs = struct.unpack('<IIIII', rec[16:])
        if digest in entries:
            raise Bad('entry %s repeated' % digest.hex())
        entries[digest] = dict(offset=offset, index=index, size=size, stored=stored, refs=refs)
    pak['holes'] = holes
    pak['entries'] = entries
    pak['top'] = [r.ident('top-level name') for _ in range(r.count('top-level count', 8))]
    folders = {}
    if r.remaining() > 0:
        for _ in range(r.count('folder count', 24)):
            path = r.ident('folder path')
            parent = r.ident('parent path of %r' % path)
            files = []
            for _ in range(r.count('file count of %r' % path, 48)):
                time = struct.unpack('<Q', r.take(8, 'time'))[0]
                fpath = r.ident('file path')
                name = r.ident('file name')
                ext = r.ident('extension')
                digest = r.take(16, 'file digest')
                if fpath.lower() != path.lower():
                    raise Bad('file %r%s lists folder %r inside folder %r' % (fpath, name, fpath, path))
                files.append(dict(time=time, name=name, ext=ext, digest=digest))
            subs = [r.ident('subfolder of %r' % path) for _ in range(r.count('subfolder count', 8))]
            key = path.lower()
            if key in folders:
                raise Bad('folder %r repeated' % path)
            folders[key] = dict(path=path, parent=parent, files=files, subs=subs)
    if r.remaining():
        raise Bad('%d bytes after the last folder' % r.remaining())
    pak['folders'] = folders
    return pak


def check_structure(pak):
    problems = []
    n = pak['datafiles']
    for index, offset, size in pak['holes']:
        if index >= n:
            problems.append('hole in data file %d of %d' % (index, n))
    for digest, e in pak['entries'].items():
        if e['index'] >= n:
            problems.append('entry %s in data file %d of %d' % (digest.hex(), e['index'], n))
    folders = pak['folders']
    uses = {}
    for key, f in folders.items():
        path = f['path']
        if path:
            if not path.endswith('/') or path.startswith('/') or '\\' in path:
                problems.append('folder path %r is not a normalised relative path' % path)
            parts = path[:-1].split('/')
            if any(p in ('', '.', '..') for p in parts):
                problems.append('folder path %r has an empty, "." or ".." component' % path)
            parent = '/'.join(parts[:-1]) + '/' if len(parts) > 1 else ''
            if f['parent'].lower() != parent.lower():
                problems.append('folder %r names parent %r' % (path, f['parent']))
            elif parent.lower() not in folders:
                problems.append('parent %r of %r has no record' % (parent, path))
            elif parts[-1].lower() not in [s.lower() for s in folders[parent.lower()]['subs']]:
                problems.append('%r is not listed in its parent' % path)
        for s in f['subs']:
            if (path + s + '/').lower() not in folders:
                problems.append('subfolder %r of %r has no record' % (s, path))
        names = set()
        for rec in f['files']:
            full = (rec['name'] + ('.' + rec['ext'] if rec['ext'] else '')).lower()
            if full in names:
                problems.append('file %r repeated in %r' % (full, path))
            names.add(full)
            if rec['digest'] != bytes(16):
                if rec['digest'] not in pak['entries']:
                    problems.append('file %r%s: digest matches no entry' % (path, full))
                uses[rec['digest']] = uses.get(rec['digest'], 0) + 1
    if folders and '' not in folders:
        problems.append('folders without a root folder')
    root_subs = [s.lower() for s in folders[''].get('subs', [])] if '' in folders else []
    if [s.lower() for s in pak['top']] != root_subs:
        problems.append('top-level names %r differ from the root\'s subfolders' % pak['top'])
    for digest, e in pak['entries'].items():
        if e['refs'] != uses.get(digest, 0):
            problems.append('entry %s: %d references recorded, %d files use it'
                            % (digest.hex(), e['refs'], uses.get(digest, 0)))
    return problems


def check_data(pak, base):
    problems = []
    blobs = {}
    for i in range(pak['datafiles']):
        name = '%s.pakd%03d' % (base, i)
        try:
            with open(name, 'rb') as f:
                blobs[i] = f.read()
        except OSError as e:
            problems.append('data file %s: %s' % (name, e))
    ranges = {}
    for index, offset, size in pak['holes']:
        ranges.setdefault(index, []).append((offset, offset + size, 'hole'))
        if index in blobs and offset + size > len(blobs[index]):
            problems.append('hole %d+%d beyond the end of data file %d' % (offset, size, index))
    contents = {}
    for digest, e in pak['entries'].items():
        ranges.setdefault(e['index'], []).append((e['offset'], e['offset'] + e['stored'], 'entry ' + digest.hex()))
        if e['index'] not in blobs:
            continue
        try:
            content, used = decode_stream(blobs[e['index']], e['offset'], e['stored'], e['size'])
        except Bad as err:
            problems.append('entry %s: %s' % (digest.hex(), err))
            continue
        if content_digest(content) != digest:
            problems.append('entry %s: content digest %s' % (digest.hex(), content_digest(content).hex()))
        contents[digest] = content
    for index, rs in ranges.items():
        rs.sort()
        for a, b in zip(rs, rs[1:]):
            if b[0] < a[1]:
                problems.append('data file %d: %s [%d,%d) overlaps %s [%d,%d)' % (index, a[2], a[0], a[1], b[2], b[0], b[1]))
    return problems, contents


def package_files(pak, contents):
    out = {}
    for f in pak['folders'].values():
        for rec in f['files']:
            full = f['path'] + rec['name'] + ('.' + rec['ext'] if rec['ext'] else '')
            out[full] = contents.get(rec['digest']) if rec['digest'] != bytes(16) else None
    return out


def check_tree(files, tree):
    problems = []
    want = {}
    for root, dirs, names in os.walk(tree):
        for n in names:
            full = os.path.join(root, n)
            rel = os.path.relpath(full, tree).replace(os.sep, '/')
            with open(full, 'rb') as f:
                want[rel] = f.read()
    have = {k.lower(): v for k, v in files.items()}
    for rel, data in sorted(want.items()):
        if rel.lower() not in have:
            problems.append('%s: missing from the package' % rel)
        elif have[rel.lower()] != data:
            problems.append('%s: bytes differ' % rel)
    extra = set(have) - {k.lower() for k in want}
    for k in sorted(extra):
        problems.append('%s: in the package but not in the folder' % k)
    return problems


def check_manifest(pak, files, manifest):
    problems = []
    have = {k.lower(): v for k, v in files.items()}
    with open(manifest) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            path, size, digest, hexdata = line.rstrip('\n').split('\t')
            if path.lower() not in have:
                problems.append('%s: missing' % path)
                continue
            data = have[path.lower()]
            if hexdata == '-':
                if data is not None:
                    problems.append('%s: should have no content' % path)
            elif data != bytes.fromhex(hexdata):
                problems.append('%s: bytes differ' % path)
    return problems


def main(argv):
    args = argv[1:]
    if not args or args[0] in ('-h', '--help'):
        print(__doc__)
        return 0 if args else 1
    header_path = args[0]
    tree = manifest = None
    quiet = '--quiet' in args
    if '--tree' in args:
        tree = args[args.index('--tree') + 1]
    if '--manifest' in args:
        manifest = args[args.index('--manifest') + 1]
    base = header_path[:-5] if header_path.endswith('.pakh') else header_path
    try:
        with open(base + '.pakh', 'rb') as f:
            raw = f.read()
        pak = parse_header(raw)
    except (OSError, Bad) as e:
        print('%s: %s' % (header_path, e), file=sys.stderr)
        return 1
    problems = check_structure(pak)
    data_problems, contents = check_data(pak, base)
    problems += data_problems
    files = package_files(pak, contents)
    if tree:
        problems += check_tree(files, tree)
    if manifest:
        problems += check_manifest(pak, files, manifest)
    if not quiet:
        print('%s: %d data files, %d entries, %d holes, %d folders, %d files'
              % (header_path, pak['datafiles'], len(pak['entries']), len(pak['holes']),
                 len(pak['folders']), len(files)))
    for p in problems:
        print('%s: %s' % (header_path, p), file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
