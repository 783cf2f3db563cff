/*
 * Exercises a dispatcher's list of listeners, above all while it is being walked: adds, removals
 * and a nested dispatch made from inside a callback. Each listener appends its name and the value
 * to a shared log and then runs an optional action that changes the dispatcher, so the log shows
 * who was called and in what order. Allocations are counted through the default allocator, which
 * shows when the list outgrows its built-in room. A separate test takes an object id apart again.
 */
#include "VexorSDK/dispatcher.h"

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Listener {
    Listener(std::string name, std::vector<std::string>* log) : mName(std::move(name)), mLog(log) {}
    virtual ~Listener() = default;
    virtual void onEvent(int value) {
        // The entry is written before the action runs, so in a nested dispatch the outer call's
        // entry comes first.
        mLog->push_back(mName + std::to_string(value));
        if (mAction)
            mAction();
    }
    std::string mName;
    std::vector<std::string>* mLog;
    std::function<void()> mAction;
};

typedef std::vector<std::string> Names;

class DispatcherTest : public testing::Test {
protected:
    DispatcherTest() : mDefault(&mAllocator) {}
    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mDefault;
    std::vector<std::string> mLog;
    Listener a{"A", &mLog}, b{"B", &mLog}, c{"C", &mLog}, d{"D", &mLog};
};

TEST_F(DispatcherTest, DuplicatesAndUnknownRemovalsChangeNothing) {
    Vexor::Dispatcher<Listener> dispatcher;
    dispatcher.addDispatchee(&a);
    dispatcher.addDispatchee(&a);
    dispatcher.removeDispatchee(&b);
    dispatcher.dispatch(&Listener::onEvent, 1);
    EXPECT_EQ(mLog, Names{"A1"});
}

TEST_F(DispatcherTest, RemovedDuringDispatchIsSkippedAndItsSlotReused) {
    Vexor::Dispatcher<Listener> dispatcher;
    dispatcher.addDispatchee(&a);
    dispatcher.addDispatchee(&b);
    dispatcher.addDispatchee(&c);
    // C is removed while A runs, before the walk reaches it. Its slot turns null instead of
    // closing up, so the positions of the others do not shift under the walk.
    a.mAction = [&] { dispatcher.removeDispatchee(&c); };
    dispatcher.dispatch(&Listener::onEvent, 1);
    EXPECT_EQ(mLog, (Names{"A1", "B1"}));
    EXPECT_EQ(dispatcher.getDispatchees()[2], nullptr);
    a.mAction = nullptr;
    dispatcher.addDispatchee(&d);
    EXPECT_EQ(dispatcher.getDispatchees()[2], &d) << "the next add fills the hole";
}

TEST_F(DispatcherTest, AddedDuringDispatchJoinsAfterTheOutermostDispatch) {
    Vexor::Dispatcher<Listener> dispatcher;
    dispatcher.addDispatchee(&a);
    dispatcher.addDispatchee(&b);
    int depth = 0;
    // The nested dispatch calls B again, so this action runs twice and adds C four times in all,
    // yet C joins once. The depth counter stops the second run from nesting further.
    b.mAction = [&] {
        dispatcher.addDispatchee(&c);
        dispatcher.addDispatchee(&c);
        if (depth++ == 0)
            dispatcher.dispatch(&Listener::onEvent, 2);  // nested
    };
    dispatcher.dispatch(&Listener::onEvent, 1);
    EXPECT_EQ(mLog, (Names{"A1", "B1", "A2", "B2"})) << "C waits through the nested dispatch too";
    EXPECT_EQ(dispatcher.getPendingCount(), 0u);
    mLog.clear();
    b.mAction = nullptr;
    dispatcher.dispatch(&Listener::onEvent, 3);
    EXPECT_EQ(mLog, (Names{"A3", "B3", "C3"})) << "C joined once";
}

// A removal has to reach listeners still waiting to join, not just those already in the list.
TEST_F(DispatcherTest, AddedThenRemovedDuringDispatchNeverJoins) {
    Vexor::Dispatcher<Listener> dispatcher;
    dispatcher.addDispatchee(&a);
    a.mAction = [&] {
        dispatcher.addDispatchee(&b);
        dispatcher.removeDispatchee(&b);
    };
    dispatcher.dispatch(&Listener::onEvent, 1);
    a.mAction = nullptr;
    dispatcher.dispatch(&Listener::onEvent, 2);
    EXPECT_EQ(mLog, (Names{"A1", "A2"}));
}

TEST_F(DispatcherTest, NinthListenerGoesToTheFrameworkGroup) {
    std::vector<std::unique_ptr<Listener>> many;
    Vexor::Dispatcher<Listener> dispatcher;
    for (int i = 0; i < 9; ++i) {
        many.emplace_back(new Listener("L", &mLog));
        // Read after the listener itself was created, so the difference covers addDispatchee
        // alone: eight fit without an allocation and the ninth makes one.
        int before = mAllocator.mAllocs;
        dispatcher.addDispatchee(many.back().get());
        EXPECT_EQ(mAllocator.mAllocs - before, i == 8 ? 1 : 0) << "listener " << i + 1;
    }
    dispatcher.dispatch(&Listener::onEvent, 0);
    EXPECT_EQ(mLog.size(), 9u);
}

TEST(VexorObjectId, TypeAndEntity) {
    Vexor::VexorObjectId id = Vexor::getVexorObjectId(0x00040001, 7);
    EXPECT_EQ(Vexor::getVexorObjectType(id), 0x00040001u);
    EXPECT_EQ(Vexor::getEntityId(id), 7u);
}

}  // namespace
