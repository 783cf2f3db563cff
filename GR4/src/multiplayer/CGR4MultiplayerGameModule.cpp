/*
 * Runs the local multiplayer side of the game, from browsing for hosts to the start of a match.
 * OnEnter hooks named triggers and the host table into the GUI, and OnLeave takes them out again.
 * A match configuration is created on a trigger, shared with the lobby by pointer and torn down by
 * whichever exit path runs first. Update is the heartbeat: it checks Wi-Fi, refreshes the host
 * list, validates the selected row and rebroadcasts configuration until the match starts. Results
 * reach the screens indirectly, as strings and numbers in the settings and as raised actions.
 */
#include "multiplayer/CGR4MultiplayerGameModule.h"
#include "ids/GIDs.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/MpLog.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "utils/Utf8Text.h"
#include "VdlExt/gui/CTableView.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace GR4 {

namespace {

// The name is a function-local static because callers receive a reference to it, which has to stay
// valid after the call; it is built on first use.
const gui::IGameModule::TStr& MultiplayerName() {
    static const TGID sName("GR4Multiplayer");
    return sName;
}

const gui::IGameModule::TStr& SelectorName() {
    static const TGID sName("GR4MultiplayerSelector");
    return sName;
}

}  // namespace

namespace {

using TName = gui::IGameModule::TStr;

const char* const kHostsListName = "hosts_list";
const char* const kBluetooth = "bluetooth";
constexpr int32_t kBluetoothPlayers = 2;
constexpr int32_t kWifiPlayers = 10;

}  // namespace

// A null engine is tolerated and leaves the host list with null settings and translation. The list
// is given the engine's pointers as they stand at construction, whereas Settings() reads the
// engine again on each call.
CGR4MultiplayerGameModule::CGR4MultiplayerGameModule(vdlEngine* engine, const TCreateInfo& info,
                                                     IMatchErrors* errors, TLobby* lobby,
                                                     const CWeaponLibrary* weapons)
    : CMultiplayerGameModule(info),
      mEngine(engine),
      mMatchErrors(errors),
      mLobby(lobby),
      mWeapons(weapons),
      mHostsList(engine != nullptr ? engine->mSettings : nullptr, engine != nullptr ? engine->mTranslate : nullptr) {}

CGR4MultiplayerGameModule::~CGR4MultiplayerGameModule() {
    if (mMatchConfig != nullptr) {
        RemoveNetworkListener();
        EndMatchConfig();
    }
    // The table view was given the address of a member, so the registration must not outlive this
    // object, even if OnLeave never ran.
    gui::CTableView::UnregisterProvider(gui::CTableView::TName(kHostsListName), &mHostsList);
}

const CGR4MultiplayerGameModule::TStr& CGR4MultiplayerGameModule::GetModuleName() { return MultiplayerName(); }

gui::CSettings* CGR4MultiplayerGameModule::Settings() const {
    return mEngine != nullptr ? mEngine->mSettings : nullptr;
}

bool CGR4MultiplayerGameModule::IsBluetooth() const {
    gui::CSettings* settings = Settings();
    const char* type = settings != nullptr ? settings->GetString(TName("multiplayer_session_type")) : nullptr;
    // Exactly "bluetooth": the mode the set-up writes; any other text is Wi-Fi.
    return type != nullptr && std::strcmp(type, kBluetooth) == 0;
}

// Adding and removing both build their delegate here, so the two always name the same object and
// method and the removal can find what was added.
comGameSession::TResultListener CGR4MultiplayerGameModule::NetworkListener() {
    return comGameSession::TResultListener(this, &CGR4MultiplayerGameModule::OnNetworkResult);
}

void CGR4MultiplayerGameModule::RemoveNetworkListener() {
    if (mSession != nullptr && mSession->IsOk()) mSession->RemoveResultDelegate(NetworkListener());
}

// Can be called repeatedly: the pointer is nulled at the end, so later calls return at once. That
// lets OnLeave, End, LeaveGame and the destructor all use it in any order.
void CGR4MultiplayerGameModule::EndMatchConfig() {
    if (mMatchConfig == nullptr) return;
    // The lobby borrows this pointer, so it is cleared before the delete. The comparison leaves
    // the lobby alone if it already points to a different configuration.
    if (mLobby != nullptr && mLobby->mConfig == mMatchConfig) mLobby->mConfig = nullptr;
    mMatchConfig->End();
    delete mMatchConfig;
    mMatchConfig = nullptr;
    mConfigBroadcastCounter = 0;
}

