// The game library's header: Count serves the product (Main reads it, and
// tests Last in an if, through its handle's conversion), Peek only the test
// reads, Spare nothing does; Virtual is reached through the vtable and
// Store's constructor wherever one is made.
namespace fixture {
class Handle {
public:
    explicit operator bool() const { return mCount != 0; }
    int mCount;
};
class Store {
public:
    Store() : mCount(1) {}
    int Count() const { return mCount; }
    Handle Last() const { return Handle{mCount}; }
    int Peek() const { return mCount + 1; }
    int Spare() const { return mCount * 2; }
    virtual int Virtual() const { return mCount; }
    int mCount;
};
}  // namespace fixture
