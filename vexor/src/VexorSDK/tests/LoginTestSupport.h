// A login-manager listener that records every call as text, in order, and
// the interactive sign-in (prompt, login, persona) driven through it.
#pragma once

#include "VexorSDK/loginmanager.h"
#include "authentication.h"
#include "online/FakeAuthentication.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace VexorTest {

class LoginEvents : public Vexor::LoginManager::LoginManagerListener {
public:
    void onDisplayCountrySelect() override { add("countrySelect"); }
    void onDisplayTos(const char*) override { add("tos"); }
    void onDisplayCreateAccount(const Vexor::LoginManager::AccountCreationParameters*) override { add("createAccount"); }
    void onPrepareForCreateAccountError(Vexor::VexorError error) override { add("prepareError", error); }
    void onCreateAccountError(Vexor::VexorError error, const Vexor::LoginManager::FieldValidationErrorList*) override {
        add("createAccountError", error);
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

}  // namespace VexorTest
