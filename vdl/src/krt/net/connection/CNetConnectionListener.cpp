#include "krt/net/connection/CNetConnectionListener.h"

#include <algorithm>

#include "krt/time/CQueueManager.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace krt {

namespace {

int32_t Now() { return static_cast<int32_t>(time::GetCurrentMili()); }

}  // namespace

// ---- Accepted connection ------------------------------------------------------

CNetConnectionAccepted::~CNetConnectionAccepted() { End(); }

bool CNetConnectionAccepted::Init(const krtNetSocket& socket, const krtNetMsgReg& parent,
                                  const TResultListener& listener, const TReconnectionListener& reconnection) {
    End();
    mState = eState_Created;
    mDispatcher = nullptr;
    mOwnRegistry = krtNetMsgReg(new CNetMsgRegImp());
    if (!mOwnRegistry.IsOk() || !mOwnRegistry.Get()->Init(parent.Get())) {
        mOwnRegistry = krtNetMsgReg();
        return false;
    }
    CNetConnection::Init(listener, mOwnRegistry);
    if (!reconnection.empty()) mReconnectionListeners.push_back(reconnection);
    mMainReconnectionListener = reconnection;
    mDispatcher = new CNetDispatcherAccepted();
    const bool started =
        mDispatcher != nullptr &&
        mDispatcher->Init(mOwnRegistry, socket, this,
                          CNetDispatcherAccepted::TResultListener(this, &CNetConnectionAccepted::DispatcherResultDelegate));
    if (mDispatcher != nullptr) {
        mInfConnectionId = mDispatcher->AddMsg(gid_InfConnectionId, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64),
                                               &krtNetDataRW_Raw);
        mInfKeepAlive = mDispatcher->AddMsg(gid_InfKeepAlive, dtl::TypeId<bool>(), 1, &krtNetDataRW_Raw);
        mDispatcher->AddResponseAllMsgs(TNetResponse(this, &CNetConnectionAccepted::InfKeepAliveResp));
    }
    if (!started) {
        End();
        return false;
    }
    mState = eState_Handshake;
    mSocket = socket;
    mSocket.AddResultDelegate(krtNetSocket::TResultDelegate(this, &CNetConnectionAccepted::SocketResults));
    mAcceptedTask = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eNormal, krtTask::TDelegate(this, &CNetConnectionAccepted::AcceptedUpdateTask),
        dtl::any_ptr(), HashString<CHStrMgrNS>("CNetConnectionAccepted Update"));
    mKeepAlive.Reset();
    mHandshakeTimeOut.Set(kHandshakeTimeOutMs, 1);
    return true;
}

void CNetConnectionAccepted::End() {
    if (!mInitialised) {
        return;
    }
    if (mAcceptedTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mAcceptedTask);
        mAcceptedTask = krtTask();
    }
    if (mDispatcher != nullptr) {
        mDispatcher->RemoveResponseAllMsgs(TNetResponse(this, &CNetConnectionAccepted::InfKeepAliveResp));
    }
    mOwnRegistry = krtNetMsgReg();
    mSocket.RemoveResultDelegate(krtNetSocket::TResultDelegate(this, &CNetConnectionAccepted::SocketResults));
    mSocket = krtNetSocket();
    CNetDispatcherAccepted* dispatcher = mDispatcher;
    mDispatcher = nullptr;
    delete dispatcher;
    mMainReconnectionListener = TReconnectionListener();
    mReconnectionListeners.clear();
    CNetConnection::End();
}

bool CNetConnectionAccepted::KeepOffline(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    if (SaveOfflineMessage(desc, data, flags)) {
        return true;
    }
    // A client that cannot take what is sent to it is dropped rather than
    // kept with an ever-growing backlog.
    Drop();
    return false;
}

bool CNetConnectionAccepted::Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return SendInOrder(mState == eState_Online, desc, data, flags);
}

bool CNetConnectionAccepted::Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    mKeepAlive.Sent(Now());
    return mDispatcher != nullptr && mDispatcher->Send(desc, data, flags);
}

void CNetConnectionAccepted::Drop() {
    // A connection dead of its keep-alive still holds its socket open.
    mSocket.Close();
    if (mState == eState_Dead) {
        return;
    }
    mState = eState_Dead;
    NotifyResult(krtNetConnection::eResult_ClientDropped);
}

void CNetConnectionAccepted::OnDispatcherOnline() {
    bool silent = true;
    if (mConnectionId == krtNetConnectionIdInvalid) {
        mConnectionId = GetNextConnectionId();
        silent = false;
    }
    const krtNetInt64 id = mConnectionId;
    Send__(mInfConnectionId, krtNetMakeData(&id, 1), 0);
    mState = eState_Online;
    GoOnline(silent);
}

