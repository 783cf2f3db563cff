#!/usr/bin/env python3
"""Checks that a library's folders depend one way: a file may include headers
of its own layer and of the layers below it, never of a layer above, unless
the include is one of the listed exceptions; it names no class of a layer
above either (not even by a forward declaration); and the folders of one layer
include each other in no cycle. An exception that no longer occurs fails too,
so the list only shrinks.

The table (LAYERS) holds, one per line:
    layers NAME NAME ...      the layers, lowest first (once, before the rest)
    PATH NAME                 a folder (or a file without its extension) under
                              src/ and inc/<lib>/ and its layer; the longest
                              matching path wins
    exceptions                the rest of the file lists today's upward
                              includes, "FROM-FILE -> INCLUDED-HEADER" (the
                              file relative to ROOT, the header as written),
                              and the includes between folders of one layer
                              that today close a cycle (such an include draws
                              no edge of the folders' graph)
'#' starts a comment. Files in tests, bench and fuzz folders are not checked.
A checked file whose folder has no layer fails as well.

A class of a layer is a class, struct, union or enum the layer's files define
at namespace scope; a file names it when the name stands anywhere in its code
(comments, strings and preprocessor lines aside, and not after "." or "->"),
unless its own layer or one below defines a class of that name too.
The folders are the files' folders under src/ and inc/<lib>/ taken together (a
file placed by its own line of the table is a folder of its own); a cycle
among the folders of one layer is named with an include of each of its steps.

Usage: include-layers.py ROOT LAYERS [--write-exceptions]
ROOT is the library's folder (with src/ and inc/); the library's name is
ROOT's last component. --write-exceptions replaces the exceptions with the
upward includes found today, grouped by folder pair, keeps the listed
includes between folders of one layer that still occur, and exits 0.
Exit 0 when every include and name keeps to the layers and no folder cycle
stands, 1 otherwise (each offending include, name, cycle and stale exception
printed), 2 on unusable arguments.
"""
import collections
import os
import re
import sys

SKIPPED = {"tests", "bench", "fuzz"}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


class TableError(Exception):
    pass


def read_table(path):
    layers, paths, exceptions, head = [], {}, set(), []
    in_exceptions = False
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            line = raw.split("#", 1)[0].strip()
            if not in_exceptions:
                head.append(raw)
            if not line:
                continue
            if in_exceptions:
                if " -> " not in line:
                    raise TableError(f"{path}:{number}: an exception reads FROM-FILE -> INCLUDED-HEADER")
                source, header = (part.strip() for part in line.split(" -> ", 1))
                exceptions.add((source, header))
                continue
            words = line.split()
            if words[0] == "layers":
                layers = words[1:]
            elif words == ["exceptions"]:
                in_exceptions = True
            elif len(words) == 2 and words[1] in layers:
                paths[words[0].strip("/")] = layers.index(words[1])
            else:
                raise TableError(f"{path}:{number}: expected PATH LAYER with a layer named on the layers line")
    if not layers or not paths:
        raise TableError(f"{path}: no layers line or no paths")
    return layers, paths, exceptions, head


def checked_files(root, library):
    for base in ("src", os.path.join("inc", library)):
        top = os.path.join(root, base)
        for folder, subfolders, files in os.walk(top):
            subfolders[:] = sorted(name for name in subfolders if name not in SKIPPED)
            for name in sorted(files):
                if name.endswith((".h", ".hpp", ".cpp")):
                    path = os.path.join(folder, name)
                    yield path, os.path.relpath(path, top)


def layer_of(relative, paths):
    """The layer of a path relative to src/ or inc/<lib>/ (longest match), or None."""
    stem = os.path.splitext(relative)[0]
    best = None
    for key, layer in paths.items():
        if (stem == key or relative.startswith(key + "/")) and (best is None or len(key) > len(best[0])):
            best = (key, layer)
    return best


def resolve(root, library, including, header, quoted):
    """The included file (its path relative to src/ or inc/<lib>/) when it is the library's own, else None.
    A quoted name is looked up beside the including file first, as the compiler does."""
    bases = [os.path.join(root, "inc"), os.path.join(root, "src")]
    if quoted:
        bases.insert(0, os.path.dirname(including))
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, header))
        if os.path.isfile(candidate):
            for top in (os.path.join(root, "src"), os.path.join(root, "inc", library)):
                if candidate.startswith(top + os.sep):
                    return os.path.relpath(candidate, top)
            return None
    return None


