// The login manager and its state machine on loopback: the interactive
// login through prompt and persona to AUTHENTICATED with the three-way join
// in every order, persona logout and back, the silent login, the events
// each state takes, and the secrets kept out of the log.
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/loginstatemachine.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorconnection.h"
#include "authentication.h"
#include "utiltypes.h"

#include "HubTestSupport.h"
#include "LoginTestSupport.h"
#include "online/FakeAuthentication.h"
#include "online/FakeOnlineServer.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using State = Vexor::VexorStateProvider::VexorState;
using Vexor::VexorStateProvider;
using Vexor::LoginManager::LoginManager;
using VexorTest::LoginEvents;
using VexorTest::kEmail;
using VexorTest::kPassword;

// Drives the login manager against a fake server and checks what comes out on three sides: the
// listener calls in mEvents, the user states in mStates and the requests the server received. A
// test connects first, calls the manager, pumps until a state or an event shows up, and only then
// asserts, since most results arrive in a later pass. The events and requests pile up, so tests
// clear them before a step whose own traffic they want to see. Tests that connect several times
// detach both recorders and call stop() between rounds.
class LoginManagerTest : public VexorTest::LoginFixture {};

TEST_F(LoginManagerTest, RealLoginThroughPromptAndPersonaMakesTheLocalUser) {
    Vexor::VexorConnection::setRecordDumps(true);  // even then no secret reaches the log
    connect();
    EXPECT_EQ(manager()->getPersistedLoginInfo(), nullptr) << "no token before a login";
    signIn();
    // Each pair is a component and a command. The whole list is compared, so an extra, missing or
    // reordered request fails as well.
    EXPECT_EQ(commandsSent(), (std::vector<std::pair<uint16_t, uint16_t>>{{1, 40}, {1, 110}, {9, 8}}))
        << "login, loginPersona, postAuth";
    EXPECT_EQ(loginState(), 7) << "Authenticated";
    EXPECT_EQ(mStates.count(VexorStateProvider::AUTHENTICATED), 1);
    EXPECT_EQ(manager()->getVexorId(), 4242u);
    EXPECT_EQ(manager()->getUserId(), 0x100000001ll);
    EXPECT_EQ(manager()->getPersonaId(), 0x200000002ll);
    EXPECT_STREQ(manager()->getPersonaName(), "Vandrel");
    const Vexor::LoginManager::PersistedLoginInfo* token = manager()->getPersistedLoginInfo();
    // This one has to be an ASSERT: the lines below dereference the token.
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->TokenType, Vexor::Authentication::PCLOGINTOKEN);
    EXPECT_EQ(token->PersonaId, 0x200000002ll) << "the persona chosen";
    EXPECT_STREQ(manager()->getLoginData()->getPassword(), "") << "the password is wiped once answered";

    Vexor::UserManager::LocalUser* local = mHub->getUserManager()->getLocalUser(0);
    ASSERT_NE(local, nullptr) << "AUTHENTICATED makes the local user";
    EXPECT_EQ(local->getUser()->getId(), 4242u);
    EXPECT_STREQ(local->getUser()->getName(), "Vandrel");
    EXPECT_NE(local->getUser()->getExtendedData(), nullptr) << "the extended-data update reached the cache";
    expectNoSecretInTheLog({manager()->getSessionKey()});
}

