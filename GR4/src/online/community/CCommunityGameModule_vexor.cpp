/*
 * Runs the online side of the multiplayer screens: it answers the state machine's triggers, starts
 * requests at VexorController and reports outcomes as actions, with texts left in the settings.
 * OnEnter starts the online layer, hooks the listeners and adds the triggers; OnLeave takes them
 * back, and End destroys the object. A login or account handler checks the form, starts a request
 * and sets mState; Update then ticks the layer and polls the step that mState names until it ends.
 * Listeners report connection changes, terms of service and SDK errors through the same SetText
 * and RaiseAction calls.
 */
#include "ids/GIDs.h"
#include "online/community/CCommunityGameModule_vexor.h"

#include "multiplayer/CLeaderBoard.h"
#include "multiplayer/CPlayerFriendsList.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/VexorCore.h"
#include "online/community/PushNotification.h"
#include "GR4/PasswordKeyring.h"
#include "online/community/VexorController.h"

#include "account/CAccountTables.h"
#include "data/CLanguagesList.h"
#include "core/CGameEngine.h"
#include "gui/CTranslate.h"
#include "telemetry/Telemetry.h"
#include "gui/CSettings.h"
#include "sal/app/iPhone/textinput.h"
#include "gui/CStateManager.h"
#include "VdlExt/gui/CTableView.h"
#include "VdlExt/gui/IListProvider.h"
#include "krt/mem/Mem.h"

