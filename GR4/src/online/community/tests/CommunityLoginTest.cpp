// The login and account screens of the community module: the account form's
// checks, and the login triggers through the module, the login controller and
// the SDK's login manager against the fake online server.
#include "online/community/tests/CommunityLoginFixture.h"

#include "account/CAccountTables.h"
#include "telemetry/Telemetry.h"
#include "GuiResFixture.h"
#include "LoginTestSupport.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "online/FakeAuthentication.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using vdl::GR4::CCommunityGameModule_vexor;
using vdl::GR4::CheckAccountForm;
using vdl::GR4::TAccountForm;
using vdl::GR4::VexorController;
using TStr = vdl::gui::CStateManager::TStr;

// The rows pin the order of the checks as well as the fault texts: e-mail, then passwords, country
// and birthday. The row with "me@example", null passwords, empty country and empty birthday is
// faulty everywhere and must still report the e-mail.
TEST(AccountFormTest, FirstFaultByCheckOrder) {
    struct Case {
        const char* email;
        const char* password0;
        const char* password1;
        const char* country;
        const char* birthday;
        const char* fault;  // null: accepted
    };
    // The e-mail rule seen here is loose: "@b.c" passes with nothing before the at sign, while a
    // dot that comes only before it ("me.x@example") or as the last character ("me@example.")
    // fails. A null first password is "PASSWORD EMPTY", but an empty one goes on to the
    // comparison: against null it does not match, against another empty one it matches and is then
    // "PASSWORD INVALID".
    const Case cases[] = {
        {"me@example.com", "pw", "pw", "CA", "1990-07-21", nullptr},
        {"@b.c", "pw", "pw", "CA", "1990", nullptr},
        {nullptr, "pw", "pw", "CA", "1990", "E-MAIL EMPTY"},
        {"", "pw", "pw", "CA", "1990", "E-MAIL EMPTY"},
        {"me.example.com", "pw", "pw", "CA", "1990", "AUTH_ERR_INVALID_EMAIL"},
        {"me.x@example", "pw", "pw", "CA", "1990", "AUTH_ERR_INVALID_EMAIL"},
        {"me@example.", "pw", "pw", "CA", "1990", "AUTH_ERR_INVALID_EMAIL"},
        {"me@example", nullptr, nullptr, "", "", "AUTH_ERR_INVALID_EMAIL"},
        {"me@example.com", nullptr, nullptr, "CA", "1990", "PASSWORD EMPTY"},
        {"me@example.com", "", nullptr, "CA", "1990", "PASSWORDS DONT MATCH"},
        {"me@example.com", "pw", "PW", "CA", "1990", "PASSWORDS DONT MATCH"},
        {"me@example.com", "", "", "CA", "1990", "PASSWORD INVALID"},
        {"me@example.com", "pw", "pw", "", "1990", "COUNTRY EMPTY"},
        {"me@example.com", "pw", "pw", "CA", "", "BIRTHDAY EMPTY"},
        // Minimum age 13 in 2026: born 2014 is 12, 2013 is 13.
        {"me@example.com", "pw", "pw", "CA", "2014-01-01", "TOO YOUNG"},
        {"me@example.com", "pw", "pw", "CA", "2013-12-31", nullptr},
        // No age at all is too young, too.
        {"me@example.com", "pw", "pw", "CA", "2026-01-01", "TOO YOUNG"},
        {"me@example.com", "pw", "pw", "CA", "2031", "TOO YOUNG"},
    };
    for (const Case& c : cases) {
        TAccountForm form;
        form.email = c.email;
        form.password0 = c.password0;
        form.password1 = c.password1;
        form.country = c.country;
        form.birthday = c.birthday;
        // The year and the minimum age are passed in, so the rows do not depend on the day the
        // test runs. The age is the plain difference of years: "2013-12-31" passes because 2026 -
        // 2013 = 13, although that birthday falls on the last day of the year.
        const char* fault = CheckAccountForm(form, 2026, 13);
        // EXPECT_STREQ takes two null pointers as equal and a null as different from any text, so
        // accepted forms need no branch of their own.
        EXPECT_STREQ(fault, c.fault) << (c.email ? c.email : "-") << " " << c.birthday;
    }
}

