#!/bin/sh
# The list of process-wide objects on a small library: singletons (a
# template's parameter, comments, strings and a test folder aside), a class's
# get() and a static pointer to its own type are objects; a static pointer to
# another type or a static function is none. The clean list passes with
# their count; the faulty one lacks an object listed only past its section
# and keeps a class that went, each named. A missing section is unusable.
# Arguments: python, the check, the fixture folder.
out=$("$1" "$2" "$3/Lib" "$3/clean.md" '### Singletons')
rc=$?
echo "$out"
[ "$rc" -eq 0 ] &&
  echo "$out" | grep -qx "4 process-wide objects, each listed in '### Singletons'" || exit 1
out=$("$1" "$2" "$3/Lib" "$3/faulty.md" '### Singletons')
rc=$?
echo "$out"
[ "$rc" -eq 1 ] &&
  echo "$out" | grep -qx "src/a/Online.h: CKept is process-wide but '### Singletons' does not list it with its reason" &&
  echo "$out" | grep -qx "'### Singletons' lists CGone, which no production file holds" &&
  echo "$out" | grep -qx '2 faults of the list of process-wide objects' &&
  ! echo "$out" | grep -q 'CTestOnly\|CInComment\|CInString\|COther\| T ' || exit 1
"$1" "$2" "$3/Lib" "$3/clean.md" '### Missing'
[ "$?" -eq 2 ]
