// The community module over the real UI state machine and settings store,
// with the online layer on the SDK's loopback stand-ins: entering and
// leaving, the connection announcements, service messages and error keys.
#include "online/community/CCommunityGameModule_vexor.h"

#include "online/client/tests/OnlineLayerFixture.h"

#include "gui/CSettings.h"
#include "gui/CStateManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vdl::GR4::CCommunityGameModule_vexor;
using vdl::GR4::VexorController;
using vdl::GR4::VexorCore;
using TStr = vdl::gui::CStateManager::TStr;

using vdl::GR4::test::RecordingStates;

class CommunityModuleTest : public ::testing::Test, public vdl::GR4::test::OnlineLayerFixture {
protected:
    void SetUp() override {
        CCommunityGameModule_vexor::TCreateInfo info;
        info.stateManager = &mStates;
        info.settings = &mSettings;
        mModule = CCommunityGameModule_vexor::Create(info);
    }
    void TearDown() override { mModule->End(); }
    // Frames of the module until `done`, at most `frames`.
    bool updateUntil(const std::function<bool()>& done, int frames = 20000) {
        // A frame lets the redirector answer first, then updates the module, then moves the
        // virtual clock by 16. The default limit of 20000 frames thus spans 320000 on that clock
        // without any real waiting.
        return VexorTest::PassUntil(
            [this] {
                mRedirector.pump(mClock.now());
                mModule->Update(mClock.now());
                mClock.advance(16);
            },
            done, frames);
    }
    std::string text(const char* key) const { return mSettings.GetString(TStr(key)); }

    RecordingStates mStates;
    vdl::gui::CSettings mSettings{TStr("option")};
    CCommunityGameModule_vexor* mModule = nullptr;
};

// The second round repeats the first on the same module, so anything that leaving failed to undo,
// such as a trigger or the hub, would show there.
TEST_F(CommunityModuleTest, EachEntryStartsANewHubAndLeavingAlwaysAnnouncesDisconnected) {
    EXPECT_STREQ(mModule->GetModuleName().GetText(), "Community_Vexor");
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        mStates.actions.clear();
        mModule->OnEnter();
        // No update has run yet: OnEnter announces the connection attempt itself, and the hub
        // exists as soon as it returns.
        EXPECT_EQ(mStates.actions, (std::vector<std::string>{"CommunityModule_Connecting"}));
        ASSERT_NE(hub(), nullptr);
        EXPECT_TRUE(VexorController::isRunning());
        mStates.SetState(TStr("DoCheckNextServerMessage"));
        EXPECT_EQ(mStates.actions.size(), 1u) << "no service message: the trigger does nothing";

        mModule->OnLeave();
        EXPECT_EQ(mStates.actions.back(), "CommunityModule_Disconnected");
        EXPECT_EQ(hub(), nullptr);
        EXPECT_FALSE(VexorController::isRunning());
        size_t before = mStates.actions.size();
        VexorController::setServiceMessages(nullptr);
        mStates.SetState(TStr("DoCheckNextServerMessage"));
        EXPECT_EQ(mStates.actions.size(), before) << "the trigger left with the module";
    }
}

TEST_F(CommunityModuleTest, HubErrorWhileConnectingShowsItsKey) {
    // A plain server offered to the secure client fails the connection.
    mRedirector.scriptRedirector("", 0x7F000001, mRedirector.port(), false);
    mModule->OnEnter();
    // The first action comes from OnEnter, so a second one means that the connection has been
    // decided.
    ASSERT_TRUE(updateUntil([&] { return mStates.actions.size() > 1; }));
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"CommunityModule_Connecting", "CommunityModule_ConnectionError"}));
    EXPECT_EQ(text("error_message"), "SDK_ERR_CONN_FAILED");
    mModule->OnLeave();
    EXPECT_EQ(mStates.actions.back(), "CommunityModule_Disconnected");
}

TEST_F(CommunityModuleTest, ServiceMessagesAreShownOneByOne) {
    // The script has to be in place before OnEnter starts the connection that will meet it.
    mRedirector.scriptRedirectorError(5, {"Maintenance tonight at 02:00.", "A new version is out."});
    mModule->OnEnter();
    ASSERT_TRUE(updateUntil([&] { return mStates.actions.size() > 1; }));
    // The whole list is compared: with service messages to show, Multiplayer_ServerMessage takes
    // the place of CommunityModule_ConnectionError, though the error key is set all the same.
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"CommunityModule_Connecting", "Multiplayer_ServerMessage"}));
    EXPECT_EQ(text("server_message"), "Maintenance tonight at 02:00.");
    EXPECT_EQ(text("error_message"), "REDIRECTOR_CLIENT_NOT_COMPATIBLE");
    EXPECT_TRUE(VexorController::clientNeedsToUpgrade);

    mStates.SetState(TStr("DoCheckNextServerMessage"));
    EXPECT_EQ(mStates.actions.back(), "Next");
    EXPECT_EQ(text("server_message"), "A new version is out.");
    // After the last message the trigger raises "Done" and leaves the text alone, so the screen
    // does not go blank while it closes.
    mStates.SetState(TStr("DoCheckNextServerMessage"));
    EXPECT_EQ(mStates.actions.back(), "Done");
    EXPECT_EQ(text("server_message"), "A new version is out.");
    mModule->OnLeave();
}

TEST_F(CommunityModuleTest, DefaultsKeepTypedPasswordsInMemoryOnly) {
    // The module has not been entered here: creating it is enough to set the defaults and mark the
    // secret keys.
    EXPECT_EQ(text("CommunityType"), "CommunityType_Vexor");
    EXPECT_EQ(text("CreateAccount_IsoCountryCode"), "US");
    EXPECT_EQ(mSettings.GetTReal(TStr("CreateAccount_BirthYear")), 1980.0f);
    for (const char* key : {"LoginPassword", "loginpassword", "CreateAccount_Passw0", "CreateAccount_Passw1"})
        EXPECT_TRUE(mSettings.IsSecret(TStr(key))) << key;
    EXPECT_FALSE(mSettings.IsSecret(TStr("LoginEmail")));
}

