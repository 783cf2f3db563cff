// Five lines of code among comments and blanks: within a limit of 5.
#include "Short.h"

/* A block comment
   over three lines
*/
const char* kSlashes = "// not a comment /* nor this */";  // a trailing comment

int Twice(int x) {

    return 2 * x;  /* inline */
}
