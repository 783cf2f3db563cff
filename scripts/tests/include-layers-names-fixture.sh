#!/bin/sh
# The include-layers check's names and folder cycles on a small library: a
# forward declaration of a higher layer's class and a use of its enum are
# named; its nested class (the low layer defines a namesake), comments,
# strings, member accesses and tests are not; the two folders of the low
# layer that include each other are named as a cycle with both includes.
# Arguments: python, the check, the fixture folder.
out=$("$1" "$2" "$3/Lib" "$3/layers.txt")
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx 'src/low/Forward.h:5: names CHigh, a class of high (src/high/CHigh.h:6): low may name no class of a layer above' &&
  echo "$out" | grep -qx 'src/low/Uses.cpp:8: names EHighKind, a class of high (src/high/CHigh.h:15): low may name no class of a layer above' &&
  echo "$out" | grep -qx 'folders of low in a cycle, low, low/sub: low -> low/sub (src/low/A.h includes low/sub/B.h); low/sub -> low (src/low/sub/B.cpp includes low/A.h)' &&
  ! echo "$out" | grep -q 'TInner\|Member.cpp\|LowTest\|Down.cpp' &&
  echo "$out" | grep -qx '3 include layer faults'
