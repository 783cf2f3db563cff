/*
 * Implements the public session handle and the base class behind it, which keeps what sessions
 * have in common: players, listeners, state and start data. The handle forwards its calls to the
 * CGameSession it holds. Init registers the first listener and queues an update task, NotifyResult
 * updates the state and tells the listeners, and End removes the task and the listeners. Player
 * records live by value in two vectors, one for those connecting and one for those who joined, so
 * pointers to them last only until their list changes. Start data has its own lifetime and
 * outlasts End.
 */
#include "com/comGameSession.h"

#include <cstring>

#include "krt/mem/Mem.h"
#include "krt/time/CQueueManager.h"
#include "sal/libc/libc.h"

namespace vdl {

comGameSession::comGameSession(com::CGameSession* session) : mSession(session) {}

// The forwarding calls accept an empty handle: they do nothing or answer with false, idle or an
// invalid id.
bool comGameSession::IsServer() const { return mSession && mSession->IsServer(); }
bool comGameSession::IsRemote() const { return mSession && mSession->IsRemote(); }
void comGameSession::BeginPublish() {
    if (mSession) mSession->BeginPublish();
}
void comGameSession::FinishPublish() {
    if (mSession) mSession->FinishPublish();
}
// Unlike the other calls, the four player list accessors do not test for an empty handle, as there
// would be no list to refer to. Callers must hold a session.
std::vector<comPlayerInfo>& comGameSession::Players() { return mSession->Players(); }
const std::vector<comPlayerInfo>& comGameSession::Players() const { return mSession->Players(); }
std::vector<comPlayerInfo>& comGameSession::PlayersConnecting() { return mSession->PlayersConnecting(); }
const std::vector<comPlayerInfo>& comGameSession::PlayersConnecting() const { return mSession->PlayersConnecting(); }
krtNetInt64 comGameSession::MyPlayerId() const { return mSession ? mSession->MyPlayerId() : comPlayerIdInvalid; }
comGameSession::EState comGameSession::State() const { return mSession ? mSession->State() : eStateIdle; }
krtNetInt64 comGameSession::ServiceId() const { return mSession ? mSession->ServiceId() : krtNetServiceIdInvalid; }
bool comGameSession::StartGame(const void* data, int length) { return mSession && mSession->StartGame(data, length); }
bool comGameSession::EndGame() { return mSession && mSession->EndGame(); }
bool comGameSession::KickPlayer(const krtNetInt64& playerId) { return mSession && mSession->KickPlayer(playerId); }
bool comGameSession::CreateMsgDescContainer(krtNetMsgDescContainer* container) {
    return mSession && mSession->CreateMsgDescContainer(container);
}
bool comGameSession::Send(krtNetMsgDesc& desc) { return mSession && mSession->Send(desc); }
bool comGameSession::Send(krtNetMsgDesc& desc, krtNetData& data) { return mSession && mSession->Send(desc, data); }
bool comGameSession::Broadcast(krtNetMsgDesc& desc) { return mSession && mSession->Broadcast(desc); }
bool comGameSession::Broadcast(krtNetMsgDesc& desc, krtNetData& data) {
    return mSession && mSession->Broadcast(desc, data);
}
bool comGameSession::GetStartGameData(void* buffer, int bufferSize, int* length) const {
    return mSession && mSession->GetStartGameData(buffer, bufferSize, length);
}
void comGameSession::AddResultDelegate(const TResultListener& listener) {
    if (mSession) mSession->AddResultDelegate(listener);
}
void comGameSession::RemoveResultDelegate(const TResultListener& listener) {
    if (mSession) mSession->RemoveResultDelegate(listener);
}

namespace com {

// Sorts out the results after which a talker is of no further use; the multiplayer module drops a
// service's entry on these. Every other result, including ones added later, counts as no failure.
bool IsTalkerFailure(krtNetConnection::EResult result) {
    switch (result) {
        case krtNetConnection::eResult_Closed:
        case krtNetConnection::eResult_Error:
        case krtNetConnection::eResult_ConnectError:
        case krtNetConnection::eResult_VersionError:
        case krtNetConnection::eResult_KeepAliveTimeOut:
            return true;
        default:
            return false;
    }
}

namespace {
// One shared empty connection, so that the base Connection can return a reference even though it
// has no connection of its own.
krtNetConnection& EmptySessionConnection() {
    static krtNetConnection empty;
    return empty;
}
}  // namespace

CGameSession::CGameSession()
    : mInitialised(false),
      mState(comGameSession::eStateIdle),
      mMyPlayerId(comPlayerIdInvalid),
      mStartDataLength(0),
      mStartData(nullptr) {}

CGameSession::~CGameSession() {
    // The derived destructors ran their End; this one only frees the base's part.
    CGameSession::End();
    // End does not release the start data, so it needs its own call here.
    FreeStartData();
}

krtNetConnection& CGameSession::Connection() { return EmptySessionConnection(); }

bool CGameSession::Init(const TResultListener& listener) {
    // A second Init first undoes the previous one, so the old task and listeners do not pile up
    // beside the new ones.
    End();
    mState = comGameSession::eStateIdle;
    FreeStartData();
    mInitialised = true;
    mInitialListener = listener;
    if (!listener.empty()) mResultListeners.push_back(listener);
    // The task holds a delegate to this object, so it must be removed, as End does, before the
    // object goes away.
    mUpdateTask = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eNormal, krtTask::TDelegate(this, &CGameSession::UpdateTask), dtl::any_ptr(),
        krt::HashString<krt::CHStrMgrNS>("CGameSession Update"));
    return true;
}

void CGameSession::End() {
    // Makes repeated calls harmless: the destructor calls End again even if the session has
    // already ended.
    if (!mInitialised) return;
    if (mUpdateTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mUpdateTask);
        mUpdateTask = krtTask();
    }
    if (!mInitialListener.empty()) {
        RemoveResultDelegate(mInitialListener);
        mInitialListener = TResultListener();
    }
    mResultListeners.clear();
    mInitialised = false;
}

