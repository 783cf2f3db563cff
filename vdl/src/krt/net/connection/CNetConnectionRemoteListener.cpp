#include "krt/net/connection/CNetConnectionRemoteListener.h"

#include <cstring>

#include "krt/net/connection/CNetConnectionListener.h"

namespace vdl {
namespace krt {

// ---- Remote accepted connection -----------------------------------------------

CNetConnectionRemoteAccepted::~CNetConnectionRemoteAccepted() { End(); }

bool CNetConnectionRemoteAccepted::Init(const krtNetConnection& bridge, const krtNetMsgReg& listenerRegistry,
                                        const krtNetInt64& clientId, const TResultListener& listener, uint16_t port) {
    End();
    Clear();
    mOwnRegistry = krtNetMsgReg(new CNetMsgRegImp());
    if (!bridge.IsOk() || !mOwnRegistry.IsOk() || !mOwnRegistry.Get()->Init(listenerRegistry.Get()) ||
        !CNetConnection::Init(listener, mOwnRegistry)) {
        End();
        return false;
    }
    mBridge = bridge;
    mPort = port;
    mBridge.AddResultDelegate(TResultListener(this, &CNetConnectionRemoteAccepted::ConnectionResult));
    mOwnRegistry.AddRegisteredMsgDelegate(TNetRegisteredMsg(this, &CNetConnectionRemoteAccepted::NewMsgDescDelegate));
    mBehalfRemoteConn =
        mBridge.AddMsg(gid_BehalfRemoteConn, dtl::TypeId<unsigned char>(), krtNetMsgVariableSize, &krtNetDataRW_Raw);
    mBehalfRemoteConn.AddResponse(TNetResponse(this, &CNetConnectionRemoteAccepted::BehalfRemoteConn_Resp));
    // The table travels wrapped, under the kernel message of the own registry.
    mInfRegisterMessage =
        mOwnRegistry.GetMsgInfo(uint16_t(mOwnRegistry.Get()->FindOnline(gid_InfRegisterMessage).MsgId()));
    mConnectionId = GetNextConnectionId();
    const krtNetMsgDesc answer = mBridge.AddMsg(gid_ResAcceptNewClient, dtl::TypeId<TResAcceptNewClientMsg>(),
                                                sizeof(TResAcceptNewClientMsg), &krtNetDataRW_Raw);
    const TResAcceptNewClientMsg record = {clientId, mConnectionId};
    mBridge.Send(answer, krtNetMakeData(&record, 1), 0);
    // Online only once the time-out task has run: never inside the bridge's
    // request.
    mGoOnlineTimeOut =
        krtNetTimeOut_Start(dtl::delegate<void(krtNetInt64)>(this, &CNetConnectionRemoteAccepted::LazyGoOnline), 1);
    mState = eState_Accepted;
    return true;
}

void CNetConnectionRemoteAccepted::Clear() {
    mPort = 0;
    mAnnounced = 0;
    mState = eState_Created;
    mGoOnlineTimeOut = krtNetTimeOutIdInvalid;
}

void CNetConnectionRemoteAccepted::End() {
    if (!mInitialised) {
        return;
    }
    if (mGoOnlineTimeOut != krtNetTimeOutIdInvalid) {
        krtNetTimeOut_Cancel(mGoOnlineTimeOut);
        mGoOnlineTimeOut = krtNetTimeOutIdInvalid;
    }
    mOwnRegistry.RemoveRegisteredMsgDelegate(
        TNetRegisteredMsg(this, &CNetConnectionRemoteAccepted::NewMsgDescDelegate));
    mBehalfRemoteConn.RemoveResponse(TNetResponse(this, &CNetConnectionRemoteAccepted::BehalfRemoteConn_Resp));
    mBridge.RemoveResultDelegate(TResultListener(this, &CNetConnectionRemoteAccepted::ConnectionResult));
    mOwnRegistry = krtNetMsgReg();
    mBridge = krtNetConnection();
    CNetConnection::End();
}

void CNetConnectionRemoteAccepted::LazyGoOnline(krtNetInt64) {
    mGoOnlineTimeOut = krtNetTimeOutIdInvalid;
    if (mState != eState_Accepted) {
        return;
    }
    const krtNetConnection keep(this);
    SendNewRegisteredMessages();
    mState = eState_Online;
    GoOnline(false);
}

bool CNetConnectionRemoteAccepted::SendNewRegisteredMessages() {
    const int count = int(mOwnRegistry.MsgsCount());
    if (mAnnounced < count) {
        krtNetData entries;
        if (mOwnRegistry.CreateNetDataMsgs(entries, uint16_t(mAnnounced), uint16_t(count)) &&
            Send__(mInfRegisterMessage, entries, 0)) {
            mAnnounced = count;
        }
    }
    return mAnnounced >= int(mOwnRegistry.MsgsCount());
}

void CNetConnectionRemoteAccepted::NewMsgDescDelegate(const krtNetMsgDesc&) {
    // Announced at once to a client that already has the table.
    if (mState == eState_Online) SendNewRegisteredMessages();
}

bool CNetConnectionRemoteAccepted::Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    // The client reads a message only with its table entry: a message that
    // cannot follow its announcement is dropped and the send fails.
    if (mState == eState_Closed || !SendNewRegisteredMessages()) {
        return false;
    }
    return Send__(desc, data, flags);
}

bool CNetConnectionRemoteAccepted::Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return NetSendBehalf(mBridge, mBehalfRemoteConn, desc, data, flags, krtNetConnection(this));
}