bool CNetConnectionAccepted::DispatcherResultDelegate(CNetDispatcherAccepted*, krtNetInt64 id,
                                                      CNetDispatcherAccepted::EResult result) {
    switch (result) {
        case CNetDispatcherAccepted::eResult_Online:
            OnDispatcherOnline();
            return false;
        case CNetDispatcherAccepted::eResult_Closed:
            mState = eState_Closed;
            NotifyResult(krtNetConnection::eResult_Closed);
            return false;
        case CNetDispatcherAccepted::eResult_Lost:
            mState = eState_Lost;
            NotifyResult(krtNetConnection::eResult_Lost);
            return false;
        case CNetDispatcherAccepted::eResult_Reconnecting: {
            if (mReconnectionListeners.size() != 1) return false;
            bool accepted = false;
            const TReconnectionListener listener = mReconnectionListeners[0];
            listener(&accepted, this, id, eResult_Reconnect);
            if (accepted) mConnectionId = id;
            return accepted;
        }
        case CNetDispatcherAccepted::eResult_VersionError:
            mState = eState_VersionError;
            mSocket.SetVersionError();
            NotifyResult(krtNetConnection::eResult_VersionError);
            return false;
        default:
            return false;
    }
}

void CNetConnectionAccepted::InfKeepAliveResp(krtNetResponseParams* params) {
    if (params == nullptr || params->mConnection.Get() != this) {
        return;
    }
    mKeepAlive.Received(Now());
}

void CNetConnectionAccepted::SocketResults(krtNetSocket&, krtNetSocket&, krtNetSocket::EResult) {}

krtTask::EState CNetConnectionAccepted::AcceptedUpdateTask(int, krtTask, dtl::any_ptr&) {
    if (mState == eState_Handshake) {
        if (mHandshakeTimeOut.IsReached()) Drop();
        return krtTask::eRunning;
    }
    if (mState != eState_Online) {
        return krtTask::eRunning;
    }
    const krtNetConnection keep(this);
    bool timedOut = false;
    if (mKeepAlive.Step(Now(), timedOut)) {
        const bool alive = true;
        Send__(mInfKeepAlive, krtNetMakeData(&alive, 1), 0);
    }
    if (timedOut && mState == eState_Online) {
        mState = eState_Dead;
        NotifyResult(krtNetConnection::eResult_KeepAliveTimeOut);
    }
    return krtTask::eRunning;
}

void CNetConnectionAccepted::RemoveReconnectionListener(const TReconnectionListener& listener) {
    mReconnectionListeners.erase(std::remove(mReconnectionListeners.begin(), mReconnectionListeners.end(), listener),
                                 mReconnectionListeners.end());
    if (mMainReconnectionListener == listener) mMainReconnectionListener = TReconnectionListener();
}

bool CNetConnectionAccepted::ReconnectionFrom(CNetConnectionAccepted* newer) {
    if (newer == nullptr || newer->mDispatcher == nullptr || mDispatcher == nullptr) {
        mState = eState_Dead;
        NotifyResult(krtNetConnection::eResult_Error);
        return false;
    }
    CNetConnection::ReconnectionFrom(newer);
    const bool socketMoved = mSocket.Get() != nullptr && mSocket.Get()->ReconnectionFrom(newer->mSocket.Get());
    const bool dispatcherMoved = socketMoved && mDispatcher->ReconnectionFrom(newer->mDispatcher);
    if (!socketMoved || !dispatcherMoved) {
        mState = eState_Dead;
        NotifyResult(krtNetConnection::eResult_Error);
        return false;
    }
    mState = eState_Online;
    mKeepAlive.Reset();
    return true;
}

// ---- Listener -----------------------------------------------------------------

CNetConnectionListener::~CNetConnectionListener() { End(); }

bool CNetConnectionListener::Start(const TResultListener& listener) {
    if (!mOwnRegistry.Init(eNetPeer_Listener)) {
        return false;
    }
    return CNetConnection::Init(listener, mOwnRegistry);
}

bool CNetConnectionListener::Init(uint16_t port, const TResultListener& listener, const char* bindAddress) {
    End();
    if (!Start(listener) ||
        !krtNetListener_Create(mListener, port,
                               krtNetListener::TResultDelegate(this, &CNetConnectionListener::ListenerResults),
                               bindAddress)) {
        End();
        return false;
    }
    InitMessages();
    return true;
}

bool CNetConnectionListener::Init(krtNetListener& engineListener, const TResultListener& listener) {
    End();
    if (!engineListener.IsOk() || !Start(listener)) {
        End();
        return false;
    }
    mListener = engineListener;
    InitMessages();
    return true;
}

