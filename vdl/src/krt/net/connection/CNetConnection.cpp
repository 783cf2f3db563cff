#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetBoundListener.h"

#include <algorithm>
#include <cstring>

#include "krt/net/connection/CNetConnectionEmptyListener.h"
#include "krt/net/connection/CNetConnectionListener.h"
#include "krt/net/connection/CNetConnectionRemoteListener.h"
#include "krt/net/connection/CNetConnectionRemoteTalker.h"
#include "krt/net/connection/CNetConnectionTalker.h"
#include "krt/net/krtNetMsg.h"
#include "krt/net/krtNetNames.h"
#include "krt/net/krtNetSocket.h"
#include "krt/time/CQueueManager.h"
#include "krt/time/Clock.h"

namespace vdl {

krtNetConnection::krtNetConnection(krt::CNetConnection* connection) : mConnection(connection) {}

bool krtNetConnection::Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) const {
    // A descriptor of an unrelated registry (or of none) names no message here.
    if (!mConnection || !mConnection->GetIsMsgDescMine(desc)) {
        return false;
    }
    return mConnection->Send(desc, data, flags);
}

bool krtNetConnection::Send(const krtNetMsgDesc& desc, uint32_t flags) const {
    if (!mConnection || !mConnection->GetIsMsgDescMine(desc)) {
        return false;
    }
    return mConnection->Send(desc, flags);
}

krtNetInt64 krtNetConnection::Id() const { return mConnection ? mConnection->Id() : krtNetConnectionIdInvalid; }
uint16_t krtNetConnection::Port() const { return mConnection ? mConnection->Port() : 0; }
bool krtNetConnection::IsListener() const { return mConnection && mConnection->IsListener(); }
int krtNetConnection::ClientsCount() const { return mConnection ? mConnection->ClientsCount() : 0; }
bool krtNetConnection::Address(char* buffer, int size) const {
    return mConnection && mConnection->Address(buffer, size);
}
bool krtNetConnection::PeerAddress(char* buffer, int size) const {
    return mConnection && mConnection->PeerAddress(buffer, size);
}
void krtNetConnection::SetBroadcastEnbled(bool enabled) const {
    if (mConnection) mConnection->SetBroadcastEnabled(enabled);
}
void krtNetConnection::SetCheckPing(bool enabled) const {
    if (mConnection) mConnection->mCheckPing = enabled;
}
void krtNetConnection::SetServerOnlyMsg(const krt::HashString<krt::CHStrMgrNS>& name) const {
    if (mConnection) mConnection->SetServerOnlyMsg(name);
}
int krtNetConnection::GetPing() const { return mConnection ? mConnection->mPing : 0; }
krtNetConnection::EReconnectionType krtNetConnection::ReconnectionType() const {
    return mConnection ? mConnection->mReconnectionType : eReconnect_Silent;
}
void krtNetConnection::SetReconnectionType(EReconnectionType type) const {
    if (mConnection) mConnection->SetReconnectionType(type);
}
krtNetMsgDesc krtNetConnection::AddMsg(const krt::HashString<krt::CHStrMgrNS>& name, dtl::TTypeId dataTypeId,
                                       uint16_t itemSize, const krtNetDataRW* dataRW) const {
    return mConnection ? mConnection->Registry().AddMsg(name, dataTypeId, itemSize, dataRW) : krtNetMsgDesc();
}
krtNetMsgDesc krtNetConnection::AddMsg(const krt::HashString<krt::CHStrMgrNS>& name) const {
    return AddMsg(name, nullptr, 0, nullptr);
}
krtNetMsgDesc krtNetConnection::GetMsg(uint16_t id) const {
    return mConnection ? mConnection->Registry().GetMsgInfo(id) : krtNetMsgDesc();
}
void krtNetConnection::AddResponseAllMsgs(const TNetResponse& response) const {
    if (mConnection) mConnection->Registry().AddResponseAllMsgs(response);
}
void krtNetConnection::RemoveResponseAllMsgs(const TNetResponse& response) const {
    if (mConnection) mConnection->Registry().RemoveResponseAllMsgs(response);
}
void krtNetConnection::AddResultDelegate(const TResultListener& listener) const {
    if (mConnection) mConnection->AddResultDelegate(listener);
}
void krtNetConnection::RemoveResultDelegate(const TResultListener& listener) const {
    if (mConnection) mConnection->RemoveResultDelegate(listener);
}
krtNetConnection krtNetConnection::AddExternalSocket(krtNetSocket& socket) const {
    return mConnection ? mConnection->AddExternalSocket(socket) : krtNetConnection();
}
void krtNetConnection::RemoveExternalSocket(krtNetConnection& client) const {
    if (mConnection) mConnection->RemoveExternalSocket(client);
}
krtNetMsgReg krtNetConnection::Registry() const { return mConnection ? mConnection->Registry() : krtNetMsgReg(); }
uint32_t krtNetConnection::TraceId() const { return mConnection ? mConnection->TraceId() : 0; }

