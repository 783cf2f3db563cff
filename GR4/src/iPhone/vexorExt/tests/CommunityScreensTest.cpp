// The online screens of the content's state file over the real front end,
// its community module and the fake online service on loopback: the way
// from the main menu through the login form and back, the account form's
// checks and the password reminder, as the screens' buttons raise them.
#include "frontend/tests/FrontEndFixture.h"
#include "iPhone/vexor/tests/OnlineLayerFixture.h"
#include "iPhone/vexorExt/CCommunityGameModule_vexor.h"

#include "gui/CStateManager.h"
#include "gui/CTranslate.h"
#include "online/FakeServerStack.h"
#include "SchedulerTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

namespace {

using TName = vdl::GR4::CEngine::TName;

std::vector<vexortest::FakeAccount> Accounts() {
    std::vector<vexortest::FakeAccount> accounts;
    std::string error;
    EXPECT_TRUE(vexortest::ReadFakeAccounts("player@example.test | correct horse battery | Vandrel Second\n",
                                            accounts, error))
        << error;
    return accounts;
}

class CommunityScreensTest : public frontendtest::FrontEndFixture, public vdl::GR4::test::OnlineLayerFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        // The bundle a local service is named by, as the driver's settings do.
        vdl::sal::CHostSettings& bundle = vdl::sal::CHostSettings::Get();
        const std::string redirector = "127.0.0.1:" + std::to_string(mService.port());
        bundle.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorServiceName", "ashenpact2-iphone");
        bundle.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorSkuId", "ashenpact2-sku");
        bundle.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorRedirector", redirector.c_str());
        bundle.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorLoopbackPlain", "1");
        Start();
        mEngine->Update(0.0);  // the first frame loads the states
        mEngine->mStateManager->SetState(TName("MainMenu"));
        ASSERT_EQ(State(), "mainmenu");
    }
    void TearDown() override {
        if (mEngine != nullptr && State() != "mainmenu")
            mEngine->mStateManager->SetState(TName("MainMenu"));  // leaves the module
        FrontEndFixture::TearDown();
    }
    std::string State() {
        std::string name = mEngine->mStateManager->GetCurrentStateName().GetText();
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    // A button of the current screen.
    void Press(const char* action) { mEngine->mStateManager->RaiseAction(TName(action)); }
    // Front-end frames (16 ms of engine clock each), the service pumped
    // before each, until the state is reached. The service answers over
    // loopback sockets: the wait is bounded by real time, and the online
    // layer's clock follows real time, so that no time-out runs ahead of it.
    bool FramesUntil(const char* state) {
        return VexorTest::PassUntilFor(
            [this] {
                mService.pump(mPace.update());
                mNow += 16;
                frontendtest::FrontEndFixture::AdvanceTo(mNow);
                mEngine->Update(0.016);
            },
            [&] { return State() == state; }, std::chrono::seconds(60));
    }
    void Type(const char* key, const char* text) { Settings().SetString(vdl::gui::CSettings::TStr(key), text); }
    const char* Translated(const char* key) { return mEngine->mTranslate->Translate(key); }

    vexortest::FakeServerStack mService{Accounts()};
    VexorTest::RealPace mPace{mClock};
    uint32_t mNow = 0;
};

TEST_F(CommunityScreensTest, LoginFromTheMainMenuAndBack) {
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry == 0 ? "first entry" : "entered again");
        Press("Online");
        ASSERT_EQ(State(), "onlineconnecting") << "the online screens start with the connection";
        ASSERT_TRUE(FramesUntil("onlinelogin")) << "connected, the login form prepared";

        Type("LoginEmail", "player@example.test");
        Type("LoginPassword", "wrong");
        Press("login");
        EXPECT_EQ(State(), "onlineloggingin");
        EXPECT_EQ(Text("progress_title"), "CONNECTING");
        ASSERT_TRUE(FramesUntil("onlineloginerror"));
        EXPECT_EQ(Text("error_message"), "AUTH_ERR_INVALID_PASSWORD");
        EXPECT_STREQ(Translated("AUTH_ERR_INVALID_PASSWORD"), "The password is wrong.");
        Press("Back");
        ASSERT_EQ(State(), "onlinelogin");

        Type("LoginPassword", "");
        Press("login");
        EXPECT_EQ(State(), "onlineloginerror") << "found before anything is sent";
        EXPECT_EQ(Text("error_message"), "PASSWORD EMPTY");
        EXPECT_STREQ(Translated("PASSWORD EMPTY"), "PASSWORD EMPTY") << "a fixed text shows as it stands";
        Press("Back");

        Type("LoginPassword", "correct horse battery");
        Press("login");
        ASSERT_TRUE(FramesUntil("onlinemenu"));
        EXPECT_EQ(Text("loginname"), "Vandrel") << "the signed-in screen names the persona";
        Press("logout");
        EXPECT_EQ(State(), "onlinelogin");
        Press("Back");
        EXPECT_EQ(State(), "mainmenu");
        EXPECT_FALSE(mEngine->mStateManager->IsModuleActive(TName("Community_Vexor"))) << "left with the screens";
        EXPECT_EQ(hub(), nullptr) << "the online layer is shut down";
    }
}

