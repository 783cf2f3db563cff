#include "krt/net/dispatcher/CNetDispatcher.h"

#include <cstring>

#include "krt/net/krtNetNames.h"
#include "krt/time/CQueueManager.h"

namespace vdl {
namespace krt {

namespace {
constexpr int kReceiveBufferBytes = 50000;
}  // namespace

CNetDispatcher::CNetDispatcher()
    : mOwner(nullptr), mInitialised(false), mTraceId(NetNextTraceId()), mDestroyedFlag(nullptr) {}

CNetDispatcher::~CNetDispatcher() {
    CNetDispatcher::End();
    if (mDestroyedFlag != nullptr) *mDestroyedFlag = true;
}

bool CNetDispatcher::Init(const krtNetMsgReg& registry, CNetConnection* owner) {
    End();
    mInitialised = true;
    mRegistry = registry;
    mOwner = owner;
    if (!mReceiveBuffer.Init(kReceiveBufferBytes, mRegistry)) {
        End();
        return false;
    }
    mTask = krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eNormal,
                                                      krtTask::TDelegate(this, &CNetDispatcher::Update),
                                                      dtl::any_ptr(), HashString<CHStrMgrNS>("DispatcherAccepted"));
    return true;
}

void CNetDispatcher::End() {
    if (!mInitialised) {
        return;
    }
    if (mTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
        mTask = krtTask();
    }
    mInitialised = false;
}

krtNetMsgDesc CNetDispatcher::AddMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                                     const krtNetDataRW* dataRW) {
    return mRegistry.AddMsg(name, dataTypeId, itemSize, dataRW);
}

void CNetDispatcher::AddResponseAllMsgs(const TNetResponse& response) { mRegistry.AddResponseAllMsgs(response); }

void CNetDispatcher::RemoveResponseAllMsgs(const TNetResponse& response) {
    mRegistry.RemoveResponseAllMsgs(response);
}

int CNetDispatcher::FillMessageTable(const TListenerInfoMsg* entries, int count) {
    return mRegistry.FillMessageTable(entries, count);
}

krtNetMsgDesc CNetDispatcher::AddKernelMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId,
                                           uint16_t itemSize) {
    return AddMsg(name, typeId, itemSize, typeId != nullptr ? &krtNetDataRW_Raw : nullptr);
}

void CNetDispatcher::AttachSocket(const krtNetSocket& socket, const krtNetSocket::TResultDelegate& results) {
    mSocket = socket;
    mSocketResults = results;
    mSocket.AddResultDelegate(results);
}

void CNetDispatcher::DetachSocket() {
    mSocket.RemoveResultDelegate(mSocketResults);
    mSocket = krtNetSocket();
    mSocketResults = krtNetSocket::TResultDelegate();
}

void CNetDispatcher::Handle(const krtNetMsgDesc& desc, const TNetResponse& response) {
    desc.AddResponse(response);
    mHandlers.push_back({desc, response});
}

void CNetDispatcher::Unhandle() {
    for (const auto& handler : mHandlers) handler.first.RemoveResponse(handler.second);
    mHandlers.clear();
}

void CNetDispatcher::AddHandshakeMessages() {
    mAskMessagesTable = AddKernelMsg(gid_AskMessagesTable, nullptr, 0);
    mReconnectingDesc = AddKernelMsg(gid_Reconnecting, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64));
    mResReconnecting = AddKernelMsg(gid_ResReconnecting, dtl::TypeId<bool>(), 1);
    mResMessagesTable = AddKernelMsg(gid_ResMessagesTable, dtl::TypeId<TListenerInfoMsg>(), sizeof(TListenerInfoMsg));
    mInfMasterReady = AddKernelMsg(gid_InfMasterReady, nullptr, 0);
    mAskVersionOk = AddKernelMsg(gid_AskVersionOk, dtl::TypeId<int>(), sizeof(int));
    mResVersionOk = AddKernelMsg(gid_ResVersionOk, dtl::TypeId<bool>(), 1);
}

krtTask::EState CNetDispatcher::Update(int, krtTask, dtl::any_ptr&) {
    SendPending_ProtocolMsg();
    return krtTask::eRunning;
}

bool CNetDispatcher::Send_ProtocolMsg(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    if (mPending.empty() && Send_LowLevel(desc, data, flags)) {
        return true;
    }
    SavePending_ProtocolMsg(desc, data, flags);
    return true;
}