void CNetConnectionRemoteAccepted::BehalfRemoteConn_Resp(krtNetResponseParams* params) {
    // Every accepted connection of the listener sees every body; the id in
    // its first 8 bytes says whose it is.
    if (params == nullptr || params->mConnection != mBridge || mState == eState_Closed ||
        params->mData.TypeId() != dtl::TypeId<unsigned char>() || params->mData.DataSize() < 8) {
        return;
    }
    krtNetInt64 owner;
    std::memcpy(&owner, params->mData.DataPtr(), 8);
    if (owner != mConnectionId) {
        return;
    }
    const krtNetConnection keep(this);
    NetProcessBehalf(params->mData, mOwnRegistry, keep);
}

void CNetConnectionRemoteAccepted::SetBroadcastEnabled(bool enabled) {
    if (!mBridge.IsOk()) return;
    const krtNetMsgDesc ask = mOwnRegistry.AddMsg(gid_AskBroadcastingEnabled, dtl::TypeId<TAskBroadcastingEnabled>(),
                                                  sizeof(TAskBroadcastingEnabled), &krtNetDataRW_Raw);
    const TAskBroadcastingEnabled record = {uint8_t(enabled ? 1 : 0)};
    mBridge.Send(ask, krtNetMakeData(&record, 1), 0);
}

void CNetConnectionRemoteAccepted::Close() {
    if (mState == eState_Closed) {
        return;
    }
    mState = eState_Closed;
    NotifyResult(krtNetConnection::eResult_Closed);
}

void CNetConnectionRemoteAccepted::Forget() {
    mState = eState_Closed;
    mBridge.RemoveResultDelegate(TResultListener(this, &CNetConnectionRemoteAccepted::ConnectionResult));
}

void CNetConnectionRemoteAccepted::ConnectionResult(krtNetConnection& bridge, krtNetConnection&, EResult result) {
    if (bridge == mBridge &&
        (result == krtNetConnection::eResult_Closed || result == krtNetConnection::eResult_Error)) {
        const krtNetConnection keep(this);
        Close();
    }
}

// ---- Remote listener --------------------------------------------------------------

CNetConnectionRemoteListener::~CNetConnectionRemoteListener() { End(); }

