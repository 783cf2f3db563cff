// A game library's file: Product is the entry point the program calls,
// Helper is what it calls in turn, OnlyTested only a test calls, Unused
// nothing, Listed an allowed one the program does call.
namespace fixture {
int Helper(int x) { return x * 3; }
int Listed(int x) { return x + 1; }
int Product(int x) { return Helper(x) + Listed(x); }
int OnlyTested(int x) { return x - 1; }
int Unused(int x) { return x * x; }
}  // namespace fixture
