// The engine listener: a TCP server endpoint that owns one listening engine
// socket, keeps the clients it accepted with their state, and turns the
// reports of the listening socket and of every accepted socket into one
// stream of results for its single result delegate. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"
#include "krt/net/krtNetSocket.h"

namespace vdl {

namespace krt {
class INetListener;
}

class krtNetListener {
public:
    enum EResult : int32_t {
        eResult_Listening = 0,
        eResult_Closed = 1,
        eResult_Error = 2,  // the listening socket failed; the listener has ended itself
        eResult_ClientOnline = 3,
        eResult_ClientClosed = 4,
        eResult_ClientLost = 5,
        eResult_ClientError = 6,
        eResult_ClientData = 7  // a client socket has unread bytes
    };
    // (the listener, the client socket (an empty handle for results 0 to 2), the result).
    using TResultDelegate = dtl::delegate<void(krtNetListener&, krtNetSocket&, EResult)>;

    krtNetListener() = default;
    krtNetListener(krt::INetListener* listener);

    bool IsOk() const { return static_cast<bool>(mListener); }
    bool operator==(const krtNetListener& other) const { return mListener && mListener == other.mListener; }
    // 0 for an empty handle; the port the system chose for port 0.
    uint16_t GetPort() const;

    krt::INetListener* Get() const { return mListener.Get(); }

private:
    dtl::CRefPtr<krt::INetListener> mListener;
};

// A null or empty bind address (IPv4 text) listens on every address.
bool krtNetListener_Create(krtNetListener& listener, uint16_t port, const krtNetListener::TResultDelegate& result,
                           const char* bindAddress = nullptr);

namespace krt {

class INetListener : public dtl::CRefCount {
public:
    INetListener() : mInitialised(false) {}

    virtual void End() { mInitialised = false; }
    virtual krtNetSocket GetSocket() const = 0;
    virtual int ConnectedClients() = 0;
    virtual uint16_t GetPort() const = 0;
    // Follows a reconnection: the accepted socket's entry is replaced by one for
    // the socket taking over (same state, appended last). False when the
    // accepted socket is no client.
    virtual bool ReconnectionFrom(const krtNetSocket& takingOver, const krtNetSocket& accepted) = 0;

protected:
    bool Init() {
        End();
        mInitialised = true;
        return true;
    }

    bool mInitialised;
};

class CNetListener : public INetListener {
public:
    struct TInfoClient {
        krtNetSocket mSocket;
        int32_t mState;  // 1 accepted, 2 online
    };

    ~CNetListener() override;

    bool Init(uint16_t port, const krtNetListener::TResultDelegate& result, const char* bindAddress = nullptr);
    void End() override;
    krtNetSocket GetSocket() const override { return mSocket; }
    // Not implemented: reported, 0.
    int ConnectedClients() override;
    uint16_t GetPort() const override { return mSocket.GetPort(); }
    bool ReconnectionFrom(const krtNetSocket& takingOver, const krtNetSocket& accepted) override;

    const std::vector<TInfoClient>& Clients() const { return mClients; }

private:
    void ListenerSocketResult(krtNetSocket& socket, krtNetSocket& second, krtNetSocket::EResult result);
    void AcceptedSocketResult(krtNetSocket& socket, krtNetSocket& second, krtNetSocket::EResult result);
    void NotifyResult(krtNetListener::EResult result, krtNetSocket& socket);
    int FindClient(const krtNetSocket& socket) const;

    krtNetSocket mSocket;
    std::vector<TInfoClient> mClients;
    krtNetListener::TResultDelegate mResultDelegate;
};

}  // namespace krt
}  // namespace vdl
