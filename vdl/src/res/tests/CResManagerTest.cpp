/*
 * Checks the resource manager through stub resources and stub factories whose behaviour the tests
 * set by hand. Resources are registered by address, and a Garbage pass asks unheld ones through
 * Collect whether they can go; call counters show which were asked. Factories are looked up by
 * type key, and a destruction counter shows when the manager disposes of them. Init comes before
 * use and Done ends it, while the generation number tells the holder of a raw pointer whether it
 * may have gone stale.
 */
#include "res/CResManager.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "krt/mem/Mem.h"
#include "res/CRes.h"
#include "res/IResFactory.h"

using namespace vdl::res;

namespace {

// A registered resource whose Collect answers as told and records the call.
struct ManagedStub : CRes {
    explicit ManagedStub(char name) : mName(name) {}
    // Frees nothing itself, so the stubs can live on the stack of a test.
    bool Collect() override {
        ++mCollectCalls;
        return mCollectable;
    }
    bool Register() override { return true; }
    bool Parse(const CRes&, const vdl::dtl::any_ptr&) override { return true; }
    bool Update() override { return true; }
    bool Save() override { return true; }

    char mName;
    bool mCollectable = true;
    int mCollectCalls = 0;
};

// Global because the count must outlive the factories it counts; the test that reads it sets it to
// zero first.
int gFactoriesDestroyed = 0;

struct StubFactory : IResFactory {
    StubFactory() : IResFactory("StubFactory") {}
    ~StubFactory() override { ++gFactoriesDestroyed; }
};
struct OtherFactory : IResFactory {
    OtherFactory() : IResFactory("OtherFactory") {}
};

template <class F>
F* NewFactory() {
    // The object is built in storage from the krt allocator, and AddFactory hands it to the
    // manager, whose Init and Done run the destructor. The tests therefore never delete a factory
    // themselves.
    return new (vdl::krt::mem::Alloc(sizeof(F))) F();
}

std::string Names(const CResManager& manager) {
    std::string names;
    // The downcast holds only while nothing but ManagedStub objects is registered. Names come out
    // in list order.
    for (CRes* res : manager.mResources) names += static_cast<ManagedStub*>(res)->mName;
    return names;
}

}  // namespace

TEST(ResManager, GarbageCollectsOnlyUnheldResourcesAndMovesTheLast) {
    CResManager manager;
    ASSERT_TRUE(manager.Init());
    EXPECT_EQ(manager.Garbage(-1), 0) << "empty list";
    ManagedStub a('A'), b('B'), c('C');
    b.mCollectable = false;
    EXPECT_EQ(manager.Register(&a), 1);
    manager.Register(&b);
    EXPECT_EQ(manager.Register(&c), 3);

    EXPECT_EQ(manager.Garbage(0), 0);
    EXPECT_EQ(a.mCollectCalls, 0) << "argument 0 collects nothing";

    // A and C go: C moves into A's slot and is tested at once; B stays.
    EXPECT_EQ(manager.Garbage(-1), 2);
    EXPECT_EQ(Names(manager), "B");
    // One call each shows that the resource moved into the freed slot was neither skipped nor
    // asked twice.
    EXPECT_EQ(c.mCollectCalls, 1);
    EXPECT_EQ(b.mCollectCalls, 1);

    // References and locks keep a resource.
    ManagedStub d('D');
    manager.Register(&d);
    d.mRefCount = 1;
    EXPECT_EQ(manager.Garbage(-1), 0);
    d.mRefCount = 0;
    d.mLockCount = 1;
    EXPECT_EQ(manager.Garbage(-1), 0);
    // A held resource is not even asked: the counter is still 0 after both passes.
    EXPECT_EQ(d.mCollectCalls, 0);
    d.mLockCount = 0;
    EXPECT_EQ(manager.Garbage(-1), 1);
    EXPECT_EQ(Names(manager), "B");
    manager.Done();
    EXPECT_TRUE(manager.mResources.empty()) << "Done forgets what it cannot collect";
}

