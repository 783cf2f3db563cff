#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time over its committed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
seconds="${1:-10}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
shopt -s nullglob
for fuzzer in build/fuzz/fuzz/*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  corpus_src="$(find . -path ./build -prune -o -type d -name "$name" -path '*corpus*' -print | head -n 1)"
  work="build/fuzz/corpus/$name"
  mkdir -p "$work" build/fuzz/artifacts
  [ -n "$corpus_src" ] && cp -r "$corpus_src"/. "$work"/ 2>/dev/null || true
  echo "fuzz: $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="build/fuzz/artifacts/$name-" "$work"
done
