#!/usr/bin/env python3
"""Checks that every row of the benchmark goals file names benchmarks its
executable registers, so a renamed benchmark fails the test run instead of
the report.

Usage: bench-names.py GOALS BENCH_DIR
Exit 0 when every name is registered, 1 otherwise (each unknown name is
printed with its goals line), 2 on unusable arguments.
"""
import os
import re
import subprocess
import sys


def rows(goals_path):
    with open(goals_path, encoding="utf-8") as goals:
        for number, line in enumerate(goals, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            fields = [field.strip() for field in text.split("|")]
            if len(fields) < 4:
                yield number, None, []
                continue
            # "NAME[counter]" names the benchmark NAME; a step "NAME/A..B" the
            # benchmarks NAME/A and NAME/B.
            yield number, fields[1], [name for n in (fields[2], fields[3]) if n and n != "-"
                                      for name in step_names(n.split("[", 1)[0] if n.endswith("]") else n)]


def step_names(name):
    m = re.match(r"^(.*/)([0-9]+)\.\.([0-9]+)(/.*)?$", name)
    if not m:
        return [name]
    return [m.group(1) + m.group(k) + (m.group(4) or "") for k in (2, 3)]


def registered(bench_dir, binary, cache):
    if binary not in cache:
        path = os.path.join(bench_dir, binary)
        if not os.access(path, os.X_OK):
            cache[binary] = None
        else:
            done = subprocess.run([path, "--benchmark_list_tests"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, timeout=120)
            cache[binary] = set(done.stdout.split()) if done.returncode == 0 else None
    return cache[binary]


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    goals_path, bench_dir = argv[1], argv[2]
    cache, problems, checked = {}, 0, 0
    for number, binary, names in rows(goals_path):
        if binary is None:
            print(f"{goals_path}:{number}: not a 'measure | binary | ours | anchor | goal' row")
            problems += 1
            continue
        known = registered(bench_dir, binary, cache)
        if known is None:
            print(f"{goals_path}:{number}: no runnable benchmark executable {binary} in {bench_dir}")
            problems += 1
            continue
        for name in names:
            checked += 1
            if name not in known:
                print(f"{goals_path}:{number}: {binary} registers no benchmark named {name}")
                problems += 1
    print(f"bench-names: {checked} names checked, {problems} unknown")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
