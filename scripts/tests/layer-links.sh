#!/bin/sh
# The layer libraries on a two-layer fixture project: calls downward link; a
# call from the low layer up into the high one fails the build, naming the
# symbol and the low layer's check.
# Arguments: cmake, the generator's make program, the C++ compiler, the
# module, the fixture folder.
set -u
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
configure() {
  "$1" -S "$5" -B "$work/$6" -G Ninja -DCMAKE_MAKE_PROGRAM="$2" -DCMAKE_CXX_COMPILER="$3" \
       -DLAYER_LIBRARIES="$4" -DUPWARD="$7" >"$work/$6.log" 2>&1 || { cat "$work/$6.log"; exit 1; }
}
configure "$1" "$2" "$3" "$4" "$5" down OFF
"$1" --build "$work/down" || exit 1
configure "$1" "$2" "$3" "$4" "$5" up ON
out=$("$1" --build "$work/up" 2>&1)
rc=$?
echo "$out"
[ "$rc" -ne 0 ] &&
  echo "$out" | grep -q 'undefined.*HighValue()' &&
  echo "$out" | grep -q 'Fixture_low_links_alone' &&
  ! echo "$out" | grep -q 'FAILED: .*Fixture_high_links_alone'
