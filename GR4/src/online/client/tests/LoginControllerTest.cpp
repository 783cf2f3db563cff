// The login controller over the SDK's real login manager, connected through
// the fake redirector to the fake online server's authentication.
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/tests/OnlineLayerFixture.h"
#include "online/community/tests/support/VexorTestController.h"

#include "LoginTestSupport.h"
#include "online/FakeAuthentication.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using vdl::GR4::LoginAndAccountCreation;
using vdl::GR4::VexorController;
using vdl::GR4::VexorTestController;
using vdl::GR4::VexorCore;

using vdl::GR4::test::PlainLoopback;

class LoginControllerTest : public ::testing::Test, public vdl::GR4::test::OnlineLayerFixture {
protected:
    void SetUp() override {
        LoginAndAccountCreation::get()->reset();
        VexorCore::setParameterHook(&PlainLoopback);
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", "correct horse battery"));
        vexortest::FakeAccount other = VexorTest::PlayerAccount("other@example.test", "tent staple");
        other.userId = 0x100000077ll;
        other.vexorId = 7777;
        other.personas = {{"Marrow", 0x200000077ll, 0}};
        mAuthentication.accounts.push_back(other);
        vexortest::FakeAccount none = VexorTest::PlayerAccount("nobody@example.test", "no persona here");
        none.userId = 0x100000088ll;
        none.vexorId = 8888;
        none.personas.clear();
        mAuthentication.accounts.push_back(none);
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mPumped = {&mServer};
    }
    void TearDown() override {
        VexorController::disconnect(false);
        VexorCore::setParameterHook(nullptr);
        LoginAndAccountCreation::get()->reset();
    }
    void connect() { connectTo(mServer); }
    bool loginSettles() {
        return framesUntil([] { return VexorController::getLoginStatus() != 0; });
    }
    size_t requestsOf(uint16_t command, size_t from = 0) const {
        size_t count = 0;
        for (size_t i = from; i < mServer.requests().size(); ++i)
            count += mServer.requests()[i].component == 1 && mServer.requests()[i].command == command;
        return count;
    }
    std::string persona() const {
        const char* name = VexorController::getLoggedInUser()->mPersonaName;
        return name != nullptr ? name : "";
    }

    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
};

