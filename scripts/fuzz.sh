#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time over its
# committed corpus, as many at once as there are cores (each target's output in
# build/fuzz/logs/<target>.log, shown when it fails).
# With VDL_FUZZ_DEADLINE (seconds since the epoch), the seconds per target
# shrink so that every target finishes by then; when under one second per
# target is left, no target runs and the script exits 3.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
seconds="${1:-10}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
shopt -s nullglob
fuzzers=()
for fuzzer in build/fuzz/fuzz/*; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
if [ -n "${VDL_FUZZ_DEADLINE:-}" ] && [ ${#fuzzers[@]} -gt 0 ]; then
  # Each run also loads its corpus and starts up: about two seconds.
  left=$(( VDL_FUZZ_DEADLINE - $(date +%s) ))
  waves=$(( (${#fuzzers[@]} + jobs - 1) / jobs ))
  fit=$(( left / waves - 2 ))
  if [ "$fit" -lt 1 ]; then
    echo "fuzz: budget: ${left}s left for ${#fuzzers[@]} targets, under 1s each"
    exit 3
  fi
  if [ "$fit" -lt "$seconds" ]; then
    echo "fuzz: shrunk to ${fit}s per target (${seconds}s asked) to fit the budget"
    seconds="$fit"
  fi
fi
# Each target's committed corpus: the first folder named after it under a
# corpus folder, outside build/ (one walk of the tree for all of them).
declare -A corpora=()
while IFS= read -r folder; do
  name="$(basename "$folder")"
  [ -n "${corpora[$name]:-}" ] || corpora[$name]="$folder"
done < <(find . -path ./build -prune -o -type d -path '*corpus*' -print)
run_target() {
  local fuzzer="$1" name corpus_src work log
  name="$(basename "$fuzzer")"
  corpus_src="${corpora[$name]:-}"
  work="build/fuzz/corpus/$name"
  log="build/fuzz/logs/$name.log"
  mkdir -p "$work"
  # Only the committed inputs that are new or changed since the last copy.
  [ -n "$corpus_src" ] && cp -ru "$corpus_src"/. "$work"/ 2>/dev/null || true
  # libFuzzer ends a run once its whole seconds since start exceed the limit,
  # so a limit of N runs for N + 1 seconds: ask one less to run N.
  if ! "$fuzzer" -max_total_time="$(( seconds > 1 ? seconds - 1 : 1 ))" -rss_limit_mb=2048 \
       -artifact_prefix="build/fuzz/artifacts/$name-" "$work" >"$log" 2>&1; then
    echo "fuzz: $name FAILED (log: $log)"
    tail -n 40 "$log"
    return 1
  fi
}
mkdir -p build/fuzz/artifacts build/fuzz/logs
status=0
running=0
for fuzzer in "${fuzzers[@]}"; do
  echo "fuzz: $(basename "$fuzzer") for ${seconds}s"
  run_target "$fuzzer" &
  running=$(( running + 1 ))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$(( running - 1 ))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$(( running - 1 ))
done
exit "$status"
