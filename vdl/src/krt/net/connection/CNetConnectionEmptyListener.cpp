#include "krt/net/connection/CNetConnectionEmptyListener.h"

namespace vdl {
namespace krt {

CNetConnectionEmptyListener::~CNetConnectionEmptyListener() {
    End();
    while (!mClients.empty()) {
        Detach(mClients.back().mConnection);
        mClients.pop_back();
    }
}

bool CNetConnectionEmptyListener::Init(uint16_t port, const TResultListener& listener) {
    End();
    mPort = port;
    if (!mOwnRegistry.Init(eNetPeer_Listener) || !CNetConnection::Init(listener, mOwnRegistry)) {
        End();
        return false;
    }
    InitMessages();
    return true;
}

void CNetConnectionEmptyListener::InitMessages() {
    mAskLocalBroadcastingEnabled = CNetConnectionListener::BindRelay(
        mOwnRegistry, TNetResponse(this, &CNetConnectionEmptyListener::MsgsResponses));
}

void CNetConnectionEmptyListener::End() {
    if (!mInitialised) {
        return;
    }
    for (const TInfoClient& client : mClients) {
        client.mConnection.RemoveResultDelegate(TResultListener(this, &CNetConnectionEmptyListener::AcceptedResults));
    }
    CNetConnectionListener::UnbindRelay(mOwnRegistry, mAskLocalBroadcastingEnabled,
                                        TNetResponse(this, &CNetConnectionEmptyListener::MsgsResponses));
    mOwnRegistry = krtNetMsgReg();
    CNetConnection::End();
}

krtNetConnection CNetConnectionEmptyListener::AddExternalSocket(krtNetSocket& socket) {
    if (!mInitialised || !socket.IsOk()) {
        return krtNetConnection();
    }
    auto* accepted = new CNetConnectionAccepted();
    if (accepted == nullptr) {
        return krtNetConnection();
    }
    const krtNetConnection client(accepted);
    if (!accepted->Init(socket, mOwnRegistry, TResultListener(this, &CNetConnectionEmptyListener::AcceptedResults),
                        CNetConnectionAccepted::TReconnectionListener(
                            this, &CNetConnectionEmptyListener::ReconnectionResults))) {
        return krtNetConnection();
    }
    mClients.push_back(CNetConnectionListener::NewClientRecord(socket, client));
    return client;
}

void CNetConnectionEmptyListener::RemoveExternalSocket(krtNetConnection& client) {
    const krtNetConnection keep = client;
    for (size_t index = 0; index < mClients.size();) {
        if (mClients[index].mConnection == keep) {
            mClients.erase(mClients.begin() + long(index));
        } else {
            ++index;
        }
    }
    Detach(keep);
}

void CNetConnectionEmptyListener::Detach(const krtNetConnection& client) {
    client.RemoveResultDelegate(TResultListener(this, &CNetConnectionEmptyListener::AcceptedResults));
    if (auto* accepted = static_cast<CNetConnectionAccepted*>(client.Get())) {
        accepted->RemoveReconnectionListener(
            CNetConnectionAccepted::TReconnectionListener(this, &CNetConnectionEmptyListener::ReconnectionResults));
    }
}

void CNetConnectionEmptyListener::AcceptedResults(krtNetConnection& connection, krtNetConnection&, EResult result) {
    const krtNetConnection keep(this);
    const int index = CNetConnectionListener::FindByConnection(mClients, connection.Get());
    if (index < 0) {
        return;
    }
    switch (result) {
        case krtNetConnection::eResult_Online:
            if (mClients[size_t(index)].mState != 0) break;
            mClients[size_t(index)].mState = 1;
            NotifyResult(krtNetConnection::eResult_NewClient, connection);
            break;
        case krtNetConnection::eResult_Closed:
        case krtNetConnection::eResult_Error:
        case krtNetConnection::eResult_KeepAliveTimeOut: {
            if (mClients[size_t(index)].mState == 3) break;
            // Taken out before the report, which may end this listener.
            const krtNetConnection client = mClients[size_t(index)].mConnection;
            mClients.erase(mClients.begin() + index);
            Detach(client);
            NotifyResult(krtNetConnection::eResult_ClientDisconnected, client);
            break;
        }
        default:
            // A lost socket or a wrong version keeps its record until the
            // owner removes the client.
            break;
    }
}

void CNetConnectionEmptyListener::ReconnectionResults(bool* answer, CNetConnectionAccepted*, const krtNetInt64&,
                                                      CNetConnectionAccepted::EResult) {
    if (answer != nullptr) *answer = false;
}

void CNetConnectionEmptyListener::MsgsResponses(krtNetResponseParams* params) {
    CNetConnectionListener::RelayClientMessage(mClients, mOwnRegistry, mServerOnly, params);
}

void CNetConnectionEmptyListener::SetServerOnlyMsg(const HashString<CHStrMgrNS>& name) {
    CNetConnectionListener::AddServerOnly(mServerOnly, name);
}

bool CNetConnectionEmptyListener::Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return Send__(desc, data, flags);
}

bool CNetConnectionEmptyListener::Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return CNetConnectionListener::SendToBroadcasting(mClients, desc, data, flags);
}

}  // namespace krt
}  // namespace vdl
