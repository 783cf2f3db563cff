#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the ASan+UBSan
# build, the ThreadSanitizer build and the bounded fuzz runs, each run in full,
# cut down or skipped to fit the time budget (see README.md). Ends with one
# table of the stages; exits non-zero when any test, build or fuzz run failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit 1
source scripts/env.sh
start=$(date +%s)
budget="${VDL_TEST_BUDGET_SECONDS:-5100}"
deadline=$(( start + budget ))
test_timeout="${VDL_TEST_TIMEOUT_SECONDS:-300}"
logs=build/test-logs
mkdir -p "$logs"
# The picture oracles' outputs (GR4/driver/tests/oracle_cache.py), computed in
# the first test stage and reused by the later ones; emptied here, so that
# nothing outlives the run.
export VDL_ORACLE_CACHE="$PWD/build/oracle-cache"
rm -rf "$VDL_ORACLE_CACHE"
mkdir -p "$VDL_ORACLE_CACHE"

# A later stage's expected length: its build as a multiple (in percent) of the
# normal build and its tests as a multiple of the normal tests, both measured in
# this run, so that they carry the machine's cores and the cache's warmth.
# From the per-stage figures in docs/build-and-tests.md ("Build and CI").
asan_build_percent="${VDL_ASAN_BUILD_PERCENT:-100}"
# ASan+UBSan runs its cases in batches (cmake/VdlTestBatches.cmake): measured
# 1.1x the normal tests at 2 cores (processor time 464 s against 434 s since
# headless driver runs draw only their kept frames), its subset 0.1x.
asan_test_percent="${VDL_ASAN_TEST_PERCENT:-120}"
asan_subset_build_percent="${VDL_ASAN_SUBSET_BUILD_PERCENT:-70}"
asan_subset_test_percent="${VDL_ASAN_SUBSET_TEST_PERCENT:-20}"
tsan_build_percent="${VDL_TSAN_BUILD_PERCENT:-100}"
# ThreadSanitizer runs its cases in batches too: its processor time 2.3x the
# normal tests' at 2 cores (982 s against 434 s; most of it the driver and tool
# scripts, which stay one process each), the wall time less, the paced match
# runs taking the same real time in every stage.
tsan_test_percent="${VDL_TSAN_TEST_PERCENT:-220}"
fuzz_build_percent="${VDL_FUZZ_BUILD_PERCENT:-80}"

# ASan+UBSan subset: the tests of every reader of outside input (packages,
# resources, fonts, WAVE sounds, network, Heat, HTTP, XML, news answers), by
# test executable, and every fuzz corpus replayed once.
subset_targets=(vdl_krt_tests vdl_res_tests vdl_gui_tests vdl_snd_tests
                TavvySDK_tests VexorSDK_tests qxmtx_tests vdl_fuzz_replay)
subset_labels="^(fuzz-replay|vdl_krt_tests|vdl_res_tests|vdl_gui_tests|vdl_snd_tests|TavvySDK_tests|VexorSDK_tests|qxmtx_tests)$"

now() { date +%s; }
left() { local seconds=$(( deadline - $(now) )); echo $(( seconds > 0 ? seconds : 0 )); }

# The closing table's rows: stage|result|seconds|tests|failed|note
rows=()
warnings=()
total_passed=0
total_failed=0
stage_failed=0

record() {  # stage result seconds tests failed note
  rows+=("$1|$2|$3|$4|$5|$6")
  if [ "$4" != "-" ] && [ "$4" -gt "$5" ]; then total_passed=$(( total_passed + $4 - $5 )); fi
  total_failed=$(( total_failed + $5 ))
  if [ "$5" -gt 0 ]; then stage_failed=1; fi
  echo "test: $1 $2 in $3s${6:+ ($6)}"
}

# Runs a command within the seconds given (killing its process group past
# them); returns 124 when they ran out.
within() {
  local seconds="$1"
  shift
  if [ "$seconds" -le 0 ]; then return 124; fi
  timeout --kill-after=30 "$seconds" "$@"
}