TEST(ResManager, FactoriesAreFoundByKeyAndDestroyedByDone) {
    gFactoriesDestroyed = 0;
    CResManager manager;
    manager.Done();  // never initialised: nothing happens
    manager.Init();
    const auto key = vdl::dtl::TypeId<StubFactory>();
    EXPECT_EQ(manager.FindFactory(key), nullptr);
    IResFactory* first = manager.AddFactory(key, NewFactory<StubFactory>());
    IResFactory* second = manager.AddFactory(key, NewFactory<StubFactory>());
    IResFactory* other = manager.AddFactory(vdl::dtl::TypeId<OtherFactory>(), NewFactory<OtherFactory>());
    EXPECT_EQ(first->mManager, &manager);
    EXPECT_EQ(manager.FindFactory(key), first) << "the factory added first wins";
    // A second factory under the same key is not merged with the first; it gets its own pointer
    // and stays hidden behind it.
    EXPECT_NE(second, first);
    EXPECT_EQ(manager.FindFactory(vdl::dtl::TypeId<OtherFactory>()), other);

    // A second Init destroys the factories of the first.
    manager.Init();
    // Three factories were added, but OtherFactory does not count its destruction, so the two
    // StubFactory objects give 2, the hidden one included.
    EXPECT_EQ(gFactoriesDestroyed, 2);
    EXPECT_EQ(manager.FindFactory(key), nullptr);
    manager.AddFactory(key, NewFactory<StubFactory>());
    manager.Done();
    EXPECT_EQ(gFactoriesDestroyed, 3);
    manager.Done();
    EXPECT_EQ(gFactoriesDestroyed, 3) << "a second Done does nothing";
}

// A kept resource pointer is trusted while the generation stays: whatever
// may destroy a resource or change the factories moves it, what only adds
// a resource or collects nothing leaves it.
TEST(ResManager, GenerationMovesWheneverAResourceMayGo) {
    CResManager manager;
    manager.Init();
    ManagedStub a('A'), b('B');
    b.mCollectable = false;
    // The rows share one manager and build on each other: the first registers A and B, the first
    // Garbage(1) collects A, so the second one meets only B, which refuses. Reordering them
    // changes what they test.
    const struct {
        const char* what;
        bool moves;
        void (*step)(CResManager&, ManagedStub&, ManagedStub&);
    } steps[] = {
        {"registering", false, [](CResManager& m, ManagedStub& x, ManagedStub& y) { m.Register(&x); m.Register(&y); }},
        {"a pass over held resources", false,
         [](CResManager& m, ManagedStub& x, ManagedStub&) { x.mRefCount = 1; m.Garbage(-1); x.mRefCount = 0; }},
        {"a pass with argument 0", false, [](CResManager& m, ManagedStub&, ManagedStub&) { m.Garbage(0); }},
        {"a pass that collects", true, [](CResManager& m, ManagedStub&, ManagedStub&) { m.Garbage(1); }},
        {"a pass over a resource that refuses", false,
         [](CResManager& m, ManagedStub&, ManagedStub&) { m.Garbage(1); }},
        {"adding a factory", true,
         [](CResManager& m, ManagedStub&, ManagedStub&) { m.AddFactory(vdl::dtl::TypeId<OtherFactory>(), NewFactory<OtherFactory>()); }},
        {"Init again", true, [](CResManager& m, ManagedStub&, ManagedStub&) { m.Init(); }},
        {"Done", true, [](CResManager& m, ManagedStub&, ManagedStub&) { m.Done(); }},
    };
    for (const auto& s : steps) {
        // Read anew before each step, so a row sees only the effect of its own step.
        const uint32_t before = manager.mGeneration;
        s.step(manager, a, b);
        EXPECT_EQ(s.moves, manager.mGeneration != before) << s.what;
    }
}
