#!/usr/bin/env python3
"""The game's functions that only tests, benchmarks or fuzz targets use.

Reads the objects of a built tree (those its compile database names, so no
stale object of a moved file counts): every function GR4's layer libraries
define (nm, global text symbols; the aliases at one address count as one) is
looked up among the references of the product: the calls and address uses
inside the game's own objects (objdump -dr, so that a call within one file
counts as well; a function's references to itself do not) and their data
relocations (vtables, tables of function pointers), and the undefined symbols
of every other object outside a test, benchmark or fuzz target (the driver,
the tools, the engine's libraries, which call the game's entry points).
Prints the functions the product never references, those the tests do
reference first, with the object that defines them.

A function reached only from another listed function is not listed: the
search is one step deep, so what it lists is certainly unused by the
product, not all that is.

With --allowed LIST it checks instead: every function it finds must stand on
LIST (one demangled name a line, '#' starts a comment), and every name on LIST
must still be found, so the list only shrinks; --write rewrites LIST with
today's functions, keeping its opening comment.

Usage: test-only-code.py [BUILD_DIR] [--allowed LIST [--write]]
       (BUILD_DIR default build/default)
Exit 0 on success (the list kept to), 1 when a function is new or a listed
one is no longer found (each named), 2 on an unusable build tree or list.
"""
import collections
import importlib.util
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

GAME_LIBRARIES = re.compile(r"/GR4/CMakeFiles/GR4_(core|entity|services|scene|level|modes|app)\.dir/")
# Targets of tests, benchmarks, fuzz targets and what only they link.
TEST_TARGETS = re.compile(r"/CMakeFiles/[^/]*(_tests|_bench|bench_|Bench|Fuzz|fuzz|testsupport|testmodes|"
                          r"testframework|testrecords|testservers|mesatest|_links_alone)[^/]*\.dir/")
CALL = re.compile(r"<([^>+]+)(?:\+0x[0-9a-f]+)?>")
RELOCATION = re.compile(r"R_X86_64_\w+\s+([^\s+-]+)")
FUNCTION = re.compile(r"^[0-9a-f]+ <([^>]+)>:$")


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


def code_references(path):
    """Each function's referenced symbols, and the data relocations' under None."""
    references = collections.defaultdict(set)
    current = None
    # The target objdump shows for an instruction is only its own when no
    # relocation follows it: an unrelocated call at the end of its section
    # shows whatever symbol of another section covers that offset.
    shown = set()
    for line in run("objdump", "-dr", "--no-show-raw-insn", path).splitlines():
        relocations = RELOCATION.findall(line)
        if relocations:
            references[current].update(relocations)
            shown = set()
            continue
        references[current].update(shown)
        shown = set()
        match = FUNCTION.match(line)
        if match:
            current = match.group(1)
            continue
        if "\t" in line:
            shown = set(CALL.findall(line.split("\t", 1)[1]))
    references[current].update(shown)
    section = None
    for line in run("readelf", "-rW", path).splitlines():
        if line.startswith("Relocation section"):
            section = line.split("'")[1]
        elif section and not section.startswith(".rela.text") and "R_X86_64" in line:
            fields = line.split()
            if len(fields) >= 5:
                references[None].add(fields[4])
    return path, references


def defined_functions(path):
    """Global text symbols, grouped by address (a constructor's or destructor's aliases)."""
    groups = collections.defaultdict(list)
    for line in run("nm", "--defined-only", path).splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] == "T":
            groups[fields[0]].append(fields[2])
    return path, list(groups.values())


def undefined_symbols(path):
    return {line.split()[-1] for line in run("nm", "-u", path).splitlines() if line.strip()}