TEST(AccountFormTest, BirthdayPartsAndCountryAges) {
    struct Case {
        const char* text;
        int32_t year, month, day;
    };
    // Parts that are absent or unreadable come out as 0 without spoiling the others: "1990-3" has
    // day 0, and "x-1-2" has year 0 but still month 1 and day 2. A year too large for int32_t
    // stops at INT32_MAX instead of wrapping round.
    const Case cases[] = {{"1990-07-21", 1990, 7, 21}, {"1990", 1990, 0, 0}, {"1990-3", 1990, 3, 0},
                          {"x-1-2", 0, 1, 2},          {"99999999999-1-1", INT32_MAX, 1, 1}};
    for (const Case& c : cases) {
        vdl::GR4::TBirthday date = vdl::GR4::ParseBirthday(c.text);
        EXPECT_EQ(date.year, c.year) << c.text;
        EXPECT_EQ(date.month, c.month) << c.text;
        EXPECT_EQ(date.day, c.day) << c.text;
    }
    guitest::TextRes file("{ .countries [ [ \"Canada\" \"CA\" 13 ] [ \"Japan\" \"JP\" 20 ] ] }");
    ASSERT_TRUE(file.Ok());
    vdl::GR4::CCountries countries(file.Root());
    // The look-up ignores case: "jp" finds the row written "JP". A code without a row gets 15,
    // which differs from both ages in the table, so the last check cannot pass on a wrong row.
    EXPECT_EQ(vdl::GR4::MinimumAgeOf("jp"), 20);
    EXPECT_EQ(vdl::GR4::MinimumAgeOf("CA"), 13);
    EXPECT_EQ(vdl::GR4::MinimumAgeOf("FR"), 15) << "not in the table";
}

TEST(AccountFormTest, TermsAreShownAsText) {
    // The ampersand that begins an entity must not be escaped again: were "<" replaced first and
    // "&" in a later pass, "&lt;" would end up as "&amp;lt;". The expected text holds both kinds
    // of ampersand, so it catches that.
    EXPECT_EQ(vdl::GR4::EscapeHtml("<script>alert('x')</script> & \"terms\""),
              "<html><body><pre>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;terms&quot;"
              "</pre></body></html>");
}

using vdl::GR4::test::RecordingStates;

// Adds nothing to the fixture; the derived class gives these tests a suite name of their own.
class CommunityLoginTest : public vdl::GR4::test::CommunityLoginFixture {};

// Three attempts run in one connection: refused by the form, refused by the server, accepted. The
// connection has to survive the first two, since enterConnected is called just once.
TEST_F(CommunityLoginTest, LoginFromTheFormSignsInAndShowsTheError) {
    // Capturing starts before the connection is made, so that the search for secrets at the end
    // covers the whole session and not just the successful sign-in.
    testing::internal::CaptureStdout();
    enterConnected();
    typeLogin("player@example.test", "");
    // The action is there without an update in between: an empty password is refused inside the
    // trigger itself. The wrong password below gets as far as DoLogin_begin and needs frames for
    // its answer.
    EXPECT_EQ(mStates.actions.back(), "DoLogin_error");
    EXPECT_EQ(text("error_message"), "PASSWORD EMPTY");

    // raised() searches the whole list, so the DoLogin_error of the empty password has to go
    // first; otherwise the wait below would end at once, before the server had answered.
    mStates.actions.clear();
    typeLogin("player@example.test", "wrong");
    EXPECT_EQ(mStates.actions.back(), "DoLogin_begin");
    EXPECT_EQ(text("progress_title"), "CONNECTING");
    ASSERT_TRUE(updateUntil([&] { return raised("DoLogin_error"); }));
    EXPECT_EQ(text("error_message"), "AUTH_ERR_INVALID_PASSWORD");
    // The refusal is recorded as 0 in the settings. SetupOnlineLogin reads this value later to
    // decide whether the password may stay in the form.
    EXPECT_EQ(mSettings.GetTReal(TStr("last_login_success")), 0.0f);

    mStates.actions.clear();
    typeLogin("player@example.test", "correct horse battery");
    ASSERT_TRUE(updateUntil([&] { return raised("DoLogin_done"); }));
    EXPECT_EQ(text("loginname"), "Vandrel");
    EXPECT_EQ(mSettings.GetTReal(TStr("last_login_success")), 1.0f);
    EXPECT_EQ(mModule->GetState(), CCommunityGameModule_vexor::eSt_StartListingHosts);

    mModule->OnLeave();
    EXPECT_EQ(mStates.actions.back(), "CommunityModule_Disconnected");
    // The user object can still be reached after the module has left, but its password must be
    // gone.
    EXPECT_EQ(vdl::GR4::VexorController::getLoggedInUser()->mPassword, nullptr);
    // With the trigger removed, SetState raises no action, so the last one is still that of
    // OnLeave.
    mStates.SetState(TStr("DoLogin_Recovery"));
    EXPECT_EQ(mStates.actions.back(), "CommunityModule_Disconnected") << "trigger gone with the module";

    // Nothing secret reached the game's log: passwords, tokens, session keys.
    std::string log = testing::internal::GetCapturedStdout();
    // The fake server lists the secrets it handed out during this session; the password that
    // signed in is added by hand because it came from the test.
    std::vector<std::string> secrets = mAuthentication.issuedSecrets();
    secrets.push_back("correct horse battery");
    for (const std::string& secret : secrets)
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // Guards the search above against passing for the wrong reason: with an empty capture no
    // secret would be found either, so one known line of the layer has to be there.
    EXPECT_NE(log.find("Vexor: Signed in as persona Vandrel\n"), std::string::npos) << "the layer's log is the game's";
}

