#include "VexorSDK/vexorstateprovider.h"

#include "VexorSDK/api.h"
#include "VexorSDK/userstateprovider.h"

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Vexor::VexorStateProvider;
using State = Vexor::VexorStateProvider::VexorState;

struct Change {
    uint32_t user;
    State from;
    State to;
    Vexor::VexorError error;
    bool operator==(const Change& other) const {
        return user == other.user && from == other.from && to == other.to && error == other.error;
    }
};

class Recorder : public Vexor::VexorStateEventHandler {
public:
    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, State oldState, State newState,
                            Vexor::VexorError error) override {
        changes.push_back({userIndex, oldState, newState, error});
        seenState = provider->getState();
        if (onChange)
            onChange();
    }
    std::vector<Change> changes;
    State seenState = VexorStateProvider::DEACTIVATED;
    std::function<void()> onChange;
};

class TestApi : public Vexor::API {
public:
    TestApi() : Vexor::API(nullptr) {}
    void logStartupParameters() const override {}
};

class StateProviderTest : public ::testing::Test {
protected:
    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mScope{&mAllocator};
};

}  // namespace

TEST_F(StateProviderTest, ChangesAreToldOnceAndOnlyWhenTheStateMoves) {
    VexorStateProvider provider;
    Recorder first;
    Recorder late;
    provider.addStateEventHandler(&first);
    first.onChange = [&] { provider.addStateEventHandler(&late); };
    provider.setState(VexorStateProvider::CONNECTED, 2, 0x1234);
    EXPECT_EQ(first.changes, (std::vector<Change>{{2, VexorStateProvider::UNINITIALIZED, VexorStateProvider::CONNECTED,
                                                    0x1234}}));
    EXPECT_EQ(first.seenState, VexorStateProvider::CONNECTED) << "the state is stored before handlers hear of it";
    EXPECT_TRUE(late.changes.empty()) << "a handler added during the dispatch misses that change";
    first.onChange = nullptr;
    provider.setState(VexorStateProvider::CONNECTED, 0, Vexor::ERR_OK);
    EXPECT_EQ(first.changes.size(), 1u) << "the same state tells nobody";
    provider.setState(VexorStateProvider::AUTHENTICATED, 0, Vexor::ERR_OK);
    EXPECT_EQ(late.changes.size(), 1u);
}

TEST_F(StateProviderTest, StateNames) {
    EXPECT_STREQ(VexorStateProvider::VexorStateToString(8), "CONNECT_TRANSITION");
    EXPECT_STREQ(VexorStateProvider::VexorStateToString(0), "DEACTIVATED");
    EXPECT_STREQ(VexorStateProvider::VexorStateToString(11), "AUTHENTICATED");
    EXPECT_STREQ(VexorStateProvider::VexorStateToString(12), "UNKNOWN");
    EXPECT_STREQ(VexorStateProvider::VexorStateToString(-1), "UNKNOWN");
}