CNetConnectionListener::TInfoClient CNetConnectionListener::NewClientRecord(const krtNetSocket& socket,
                                                                           const krtNetConnection& connection) {
    TInfoClient record;
    record.mSocket = socket;
    record.mConnection = connection;
    record.mState = 0;
    record.mBroadcast = false;
    char address[64] = {};
    if (socket.PeerAddress(address, int(sizeof address))) record.mAddress = address;
    return record;
}

krtNetMsgDesc CNetConnectionListener::BindRelay(const krtNetMsgReg& registry, const TNetResponse& relay) {
    const krtNetMsgDesc ask =
        registry.AddMsg(gid_AskLocalBroadcastingEnabled, dtl::TypeId<TAskLocalBroadcastingEnabled>(),
                        sizeof(TAskLocalBroadcastingEnabled), &krtNetDataRW_Raw);
    ask.AddResponse(relay);
    registry.AddResponseAllMsgs(relay);
    return ask;
}

void CNetConnectionListener::UnbindRelay(const krtNetMsgReg& registry, const krtNetMsgDesc& ask,
                                         const TNetResponse& relay) {
    if (CNetMsgRegImp* imp = registry.Get()) {
        const std::vector<CNetMsgRegImp*> children = imp->mChildren;
        for (CNetMsgRegImp* child : children) krtNetMsgReg(child).RemoveResponseAllMsgs(relay);
    }
    registry.RemoveResponseAllMsgs(relay);
    ask.RemoveResponse(relay);
}

void CNetConnectionListener::InitMessages() {
    mAskLocalBroadcastingEnabled =
        BindRelay(mOwnRegistry, TNetResponse(this, &CNetConnectionListener::MsgsResponses));
    mListenerTask = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eNormal, krtTask::TDelegate(this, &CNetConnectionListener::ListenerUpdateTask),
        dtl::any_ptr(), HashString<CHStrMgrNS>("CNetConnectionListener Update"));
}

void CNetConnectionListener::End() {
    if (!mInitialised) {
        return;
    }
    for (std::vector<TInfoClient>* list : {&mClients, &mReconnectingClients, &mToRelease}) {
        while (!list->empty()) {
            Detach(list->front().mConnection);
            list->erase(list->begin());
        }
    }
    // Accepted connections may outlive this listener (their users hold them).
    UnbindRelay(mOwnRegistry, mAskLocalBroadcastingEnabled, TNetResponse(this, &CNetConnectionListener::MsgsResponses));
    if (mListenerTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mListenerTask);
        mListenerTask = krtTask();
    }
    mOwnRegistry = krtNetMsgReg();
    mListener = krtNetListener();
    CNetConnection::End();
}

int CNetConnectionListener::FindBySocket(const std::vector<TInfoClient>& list, const krtNetSocket& socket) const {
    for (size_t index = 0; index < list.size(); ++index) {
        if (list[index].mSocket == socket) return int(index);
    }
    return -1;
}

int CNetConnectionListener::FindByConnection(const std::vector<TInfoClient>& list,
                                             const CNetConnection* connection) {
    for (size_t index = 0; index < list.size(); ++index) {
        if (list[index].mConnection.Get() == connection) return int(index);
    }
    return -1;
}

void CNetConnectionListener::RemoveClient(std::vector<TInfoClient>& list, int index, bool report) {
    // Taken out of its list before the report, which may end the listener; a
    // client connection that outlives its record (a user may hold it) reports
    // nothing more here.
    const krtNetConnection client = list[size_t(index)].mConnection;
    list.erase(list.begin() + index);
    Detach(client);
    if (report) NotifyResult(krtNetConnection::eResult_ClientDisconnected, client);
}

void CNetConnectionListener::Detach(const krtNetConnection& client) {
    client.RemoveResultDelegate(TResultListener(this, &CNetConnectionListener::AcceptedResults));
    if (auto* accepted = static_cast<CNetConnectionAccepted*>(client.Get())) {
        accepted->RemoveReconnectionListener(
            CNetConnectionAccepted::TReconnectionListener(this, &CNetConnectionListener::ReconnectionResults));
    }
}

