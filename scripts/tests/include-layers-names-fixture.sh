#!/bin/sh
# The include-layers check's names and folder cycles on a small library: a
# forward declaration of a higher layer's class and a use of its enum are
# named; its nested class (the low layer defines a namesake), comments,
# strings, member accesses and tests are not; the two folders of the low
# layer that include each other are named as a cycle with both includes.
# Listed as an exception, one of those includes opens the cycle, and a listed
# one that no longer occurs is named; --write-exceptions keeps the first and
# drops the second.
# Arguments: python, the check, the fixture folder.
out=$("$1" "$2" "$3/Lib" "$3/layers.txt")
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx 'src/low/Forward.h:5: names CHigh, a class of high (src/high/CHigh.h:6): low may name no class of a layer above' &&
  echo "$out" | grep -qx 'src/low/Uses.cpp:8: names EHighKind, a class of high (src/high/CHigh.h:15): low may name no class of a layer above' &&
  echo "$out" | grep -qx 'folders of low in a cycle, low, low/sub: low -> low/sub (src/low/A.h includes low/sub/B.h); low/sub -> low (src/low/sub/B.cpp includes low/A.h)' &&
  ! echo "$out" | grep -q 'TInner\|Member.cpp\|LowTest\|Down.cpp' &&
  echo "$out" | grep -qx '3 include layer faults' || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
{ cat "$3/layers.txt"; printf 'exceptions\nsrc/low/A.h -> low/sub/B.h\nsrc/low/Gone.h -> low/sub/B.h\n'; } >"$work/layers.txt"
out=$("$1" "$2" "$3/Lib" "$work/layers.txt")
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  ! echo "$out" | grep -q 'cycle' &&
  echo "$out" | grep -q '^src/low/Gone.h -> low/sub/B.h: listed as an exception but no longer occurs' &&
  echo "$out" | grep -qx '3 include layer faults' || exit 1
"$1" "$2" "$3/Lib" "$work/layers.txt" --write-exceptions >/dev/null
grep -qx 'src/low/A.h -> low/sub/B.h' "$work/layers.txt" && ! grep -q Gone.h "$work/layers.txt"
