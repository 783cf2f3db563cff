// The console sample client of the online SDK: starts the network library
// and a hub of its own, connects, logs in through LoginController and hands
// games to GameController, then pumps the SDK until its run limit. One
// client a process: its state is static. The game never constructs it; the
// vexor-sample-client program embeds it.
#pragma once

#include "GR4/OnlineClient.h"

#include "VexorSDK/loginmanager.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace Vexor {
namespace VexorNetworkAdapter {
class ConnApiAdapter;
}
}  // namespace Vexor

namespace vdl {
namespace GR4 {

class GameController;

// Answers the login manager of local user 0 without a player and prints
// every event; the password is kept in memory only and never printed.
class LoginController : public Vexor::LoginManager::LoginManagerListener {
public:
    explicit LoginController(Vexor::LoginManager::LoginManager* manager);
    ~LoginController() override;

    void startLoginProcess(const char* email, const char* password);
    void startCreateAccountProcess(const char* email, const char* password, const char* country, int birthDay,
                                   int birthMonth, int birthYear);
    void authenticated();
    void logout();
    void shutDown();

    void onDisplayCountrySelect() override;
    void onDisplayTos(const char* text) override;
    void onDisplayCreateAccount(const Vexor::LoginManager::AccountCreationParameters* params) override;
    void onPrepareForCreateAccountError(Vexor::VexorError error) override;
    void onCreateAccountError(Vexor::VexorError error,
                              const Vexor::LoginManager::FieldValidationErrorList* fieldErrors) override;
    void onAssociateAccountError(Vexor::VexorError error) override;
    void onDisplayLogin() override;
    void onDisplayParentEmail() override;
    void onLoginFailure(Vexor::VexorError error) override;
    void onUpdateSpammableError(Vexor::VexorError error) override;
    void onUpdateEmailPasswordError(Vexor::VexorError error) override;
    void onForgotPasswordError(Vexor::VexorError error) override;
    void onDisplayPersonas(const Vexor::LoginManager::PersonaList* personas) override;
    void onCreatePersonaError(Vexor::VexorError error) override;
    void onLoginPersonaError(Vexor::VexorError error) override;
    void onDisablePersonaError(Vexor::VexorError error) override;
    void onProfileSelected() override;
    void onProfileLoaded(Vexor::VexorError error) override;
    void onProfileUnloaded(Vexor::VexorError error) override;
    void onSdkError(Vexor::VexorError error) override;

    Vexor::LoginManager::LoginManager* mLoginManager;
    SampleUser mUser;
    // The codes of the game's login controller.
    int32_t mLoginStatus = 0;
    int32_t mRegisterStatus = 0;
    bool mRegistering = false;
};

class BaseSampleApp : public Vexor::VexorStateEventHandler {
public:
    // The whole client. Without a run limit it never returns; with one it
    // shuts down and returns once the limit has passed.
    static void Run();
    static void Update();
    static void Close();
    static void shutDown();
    static Vexor::VexorHub* getVexorHub() { return mVexorHub; }
    static void VexorLogging(const char* text, void* data);
    static int32_t TavvySockDebugHook(void* data, const char* text);
    static const char* GetTavvySockVersion();
    static void LogError(Vexor::VexorError error);

    void onVexorStateChange(Vexor::VexorStateProvider* provider, uint32_t userIndex,
                            Vexor::VexorStateProvider::VexorState oldState,
                            Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError error) override;

    static Vexor::VexorHub* mVexorHub;
    static Vexor::VexorNetworkAdapter::ConnApiAdapter* mConnApiAdapter;
    static LoginController* loginController;
    static GameController* gameController;
    static void (*mVexorLogFunction)(const char* text, void* data);
    static int32_t (*mTavvysockLogFunction)(void* data, const char* text);
    // The console terminal's update, once a loop pass; the embedding program
    // reads its input there. Null: nothing.
    static void (*mTerminalUpdate)();
    // The loop's run limit in milliseconds of the steady clock; 0: none.
    static uint32_t mRunLimitMs;
    // The hub's last state as this client heard it.
    static Vexor::VexorStateProvider::VexorState mLastState;

private:
    static void ConnectionMessagesCb(Vexor::VexorError error,
                                     const Vexor::TdfPrimitiveVector<Vexor::TdfString<1025>>* messages);
};

}  // namespace GR4
}  // namespace vdl