namespace {

// Creates the kind, starts it with `start`, and keeps it in the handle on success.
template <class TKind, class TStart>
bool CreateConnection(krtNetConnection& connection, TStart start) {
    connection = krtNetConnection();
    auto* created = new TKind();
    if (created == nullptr) {
        return false;
    }
    const krtNetConnection handle(created);
    if (start(*created)) {
        connection = handle;
    }
    return connection.IsOk();
}

}  // namespace

bool krtNetConnection_CreateLocalListener(krtNetConnection& connection, uint16_t port,
                                          const krtNetConnection::TResultListener& listener) {
    return krtNetConnection_CreateLocalListener(connection, port, listener, nullptr);
}

bool krtNetConnection_CreateLocalListener(krtNetConnection& connection, uint16_t port,
                                          const krtNetConnection::TResultListener& listener,
                                          const char* bindAddress) {
    return CreateConnection<krt::CNetConnectionListener>(
        connection, [&](krt::CNetConnectionListener& kind) { return kind.Init(port, listener, bindAddress); });
}

bool krtNetConnection_CreateListener(krtNetConnection& connection, krtNetListener& engineListener,
                                     const krtNetConnection::TResultListener& listener) {
    return CreateConnection<krt::CNetConnectionListener>(
        connection, [&](krt::CNetConnectionListener& kind) { return kind.Init(engineListener, listener); });
}

bool krtNetConnection_CreateLocalTalker(krtNetConnection& connection, const char* address, uint16_t port,
                                        const krtNetConnection::TResultListener& listener) {
    return CreateConnection<krt::CNetConnectionTalker>(
        connection, [&](krt::CNetConnectionTalker& kind) { return kind.Init(address, port, listener); });
}

bool krtNetConnection_CreateTalker(krtNetConnection& connection, krtNetSocket& socket, bool listenerRegistry,
                                   const krtNetConnection::TResultListener& listener) {
    return CreateConnection<krt::CNetConnectionTalker>(
        connection, [&](krt::CNetConnectionTalker& kind) { return kind.Init(socket, listenerRegistry, listener); });
}

bool krtNetConnection_CreateEmptyListener(krtNetConnection& connection, uint16_t port,
                                          const krtNetConnection::TResultListener& listener) {
    return CreateConnection<krt::CNetConnectionEmptyListener>(
        connection, [&](krt::CNetConnectionEmptyListener& kind) { return kind.Init(port, listener); });
}

bool krtNetConnection_CreateRemoteListener(krtNetConnection& connection, const char* address, uint16_t port,
                                           const krtNetConnection::TResultListener& listener) {
    return CreateConnection<krt::CNetConnectionRemoteListener>(
        connection, [&](krt::CNetConnectionRemoteListener& kind) { return kind.Init(address, port, listener); });
}

bool krtNetConnection_CreateRemoteTalker(krtNetConnection& connection, const char* address, uint16_t port,
                                         const krtNetInt64& id, const krtNetConnection::TResultListener& listener) {
    return CreateConnection<krt::CNetConnectionRemoteTalker>(
        connection, [&](krt::CNetConnectionRemoteTalker& kind) { return kind.Init(address, port, id, listener); });
}

namespace krt {

namespace {

constexpr int32_t kPingPeriodMs = 2000;
constexpr int32_t kPingChecks = 20;

int32_t Now() { return static_cast<int32_t>(time::GetCurrentMili()); }

}  // namespace

CNetConnection::CNetConnection()
    : mPing(0),
      mCheckPing(false),
      mReconnectionType(krtNetConnection::eReconnect_OnLost),
      mInitialised(false),
      mOfflineBytes(0),
      mOnline(0),
      mTraceId(NetNextTraceId()) {}

CNetConnection::~CNetConnection() { CNetConnection::End(); }

krtNetConnection CNetConnection::AddExternalSocket(krtNetSocket&) { return krtNetConnection(); }

bool CNetConnection::Init(const TResultListener& listener, const krtNetMsgReg& registry) {
    End();
    mConnectionId = krtNetConnectionIdInvalid;
    mOnline = 0;
    mPing = 0;
    mCheckPing = false;
    mReconnectionType = krtNetConnection::eReconnect_OnLost;
    mInitialised = true;
    if (!listener.empty()) mResultListeners.push_back(listener);
    mMainListener = listener;
    mRegistry = registry;
    mUpdateTask = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eNormal, krtTask::TDelegate(this, &CNetConnection::UpdateTask), dtl::any_ptr(),
        HashString<CHStrMgrNS>("CNetConnection Update"));
    if (!IsListener()) {
        mPingDesc = mRegistry.AddMsg(gid_Ping, dtl::TypeId<int>(), sizeof(int), &krtNetDataRW_Raw);
        mPongDesc = mRegistry.AddMsg(gid_Pong, dtl::TypeId<int>(), sizeof(int), &krtNetDataRW_Raw);
        mPingTimeOut.Set(kPingPeriodMs, kPingChecks);
        mPingDesc.AddResponse(TNetResponse(this, &CNetConnection::PingDelegate));
        mPongDesc.AddResponse(TNetResponse(this, &CNetConnection::PongDelegate));
    }
    return true;
}