void CNetConnectionListener::ListenerResults(krtNetListener&, krtNetSocket& socket, krtNetListener::EResult result) {
    const krtNetConnection keep(this);
    switch (result) {
        case krtNetListener::eResult_Listening:
            mConnectionId = GetNextConnectionId();
            GoOnline(false);
            break;
        case krtNetListener::eResult_Closed:
            NotifyResult(krtNetConnection::eResult_Closed);
            break;
        case krtNetListener::eResult_Error:
            NotifyResult(krtNetConnection::eResult_Error);
            break;
        case krtNetListener::eResult_ClientOnline: {
            auto* accepted = new CNetConnectionAccepted();
            if (accepted == nullptr) break;
            const krtNetConnection client(accepted);
            if (!accepted->Init(socket, mOwnRegistry, TResultListener(this, &CNetConnectionListener::AcceptedResults),
                                CNetConnectionAccepted::TReconnectionListener(
                                    this, &CNetConnectionListener::ReconnectionResults))) {
                break;
            }
            mClients.push_back(NewClientRecord(socket, client));
            break;
        }
        case krtNetListener::eResult_ClientClosed:
        case krtNetListener::eResult_ClientError:
        case krtNetListener::eResult_ClientLost: {
            const int index = FindBySocket(mClients, socket);
            if (index < 0 || mClients[size_t(index)].mState == 3 || mClients[size_t(index)].mState == 5) break;
            const int32_t type = mReconnectionType;
            // A client lost before its handshake completed has no id to come
            // back with: it is gone at once.
            const bool wait = result == krtNetListener::eResult_ClientLost && mClients[size_t(index)].mState == 1 &&
                              (type == krtNetConnection::eReconnect_Always || type == krtNetConnection::eReconnect_OnLost);
            if (wait) {
                TInfoClient record = mClients[size_t(index)];
                mClients.erase(mClients.begin() + index);
                record.mState = 5;
                record.mReconnectionTimeOut.Set(kReconnectionWaitMs, kReconnectionChecks);
                // One address holds few seats in the wait: its oldest goes first.
                size_t waiting = 0;
                for (const TInfoClient& other : mReconnectingClients) {
                    waiting += !record.mAddress.empty() && other.mAddress == record.mAddress ? 1u : 0u;
                }
                for (size_t at = 0; waiting >= kWaitingPerAddress && at < mReconnectingClients.size();) {
                    if (mReconnectingClients[at].mAddress != record.mAddress) {
                        ++at;
                        continue;
                    }
                    mReconnectingClients[at].mState = 3;
                    RemoveClient(mReconnectingClients, int(at), true);
                    --waiting;
                    if (!mInitialised) return;
                }
                mReconnectingClients.push_back(record);
                break;
            }
            mClients[size_t(index)].mState = 3;
            RemoveClient(mClients, index, type != krtNetConnection::eReconnect_Silent);
            break;
        }
        default:
            break;
    }
}

void CNetConnectionListener::AcceptedResults(krtNetConnection& connection, krtNetConnection&, EResult result) {
    const krtNetConnection keep(this);
    const int index = FindByConnection(mClients, connection.Get());
    switch (result) {
        case krtNetConnection::eResult_Online:
            if (index < 0 || mClients[size_t(index)].mState != 0) break;
            mClients[size_t(index)].mState = 1;
            NotifyResult(krtNetConnection::eResult_NewClient, connection);
            break;
        case krtNetConnection::eResult_VersionError:
            if (index >= 0) RemoveClient(mClients, index, false);
            break;
        case krtNetConnection::eResult_KeepAliveTimeOut:
            if (index < 0 || mClients[size_t(index)].mState == 3) break;
            mClients[size_t(index)].mState = 3;
            RemoveClient(mClients, index, true);
            break;
        case krtNetConnection::eResult_ClientDropped: {
            // Reported as gone only when it had been reported as new.
            if (index >= 0) {
                const bool reported = mClients[size_t(index)].mState == 1;
                mClients[size_t(index)].mState = 3;
                RemoveClient(mClients, index, reported);
                break;
            }
            const int waiting = FindByConnection(mReconnectingClients, connection.Get());
            if (waiting >= 0) RemoveClient(mReconnectingClients, waiting, true);
            break;
        }
        default:
            break;
    }
}

void CNetConnectionListener::ReconnectionResults(bool* answer, CNetConnectionAccepted* asking, const krtNetInt64& id,
                                                 CNetConnectionAccepted::EResult) {
    if (answer == nullptr) {
        return;
    }
    *answer = false;
    if (id == krtNetConnectionIdInvalid) {
        return;
    }
    int old = -1;
    for (size_t index = 0; index < mReconnectingClients.size(); ++index) {
        if (mReconnectingClients[index].mConnection.Id() == id) old = int(index);
    }
    const int fresh = FindByConnection(mClients, asking);
    if (old < 0 || fresh < 0 || mListener.Get() == nullptr) {
        return;
    }
    TInfoClient& waiting = mReconnectingClients[size_t(old)];
    auto* previous = static_cast<CNetConnectionAccepted*>(waiting.mConnection.Get());
    if (!mListener.Get()->ReconnectionFrom(waiting.mSocket, mClients[size_t(fresh)].mSocket) ||
        !previous->ReconnectionFrom(asking)) {
        return;
    }
    TInfoClient record = waiting;
    record.mState = 1;
    // The new connection is still handling "Reconnecting": it is released at
    // the next update.
    mToRelease.push_back(mClients[size_t(fresh)]);
    mClients.erase(mClients.begin() + fresh);
    mReconnectingClients.erase(mReconnectingClients.begin() + old);
    mClients.push_back(record);
    *answer = true;
}

