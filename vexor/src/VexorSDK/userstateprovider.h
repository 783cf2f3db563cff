// The connection and login state of one local user: set by the hub from the
// connection manager's and the login manager's changes, and moved through
// its transitions by the login manager's listener calls.
#pragma once

#include "VexorSDK/loginmanager.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace Vexor {

namespace ConnectionManager {
class ConnectionManager;
}

class UserStateProvider : public VexorStateProvider, public LoginManager::LoginManagerListener {
public:
    UserStateProvider() = default;
    ~UserStateProvider() override = default;

    // Stores the managers given, listens to the login manager, becomes INITIALIZED.
    void initialize(uint32_t userIndex, ConnectionManager::ConnectionManager* connectionManager,
                    LoginManager::LoginManager* loginManager);
    // Stops listening and goes back to UNINITIALIZED.
    void shutdown();
    // One step on when the error is ERR_OK, one step back with the error otherwise.
    void handleTransitionStateEvent(VexorError error);
    void loginCb(VexorError error);
    void logoutCb(VexorError error);
    uint32_t getUserIndex() const { return mUserIndex; }

    void onProfileLoaded(VexorError error) override;
    void onProfileUnloaded(VexorError error) override;
    void onDisplayCountrySelect() override {}
    void onDisplayTos(const char*) override {}
    void onDisplayCreateAccount(const LoginManager::AccountCreationParameters*) override {}
    void onPrepareForCreateAccountError(VexorError) override {}
    void onCreateAccountError(VexorError, const LoginManager::FieldValidationErrorList*) override {}
    void onAssociateAccountError(VexorError) override {}
    void onDisplayLogin() override {}
    void onDisplayParentEmail() override {}
    void onLoginFailure(VexorError) override {}
    void onUpdateSpammableError(VexorError) override {}
    void onUpdateEmailPasswordError(VexorError) override {}
    void onForgotPasswordError(VexorError) override {}
    void onDisplayPersonas(const LoginManager::PersonaList*) override {}
    void onCreatePersonaError(VexorError) override {}
    void onLoginPersonaError(VexorError) override {}
    void onDisablePersonaError(VexorError) override {}
    void onProfileSelected() override {}
    void onSdkError(VexorError) override {}

private:
    uint32_t mUserIndex = 0;
    LoginManager::LoginManager* mLoginManager = nullptr;
    ConnectionManager::ConnectionManager* mConnectionManager = nullptr;
};

}  // namespace Vexor