def folder_of(relative, placed):
    """The folder a file (relative to src/ or inc/<lib>/) counts in: the table's
    path when the table places the file itself, else its folder."""
    return placed[0] if placed[0] == os.path.splitext(relative)[0] else os.path.dirname(relative)


def upward_includes(root, library, paths, exceptions):
    """The upward includes, the unplaced files, the folder edges
    {(from, to): (file, header)} between folders of one layer (a listed
    include draws none) and the listed includes between such folders
    {(file, header)}."""
    found, unplaced, edges, lateral = [], [], {}, set()
    for path, relative in checked_files(root, library):
        own = layer_of(relative, paths)
        source = os.path.relpath(path, root)
        if own is None:
            unplaced.append(source)
            continue
        with open(path, encoding="utf-8", errors="replace") as text:
            for line in text:
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1) or match.group(2)
                target = resolve(root, library, path, header, match.group(1) is not None)
                theirs = layer_of(target, paths) if target else None
                if theirs is None:
                    continue
                if theirs[1] > own[1]:
                    found.append((source, header, own[0], theirs[0]))
                elif theirs[1] == own[1]:
                    mine, other = folder_of(relative, own), folder_of(target, theirs)
                    if mine != other and (source, header) in exceptions:
                        lateral.add((source, header))
                    elif mine != other:
                        edges.setdefault((mine, other), (source, header))
    return found, unplaced, edges, lateral


CODE = re.compile(r"""//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'""", re.S)
DIRECTIVE = re.compile(r"^[ \t]*#[^\n]*(?:\\\n[^\n]*)*", re.M)
TOKEN = re.compile(r"[A-Za-z_]\w*|->|::|\S")


def code_of(text):
    """The text with comments, strings and preprocessor lines blanked, lines kept."""
    blank = lambda match: re.sub(r"[^\n]", " ", match.group(0))
    text = CODE.sub(lambda m: blank(m) if m.group(0)[0] == "/" else '""', text)
    return DIRECTIVE.sub(blank, text)


def namespace_classes(code):
    """(name, line) of each class, struct, union and enum defined at namespace scope."""
    tokens = [(m.group(0), m.start()) for m in TOKEN.finditer(code)]
    scopes, found, i = [], [], 0
    while i < len(tokens):
        word = tokens[i][0]
        if word == "namespace":
            j = i + 1
            while j < len(tokens) and tokens[j][0] not in ("{", ";", "="):
                j += 1
            if j < len(tokens) and tokens[j][0] == "{":
                scopes.append("namespace")
                i = j + 1
                continue
        if word == "extern" and i + 2 < len(tokens) and tokens[i + 1][0] == '""' and tokens[i + 2][0] == "{":
            scopes.append("namespace")
            i += 3
            continue
        if word in ("class", "struct", "union", "enum"):
            j = i + 1
            if word == "enum" and j < len(tokens) and tokens[j][0] in ("class", "struct"):
                j += 1
            if j < len(tokens) and re.match(r"[A-Za-z_]", tokens[j][0]):
                k = j + 1
                # A template parameter ("class T>", "class T,") names no class.
                if k < len(tokens) and tokens[k][0] not in (">", ",", "=", ")"):
                    while k < len(tokens) and tokens[k][0] not in ("{", ";", "(", ")"):
                        k += 1
                    if k < len(tokens) and tokens[k][0] == "{" and all(s == "namespace" for s in scopes):
                        found.append((tokens[j][0], code.count("\n", 0, tokens[i][1]) + 1))
        if word == "{":
            scopes.append("block")
        elif word == "}" and scopes:
            scopes.pop()
        i += 1
    return found


def upward_names(root, library, paths):
    """(file, line, name, own layer, its layer, where defined) of each name of a
    class of a higher layer, once per file and name."""
    codes, lowest = {}, {}
    for path, relative in checked_files(root, library):
        own = layer_of(relative, paths)
        if own is None:
            continue
        with open(path, encoding="utf-8", errors="replace") as text:
            codes[path] = (own, code_of(text.read()))
        for name, line in namespace_classes(codes[path][1]):
            if name not in lowest or own[1] < lowest[name][0]:
                lowest[name] = (own[1], os.path.relpath(path, root), line)
    found = []
    for path, (own, code) in codes.items():
        named = set()
        for match in re.finditer(r"(\.|->)?\s*\b([A-Za-z_]\w*)\b", code):
            name = match.group(2)
            if match.group(1) or name in named or name not in lowest or lowest[name][0] <= own[1]:
                continue
            named.add(name)
            line = code.count("\n", 0, match.start(2)) + 1
            found.append((os.path.relpath(path, root), line, name, own[1], lowest[name]))
    return sorted(found)


