// A new user's road through the login manager, the fake online server and
// the scripted loopback HTTP server: country and birth date, the server's
// age check, the terms fetched, shown and accepted, the account created and
// logged in; an under-age user's parental e-mail; field errors handed on;
// and a login answer naming terms that still completes with postAuth.
#include "VexorSDK/loginstatemachine.h"
#include "authentication.h"
#include "utiltypes.h"

#include "HeatTestSupport.h"
#include "LoginTestSupport.h"
#include "online/HeatWire.h"
#include "http/CScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Vexor::VexorStateProvider;
using VexorTest::LoginEvents;
using vexortest::THttpReply;

const char* const kNewPassword = "fresh mango sunrise";
const Vexor::VexorError kAuthErrInvalidField = static_cast<Vexor::VexorError>(0x00150001);
const Vexor::VexorError kAuthErrTooYoung = static_cast<Vexor::VexorError>(0x00100001);

class NewAccountTest : public VexorTest::LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        ASSERT_TRUE(mHttp.Start());
        mAuthentication.tosHost = "127.0.0.1:" + std::to_string(mHttp.Port());
        mAuthentication.tosUri = "/legal/tos.txt";
        mAuthentication.mayContact = 1;
        mAuthentication.partnersMayContact = 1;
        mAuthentication.ageTable = {{"us", 13, 18}};
        mHttp.SetHandler([](const vexortest::THttpRequest&) {
            return THttpReply::Make(200, "text/plain", "Be kind to other players.");
        });
    }
    void TearDown() override {
        LoginFixture::TearDown();
        mHttp.Stop();
    }
    // From Init through country, birth date, age check and accepted terms to
    // the account form.
    void toAccountForm(int32_t birthYear) {
        manager()->startLoginProcess();
        ASSERT_TRUE(waitFor("displayLogin"));
        manager()->prepareForCreateAccount();
        ASSERT_TRUE(waitFor("countrySelect"));
        manager()->setCreateAccountInfo("us", 4, 5, birthYear);
        ASSERT_TRUE(waitFor("tos"));
        EXPECT_EQ(mEvents.tosText, "Be kind to other players.");
        EXPECT_EQ(loginState(), Vexor::LoginManager::LOGIN_STATE_DISPLAY_TOS);
        manager()->acceptTos();
        ASSERT_TRUE(waitFor("createAccount"));
        EXPECT_EQ(mAuthentication.acceptedTos, (std::vector<std::string>{"/legal/tos.txt"}));
        ASSERT_NE(mEvents.createParameters, nullptr);
    }
    // The game fills the record it was handed and sends that very record.
    void createAccount(const char* email, const char* password) {
        auto& fields = const_cast<Vexor::Authentication::CreateAccountParameters&>(*mEvents.createParameters);
        fields.setEmail(email);
        fields.setPassword(password);
        fields.setIsoCountryCode("us");
        fields.setIsoLanguageCode("en");
        mEvents.events.clear();
        manager()->createAccount(fields);
    }
    bool disconnected() const {
        return mHub->getConnectionManager()->getConnection()->getConnectionState() ==
                   Vexor::VexorConnection::STATE_DISCONNECTED &&
               userState() < VexorStateProvider::CONNECT_TRANSITION;
    }
    void reconnect() {
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        mHub->getConnectionManager()->connect(Vexor::ConnectionManager::ConnectionManager::ConnectCb(), false);
        ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::CONNECTED; }));
    }

    vexortest::CScriptedHttpServer mHttp;
};

TEST_F(NewAccountTest, NewUserRoadToAuthenticated) {
    Vexor::VexorConnection::setRecordDumps(true);  // even then no secret reaches the log
    connect();
    toAccountForm(1990);
    EXPECT_EQ(mEvents.createParameters->getQxEmailAllowed(), 1) << "the opt-in default from getTosInfo";
    createAccount("", kNewPassword);
    ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::AUTHENTICATED; }));

    EXPECT_EQ(commandsSent(), (std::vector<std::pair<uint16_t, uint16_t>>{
                                  {1, 51}, {1, 42}, {1, 41}, {1, 10}, {1, 60}, {9, 8}}))
        << "checkAgeReq, getTosInfo, acceptTos, createAccount, expressLogin, postAuth";
    ASSERT_EQ(mAuthentication.createRequests.size(), 1u);
    const vexortest::HeatValue& sent = mAuthentication.createRequests[0];
    EXPECT_EQ(sent.textOf(0xC21CF3), kNewPassword) << "the game's password";
    EXPECT_EQ(sent.textOf(0xB21BA7), "en") << "the game's language";
    EXPECT_EQ(sent.textOf(0x8F4CB9), "us") << "the game's field, kept when the record is copied onto itself";
    EXPECT_EQ(sent.textOf(0xD2FCF6), "/legal/tos.txt") << "the accepted terms";
    EXPECT_EQ(sent.numberOf(0x8A4879), 4u);
    EXPECT_EQ(sent.numberOf(0x8ADBEE), 5u);
    EXPECT_EQ(sent.numberOf(0x8B9C80), 1990u) << "the birth date of the age check";
    EXPECT_EQ(sent.numberOf(0xBF0D11), 1u) << "the opt-in default";

    EXPECT_EQ(mStates.count(VexorStateProvider::AUTHENTICATED), 1);
    EXPECT_EQ(loginState(), Vexor::LoginManager::LOGIN_STATE_AUTHENTICATED);
    EXPECT_STREQ(manager()->getPersonaName(), mAuthentication.accounts.back().personas[0].displayName.c_str())
        << "the persona the server made for the account";
    EXPECT_STREQ(manager()->getLoginData()->getPassword(), "");
    EXPECT_STREQ(manager()->getLoginData()->getCreateAccountParameters().getPassword(), "")
        << "the account password is wiped once createAccount is answered";
    expectNoSecretInTheLog({kNewPassword, manager()->getSessionKey()});
}

