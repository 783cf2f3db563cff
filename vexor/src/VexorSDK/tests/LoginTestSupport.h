// A login-manager listener that records every call as text, in order, and
// the interactive sign-in (prompt, login, persona) driven through it.
#pragma once

#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/loginstatemachine.h"
#include "VexorSDK/vexorconnection.h"
#include "authentication.h"
#include "online/FakeAuthentication.h"
#include "online/FakeOnlineServer.h"
#include "online/HeatWire.h"

#include "HubTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace VexorTest {

class LoginEvents : public Vexor::LoginManager::LoginManagerListener {
public:
    void onDisplayCountrySelect() override { add("countrySelect"); }
    void onDisplayTos(const char* text) override {
        add("tos");
        tosText = text ? text : "(null)";
    }
    void onDisplayCreateAccount(const Vexor::LoginManager::AccountCreationParameters* params) override {
        add("createAccount");
        createParameters = params;
    }
    void onPrepareForCreateAccountError(Vexor::VexorError error) override { add("prepareError", error); }
    void onCreateAccountError(Vexor::VexorError error,
                              const Vexor::LoginManager::FieldValidationErrorList* fieldErrors) override {
        add("createAccountError", error);
        fieldErrorList.clear();
        for (uint32_t i = 0; fieldErrors != nullptr && i < fieldErrors->getList().size(); ++i)
            fieldErrorList.emplace_back(fieldErrors->getList()[i]->getField(), fieldErrors->getList()[i]->getError());
    }
    void onAssociateAccountError(Vexor::VexorError error) override { add("associateError", error); }
    void onDisplayLogin() override { add("displayLogin"); }
    void onDisplayParentEmail() override { add("parentEmail"); }
    void onLoginFailure(Vexor::VexorError error) override { add("loginFailure", error); }
    void onUpdateSpammableError(Vexor::VexorError error) override { add("spammableError", error); }
    void onUpdateEmailPasswordError(Vexor::VexorError error) override { add("emailPasswordError", error); }
    void onForgotPasswordError(Vexor::VexorError error) override { add("forgotPassword", error); }
    void onDisplayPersonas(const Vexor::LoginManager::PersonaList* personas) override {
        std::string names;
        for (uint32_t i = 0; personas && i < personas->size(); ++i)
            names += std::string(i ? "," : "") + (*personas)[i]->getDisplayName();
        add("personas " + names);
    }
    void onCreatePersonaError(Vexor::VexorError error) override { add("createPersonaError", error); }
    void onLoginPersonaError(Vexor::VexorError error) override { add("loginPersonaError", error); }
    void onDisablePersonaError(Vexor::VexorError error) override { add("disablePersonaError", error); }
    void onProfileSelected() override { add("profileSelected"); }
    void onProfileLoaded(Vexor::VexorError error) override { add("profileLoaded", error); }
    void onProfileUnloaded(Vexor::VexorError error) override { add("profileUnloaded", error); }
    void onSdkError(Vexor::VexorError error) override { add("sdkError", error); }

    bool has(const std::string& event) const {
        for (const std::string& each : events)
            if (each == event)
                return true;
        return false;
    }
    static std::string withError(const char* name, Vexor::VexorError error) {
        char text[16];
        std::snprintf(text, sizeof(text), "%08x", static_cast<unsigned>(error));
        return std::string(name) + " " + text;
    }
    std::vector<std::string> events;
    // The last terms text shown ("(null)" for none), the record the last
    // onDisplayCreateAccount handed out, the last field errors as (field, error).
    std::string tosText;
    const Vexor::LoginManager::AccountCreationParameters* createParameters = nullptr;
    std::vector<std::pair<int32_t, int32_t>> fieldErrorList;

private:
    void add(const std::string& event) { events.push_back(event); }
    void add(const char* name, Vexor::VexorError error) { events.push_back(withError(name, error)); }
};

// No secret of the run appears in any captured log line.
inline void ExpectNoSecretInLog(const std::vector<std::string>& log, const std::vector<std::string>& secrets) {
    for (const std::string& line : log)
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << "a secret reached the log: " << line;
}