TEST_F(CommunityLoginTest, RecoveryReusesTheLastLoginAndFormPreparationForgetsPasswords) {
    enterConnected();
    // Recovery needs an earlier login to repeat. Before one has been sent it fails at once, with
    // an error action of its own name instead of DoLogin_error.
    mStates.SetState(TStr("DoLogin_Recovery"));
    EXPECT_EQ(mStates.actions.back(), "DoLogin_Recovery_error") << "nothing sent yet";
    typeLogin("player@example.test", "correct horse battery");
    ASSERT_TRUE(updateUntil([&] { return raised("DoLogin_done"); }));
    // Both fields are emptied so that the e-mail found after the recovery can only come from the
    // login remembered by the layer, not from what was typed.
    mSettings.SetString(TStr("LoginEmail"), "");
    mSettings.SetString(TStr("LoginPassword"), "");
    mStates.SetState(TStr("DoLogin_Recovery"));
    EXPECT_EQ(text("LoginEmail"), "player@example.test");
    EXPECT_EQ(mStates.actions.back(), "DoLogin_begin");

    struct Case {
        float remember, success;
        const char* email;
        const char* password;
    };
    // Remembering with a successful last login keeps both fields, a failed one keeps the e-mail
    // and drops the password, and without remembering both are cleared whatever the last result
    // was.
    const Case cases[] = {{1, 1, "player@example.test", "correct horse battery"},
                          {1, 0, "player@example.test", ""},
                          {0, 1, "", ""}};
    for (const Case& c : cases) {
        // The preparation overwrites these settings, so they are filled again for each row;
        // otherwise the password emptied by the second row would carry over into the third.
        mSettings.SetString(TStr("LoginEmail"), "player@example.test");
        mSettings.SetString(TStr("LoginPassword"), "correct horse battery");
        mSettings.SetTReal(TStr("remember_login"), c.remember);
        mSettings.SetTReal(TStr("last_login_success"), c.success);
        mStates.SetState(TStr("SetupOnlineLogin"));
        EXPECT_EQ(mStates.actions.back(), "SetupOnlineLogin_done");
        EXPECT_EQ(text("LoginEmail"), c.email) << c.remember << c.success;
        EXPECT_EQ(text("LoginPassword"), c.password) << c.remember << c.success;
    }
    mModule->OnLeave();
}