// The login completes when the persona answer, the postAuth answer and the
// user's extended data are all in, whichever comes last.
TEST_F(LoginManagerTest, JoinCompletesOnceWhateverTheOrder) {
    // Names the place of the extended data among the two answers. The persona answer (1, 110)
    // comes before the postAuth answer (9, 8), which leaves three places for it.
    enum class Order { ExtendedFirst, Between, ExtendedLast };
    struct Case {
        const char* name;
        Order order;
    } cases[] = {
        {"extended data before the persona answer", Order::ExtendedFirst},
        {"between the persona and postAuth answers", Order::Between},
        {"after both answers", Order::ExtendedLast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ExtendedLast handlers capture this by reference, so they must not be called once
        // the pass that declared it has ended.
        std::vector<vexortest::FakePush> held;
        // Comes before the handlers below, so that the (9, 8) answer set for ExtendedLast is the
        // one that stays in force.
        mServer.serveUtil();
        if (c.order == Order::ExtendedFirst) {
            // The pushes go out through notify() while the handler is still running, hence ahead
            // of the answer it returns. They are then cleared from the script, or the client would
            // get them a second time along with the answer.
            mServer.respond(1, 110, [this](const vexortest::WireFrame& request) {
                vexortest::FakeScript script = mAuthentication.answer(request);
                for (const vexortest::FakePush& push : script.pushes)
                    mServer.notify(request.userIndex, push.component, push.notificationId, push.payload);
                script.pushes.clear();
                return script;
            });
        } else if (c.order == Order::ExtendedLast) {
            // Answers the persona login without its pushes and keeps them in held, so the client
            // has the persona but no extended data yet.
            mServer.respond(1, 110, [this, &held](const vexortest::WireFrame& request) {
                vexortest::FakeScript script = mAuthentication.answer(request);
                held = script.pushes;
                script.pushes.clear();
                return script;
            });
            // Sends the held pushes with the postAuth answer. By then the persona answer is in,
            // which makes the extended data the last of the three to arrive.
            mServer.respond(9, 8, [&held](const vexortest::WireFrame& request) {
                vexortest::FakeScript script = vexortest::UtilAnswer(request, vexortest::FakeUtilSettings(), 0);
                script.pushes = held;
                return script;
            });
        } else {
            // Between needs no handler of its own: the fake's unchanged persona answer carries the
            // pushes, and they arrive before postAuth is answered.
            mServer.serveAuthentication(&mAuthentication);
        }
        connect();
        toPersonas();
        manager()->loginPersona("Vandrel");
        ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::AUTHENTICATED; }));
        // The wait above ends at the first AUTHENTICATED, when a count of one proves little.
        // Twenty more passes give a second completion time to show itself.
        for (int i = 0; i < 20; ++i)
            pass();
        EXPECT_EQ(mStates.count(VexorStateProvider::AUTHENTICATED), 1) << "one AUTHENTICATED";
        EXPECT_EQ(loginState(), 7);
        EXPECT_FALSE(manager()->getReadyForAuthentication());
        EXPECT_NE(mHub->getUserManager()->getLocalUser(0), nullptr);
        // The recorders belong to the fixture and outlive this pass. They are detached before
        // stop() and then emptied; with the old states kept, the second case would count two
        // AUTHENTICATED instead of one.
        manager()->removeListener(&mEvents);
        manager()->removeStateEventHandler(&mStates);
        stop();
        mEvents.events.clear();
        mStates.states.clear();
        // Puts the ordinary answers back in place of this pass's persona handler, so the next case
        // does not start with it.
        mServer.serveAuthentication(&mAuthentication);
    }
}

TEST_F(LoginManagerTest, PersonaLogoutAndBackCompletesAtOnce) {
    connect();
    signIn();
    // Sign-in has already reported the same persona list and sent its own commands. Without
    // clearing both records, the wait below could end on the old list and the command comparison
    // would include the sign-in.
    mEvents.events.clear();
    mServer.clearRequests();
    manager()->logoutPersona();
    // Read with no pump in between: the user leaves AUTHENTICATED inside logoutPersona() itself,
    // before the server has answered.
    EXPECT_EQ(userState(), VexorStateProvider::AUTHENTICATE_TRANSITION);
    ASSERT_TRUE(waitFor("personas Vandrel,Second"));
    EXPECT_EQ(loginState(), 6) << "back to Persona with the list";
    EXPECT_EQ(commandsSent(), (std::vector<std::pair<uint16_t, uint16_t>>{{1, 120}, {1, 100}}));
    EXPECT_EQ(mHub->getUserManager()->getLocalUser(0), nullptr) << "leaving AUTHENTICATED removes the local user";

    manager()->loginPersona("Second");
    ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::AUTHENTICATED; }));
    EXPECT_EQ(manager()->getPersonaId(), 0x200000003ll);
    // The kept token follows the persona: it named 0x200000002 after the first sign-in and names
    // 0x200000003 now, so a later silent login would bring back Second.
    EXPECT_EQ(manager()->getPersistedLoginInfo()->PersonaId, 0x200000003ll);
}

