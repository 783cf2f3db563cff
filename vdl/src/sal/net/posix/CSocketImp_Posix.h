// The platform sockets' binding on POSIX: non-blocking IPv4 TCP descriptors
// whose readiness the socket manager polls (poll(2)) once per update, on the
// main thread. Sends never block: what the system does not take at once is
// kept, in order, and written when the descriptor is writable; a socket whose
// unwritten bytes would pass 1 MiB fails with eResult_Error. Hang-ups and
// time-outs are eResult_Lost (the peer may still be there to come back to);
// an orderly end of the peer's stream (while ours is open) and a reset (the
// peer's end of the connection is gone) are eResult_Closed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "sal/net/CNetRecvBuffer.h"
#include "sal/net/CSocket.h"

namespace vdl {
namespace sal {

class CSocketImp_Posix : public ISocketImp {
public:
    enum EConnectState { eConnect_None = 0, eConnect_Connecting = 1, eConnect_Connected = 2, eConnect_Failed = 3 };
    enum : int { kMaxUnsentBytes = 1 << 20 };

    explicit CSocketImp_Posix(CSocket* owner) : mOwner(owner) {}
    ~CSocketImp_Posix() override;

    bool CreateSocket(ISocket::ESocketType type) override;
    bool SetSocketAsynchronous(bool enabled) override;
    bool SetSocketNoDelay(bool enabled) override;
    bool ConnectSocket(const char* address, uint16_t port) override;
    bool Update() override;
    CSocket* CheckNewConnection() override;
    bool ShutDown() override;
    bool IsShutDownFinished() const override { return mDescriptor < 0; }
    bool IsSocketOk() const override { return mDescriptor >= 0; }
    int Send(const void* bytes, int len) override;
    int DataToReceive() override;
    int Receive(void* destination, int len) override { return mReceived.ReadData(destination, len); }
    void End() override;
    int GetPollDescriptor(int16_t* events) override;
    // Counts a send of any socket of the process.
    static void NoteSend() { ++sSends; }
    void OnPollEvents(int16_t revents) override;

    // Takes an accepted descriptor.
    void Adopt(int descriptor);
    int Descriptor() const { return mDescriptor; }
    bool GetPeerName(char* buffer, int size) const override;
    int UnsentBytes() const { return int(mUnsent.size() - mUnsentStart); }

private:
    void ReadData(int16_t revents);
    // Reads what the descriptor holds now, when some socket of the process
    // sent since this one was last polled (what other processes send waits
    // for the next poll). The end of the stream and errors are left to the
    // poll, which tells a closed peer from a lost connection.
    void PullAvailable();
    // Receives until the descriptor has nothing more; the last recv result.
    ssize_t ReceiveAll();
    bool KeepUnsent(const uint8_t* bytes, int count);
    // Inside a write batch, a connected stream keeps what is sent for the
    // batch's end (up to kBatchBytes, beyond which it writes at once).
    bool Batches() const;
    // Out of the batch list; what it kept is offered to the system once (a
    // socket that closes inside a batch loses nothing it sent before).
    void LeaveBatch();
    friend void SocketWriteBatchBegin();
    friend void SocketWriteBatchEnd();
    void FlushUnsent();
    void CloseSocket(bool deferred, ISocket::EResult result);

    static uint64_t sSends;
    enum : int { kBatchBytes = 1 << 16 };
    static int sBatchDepth;
    static std::vector<CSocketImp_Posix*> sBatched;
    bool mBatched = false;

    CSocket* mOwner;
    int mDescriptor = -1;
    bool mServer = false;
    // The last poll found a connection waiting on the listening descriptor
    // (accept is tried only then: it costs the system a socket even when
    // nothing waits).
    bool mAcceptReady = false;
    int32_t mConnectState = eConnect_None;
    bool mShutDownIssued = false;
    // A connect was started on the descriptor: the next candidate needs a new one.
    bool mConnectTried = false;
    // ShutDown asked while bytes were still unwritten: the sending side is
    // shut down once they are out.
    bool mShutDownWanted = false;
    CNetRecvBuffer mReceived;
    // The process's send count when this descriptor was last polled or read.
    uint64_t mSeenSends = 0;
    std::vector<uint8_t> mUnsent;
    size_t mUnsentStart = 0;
};

}  // namespace sal
}  // namespace vdl
