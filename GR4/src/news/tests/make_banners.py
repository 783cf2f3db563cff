#!/usr/bin/env python3
"""Writes the banner decoder's fixtures with the Python standard library only:
PNG files (zlib and struct), baseline grayscale JPEG files (a small encoder of
8x8 blocks of one grey each, quantisation 1, so that decoding is exact), and
for each decodable picture the pixels it must decode to as 8-bit RGBA with
premultiplied alpha (alpha last). The manifest "banners.txt" lists every
fixture: name, width, height and "ok" or "refused".

Usage: make_banners.py <output folder>
       make_banners.py --check <fixture folder>   (exit 1 when the folder
       differs from what the generator writes)
"""
import filecmp
import os
import shutil
import struct
import sys
import tempfile
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_file(width, height, colour_type, rows, palette=None, transparency=None):
    """rows: filtered scanlines already holding the pixel bytes (filter 0 added here)."""
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if palette is not None:
        out += png_chunk(b"PLTE", b"".join(bytes(entry) for entry in palette))
    if transparency is not None:
        out += png_chunk(b"tRNS", bytes(transparency))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    out += png_chunk(b"IDAT", zlib.compress(raw, 9))
    out += png_chunk(b"IEND", b"")
    return out


def premultiplied(r, g, b, a):
    # c * a / 255 is never a half (255 is odd), so round() is exact here.
    return bytes([round(r * a / 255), round(g * a / 255), round(b * a / 255), a])


# Baseline JPEG: standard luminance DC table, an AC table of EOB only.
DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALUES = list(range(12))
AC_BITS = [1, 1] + [0] * 14
AC_VALUES = [0x00, 0xF0]


def huffman_codes(bits, values):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, code, length):
        for i in range(length - 1, -1, -1):
            self.value = (self.value << 1) | ((code >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)
                self.value = 0
                self.count = 0

    def flush(self):
        while self.count != 0:
            self.put(1, 1)
        return bytes(self.out)


def jpeg_gray(width, height, block_grey):
    """block_grey(bx, by) -> grey of that 8x8 block."""
    marker = lambda kind, data: b"\xFF" + bytes([kind]) + struct.pack(">H", len(data) + 2) + data
    out = b"\xFF\xD8"
    out += marker(0xDB, b"\x00" + b"\x01" * 64)
    out += marker(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    out += marker(0xC4, b"\x00" + bytes(DC_BITS) + bytes(DC_VALUES))
    out += marker(0xC4, b"\x10" + bytes(AC_BITS) + bytes(AC_VALUES))
    out += marker(0xDA, b"\x01\x01\x00\x00\x3F\x00")
    dc_codes = huffman_codes(DC_BITS, DC_VALUES)
    ac_codes = huffman_codes(AC_BITS, AC_VALUES)
    bits = BitWriter()
    previous = 0
    for by in range((height + 7) // 8):
        for bx in range((width + 7) // 8):
            dc = 8 * (block_grey(bx, by) - 128)
            diff = dc - previous
            previous = dc
            size = abs(diff).bit_length()
            bits.put(*dc_codes[size])
            if size:
                bits.put(diff if diff > 0 else diff + (1 << size) - 1, size)
            bits.put(*ac_codes[0x00])
    out += bits.flush()
    out += b"\xFF\xD9"
    return out


def check(folder):
    scratch = tempfile.mkdtemp(prefix="banners-")
    try:
        write_fixtures(scratch)
        expected, present = sorted(os.listdir(scratch)), sorted(os.listdir(folder))
        differences = ["missing: " + name for name in expected if name not in present]
        differences += ["not generated: " + name for name in present if name not in expected]
        differences += ["differs: " + name for name in expected if name in present and
                        not filecmp.cmp(os.path.join(scratch, name), os.path.join(folder, name), shallow=False)]
    finally:
        shutil.rmtree(scratch)
    for line in differences:
        print("make_banners: %s: %s" % (folder, line))
    return 1 if differences else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        return check(sys.argv[2])
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    write_fixtures(sys.argv[1])
    return 0


def write_fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    manifest = []

    def write(name, data, width, height, pixels=None):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        if pixels is not None:
            assert len(pixels) == width * height * 4
            with open(os.path.join(folder, name + ".rgba"), "wb") as f:
                f.write(pixels)
        manifest.append("%s %d %d %s" % (name, width, height, "ok" if pixels is not None else "refused"))

    # RGBA with alphas 0, 1, 127, 128, 254 and 255 and channels near both ends.
    width, height = 6, 3
    rows, expected = [], b""
    for y in range(height):
        row = []
        for x in range(width):
            r, g, b = (x * 51 + y * 7) % 256, 255 - x * 13, (y * 100 + 3) % 256
            a = [0, 1, 127, 128, 254, 255][x]
            row += [r, g, b, a]
            expected += premultiplied(r, g, b, a)
        rows.append(row)
    write("rgba_6x3.png", png_file(width, height, 6, rows), width, height, expected)

    # RGB: opaque.
    width, height = 5, 4
    rows, expected = [], b""
    for y in range(height):
        row = []
        for x in range(width):
            r, g, b = x * 60, y * 80, 200 - x * 10 - y * 5
            row += [r, g, b]
            expected += premultiplied(r, g, b, 255)
        rows.append(row)
    write("rgb_5x4.png", png_file(width, height, 2, rows), width, height, expected)

    # Palette with a transparency entry per colour.
    palette = [(255, 0, 0), (0, 255, 0), (10, 20, 30), (200, 100, 50)]
    alphas = [255, 0, 64, 200]
    width, height = 4, 2
    rows, expected = [], b""
    for y in range(height):
        row = [(x + y) % 4 for x in range(width)]
        rows.append(row)
        for index in row:
            expected += premultiplied(*palette[index], alphas[index])
    write("palette_4x2.png", png_file(width, height, 3, rows, palette, alphas), width, height, expected)

    # The largest accepted size, one row.
    width, height = 2048, 1
    row = [(x * 3) % 256 for x in range(width)]
    expected = b"".join(premultiplied(v, v, v, 255) for v in row)
    write("gray_2048x1.png", png_file(width, height, 0, [row]), width, height, expected)

    # Too wide by one; and a header claiming 65536 x 65536 with almost no data:
    # both refused from the header, before any pixel is allocated.
    write("gray_2049x1.png", png_file(2049, 1, 0, [[0] * 2049]), 2049, 1)
    huge = png_file(65536, 65536, 6, [[0, 0, 0, 0]])
    write("huge_65536x65536.png", huge, 65536, 65536)

    # Truncated inside the pixel data; and bytes of no known format.
    whole = png_file(5, 4, 2, [[(x * 40 + y) % 256 for x in range(15)] for y in range(4)])
    write("truncated_5x4.png", whole[: len(whole) - 20], 5, 4)
    write("text_1x1.bin", b"<html>not a picture</html>", 1, 1)

    # Grayscale JPEG whose size is no multiple of 8: blocks of one grey each.
    grey = lambda bx, by: (16 + 37 * bx + 53 * by) % 240
    width, height = 12, 10
    expected = b""
    for y in range(height):
        for x in range(width):
            v = grey(x // 8, y // 8)
            expected += bytes([v, v, v, 255])
    write("gray_12x10.jpg", jpeg_gray(width, height, grey), width, height, expected)
    write("gray_2056x8.jpg", jpeg_gray(2056, 8, grey), 2056, 8)
    jpeg = jpeg_gray(16, 16, grey)
    write("truncated_16x16.jpg", jpeg[: len(jpeg) // 2], 16, 16)

    with open(os.path.join(folder, "banners.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    sys.exit(main())