TEST_F(LoginManagerTest, FailedPersonaListKeepsTheListAndReportsTheError) {
    connect();
    signIn();
    vexortest::FakeScript refusal;
    refusal.action = vexortest::FakeAction::ErrorReply;
    refusal.errorCode = vexortest::ErrorField(Vexor::AUTH_ERR_INVALID_USER);
    // Only the list request (1, 100) is refused. The persona logout (1, 120) before it is still
    // answered as usual, so the failure concerns the list alone.
    mServer.script(1, 100, refusal);
    mEvents.events.clear();
    manager()->logoutPersona();
    ASSERT_TRUE(waitFor("personas Vandrel,Second")) << "the list the account had";
    // The events were cleared just before the logout, so front() also proves the order: the error
    // is reported first and the kept list after it.
    EXPECT_EQ(mEvents.events.front(), LoginEvents::withError("loginFailure", static_cast<Vexor::VexorError>(0x000B0001)));
    EXPECT_EQ(loginState(), 6);
}

TEST_F(LoginManagerTest, LogoutThenSilentLoginWithTokenAndPersona) {
    connect();
    signIn();
    // Copied into a string because the silent login below replaces the persisted token, and the
    // old text is needed for both comparisons at the end.
    const std::string token = manager()->getPersistedLoginInfo()->EncryptedLoginInfo;
    manager()->logout();
    // Logout ends at CONNECTED and not lower: the connection stays up, so the silent login can
    // start without another connect().
    ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::CONNECTED; }));
    EXPECT_EQ(loginState(), 0) << "Init";
    ASSERT_NE(manager()->getPersistedLoginInfo(), nullptr) << "the token outlives the logout";

    mServer.clearRequests();
    manager()->startSilentLoginProcess(manager()->getPersistedLoginInfo());
    ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::AUTHENTICATED; }));
    // One request stands in for both login and loginPersona, since the silent login carries the
    // persona id itself. Only postAuth follows.
    EXPECT_EQ(commandsSent(), (std::vector<std::pair<uint16_t, uint16_t>>{{1, 50}, {9, 8}}));
    vexortest::HeatValue silent;
    // Index 0 is the silent login because the request list was cleared just before it started.
    ASSERT_TRUE(vexortest::DecodeHeat(mServer.requests()[0].payload, &silent));
    EXPECT_EQ(silent.textOf(0x875D28), token) << "the kept token goes back";
    EXPECT_EQ(silent.numberOf(0xD39C25), 2u) << "as a PCLOGINTOKEN";
    EXPECT_EQ(silent.numberOf(0xC29900), 0x200000002ull) << "with the persona chosen before";
    EXPECT_NE(std::string(manager()->getPersistedLoginInfo()->EncryptedLoginInfo), token) << "the fresh token is kept";
}

// A logout's answer is due from the logout until it is in, after a sign-in
// and after a prompt's cancel alike: a login started meanwhile is refused,
// and one started after the answer is taken.
TEST_F(LoginManagerTest, ALogoutsAnswerIsDueUntilItIsIn) {
    // Runs the same checks for two ways out: logout() from a finished sign-in, and cancelLogin()
    // while the prompt is still up.
    for (bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in, logged out" : "at the prompt, cancelled");
        connect();
        if (signedIn) {
            signIn();
        } else {
            manager()->startLoginProcess();
            ASSERT_TRUE(waitFor("displayLogin"));
        }
        EXPECT_FALSE(manager()->getLogoutAnswerDue());
        mEvents.events.clear();
        if (signedIn)
            manager()->logout();
        else
            manager()->cancelLogin();
        // No pass may run between the logout and the next two calls. A pump here could bring the
        // answer in, and the login meant to be refused would then be taken.
        EXPECT_TRUE(manager()->getLogoutAnswerDue());
        manager()->startLoginProcess();
        ASSERT_TRUE(pumpUntil([&] { return !manager()->getLogoutAnswerDue(); }));
        EXPECT_EQ(loginState(), 0) << "Init";
        EXPECT_TRUE(mEvents.has(LoginEvents::withError("sdkError", Vexor::SDK_ERR_INVALID_LOGIN_ACTION)))
            << "the login before the answer is refused";
        EXPECT_FALSE(mEvents.has("displayLogin"));
        manager()->startLoginProcess();
        EXPECT_TRUE(waitFor("displayLogin")) << "the login after it is taken";
        manager()->removeListener(&mEvents);
        manager()->removeStateEventHandler(&mStates);
        stop();
        // The first round ends with a displayLogin on record. Left there, it would satisfy the
        // second round's wait for the prompt before that prompt is up.
        mEvents.events.clear();
        mStates.states.clear();
    }
}

