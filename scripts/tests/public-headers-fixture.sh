#!/bin/sh
# The public-headers check on a small tree: a header another folder includes
# and one it reaches through it stay public; one only the library's own
# sources include is named.
# Arguments: python, the check, the fixture folder.
out=$("$1" "$2" "$3" lib)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx 'lib/inc/lib/Inner.h: no file outside lib reaches it: move it beside its sources in lib/src' &&
  ! echo "$out" | grep -q 'Used.h\|Through.h' &&
  echo "$out" | grep -qx '1 public headers nothing outside reaches'
