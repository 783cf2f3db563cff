// The talking side: connects to a listener, runs the kernel handshake
// through its dispatcher, receives its connection id, keeps the connection
// alive, keeps messages while not online (at most 1 MiB; Send fails past it)
// and can ask the listener to relay broadcast messages to it.
#pragma once

#include <cstdint>

#include "krt/net/connection/CNetKeepAlive.h"
#include "krt/net/dispatcher/CNetDispatcher.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetSocket.h"

namespace vdl {
namespace krt {

class CNetConnectionTalker : public CNetConnection {
public:
    enum EState : int32_t {
        eState_Created = 0,
        eState_Connecting = 1,
        eState_WaitId = 2,
        eState_Online = 3,
        eState_Closed = 4,
        eState_Failed = 5,
        eState_ConnectError = 6,
        eState_VersionError = 7
    };
    ~CNetConnectionTalker() override;

    bool Init(const char* address, uint16_t port, const TResultListener& listener);
    bool Init(krtNetSocket& socket, bool listenerRegistry, const TResultListener& listener);
    void End() override;
    void SetBroadcastEnabled(bool enabled) override;
    using CNetConnection::Send;
    bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    bool Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;

    int32_t GetState() const { return mState; }
    CNetDispatcherTalker* Dispatcher() const { return mDispatcher; }
    const krtNetSocket& Socket() const { return mSocket; }

private:
    void InitState();
    bool InitDispatcher();
    krtTask::EState TalkerUpdateTask(int count, krtTask task, dtl::any_ptr& userData);
    void DispatcherResults(CNetDispatcherTalker* dispatcher, CNetDispatcherTalker::EResult result);
    void InfConnectionIdResp(krtNetResponseParams* params);
    void InfKeepAliveResp(krtNetResponseParams* params);
    void SocketResults(krtNetSocket& socket, krtNetSocket& second, krtNetSocket::EResult result);

    int32_t mState = eState_Created;
    krtNetSocket mSocket;
    krtNetMsgReg mOwnRegistry;
    CNetDispatcherTalker* mDispatcher = nullptr;
    krtNetMsgDesc mInfConnectionId;
    krtNetMsgDesc mInfKeepAlive;
    CNetKeepAlive mKeepAlive;
    krtTask mTalkerTask;
};

}  // namespace krt
}  // namespace vdl
