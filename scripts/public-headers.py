#!/usr/bin/env python3
"""Checks a library's face against what the targets outside it really include.

The library's public headers are the files under LIB/inc; its private ones
everything under LIB/src. The check reads the build's compile database
(CMake's compile_commands.json) and, for each compiled file, the target that
compiles it (its object's CMakeFiles/<target>.dir) and the include paths the
command gives (-I, -iquote, -isystem, -idirafter). Every #include of the file,
and of each header it reaches inside ROOT, is resolved as the compiler does:
a quoted name beside the including file first, then the -iquote paths, then
the others in order; so a header is found whatever its spelling.

A target belongs, by its sources (those the build generates, under the
command's directory, left aside), to
  the library itself   all under LIB/src, outside any tests, bench or fuzz folder;
  the tests            all inside a tests, bench or fuzz folder: tests,
                       benchmarks and fuzz targets may reach private headers
                       (they link the library's test support);
  the outside          every other target, all of whose files are checked.
The check fails when an outside target puts LIB/src (or a folder in it) on its
include path, when an outside file reaches a private header, when a public
header is reached by no outside target, and with --most N when there are more
than N public headers. Each outside target's count of public headers reached
is printed.

Usage: public-headers.py ROOT LIB COMPILE_COMMANDS [--most N]
Exit 0 when the face holds, 1 otherwise (each fault printed, paths relative to
ROOT), 2 on unusable arguments or an unreadable compile database.
"""
import collections
import json
import os
import re
import shlex
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
TEST_FOLDERS = {"tests", "bench", "fuzz"}
TARGET = re.compile(r"CMakeFiles/([^/]+)\.dir/")
PATH_FLAGS = ("-iquote", "-isystem", "-idirafter", "-I")


class Resolver:
    """Includes of files under ROOT, resolved through a command's include paths."""

    def __init__(self, root):
        self.root = root
        self.parsed = {}
        self.exists = {}

    def includes(self, path):
        if path not in self.parsed:
            try:
                with open(path, encoding="utf-8", errors="replace") as text:
                    self.parsed[path] = [(a or b, bool(a)) for a, b in INCLUDE.findall(text.read())]
            except OSError:
                self.parsed[path] = []
        return self.parsed[path]

    def isfile(self, path):
        if path not in self.exists:
            self.exists[path] = os.path.isfile(path)
        return self.exists[path]

    def resolve(self, including, name, quoted, quote_dirs, dirs):
        bases = ([os.path.dirname(including)] + quote_dirs if quoted else []) + dirs
        for base in bases:
            candidate = os.path.normpath(os.path.join(base, name))
            if self.isfile(candidate):
                return candidate
        return None

    def reach(self, source, quote_dirs, dirs):
        """Every file under ROOT the source reaches, with the include that first reached it."""
        found = {source: None}
        todo = [source]
        while todo:
            path = todo.pop()
            for name, quoted in self.includes(path):
                target = self.resolve(path, name, quoted, quote_dirs, dirs)
                if target is None or target in found or not target.startswith(self.root + os.sep):
                    continue
                found[target] = (path, name)
                todo.append(target)
        return found


def command_words(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def include_paths(words, directory):
    """The quote-only paths and the others, in command order, absolute."""
    quote_dirs, dirs = [], []
    i = 0
    while i < len(words):
        word = words[i]
        for flag in PATH_FLAGS:
            if word == flag and i + 1 < len(words):
                value, i = words[i + 1], i + 1
            elif word.startswith(flag) and len(word) > len(flag):
                value = word[len(flag):]
            else:
                continue
            path = os.path.normpath(os.path.join(directory, value))
            (quote_dirs if flag == "-iquote" else dirs).append(path)
            break
        i += 1
    return quote_dirs, dirs


def target_of(words, source):
    """The target whose object the command writes; the source itself when it names none."""
    for i, word in enumerate(words):
        value = words[i + 1] if word == "-o" and i + 1 < len(words) else (word[2:] if word.startswith("-o") else None)
        if value:
            match = TARGET.search(value.replace(os.sep, "/"))
            if match:
                return match.group(1)
    return source


def is_test(path, root):
    parts = os.path.relpath(path, root).split(os.sep)
    return any(part in TEST_FOLDERS for part in parts[:-1])


def inside(path, folder):
    return path == folder or path.startswith(folder + os.sep)


def main(argv):
    arguments = list(argv[1:])
    most = None
    if "--most" in arguments:
        at = arguments.index("--most")
        try:
            most = int(arguments[at + 1])
        except (IndexError, ValueError):
            print(__doc__.strip(), file=sys.stderr)
            return 2
        del arguments[at:at + 2]
    if len(arguments) != 3 or not os.path.isdir(os.path.join(arguments[0], arguments[1], "inc")):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.realpath(arguments[0])
    lib = arguments[1]
    try:
        with open(arguments[2], encoding="utf-8") as database:
            entries = json.load(database)
    except (OSError, ValueError) as error:
        print(f"{arguments[2]}: {error}", file=sys.stderr)
        return 2
    inc = os.path.join(root, lib, "inc")
    src = os.path.join(root, lib, "src")
    public = set()
    for folder, subfolders, files in os.walk(inc):
        subfolders.sort()
        public.update(os.path.join(folder, name) for name in files)

    def shown(path):
        return os.path.relpath(path, root)

    def shown_target(target):
        return shown(target) if os.path.isabs(target) else target

    compiled = collections.defaultdict(list)
    for entry in entries:
        directory = os.path.realpath(entry.get("directory", root))
        source = os.path.realpath(os.path.join(directory, entry["file"]))
        words = command_words(entry)
        compiled[target_of(words, source)].append((source, directory, words))

    def kind(sources):
        written = [source for source, directory, _ in sources
                   if inside(source, root) and not inside(source, directory)]
        if written and all(inside(source, src) and not is_test(source, root) for source in written):
            return "own"
        if written and all(is_test(source, root) for source in written):
            return "test"
        return "outside"

    resolver = Resolver(root)
    faults = []
    reached_by = collections.defaultdict(set)
    for target in sorted(compiled, key=shown_target):
        if kind(compiled[target]) != "outside":
            continue
        path_fault, private_faults = False, set()
        for source, directory, words in compiled[target]:
            quote_dirs, dirs = include_paths(words, directory)
            if not path_fault and any(inside(d, src) for d in quote_dirs + dirs):
                path_fault = True
                faults.append(f"{shown_target(target)}: puts {shown(src)} on its include path ({shown(source)}): "
                              f"only {lib}'s own libraries and its tests may")
            for path, via in resolver.reach(source, quote_dirs, dirs).items():
                if path in public:
                    reached_by[target].add(path)
                elif inside(path, src) and path not in private_faults:
                    private_faults.add(path)
                    faults.append(f"{shown_target(target)}: {shown(via[0])} reaches the private header "
                                  f"{shown(path)} (#include \"{via[1]}\")")
    reached = set().union(*reached_by.values()) if reached_by else set()
    for header in sorted(public - reached):
        faults.append(f"{shown(header)}: no target outside {lib} reaches it: move it beside its sources in "
                      f"{shown(src)}")
    if most is not None and len(public) > most:
        faults.append(f"{len(public)} public headers in {shown(inc)}: at most {most}")
    for target in sorted(reached_by, key=shown_target):
        names = ", ".join(sorted(os.path.relpath(h, inc) for h in reached_by[target]))
        print(f"{shown_target(target)}: {len(reached_by[target])} public headers ({names})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} faults of {lib}'s public face")
        return 1
    print(f"{len(public)} public headers, each reached from outside {lib}; no outside target reaches a private one")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