#include "VexorSDK/vexorerrors.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace vdl {
namespace GR4 {

namespace {

using TStr = gui::IGameModule::TStr;

// One error code and its text key. The low 16 bits group the codes (0x1 for AUTH_ keys, 0xE for
// MAIL_ keys, 0x7802 for USER_ keys), and the table is not sorted. A null key, not a zero code,
// marks the end, so new rows go before the last one.
struct TErrorRow {
    uint32_t code;
    const char* key;
};

// Text keys of the SDK errors the screens can show; the first row is 0.
const TErrorRow gVexorErrorMessage[] = {
    {0x0, "ERR_OK"},
    {0x40010000, "ERR_SYSTEM"},
    {0x40020000, "ERR_COMPONENT_NOT_FOUND"},
    {0x40030000, "ERR_COMMAND_NOT_FOUND"},
    {0x40040000, "ERR_AUTHENTICATION_REQUIRED"},
    {0x40050000, "ERR_TIMEOUT"},
    {0x40060000, "ERR_DISCONNECTED"},
    {0x40070000, "ERR_DUPLICATE_LOGIN"},
    {0x40080000, "ERR_AUTHORIZATION_REQUIRED"},
    {0x20001, "AUTH_ERR_TOS_REQUIRED"},
    {0xA0001, "AUTH_ERR_INVALID_COUNTRY"},
    {0xB0001, "AUTH_ERR_INVALID_USER"},
    {0xC0001, "AUTH_ERR_INVALID_PASSWORD"},
    {0xD0001, "AUTH_ERR_INVALID_TOKEN"},
    {0xE0001, "AUTH_ERR_EXPIRED_TOKEN"},
    {0xF0001, "AUTH_ERR_EXISTS"},
    {0x100001, "AUTH_ERR_TOO_YOUNG"},
    {0x110001, "AUTH_ERR_NO_ACCOUNT"},
    {0x120001, "AUTH_ERR_PERSONA_NOT_FOUND"},
    {0x130001, "AUTH_ERR_PERSONA_INACTIVE"},
    {0x140001, "AUTH_ERR_INVALID_PMAIL"},
    {0x150001, "AUTH_ERR_INVALID_FIELD"},
    {0x160001, "AUTH_ERR_INVALID_EMAIL"},
    {0x170001, "AUTH_ERR_INVALID_STATUS"},
    {0x1F0001, "AUTH_ERR_INVALID_SESSION_KEY"},
    {0x200001, "AUTH_ERR_PERSONA_BANNED"},
    {0x210001, "AUTH_ERR_INVALID_PERSONA"},
    {0x280001, "AUTH_ERR_INV_MASTER"},
    {0x290001, "AUTH_ERR_DEACTIVATED"},
    {0x2A0001, "AUTH_ERR_PENDING"},
    {0x2B0001, "AUTH_ERR_BANNED"},
    {0x2C0001, "AUTH_ERR_DISABLED"},
    {0x390001, "AUTH_ERR_MISSING_PERSONAID"},
    {0x3A0001, "AUTH_ERR_USER_DOES_NOT_MATCH_PERSONA"},
    {0x650001, "AUTH_ERR_USER_INACTIVE"},
    {0x670001, "AUTH_ERR_NAME_MISMATCH"},
    {0x690001, "AUTH_ERR_INVALID_NAMESPACE"},
    {0xC90001, "AUTH_ERR_FIELD_INVALID_CHARS"},
    {0xCA0001, "AUTH_ERR_FIELD_TOO_SHORT"},
    {0xCB0001, "AUTH_ERR_FIELD_TOO_LONG"},
    {0xCC0001, "AUTH_ERR_FIELD_MUST_BEGIN_WITH_LETTER"},
    {0xCD0001, "AUTH_ERR_FIELD_MISSING"},
    {0xCE0001, "AUTH_ERR_FIELD_INVALID"},
    {0xCF0001, "AUTH_ERR_FIELD_NOT_ALLOWED"},
    {0xD00001, "AUTH_ERR_FIELD_NEEDS_SPECIAL_CHARS"},
    {0xD10001, "AUTH_ERR_FIELD_ALREADY_EXISTS"},
    {0xD20001, "AUTH_ERR_FIELD_NEEDS_CONSENT"},
    {0xD30001, "AUTH_ERR_FIELD_TOO_YOUNG"},
    {0x12C0001, "AUTH_ERR_TOO_MANY_PERSONA_FOR_NAMESPACE"},
    {0x1000E, "MAIL_ERR_INVALID_OPTIN_FLAGS"},
    {0x2000E, "MAIL_ERR_INVALID_EMAIL_FORMAT"},
    {0x3000E, "MAIL_ERR_USER_NOT_FOUND_IN_DB"},
    {0x14000E, "MAIL_ERR_SEND_MAIL_INVALID_EMAIL"},
    {0x15000E, "MAIL_ERR_SEND_MAIL_INVALID_TEMPLATE"},
    {0x16000E, "MAIL_ERR_SEND_MAIL_MISSING_HEADER"},
    {0x17000E, "MAIL_ERR_SEND_MAIL_MISSING_VARIABLE_VALUE"},
    {0x1000F, "MESSAGING_ERR_UNKNOWN"},
    {0x2000F, "MESSAGING_ERR_MAX_ATTR_EXCEEDED"},
    {0x3000F, "MESSAGING_ERR_DATABASE"},
    {0x4000F, "MESSAGING_ERR_TARGET_NOT_FOUND"},
    {0x5000F, "MESSAGING_ERR_TARGET_TYPE_INVALID"},
    {0x6000F, "MESSAGING_ERR_TARGET_INBOX_FULL"},
    {0x7000F, "MESSAGING_ERR_MATCH_NOT_FOUND"},
    {0x8000F, "MESSAGING_ERR_FEATURE_DISABLED"},
    {0x9000F, "MESSAGING_ERR_INVALID_PARAM"},
    {0x10016, "REGISTRATION_ERR_UNKNOWN"},
    {0x30016, "REGISTRATION_ERR_INVALID_ARGUMENTS"},
    {0x40016, "REGISTRATION_ERR_NO_UPDATE"},
    {0x50016, "REGISTRATION_ERR_USER_NOT_EXIST"},
    {0x10017, "TOURN_ERR_TOURNAMENT_GENERIC"},
    {0x20017, "TOURN_ERR_TOURNAMENT_NOT_FOUND"},
    {0x30017, "TOURN_ERR_ALREADY_IN_TOURNAMENT"},
    {0x40017, "TOURN_ERR_USER_NOT_IN_TOURNAMENT"},
    {0x50017, "TOURN_ERR_USER_NOT_FOUND"},
    {0x60017, "TOURN_ERR_TOURNAMENT_DISABLED"},
    {0x70017, "TOURN_ERR_TIES_NOT_SUPPORTED"},
    {0x10019, "ASSOCIATIONLIST_ERR_USER_NOT_FOUND"},
    {0x30019, "ASSOCIATIONLIST_ERR_USER_CAN_NOT_ADD_SELF"},
    {0x40019, "ASSOCIATIONLIST_ERR_INVALID_USER"},
    {0x50019, "ASSOCIATIONLIST_MEMBER_ALREADY_IN_THE_LIST"},
    {0x60019, "ASSOCIATIONLIST_MEMBER_NOT_FOUND_IN_THE_LIST"},
    {0x70019, "ASSOCIATIONLIST_MEMBER_DUPLICATE"},
    {0xB0019, "ASSOCIATIONLIST_ERR_LIST_NOT_FOUND"},
    {0xC0019, "ASSOCIATIONLIST_ERR_LIST_IS_FULL_OR_TOO_MANY_USERS"},
    {0xD0019, "ASSOCIATIONLIST_ERR_LIST_IS_EMPTY"},
    {0x100019, "ASSOCIATIONLIST_ERR_LIST_DB_ERROR"},
    {0x17802, "USER_ERR_USER_NOT_FOUND"},
    {0x27802, "USER_ERR_SESSION_NOT_FOUND"},
    {0x37802, "USER_ERR_DUPLICATE_SESSION"},
    {0x47802, "USER_ERR_NO_EXTENDED_DATA"},
    {0x57802, "USER_ERR_MAX_DATA_REACHED"},
    {0x67802, "USER_ERR_KEY_NOT_FOUND"},
    {0x77802, "USER_ERR_INVALID_SESSION_INSTANCE"},
    {0x87802, "USER_ERR_INVALID_PARAM"},
    {0x80010000, "SDK_ERR_INVALID_STATE"},
    {0x80020000, "SDK_ERR_RPC_SEND_FAILED"},
    {0x80030000, "SDK_ERR_IN_PROGRESS"},
    {0x80040000, "SDK_ERR_RPC_TIMEOUT"},
    {0x80050000, "SDK_ERR_RPC_CANCELED"},
    {0x80060000, "SDK_ERR_NOT_CONNECTED"},
    {0x80070000, "SDK_ERR_INVALID_LOGIN_ACTION"},
    {0x80080000, "SDK_ERR_INVALID_USER_INDEX"},
    {0x800B0000, "SDK_ERR_TOS_UNAVAILABLE"},
    {0x800C0000, "SDK_ERR_NO_MEM"},
    {0x800D0000, "SDK_ERR_CONN_FAILED"},
    {0x800E0000, "SDK_ERR_SERVER_DISCONNECT"},
    {0x800F0000, "SDK_ERR_DISCONNECT_OVERFLOW"},
    {0x80180000, "SDK_ERR_VEXOR_HUB_ALREADY_INITIALIZED"},
    {0x80190000, "SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED"},
    {0x801A0000, "SDK_ERR_TV_VERSION_MISMATCH"},
    {0x50005, "REDIRECTOR_CLIENT_NOT_COMPATIBLE"},
    {0x60005, "REDIRECTOR_CLIENT_UNKNOWN"},
    {0x40004, "SERVER FULL"},
    {0x60004, "SERVER NOT RESPONDING"},
    {0, nullptr},
};

const char* const kTriggerCheckNextServerMessage = "DoCheckNextServerMessage";
const char* const kOnlineHostsList = "online_hosts_list";
const char* const kPlayerFriends = "player_friends";

}  // namespace

// Maps an SDK error to a text key by linear search, so 0x40050000 gives ERR_TIMEOUT. The result is
// never null and points to a string literal, so callers may keep it. An unlisted code is printed
// and shown as ERR_SYSTEM.
const char* GetVexorErrorMessage(Vexor::VexorError error) {
    uint32_t code = static_cast<uint32_t>(error);
    if (code == 0)
        return gVexorErrorMessage[0].key;
    for (const TErrorRow* row = gVexorErrorMessage + 1; row->key != nullptr; ++row)
        if (row->code == code)
            return row->key;
    std::printf("[GetVexorErrorMessage] Error 0x%X (unknown error message): %s\n", code,
                Vexor::ErrorHelp::getErrorName(error));
    return "ERR_SYSTEM";
}

char CCommunityGameModule_vexor::sLanguage[16] = "en";
char CCommunityGameModule_vexor::sCountry[16] = "US";

void CCommunityGameModule_vexor::SetLanguage(const char* language) {
    std::strncpy(sLanguage, language != nullptr ? language : "", sizeof sLanguage);
    // strncpy writes no terminator when the source has 16 characters or more; this line cuts such
    // a text to 15.
    sLanguage[sizeof sLanguage - 1] = 0;
}

// The two listeners and the leader board are made here and deleted by the destructor. Settings are
// optional: without them Text() gives an empty string, Real() gives 0, and SetText() and SetReal()
// store nothing.
CCommunityGameModule_vexor::CCommunityGameModule_vexor(const TCreateInfo& info)
    : mStateManager(info.stateManager), mMaxPlayers(info.maxPlayers), mSettings(info.settings),
      mKeyring(info.keyring), mMatchErrors(info.matchErrors), mWeapons(info.weapons), mLanguages(info.languages), mLobby(info.lobby), mGameSession(info.gameSession), mVexorListener(new CVexorListener(this)),
      mLoginListener(new CLoginManagerListener(this)), mLeaderBoard(new CLeaderBoard()),
      mHostsList(info.settings, nullptr) {
    if (mSettings == nullptr)
        return;
    gui::CSettings& settings = *mSettings;
    settings.SetDefaultString(TStr("CommunityType"), "CommunityType_Vexor");
    settings.SetDefaultString(TStr("LoginEmail"), "");
    settings.SetDefaultString(TStr("LoginPassword"), "");
    settings.SetDefaultString(TStr("DirectoryAddr"), "localhost");
    settings.SetDefaultString(TStr("DirectoryPort"), "4000");
    settings.SetDefaultString(TStr("CreateAccount_LoginEmail"), "");
    settings.SetDefaultString(TStr("CreateAccount_Passw0"), "");
    settings.SetDefaultString(TStr("CreateAccount_Passw1"), "");
    settings.SetDefaultString(TStr("CreateAccount_PersonaName"), "");
    settings.SetDefaultString(TStr("CreateAccount_IsoCountryCode"), "US");
    settings.SetDefaultTReal(TStr("CreateAccount_BirthDay"), 1.0f);
    settings.SetDefaultTReal(TStr("CreateAccount_BirthMonth"), 1.0f);
    settings.SetDefaultTReal(TStr("CreateAccount_BirthYear"), 1980.0f);
    settings.SetDefaultString(TStr("server_message"), "");
    settings.SetDefaultString(TStr("CreateAccount_TosText"), "Terms of Service placeholder");
    settings.SetDefaultString(TStr("LastPlayerLost_Name"), "");
    settings.SetDefaultString(TStr("LastPlayerKicked_Name"), "");
    // Typed passwords stay in memory: settings.dat never holds them.
    for (const char* secret : {"LoginPassword", "CreateAccount_Passw0", "CreateAccount_Passw1"})
        settings.MarkSecret(TStr(secret));
}

// The listeners must be off the hub before they are deleted here. OnLeave() takes them off, which
// is why End() calls it first.
CCommunityGameModule_vexor::~CCommunityGameModule_vexor() {
    // An invitation's listener goes with the module.
    DropPushNotifications();
    EndMatchConfig();
    DropFriendsList();
    WipeLastLogin();
    delete mVexorListener;
    delete mLoginListener;
    delete mLeaderBoard;
}

// Takes memory from krt::mem and builds the module in it, so the result must be released with
// End(), not with delete. Returns null when the allocation fails.
CCommunityGameModule_vexor* CCommunityGameModule_vexor::Create(const TCreateInfo& info) {
    void* memory = krt::mem::Alloc(sizeof(CCommunityGameModule_vexor));
    return memory != nullptr ? new (memory) CCommunityGameModule_vexor(info) : nullptr;
}

// Leaves first if still entered, so that triggers, listeners and providers stop pointing at the
// object. The object then frees itself: the caller's pointer is dead afterwards.
void CCommunityGameModule_vexor::End() {
    if (mEntered)
        OnLeave();
    this->~CCommunityGameModule_vexor();
    krt::mem::Free(this);
}

const gui::IGameModule::TStr& CCommunityGameModule_vexor::GetModuleName() {
    static const TGID name("Community_Vexor");
    return name;
}

// Binds an action to a member function and records its name, so that OnLeave() can remove the
// trigger again. A trigger added without this method would stay registered after leaving.
void CCommunityGameModule_vexor::AddTrigger(const char* name, void (CCommunityGameModule_vexor::*handler)()) {
    TStr key(name);
    if (mStateManager != nullptr)
        mStateManager->AddTrigger(key, gui::CStateManager::TTrigger(this, handler));
    mTriggerNames.push_back(key);
}

bool CCommunityGameModule_vexor::RaiseAction(const char* name) {
    // The log names the actions (fixed names only); one raised again every
    // frame while a wait lasts is named once.
    if (mLastLoggedAction != name) {
        std::printf("Community: %s\n", name);
        mLastLoggedAction = name;
    }
    return mStateManager != nullptr && mStateManager->RaiseAction(TStr(name));
}

// Stores a text for the screens; callers set it before raising the action that goes with it.
// Neither argument may be null, since key goes to strcmp and an error text to printf.
void CCommunityGameModule_vexor::SetText(const char* key, const char* text) {
    // Error texts are the error table's keys or fixed upper-case texts.
    if (std::strcmp(key, "error_message") == 0) {
        std::printf("Community: error_message %s\n", text);
        // Forgets the last printed action, so a second DoLogin_error in a row is printed again
        // after its error text.
        mLastLoggedAction.clear();
    }
    if (mSettings != nullptr)
        mSettings->SetString(TStr(key), text);
}

// Starts the online layer and connects this module to it. The language must be set before
// VexorController::init(), which is given sLanguage. With no engine, no translation or an index
// outside the list, the earlier language stays.
void CCommunityGameModule_vexor::OnEnter() {
    // The online layer speaks the front end's current language.
    CGameEngine* engine = CGameEngine::Existing();
    const CLanguagesList* languages = mLanguages;
    if (engine != nullptr && engine->mTranslate != nullptr && languages != nullptr) {
        uint32_t index = engine->mTranslate->GetCurrentLanguage();
        if (index < languages->GetEntries().size())
            SetLanguage(languages->GetEntries()[index].iso.GetText());
    }
    mEntered = true;
    InitPushNotifications();
    mServerMessageIndex = 0;
    mState = eSt_None;
    VexorController::init(sCountry, sLanguage);
    // Remembered so that OnLeave() removes the listeners only from the hub they were added to. It
    // is null when the layer could not start, and Update_Connecting() then reports the failure.
    mListenedHub = VexorCore::get()->getVexorHub();
    if (mListenedHub != nullptr) {
        mListenedHub->addUserStateEventHandler(mVexorListener, 0);
        mListenedHub->getLoginManager(0)->addListener(mLoginListener);
    }
    SetConnectionState(eConn_Connecting);
    AddTrigger("DoForgotPassword", &CCommunityGameModule_vexor::OnDoForgotPassword);
    AddTrigger("DoLogin", &CCommunityGameModule_vexor::OnDoLogin);
    AddTrigger("DoLogin_Recovery", &CCommunityGameModule_vexor::OnDoLogin_Recovery);
    AddTrigger("DoLogin_CreatePersona", &CCommunityGameModule_vexor::OnDoLogin_CreatePersona);
    AddTrigger("DoLogout", &CCommunityGameModule_vexor::OnDoLogout);
    AddTrigger("DoClearCreateAccountData", &CCommunityGameModule_vexor::OnDoClearCreateAccountData);
    AddTrigger("DoCreateAccount", &CCommunityGameModule_vexor::OnDoCreateAccount);
    AddTrigger("DoCreateAccount_DisplayTos", &CCommunityGameModule_vexor::OnDoCreateAccount_DisplayTos);
    AddTrigger("DoCreateAccount_AcceptTos", &CCommunityGameModule_vexor::OnDoCreateAccount_AcceptTos);
    AddTrigger("DoCreateAccount_RejectTos", &CCommunityGameModule_vexor::OnDoCreateAccount_RejectTos);
    AddTrigger("SetupOnlineLogin", &CCommunityGameModule_vexor::OnSetupOnlineLogin);
    AddTrigger(kTriggerCheckNextServerMessage, &CCommunityGameModule_vexor::OnDoCheckNextServerMessage);
    AddTrigger("DoGetAvailableGames", &CCommunityGameModule_vexor::OnDoGetAvailableGames);
    AddTrigger("DoCreateGame", &CCommunityGameModule_vexor::OnDoCreateGame);
    AddTrigger("DoJoinGame", &CCommunityGameModule_vexor::OnDoJoinGame);
    AddTrigger("DoJoinInvitation", &CCommunityGameModule_vexor::OnDoJoinInvitation);
    AddTrigger("DoQuickJoinGame", &CCommunityGameModule_vexor::OnDoQuickJoinGame);
    AddTrigger("DoLeaveGame", &CCommunityGameModule_vexor::OnDoLeaveGame);
    AddTrigger("InitMatchConfig", &CCommunityGameModule_vexor::OnInitMatchConfig);
    AddTrigger("StartGame", &CCommunityGameModule_vexor::OnStartGame);
    AddTrigger("DoBeginGame", &CCommunityGameModule_vexor::OnDoBeginGame);
    AddTrigger("DoInviteFriends", &CCommunityGameModule_vexor::OnDoInviteFriends);
    AddTrigger("DoUpdateFriendsList", &CCommunityGameModule_vexor::OnDoUpdateFriendsList);
    AddTrigger("DoFilterFriendsList", &CCommunityGameModule_vexor::OnDoFilterFriendsList);
    AddTrigger("DoRemoveFriendsFromHistory", &CCommunityGameModule_vexor::OnDoRemoveFriendsFromHistory);
    AddTrigger("DoSearchFriend", &CCommunityGameModule_vexor::OnDoSearchFriend);
    AddTrigger("DoAddFriend", &CCommunityGameModule_vexor::OnDoAddFriend);
    AddTrigger("DoAddMultipleFriends", &CCommunityGameModule_vexor::OnDoAddMultipleFriends);
    AddTrigger("DoRemoveFriend", &CCommunityGameModule_vexor::OnDoRemoveFriend);
    AddTrigger("DoGetLeaderboard", &CCommunityGameModule_vexor::OnDoGetLeaderboard);
    AddTrigger("DoSendFriendNotifications", &CCommunityGameModule_vexor::OnDoSendFriendNotifications);
    AddTrigger("DoSendNextFriendNotification", &CCommunityGameModule_vexor::OnDoSendNextFriendNotification);
    AddTrigger("DoSendAllFriendNotifications", &CCommunityGameModule_vexor::OnDoSendAllFriendNotifications);
    gui::CTableView::RegisterProvider(gui::CTableView::TName(kOnlineHostsList), &mHostsList);
    // Made only when there is none, so entering again neither leaks a list nor registers a second
    // one.
    if (mFriendsList == nullptr) {
        mFriendsList = new CPlayerFriendsList();
        gui::IListProvider::Register(gui::IListProvider::TStr(kPlayerFriends), mFriendsList);
    }
}

// Ends a connection attempt that gets no answer. It acts only in the connecting state, and moving
// on to the error state stops it, so the error is raised once per attempt.
void CCommunityGameModule_vexor::Update_Connecting() {
    if (mConnectionState != eConn_Connecting)
        return;
    // The first frame of an attempt records its start, because OnEnter() is given no clock. With a
    // start at 5000 ms, the wait lasts until mNowMs reaches 5000 + kConnectTimeoutMs.
    if (!mConnectingTimed) {
        mConnectingTimed = true;
        mConnectingSinceMs = mNowMs;
    }
    // A hub that could not start (no service configured) never connects;
    // one that started gets kConnectTimeoutMs of the frame clock.
    const bool started = VexorCore::get()->getVexorHub() != nullptr;
    if (started && mNowMs - mConnectingSinceMs < kConnectTimeoutMs)
        return;
    SetText("error_message", started ? "ERR_TIMEOUT" : "SDK_ERR_CONN_FAILED");
    SetConnectionState(eConn_ConnectionError);
}

// Runs one frame: the online layer first, then the connection, notifications and game list, then
// the step named by mState. The argument is a clock reading, not a frame length, and is stored
// first because Update_Connecting() measures with it. Friend changes and match set-up advance
// last, whatever mState is.
void CCommunityGameModule_vexor::Update(uint32_t milliseconds) {
    mNowMs = milliseconds;
    if (VexorController::isRunning()) {
        // The SDK's callbacks run inside the tick, and what they raise (here
        // and in the match's own session listeners) changes the screens,
        // the online layer's end among the changes: the state machine takes
        // it once the tick has returned, in the order it was raised.
        if (mStateManager != nullptr)
            mStateManager->HoldActions();
        VexorController::tick();
        if (mStateManager != nullptr)
            mStateManager->ReleaseActions();
    }
    // Comes after the tick, so a connection made in this very frame is already known and is not
    // reported as a timeout.
    Update_Connecting();
    UpdatePushNotification();
    if (VexorController::didServerUpdateGameList())
        UpdateGamesList(VexorController::getStoredAvailableGames());
    CheckGamesListRefusal();
    UpdateHostsTable();
    if (mSettings != nullptr) {
        // int32_t() drops the fraction, so 1.0 and 1.4 both count as 1, and both settings must
        // give 1. The result is written every frame, so a value put there by other code lasts only
        // until the next one.
        bool privateTeam = int32_t(mSettings->GetTReal(TStr("multiplayer_game_type"))) == 1 &&
                           int32_t(mSettings->GetTReal(TStr("private_match"))) == 1;
        mSettings->SetTReal(TStr("private_team_match"), privateTeam ? 1.0f : 0.0f);
    }
    switch (mState) {
    case eSt_ListingHosts:
        Update_ListingHosts();
        break;
    case eSt_StartListingHosts:
        Update_ListingHosts();
        mState = eSt_ListingHosts;
        break;
    case eSt_DoCreateGame_WaitingServer:
        Update_DoCreateGame_WaitingServer();
        break;
    case eSt_DoJoinGame_WaitingResponse:
        Update_DoJoinGame_WaitingResponse();
        break;
    case eSt_DoSearchFriend_Searching:
        Update_DoSearchFriend_Searching();
        break;
    case eSt_DoGetLeaderboard:
        Update_DoGetLeaderboard();
        break;
    case eSt_DoLogin_WaitingServer:
        Update_DoLogin_WaitingServer();
        break;
    case eSt_DoLogin_CreatingAccount:
        Update_DoLogin_CreatingAccount();
        break;
    case eSt_DoLogin_CreatingPersona:
        Update_DoLogin_CreatingPersona();
        break;
    // States that wait for the player, such as eSt_DoLogin_WaitingPersona, have nothing to poll.
    default:
        break;
    }
    Update_FriendChange();
    UpdateMatchConfig();
}

// Undoes OnEnter() in an order that matters. Triggers go first, so that actions raised further
// down find no handler in this module; the listeners go before logout and disconnect, whose
// callbacks could otherwise come back here.
void CCommunityGameModule_vexor::OnLeave() {
    for (const TStr& name : mTriggerNames)
        if (mStateManager != nullptr)
            mStateManager->RemoveTrigger(name);
    mTriggerNames.clear();
    // Also leaves the connection state unknown: the next announcement is always made.
    DisconnectGameSession();
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    if (hub != nullptr && hub == mListenedHub) {
        hub->removeUserStateEventHandler(mVexorListener, 0);
        hub->getLoginManager(0)->removeListener(mLoginListener);
    }
    mListenedHub = nullptr;
    VexorController::logout();
    VexorController::disconnect(false, true);
    SetConnectionState(eConn_Disconnected);
    WipeLastLogin();
    gui::CTableView::UnregisterProvider(gui::CTableView::TName(kOnlineHostsList), &mHostsList);
    DropFriendsList();
    mFriendChange = nullptr;
    mPendingNotifications.clear();
    mState = eSt_None;
    mEntered = false;
}

// Called from both OnLeave() and the destructor; the null check lets the second call do nothing.
// The name is unregistered only if it still leads to this list, so another provider that took the
// name over keeps it. This comes before the delete, or the registry would hold a dead pointer.
void CCommunityGameModule_vexor::DropFriendsList() {
    if (mFriendsList == nullptr)
        return;
    const gui::IListProvider::TStr name(kPlayerFriends);
    if (gui::IListProvider::GetProvider(name) == mFriendsList)
        gui::IListProvider::Unregister(name);
    delete mFriendsList;
    mFriendsList = nullptr;
}

// Puts the next unread service message into server_message and returns true, or returns false when
// there is none. mServerMessageIndex starts at 0 in OnEnter() and grows only on success, so a call
// at the end of the list does not move it.
bool CCommunityGameModule_vexor::ShowNextServerMessage() {
    char** messages = VexorController::getServiceMessages();
    if (messages == nullptr || mServerMessageIndex < 0)
        return false;
    // The array ends with a null pointer and carries no length, so each earlier slot is checked
    // before the wanted one is read. With messages A and B and index 2, slots 0 and 1 pass and
    // slot 2 is the end. If the list has become shorter, the loop stops there instead of reading
    // past it.
    for (int32_t i = 0; i < mServerMessageIndex; ++i)
        if (messages[i] == nullptr)
            return false;
    const char* message = messages[mServerMessageIndex];
    if (message == nullptr)
        return false;
    SetText("server_message", message);
    ++mServerMessageIndex;
    return true;
}

// Announces a connection change to the screens. Setting the current state again does nothing, so
// the listener and Update_Connecting() can both report without raising an action twice. The new
// state is stored before anything is raised, so a nested call compares with it.
void CCommunityGameModule_vexor::SetConnectionState(EConnectionState state) {
    if (state == mConnectionState)
        return;
    mConnectionState = state;
    switch (state) {
    case eConn_Disconnected:
        RaiseAction("CommunityModule_Disconnected");
        break;
    case eConn_Connecting:
        // Makes the next Update_Connecting() take a new start time.
        mConnectingTimed = false;
        RaiseAction("CommunityModule_Connecting");
        break;
    case eConn_Connected:
        // A pending service message is shown in place of the connected action; the remaining ones
        // are fetched through OnDoCheckNextServerMessage().
        if (ShowNextServerMessage()) {
            SetText("error_message", GetVexorErrorMessage(Vexor::ERR_SYSTEM));
            RaiseAction("Multiplayer_ServerMessage");
        } else {
            RaiseAction("CommunityModule_Connected");
        }
        break;
    case eConn_ConnectionError:
        if (ShowNextServerMessage())
            RaiseAction("Multiplayer_ServerMessage");
        else
            RaiseAction("CommunityModule_ConnectionError");
        break;
    default:
        break;
    }
}

// With messages A and B, connecting shows A, the first call here shows B and raises Next, and the
// second raises Done. Without a message list no action is raised at all.
void CCommunityGameModule_vexor::OnDoCheckNextServerMessage() {
    if (VexorController::getServiceMessages() == nullptr)
        return;
    if (ShowNextServerMessage())
        RaiseAction("Next");
    else
        RaiseAction("Done");
}

// Turns SDK states into connection states. An error wins over the new state, and its text is set
// first because SetConnectionState() raises the action that goes with it. States other than
// connected, deactivated and uninitialized are only recorded in the two fields.
void CVexorListener::onVexorStateChange(Vexor::VexorStateProvider*, uint32_t,
                                        Vexor::VexorStateProvider::VexorState prevState,
                                        Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError error) {
    mPrevState = prevState;
    mNewState = newState;
    if (error != Vexor::ERR_OK) {
        mModule->SetText("error_message", GetVexorErrorMessage(error));
        mModule->SetConnectionState(CCommunityGameModule_vexor::eConn_ConnectionError);
        return;
    }
    if (newState == Vexor::VexorStateProvider::DEACTIVATED || newState == Vexor::VexorStateProvider::UNINITIALIZED)
        mModule->SetConnectionState(CCommunityGameModule_vexor::eConn_Disconnected);
    else if (newState == Vexor::VexorStateProvider::CONNECTED)
        mModule->SetConnectionState(CCommunityGameModule_vexor::eConn_Connected);
}

// Stores the terms, then raises an action whose trigger of the same name opens them in
// OnDoCreateAccount_DisplayTos(). That handler reads the TOS setting, so the text must be in place
// before the action.
void CLoginManagerListener::onDisplayTos(const char* text) {
    mModule->SetText("TOS", text != nullptr ? text : "");
    mModule->RaiseAction("DoCreateAccount_DisplayTos");
}

// ERR_OK here means that the request succeeded. Every other code is shown as an invalid e-mail
// address.
void CLoginManagerListener::onForgotPasswordError(Vexor::VexorError error) {
    if (error == Vexor::ERR_OK) {
        mModule->RaiseAction("DoForgotPassword_done");
        return;
    }
    mModule->SetText("error_message", "AUTH_ERR_INVALID_EMAIL");
    mModule->RaiseAction("DoForgotPassword_error");
}

// The error does not say which request it belongs to, so mState decides. While an account or
// persona is being created it ends the creation; in any other state it counts as a failed password
// reminder.
void CLoginManagerListener::onSdkError(Vexor::VexorError error) {
    mModule->SetText("error_message", GetVexorErrorMessage(error));
    CCommunityGameModule_vexor::EState state = mModule->GetState();
    if (state == CCommunityGameModule_vexor::eSt_DoLogin_CreatingAccount ||
        state == CCommunityGameModule_vexor::eSt_DoLogin_CreatingPersona) {
        // The creation is over: a later request's error (a password
        // reminder's) is its own.
        mModule->mState = CCommunityGameModule_vexor::eSt_None;
        mModule->RaiseAction("DoCreateAccount_error");
    } else
        mModule->RaiseAction("DoForgotPassword_error");
}

// ---- Login and account screens ----

namespace {

// The decimal number at the start of `text`, saturating; 0 without digits.
int32_t LeadingNumber(const char* text) {
    // 64 bits leave room for the check: from at most 2147483647, value * 10 + 9 still fits and is
    // then cut back to INT32_MAX. A sign or a space ends the number at once, so -5 gives 0.
    int64_t value = 0;
    for (; text != nullptr && *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0') > INT32_MAX ? INT32_MAX : value * 10 + (*text - '0');
    return static_cast<int32_t>(value);
}

// Replaces a secret kept as characters plus a closing zero. An empty text is stored as one byte,
// which is why other methods test for a size above 1. The text must not point into copy, whose old
// bytes are wiped first.
void Assign(std::vector<char>& copy, const char* text) {
    // Wiped before assign(), which may move to a new buffer and free the old one with the secret
    // still in it.
    if (!copy.empty())
        WipeBytes(copy.data(), copy.size());
    size_t length = text != nullptr ? std::strlen(text) : 0;
    copy.assign(text != nullptr ? text : "", (text != nullptr ? text : "") + length);
    copy.push_back(0);
}

int32_t CurrentYear() {
    time_t now = std::time(nullptr);
    struct tm local;
    // tm_year counts from 1900, so 124 means 2024. If the conversion fails, 1970 makes the age of
    // anyone born later negative, and the form is refused as too young.
    return localtime_r(&now, &local) != nullptr ? local.tm_year + 1900 : 1970;
}

}  // namespace

// Reads year, month and day in that order, separated by hyphens: 1985-07-04 gives 1985, 7 and 4.
// Fields after a missing hyphen keep the values TBirthday starts with.
TBirthday ParseBirthday(const char* text) {
    TBirthday birthday;
    if (text == nullptr)
        return birthday;
    birthday.year = LeadingNumber(text);
    const char* first = std::strchr(text, '-');
    if (first == nullptr)
        return birthday;
    birthday.month = LeadingNumber(first + 1);
    const char* second = std::strchr(first + 1, '-');
    if (second != nullptr)
        birthday.day = LeadingNumber(second + 1);
    return birthday;
}

// The age of 15 applies when the country table is not there, the code is null or the table does
// not list it.
int32_t MinimumAgeOf(const char* country) {
    CCountries* countries = CCountries::gSingleton;
    int32_t row = countries != nullptr && country != nullptr ? countries->FindCode(country) : -1;
    return row >= 0 ? countries->GetCountries()[size_t(row)].minimumAge : 15;
}

// Returns the first fault as a text, or null when no check fails. The order matters: the password
// comparison and the later checks rely on null pointers having been excluded before them.
const char* CheckAccountForm(const TAccountForm& form, int32_t currentYear, int32_t minimumAge) {
    if (form.email == nullptr || *form.email == 0)
        return "E-MAIL EMPTY";
    const char* at = std::strchr(form.email, '@');
    // The first dot after the first @ decides, and it must not end the text: a domain part of y.z
    // passes, while y and y. do not.
    const char* dot = at != nullptr ? std::strchr(at + 1, '.') : nullptr;
    if (dot == nullptr || dot[1] == 0)
        return "AUTH_ERR_INVALID_EMAIL";
    // Null stands for a field with no setting. Two nulls are reported as empty and a single null
    // as a mismatch; two equal but empty passwords get as far as PASSWORD INVALID.
    if (form.password0 == nullptr && form.password1 == nullptr)
        return "PASSWORD EMPTY";
    if (form.password0 == nullptr || form.password1 == nullptr || std::strcmp(form.password0, form.password1) != 0)
        return "PASSWORDS DONT MATCH";
    if (*form.password0 == 0)
        return "PASSWORD INVALID";
    if (form.country == nullptr || *form.country == 0)
        return "COUNTRY EMPTY";
    if (form.birthday == nullptr || *form.birthday == 0)
        return "BIRTHDAY EMPTY";
    // Counts calendar years only, without month and day: a birth in 2010 checked in 2025 gives 15,
    // which passes a minimum of 15 from the first of January.
    int64_t age = int64_t(currentYear) - ParseBirthday(form.birthday).year;
    // A birth year in this year or later is no age at all.
    if (age < minimumAge)
        return "TOO YOUNG";
    return nullptr;
}

// Wraps a text as a preformatted page in which its markup is shown, not interpreted. Each input
// character is handled once, so the ampersand of an escape is not escaped again. Null gives an
// empty page.
std::string EscapeHtml(const char* text) {
    std::string html = "<html><body><pre>";
    for (const char* c = text != nullptr ? text : ""; *c != 0; ++c) {
        switch (*c) {
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '&': html += "&amp;"; break;
        case '"': html += "&quot;"; break;
        case '\'': html += "&#39;"; break;
        default: html += *c; break;
        }
    }
    html += "</pre></body></html>";
    return html;
}

const char* CCommunityGameModule_vexor::Text(const char* key) const {
    return mSettings != nullptr ? mSettings->GetString(TStr(key)) : "";
}

// Tells an absent setting from an empty one; OnDoCreateAccount() passes the absent ones to the
// form check as null.
bool CCommunityGameModule_vexor::HasText(const char* key) const {
    return mSettings != nullptr && mSettings->Has(TStr(key));
}

float CCommunityGameModule_vexor::Real(const char* key) const {
    return mSettings != nullptr ? mSettings->GetTReal(TStr(key)) : 0.0f;
}

void CCommunityGameModule_vexor::SetReal(const char* key, float value) {
    if (mSettings != nullptr)
        mSettings->SetTReal(TStr(key), value);
}

// The bytes are overwritten before clear(), which only sets the size to 0 and leaves the old
// content in memory. Afterwards OnDoLogin_Recovery() has nothing to repeat.
void CCommunityGameModule_vexor::WipeLastLogin() {
    if (!mLastLoginEmail.empty())
        WipeBytes(mLastLoginEmail.data(), mLastLoginEmail.size());
    if (!mLastLoginPassword.empty())
        WipeBytes(mLastLoginPassword.data(), mLastLoginPassword.size());
    mLastLoginEmail.clear();
    mLastLoginPassword.clear();
}

// Logs one outcome per creation attempt. Update_DoLogin_CreatingAccount() can meet register status
// 3 in frame after frame, and without the flag each would log another event. OnDoLogin() and
// OnDoCreateAccount() clear it.
void CCommunityGameModule_vexor::LogCreation(const char* outcome, const char* detail) {
    if (mCreationLogged)
        return;
    mCreationLogged = true;
    LogQXServer(1047, 15, outcome, 15, detail);
}

// Stores or forgets the login in the keyring, depending on remember_login. It uses the last login
// sent, not the form, whose fields may have changed since. An empty password is not stored.
void CCommunityGameModule_vexor::RememberLastLogin() {
    if (mKeyring == nullptr || mLastLoginEmail.size() <= 1)
        return;
    if (Real("remember_login") == 0.0f)
        mKeyring->Forget(mLastLoginEmail.data());
    else if (mLastLoginPassword.size() > 1)
        mKeyring->Store(mLastLoginEmail.data(), mLastLoginPassword.data());
}

// Fills the password field from the keyring, but not over a password already there, and only with
// an e-mail to look up.
void CCommunityGameModule_vexor::FillRememberedPassword() {
    const char* typed = Text("LoginPassword");
    if (mKeyring == nullptr || (typed != nullptr && *typed != 0))
        return;
    std::string email = Text("LoginEmail");
    if (email.empty())
        return;
    std::string password;
    // SetText() takes a zero-ended text, so a password with a zero inside would be cut at that
    // point. Such an entry, or one that is too long, is left unused, and the local copy is wiped
    // all the same.
    if (mKeyring->Lookup(email.c_str(), password) && password.size() <= kMaxRememberedPassword &&
        password.find('\0') == std::string::npos)
        SetText("LoginPassword", password.c_str());
    if (!password.empty())
        WipeBytes(&password[0], password.size());
}

void CCommunityGameModule_vexor::ForgetRememberedPassword(const std::string& email) {
    if (mKeyring != nullptr && !email.empty())
        mKeyring->Forget(email.c_str());
}

// Prepares the login form from two flags. With both on, the e-mail stays and an empty password
// field is filled from the keyring. With remember_login on but the last login failed, only the
// e-mail stays. With it off, both fields are emptied.
void CCommunityGameModule_vexor::OnSetupOnlineLogin() {
    const bool remember = Real("remember_login") != 0.0f;
    const bool succeeded = Real("last_login_success") != 0.0f;
    // The keyring holds the persistent part of the remembered login: what the
    // form forgets here, it forgets too.
    if (!remember || !succeeded)
        ForgetRememberedPassword(Text("LoginEmail"));
    // Comes after the keyring call above, which needs the e-mail to find its entry.
    if (!remember) {
        SetText("LoginEmail", "");
        SetText("LoginPassword", "");
    }
    if (!succeeded)
        SetText("LoginPassword", "");
    else if (remember)
        FillRememberedPassword();
    RaiseAction("SetupOnlineLogin_done");
}

// Starts a login and returns without its result, which Update_DoLogin_WaitingServer() picks up. A
// missing field raises DoLogin_error and leaves mState and the last login untouched.
void CCommunityGameModule_vexor::OnDoLogin() {
    mCreationLogged = false;
    std::string email = Text("LoginEmail");
    std::string password = Text("LoginPassword");
    if (email.empty()) {
        SetText("error_message", "E-MAIL EMPTY");
        RaiseAction("DoLogin_error");
        return;
    }
    if (password.empty()) {
        SetText("error_message", "PASSWORD EMPTY");
        RaiseAction("DoLogin_error");
        return;
    }
    Assign(mLastLoginEmail, email.c_str());
    Assign(mLastLoginPassword, password.c_str());
    // From here on mLastLoginPassword holds the copy in use. The string cannot be empty at this
    // point, so it has a first byte to take the address of.
    WipeBytes(&password[0], password.size());
    VexorController::login(mLastLoginEmail.data(), mLastLoginPassword.data());
    mState = eSt_DoLogin_WaitingServer;
    SetText("progress_title", "CONNECTING");
    RaiseAction("DoLogin_begin");
}

// Repeats the last login sent. The credentials go back into the settings because OnDoLogin() reads
// them there, and it copies them into strings before Assign() wipes the old buffers.
void CCommunityGameModule_vexor::OnDoLogin_Recovery() {
    if (mLastLoginEmail.size() > 1 && mLastLoginPassword.size() > 1) {
        SetText("LoginEmail", mLastLoginEmail.data());
        SetText("LoginPassword", mLastLoginPassword.data());
        OnDoLogin();
        return;
    }
    RaiseAction("DoLogin_Recovery_error");
}

// Polls the login once per frame. Status 1 is a failure, 2 a login that still needs a persona and
// 3 a complete one; with any other value it keeps waiting. Each outcome changes mState before
// raising its action, so it is reported once.
void CCommunityGameModule_vexor::Update_DoLogin_WaitingServer() {
    // Update() ticks the layer only while it is running, so a stopped one would get no further
    // ticks during this wait.
    if (!VexorController::isRunning())
        VexorController::reconnect();
    switch (VexorController::getLoginStatus()) {
    case 2:
        mState = eSt_DoLogin_WaitingPersona;
        SetReal("last_login_success", 1.0f);
        RememberLastLogin();
        RaiseAction("DoLogin_PersonaNeeded");
        break;
    case 3: {
        mState = eSt_StartListingHosts;
        SetReal("last_login_success", 1.0f);
        RememberLastLogin();
        SampleUser* user = VexorController::getLoggedInUser();
        if (user != nullptr && user->mPersonaName != nullptr) {
            SetText("loginname", user->mPersonaName);
            VexorController::logOutput("Signed in as persona %s", user->mPersonaName);
        }
        RegisterKernovaId();
        RaiseAction("DoLogin_done");
        break;
    }
    case 1:
        SetText("error_message", GetVexorErrorMessage(static_cast<Vexor::VexorError>(VexorController::getErrorCode())));
        mState = eSt_None;
        SetReal("last_login_success", 0.0f);
        RaiseAction("DoLogin_error");
        break;
    default:
        break;
    }
}

// Refuses only an empty name, before any request is made, and mState then stays as it was.
// Otherwise Update_DoLogin_CreatingPersona() picks up the result.
void CCommunityGameModule_vexor::OnDoLogin_CreatePersona() {
    const char* name = Text("CreateAccount_PersonaName");
    if (name == nullptr || *name == 0) {
        SetText("error_message", "AUTH_ERR_INVALID_PERSONA");
        RaiseAction("DoLogin_error");
        return;
    }
    std::string copy = name;
    VexorController::createPersona(copy.c_str());
    mState = eSt_DoLogin_CreatingPersona;
    RaiseAction("DoLogin_CreatePersonaBegin");
}

// Serves two flows that both end in making a persona, told apart by isDoingRegisterNotLogin(). A
// login ends with login status 3 and DoLogin_done, a new account with register status 5 and
// DoCreateAccount_done.
void CCommunityGameModule_vexor::Update_DoLogin_CreatingPersona() {
    const char* lastError = GetVexorErrorMessage(static_cast<Vexor::VexorError>(VexorController::getErrorCode()));
    int32_t login = VexorController::getLoginStatus();
    int32_t registration = VexorController::getRegisterStatus();
    if (!VexorController::isDoingRegisterNotLogin()) {
        // Checked first, so a finished login wins even if the register status is 2.
        if (login == 3) {
            mState = eSt_None;
            SetReal("last_login_success", 1.0f);
            RememberLastLogin();
            SampleUser* user = VexorController::getLoggedInUser();
            if (user != nullptr && user->mPersonaName != nullptr)
                SetText("loginname", user->mPersonaName);
            RegisterKernovaId();
            RaiseAction("DoLogin_done");
        } else if (registration == 2 || login == 1) {
            SetText("error_message", lastError);
            mState = eSt_None;
            SetReal("last_login_success", 0.0f);
            RaiseAction("DoLogin_error");
        }
        return;
    }
    if (registration == 5) {
        mState = eSt_None;
        SetReal("last_login_success", 1.0f);
        RegisterKernovaId();
        RememberLastLogin();
        RaiseAction("DoCreateAccount_done");
    } else if (registration == 1 || registration == 2) {
        SetText("error_message", lastError);
        mState = eSt_None;
        SetReal("last_login_success", 0.0f);
        if (registration == 1) {
            SetText("loginemail", "");
            SetText("loginpassword", "");
        }
        RaiseAction("DoCreateAccount_error");
    }
}

// Raises the done action as soon as logout() returns, without polling for an answer.
void CCommunityGameModule_vexor::OnDoLogout() {
    VexorController::logout();
    RaiseAction("DoLogout_done");
}

// Only starts the reminder. The answer comes through CLoginManagerListener, in
// onForgotPasswordError() or onSdkError(); mState is not changed, so Update() polls nothing for
// it.
void CCommunityGameModule_vexor::OnDoForgotPassword() {
    std::string email = Text("LoginEmail");
    if (email.empty()) {
        SetText("error_message", "E-MAIL EMPTY");
        RaiseAction("DoForgotPassword_error");
        return;
    }
    VexorController::forgotPassword(email.c_str());
    SetText("progress_title", "CONNECTING");
    SetText("progress_message", "A PASSWORD RECOVERY E-MAIL HAS BEEN SENT");
    RaiseAction("DoForgotPassword_begin");
}

// Checks the form, then sends the account request. There is a single exit, so both password copies
// are wiped whether the form passes or not. The form holds pointers into the local strings, which
// must stay unchanged while it is in use.
void CCommunityGameModule_vexor::OnDoCreateAccount() {
    mCreationLogged = false;
    std::string email = Text("CreateAccount_LoginEmail");
    std::string password0 = Text("CreateAccount_Passw0");
    std::string password1 = Text("CreateAccount_Passw1");
    std::string country = Text("logincountry");
    std::string birthday = Text("loginbirthday");
    TAccountForm form;
    form.email = HasText("CreateAccount_LoginEmail") ? email.c_str() : nullptr;
    form.password0 = HasText("CreateAccount_Passw0") ? password0.c_str() : nullptr;
    form.password1 = HasText("CreateAccount_Passw1") ? password1.c_str() : nullptr;
    form.country = country.c_str();
    form.birthday = birthday.c_str();
    const char* fault = CheckAccountForm(form, CurrentYear(), MinimumAgeOf(form.country));
    if (fault != nullptr) {
        SetText("error_message", fault);
        RaiseAction("DoCreateAccount_error");
    } else {
        TBirthday date = ParseBirthday(form.birthday);
        // The new account becomes the current login, both in the form and as the last login, so
        // that RememberLastLogin() and OnDoLogin_Recovery() work on it.
        SetText("LoginEmail", email.c_str());
        SetText("LoginPassword", password0.c_str());
        Assign(mLastLoginEmail, email.c_str());
        Assign(mLastLoginPassword, password0.c_str());
        VexorController::createAccount(email.c_str(), password0.c_str(), country.c_str(), sLanguage, date.day,
                                       date.month, date.year);
        mState = eSt_DoLogin_CreatingAccount;
        mCreationLogged = false;
        gQXEmailAllowed = Real("contact_me") != 0.0f;
        gThirdPartyEmailAllowed = Real("share_info") != 0.0f;
        SetText("progress_title", "CREATING ACCOUNT");
        RaiseAction("DoCreateAccount_begin");
    }
    for (std::string* secret : {&password0, &password1})
        if (!secret->empty())
            WipeBytes(&(*secret)[0], secret->size());
}

// Polls the account request once per frame. Status 5 completes it, 1 and 2 are failures, 3 asks
// for a persona, and any other value keeps waiting.
void CCommunityGameModule_vexor::Update_DoLogin_CreatingAccount() {
    const char* lastError = GetVexorErrorMessage(static_cast<Vexor::VexorError>(VexorController::getErrorCode()));
    switch (VexorController::getRegisterStatus()) {
    case 1:
        SetText("error_message", lastError);
        mState = eSt_None;
        LogCreation("Creation Error", lastError);
        RaiseAction("DoCreateAccount_error");
        break;
    case 2:
        // The screen gets a fixed key here, while the log event carries the text of the actual
        // error.
        SetText("error_message", "AUTH_ERR_INVALID_PERSONA");
        mState = eSt_None;
        LogCreation("Creation Error", lastError);
        RaiseAction("DoCreateAccount_error");
        break;
    case 3:
        // mState stays as it is, so this case repeats every frame until a persona is sent or the
        // status changes. LogCreation() still logs only once.
        LogCreation("Account Created", "");
        RaiseAction("DoCreateAccount_PersonaNeeded");
        break;
    case 5:
        mState = eSt_None;
        LogCreation("Account Created", "");
        RegisterKernovaId();
        RememberLastLogin();
        RaiseAction("DoCreateAccount_done");
        break;
    default:
        break;
    }
}

void CCommunityGameModule_vexor::OnDoCreateAccount_DisplayTos() {
    // The server's terms are shown as text: no markup of theirs is interpreted.
    sal::app::OpenHTML(EscapeHtml(Text("TOS")).c_str());
}

// mState is left alone, so a creation in progress goes on being polled after the terms are
// accepted.
void CCommunityGameModule_vexor::OnDoCreateAccount_AcceptTos() {
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    if (hub != nullptr)
        hub->getLoginManager(0)->acceptTos();
}

// Without a hub there is nobody to tell, but the creation still ends with an error action.
void CCommunityGameModule_vexor::OnDoCreateAccount_RejectTos() {
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    if (hub != nullptr)
        hub->getLoginManager(0)->rejectTos();
    // The creation is over: the player starts again from the form.
    mState = eSt_None;
    SetText("error_message", "TERMS OF SERVICE REJECTED");
    RaiseAction("DoCreateAccount_error");
}

// Empties the account form, unless mIgnoreNextClear is set. The flag spares the form once and is
// used up by that call; the done action is raised in either case.
void CCommunityGameModule_vexor::OnDoClearCreateAccountData() {
    if (!mIgnoreNextClear) {
        for (const char* key :
             {"CreateAccount_LoginEmail", "CreateAccount_Passw0", "CreateAccount_Passw1", "logincountry", "loginbirthday"})
            SetText(key, "");
        for (const char* key : {"share_info", "contact_me", "accept_tos"})
            SetReal(key, 0.0f);
    }
    mIgnoreNextClear = false;
    RaiseAction("DoClearCreateAccountData_done");
}

}  // namespace GR4
}  // namespace vdl
