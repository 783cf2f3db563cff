// The GUI module behind the online screens. Entering it starts the online
// layer and binds the community triggers; every frame it pumps the layer and
// follows the connection (connecting, connected, connection error, service
// messages), which it announces as actions on the UI state machine; leaving
// it unbinds everything and shuts the layer down. It talks to the screens
// only through settings entries, triggers and actions.
#pragma once

#include "multiplayer/CHostsList.h"
#include "com/comGameSession.h"
#include "VdlExt/gui/IListProvider.h"
#include "gui/IGameModule.h"
#include "online/community/PushNotification.h"

#include "VexorSDK/loginmanager.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vdl {
class comGameSession;
namespace gui {
class CSettings;
class CStateManager;
}  // namespace gui
namespace GR4 {

class CCommunityGameModule_vexor;
class CLeaderBoard;
class CMatchConfig;
class CPlayerFriendsList;
struct SampleGame;
class IMatchErrors;
class IPasswordKeyring;
class CWeaponLibrary;
class CLanguagesList;
struct TLobby;

// The text key of an SDK error: "ERR_OK" for 0, "ERR_SYSTEM" (with a printed
// line) for a code the table does not hold.
const char* GetVexorErrorMessage(Vexor::VexorError error);

// The account form as the screens left it; a null text is a missing entry.
struct TAccountForm {
    const char* email = nullptr;
    const char* password0 = nullptr;
    const char* password1 = nullptr;
    const char* country = nullptr;
    const char* birthday = nullptr;  // year, month and day joined by "-"
};
struct TBirthday {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
};
// Year, month and day from "year-month-day": each the decimal number at the
// start of its part, 0 when the part is missing; numbers saturate.
TBirthday ParseBirthday(const char* text);
// The form's first fault as its screen text ("E-MAIL EMPTY", ...,
// "TOO YOUNG"), or null when the form may be sent. `minimumAge` is the
// country's; the age is `currentYear` less the birth year, and a birth year
// in this year or later is too young as well.
const char* CheckAccountForm(const TAccountForm& form, int32_t currentYear, int32_t minimumAge);
// The minimum age of the country code in the countries table; 15 when the
// table or the country is missing.
int32_t MinimumAgeOf(const char* country);
// `text` as HTML that shows it as written.
std::string EscapeHtml(const char* text);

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
    void onDisplayTos(const char* text) override;
    void onDisplayCreateAccount(const Vexor::LoginManager::AccountCreationParameters*) override {}
    void onPrepareForCreateAccountError(Vexor::VexorError) override {}
    void onCreateAccountError(Vexor::VexorError, const Vexor::LoginManager::FieldValidationErrorList*) override {}
    void onAssociateAccountError(Vexor::VexorError) override {}
    void onDisplayLogin() override {}
    void onDisplayParentEmail() override {}
    void onLoginFailure(Vexor::VexorError) override {}
    void onUpdateSpammableError(Vexor::VexorError) override {}
    void onUpdateEmailPasswordError(Vexor::VexorError) override {}
    void onForgotPasswordError(Vexor::VexorError error) override;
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
        // Where a remembered password is kept between runs; not owned, and
        // outlives the module. Null: only the e-mail is kept.
        IPasswordKeyring* keyring = nullptr;
        // Where the match configuration's refusals show; not owned, outlives
        // the module. Null: nowhere.
        IMatchErrors* matchErrors = nullptr;
        // Where the module names its match configuration; not owned,
        // outlives the module. Null: nowhere.
        TLobby* lobby = nullptr;
        // The weapons table the match configuration's players choose from;
        // not owned, outlives the module. Null: none.
        const CWeaponLibrary* weapons = nullptr;
        // The front end's languages, whose codes the online layer speaks; not
        // owned, outlives the module. Null: English.
        const CLanguagesList* languages = nullptr;
    };
    // The longest password the keyring may give back to the login form.
    static constexpr size_t kMaxRememberedPassword = 1024;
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
    EState GetState() const { return mState; }

    // Trigger handlers.
    void OnSetupOnlineLogin();
    void OnDoLogin();
    void OnDoLogin_Recovery();
    void OnDoLogin_CreatePersona();
    void OnDoLogout();
    void OnDoForgotPassword();
    void OnDoCreateAccount();
    void OnDoCreateAccount_DisplayTos();
    void OnDoCreateAccount_AcceptTos();
    void OnDoCreateAccount_RejectTos();
    void OnDoClearCreateAccountData();
    void OnDoCheckNextServerMessage();
    // Online games.
    void OnDoGetAvailableGames();
    void OnDoCreateGame();
    void OnDoJoinGame();
    void OnDoJoinInvitation();
    void OnDoQuickJoinGame();
    // Without a live session there is nothing to wait for: DoLeaveGame_done at once.
    void OnDoLeaveGame();
    void OnInitMatchConfig();
    void OnStartGame();
    // The lobby's "begin": the match's start once the game can start; a
    // host's begin before that is refused on the error display
    // ("ONLINE_GAME_NOT_READY"). The lobby's "invite": DoInviteFriends_done.
    // Once the leave was asked (or the game lost) neither does anything.
    void OnDoBeginGame();
    void OnDoInviteFriends();

    // Friends, invitations and the leaderboard.
    void OnDoUpdateFriendsList();
    void OnDoFilterFriendsList();
    void OnDoRemoveFriendsFromHistory();
    void OnDoSearchFriend();
    void OnDoAddFriend();
    void OnDoAddMultipleFriends();
    void OnDoRemoveFriend();
    void OnDoGetLeaderboard();
    void OnDoSendFriendNotifications();
    void OnDoSendNextFriendNotification();
    void OnDoSendAllFriendNotifications();
    void OnPushNotificationResult(IPushNotificationListener::EResult result, const char* text);
    // Frames a search, a leaderboard request or a friend change waits for its answer.
    static const int32_t kAnswerFrames = 600;

    // Replaces the games to show by the entries of `games` (null-terminated;
    // not kept) that are not full; the table gets them at the next hand-over.
    void UpdateGamesList(SampleGame** games);
    // The connection error for a game list refused with SDK_ERR_NOT_CONNECTED.
    void CheckGamesListRefusal();
    void GameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                           const comGameSession::TStr& text);
    void OnGameFinished();
    void DisconnectGameSession();
    // The lobby's game is live: a session whose end nobody asked.
    bool LobbyGameLive() const;
    // The list reaches the table at most this often.
    static const uint32_t kHostsListHandOverMs = 6000;
    // Frame-clock milliseconds the connecting state waits for the service
    // before it shows "ERR_TIMEOUT" as a connection error.
    static const uint32_t kConnectTimeoutMs = 20000;
    // Frame-clock milliseconds the create screen waits for its game to reach
    // pre-game before it fails with "ERR_TIMEOUT": longer than any answer of
    // the service (its requests time out after 10 s, a held create waits for
    // a hosting's two).
    static const uint32_t kCreateTimeoutMs = 120000;

    void AddTrigger(const char* name, void (CCommunityGameModule_vexor::*handler)());
    bool RaiseAction(const char* name);
    void SetText(const char* key, const char* text);

    static char sLanguage[16];
    static char sCountry[16];
    static void SetLanguage(const char* language);