// The test account: two personas, Vandrel (chosen first) and Second.
inline vexortest::FakeAccount PlayerAccount(const char* email, const char* password) {
    vexortest::FakeAccount account;
    account.email = email;
    account.password = password;
    account.userId = 0x100000001ll;
    account.vexorId = 4242;
    account.personas = {{"Vandrel", 0x200000002ll, 1300000000}, {"Second", 0x200000003ll, 0}};
    return account;
}


using VexorStateProvider = Vexor::VexorStateProvider;
using LoginManager = Vexor::LoginManager::LoginManager;

inline const char* const kEmail = "player@example.test";
inline const char* const kPassword = "correct horse battery";

class StateCount : public Vexor::VexorStateEventHandler {
public:
    using State = VexorStateProvider::VexorState;
    void onVexorStateChange(VexorStateProvider*, uint32_t, State, State newState, Vexor::VexorError) override {
        states.push_back(newState);
    }
    int count(State state) const {
        int n = 0;
        for (State each : states)
            n += each == state ? 1 : 0;
        return n;
    }
    std::vector<State> states;
};

// A hub connected to the fake server (authentication and util served over
// the player account), with the login manager's listener and state calls recorded.
class LoginFixture : public ::testing::Test, public HubFixtureBase {
protected:
    void SetUp() override {
        mAuthentication.accounts.push_back(PlayerAccount(kEmail, kPassword));
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mPumped = {&mRedirector, &mServer};
    }
    void TearDown() override {
        if (mHub) {
            manager()->removeListener(&mEvents);
            manager()->removeStateEventHandler(&mStates);
        }
        stop();
        Vexor::VexorConnection::setRecordDumps(false);
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    void connect(const std::function<void(Vexor::VexorHub::InitParameters&)>& adjust = nullptr) {
        Vexor::VexorHub::InitParameters params = Params();
        if (adjust)
            adjust(params);
        params.Secure = false;
        params.EnableQos = false;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = mRedirector.port();
        ASSERT_EQ(start(params), Vexor::ERR_OK);
        manager()->addListener(&mEvents);
        manager()->addStateEventHandler(&mStates);
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        mHub->getConnectionManager()->connect(Vexor::ConnectionManager::ConnectionManager::ConnectCb(), false);
        ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::CONNECTED; }));
        mServer.clearRequests();
    }
    LoginManager* manager() const { return mHub->getLoginManager(0); }
    VexorStateProvider::VexorState userState() const { return mHub->getUserState(0); }
    int32_t loginState() const { return manager()->getStateMachine()->getStateId(); }
    bool waitFor(const std::string& event) {
        return pumpUntil([&] { return mEvents.has(event); });
    }
    // Init to the persona list.
    void toPersonas(const char* password = kPassword) {
        manager()->startLoginProcess();
        ASSERT_TRUE(waitFor("displayLogin"));
        EXPECT_EQ(loginState(), 1) << "LoginPrompt";
        manager()->login(kEmail, password, nullptr, Vexor::Authentication::UNKNOWN);
        EXPECT_EQ(userState(), VexorStateProvider::AUTHENTICATE_TRANSITION);
        ASSERT_TRUE(waitFor("personas Vandrel,Second"));
        EXPECT_EQ(loginState(), 6) << "Persona";
    }
    void signIn() {
        toPersonas();
        manager()->loginPersona("Vandrel");
        ASSERT_TRUE(pumpUntil([&] { return userState() == VexorStateProvider::AUTHENTICATED; }));
    }
    std::vector<std::pair<uint16_t, uint16_t>> commandsSent() const {
        std::vector<std::pair<uint16_t, uint16_t>> sent;
        for (const vexortest::WireFrame& request : mServer.requests())
            sent.emplace_back(request.component, request.command);
        return sent;
    }
    const vexortest::WireFrame* lastRequest(uint16_t component, uint16_t command) const {
        const vexortest::WireFrame* found = nullptr;
        for (const vexortest::WireFrame& request : mServer.requests())
            if (request.component == component && request.command == command)
                found = &request;
        return found;
    }
    void expectNoSecretInTheLog(const std::vector<std::string>& more = {}) {
        std::vector<std::string> secrets = mAuthentication.issuedSecrets();
        secrets.push_back(kPassword);
        secrets.insert(secrets.end(), more.begin(), more.end());
        ExpectNoSecretInLog(mLog, secrets);
    }

    vexortest::FakeOnlineServer mRedirector;
    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
    LoginEvents mEvents;
    StateCount mStates;
};

}  // namespace VexorTest