TEST_F(CommunityScreensTest, AccountFormChecksAndTheReminder) {
    Press("Online");
    ASSERT_TRUE(FramesUntil("onlinelogin"));
    Type("CreateAccount_LoginEmail", "stale@example.test");
    Press("create");
    ASSERT_EQ(State(), "onlinecreateaccount");
    EXPECT_EQ(Text("CreateAccount_LoginEmail"), "") << "the form is cleared on the way in";

    // The form as typed into the screen's boxes, the error it shows and that
    // error's English and French texts.
    struct Case {
        vdl::GR4::TAccountForm form;
        const char* error;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {{"", "pw", "pw", "US", "1990-01-01"}, "E-MAIL EMPTY", "E-MAIL EMPTY", "E-MAIL EMPTY"},
        {{"new.example.test", "", "", "US", "1990-01-01"}, "AUTH_ERR_INVALID_EMAIL", "The e-mail is not valid.",
         "L'e-mail n'est pas valide."},
        {{"new@example.test", "pw", "pW", "US", "1990-01-01"}, "PASSWORDS DONT MATCH", "PASSWORDS DONT MATCH",
         "PASSWORDS DONT MATCH"},
        {{"new@example.test", "pw", "pw", "", "1990-01-01"}, "COUNTRY EMPTY", "COUNTRY EMPTY", "COUNTRY EMPTY"},
        {{"new@example.test", "pw", "pw", "US", "2090-01-01"}, "TOO YOUNG", "TOO YOUNG", "TOO YOUNG"},
    };
    for (const Case& c : cases) {
        Type("CreateAccount_LoginEmail", c.form.email);
        Type("CreateAccount_Passw0", c.form.password0);
        Type("CreateAccount_Passw1", c.form.password1);
        Type("logincountry", c.form.country);
        Type("loginbirthday", c.form.birthday);
        Press("create");
        EXPECT_EQ(State(), "onlineaccounterror") << c.error;
        EXPECT_EQ(Text("error_message"), c.error);
        EXPECT_STREQ(Translated(c.error), c.english);
        mEngine->mTranslate->SetLanguage(1);
        EXPECT_STREQ(Translated(c.error), c.french);
        mEngine->mTranslate->SetLanguage(0);
        Press("Back");
        EXPECT_EQ(State(), "onlinecreateaccount") << "back to the form";
        EXPECT_EQ(Text("CreateAccount_LoginEmail"), c.form.email) << "the form keeps what was typed";
    }

    Press("Back");
    ASSERT_EQ(State(), "onlinelogin");
    Type("LoginEmail", "");
    Press("forgot");
    EXPECT_EQ(State(), "onlineloginerror");
    EXPECT_EQ(Text("error_message"), "E-MAIL EMPTY");
    Press("Back");
    Type("LoginEmail", "player@example.test");
    Press("forgot");
    EXPECT_EQ(State(), "onlinereminder");
    EXPECT_EQ(Text("progress_message"), "A PASSWORD RECOVERY E-MAIL HAS BEEN SENT");
    ASSERT_TRUE(FramesUntil("onlinelogin")) << "the reminder went out";
    EXPECT_EQ(mService.authentication().reminders, std::vector<std::string>{"player@example.test"});
}

// Service messages at the connection show one by one before the login form;
// a refused connection shows its key and leads back to the main menu.
TEST_F(CommunityScreensTest, ServiceMessagesComeFirstAndAFailedConnectionLeadsBack) {
    mService.redirector().scriptRedirectorError(5, {"Maintenance tonight.", "<b>New</b> version out."});
    Press("Online");
    ASSERT_TRUE(FramesUntil("onlineservermessage"));
    EXPECT_EQ(Text("server_message"), "Maintenance tonight.");
    Press("More");
    EXPECT_EQ(State(), "onlineservermessage");
    EXPECT_EQ(Text("server_message"), "<b>New</b> version out.") << "shown as the service wrote it";
    Press("More");
    EXPECT_EQ(State(), "onlinelogin") << "no message left: the login form";
    Press("Back");
    ASSERT_EQ(State(), "mainmenu");

    mService.redirector().scriptRedirectorError(6, {});
    Press("Online");
    ASSERT_TRUE(FramesUntil("onlineconnectionerror")) << State();
    EXPECT_EQ(Text("error_message"), "REDIRECTOR_CLIENT_UNKNOWN");
    EXPECT_STREQ(Translated("REDIRECTOR_CLIENT_UNKNOWN"), "The online service does not know this game.");
    Press("Back");
    EXPECT_EQ(State(), "mainmenu");
    EXPECT_EQ(hub(), nullptr);
}

}  // namespace