TEST_F(CommunityModuleTest, PrivateTeamMatchNeedsBothSwitches) {
    struct Case {
        float gameType;
        float privateMatch;
        float expected;
    };
    // Fractions are cut off, not rounded: 1.7 counts as 1, whereas rounding would make it 2, a
    // game type the last row rejects. The rows that follow a 1 also show that the result is set
    // back to 0 and not merely left.
    const Case cases[] = {{1, 1, 1}, {1.7f, 1.2f, 1}, {1, 0, 0}, {0, 1, 0}, {2, 1, 0}};
    mModule->OnEnter();
    for (const Case& c : cases) {
        mSettings.SetTReal(TStr("multiplayer_game_type"), c.gameType);
        mSettings.SetTReal(TStr("private_match"), c.privateMatch);
        mModule->Update(0);
        EXPECT_EQ(mSettings.GetTReal(TStr("private_team_match")), c.expected) << c.gameType << " " << c.privateMatch;
    }
    mModule->OnLeave();
}

TEST(VexorErrorMessageTest, KeysByCode) {
    struct Case {
        uint32_t code;
        const char* key;
        bool printed;
    };
    // The rows with 0x40010000 and 0x12345 give the same key, but the first is a known code and
    // stays silent; the second falls back to that key and is printed so that the code is not lost.
    const Case cases[] = {
        {0, "ERR_OK", false},
        {0x40010000, "ERR_SYSTEM", false},
        {0x800D0000, "SDK_ERR_CONN_FAILED", false},
        {0xC0001, "AUTH_ERR_INVALID_PASSWORD", false},
        {0x40004, "SERVER FULL", false},
        {0x60004, "SERVER NOT RESPONDING", false},
        {0x12345, "ERR_SYSTEM", true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_STREQ(vdl::GR4::GetVexorErrorMessage(static_cast<Vexor::VexorError>(c.code)), c.key) << c.code;
        std::string printed = testing::internal::GetCapturedStdout();
        // rfind with position 0 can match at the start only, which makes it a prefix test. The
        // text after the colon is left open, and for known codes the prefix must be absent.
        EXPECT_EQ(printed.rfind("[GetVexorErrorMessage] Error 0x12345 (unknown error message): ", 0) == 0, c.printed)
            << printed;
    }
}

}  // namespace

// The front end's own module instance speaks the current language online.
#include "frontend/tests/FrontEndFixture.h"
#include "online/community/tests/FakeKeyring.h"
#include "tests/OnlineProbes.h"
#include "frontend/CEngine.h"

namespace {

class CommunityModuleFrontEnd : public frontendtest::FrontEndFixture {};

TEST_F(CommunityModuleFrontEnd, EnteringTakesTheFrontEndsLanguage) {
    VexorTest::HubFixtureBase hooks;  // the network library's stand-ins and a virtual clock
    frontendtest::DeviceLanguage() = "fr";
    vdl::GR4::CEngine& engine = Start();
    // Taking the module out of the state manager leaves the test to drive it, so the calls to
    // OnLeave and End are made by hand below.
    auto* module = static_cast<CCommunityGameModule_vexor*>(engine.mStateManager->RemoveModule(TStr("Community_Vexor")));
    ASSERT_NE(module, nullptr) << "the front end registers the community module";
    module->OnEnter();
    EXPECT_STREQ(CCommunityGameModule_vexor::sLanguage, "fr");
    // The locale packs two letters of language and two of country into one number, first letter in
    // the highest byte: 0x66 0x72 is "fr", 0x55 0x53 is "US".
    EXPECT_EQ(vdl::GR4::VexorCoreProbe(*VexorCore::get()).LastParameters().Locale, 0x66725553u) << "fr, US";
    module->OnLeave();
    module->End();
    // The language is static and would otherwise stay French for the tests that run later in this
    // process.
    CCommunityGameModule_vexor::SetLanguage("en");
    vdl::GR4::test::OnlineLayerFixture::ResetLayer();
}

TEST_F(CommunityModuleFrontEnd, TheFrontEndHandsItsKeyringToTheModule) {
    vdl::GR4::test::FakeKeyring keyring;
    keyring.items["player@example.test"] = "correct horse battery";
    // The keyring is handed over before Start(), which creates the module with it. It can be
    // cleared right after, since the module keeps its own pointer; clearing it stops a later
    // engine from picking up this local object.
    vdl::GR4::CEngine::SetPasswordKeyring(&keyring);
    vdl::GR4::CEngine& engine = Start();
    vdl::GR4::CEngine::SetPasswordKeyring(nullptr);
    auto* module = static_cast<CCommunityGameModule_vexor*>(engine.mStateManager->RemoveModule(TStr("Community_Vexor")));
    ASSERT_NE(module, nullptr);
    // The e-mail and both flags are what the form needs to be filled. No password is set, so the
    // one found below must have come from the keyring.
    engine.mSettings->SetString(TStr("LoginEmail"), "player@example.test");
    engine.mSettings->SetTReal(TStr("remember_login"), 1.0f);
    engine.mSettings->SetTReal(TStr("last_login_success"), 1.0f);
    module->OnSetupOnlineLogin();
    EXPECT_STREQ(engine.mSettings->GetString(TStr("LoginPassword")), "correct horse battery")
        << "the module reads the keyring the front end was given";
    module->End();
}

}  // namespace