def read_allowed(path):
    """The list's opening comment and names, read as file-lines.py reads its list."""
    spec = importlib.util.spec_from_file_location(
        "file_lines", os.path.join(os.path.dirname(os.path.abspath(__file__)), "file-lines.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.read_list(path)


def check_allowed(path, rows, writing):
    """Compares today's functions with the allowed LIST; 0 when they agree."""
    try:
        head, allowed = read_allowed(path)
    except OSError as error:
        print(f"{path}: {error.strerror}", file=sys.stderr)
        return 2
    found = {name: (by_tests, source) for (by_tests, source, _), name in rows}
    if writing:
        with open(path, "w", encoding="utf-8") as listing:
            listing.writelines(head)
            listing.writelines(f"{name}\n" for name in sorted(found))
        print(f"{len(found)} functions written to {path}")
        return 0
    faults = [f"{name} ({source}): referenced only by "
              f"{'tests, benchmarks or fuzz targets' if by_tests else 'nothing'}: call it from the product, "
              f"move it to test support or remove it" for name, (by_tests, source) in sorted(found.items())
              if name not in allowed]
    faults += [f"{name}: listed but the product references it or it is gone: remove it from {path}"
               for name in sorted(set(allowed) - set(found))]
    faults += [f"{name}: listed twice in {path}" for name, count in collections.Counter(allowed).items()
               if count > 1]
    print("\n".join(faults + [f"{len(faults)} test-only code faults"]) if faults
          else f"{len(found)} functions referenced only by tests or nothing, all listed in {path}")
    return 1 if faults else 0


def main(argv):
    arguments = list(argv[1:])
    writing = "--write" in arguments
    if writing:
        arguments.remove("--write")
    allowed = None
    if "--allowed" in arguments:
        at = arguments.index("--allowed")
        if at + 1 >= len(arguments):
            print(__doc__.strip(), file=sys.stderr)
            return 2
        allowed = arguments[at + 1]
        del arguments[at:at + 2]
    if len(arguments) > 1 or (writing and allowed is None):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(arguments[0] if arguments else "build/default")
    try:
        with open(os.path.join(build, "compile_commands.json")) as database:
            commands = json.load(database)
    except OSError as error:
        print(f"{build}: {error.strerror} (configure and build it first)", file=sys.stderr)
        return 2
    objects = []
    for entry in commands:
        output = re.search(r"\s-o\s+(\S+)", entry["command"])
        if output:
            path = os.path.join(entry["directory"], output.group(1))
            if os.path.exists(path):
                objects.append(os.path.normpath(path))
    game = [o for o in objects if GAME_LIBRARIES.search(o)]
    tests = [o for o in objects if TEST_TARGETS.search(o)]
    others = [o for o in objects if o not in set(game) and o not in set(tests)]
    if not game:
        print(f"{build}: no objects of the game's layer libraries (build it first)", file=sys.stderr)
        return 2
    with ThreadPoolExecutor(max(1, min(4, os.cpu_count() or 1))) as pool:
        game_references = list(pool.map(code_references, game))
        definitions = list(pool.map(defined_functions, game))
        other_references = list(pool.map(undefined_symbols, others))
        test_references = list(pool.map(undefined_symbols, tests))
    product = set()
    for _, references in game_references:
        for function, symbols in references.items():
            product.update(s for s in symbols if s != function)
    for symbols in other_references:
        product.update(symbols)
    tested = set().union(*test_references) if test_references else set()
    unused = []
    for path, groups in definitions:
        for aliases in groups:
            if any(a in product for a in aliases) or any(a.startswith("_GLOBAL__") for a in aliases):
                continue
            unused.append((any(a in tested for a in aliases), os.path.relpath(path, build), aliases[0]))
    names = run_demangle([symbol for _, _, symbol in unused])
    rows = sorted(zip(unused, names), key=lambda row: (not row[0][0], row[0][1], row[1]))
    rows = [((by_tests, re.sub(r'.*?/CMakeFiles/[^/]*.dir/', '', path), symbol), name)
            for (by_tests, path, symbol), name in rows]
    if allowed is not None:
        return check_allowed(allowed, rows, writing)
    for (by_tests, path, _), name in rows:
        print(f"{'tests' if by_tests else 'nothing'}\t{path}\t{name}")
    counts = collections.Counter(by_tests for (by_tests, _, _), _ in rows)
    print(f"{counts[True]} functions referenced only by tests, benchmarks or fuzz targets; "
          f"{counts[False]} by nothing", file=sys.stderr)
    return 0


def run_demangle(symbols):
    if not symbols:
        return []
    return subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True,
                          check=False).stdout.splitlines()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
