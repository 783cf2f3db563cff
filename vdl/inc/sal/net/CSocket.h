// The platform socket: the logic above the binding (candidate addresses,
// pending notifications, the result delegate). The binding (ISocketImp) owns
// the descriptor, its receive buffer and the bytes a send could not write yet.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "sal/net/CAddressSpliter.h"
#include "sal/net/ISocket.h"

namespace vdl {
namespace sal {

class CSocket;

// What a binding gives. All calls on the main thread.
class ISocketImp : public TNetPoolObject {
public:
    virtual ~ISocketImp() = default;
    // An IPv4 TCP stream socket with SO_REUSEADDR. A server is bound to the
    // owner's host (a dotted quad or "localhost"; any address when empty;
    // anything else fails) and the owner's port (the port bound is stored back into the
    // owner) and listens with a backlog of 128.
    virtual bool CreateSocket(ISocket::ESocketType type) = 0;
    virtual bool SetSocketAsynchronous(bool enabled) = 0;
    virtual bool SetSocketNoDelay(bool enabled) = 0;
    // Starts a connect to the first IPv4 address of the text, in the background.
    virtual bool ConnectSocket(const char* address, uint16_t port) = 0;
    virtual bool Update() = 0;
    // Accepts one waiting connection as a new client socket (pool 2), or null.
    virtual CSocket* CheckNewConnection() = 0;
    virtual bool ShutDown() = 0;
    virtual bool IsShutDownFinished() const = 0;
    virtual bool IsSocketOk() const = 0;
    virtual int Send(const void* bytes, int len) = 0;
    virtual int DataToReceive() = 0;
    virtual int Receive(void* destination, int len) = 0;
    // Closes an open descriptor and reports eResult_Error at once.
    virtual void End() = 0;
    virtual int GetPollDescriptor(int16_t* events) = 0;
    virtual void OnPollEvents(int16_t revents) = 0;
    // The connected peer's IPv4 address as dotted text; false without one.
    virtual bool GetPeerName(char* buffer, int size) const = 0;

    // The platform's binding for `owner`.
    static ISocketImp* Create(CSocket* owner);
};

class CSocket : public ISocket {
public:
    CSocket();
    ~CSocket() override;

    // Opens a server (empty host text; port 0 lets the system choose) or a
    // client that connects to the first candidate of the host text.
    bool Init(const krt::HashString<krt::CHStrMgrNS>& host, uint16_t port, ESocketType type,
              const TResultDelegate& delegate);
    // For an accepted connection whose descriptor the binding already holds.
    bool Init(uint16_t port, ESocketType type, const TResultDelegate& delegate);

    void End() override;
    bool Update() override;
    void SetResultDelegate(const TResultDelegate& delegate) override { mDelegate = delegate; }
    bool HaveResultDelegate() const override { return !mDelegate.empty(); }
    bool GetPeerName(char* buffer, int size) const override;
    int Send(const void* bytes, int len) override;
    int DataToReceive() override;
    bool ShutDown() override;
    bool IsShutDownFinished() const override;
    bool IsSocketOk() const override;
    int Receive(void* destination, int len) override;
    ESocketType GetType() const override { return mType; }
    uint16_t GetPort() const override { return mPort; }
    int GetPollDescriptor(int16_t* events) override;
    void OnPollEvents(int16_t revents) override;

    // Tries the next candidate address; false when none is left.
    bool ConnectSocket();
    void NotifyResult(EResult result);

    // Used by the binding.
    void SetPort(uint16_t port) { mPort = port; }
    const krt::HashString<krt::CHStrMgrNS>& GetHost() const { return mHost; }
    void SetReadyPending() { mReadyPending = true; }
    void SetClosePending(EResult result) {
        mClosePending = true;
        mPendingCloseResult = result;
    }
    ISocketImp* Imp() const { return mImp; }

private:
    krt::HashString<krt::CHStrMgrNS> mHost;
    uint16_t mPort;
    ESocketType mType;
    ISocketImp* mImp;
    CAddressSpliter mAddresses;
    int16_t mAddressIndex;
    TResultDelegate mDelegate;
    bool mReadyPending;
    bool mClosePending;
    EResult mPendingCloseResult;
};

// Between Begin and End (nested: the outermost pair counts) what connected
// sockets send is kept and written at End, one write per socket. The kernel
// runs its queue update inside such a pair (krtNetMsg's NetCoreInit), so the
// many small messages of one update cost the system one write per socket.
void SocketWriteBatchBegin();
void SocketWriteBatchEnd();

}  // namespace sal
}  // namespace vdl
