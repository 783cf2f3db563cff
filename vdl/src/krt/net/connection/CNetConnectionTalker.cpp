/*
 * Runs the talking end of a socket connection, either one it opens itself or one handed to it.
 * Both Init methods prepare the registry, the socket, a periodic update task and then the
 * dispatcher. The task drives the dispatcher, whose results move mState to waiting for an id; the
 * id message then brings the connection online. Once online, the same task also sends keep-alives
 * and fails the connection when the peer stays silent too long. End undoes all of this and may be
 * called repeatedly.
 */
#include "krt/net/connection/CNetConnectionTalker.h"

#include <cstring>

#include "krt/net/connection/CNetConnectionListener.h"
#include "krt/time/CQueueManager.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace krt {

namespace {
int32_t Now() { return static_cast<int32_t>(time::GetCurrentMili()); }
}  // namespace

CNetConnectionTalker::~CNetConnectionTalker() { End(); }

bool CNetConnectionTalker::Init(const char* address, uint16_t port, const TResultListener& listener) {
    End();
    // End does nothing on an object that is not initialised and does not reset mState, so both
    // members are set here for each new run.
    mDispatcher = nullptr;
    mState = eState_Created;
    if (!mOwnRegistry.Init(eNetPeer_Talker) || !CNetConnection::Init(listener, mOwnRegistry) ||
        !krtNetSocket_Create(mSocket, address, port, krtNetSocket::eSocketType_Client,
                             krtNetSocket::TResultDelegate(this, &CNetConnectionTalker::SocketResults),
                             krtNetSocket::TResultDelegate())) {
        End();
        return false;
    }
    InitState();
    if (!InitDispatcher()) {
        End();
        return false;
    }
    return true;
}

// Takes over an existing socket, so it adds its own result delegate instead of passing one at
// creation. listenerRegistry picks which peer role the message registry is set up for.
bool CNetConnectionTalker::Init(krtNetSocket& socket, bool listenerRegistry, const TResultListener& listener) {
    End();
    mDispatcher = nullptr;
    mState = eState_Created;
    if (!socket.IsOk() || !mOwnRegistry.Init(listenerRegistry ? eNetPeer_Listener : eNetPeer_Talker) ||
        !CNetConnection::Init(listener, mOwnRegistry)) {
        End();
        return false;
    }
    mSocket = socket;
    mSocket.AddResultDelegate(krtNetSocket::TResultDelegate(this, &CNetConnectionTalker::SocketResults));
    InitState();
    if (!InitDispatcher()) {
        End();
        return false;
    }
    return true;
}

// Runs before InitDispatcher, so a state set by a dispatcher result during its setup is not
// overwritten with eState_Connecting. The task may run before the dispatcher exists, which is why
// TalkerUpdateTask checks for null.
void CNetConnectionTalker::InitState() {
    mState = eState_Connecting;
    mTalkerTask = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eNormal, krtTask::TDelegate(this, &CNetConnectionTalker::TalkerUpdateTask), dtl::any_ptr(),
        HashString<CHStrMgrNS>("CNetConnectionTalker Update"));
    mKeepAlive.Reset();
}

bool CNetConnectionTalker::InitDispatcher() {
    mDispatcher = new CNetDispatcherTalker();
    if (mDispatcher == nullptr ||
        !mDispatcher->Init(mOwnRegistry, this, mSocket,
                           CNetDispatcherTalker::TResultListener(this, &CNetConnectionTalker::DispatcherResults))) {
        return false;
    }
    mInfConnectionId =
        mDispatcher->AddMsg(gid_InfConnectionId, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64), &krtNetDataRW_Raw);
    mInfKeepAlive = mDispatcher->AddMsg(gid_InfKeepAlive, dtl::TypeId<bool>(), 1, &krtNetDataRW_Raw);
    mInfConnectionId.AddResponse(TNetResponse(this, &CNetConnectionTalker::InfConnectionIdResp));
    // Registered for all messages and not just mInfKeepAlive: whatever the peer sends on this
    // connection counts as a sign of life.
    mDispatcher->AddResponseAllMsgs(TNetResponse(this, &CNetConnectionTalker::InfKeepAliveResp));
    return true;
}

void CNetConnectionTalker::End() {
    if (!mInitialised) {
        return;
    }
    // The task uses the dispatcher, so it is removed before the dispatcher is deleted.
    if (mTalkerTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mTalkerTask);
        mTalkerTask = krtTask();
    }
    if (mDispatcher != nullptr && mDispatcher->IsInitialised()) {
        mDispatcher->RemoveResponseAllMsgs(TNetResponse(this, &CNetConnectionTalker::InfKeepAliveResp));
    }
    mInfConnectionId.RemoveResponse(TNetResponse(this, &CNetConnectionTalker::InfConnectionIdResp));
    // The member is cleared before the delete, so a call that comes back during destruction, such
    // as Send__ or SetBroadcastEnabled, finds null instead of a half-destroyed dispatcher.
    CNetDispatcherTalker* dispatcher = mDispatcher;
    mDispatcher = nullptr;
    delete dispatcher;
    mOwnRegistry = krtNetMsgReg();
    if (mSocket.IsOk()) {
        // Others may still hold the socket, so the delegate pointing at this object has to go
        // before the handle is dropped.
        mSocket.RemoveResultDelegate(krtNetSocket::TResultDelegate(this, &CNetConnectionTalker::SocketResults));
        mSocket = krtNetSocket();
    }
    CNetConnection::End();
}

