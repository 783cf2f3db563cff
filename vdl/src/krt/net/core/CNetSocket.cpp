/*
 * Wraps one platform socket in an engine socket that reports through delegates and can be polled,
 * buffered and reconnected. krtNetSocket is a thin handle whose calls return a neutral value when
 * it holds nothing; krt::CNetSocket does the work behind it. The two Init overloads obtain a
 * platform socket, attach it with TakePlatform and queue UpdateTask. Platform events then arrive
 * in ResultDelegate, which moves mState and passes the result on through NotifyResult, while
 * received data is found by UpdateTask polling. Send buffers in mPending until SetStateOnline
 * flushes it. HandBack is the step by which End, Close and the reconnect calls give a platform
 * socket up.
 */
#include "krt/net/core/CNetSocket.h"

#include <algorithm>

#include "krt/time/CQueueManager.h"
#include "sal/net/CNetSocketManager.h"

namespace vdl {

krtNetSocket::krtNetSocket(krt::INetSocket* socket) : mSocket(socket) {}

// An empty handle answers -1, the same value a CNetSocket holds before its first Init, so callers
// can't tell the two apart by state.
int32_t krtNetSocket::GetState() const { return mSocket ? mSocket->GetState() : -1; }
int32_t krtNetSocket::GetType() const { return mSocket ? mSocket->GetType() : -1; }
uint16_t krtNetSocket::GetPort() const { return mSocket ? mSocket->GetPort() : 0; }
bool krtNetSocket::PeerAddress(char* buffer, int size) const { return mSocket && mSocket->PeerAddress(buffer, size); }
void krtNetSocket::SetVersionError() {
    if (mSocket) mSocket->SetVersionError();
}
void krtNetSocket::Close() {
    if (mSocket) mSocket->Close();
}
int krtNetSocket::Send(const void* bytes, int len) { return mSocket ? mSocket->Send(bytes, len) : -1; }
int krtNetSocket::DataToReceive() { return mSocket ? mSocket->DataToReceive() : -1; }
int krtNetSocket::Receive(void* destination, int len) { return mSocket ? mSocket->Receive(destination, len) : -1; }
void krtNetSocket::AddResultDelegate(const TResultDelegate& delegate) {
    if (mSocket) mSocket->AddResultDelegate(delegate);
}
void krtNetSocket::RemoveResultDelegate(const TResultDelegate& delegate) {
    if (mSocket) mSocket->RemoveResultDelegate(delegate);
}

bool krtNetSocket_Create(krtNetSocket& socket, const char* host, uint16_t port, krtNetSocket::ESocketType type,
                         const krtNetSocket::TResultDelegate& result, const krtNetSocket::TResultDelegate& accept) {
    // The caller's handle is emptied first and filled only after Init succeeds, so a failed call
    // leaves no old socket in it and IsOk tells the outcome.
    socket = krtNetSocket();
    auto* created = new krt::CNetSocket();
    if (created == nullptr) {
        return false;
    }
    // Holds the new object while Init makes handles of its own or fails; on failure this handle
    // goes out of scope with the object still unassigned.
    const krtNetSocket handle(created);
    if (created->Init(host, port, type, result, accept)) {
        socket = handle;
    }
    return socket.IsOk();
}

namespace krt {

namespace {
// Null before NetCoreInit and after NetCoreEnd, which is why callers here test it before use.
sal::CNetSocketManager* Manager() { return sal::CNetSocketManager::sNetSocketManagerDefault; }
}  // namespace

CNetSocket::CNetSocket()
    : mState(-1), mPlatform(nullptr), mType(-1), mPending(kPendingCapacity), mPort(0) {}

CNetSocket::~CNetSocket() { End(); }

// Also serves to reuse an object: the previous connection is ended before the new host and port
// are stored. A null host is stored as an empty string. Without a manager or a platform socket the
// setup is undone by End and the result is false.
bool CNetSocket::Init(const char* host, uint16_t port, krtNetSocket::ESocketType type,
                      const krtNetSocket::TResultDelegate& result, const krtNetSocket::TResultDelegate& accept) {
    End();
    mPlatform = nullptr;
    mState = -1;
    INetSocket::Init();
    mHost = HashString<CHStrMgrNS>(host != nullptr ? host : "");
    mPort = port;
    sal::CNetSocketManager* manager = Manager();
    sal::ISocket* platform =
        manager != nullptr
            ? manager->CreateSocket(mHost.GetText(), port, type,
                                    sal::ISocket::TResultDelegate(this, &CNetSocket::ResultDelegate))
            : nullptr;
    if (platform == nullptr) {
        End();
        return false;
    }
    TakePlatform(platform);
    mAcceptDelegate = accept;
    InitCommon(type, result);
    return true;
}

// The platform socket already exists here, so no host or port is stored and the type is read from
// it. The accept delegate is cleared because an accepted connection isn't a listener.
bool CNetSocket::Init(sal::ISocket* platform, const krtNetSocket::TResultDelegate& result) {
    End();
    mAcceptDelegate = krtNetSocket::TResultDelegate();
    INetSocket::Init();
    if (platform == nullptr) {
        return false;
    }
    TakePlatform(platform);
    InitCommon(static_cast<krtNetSocket::ESocketType>(platform->GetType()), result);
    return true;
}

void CNetSocket::InitCommon(krtNetSocket::ESocketType type, const krtNetSocket::TResultDelegate& result) {
    AddResultDelegate(result);
    mType = type;
    mOwnDelegate = result;
    // The state starts as Connecting even for an accepted socket; ResultDelegate calls
    // SetStateOnline on it afterwards, which would return early if it were already Online.
    mState = krtNetSocket::eState_Connecting;
    mTask = krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eNormal,
                                                      krtTask::TDelegate(this, &CNetSocket::UpdateTask),
                                                      dtl::any_ptr(), HashString<CHStrMgrNS>("Socket Update"));
}

// Teardown runs from the outside in: delegates go first so that nothing below can report to them,
// then the queued task that points at this object, then the platform socket. An object that isn't
// initialised is left alone, so the destructor may run after an explicit End.
void CNetSocket::End() {
    if (!mInitialised) {
        return;
    }
    mOwnDelegate = krtNetSocket::TResultDelegate();
    mDelegates.clear();
    if (mTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
        mTask = krtTask();
    }
    HandBack();
    INetSocket::End();
}

// Registers the address of mPlatform as the owner slot, so the platform side can clear the
// pointer, and aims the results at this object. Both replace earlier settings, which is how a
// socket moves between owners in ReconnectionFrom. Null is accepted and just leaves this object
// without a platform socket.
void CNetSocket::TakePlatform(sal::ISocket* platform) {
    mPlatform = platform;
    if (mPlatform == nullptr) return;
    mPlatform->SetOwnerSlot(&mPlatform);
    mPlatform->SetResultDelegate(sal::ISocket::TResultDelegate(this, &CNetSocket::ResultDelegate));
}

void CNetSocket::HandBack() {
    sal::ISocket* platform = mPlatform;
    // Cleared before the manager is called, so that code reached from DestroySocket already sees
    // this object without a platform socket.
    mPlatform = nullptr;
    if (platform == nullptr) {
        return;
    }
    // Slot and delegate are detached before destruction; otherwise the dying socket could still
    // write to mPlatform or call ResultDelegate on this object.
    platform->SetOwnerSlot(nullptr);
    platform->SetResultDelegate(sal::ISocket::TResultDelegate());
    if (Manager() != nullptr) Manager()->DestroySocket(platform);
}

// Reports nothing to the delegates. The queue task isn't removed here: UpdateTask sees the Closed
// state on its next run and finishes. The test keeps an object that was never set up at -1.
void CNetSocket::Close() {
    HandBack();
    if (mState >= 0) mState = krtNetSocket::eState_Closed;
}

uint16_t CNetSocket::GetPort() const { return mPlatform != nullptr ? mPlatform->GetPort() : 0; }

bool CNetSocket::PeerAddress(char* buffer, int size) const {
    return mPlatform != nullptr && mPlatform->GetPeerName(buffer, size);
}

int CNetSocket::DataToReceive() { return mPlatform != nullptr ? mPlatform->DataToReceive() : -1; }

int CNetSocket::Receive(void* destination, int len) {
    return mPlatform != nullptr ? mPlatform->Receive(destination, len) : -1;
}

// Returns len when the whole block was accepted, 0 when there was nothing to send and -1 on
// failure; a partial count is never returned. While not online, bytes wait in mPending. With
// 1,048,000 bytes held, 576 more reach the limit of 1,048,576 and are kept, whereas 600 are
// refused whole.
int CNetSocket::Send(const void* bytes, int len) {
    if (len < 1 || bytes == nullptr) {
        return 0;
    }
    if (mState == krtNetSocket::eState_Online) {
        if (mPlatform == nullptr) return -1;
        return mPlatform->Send(bytes, len) == len ? len : -1;
    }
    if (mPending.Size() + int64_t(len) > kMaxPendingBytes) {
        return -1;
    }
    return mPending.Save(static_cast<const uint8_t*>(bytes), len, 0) ? len : -1;
}

// Duplicates are kept, so a delegate added twice is called twice per result; RemoveResultDelegate
// then drops both copies at once.
void CNetSocket::AddResultDelegate(const krtNetSocket::TResultDelegate& delegate) {
    if (!delegate.empty()) mDelegates.push_back(delegate);
}

void CNetSocket::RemoveResultDelegate(const krtNetSocket::TResultDelegate& delegate) {
    mDelegates.erase(std::remove(mDelegates.begin(), mDelegates.end(), delegate), mDelegates.end());
}

void CNetSocket::NotifyResult(krtNetSocket::EResult result, krtNetSocket& second) {
    krtNetSocket self(this);
    // Counts re-read: a delegate added during the report is called too.
    for (size_t index = 0; index < mDelegates.size(); ++index) {
        // Copied out of the vector because the call may add a delegate, and the growing vector
        // would move its elements away from under a reference.
        const krtNetSocket::TResultDelegate delegate = mDelegates[index];
        delegate(self, second, result);
    }
}

// The order matters: once the state is Online, Send bypasses mPending, so the waiting bytes go out
// before the delegates hear of it. A delegate that sends from its Online report therefore comes
// after what was queued earlier.
void CNetSocket::SetStateOnline() {
    if (mState == krtNetSocket::eState_Online) {
        return;
    }
    mState = krtNetSocket::eState_Online;
    if (mPending.Size() > 0) {
        // The platform socket keeps what it cannot write at once, in order:
        // the buffer is cut only by what it took.
        const int size = mPending.Size();
        if (mPlatform != nullptr && mPlatform->Send(mPending.BufferPtr(), size) == size) mPending.Cut(size);
    }
    krtNetSocket empty;
    NotifyResult(krtNetSocket::eResult_Online, empty);
}

// Each state change is stored before it is reported, so a delegate that calls GetState sees the
// new value and a repeated event ends at the guard. An Error outranks what follows: after it,
// neither Closed nor Lost is reported. A Closed that follows Lost still is.
void CNetSocket::ResultDelegate(sal::ISocket*, sal::ISocket* second, sal::ISocket::EResult result) {
    // Held for the report: a delegate may release the last handle.
    const krtNetSocket keep(this);
    krtNetSocket empty;
    switch (result) {
        case sal::ISocket::eResult_Connected:
            SetStateOnline();
            break;
        case sal::ISocket::eResult_Closed:
            if (mState == krtNetSocket::eState_Closed || mState == krtNetSocket::eState_Error) break;
            mState = krtNetSocket::eState_Closed;
            NotifyResult(krtNetSocket::eResult_Closed, empty);
            break;
        case sal::ISocket::eResult_Lost:
            if (mState == krtNetSocket::eState_Lost || mState == krtNetSocket::eState_Error) break;
            mState = krtNetSocket::eState_Lost;
            NotifyResult(krtNetSocket::eResult_Lost, empty);
            break;
        case sal::ISocket::eResult_Error:
            if (mState == krtNetSocket::eState_Error) break;
            mState = krtNetSocket::eState_Error;
            NotifyResult(krtNetSocket::eResult_Error, empty);
            break;
        case sal::ISocket::eResult_ConnectError:
            if (mState == krtNetSocket::eState_ConnectError) break;
            mState = krtNetSocket::eState_ConnectError;
            NotifyResult(krtNetSocket::eResult_ConnectError, empty);
            break;
        case sal::ISocket::eResult_NewConnection: {
            auto* accepted = new CNetSocket();
            if (accepted == nullptr) {
                if (Manager() != nullptr) Manager()->DestroySocket(second);
                break;
            }
            krtNetSocket handle(accepted);
            // The listener's accept delegate becomes the new socket's first result delegate, so it
            // receives that connection's later results, starting with Online.
            if (!accepted->Init(second, mAcceptDelegate)) {
                handle = krtNetSocket();
                if (Manager() != nullptr) Manager()->DestroySocket(second);
                break;
            }
            // Listeners get the handle before the connection goes online, which gives them the
            // chance to keep it or to add delegates that then hear the Online result.
            NotifyResult(krtNetSocket::eResult_NewConnection, handle);
            accepted->SetStateOnline();
            // Released here: a socket that no delegate kept hands its platform
            // socket back at once.
            break;
        }
    }
}

// Runs repeatedly from the async queue. Data is reported by level, not once per arrival: bytes
// that a delegate leaves unread bring another DataReceived on the next run.
krtTask::EState CNetSocket::UpdateTask(int, krtTask, dtl::any_ptr&) {
    switch (mState) {
        case krtNetSocket::eState_Error:
        case krtNetSocket::eState_ConnectError:
        case krtNetSocket::eState_Closed:
        case krtNetSocket::eState_Lost:
            // The task handle is dropped as the task finishes, so End and RestartTask don't try to
            // remove it from the queue again.
            mTask = krtTask();
            return krtTask::eFinished;
        default:
            break;
    }
    if (mState == krtNetSocket::eState_Online && mPlatform != nullptr && mPlatform->IsSocketOk() &&
        mPlatform->DataToReceive() > 0) {
        // Held for the report: a delegate may release the last handle.
        const krtNetSocket keep(this);
        krtNetSocket empty;
        NotifyResult(krtNetSocket::eResult_DataReceived, empty);
    }
    return krtTask::eRunning;
}

// A task finished in a failed or closed state can't resume, so a new one is queued; a live one is
// removed first to keep a single poll per socket.
void CNetSocket::RestartTask() {
    if (mTask.IsOk()) krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    mTask = krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eNormal,
                                                      krtTask::TDelegate(this, &CNetSocket::UpdateTask),
                                                      dtl::any_ptr(), HashString<CHStrMgrNS>("Socket Update"));
}

