#!/usr/bin/env python3
"""Deterministic generator of text resources under content/.

Each module in subjects/ names the files it owns and their text:

    SUBJECT = "animation"
    def generate():            # -> {path relative to content/: text}
        ...

`contentgen.py write` writes every subject's files; `contentgen.py check`
regenerates them in memory and exits 1 naming each file that differs from the
tree (missing, changed). `contentgen.py sounds OUT_DIR` renders the sounds of
content/sounds/ into WAVE files (soundgen/render.py). The same inputs always
give the same bytes: subjects
use no clock, no unseeded randomness and no dictionary order they did not fix.
"""
import argparse
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "content"))


def load_subjects():
    folder = os.path.join(HERE, "subjects")
    subjects = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".py") or name.startswith("_"):
            continue
        spec = importlib.util.spec_from_file_location("contentgen_" + name[:-3], os.path.join(folder, name))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        subjects.append(module)
    return subjects


def generate_all(subjects):
    files = {}
    for subject in subjects:
        for path, text in subject.generate().items():
            if os.path.isabs(path) or ".." in path.split("/"):
                raise SystemExit("contentgen: %s: path %r leaves the content folder" % (subject.SUBJECT, path))
            if path in files:
                raise SystemExit("contentgen: %s: %s is written by another subject too" % (subject.SUBJECT, path))
            files[path] = text
    return files


def main(argv):
    if argv[:1] == ["sounds"]:
        sys.path.insert(0, HERE)
        from soundgen import render
        return render.main(argv[1:], DEFAULT_CONTENT)
    parser = argparse.ArgumentParser(description="Writes or checks the generated text resources under content/ "
                                                 "(`sounds OUT_DIR --help`: renders the sounds).",
                                     epilog="Exit codes: 0 done (check: up to date), 1 check found differences, 2 bad usage.")
    parser.add_argument("mode", choices=["write", "check"])
    parser.add_argument("--content", default=DEFAULT_CONTENT, help="the content folder (default: the tree's)")
    args = parser.parse_args(argv)
    files = generate_all(load_subjects())
    differences = []
    for path in sorted(files):
        target = os.path.join(args.content, path)
        data = files[path].encode("utf-8")
        if args.mode == "write":
            os.makedirs(os.path.dirname(target), exist_ok=True)
            temporary = target + ".tmp"
            with open(temporary, "wb") as out:
                out.write(data)
            os.replace(temporary, target)
            continue
        try:
            with open(target, "rb") as existing:
                if existing.read() != data:
                    differences.append("changed: " + path)
        except FileNotFoundError:
            differences.append("missing: " + path)
    for line in differences:
        print("contentgen: " + line, file=sys.stderr)
    if differences:
        print("contentgen: run `python3 vdl/tools/contentgen/contentgen.py write` and commit the result", file=sys.stderr)
        return 1
    if args.mode == "write":
        print("contentgen: wrote %d files" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