void CGR4MultiplayerGameModule::OnEnter() {
    CMultiplayerGameModule::OnEnter();
    if (mStateManager != nullptr) {
        const std::pair<const char*, void (CGR4MultiplayerGameModule::*)()> triggers[] = {
            {"InitMatchConfig", &CGR4MultiplayerGameModule::InitMatchConfig},
            {"JoinSelectedGame", &CGR4MultiplayerGameModule::JoinSelectedGame},
            {"DoLeaveGame", &CGR4MultiplayerGameModule::LeaveGame},
        };
        for (const auto& trigger : triggers) {
            mStateManager->AddTrigger(TStr(trigger.first), dtl::delegate<void()>(this, trigger.second));
            // Remembers what was added so that OnLeave removes exactly these triggers and no
            // others.
            mOwnTriggers.push_back(TStr(trigger.first));
        }
    }
    gui::CTableView::RegisterProvider(gui::CTableView::TName(kHostsListName), &mHostsList);
}

// Undoes OnEnter, with the base class going last just as it went first there. The listener is
// removed before the configuration is deleted.
void CGR4MultiplayerGameModule::OnLeave() {
    RemoveNetworkListener();
    EndMatchConfig();
    if (mStateManager != nullptr) {
        for (const TStr& name : mOwnTriggers) mStateManager->RemoveTrigger(name);
    }
    mOwnTriggers.clear();
    gui::CTableView::UnregisterProvider(gui::CTableView::TName(kHostsListName), &mHostsList);
    CMultiplayerGameModule::OnLeave();
}

void CGR4MultiplayerGameModule::End() {
    RemoveNetworkListener();
    EndMatchConfig();
    CMultiplayerGameModule::End();
}

void CGR4MultiplayerGameModule::OnGameCreated() {
    if (mSession != nullptr && mSession->IsOk()) mSession->AddResultDelegate(NetworkListener());
}

void CGR4MultiplayerGameModule::OnGameDestroying() { RemoveNetworkListener(); }

// The player limit and the game name are set before the base call, which creates the game.
// Bluetooth gives 2 players and any other session type gives 10; the limit is also passed in when
// the name is composed.
void CGR4MultiplayerGameModule::OnCreateLocalGame() {
    gui::CSettings* settings = Settings();
    mMaxPlayers = IsBluetooth() ? kBluetoothPlayers : kWifiPlayers;
    mGameName = TText(CHostsList::GetNewGameName(mMaxPlayers, mPlayerName.GetText(), settings));
    CMultiplayerGameModule::OnCreateLocalGame();
}

// A client whose configuration says the match is already running skips the base start and only
// raises the action. The host, and a client still waiting, take the normal path.
void CGR4MultiplayerGameModule::OnStartGame() {
    if (mSession != nullptr && mSession->IsOk() && !mSession->IsServer() && mMatchConfig != nullptr &&
        mMatchConfig->IsMatchStarted()) {
        RaiseAction(TStr("StartGameReady"));
        return;
    }
    CMultiplayerGameModule::OnStartGame();
}

// Turns the float held in the settings into a row index. With 3 rows, 2.7 gives row 2 and 3.0 is
// rejected, while NaN or -1 counts as 0. With no rows nothing is valid. On false, row is left
// untouched.
bool CGR4MultiplayerGameModule::SelectedRow(float host, uint32_t rows, uint32_t& row) {
    const double value = std::isnan(host) || host < 0.0f ? 0.0 : double(host);
    // The range is tested before the cast, since converting an out-of-range floating value to an
    // integer is undefined.
    if (!(value < double(rows))) return false;
    row = uint32_t(value);
    return true;
}

void CGR4MultiplayerGameModule::JoinSelectedGame() {
    gui::CSettings* settings = Settings();
    const float host = settings != nullptr ? settings->GetTReal(TName("host")) : 0.0f;
    uint32_t row = 0;
    // A stale or empty selection ends the join silently; past this point the index is within the
    // list.
    if (!SelectedRow(host, mHostsList.GetRowCount(), row)) return;
    mSelectedGame = mHostsList.GetGames()[row].service;
    OnJoinLocalGame();
}