def folder_cycles(edges):
    """The folders that stand in a cycle, as their strongly connected
    components (each sorted) of more than one folder."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on, components = {}, {}, [], set(), []
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is None:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    component = []
                    while True:
                        member = stack.pop()
                        on.discard(member)
                        component.append(member)
                        if member == node:
                            break
                    if len(component) > 1:
                        components.append(sorted(component))
            elif child not in index:
                index[child] = low[child] = len(index)
                stack.append(child)
                on.add(child)
                work.append((child, iter(sorted(graph[child]))))
            elif child in on:
                low[node] = min(low[node], index[child])
    return sorted(components)


def write_exceptions(table_path, head, layers, paths, found, lateral):
    pairs = collections.defaultdict(set)
    for source, header, mine, theirs in found:
        pairs[(mine, theirs)].add((source, header))
    lines = [line for line in head if line.split("#", 1)[0].strip() != "exceptions"]
    while lines and not lines[-1].strip():
        lines.pop()
    lines.append("\nexceptions\n")
    for (mine, theirs), entries in sorted(pairs.items()):
        lines.append(f"# {mine} ({layers[paths[mine]]}) -> {theirs} ({layers[paths[theirs]]}): {len(entries)}\n")
        lines.extend(f"{source} -> {header}\n" for source, header in sorted(entries))
    if lateral:
        lines.append(f"# between folders of one layer, closing a cycle: {len(lateral)}\n")
        lines.extend(f"{source} -> {header}\n" for source, header in sorted(lateral))
    with open(table_path, "w", encoding="utf-8") as table:
        table.writelines(lines)



def main(argv):
    arguments = [word for word in argv[1:] if word != "--write-exceptions"]
    writing = len(arguments) != len(argv) - 1
    if len(arguments) != 2 or not os.path.isdir(os.path.join(arguments[0], "src")):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, table_path = os.path.normpath(arguments[0]), arguments[1]
    library = os.path.basename(root)
    try:
        layers, paths, exceptions, head = read_table(table_path)
    except (OSError, TableError) as error:
        print(error, file=sys.stderr)
        return 2
    found, unplaced, edges, lateral = upward_includes(root, library, paths, exceptions)
    for source in unplaced:
        print(f"{source}: its folder has no layer in {table_path}")
    if writing:
        write_exceptions(table_path, head, layers, paths, found, lateral)
        print(f"{len(set((f[0], f[1]) for f in found))} upward includes written to {table_path}")
        return 1 if unplaced else 0
    faults = [f"{source}: includes {header}: {mine} ({layers[paths[mine]]}) may not include {theirs} "
              f"({layers[paths[theirs]]})" for source, header, mine, theirs in found
              if (source, header) not in exceptions]
    occurring = {(source, header) for source, header, _, _ in found} | lateral
    faults += [f"{source} -> {header}: listed as an exception but no longer occurs: remove it from {table_path}"
               for source, header in sorted(exceptions - occurring)]
    for source, line, name, mine, (theirs, defined, at) in upward_names(root, library, paths):
        faults.append(f"{source}:{line}: names {name}, a class of {layers[theirs]} ({defined}:{at}): "
                      f"{layers[mine]} may name no class of a layer above")
    for component in folder_cycles(edges):
        steps = "; ".join(f"{a} -> {b} ({edges[(a, b)][0]} includes {edges[(a, b)][1]})"
                          for a, b in sorted(edges) if a in component and b in component)
        faults.append(f"folders of {layers[folder_layer(component[0], paths)]} in a cycle, "
                      f"{', '.join(component)}: {steps}")
    print("\n".join(faults + [f"{len(faults) + len(unplaced)} include layer faults"]) if faults or unplaced
          else f"includes and names keep to the layers, no folder cycle, {len(exceptions)} listed exceptions")
    return 1 if faults or unplaced else 0


def folder_layer(folder, paths):
    """The layer of a folder of folder_of."""
    placed = layer_of(folder + "/", paths) or layer_of(folder, paths)
    return placed[1]


if __name__ == "__main__":
    sys.exit(main(sys.argv))
