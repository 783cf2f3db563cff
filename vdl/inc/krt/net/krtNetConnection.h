// Engine connections: the unit on which the engine exchanges messages with
// peers over TCP. The handle krtNetConnection is safe on an empty value; the
// kinds (listener and its accepted connections, talker) derive from
// krt::CNetConnection. Results are reported synchronously, as the last step of
// a change, to the connection's result listeners; a listener may release or
// end the connection, which stays alive until the report is over. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"
#include "krt/net/krtNetData.h"
#include "krt/net/krtNetInt64.h"
#include "krt/net/krtNetMsgReg.h"
#include "krt/net/krtNetTimeOut.h"
#include "krt/time/CTask.h"

namespace vdl {

class krtNetListener;
class krtNetSocket;
struct krtNetMsgHeader;

namespace krt {
class CNetConnection;
}

class krtNetConnection {
public:
    enum EResult : int32_t {
        eResult_Online = 0,
        eResult_Closed = 1,
        eResult_Lost = 2,
        eResult_Error = 3,
        eResult_ConnectError = 4,
        eResult_NewClient = 5,           // the client handle: the client's connection
        eResult_ClientDisconnected = 6,  // the client handle: the client's connection
        eResult_ClientDropped = 8,       // an accepted connection dropped its peer; listeners treat it like 6
        eResult_VersionError = 9,
        eResult_KeepAliveTimeOut = 10
    };
    enum EReconnectionType : int32_t {
        eReconnect_Silent = 0,
        eReconnect_Never = 1,
        eReconnect_Always = 2,  // stored as eReconnect_OnLost
        eReconnect_OnLost = 3
    };
    // (the connection, the client or an empty handle, the result).
    using TResultListener = dtl::delegate<void(krtNetConnection&, krtNetConnection&, EResult)>;

    krtNetConnection() = default;
    krtNetConnection(krt::CNetConnection* connection);

    bool IsOk() const { return static_cast<bool>(mConnection); }
    bool operator==(const krtNetConnection& other) const { return mConnection == other.mConnection; }
    bool operator!=(const krtNetConnection& other) const { return mConnection != other.mConnection; }

    // False for an empty handle and for a descriptor that belongs neither to
    // this connection's registry nor to its parent or children.
    bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) const;
    bool Send(const krtNetMsgDesc& desc, uint32_t flags) const;

    krtNetInt64 Id() const;
    uint16_t Port() const;
    bool IsListener() const;
    int ClientsCount() const;
    bool Address(char* buffer, int size) const;
    bool PeerAddress(char* buffer, int size) const;
    void SetBroadcastEnbled(bool enabled) const;
    // A listener never relays a message of this name that a client marked as
    // broadcast (the messages only the server itself may send); other kinds
    // ignore it.
    void SetServerOnlyMsg(const krt::HashString<krt::CHStrMgrNS>& name) const;
    void SetCheckPing(bool enabled) const;
    int GetPing() const;
    EReconnectionType ReconnectionType() const;
    void SetReconnectionType(EReconnectionType type) const;

    krtNetMsgDesc AddMsg(const krt::HashString<krt::CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                         const krtNetDataRW* dataRW) const;
    krtNetMsgDesc AddMsg(const krt::HashString<krt::CHStrMgrNS>& name) const;
    krtNetMsgDesc GetMsg(uint16_t id) const;
    void AddResponseAllMsgs(const TNetResponse& response) const;
    void RemoveResponseAllMsgs(const TNetResponse& response) const;
    void AddResultDelegate(const TResultListener& listener) const;
    void RemoveResultDelegate(const TResultListener& listener) const;
    krtNetConnection AddExternalSocket(krtNetSocket& socket) const;
    void RemoveExternalSocket(krtNetConnection& client) const;

    // The connection's registry (empty for an empty handle or after End).
    krtNetMsgReg Registry() const;
    // The serial its trace lines carry (0 for an empty handle).
    uint32_t TraceId() const;

    krt::CNetConnection* Get() const { return mConnection.Get(); }

private:
    dtl::CRefPtr<krt::CNetConnection> mConnection;
};

// What every message handler receives, for the duration of one dispatch.
struct krtNetResponseParams {
    krtNetConnection mConnection;
    const krtNetMsgHeader* mHeader;
    krtNetData mData;
    krtNetMsgDesc mDesc;
};

// Factories: each releases what the handle held, creates the kind and starts
// it; false, the handle empty, when the start fails. The kinds that this
// engine does not build (the empty listener, the remote listener and talker)
// always fail.
bool krtNetConnection_CreateLocalListener(krtNetConnection& connection, uint16_t port,
                                          const krtNetConnection::TResultListener& listener);
bool krtNetConnection_CreateListener(krtNetConnection& connection, krtNetListener& engineListener,
                                     const krtNetConnection::TResultListener& listener);
bool krtNetConnection_CreateEmptyListener(krtNetConnection& connection, uint16_t port,
                                          const krtNetConnection::TResultListener& listener);