// A repeated trigger while a configuration exists does nothing, not even raising the action. The
// lobby gets the pointer only after Init has run.
void CGR4MultiplayerGameModule::InitMatchConfig() {
    if (mMatchConfig != nullptr || mSession == nullptr) return;
    mMatchConfig = new CMatchConfig(mStateManager, *mSession, Settings(), mWeapons);
    mMatchConfig->SetErrors(mMatchErrors);
    mMatchConfig->Init();
    if (mLobby != nullptr) mLobby->mConfig = mMatchConfig;
    mConfigBroadcastCounter = 0;
    RaiseAction(TStr("MatchConfig"));
}

void CGR4MultiplayerGameModule::OnNetworkResult(comGameSession& session, comPlayerInfo* player,
                                                comGameSession::EResult result, const comGameSession::TStr&) {
    gui::CSettings* settings = Settings();
    switch (result) {
        case comGameSession::eConnectionFailed:
            // The link is gone (closed, reset, cut mid-message or silent past
            // its keep-alive watch): whatever screen the match is on shows the
            // error; the lobby's and the match's states answer "ConnectivityLost".
            if (settings != nullptr) settings->SetString(TName("error_message"), "CONNECTION ERROR");
            MpLog("connection lost");
            RaiseAction(TStr("ConnectivityLost"));
            break;
        case comGameSession::eJoinRefusedFull:
            // Only the message is stored here; unlike a lost connection, no action is raised.
            if (settings != nullptr) settings->SetString(TName("error_message"), "SERVER FULL");
            break;
        case comGameSession::eConnected:
            if (session.IsServer()) {
                MpLog("hosting \"%s\" port %u", mGameName.GetText(), unsigned(session.Get()->Connection().Port()));
            } else {
                MpLog("joined as player id %lld", static_cast<long long>(session.MyPlayerId().Get()));
            }
            break;
        case comGameSession::ePlayerAdded:
            if (player != nullptr) {
                MpLog("player added \"%s\" id %lld", player->mName, static_cast<long long>(player->mPlayerId.Get()));
            }
            // The host sends the configuration to a newcomer at once instead of leaving it to wait
            // for the next periodic broadcast.
            if (mMatchConfig != nullptr && session.IsServer() && player != nullptr) {
                mMatchConfig->SendMatchConfig(player->mPlayerId);
            }
            break;
        case comGameSession::ePlayerRemoved:
            if (player != nullptr) {
                MpLog("player left \"%s\" id %lld", player->mName, static_cast<long long>(player->mPlayerId.Get()));
            }
            break;
        case comGameSession::eGameStarted:
            MpLog("match started, %u players", unsigned(session.Players().size()));
            break;
        default:
            break;
    }
}

void CGR4MultiplayerGameModule::LeaveGame() {
    if (mMatchConfig != nullptr) {
        RemoveNetworkListener();
        EndMatchConfig();
    }
    if (mSession != nullptr && mSession->IsOk()) {
        // The handle may be dropped while the session ends: hold it.
        comGameSession held = *mSession;
        held.EndGame();
        held.Get()->End();
    }
    // Raised even when there was no session to end, so a state waiting for this action can move
    // on.
    RaiseAction(TStr("DoLeaveGame_done"));
}

void CGR4MultiplayerGameModule::ServiceBrowserResults(krtNetServiceBrowser& browser, krtNetServiceDesc* desc,
                                                      krtNetServiceBrowser::EResult result) {
    CMultiplayerGameModule::ServiceBrowserResults(browser, desc, result);
    if (result == krtNetServiceBrowser::eServiceFound || result == krtNetServiceBrowser::eServiceLost) {
        // Only marks the list as outdated; the next Update rebuilds it, so several results between
        // two updates cost one rebuild.
        mGamesChanged = true;
    }
    if (result == krtNetServiceBrowser::eServiceFound && desc != nullptr) {
        MpLog("found \"%s\" at %.*s port %u", desc->mFullName.GetText(), int(sizeof desc->mAddress), desc->mAddress,
              unsigned(desc->mPort));
    }
}

// Rebuilds the list from scratch, so a host that disappeared drops out. With no service list the
// result is empty.
void CGR4MultiplayerGameModule::UpdateGamesList() {
    mGames.clear();
    const krtNetServiceBrowser::TServices* services = GetServicesFound();
    if (services == nullptr) return;
    for (const krtNetServiceDesc& service : *services) {
        mGames.emplace_back();
        CHostsList::TGame& game = mGames.back();
        game.name = service.mFullName.GetText();
        game.service = service;
        game.players = int32_t(GetNumPlayers(service));
        // Keeps only the low 32 bits of the id: 0x100000005 becomes 5.
        game.serviceId = int32_t(uint32_t(uint64_t(service.mServiceId.Get())));
        CHostsList::ParseGameName(game.name.c_str(), game);
    }
}

