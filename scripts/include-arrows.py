#!/usr/bin/env python3
"""Checks that the libraries of the tree include one way: a file of a library
(its sources, headers, tests, benchmarks, fuzz targets and tools alike) may
include headers of its own library and of the libraries below it, never of a
library above it.

An include is a library's when it is written under the library's name
("app/CApplication.h") or when only that library has a header of that
path (a private header such as "frontend/CEngine.h"); one beside the
including file or in the including library or a lower one is that file's.
Headers of no library (the system's, third parties') are not checked.

Usage: include-arrows.py ROOT LIBRARY LIBRARY... (the libraries' folders under
ROOT, lowest first, e.g. vdl VdlExt GR4)
Exit 0 when no file includes upward, 1 otherwise (each include printed with
its file, relative to ROOT), 2 on unusable arguments.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
SOURCES = (".h", ".hpp", ".cpp", ".c", ".inl")


def files_of(root, library):
    """The library's source files, relative to ROOT."""
    top = os.path.join(root, library)
    for folder, subfolders, files in os.walk(top):
        subfolders[:] = sorted(name for name in subfolders if not name.startswith("."))
        for name in sorted(files):
            if name.endswith(SOURCES):
                yield os.path.relpath(os.path.join(folder, name), root)


def header_suffixes(paths):
    """Every trailing part of every path ("a/b/c.h": "c.h", "b/c.h", "a/b/c.h")."""
    suffixes = set()
    for path in paths:
        parts = path.split("/")
        for start in range(len(parts)):
            suffixes.add("/".join(parts[start:]))
    return suffixes


def owner(header, level, names, suffixes):
    """The level of the library above `level` whose header `header` is, else None."""
    for above in range(level + 1, len(names)):
        if header.startswith(names[above] + "/"):
            return above
    if any(header in suffixes[own] for own in range(level + 1)):
        return None
    for above in range(level + 1, len(names)):
        if header in suffixes[above]:
            return above
    return None


def upward_includes(root, names):
    files = [list(files_of(root, name)) for name in names]
    suffixes = [header_suffixes(paths) for paths in files]
    found = []
    for level, paths in enumerate(files):
        for path in paths:
            beside = os.path.dirname(os.path.join(root, path))
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                for line in text:
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = os.path.normpath(match.group(1) or match.group(2)).replace(os.sep, "/")
                    if match.group(1) and os.path.isfile(os.path.join(beside, header)) and \
                            not header.startswith(tuple(name + "/" for name in names[level + 1:])):
                        continue
                    above = owner(header, level, names, suffixes)
                    if above is not None:
                        found.append((path, header, names[level], names[above]))
    return found, sum(len(paths) for paths in files[:-1])


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, names = argv[1], [name.strip("/") for name in argv[2:]]
    missing = [name for name in names if not os.path.isdir(os.path.join(root, name))]
    if missing or len(set(names)) != len(names):
        print(f"{', '.join(missing) or 'a library named twice'}: not a set of folders under {root}", file=sys.stderr)
        return 2
    found, checked = upward_includes(root, names)
    for path, header, mine, theirs in found:
        print(f"{path}: includes {header}: {mine} may not include {theirs}, a library above it")
    if found:
        print(f"{len(found)} upward includes")
        return 1
    print(f"{checked} files of {', '.join(names[:-1])} include no library above their own")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
