/*
 * Runs local multiplayer for the game's state manager: it searches for hosts, creates or joins a
 * session, and reports progress as named actions. Triggers added in OnEnter lead to the handlers,
 * the handlers start work on the browser or on the session handle passed in at creation, and the
 * result callbacks turn what comes back into actions. Each service found also gets its own talker
 * connection, used only to learn its player count. Hosting and joining share that one session
 * handle, so an older session is dropped before a new one is made. A failed join is torn down
 * later, in Update, not in the callback that reports it.
 */
#include "com/game/CMultiplayerGameModule.h"

#include <cstring>

#include "gui/CStateManager.h"
#include "krt/net/krtNetTimeOut.h"

namespace vdl {
namespace com {
namespace game {

namespace {
const char* const kLocalDomain = "local";
}  // namespace

// Takes the count only from a payload that holds at least one uint32_t; otherwise the previous
// count stays. The copy through memcpy makes no demand on the alignment of the payload.
void CMultiplayerGameModule::TConnectedService::OnNumPlayersUpdated(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<uint32_t>() || params->mData.ItemsCount() < 1) return;
    std::memcpy(&mNumPlayers, params->mData.DataPtr(), sizeof mNumPlayers);
}

CMultiplayerGameModule::CMultiplayerGameModule(const TCreateInfo& info)
    : mStateManager(info.mStateManager),
      mEndPending(false),
      mSearching(false),
      mSession(info.mSession),
      mPlayerName(info.mPlayerName != nullptr ? info.mPlayerName : ""),
      mServiceType(info.mServiceType != nullptr ? info.mServiceType : ""),
      mMaxPlayers(info.mMaxPlayers),
      mPort(info.mPort),
      mHostTimeOutId(krtNetTimeOutIdInvalid),
      mJoinTimeOutId(krtNetTimeOutIdInvalid) {}

CMultiplayerGameModule::~CMultiplayerGameModule() {
    // Handles that outlive the module must not call back into it.
    for (TConnectedService& entry : mConnectedServices) {
        entry.mContainer.End();
        entry.mConnection.RemoveResultDelegate(
            krtNetConnection::TResultListener(this, &CMultiplayerGameModule::ConnectionResult));
    }
    // The module does not record whether it hosted or joined, so both listeners are removed.
    // Removing one that was not registered changes nothing, because the session erases by
    // equality.
    if (mSession != nullptr) {
        mSession->RemoveResultDelegate(
            comGameSession::TResultListener(this, &CMultiplayerGameModule::CreateGameSessionResult));
        mSession->RemoveResultDelegate(
            comGameSession::TResultListener(this, &CMultiplayerGameModule::JoinGameSessionResult));
    }
    krtNetTimeOut_Cancel(mHostTimeOutId);
    krtNetTimeOut_Cancel(mJoinTimeOutId);
}

const CMultiplayerGameModule::TStr& CMultiplayerGameModule::GetModuleName() { return gid_Multiplayer; }

// Only creates the browser and adds the triggers. Searching starts when gid_BeginHostsSearch
// fires.
void CMultiplayerGameModule::OnEnter() {
    krtNetServiceBrowser_CreateLocal(
        &mBrowser, kLocalDomain, mServiceType.GetText(),
        krtNetServiceBrowser::TResultListener(this, &CMultiplayerGameModule::ServiceBrowserResults));
    AddTrigger(gid_CreateLocalGame, dtl::delegate<void()>(this, &CMultiplayerGameModule::CreateLocalGameTrigger));
    AddTrigger(gid_JoinLocalGame, dtl::delegate<void()>(this, &CMultiplayerGameModule::OnJoinLocalGame));
    AddTrigger(gid_StartGame, dtl::delegate<void()>(this, &CMultiplayerGameModule::OnStartGame));
    AddTrigger(gid_BeginHostsSearch, dtl::delegate<void()>(this, &CMultiplayerGameModule::OnBeginHostsSearch));
    AddTrigger(gid_StopHostsSearch, dtl::delegate<void()>(this, &CMultiplayerGameModule::OnStopHostsSearch));
}

void CMultiplayerGameModule::OnLeave() {
    // The handle belongs to whoever created the module, so writing an empty session through the
    // pointer empties it for them as well.
    if (mSession != nullptr) *mSession = comGameSession();
    krtNetTimeOut_Cancel(mHostTimeOutId);
    krtNetTimeOut_Cancel(mJoinTimeOutId);
    mHostTimeOutId = krtNetTimeOutIdInvalid;
    mJoinTimeOutId = krtNetTimeOutIdInvalid;
    if (mStateManager != nullptr) {
        for (const TStr& name : mTriggersAdded) mStateManager->RemoveTrigger(name);
    }
    mTriggersAdded.clear();
    mBrowser = krtNetServiceBrowser();
}

// Finishes the teardown that a failed join asked for. OnGameDestroying runs before the handle is
// emptied, so the hook can still reach the session; DropSession keeps the same order.
void CMultiplayerGameModule::Update(uint32_t) {
    if (!mEndPending) return;
    OnGameDestroying();
    if (mSession != nullptr) *mSession = comGameSession();
    mEndPending = false;
}

// The module must have been created with new, and nothing may touch it after this call.
void CMultiplayerGameModule::End() { delete this; }

// mSearching stays set while in the background; it is what tells OnForeground to resume the
// search. A search stopped through OnStopHostsSearch is therefore not resumed.
void CMultiplayerGameModule::OnBackground() {
    if (mSearching) mBrowser.FinishSearch();
}

void CMultiplayerGameModule::OnForeground() {
    if (mSearching) mBrowser.BeginSearch();
}

void CMultiplayerGameModule::OnBeginHostsSearch() {
    if (mBrowser.IsOk()) {
        mBrowser.BeginSearch();
        mSearching = true;
        return;
    }
    // Without a working browser the search request is answered with the join error action, and
    // mSearching is cleared so that a return to the foreground does not try to search.
    mBrowser = krtNetServiceBrowser();
    mSearching = false;
    RaiseAction(gid_JoinLocalGame_error);
}

void CMultiplayerGameModule::OnStopHostsSearch() {
    if (mBrowser.IsOk()) mBrowser.FinishSearch();
    mSearching = false;
    RaiseAction(gid_HostsSearchStopped);
}

void CMultiplayerGameModule::ServiceBrowserResults(krtNetServiceBrowser&, krtNetServiceDesc* desc,
                                                   krtNetServiceBrowser::EResult result) {
    if (result != krtNetServiceBrowser::eServiceFound || desc == nullptr) return;
    // The entry exists before its connection does. If the talker cannot be created it stays with
    // no connection and a count of 0, which NumPlayersUpdated and GetNumPlayers both pass over.
    mConnectedServices.emplace_back();
    mConnectedServices.back().mServiceId = desc->mServiceId;
    mConnectedServices.back().mNumPlayers = 0;
    krtNetConnection connection;
    // One byte longer than the field and zeroed, so an address that fills the whole field still
    // ends in a zero.
    char address[sizeof desc->mAddress + 1] = {};
    std::memcpy(address, desc->mAddress, sizeof desc->mAddress);
    if (!krtNetConnection_CreateLocalTalker(
            connection, address, desc->mPort,
            krtNetConnection::TResultListener(this, &CMultiplayerGameModule::ConnectionResult))) {
        return;
    }
    TConnectedService& entry = mConnectedServices.back();
    entry.mConnection = connection;
    connection.SetBroadcastEnbled(true);
    entry.mContainer.Init(connection);
    // The response is bound to the module and not to the entry: entries move when the vector grows
    // or an earlier one is erased, and a delegate holding an entry's address would then dangle.
    // NumPlayersUpdated finds the entry again by its connection.
    entry.mContainer.BindResponse(gid_NumPlayersUpdated, dtl::TypeId<uint32_t>(), sizeof(uint32_t),
                                  TNetResponse(this, &CMultiplayerGameModule::NumPlayersUpdated));
}

void CMultiplayerGameModule::NumPlayersUpdated(krtNetResponseParams* params) {
    if (params == nullptr) return;
    for (TConnectedService& entry : mConnectedServices) {
        if (entry.mConnection.IsOk() && entry.mConnection == params->mConnection) {
            entry.OnNumPlayersUpdated(params);
            return;
        }
    }
}

void CMultiplayerGameModule::ConnectionResult(krtNetConnection& connection, krtNetConnection&,
                                              krtNetConnection::EResult result) {
    if (!IsTalkerFailure(result)) return;
    // A copy, because the argument may refer to the handle inside the entry that is erased below.
    const krtNetConnection gone = connection;
    for (size_t index = 0; index < mConnectedServices.size(); ++index) {
        if (mConnectedServices[index].mConnection == gone) {
            // The container is ended before its entry goes, and the loop returns right after the
            // erase, since the indexes behind it have shifted.
            mConnectedServices[index].mContainer.End();
            mConnectedServices.erase(mConnectedServices.begin() + long(index));
            return;
        }
    }
}

// Returns 0 when no count is known. Entries still at 0 are skipped, so a service found twice gives
// the count that has arrived: with entries (id 7, count 0) and (id 7, count 3) the answer is 3.
uint32_t CMultiplayerGameModule::GetNumPlayers(const krtNetServiceDesc& desc) const {
    for (const TConnectedService& entry : mConnectedServices) {
        if (entry.mServiceId == desc.mServiceId && entry.mNumPlayers != 0) return entry.mNumPlayers;
    }
    return 0;
}

const krtNetServiceBrowser::TServices* CMultiplayerGameModule::GetServicesFound() const {
    return mBrowser.IsOk() ? &mBrowser.ServicesFound() : nullptr;
}

void CMultiplayerGameModule::RaiseAction(const TStr& name) {
    if (mStateManager != nullptr) mStateManager->RaiseAction(name);
}

// Records each name it adds, so that OnLeave removes exactly the triggers this module put in.
void CMultiplayerGameModule::AddTrigger(const TStr& name, const dtl::delegate<void()>& trigger) {
    if (mStateManager == nullptr) return;
    mStateManager->AddTrigger(name, trigger);
    mTriggersAdded.push_back(name);
}

void CMultiplayerGameModule::DropSession() {
    if (mSession == nullptr || !mSession->IsOk()) return;
    OnGameDestroying();
    *mSession = comGameSession();
}

void CMultiplayerGameModule::OnCreateLocalGame() {
    if (mSession == nullptr) return;
    DropSession();
    // An unnamed game takes the player's name and keeps it for later games. With an empty
    // mGameName and the player "Ann" the server is created as "Ann"; a game name already set is
    // left alone.
    if (mGameName.GetText()[0] == '\0' && !(mGameName == mPlayerName)) mGameName = mPlayerName;
    if (!comGameSession_CreateLocalServer(
            mSession, mMatchMaking, mGameName.GetText(), mMaxPlayers, mPort, mPlayerName.GetText(),
            comGameSession::TResultListener(this, &CMultiplayerGameModule::CreateGameSessionResult))) {
        RaiseAction(gid_CreateLocalGame_error);
        return;
    }
    RaiseAction(gid_CreateLocalGame_begin);
    // There is one id for the host timer, so a timer from an earlier attempt is cancelled before
    // its id is overwritten; it could not be cancelled afterwards.
    krtNetTimeOut_Cancel(mHostTimeOutId);
    mHostTimeOutId = krtNetTimeOut_Start(
        dtl::delegate<void(krtNetInt64)>(this, &CMultiplayerGameModule::OnTimeOutCreateLocalGame), kTimeOutMs);
    OnGameCreated();
}

void CMultiplayerGameModule::CreateGameSessionResult(comGameSession& session, comPlayerInfo*,
                                                     comGameSession::EResult result, const TStr&) {
    switch (result) {
        case comGameSession::eConnected:
            krtNetTimeOut_Cancel(mHostTimeOutId);
            // Publishing waits for eConnected, so the game is not announced before its server is
            // up.
            session.BeginPublish();
            RaiseAction(gid_CreateLocalGame_end);
            break;
        case comGameSession::ePlayerAdded:
            RaiseAction(gid_NewPlayerAdded);
            break;
        case comGameSession::eConnectionFailed:
            // The id is already invalid if the timeout fired first. The error action is raised
            // either way, so a slow failure can produce both the timeout and the error action.
            if (mHostTimeOutId != krtNetTimeOutIdInvalid) {
                krtNetTimeOut_Cancel(mHostTimeOutId);
                mHostTimeOutId = krtNetTimeOutIdInvalid;
            }
            RaiseAction(gid_CreateLocalGame_error);
            break;
        case comGameSession::eGameStarted:
            RaiseAction(gid_StartGameReady);
            break;
        default:
            break;
    }
}

void CMultiplayerGameModule::OnJoinLocalGame() {
    if (mSession == nullptr) return;
    comServerAddr address;
    char host[comServerAddr::kHostSize] = {};
    // Copies at most kHostSize - 1 bytes into a zeroed buffer, which leaves the last byte as the
    // terminator.
    std::memcpy(host, mSelectedGame.mAddress, sizeof host - 1);
    address.Set(host, mSelectedGame.mPort, mSelectedGame.mConnectionId);
    DropSession();
    // The timer is armed before the client is created, so a result that arrives during creation
    // already finds a timer to cancel.
    krtNetTimeOut_Cancel(mJoinTimeOutId);
    mJoinTimeOutId = krtNetTimeOut_Start(
        dtl::delegate<void(krtNetInt64)>(this, &CMultiplayerGameModule::OnTimeOutJoinLocalGame), kTimeOutMs);
    comGameSession_CreateLocalClient(
        mSession, &address, mSelectedGame.mServiceId, mPlayerName.GetText(),
        comGameSession::TResultListener(this, &CMultiplayerGameModule::JoinGameSessionResult));
    OnGameCreated();
}

void CMultiplayerGameModule::JoinGameSessionResult(comGameSession&, comPlayerInfo*, comGameSession::EResult result,
                                                   const TStr&) {
    if (result == comGameSession::eGameStarted) {
        RaiseAction(gid_StartGameReady);
        return;
    }
    switch (result) {
        case comGameSession::eConnected:
            krtNetTimeOut_Cancel(mJoinTimeOutId);
            RaiseAction(gid_JoinLocalGame_end);
            break;
        case comGameSession::eConnectionFailed:
        case comGameSession::eJoinRefusedFull:
        case comGameSession::eJoinRefusedBlocked:
            if (mJoinTimeOutId != krtNetTimeOutIdInvalid) {
                krtNetTimeOut_Cancel(mJoinTimeOutId);
                mJoinTimeOutId = krtNetTimeOutIdInvalid;
            }
            RaiseAction(gid_JoinLocalGame_error);
            // The session is still inside its own NotifyResult loop here, so emptying the handle
            // now could destroy it under its caller. The flag leaves that to the next Update.
            mEndPending = true;
            break;
        default:
            break;
    }
}

// The timer has run out, so its id is forgotten and a later failure does not cancel it again. The
// session itself is left as it is; only the action is raised.
void CMultiplayerGameModule::OnTimeOutCreateLocalGame(krtNetInt64) {
    mHostTimeOutId = krtNetTimeOutIdInvalid;
    RaiseAction(gid_CreateLocalGame_timeout);
}

void CMultiplayerGameModule::OnTimeOutJoinLocalGame(krtNetInt64) {
    mJoinTimeOutId = krtNetTimeOutIdInvalid;
    RaiseAction(gid_JoinLocalGame_timeout);
}

void CMultiplayerGameModule::OnStartGame() {
    // Only a host can start the game; on a joined client the trigger does nothing.
    if (mSession == nullptr || !mSession->IsOk() || !mSession->IsServer()) return;
    const uint8_t startData[4] = {0, 0, 0, 0};
    mSession->StartGame(startData, 4);
}

}  // namespace game
}  // namespace com
}  // namespace vdl