void CGR4MultiplayerGameModule::Update(uint32_t now) {
    CMultiplayerGameModule::Update(now);
    gui::CSettings* settings = Settings();

    // The first test makes a clock that has gone backwards trigger a check immediately.
    if (now < mLastCheckMs || now - mLastCheckMs > kWifiCheckMs) {
        if (!IsBluetooth() && mEngine != nullptr && !mEngine->IsLocalWifiAvailable()) {
            const char* message = settings != nullptr ? settings->GetString(TName("error_message")) : nullptr;
            // An existing "WIFI NOT AVAILABLE" message, in any letter case, is kept because it is
            // more specific than the general text. The action is raised either way, and again at
            // each check while Wi-Fi stays away.
            if (settings != nullptr &&
                (message == nullptr || sal::StrCaseCompare(message, "WIFI NOT AVAILABLE", -1) != 0)) {
                settings->SetString(TName("error_message"), "CONNECTION LOST");
            }
            RaiseAction(TStr("ConnectivityLost"));
        }
        mLastCheckMs = now;
    }

    // A change in player count does not set the flag by itself, so the counts are compared here;
    // the first difference is enough.
    if (!mGamesChanged) {
        for (const CHostsList::TGame& game : mGames) {
            if (int32_t(GetNumPlayers(game.service)) != game.players) {
                mGamesChanged = true;
                break;
            }
        }
    }
    if (mGamesChanged || now - mHostListRefreshedMs > kHostListRefreshMs) {
        mGamesChanged = false;
        mHostListRefreshedMs = now;
        UpdateGamesList();
        mHostsList.UpdateData(mGames.data(), uint32_t(mGames.size()));
    }

    // Checked after the refresh, so host_valid reflects the rows now in the table. The setting is
    // written only when its value differs.
    uint32_t row = 0;
    const float host = settings != nullptr ? settings->GetTReal(TName("host")) : 0.0f;
    const float valid = SelectedRow(host, mHostsList.GetRowCount(), row) ? 1.0f : 0.0f;
    if (settings != nullptr && settings->GetTReal(TName("host_valid")) != valid) {
        settings->SetTReal(TName("host_valid"), valid);
    }

    if (mMatchConfig != nullptr && !mMatchConfig->IsMatchStarted()) {
        // Counts calls to Update, not milliseconds. Each side sends its own player configuration;
        // the match configuration goes out from the host alone. Both stop once the match has
        // started.
        if (++mConfigBroadcastCounter >= kConfigBroadcastUpdates) {
            mConfigBroadcastCounter = 0;
            mMatchConfig->BroadcastPlayerConfig();
            if (mSession != nullptr && mSession->IsOk() && mSession->IsServer()) mMatchConfig->BroadcastMatchConfig();
        }
    }
}

// Copies the name one UTF-8 character at a time. Where Utf8CharLength returns 0, a single byte is
// dropped and scanning resumes at the next one, so one bad byte does not lose the rest. A null
// name gives an empty text.
CGR4MultiplayerGameModule::TText CGR4MultiplayerGameModule::CleanPlayerName(const char* name) {
    std::string kept;
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(name);
    for (size_t at = 0; at < length;) {
        const size_t bytes = Utf8CharLength(text + at, length - at);
        if (bytes == 0) {
            ++at;
            continue;
        }
        kept.append(name + at, bytes);
        at += bytes;
    }
    return TText(kept.c_str());
}

// There is a single dependency, at index 0, and mOnline decides which module it is; other indexes
// give an empty name. The offline string has to match the one in MultiplayerName().
CGR4MultiplayerSelectorModule::TStr CGR4MultiplayerSelectorModule::GetDependency(uint32_t index) {
    if (index != 0) return TStr();
    return TStr(mOnline ? "Community_Vexor" : "GR4Multiplayer");
}

const CGR4MultiplayerSelectorModule::TStr& CGR4MultiplayerSelectorModule::GetModuleName() { return SelectorName(); }

}  // namespace GR4
}  // namespace vdl
