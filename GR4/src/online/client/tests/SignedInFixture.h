// A test signed in through the real login manager against the fake online
// server, which also serves stats, association lists and user sessions.
#pragma once

#include "online/client/AssociationLists.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/StatsAndLeaderboards.h"
#include "online/client/tests/OnlineLayerFixture.h"

#include "LoginTestSupport.h"
#include "online/FakeAuthentication.h"
#include "online/FakeStatsLists.h"
#include "online/FakeUserSessions.h"

#include <gtest/gtest.h>

namespace vdl {
namespace GR4 {
namespace test {

// Connected and signed in as "player@example.test" over the fake server,
// which also serves the stats and association-list components.
class SignedInTest : public ::testing::Test, public OnlineLayerFixture {
protected:
    void SetUp() override {
        ResetServices();
        VexorCore::setParameterHook(&PlainLoopback);
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", "correct horse battery"));
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mStatsLists.serve(mServer);
        mUsers.serveOn(mServer);
        mPumped = {&mServer};
    }
    void TearDown() override {
        VexorController::disconnect(false);
        VexorCore::setParameterHook(nullptr);
        ResetServices();
    }
    static void ResetServices() {
        LoginAndAccountCreation::get()->reset();
        AssociationLists::get()->mFriendsChanged = false;
        StatsAndLeaderboards::get()->mLeaderboardUpdated = false;
        UserManagement::get()->reset();
    }
    void connect() { connectTo(mServer); }
    void signIn() {
        connect();
        VexorController::login("player@example.test", "correct horse battery");
        ASSERT_TRUE(framesUntil([] { return VexorController::getLoginStatus() != 0; }));
        ASSERT_EQ(VexorController::getLoginStatus(), 3);
    }
    size_t requestsOf(uint16_t component, uint16_t command) const {
        size_t count = 0;
        for (const vexortest::WireFrame& frame : mServer.requests())
            count += frame.component == component && frame.command == command;
        return count;
    }

    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
    vexortest::FakeStatsLists mStatsLists;
    vexortest::FakeUserSessions mUsers;
};

}  // namespace test
}  // namespace GR4
}  // namespace vdl
