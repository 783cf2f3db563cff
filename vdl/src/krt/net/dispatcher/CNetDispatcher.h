// Dispatchers: between a connection and its engine socket. A dispatcher cuts
// the incoming stream into messages and hands them to their handlers, builds
// outgoing messages, and runs the kernel handshake with the dispatcher at the
// other end: the listening side announces it is ready, the talking side proves
// it speaks protocol version 2 and learns the listener's message table, and
// later registrations on the listening side follow as further tables. The
// talking side reconnects after a lost socket and asks to be re-attached.
// The owning connection creates its dispatcher and destroys it in its End,
// possibly from inside a handler or a result: every change of state is made
// before a result is reported, and nothing of the dispatcher is used after a
// report or a dispatch that destroyed it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsg.h"
#include "krt/net/krtNetSocket.h"
#include "krt/net/krtNetTimeOut.h"
#include "sal/net/NetPoolObject.h"

namespace vdl {
namespace krt {

enum : int32_t { kNetProtocolVersion = 2 };

class CNetDispatcher : public sal::TNetPoolObject {
public:
    struct TBufferItem {
        krtNetMsgDesc mDesc;
        krtNetData mData;
        uint32_t mFlags;
    };

    CNetDispatcher();
    virtual ~CNetDispatcher();

    virtual void End();
    virtual krtNetMsgDesc AddMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                                 const krtNetDataRW* dataRW);
    virtual void AddResponseAllMsgs(const TNetResponse& response);
    virtual void RemoveResponseAllMsgs(const TNetResponse& response);
    virtual int FillMessageTable(const TListenerInfoMsg* entries, int count);
    // The step of the task "DispatcherAccepted".
    virtual krtTask::EState Update(int count, krtTask task, dtl::any_ptr& userData);
    virtual bool Send_LowLevel(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) = 0;

    bool Init(const krtNetMsgReg& registry, CNetConnection* owner);
    // Sends a handshake message now when nothing is pending and the socket
    // takes it, else keeps it in order. True.
    bool Send_ProtocolMsg(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags);
    bool SendPending_ProtocolMsg();
    void SavePending_ProtocolMsg(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags);
    // Dispatches every complete message of the receive buffer. False when a
    // handler destroyed the dispatcher.
    bool ProcessMsgBuffer();

    bool IsInitialised() const { return mInitialised; }
    size_t PendingCount() const { return mPending.size(); }
    uint32_t TraceId() const { return mTraceId; }
    const CRecvBuffer& ReceiveBuffer() const { return mReceiveBuffer; }

protected:
    // Receives what the socket has and dispatches it. False when the
    // dispatcher was destroyed meanwhile.
    bool ReceiveAndDispatch(krtNetSocket& socket);
    // Whether a handled message came on the owner's connection.
    bool FromOwner(const krtNetResponseParams* params) const {
        return params != nullptr && params->mConnection.Get() == mOwner;
    }
    bool SendWithTrace(krtNetSocket& socket, const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags,
                       const char* sentText, const char* errorText);
    krtNetMsgDesc AddKernelMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId, uint16_t itemSize);
    // Fetches the seven handshake messages (kernel messages: the existing
    // descriptors come back).
    void AddHandshakeMessages();
    // Keeps the socket and adds this dispatcher's handler of its results;
    // DetachSocket takes the handler off and releases the socket.
    void AttachSocket(const krtNetSocket& socket, const krtNetSocket::TResultDelegate& results);
    void DetachSocket();
    // Adds a handler of this dispatcher to a message; End takes them all off.
    void Handle(const krtNetMsgDesc& desc, const TNetResponse& response);
    void Unhandle();

    CRecvBuffer mReceiveBuffer;
    krtNetMsgReg mRegistry;
    CNetConnection* mOwner;
    krtTask mTask;
    std::vector<TBufferItem> mPending;
    bool mInitialised;
    uint32_t mTraceId;
    // Set by the destructor when it runs inside one of this dispatcher's own
    // loops (see ProcessMsgBuffer).
    bool* mDestroyedFlag;
    krtNetSocket mSocket;
    krtNetSocket::TResultDelegate mSocketResults;
    std::vector<std::pair<krtNetMsgDesc, TNetResponse>> mHandlers;
    krtNetMsgDesc mAskMessagesTable, mReconnectingDesc, mResReconnecting, mResMessagesTable, mInfMasterReady,
        mAskVersionOk, mResVersionOk;
};

