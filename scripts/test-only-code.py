#!/usr/bin/env python3
"""The game's functions that only tests, benchmarks or fuzz targets use.

Reads the objects of a built tree (those its compile database names, so no
stale object of a moved file counts): every function GR4's layer libraries
define (readelf, global functions; the aliases at one address of one
section count as one) is looked up among the references of the product: the
calls and address uses inside the game's own objects (objdump -dr, so that a
call within one file counts as well; a function's references to itself do
not) and their data relocations (vtables, tables of function pointers), and
the undefined symbols of every other object outside a test, benchmark or
fuzz target (the driver, the tools, the engine's libraries, which call the
game's entry points).

The functions defined in the game's headers leave no symbol of their own
where they are inlined, so they are read from the source: libclang (loaded
through ctypes) parses every translation unit of the compile database under
the game's root (the folder of its libraries' sources, above their src), and
the same rule holds: a header function any product unit references, other
than from its own body, serves the product (HeaderScan says which functions
and references count).

Prints the functions the product never references, those the tests do
reference first, with the object or header that defines them.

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
one is no longer found (each named), 2 on an unusable build tree or list,
without libclang or when a unit does not parse.
"""
import collections
import ctypes
import ctypes.util
import glob
import importlib.util
import json
import os
import re
import shlex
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
HEADER = re.compile(r"\.(h|hh|hpp|hxx|inl)$")
TEST_FOLDERS = {"tests", "bench", "fuzz"}

# libclang's cursor kinds (clang-c/Index.h) that the header scan reads.
STRUCT, UNION, CLASS, FUNCTION_DECL, METHOD, CONSTRUCTOR, DESTRUCTOR, CONVERSION = 2, 3, 4, 8, 21, 24, 25, 26
FUNCTION_TEMPLATE, CLASS_TEMPLATE, PARTIAL_SPECIALIZATION = 30, 31, 32
DECL_REFERENCE, MEMBER_REFERENCE, CALL_EXPRESSION, COMPOUND_STATEMENT = 101, 102, 103, 202
OVERLOADED_REFERENCE = 49
FUNCTIONS = {FUNCTION_DECL, METHOD, CONSTRUCTOR, CONVERSION}
BODIES = FUNCTIONS | {DESTRUCTOR, FUNCTION_TEMPLATE}
CLASSES = {STRUCT, UNION, CLASS, CLASS_TEMPLATE, PARTIAL_SPECIALIZATION}
TEMPLATES = {FUNCTION_TEMPLATE, CLASS_TEMPLATE, PARTIAL_SPECIALIZATION}
REFERENCES = {DECL_REFERENCE, MEMBER_REFERENCE, CALL_EXPRESSION, OVERLOADED_REFERENCE}


class Clang:
    """The few libclang calls the header scan makes, through ctypes."""

    class Cursor(ctypes.Structure):
        _fields_ = [("kind", ctypes.c_int), ("xdata", ctypes.c_int), ("data", ctypes.c_void_p * 3)]

    class String(ctypes.Structure):
        _fields_ = [("data", ctypes.c_void_p), ("flags", ctypes.c_uint)]

    class Location(ctypes.Structure):
        _fields_ = [("ptr_data", ctypes.c_void_p * 2), ("int_data", ctypes.c_uint)]

    def __init__(self):
        names = [ctypes.util.find_library("clang")] + sorted(glob.glob("/usr/lib/llvm-*/lib/libclang.so*"), reverse=True)
        names += ["libclang.so", "libclang.so.1"]
        self.lib = None
        for name in names:
            try:
                self.lib = ctypes.CDLL(name) if name else None
            except OSError:
                continue
            if self.lib is not None:
                break
        if self.lib is None:
            raise OSError("libclang is not installed")
        lib, C, S, L = self.lib, Clang.Cursor, Clang.String, Clang.Location
        self.Visitor = ctypes.CFUNCTYPE(ctypes.c_int, C, C, ctypes.c_void_p)
        signatures = {
            "clang_createIndex": (ctypes.c_void_p, [ctypes.c_int, ctypes.c_int]),
            "clang_disposeIndex": (None, [ctypes.c_void_p]),
            "clang_parseTranslationUnit": (ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_char_p,
                                                              ctypes.POINTER(ctypes.c_char_p), ctypes.c_int,
                                                              ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]),
            "clang_disposeTranslationUnit": (None, [ctypes.c_void_p]),
            "clang_getTranslationUnitCursor": (C, [ctypes.c_void_p]),
            "clang_visitChildren": (ctypes.c_uint, [C, self.Visitor, ctypes.c_void_p]),
            "clang_getCursorLocation": (L, [C]),
            "clang_getFileLocation": (None, [L, ctypes.POINTER(ctypes.c_void_p), ctypes.c_void_p, ctypes.c_void_p,
                                             ctypes.c_void_p]),
            "clang_getFileName": (S, [ctypes.c_void_p]),
            "clang_getCString": (ctypes.c_char_p, [S]),
            "clang_disposeString": (None, [S]),
            "clang_getCursorReferenced": (C, [C]),
            "clang_getCanonicalCursor": (C, [C]),
            "clang_getCursorUSR": (S, [C]),
            "clang_Cursor_getMangling": (S, [C]),
            "clang_Cursor_isNull": (ctypes.c_int, [C]),
            "clang_isCursorDefinition": (ctypes.c_uint, [C]),
            "clang_CXXMethod_isVirtual": (ctypes.c_uint, [C]),
            "clang_CXXMethod_isDefaulted": (ctypes.c_uint, [C]),
            "clang_getCursorSpelling": (S, [C]),
            "clang_getCursorSemanticParent": (C, [C]),
        }
        for name, (result, arguments) in signatures.items():
            function = getattr(lib, name)
            function.restype = result
            function.argtypes = arguments

    def text(self, string):
        value = self.lib.clang_getCString(string)
        self.lib.clang_disposeString(string)
        return value.decode("utf-8", "replace") if value else ""

    def children(self, cursor):
        found = []

        def visit(child, _parent, _data):
            found.append(Clang.Cursor.from_buffer_copy(child))
            return 1  # CXChildVisit_Continue

        self.lib.clang_visitChildren(cursor, self.Visitor(visit), None)
        return found


