// Platform sockets: TCP stream sockets that report what happened through one
// result delegate. A server socket listens; a client socket connects to one of
// several candidate addresses, or was accepted by a server. They are created,
// updated every frame, shut down and destroyed by the socket manager
// (sal/net/CNetSocketManager.h); the engine socket is their only user.
#pragma once

#include <cstdint>

#include "dtl/delegate.h"
#include "sal/net/NetPoolObject.h"

namespace vdl {
namespace sal {

class ISocket : public TNetPoolObject {
public:
    enum ESocketType : int32_t { eSocketType_Server = 0, eSocketType_Client = 1 };
    enum EResult : int32_t {
        eResult_Connected = 0,   // ready: a client connected, a server listens, an accepted socket is usable
        eResult_Closed = 1,      // the peer closed the connection
        eResult_Lost = 2,        // the connection was lost (reset, hung up, timed out)
        eResult_Error = 3,
        eResult_ConnectError = 4,  // no candidate address could be connected
        eResult_NewConnection = 5  // a server socket accepted a connection (the second socket)
    };
    // (reporting socket, second socket or null, result).
    using TResultDelegate = dtl::delegate<void(ISocket*, ISocket*, EResult)>;

    ISocket() : mInitialised(false), mOwnerSlot(nullptr) {}
    // Clears the owner's pointer (see SetOwnerSlot).
    virtual ~ISocket() {
        if (mOwnerSlot != nullptr) *mOwnerSlot = nullptr;
    }

    // The pointer through which an owner refers to this socket: the manager
    // deletes sockets (at its end, for example) while an owner may still hold
    // one, and the destructor then clears that pointer. Null for none.
    void SetOwnerSlot(ISocket** slot) { mOwnerSlot = slot; }

    virtual void End() { mInitialised = false; }
    // One step per frame, run by the socket manager.
    virtual bool Update() = 0;
    virtual void SetResultDelegate(const TResultDelegate& delegate) = 0;
    virtual bool HaveResultDelegate() const = 0;
    virtual bool GetPeerName(char* buffer, int size) const = 0;
    // Bytes taken (len), 0 when the socket is closed, -1 after a failure.
    virtual int Send(const void* bytes, int len) = 0;
    virtual int DataToReceive() = 0;
    virtual bool ShutDown() = 0;
    virtual bool IsShutDownFinished() const = 0;
    virtual bool IsSocketOk() const = 0;
    virtual int Receive(void* destination, int len) = 0;
    virtual ESocketType GetType() const = 0;
    virtual uint16_t GetPort() const = 0;

    // The socket manager's readiness poll: the descriptor to watch (-1 for
    // none) with the events wanted, and what the poll found.
    virtual int GetPollDescriptor(int16_t* events) = 0;
    virtual void OnPollEvents(int16_t revents) = 0;

protected:
    bool mInitialised;

private:
    ISocket** mOwnerSlot;
};

}  // namespace sal
}  // namespace vdl
