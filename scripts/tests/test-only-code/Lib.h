// The game library's header: Count serves the product (Main reads it),
// Peek only the test reads, Spare nothing does; Virtual is reached through
// the vtable and Store's constructor wherever one is made.
namespace fixture {
class Store {
public:
    Store() : mCount(1) {}
    int Count() const { return mCount; }
    int Peek() const { return mCount + 1; }
    int Spare() const { return mCount * 2; }
    virtual int Virtual() const { return mCount; }
    int mCount;
};
}  // namespace fixture