bool CNetDispatcher::SendPending_ProtocolMsg() {
    while (!mPending.empty()) {
        const TBufferItem item = mPending.front();
        if (item.mDesc.MsgId() == krtNetMsgIdNone || !Send_LowLevel(item.mDesc, item.mData, item.mFlags)) break;
        mPending.erase(mPending.begin());
    }
    return mPending.empty();
}

void CNetDispatcher::SavePending_ProtocolMsg(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    mPending.push_back({desc, data, flags});
}

bool CNetDispatcher::ProcessMsgBuffer() {
    const krtNetConnection connection(mOwner);
    bool destroyed = false;
    bool* outer = mDestroyedFlag;
    mDestroyedFlag = &destroyed;
    while (mReceiveBuffer.NextMsgDesc().IsOk()) {
        const krtNetMsgHeader* header = nullptr;
        krtNetData data;
        // A message whose payload does not fit its descriptor is skipped.
        if (!mReceiveBuffer.ReadNextMsg(&header, data)) continue;
        const krtNetMsgDesc desc = mReceiveBuffer.Registry().GetMsgInfo(header->mMsgId);
        ProcessMessage(connection, header, desc, data);
        if (destroyed) {
            if (outer != nullptr) *outer = true;
            return false;
        }
    }
    mDestroyedFlag = outer;
    return true;
}

bool CNetDispatcher::ReceiveAndDispatch(krtNetSocket& socket) {
    const int available = socket.DataToReceive();
    if (available > 0) mReceiveBuffer.RewindWhenEmpty();
    if (available > 0 && mReceiveBuffer.SpaceNeeded(available)) {
        const int received = socket.Receive(mReceiveBuffer.WriteBufferPtr(), mReceiveBuffer.FreeSize());
        if (received > 0) mReceiveBuffer.WrittenData(received);
    }
    return ProcessMsgBuffer();
}

bool CNetDispatcher::SendWithTrace(krtNetSocket& socket, const krtNetMsgDesc& desc, const krtNetData& data,
                                   uint32_t flags, const char* sentText, const char* errorText) {
    const CNetRawMsg raw(desc, data, flags);
    if (raw.Buffer() != nullptr && raw.Length() > 0) {
        NetLogMessage(mTraceId, sentText, desc, data);
        if (socket.Send(raw.Buffer(), raw.Length()) >= 0) return true;
    }
    NetLogMessage(mTraceId, errorText, desc, data);
    return false;
}

namespace {

// The first item of a block of T, or false when the block holds none.
template <class T>
bool FirstItem(const krtNetData& data, T& value) {
    if (!data.Holds<T>() || data.ItemsCount() < 1) return false;
    std::memcpy(&value, data.DataPtr(), sizeof value);
    return true;
}

// A bool from the wire: its byte, read as != 0.
bool FirstFlag(const krtNetData& data, bool& value) {
    if (!data.Holds<bool>() || data.ItemsCount() < 1) return false;
    value = data.DataPtr()[0] != 0;
    return true;
}

// Message tables travel in pieces of at most this many entries: a message
// carries at most 65535 payload bytes.
constexpr uint32_t kMaxTableEntries = 0xFFFF / sizeof(TListenerInfoMsg);

}  // namespace

// ---- Listening side -----------------------------------------------------------

CNetDispatcherAccepted::~CNetDispatcherAccepted() { End(); }

bool CNetDispatcherAccepted::Init(const krtNetMsgReg& registry, const krtNetSocket& socket, CNetConnection* owner,
                                  const TResultListener& listener) {
    End();
    if (registry.PeerType() != eNetPeer_Listener || !CNetDispatcher::Init(registry, owner)) {
        End();
        return false;
    }
    AddHandshakeMessages();
    Handle(mAskVersionOk, TNetResponse(this, &CNetDispatcherAccepted::AskVersionOkResp));
    Handle(mAskMessagesTable, TNetResponse(this, &CNetDispatcherAccepted::AskMessagesTableResp));
    Handle(mReconnectingDesc, TNetResponse(this, &CNetDispatcherAccepted::ReconnectingResp));
    mState = 1;
    mAnnouncedCount = 0;
    mVersionChecked = false;
    mResultListener = listener;
    AttachSocket(socket, krtNetSocket::TResultDelegate(this, &CNetDispatcherAccepted::SocketResults));
    return true;
}

