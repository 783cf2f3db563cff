// The listening side: a listener connection over an engine listener, and one
// accepted connection per client, which runs the kernel handshake through its
// dispatcher, gives the client a random connection id, keeps it alive and
// carries its messages. The listener reports new and departed clients,
// relays broadcast messages of online clients to the other clients that asked
// for them, and keeps a lost client for 60 s so that its talker can reconnect
// and be re-attached to the same accepted connection: at most two per peer
// address, the oldest of an address going when a third is lost (a client
// that resets its link is gone at once, with nothing to come back to).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "krt/net/connection/CNetKeepAlive.h"
#include "krt/net/dispatcher/CNetDispatcher.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetListener.h"
#include "krt/net/krtNetSocket.h"

namespace vdl {
namespace krt {

// One byte: 1 = relay broadcast messages to me, 0 = do not.
struct TAskLocalBroadcastingEnabled {
    uint8_t mEnabled;
};
static_assert(sizeof(TAskLocalBroadcastingEnabled) == 1, "one byte on the wire");

class CNetConnectionAccepted : public CNetConnection {
public:
    enum EState : int32_t {
        eState_Created = 0,
        eState_Handshake = 1,
        eState_Online = 2,
        eState_Dead = 3,
        eState_Closed = 4,
        eState_Lost = 5,
        eState_VersionError = 6
    };
    enum EResult : int32_t { eResult_Reconnect = 0 };
    // (answer out, the asking connection, the old connection id, the result).
    using TReconnectionListener =
        dtl::delegate<void(bool*, CNetConnectionAccepted*, const krtNetInt64&, EResult)>;

    // A client that has not finished its handshake by then is dropped.
    enum : int32_t { kHandshakeTimeOutMs = 10000 };

    ~CNetConnectionAccepted() override;

    bool Init(const krtNetSocket& socket, const krtNetMsgReg& parent, const TResultListener& listener,
              const TReconnectionListener& reconnection);
    void End() override;
    uint16_t Port() const override { return mSocket.GetPort(); }
    bool PeerAddress(char* buffer, int size) const override { return mSocket.PeerAddress(buffer, size); }
    using CNetConnection::Send;
    bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    bool Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    bool ReconnectionFrom(CNetConnectionAccepted* newer);
    // Takes every equal reconnection listener off (a listener that lets the
    // connection go).
    void RemoveReconnectionListener(const TReconnectionListener& listener);
    // Closes the socket without a report from it (also of a connection dead
    // of its keep-alive), state dead, and reports eResult_ClientDropped unless
    // it was dead already.
    void Drop();

    int32_t GetState() const { return mState; }
    const krtNetSocket& Socket() const { return mSocket; }
    CNetDispatcherAccepted* Dispatcher() const { return mDispatcher; }

private:
    bool DispatcherResultDelegate(CNetDispatcherAccepted* dispatcher, krtNetInt64 id,
                                  CNetDispatcherAccepted::EResult result);
    void InfKeepAliveResp(krtNetResponseParams* params);
    void SocketResults(krtNetSocket& socket, krtNetSocket& second, krtNetSocket::EResult result);
    krtTask::EState AcceptedUpdateTask(int count, krtTask task, dtl::any_ptr& userData);
    void OnDispatcherOnline();
    bool KeepOffline(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;

    int32_t mState = eState_Created;
    krtNetSocket mSocket;
    CNetDispatcherAccepted* mDispatcher = nullptr;
    krtNetMsgReg mOwnRegistry;
    TReconnectionListener mMainReconnectionListener;
    std::vector<TReconnectionListener> mReconnectionListeners;
    krtNetMsgDesc mInfConnectionId;
    krtNetMsgDesc mInfKeepAlive;
    CNetKeepAlive mKeepAlive;
    krtNetTimeOut mHandshakeTimeOut;
    krtTask mAcceptedTask;
};

class CNetConnectionListener : public CNetConnection {
public:
    struct TInfoClient {
        krtNetSocket mSocket;
        krtNetConnection mConnection;
        int32_t mState;  // 0 handshake running, 1 online (reported), 3 gone, 5 waiting for a reconnection
        bool mBroadcast;
        krtNetTimeOut mReconnectionTimeOut;
        std::string mAddress;  // the peer's, empty when unknown
    };
    enum : int32_t { kReconnectionWaitMs = 60000, kReconnectionChecks = 20 };
    // Lost clients of one peer address kept waiting for their talker at once.
    static constexpr size_t kWaitingPerAddress = 2;