# Reads a ctest log: "tests failed" (the run's count, or the failed lines of a
# run that was cut). In the sanitizer builds an entry is a batch of cases
# (cmake/VdlTestBatches.cmake) named <target>.batch-NN.<K>-cases: it counts K
# cases, and a failed batch the failed cases its runner's last line gives
# ("gtest-batches: F of K cases failed"; 1 when ctest ended it first).
ctest_counts() {
  local log="$1" line
  if grep -qE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: [^ ]+\.batch-[0-9]+\.[0-9]+-cases ' "$log"; then
    awk '
      function settle() { if (pending) failed += pending; pending = 0 }
      /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
        settle()
        name = $0
        sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name)
        sub(/ .*/, "", name)
        count = 1
        if (match(name, /\.batch-[0-9]+\.[0-9]+-cases$/)) {
          count = substr(name, RSTART + 1)
          sub(/^batch-[0-9]+\./, "", count)
          sub(/-cases$/, "", count)
          count += 0
        }
        tests += count
        if ($0 ~ /\*\*\*/ && $0 !~ /Disabled|Skipped/) pending = 1
        next
      }
      pending && /^gtest-batches: [0-9]+ of [0-9]+ cases failed$/ { pending = $2 + 0; settle() }
      END { settle(); print tests + 0, failed + 0 }
    ' "$log"
    return
  fi
  line="$(grep -E 'tests? failed out of [0-9]+' "$log" | tail -n 1)"
  if [ -n "$line" ]; then
    echo "$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line") $(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")"
  else
    echo "$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$log") $(grep -cE '^ *[0-9]+/[0-9]+ Test +#.*\*\*\*' "$log")"
  fi
}

# The names of what failed in a ctest log, for the closing table: gtest's
# failed cases (the batches' runner prints them too), else ctest's failed
# entries; at most eight, then how many more.
failed_names() {
  local log="$1" names
  names="$(sed -nE -e 's/^\[  FAILED  \] ([A-Za-z_][A-Za-z0-9_./-]*)( .*)?$/\1/p' \
                  -e 's/^FAILED CASE: ([A-Za-z0-9_./-]+).*/\1/p' "$log" | awk '!seen[$0]++')"
  if [ -z "$names" ]; then
    names="$(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' "$log" | awk '!seen[$0]++')"
  fi
  [ -n "$names" ] || return 0
  awk 'NR <= 8 { printf "%s%s", (NR > 1 ? ", " : ""), $0 } END { if (NR > 8) printf ", and %d more", NR - 8 }' <<<"$names"
}

# The number of ctest entries a log shows run (one "N/M Test #K:" line each,
# a batch of cases counting once).
ctest_entries() {
  grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$1"
}

# The number of entries the stage's own test list holds: `ctest -N` for the
# preset with the stage's ctest arguments.
ctest_listed() {
  local preset="$1"
  shift
  ctest --preset "$preset" -N "$@" 2>/dev/null | sed -n 's/^Total Tests: *\([0-9]*\)$/\1/p' | tail -n 1
}

