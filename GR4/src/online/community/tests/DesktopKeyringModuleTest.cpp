// The community module over the process's desktop keyring, the host's as the
// driver hands it in, with no session bus named, so that no client library
// machinery starts at all.
#include "HostPasswordKeyring.h"
#include "online/community/tests/CommunityLoginFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The sign-in works, nothing is tried, and the next run has only the e-mail.
class DesktopKeyringTest : public vdl::GR4::test::CommunityLoginFixture {
protected:
    void SetUp() override {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        mHadBus = bus != nullptr;
        if (mHadBus)
            mBus = bus;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        CommunityLoginFixture::SetUp();
    }
    void TearDown() override {
        CommunityLoginFixture::TearDown();
        if (mHadBus)
            setenv("DBUS_SESSION_BUS_ADDRESS", mBus.c_str(), 1);
    }
    vdl::GR4::IPasswordKeyring* Keyring() override { return &mKeyring; }

    vdl::driver::CHostPasswordKeyring mKeyring{vdl::host::DesktopKeyring()};

    bool mHadBus = false;
    std::string mBus;
};

TEST_F(DesktopKeyringTest, NoServiceLeavesOnlyTheEmail) {
    testing::internal::CaptureStdout();
    enterConnected();
    mSettings.SetTReal(TStr("remember_login"), 1.0f);
    typeLogin("player@example.test", "correct horse battery");
    ASSERT_TRUE(updateUntil([&] { return raised("DoLogin_done"); }));

    restart("player@example.test", 1.0f);
    mModule->OnSetupOnlineLogin();
    ASSERT_FALSE(mStates.actions.empty());
    EXPECT_EQ(mStates.actions.back(), "SetupOnlineLogin_done");
    EXPECT_EQ(text("LoginEmail"), "player@example.test") << "the e-mail is the settings file's";
    EXPECT_EQ(text("LoginPassword"), "") << "no keyring answered, so no password was kept";
    EXPECT_FALSE(vdl::host::DesktopKeyring().IsSilenced())
        << "without a named session bus nothing is tried, so nothing failed";
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("correct horse battery"), std::string::npos) << "the password reached the log";
}

}  // namespace