TEST_F(LoginControllerTest, LoginOutcomes) {
    struct Case {
        const char* name;
        const char* email;
        const char* password;
        int32_t status;
        uint32_t error;
        const char* persona;
    };
    const Case cases[] = {
        {"wrong password", "player@example.test", "wrong", 1, 0xC0001, ""},
        {"two personas: the first", "player@example.test", "correct horse battery", 3, 0, "Vandrel"},
        {"no persona", "nobody@example.test", "no persona here", 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connect();
        VexorController::login(c.email, c.password);
        ASSERT_TRUE(loginSettles());
        EXPECT_EQ(VexorController::getLoginStatus(), c.status);
        EXPECT_EQ(uint32_t(VexorController::getErrorCode()), c.error);
        EXPECT_EQ(persona(), c.persona);
        if (c.status == 3) {
            EXPECT_EQ(hub()->getUserState(0), Vexor::VexorStateProvider::AUTHENTICATED);
            EXPECT_EQ(VexorController::getLoggedInUser()->mUserId, 4242);
            EXPECT_STREQ(VexorController::getLoggedInUser()->mKernovaId, "4294967297");
        }
        VexorController::logout();
        VexorTestController::clearErrorMessage();
        VexorController::disconnect(false);
        LoginAndAccountCreation::get()->reset();
    }
}

TEST_F(LoginControllerTest, LoginAfterAFailureRetriesInTheSameProcess) {
    connect();
    VexorController::login("player@example.test", "wrong");
    ASSERT_TRUE(loginSettles());
    ASSERT_EQ(VexorController::getLoginStatus(), 1);
    VexorController::login("player@example.test", "correct horse battery");
    EXPECT_EQ(VexorController::getLoginStatus(), 0);
    ASSERT_TRUE(loginSettles());
    EXPECT_EQ(VexorController::getLoginStatus(), 3);
    EXPECT_EQ(persona(), "Vandrel");
}

TEST_F(LoginControllerTest, PasswordReminderLeavesTheNextLoginWorking) {
    connect();
    size_t before = mServer.requests().size();
    VexorController::forgotPassword("player@example.test");
    ASSERT_TRUE(framesUntil([&] {
        for (size_t i = before; i < mServer.requests().size(); ++i)
            if (mServer.requests()[i].component == 1 && mServer.requests()[i].command == 45)
                return true;
        return false;
    })) << "the reminder is sent";
    for (int i = 0; i < 50; ++i)
        frame();
    EXPECT_EQ(VexorController::getLoginStatus(), 0) << "a reminder is no failed login";
    VexorController::login("player@example.test", "correct horse battery");
    ASSERT_TRUE(loginSettles());
    EXPECT_EQ(VexorController::getLoginStatus(), 3);
}

// A reminder asked for while a refused login waits at its prompt is refused
// by the SDK; the login typed after it is a login, not that reminder: the
// sign-in screen's progress pop-up waits on its answer.
TEST_F(LoginControllerTest, ARefusedReminderLeavesTheNextLoginALogin) {
    connect();
    VexorController::login("player@example.test", "wrong");
    ASSERT_TRUE(loginSettles());
    ASSERT_EQ(VexorController::getLoginStatus(), 1);
    const size_t before = mServer.requests().size();
    VexorController::forgotPassword("player@example.test");
    for (int i = 0; i < 50; ++i)
        frame();
    ASSERT_EQ(requestsOf(45, before), 0u) << "the reminder was sent: nothing left to show";
    VexorController::login("player@example.test", "correct horse battery");
    ASSERT_TRUE(loginSettles()) << "no answer to the login";
    EXPECT_EQ(VexorController::getLoginStatus(), 3);
    EXPECT_EQ(requestsOf(45, before), 0u) << "the login sent a reminder";
    EXPECT_EQ(persona(), "Vandrel");
}

TEST_F(LoginControllerTest, OtherCredentialsAfterASignInSignTheOtherAccountIn) {
    connect();
    VexorController::login("player@example.test", "correct horse battery");
    ASSERT_TRUE(loginSettles());
    ASSERT_EQ(persona(), "Vandrel");
    VexorController::disconnect(false);  // no logout: the sign-in is kept for a reconnect

    connect();
    VexorController::login("other@example.test", "tent staple");
    ASSERT_TRUE(loginSettles());
    EXPECT_EQ(VexorController::getLoginStatus(), 3);
    EXPECT_EQ(persona(), "Marrow");
    EXPECT_EQ(VexorController::getLoggedInUser()->mUserId, 7777);
}

TEST_F(LoginControllerTest, SilentReconnectUsesTheKeptSignIn) {
    connect();
    VexorController::login("player@example.test", "correct horse battery");
    ASSERT_TRUE(loginSettles());
    VexorController::disconnect(false);

    connect();
    VexorController::reconnect();
    ASSERT_TRUE(loginSettles());
    EXPECT_EQ(VexorController::getLoginStatus(), 3) << std::hex << VexorController::getErrorCode();
    EXPECT_EQ(persona(), "Vandrel");

    VexorController::logout();
    EXPECT_EQ(VexorController::getLoggedInUser()->mPassword, nullptr) << "wiped on logout";
    EXPECT_EQ(LoginAndAccountCreation::get()->mPersistedLoginInfo, nullptr);
}

TEST_F(LoginControllerTest, PendingAccountFailsTheLoginAndTheNextTryStartsAgain) {
    mAuthentication.accounts[0].pending = true;
    connect();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        VexorController::login("player@example.test", "correct horse battery");
        ASSERT_TRUE(loginSettles());
        EXPECT_EQ(VexorController::getLoginStatus(), 1);
        EXPECT_EQ(uint32_t(VexorController::getErrorCode()), 0x2A0001u) << "pending, not refused out of turn";
        EXPECT_EQ(requestsOf(40), size_t(attempt));
        ASSERT_TRUE(framesUntil([&] { return requestsOf(70) == size_t(attempt); })) << "the login is cancelled";
    }
}

TEST_F(LoginControllerTest, SdkErrorWhileSignedInKeepsTheSignIn) {
    connect();
    VexorController::login("player@example.test", "correct horse battery");
    ASSERT_TRUE(loginSettles());
    ASSERT_EQ(VexorController::getLoginStatus(), 3);
    const size_t before = mServer.requests().size();
    hub()->getLoginManager(0)->startLoginProcess();  // not taken once signed in: an SDK error
    for (int i = 0; i < 50; ++i)
        frame();
    EXPECT_EQ(VexorController::getLoginStatus(), 3);
    EXPECT_EQ(hub()->getUserState(0), Vexor::VexorStateProvider::AUTHENTICATED);
    EXPECT_EQ(requestsOf(70, before), 0u) << "no logout";
}

}  // namespace