def compile_arguments(entry):
    """The entry's compiler arguments less the compiler, the output and the source."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    arguments, skip = [], False
    for word in words[1:]:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c" and os.path.normpath(os.path.join(entry["directory"], word)) != entry["path"]:
            arguments.append(word)
    # No -working-directory: libclang would change the process's directory.
    # CMake's commands name every path in full.
    return arguments + ["-w", "-Wno-unknown-warning-option"]


class HeaderScan:
    """Inline functions defined in the game's headers and the references to them.

    Each translation unit under ROOT is parsed with libclang; every function
    or method of a header under ROOT (outside a tests, bench or fuzz folder)
    defined with a body there is a definition, save what calls need not
    name: virtual ones (the vtable reaches them), constructors, conversions
    and operators (templates, conversions and expressions call them unseen),
    and members of templates. Every call, address use or member reference in a file under
    ROOT (an implicit one, which has no place, where its parent stands)
    counts for the unit's side (product or tests), except a function's
    references to itself; a name a template uses unresolved counts for every
    function of that name. A header's class or function is read once for
    each side: what it references is the same in every unit.
    """

    def __init__(self, root):
        self.clang = Clang()
        self.root = root
        self.seen = set()
        self.definitions = {}
        self.references = {True: set(), False: set()}
        self.names = {True: set(), False: set()}

    def place(self, cursor, files):
        """(under ROOT, a game header, path from ROOT) of the cursor's file; None for none."""
        lib = self.clang.lib
        handle = ctypes.c_void_p()
        lib.clang_getFileLocation(lib.clang_getCursorLocation(cursor), ctypes.byref(handle), None, None, None)
        if not handle.value:
            return None
        if handle.value not in files:
            path = os.path.normpath(self.clang.text(lib.clang_getFileName(handle)))
            relative = os.path.relpath(path, self.root)
            inside = not relative.startswith("..")
            header = inside and bool(HEADER.search(path)) and not TEST_FOLDERS & set(relative.split(os.sep))
            files[handle.value] = (inside, header, relative)
        return files[handle.value]

    def listable(self, cursor):
        lib = self.clang.lib
        if cursor.kind not in (FUNCTION_DECL, METHOD) or self.clang.text(lib.clang_getCursorSpelling(cursor)).startswith(
                "operator"):
            return False  # operators: new, delete and comparisons are called unnamed
        if cursor.kind == METHOD and (lib.clang_CXXMethod_isVirtual(cursor) or lib.clang_CXXMethod_isDefaulted(cursor)):
            return False
        if not any(child.kind == COMPOUND_STATEMENT for child in self.clang.children(cursor)):
            return False  # deleted
        parent = lib.clang_getCursorSemanticParent(cursor)
        while not lib.clang_Cursor_isNull(parent) and parent.kind != 300:  # the translation unit
            if parent.kind in TEMPLATES:
                return False
            parent = lib.clang_getCursorSemanticParent(parent)
        return True

    def walk(self, cursor, context, tested, files, definitions, references, names, inside=False):
        lib, clang = self.clang.lib, self.clang
        for child in clang.children(cursor):
            place = self.place(child, files)
            if place is None and inside:
                # An implicit node has no place of its own (the member
                # reference of the conversion an `if` applies to its
                # condition): it stands where its parent does, with what it
                # reaches.
                place = (True, False, None)
            if place is None or not place[0]:
                continue
            kind = child.kind
            if (kind in BODIES or kind in CLASSES) and lib.clang_isCursorDefinition(child):
                usr = clang.text(lib.clang_getCursorUSR(child))
                if place[1]:
                    if (usr, tested) in self.seen:
                        continue
                    self.seen.add((usr, tested))
                    if self.listable(child):
                        definitions[usr] = (place[2], clang.text(lib.clang_Cursor_getMangling(child)),
                                            clang.text(lib.clang_getCursorSpelling(child)))
                self.walk(child, usr if kind in BODIES else context, tested, files, definitions, references, names,
                          True)
                continue
            if kind in REFERENCES:
                target = lib.clang_getCursorReferenced(child)
                if lib.clang_Cursor_isNull(target) or target.kind == OVERLOADED_REFERENCE:
                    names.add(clang.text(lib.clang_getCursorSpelling(child)))
                elif target.kind in FUNCTIONS:
                    usr = clang.text(lib.clang_getCursorUSR(target))
                    if usr != context:
                        references.add(usr)
            self.walk(child, context, tested, files, definitions, references, names, True)

    def scan(self, entry, tested):
        """Reads one translation unit; False when libclang could not parse it."""
        lib = self.clang.lib
        arguments = [a.encode() for a in compile_arguments(entry)]
        argv = (ctypes.c_char_p * len(arguments))(*arguments)
        index = lib.clang_createIndex(0, 0)  # one a parse: an index serves one thread
        unit = lib.clang_parseTranslationUnit(index, entry["path"].encode(), argv, len(arguments), None, 0,
                                              0x200)  # CXTranslationUnit_KeepGoing
        definitions, references, names = {}, set(), set()
        try:
            if unit:
                self.walk(lib.clang_getTranslationUnitCursor(unit), None, tested, {}, definitions, references, names)
        finally:
            if unit:
                lib.clang_disposeTranslationUnit(unit)
            lib.clang_disposeIndex(index)
        if not unit:
            return False
        self.definitions.update(definitions)
        self.references[tested].update(references)
        self.names[tested].update(names)
        return True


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
    """Global functions, grouped by section and address (a constructor's or destructor's aliases)."""
    groups = collections.defaultdict(list)
    for line in run("readelf", "-sW", path).splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) == 8 and fields[3] == "FUNC" and fields[4] == "GLOBAL" and fields[6].isdigit():
            groups[(fields[6], fields[1])].append(fields[7])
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
        allowed = os.path.abspath(arguments[at + 1])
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
    sources = {}
    for entry in commands:
        output = re.search(r"\s-o\s+(\S+)", entry["command"]) if "command" in entry else None
        if output:
            path = os.path.normpath(os.path.join(entry["directory"], output.group(1)))
            if os.path.exists(path):
                objects.append(path)
                sources[path] = dict(entry, path=os.path.normpath(os.path.join(entry["directory"], entry["file"])))
    game = [o for o in objects if GAME_LIBRARIES.search(o)]
    tests = [o for o in objects if TEST_TARGETS.search(o)]
    others = [o for o in objects if o not in set(game) and o not in set(tests)]
    if not game:
        print(f"{build}: no objects of the game's layer libraries (build it first)", file=sys.stderr)
        return 2
    # The game's root: the folder of its libraries' sources (above their src).
    root = os.path.commonpath([os.path.dirname(sources[o]["path"]) for o in game])
    if os.path.basename(root) == "src":
        root = os.path.dirname(root)
    units = [(sources[o], o in set(tests)) for o in objects
             if not os.path.relpath(sources[o]["path"], root).startswith("..")]
    try:
        headers = HeaderScan(root)
    except OSError as error:
        print(f"{error} (the header scan reads the game's headers through it)", file=sys.stderr)
        return 2
    with ThreadPoolExecutor(max(1, min(4, os.cpu_count() or 1))) as pool:
        parsed = pool.map(lambda unit: headers.scan(*unit), units)
        game_references = list(pool.map(code_references, game))
        definitions = list(pool.map(defined_functions, game))
        other_references = list(pool.map(undefined_symbols, others))
        test_references = list(pool.map(undefined_symbols, tests))
        failed = [unit["path"] for (unit, _), ok in zip(units, parsed) if not ok]
    if failed:
        print("libclang could not parse " + ", ".join(failed), file=sys.stderr)
        return 2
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
    for usr, (header, symbol, name) in headers.definitions.items():
        if usr not in headers.references[False] and name not in headers.names[False] and symbol:
            unused.append((usr in headers.references[True] or name in headers.names[True], header, symbol))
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
