#!/usr/bin/env python3
"""Reads the remote console's messages with struct, from the published
layouts alone, and prints one line per message. Input: records of the kind's
name, a newline, a little-endian 32-bit size and that many bytes."""
import struct
import sys


def text(area, offset, length):
    assert offset + length < len(area), "text past the area"
    assert area[offset + length] == 0, "text without terminator"
    return area[offset:offset + length].decode("utf-8")


def log_line(data):
    (tag_len, tag_off, text_len, text_off, line, file_len, file_off, r, g, b, _pad, _time, _m1,
     _m2) = struct.unpack_from("<7I4B3I", data, 0)
    area = data[44:]
    assert len(area) == text_len + file_len + tag_len + 3, "size is 44 + T + F + L + 3"
    assert len(area) <= 4096
    assert text_off == 0 and file_off == text_len + 1 and tag_off == text_len + file_len + 2
    return "LogLine tag=%s colour=%d,%d,%d line=%d file=%s text=%s" % (
        text(area, tag_off, tag_len), r, g, b, line, text(area, file_off, file_len), text(area, text_off, text_len))


def log_tree(data):
    line, file_len, file_off, reserved, r, g, b, _pad, items, first = struct.unpack_from("<4I4B2I", data, 0)
    area = data[28:]
    assert len(area) <= 4096 and reserved == 0 and (r, g, b) == (0, 0, 0)
    assert file_off == 0 and first == file_len + 1
    name = text(area, file_off, file_len)
    position = first
    texts = []
    for _ in range(items):
        size, offset = struct.unpack_from("<2I", area, position)
        assert offset == position + 8
        texts.append(text(area, offset, size - 1))
        position = offset + size
    assert position == len(area), "nothing after the last item"
    shown = "[%s]" % "|".join(texts) if items <= 3 else "leaf=" + texts[-1]
    return "LogTree line=%d file=%s items=%d %s" % (line, name, items, shown)


def watch(data):
    r, g, b, _pad, name_off, name_size, value_off, value_size = struct.unpack_from("<4B4I", data, 0)
    area = data[20:]
    assert (r, g, b) == (0, 0, 0) and name_off == 0 and value_off == name_size
    assert len(data) == 20 + name_size + value_size
    return "DebugWatchMsg size=%d name=%s value=%s" % (
        len(data), text(area, name_off, name_size - 1), text(area, value_off, value_size - 1))


def main():
    blob = open(sys.argv[1], "rb").read()
    position = 0
    readers = {"LogLine": log_line, "LogTree": log_tree, "DebugWatchMsg": watch}
    while position < len(blob):
        end = blob.index(b"\n", position)
        kind = blob[position:end].decode()
        (size,) = struct.unpack_from("<I", blob, end + 1)
        data = blob[end + 5:end + 5 + size]
        position = end + 5 + size
        print(readers[kind](data))


main()
