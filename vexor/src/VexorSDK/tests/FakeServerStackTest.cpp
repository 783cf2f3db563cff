// The fake service as one stack (what the vexor-fakeserver tool runs): its
// accounts file and a real hub signing in through its redirector.
#include "online/FakeServerStack.h"

#include "HubTestSupport.h"
#include "LoginTestSupport.h"
#include "SchedulerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(FakeAccountsFile, ReadsAccountsAndRefusesBadLines) {
    std::vector<vexortest::FakeAccount> accounts;
    std::string error;
    const std::string good = "# e-mail | password | personas\n"
                             "\n"
                             "player@example.test | correct horse battery | Vandrel Second\r\n"
                             "  other@example.test|pw|Solo  \n";
    ASSERT_TRUE(vexortest::ReadFakeAccounts(good, accounts, error)) << error;
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].email, "player@example.test");
    EXPECT_EQ(accounts[0].password, "correct horse battery") << "blanks inside the password are kept";
    ASSERT_EQ(accounts[0].personas.size(), 2u);
    EXPECT_EQ(accounts[0].personas[0].displayName, "Vandrel");
    EXPECT_GT(accounts[0].personas[0].lastAuthenticated, accounts[0].personas[1].lastAuthenticated)
        << "the first persona is the one a login picks";
    EXPECT_EQ(accounts[1].password, "pw");
    EXPECT_NE(accounts[0].userId, accounts[1].userId);
    EXPECT_NE(accounts[0].vexorId, accounts[1].vexorId);
    EXPECT_NE(accounts[0].personas[0].personaId, accounts[1].personas[0].personaId);

    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"a@b.test | secret\n", "line 1: an account is three fields"},
        {"a@b.test | secret | P | Q\n", "line 1: an account is three fields"},
        {"# c\na@b.test | secret |\n", "line 2: an account needs at least one persona"},
        {"ab.test | secret | P\n", "line 1: the e-mail must be one word with an at sign"},
        {" | secret | P\n", "line 1: the e-mail must be one word with an at sign"},
        {"a@b.test |  | P\n", "line 1: the password is empty"},
        {"a@b.test | secret | Bad/Name\n", "line 1: a persona name is a word"},
        {"a@b.test | secret | P\na@b.test | secret2 | Q\n", "line 2: the e-mail is already used"},
        {"a@b.test | sec\x01ret | P\n", "line 1: control characters are not allowed"},
    };
    for (const Case& c : cases) {
        accounts.assign(1, vexortest::FakeAccount());
        error.clear();
        EXPECT_FALSE(vexortest::ReadFakeAccounts(c.text, accounts, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << "the reason never quotes the password";
        EXPECT_TRUE(accounts.empty()) << "a refused file yields no accounts";
    }
}

class FakeServerStackLogin : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void TearDown() override {
        if (mHub)
            mHub->getLoginManager(0)->removeListener(&mEvents);
        stop();
    }
    void pumpStack() {
        mStack.pump(mPace.update());
        mHub->idle();
    }
    // The service answers over loopback sockets: waits are bounded by real
    // time, on a clock that follows it.
    bool until(const std::function<bool()>& done) {
        return VexorTest::PassUntilFor([this] { pumpStack(); }, done, std::chrono::seconds(60));
    }
    bool saw(const std::string& event) const {
        for (const std::string& each : mEvents.events)
            if (each == event)
                return true;
        return false;
    }

    std::vector<vexortest::FakeAccount> accounts() {
        std::vector<vexortest::FakeAccount> read;
        std::string error;
        EXPECT_TRUE(vexortest::ReadFakeAccounts("player@example.test | correct horse battery | Vandrel Second\n",
                                                read, error));
        return read;
    }

    vexortest::FakeServerStack mStack{accounts()};
    VexorTest::LoginEvents mEvents;
    std::vector<std::pair<uint16_t, uint16_t>> mSeen;
    VexorTest::RealPace mPace{mClock};
};

TEST_F(FakeServerStackLogin, SignsInThroughTheRedirector) {
    mStack.setRequestObserver([this](uint16_t component, uint16_t command) { mSeen.emplace_back(component, command); });
    Vexor::VexorHub::InitParameters params = Params();
    params.Secure = false;
    params.EnableQos = false;
    std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
    params.RedirectorPortOverride = mStack.port();
    ASSERT_EQ(start(params), Vexor::ERR_OK);
    Vexor::LoginManager::LoginManager* manager = mHub->getLoginManager(0);
    manager->addListener(&mEvents);
    mHub->getConnectionManager()->connect(Vexor::ConnectionManager::ConnectionManager::ConnectCb(), false);
    ASSERT_TRUE(until([&] { return mHub->getUserState(0) == Vexor::VexorStateProvider::CONNECTED; }))
        << "connected to the service the redirector named";
    ASSERT_FALSE(mSeen.empty());
    EXPECT_EQ(mSeen.front(), std::make_pair(uint16_t(5), uint16_t(1))) << "the redirector was asked first";

    manager->startLoginProcess();
    ASSERT_TRUE(until([&] { return saw("displayLogin"); }));
    manager->login("player@example.test", "wrong", nullptr, Vexor::Authentication::UNKNOWN);
    ASSERT_TRUE(until([&] { return saw("loginFailure 000c0001"); })) << "AUTH_ERR_INVALID_PASSWORD";

    // The prompt stays after a failure: the next login goes straight out.
    manager->login("player@example.test", "correct horse battery", nullptr, Vexor::Authentication::UNKNOWN);
    ASSERT_TRUE(until([&] { return saw("personas Vandrel,Second"); })) << "the accounts file's personas";
    manager->loginPersona("Vandrel");
    EXPECT_TRUE(until([&] { return mHub->getUserState(0) == Vexor::VexorStateProvider::AUTHENTICATED; }));
}

}  // namespace
