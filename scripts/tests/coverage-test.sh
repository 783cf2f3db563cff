#!/usr/bin/env bash
# scripts/coverage.sh fails (3) when a test of its selection fails or is
# killed, naming them, and keeps the report's own code otherwise: over a
# copy of the build folder fixture scripts/tests/coverage, which holds no
# coverage notes (the report misses its goal: 1).
set -u
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/coverage-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$here/coverage/CTestTestfile.cmake" "$work/"
fail() { echo "FAIL: $1"; exit 1; }
out="$(bash "$here/../coverage.sh" --no-build --build "$work" --jobs 2 --tests '^Fixture\.' 2>&1)"
code=$?
[ "$code" = 3 ] || fail "a failed and a killed test: exit $code, not 3: $out"
for name in Fixture.Fails Fixture.IsKilled; do
    echo "$out" | grep -qE "^\s+[0-9]+ - $name " || fail "the failure does not name $name: $out"
done
echo "$out" | grep -q 'Fixture.Passes (' && fail "a test that passed is named: $out"
out="$(bash "$here/../coverage.sh" --no-build --build "$work" --jobs 2 --tests '^Fixture\.Passes$' 2>&1)"
code=$?
[ "$code" = 1 ] || fail "every test passed, no coverage notes: exit $code, not the report's 1: $out"
echo "$out" | grep -q 'FAILED' && fail "a run whose tests passed says FAILED: $out"
echo PASS
