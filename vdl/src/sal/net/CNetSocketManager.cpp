/*
 * Owns the sockets and drives them from one queued task. A new socket waits in mNewSockets until
 * the next Update moves it to mSockets, where it is polled and updated in turn. Destroying a
 * server socket acts at once, or right after its own update; other sockets are queued, shut down
 * at the next Update and deleted when they have finished or timed out. Callbacks may create or
 * destroy sockets during an update, so the loops look records up again instead of trusting old
 * positions.
 */
#include "sal/net/CNetSocketManager.h"

#include "krt/time/CQueueManager.h"
#include "sal/net/CSocket.h"

namespace vdl {
namespace sal {

CNetSocketManager* CNetSocketManager::sNetSocketManagerDefault = nullptr;

namespace {
constexpr int32_t kClosingTimeOutMs = 2000;
constexpr int32_t kClosingTimeOutChecks = 20;
constexpr int32_t kShutDownUpdates = 1000;
}  // namespace

CNetSocketManager::CNetSocketManager() : mInitialised(false), mUpdating(nullptr), mDestroyUpdating(false) {}

CNetSocketManager::~CNetSocketManager() {
    // Does nothing if Init() was not called, which is why the two lists are still walked here.
    End();
    // Whatever is left (a manager never initialised) is deleted without ceremony.
    for (InfoSocket& record : mSockets) delete record.mSocket;
    for (ISocket* socket : mNewSockets) delete socket;
}

// A second call first shuts down and deletes the sockets of the previous run and removes its task,
// so that two tasks never update the same lists.
bool CNetSocketManager::Init() {
    if (mInitialised) {
        LiberaVars();
        mInitialised = false;
    }
    mTask = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eNormal, krtTask::TDelegate(this, &CNetSocketManager::UpdateTask), dtl::any_ptr(),
        krt::HashString<krt::CHStrMgrNS>("Socket Manager"));
    mInitialised = true;
    return true;
}

void CNetSocketManager::End() {
    if (!mInitialised) {
        return;
    }
    LiberaVars();
    mInitialised = false;
}

krtTask::EState CNetSocketManager::UpdateTask(int, krtTask task, dtl::any_ptr&) {
    // Without sockets or requests the update has nothing to look at.
    if (mSockets.size() == 0 && mNewSockets.size() == 0 && mDestroyRequests.size() == 0) task.MarkIdle();
    Update(false, false);
    return krtTask::eRunning;
}

// Runs updates in shut-down mode until all three lists are empty, so sockets can close in an
// orderly way. The task is removed afterwards.
void CNetSocketManager::LiberaVars() {
    // A closing socket waits for its time-out on the engine clock; a clock that
    // stands still (stopped, or a test's hand clock) would hold the shut-down for
    // ever, so after kShutDownUpdates updates what is left is deleted outright.
    for (int32_t updates = 0;
         mSockets.size() != 0 || mNewSockets.size() != 0 || mDestroyRequests.size() != 0; ++updates) {
        if (updates == kShutDownUpdates) {
            for (InfoSocket& record : mSockets) delete record.mSocket;
            for (ISocket* socket : mNewSockets) delete socket;
            mSockets = dtl::svector<InfoSocket>();
            mNewSockets = dtl::svector<ISocket*>();
            mDestroyRequests = dtl::svector<ISocket*>();  // each is one of the two lists' sockets
            break;
        }
        Update(true, true);
    }
    if (mTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    }
    mTask = krtTask();
}

ISocket* CNetSocketManager::CreateSocket(const char* host, uint16_t port, int type,
                                         const ISocket::TResultDelegate& delegate) {
    // Only 0 and 1 are accepted, which keeps the cast below within the expected values.
    if (type < 0 || type >= 2) {
        return nullptr;
    }
    return CreateSocket_PeerToPeer(host, port, static_cast<ISocket::ESocketType>(type), delegate);
}

ISocket* CNetSocketManager::CreateSocket_PeerToPeer(const char* host, uint16_t port, ISocket::ESocketType type,
                                                    const ISocket::TResultDelegate& delegate) {
    auto* socket = new CSocket();
    if (socket == nullptr) {
        return nullptr;
    }
    // A socket that fails to initialise is deleted here and never enters a list, so the caller
    // gets null and has nothing to release.
    if (!socket->Init(krt::HashString<krt::CHStrMgrNS>(host != nullptr ? host : ""), port, type, delegate)) {
        delete socket;
        return nullptr;
    }
    // From here the manager owns the socket; callers give it up through DestroySocket and do not
    // delete it.
    mNewSockets.push_back(socket);
    return socket;
}

// Takes ownership of a socket made elsewhere. It must not be handed over twice, since each list
// entry is deleted on its own.
ISocket* CNetSocketManager::CreateSocket(ISocket* socket) {
    if (socket != nullptr) mNewSockets.push_back(socket);
    return socket;
}

ISocket* CNetSocketManager::CreateSocket_Multicast(const char*, uint16_t, const ISocket::TResultDelegate&) {
    return nullptr;
}

int CNetSocketManager::FindManaged(const ISocket* socket) const {
    for (uint32_t index = 0; index < mSockets.size(); ++index) {
        if (mSockets[index].mSocket == socket) return int(index);
    }
    return -1;
}

void CNetSocketManager::DeleteRecord(uint32_t index) {
    ISocket* socket = mSockets[index].mSocket;
    // The record goes first, so the list never holds a pointer to a deleted socket, even while its
    // destructor runs.
    mSockets.erase(mSockets.begin() + index);
    delete socket;
}

// After this call the caller must treat the pointer as gone, though a socket that is not a server
// may live on for several updates while it closes.
void CNetSocketManager::DestroySocket(ISocket* socket) {
    if (socket == nullptr) {
        return;
    }
    if (socket->GetType() != ISocket::eSocketType_Server) {
        // Left for Update because closing can take time. The request also works for a socket still
        // in mNewSockets, as Update adopts new sockets before it reads the requests.
        mDestroyRequests.push_back(socket);
        return;
    }
    // The caller's delegate is dropped first, so nothing that happens during the deletion is
    // reported to it.
    socket->SetResultDelegate(ISocket::TResultDelegate());
    for (uint32_t index = 0; index < mNewSockets.size(); ++index) {
        if (mNewSockets[index] == socket) {
            mNewSockets.erase(mNewSockets.begin() + index);
            delete socket;
            return;
        }
    }
    if (socket == mUpdating) {
        // Destroyed from inside its own report: deleted once its update returns.
        mDestroyUpdating = true;
        return;
    }
    const int index = FindManaged(socket);
    if (index >= 0) DeleteRecord(uint32_t(index));
}

// The two vectors run in step: the descriptor at an index belongs to the owner at the same index.
// Sockets with no descriptor are left out of both.
void CNetSocketManager::PollEvents() {
    mPollDescriptors.clear();
    mPollOwners.clear();
    for (const InfoSocket& record : mSockets) {
        int16_t events = 0;
        const int descriptor = record.mSocket->GetPollDescriptor(&events);
        if (descriptor < 0) continue;
        mPollDescriptors.push_back({descriptor, events, 0});
        mPollOwners.push_back(record.mSocket);
    }
    // The time-out of 0 makes poll return at once, so the update never blocks here.
    if (mPollDescriptors.empty() || poll(mPollDescriptors.data(), mPollDescriptors.size(), 0) <= 0) {
        return;
    }
    // Events close or read only; they report at the socket's next update.
    for (size_t index = 0; index < mPollDescriptors.size(); ++index) {
        if (mPollDescriptors[index].revents != 0) mPollOwners[index]->OnPollEvents(mPollDescriptors[index].revents);
    }
}

void CNetSocketManager::Update(bool shutDownAll, bool) {
    while (mNewSockets.size() != 0) {
        InfoSocket record;
        record.mSocket = mNewSockets[0];
        record.mClosing = false;
        record.mTimeOut.Reset();
        mSockets.push_back(record);
        mNewSockets.erase(mNewSockets.begin());
    }
    for (uint32_t request = 0; request < mDestroyRequests.size(); ++request) {
        const int index = FindManaged(mDestroyRequests[request]);
        // A repeated request is harmless: the socket is already closing, or is no longer found.
        // Without the test a second request would restart the time-out.
        if (index < 0 || mSockets[uint32_t(index)].mClosing) continue;
        InfoSocket& record = mSockets[uint32_t(index)];
        // True means the shut-down is under way and must be waited for; false means there is
        // nothing to wait for and the socket goes at once.
        if (record.mSocket->ShutDown()) {
            record.mClosing = true;
            record.mTimeOut.Set(kClosingTimeOutMs, kClosingTimeOutChecks);
        } else {
            DeleteRecord(uint32_t(index));
        }
    }
    if (mDestroyRequests.size() != 0) mDestroyRequests = dtl::svector<ISocket*>();
    PollEvents();
    for (uint32_t index = 0; index < mSockets.size();) {
        ISocket* socket = mSockets[index].mSocket;
        // Lets DestroySocket recognise a server that destroys itself from its own callback;
        // deleting it there would free the object whose Update is still running.
        mUpdating = socket;
        mDestroyUpdating = false;
        socket->Update();
        mUpdating = nullptr;
        // The update may have destroyed server sockets; the record is looked
        // for again only when it is no longer where it was.
        const bool inPlace = index < mSockets.size() && mSockets[index].mSocket == socket;
        const int found = inPlace ? int(index) : FindManaged(socket);
        if (found < 0) continue;
        // Takes the new position when earlier records have gone. With A, B and C, if B at 1
        // destroys A, B is now at 0, and the step below leads to C at 1; keeping 1 would skip C.
        index = uint32_t(found);
        if (mDestroyUpdating) {
            mDestroyUpdating = false;
            // The erase moves the next record into this position, so the index is not advanced
            // here or after the deletions below.
            DeleteRecord(index);
            continue;
        }
        // Fetched only now: a reference taken before the socket's update could point to a moved
        // record.
        InfoSocket& record = mSockets[index];
        if (record.mClosing) {
            if (socket->IsShutDownFinished() || record.mTimeOut.IsReached()) {
                DeleteRecord(index);
                continue;
            }
        } else if (shutDownAll) {
            // Reached only by sockets not yet closing, so repeated shut-down updates do not call
            // ShutDown again or renew the time-out.
            if (socket->ShutDown()) {
                record.mClosing = true;
                record.mTimeOut.Set(kClosingTimeOutMs, kClosingTimeOutChecks);
            } else {
                DeleteRecord(index);
                continue;
            }
        }
        ++index;
    }
}

}  // namespace sal
}  // namespace vdl
