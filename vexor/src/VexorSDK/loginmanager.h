// The login manager's listener interface and the least of the login manager
// that the hub and the user states need: one per local user, a state
// provider whose changes carry its user index. A sign-in sends
// authentication `login` (e-mail and password, no token), then
// `loginPersona` with the first persona's name when the account has one,
// then util `postAuth`; the user's state takes the outcome through loginCb.
// The reply's login token is kept in memory only, for `silentLogin`.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace Vexor {

class Tdf;
class VexorHub;

namespace Authentication {
class AuthenticationComponent;
class CreateAccountResponse;
class FullLoginResponse;
class LoginResponse;
class SessionInfo;
}  // namespace Authentication
namespace Util {
class PostAuthResponse;
}  // namespace Util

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
    // Allocated from the framework group; the hub deletes it with that group's allocator.
    static LoginManager* create(VexorHub* hub, uint32_t userIndex);
    // Takes the user's authentication proxy, which the hub created before.
    LoginManager(VexorHub* hub, uint32_t userIndex);
    ~LoginManager() override;

    virtual void addListener(LoginManagerListener* listener) { mListeners.addDispatchee(listener); }
    virtual void removeListener(LoginManagerListener* listener) { mListeners.removeDispatchee(listener); }
    uint32_t getUserIndex() const { return mUserIndex; }

    // Logs in with e-mail and password: the user's state goes to
    // AUTHENTICATE_TRANSITION now and, through loginCb, to AUTHENTICATED or
    // back to CONNECTED with the error once the steps are done. False, and
    // nothing sent, unless the user is CONNECTED. The texts are copied
    // into the request at once.
    bool login(const char* email, const char* password);
    // Logs in again with the kept token (kind PCLOGINTOKEN) and persona id;
    // false, and nothing sent, unless CONNECTED with a kept token.
    bool silentLogin();
    // Sends `logout`; the state returns to CONNECTED when it is answered.
    // False unless the user is AUTHENTICATED.
    bool logout();

    // The persisted login information: the last login reply's token, its
    // kind (2, PCLOGINTOKEN, once a login succeeded) and the persona id (0
    // before a persona was chosen). The token is a secret: never log it.
    const char* getLoginToken() const { return mToken; }
    int32_t getLoginTokenType() const { return mTokenType; }
    int64_t getLoginPersonaId() const { return mPersonaId; }
    int64_t getUserId() const { return mUserId; }
    uint32_t getVexorId() const { return mVexorId; }

private:
    void onLogin(const Authentication::LoginResponse* reply, const Authentication::CreateAccountResponse* errorRecord,
                 VexorError error, JobId id);
    void onLoginPersona(const Authentication::SessionInfo* session, VexorError error, JobId id);
    void onSilentLogin(const Authentication::FullLoginResponse* reply, VexorError error, JobId id);
    void onPostAuth(const Util::PostAuthResponse* reply, VexorError error, JobId id);
    void onLogout(VexorError error, JobId id);
    void keepSession(const Authentication::SessionInfo& session);
    void sendPostAuth();
    // Hands the outcome to the user's state and follows it quietly.
    void finish(VexorError error);
    void finishLogout(VexorError error);
    bool isConnected() const;

    VexorHub* mHub;
    uint32_t mUserIndex;
    Authentication::AuthenticationComponent* mAuthentication = nullptr;
    Dispatcher<LoginManagerListener> mListeners;
    char mToken[1025] = {};
    int32_t mTokenType = 0;
    int64_t mPersonaId = 0;
    int64_t mUserId = 0;
    uint32_t mVexorId = 0;
};

}  // namespace LoginManager
}  // namespace Vexor
