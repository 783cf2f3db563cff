#!/usr/bin/env bash
# Builds the benchmarks named in scripts/bench-goals.txt and prints one table
# for the whole project: measure, ours, anchor, ratio, goal, pass or miss.
# The pairs of one executable run in one process with random interleaving and
# several repetitions; times are medians of the repetitions (CPU time). Rows
# marked "fresh" run each side in its own process, alternately. CI runs only
# --smoke, one executable at a time (BenchGoals.EveryRowRunsOnce/<executable>).
# A row whose benchmark gives no result is an "error" row; the script then exits
# with 1 after printing the whole table. "NAME[counter]" as ours reads the
# benchmark's user counter instead of its time; a bare number as goal is then
# the counter's ceiling. "NAME/A..B" as ours or anchor is a step between two
# sizes of one benchmark: the time of NAME/B less that of NAME/A, over B - A
# (the marginal cost of one item; a suffix after B goes with both names, as
# in "BM_X/8..16/real_time"). A step as ours against the step before it as
# anchor, goal 1.3, is the scaling goal: no step costs more per item than 1.3
# times the step before. A step anchor that costs nothing measurable (its
# time at B not above that at A) judges nothing, nor does a counter anchor
# that reads 0 (one smoke iteration waits in no run queue): the row reads
# "unsteady". The sizes of steps run in rounds, three a repetition of a
# third of its time, each round a process running every size once; a step
# is read in each round and a row of steps judged by the median of its
# rounds' ratios, so that both sides of a ratio meet the same load.
#
# Usage: scripts/bench.sh [--no-build] [--smoke] [--filter REGEX] [--binary NAME] [--goals FILE]
#   --filter keeps the rows whose measure matches REGEX (grep -E).
#   --binary keeps the rows of that benchmark executable.
#   --smoke runs each benchmark once, one iteration, to find the ones that
#   crash, throw or fail (the test stage does); its times mean nothing.
# Environment: BENCH_REPETITIONS (default 5), BENCH_MIN_TIME (seconds per
# repetition, default 0.1), BENCH_BUILD_DIR (default build/default).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

build=1
smoke=0
filter=""
binary=""
goals="$root/scripts/bench-goals.txt"
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --smoke) smoke=1 ;;
    --filter) filter="$2"; shift ;;
    --binary) binary="$2"; shift ;;
    --goals) goals="$2"; shift ;;
    -h|--help) sed -n '2,29p' "$0"; exit 0 ;;
    *) echo "bench: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[ -f "$goals" ] || { echo "bench: no goals file $goals" >&2; exit 2; }

build_dir="${BENCH_BUILD_DIR:-$root/build/default}"
binaries=$(grep -v '^[[:space:]]*#' "$goals" | grep '|' |
           { if [ -n "$filter" ]; then grep -E -- "$filter" || true; else cat; fi; } |
           awk -F'|' -v only="$binary" '{gsub(/^[ \t]+|[ \t]+$/, "", $2); if (only == "" || $2 == only) print $2}' |
           sort -u)
[ -n "$binaries" ] || { echo "bench: no row selected" >&2; exit 2; }

if [ "$build" = 1 ]; then
  source scripts/env.sh
  cmake --preset default -DVDL_BUILD_TESTS=ON -DVDL_BUILD_BENCHMARKS=ON >/dev/null
  # shellcheck disable=SC2086
  cmake --build --preset default -j "${BENCH_JOBS:-4}" --target $binaries >&2
fi

repetitions="${BENCH_REPETITIONS:-5}"
min_time="${BENCH_MIN_TIME:-0.1}"
if [ "$smoke" = 1 ]; then
  repetitions=1
  min_time=0
  # Benchmarks with a fixed iteration count run one (cmake/benchsmoke).
  export VDL_BENCH_SMOKE=1
fi
exec python3 - "$goals" "$build_dir/bench" "$filter" "$repetitions" "$min_time" "$smoke" "$binary" <<'PY'
import json, os, re, statistics, subprocess, sys, tempfile

goals_path, bench_dir, row_filter, repetitions, min_time, smoke, only_binary = sys.argv[1:8]
repetitions = max(1, int(repetitions))
smoke = smoke == "1"

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
RESERVED = {"family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads",
            "iterations", "real_time", "cpu_time"}

