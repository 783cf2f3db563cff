// The balancer and the relaying bridge that bridged connections need, built
// for the tests on the engine's own local listeners. The balancer answers
// "AskNextBridgeInfo" with the bridge it was given. The bridge asks every new
// connection for its remote listener id ("AskRemoteConnId"); one that answers
// is a listener and gets "InfBridgeInfo". A talker asking for a listener by
// id ("AskConnectRemoteListener") is announced to it ("AskAcceptNewClient")
// and gets the connection id that the listener chose. Bodies of
// "BehalfRemoteConn" travel by that id, in both directions. The listener's
// "BroadcastMessage" bodies go to its clients that asked for broadcasts; one
// tagged with a client's id (a client's broadcast that the listener relays)
// goes to all of them but that client. A lost
// talker is reported to its listener ("InfClientLost"); a lost listener to
// its talkers ("InfListenerLost").
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "krt/net/connection/NetBridgeRecords.h"
#include "krt/net/krtNetConnection.h"

namespace nettest {

// A block of unsigned bytes, as variable-size messages carry them.
inline vdl::krtNetData ByteBlock(const uint8_t* bytes, int size) {
    vdl::krtNetData block(vdl::dtl::TypeId<unsigned char>(), uint16_t(size));
    if (size > 0 && block.BeginWriting(1)) block.WriteRaw(bytes, size);
    return block;
}

class TestBalancer {
public:
    bool Start(const std::string& bridgeAddress, uint16_t bridgePort) {
        mAddress = bridgeAddress;
        mBridgePort = bridgePort;
        if (!vdl::krtNetConnection_CreateLocalListener(mListener, 0, vdl::krtNetConnection::TResultListener())) {
            return false;
        }
        mAsk = mListener.AddMsg(vdl::krt::gid_AskNextBridgeInfo);
        mAnswer = mListener.AddMsg(vdl::krt::gid_ResNextBridgeInfo, vdl::dtl::TypeId<vdl::krt::TResNextBridgeInfoMsg>(),
                                   sizeof(vdl::krt::TResNextBridgeInfoMsg), &vdl::krtNetDataRW_Raw);
        mAsk.AddResponse(vdl::TNetResponse(this, &TestBalancer::OnAsk));
        return true;
    }
    ~TestBalancer() { Stop(); }
    void Stop() {
        mAsk.RemoveResponse(vdl::TNetResponse(this, &TestBalancer::OnAsk));
        mListener = vdl::krtNetConnection();
    }
    uint16_t Port() const { return mListener.Port(); }
    vdl::krtNetConnection& Listener() { return mListener; }
    int mAsked = 0;

private:
    void OnAsk(vdl::krtNetResponseParams* params) {
        ++mAsked;
        vdl::krt::TResNextBridgeInfoMsg record;
        std::memset(&record, 0, sizeof record);
        vdl::krt::NetSetRecordText(record.mAddress, mAddress.c_str());
        record.mPort = mBridgePort;
        params->mConnection.Send(mAnswer, vdl::krtNetMakeData(&record, 1), 0);
    }

    std::string mAddress;
    uint16_t mBridgePort = 0;
    vdl::krtNetConnection mListener;
    vdl::krtNetMsgDesc mAsk;
    vdl::krtNetMsgDesc mAnswer;
};

class TestBridge {
public:
    struct TListener {
        vdl::krtNetConnection mConnection;
        vdl::krtNetInt64 mRemoteId;
    };
    struct TClient {
        vdl::krtNetConnection mTalker;
        vdl::krtNetConnection mListener;
        vdl::krtNetInt64 mClientId;
        vdl::krtNetInt64 mConnectionId;  // invalid until the listener accepted
        bool mBroadcast;
    };