void CNetDispatcherAccepted::End() {
    if (!mInitialised) {
        return;
    }
    Unhandle();
    DetachSocket();
    mResultListener = TResultListener();
    CNetDispatcher::End();
}

bool CNetDispatcherAccepted::Report(EResult result, const krtNetInt64& id) {
    const TResultListener listener = mResultListener;
    return listener.empty() ? false : listener(this, id, result);
}

void CNetDispatcherAccepted::SendBool(const krtNetMsgDesc& desc, bool value) {
    Send_ProtocolMsg(desc, krtNetMakeData(&value, 1), 0);
}

krtTask::EState CNetDispatcherAccepted::Update(int count, krtTask task, dtl::any_ptr& userData) {
    CNetDispatcher::Update(count, task, userData);
    if (mState == 4) SendNewRegisteredMessages();
    return krtTask::eRunning;
}

bool CNetDispatcherAccepted::Send_LowLevel(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return SendWithTrace(mSocket, desc, data, flags, "<=send=> [CNetDispatcherAccepted]",
                         "<=send=> ***ERROR*** [CNetDispatcherAccepted]");
}

bool CNetDispatcherAccepted::Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    if (desc.MsgId() == krtNetMsgIdNone || mState != 4) {
        return false;
    }
    SendNewRegisteredMessages();
    if (!mPending.empty()) {
        return false;
    }
    return Send_LowLevel(desc, data, flags);
}

void CNetDispatcherAccepted::SendNewRegisteredMessages() {
    const uint32_t size = mRegistry.MsgsCount();
    while (uint32_t(mAnnouncedCount) < size) {
        const uint32_t first = uint32_t(mAnnouncedCount);
        const uint32_t end = size - first > kMaxTableEntries ? first + kMaxTableEntries : size;
        krtNetData table;
        if (!mRegistry.CreateNetDataMsgs(table, uint16_t(first), uint16_t(end))) return;
        Send_ProtocolMsg(mResMessagesTable, table, 0);
        mAnnouncedCount = int32_t(end);
    }
}

bool CNetDispatcherAccepted::ReconnectionFrom(CNetDispatcherAccepted*) {
    // The stream starts afresh on the new transport: bytes left of the lost one
    // are dropped.
    mReceiveBuffer.Init(kReceiveBufferBytes, mRegistry);
    mState = 4;
    SendBool(mResReconnecting, true);
    return true;
}

void CNetDispatcherAccepted::AskVersionOkResp(krtNetResponseParams* params) {
    if (!FromOwner(params) || mVersionChecked) {
        return;
    }
    mVersionChecked = true;
    int version = 0;
    if (FirstItem(params->mData, version) && version == kNetProtocolVersion) {
        mState = 3;
        SendBool(mResVersionOk, true);
        return;
    }
    SendBool(mResVersionOk, false);
    mState = 5;
    Report(eResult_VersionError, krtNetConnectionIdInvalid);
}

void CNetDispatcherAccepted::AskMessagesTableResp(krtNetResponseParams* params) {
    if (!FromOwner(params)) {
        return;
    }
    if (mState == 3 || mState == 4) {
        const bool first = mState == 3;
        mAnnouncedCount = 0;
        SendNewRegisteredMessages();
        if (first) {
            mState = 4;
            Report(eResult_Online, krtNetConnectionIdInvalid);
        }
    } else if (mState == 2) {
        mState = 5;
        Report(eResult_VersionError, krtNetConnectionIdInvalid);
    }
}

void CNetDispatcherAccepted::ReconnectingResp(krtNetResponseParams* params) {
    // Only a talker whose version was accepted may ask for its old seat.
    if (!FromOwner(params) || mState != 3) {
        return;
    }
    krtNetInt64 id;
    if (!FirstItem(params->mData, id)) {
        return;
    }
    bool destroyed = false;
    bool* outer = mDestroyedFlag;
    mDestroyedFlag = &destroyed;
    const bool attached = Report(eResult_Reconnecting, id);
    if (destroyed) {
        if (outer != nullptr) *outer = true;
        return;
    }
    mDestroyedFlag = outer;
    if (!attached) SendBool(mResReconnecting, false);
}