// The base has no work to do per update and just reports the task as still running.
krtTask::EState CGameSession::UpdateTask(int, krtTask, dtl::any_ptr&) { return krtTask::eRunning; }

// Empties both player lists but leaves state, listeners and start data alone. The base result is
// false.
bool CGameSession::EndGame() {
    mPlayers.clear();
    mPlayersConnecting.clear();
    return false;
}

void CGameSession::NotifyResult(EResult result, comPlayerInfo* player) { NotifyResult(result, player, TStr()); }

void CGameSession::NotifyResult(EResult result, comPlayerInfo* player, const TStr& reason) {
    // The state changes before any listener runs, so a listener that asks for State sees the new
    // value: eJoinRefusedFull reads as closed. Results such as ePlayerAdded leave the state as it
    // was.
    if (result == comGameSession::eConnected) {
        mState = comGameSession::eStateConnected;
    } else if (result == comGameSession::eConnectionFailed || result == comGameSession::eJoinRefusedFull ||
               result == comGameSession::eJoinRefusedBlocked) {
        mState = comGameSession::eStateClosed;
    }
    comGameSession handle(this);
    // The size is read again on every pass because listeners may add or remove entries; one added
    // during the loop is also called for this result.
    for (size_t index = 0; index < mResultListeners.size(); ++index) {
        // A copy: the listener may change the list while it runs.
        const TResultListener listener = mResultListeners[index];
        listener(handle, player, result, reason);
    }
}

void CGameSession::Clear() {
    mState = comGameSession::eStateIdle;
    FreeStartData();
}

// Does not look for an existing record with the same id; AddNewPlayer later removes every match.
// The returned pointer is good only until mPlayersConnecting changes.
comPlayerInfo* CGameSession::AddPlayerConnecting(const krtNetInt64& playerId, const char* name) {
    mPlayersConnecting.emplace_back();
    comPlayerInfo& player = mPlayersConnecting.back();
    player.SetName(name);
    player.mPlayerId = playerId;
    return &player;
}