TEST_F(LoginManagerTest, SixtyFourCharacterPasswordLogsIn) {
    // 64 characters take 65 bytes with the terminating null, so a copy limited to 64 bytes would
    // send only 63 of them and fail the comparison below.
    const std::string password(64, 'p');
    mAuthentication.accounts[0].password = password;
    connect();
    toPersonas(password.c_str());
    vexortest::HeatValue sent;
    ASSERT_TRUE(vexortest::DecodeHeat(lastRequest(1, 40)->payload, &sent));
    EXPECT_EQ(sent.textOf(0xC21CF3), password) << "all 64 characters sent";
    expectNoSecretInTheLog({password});
}

TEST_F(LoginManagerTest, NullTokenClearsThePreviousLoginsToken) {
    connect();
    manager()->startLoginProcess();
    ASSERT_TRUE(waitFor("displayLogin"));
    // The wrong password is deliberate: the login fails, and the second one can be tried without
    // logging out first.
    manager()->login(kEmail, "wrong", "device-token", Vexor::Authentication::AUTHTOKEN);
    ASSERT_TRUE(waitFor("loginFailure 000c0001"));
    manager()->login(kEmail, "wrong", nullptr, Vexor::Authentication::UNKNOWN);
    // Waits for the request count and not for the failure event, because the first login's failure
    // is still in mEvents and would end the wait at once.
    ASSERT_TRUE(pumpUntil([&] { return mServer.requests().size() == 2; }));
    vexortest::HeatValue first;
    vexortest::HeatValue second;
    ASSERT_TRUE(vexortest::DecodeHeat(mServer.requests()[0].payload, &first));
    ASSERT_TRUE(vexortest::DecodeHeat(mServer.requests()[1].payload, &second));
    EXPECT_EQ(first.textOf(0xD2FAEE), "device-token");
    EXPECT_EQ(second.textOf(0xD2FAEE), "") << "a null token is not the previous one";
    EXPECT_STREQ(manager()->getLoginData()->getToken(), "");
}

TEST_F(LoginManagerTest, LostConnectionResetsTheLoginToInit) {
    connect();
    toPersonas();
    // The server drops the connection, with no logout call from the client, so the reset must come
    // from the connection loss alone.
    mServer.closeClient();
    ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::INITIALIZED; }));
    EXPECT_EQ(loginState(), 0);
    EXPECT_EQ(manager()->getLoginData()->getPersonaDetailsList().size(), 0u) << "the login data is cleared";
    EXPECT_NE(manager()->getPersistedLoginInfo(), nullptr) << "the token stays";
    mEvents.events.clear();
    // From Init but without a connection the start is refused with an error, and the state stays
    // at 0.
    manager()->startLoginProcess();
    ASSERT_TRUE(waitFor(LoginEvents::withError("sdkError", Vexor::SDK_ERR_NOT_CONNECTED)));
    EXPECT_EQ(loginState(), 0);
}

