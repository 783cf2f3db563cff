#!/usr/bin/env python3
"""Checks that no production file of a library holds more than MOST lines of
code: lines with something besides comments and blanks (preprocessor lines
count; a comment's lines do not, nor the blank lines). Files in tests, bench
and fuzz folders are not measured. The list LONG names, one a line, the files
over today ('#' starts a comment); a listed file that is no longer over, or
is gone, fails too, so the list only shrinks.

Usage: file-lines.py ROOT LONG [--most N] [--write]
ROOT is the library's folder; the files measured are its .h, .hpp, .inl and
.cpp files, printed with their counts, longest first. --write replaces LONG's
names with the files over today (its leading comment kept) and exits 0.
Exit 0 when every file over is listed and every listed file is over, 1
otherwise (each named), 2 on unusable arguments.
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = {"tests", "bench", "fuzz"}
SUFFIXES = (".h", ".hpp", ".inl", ".cpp")


def _layers():
    spec = importlib.util.spec_from_file_location("include_layers", os.path.join(HERE, "include-layers.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# The comment and literal grammar of the layer check: one reading of C++.
CODE = _layers().CODE


def code_lines(text):
    """The number of lines that hold code once comments are taken out."""
    kept = CODE.sub(lambda m: "\n" * m.group(0).count("\n") if m.group(0)[0] == "/" else m.group(0), text)
    return sum(1 for line in kept.split("\n") if line.strip())


def measured_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(name for name in subfolders if name not in SKIPPED)
        for name in sorted(files):
            if name.endswith(SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root), path


def read_list(path):
    head, names = [], []
    with open(path) as f:
        for line in f:
            text = line.split("#", 1)[0].strip()
            if text:
                names.append(text)
            elif not names:
                head.append(line)
    return head, names


def main(argv):
    args = list(argv[1:])
    most, write = 1000, False
    if "--write" in args:
        args.remove("--write")
        write = True
    if "--most" in args:
        at = args.index("--most")
        try:
            most = int(args[at + 1])
        except (IndexError, ValueError):
            print(__doc__, file=sys.stderr)
            return 2
        del args[at:at + 2]
    if len(args) != 2 or not os.path.isdir(args[0]) or not os.path.isfile(args[1]):
        print(__doc__, file=sys.stderr)
        return 2
    root, listing = args
    counts = {}
    for relative, path in measured_files(root):
        with open(path, errors="replace") as f:
            counts[relative] = code_lines(f.read())
    over = sorted(name for name, count in counts.items() if count > most)
    head, listed = read_list(listing)
    if write:
        with open(listing, "w") as f:
            f.writelines(head)
            f.writelines(name + "\n" for name in over)
        return 0
    for name, count in sorted(counts.items(), key=lambda item: (-item[1], item[0])):
        print("%6d %s" % (count, name))
    faults = ["%s: %d lines of code, more than %d" % (name, counts[name], most) for name in over if name not in listed]
    for name in listed:
        if name not in counts:
            faults.append("%s: listed as over %d but gone" % (name, most))
        elif counts[name] <= most:
            faults.append("%s: listed as over %d but %d lines of code" % (name, most, counts[name]))
    print("%d files measured, %d over %d lines of code (%d listed)" % (len(counts), len(over), most, len(listed)))
    for fault in faults:
        print(fault)
    if faults:
        print("%d file length faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
