#!/bin/sh
# The test-only-code check on a built tree of three objects: the game's
# library, the program that calls its entry point and a test. A function only
# the test calls and not on the list, and a listed function the program does
# call, are each named; one nothing calls may stand on the list. A call
# objdump shows with another section's symbol does not count as a use of it.
# --write lists today's functions, after which the check passes.
# Arguments: python, the check, the fixture folder, the C++ compiler.
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
compile() {  # object source
  mkdir -p "$work/$(dirname "$1")" && "$4" -O0 -c "$3/$2" -o "$work/$1" || exit 1
  entries="$entries${entries:+,}{\"directory\": \"$work\", \"file\": \"$3/$2\", \"command\": \"c++ -O0 -o $1 -c $3/$2\"}"
}
entries=
compile GR4/CMakeFiles/GR4_core.dir/src/Lib.cpp.o Lib.cpp "$3" "$4"
compile app/CMakeFiles/app.dir/Main.cpp.o Main.cpp "$3" "$4"
compile app/CMakeFiles/app_tests.dir/LibTest.cpp.o LibTest.cpp "$3" "$4"
echo "[$entries]" > "$work/compile_commands.json"
cp "$3/allowed.txt" "$work/allowed.txt"
out=$("$1" "$2" "$work" 2>&1)
echo "$out"
echo "$out" | grep -q '^tests	src/Lib.cpp.o	fixture::OnlyTested(int)$' &&
  echo "$out" | grep -q '^tests	src/Lib.cpp.o	fixture::Beside(int)$' &&
  echo "$out" | grep -q '^nothing	src/Lib.cpp.o	fixture::Unused(int)$' &&
  ! echo "$out" | grep -q 'Helper\|Product\|Listed' || exit 1
out=$("$1" "$2" "$work" --allowed "$work/allowed.txt")
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx 'fixture::OnlyTested(int) (src/Lib.cpp.o): referenced only by tests, benchmarks or fuzz targets: call it from the product, move it to test support or remove it' &&
  echo "$out" | grep -qx "fixture::Listed(int): listed but the product references it or it is gone: remove it from $work/allowed.txt" &&
  ! echo "$out" | grep -q 'Unused\|Beside' &&
  echo "$out" | grep -qx '2 test-only code faults' || exit 1
"$1" "$2" "$work" --allowed "$work/allowed.txt" --write >/dev/null || exit 1
cat "$work/allowed.txt"
"$1" "$2" "$work" --allowed "$work/allowed.txt" &&
  grep -qx "# The fixture's allowed functions." "$work/allowed.txt" &&
  grep -qx 'fixture::OnlyTested(int)' "$work/allowed.txt" &&
  grep -qx 'fixture::Unused(int)' "$work/allowed.txt" &&
  grep -qx 'fixture::Beside(int)' "$work/allowed.txt" &&
  ! grep -q 'Listed' "$work/allowed.txt"
