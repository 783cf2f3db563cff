// The owner of every platform socket. It creates them, updates each once per
// frame from its task "Socket Manager" (first polling every descriptor for
// readiness, the platform events of this system), and ends them in order:
// a connection socket to be destroyed first shuts its sending side down and
// waits, up to 2000 ms and 20 updates, for the peer to close; a server socket
// is destroyed at once (after its own update when it is being updated). The
// kernel's network start creates the process's default manager. Main thread.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

#include "dtl/svector.h"
#include "krt/net/krtNetTimeOut.h"
#include "krt/time/CTask.h"
#include "sal/net/ISocket.h"

namespace vdl {
namespace sal {

class CNetSocketManager : public TNetPoolObject {
public:
    struct InfoSocket {
        ISocket* mSocket;  // owned
        bool mClosing;
        krtNetTimeOut mTimeOut;
    };

    CNetSocketManager();
    ~CNetSocketManager();
    CNetSocketManager(const CNetSocketManager&) = delete;
    CNetSocketManager& operator=(const CNetSocketManager&) = delete;

    // Drains first when initialised; then queues the task. True.
    bool Init();
    void End();
    // Shuts every socket down and updates until none is left (after 1,000 updates
    // what is still closing is deleted: a stopped clock never times it out), then
    // removes the task.
    void LiberaVars();
    // A server (empty host) or client socket, or null (type not supported, or
    // its Init failed). New sockets are adopted at the next update.
    ISocket* CreateSocket(const char* host, uint16_t port, int type, const ISocket::TResultDelegate& delegate);
    // Adopts an existing socket (an accepted connection); null gives null.
    ISocket* CreateSocket(ISocket* socket);
    ISocket* CreateSocket_Multicast(const char* host, uint16_t port, const ISocket::TResultDelegate& delegate);
    // Connection sockets: shut down at the next update. Server sockets: at
    // once, or right after their own update returns when they are being updated.
    void DestroySocket(ISocket* socket);
    void Update(bool shutDownAll, bool second);

    uint32_t ManagedCount() const { return mSockets.size(); }
    uint32_t NewCount() const { return mNewSockets.size(); }
    uint32_t PendingDestroyCount() const { return mDestroyRequests.size(); }
    bool IsInitialised() const { return mInitialised; }

    static CNetSocketManager* sNetSocketManagerDefault;

private:
    krtTask::EState UpdateTask(int count, krtTask task, dtl::any_ptr& userData);
    ISocket* CreateSocket_PeerToPeer(const char* host, uint16_t port, ISocket::ESocketType type,
                                     const ISocket::TResultDelegate& delegate);
    void PollEvents();
    void DeleteRecord(uint32_t index);
    int FindManaged(const ISocket* socket) const;

    bool mInitialised;
    dtl::svector<InfoSocket> mSockets;
    dtl::svector<ISocket*> mNewSockets;
    dtl::svector<ISocket*> mDestroyRequests;
    krtTask mTask;
    // The socket whose Update runs, and whether it asked to be destroyed.
    ISocket* mUpdating;
    bool mDestroyUpdating;
    // The readiness poll's records, kept from update to update.
    std::vector<pollfd> mPollDescriptors;
    std::vector<ISocket*> mPollOwners;
};

}  // namespace sal
}  // namespace vdl
