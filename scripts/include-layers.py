#!/usr/bin/env python3
"""Checks that a library's folders include one way: a file may include headers
of its own layer and of the layers below it, never of a layer above, unless
the include is one of the listed exceptions. An exception that no longer
occurs fails too, so the list only shrinks.

The table (LAYERS) holds, one per line:
    layers NAME NAME ...      the layers, lowest first (once, before the rest)
    PATH NAME                 a folder (or a file without its extension) under
                              src/ and inc/<lib>/ and its layer; the longest
                              matching path wins
    exceptions                the rest of the file lists today's upward
                              includes, "FROM-FILE -> INCLUDED-HEADER" (the
                              file relative to ROOT, the header as written)
'#' starts a comment. Files in tests, bench and fuzz folders are not checked.
A checked file whose folder has no layer fails as well.

Usage: include-layers.py ROOT LAYERS [--write-exceptions]
ROOT is the library's folder (with src/ and inc/); the library's name is
ROOT's last component. --write-exceptions replaces the exceptions with the
upward includes found today, grouped by folder pair, and exits 0.
Exit 0 when every include keeps to the layers, 1 otherwise (each offending
include and each stale exception printed), 2 on unusable arguments.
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


def upward_includes(root, library, paths):
    found, unplaced = [], []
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
                if theirs is not None and theirs[1] > own[1]:
                    found.append((source, header, own[0], theirs[0]))
    return found, unplaced


def write_exceptions(table_path, head, layers, paths, found):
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
    found, unplaced = upward_includes(root, library, paths)
    for source in unplaced:
        print(f"{source}: its folder has no layer in {table_path}")
    if writing:
        write_exceptions(table_path, head, layers, paths, found)
        print(f"{len(set((f[0], f[1]) for f in found))} upward includes written to {table_path}")
        return 1 if unplaced else 0
    faults = [f"{source}: includes {header}: {mine} ({layers[paths[mine]]}) may not include {theirs} "
              f"({layers[paths[theirs]]})" for source, header, mine, theirs in found
              if (source, header) not in exceptions]
    occurring = {(source, header) for source, header, _, _ in found}
    faults += [f"{source} -> {header}: listed as an exception but no longer occurs: remove it from {table_path}"
               for source, header in sorted(exceptions - occurring)]
    print("\n".join(faults + [f"{len(faults) + len(unplaced)} include layer faults"]) if faults or unplaced
          else f"includes keep to the layers, {len(exceptions)} listed exceptions")
    return 1 if faults or unplaced else 0

if __name__ == "__main__":
    sys.exit(main(sys.argv))
