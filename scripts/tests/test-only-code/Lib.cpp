// A game library's file: Product is the entry point the program calls,
// Helper is what it calls in turn, OnlyTested only a test calls, Unused
// nothing, Listed an allowed one the program does call. Checked, inline and
// so in a section of its own, ends in a call to a function that does not
// return: objdump shows that call's target as the symbol of .text that covers
// the section's end, Beside, which only the test calls. Elsewhere, which
// only the test calls, starts its own section where Helper starts .text.
#include "Lib.h"
namespace fixture {
[[noreturn]] void Fail(int x);
int Helper(int x) { return x * 3; }
int Beside(int x) {
    int sum = 0;
    for (int i = 0; i < x; ++i) {
        sum += i * x + (sum >> 3) - (i << 2) + x / (i + 1) + (x % (i + 2)) * sum;
    }
    return sum;
}
int Listed(int x) { return x + 1; }
__attribute__((optimize("O2"))) inline int Checked(int x) {
    if (x >= 0) {
        return x;
    }
    Fail(x * x * x * x + 7 * x * x * x + 5 * x * x + 3 * x + 11 + x / 3);
}
int Product(int x) { return Helper(x) + Listed(x) + Checked(x); }
int OnlyTested(int x) { return x - 1; }
int Unused(int x) { return x * x; }
__attribute__((section(".text.elsewhere"))) int Elsewhere(int x) { return x + 2; }
}  // namespace fixture