bool CNetConnectionRemoteListener::Init(const char* balancerAddress, uint16_t balancerPort,
                                        const TResultListener& listener) {
    End();
    Clear();
    if (!mListenerRegistry.Init(eNetPeer_Listener) || !CNetConnection::Init(listener, mListenerRegistry) ||
        !mListenerRegistry.AddResponseAllMsgs(TNetResponse(this, &CNetConnectionRemoteListener::RelayResponse)) ||
        !krtNetConnection_CreateLocalTalker(mBalancer, balancerAddress, balancerPort,
                                            TResultListener(this, &CNetConnectionRemoteListener::BalanceResults)) ||
        !mBalancerMessages.Init(mBalancer) ||
        !mBalancerMessages.SetDefaultResponse(TNetResponse(this, &CNetConnectionRemoteListener::BalanceResponses)) ||
        !mBalancerMessages.AddMsg(gid_AskNextBridgeInfo) ||
        !mBalancerMessages.BindDefaultResponse(gid_ResNextBridgeInfo, dtl::TypeId<TResNextBridgeInfoMsg>(),
                                               sizeof(TResNextBridgeInfoMsg))) {
        End();
        return false;
    }
    mState = eState_AskingBalancer;
    mBalancer.Send(mBalancerMessages[gid_AskNextBridgeInfo], 0);
    return true;
}

void CNetConnectionRemoteListener::Clear() {
    mState = eState_Created;
    mBridgeName.clear();
    mClosing = false;
    mPort = 0;
}

void CNetConnectionRemoteListener::Fail() {
    mState = eState_Lost;
    NotifyResult(krtNetConnection::eResult_Error);
}

void CNetConnectionRemoteListener::BalanceResponses(krtNetResponseParams* params) {
    TResNextBridgeInfoMsg record;
    if (params == nullptr || params->mConnection != mBalancer || mState != eState_AskingBalancer ||
        !NetReadRecord(params->mData, record)) {
        return;
    }
    const krtNetConnection keep(this);
    if (!CreateBridgeConnection(NetRecordText(record.mAddress).c_str(), record.mPort)) Fail();
}

void CNetConnectionRemoteListener::BalanceResults(krtNetConnection& balancer, krtNetConnection&, EResult result) {
    if (balancer != mBalancer) {
        return;
    }
    if (result == krtNetConnection::eResult_Closed || result == krtNetConnection::eResult_Error ||
        result == krtNetConnection::eResult_ConnectError) {
        const krtNetConnection keep(this);
        Fail();
    }
}

bool CNetConnectionRemoteListener::CreateBridgeConnection(const char* address, uint16_t port) {
    if (address == nullptr || address[0] == '\0' ||
        !krtNetConnection_CreateLocalTalker(mBridge, address, port,
                                            TResultListener(this, &CNetConnectionRemoteListener::BridgeResults))) {
        return false;
    }
    mBridgeName = address;
    mState = eState_ConnectingBridge;
    const TNetResponse response(this, &CNetConnectionRemoteListener::MessagesResponse);
    mAskAcceptNewClient = mBridge.AddMsg(gid_AskAcceptNewClient, dtl::TypeId<TAskAcceptNewClientMsg>(),
                                         sizeof(TAskAcceptNewClientMsg), &krtNetDataRW_Raw);
    mInfClientLost = mBridge.AddMsg(gid_InfClientLost, dtl::TypeId<TInfClientLostMsg>(), sizeof(TInfClientLostMsg),
                                    &krtNetDataRW_Raw);
    mInfBridgeInfo = mBridge.AddMsg(gid_InfBridgeInfo, dtl::TypeId<TInfBridgeInfoMsg>(), sizeof(TInfBridgeInfoMsg),
                                    &krtNetDataRW_Raw);
    mAskRemoteConnId = mBridge.AddMsg(gid_AskRemoteConnId);
    mResRemoteConnId = mBridge.AddMsg(gid_ResRemoteConnId, dtl::TypeId<krtNetInt64>(), 8, &krtNetDataRW_Raw);
    mAskBroadcastingEnabled = mBridge.AddMsg(gid_AskBroadcastingEnabled, dtl::TypeId<TAskBroadcastingEnabled>(),
                                             sizeof(TAskBroadcastingEnabled), &krtNetDataRW_Raw);
    mBroadcastMessage =
        mBridge.AddMsg(gid_BroadcastMessage, dtl::TypeId<unsigned char>(), krtNetMsgVariableSize, &krtNetDataRW_Raw);
    for (const krtNetMsgDesc* desc : {&mAskAcceptNewClient, &mInfClientLost, &mInfBridgeInfo, &mAskRemoteConnId}) {
        desc->AddResponse(response);
    }
    mRemoteConnectionId = GetNextConnectionId();
    return true;
}

