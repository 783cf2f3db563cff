/*
 * Listens on a server socket and keeps a list of the clients accepted from it. The listening
 * socket reports to ListenerSocketResult, which records new connections, while accepted sockets
 * report to AcceptedSocketResult, which passes their progress to the owner and drops entries that
 * are finished. Both reach the owner through NotifyResult, and the owner may change the list from
 * inside that call.
 */
#include "krt/net/krtNetListener.h"

#include "krt/dbg/Notify.h"

namespace vdl {

krtNetListener::krtNetListener(krt::INetListener* listener) : mListener(listener) {}

uint16_t krtNetListener::GetPort() const { return mListener ? mListener->GetPort() : 0; }

bool krtNetListener_Create(krtNetListener& listener, uint16_t port, const krtNetListener::TResultDelegate& result,
                           const char* bindAddress) {
    // The caller's old listener is let go first; if this was its last handle, its socket is
    // released before the new one is created, which matters when the same port is asked for again.
    listener = krtNetListener();
    auto* created = new krt::CNetListener();
    if (created == nullptr) {
        return false;
    }
    // Held before Init runs, because callbacks make temporary handles to the object and the
    // release of the last one would destroy it. If Init fails, this handle disposes of the object
    // and the caller's stays empty.
    const krtNetListener handle(created);
    if (created->Init(port, result, bindAddress)) {
        listener = handle;
    }
    return listener.IsOk();
}

namespace krt {

CNetListener::~CNetListener() { End(); }

bool CNetListener::Init(uint16_t port, const krtNetListener::TResultDelegate& result, const char* bindAddress) {
    End();
    INetListener::Init();
    // Stored before the socket is created, so the owner's delegate is in place for the first
    // result.
    mResultDelegate = result;
    if (!krtNetSocket_Create(mSocket, bindAddress != nullptr ? bindAddress : "", port, krtNetSocket::eSocketType_Server,
                             krtNetSocket::TResultDelegate(this, &CNetListener::ListenerSocketResult),
                             krtNetSocket::TResultDelegate(this, &CNetListener::AcceptedSocketResult))) {
        End();
        return false;
    }
    return true;
}

void CNetListener::End() {
    if (!mInitialised) {
        return;
    }
    if (mSocket.IsOk()) {
        // Sockets can be held elsewhere too, so the delegates pointing at this object are removed
        // before the handles are dropped, here and for each client below.
        mSocket.RemoveResultDelegate(krtNetSocket::TResultDelegate(this, &CNetListener::ListenerSocketResult));
        mSocket.RemoveResultDelegate(krtNetSocket::TResultDelegate(this, &CNetListener::AcceptedSocketResult));
    }
    while (!mClients.empty()) {
        if (mClients.front().mSocket.IsOk()) {
            mClients.front().mSocket.RemoveResultDelegate(
                krtNetSocket::TResultDelegate(this, &CNetListener::AcceptedSocketResult));
        }
        mClients.erase(mClients.begin());
    }
    mSocket = krtNetSocket();
    INetListener::End();
}

int CNetListener::ConnectedClients() {
    static bool lIgnoreAll = false;
    if (!lIgnoreAll) {
        dbg::OnNotify(&lIgnoreAll, 0, 1, 256, "krt/net/CNetListener", 26, "", "Not implemented");
    }
    return 0;
}

int CNetListener::FindClient(const krtNetSocket& socket) const {
    for (size_t index = 0; index < mClients.size(); ++index) {
        if (mClients[index].mSocket == socket) return int(index);
    }
    return -1;
}

// Puts takingOver in the place of an accepted socket and keeps its state, but moves the entry to
// the end: with A, B and C listed, replacing B by D gives A, C, D. An unknown socket leaves the
// list unchanged and returns false.
bool CNetListener::ReconnectionFrom(const krtNetSocket& takingOver, const krtNetSocket& accepted) {
    const int index = FindClient(accepted);
    if (index < 0) {
        return false;
    }
    const int32_t state = mClients[size_t(index)].mState;
    mClients.erase(mClients.begin() + index);
    mClients.push_back({takingOver, state});
    return true;
}

void CNetListener::NotifyResult(krtNetListener::EResult result, krtNetSocket& socket) {
    if (mResultDelegate.empty()) {
        return;
    }
    krtNetListener self(this);
    // A copy, because the owner may start the listener again from inside the call and so replace
    // mResultDelegate while it is running.
    const krtNetListener::TResultDelegate delegate = mResultDelegate;
    delegate(self, socket, result);
}

void CNetListener::ListenerSocketResult(krtNetSocket& socket, krtNetSocket& second, krtNetSocket::EResult result) {
    if (!(socket == mSocket)) {
        return;
    }
    const krtNetListener keep(this);
    switch (result) {
        case krtNetSocket::eResult_Online:
            NotifyResult(krtNetListener::eResult_Listening, second);
            break;
        case krtNetSocket::eResult_Closed:
            NotifyResult(krtNetListener::eResult_Closed, second);
            break;
        case krtNetSocket::eResult_Error:
            NotifyResult(krtNetListener::eResult_Error, second);
            // Comes after the notification, so the owner still sees the listener with its socket
            // and clients. The handle above keeps the object alive through both.
            End();
            break;
        case krtNetSocket::eResult_NewConnection:
            // Only recorded, with state 1; the owner hears of the client when its socket comes
            // online and the state becomes 2.
            mClients.push_back({second, 1});
            break;
        default:
            break;
    }
}

void CNetListener::AcceptedSocketResult(krtNetSocket& socket, krtNetSocket&, krtNetSocket::EResult result) {
    const krtNetListener keep(this);
    // A copy: dropping the entry must not release the reported socket mid-report.
    krtNetSocket client = socket;
    const int index = FindClient(client);
    switch (result) {
        case krtNetSocket::eResult_Online:
            if (index < 0) break;
            mClients[size_t(index)].mState = 2;
            NotifyResult(krtNetListener::eResult_ClientOnline, client);
            break;
        case krtNetSocket::eResult_Closed:
        case krtNetSocket::eResult_Lost:
        case krtNetSocket::eResult_Error: {
            if (index < 0) break;
            const krtNetListener::EResult reported = result == krtNetSocket::eResult_Closed ? krtNetListener::eResult_ClientClosed
                                                     : result == krtNetSocket::eResult_Lost ? krtNetListener::eResult_ClientLost
                                                                                             : krtNetListener::eResult_ClientError;
            NotifyResult(reported, client);
            // Looked up again because the owner may have changed the list during the notification.
            // If it replaced B by D in A, B, C, the list is now A, C, D, and erasing at B's old
            // index 1 would drop C; the new lookup finds nothing and leaves the list alone.
            const int still = FindClient(client);
            if (still >= 0) mClients.erase(mClients.begin() + still);
            break;
        }
        case krtNetSocket::eResult_DataReceived:
            NotifyResult(krtNetListener::eResult_ClientData, client);
            break;
        default:
            break;
    }
}

}  // namespace krt
}  // namespace vdl
