#!/usr/bin/env python3
"""Writes the seed corpus of ResLoadFuzz: small binary resource files built
from the file layout with the standard library only (struct, zlib, hashlib)."""
import hashlib
import os
import struct
import sys
import zlib


def tag(text):
    return text[::-1].encode()


def entry(text):
    data = text.encode()
    return struct.pack('<II', (zlib.crc32(data) + len(data)) & 0xFFFFFFFF, len(data)) + data + b'\0'


def context(ids, files, fns):
    table = list(ids)
    records = []
    for path, name, ext in files:
        before = list(table)
        for part in (path, name, ext):
            if part in before:
                records.append(before.index(part))
            else:
                table.append(part)
                records.append(len(table) - 1)
    for fn in fns:
        if fn not in table:
            table.append(fn)
        records.append(table.index(fn))
    body = tag('CTX3') + struct.pack('<IIII', len(ids), len(files), len(fns), len(table))
    entries = b''.join(entry(t) for t in table)
    width = 1 if len(table) < 256 else 2 if len(table) < 65536 else 4
    code = {1: 'B', 2: 'H', 4: 'I'}[width]
    return body + entries + b'\0' * (len(entries) % 4) + b''.join(struct.pack('<' + code, r) for r in records)


def cell(code, count=0, aux=0, value=0):
    return struct.pack('<II', (code << 28) | (aux << 21) | count, value & 0xFFFFFFFF)


def data_block(cells, items, strings):
    blob, offsets = b'', []
    for item in items:
        offsets.append(len(blob))
        blob += item + b'\0' * (-len(item) % 4)
    sblob, soffsets = b'', []
    for s in strings:
        soffsets.append(len(sblob))
        sblob += s.encode() + b'\0'
    head = tag('DATA') + struct.pack('<IIIII', len(cells), len(items), len(strings), len(blob), len(sblob))
    return (head + b''.join(struct.pack('<I', o) for o in offsets) +
            b''.join(struct.pack('<I', o) for o in soffsets) + b''.join(cells) + blob + sblob)


def sample_body():
    ctx = context(['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'], [('data/lvl/', 'map', 'qnt')], ['print'])
    cells = [cell(3, 8, 0, 1)]
    for i in range(8):
        cells += [cell(6, 0, 0, i), None]
    cells[2] = cell(0, 0, 0, 7)
    cells[4] = cell(1, 0, 0, -3)
    cells[6] = cell(2, 0, 0, struct.unpack('<I', struct.pack('<f', 1.5))[0])
    cells[8] = cell(5, 2, 0, 0)
    cells[10] = cell(7, 0, 0, 0)
    cells[12] = cell(4, 2, 0, 17 - 12)
    cells[14] = cell(9, 1, 0, 19 - 14)
    cells[16] = cell(10, 0, 0, 2 - 16)
    cells += [cell(0, 2, 4, 0), cell(4, 3, 1, 1), cell(15)]
    return ctx + data_block(cells, [struct.pack('<II', 1, 2), b'xyz'], ['hi'])


def with_digest(data):
    return data + hashlib.md5(data).digest()


def main(folder):
    os.makedirs(folder, exist_ok=True)
    body = sample_body()
    packed = zlib.compress(body, 9)
    files = {
        'none.qnt': with_digest(tag('QNT1') + tag('NONE') + body),
        'zlib.qnt': with_digest(tag('QNT1') + tag('ZLIB') + struct.pack('<II', len(body) + 8, len(packed)) + packed),
        'nomagic.qnt': b'XXXX' + body,
        'legacy.qnt': with_digest(tag('QNT1') + tag('NONE') + tag('CNTX') + struct.pack('<II', 1, 1) +
                                  b'key\0dir/file.txt\0' +
                                  data_block([cell(3, 1, 0, 1), cell(6), cell(7)], [], [])),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus', 'ResLoadFuzz'))