    bool Start() {
        using namespace vdl::krt;
        using vdl::dtl::TypeId;
        if (!vdl::krtNetConnection_CreateLocalListener(
                mListener, 0, vdl::krtNetConnection::TResultListener(this, &TestBridge::Results))) {
            return false;
        }
        const vdl::krtNetDataRW* raw = &vdl::krtNetDataRW_Raw;
        mAskRemoteConnId = mListener.AddMsg(gid_AskRemoteConnId);
        mResRemoteConnId = mListener.AddMsg(gid_ResRemoteConnId, TypeId<vdl::krtNetInt64>(), 8, raw);
        mInfBridgeInfo = mListener.AddMsg(gid_InfBridgeInfo, TypeId<TInfBridgeInfoMsg>(), 66, raw);
        mAskConnect = mListener.AddMsg(gid_AskConnectRemoteListener, TypeId<vdl::krtNetInt64>(), 8, raw);
        mResConnect = mListener.AddMsg(gid_ResConnectRemoteListener, TypeId<TResConnectRemoteListenerMsg>(), 12, raw);
        mInfListenerLost = mListener.AddMsg(gid_InfListenerLost);
        mAskAccept = mListener.AddMsg(gid_AskAcceptNewClient, TypeId<TAskAcceptNewClientMsg>(), 8, raw);
        mResAccept = mListener.AddMsg(gid_ResAcceptNewClient, TypeId<TResAcceptNewClientMsg>(), 16, raw);
        mInfClientLost = mListener.AddMsg(gid_InfClientLost, TypeId<TInfClientLostMsg>(), 8, raw);
        mBehalf = mListener.AddMsg(gid_BehalfRemoteConn, TypeId<unsigned char>(), vdl::krtNetMsgVariableSize, raw);
        mBroadcastMessage =
            mListener.AddMsg(gid_BroadcastMessage, TypeId<unsigned char>(), vdl::krtNetMsgVariableSize, raw);
        mAskBroadcasting = mListener.AddMsg(gid_AskBroadcastingEnabled, TypeId<TAskBroadcastingEnabled>(), 1, raw);
        for (const vdl::krtNetMsgDesc* desc : Handled())
            desc->AddResponse(vdl::TNetResponse(this, &TestBridge::OnMessage));
        return true;
    }
    ~TestBridge() { Stop(); }
    // Ends the bridge: every connection to it is cut.
    void Stop() {
        for (const vdl::krtNetMsgDesc* desc : Handled())
            desc->RemoveResponse(vdl::TNetResponse(this, &TestBridge::OnMessage));
        mListener.RemoveResultDelegate(vdl::krtNetConnection::TResultListener(this, &TestBridge::Results));
        mListener = vdl::krtNetConnection();
        mListeners.clear();
        mClients.clear();
    }
    uint16_t Port() const { return mListener.Port(); }

