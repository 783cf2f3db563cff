// The server side of a bridged connection: a listener that asks a balancer
// for a bridge, connects to it as a talker, learns its client port from the
// bridge and makes one remote accepted connection for every client that the
// bridge announces. Clients' messages travel wrapped in "BehalfRemoteConn"
// with their connection id; the listener's broadcasts go to the bridge as
// "BroadcastMessage", and so do clients' broadcasts that it relays, tagged
// with the sender's id (never those marked server-only). To the code above,
// it reports new and lost clients as a local listener does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "krt/net/connection/NetBridgeRecords.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsg.h"
#include "krt/net/krtNetMsgDescContainer.h"

namespace vdl {
namespace krt {

class CNetConnectionRemoteAccepted : public CNetConnection {
public:
    enum EState : int32_t { eState_Created = 0, eState_Accepted = 1, eState_Online = 2, eState_Closed = 3 };

    ~CNetConnectionRemoteAccepted() override;

    bool Init(const krtNetConnection& bridge, const krtNetMsgReg& listenerRegistry, const krtNetInt64& clientId,
              const TResultListener& listener, uint16_t port);
    void End() override;
    void Clear();
    // Reports eResult_Closed once; later calls do nothing.
    void Close();
    // The bridge said the client is gone: no more messages and no report.
    void Forget();
    uint16_t Port() const override { return mPort; }
    void SetBroadcastEnabled(bool enabled) override;
    using CNetConnection::Send;
    bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    bool Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    // Announces the registry's entries not yet announced; whether all are.
    bool SendNewRegisteredMessages();

    void NewMsgDescDelegate(const krtNetMsgDesc& desc);
    void LazyGoOnline(krtNetInt64 timeOutId);
    void BehalfRemoteConn_Resp(krtNetResponseParams* params);
    void ConnectionResult(krtNetConnection& bridge, krtNetConnection& client, EResult result);

    int32_t GetState() const { return mState; }
    int Announced() const { return mAnnounced; }

private:
    int32_t mState = eState_Created;
    krtNetConnection mBridge;
    krtNetMsgReg mOwnRegistry;
    int mAnnounced = 0;
    krtNetMsgDesc mBehalfRemoteConn;
    krtNetMsgDesc mInfRegisterMessage;
    uint16_t mPort = 0;
    krtNetInt64 mGoOnlineTimeOut;
};

class CNetConnectionRemoteListener : public CNetConnection {
public:
    enum EState : int32_t {
        eState_Created = 0,
        eState_AskingBalancer = 1,
        eState_ConnectingBridge = 2,
        eState_BridgeOnline = 3,
        eState_Online = 4,
        eState_Lost = 5
    };

    ~CNetConnectionRemoteListener() override;

    bool Init(const char* balancerAddress, uint16_t balancerPort, const TResultListener& listener);
    void End() override;
    void Clear();
    bool CreateBridgeConnection(const char* address, uint16_t port);
    void FreeBalanceConnection();
    uint16_t Port() const override { return mPort; }
    bool IsListener() const override { return true; }
    int ClientsCount() const override { return int(mClients.size()); }
    // The bridge's name, as the balancer gave it.
    bool Address(char* buffer, int size) const override;
    bool PeerAddress(char*, int) const override { return false; }
    using CNetConnection::Send;
    // Broadcasts only (flags bit 0): the bridge hands them to the clients.
    bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    bool Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    void SetServerOnlyMsg(const HashString<CHStrMgrNS>& name) override;

    void BalanceResults(krtNetConnection& balancer, krtNetConnection& client, EResult result);
    void BalanceResponses(krtNetResponseParams* params);
    void BridgeResults(krtNetConnection& bridge, krtNetConnection& client, EResult result);
    void MessagesResponse(krtNetResponseParams* params);
    void AcceptedResults(krtNetConnection& accepted, krtNetConnection& client, EResult result);
    void RelayResponse(krtNetResponseParams* params);

    int32_t GetState() const { return mState; }
    const krtNetConnection& Bridge() const { return mBridge; }
    const std::vector<krtNetConnection>& Clients() const { return mClients; }
    const krtNetInt64& RemoteConnectionId() const { return mRemoteConnectionId; }

private:
    void Fail();
    void RemoveClient(size_t index, bool report);

    int32_t mState = eState_Created;
    krtNetConnection mBridge;
    krtNetInt64 mRemoteConnectionId;
    krtNetMsgReg mListenerRegistry;
    std::string mBridgeName;
    bool mClosing = false;
    uint16_t mPort = 0;
    char mBridgeInfoAddress[kNetRecordTextSize] = {};
    std::vector<krtNetConnection> mClients;
    std::vector<HashString<CHStrMgrNS>> mServerOnly;
    krtNetMsgDesc mAskAcceptNewClient;
    krtNetMsgDesc mInfClientLost;
    krtNetMsgDesc mInfBridgeInfo;
    krtNetMsgDesc mAskRemoteConnId;
    krtNetMsgDesc mResRemoteConnId;
    krtNetMsgDesc mAskBroadcastingEnabled;
    krtNetMsgDesc mBroadcastMessage;
    krtNetConnection mBalancer;
    krtNetMsgDescContainer mBalancerMessages;
};

}  // namespace krt
}  // namespace vdl
