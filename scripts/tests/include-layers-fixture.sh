#!/bin/sh
# The include-layers check on a small library: it names the upward includes
# not listed (public and private headers), the listed exception that no longer
# occurs and the file whose folder has no layer; it passes over includes
# downward, listed ones and tests. --write-exceptions lists today's upward
# includes and drops the stale one.
# Arguments: python, the check, the fixture folder.
out=$("$1" "$2" "$3/Lib" "$3/layers.txt")
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx 'src/low/Up.cpp: includes Lib/high/H.h: low (low) may not include high (high)' &&
  echo "$out" | grep -qx 'src/low/UpPrivate.cpp: includes high/Private.h: low (low) may not include high (high)' &&
  echo "$out" | grep -qx 'src/low/UpPrivate.cpp: includes Lib/high/H.h: low (low) may not include high (high)' &&
  echo "$out" | grep -q '^src/low/Gone.cpp -> Lib/high/H.h: listed as an exception but no longer occurs' &&
  echo "$out" | grep -q '^src/odd/Unplaced.cpp: its folder has no layer' &&
  echo "$out" | grep -qx '5 include layer faults' || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$3/layers.txt" "$work/layers.txt"
"$1" "$2" "$3/Lib" "$work/layers.txt" --write-exceptions >/dev/null
out=$("$1" "$2" "$3/Lib" "$work/layers.txt")
rc=$?
echo "$out"
cat "$work/layers.txt"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx '1 include layer faults' &&
  grep -qx 'src/low/Up.cpp -> Lib/high/H.h' "$work/layers.txt" &&
  grep -qx 'src/low/Listed.cpp -> Lib/high/H.h' "$work/layers.txt" &&
  grep -qx '# low (low) -> high (high): 4' "$work/layers.txt" &&
  ! grep -q Gone.cpp "$work/layers.txt"