void CNetDispatcherAccepted::SocketResults(krtNetSocket&, krtNetSocket&, krtNetSocket::EResult result) {
    switch (result) {
        case krtNetSocket::eResult_Online:
            if (mState != 1) break;
            Send_ProtocolMsg(mInfMasterReady, krtNetDataEmpty, 0);
            mState = 2;
            break;
        case krtNetSocket::eResult_Closed:
            mState = 6;
            Report(eResult_Closed, krtNetConnectionIdInvalid);
            break;
        case krtNetSocket::eResult_Lost:
            mState = 7;
            Report(eResult_Lost, krtNetConnectionIdInvalid);
            break;
        case krtNetSocket::eResult_DataReceived:
            ReceiveAndDispatch(mSocket);
            break;
        default:
            break;
    }
}

// ---- Talking side -------------------------------------------------------------

CNetDispatcherTalker::~CNetDispatcherTalker() { End(); }

bool CNetDispatcherTalker::Init(const krtNetMsgReg& registry, CNetConnection* owner, const krtNetSocket& socket,
                                const TResultListener& listener) {
    End();
    if (!CNetDispatcher::Init(registry, owner)) {
        return false;
    }
    AddHandshakeMessages();
    Handle(mInfMasterReady, TNetResponse(this, &CNetDispatcherTalker::InfMasterReadyResp));
    Handle(mResVersionOk, TNetResponse(this, &CNetDispatcherTalker::ResVersionOkResp));
    Handle(mResMessagesTable, TNetResponse(this, &CNetDispatcherTalker::ResMessagesTableResp));
    Handle(mResReconnecting, TNetResponse(this, &CNetDispatcherTalker::ResReconnectingResp));
    mState = eState_WaitSocket;
    mReconnecting = false;
    mAttempts = 0;
    mResultListener = listener;
    AttachSocket(socket, krtNetSocket::TResultDelegate(this, &CNetDispatcherTalker::SocketResults));
    // A socket handed over already online does not report it again.
    if (mSocket.GetState() == krtNetSocket::eState_Online) mState = eState_WaitMasterReady;
    return true;
}

void CNetDispatcherTalker::End() {
    if (!mInitialised) {
        return;
    }
    Unhandle();
    DetachSocket();
    mResultListener = TResultListener();
    CNetDispatcher::End();
}

void CNetDispatcherTalker::Report(EResult result) {
    const TResultListener listener = mResultListener;
    if (!listener.empty()) listener(this, result);
}

bool CNetDispatcherTalker::Send_LowLevel(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    if (desc.MsgId() == krtNetMsgIdNone) {
        return false;
    }
    return SendWithTrace(mSocket, desc, data, flags, "<=send=> [CNetDispatcherTalker]",
                         "<=send=> ***ERROR*** [CNetDispatcherTalker]");
}

bool CNetDispatcherTalker::Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return desc.MsgId() != krtNetMsgIdNone && mState == eState_Online && mPending.empty() &&
           Send_LowLevel(desc, data, flags);
}

void CNetDispatcherTalker::SendVersion() {
    const int version = kNetProtocolVersion;
    Send_ProtocolMsg(mAskVersionOk, krtNetMakeData(&version, 1), 0);
}

void CNetDispatcherTalker::Update() {
    if (mState == eState_WaitVersion) {
        if (mVersionTimeOut.IsReached()) {
            mState = eState_Failed;
            Report(eResult_VersionError);
            return;
        }
        SendVersion();
    } else if (mState == eState_WaitReconnect) {
        if (!mReconnectTimeOut.IsReached()) return;
        mState = eState_WaitSocket;
        auto* socket = mSocket.Get();
        if (socket == nullptr || !socket->Reconnect()) {
            // No socket could be made: counted as a failed attempt.
            SocketResults(mSocket, mSocket, krtNetSocket::eResult_ConnectError);
        }
    }
}

void CNetDispatcherTalker::TryReconnect(EState fallBack) {
    mFallBack = fallBack;
    mState = eState_WaitReconnect;
    mReconnectTimeOut.Set(kReconnectTimeOutMs, kTimeOutChecks);
    mAttempts = 0;
    if (mOwner != nullptr) mOwner->TryingReconnect();
    mReconnecting = true;
}

void CNetDispatcherTalker::InfMasterReadyResp(krtNetResponseParams* params) {
    if (!FromOwner(params) || mState != eState_WaitMasterReady) {
        return;
    }
    mVersionTimeOut.Set(kVersionTimeOutMs, kTimeOutChecks);
    SendVersion();
    mState = eState_WaitVersion;
}

