// The login state machine of one login manager: eight states, each an
// object that takes the game's operations as events. A state that does not
// take an event raises onSdkError(SDK_ERR_INVALID_LOGIN_ACTION) in a later
// idle and changes nothing. Every request a state sends is bound to that
// state, so leaving it drops the request (a later reply reaches no callback).
//
// States 2 (ParentEmail), 3 (CountrySelection) and 5 (AccountCreation) take
// no event but logout and cancelLogin yet; DisplayTos (4) goes on to its
// first hint as soon as it is entered, as when the terms are not fetched.
#pragma once

#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/logindata.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/usermanager.h"

#include <cstdint>

namespace Vexor {

namespace Util {
class PostAuthResponse;
}

namespace LoginManager {

class LoginStateMachine;

enum LoginStateId {
    LOGIN_STATE_INIT = 0,
    LOGIN_STATE_LOGIN_PROMPT = 1,
    LOGIN_STATE_PARENT_EMAIL = 2,
    LOGIN_STATE_COUNTRY_SELECTION = 3,
    LOGIN_STATE_DISPLAY_TOS = 4,
    LOGIN_STATE_ACCOUNT_CREATION = 5,
    LOGIN_STATE_PERSONA = 6,
    LOGIN_STATE_AUTHENTICATED = 7,
    LOGIN_STATE_COUNT = 8,
};

class LoginStateBase : public UserManager::ExtendedUserDataInfoChangeListener {
public:
    LoginStateBase(LoginStateMachine& machine, LoginManager& manager, int32_t id);
    ~LoginStateBase() override;
    LoginStateBase(const LoginStateBase&) = delete;
    LoginStateBase& operator=(const LoginStateBase&) = delete;

    int32_t getId() const { return mId; }
    int32_t getFirstHint() const { return mFirstHint; }
    void setStateHints(int32_t first, int32_t second) {
        mFirstHint = first;
        mSecondHint = second;
    }
    virtual void onEntry() {}
    // Drops the state's queued jobs and requests.
    virtual void onExit();

    virtual void onStartLoginProcess() { invalidAction(); }
    virtual void onStartDeviceLoginProcess(int8_t, uint64_t) { invalidAction(); }
    virtual void onStartSilentLoginProcess(const PersistedLoginInfo*) { invalidAction(); }
    virtual void onLogin(const char*, const char*, const char*, Authentication::TOKENTYPE) { invalidAction(); }
    virtual void onLoginPersona(const char*, const char*) { invalidAction(); }
    virtual void onLoginDevice(const char*) { invalidAction(); }
    virtual void onLoginAsGuest(const char*, int32_t, int32_t, int32_t) { invalidAction(); }
    void onLogout();
    void onCancelLogin() { onLogout(); }
    virtual void onForgotPassword(const char*) { invalidAction(); }
    virtual void onConfirmMessage() { invalidAction(); }
    virtual void onRepromptDisplay() { invalidAction(); }
    virtual void onBackDisplay() {}
    virtual void onPrepareForCreateAccount() { invalidAction(); }
    virtual void onUpdateSpammable(bool, bool) { invalidAction(); }
    virtual void onUpdateEmailPassword(const char*, const char*) { invalidAction(); }
    virtual void onSetCreateAccountInfo(const char*, int32_t, int32_t, int32_t) { invalidAction(); }
    virtual void onGetAccountInfo(const LoginManager::GetAccountInfoCb&) { invalidAction(); }
    virtual void onAcceptTos() { invalidAction(); }
    virtual void onRejectTos() { invalidAction(); }
    virtual void onCreateAccount(const Authentication::CreateAccountParameters&) { invalidAction(); }
    virtual void onAssociateAccount(const char*, const char*) { invalidAction(); }
    virtual void onParentsEmail(const char*) { invalidAction(); }
    virtual void onCreatePersona(const char*) { invalidAction(); }
    virtual void onLoginPersona(const char*) { invalidAction(); }
    virtual void onLogoutPersona() { invalidAction(); }
    virtual void onDisablePersona(const char*) { invalidAction(); }
    virtual void onProfileChanged() { invalidAction(); }

