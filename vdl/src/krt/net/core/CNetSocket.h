// The engine socket over one platform socket (krt/net/krtNetSocket.h).
#pragma once

#include <vector>

#include "krt/net/krtNetMsg.h"
#include "krt/net/krtNetSocket.h"
#include "krt/strings/HashString.h"
#include "krt/time/CTask.h"
#include "sal/net/ISocket.h"

namespace vdl {
namespace krt {

// Lives behind krtNetSocket handles, with the platform socket attached or absent at any time;
// calls that need it return -1, 0 or false while it is absent.
class CNetSocket : public INetSocket {
public:
    // Bytes kept while not online past which Send fails.
    enum : int { kMaxPendingBytes = 1 << 20, kPendingCapacity = 30720 };

    CNetSocket();
    ~CNetSocket() override;

    bool Init(const char* host, uint16_t port, krtNetSocket::ESocketType type,
              const krtNetSocket::TResultDelegate& result, const krtNetSocket::TResultDelegate& accept);
    // For an accepted connection's platform socket.
    bool Init(sal::ISocket* platform, const krtNetSocket::TResultDelegate& result);

    void End() override;
    int32_t GetType() const override { return mType; }
    int32_t GetState() const override { return mState; }
    uint16_t GetPort() const override;
    bool PeerAddress(char* buffer, int size) const override;
    // Drops the platform socket but, unlike Close, leaves mState as it was; a Send while Online
    // then returns -1.
    void SetVersionError() override { HandBack(); }
    int DataToReceive() override;
    int Receive(void* destination, int len) override;
    int Send(const void* bytes, int len) override;
    void AddResultDelegate(const krtNetSocket::TResultDelegate& delegate) override;
    void RemoveResultDelegate(const krtNetSocket::TResultDelegate& delegate) override;
    bool Reconnect() override;
    bool ReconnectionFrom(INetSocket* other) override;
    void Close() override;

    // May be null, after Close for example, and can become null later, so don't store it.
    sal::ISocket* Platform() const { return mPlatform; }
    int PendingBytes() const { return mPending.Size(); }

private:
    void InitCommon(krtNetSocket::ESocketType type, const krtNetSocket::TResultDelegate& result);
    void ResultDelegate(sal::ISocket* socket, sal::ISocket* second, sal::ISocket::EResult result);
    krtTask::EState UpdateTask(int count, krtTask task, dtl::any_ptr& userData);
    void RestartTask();
    void TakePlatform(sal::ISocket* platform);
    void HandBack();
    void NotifyResult(krtNetSocket::EResult result, krtNetSocket& second);
    void SetStateOnline();

    // -1 until a setup succeeds, then a krtNetSocket state.
    int32_t mState;
    sal::ISocket* mPlatform;  // owned by the socket manager; cleared if it deletes the socket
    // Empty once UpdateTask has finished; while set, the queue holds a delegate to this object.
    krtTask mTask;
    int32_t mType;
    CSendBuffer mPending;
    // Given to each accepted connection as its result delegate.
    krtNetSocket::TResultDelegate mAcceptDelegate;
    krtNetSocket::TResultDelegate mOwnDelegate;
    // Called in the order added.
    std::vector<krtNetSocket::TResultDelegate> mDelegates;
    HashString<CHStrMgrNS> mHost;
    // The requested port, kept for Reconnect; GetPort asks the platform socket instead.
    uint16_t mPort;
};

}  // namespace krt
}  // namespace vdl