TEST_F(CommunityLoginTest, TheKeyringKeepsTheRememberedPassword) {
    testing::internal::CaptureStdout();
    enterConnected();
    mSettings.SetTReal(TStr("remember_login"), 1.0f);
    typeLogin("player@example.test", "correct horse battery");
    ASSERT_TRUE(updateUntil([&] { return raised("DoLogin_done"); }));
    EXPECT_EQ(mKeyring.Kept("player@example.test"), "correct horse battery")
        << "a sign-in with \"remember me\" on keeps the password sent under the e-mail sent";

    // The settings are made anew with the e-mail and the two flags but no password. The fake
    // keyring belongs to the fixture and outlives the module, so it is the one place the password
    // can still come from.
    restart("player@example.test", 1.0f);
    enterConnected();
    mStates.SetState(TStr("SetupOnlineLogin"));
    EXPECT_EQ(text("LoginEmail"), "player@example.test");
    EXPECT_EQ(text("LoginPassword"), "correct horse battery") << "the next run's form is filled from the keyring";
    mStates.actions.clear();
    // Nothing is typed here: the trigger sends the e-mail and password that the preparation left
    // in the settings.
    mStates.SetState(TStr("DoLogin"));
    ASSERT_TRUE(updateUntil([&] { return raised("DoLogin_done"); })) << "and signs in as it stands";

    mSettings.SetString(TStr("LoginPassword"), "typed in this run");
    mStates.SetState(TStr("SetupOnlineLogin"));
    EXPECT_EQ(text("LoginPassword"), "typed in this run") << "a password typed in this run wins over the keyring's";
    // Preparing the form with a newly typed password does not store it. The keyring still holds
    // the password that last signed in.
    EXPECT_EQ(mKeyring.Kept("player@example.test"), "correct horse battery");

    mSettings.SetTReal(TStr("remember_login"), 0.0f);
    // Switching the setting off does nothing to the keyring by itself; the preparation of the form
    // is the step that acts on it and removes the item.
    mStates.SetState(TStr("SetupOnlineLogin"));
    EXPECT_EQ(text("LoginEmail"), "");
    EXPECT_EQ(text("LoginPassword"), "");
    EXPECT_TRUE(mKeyring.items.empty()) << "turning \"remember me\" off removes the password kept earlier";
    mModule->OnLeave();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("correct horse battery"), std::string::npos) << "the password reached the log";
}