    std::vector<TListener> mListeners;
    std::vector<TClient> mClients;
    // Bodies dropped because their id was not the sender's own.
    int mForged = 0;

private:
    std::vector<const vdl::krtNetMsgDesc*> Handled() {
        return {&mResRemoteConnId, &mAskConnect, &mResAccept, &mBehalf, &mBroadcastMessage, &mAskBroadcasting};
    }
    TListener* ListenerOf(const vdl::krtNetConnection& connection) {
        for (TListener& entry : mListeners) {
            if (entry.mConnection == connection) return &entry;
        }
        return nullptr;
    }
    void Results(vdl::krtNetConnection&, vdl::krtNetConnection& client, vdl::krtNetConnection::EResult result) {
        if (result == vdl::krtNetConnection::eResult_NewClient) {
            client.Send(mAskRemoteConnId, 0);
            return;
        }
        if (result != vdl::krtNetConnection::eResult_ClientDisconnected &&
            result != vdl::krtNetConnection::eResult_ClientDropped) {
            return;
        }
        for (size_t index = 0; index < mListeners.size(); ++index) {
            if (mListeners[index].mConnection != client) continue;
            for (size_t at = 0; at < mClients.size();) {
                if (mClients[at].mListener == client) {
                    mClients[at].mTalker.Send(mInfListenerLost, 0);
                    mClients.erase(mClients.begin() + long(at));
                } else {
                    ++at;
                }
            }
            mListeners.erase(mListeners.begin() + long(index));
            return;
        }
        for (size_t at = 0; at < mClients.size(); ++at) {
            if (mClients[at].mTalker != client) continue;
            const vdl::krt::TInfClientLostMsg lost = {mClients[at].mConnectionId};
            if (lost.mConnectionId != vdl::krtNetConnectionIdInvalid) {
                mClients[at].mListener.Send(mInfClientLost, vdl::krtNetMakeData(&lost, 1), 0);
            }
            mClients.erase(mClients.begin() + long(at));
            return;
        }
    }
    // The body again, with the id of the connection it goes to.
    static vdl::krtNetData Retagged(const vdl::krtNetData& body, const vdl::krtNetInt64& id) {
        std::vector<uint8_t> bytes(body.DataPtr(), body.DataPtr() + body.DataSize());
        std::memcpy(bytes.data(), &id, 8);
        return ByteBlock(bytes.data(), int(bytes.size()));
    }
    void ToBroadcasting(const vdl::krtNetConnection& listener, const vdl::krtNetConnection& except,
                        const vdl::krtNetData& body, uint32_t flags) {
        for (const TClient& client : std::vector<TClient>(mClients)) {
            if (client.mListener == listener && client.mTalker != except && client.mBroadcast &&
                client.mConnectionId != vdl::krtNetConnectionIdInvalid) {
                client.mTalker.Send(mBehalf, Retagged(body, client.mConnectionId), flags);
            }
        }
    }
    void OnMessage(vdl::krtNetResponseParams* params) {
        using namespace vdl::krt;
        const vdl::krtNetConnection sender = params->mConnection;
        const vdl::krtNetData& data = params->mData;
        const uint32_t flags = params->mHeader != nullptr ? params->mHeader->mFlags : 0;
        // Messages arrive under the descriptors of each client's registry.
        const HashString<CHStrMgrNS> name = params->mDesc.MsgStrId();
        if (name == gid_ResRemoteConnId) {
            vdl::krtNetInt64 id;
            if (!NetReadRecord(data, id) || ListenerOf(sender) != nullptr) return;
            mListeners.push_back({sender, id});
            TInfBridgeInfoMsg info;
            std::memset(&info, 0, sizeof info);
            info.mPort = Port();
            NetSetRecordText(info.mAddress, "127.0.0.1");
            sender.Send(mInfBridgeInfo, vdl::krtNetMakeData(&info, 1), 0);
        } else if (name == gid_AskConnectRemoteListener) {
            vdl::krtNetInt64 wanted;
            if (!NetReadRecord(data, wanted)) return;
            for (const TListener& listener : mListeners) {
                if (listener.mRemoteId != wanted) continue;
                const vdl::krtNetInt64 clientId(int64_t(++mNextClientId));
                mClients.push_back({sender, listener.mConnection, clientId, vdl::krtNetConnectionIdInvalid, false});
                const TAskAcceptNewClientMsg ask = {clientId};
                listener.mConnection.Send(mAskAccept, vdl::krtNetMakeData(&ask, 1), 0);
                return;
            }
            sender.Send(mInfListenerLost, 0);
        } else if (name == gid_ResAcceptNewClient) {
            TResAcceptNewClientMsg accepted;
            if (!NetReadRecord(data, accepted)) return;
            for (TClient& client : mClients) {
                if (client.mListener != sender || client.mClientId != accepted.mClientId ||
                    client.mConnectionId != vdl::krtNetConnectionIdInvalid) {
                    continue;
                }
                client.mConnectionId = accepted.mConnectionId;
                const TResConnectRemoteListenerMsg answer = {accepted.mConnectionId, 1};
                client.mTalker.Send(mResConnect, vdl::krtNetMakeData(&answer, 1), 0);
                return;
            }
        } else if (name == gid_BehalfRemoteConn && data.DataSize() >= 8) {
            vdl::krtNetInt64 id;
            std::memcpy(&id, data.DataPtr(), 8);
            if (ListenerOf(sender) != nullptr) {
                for (const TClient& client : mClients) {
                    if (client.mListener == sender && client.mConnectionId == id) {
                        client.mTalker.Send(mBehalf, data, flags);
                        return;
                    }
                }
                return;
            }
            for (const TClient& client : std::vector<TClient>(mClients)) {
                if (client.mTalker != sender) continue;
                if (client.mConnectionId == vdl::krtNetConnectionIdInvalid || client.mConnectionId != id) {
                    ++mForged;
                    return;
                }
                client.mListener.Send(mBehalf, data, flags);
                return;
            }
        } else if (name == gid_BroadcastMessage && data.DataSize() >= 8 && ListenerOf(sender) != nullptr) {
            // Tagged with a client's id: that client's broadcast, relayed by
            // the listener, goes to the others.
            vdl::krtNetInt64 origin;
            std::memcpy(&origin, data.DataPtr(), 8);
            vdl::krtNetConnection except;
            for (const TClient& client : mClients) {
                if (client.mListener == sender && client.mConnectionId == origin) except = client.mTalker;
            }
            ToBroadcasting(sender, except, data, flags);
        } else if (name == gid_AskBroadcastingEnabled) {
            TAskBroadcastingEnabled ask;
            if (!NetReadRecord(data, ask)) return;
            for (TClient& client : mClients) {
                if (client.mTalker == sender) client.mBroadcast = ask.mEnabled != 0;
            }
        }
    }

    vdl::krtNetConnection mListener;
    vdl::krtNetMsgDesc mAskRemoteConnId, mResRemoteConnId, mInfBridgeInfo, mAskConnect, mResConnect, mInfListenerLost,
        mAskAccept, mResAccept, mInfClientLost, mBehalf, mBroadcastMessage, mAskBroadcasting;
    int64_t mNextClientId = 0;
};

}  // namespace nettest
