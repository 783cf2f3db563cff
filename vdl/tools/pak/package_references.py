#!/usr/bin/env python3
"""Every file the game's code or its content names is in the package.

The content's references are the file cells of its text resources
(`@"folder/name.ext"`, content/**.txt) and the sounds, fonts and pictures of
its lists; the code's are the string literals of the game's sources (GR4,
VdlExt and the driver, their tests left out) that name a content file by
folder and extension ("sounds\\ui\\x.wav", "data/hud.bin", ...). A
reference is found when the package (vdl-pak list) holds "iphone/" + the
name, folders separated by "/", letters compared without case as the
game's file ids compare them. Literals that name something else or files
the package does not carry on purpose are listed in ELSEWHERE with the
reason.

Usage: package_references.py VDL_PAK PACKAGE.pakh SOURCE_ROOT
Exit codes: 0 every reference found, 1 some missing (each named), 2 bad usage.
"""
import os
import re
import subprocess
import sys

# The extensions of the package's files that references name.
EXTENSIONS = ('bin', 'wav', 'tex', 'obj', 'font', 'png', 'json', 'html', 'txt', 'anm', 'pak')
CONTENT_REFERENCE = re.compile(r'@"([^"]+)"')
# A string literal of the code naming a file in a folder: at least one
# folder part, a name and one of EXTENSIONS.
CODE_LITERAL = re.compile(r'"((?:[A-Za-z0-9_.\-]+(?:/|\\\\))+[A-Za-z0-9_.\-]+\.(?:%s))"' % '|'.join(EXTENSIONS))
CODE_FOLDERS = ('GR4', 'VdlExt', 'vdl/host')
SOURCE_SUFFIXES = ('.cpp', '.h')
# Names the code spells that the package does not hold, with the reason.
ELSEWHERE = {
    'levels/config.lite.bin': 'the lite edition\'s level list, in lite.pak',
    'gui/game.states.lite.bin': 'the lite edition\'s states, in lite.pak',
}


def package_names(pak, header):
    listed = subprocess.run([pak, 'list', header], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    if listed.returncode != 0:
        raise SystemExit('package_references.py: %s list %s failed: %s' %
                         (pak, header, listed.stdout.decode(errors='replace')))
    names = set()
    for line in listed.stdout.decode(errors='replace').splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[-1].startswith('iphone/'):
            names.add(parts[-1][len('iphone/'):].lower())
    return names


def normalised(name):
    return name.replace('\\\\', '/').replace('\\', '/').lstrip('/').lower()


def content_references(root):
    """(reference, where) of every file cell of the content's text
    resources; the sounds list names the files it makes, which are not
    references."""
    found = []
    content = os.path.join(root, 'content')
    for here, dirs, files in os.walk(content):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith('.txt'):
                continue
            path = os.path.join(here, name)
            with open(path, errors='replace') as f:
                for number, line in enumerate(f, 1):
                    if line.lstrip().startswith('//'):
                        continue
                    for match in CONTENT_REFERENCE.finditer(line):
                        found.append((match.group(1), '%s:%d' % (os.path.relpath(path, root), number)))
    return found


def code_references(root):
    found = []
    for folder in CODE_FOLDERS:
        for here, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if d not in ('tests', 'fuzz', 'bench'))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(here, name)
                with open(path, errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        stripped = line.lstrip()
                        if stripped.startswith('//') or stripped.startswith('#include'):
                            continue
                        for match in CODE_LITERAL.finditer(line):
                            found.append((match.group(1), '%s:%d' % (os.path.relpath(path, root), number)))
    return found


def missing(references, names):
    """The references the package does not hold, ELSEWHERE left out."""
    return [(reference, where) for reference, where in references
            if normalised(reference) not in names and normalised(reference) not in ELSEWHERE]


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    pak, header, root = argv
    names = package_names(pak, header)
    content = content_references(root)
    code = code_references(root)
    absent = missing(content, names) + missing(code, names)
    print('package_references.py: %d package files, %d content references, %d code references, %d missing' %
          (len(names), len(content), len(code), len(absent)))
    for reference, where in absent:
        print('%s: "%s" is not in the package' % (where, reference))
    return 1 if absent else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