// The keyring's answer is outside input: a password the form could not have
// sent is never filled in (one with a zero byte would go out cut short).
TEST_F(CommunityLoginTest, AKeyringPasswordTheFormCouldNotSendIsNotFilledIn) {
    testing::internal::CaptureStdout();
    // The limit is inclusive: a password of exactly this many bytes is filled in, one byte more
    // leaves the field empty. It is refused whole, not shortened.
    const size_t longest = CCommunityGameModule_vexor::kMaxRememberedPassword;
    const struct {
        // A std::string and not a C string, because the first row has a zero byte inside. Its
        // explicit length of 9 counts "pass", the zero and "word"; without it the text would end
        // after 4 characters and be an ordinary password.
        std::string kept;
        std::string filled;
    } cases[] = {
        {std::string("pass\0word", 9), ""},
        {std::string(longest + 1, 'p'), ""},
        {std::string(longest, 'p'), std::string(longest, 'p')},
        {"correct horse battery", "correct horse battery"},
    };
    for (const auto& c : cases) {
        restart("player@example.test", 1.0f);
        mKeyring.items["player@example.test"] = c.kept;
        enterConnected();
        mStates.SetState(TStr("SetupOnlineLogin"));
        EXPECT_EQ(text("LoginPassword"), c.filled) << c.kept.size() << " bytes kept";
        mModule->OnLeave();
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(CommunityLoginTest, OnlyASignInWithRememberOnKeepsAPassword) {
    struct Case {
        const char* name;
        float remember;
        const char* password;
        bool keyringAnswers;
        const char* keptAfterSignIn;   // for the e-mail, "" when none
        const char* formAfterRestart;  // "LoginPassword" of the next run's prepared form
        const char* keptAfterRestart;
    };
    // The wrong password row shows removal in two steps: the failed sign-in leaves "kept earlier"
    // in place, and the next preparation, seeing last_login_success at 0, deletes it. With
    // remembering off the item is already gone after the sign-in. A keyring that does not answer
    // keeps its old item throughout, and the form stays without a password.
    const Case cases[] = {
        {"remembered", 1, "correct horse battery", true, "correct horse battery", "correct horse battery",
         "correct horse battery"},
        // The wrong password is never kept; the failure empties the remembered one.
        {"wrong password", 1, "wrong", true, "kept earlier", "", ""},
        {"remember off", 0, "correct horse battery", true, "", "", ""},
        // Only the e-mail is kept.
        {"keyring not answering", 1, "correct horse battery", false, "kept earlier", "", "kept earlier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart("player@example.test", c.remember);
        // Starting from a different password tells three outcomes apart: replaced by the one sent,
        // left as it was, or deleted. With an empty keyring the last two would look the same.
        mKeyring.items = {{"player@example.test", "kept earlier"}};
        mKeyring.answers = c.keyringAnswers;
        enterConnected();
        typeLogin("player@example.test", c.password);
        // Either outcome ends the wait, since the rows include a refused sign-in; which one came
        // shows in the keyring and in last_login_success.
        ASSERT_TRUE(updateUntil([&] { return raised("DoLogin_done") || raised("DoLogin_error"); }));
        EXPECT_EQ(mKeyring.Kept("player@example.test"), c.keptAfterSignIn);

        // restart() writes last_login_success as 1 whatever happened before, so the real outcome
        // is saved here and put back afterwards. Without this the wrong password row would be
        // prepared as if it had signed in.
        float succeeded = mSettings.GetTReal(TStr("last_login_success"));
        restart("player@example.test", c.remember);
        mSettings.SetTReal(TStr("last_login_success"), succeeded);
        // Called directly because the new module has not been entered. Preparing the form needs no
        // connection.
        mModule->OnSetupOnlineLogin();
        EXPECT_EQ(text("LoginEmail"), c.remember != 0 ? "player@example.test" : "");
        EXPECT_EQ(text("LoginPassword"), c.formAfterRestart);
        EXPECT_EQ(mKeyring.Kept("player@example.test"), c.keptAfterRestart);
    }
}

TEST_F(CommunityLoginTest, FormFaultsAreShownBeforeAnythingIsSent) {
    mModule->OnEnter();
    mSettings.SetString(TStr("CreateAccount_LoginEmail"), "new@example.test");
    mSettings.SetString(TStr("CreateAccount_Passw0"), "pw");
    mSettings.SetString(TStr("CreateAccount_Passw1"), "pw");
    mSettings.SetString(TStr("logincountry"), "US");
    // The module compares the birthday with the present date, so a fixed year would turn old
    // enough some day. The current year gives an age of 0 whenever the test runs; tm_year counts
    // from 1900, hence the addition below.
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    mSettings.SetString(TStr("loginbirthday"), (std::to_string(local.tm_year + 1900) + "-01-01").c_str());
    // Entering may already have sent something, so the number of requests is compared with this
    // one and not with 0.
    size_t before = mServer.requests().size();
    mStates.SetState(TStr("DoCreateAccount"));
    EXPECT_EQ(mStates.actions.back(), "DoCreateAccount_error");
    EXPECT_EQ(text("error_message"), "TOO YOUNG") << "born this year";
    EXPECT_EQ(mServer.requests().size(), before);

    mStates.SetState(TStr("DoCreateAccount_RejectTos"));
    EXPECT_EQ(text("error_message"), "TERMS OF SERVICE REJECTED");
    mStates.SetState(TStr("DoClearCreateAccountData"));
    EXPECT_EQ(mStates.actions.back(), "DoClearCreateAccountData_done");
    EXPECT_EQ(text("CreateAccount_Passw0"), "");
    EXPECT_EQ(text("loginbirthday"), "");
    mModule->OnLeave();
}

}  // namespace

namespace {

// The telemetry backend takes a plain function pointer, which cannot carry an object, so the
// events are gathered in a static list. It lasts for the whole process and has to be cleared by
// the test that reads it.
struct TelemetryLog {
    static std::vector<std::string>& events() {
        static std::vector<std::string> value;
        return value;
    }
    static int log(int32_t event, int32_t, const char* value1, int32_t, const char* value2, const time_t*) {
        // An event becomes "number value1|value2", with a null value written as nothing: 1047 with
        // "Account Created" and null gives "1047 Account Created|".
        events().push_back(std::to_string(event) + " " + (value1 ? value1 : "") + "|" + (value2 ? value2 : ""));
        return 0;
    }
};

// A module without a hub over a filled account form: a creation it sends
// goes nowhere, so its wait lasts until the test moves the status.
struct FormModule {
    FormModule() {
        CCommunityGameModule_vexor::TCreateInfo info;
        info.stateManager = &states;
        info.settings = &settings;
        module = CCommunityGameModule_vexor::Create(info);
        // The type is spelled out in the first element because the braced pairs after it have none
        // to deduce; the list takes its element type from this one.
        for (const auto& field : {std::pair<const char*, const char*>{"CreateAccount_LoginEmail", "new@example.test"},
                                  {"CreateAccount_Passw0", "pw"}, {"CreateAccount_Passw1", "pw"},
                                  {"logincountry", "US"}, {"loginbirthday", "1990-07-21"}})
            settings.SetString(TStr(field.first), field.second);
    }
    // The members are destroyed after this body has run, so the module ends while the states and
    // settings it points to still exist.
    ~FormModule() { module->End(); }
    RecordingStates states;
    vdl::gui::CSettings settings{TStr("option")};
    CCommunityGameModule_vexor* module = nullptr;
};

TEST(CommunityAccountTelemetryTest, OneEventPerAccountCreationThoughTheOutcomeLastsFrames) {
    vdl::GR4::TTelemetryBackend backend = vdl::GR4::DefaultTelemetryBackend();
    // Only the log function is replaced; the rest of the backend stays as the default one has it.
    backend.log = &TelemetryLog::log;
    vdl::GR4::SetTelemetryBackend(backend);
    TelemetryLog::events().clear();
    vdl::GR4::LoginAndAccountCreation::get()->reset();

    FormModule form;
    RecordingStates& states = form.states;
    CCommunityGameModule_vexor* module = form.module;
    module->OnDoCreateAccount();  // no hub: the request goes nowhere, the wait begins
    ASSERT_EQ(states.actions.back(), "DoCreateAccount_begin");
    ASSERT_EQ(module->GetState(), CCommunityGameModule_vexor::eSt_DoLogin_CreatingAccount);
    EXPECT_EQ(vdl::GR4::LoginAndAccountCreation::get()->mBirthMonth, 7);

    // The status is written straight into the shared login object, standing in for the server's
    // answer. It stays at 3 for three updates and then goes to 5, so an event sent per frame or
    // per status would show up as extra entries in the list below.
    vdl::GR4::LoginAndAccountCreation::get()->mRegisterStatus = 3;  // no persona yet
    for (int frame = 0; frame < 3; ++frame)
        module->Update(0);
    EXPECT_EQ(states.actions.back(), "DoCreateAccount_PersonaNeeded");
    vdl::GR4::LoginAndAccountCreation::get()->mRegisterStatus = 5;
    module->Update(0);
    EXPECT_EQ(states.actions.back(), "DoCreateAccount_done");
    EXPECT_EQ(TelemetryLog::events(), (std::vector<std::string>{"1047 Account Created|"}));

    // The backend and the login object are shared by the whole process; left as they are, they
    // would carry this test's log function and status into the next ones.
    vdl::GR4::SetTelemetryBackend(vdl::GR4::DefaultTelemetryBackend());
    vdl::GR4::LoginAndAccountCreation::get()->reset();
}

TEST(CommunityAccountTermsTest, RejectedTermsEndTheCreationWait) {
    vdl::GR4::LoginAndAccountCreation::get()->reset();
    FormModule form;
    RecordingStates& states = form.states;
    CCommunityGameModule_vexor* module = form.module;
    module->OnDoCreateAccount();
    ASSERT_EQ(module->GetState(), CCommunityGameModule_vexor::eSt_DoLogin_CreatingAccount);

    // The rejection ends the wait inside the call: the state is eSt_None before another update
    // runs.
    module->OnDoCreateAccount_RejectTos();
    EXPECT_EQ(states.actions.back(), "DoCreateAccount_error");
    EXPECT_EQ(module->GetState(), CCommunityGameModule_vexor::eSt_None);
    // The dropped connection's late status no longer reaches the form.
    size_t raised = states.actions.size();
    vdl::GR4::LoginAndAccountCreation::get()->mRegisterStatus = 1;
    module->Update(0);
    EXPECT_EQ(states.actions.size(), raised);
    vdl::GR4::LoginAndAccountCreation::get()->reset();
}

}  // namespace
