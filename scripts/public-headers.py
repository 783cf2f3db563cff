#!/usr/bin/env python3
"""Checks that a library's public headers are only those code outside it reaches.

A public header is a file under LIB/inc/<name>/; it is reached when a file of
the tree outside LIB/src and LIB/inc (another library, the library's driver or
tools) includes it, or when a reached public header includes it. Every other
header belongs beside its sources in LIB/src.

Usage: public-headers.py ROOT LIB (the library's folder under ROOT, e.g. GR4)
Exit 0 when every public header is reached, 1 otherwise (each unreached header
printed relative to ROOT), 2 on unusable arguments.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
SOURCES = (".h", ".hpp", ".cpp", ".c", ".inl", ".mm")


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [a or b for a, b in INCLUDE.findall(f.read())]


def main(argv):
    if len(argv) != 3 or not os.path.isdir(os.path.join(argv[1], argv[2], "inc")):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, lib = argv[1], argv[2]
    inc = os.path.join(root, lib, "inc")
    public = {}
    for folder, subfolders, files in os.walk(inc):
        subfolders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            public[os.path.relpath(path, inc)] = path
    inside = (os.path.join(root, lib, "src") + os.sep, inc + os.sep)
    reached, todo = set(), []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if not s.startswith(".") and s != "build")
        for name in files:
            path = os.path.join(folder, name)
            if name.endswith(SOURCES) and not path.startswith(inside):
                todo += [i for i in includes(path) if i in public]
    while todo:
        header = todo.pop()
        if header not in reached:
            reached.add(header)
            todo += [i for i in includes(public[header]) if i in public]
    unreached = sorted(set(public) - reached)
    for header in unreached:
        print(f"{os.path.relpath(public[header], root)}: no file outside {lib} reaches it: "
              f"move it beside its sources in {lib}/src")
    if unreached:
        print(f"{len(unreached)} public headers nothing outside reaches")
        return 1
    print(f"{len(public)} public headers, each reached from outside {lib}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