void CNetConnection::End() {
    if (!mInitialised) {
        return;
    }
    mPingDesc.RemoveResponse(TNetResponse(this, &CNetConnection::PingDelegate));
    mPongDesc.RemoveResponse(TNetResponse(this, &CNetConnection::PongDelegate));
    mMainListener = TResultListener();
    mResultListeners.clear();
    if (mUpdateTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mUpdateTask);
        mUpdateTask = krtTask();
    }
    mOfflineBuffer.clear();
    mOfflineBytes = 0;
    mRegistry = krtNetMsgReg();
    mInitialised = false;
}

void CNetConnection::NotifyResult(EResult result) { NotifyResult(result, krtNetConnection()); }

void CNetConnection::NotifyResult(EResult result, const krtNetConnection& client) {
    krtNetConnection self(this);
    krtNetConnection other = client;
    for (size_t index = 0; index < mResultListeners.size(); ++index) {
        const TResultListener listener = mResultListeners[index];
        listener(self, other, result);
    }
}

bool CNetConnection::SaveOfflineMessage(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    const int bytes = krtNetMsgHeaderSize + data.DataSize();
    if (int64_t(mOfflineBytes) + bytes > kMaxOfflineBytes) {
        return false;
    }
    mOfflineBuffer.push_back({desc, data, flags});
    mOfflineBytes += bytes;
    return true;
}

bool CNetConnection::SendOfflineMessages() {
    // Held: a send may report a failure whose listener releases the connection.
    const krtNetConnection keep(this);
    while (!mOfflineBuffer.empty()) {
        const TBufferItem item = mOfflineBuffer.front();
        if (item.mDesc.MsgId() == krtNetMsgIdNone || !Send__(item.mDesc, item.mData, item.mFlags)) break;
        if (mOfflineBuffer.empty()) break;
        mOfflineBuffer.erase(mOfflineBuffer.begin());
        mOfflineBytes -= krtNetMsgHeaderSize + item.mData.DataSize();
    }
    return mOfflineBuffer.empty();
}

bool CNetConnection::SendInOrder(bool online, const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    if (!online || !SendOfflineMessages() || desc.MsgId() == krtNetMsgIdNone) {
        return KeepOffline(desc, data, flags);
    }
    if (Send__(desc, data, flags)) {
        return true;
    }
    KeepOffline(desc, data, flags);
    return false;
}

bool CNetConnection::ReconnectionFrom(CNetConnection*) {
    mOnline = 1;
    return true;
}

void CNetConnection::GoOnline(bool silent) {
    mOnline = 1;
    SendOfflineMessages();
    if (!silent) NotifyResult(krtNetConnection::eResult_Online);
}

void CNetConnection::AddResultDelegate(const TResultListener& listener) {
    if (!listener.empty()) mResultListeners.push_back(listener);
}

void CNetConnection::RemoveResultDelegate(const TResultListener& listener) {
    if (listener.empty()) {
        return;
    }
    mResultListeners.erase(std::remove(mResultListeners.begin(), mResultListeners.end(), listener),
                           mResultListeners.end());
}

krtTask::EState CNetConnection::UpdateTask(int, krtTask, dtl::any_ptr&) {
    if (mOnline != 1 || (mOfflineBuffer.empty() && !mCheckPing)) {
        return krtTask::eRunning;
    }
    const krtNetConnection keep(this);
    if (!mOfflineBuffer.empty()) SendOfflineMessages();
    if (mCheckPing && mInitialised && mPingTimeOut.IsReached()) {
        const int now = Now();
        Send(mPingDesc, krtNetMakeData(&now, 1), 0);
        mPingTimeOut.Reset();
    }
    return krtTask::eRunning;
}

void CNetConnection::PingDelegate(krtNetResponseParams* params) {
    int value = 0;
    if (params == nullptr || params->mConnection.Get() != this || !params->mData.Holds<int>() ||
        params->mData.ItemsCount() < 1) {
        return;
    }
    std::memcpy(&value, params->mData.DataPtr(), sizeof value);
    Send(mPongDesc, krtNetMakeData(&value, 1), 0);
}

void CNetConnection::PongDelegate(krtNetResponseParams* params) {
    int value = 0;
    if (params == nullptr || params->mConnection.Get() != this || !params->mData.Holds<int>() ||
        params->mData.ItemsCount() < 1) {
        return;
    }
    std::memcpy(&value, params->mData.DataPtr(), sizeof value);
    const int now = Now();
    if (now >= value) mPing = now - value;
}

}  // namespace krt
}  // namespace vdl