    void clearLoginInfo();
    void onExtendedUserDataInfoChanged(uint32_t userId) override;

protected:
    LoginData* getLoginData() { return mManager.getLoginData(); }
    VexorHub* getVexorHub() const { return mManager.getHub(); }
    Authentication::AuthenticationComponent* authentication() const { return mManager.getAuthentication(); }
    void changeState(int32_t id, int32_t firstHint, int32_t secondHint);
    void invalidAction() { mManager.delayedSdkError(SDK_ERR_INVALID_LOGIN_ACTION); }
    bool isAuthenticating() const { return mManager.getState() == VexorStateProvider::AUTHENTICATE_TRANSITION; }
    // False for an answer that comes while no login request is out; an
    // answer without its record becomes ERR_SYSTEM.
    bool acceptAnswer(const void* record, VexorError& error) const;
    void triggerPostAuth();
    void onPostAuth(const Util::PostAuthResponse* response, VexorError error, JobId id);
    void doLoginAsGuest();
    void deviceLoginGuestCb(const Authentication::ConsoleLoginResponse* response,
                            const Authentication::ConsoleCreateAccountRequest* request, VexorError error, JobId id);
    void doFullLogin(const char* email, const char* password, const char* personaName);
    void fullLoginCb(const Authentication::FullLoginResponse* response, VexorError error, JobId id);
    void logoutCb(VexorError error, JobId id);
    // The join: Authenticated once the login answer, the post-authentication
    // answer and the user's extended data are all in.
    void completeLogin();
    void joinOrWait();
    // updateAccount with the two e-mail opt-ins; both states that take it share it.
    void sendUpdateSpammable(bool globalOptin, bool thirdPartyOptin);
    void updateSpammableCb(VexorError error, JobId id, bool globalOptin, bool thirdPartyOptin);

