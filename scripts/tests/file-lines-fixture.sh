#!/bin/sh
# The file-length check on a small library with a limit of 5: comments,
# blank lines and comment marks inside a string do not count, a test folder
# is not measured; an unlisted file over, a listed file no longer over and a
# listed file gone are each named. --write lists the file over and drops the
# stale names, after which the check passes.
# Arguments: python, the check, the fixture folder.
out=$("$1" "$2" "$3/Lib" "$3/long.txt" --most 5)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx '     5 src/Short.cpp' &&
  echo "$out" | grep -qx '     6 src/Long.cpp' &&
  ! echo "$out" | grep -q 'tests/Big.cpp' &&
  echo "$out" | grep -qx '4 files measured, 2 over 5 lines of code (3 listed)' &&
  echo "$out" | grep -qx 'src/Long.cpp: 6 lines of code, more than 5' &&
  echo "$out" | grep -qx 'inc/Shrunk.h: listed as over 5 but 3 lines of code' &&
  echo "$out" | grep -qx 'src/Gone.cpp: listed as over 5 but gone' &&
  echo "$out" | grep -qx '3 file length faults' || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$3/long.txt" "$work/long.txt"
"$1" "$2" "$3/Lib" "$work/long.txt" --most 5 --write >/dev/null || exit 1
cat "$work/long.txt"
"$1" "$2" "$3/Lib" "$work/long.txt" --most 5 >/dev/null &&
  grep -qx '# The fixture.s files over 5 lines of code.' "$work/long.txt" &&
  grep -qx 'src/Long.cpp' "$work/long.txt" &&
  grep -qx 'src/Listed.cpp' "$work/long.txt" &&
  ! grep -q 'Shrunk\|Gone' "$work/long.txt"