bool krtNetConnection_CreateLocalTalker(krtNetConnection& connection, const char* address, uint16_t port,
                                        const krtNetConnection::TResultListener& listener);
bool krtNetConnection_CreateTalker(krtNetConnection& connection, krtNetSocket& socket, bool listenerRegistry,
                                   const krtNetConnection::TResultListener& listener);
bool krtNetConnection_CreateRemoteListener(krtNetConnection& connection, const char* address, uint16_t port,
                                           const krtNetConnection::TResultListener& listener);
bool krtNetConnection_CreateRemoteTalker(krtNetConnection& connection, const char* address, uint16_t port,
                                         const krtNetInt64& id, const krtNetConnection::TResultListener& listener);

namespace krt {

class CNetConnection : public dtl::CRefCount {
public:
    using EResult = krtNetConnection::EResult;
    using TResultListener = krtNetConnection::TResultListener;

    struct TBufferItem {
        krtNetMsgDesc mDesc;
        krtNetData mData;
        uint32_t mFlags;
    };

    // Bytes of messages (header and payload) a connection keeps while offline.
    enum : int { kMaxOfflineBytes = 1 << 20 };

    CNetConnection();
    ~CNetConnection() override;

    virtual void End();
    virtual uint16_t Port() const { return 0; }
    virtual bool IsListener() const { return false; }
    virtual int ClientsCount() const { return 0; }
    virtual bool Address(char*, int) const { return false; }
    virtual bool PeerAddress(char*, int) const { return false; }
    virtual void SetBroadcastEnabled(bool) {}
    virtual void SetServerOnlyMsg(const HashString<CHStrMgrNS>&) {}
    virtual bool Send(const krtNetMsgDesc& desc, uint32_t flags) { return Send(desc, krtNetDataEmpty, flags); }
    // Sends now or keeps the message for later, in order.
    virtual bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) = 0;
    // Sends now, never keeps.
    virtual bool Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) = 0;
    virtual krtNetConnection AddExternalSocket(krtNetSocket&);
    virtual void RemoveExternalSocket(krtNetConnection&) {}
    virtual void GoOnline(bool silent);

    // Always true.
    bool Init(const TResultListener& listener, const krtNetMsgReg& registry);
    void NotifyResult(EResult result);
    void NotifyResult(EResult result, const krtNetConnection& client);
    // False (nothing kept) when the kept messages would pass kMaxOfflineBytes.
    bool SaveOfflineMessage(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags);
    // Sends kept messages from the oldest while they have ids and go out;
    // true when none is left.
    bool SendOfflineMessages();
    bool ReconnectionFrom(CNetConnection* other);
    void TryingReconnect() { mOnline = 0; }
    void NotifyReconnectedWithSameServer() { mOnline = 1; }
    void AddResultDelegate(const TResultListener& listener);
    void RemoveResultDelegate(const TResultListener& listener);
    bool GetIsMsgDescMine(const krtNetMsgDesc& desc) const { return mRegistry.GetItsYours(desc); }
    // A new connection id: random (see krtNetCreateRandomId), so that a lost
    // client's seat cannot be taken with a guessed id.
    static krtNetInt64 GetNextConnectionId() { return krtNetCreateRandomId(); }
    void SetReconnectionType(krtNetConnection::EReconnectionType type) {
        mReconnectionType = type == krtNetConnection::eReconnect_Always ? krtNetConnection::eReconnect_OnLost : type;
    }

    bool IsInitialised() const { return mInitialised; }
    int32_t IsOnline() const { return mOnline; }
    const krtNetInt64& Id() const { return mConnectionId; }
    const krtNetMsgReg& Registry() const { return mRegistry; }
    uint32_t TraceId() const { return mTraceId; }
    size_t OfflineCount() const { return mOfflineBuffer.size(); }
    int OfflineBytes() const { return mOfflineBytes; }

    krtNetInt64 mConnectionId;
    int32_t mPing;
    bool mCheckPing;
    krtNetConnection::EReconnectionType mReconnectionType;

protected:
    // The kinds' public send (slot 11): sent now only when online and every
    // kept message went out first; otherwise kept, in order.
    bool SendInOrder(bool online, const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags);
    // Keeps a message for later; a kind may treat a full buffer as its peer's failure.
    virtual bool KeepOffline(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
        return SaveOfflineMessage(desc, data, flags);
    }
    krtTask::EState UpdateTask(int count, krtTask task, dtl::any_ptr& userData);
    void PingDelegate(krtNetResponseParams* params);
    void PongDelegate(krtNetResponseParams* params);

    bool mInitialised;
    std::vector<TBufferItem> mOfflineBuffer;
    int mOfflineBytes;
    krtTask mUpdateTask;
    int32_t mOnline;
    krtNetMsgReg mRegistry;
    TResultListener mMainListener;
    std::vector<TResultListener> mResultListeners;
    krtNetMsgDesc mPingDesc;
    krtNetMsgDesc mPongDesc;
    krtNetTimeOut mPingTimeOut;
    uint32_t mTraceId;
};

}  // namespace krt
}  // namespace vdl
