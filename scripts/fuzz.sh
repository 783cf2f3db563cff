#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time over its committed corpus.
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
  fit=$(( left / ${#fuzzers[@]} - 2 ))
  if [ "$fit" -lt 1 ]; then
    echo "fuzz: budget: ${left}s left for ${#fuzzers[@]} targets, under 1s each"
    exit 3
  fi
  if [ "$fit" -lt "$seconds" ]; then
    echo "fuzz: shrunk to ${fit}s per target (${seconds}s asked) to fit the budget"
    seconds="$fit"
  fi
fi
for fuzzer in "${fuzzers[@]}"; do
  name="$(basename "$fuzzer")"
  corpus_src="$(find . -path ./build -prune -o -type d -name "$name" -path '*corpus*' -print | head -n 1)"
  work="build/fuzz/corpus/$name"
  mkdir -p "$work" build/fuzz/artifacts
  [ -n "$corpus_src" ] && cp -r "$corpus_src"/. "$work"/ 2>/dev/null || true
  echo "fuzz: $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="build/fuzz/artifacts/$name-" "$work"
done
