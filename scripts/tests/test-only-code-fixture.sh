#!/bin/sh
# The test-only-code check on a built tree of three objects: the game's
# library, the program that calls its entry point and a test. A function only
# the test calls and not on the list, and a listed function the program does
# call, are each named; one nothing calls may stand on the list. A call
# objdump shows with another section's symbol does not count as a use of it,
# and a function at another function's offset in another section is its own.
# A header's inline accessor only the test reads, and one nothing reads, are
# listed with the header; those the program reads (one only through the
# conversion an if applies to what it returns), virtual ones and
# constructors are not.
# --write lists today's functions, after which the check passes.
# Arguments: python, the check, the fixture folder, the C++ compiler.
fixtures=$(cd "$3" && pwd) || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
compile() {  # object source
  mkdir -p "$work/$(dirname "$1")" && "$4" -O0 -c "$3/$2" -o "$work/$1" || exit 1
  entries="$entries${entries:+,}{\"directory\": \"$work\", \"file\": \"$3/$2\", \"command\": \"c++ -O0 -o $1 -c $3/$2\"}"
}
entries=
compile GR4/CMakeFiles/GR4_core.dir/src/Lib.cpp.o Lib.cpp "$fixtures" "$4"
compile app/CMakeFiles/app.dir/Main.cpp.o Main.cpp "$fixtures" "$4"
compile app/CMakeFiles/app_tests.dir/LibTest.cpp.o LibTest.cpp "$fixtures" "$4"
echo "[$entries]" > "$work/compile_commands.json"
cp "$fixtures/allowed.txt" "$work/allowed.txt"
out=$("$1" "$2" "$work" 2>&1)
echo "$out"
echo "$out" | grep -q '^tests	src/Lib.cpp.o	fixture::OnlyTested(int)$' &&
  echo "$out" | grep -q '^tests	src/Lib.cpp.o	fixture::Beside(int)$' &&
  echo "$out" | grep -q '^nothing	src/Lib.cpp.o	fixture::Unused(int)$' &&
  echo "$out" | grep -q '^tests	src/Lib.cpp.o	fixture::Elsewhere(int)$' &&
  echo "$out" | grep -q '^tests	Lib.h	fixture::Store::Peek() const$' &&
  echo "$out" | grep -q '^nothing	Lib.h	fixture::Store::Spare() const$' &&
  ! echo "$out" | grep -q 'Helper\|Product\|Listed\|Count\|Last\|Virtual' || exit 1
out=$("$1" "$2" "$work" --allowed "$work/allowed.txt")
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx 'fixture::OnlyTested(int) (src/Lib.cpp.o): referenced only by tests, benchmarks or fuzz targets: call it from the product, move it to test support or remove it' &&
  echo "$out" | grep -qx "fixture::Listed(int): listed but the product references it or it is gone: remove it from $work/allowed.txt" &&
  echo "$out" | grep -qx 'fixture::Store::Peek() const (Lib.h): referenced only by tests, benchmarks or fuzz targets: call it from the product, move it to test support or remove it' &&
  ! echo "$out" | grep -q 'Unused\|Beside\|Elsewhere\|Spare' &&
  echo "$out" | grep -qx '3 test-only code faults' || exit 1
"$1" "$2" "$work" --allowed "$work/allowed.txt" --write >/dev/null || exit 1
cat "$work/allowed.txt"
"$1" "$2" "$work" --allowed "$work/allowed.txt" &&
  grep -qx "# The fixture's allowed functions." "$work/allowed.txt" &&
  grep -qx 'fixture::OnlyTested(int)' "$work/allowed.txt" &&
  grep -qx 'fixture::Unused(int)' "$work/allowed.txt" &&
  grep -qx 'fixture::Beside(int)' "$work/allowed.txt" &&
  grep -qx 'fixture::Store::Peek() const' "$work/allowed.txt" &&
  ! grep -q 'Listed' "$work/allowed.txt"