    ~CNetConnectionListener() override;

    bool Init(uint16_t port, const TResultListener& listener, const char* bindAddress = nullptr);
    bool Init(krtNetListener& engineListener, const TResultListener& listener);
    void End() override;
    uint16_t Port() const override { return mListener.GetPort(); }
    bool IsListener() const override { return true; }
    int ClientsCount() const override { return int(mClients.size()); }
    using CNetConnection::Send;
    bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    bool Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    void SetServerOnlyMsg(const HashString<CHStrMgrNS>& name) override;

    const std::vector<TInfoClient>& Clients() const { return mClients; }
    const std::vector<TInfoClient>& ReconnectingClients() const { return mReconnectingClients; }

    // Shared with the empty listener, over its client records. A client that
    // finished its handshake (state 1) sets its broadcast flag with
    // "AskLocalBroadcastingEnabled"; its messages flagged as broadcast (never a
    // kernel message) go to every other client with the flag, under the id's
    // descriptor of that client's registry, unless its name is server-only.
    static void RelayClientMessage(std::vector<TInfoClient>& clients, const krtNetMsgReg& registry,
                                   const std::vector<HashString<CHStrMgrNS>>& serverOnly,
                                   krtNetResponseParams* params);
    // Adds a name to a server-only list once.
    static void AddServerOnly(std::vector<HashString<CHStrMgrNS>>& serverOnly, const HashString<CHStrMgrNS>& name);
    // Sends to every client with the broadcast flag; false without flags bit 0.
    static bool SendToBroadcasting(const std::vector<TInfoClient>& clients, const krtNetMsgDesc& desc,
                                   const krtNetData& data, uint32_t flags);
    // A client whose handshake is running, without broadcasts.
    static TInfoClient NewClientRecord(const krtNetSocket& socket, const krtNetConnection& connection);
    // Registers "AskLocalBroadcastingEnabled" and binds the relay handler to it
    // and to every message of the registry; the descriptor.
    static krtNetMsgDesc BindRelay(const krtNetMsgReg& registry, const TNetResponse& relay);
    // Unbinds it there and from the registries of clients that may outlive
    // the listener.
    static void UnbindRelay(const krtNetMsgReg& registry, const krtNetMsgDesc& ask, const TNetResponse& relay);
    static int FindByConnection(const std::vector<TInfoClient>& list, const CNetConnection* connection);

private:
    bool Start(const TResultListener& listener);
    void InitMessages();
    void ListenerResults(krtNetListener& listener, krtNetSocket& socket, krtNetListener::EResult result);
    void AcceptedResults(krtNetConnection& connection, krtNetConnection& client, EResult result);
    void ReconnectionResults(bool* answer, CNetConnectionAccepted* asking, const krtNetInt64& id,
                             CNetConnectionAccepted::EResult result);
    void MsgsResponses(krtNetResponseParams* params);
    krtTask::EState ListenerUpdateTask(int count, krtTask task, dtl::any_ptr& userData);
    int FindBySocket(const std::vector<TInfoClient>& list, const krtNetSocket& socket) const;
    void RemoveClient(std::vector<TInfoClient>& list, int index, bool report);
    // Takes this listener's delegates off a client connection it lets go.
    void Detach(const krtNetConnection& client);

    krtNetListener mListener;
    krtNetMsgReg mOwnRegistry;
    krtNetMsgDesc mAskLocalBroadcastingEnabled;
    krtTask mListenerTask;
    std::vector<TInfoClient> mClients;
    std::vector<TInfoClient> mReconnectingClients;
    std::vector<TInfoClient> mToRelease;
    // Names never relayed from a client.
    std::vector<HashString<CHStrMgrNS>> mServerOnly;
};

}  // namespace krt
}  // namespace vdl