def bench_name(name):
    return name.split("[", 1)[0] if name.endswith("]") else name

STEP = re.compile(r"^(.*/)([0-9]+)\.\.([0-9]+)(/[^[]*)?$")

class Spec:
    """What a row's ours or anchor reads: one benchmark (or counter), or a
    step "NAME/A..B" over two, read as its cost per item."""
    def __init__(self, binary, text):
        self.text = text
        self.counter = text.endswith("]")
        self.items = None
        self.bad = False
        m = STEP.match(text)
        if m:
            prefix, low, high, suffix = m.group(1), int(m.group(2)), int(m.group(3)), m.group(4) or ""
            self.items = high - low
            self.bad = high <= low
            self.names = [smoke_name(binary, prefix + str(n) + suffix) for n in (low, high)]
        else:
            self.names = [smoke_name(binary, text)]

    def value(self, binary, medians):
        values = [medians.get((binary, n)) for n in self.names]
        if any(v is None for v in values) or self.bad:
            return None
        return values[0] if self.items is None else (values[1] - values[0]) / self.items

    def by_round(self, binary, rounds):
        """The step of each round (its sizes measured side by side), or None
        when it is no step or a round lacks one of its sizes."""
        if self.items is None or self.bad:
            return None
        low, high = (rounds.get((binary, n)) for n in self.names)
        if low is None or high is None or len(low) != len(high) or None in low or None in high:
            return None
        return [(b - a) / self.items for a, b in zip(low, high)]

def parse_rows():
    rows = []
    with open(goals_path) as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            fields = [x.strip() for x in text.split("|")]
            if len(fields) not in (5, 6) or (len(fields) == 6 and fields[5] != "fresh"):
                sys.exit(f"bench: {goals_path}:{number}: expected "
                         "'measure | binary | ours | anchor | goal [| fresh]'")
            if row_filter and not re.search(row_filter, fields[0]):
                continue
            if only_binary and fields[1] != only_binary:
                continue
            rows.append({"measure": fields[0], "binary": fields[1], "ours": Spec(fields[1], fields[2]),
                         "anchor": None if fields[3] == "-" else Spec(fields[1], fields[3]),
                         "goal": fields[4], "fresh": len(fields) == 6, "line": number})
    return rows

# In the smoke run a benchmark of fixed iterations that takes its count from
# cmake/benchsmoke is registered with one: a goal row's name is read as that.
registered_names = {}