void CNetConnectionTalker::SetBroadcastEnabled(bool enabled) {
    if (mDispatcher == nullptr) {
        return;
    }
    const krtNetMsgDesc desc =
        mDispatcher->AddMsg(gid_AskLocalBroadcastingEnabled, dtl::TypeId<TAskLocalBroadcastingEnabled>(),
                            sizeof(TAskLocalBroadcastingEnabled), &krtNetDataRW_Raw);
    const TAskLocalBroadcastingEnabled request = {uint8_t(enabled ? 1 : 0)};
    // Goes through Send and not Send__, so a request made before the connection is online is kept
    // in order with the other waiting messages.
    Send(desc, krtNetMakeData(&request, 1), 0);
}

bool CNetConnectionTalker::Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return SendInOrder(mState == eState_Online, desc, data, flags);
}

// Sends at once, without the online check in Send. Each call restarts the keep-alive interval:
// after a send at 5000 ms the next keep-alive is due from 5751 ms, since Step asks for more than
// 750 ms.
bool CNetConnectionTalker::Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    mKeepAlive.Sent(Now());
    return mDispatcher != nullptr && mDispatcher->Send(desc, data, flags);
}

void CNetConnectionTalker::DispatcherResults(CNetDispatcherTalker*, CNetDispatcherTalker::EResult result) {
    switch (result) {
        case CNetDispatcherTalker::eResult_Online:
            // The dispatcher being online is not yet the connection being online: the peer still
            // has to send the connection id, and the owner is not notified here.
            mState = eState_WaitId;
            break;
        case CNetDispatcherTalker::eResult_Failed:
            mState = eState_Failed;
            NotifyResult(krtNetConnection::eResult_Error);
            break;
        case CNetDispatcherTalker::eResult_ConnectError:
            mState = eState_ConnectError;
            NotifyResult(krtNetConnection::eResult_ConnectError);
            break;
        case CNetDispatcherTalker::eResult_Lost:
            mState = eState_Closed;
            NotifyResult(krtNetConnection::eResult_Closed);
            break;
        case CNetDispatcherTalker::eResult_TableGrew:
            mKeepAlive.Received(Now());
            // Some kept messages may have just received their ids.
            SendOfflineMessages();
            break;
        case CNetDispatcherTalker::eResult_VersionError:
            mState = eState_VersionError;
            // The socket is marked before the owner is notified, so the mark is already there when
            // the owner reacts.
            mSocket.SetVersionError();
            NotifyResult(krtNetConnection::eResult_VersionError);
            break;
        default:
            break;
    }
}

// Accepts an id only in eState_WaitId, so a repeated message on an online connection changes
// nothing.
void CNetConnectionTalker::InfConnectionIdResp(krtNetResponseParams* params) {
    if (params == nullptr || params->mConnection.Get() != this || mState != eState_WaitId) {
        return;
    }
    krtNetInt64 id;
    if (!params->mData.Holds<krtNetInt64>() || params->mData.ItemsCount() < 1) {
        return;
    }
    // Copied bytewise, so the body need not be aligned for krtNetInt64.
    std::memcpy(&id, params->mData.DataPtr(), sizeof id);
    if (id == krtNetConnectionIdInvalid) {
        NotifyResult(krtNetConnection::eResult_Error);
        return;
    }
    bool silent = true;
    // An id the connection already holds is kept and the received one is dropped; GoOnline is then
    // asked to be silent.
    if (mConnectionId == krtNetConnectionIdInvalid) {
        mConnectionId = id;
        silent = false;
    }
    mState = eState_Online;
    GoOnline(silent);
}

void CNetConnectionTalker::InfKeepAliveResp(krtNetResponseParams* params) {
    if (params == nullptr || params->mConnection.Get() != this) {
        return;
    }
    mKeepAlive.Received(Now());
}

void CNetConnectionTalker::SocketResults(krtNetSocket&, krtNetSocket&, krtNetSocket::EResult) {}

krtTask::EState CNetConnectionTalker::TalkerUpdateTask(int, krtTask, dtl::any_ptr&) {
    // Update can report results to the owner, who may release the last handle; this one keeps the
    // object alive to the end of the step.
    const krtNetConnection keep(this);
    if (mDispatcher != nullptr) mDispatcher->Update();
    // Checked after Update, which has to run in every state because it carries the handshake, and
    // whose results may have changed the state or ended the connection.
    if (mState != eState_Online || !mInitialised) {
        return krtTask::eRunning;
    }
    bool timedOut = false;
    // A missed window restarts the watch, and only the fourth miss in a row exceeds the limit of
    // three. With the last message at 1000 ms and an update every millisecond, misses fall at
    // 3251, 5502, 7753 and 10004 ms, and the last one times out.
    if (mKeepAlive.Step(Now(), timedOut)) {
        const bool alive = true;
        Send__(mInfKeepAlive, krtNetMakeData(&alive, 1), 0);
    }
    // The state is tested again because Send__ may already have led to another result, which
    // should not be followed by a second one.
    if (timedOut && mState == eState_Online) {
        mState = eState_Failed;
        NotifyResult(krtNetConnection::eResult_Error);
    }
    return krtTask::eRunning;
}

}  // namespace krt
}  // namespace vdl