// Each (state, event): the state it leads to, or an invalid action that
// changes nothing.
TEST_F(LoginManagerTest, EventsEachStateTakes) {
    // Kept apart from the states 0 to 7 used in the table and from the -1 passed to changeState()
    // below as an empty argument.
    const int kInvalid = -2;
    enum Event { StartLogin, LoginEvent, ExpressLogin, LoginPersona, LogoutPersona, AcceptTos, ConfirmMessage,
                 Reprompt, PrepareCreateAccount, SetCreateAccountInfo, ParentsEmail, CreatePersona, Back };
    // A row such as {3, Back, 1} means that Back in state 3 leads to state 1 with no error. {0,
    // Back, 0} is accepted without moving, which differs from a refusal only in that no sdkError
    // is reported.
    struct Case {
        int32_t state;
        Event event;
        int32_t next;  // kInvalid: SDK_ERR_INVALID_LOGIN_ACTION, state unchanged
    } cases[] = {
        {0, StartLogin, 1},          {0, LoginEvent, kInvalid},      {0, Reprompt, kInvalid},
        {0, Back, 0},                {0, ConfirmMessage, kInvalid},  {1, StartLogin, kInvalid},
        {1, PrepareCreateAccount, 3}, {1, LoginPersona, kInvalid},   {1, Reprompt, 1},
        {1, LogoutPersona, kInvalid}, {2, LoginEvent, kInvalid},     {2, ParentsEmail, 2},
        {3, PrepareCreateAccount, 3}, {3, Back, 1},                  {3, CreatePersona, kInvalid},
        {4, LoginEvent, kInvalid},    {5, CreatePersona, kInvalid},  {5, Back, 1},
        {6, ExpressLogin, kInvalid},  {6, Reprompt, 6},              {6, LogoutPersona, kInvalid},
        {6, AcceptTos, kInvalid},     {7, StartLogin, kInvalid},     {7, Reprompt, kInvalid},
        {7, CreatePersona, kInvalid}, {7, Back, 7},
    };
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state) + " event " + std::to_string(c.event));
        // Forces the starting state directly, so a row does not depend on where the one before it
        // ended, and all rows share one connection.
        manager()->getStateMachine()->changeState(c.state, -1, -1);
        // Entering a state can report events of its own. These passes let them arrive, and the
        // clear after them leaves only what the tested event causes.
        for (int i = 0; i < 5; ++i)
            pass();
        mEvents.events.clear();
        switch (c.event) {
        case StartLogin: manager()->startLoginProcess(); break;
        case LoginEvent: manager()->login(kEmail, kPassword, nullptr, Vexor::Authentication::UNKNOWN); break;
        case ExpressLogin: manager()->loginPersona("Vandrel", kPassword); break;
        case LoginPersona: manager()->loginPersona("Vandrel"); break;
        case LogoutPersona: manager()->logoutPersona(); break;
        case AcceptTos: manager()->acceptTos(); break;
        case ConfirmMessage: manager()->confirmMessage(); break;
        case Reprompt: manager()->repromptDisplay(); break;
        case PrepareCreateAccount: manager()->prepareForCreateAccount(); break;
        case SetCreateAccountInfo: manager()->setCreateAccountInfo("usa", 1, 2, 1990); break;
        case ParentsEmail: manager()->provideParentalEmail("parent@example.test"); break;
        case CreatePersona: manager()->createPersona("Third"); break;
        case Back: manager()->backDisplay(); break;
        }
        const bool invalid = c.next == kInvalid;
        // Must stand before the pass() below, which delivers the queued listener calls. A call
        // made straight from inside the manager would show up here.
        EXPECT_TRUE(mEvents.events.empty()) << "listener calls come in a later idle";
        pass();
        // Checked both ways: a refused event must report the error, and an accepted one must not.
        EXPECT_EQ(mEvents.has(LoginEvents::withError("sdkError", Vexor::SDK_ERR_INVALID_LOGIN_ACTION)), invalid);
        EXPECT_EQ(loginState(), invalid ? c.state : c.next);
    }
}

// Receives the account callback and keeps one line per call. A flag adds its word only when true,
// so global alone gives "account 00000000 global".
struct AccountAnswer {
    void onAccount(Vexor::VexorError error, Vexor::JobId, bool global, bool thirdParty) {
        calls.push_back(LoginEvents::withError("account", error) + (global ? " global" : "") +
                        (thirdParty ? " thirdParty" : ""));
    }
    std::vector<std::string> calls;
};