// Dials the host, port and type stored by the first Init again. Delegates and mPending survive, so
// bytes queued while down are sent once Online arrives. Returning true means only that a platform
// socket was created; the outcome comes later as a result. On false the state stays Connecting.
bool CNetSocket::Reconnect() {
    mState = krtNetSocket::eState_Connecting;
    HandBack();
    sal::CNetSocketManager* manager = Manager();
    sal::ISocket* platform =
        manager != nullptr
            ? manager->CreateSocket(mHost.GetText(), mPort, mType,
                                    sal::ISocket::TResultDelegate(this, &CNetSocket::ResultDelegate))
            : nullptr;
    if (platform == nullptr) {
        return false;
    }
    RestartTask();
    TakePlatform(platform);
    return true;
}

// Moves the live connection of another socket into this one, together with its state, while this
// object keeps its own delegates. The other must be a CNetSocket, since the cast isn't checked.
bool CNetSocket::ReconnectionFrom(INetSocket* other) {
    auto* source = static_cast<CNetSocket*>(other);
    if (source == nullptr || source == this) {
        return false;
    }
    HandBack();
    mState = source->mState;
    sal::ISocket* platform = source->mPlatform;
    // Emptied by hand rather than through HandBack, which would destroy the connection being
    // moved. The source becomes Closed without a report, and its task ends on its next run.
    source->mPlatform = nullptr;
    source->mState = krtNetSocket::eState_Closed;
    TakePlatform(platform);
    RestartTask();
    return true;
}

}  // namespace krt
}  // namespace vdl