TEST_F(StateProviderTest, UserStateTransitions) {
    const Vexor::VexorError failure = Vexor::SDK_ERR_CONN_FAILED;
    struct Case {
        const char* name;
        State start;
        std::function<void(Vexor::UserStateProvider&)> event;
        State end;
        Vexor::VexorError error;  // of the change; unused when the state stays
    } cases[] = {
        {"profile loaded", VexorStateProvider::PROFILE_LOAD_TRANSITION,
         [](Vexor::UserStateProvider& u) { u.onProfileLoaded(Vexor::ERR_OK); }, VexorStateProvider::PROFILE_LOADED,
         Vexor::ERR_OK},
        {"profile load failed", VexorStateProvider::PROFILE_LOAD_TRANSITION,
         [&](Vexor::UserStateProvider& u) { u.onProfileLoaded(failure); }, VexorStateProvider::INITIALIZED, failure},
        {"profile loaded elsewhere", VexorStateProvider::CONNECTED,
         [](Vexor::UserStateProvider& u) { u.onProfileLoaded(Vexor::ERR_OK); }, VexorStateProvider::CONNECTED, 0},
        {"profile unloaded", VexorStateProvider::AUTHENTICATED,
         [&](Vexor::UserStateProvider& u) { u.onProfileUnloaded(failure); }, VexorStateProvider::INITIALIZED, failure},
        {"profile unloaded when initialised", VexorStateProvider::INITIALIZED,
         [&](Vexor::UserStateProvider& u) { u.onProfileUnloaded(failure); }, VexorStateProvider::INITIALIZED, 0},
        {"login", VexorStateProvider::AUTHENTICATE_TRANSITION,
         [](Vexor::UserStateProvider& u) { u.loginCb(Vexor::ERR_OK); }, VexorStateProvider::AUTHENTICATED,
         Vexor::ERR_OK},
        {"login refused", VexorStateProvider::AUTHENTICATE_TRANSITION,
         [&](Vexor::UserStateProvider& u) { u.loginCb(failure); }, VexorStateProvider::CONNECTED, failure},
        {"login when connected", VexorStateProvider::CONNECTED,
         [](Vexor::UserStateProvider& u) { u.loginCb(Vexor::ERR_OK); }, VexorStateProvider::CONNECTED, 0},
        {"logout when connected", VexorStateProvider::CONNECTED,
         [&](Vexor::UserStateProvider& u) { u.logoutCb(failure); }, VexorStateProvider::CONNECTED, 0},
        {"logout", VexorStateProvider::AUTHENTICATED, [&](Vexor::UserStateProvider& u) { u.logoutCb(failure); },
         VexorStateProvider::CONNECTED, failure},
    };
    for (const Case& c : cases) {
        Vexor::UserStateProvider user;
        user.initialize(3, nullptr, nullptr);
        EXPECT_EQ(user.getState(), VexorStateProvider::INITIALIZED);
        user.setState(c.start, 3, Vexor::ERR_OK);
        Recorder recorder;
        user.addStateEventHandler(&recorder);
        c.event(user);
        EXPECT_EQ(user.getState(), c.end) << c.name;
        if (c.end == c.start) {
            EXPECT_TRUE(recorder.changes.empty()) << c.name;
        } else {
            ASSERT_EQ(recorder.changes.size(), 1u) << c.name;
            EXPECT_EQ(recorder.changes[0], (Change{3, c.start, c.end, c.error})) << c.name;
        }
    }
}

TEST_F(StateProviderTest, HelperTakesTheLowestActiveState) {
    // Providers outlive the helpers that listen to them.
    VexorStateProvider deactivated;
    VexorStateProvider connected;
    Vexor::UserStateProvider user;
    TestApi api;
    Recorder recorder;
    Vexor::StateHelperBase<Vexor::min_func> helper;
    helper.addStateEventHandler(&recorder);
    deactivated.setState(VexorStateProvider::DEACTIVATED, 0, Vexor::ERR_OK);
    helper.addProvider(&deactivated);
    EXPECT_EQ(helper.getState(), VexorStateProvider::UNINITIALIZED) << "a deactivated provider takes no part";
    connected.setState(VexorStateProvider::CONNECTED, 0, Vexor::ERR_OK);
    helper.addProvider(&connected);
    EXPECT_EQ(helper.getState(), VexorStateProvider::UNINITIALIZED) << "the minimum of CONNECTED and UNINITIALIZED";
    EXPECT_TRUE(recorder.changes.empty()) << "adding a provider tells no handler";
    helper.addProvider(nullptr);
    EXPECT_EQ(helper.getProviderCount(), 2u);

    // The overall state of a user: the user state and the APIs, whichever is behind.
    Vexor::StateHelperBase<Vexor::min_func> overall;
    user.initialize(0, nullptr, nullptr);
    overall.addProvider(&user);
    api.setState(VexorStateProvider::AUTHENTICATED, 0, Vexor::ERR_OK);
    overall.addProvider(&api);
    EXPECT_EQ(overall.getState(), VexorStateProvider::UNINITIALIZED);
    api.setState(VexorStateProvider::INITIALIZED, 0, Vexor::ERR_OK);
    EXPECT_EQ(overall.getState(), VexorStateProvider::UNINITIALIZED);
    api.deactivate();
    EXPECT_FALSE(api.isActive());
    EXPECT_EQ(overall.getState(), VexorStateProvider::UNINITIALIZED) << "deactivation recombines the others";
    api.reactivate();
    EXPECT_TRUE(api.isActive());
    EXPECT_EQ(api.getState(), VexorStateProvider::UNINITIALIZED);
}