void CNetConnectionRemoteListener::FreeBalanceConnection() {
    mBalancerMessages.End();
    mBalancer.RemoveResultDelegate(TResultListener(this, &CNetConnectionRemoteListener::BalanceResults));
    mBalancer = krtNetConnection();
}

void CNetConnectionRemoteListener::BridgeResults(krtNetConnection& bridge, krtNetConnection&, EResult result) {
    if (bridge != mBridge) {
        return;
    }
    const krtNetConnection keep(this);
    switch (result) {
        case krtNetConnection::eResult_Online:
            FreeBalanceConnection();
            mState = eState_BridgeOnline;
            break;
        case krtNetConnection::eResult_Closed:
        case krtNetConnection::eResult_Error: {
            // Every client is closed once, and the list emptied, before the
            // listener's own report; no client-lost report for each.
            mClosing = true;
            const std::vector<krtNetConnection> clients = mClients;
            mClients.clear();
            for (const krtNetConnection& client : clients) {
                client.RemoveResultDelegate(TResultListener(this, &CNetConnectionRemoteListener::AcceptedResults));
                static_cast<CNetConnectionRemoteAccepted*>(client.Get())->Close();
            }
            NotifyResult(result);
            mClosing = false;
            break;
        }
        case krtNetConnection::eResult_ConnectError:
            Fail();
            break;
        default:
            break;
    }
}

void CNetConnectionRemoteListener::RemoveClient(size_t index, bool report) {
    const krtNetConnection client = mClients[index];
    mClients.erase(mClients.begin() + long(index));
    client.RemoveResultDelegate(TResultListener(this, &CNetConnectionRemoteListener::AcceptedResults));
    if (report) NotifyResult(krtNetConnection::eResult_ClientDisconnected, client);
}

void CNetConnectionRemoteListener::MessagesResponse(krtNetResponseParams* params) {
    if (params == nullptr || params->mConnection != mBridge) {
        return;
    }
    const krtNetConnection keep(this);
    const krtNetMsgDesc& desc = params->mDesc;
    if (desc == mInfBridgeInfo) {
        TInfBridgeInfoMsg record;
        // Once, after the bridge came online: a repeated one moves nothing.
        if (mState != eState_BridgeOnline || !NetReadRecord(params->mData, record)) return;
        mPort = record.mPort;
        const std::string address = NetRecordText(record.mAddress);
        NetSetRecordText(mBridgeInfoAddress, address.c_str());
        mConnectionId = mRemoteConnectionId;
        mState = eState_Online;
        GoOnline(false);
    } else if (desc == mAskRemoteConnId) {
        params->mConnection.Send(mResRemoteConnId, krtNetMakeData(&mRemoteConnectionId, 1), 0);
    } else if (desc == mAskAcceptNewClient) {
        TAskAcceptNewClientMsg record;
        if (mState != eState_Online || !NetReadRecord(params->mData, record)) return;
        auto* accepted = new CNetConnectionRemoteAccepted();
        if (accepted == nullptr) return;
        const krtNetConnection client(accepted);
        if (accepted->Init(mBridge, mListenerRegistry, record.mClientId,
                           TResultListener(this, &CNetConnectionRemoteListener::AcceptedResults), mPort)) {
            mClients.push_back(client);
        }
    } else if (desc == mInfClientLost) {
        TInfClientLostMsg record;
        if (!NetReadRecord(params->mData, record)) return;
        for (size_t index = 0; index < mClients.size();) {
            if (mClients[index].Id() != record.mConnectionId) {
                ++index;
                continue;
            }
            // Forgotten before the report: a later loss of the bridge closes
            // it no more.
            static_cast<CNetConnectionRemoteAccepted*>(mClients[index].Get())->Forget();
            RemoveClient(index, true);
            if (!mInitialised) break;
        }
    }
}

