#!/usr/bin/env python3
"""Stages the store front's bundle files from their text sources.

    webstage.py SOURCE_DIR OUTPUT_DIR

- every *.json (UTF-8 text) is checked to be JSON and written as UTF-16
  (little endian) with a byte-order mark, the form the store front reads;
- every *.html is copied as it is;
- images.list describes placeholder PNGs, one a line:
  "name.png WIDTH HEIGHT RRGGBB [RRGGBB]" (fill, then an optional 1-pixel
  border); "#" starts a comment. Each is written as an 8-bit RGB PNG.

Uses the Python standard library only; the same inputs give the same bytes.
Every output is written under a temporary name and synced before any is
renamed, so a failed or killed run leaves the previous outputs; what a killed run left is
removed by the next. Exit codes: 0 done, 1 bad input or a failed write (the
message names the file), 2 bad usage.
"""
import argparse
import json
import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import toolfiles  # noqa: E402

TEMPORARY_PREFIX = ".webstage-"


def fail(message):
    print("webstage: " + message, file=sys.stderr)
    sys.exit(1)


def write_all(outputs):
    try:
        toolfiles.write_all_atomically(outputs, TEMPORARY_PREFIX)
    except toolfiles.WriteError as error:
        fail(str(error))


def read_text(path):
    """The UTF-8 text of a source file; exits with its name on failure."""
    try:
        with open(path, "rb") as source:
            data = source.read()
    except OSError as error:
        fail("%s: cannot read the file (%s)" % (path, error.strerror))
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        line = data[:error.start].count(b"\n") + 1
        fail("%s:%d: not UTF-8 text (byte 0x%02x)" % (path, line, data[error.start]))


def png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def make_png(width, height, fill, border):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            edge = border is not None and (x == 0 or y == 0 or x == width - 1 or y == height - 1)
            rows.extend(border if edge else fill)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            png_chunk(b"IEND", b""))


def colour(text, where):
    if len(text) != 6:
        fail("%s: colour %r is not RRGGBB" % (where, text))
    try:
        return bytes.fromhex(text)
    except ValueError:
        fail("%s: colour %r is not RRGGBB" % (where, text))


def stage_images(source, output, outputs):
    for number, line in enumerate(read_text(source).splitlines(), 1):
        where = "%s:%d" % (source, number)
        fields = line.split("#", 1)[0].split()
        if not fields:
            continue
        if len(fields) not in (4, 5) or not fields[0].endswith(".png") or "/" in fields[0]:
            fail(where + ": expected 'name.png WIDTH HEIGHT RRGGBB [RRGGBB]'")
        try:
            width, height = int(fields[1]), int(fields[2])
        except ValueError:
            fail(where + ": width and height must be numbers")
        if not (0 < width <= 2048 and 0 < height <= 2048):
            fail(where + ": width and height must be 1 to 2048")
        border = colour(fields[4], where) if len(fields) == 5 else None
        outputs.append((os.path.join(output, fields[0]), make_png(width, height, colour(fields[3], where), border)))


def main(argv):
    parser = argparse.ArgumentParser(prog="webstage.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source_dir", metavar="SOURCE_DIR")
    parser.add_argument("output_dir", metavar="OUTPUT_DIR")
    args = parser.parse_args(argv)
    source_dir, output_dir = args.source_dir, args.output_dir
    if not os.path.isdir(source_dir):
        fail("%s: %s" % (source_dir, "not a folder" if os.path.exists(source_dir) else "no such folder"))
    try:
        names = sorted(os.listdir(source_dir))
    except OSError as error:
        fail("%s: cannot read the folder (%s)" % (source_dir, error.strerror))
    try:
        os.makedirs(output_dir, exist_ok=True)
    except OSError as error:
        fail("%s: cannot create the output folder (%s)" % (output_dir, error.strerror))
    if not os.path.isdir(output_dir):
        fail("%s: not a folder" % output_dir)
    outputs = []
    for name in names:
        source = os.path.join(source_dir, name)
        if name.endswith(".json"):
            text = read_text(source)
            try:
                json.loads(text)
            except ValueError as error:
                fail("%s: not JSON: %s" % (source, error))
            outputs.append((os.path.join(output_dir, name), b"\xff\xfe" + text.encode("utf-16-le")))
        elif name.endswith(".html"):
            try:
                with open(source, "rb") as page:
                    data = page.read()
            except OSError as error:
                fail("%s: cannot read the file (%s)" % (source, error.strerror))
            outputs.append((os.path.join(output_dir, name), data))
        elif name == "images.list":
            stage_images(source, output_dir, outputs)
    write_all(outputs)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
