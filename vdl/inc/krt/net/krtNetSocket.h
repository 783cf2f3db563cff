// The engine socket: the kernel's view of one TCP endpoint over a platform
// socket, with a connection state, any number of result delegates, buffering
// of data sent before the connection is online, one engine socket per
// connection a server accepts, reconnection to the remembered host and port,
// and the taking over of another socket's live connection. Reached through the
// counted handle krtNetSocket; main thread only. Delegates may release
// handles, add or remove delegates and create or end sockets while called.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"

namespace vdl {

namespace krt {
class INetSocket;
}

class krtNetSocket {
public:
    enum ESocketType : int32_t { eSocketType_Server = 0, eSocketType_Client = 1 };
    // -1 before initialisation. Error, connect error, closed and lost are final.
    enum EState : int32_t {
        eState_Error = 0,
        eState_ConnectError = 1,
        eState_Connecting = 2,
        eState_Online = 3,
        eState_Closed = 4,
        eState_Lost = 5
    };
    enum EResult : int32_t {
        eResult_Online = 0,
        eResult_Closed = 1,
        eResult_Lost = 2,
        eResult_Error = 3,
        eResult_ConnectError = 4,
        eResult_DataReceived = 5,  // unread bytes are waiting (every update while they are)
        eResult_NewConnection = 6  // a server accepted a connection: the second handle
    };
    // (the reporting socket, the new socket or an empty handle, the result).
    using TResultDelegate = dtl::delegate<void(krtNetSocket&, krtNetSocket&, EResult)>;

    krtNetSocket() = default;
    krtNetSocket(krt::INetSocket* socket);

    bool IsOk() const { return static_cast<bool>(mSocket); }
    // False when this handle is empty, else whether both hold the same socket.
    bool operator==(const krtNetSocket& other) const { return mSocket && mSocket == other.mSocket; }
    bool operator!=(const krtNetSocket& other) const { return !(*this == other); }

    int32_t GetState() const;
    int32_t GetType() const;
    uint16_t GetPort() const;
    // The connected peer's IPv4 address as dotted text; false without one.
    bool PeerAddress(char* buffer, int size) const;
    void SetVersionError();
    // Hands the platform socket back (orderly shut-down) and reports nothing:
    // the state becomes closed. Used to drop a peer.
    void Close();
    int Send(const void* bytes, int len);
    int DataToReceive();
    int Receive(void* destination, int len);
    void AddResultDelegate(const TResultDelegate& delegate);
    void RemoveResultDelegate(const TResultDelegate& delegate);

    krt::INetSocket* Get() const { return mSocket.Get(); }

private:
    dtl::CRefPtr<krt::INetSocket> mSocket;
};

// Releases what the handle held, then makes and starts a socket: a server for
// an empty host text (port 0 lets the system choose), else a client that
// connects to the host. False, the handle empty, when no platform socket could
// be had.
bool krtNetSocket_Create(krtNetSocket& socket, const char* host, uint16_t port, krtNetSocket::ESocketType type,
                         const krtNetSocket::TResultDelegate& result, const krtNetSocket::TResultDelegate& accept);

namespace krt {

class INetSocket : public dtl::CRefCount {
public:
    INetSocket() : mInitialised(false) {}
    ~INetSocket() override = default;

    virtual void End() { mInitialised = false; }
    virtual int32_t GetType() const = 0;
    virtual int32_t GetState() const = 0;
    virtual uint16_t GetPort() const = 0;
    virtual bool PeerAddress(char*, int) const { return false; }
    virtual void SetVersionError() = 0;
    virtual int DataToReceive() = 0;
    virtual int Receive(void* destination, int len) = 0;
    virtual int Send(const void* bytes, int len) = 0;
    virtual void AddResultDelegate(const krtNetSocket::TResultDelegate& delegate) = 0;
    virtual void RemoveResultDelegate(const krtNetSocket::TResultDelegate& delegate) = 0;
    virtual bool Reconnect() = 0;
    virtual bool ReconnectionFrom(INetSocket* other) = 0;
    virtual void Close() = 0;

    bool IsInitialised() const { return mInitialised; }

protected:
    bool Init() {
        mInitialised = true;
        return true;
    }

    bool mInitialised;
};

}  // namespace krt
}  // namespace vdl