void CNetConnectionRemoteListener::AcceptedResults(krtNetConnection& accepted, krtNetConnection&, EResult result) {
    const krtNetConnection keep(this);
    if (result == krtNetConnection::eResult_Online) {
        NotifyResult(krtNetConnection::eResult_NewClient, accepted);
    } else if ((result == krtNetConnection::eResult_Closed || result == krtNetConnection::eResult_Error) && !mClosing) {
        for (size_t index = 0; index < mClients.size();) {
            if (mClients[index] == accepted) {
                RemoveClient(index, true);
                if (!mInitialised) break;
            } else {
                ++index;
            }
        }
    }
}

bool CNetConnectionRemoteListener::Address(char* buffer, int size) const {
    if (buffer == nullptr || size <= int(mBridgeName.size())) return false;
    std::memcpy(buffer, mBridgeName.c_str(), mBridgeName.size() + 1);
    return true;
}

bool CNetConnectionRemoteListener::Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return Send__(desc, data, flags);
}

bool CNetConnectionRemoteListener::Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    krtNetData wrapped;
    if ((flags & krtNetMsgFlag_Broadcast) == 0 || !mBridge.IsOk() ||
        !WrapBehalfMessage(wrapped, desc, data, mConnectionId, flags)) {
        return false;
    }
    return mBridge.Get()->Send__(mBroadcastMessage, wrapped, flags);
}

void CNetConnectionRemoteListener::SetServerOnlyMsg(const HashString<CHStrMgrNS>& name) {
    CNetConnectionListener::AddServerOnly(mServerOnly, name);
}

void CNetConnectionRemoteListener::RelayResponse(krtNetResponseParams* params) {
    if (params == nullptr || params->mHeader == nullptr || !mBridge.IsOk() ||
        (params->mHeader->mFlags & krtNetMsgFlag_Broadcast) == 0) {
        return;
    }
    // Only an accepted client's own broadcasts, and never a kernel message.
    const uint16_t id = params->mHeader->mMsgId;
    bool fromClient = false;
    for (const krtNetConnection& client : mClients) fromClient = fromClient || client == params->mConnection;
    if (!fromClient || mListenerRegistry.IsKernelMsg(id)) {
        return;
    }
    const HashString<CHStrMgrNS> name = params->mDesc.MsgStrId();
    for (const HashString<CHStrMgrNS>& serverOnly : mServerOnly) {
        if (serverOnly == name) return;
    }
    // One body reaches every client: only under an id the listener's
    // registry gives that message for all of them.
    const krtNetMsgDesc shared = mListenerRegistry.GetMsgInfo(id);
    if (!shared.IsOk() || !(shared.MsgStrId() == name)) {
        return;
    }
    const uint32_t flags = params->mHeader->mFlags;
    krtNetData wrapped;
    if (WrapBehalfMessage(wrapped, shared, params->mData, params->mConnection.Id(), flags)) {
        mBridge.Get()->Send__(mBroadcastMessage, wrapped, flags);
    }
}

void CNetConnectionRemoteListener::End() {
    if (!mInitialised) {
        return;
    }
    FreeBalanceConnection();
    // Clients may outlive the listener (their users hold them).
    for (const krtNetConnection& client : mClients) {
        client.RemoveResultDelegate(TResultListener(this, &CNetConnectionRemoteListener::AcceptedResults));
    }
    const TNetResponse response(this, &CNetConnectionRemoteListener::MessagesResponse);
    for (const krtNetMsgDesc* desc : {&mAskAcceptNewClient, &mInfClientLost, &mInfBridgeInfo, &mAskRemoteConnId}) {
        desc->RemoveResponse(response);
    }
    // Accepted connections' registries may outlive the listener.
    CNetConnectionListener::UnbindRelay(mListenerRegistry, krtNetMsgDesc(),
                                        TNetResponse(this, &CNetConnectionRemoteListener::RelayResponse));
    mServerOnly.clear();
    mListenerRegistry = krtNetMsgReg();
    mBridge.RemoveResultDelegate(TResultListener(this, &CNetConnectionRemoteListener::BridgeResults));
    mBridge = krtNetConnection();
    CNetConnection::End();
}

}  // namespace krt
}  // namespace vdl
