#!/bin/sh
# The public-headers check on a small tree and two compile databases.
# Clean: an outside target reaches every public header (one through another,
# one through a relative include path), a test target and a generated file of
# it reach a private header, the library's own file too: it passes, counting
# the outside target's headers. Faulty: a private header reached through a
# relative spelling, a target with a folder of lib/src on its quote path, a
# public header no outside target reaches: each named, the tests not; and a
# limit below the public headers' number fails.
# Arguments: python, the check, the fixture folder.
set -u
fixture=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for db in clean faulty; do
  sed "s|@ROOT@|$fixture|g" "$fixture/$db.json" > "$work/$db.json"
done

out=$("$1" "$2" "$fixture" lib "$work/clean.json" --most 3)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || exit 1
echo "$out" | grep -qx 'app: 3 public headers (lib/Inner.h, lib/Through.h, lib/Used.h)' || exit 1
echo "$out" | grep -q 'lib_tests\|reaches the private' && exit 1

out=$("$1" "$2" "$fixture" lib "$work/faulty.json")
rc=$?
echo "$out"
[ "$rc" -eq 1 ] || exit 1
echo "$out" | grep -qx 'app: app/Sneaky.cpp reaches the private header lib/src/news/News.h (#include "../lib/src/news/News.h")' || exit 1
echo "$out" | grep -qx "tool: puts lib/src on its include path (tool/Tool.cpp): only lib's own libraries and its tests may" || exit 1
echo "$out" | grep -qx 'tool: tool/Tool.cpp reaches the private header lib/src/news/News.h (#include "News.h")' || exit 1
echo "$out" | grep -qx 'lib/inc/lib/Inner.h: no target outside lib reaches it: move it beside its sources in lib/src' || exit 1
echo "$out" | grep -q 'lib_tests\|LibTest\|Lib.cpp' && exit 1
echo "$out" | grep -qx '4 faults of lib'"'"'s public face' || exit 1

out=$("$1" "$2" "$fixture" lib "$work/clean.json" --most 2)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] && echo "$out" | grep -qx '3 public headers in lib/inc: at most 2'