private:
    friend class CVexorListener;
    friend struct CCommunityGameModule_vexorProbe;
    friend class CLoginManagerListener;
    // Writes the next waiting service message to "server_message"; false when none waits.
    bool ShowNextServerMessage();
    // While connecting: a hub that did not start fails at once with
    // "SDK_ERR_CONN_FAILED", one that has not connected within
    // kConnectTimeoutMs with "ERR_TIMEOUT" (both as connection errors).
    void Update_Connecting();
    void Update_DoLogin_WaitingServer();
    void Update_DoLogin_CreatingAccount();
    void Update_DoLogin_CreatingPersona();
    void Update_DoSearchFriend_Searching();
    void Update_DoGetLeaderboard();
    // Waits for the reply to the friend change sent, then raises its done
    // or error action.
    void Update_FriendChange();
    // Sends the first pending invitation; the screens ask for the next.
    void SendNextNotification();
    // Ends a wait: "error_message", back to state 0, the action.
    void StopWaiting(const char* error, const char* action);
    // Replaces the pending invitations by these ids and sends the first;
    // none: "FRIEND NOT FOUND".
    void StartNotifications(const std::vector<gui::IListProvider::TStr>& kernovaIds);
    void DropFriendsList();
    void Update_ListingHosts();
    void Update_DoCreateGame_WaitingServer();
    void Update_DoJoinGame_WaitingResponse();
    // "GAME NOT AVAILABLE" and DoJoinGame_error.
    void RefuseJoin();
    // A join request went out: wait for its status, JOINING GAME, DoJoinGame_begin.
    void BeginJoinWait();
    void UpdateHostsTable();
    void UpdateMatchConfig();
    // The engine session over the current online game, its results to
    // GameSessionResult; false when none could be made.
    bool CreateOnlineGameSession();
    // The name others see for this player: the persona name only, never
    // the e-mail ("" without a persona).
    const char* PublicPlayerName() const;
    void EndMatchConfig();
    const char* Text(const char* key) const;
    bool HasText(const char* key) const;
    float Real(const char* key) const;
    void SetReal(const char* key, float value);
    void LogCreation(const char* outcome, const char* detail);
    // Overwrites and empties the remembered e-mail and password copies.
    void WipeLastLogin();
    // After a successful sign-in: with "remember_login" on, the password sent
    // goes to the keyring under the e-mail sent; with it off, a password kept
    // for that e-mail is removed.
    void RememberLastLogin();
    // Fills an empty "LoginPassword" with the keyring's password of
    // "LoginEmail"; a password already in the form (typed in this run) stays.
    // What the keyring gives back is outside input: a password the form
    // could not have sent (a zero byte, which would cut it short, or more
    // than kMaxRememberedPassword bytes) leaves the box empty.
    void FillRememberedPassword();
    void ForgetRememberedPassword(const std::string& email);

    std::vector<TStr> mTriggerNames;
    gui::CStateManager* mStateManager;
    uint32_t mMaxPlayers;
    gui::CSettings* mSettings;
    IPasswordKeyring* mKeyring;
    IMatchErrors* mMatchErrors;
    const CWeaponLibrary* mWeapons;
    const CLanguagesList* mLanguages;
    TLobby* mLobby;
    EState mState = eSt_None;
    EConnectionState mConnectionState = eConn_Disconnected;
    comGameSession* mGameSession;
    CVexorListener* mVexorListener;
    CLoginManagerListener* mLoginListener;
    int32_t mServerMessageIndex = 0;
    bool mIgnoreNextClear = false;
    std::vector<char> mLastLoginEmail;
    std::vector<char> mLastLoginPassword;
    bool mCreationLogged = false;
    // The last action named in the log.
    std::string mLastLoggedAction;
    bool mEntered = false;
    // The hub the listeners were added to: a later start-up makes a new one.
    Vexor::VexorHub* mListenedHub = nullptr;
    // The online leaderboard that the online layer fills; owned.
    CLeaderBoard* mLeaderBoard;
    // The games screen's table "online_hosts_list", registered while entered.
    CHostsList mHostsList;
    std::vector<CHostsList::TGame> mGames;
    // mGames changed since the table last got it; the frame time of that hand-over.
    bool mGamesChanged = false;
    bool mGamesHandedOver = false;
    uint32_t mGamesHandedOverMs = 0;
    // The selection check's stopwatch.
    bool mHostCheckStarted = false;
    uint32_t mHostCheckMs = 0;
    // The time Update was last given (the frame clock).
    uint32_t mNowMs = 0;
    // The frame clock when the connecting state began (set by its first Update).
    bool mConnectingTimed = false;
    uint32_t mConnectingSinceMs = 0;
    // The frame clock when the create screen began to wait for its game.
    uint32_t mCreateSinceMs = 0;
    CMatchConfig* mMatchConfig = nullptr;
    int32_t mMatchConfigFrames = 0;

    class CPushListener : public IPushNotificationListener {
    public:
        explicit CPushListener(CCommunityGameModule_vexor* module) : mModule(module) {}
        void OnPushNotificationResult(EResult result, const char* text) override {
            mModule->OnPushNotificationResult(result, text);
        }

    private:
        CCommunityGameModule_vexor* mModule;
    };
    CPushListener mPushListener{this};
    CPlayerFriendsList* mFriendsList = nullptr;
    int32_t mSearchFramesLeft = 0;
    int32_t mLeaderboardFramesLeft = 0;
    bool mFriendFound = false;
    int32_t mFoundFriendId = 0;
    // Identity ids still to invite, the first one next.
    std::vector<std::string> mPendingNotifications;
    // The friend change waiting for its reply: its action's stem and the
    // text shown when it is accepted; none while nothing waits.
    const char* mFriendChange = nullptr;
    const char* mFriendChangeText = nullptr;
    int32_t mFriendChangeFramesLeft = 0;
};

}  // namespace GR4
}  // namespace vdl
