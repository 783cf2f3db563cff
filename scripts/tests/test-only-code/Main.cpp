/*
 * Runs the product path of the library and returns its sum as the exit status.
 */
#include "Lib.h"
namespace fixture {
int Product(int x);
}
int main(int argc, char**) {
    // A new Store counts 1, so its handle converts to true. With argc 1, Product gives 3 + 2 + 1 =
    // 6 and the status is 7.
    if (fixture::Store().Last()) return fixture::Product(argc) + fixture::Store().Count();
    return 0;
}
