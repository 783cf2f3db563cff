#!/bin/sh
# The include-arrows check on three small libraries (low, mid, high): it names
# the includes of a library above by its name and of a private header only a
# library above has, in sources, headers and tests alike; it passes over
# includes of the own library, of one below, beside the file and of the system.
# The order of the libraries on the command line is the order of the check.
# Arguments: python, the check, the fixture folder.
out=$("$1" "$2" "$3" low mid high)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx 'low/src/Up.cpp: includes high/H.h: low may not include high, a library above it' &&
  echo "$out" | grep -qx 'low/src/tests/UpInTest.cpp: includes secret/P.h: low may not include high, a library above it' &&
  echo "$out" | grep -qx 'mid/inc/mid/M.h: includes high/H.h: mid may not include high, a library above it' &&
  echo "$out" | grep -qx '3 upward includes' || exit 1
# Read in the other order, the top library's includes of the two others are
# the upward ones.
out=$("$1" "$2" "$3" high mid low)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx 'high/inc/high/H.h: includes low/L.h: high may not include low, a library above it' &&
  echo "$out" | grep -qx 'high/inc/high/H.h: includes mid/M.h: high may not include mid, a library above it' &&
  echo "$out" | grep -qx 'mid/inc/mid/M.h: includes low/L.h: mid may not include low, a library above it' &&
  echo "$out" | grep -qx '3 upward includes'
