#!/usr/bin/env python3
"""Checks that no compile line defines a macro whose value holds the checkout's
or the build folder's absolute path. ccache rewrites such paths in include
options and source names (CCACHE_BASEDIR) but not in a -D value, so one such
line makes its object miss the cache in every other checkout (a fresh CI
clone among them). Paths a test reads belong in the generated TestPaths.h
(vdl_test_paths).

Usage: compile-paths.py COMPILE_COMMANDS ROOT...
Exit 0 when no definition holds a ROOT, 1 otherwise (each is printed with its
source), 2 on unusable arguments.
"""
import json
import shlex
import sys


def definitions(entry):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    for index, word in enumerate(words):
        if word == "-D" and index + 1 < len(words):
            yield words[index + 1]
        elif word.startswith("-D") and len(word) > 2:
            yield word[2:]


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as commands:
            entries = json.load(commands)
    except (OSError, ValueError) as error:
        print(f"{argv[1]}: {error}", file=sys.stderr)
        return 2
    roots = [root.rstrip("/") for root in argv[2:] if root.strip("/")]
    found = 0
    for entry in entries:
        for definition in definitions(entry):
            root = next((root for root in roots if root + "/" in definition or definition.endswith(root)), None)
            if root is not None:
                found += 1
                print(f"{entry.get('file', '?')}: -D{definition} holds {root}")
    if found:
        print(f"{found} definitions hold a checkout or build path: their objects miss ccache in other checkouts")
        return 1
    print(f"{len(entries)} compile lines, no definition holds {' or '.join(roots)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
