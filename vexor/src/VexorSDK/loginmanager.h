// The login manager of one local user: every login operation of the game
// is handed, as an event, to the current state of the login state machine
// (loginstatemachine.h); the manager keeps what outlives a state: the login
// data, the granted session, the token for a later silent login, the
// post-authentication records and the three flags that join a completed
// login (login answer, post-authentication answer, the user's extended
// data). Results reach the game through listener calls, through the
// manager's state (AUTHENTICATE_TRANSITION while a login request is out,
// AUTHENTICATED once logged in, CONNECTED after a logout), which the hub
// makes the user's state, and through the getters.
//
// Secrets (password, token, session key) are never logged.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/logindata.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace Vexor {

class VexorHub;

namespace Authentication {
class AuthenticationComponent;
class CreateAccountParameters;
class FieldValidateErrorList;
class SessionInfo;
}  // namespace Authentication
namespace Util {
class GetTelemetryServerResponse;
class GetTickerServerResponse;
}  // namespace Util

namespace LoginManager {

typedef Authentication::CreateAccountParameters AccountCreationParameters;
typedef Authentication::FieldValidateErrorList FieldValidationErrorList;
class LoginStateMachine;
typedef TdfStructVector<Authentication::PersonaDetails> PersonaList;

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
    // The list is valid only during the call.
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

class LoginManager : public VexorStateProvider, public VexorStateEventHandler {
public:
    typedef Functor4<VexorError, JobId, bool, bool> GetAccountInfoCb;

    // Allocated from the framework group; the hub deletes it with that group's allocator.
    static LoginManager* create(VexorHub* hub, uint32_t userIndex);
    LoginManager(VexorHub* hub, uint32_t userIndex, MemoryGroupId memGroupId);
    ~LoginManager() override;
    LoginManager(const LoginManager&) = delete;
    LoginManager& operator=(const LoginManager&) = delete;

    // A listener is called at most once per raise, never after its removal.
    virtual void addListener(LoginManagerListener* listener);
    virtual void removeListener(LoginManagerListener* listener);

    // Events of the current login state; an event the state does not take
    // raises onSdkError(SDK_ERR_INVALID_LOGIN_ACTION) in a later idle.
    virtual void startLoginProcess();
    virtual void startDeviceLoginProcess(int8_t autoLogin, uint64_t deviceId);
    virtual void startSilentLoginProcess(const PersistedLoginInfo* info);
    // The texts are copied at once. A null token clears the stored one.
    virtual void login(const char* email, const char* password, const char* token,
                       Authentication::TOKENTYPE tokenType);
    virtual void loginPersona(const char* personaName, const char* password);
    virtual void loginDevice(const char* email);
    virtual void loginAsGuest(const char* name, int32_t a, int32_t b, int32_t c);
    virtual void logout();
    virtual void cancelLogin();
    virtual void forgotPassword(const char* email);
    virtual void confirmMessage();
    virtual void repromptDisplay();
    virtual void backDisplay();
    virtual void prepareForCreateAccount();
    virtual void setCreateAccountInfo(const char* isoCountryCode, int32_t day, int32_t month, int32_t year);
    virtual void getAccountInfo(const GetAccountInfoCb& callback);
    virtual void acceptTos();
    virtual void rejectTos();
    virtual void createAccount(const Authentication::CreateAccountParameters& params);
    virtual void associateAccount(const char* email, const char* password);
    virtual void provideParentalEmail(const char* parentEmail);
    virtual void createPersona(const char* personaName);
    virtual void loginPersona(const char* personaName);
    virtual void logoutPersona();
    virtual void disablePersona(const char* personaName);
    virtual void updateSpammable(bool globalOptin, bool thirdPartyOptin);
    virtual void updateEmailPassword(const char* email, const char* password);
    virtual void profileChanged();

    // The token for a later silent login; null while none was issued.
    virtual const PersistedLoginInfo* getPersistedLoginInfo() const;
    virtual uint32_t xb360GetActiveUserIndex() const { return mActiveUserIndex; }
    // SDK_ERR_INVALID_STATE once a login is under way or done.
    virtual VexorError xb360SetActiveUserIndex(uint32_t index);
    virtual void xb360SetMultiplayerPrivilegeCheck(uint8_t value);
    virtual void ps3SetMinimumAgeForContent(uint8_t value);
    virtual uint8_t ps3GetMinimumAgeForContent() const { return mMinimumAgeForContent; }

    virtual uint32_t getVexorId() const;
    virtual int64_t getUserId() const;
    virtual int64_t getPersonaId() const;
    virtual const char* getPersonaName() const;
    virtual const char* getEmail() const;
    // A secret: never log it.
    virtual const char* getSessionKey() const;
    virtual bool isFirstLogin() const;
    virtual uint32_t getLastLoginTime() const;
    virtual int64_t getTitleLastLoginTime() const;
    virtual VexorError getLastLoginError();
    virtual bool isUnderage();
    // The privacy policy downloaded with the terms; null when none was.
    virtual const char* getPrivacyPolicy() const { return mLoginData ? mLoginData->getPrivacyPolicy() : nullptr; }
    virtual bool getIsSpammable();
    virtual bool getCanAgeUp();
    virtual void getSpammable(bool& global, bool& thirdParty);
    virtual const Util::GetTelemetryServerResponse* getTelemetryServer() const { return mTelemetryServer; }
    virtual const Util::GetTickerServerResponse* getTickerServer() const { return mTickerServer; }

    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState, VexorState newState,
                            VexorError error) override;

