/*
 * Returns 0 when the four library calls give their expected values and 1 otherwise, as an exit
 * status would.
 */
#include "Lib.h"
namespace fixture {
// Lib.h does not declare these three, so they are declared here and resolved by the linker.
int OnlyTested(int x);
int Beside(int x);
int Elsewhere(int x);
}
int TestOnlyTested() {
    return fixture::OnlyTested(2) == 1 && fixture::Beside(0) == 0 && fixture::Elsewhere(0) == 2 &&
                   fixture::Store().Peek() == 2
               ? 0
               : 1;
}