# run_tests stage preset mode seconds-allowed [ctest args...]: configures
# (with the tests on, and configure_args), builds (the targets in
# build_targets when set) and runs the tests, then records the row
# (extra_note leads its note). A stage whose ctest ran no test, or fewer than
# its test list holds, is failed whatever ctest's exit code. Returns 2 when
# the build failed.
build_targets=()
configure_args=()
extra_note=""
built_seconds=0
tested_seconds=0
run_tests() {
  local stage="$1" preset="$2" mode="$3" allowed="$4"
  shift 4
  local begin log rc tests failed note=""
  begin=$(now)
  log="$logs/$stage.log"
  : >"$log"
  local target_args=()
  for target in "${build_targets[@]}"; do target_args+=(--target "$target"); done
  # Tests on whatever an earlier configure (scripts/run-game.sh, a
  # developer's) left in the cache.
  within "$allowed" cmake --preset "$preset" -DVDL_BUILD_TESTS=ON "${configure_args[@]}" >>"$log" 2>&1
  rc=$?
  if [ "$rc" -eq 0 ]; then
    within $(( begin + allowed - $(now) )) cmake --build --preset "$preset" -j "$jobs" "${target_args[@]}" 2>&1 | tee -a "$log"
    rc=${PIPESTATUS[0]}
  fi
  built_seconds=$(( $(now) - begin ))
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    record "$stage" cut $(( $(now) - begin )) - 0 "budget ran out during the build"
    return 124
  elif [ "$rc" -ne 0 ]; then
    record "$stage" failed $(( $(now) - begin )) - 1 "the build failed (log: $log)"
    return 2
  fi
  local listed ran
  listed="$(ctest_listed "$preset" "$@")"
  within $(( begin + allowed - $(now) )) ctest --preset "$preset" -j "$jobs" --timeout "$test_timeout" "$@" 2>&1 | tee -a "$log"
  rc=${PIPESTATUS[0]}
  tested_seconds=$(( $(now) - begin - built_seconds ))
  read -r tests failed <<<"$(ctest_counts "$log")"
  ran="$(ctest_entries "$log")"
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    mode=cut
    note="budget ran out after $tests tests"
  elif [ -z "$listed" ] || [ "$listed" -eq 0 ] || [ "$ran" -lt "$listed" ]; then
    mode=failed
    failed=$(( failed > 0 ? failed : 1 ))
    note="ctest ran ${ran} of ${listed:-no} listed tests (log: $log)"
    echo "test: FAILED: the $stage stage ran ${ran} tests, its list (ctest -N) holds ${listed:-none}" >&2
  elif [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
    note="ctest failed (log: $log)"
  fi
  if [ "$failed" -gt 0 ] && [ -z "$note" ]; then note="$failed failed (log: $log)"; fi
  if [ "$failed" -gt 0 ]; then
    local names
    names="$(failed_names "$log")"
    if [ -n "$names" ]; then note="$note: $names"; fi
  fi
  if [ -n "$extra_note" ]; then note="$extra_note${note:+; $note}"; fi
  record "$stage" "$mode" $(( $(now) - begin )) "$tests" "$failed" "$note"
  return 0
}

# The normal stage always runs in full: it is the base of every estimate.
normal_broken=""
# The normal build keeps the project's own code free of warnings and builds
# the benchmarks, whose goal rows it runs once.
configure_args=(-DVDL_WERROR=ON -DVDL_BUILD_BENCHMARKS=ON)
run_tests normal default ran 999999 || normal_broken="the normal build failed"
configure_args=()
normal_build=$built_seconds
normal_tests=$tested_seconds
estimate() { echo $(( (normal_build * $1 + normal_tests * ${2:-0}) / 100 )); }

# ASan+UBSan: in full when it and the ThreadSanitizer stage fit, else the subset.
asan_full=$(estimate "$asan_build_percent" "$asan_test_percent")
asan_subset=$(estimate "$asan_subset_build_percent" "$asan_subset_test_percent")
tsan_need=$(estimate "$tsan_build_percent" "$tsan_test_percent")
remaining=$(left)
# The leak checker's own tracking of dynamically loaded TLS blocks (the GL
# driver's) reads a made-up block size from the allocator's chunk header and
# its stop-the-world thread dies on it, depending on the heap's layout. Those
# blocks are heap chunks reachable from the thread's vector, so leaks are
# still found without it.
asan_options=detect_leaks=1:intercept_tls_get_addr=0
if [ "${VDL_SKIP_SANITIZERS:-0}" = 1 ]; then
  record asan+ubsan skipped 0 - 0 "VDL_SKIP_SANITIZERS=1"
elif [ -n "$normal_broken" ]; then
  record asan+ubsan skipped 0 - 0 "$normal_broken"
elif [ $(( asan_full + tsan_need )) -le "$remaining" ]; then
  ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=print_stacktrace=1 run_tests asan+ubsan asan ran "$remaining"
elif [ "$asan_subset" -le "$remaining" ]; then
  extra_note="budget: the full run needs about ${asan_full}s (+${tsan_need}s for ThreadSanitizer), ${remaining}s left; input readers and corpus replays only"
  build_targets=("${subset_targets[@]}")
  ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests asan+ubsan asan subset "$remaining" -L "$subset_labels"
  build_targets=()
else
  record asan+ubsan skipped 0 - 0 "budget: even the subset needs about ${asan_subset}s, ${remaining}s left"
fi
extra_note=""

remaining=$(left)
if [ "${VDL_SKIP_TSAN:-0}" = 1 ]; then
  record tsan skipped 0 - 0 "VDL_SKIP_TSAN=1"
elif [ -n "$normal_broken" ]; then
  record tsan skipped 0 - 0 "$normal_broken"
elif [ "$tsan_need" -le "$remaining" ]; then
  run_tests tsan tsan ran "$remaining"
else
  record tsan skipped 0 - 0 "budget: needs about ${tsan_need}s, ${remaining}s left"
fi

# Fuzz runs: fuzz.sh shrinks the seconds per target to what is left after its
# build (VDL_FUZZ_DEADLINE) and skips the runs when under a second is left.
remaining=$(left)
fuzz_build=$(estimate "$fuzz_build_percent")
fuzz_seconds="${VDL_FUZZ_SECONDS:-10}"
if [ "${VDL_SKIP_FUZZ:-0}" = 1 ]; then
  record fuzz skipped 0 - 0 "VDL_SKIP_FUZZ=1"
elif ! command -v clang++ >/dev/null; then
  record fuzz skipped 0 - 0 "no clang++"
elif [ -n "$normal_broken" ]; then
  record fuzz skipped 0 - 0 "$normal_broken"
elif [ "$fuzz_build" -ge "$remaining" ]; then
  record fuzz skipped 0 - 0 "budget: the fuzz build needs about ${fuzz_build}s, ${remaining}s left"
else
  begin=$(now)
  log="$logs/fuzz.log"
  within "$remaining" env VDL_FUZZ_DEADLINE="$deadline" bash scripts/fuzz.sh "$fuzz_seconds" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  ran="$(grep -c '^fuzz: .* for [0-9]*s$' "$log")"
  shrink="$(grep -o 'shrunk to [0-9]*s per target.*' "$log" | tail -n 1)"
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    record fuzz cut $(( $(now) - begin )) "$ran" 0 "budget ran out after $ran targets"
  elif [ "$rc" -eq 3 ]; then
    record fuzz skipped $(( $(now) - begin )) - 0 "$(grep -o 'budget: .*' "$log" | tail -n 1)"
  elif [ "$rc" -ne 0 ]; then
    record fuzz ran $(( $(now) - begin )) "$ran" 1 "a fuzz target failed (log: $log)"
  else
    record fuzz ran $(( $(now) - begin )) "$ran" 0 "${shrink:-${fuzz_seconds}s per target}"
  fi
fi

# The closing lines: warnings for skipped sanitizer stages, then the table.
for row in "${rows[@]}"; do
  IFS='|' read -r stage result seconds tests failed note <<<"$row"
  case "$stage:$result" in
    asan+ubsan:skipped|asan+ubsan:cut)
      warnings+=("WARNING: ASan+UBSan stage $result: $note") ;;
    asan+ubsan:subset)
      warnings+=("WARNING: ASan+UBSan ran a subset only: $note") ;;
    tsan:skipped|tsan:cut)
      warnings+=("WARNING: ThreadSanitizer stage $result: $note") ;;
  esac
done
echo
for warning in "${warnings[@]}"; do echo "$warning"; done
printf '%-11s %-8s %8s %6s %6s  %s\n' stage result seconds tests failed note
for row in "${rows[@]}"; do
  IFS='|' read -r stage result seconds tests failed note <<<"$row"
  printf '%-11s %-8s %8s %6s %6s  %s\n' "$stage" "$result" "$seconds" "$tests" "$failed" "$note"
done
echo "total: $total_passed passed, $total_failed failed"
exit "$stage_failed"
