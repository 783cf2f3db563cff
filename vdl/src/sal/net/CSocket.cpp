/*
 * Carries a socket from opening to close, leaving the system's part to mImp. Init opens it, and
 * repeated calls of Update drive the rest: they report a noted close, let mImp work, take in new
 * connections and report readiness. The owner hears of all this through mDelegate. A server's
 * accepted connection is a CSocket of its own, which passes to the default socket manager.
 */
#include "sal/net/CSocket.h"

#include "sal/net/CNetSocketManager.h"

namespace vdl {
namespace sal {

// The address index starts at -1 because ConnectSocket steps forward before it reads.
CSocket::CSocket()
    : mPort(0),
      mType(static_cast<ESocketType>(-1)),
      mImp(ISocketImp::Create(this)),
      mAddressIndex(-1),
      mReadyPending(false),
      mClosePending(false),
      mPendingCloseResult(eResult_Closed) {}

CSocket::~CSocket() {
    // Must come before the delete, as End still calls mImp.
    End();
    delete mImp;
}

bool CSocket::Init(const krt::HashString<krt::CHStrMgrNS>& host, uint16_t port, ESocketType type,
                   const TResultDelegate& delegate) {
    End();
    mReadyPending = false;
    mClosePending = false;
    mAddressIndex = -1;
    mType = type;
    mInitialised = true;
    mHost = host;
    mPort = port;
    mAddresses.Clear();
    mAddresses.Init(host.GetText());
    if (mImp == nullptr || !mImp->CreateSocket(type)) {
        End();
        return false;
    }
    if (type == eSocketType_Server) {
        if (!mImp->SetSocketAsynchronous(true)) {
            End();
            return false;
        }
        // A server has nothing to connect to, so it counts as ready at once; eResult_Connected
        // follows in Update, when the delegate is in place.
        mReadyPending = true;
    } else if (type == eSocketType_Client) {
        if (!ConnectSocket()) {
            End();
            return false;
        }
    }
    // Set last: a failed Init is told by its return value alone.
    mDelegate = delegate;
    return true;
}

// Only sets the state: it creates no socket and starts no connection.
bool CSocket::Init(uint16_t port, ESocketType type, const TResultDelegate& delegate) {
    mInitialised = false;
    mDelegate = TResultDelegate();
    mReadyPending = false;
    mClosePending = false;
    mAddressIndex = -1;
    mType = type;
    mPort = port;
    mInitialised = true;
    mDelegate = delegate;
    return true;
}

void CSocket::End() {
    if (!mInitialised) {
        return;
    }
    // Cleared first, so that nothing mImp reports while closing reaches the owner.
    mDelegate = TResultDelegate();
    if (mImp != nullptr) mImp->End();
    ISocket::End();
}

// Every call moves on to the next address of the host: with two addresses the first call tries
// index 0, the second index 1, and the third returns false.
bool CSocket::ConnectSocket() {
    ++mAddressIndex;
    if (mAddressIndex < 0 || uint32_t(mAddressIndex) >= mAddresses.Count()) {
        return false;
    }
    return mImp->ConnectSocket(mAddresses[uint32_t(mAddressIndex)].GetText(), mPort);
}

void CSocket::NotifyResult(EResult result) {
    if (!mDelegate.empty()) mDelegate(this, nullptr, result);
}

bool CSocket::Update() {
    if (mClosePending) {
        // Cleared before the call, so a close noted from inside the delegate is kept for the next
        // Update. The delegate must not delete this socket, whose members are used afterwards.
        mClosePending = false;
        if (!mDelegate.empty()) mDelegate(this, nullptr, mPendingCloseResult);
    }
    const bool ready = mImp != nullptr && mImp->Update();
    // A server reports its own eResult_Connected before it accepts anyone, and it takes at most
    // one connection per Update.
    if (ready && mType == eSocketType_Server && !mReadyPending) {
        CSocket* accepted = mImp->CheckNewConnection();
        if (accepted != nullptr) {
            if (!mDelegate.empty()) mDelegate(this, accepted, eResult_NewConnection);
            CNetSocketManager* manager = CNetSocketManager::sNetSocketManagerDefault;
            if (manager != nullptr) {
                manager->CreateSocket(accepted);
                // Comes after the delegate call, because an Init made there on the accepted socket
                // would clear the flag again.
                accepted->SetReadyPending();
            } else {
                // With no manager to take it over, the accepted socket ends here, and the pointer
                // the delegate was given is no longer valid.
                delete accepted;
            }
        }
    }
    if (mReadyPending) {
        mReadyPending = false;
        if (!mDelegate.empty()) mDelegate(this, nullptr, eResult_Connected);
    }
    return ready;
}

int CSocket::Send(const void* bytes, int len) { return mImp != nullptr ? mImp->Send(bytes, len) : 0; }
int CSocket::DataToReceive() { return mImp != nullptr ? mImp->DataToReceive() : 0; }
bool CSocket::ShutDown() { return mImp != nullptr && mImp->ShutDown(); }
// Without mImp there is nothing to wait for, so the shutdown counts as finished.
bool CSocket::IsShutDownFinished() const { return mImp == nullptr || mImp->IsShutDownFinished(); }
bool CSocket::IsSocketOk() const { return mImp != nullptr && mImp->IsSocketOk(); }
// Without mImp this gives -1, unlike Send and DataToReceive, which give 0.
int CSocket::Receive(void* destination, int len) { return mImp != nullptr ? mImp->Receive(destination, len) : -1; }
int CSocket::GetPollDescriptor(int16_t* events) {
    return mImp != nullptr ? mImp->GetPollDescriptor(events) : -1;
}
void CSocket::OnPollEvents(int16_t revents) {
    if (mImp != nullptr) mImp->OnPollEvents(revents);
}

bool CSocket::GetPeerName(char* buffer, int size) const {
    return mImp != nullptr && buffer != nullptr && size > 0 && mImp->GetPeerName(buffer, size);
}

}  // namespace sal
}  // namespace vdl
