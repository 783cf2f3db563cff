#!/usr/bin/env python3
"""Checks a library's list of its process-wide objects against its code.

The objects are every type its production code reaches as a singleton,
CSingleton<T> (a template's own parameter aside), and every class that
declares a `static C* get()` or a static member `C*` of its own type C (the
online layer's objects, the live instance a class keeps). Files in tests, bench and fuzz folders are not read; comments and
strings do not count. The list is the section of DOC that starts at the
heading HEADING and ends at the next heading; it names an object when its
name stands in backticks there (alone or before "::"). A name in backticks
there that no production file holds any more fails too, so the list never
keeps a class that went.

Usage: singleton-list.py ROOT DOC HEADING
ROOT is the library's folder (its .h, .hpp, .inl and .cpp files are read);
HEADING is the section's heading line as written ("### Singletons").
Exit 0 when the list names every object and only names that stand in the
code, 1 otherwise (each fault printed, paths relative to ROOT), 2 on
unusable arguments or no such section.
"""
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SINGLETON = re.compile(r"\bCSingleton\s*<\s*([A-Za-z_]\w*)\s*>")
TEMPLATE_PARAMETER = re.compile(r"\b(?:class|typename)\s+([A-Za-z_]\w*)\s*[,>=]")
TOKEN = re.compile(r"[A-Za-z_]\w*|\S")
# A type's name in backticks: a capital first, as the code's class names.
LISTED = re.compile(r"`([A-Z]\w*)(?:::[^`]*)?`")
WORD = re.compile(r"[A-Za-z_]\w*")


def _script(name):
    spec = importlib.util.spec_from_file_location(name.replace("-", "_"), os.path.join(HERE, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# The files the file-length check measures, read as the layer check reads
# C++ (comments and strings blanked).
_file_lines = _script("file-lines")
measured_files = _file_lines.measured_files
code_of = _file_lines._layers().code_of


def own_instances(code):
    """Each class that declares `static C* get()` or `static C* member;` of its
    own type C, by the class scopes its braces open."""
    tokens = TOKEN.findall(code)
    scopes, pending, found = [], None, []
    for i, word in enumerate(tokens):
        if word in ("class", "struct") and i + 1 < len(tokens) and WORD.fullmatch(tokens[i + 1]):
            pending = tokens[i + 1]
        elif word == ";":
            pending = None
        elif word == "{":
            scopes.append(pending)
            pending = None
        elif word == "}" and scopes:
            scopes.pop()
        elif word == "static" and scopes and scopes[-1] is not None:
            ahead = tokens[i + 1:i + 6]
            if len(ahead) >= 4 and ahead[0] == scopes[-1] and ahead[1] == "*" and WORD.fullmatch(ahead[2]):
                if ahead[3] == ";" or ahead[2:5] == ["get", "(", ")"]:
                    found.append(ahead[0])
    return found


def objects(root):
    """(name -> first file naming it as a process-wide object), every word of the code."""
    found, words = {}, set()
    for relative, path in measured_files(root):
        with open(path, encoding="utf-8", errors="replace") as text:
            code = code_of(text.read())
        words.update(WORD.findall(code))
        parameters = set(TEMPLATE_PARAMETER.findall(code))
        for name in SINGLETON.findall(code):
            if name not in parameters:
                found.setdefault(name, relative)
        for name in own_instances(code):
            found.setdefault(name, relative)
    return found, words


def section(doc, heading):
    """The lines of DOC's section under HEADING, or None."""
    level = heading.split(" ", 1)[0]
    lines, inside = [], False
    with open(doc, encoding="utf-8") as text:
        for line in text:
            stripped = line.rstrip("\n")
            if inside and re.match(r"#{1,%d} " % len(level), stripped):
                break
            if inside:
                lines.append(stripped)
            elif stripped == heading:
                inside = True
    return lines if inside else None


def main(argv):
    if len(argv) != 4 or not os.path.isdir(argv[1]) or not os.path.isfile(argv[2]):
        print("usage: singleton-list.py ROOT DOC HEADING", file=sys.stderr)
        return 2
    root, doc, heading = argv[1], argv[2], argv[3]
    lines = section(doc, heading)
    if lines is None:
        print(f"{doc}: no section {heading!r}", file=sys.stderr)
        return 2
    found, words = objects(root)
    listed = set(LISTED.findall("\n".join(lines)))
    faults = []
    for name in sorted(found):
        if name not in listed:
            faults.append(f"{found[name]}: {name} is process-wide but {heading!r} does not list it with its reason")
    for name in sorted(listed - words):
        faults.append(f"{heading!r} lists {name}, which no production file holds")
    if faults:
        print("\n".join(faults))
        print(f"{len(faults)} faults of the list of process-wide objects")
        return 1
    print(f"{len(found)} process-wide objects, each listed in {heading!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
