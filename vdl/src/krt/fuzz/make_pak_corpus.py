#!/usr/bin/env python3
"""Writes package-header shapes into the PakHeaderFuzzer corpus (standard
library only). Input layout: flags byte (1: append the CRC-32), 16-bit header
length, header bytes, data-file bytes."""
import os
import struct
import sys


def u32(v):
    return struct.pack('<I', v)


def ident(text):
    data = text.encode()
    return u32(len(data)) + data + b'\0' * (4 - len(data) % 4)


def table():
    # magic, size limit, no data files, no holes, no entries
    return u32(0x50414B38) + u32(0) + u32(0) + u32(0) + u32(0)


def folder(path, parent, files, subs):
    out = ident(path) + ident(parent) + u32(len(files))
    for name, ext in files:
        out += struct.pack('<Q', 0) + ident(path) + ident(name) + ident(ext) + b'\0' * 16
    out += u32(len(subs)) + b''.join(ident(s) for s in subs)
    return out


def case(header):
    return bytes([1]) + struct.pack('<H', len(header)) + header


def repeated_subfolder():
    # Every level lists its one subfolder twice.
    depth = 12
    header = table() + u32(1) + ident('a') + u32(depth + 1)
    path = ''
    for level in range(depth + 1):
        sub = ['a', 'A'] if level < depth else []
        header += folder(path, path[:path[:-1].rfind('/') + 1] if path else '', [('f', 'bin')], sub)
        path += 'a/'
    return case(header)


def deep_tree():
    depth = 120
    header = table() + u32(1) + ident('d') + u32(depth + 1)
    path = ''
    for level in range(depth + 1):
        parent = path[:path[:-1].rfind('/') + 1] if path else ''
        header += folder(path, parent, [('leaf', '')] if level == depth else [], ['d'] if level < depth else [])
        path += 'd/'
    return case(header)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus', 'PakHeaderFuzzer')
    os.makedirs(out, exist_ok=True)
    for name, data in (('repeated_subfolder', repeated_subfolder()), ('deep_tree', deep_tree())):
        assert len(data) - 3 < 65536, name
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
