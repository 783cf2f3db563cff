#!/usr/bin/env python3
"""Runs a gtest executable's cases in batches of whole suites (the sanitizer
builds' test entries, see cmake/VdlTestBatches.cmake).

  gtest-batches.py list --exe EXE --target NAME --out FILE [--cases N]
                        [--alone SUITE ...] [--labels A,B] [--workdir DIR]
                        [--timeout S] [--ctest-timeout S] [--environment VALUE]
      Lists the executable's cases (--gtest_list_tests), groups whole suites
      into batches of up to N cases and writes the ctest entries (one per
      batch, named TARGET.batch-NN.K-cases; one per case for the suites given
      with --alone) to FILE, a ctest include file.

  gtest-batches.py run --timeout SECONDS --cases K -- EXE --gtest_filter=...
      Runs one batch, passing its output through. When the executable ends on
      a signal, a sanitizer report or the time-out, prints
      "FAILED CASE: Suite.Name (crashed|timed out after N s)" for the case that
      was running; ends with "gtest-batches: F of K cases failed" and a
      non-zero status when any failed.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import threading
import time


def parse_list(text):
    """Returns [(suite, [case, ...]), ...] in listing order; disabled suites
    and cases are left out, as a filter by suite does not run them."""
    suites = []
    for line in text.splitlines():
        if not line.strip() or line.startswith("Running main"):
            continue
        name = line.split("#", 1)[0].rstrip()
        if not line.startswith(" "):
            if not name.endswith("."):
                continue  # start-up output of the executable
            suites.append((name[:-1], []))
        elif suites:
            suites[-1][1].append(name.strip())
    result = []
    for suite, cases in suites:
        if suite.startswith("DISABLED_") or "/DISABLED_" in suite:
            continue
        cases = [case for case in cases if not case.startswith("DISABLED_")]
        if cases:
            result.append((suite, cases))
    return result


def group(suites, limit):
    """Whole suites, in order, into batches of up to limit cases (a larger
    suite is a batch of its own)."""
    batches = []
    current, count = [], 0
    for suite, cases in suites:
        if current and count + len(cases) > limit:
            batches.append((current, count))
            current, count = [], 0
        current.append(suite)
        count += len(cases)
    if current:
        batches.append((current, count))
    return batches


def cmake_quote(text):
    return "[==[" + text + "]==]"


def write_entries(args, suites):
    alone = set(args.alone or [])
    batched = [(suite, cases) for suite, cases in suites if suite not in alone]
    runner = [sys.executable, os.path.abspath(__file__), "run",
              "--timeout", str(args.timeout)]
    lines = []
    names = []

    def entry(name, command):
        names.append(name)
        lines.append("add_test(%s %s)" % (cmake_quote(name),
                                          " ".join(cmake_quote(part) for part in command)))

    for index, (members, count) in enumerate(group(batched, args.cases), 1):
        name = "%s.batch-%02d.%d-cases" % (args.target, index, count)
        gtest_filter = ":".join(suite + ".*" for suite in members)
        entry(name, runner + ["--cases", str(count), "--", args.exe,
                              "--gtest_filter=" + gtest_filter])
    for suite, cases in suites:
        if suite in alone:
            for case in cases:
                entry("%s.%s" % (suite, case),
                      runner + ["--cases", "1", "--", args.exe,
                                "--gtest_filter=%s.%s" % (suite, case)])
    properties = ["TIMEOUT %d" % args.ctest_timeout]
    if args.labels:
        properties.append("LABELS %s" % cmake_quote(args.labels.replace(",", ";")))
    if args.workdir:
        properties.append("WORKING_DIRECTORY %s" % cmake_quote(args.workdir))
    if args.environment:
        properties.append("ENVIRONMENT %s" % cmake_quote(args.environment))
    if names and properties:
        for name in names:
            lines.append("set_tests_properties(%s PROPERTIES %s)"
                         % (cmake_quote(name), " ".join(properties)))
    text = "\n".join(lines) + "\n"
    temporary = args.out + ".tmp"
    with open(temporary, "w") as out:
        out.write(text)
    os.replace(temporary, args.out)


def list_command(args):
    try:
        listing = subprocess.run([args.exe, "--gtest_list_tests"], cwd=args.workdir,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 timeout=60, check=False)
    except subprocess.TimeoutExpired:
        print("gtest-batches: %s --gtest_list_tests timed out" % args.exe, file=sys.stderr)
        return 1
    text = listing.stdout.decode("utf-8", "replace")
    if listing.returncode != 0:
        print("gtest-batches: %s --gtest_list_tests failed (%d):\n%s"
              % (args.exe, listing.returncode, text), file=sys.stderr)
        return 1
    write_entries(args, parse_list(text))
    return 0


# Searched anywhere in a line: a case's output without a final newline puts
# gtest's next line after it.
RUN_LINE = re.compile(r"\[ RUN      \] (\S+)")
END_LINE = re.compile(r"\[ +(OK|FAILED|SKIPPED) +\] (\S+)")
RAN_LINE = re.compile(r"\[==========\] (\d+) tests? from \d+ test suites? ran")
SANITIZER_LINE = re.compile(r"^(==\d+==ERROR: \w+Sanitizer|WARNING: ThreadSanitizer:|"
                            r"SUMMARY: \w+Sanitizer|.*: runtime error: )")


def run_command(args):
    command = args.command
    if command and command[0] == "--":
        command = command[1:]
    if not command:
        print("gtest-batches: no command to run", file=sys.stderr)
        return 2
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True)
    timed_out = threading.Event()

    def stop():
        timed_out.set()
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    timer = threading.Timer(args.timeout, stop)
    timer.daemon = True
    timer.start()
    running = None     # the case started and not yet ended
    last = None        # the last case started
    failed = set()
    ran = None
    report = False
    out = sys.stdout.buffer
    for raw in iter(process.stdout.readline, b""):
        out.write(raw)
        out.flush()
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        match = RUN_LINE.search(line)
        if match:
            running = last = match.group(1)
            continue
        match = END_LINE.search(line)
        if match:
            if match.group(1) == "FAILED" and match.group(2) == running:
                failed.add(running)
            if match.group(2) == running:
                running = None
            continue
        match = RAN_LINE.search(line)
        if match:
            ran = int(match.group(1))
            running = None  # every case has ended
            continue
        if SANITIZER_LINE.match(line):
            report = True
    status = process.wait()
    timer.cancel()
    # Anything left in the session (threads are gone with the process; child
    # processes a case started are not).
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass

    lines = []
    if timed_out.is_set():
        name = running or ("after " + last if last else "before the first case")
        lines.append("FAILED CASE: %s (timed out after %d s)" % (name, args.timeout))
        if running:
            failed.add(running)
    elif running is not None:
        # Ended inside a case: a signal, a sanitizer report or an exit call.
        lines.append("FAILED CASE: %s (crashed)" % running)
        failed.add(running)
    elif report or status < 0 or (status != 0 and not failed):
        # A report between cases or at exit (the leak check) or an exit
        # status gtest did not explain: the last case started is the lead.
        where = ("after " + last) if last else "before the first case"
        why = ("sanitizer report outside any case" if report
               else "exit status %d outside any case" % status)
        lines.append("FAILED CASE: %s (crashed: %s)" % (where, why))
    elif status == 0 and ran is not None and ran != args.cases:
        lines.append("FAILED: %d cases ran, %d listed (the executable changed since"
                     " ctest listed it?)" % (ran, args.cases))
    elif status == 0 and ran is None:
        lines.append("FAILED: gtest's summary is missing")
    ok = status == 0 and not lines and not failed
    count = len(failed) if failed else (0 if ok else 1)
    for line in lines:
        print(line)
    print("gtest-batches: %d of %d cases failed" % (count, args.cases))
    sys.stdout.flush()
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="mode", required=True)
    listing = commands.add_parser("list")
    listing.add_argument("--exe", required=True)
    listing.add_argument("--target", required=True)
    listing.add_argument("--out", required=True)
    listing.add_argument("--workdir", default=None)
    listing.add_argument("--cases", type=int, default=40)
    listing.add_argument("--timeout", type=int, default=270, help="the runner's, per batch")
    listing.add_argument("--alone", nargs="*")
    listing.add_argument("--labels", help="comma-separated")
    listing.add_argument("--ctest-timeout", type=int, default=300)
    listing.add_argument("--environment", help="the entries' ENVIRONMENT property")
    running = commands.add_parser("run")
    running.add_argument("--timeout", type=int, required=True)
    running.add_argument("--cases", type=int, required=True)
    running.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    return list_command(args) if args.mode == "list" else run_command(args)


if __name__ == "__main__":
    sys.exit(main())