    // For the login states.
    uint32_t getUserIndex() const { return mUserIndex; }
    VexorHub* getHub() const { return mHub; }
    Authentication::AuthenticationComponent* getAuthentication() const { return mAuthentication; }
    void setVexorState(VexorState state, VexorError error) { setState(state, mUserIndex, error); }
    // Creates the data when there is none; the const form does not.
    LoginData* getLoginData();
    const LoginData* getLoginData() const { return mLoginData; }
    void freeLoginData();
    const Authentication::SessionInfo& getSessionInfo() const { return *mSessionInfo; }
    void setSessionInfo(const Authentication::SessionInfo* info);
    void clearSessionInfo();
    void setSessionUserId(int64_t userId);
    void setPersistedLoginInfo(const char* text, int64_t personaId, Authentication::TOKENTYPE tokenType);
    void setTelemetryServerResponse(const Util::GetTelemetryServerResponse* response);
    void setTickerServerResponse(const Util::GetTickerServerResponse* response);
    bool getReadyForAuthentication() const { return mReadyForAuthentication; }
    void setReadyForAuthentication(bool value) { mReadyForAuthentication = value; }
    bool getExtendedDataReceived() const { return mExtendedDataReceived; }
    void setExtendedDataReceived(bool value) { mExtendedDataReceived = value; }
    bool getPostAuthDataReceived() const { return mPostAuthDataReceived; }
    void setPostAuthDataReceived(bool value) { mPostAuthDataReceived = value; }
    LoginStateMachine* getStateMachine() const { return mStateMachine; }
    // A logout went out and neither its answer nor the connection's loss is
    // in: until then the machine stays where it was and refuses a new login.
    bool getLogoutAnswerDue() const { return mLogoutAnswerDue; }
    void setLogoutAnswerDue(bool value) { mLogoutAnswerDue = value; }

    // Listener calls: at once, or queued for the next scheduler pass with a
    // copy of the argument. Queued calls die with the manager.
    template <typename... Params, typename... Args>
    void dispatch(void (LoginManagerListener::*method)(Params...), Args... args) {
        mListeners.dispatch(method, args...);
    }
    void delayedDisplayLogin() { queueDelayed(DELAYED_DISPLAY_LOGIN, ERR_OK, nullptr); }
    void delayedDisplayPersonas(const PersonaList* personas) {
        queueDelayed(DELAYED_DISPLAY_PERSONAS, ERR_OK, personas);
    }
    void delayedSdkError(VexorError error) { queueDelayed(DELAYED_SDK_ERROR, error, nullptr); }
    void delayedLoginFailure(VexorError error) { queueDelayed(DELAYED_LOGIN_FAILURE, error, nullptr); }
    void delayedDisablePersonaError(VexorError error) { queueDelayed(DELAYED_DISABLE_PERSONA_ERROR, error, nullptr); }
    // These three read the login data when the call runs: the terms text
    // (null when none was downloaded) and the stored account parameters.
    void delayedDisplayTos() { queueDelayed(DELAYED_DISPLAY_TOS, ERR_OK, nullptr); }
    void delayedDisplayCountrySelect() { queueDelayed(DELAYED_DISPLAY_COUNTRY_SELECT, ERR_OK, nullptr); }
    void delayedDisplayCreateAccount() { queueDelayed(DELAYED_DISPLAY_CREATE_ACCOUNT, ERR_OK, nullptr); }

private:
    enum DelayedKind {
        DELAYED_DISPLAY_LOGIN,
        DELAYED_DISPLAY_PERSONAS,
        DELAYED_SDK_ERROR,
        DELAYED_LOGIN_FAILURE,
        DELAYED_DISABLE_PERSONA_ERROR,
        DELAYED_DISPLAY_TOS,
        DELAYED_DISPLAY_COUNTRY_SELECT,
        DELAYED_DISPLAY_CREATE_ACCOUNT,
    };
    struct DelayedCall {
        DelayedKind kind;
        VexorError error;
        PersonaList* personas;  // owned copy
        DelayedCall* next;
    };
    void queueDelayed(DelayedKind kind, VexorError error, const PersonaList* personas);
    void runDelayed();
    void freeDelayed(DelayedCall* call);

    VexorHub* mHub;
    uint32_t mUserIndex;
    MemoryGroupId mMemGroupId;
    Authentication::AuthenticationComponent* mAuthentication = nullptr;
    Dispatcher<LoginManagerListener, 8> mListeners;
    DelayedCall* mDelayedFront = nullptr;
    DelayedCall* mDelayedBack = nullptr;
    LoginData* mLoginData = nullptr;
    PersistedLoginInfo mPersistedLoginInfo;
    Authentication::SessionInfo* mSessionInfo = nullptr;
    Util::GetTelemetryServerResponse* mTelemetryServer = nullptr;
    Util::GetTickerServerResponse* mTickerServer = nullptr;
    uint32_t mActiveUserIndex = 0;
    bool mReadyForAuthentication = false;
    bool mLogoutAnswerDue = false;
    bool mExtendedDataReceived = false;
    bool mPostAuthDataReceived = false;
    uint8_t mMultiplayerPrivilegeCheck = 1;
    uint8_t mMinimumAgeForContent = 0;
    LoginStateMachine* mStateMachine = nullptr;
};

}  // namespace LoginManager
}  // namespace Vexor
