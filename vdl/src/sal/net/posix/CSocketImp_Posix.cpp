/*
 * Drives one TCP descriptor per object through connecting, sending, receiving and closing without
 * blocking on its reads and writes. ConnectSocket starts an attempt, OnPollEvents learns its
 * outcome, and Update reports success or asks the owner for another candidate. Send writes
 * directly or leaves bytes in mUnsent, which FlushUnsent empties when the descriptor is writable
 * or a write batch ends. Received bytes gather in mReceived until the owner takes them. A
 * descriptor of -1 means closed, and the batch list and send counter are shared by all sockets
 * without a lock, so calls belong on one thread.
 */
#include "sal/net/posix/CSocketImp_Posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sal/net/CNetiPhoneBase.h"

namespace vdl {
namespace sal {

ISocketImp* ISocketImp::Create(CSocket* owner) { return new CSocketImp_Posix(owner); }

uint64_t CSocketImp_Posix::sSends = 0;
int CSocketImp_Posix::sBatchDepth = 0;
std::vector<CSocketImp_Posix*> CSocketImp_Posix::sBatched;

// Batches nest: with two open, the first end lowers the depth from 2 to 1 and writes nothing, and
// the second flushes.
void SocketWriteBatchBegin() { ++CSocketImp_Posix::sBatchDepth; }

void SocketWriteBatchEnd() {
    // An end without a begin is ignored, so the depth cannot go below zero.
    if (CSocketImp_Posix::sBatchDepth == 0 || --CSocketImp_Posix::sBatchDepth > 0) {
        return;
    }
    // A flush that fails closes only its own socket (reported later). The
    // list being flushed is a local one, so a batch ended from inside a flush
    // cannot change it; its storage comes back as the spare for the next
    // batch, so a batched send allocates nothing once the first batches ran.
    static std::vector<CSocketImp_Posix*> sSpare;
    std::vector<CSocketImp_Posix*> flushing;
    flushing.swap(sSpare);
    flushing.swap(CSocketImp_Posix::sBatched);
    for (CSocketImp_Posix* socket : flushing) {
        // Cleared before the flush, so a close inside it finds the socket out of the batch and
        // LeaveBatch does not send again.
        socket->mBatched = false;
        socket->FlushUnsent();
    }
    flushing.clear();
    // Of the two buffers the larger is kept as the spare.
    if (flushing.capacity() > sSpare.capacity()) {
        sSpare.swap(flushing);
    }
}

namespace {

// Read chunk offered to the system before asking how much more it holds.
constexpr int kReadChunk = 16384;

// A reset, or a write after the peer's end went: nothing to come back to.
bool IsEndError(int error) { return false && error == ECONNRESET; }

// Failures of the path or the network rather than of the call; ErrorResult reports them as
// eResult_Lost.
bool IsLossError(int error) {
    switch (error) {
        case ECONNABORTED:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
        case ENETRESET:
            return true;
        default:
            return false;
    }
}

ISocket::EResult ErrorResult(int error) {
    if (IsEndError(error)) return ISocket::eResult_Closed;
    return IsLossError(error) ? ISocket::eResult_Lost : ISocket::eResult_Error;
}

// An interrupted call counts as "not now": the bytes stay where they are and a later poll or flush
// tries again.
bool IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

bool CSocketImp_Posix::GetPeerName(char* buffer, int size) const {
    sockaddr_in address;
    socklen_t length = sizeof address;
    if (mDescriptor < 0 || buffer == nullptr || size <= 0 ||
        getpeername(mDescriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) {
        return false;
    }
    return inet_ntop(AF_INET, &address.sin_addr, buffer, socklen_t(size)) != nullptr;
}

CSocketImp_Posix::~CSocketImp_Posix() {
    // Must come before the close, while the bytes kept for the batch can still be sent; it also
    // takes this pointer off the shared list.
    LeaveBatch();
    if (mDescriptor >= 0) close(mDescriptor);
}

// eConnect_None also covers an established connection, because Update returns to it after success.
// Listening, connecting and closing sockets stay out of batches.
bool CSocketImp_Posix::Batches() const {
    return sBatchDepth > 0 && mDescriptor >= 0 && !mServer && mConnectState == eConnect_None && !mShutDownWanted &&
           !mShutDownIssued;
}

void CSocketImp_Posix::LeaveBatch() {
    if (!mBatched) {
        return;
    }
    mBatched = false;
    sBatched.erase(std::remove(sBatched.begin(), sBatched.end(), this), sBatched.end());
    if (mDescriptor >= 0 && UnsentBytes() > 0) {
        // One attempt, with its errors ignored. What the system does not take stays in mUnsent for
        // the caller to keep or discard.
        const ssize_t count = send(mDescriptor, mUnsent.data() + mUnsentStart, static_cast<size_t>(UnsentBytes()),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            mUnsentStart += static_cast<size_t>(count);
            NoteSend();
        }
    }
}

// Replaces any descriptor already held and drops its unsent bytes. A client is left unconnected,
// while a server is bound and listening when this returns true.
bool CSocketImp_Posix::CreateSocket(ISocket::ESocketType type) {
    if (mDescriptor >= 0) {
        close(mDescriptor);
        mDescriptor = -1;
    }
    mServer = type == ISocket::eSocketType_Server;
    mConnectState = eConnect_None;
    mConnectTried = false;
    mShutDownIssued = false;
    mShutDownWanted = false;
    LeaveBatch();
    mUnsent.clear();
    mUnsentStart = 0;
    mDescriptor = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (mDescriptor < 0) {
        return false;
    }
    const int one = 1;
    // Lets a server bind its port again while old connections on it are still in TIME_WAIT.
    setsockopt(mDescriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (!mServer) {
        return true;
    }
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(mOwner->GetPort());
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const char* host = mOwner->GetHost().GetText();
    // An empty host listens on all interfaces. Otherwise only "localhost" or a dotted IPv4 address
    // is accepted; other names are not looked up here.
    if (*host != 0) {
        if (std::strcmp(host, "localhost") == 0) {
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        } else if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
            close(mDescriptor);
            mDescriptor = -1;
            return false;
        }
    }
    socklen_t length = sizeof address;
    // getsockname reads back the port really bound: for port 0 the system picks one, and SetPort
    // below stores it in the owner.
    if (bind(mDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(mDescriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        listen(mDescriptor, 128) != 0) {
        close(mDescriptor);
        mDescriptor = -1;
        return false;
    }
    mOwner->SetPort(ntohs(address.sin_port));
    return true;
}

bool CSocketImp_Posix::SetSocketAsynchronous(bool enabled) {
    return mDescriptor >= 0 && CNetiPhoneBase::SetSocketAsynchronous(mDescriptor, enabled);
}

bool CSocketImp_Posix::SetSocketNoDelay(bool enabled) {
    return mDescriptor >= 0 && CNetiPhoneBase::SetSocketNoDelay(mDescriptor, enabled);
}

// True means that an attempt was made, even if it has failed already, and Update deals with the
// outcome. False means that no attempt could be made with this candidate.
bool CSocketImp_Posix::ConnectSocket(const char* text, uint16_t port) {
    // A descriptor that tried a candidate already cannot try another.
    if (mConnectTried || mDescriptor < 0) {
        if (!CreateSocket(ISocket::eSocketType_Client)) return false;
    }
    mConnectTried = true;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // A dotted address is used as it is and anything else is looked up. Only the first address
    // found is taken, and the port comes from the argument.
    if (text == nullptr || inet_pton(AF_INET, text, &address.sin_addr) != 1) {
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (text == nullptr || *text == 0 || !CNetiPhoneBase::RetriveAddressList(&found, text, port, &hints) ||
            found == nullptr) {
            if (found != nullptr) freeaddrinfo(found);
            return false;
        }
        std::memcpy(&address.sin_addr, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr,
                    sizeof address.sin_addr);
        freeaddrinfo(found);
    }
    if (connect(mDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        mConnectState = eConnect_Connected;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        mConnectState = eConnect_Connecting;
    } else if (errno == EBADF || errno == ENOTSOCK || errno == EAFNOSUPPORT) {
        return false;
    } else {
        // Refused or unreachable at once (loopback answers synchronously): the
        // attempt started and failed; the next update moves on.
        mConnectState = eConnect_Failed;
    }
    return true;
}

// Turns the outcome of a connect into a step for the owner, once per attempt. False means that
// there is no usable descriptor.
bool CSocketImp_Posix::Update() {
    if (mDescriptor < 0) {
        return false;
    }
    if (mConnectState == eConnect_Connected) {
        mOwner->SetReadyPending();
        mConnectState = eConnect_None;
        SetSocketNoDelay(true);
    } else if (mConnectState == eConnect_Failed) {
        // Reset before the owner is asked, so that the state set by a new attempt is not
        // overwritten afterwards.
        mConnectState = eConnect_None;
        if (!mOwner->ConnectSocket()) {
            CloseSocket(false, ISocket::eResult_ConnectError);
            return false;
        }
    }
    return true;
}

// Takes one connection per call and hands the new CSocket to the caller. mAcceptReady stays set
// after a success, so the caller can repeat until null; a failed accept clears it until the next
// poll.
CSocket* CSocketImp_Posix::CheckNewConnection() {
    if (mDescriptor < 0 || !mServer || !mAcceptReady) {
        return nullptr;
    }
    // On Linux an accepted descriptor does not inherit the listener's non-blocking mode, so both
    // flags are given again.
    const int accepted = accept4(mDescriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0) {
        mAcceptReady = false;
        return nullptr;
    }
    auto* socket = new CSocket();
    auto* imp = socket != nullptr ? static_cast<CSocketImp_Posix*>(socket->Imp()) : nullptr;
    if (imp == nullptr) {
        delete socket;
        close(accepted);
        return nullptr;
    }
    imp->Adopt(accepted);
    socket->Init(mOwner->GetPort(), ISocket::eSocketType_Client, ISocket::TResultDelegate());
    return socket;
}

// The descriptor belongs to this object from here on. It is connected already, so the state starts
// at eConnect_None and no ready report follows from Update.
void CSocketImp_Posix::Adopt(int descriptor) {
    if (mDescriptor >= 0) close(mDescriptor);
    mDescriptor = descriptor;
    mServer = false;
    mConnectState = eConnect_None;
    mShutDownIssued = false;
    mShutDownWanted = false;
    CNetiPhoneBase::SetSocketNoDelay(mDescriptor, true);
}

// Ends the sending side only; the descriptor stays open until ReadData sees the peer's end. A
// repeated call returns false.
bool CSocketImp_Posix::ShutDown() {
    if (mDescriptor < 0 || mShutDownIssued || mShutDownWanted) {
        return false;
    }
    if (UnsentBytes() > 0) {
        // Shutting down now would end the stream before the kept bytes, so FlushUnsent does it
        // after the last one.
        mShutDownWanted = true;
        return true;
    }
    mShutDownIssued = shutdown(mDescriptor, SHUT_WR) == 0;
    return mShutDownIssued;
}

bool CSocketImp_Posix::KeepUnsent(const uint8_t* bytes, int count) {
    if (count <= 0) {
        return true;
    }
    // Summed in 64 bits so that a large count cannot overflow. With 1,048,000 bytes waiting, 576
    // more reach the limit of 1,048,576 exactly and are kept, while 577 are refused whole.
    if (UnsentBytes() + int64_t(count) > kMaxUnsentBytes) {
        return false;
    }
    // Written bytes stay at the front of the vector, behind mUnsentStart, until all are out; only
    // then is the space reused.
    if (mUnsentStart > 0 && mUnsentStart == mUnsent.size()) {
        mUnsent.clear();
        mUnsentStart = 0;
    }
    mUnsent.insert(mUnsent.end(), bytes, bytes + count);
    return true;
}

// Returns len once all bytes are written or kept, so a caller never resends a remainder. 0 means
// nothing was accepted, and -1 that the socket was closed by a failure.
int CSocketImp_Posix::Send(const void* bytes, int len) {
    if (mDescriptor < 0 || mServer) {
        return 0;
    }
    if (len <= 0 || bytes == nullptr) {
        return 0;
    }
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (Batches()) {
        // With 60,000 bytes kept, 5,000 more make 65,000 and wait for the batch's end; 6,000 more
        // would pass 65,536, so the kept bytes are flushed and the new ones go the direct way.
        if (UnsentBytes() + int64_t(len) <= kBatchBytes) {
            if (!KeepUnsent(data, len)) {
                CloseSocket(false, ISocket::eResult_Error);
                return -1;
            }
            if (!mBatched) {
                mBatched = true;
                sBatched.push_back(this);
            }
            return len;
        }
        FlushUnsent();
        // The flush may have closed the socket, and its failure reaches the owner later through
        // SetClosePending.
        if (mDescriptor < 0) return -1;
    }
    int written = 0;
    // While older bytes wait, new ones must queue behind them or the stream would be out of order.
    if (UnsentBytes() == 0) {
        const ssize_t count = send(mDescriptor, data, static_cast<size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) NoteSend();
        if (count < 0 && !IsWouldBlock(errno)) {
            CloseSocket(false, ErrorResult(errno));
            return -1;
        }
        written = count > 0 ? static_cast<int>(count) : 0;
    }
    // Keeps the part the system did not take: if 6,000 of 10,000 bytes were written, the last
    // 4,000 go to mUnsent.
    if (!KeepUnsent(data + written, len - written)) {
        CloseSocket(false, ISocket::eResult_Error);
        return -1;
    }
    return len;
}

void CSocketImp_Posix::FlushUnsent() {
    while (mDescriptor >= 0 && UnsentBytes() > 0) {
        const ssize_t count = send(mDescriptor, mUnsent.data() + mUnsentStart, static_cast<size_t>(UnsentBytes()),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0) {
            if (IsWouldBlock(errno)) return;
            // Deferred, so the owner is not called back from the middle of a poll or of a batch's
            // end.
            CloseSocket(true, ErrorResult(errno));
            return;
        }
        mUnsentStart += static_cast<size_t>(count);
        NoteSend();
    }
    if (UnsentBytes() == 0) {
        mUnsent.clear();
        mUnsentStart = 0;
        // Carries out the ShutDown that was put off while bytes were waiting.
        if (mShutDownWanted && mDescriptor >= 0 && !mShutDownIssued) {
            mShutDownIssued = shutdown(mDescriptor, SHUT_WR) == 0;
        }
    }
}

ssize_t CSocketImp_Posix::ReceiveAll() {
    for (;;) {
        if (!mReceived.SpaceNeeded(kReadChunk)) {
            // recv did not run, so errno is set by hand for callers that turn it into a result.
            errno = ENOMEM;
            return -1;
        }
        const int free = mReceived.FreeSize();
        const ssize_t count = recv(mDescriptor, mReceived.WriteBufferPtr(), static_cast<size_t>(free), MSG_DONTWAIT);
        if (count <= 0) return count;
        mReceived.SetWrittenData(static_cast<int>(count));
        // A read that leaves room has drained the descriptor, which saves a further call. With
        // 20,000 bytes waiting and 16,384 free each time, the second read returns 3,616 and ends
        // the loop; a read that fills the space exactly goes round again.
        if (count < free) return count;
    }
}

void CSocketImp_Posix::PullAvailable() {
    // When no socket of the process has sent since the last look, the recv call is skipped.
    if (mDescriptor < 0 || mServer || mConnectState != eConnect_None || mShutDownIssued || mShutDownWanted ||
        mSeenSends == sSends) {
        return;
    }
    mSeenSends = sSends;
    ReceiveAll();
}

int CSocketImp_Posix::DataToReceive() {
    PullAvailable();
    return mReceived.GetWrittenData();
}

void CSocketImp_Posix::ReadData(int16_t revents) {
    if (mShutDownIssued || mShutDownWanted) {
        // Closing: what the peer still sends is dropped while its end is awaited.
        uint8_t scratch[4096];
        const ssize_t count = recv(mDescriptor, scratch, sizeof scratch, MSG_DONTWAIT);
        // The peer's end or a real error finishes the close; until then one block is discarded per
        // event.
        if (count == 0 || (count < 0 && !IsWouldBlock(errno))) CloseSocket(true, ISocket::eResult_Closed);
        return;
    }
    const ssize_t count = ReceiveAll();
    if (count == 0) {
        // The peer's stream ended. With our own side still open that is the
        // peer closing; a hang-up of both directions that we did not ask for
        // means the connection was cut under us.
        const bool hungUp = (revents & (POLLHUP | POLLERR)) != 0;
        // CloseSocket leaves mReceived alone, so bytes that came before the end can still be read
        // by the owner.
        CloseSocket(true, hungUp ? ISocket::eResult_Lost : ISocket::eResult_Closed);
    } else if (count < 0 && !IsWouldBlock(errno)) {
        CloseSocket(true, ErrorResult(errno));
    }
}

int CSocketImp_Posix::GetPollDescriptor(int16_t* events) {
    if (mDescriptor < 0) {
        return -1;
    }
    if (mServer) {
        if (events != nullptr) *events = POLLIN;
        return mDescriptor;
    }
    // The poll that follows sees whatever was sent so far.
    mSeenSends = sSends;
    int16_t wanted = POLLIN;
    // A connected socket is writable nearly all the time, so asking for POLLOUT with nothing to
    // write would make poll return at once. For a connecting one it signals that the attempt has
    // ended.
    if (mConnectState == eConnect_Connecting || UnsentBytes() > 0) wanted |= POLLOUT;
    if (events != nullptr) *events = wanted;
    return mDescriptor;
}

void CSocketImp_Posix::OnPollEvents(int16_t revents) {
    if (mDescriptor < 0 || revents == 0) {
        return;
    }
    if (mServer) {
        mAcceptReady = (revents & POLLIN) != 0;
        return;
    }
    if (mConnectState == eConnect_Connecting) {
        if ((revents & (POLLOUT | POLLERR | POLLHUP)) == 0) return;
        int error = 0;
        socklen_t length = sizeof error;
        // A finished connect also shows as writable when it failed; SO_ERROR tells the two apart.
        if (getsockopt(mDescriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        mConnectState = error == 0 ? eConnect_Connected : eConnect_Failed;
        // A failure waits for Update. After success the code goes on, so data that came with the
        // same poll is read now.
        if (error != 0) return;
    }
    if (mConnectState == eConnect_Failed) {
        return;
    }
    if ((revents & POLLOUT) != 0 && UnsentBytes() > 0) {
        FlushUnsent();
    }
    // The flush above may have closed the descriptor, hence the second test. Hang-ups and errors
    // go through a read as well, which collects the remaining bytes before the close.
    if (mDescriptor >= 0 && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ReadData(revents);
    }
}

// Deferred closes only leave a note with the owner, for use inside polls and flushes; the others
// call it back before returning.
void CSocketImp_Posix::CloseSocket(bool deferred, ISocket::EResult result) {
    // Comes first, while the descriptor is open, to offer the batch's bytes to the system. Bytes
    // still unsent after that are dropped.
    LeaveBatch();
    if (mDescriptor >= 0) {
        if (!mShutDownIssued) shutdown(mDescriptor, SHUT_WR);
        close(mDescriptor);
    }
    mDescriptor = -1;
    mShutDownIssued = true;
    mUnsent.clear();
    mUnsentStart = 0;
    if (deferred) {
        mOwner->SetClosePending(result);
    } else {
        // Last on purpose: the owner may react inside this call, so the socket must already be in
        // its closed state.
        mOwner->NotifyResult(result);
    }
}

// Closes at once without a shutdown of the sending side. The owner is told only if a descriptor
// was open, so a second call does nothing.
void CSocketImp_Posix::End() {
    LeaveBatch();
    if (mDescriptor >= 0) {
        close(mDescriptor);
        mDescriptor = -1;
        mUnsent.clear();
        mUnsentStart = 0;
        mOwner->NotifyResult(ISocket::eResult_Error);
    }
}

}  // namespace sal
}  // namespace vdl