// Moves a player from connecting to joined. The id leaves the connecting list first, whatever
// happens next. A known id returns its existing record unchanged, so a repeated join adds nothing;
// a new id on a live connection that already has a player gives null. For example, if player 5
// joined on a connection, 5 again returns the same record, while 6 on that connection is refused.
comPlayerInfo* CGameSession::AddNewPlayer(const comPlayerGameInfo* info, const krtNetInt64& serverId,
                                          const krtNetInt64& matchId, const krtNetConnection& connection,
                                          const dtl::any_ptr& userData) {
    if (info == nullptr) return nullptr;
    const krtNetInt64 playerId = info->mPlayerId;
    for (size_t index = 0; index < mPlayersConnecting.size();) {
        if (mPlayersConnecting[index].mPlayerId == playerId) {
            mPlayersConnecting.erase(mPlayersConnecting.begin() + long(index));
        } else {
            ++index;
        }
    }
    if (comPlayerInfo* existing = FindPlayer(playerId)) return existing;
    if (connection.IsOk() && FindPlayer(connection) != nullptr) return nullptr;
    mPlayers.emplace_back();
    comPlayerInfo& player = mPlayers.back();
    // Copies only the comPlayerGameInfo part; the fields that belong to this session are filled in
    // below.
    static_cast<comPlayerGameInfo&>(player) = *info;
    player.mServerId = serverId;
    player.mMatchId = matchId;
    player.mConnection = connection;
    player.mStarted = false;
    player.mUserData = userData;
    return &player;
}

void CGameSession::RemovePlayer(const krtNetInt64& playerId) {
    for (std::vector<comPlayerInfo>* list : {&mPlayersConnecting, &mPlayers}) {
        for (size_t index = 0; index < list->size();) {
            if ((*list)[index].mPlayerId == playerId) {
                list->erase(list->begin() + long(index));
            } else {
                ++index;
            }
        }
    }
}

// Searches joined players only; someone still connecting is not found.
comPlayerInfo* CGameSession::FindPlayer(const krtNetInt64& playerId) {
    for (comPlayerInfo& player : mPlayers) {
        if (player.mPlayerId == playerId) return &player;
    }
    return nullptr;
}

comPlayerInfo* CGameSession::FindPlayer(const krtNetConnection& connection) {
    for (comPlayerInfo& player : mPlayers) {
        if (player.mConnection == connection) return &player;
    }
    return nullptr;
}

void CGameSession::AddResultDelegate(const TResultListener& listener) {
    // Empty listeners are ignored, but duplicates are kept: a listener added twice is called
    // twice, and one RemoveResultDelegate takes out both.
    if (!listener.empty()) mResultListeners.push_back(listener);
}

void CGameSession::RemoveResultDelegate(const TResultListener& listener) {
    for (size_t index = 0; index < mResultListeners.size();) {
        if (mResultListeners[index] == listener) {
            mResultListeners.erase(mResultListeners.begin() + long(index));
        } else {
            ++index;
        }
    }
}

bool CGameSession::GetStartGameData(void* buffer, int bufferSize, int* length) const {
    const int kept = mStartData != nullptr ? mStartDataLength : 0;
    // Copies no more than fits, yet reports the full kept length, so a caller can tell that its
    // buffer was too small: with 10 bytes kept and a buffer of 4, 4 are copied and length becomes
    // 10. A null buffer just asks for the length. With nothing kept the length is 0 and the result
    // is still true.
    const int count = bufferSize < kept ? bufferSize : kept;
    if (buffer != nullptr && count > 0) std::memcpy(buffer, mStartData + 4, size_t(count));
    if (length != nullptr) *length = kept;
    return true;
}

void CGameSession::KeepStartData(const void* data, int length) {
    FreeStartData();
    if (length < 0) length = 0;
    // The block is a 4-byte length followed by the data, so 5 bytes of data take 9, and readers
    // must skip the first 4. If the allocation fails, the length stays 0 from FreeStartData and
    // the session has no start data.
    mStartData = static_cast<uint8_t*>(krt::mem::Alloc(uint32_t(length) + 4u, krt::mem::POOL_DEFAULT));
    if (mStartData == nullptr) return;
    const int32_t prefix = length;
    std::memcpy(mStartData, &prefix, 4);
    if (data != nullptr && length > 0) std::memcpy(mStartData + 4, data, size_t(length));
    mStartDataLength = length;
}

void CGameSession::FreeStartData() {
    if (mStartData != nullptr) krt::mem::Free(mStartData);
    // Pointer and length are reset together, so another call frees nothing and GetStartGameData
    // reports 0.
    mStartData = nullptr;
    mStartDataLength = 0;
}

}  // namespace com
}  // namespace vdl
