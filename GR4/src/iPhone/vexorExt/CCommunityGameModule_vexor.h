// The GUI module behind the online screens. Entering it starts the online
// layer and binds the community triggers; every frame it pumps the layer and
// follows the connection (connecting, connected, connection error, service
// messages), which it announces as actions on the UI state machine; leaving
// it unbinds everything and shuts the layer down. It talks to the screens
// only through settings entries, triggers and actions.
#pragma once

#include "gui/IGameModule.h"

#include "VexorSDK/loginmanager.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>
#include <vector>

namespace vdl {
class comGameSession;
namespace gui {
class CSettings;
class CStateManager;
}  // namespace gui
namespace GR4 {

class CCommunityGameModule_vexor;

// The account-creation screen's e-mail opt-ins (publisher, other companies).
extern bool gQXEmailAllowed;
extern bool gThirdPartyEmailAllowed;

// The text key of an SDK error: "ERR_OK" for 0, "ERR_SYSTEM" (with a printed
// line) for a code the table does not hold.
const char* GetVexorErrorMessage(Vexor::VexorError error);

class CVexorListener : public Vexor::VexorStateEventHandler {
public:
    explicit CVexorListener(CCommunityGameModule_vexor* module) : mModule(module) {}
    void onVexorStateChange(Vexor::VexorStateProvider* provider, uint32_t userIndex,
                            Vexor::VexorStateProvider::VexorState prevState,
                            Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError error) override;
    Vexor::VexorStateProvider::VexorState mPrevState = Vexor::VexorStateProvider::DEACTIVATED;
    Vexor::VexorStateProvider::VexorState mNewState = Vexor::VexorStateProvider::DEACTIVATED;

private:
    CCommunityGameModule_vexor* mModule;
};

class CLoginManagerListener : public Vexor::LoginManager::LoginManagerListener {
public:
    explicit CLoginManagerListener(CCommunityGameModule_vexor* module) : mModule(module) {}
    void onDisplayCountrySelect() override {}
    void onDisplayTos(const char*) override {}
    void onDisplayCreateAccount(const Vexor::LoginManager::AccountCreationParameters*) override {}
    void onPrepareForCreateAccountError(Vexor::VexorError) override {}
    void onCreateAccountError(Vexor::VexorError, const Vexor::LoginManager::FieldValidationErrorList*) override {}
    void onAssociateAccountError(Vexor::VexorError) override {}
    void onDisplayLogin() override {}
    void onDisplayParentEmail() override {}
    void onLoginFailure(Vexor::VexorError) override {}
    void onUpdateSpammableError(Vexor::VexorError) override {}
    void onUpdateEmailPasswordError(Vexor::VexorError) override {}
    void onForgotPasswordError(Vexor::VexorError) override {}
    void onDisplayPersonas(const Vexor::LoginManager::PersonaList*) override {}
    void onCreatePersonaError(Vexor::VexorError) override {}
    void onLoginPersonaError(Vexor::VexorError) override {}
    void onDisablePersonaError(Vexor::VexorError) override {}
    void onProfileSelected() override {}
    void onProfileLoaded(Vexor::VexorError) override {}
    void onProfileUnloaded(Vexor::VexorError) override {}
    void onSdkError(Vexor::VexorError error) override;

private:
    CCommunityGameModule_vexor* mModule;
};

class CCommunityGameModule_vexor : public gui::IGameModule {
public:
    struct TCreateInfo {
        gui::CStateManager* stateManager = nullptr;
        gui::CSettings* settings = nullptr;
        comGameSession* gameSession = nullptr;
        uint32_t maxPlayers = 10;
    };
    enum EState : int32_t {
        eSt_None = 0,
        eSt_ListingHosts,
        eSt_StartListingHosts,
        eSt_DoLogin_WaitingServer,
        eSt_DoLogin_WaitingPersona,
        eSt_DoLogin_CreatingAccount,
        eSt_DoLogin_CreatingPersona,
        eSt_DoCreateGame_WaitingServer,
        eSt_DoJoinGame_WaitingResponse,
        eSt_DoSearchFriend_Searching,
        eSt_DoGetLeaderboard,
    };
    enum EConnectionState : int32_t {
        eConn_Disconnected = 0,
        eConn_Connecting,
        eConn_Connected,
        eConn_ConnectionError,
        eConn_Unknown,
    };

    explicit CCommunityGameModule_vexor(const TCreateInfo& info);
    ~CCommunityGameModule_vexor() override;
    // Made with the engine allocator; End releases it, as every front-end module.
    static CCommunityGameModule_vexor* Create(const TCreateInfo& info);

    void OnEnter() override;
    void Update(uint32_t milliseconds) override;
    void OnLeave() override;
    void End() override;
    const TStr& GetModuleName() override;

    void SetConnectionState(EConnectionState state);
    EConnectionState GetConnectionState() const { return mConnectionState; }
    EState GetState() const { return mState; }
    static const char* DescribeState(int32_t state);
    bool IsEntered() const { return mEntered; }

    // Trigger handlers.
    void OnDoCheckNextServerMessage();
    void OnDoIgnoreNextClearAccountData() { mIgnoreNextClear = true; }

    void AddTrigger(const char* name, void (CCommunityGameModule_vexor::*handler)());
    bool RaiseAction(const char* name);
    void SetText(const char* key, const char* text);

    static char sLanguage[16];
    static char sCountry[16];
    static void SetCountry(const char* country);
    static void SetLanguage(const char* language);

private:
    friend class CVexorListener;
    friend class CLoginManagerListener;
    // Writes the next waiting service message to "server_message"; false when none waits.
    bool ShowNextServerMessage();

    std::vector<TStr> mTriggerNames;
    gui::CStateManager* mStateManager;
    uint32_t mMaxPlayers;
    gui::CSettings* mSettings;
    EState mState = eSt_None;
    EConnectionState mConnectionState = eConn_Disconnected;
    comGameSession* mGameSession;
    CVexorListener* mVexorListener;
    CLoginManagerListener* mLoginListener;
    int32_t mServerMessageIndex = 0;
    bool mIgnoreNextClear = false;
    bool mEntered = false;
    // The hub the listeners were added to: a later start-up makes a new one.
    Vexor::VexorHub* mListenedHub = nullptr;
};

}  // namespace GR4
}  // namespace vdl