def smoke_name(binary, name):
    if not smoke or "/iterations:" not in name:
        return name
    if binary not in registered_names:
        try:
            done = subprocess.run([os.path.join(bench_dir, binary), "--benchmark_list_tests"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            registered_names[binary] = set(done.stdout.split()) if done.returncode == 0 else set()
        except OSError:
            registered_names[binary] = set()
    known = registered_names[binary]
    base = bench_name(name)
    one = re.sub(r"/iterations:[0-9]+", "/iterations:1", base)
    return name.replace(base, one, 1) if base not in known and one in known else name

def name_regex(names):
    return "^(" + "|".join(re.sub(r"([][.(){}*+?|^$\\])", r"\\\1", n) for n in names) + ")$"

# What the benchmarks that failed themselves (SkipWithError) told.
failures_told = {}

def run(binary, names, reps, interleave, seconds=None):
    times, error = run_once(binary, names, reps, interleave, seconds)
    if error is None or len(names) < 2 or not os.access(os.path.join(bench_dir, binary), os.X_OK):
        return times, error
    # The process failed (a crash, an exception): each benchmark alone, so
    # that the failure is told of the benchmarks that fail.
    times, errors = {}, {}
    for n in names:
        alone, error = run_once(binary, [n], reps, interleave, seconds)
        if error:
            errors[n] = error
        else:
            times.update(alone)
    return times, errors

def run_once(binary, names, reps, interleave, seconds=None):
    path = os.path.join(bench_dir, binary)
    if not os.access(path, os.X_OK):
        return None, f"no executable {path}"
    # The results go to a file: some benchmarks print on the standard output.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        args = [path, "--benchmark_filter=" + name_regex(names), "--benchmark_out=" + out.name,
                "--benchmark_out_format=json", f"--benchmark_min_time={min_time if seconds is None else seconds}",
                f"--benchmark_repetitions={reps}"]
        if interleave:
            args.append("--benchmark_enable_random_interleaving=true")
        done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            return None, f"{binary} exited with {done.returncode}: {done.stderr.strip()[-200:]}"
        try:
            with open(out.name) as f:
                report = json.load(f)
        except (OSError, ValueError) as e:
            return None, f"{binary} wrote no readable results ({e})"
    times = {}
    for b in report.get("benchmarks", []):
        if b.get("error_occurred"):
            failures_told[(binary, b["run_name"])] = b.get("error_message", "failed")
            continue
        if b.get("run_type") != "iteration":
            continue
        # A benchmark that asks for real time (I/O waits, other threads) is
        # judged by it; the others by the CPU time of their own thread.
        clock = "real_time" if b["run_name"].endswith("/real_time") else "cpu_time"
        ns = b[clock] * UNITS[b.get("time_unit", "ns")]
        times.setdefault(b["run_name"], []).append(ns)
        for key, value in b.items():
            if isinstance(value, (int, float)) and key not in RESERVED:
                times.setdefault(f"{b['run_name']}[{key}]", []).append(float(value))
    return times, None

def median(values):
    return statistics.median(values) if values else None

def show_time(ns):
    if ns is None:
        return "-"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            value = ns / scale
            return f"{value:.3g} {unit}" if value < 999.5 else f"{value:.0f} {unit}"
    return f"{ns:.3g} ns" if ns < 999.5 else f"{ns:.0f} ns"

def show_value(spec, value):
    """A time, or a counter as its number; a counter named in a unit of
    time (NAME[x_us]) as that time."""
    if spec is None or not spec.counter:
        return show_time(value)
    unit = re.search(r"_(ns|us|ms|s)\]$", spec.text)
    if value is None:
        return "-"
    return show_time(value * UNITS[unit.group(1)]) if unit else f"{value:g}"

def judge(row, ours, anchor, paired=None):
    """`paired`: the ratio of a row of steps, the median of its rounds'."""
    goal = row["goal"]
    if row["ours"].bad or (row["anchor"] and row["anchor"].bad):
        return None, "bad goal"
    if ours is None or (row["anchor"] and anchor is None):
        return None, "error"
    if row["anchor"] and (row["anchor"].items is not None or row["anchor"].counter) and anchor <= 0:
        return None, "unsteady"
    if row["ours"].counter and not row["anchor"]:
        if goal == "-":
            return None, "report"
        if not re.fullmatch(r"[0-9.]+", goal):
            return None, "bad goal"
        return None, "pass" if ours <= float(goal) else "miss"
    ratio = paired if paired is not None else ours / anchor if row["anchor"] else None
    if goal == "-":
        return ratio, "report"
    m = re.fullmatch(r"([0-9.]+)\s*(ns|us|ms|s)?", goal)
    if not m:
        return ratio, "bad goal"
    if m.group(2):
        return ratio, "pass" if ours <= float(m.group(1)) * UNITS[m.group(2)] else "miss"
    if ratio is None:
        return ratio, "bad goal"
    return ratio, "pass" if ratio <= float(m.group(1)) else "miss"

rows = parse_rows()
medians, errors = {}, {}
# The sizes of a step are measured in rounds: each round a process of its
# own that runs every size the binary's steps name once, in random order, so
# that the two sizes of a step meet the same load and the same heap. A step
# is read in each round, and a row of steps judged by the median of its
# rounds' ratios: a load that comes and goes between rounds moves both sides
# of a ratio alike, where medians taken size by size over one long shuffled
# run let a busy stretch fall on one size and not the other. There are three
# rounds a repetition, each a third of a repetition's time, so that a round's
# sizes run close together at the same cost in all.
STEP_ROUNDS = 3
rounds = {}
by_binary, in_rounds = {}, {}
for row in rows:
    if not row["fresh"]:
        for spec in (row["ours"], row["anchor"]):
            if spec:
                by_binary.setdefault(row["binary"], set()).update(spec.names)
                if spec.items is not None:
                    in_rounds.setdefault(row["binary"], set()).update(spec.names)

def keep(binary, names, times, error, into):
    for n in names:
        failed = error.get(bench_name(n)) if isinstance(error, dict) else error
        if failed:
            errors[(binary, n)] = failed
        else:
            into(n, times.get(n, []))

for binary, names in sorted(by_binary.items()):
    stepped = in_rounds.get(binary, set())
    alone = names - stepped
    if alone:
        print(f"bench: {binary} ({len(alone)} benchmarks, {repetitions} repetitions)", file=sys.stderr)
        times, error = run(binary, sorted({bench_name(n) for n in alone}), repetitions, True)
        keep(binary, alone, times, error, lambda n, v: medians.__setitem__((binary, n), median(v)))
    if stepped:
        count = 1 if smoke else STEP_ROUNDS * repetitions
        print(f"bench: {binary} ({len(stepped)} sizes of steps, {count} rounds)", file=sys.stderr)
        for _ in range(count):
            times, error = run(binary, sorted({bench_name(n) for n in stepped}), 1, True,
                               float(min_time) / (1 if smoke else STEP_ROUNDS))
            keep(binary, stepped, times, error,
                 lambda n, v: rounds.setdefault((binary, n), []).append(median(v)))
        for n in stepped:
            if (binary, n) not in errors:
                medians[(binary, n)] = median([v for v in rounds.get((binary, n), []) if v is not None])
# The smoke run runs a benchmark once, however many rows read its counters.
fresh_runs = {}
for row in rows:
    if not row["fresh"]:
        continue
    print(f"bench: {row['binary']} {row['ours'].text} (fresh processes)", file=sys.stderr)
    samples = {}
    names = [n for spec in (row["ours"], row["anchor"]) if spec for n in spec.names]
    for _ in range(repetitions):
        for n in names:
            key = (row["binary"], bench_name(n))
            if smoke and key in fresh_runs:
                times, error = fresh_runs[key]
            else:
                times, error = run(row["binary"], [bench_name(n)], 1, False)
                fresh_runs[key] = (times, error)
            if error:
                errors[(row["binary"], n)] = error
            else:
                samples.setdefault(n, []).extend(times.get(n, []))
    for n, values in samples.items():
        medians[(row["binary"], n)] = median(values)

header = ("measure", "ours", "anchor", "ratio", "goal", "result")
table = []
misses = 0
failures = 0
for row in rows:
    ours = row["ours"].value(row["binary"], medians)
    anchor = row["anchor"].value(row["binary"], medians) if row["anchor"] else None
    paired = None
    ours_by_round = row["ours"].by_round(row["binary"], rounds)
    anchor_by_round = row["anchor"].by_round(row["binary"], rounds) if row["anchor"] else None
    if ours_by_round and anchor_by_round:
        ours, anchor = median(ours_by_round), median(anchor_by_round)
        judged = [o / a for o, a in zip(ours_by_round, anchor_by_round) if a > 0]
        paired = median(judged) if judged and anchor > 0 else None
    elif ours_by_round:
        ours = median(ours_by_round)
    ratio, result = judge(row, ours, anchor, paired)
    if smoke and result in ("pass", "miss", "report", "unsteady"):
        result = "ran"
    misses += result in ("miss", "error", "bad goal", "unsteady")
    failures += result in ("error", "bad goal")
    if result == "error":
        for n in [n for spec in (row["ours"], row["anchor"]) if spec for n in spec.names]:
            if (row["binary"], n) not in errors and medians.get((row["binary"], n)) is None:
                told = failures_told.get((row["binary"], bench_name(n)))
                errors[(row["binary"], n)] = f"failed: {told}" if told else \
                    "no result (not registered under this name, or it failed)"
    counter = row["ours"].counter and not row["anchor"]
    goal = row["goal"] if row["goal"] == "-" or not re.fullmatch(r"[0-9.]+", row["goal"]) \
        else "<= " + row["goal"] + ("" if counter else "x")
    if re.fullmatch(r"[0-9.]+\s*(ns|us|ms|s)", row["goal"]):
        goal = "<= " + row["goal"]
    table.append((row["measure"], show_value(row["ours"], ours), show_value(row["anchor"], anchor),
                  f"{ratio:.2f}x" if ratio is not None else "-", goal, result))
widths = [max(len(r[i]) for r in table + [header]) for i in range(len(header))]
line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
print(line(header))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in table:
    print(line(r))
for (binary, n), error in sorted(errors.items()):
    print(f"bench: {binary} {n}: {error}", file=sys.stderr)
print(f"bench: {len(table)} rows, {misses} missed or failed", file=sys.stderr)
sys.exit(1 if failures else 0)
PY