    LoginStateMachine& mMachine;
    LoginManager& mManager;

private:
    int32_t mId;
    int32_t mFirstHint = -1;
    int32_t mSecondHint = -1;
};

class LoginStateInit : public LoginStateBase {
public:
    LoginStateInit(LoginStateMachine& machine, LoginManager& manager)
        : LoginStateBase(machine, manager, LOGIN_STATE_INIT) {}
    void onStartLoginProcess() override;
    void onStartDeviceLoginProcess(int8_t autoLogin, uint64_t deviceId) override;
    void onStartSilentLoginProcess(const PersistedLoginInfo* info) override;

private:
    void listDeviceAccountsCb(const Authentication::ListDeviceAccountsResponse* response, VexorError error, JobId id);
    void silentLoginCb(const Authentication::FullLoginResponse* response, VexorError error, JobId id);
};

class LoginStateLoginPrompt : public LoginStateBase {
public:
    LoginStateLoginPrompt(LoginStateMachine& machine, LoginManager& manager)
        : LoginStateBase(machine, manager, LOGIN_STATE_LOGIN_PROMPT) {}
    void onEntry() override;
    void onLogin(const char* email, const char* password, const char* token,
                 Authentication::TOKENTYPE tokenType) override;
    void onLoginPersona(const char* personaName, const char* password) override;
    using LoginStateBase::onLoginPersona;
    void onLoginDevice(const char* email) override;
    void onLoginAsGuest(const char*, int32_t, int32_t, int32_t) override { doLoginAsGuest(); }
    void onForgotPassword(const char* email) override;
    void onRepromptDisplay() override { mManager.delayedDisplayLogin(); }
    void onPrepareForCreateAccount() override;

private:
    void forgotPasswordCb(VexorError error, JobId id);
    void loginCb(const Authentication::LoginResponse* response, const Authentication::CreateAccountResponse* record,
                 VexorError error, JobId id);
};

// ParentEmail, CountrySelection and AccountCreation: no event of their own yet.
class LoginStatePlaceholder : public LoginStateBase {
public:
    LoginStatePlaceholder(LoginStateMachine& machine, LoginManager& manager, int32_t id)
        : LoginStateBase(machine, manager, id) {}
};

class LoginStateDisplayTos : public LoginStateBase {
public:
    LoginStateDisplayTos(LoginStateMachine& machine, LoginManager& manager)
        : LoginStateBase(machine, manager, LOGIN_STATE_DISPLAY_TOS) {}
    void onEntry() override;
};

class LoginStatePersona : public LoginStateBase {
public:
    LoginStatePersona(LoginStateMachine& machine, LoginManager& manager)
        : LoginStateBase(machine, manager, LOGIN_STATE_PERSONA) {}
    void onEntry() override { onRepromptDisplay(); }
    void onRepromptDisplay() override;
    void onBackDisplay() override { onCancelLogin(); }
    void onLoginAsGuest(const char*, int32_t, int32_t, int32_t) override { doLoginAsGuest(); }
    void onUpdateSpammable(bool globalOptin, bool thirdPartyOptin) override;
    void onCreatePersona(const char* personaName) override;
    void onLoginPersona(const char* personaName) override;
    using LoginStateBase::onLoginPersona;
    void onDisablePersona(const char* personaName) override;

private:
    void createPersonaCb(const Authentication::PersonaDetails* persona,
                         const Authentication::FieldValidateErrorList* fieldErrors, VexorError error, JobId id);
    void loginPersonaCb(const Authentication::SessionInfo* session, VexorError error, JobId id);
    void disablePersonaCb(VexorError error, JobId id, int64_t personaId);
};

class LoginStateAuthenticated : public LoginStateBase {
public:
    LoginStateAuthenticated(LoginStateMachine& machine, LoginManager& manager)
        : LoginStateBase(machine, manager, LOGIN_STATE_AUTHENTICATED) {}
    void onEntry() override;
    void onForgotPassword(const char* email) override;
    void onUpdateSpammable(bool globalOptin, bool thirdPartyOptin) override;
    void onUpdateEmailPassword(const char* email, const char* password) override;
    void onGetAccountInfo(const LoginManager::GetAccountInfoCb& callback) override;
    void onParentsEmail(const char* parentEmail) override;
    void onLogoutPersona() override;

private:
    void forgotPasswordCb(VexorError error, JobId id);
    void logoutPersonaCb(VexorError error, JobId id);
    void listPersonasCb(const Authentication::ListPersonasResponse* response, VexorError error, JobId id);
    void updateEmailPasswordCb(VexorError error, JobId id, const char* email, const char* password);
    void getAccountInfoCb(const Authentication::AccountInfo* info, VexorError error, JobId id, uint32_t directoryId);
    void parentsEmailCb(VexorError error, JobId id);
};

class LoginStateMachine {
public:
    // Allocated from the framework group; enters Init at once.
    static LoginStateMachine* create(LoginManager& manager);
    explicit LoginStateMachine(LoginManager& manager);
    ~LoginStateMachine();
    LoginStateMachine(const LoginStateMachine&) = delete;
    LoginStateMachine& operator=(const LoginStateMachine&) = delete;

    // Exits the current state, enters `id` (0 to 7) with the hints. The
    // current state's own id exits and re-enters it.
    void changeState(int32_t id, int32_t firstHint, int32_t secondHint);
    LoginStateBase* getState() const { return mCurrent; }
    int32_t getStateId() const { return mCurrent ? mCurrent->getId() : -1; }
    int32_t getPreviousStateId() const { return mPreviousStateId; }
    LoginStateBase* getStateById(int32_t id) const {
        return id >= 0 && id < LOGIN_STATE_COUNT ? mStates[id] : nullptr;
    }

private:
    LoginStateInit mInit;
    LoginStateLoginPrompt mLoginPrompt;
    LoginStatePlaceholder mParentEmail;
    LoginStatePlaceholder mCountrySelection;
    LoginStateDisplayTos mDisplayTos;
    LoginStatePlaceholder mAccountCreation;
    LoginStatePersona mPersona;
    LoginStateAuthenticated mAuthenticated;
    LoginStateBase* mStates[LOGIN_STATE_COUNT];
    LoginStateBase* mCurrent = nullptr;
    int32_t mPreviousStateId = -1;
};

}  // namespace LoginManager
}  // namespace Vexor
