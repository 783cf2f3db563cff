#!/bin/sh
# The path check fails on the fixture's compile lines that carry the checkout
# in a definition, naming each, and passes over the one that does not.
# Arguments: python, the check, the fixture's compile_commands.json.
out=$("$1" "$2" "$3" /checkout)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -q '^/checkout/src/tests/b.cpp: -DDATA_DIR="/checkout/src/tests/data" holds /checkout$' &&
  echo "$out" | grep -q '^/checkout/src/tests/c.cpp: -DTOOL=' &&
  ! echo "$out" | grep -q a.cpp
