// The login state machine of one login manager: eight states, each an
// object that takes the game's operations as events. A state that does not
// take an event raises onSdkError(SDK_ERR_INVALID_LOGIN_ACTION) in a later
// idle and changes nothing. Every request a state sends is bound to that
// state, so leaving it drops the request (a later reply reaches no callback).
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/logindata.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/usermanager.h"

#include <cstdint>

struct ProtoHttpRefT;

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

// The login was answered "pending": a parent's e-mail address goes to the
// server, then the connection ends with AUTH_ERR_PENDING.
class LoginStateParentEmail : public LoginStateBase {
public:
    LoginStateParentEmail(LoginStateMachine& machine, LoginManager& manager)
        : LoginStateBase(machine, manager, LOGIN_STATE_PARENT_EMAIL) {}
    void onEntry() override { onRepromptDisplay(); }
    void onRepromptDisplay() override;
    void onBackDisplay() override;
    void onParentsEmail(const char* parentEmail) override;

private:
    void parentsEmailCb(VexorError error, JobId id);
};

// Country and birth date, then the server's age check; a passed check leads
// to the terms with AccountCreation as the first hint.
class LoginStateCountrySelection : public LoginStateBase {
public:
    LoginStateCountrySelection(LoginStateMachine& machine, LoginManager& manager)
        : LoginStateBase(machine, manager, LOGIN_STATE_COUNTRY_SELECTION) {}
    void onEntry() override { onRepromptDisplay(); }
    void onRepromptDisplay() override { mManager.delayedDisplayCountrySelect(); }
    void onBackDisplay() override { changeState(LOGIN_STATE_LOGIN_PROMPT, -1, -1); }
    void onPrepareForCreateAccount() override {}
    void onSetCreateAccountInfo(const char* isoCountryCode, int32_t day, int32_t month, int32_t year) override;

private:
    void ageCheckCb(const Authentication::CheckAgeReqResponse* response,
                    const Authentication::FieldValidateErrorList* fieldErrors, VexorError error, JobId id);
};

// Fetches the terms (then the privacy policy when one is named) over HTTP,
// shows the terms and waits for acceptTos. Host and URIs come from the
// server: the host must be a plain name or address and each URI must begin
// with '/', and a body past MAX_TEXT_BYTES is refused; either gives the
// same outcome as an unreachable server. A download never outlives the
// state: leaving or destroying it stops the client and unregisters the idler.
class LoginStateDisplayTos : public LoginStateBase, public Idler {
public:
    enum { BLOCK_SIZE = 50000, URL_SIZE = 300, MAX_TEXT_BYTES = 1024 * 1024, MAX_PUMPS_PER_IDLE = 64 };

    LoginStateDisplayTos(LoginStateMachine& machine, LoginManager& manager)
        : LoginStateBase(machine, manager, LOGIN_STATE_DISPLAY_TOS) {}
    ~LoginStateDisplayTos() override;
    void onEntry() override;
    void onExit() override;
    void onRepromptDisplay() override { mManager.delayedDisplayTos(); }
    void onBackDisplay() override;
    void onAcceptTos() override;
    void onRejectTos() override { onBackDisplay(); }
    void idle(uint32_t currentTime, uint32_t elapsedTime) override;

    // True while a download runs (for tests).
    bool isDownloading() const { return mHttp != nullptr; }

private:
    struct DownloadBuffer {
        char* block;
        int32_t used;
        DownloadBuffer* next;  // the one received before
    };
    void acceptTosCb(VexorError error, JobId id);
    void getTos(const char* uri);
    void getTosInfoCb(const Authentication::GetTosInfoResponse* response, VexorError error, JobId id);
    void tosUnavailable();
    // Stops the client, unregisters the idler and frees every block and the assembled text.
    void endDownload();
    // Receives while data comes; false when a buffer cannot be allocated.
    // A body of announced length within the cap is received straight into
    // the text (still at most BLOCK_SIZE bytes a read); one of unknown
    // length goes to linked blocks assembled at the end.
    bool receiveAll(int32_t& last);

    ProtoHttpRefT* mHttp = nullptr;
    char* mAssembled = nullptr;
    int32_t mAnnounced = -1;  // the body's announced length while received straight into mAssembled
    int32_t mReceived = 0;
    DownloadBuffer* mNewest = nullptr;
    bool mPrivacyPolicy = false;
};

// Creates the account from the game's fields and what the earlier steps
// stored, then goes on to the persona or logs the new account in. The
// password lives in the login data only until createAccount is answered.
class LoginStateAccountCreation : public LoginStateBase {
public:
    LoginStateAccountCreation(LoginStateMachine& machine, LoginManager& manager)
        : LoginStateBase(machine, manager, LOGIN_STATE_ACCOUNT_CREATION) {}
    void onEntry() override;
    // A createAccount left unanswered takes its password with it.
    void onExit() override;
    void onRepromptDisplay() override { mManager.delayedDisplayCreateAccount(); }
    void onBackDisplay() override { changeState(LOGIN_STATE_LOGIN_PROMPT, -1, -1); }
    void onCreateAccount(const Authentication::CreateAccountParameters& parameters) override;

private:
    void createAccountCb(const Authentication::CreateAccountResponse* response,
                         const Authentication::FieldValidateErrorList* fieldErrors, VexorError error, JobId id);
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
    LoginStateParentEmail mParentEmail;
    LoginStateCountrySelection mCountrySelection;
    LoginStateDisplayTos mDisplayTos;
    LoginStateAccountCreation mAccountCreation;
    LoginStatePersona mPersona;
    LoginStateAuthenticated mAuthenticated;
    LoginStateBase* mStates[LOGIN_STATE_COUNT];
    LoginStateBase* mCurrent = nullptr;
    int32_t mPreviousStateId = -1;
};

}  // namespace LoginManager
}  // namespace Vexor
