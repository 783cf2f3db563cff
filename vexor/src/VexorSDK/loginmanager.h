// The login manager's listener interface and the least of the login manager
// that the hub and the user states need: one per local user, a state
// provider whose changes carry its user index. The sign-in itself is a
// login-shaped request (authentication component, command 40) whose outcome
// the user's state takes through loginCb.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace Vexor {

class Tdf;
class VexorHub;

namespace LoginManager {

// Records of the account and persona screens; their definitions belong to the login flow.
class AccountCreationParameters;
class FieldValidationErrorList;
class PersonaList;

class LoginManagerListener {
public:
    virtual void onDisplayCountrySelect() = 0;
    virtual void onDisplayTos(const char* text) = 0;
    virtual void onDisplayCreateAccount(const AccountCreationParameters* params) = 0;
    virtual void onPrepareForCreateAccountError(VexorError error) = 0;
    virtual void onCreateAccountError(VexorError error, const FieldValidationErrorList* fieldErrors) = 0;
    virtual void onAssociateAccountError(VexorError error) = 0;
    virtual void onDisplayLogin() = 0;
    virtual void onDisplayParentEmail() = 0;
    virtual void onLoginFailure(VexorError error) = 0;
    virtual void onUpdateSpammableError(VexorError error) = 0;
    virtual void onUpdateEmailPasswordError(VexorError error) = 0;
    virtual void onForgotPasswordError(VexorError error) = 0;
    virtual void onDisplayPersonas(const PersonaList* personas) = 0;
    virtual void onCreatePersonaError(VexorError error) = 0;
    virtual void onLoginPersonaError(VexorError error) = 0;
    virtual void onDisablePersonaError(VexorError error) = 0;
    virtual void onProfileSelected() = 0;
    virtual void onProfileLoaded(VexorError error) = 0;
    virtual void onProfileUnloaded(VexorError error) = 0;
    virtual void onSdkError(VexorError error) = 0;
    virtual ~LoginManagerListener() = default;
};

class LoginManager : public VexorStateProvider {
public:
    enum : uint16_t { AUTHENTICATION_COMPONENT = 1, LOGIN_COMMAND = 40 };

    // Allocated from the framework group; the hub deletes it with that group's allocator.
    static LoginManager* create(VexorHub* hub, uint32_t userIndex);
    LoginManager(VexorHub* hub, uint32_t userIndex) : mHub(hub), mUserIndex(userIndex) {}
    ~LoginManager() override;

    virtual void addListener(LoginManagerListener* listener) { mListeners.addDispatchee(listener); }
    virtual void removeListener(LoginManagerListener* listener) { mListeners.removeDispatchee(listener); }
    uint32_t getUserIndex() const { return mUserIndex; }

    // Sends the login-shaped request over the user's server connection: the
    // user's state goes to AUTHENTICATE_TRANSITION now and, through loginCb,
    // to AUTHENTICATED or back to CONNECTED with the error when the answer
    // comes. False, and nothing sent, unless the user is CONNECTED.
    bool login(const Tdf& request);

private:
    void onLoginReply(VexorError error, JobId id);

    VexorHub* mHub;
    uint32_t mUserIndex;
    Dispatcher<LoginManagerListener> mListeners;
};

}  // namespace LoginManager
}  // namespace Vexor