TEST_F(NewAccountTest, AccountWithAnAddressGoesToPersonas) {
    connect();
    toAccountForm(1990);
    createAccount("newcomer@example.test", kNewPassword);
    ASSERT_TRUE(waitFor("personas "));
    EXPECT_EQ(loginState(), Vexor::LoginManager::LOGIN_STATE_PERSONA);
    EXPECT_EQ(userState(), VexorStateProvider::AUTHENTICATE_TRANSITION);
    EXPECT_STREQ(manager()->getLoginData()->getCreateAccountParameters().getPassword(), "");

    // The created account is the connection's: its first persona is made
    // there and logged in.
    manager()->createPersona("Newcomer");
    ASSERT_TRUE(waitFor("personas Newcomer"));
    ASSERT_EQ(mAuthentication.accounts.back().personas.size(), 1u);
    EXPECT_EQ(mAuthentication.accounts.back().personas[0].displayName, "Newcomer");
    manager()->loginPersona("Newcomer");
    ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::AUTHENTICATED; }));
    EXPECT_STREQ(manager()->getPersonaName(), "Newcomer");
}

// A guest without an account: country and terms, then the state creates the
// account by itself and logs the device in again, now to the new account.
TEST_F(NewAccountTest, GuestCreatesItsAccountAndLogsInAgain) {
    connect();
    manager()->getLoginData()->setDeviceId(0xD1CE);
    manager()->startLoginProcess();
    ASSERT_TRUE(waitFor("displayLogin"));
    manager()->loginAsGuest(nullptr, 0, 0, 0);
    ASSERT_TRUE(waitFor("countrySelect")) << "no account on the device, no country known";
    manager()->setCreateAccountInfo("us", 4, 5, 1990);
    ASSERT_TRUE(waitFor("tos"));
    manager()->acceptTos();
    ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::AUTHENTICATED; }));
    EXPECT_FALSE(mEvents.has("createAccount")) << "a guest is not asked for the fields";
    ASSERT_EQ(mAuthentication.createRequests.size(), 1u);
    const vexortest::HeatValue& sent = mAuthentication.createRequests[0];
    EXPECT_EQ(sent.numberOf(0x9E5CF4), 1u) << "IsGuest";
    EXPECT_EQ(sent.numberOf(0x936A64), 0xD1CEu) << "the device id";
    EXPECT_EQ(sent.textOf(0x8F4CB9), "us");
    EXPECT_EQ(sent.textOf(0xB21BA7), "en");
    EXPECT_EQ(sent.textOf(0xB61A6C), "");
    EXPECT_EQ(sent.textOf(0xC21CF3), "");
    EXPECT_EQ(mStates.count(VexorStateProvider::AUTHENTICATED), 1);
    EXPECT_EQ(manager()->getUserId(), mAuthentication.accounts.back().userId);
}

// The server's field errors reach the game as sent; the state stays for
// another attempt, which then succeeds.
TEST_F(NewAccountTest, FieldErrorsReachTheGameUnchanged) {
    connect();
    toAccountForm(1990);
    createAccount(VexorTest::kEmail, "");
    ASSERT_TRUE(waitFor(LoginEvents::withError("createAccountError", kAuthErrInvalidField)));
    EXPECT_EQ(mEvents.fieldErrorList, (std::vector<std::pair<int32_t, int32_t>>{{2, 4}, {1, 3}}))
        << "e-mail in use (EMAIL, DUPLICATE_VALUE), password missing (PASSWORD, MISSING_VALUE)";
    EXPECT_EQ(loginState(), Vexor::LoginManager::LOGIN_STATE_ACCOUNT_CREATION);
    createAccount("another@example.test", kNewPassword);
    ASSERT_TRUE(waitFor("personas "));
}

// Going back before the answer: the request is dropped, and its password
// does not stay behind in the login data.
TEST_F(NewAccountTest, LeavingBeforeTheAnswerWipesThePassword) {
    mServer.respond(1, 10, [](const vexortest::WireFrame&) {
        vexortest::FakeScript silence;
        silence.action = vexortest::FakeAction::Silence;
        return silence;
    });
    connect();
    toAccountForm(1990);
    createAccount("newcomer@example.test", kNewPassword);
    EXPECT_STREQ(manager()->getLoginData()->getCreateAccountParameters().getPassword(), kNewPassword);
    manager()->backDisplay();
    EXPECT_EQ(loginState(), Vexor::LoginManager::LOGIN_STATE_LOGIN_PROMPT);
    EXPECT_STREQ(manager()->getLoginData()->getCreateAccountParameters().getPassword(), "");
    EXPECT_STREQ(manager()->getLoginData()->getPassword(), "");
    EXPECT_STREQ(manager()->getLoginData()->getCreateAccountParameters().getEmail(), "newcomer@example.test")
        << "the other fields stay for another attempt";
}

