#!/usr/bin/env python3
"""Decodes compressed streams written by the engine with Python's zlib alone.

Usage: check_streams.py <writer executable> <work folder>

Runs the writer, then for every <name>.zs checks the format independently:
the block size word, chunks that each (but the last) decode to exactly one
block, and the joined chunks inflating to the bytes of <name>.plain.
"""
import os
import struct
import subprocess
import sys
import zlib


def check(stream, plain):
    if len(stream) < 4:
        return "shorter than the block-size word"
    block_size = struct.unpack_from("<I", stream, 0)[0]
    if not 1 <= block_size <= 1048576:
        return "block size %d out of range" % block_size
    at = 4
    chunks = []
    while at + 4 <= len(stream):
        n = struct.unpack_from("<I", stream, at)[0]
        if n == 0 or at + 4 + n > len(stream):
            return "bad chunk length %d at %d" % (n, at)
        chunks.append(stream[at + 4:at + 4 + n])
        at += 4 + n
    if at != len(stream):
        return "%d stray bytes at the end" % (len(stream) - at)
    d = zlib.decompressobj()
    out = bytearray()
    for i, chunk in enumerate(chunks):
        piece = d.decompress(chunk)
        last = i == len(chunks) - 1
        if not last and len(piece) != block_size:
            return "chunk %d decodes to %d bytes, not one block" % (i, len(piece))
        out += piece
    if not d.eof:
        return "the zlib stream does not end"
    if d.unused_data:
        return "bytes after the end of the zlib stream"
    if bytes(out) != plain:
        return "decoded bytes differ (%d vs %d)" % (len(out), len(plain))
    # The same bytes as one zlib stream, without the length words.
    if zlib.decompress(b"".join(chunks)) != plain:
        return "joined chunks differ"
    return None


def main():
    writer, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    subprocess.run([writer, folder], check=True)
    names = sorted(f[:-3] for f in os.listdir(folder) if f.endswith(".zs"))
    if not names:
        print("no streams written")
        return 1
    failed = 0
    for name in names:
        with open(os.path.join(folder, name + ".zs"), "rb") as f:
            stream = f.read()
        with open(os.path.join(folder, name + ".plain"), "rb") as f:
            plain = f.read()
        problem = check(stream, plain)
        print("%-20s %s" % (name, problem or "ok"))
        failed += problem is not None
    empty = os.path.join(folder, "empty_fast.zs")
    with open(empty, "rb") as f:
        if f.read() != bytes.fromhex("0000040008000000780103000000 0001".replace(" ", "")):
            print("empty_fast: not the 16-byte empty stream")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