class CNetDispatcherAccepted : public CNetDispatcher {
public:
    enum EResult : int32_t {
        eResult_Online = 0,
        eResult_Closed = 1,
        eResult_Lost = 2,
        eResult_Reconnecting = 4,
        eResult_VersionError = 6
    };
    // Returns the answer to eResult_Reconnecting (true: re-attached).
    using TResultListener = dtl::delegate<bool(CNetDispatcherAccepted*, krtNetInt64, EResult)>;

    ~CNetDispatcherAccepted() override;

    // Only over a listener's registry (peer type 1).
    bool Init(const krtNetMsgReg& registry, const krtNetSocket& socket, CNetConnection* owner,
              const TResultListener& listener);
    void End() override;
    krtTask::EState Update(int count, krtTask task, dtl::any_ptr& userData) override;
    bool Send_LowLevel(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;

    bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags);
    bool Send(const krtNetMsgDesc& desc, uint32_t flags) { return Send(desc, krtNetDataEmpty, flags); }
    void SendNewRegisteredMessages();
    bool ReconnectionFrom(CNetDispatcherAccepted* other);

    int32_t GetState() const { return mState; }
    int32_t AnnouncedCount() const { return mAnnouncedCount; }

private:
    void AskVersionOkResp(krtNetResponseParams* params);
    void AskMessagesTableResp(krtNetResponseParams* params);
    void ReconnectingResp(krtNetResponseParams* params);
    void SocketResults(krtNetSocket& socket, krtNetSocket& second, krtNetSocket::EResult result);
    bool Report(EResult result, const krtNetInt64& id);
    void SendBool(const krtNetMsgDesc& desc, bool value);

    int32_t mState = 0;
    int32_t mAnnouncedCount = 0;
    TResultListener mResultListener;
    bool mVersionChecked = false;
};

class CNetDispatcherTalker : public CNetDispatcher {
public:
    enum EState : int32_t {
        eState_Created = 0,
        eState_WaitSocket = 1,
        eState_WaitMasterReady = 2,
        eState_WaitTable = 3,
        eState_WaitVersion = 4,
        eState_Online = 5,
        eState_Closed = 6,
        eState_Failed = 8,
        eState_WaitReconnected = 9,
        eState_ConnectError = 10,
        eState_WaitReconnect = 11
    };
    enum EResult : int32_t {
        eResult_Online = 0,
        eResult_Failed = 1,
        eResult_ConnectError = 2,
        eResult_Lost = 3,
        eResult_TableGrew = 5,
        eResult_VersionError = 6
    };
    using TResultListener = dtl::delegate<void(CNetDispatcherTalker*, EResult)>;

    enum : int32_t {
        kVersionTimeOutMs = 3600000,
        kReconnectTimeOutMs = 3000,
        kTimeOutChecks = 20,
        kMaxReconnectAttempts = 15
    };

    ~CNetDispatcherTalker() override;

    bool Init(const krtNetMsgReg& registry, CNetConnection* owner, const krtNetSocket& socket,
              const TResultListener& listener);
    void End() override;
    bool Send_LowLevel(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;

    bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags);
    bool Send(const krtNetMsgDesc& desc, uint32_t flags) { return Send(desc, krtNetDataEmpty, flags); }
    // The handshake's and the reconnection's timers; run by the talker's task.
    void Update();
    void TryReconnect(EState fallBack);

    EState GetState() const { return mState; }
    bool IsReconnecting() const { return mReconnecting; }
    uint16_t ReconnectionAttempts() const { return mAttempts; }
    const krtNetSocket& Socket() const { return mSocket; }

private:
    void InfMasterReadyResp(krtNetResponseParams* params);
    void ResVersionOkResp(krtNetResponseParams* params);
    void ResMessagesTableResp(krtNetResponseParams* params);
    void ResReconnectingResp(krtNetResponseParams* params);
    void SocketResults(krtNetSocket& socket, krtNetSocket& second, krtNetSocket::EResult result);
    void Report(EResult result);
    void SendVersion();

    EState mState = eState_Created;
    TResultListener mResultListener;
    bool mReconnecting = false;
    krtNetTimeOut mVersionTimeOut;
    krtNetTimeOut mReconnectTimeOut;
    uint16_t mAttempts = 0;
    EState mFallBack = eState_Closed;
};

}  // namespace krt
}  // namespace vdl
