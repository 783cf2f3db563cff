#include "Lib.h"
namespace fixture {
int Product(int x);
}
int main(int argc, char**) { return fixture::Product(argc) + fixture::Store().Count(); }