void CNetDispatcherTalker::ResVersionOkResp(krtNetResponseParams* params) {
    // Only the answer to the question asked moves the state.
    if (!FromOwner(params) || mState != eState_WaitVersion) {
        return;
    }
    bool accepted = false;
    FirstFlag(params->mData, accepted);
    if (!accepted) {
        mState = eState_Failed;
        Report(eResult_VersionError);
        return;
    }
    if (!mReconnecting) {
        Send_ProtocolMsg(mAskMessagesTable, krtNetDataEmpty, 0);
        mState = eState_WaitTable;
        return;
    }
    const krtNetInt64 id = mOwner != nullptr ? mOwner->Id() : krtNetConnectionIdInvalid;
    Send_ProtocolMsg(mReconnectingDesc, krtNetMakeData(&id, 1), 0);
    mState = eState_WaitReconnected;
}

void CNetDispatcherTalker::ResMessagesTableResp(krtNetResponseParams* params) {
    if (!FromOwner(params) ||
        (mState != eState_WaitTable && mState != eState_Online && mState != eState_WaitReconnected)) {
        return;
    }
    const krtNetData& data = params->mData;
    if (data.Holds<TListenerInfoMsg>()) {
        FillMessageTable(reinterpret_cast<const TListenerInfoMsg*>(data.DataPtr()), data.ItemsCount());
    }
    if (mState == eState_WaitTable) {
        const bool wasReconnecting = mReconnecting;
        mState = eState_Online;
        mReconnecting = false;
        if (!wasReconnecting) Report(eResult_Online);
        return;
    }
    Report(eResult_TableGrew);
}

void CNetDispatcherTalker::ResReconnectingResp(krtNetResponseParams* params) {
    if (!FromOwner(params) || mState != eState_WaitReconnected) {
        return;
    }
    bool attached = false;
    FirstFlag(params->mData, attached);
    mReconnecting = false;
    if (attached) {
        mState = eState_Online;
        if (mOwner != nullptr) mOwner->NotifyReconnectedWithSameServer();
        return;
    }
    DetachSocket();
    mState = eState_Closed;
    Report(eResult_Lost);
}

void CNetDispatcherTalker::SocketResults(krtNetSocket&, krtNetSocket&, krtNetSocket::EResult result) {
    switch (result) {
        case krtNetSocket::eResult_Online:
            mState = eState_WaitMasterReady;
            break;
        case krtNetSocket::eResult_Closed:
            if (mReconnecting) {
                mState = eState_WaitReconnect;
                break;
            }
            mState = eState_Closed;
            Report(eResult_Failed);
            break;
        case krtNetSocket::eResult_Lost: {
            if (mReconnecting) {
                mState = eState_WaitReconnect;
                break;
            }
            const krtNetConnection::EReconnectionType type =
                mOwner != nullptr ? mOwner->mReconnectionType : krtNetConnection::eReconnect_Never;
            const bool canReconnect =
                (type == krtNetConnection::eReconnect_Always || type == krtNetConnection::eReconnect_OnLost) &&
                mOwner != nullptr && mOwner->Id() != krtNetConnectionIdInvalid;
            if (canReconnect) {
                TryReconnect(eState_Closed);
                break;
            }
            mState = eState_Closed;
            Report(eResult_Lost);
            break;
        }
        case krtNetSocket::eResult_Error:
            if (mReconnecting) {
                mState = eState_WaitReconnect;
                break;
            }
            mState = eState_Failed;
            Report(eResult_Failed);
            break;
        case krtNetSocket::eResult_ConnectError:
            if (!mReconnecting) {
                mState = eState_ConnectError;
                Report(eResult_ConnectError);
                break;
            }
            ++mAttempts;
            mReconnectTimeOut.Reset();
            if (mAttempts < kMaxReconnectAttempts) {
                mState = eState_WaitReconnect;
                break;
            }
            mState = mFallBack;
            mReconnecting = false;
            Report(mFallBack == eState_Failed ? eResult_Failed : eResult_Lost);
            break;
        case krtNetSocket::eResult_DataReceived:
            ReceiveAndDispatch(mSocket);
            break;
        default:
            break;
    }
}

}  // namespace krt
}  // namespace vdl
