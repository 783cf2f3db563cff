// The online layer's login controller: drives the SDK's login manager of
// local user 0 from what the screens handed over (e-mail, password, country,
// language, birth date, persona name), keeps the signed-in player's record
// and publishes a login status and a registration status for the facade.
#pragma once

#include "GR4/OnlineClient.h"
#include "VexorSDK/logindata.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace vdl {
namespace GR4 {

// The account-creation screen's e-mail opt-ins (publisher, other companies),
// which the account the login controller creates carries.
extern bool gQXEmailAllowed;
extern bool gThirdPartyEmailAllowed;

class LoginAndAccountCreation : public Vexor::VexorStateEventHandler,
                                public Vexor::LoginManager::LoginManagerListener {
public:
    // Login status: 0 idle or in progress, 1 failed, 2 no persona, 3 signed in.
    // Registration status: 0 in progress, 1 account failed, 2 persona failed,
    // 3 no persona yet, 4 persona found and signing in, 5 registered and signed in.
    static LoginAndAccountCreation* get();

    void startLoginProcess(const char* email, const char* password);
    void startCreateAccountProcess(const char* email, const char* password, const char* country,
                                   const char* language, int birthDay, int birthMonth, int birthYear);
    void forgotPassword(const char* email);
    void createPersona(const char* name);
    void startSilentLogin();
    void logout();
    void cancelLogin();

    void actionStartLogin();
    void actionSetCreateAccountInfo();
    void actionCreateAccount();

    void onVexorStateChange(Vexor::VexorStateProvider* provider, uint32_t userIndex,
                            Vexor::VexorStateProvider::VexorState oldState,
                            Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError error) override;

    void onDisplayCountrySelect() override;
    void onDisplayTos(const char* text) override;
    void onDisplayCreateAccount(const Vexor::LoginManager::AccountCreationParameters* params) override;
    // The age check's or the parent's address's refusal.
    void onPrepareForCreateAccountError(Vexor::VexorError error) override {
        endLoginProcess(error, "onPrepareForCreateAccountError", true);
    }
    void onCreateAccountError(Vexor::VexorError error,
                              const Vexor::LoginManager::FieldValidationErrorList* fieldErrors) override;
    void onAssociateAccountError(Vexor::VexorError) override {}
    void onDisplayLogin() override;
    // The account waits for a parent's approval, which the game does not
    // ask for: the login ends as refused "pending".
    void onDisplayParentEmail() override { endLoginProcess(Vexor::AUTH_ERR_PENDING, "onDisplayParentEmail", true); }
    void onLoginFailure(Vexor::VexorError error) override;
    void onUpdateSpammableError(Vexor::VexorError) override {}
    void onUpdateEmailPasswordError(Vexor::VexorError) override {}
    void onForgotPasswordError(Vexor::VexorError error) override;
    void onDisplayPersonas(const Vexor::LoginManager::PersonaList* personas) override;
    void onCreatePersonaError(Vexor::VexorError error) override;
    void onLoginPersonaError(Vexor::VexorError error) override;
    void onDisablePersonaError(Vexor::VexorError) override {}
    void onProfileSelected() override {}
    void onProfileLoaded(Vexor::VexorError) override {}
    void onProfileUnloaded(Vexor::VexorError) override {}
    // The terms that could not be fetched, a start without a connection,
    // an action the login's step does not take. The community module's own
    // listener shows it during a registration: no status then.
    void onSdkError(Vexor::VexorError error) override { endLoginProcess(error, "onSdkError", !mCreatingAccount); }

    // Back to a new instance's state (statuses, flags, kept login, record);
    // for a process that runs the online layer again from scratch.
    void reset();

    SampleUser* mUser;
    int32_t mBirthDay = 0;
    int32_t mBirthMonth = 0;
    int32_t mBirthYear = 0;
    char mCountry[16] = {};
    char mLanguage[16] = {};
    int32_t mLoginStatus = 0;
    int32_t mRegisterStatus = 0;
    bool mCreatingAccount = false;
    bool mForgotPassword = false;
    const Vexor::LoginManager::PersistedLoginInfo* mPersistedLoginInfo = nullptr;
    Vexor::LoginManager::PersistedLoginInfo mPersistedLoginCopy;
    Vexor::VexorStateProvider::VexorState mLastState = Vexor::VexorStateProvider::DEACTIVATED;
    // A login was started while a logout's answer was due (or once the
    // connection is up again): it starts once the answer is in, looked for
    // every kLogoutPollMs.
    bool mStartAfterLogout = false;
    static constexpr uint32_t kLogoutPollMs = 20;
    // A process asked for while the SDK's connection was down: it waits for
    // a disconnect under way to end, then for the connection opened again
    // (a refused one drops the wait).
    enum EReconnect : int32_t { eReconnectNone, eReconnectAfterDisconnect, eReconnectConnecting };
    EReconnect mReconnect = eReconnectNone;

private:
    LoginAndAccountCreation();
    // Opens the connection again for a waiting process once `connection`
    // (the connection manager's state) is down with no disconnect under way.
    void reconnectIfDown(Vexor::VexorStateProvider::VexorState connection);
    // The login manager of local user 0, or null without a hub.
    static Vexor::LoginManager::LoginManager* manager();
    // The step of the login manager's login process, or -1 without one.
    static int32_t loginStep();
    // A refusal after which the login manager's process waits for an answer
    // the game does not give: unless signed in, `error` is the last error,
    // the login or the registration is reported failed (with `status`) and
    // the process cancelled, so that the player's next try starts a new one.
    void endLoginProcess(Vexor::VexorError error, const char* handler, bool status);
    // The login asked for while the logout's answer was due, once it is in.
    void startAfterLogout();
    void startAfterLogoutLater();
    static LoginAndAccountCreation* mInstance;
};

}  // namespace GR4
}  // namespace vdl