TEST_F(NewAccountTest, AgeTableRows) {
    struct Case {
        const char* name;
        int32_t birthYear = 0;
        std::string event;
        uint8_t requiresParentalApproval = 0;
    } cases[] = {
        {"adult", 1990, "tos", 0},
        {"needs consent", 2012, "tos", 1},
        {"too young", 2020, LoginEvents::withError("prepareError", kAuthErrTooYoung), 1},
    };
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager()->getStateMachine()->changeState(Vexor::LoginManager::LOGIN_STATE_COUNTRY_SELECTION, -1, -1);
        manager()->getLoginData()->setRequiresParentalApproval(1);
        manager()->getLoginData()->clearTos();
        mEvents.events.clear();
        manager()->setCreateAccountInfo("us", 1, 1, c.birthYear);
        EXPECT_EQ(manager()->getLoginData()->getBirthYear(), c.birthYear) << "stored when the check is sent";
        ASSERT_TRUE(waitFor(c.event));
        EXPECT_EQ(manager()->getLoginData()->getRequiresParentalApproval(), c.requiresParentalApproval);
        EXPECT_EQ(loginState(), c.event == "tos" ? Vexor::LoginManager::LOGIN_STATE_DISPLAY_TOS
                                                 : Vexor::LoginManager::LOGIN_STATE_COUNTRY_SELECTION);
    }
}

// An under-age account is created pending: the connection ends, and the
// next login asks for a parent's address, which the server keeps.
TEST_F(NewAccountTest, UnderAgeAccountAsksForAParentsAddress) {
    connect();
    toAccountForm(2012);
    createAccount("kid@example.test", kNewPassword);
    ASSERT_TRUE(pumpUntil([&] { return disconnected(); })) << "a pending account ends the connection";
    EXPECT_TRUE(mAuthentication.accounts.back().pending);
    reconnect();
    ASSERT_TRUE(pumpUntil([&] { return loginState() == Vexor::LoginManager::LOGIN_STATE_INIT; }));
    mEvents.events.clear();
    manager()->startLoginProcess();
    ASSERT_TRUE(waitFor("displayLogin"));
    manager()->login("kid@example.test", kNewPassword, nullptr, Vexor::Authentication::UNKNOWN);
    ASSERT_TRUE(waitFor("parentEmail"));
    EXPECT_EQ(loginState(), Vexor::LoginManager::LOGIN_STATE_PARENT_EMAIL);
    manager()->provideParentalEmail("parent@example.test");
    ASSERT_TRUE(pumpUntil([&] { return disconnected(); })) << "the address sent, the connection ends";
    EXPECT_EQ(mAuthentication.accounts.back().parentalEmail, "parent@example.test");
}

// An express login answered with terms whose postAuth got no answer:
// accepting the terms asks again, and the login completes once, with the
// post-authentication data.
TEST_F(NewAccountTest, LoginAnswerNamingTermsStillDeliversPostAuth) {
    mAuthentication.namesTosAtLogin = true;
    int postAuths = 0;
    mServer.respond(9, 8, [&](const vexortest::WireFrame& request) {
        if (++postAuths == 1) {
            vexortest::FakeScript lost;
            lost.action = vexortest::FakeAction::Silence;
            return lost;
        }
        return vexortest::UtilAnswer(request, vexortest::FakeUtilSettings(), mClock.now());
    });
    connect();
    manager()->startLoginProcess();
    ASSERT_TRUE(waitFor("displayLogin"));
    manager()->loginPersona("Vandrel", VexorTest::kPassword);
    ASSERT_TRUE(waitFor("tos"));
    EXPECT_EQ(loginState(), Vexor::LoginManager::LOGIN_STATE_DISPLAY_TOS);
    manager()->acceptTos();
    ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::AUTHENTICATED; }));
    for (int i = 0; i < 20; ++i)
        pass();
    EXPECT_EQ(mStates.count(VexorStateProvider::AUTHENTICATED), 1);
    EXPECT_EQ(postAuths, 2) << "postAuth is sent again once the terms are accepted";
    vexortest::HeatValue telemetry;
    ASSERT_TRUE(vexortest::DecodeHeat(VexorTest::encodeRecord(*manager()->getTelemetryServer()), &telemetry));
    EXPECT_EQ(telemetry.textOf(0x864CB3), "telemetry.example.test") << "the postAuth data arrived";
    EXPECT_EQ(mAuthentication.acceptedTos, (std::vector<std::string>{"/legal/tos.txt"}));
    EXPECT_EQ(manager()->getLoginData()->getTermsOfService(), nullptr) << "the texts are freed once accepted";
}

}  // namespace