TEST_F(LoginManagerTest, PromptAndPersonaAccountRequests) {
    connect();
    manager()->startLoginProcess();
    ASSERT_TRUE(waitFor("displayLogin"));
    manager()->forgotPassword(kEmail);
    ASSERT_TRUE(waitFor("forgotPassword 00000000")) << "success is reported through the error call too";
    EXPECT_EQ(mAuthentication.reminders, (std::vector<std::string>{kEmail}));

    manager()->login(kEmail, kPassword, nullptr, Vexor::Authentication::UNKNOWN);
    ASSERT_TRUE(waitFor("personas Vandrel,Second"));
    // Drops the full list heard at login, so that the waits below see only what disabling a
    // persona brings.
    mEvents.events.clear();
    manager()->disablePersona("Nobody");
    ASSERT_TRUE(waitFor(LoginEvents::withError("disablePersonaError", static_cast<Vexor::VexorError>(0x00120001))));
    manager()->disablePersona("Second");
    ASSERT_TRUE(waitFor("personas Vandrel")) << "the list without the disabled persona";
    EXPECT_EQ(mAuthentication.accounts[0].personas.size(), 1u);

    manager()->loginPersona("Vandrel");
    ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::AUTHENTICATED; }));
    manager()->updateSpammable(true, false);
    // The wait looks at the fake's account itself, so the new setting has reached the server
    // before it is read back.
    ASSERT_TRUE(pumpUntil([&] { return mAuthentication.accounts[0].globalOptin == 1; }));
    AccountAnswer answer;
    // The callback holds the address of answer, a local, which therefore has to stay in scope
    // until the pump below has delivered the call.
    manager()->getAccountInfo(LoginManager::GetAccountInfoCb(&answer, &AccountAnswer::onAccount));
    ASSERT_TRUE(pumpUntil([&] { return !answer.calls.empty(); }));
    EXPECT_EQ(answer.calls, (std::vector<std::string>{"account 00000000 global"}));
    // Both start out as the opposite of what is expected, so the checks fail unless getSpammable()
    // writes each of them.
    bool global = false;
    bool thirdParty = true;
    manager()->getSpammable(global, thirdParty);
    EXPECT_TRUE(global);
    EXPECT_FALSE(thirdParty);
}

TEST_F(LoginManagerTest, DeviceLoginWithOneAccountLogsInByItself) {
    // Ties the device to exactly one account before the login starts; this is what lets the
    // manager skip the prompt.
    mAuthentication.accounts[0].deviceId = 0xD0D0;
    connect();
    manager()->startDeviceLoginProcess(1, 0xD0D0);
    ASSERT_TRUE(waitFor("personas Vandrel,Second"));
    // Meaningful only after the wait above: the persona list has arrived, so a prompt on the way
    // there would already be on record.
    EXPECT_FALSE(mEvents.has("displayLogin")) << "one account on the device: no prompt";
    vexortest::HeatValue sent;
    ASSERT_TRUE(vexortest::DecodeHeat(lastRequest(1, 40)->payload, &sent));
    EXPECT_EQ(sent.textOf(0xB61A6C), kEmail);
    EXPECT_EQ(sent.numberOf(0x936A64), 0xD0D0u) << "the device id";
}

TEST_F(LoginManagerTest, GuestLoginWithoutAccountGoesToCountrySelection) {
    connect();
    manager()->startLoginProcess();
    ASSERT_TRUE(waitFor("displayLogin"));
    // No country and a zero birth date are given, so the guest login cannot finish here and the
    // machine moves on to ask for the country.
    manager()->loginAsGuest(nullptr, 0, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return loginState() == Vexor::LoginManager::LOGIN_STATE_COUNTRY_SELECTION; }));
    EXPECT_TRUE(manager()->getLoginData()->getIsGuest());
}

// The server names no terms: after a login the machine goes on to its hint
// without accepting anything.
TEST_F(LoginManagerTest, DisplayTosWithoutTermsGoesOnToItsFirstHint) {
    connect();
    // Enters the terms state directly, with the persona state as the first hint. State 6 below is
    // that hint, and the previous state 4 shows that the machine came through the terms state.
    manager()->getStateMachine()->changeState(Vexor::LoginManager::LOGIN_STATE_DISPLAY_TOS,
                                              Vexor::LoginManager::LOGIN_STATE_PERSONA, -1);
    ASSERT_TRUE(pumpUntil([&] { return loginState() == 6; }));
    EXPECT_EQ(manager()->getStateMachine()->getPreviousStateId(), 4);
    EXPECT_EQ(commandsSent(), (std::vector<std::pair<uint16_t, uint16_t>>{{1, 42}})) << "getTosInfo, no acceptTos";
}

TEST_F(LoginManagerTest, AccountRequestPasswordIsWipedByClear) {
    connect();
    Vexor::LoginManager::LoginData* data = manager()->getLoginData();
    // Two separate passwords are set, one in the nested account parameters and one in the login
    // data itself. clear() has to wipe both, and the same pointer is used to read them afterwards.
    data->getCreateAccountParameters().setPassword("account secret");
    data->setPassword("typed secret");
    data->clear();
    EXPECT_STREQ(data->getCreateAccountParameters().getPassword(), "");
    EXPECT_STREQ(data->getPassword(), "");
}

}  // namespace