void CNetConnectionListener::MsgsResponses(krtNetResponseParams* params) {
    RelayClientMessage(mClients, mOwnRegistry, mServerOnly, params);
}

void CNetConnectionListener::RelayClientMessage(std::vector<TInfoClient>& clients, const krtNetMsgReg& registry,
                                                const std::vector<HashString<CHStrMgrNS>>& serverOnly,
                                                krtNetResponseParams* params) {
    if (params == nullptr || params->mHeader == nullptr) {
        return;
    }
    const CNetConnection* sender = params->mConnection.Get();
    if (params->mDesc.MsgStrId() == gid_AskLocalBroadcastingEnabled) {
        // Only a client whose handshake completed gets broadcasts: one that
        // never finishes it would keep them all.
        const int index = FindByConnection(clients, sender);
        if (index >= 0 && clients[size_t(index)].mState == 1 &&
            params->mData.Holds<TAskLocalBroadcastingEnabled>() && params->mData.ItemsCount() >= 1) {
            clients[size_t(index)].mBroadcast = params->mData.DataPtr()[0] != 0;
        }
        return;
    }
    if ((params->mHeader->mFlags & krtNetMsgFlag_Broadcast) == 0) {
        return;
    }
    // Relayed only from clients whose handshake completed, and never a kernel message.
    const uint16_t id = params->mHeader->mMsgId;
    const int index = FindByConnection(clients, sender);
    if (index < 0 || clients[size_t(index)].mState != 1 || registry.IsKernelMsg(id)) {
        return;
    }
    for (const HashString<CHStrMgrNS>& name : serverOnly) {
        if (name == params->mDesc.MsgStrId()) return;
    }
    std::vector<krtNetConnection> targets;
    for (const TInfoClient& client : clients) {
        if (client.mBroadcast && client.mConnection.Get() != sender) targets.push_back(client.mConnection);
    }
    const uint32_t flags = params->mHeader->mFlags;
    const krtNetData data = params->mData;
    for (const krtNetConnection& target : targets) {
        target.Send(target.GetMsg(id), data, flags);
    }
}

void CNetConnectionListener::SetServerOnlyMsg(const HashString<CHStrMgrNS>& name) { AddServerOnly(mServerOnly, name); }

void CNetConnectionListener::AddServerOnly(std::vector<HashString<CHStrMgrNS>>& serverOnly,
                                           const HashString<CHStrMgrNS>& name) {
    for (const HashString<CHStrMgrNS>& known : serverOnly) {
        if (known == name) return;
    }
    serverOnly.push_back(name);
}

bool CNetConnectionListener::Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return Send__(desc, data, flags);
}

bool CNetConnectionListener::Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return SendToBroadcasting(mClients, desc, data, flags);
}

bool CNetConnectionListener::SendToBroadcasting(const std::vector<TInfoClient>& clients, const krtNetMsgDesc& desc,
                                                const krtNetData& data, uint32_t flags) {
    if ((flags & krtNetMsgFlag_Broadcast) == 0) {
        return false;
    }
    std::vector<krtNetConnection> targets;
    for (const TInfoClient& client : clients) {
        if (client.mBroadcast) targets.push_back(client.mConnection);
    }
    for (const krtNetConnection& target : targets) target.Send(desc, data, flags);
    return true;
}

krtTask::EState CNetConnectionListener::ListenerUpdateTask(int, krtTask, dtl::any_ptr&) {
    const krtNetConnection keep(this);
    while (!mToRelease.empty()) RemoveClient(mToRelease, 0, false);
    for (size_t index = 0; index < mReconnectingClients.size();) {
        if (!mReconnectingClients[index].mReconnectionTimeOut.IsReached()) {
            ++index;
            continue;
        }
        mReconnectingClients[index].mState = 3;
        RemoveClient(mReconnectingClients, int(index), true);
        if (!mInitialised) break;
    }
    return krtTask::eRunning;
}

}  // namespace krt
}  // namespace vdl
