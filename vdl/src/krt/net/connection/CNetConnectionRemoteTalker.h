// The client side of a bridged connection: a local talker to a bridge that
// asks for a remote listener by its id and, once the bridge hands it a
// connection id, carries every engine message wrapped in "BehalfRemoteConn".
// The server announces its message table wrapped too ("InfRegisterMessage");
// messages wait, in order, until the talker is online and their ids are known.
#pragma once

#include <cstdint>

#include "krt/net/connection/NetBridgeRecords.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace krt {

class CNetConnectionRemoteTalker : public CNetConnection {
public:
    enum EState : int32_t {
        eState_Created = 0,
        eState_Connecting = 1,
        eState_AskingListener = 2,
        eState_Online = 3,
        eState_Unreachable = 4,  // the bridge cannot be reached, or the listener is lost
        eState_Failed = 5,       // refused, or the bridge connection lost
        eState_ConnectError = 6
    };

    ~CNetConnectionRemoteTalker() override;

    bool Init(const char* address, uint16_t port, const krtNetInt64& listenerId, const TResultListener& listener);
    void End() override;
    void Clear();
    void SetBroadcastEnabled(bool enabled) override;
    using CNetConnection::Send;
    bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    bool Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;

    void BridgeConnResults(krtNetConnection& bridge, krtNetConnection& client, EResult result);
    // Bridge messages, and the server's wrapped table.
    void Messages_Res(krtNetResponseParams* params);

    int32_t GetState() const { return mState; }
    const krtNetConnection& Bridge() const { return mBridge; }

private:
    void Fail(int32_t state, EResult result);

    int32_t mState = eState_Created;
    krtNetConnection mBridge;
    krtNetInt64 mListenerId;
    krtNetMsgDesc mResConnectRemoteListener;
    krtNetMsgDesc mBehalfRemoteConn;
    krtNetMsgDesc mInfListenerLost;
    krtNetMsgDesc mInfRegisterMessage;
    krtNetMsgReg mOwnRegistry;
};

}  // namespace krt
}  // namespace vdl
