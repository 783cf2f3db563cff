// Socket layer over POSIX sockets: the layer state, the socket records, the
// receive thread, the idle step, lookups and the layer's controls.
#include "TavvySDK/tavvysock/tavvynet.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "tavvysock/tavvynetpriv.h"

namespace {

constexpr int32_t kSocketTag = TavvyFourCC("dsoc");
constexpr int32_t kVirtualPorts = 32;
constexpr int32_t kPollMax = 32;
// Datagrams pushed to a virtual socket while one already waits to be read.
constexpr int32_t kPushQueue = 64;
// A socket that one thread other than the receive thread finds empty twice
// within kOwnerSpinGapUs is read in a loop by its owner: the receive thread
// leaves it out of its poll until kOwnerSpinHoldUs pass without such a read,
// rather than waking for each datagram that the owner takes first. Only empty
// reads with a datagram taken between them count, so a pump's second walk
// over sockets it just emptied is no loop. A datagram that comes as the owner
// stops waits at most the hold; an owner reading once a frame never qualifies. The gap takes in a host whose loop between two
// reads also relays each piece to every other player (a millisecond or so),
// and the hold outlasts the gap. A datagram the receive thread reads from the
// platform (after a hold) ends the loop: an owner woken by the socket's
// callback, reading it once more each time, is no owner reading in a loop.
constexpr int64_t kOwnerSpinGapUs = 2000;
constexpr int64_t kOwnerSpinHoldUs = 2500;

struct PushedT {
    TavvySockaddrT from;
    int32_t iLength;
    uint8_t aData[TAVVY_SOCKET_MAXPACKET];
};

}  // namespace

struct SocketT {
    SocketT* pNext;
    SocketT* pKill;
    int32_t iFamily;
    int32_t iType;
    int32_t iProto;
    std::atomic<int8_t> iOpened;  // 0 unknown, 1 connected, -1 failed or closed
    uint8_t bImported;
    uint8_t bVirtual;
    std::atomic<int> iFd;
    TavvySockaddrT local;
    TavvySockaddrT remote;
    uint16_t uVirtualPort;
    int32_t iCallMask;
    std::atomic<uint32_t> uCallLast;  // 0xFFFFFFFF while the callback runs
    int32_t iCallIdle;
    void* pCallRef;
    SocketCallbackT pCallback;
    NetCritT recvCrit;
    TavvySockaddrT recvFrom;
    // Written under recvCrit; read without it only to skip an empty socket.
    std::atomic<int32_t> iRecvStat;
    // Steady clock (microseconds) of the last read by a thread other than the
    // receive thread that found the socket empty, that thread, the time since
    // its empty read before with a datagram taken in between (INT64_MAX after
    // another thread's), and whether a datagram was taken since: how the
    // receive thread tells an owner reading in a loop.
    std::atomic<int64_t> iDrainedUs{0};
    std::atomic<const void*> pDrainThread{nullptr};
    std::atomic<int64_t> iDrainGapUs{INT64_MAX};
    std::atomic<bool> bTakenSinceDrained{false};
    uint8_t aRecvBuf[TAVVY_SOCKET_MAXPACKET];
    // Datagrams behind the one in aRecvBuf, oldest at iPushHead: a virtual
    // socket's pushes, or the rest of a coalesced read; made when first
    // needed. Guarded by recvCrit.
    PushedT* pPushQueue;
    int32_t iPushHead;
    int32_t iPushCount;
    // What the buffer holds was read ahead by the receive thread (which then
    // leaves the socket out of its poll until it is taken). Guarded by recvCrit.
    bool bThreadRead;
    // The platform hands this datagram socket runs of datagrams from one
    // sender as one read (each as long as the first, the last maybe
    // shorter); every read splits them, through pCoalesced (made at the
    // first read, guarded by recvCrit), so callers still see datagrams.
    bool bCoalesced;
    uint8_t* pCoalesced;
};

namespace {

constexpr uint32_t kCallbackRunning = 0xFFFFFFFFu;

struct SocketStateT {
    SocketT* pSockList;
    SocketT* pSockKill;
    uint16_t aVirtualPorts[kVirtualPorts];
    int32_t iMemGroup;
    void* pMemGroupData;
    std::atomic<int32_t> iConnStatus;
    std::atomic<uint32_t> uLocalAddr;
    int32_t iMaxPacket;
    uint8_t aMacAddr[6];
    std::thread recvThread;
    std::atomic<int32_t> iRecvLife;
    // Wakes the receive thread's poll when the application took a socket's
    // read-ahead datagram (that socket is then watched again) or at shutdown.
    int iRecvWakeFd;
    // A wake-up is written and not yet taken: the thread takes it before its
    // next pass over the sockets, which sees every change made before this
    // was set, so a second write would wake nothing new.
    std::atomic<bool> bWakePending;
    // A descriptor the receive thread's poll holds keeps its port bound after
    // close() until that poll returns; closes wait out the poll in progress.
    std::mutex pollLock;
    std::condition_variable pollDone;
    bool bPolling;        // guarded by pollLock
    uint32_t uPollPasses;  // finished polls; guarded by pollLock
    SocketSendHookT pSendHook;
    void* pSendHookData;
};

SocketStateT* socketState = nullptr;

// The socket whose callback the receive thread is running: that thread
// puts the socket back into its poll set once the callback returns, so a
// read the callback makes of it needs no wake-up.
thread_local const SocketT* recvThreadCalling = nullptr;
// Its address tells the threads apart.
thread_local char threadMark;

std::atomic<SocketMicrosSourceT> microsSource{nullptr};
std::atomic<void*> microsRef{nullptr};

int64_t SteadyMicros() {
    if (SocketMicrosSourceT source = microsSource.load())
        return source(microsRef.load());
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A read of `socket` off the receive thread found nothing waiting. Reads by
// two threads in turn (the idle step's among an owner's) make no loop, and an
// empty read right after another with nothing taken between keeps the gap.
void NoteDrained(SocketT* socket) {
    const int64_t now = SteadyMicros();
    const bool same = socket->pDrainThread.exchange(&threadMark, std::memory_order_relaxed) == &threadMark;
    const bool taken = socket->bTakenSinceDrained.exchange(false, std::memory_order_relaxed);
    if (!same)
        socket->iDrainGapUs.store(INT64_MAX, std::memory_order_relaxed);
    else if (taken)
        socket->iDrainGapUs.store(now - socket->iDrainedUs.load(std::memory_order_relaxed), std::memory_order_relaxed);
    socket->iDrainedUs.store(now, std::memory_order_relaxed);
}

// Microseconds for which the receive thread leaves `socket` to an owner
// reading it in a loop; 0 when it watches the socket.
int64_t OwnerSpinLeft(const SocketT* socket, int64_t now) {
    if (socket->iDrainGapUs.load(std::memory_order_relaxed) > kOwnerSpinGapUs)
        return 0;
    const int64_t left = kOwnerSpinHoldUs - (now - socket->iDrainedUs.load(std::memory_order_relaxed));
    return left > 0 ? left : 0;
}

void WakeRecvThread(SocketStateT* state) {
    if (state != nullptr && state->iRecvWakeFd >= 0 && !state->bWakePending.exchange(true)) {
        const uint64_t one = 1;
        ssize_t wrote = write(state->iRecvWakeFd, &one, sizeof(one));
        (void)wrote;  // a full counter already means a pending wake-up
    }
}

struct SocketSettingsT {
    std::mutex lock;
    std::string testUrl;
    int32_t testTimeoutMs = 10000;
    SocketResolverT resolver = nullptr;
    void* resolverRef = nullptr;
};

SocketSettingsT& Settings() {
    static SocketSettingsT settings;
    return settings;
}

int32_t TranslateError(int error) {
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
    case EALREADY:
        return 0;
    case ENOTCONN:
        return -2;
    case EHOSTUNREACH:
        return -5;
    case ECONNREFUSED:
        return -6;
    case ECONNRESET:
        return -13;
    default:
        return -7;
    }
}

int32_t Translate(ssize_t result) {
    return result < 0 ? TranslateError(errno) : static_cast<int32_t>(result);
}

void ToPlatform(const TavvySockaddrT* address, struct sockaddr_in* platform) {
    std::memset(platform, 0, sizeof(*platform));
    platform->sin_family = address->uFamily;
    std::memcpy(&platform->sin_port, address->aData, 2);
    std::memcpy(&platform->sin_addr, address->aData + 2, 4);
}

void FromPlatform(const struct sockaddr_in* platform, TavvySockaddrT* address) {
    std::memset(address, 0, sizeof(*address));
    address->uFamily = static_cast<uint8_t>(platform->sin_family);
    std::memcpy(address->aData, &platform->sin_port, 2);
    std::memcpy(address->aData + 2, &platform->sin_addr, 4);
}

void StampTick(TavvySockaddrT* address) {
    uint32_t tick = NetTick();
    address->aData[6] = static_cast<uint8_t>(tick >> 24);
    address->aData[7] = static_cast<uint8_t>(tick >> 16);
    address->aData[8] = static_cast<uint8_t>(tick >> 8);
    address->aData[9] = static_cast<uint8_t>(tick);
}

SocketT* AllocSocket(int32_t family, int32_t type, int32_t protocol, int fd) {
    SocketStateT* state = socketState;
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(SocketT)), kSocketTag, state->iMemGroup,
                                state->pMemGroupData);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(SocketT));
    SocketT* socket = new (block) SocketT();
    socket->iFamily = family;
    socket->iType = type;
    socket->iProto = protocol;
    socket->iFd.store(fd);
    NetCritInit(&socket->recvCrit, "inet-recv");
    NetCritEnter(nullptr);
    socket->pNext = state->pSockList;
    state->pSockList = socket;
    NetCritLeave(nullptr);
    return socket;
}

void FreeSocket(SocketT* socket) {
    SocketStateT* state = socketState;
    if (socket->pPushQueue != nullptr)
        TavvyMemFree(socket->pPushQueue, kSocketTag, state->iMemGroup, state->pMemGroupData);
    if (socket->pCoalesced != nullptr)
        TavvyMemFree(socket->pCoalesced, kSocketTag, state->iMemGroup, state->pMemGroupData);
    socket->~SocketT();
    TavvyMemFree(socket, kSocketTag, state->iMemGroup, state->pMemGroupData);
}

// Whether the receive thread's poll may hold the socket's descriptor.
bool ReceiveThreadPolls(const SocketT* socket) {
    return !socket->bVirtual && (socket->iType == TAVVY_SOCK_DGRAM || socket->iType == TAVVY_SOCK_RAW);
}

// Returns once a poll that may hold an unlinked socket's descriptor is over,
// so that closing it frees its port at once. Never waits on the receive
// thread itself, which is not polling while it runs anything else.
void WaitOutPoll(SocketStateT* state) {
    std::unique_lock<std::mutex> hold(state->pollLock);
    if (!state->bPolling)
        return;
    const uint32_t pass = state->uPollPasses;
    WakeRecvThread(state);
    state->pollDone.wait(hold, [&] { return state->uPollPasses != pass; });
}

// Unlinks from the open list and queues the record for the idle step's free.
int32_t UnlinkSocket(SocketT* socket, bool closeDescriptor) {
    SocketStateT* state = socketState;
    NetCritEnter(nullptr);
    SocketT** link = &state->pSockList;
    while (*link != nullptr && *link != socket)
        link = &(*link)->pNext;
    if (*link == nullptr) {
        NetCritLeave(nullptr);
        return -1;
    }
    *link = socket->pNext;
    NetCritLeave(nullptr);
    NetIdleDone();
    int fd = socket->iFd.exchange(-1);
    if (closeDescriptor && fd >= 0) {
        // Only datagram sockets are in the receive thread's poll; a stream
        // socket closes without waiting for that thread.
        if (ReceiveThreadPolls(socket))
            WaitOutPoll(state);
        close(fd);
    }
    socket->iOpened.store(0);
    NetCritKill(&socket->recvCrit);
    NetCritEnter(nullptr);
    socket->pKill = state->pSockKill;
    state->pSockKill = socket;
    NetCritLeave(nullptr);
    return 0;
}

void RunCallback(SocketT* socket) {
    socket->uCallLast.store(kCallbackRunning);
    socket->pCallback(socket, 0, socket->pCallRef);
    socket->uCallLast.store(NetTick());
}

// The socket's queue behind its buffer, made when first needed; caller holds
// its receive section. False when it cannot be made.
bool MakePushQueue(SocketT* socket) {
    if (socket->pPushQueue != nullptr)
        return true;
    SocketStateT* state = socketState;
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(PushedT) * kPushQueue), kSocketTag, state->iMemGroup,
                                state->pMemGroupData);
    if (block == nullptr)
        return false;
    socket->pPushQueue = static_cast<PushedT*>(block);
    socket->iPushHead = 0;
    socket->iPushCount = 0;
    return true;
}

// Queues a pushed datagram behind the one waiting in the socket's buffer;
// caller holds its receive section. False when the queue is full or cannot
// be made: the datagram is dropped, as a full socket buffer would drop it.
bool QueuePush(SocketT* socket, const void* data, int32_t length, const TavvySockaddrT* from) {
    if (!MakePushQueue(socket))
        return false;
    if (socket->iPushCount == kPushQueue)
        return false;
    PushedT& slot = socket->pPushQueue[(socket->iPushHead + socket->iPushCount) % kPushQueue];
    std::memcpy(slot.aData, data, static_cast<size_t>(length));
    std::memcpy(&slot.from, from, sizeof(slot.from));
    slot.iLength = length;
    ++socket->iPushCount;
    return true;
}

// Moves the oldest queued push into the emptied buffer; caller holds the
// socket's receive section.
void TakeQueuedPush(SocketT* socket) {
    if (socket->iPushCount == 0 || socket->iRecvStat != 0)
        return;
    const PushedT& slot = socket->pPushQueue[socket->iPushHead];
    std::memcpy(socket->aRecvBuf, slot.aData, static_cast<size_t>(slot.iLength));
    std::memcpy(&socket->recvFrom, &slot.from, sizeof(socket->recvFrom));
    socket->iRecvStat = slot.iLength;
    socket->iPushHead = (socket->iPushHead + 1) % kPushQueue;
    --socket->iPushCount;
}

// The receive thread read a datagram of `socket` from the platform: it is
// serving the socket, so its owner is no longer reading it in a loop, and the
// owner's empty reads (an owner woken by the socket's callback makes one a
// datagram) keep no hold alive until it takes datagrams itself again.
void NoteThreadRead(SocketT* socket) {
    socket->iDrainGapUs.store(INT64_MAX, std::memory_order_relaxed);
}

#if defined(__linux__) && defined(UDP_GRO)
// One coalesced read: the platform joins at most 64 datagrams, within one IP
// datagram's length.
constexpr int32_t kCoalescedBytes = 65536;

// Reads what one read of a coalescing socket gives and splits it: the first
// datagram into the socket's buffer, the others into its queue (empty, as the
// buffer is); caller holds its receive section. -1 when the scratch or the
// queue cannot be made, else 1 when a datagram arrived and 0 when none.
int32_t ReadCoalesced(SocketT* socket) {
    SocketStateT* state = socketState;
    if (socket->pCoalesced == nullptr) {
        socket->pCoalesced = static_cast<uint8_t*>(
            TavvyMemAlloc(kCoalescedBytes, kSocketTag, state->iMemGroup, state->pMemGroupData));
        if (socket->pCoalesced == nullptr)
            return -1;
    }
    if (!MakePushQueue(socket))
        return -1;
    struct sockaddr_in platform;
    struct iovec whole = {socket->pCoalesced, static_cast<size_t>(kCoalescedBytes)};
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    struct msghdr message = {};
    message.msg_name = &platform;
    message.msg_namelen = sizeof(platform);
    message.msg_iov = &whole;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t got = recvmsg(socket->iFd.load(), &message, MSG_DONTWAIT);
    if (got <= 0) {
        const int32_t result = got < 0 ? TranslateError(errno) : 0;
        if (result != 0)
            socket->iRecvStat = result;
        return 0;
    }
    int32_t segment = 0;
    for (struct cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level == SOL_UDP && entry->cmsg_type == UDP_GRO)
            std::memcpy(&segment, CMSG_DATA(entry), sizeof(segment));
    }
    const int32_t total = static_cast<int32_t>(got);
    if (segment <= 0 || segment > total)
        segment = total;
    TavvySockaddrT from;
    FromPlatform(&platform, &from);
    StampTick(&from);
    int32_t kept = 0;
    for (int32_t offset = 0; offset < total && kept <= kPushQueue; offset += segment, ++kept) {
        // A datagram longer than a packet is cut to one, as a read of it alone is.
        const int32_t length = std::min(std::min(segment, total - offset), TAVVY_SOCKET_MAXPACKET);
        if (kept == 0) {
            std::memcpy(socket->aRecvBuf, socket->pCoalesced + offset, static_cast<size_t>(length));
            socket->recvFrom = from;
            socket->iRecvStat = length;
        } else {
            PushedT& slot = socket->pPushQueue[kept - 1];
            std::memcpy(slot.aData, socket->pCoalesced + offset, static_cast<size_t>(length));
            slot.from = from;
            slot.iLength = length;
        }
    }
    socket->iPushHead = 0;
    socket->iPushCount = kept - 1;
    if (socket->bThreadRead)
        NoteThreadRead(socket);
    return 1;
}
#endif

// Reads one datagram into the socket's buffer (from a coalescing socket,
// what one read gives, the others behind it in its queue); caller holds its
// receive section, `byThread` when it is the receive thread. True when a
// datagram arrived.
bool ReadPacket(SocketT* socket, bool byThread) {
    if (socket->iRecvStat != 0 || socket->bVirtual ||
        (socket->iType != TAVVY_SOCK_DGRAM && socket->iType != TAVVY_SOCK_RAW))
        return false;
    socket->bThreadRead = byThread;
#if defined(__linux__) && defined(UDP_GRO)
    if (socket->bCoalesced) {
        const int32_t read = ReadCoalesced(socket);
        if (read >= 0)
            return read > 0;
        // Nothing to split into: the socket goes back to single datagrams
        // (a run already joined is cut to its first).
        int off = 0;
        setsockopt(socket->iFd.load(), SOL_UDP, UDP_GRO, &off, sizeof(off));
        socket->bCoalesced = false;
    }
#endif
    struct sockaddr_in from;
    socklen_t fromLength = sizeof(from);
    // Never waits: an imported descriptor may be blocking, and this read may
    // come without a poll having reported the socket readable.
    ssize_t got = recvfrom(socket->iFd.load(), socket->aRecvBuf, sizeof(socket->aRecvBuf), MSG_DONTWAIT,
                           reinterpret_cast<struct sockaddr*>(&from), &fromLength);
    if (got >= 0) {
        FromPlatform(&from, &socket->recvFrom);
        StampTick(&socket->recvFrom);
    }
    int32_t result = Translate(got);
    if (got < 0 && result == 0)
        return false;  // spurious wake-up: nothing waits after all
    socket->iRecvStat = result;
    if (got > 0 && byThread)
        NoteThreadRead(socket);
    return got > 0;
}

struct PollEntryT {
    SocketT* pSocket;
    struct pollfd entry;
};

void RecvThreadMain(SocketStateT* state) {
    PollEntryT current[kPollMax];
    PollEntryT previous[kPollMax];
    int32_t currentCount = 0;
    state->iRecvLife.store(1);
    while (state->iRecvLife.load() == 1) {
        std::copy(current, current + currentCount, previous);
        int32_t previousCount = currentCount;
        currentCount = 0;
        // The poll returns by the time the first socket left to its owner is
        // to be watched again.
        int timeoutMs = 50;
        const int64_t now = SteadyMicros();
        NetCritEnter(nullptr);
        for (SocketT* socket = state->pSockList; socket != nullptr && currentCount < kPollMax;
             socket = socket->pNext) {
            int fd = socket->iFd.load();
            if (fd < 0 || !ReceiveThreadPolls(socket))
                continue;
            const int64_t spinLeft = OwnerSpinLeft(socket, now);
            if (spinLeft > 0) {
                timeoutMs = std::min(timeoutMs, static_cast<int>((spinLeft + 999) / 1000));
                continue;
            }
            bool callNow = false;
            NetCritEnter(&socket->recvCrit);
            // A socket the last poll left out held a packet then; now that it
            // was taken, a datagram queued behind it is read at once instead
            // of after one more poll (the read does not block).
            bool polled = false;
            bool readable = false;
            for (int32_t index = 0; index < previousCount; ++index) {
                if (previous[index].pSocket == socket) {
                    polled = true;
                    readable = (previous[index].entry.revents & (POLLIN | POLLERR)) != 0;
                    break;
                }
            }
            // The callback runs after the receive section is left, so no
            // callback holds one socket's section while it reads another (the
            // sections of two sockets would nest in both orders).
            if ((readable || !polled) && ReadPacket(socket, true))
                callNow = socket->pCallback != nullptr && (socket->iCallMask & TAVVY_CALLBACK_RECV) &&
                          socket->uCallLast.load() != kCallbackRunning;
            NetCritLeave(&socket->recvCrit);
            // Still inside the library-global section, as callbacks expect.
            if (callNow) {
                recvThreadCalling = socket;
                RunCallback(socket);
                recvThreadCalling = nullptr;
            }
            fd = socket->iFd.load();
            if (fd < 0)
                continue;
            NetCritEnter(&socket->recvCrit);
            if (socket->iRecvStat <= 0) {
                current[currentCount].pSocket = socket;
                current[currentCount].entry.fd = fd;
                current[currentCount].entry.events = POLLIN;
                current[currentCount].entry.revents = 0;
                ++currentCount;
            }
            NetCritLeave(&socket->recvCrit);
        }
        {
            // Set inside the global section: a socket unlinked after this
            // pass's list was made sees the flag and waits for the poll.
            std::lock_guard<std::mutex> hold(state->pollLock);
            state->bPolling = true;
        }
        NetCritLeave(nullptr);
        // Entry 0 is the wake-up counter; the sockets follow.
        struct pollfd entries[kPollMax + 1];
        entries[0].fd = state->iRecvWakeFd;
        entries[0].events = POLLIN;
        entries[0].revents = 0;
        for (int32_t index = 0; index < currentCount; ++index)
            entries[index + 1] = current[index].entry;
        if (poll(entries, static_cast<nfds_t>(currentCount + 1), timeoutMs) < 0) {
            currentCount = 0;
            usleep(50000);
        } else {
            for (int32_t index = 0; index < currentCount; ++index)
                current[index].entry.revents = entries[index + 1].revents;
            if (entries[0].revents & POLLIN) {
                state->bWakePending.store(false);
                uint64_t count = 0;
                ssize_t got = read(state->iRecvWakeFd, &count, sizeof(count));
                (void)got;
            }
        }
        {
            std::lock_guard<std::mutex> hold(state->pollLock);
            state->bPolling = false;
            ++state->uPollPasses;
        }
        state->pollDone.notify_all();
    }
    state->iRecvLife.store(0);
}

void SocketIdleStep(void* ref) {
    SocketStateT* state = static_cast<SocketStateT*>(ref);
    NetCritEnter(nullptr);
    for (SocketT* socket = state->pSockList; socket != nullptr; socket = socket->pNext) {
        if (socket->iCallIdle <= 0 || socket->pCallback == nullptr)
            continue;
        uint32_t last = socket->uCallLast.load();
        if (last != kCallbackRunning && NetTick() - last > static_cast<uint32_t>(socket->iCallIdle))
            RunCallback(socket);
    }
    while (state->pSockKill != nullptr) {
        SocketT* socket = state->pSockKill;
        state->pSockKill = socket->pKill;
        FreeSocket(socket);
    }
    NetCritLeave(nullptr);
}

// Lookups: the owner and the thread each hold a reference; the last one frees.
void ReleaseLookup(HostentT* host) {
    if (host->iRefs.fetch_sub(1) == 1) {
        int32_t group = host->iMemGroup;
        void* groupData = host->pMemGroupData;
        host->~HostentT();
        TavvyMemFree(host, kSocketTag, group, groupData);
    }
}

int32_t LookupDone(HostentT* host) {
    return host->iDone.load();
}

void LookupThreadMain(HostentT* host) {
    SocketSettingsT& settings = Settings();
    SocketResolverT resolver;
    void* resolverRef;
    {
        std::lock_guard<std::mutex> hold(settings.lock);
        resolver = settings.resolver;
        resolverRef = settings.resolverRef;
    }
    uint32_t address = 0;
    int32_t result = resolver != nullptr ? resolver(host->strName, &address, resolverRef)
                                         : _SocketResolvePlatform(host->strName, &address);
    host->uAddr.store(result == 0 ? address : 0);
    host->iDone.store(result == 0 && address != 0 ? 1 : -1);
    ReleaseLookup(host);
}

}  // namespace

int32_t _SocketResolvePlatform(const char* name, uint32_t* hostAddr) {
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    struct addrinfo* answers = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &answers) != 0 || answers == nullptr)
        return -1;
    const auto* first = reinterpret_cast<const struct sockaddr_in*>(answers->ai_addr);
    *hostAddr = ntohl(first->sin_addr.s_addr);
    freeaddrinfo(answers);
    return 0;
}

int32_t SocketCreate(int32_t threadPriority) {
    if (socketState != nullptr)
        return -1;
    int32_t group;
    void* groupData;
    TavvyMemGroupQuery(&group, &groupData);
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(SocketStateT)), kSocketTag, group, groupData);
    if (block == nullptr)
        return -2;
    std::memset(block, 0, sizeof(SocketStateT));
    SocketStateT* state = new (block) SocketStateT();
    state->iMemGroup = group;
    state->pMemGroupData = groupData;
    state->iMaxPacket = TAVVY_SOCKET_MAXPACKET;
    state->iRecvWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    socketState = state;
    _SocketFetchInit();
    NetLibCreate(threadPriority);
    NetIdleAdd(SocketIdleStep, state);
    state->iRecvLife.store(-1);
    state->recvThread = std::thread(RecvThreadMain, state);
    while (state->iRecvLife.load() == -1)
        std::this_thread::yield();
    return 0;
}

int32_t SocketDestroy(uint32_t /*flags*/) {
    SocketStateT* state = socketState;
    if (state == nullptr)
        return -1;
    NetIdleDel(SocketIdleStep, state);
    NetIdleDone();
    state->iRecvLife.store(2);
    WakeRecvThread(state);
    if (state->recvThread.joinable())
        state->recvThread.join();
    if (state->iRecvWakeFd >= 0)
        close(state->iRecvWakeFd);
    while (state->pSockList != nullptr)
        SocketClose(state->pSockList);
    SocketIdleStep(state);
    NetLibDestroy();
    socketState = nullptr;
    int32_t group = state->iMemGroup;
    void* groupData = state->pMemGroupData;
    state->~SocketStateT();
    TavvyMemFree(state, kSocketTag, group, groupData);
    return 0;
}

SocketT* SocketOpen(int32_t family, int32_t type, int32_t protocol) {
    if (socketState == nullptr)
        return nullptr;
    int platformType = type == TAVVY_SOCK_STREAM ? SOCK_STREAM : (type == TAVVY_SOCK_DGRAM ? SOCK_DGRAM : SOCK_RAW);
    int fd = ::socket(AF_INET, platformType, protocol);
    if (fd >= 0) {
        if (type == TAVVY_SOCK_DGRAM) {
            int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    }
    SocketT* socket = AllocSocket(family, type, protocol, fd < 0 ? -1 : fd);
    if (socket == nullptr && fd >= 0)
        close(fd);
#if defined(__linux__) && defined(UDP_GRO)
    // Runs of datagrams from one sender come as one read, split by the reads.
    // The socket is on the list already: the receive thread may read it, so
    // the option and its flag change together inside its receive section.
    if (socket != nullptr && fd >= 0 && type == TAVVY_SOCK_DGRAM) {
        int on = 1;
        NetCritEnter(&socket->recvCrit);
        socket->bCoalesced = setsockopt(fd, SOL_UDP, UDP_GRO, &on, sizeof(on)) == 0;
        NetCritLeave(&socket->recvCrit);
    }
#endif
    return socket;
}

int32_t SocketClose(SocketT* socket) {
    SocketShutdown(socket, 2);
    return UnlinkSocket(socket, true);
}

SocketT* SocketImport(intptr_t reference) {
    SocketStateT* state = socketState;
    if (state == nullptr)
        return nullptr;
    NetCritEnter(nullptr);
    for (SocketT* socket = state->pSockList; socket != nullptr; socket = socket->pNext) {
        if (reinterpret_cast<intptr_t>(socket) == reference) {
            NetCritLeave(nullptr);
            return socket;
        }
    }
    NetCritLeave(nullptr);
    if (reference < 0 || reference > INT32_MAX)
        return nullptr;
    int fd = static_cast<int>(reference);
    int platformType = 0;
    socklen_t length = sizeof(platformType);
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &platformType, &length) != 0)
        return nullptr;
    int32_t type = platformType == SOCK_STREAM ? TAVVY_SOCK_STREAM
                                               : (platformType == SOCK_DGRAM ? TAVVY_SOCK_DGRAM : TAVVY_SOCK_RAW);
    SocketT* socket = AllocSocket(TAVVY_AF_INET, type, 0, fd);
    if (socket == nullptr)
        return nullptr;
    SocketInfo(socket, TavvyFourCC("bind"), 0, &socket->local, sizeof(socket->local));
    SocketInfo(socket, TavvyFourCC("peer"), 0, &socket->remote, sizeof(socket->remote));
    socket->bImported = 1;
    return socket;
}

int32_t SocketRelease(SocketT* socket) {
    if (!socket->bImported)
        return -1;
    return UnlinkSocket(socket, false);
}

int32_t SocketShutdown(SocketT* socket, int32_t how) {
    int fd = socket->iFd.load();
    if (fd < 0 || socket->iType != TAVVY_SOCK_STREAM)
        return 0;
    int platformHow = how == 1 ? SHUT_RD : (how == 2 ? SHUT_WR : (how == 3 ? SHUT_RDWR : how));
    return shutdown(fd, platformHow) < 0 ? TranslateError(errno) : 0;
}

int32_t SocketBind(SocketT* socket, const TavvySockaddrT* address, int32_t length) {
    int fd = socket->iFd.load();
    if (fd < 0)
        return -11;
    std::memcpy(&socket->local, address, sizeof(socket->local));
    int32_t port = SockaddrInGetPort(address);
    if (socket->iType == TAVVY_SOCK_DGRAM && port != 0) {
        for (uint16_t virtualPort : socketState->aVirtualPorts) {
            if (virtualPort == port) {
                // The receive thread reads these under the global section.
                NetCritEnter(nullptr);
                socket->iFd.store(-1);
                socket->uVirtualPort = static_cast<uint16_t>(port);
                socket->bVirtual = 1;
                NetCritLeave(nullptr);
                close(fd);
                return 0;
            }
        }
    }
    struct sockaddr_in platform;
    ToPlatform(address, &platform);
    return Translate(bind(fd, reinterpret_cast<struct sockaddr*>(&platform), sizeof(platform)));
}

int32_t SocketConnect(SocketT* socket, const TavvySockaddrT* address, int32_t length) {
    socket->iOpened.store(0);
    int fd = socket->iFd.load();
    if (fd < 0)
        return -11;
    std::memcpy(&socket->remote, address, sizeof(socket->remote));
    struct sockaddr_in platform;
    ToPlatform(address, &platform);
    return Translate(connect(fd, reinterpret_cast<struct sockaddr*>(&platform), sizeof(platform)));
}

int32_t SocketListen(SocketT* socket, int32_t backlog) {
    int fd = socket->iFd.load();
    if (fd < 0)
        return -11;
    return Translate(listen(fd, backlog));
}

SocketT* SocketAccept(SocketT* socket, TavvySockaddrT* address, int32_t* length) {
    int fd = socket->iFd.load();
    if (fd < 0 || socket->iFamily != TAVVY_AF_INET || (length != nullptr && *length < 16))
        return nullptr;
    struct sockaddr_in platform;
    socklen_t platformLength = sizeof(platform);
    int accepted = accept4(fd, reinterpret_cast<struct sockaddr*>(&platform), &platformLength, SOCK_NONBLOCK);
    if (accepted < 0)
        return nullptr;
    SocketT* client = AllocSocket(socket->iFamily, socket->iType, socket->iProto, accepted);
    if (client == nullptr) {
        close(accepted);
        return nullptr;
    }
    client->iOpened.store(1);
    FromPlatform(&platform, &client->remote);
    if (address != nullptr) {
        std::memcpy(address, &client->remote, sizeof(*address));
        if (length != nullptr)
            *length = 16;
    }
    return client;
}

int32_t SocketSendto(SocketT* socket, const void* data, int32_t length, int32_t /*flags*/,
                     const TavvySockaddrT* to, int32_t /*toLength*/) {
    SocketStateT* state = socketState;
    if (state != nullptr && state->pSendHook != nullptr) {
        int32_t taken = state->pSendHook(socket, socket->iType, static_cast<const uint8_t*>(data), length, to,
                                         state->pSendHookData);
        if (taken > 0)
            return taken;
    }
    int fd = socket->iFd.load();
    if (fd < 0)
        return -11;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (socket->iType == TAVVY_SOCK_RAW && length > 0) {
        int32_t header = 4 * (bytes[0] & 15);
        header = std::min(header, length);
        bytes += header;
        length -= header;
    }
    if (length < 0)
        return -7;
    if (to != nullptr) {
        struct sockaddr_in platform;
        ToPlatform(to, &platform);
        return Translate(sendto(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                                reinterpret_cast<struct sockaddr*>(&platform), sizeof(platform)));
    }
    return Translate(send(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL));
}

namespace {

bool SendOne(SocketT* socket, const void* datagram, int32_t length, const TavvySockaddrT* to, int32_t* failure) {
    const int32_t result = SocketSendto(socket, datagram, length, 0, to, to != nullptr ? sizeof(*to) : 0);
    if (result == length)
        return true;
    if (failure != nullptr)
        *failure = result;
    return false;
}

#if defined(__linux__) && defined(UDP_SEGMENT)
// Segments of one segmented send, and its bytes: below the platform's bounds
// (64 segments, one IP datagram's 65,535 bytes with its headers).
constexpr int32_t kSegmentsMax = 64;
constexpr int32_t kSegmentBytesMax = 60000;
// Cleared for good when the platform refuses segmented sends (a kernel or
// device without them), which then go one datagram a call.
std::atomic<bool> segmentedSends{true};

// Datagrams [0, count) of equal length but the last, in one call; the
// platform's result.
ssize_t SendSegmented(int fd, const void* const* datagrams, const int32_t* lengths, int32_t count,
                      const struct sockaddr_in* to) {
    struct iovec pieces[kSegmentsMax];
    for (int32_t index = 0; index < count; ++index) {
        pieces[index].iov_base = const_cast<void*>(datagrams[index]);
        pieces[index].iov_len = static_cast<size_t>(lengths[index]);
    }
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
    struct msghdr message = {};
    message.msg_name = const_cast<struct sockaddr_in*>(to);
    message.msg_namelen = sizeof(*to);
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<size_t>(count);
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    struct cmsghdr* segment = CMSG_FIRSTHDR(&message);
    segment->cmsg_level = SOL_UDP;
    segment->cmsg_type = UDP_SEGMENT;
    segment->cmsg_len = CMSG_LEN(sizeof(uint16_t));
    const uint16_t size = static_cast<uint16_t>(lengths[0]);
    std::memcpy(CMSG_DATA(segment), &size, sizeof(size));
    return sendmsg(fd, &message, MSG_NOSIGNAL);
}

// The datagrams from the first that can lead a segmented send: those of its
// length, and one shorter to end them.
int32_t SegmentRun(const int32_t* lengths, int32_t count) {
    if (!segmentedSends.load(std::memory_order_relaxed) || lengths[0] <= 0)
        return 1;
    int32_t run = 1;
    int32_t bytes = lengths[0];
    while (run < count && run < kSegmentsMax && lengths[run] > 0 && lengths[run] <= lengths[0] &&
           bytes + lengths[run] <= kSegmentBytesMax) {
        bytes += lengths[run];
        if (lengths[run++] < lengths[0])
            break;
    }
    return run;
}
#endif

}  // namespace

int32_t SocketSendtoMany(SocketT* socket, const void* const* datagrams, const int32_t* lengths, int32_t count,
                         const TavvySockaddrT* to, int32_t* failure) {
    int32_t sent = 0;
#if defined(__linux__) && defined(UDP_SEGMENT)
    // A hook, another kind of socket or one without a descriptor goes the
    // one-datagram way, which knows them.
    SocketStateT* state = socketState;
    const int fd = socket->iFd.load();
    if (to != nullptr && socket->iType == TAVVY_SOCK_DGRAM && fd >= 0 &&
        (state == nullptr || state->pSendHook == nullptr)) {
        struct sockaddr_in platform;
        ToPlatform(to, &platform);
        while (sent < count) {
            const int32_t run = SegmentRun(lengths + sent, count - sent);
            if (run > 1) {
                if (SendSegmented(fd, datagrams + sent, lengths + sent, run, &platform) >= 0) {
                    sent += run;
                    continue;
                }
                if (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT || errno == EOPNOTSUPP) {
                    segmentedSends.store(false, std::memory_order_relaxed);
                } else if (errno != EMSGSIZE) {
                    if (failure != nullptr)
                        *failure = TranslateError(errno);
                    return sent;
                }
            }
            if (!SendOne(socket, datagrams[sent], lengths[sent], to, failure))
                return sent;
            ++sent;
        }
        return sent;
    }
#endif
    for (; sent < count; ++sent) {
        if (!SendOne(socket, datagrams[sent], lengths[sent], to, failure))
            break;
    }
    return sent;
}

int32_t SocketRecvfrom(SocketT* socket, void* buffer, int32_t size, int32_t /*flags*/, TavvySockaddrT* from,
                       int32_t* fromLength) {
    if (socket->iType == TAVVY_SOCK_DGRAM || socket->iType == TAVVY_SOCK_RAW) {
        // With nothing read ahead the caller reads the platform itself, unless
        // the receive thread is busy with the socket; it never waits for it.
        const bool owner = recvThreadCalling == nullptr;  // not the receive thread
        if (socket->iRecvStat.load() != 0) {
            NetCritEnter(&socket->recvCrit);
        } else if (!NetCritTry(&socket->recvCrit)) {
            // Nothing for the caller while the receive thread is busy with the
            // socket: an empty read all the same, or reads by two threads in
            // turn would look like one thread's when this one's went unnoted.
            if (owner && ReceiveThreadPolls(socket))
                NoteDrained(socket);
            return -1;
        }
        const bool readAhead = socket->iRecvStat.load() != 0;
        // The receive thread's read ahead, which keeps the socket out of its
        // poll until all is taken; not the rest of an owner's coalesced read.
        const bool threadReadAhead = readAhead && socket->bThreadRead;
        if (!readAhead && !ReadPacket(socket, false) && socket->iRecvStat.load() == 0 && owner &&
            ReceiveThreadPolls(socket))
            NoteDrained(socket);
        int32_t result = -1;
        if (socket->iRecvStat > 0 && size > 0) {
            if (from != nullptr) {
                std::memcpy(from, &socket->recvFrom, sizeof(*from));
                if (fromLength != nullptr)
                    *fromLength = 16;
            }
            result = std::min(size, socket->iRecvStat.load());
            std::memcpy(buffer, socket->aRecvBuf, static_cast<size_t>(result));
            socket->iRecvStat = 0;
            TakeQueuedPush(socket);
            if (owner)
                socket->bTakenSinceDrained.store(true, std::memory_order_relaxed);
        } else if (socket->iRecvStat < 0) {
            result = socket->iRecvStat.exchange(0);
        }
        const bool drained = socket->iRecvStat.load() == 0;
        NetCritLeave(&socket->recvCrit);
        // A socket that held a packet is out of the receive thread's poll; a
        // virtual socket is never in it.
        if (threadReadAhead && drained && result != -1 && socket != recvThreadCalling && ReceiveThreadPolls(socket))
            WakeRecvThread(socketState);
        return result;
    }
    if (socket->iType != TAVVY_SOCK_STREAM)
        return -1;
    int fd = socket->iFd.load();
    if (fd < 0)
        return -11;
    ssize_t got;
    if (from != nullptr) {
        struct sockaddr_in platform;
        socklen_t platformLength = sizeof(platform);
        got = recvfrom(fd, buffer, static_cast<size_t>(std::max(size, 0)), 0,
                       reinterpret_cast<struct sockaddr*>(&platform), &platformLength);
        if (got >= 0) {
            FromPlatform(&platform, from);
            StampTick(from);
            if (fromLength != nullptr)
                *fromLength = 16;
        }
    } else {
        got = recv(fd, buffer, static_cast<size_t>(std::max(size, 0)), 0);
    }
    if (got == 0 && size > 0)
        return -1;
    return Translate(got);
}

int32_t SocketCallback(SocketT* socket, int32_t mask, int32_t idlePeriod, void* ref, SocketCallbackT callback) {
    NetCritEnter(nullptr);
    socket->iCallMask = mask;
    socket->iCallIdle = idlePeriod;
    socket->pCallRef = ref;
    socket->pCallback = callback;
    socket->uCallLast.store(NetTick());
    NetCritLeave(nullptr);
    return 0;
}

int32_t SocketInfo(SocketT* socket, int32_t selector, int32_t value, void* buffer, int32_t size) {
    SocketStateT* state = socketState;
    if (buffer != nullptr && size > 0)
        std::memset(buffer, 0, static_cast<size_t>(size));
    if (socket == nullptr) {
        if (state == nullptr)
            return -1;
        if (selector == TavvyFourCC("addr")) {
            if (state->uLocalAddr.load() == 0)
                state->uLocalAddr.store(_SocketFindLocalAddr());
            return static_cast<int32_t>(state->uLocalAddr.load());
        }
        if (selector == TavvyFourCC("bind") || selector == TavvyFourCC("bndu")) {
            if (buffer == nullptr || size < static_cast<int32_t>(sizeof(SocketT*)))
                return -1;
            bool datagramOnly = selector == TavvyFourCC("bndu");
            int32_t result = -1;
            NetCritEnter(nullptr);
            for (SocketT* candidate = state->pSockList; candidate != nullptr; candidate = candidate->pNext) {
                if (datagramOnly && candidate->iType != TAVVY_SOCK_DGRAM)
                    continue;
                TavvySockaddrT bound;
                if (SocketInfo(candidate, TavvyFourCC("bind"), 0, &bound, sizeof(bound)) < 0)
                    continue;
                if (SockaddrInGetPort(&bound) == value) {
                    std::memcpy(buffer, &candidate, sizeof(candidate));
                    result = 0;
                    break;
                }
            }
            NetCritLeave(nullptr);
            return result;
        }
        if (selector == TavvyFourCC("conn"))
            return state->iConnStatus.load();
        if (selector == TavvyFourCC("ethr") || selector == TavvyFourCC("macx")) {
            if (buffer == nullptr || size < 6)
                return -1;
            std::memcpy(buffer, state->aMacAddr, 6);
            return 0;
        }
        if (selector == TavvyFourCC("maxp"))
            return state->iMaxPacket;
        if (selector == TavvyFourCC("rpas")) {
            std::lock_guard<std::mutex> hold(state->pollLock);
            return static_cast<int32_t>(state->uPollPasses & 0x7FFFFFFFu);
        }
        return -1;
    }

    int fd = socket->iFd.load();
    if (selector == TavvyFourCC("virt"))
        return socket->bVirtual;
    if (selector == TavvyFourCC("bind")) {
        if (buffer == nullptr || size < 16)
            return fd < 0 && !socket->bVirtual ? -2 : 0;
        auto* address = static_cast<TavvySockaddrT*>(buffer);
        if (socket->bVirtual) {
            SockaddrInit(address, TAVVY_AF_INET);
            SockaddrInSetPort(address, socket->uVirtualPort);
            return 0;
        }
        if (fd < 0)
            return -2;
        struct sockaddr_in platform;
        socklen_t length = sizeof(platform);
        if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&platform), &length) < 0)
            return TranslateError(errno);
        FromPlatform(&platform, address);
        return 0;
    }
    if (fd < 0)
        return -2;
    if (selector == TavvyFourCC("conn") || selector == TavvyFourCC("peer")) {
        if (buffer != nullptr && size >= 16) {
            struct sockaddr_in platform;
            socklen_t length = sizeof(platform);
            if (getpeername(fd, reinterpret_cast<struct sockaddr*>(&platform), &length) < 0)
                return TranslateError(errno);
            FromPlatform(&platform, static_cast<TavvySockaddrT*>(buffer));
        }
        return 0;
    }
    if (selector == TavvyFourCC("stat")) {
        if (socket->iOpened.load() == 0) {
            struct pollfd entry = {fd, POLLOUT, 0};
            if (poll(&entry, 1, 0) > 0) {
                int error = 0;
                socklen_t length = sizeof(error);
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                if ((entry.revents & (POLLERR | POLLHUP)) || error != 0)
                    socket->iOpened.store(-1);
                else if (entry.revents & POLLOUT)
                    socket->iOpened.store(1);
            }
        }
        if (socket->iOpened.load() > 0) {
            struct sockaddr_in platform;
            socklen_t length = sizeof(platform);
            if (getpeername(fd, reinterpret_cast<struct sockaddr*>(&platform), &length) < 0)
                socket->iOpened.store(-1);
        }
        return socket->iOpened.load();
    }
    return -1;
}

int32_t SocketControl(SocketT* socket, int32_t selector, int32_t value, void* pointer, void* pointer2) {
    SocketStateT* state = socketState;
    if (state == nullptr)
        return -1;
    if (selector == TavvyFourCC("conn")) {
        std::string url;
        int32_t timeoutMs;
        {
            SocketSettingsT& settings = Settings();
            std::lock_guard<std::mutex> hold(settings.lock);
            url = settings.testUrl;
            timeoutMs = settings.testTimeoutMs;
        }
        if (!url.empty())
            _SocketFetchTestPage(url.c_str(), timeoutMs);
        state->iConnStatus.store(TavvyFourCC("+onl"));
        return 0;
    }
    if (selector == TavvyFourCC("disc")) {
        state->iConnStatus.store(TavvyFourCC("-off"));
        return 0;
    }
    if (selector == TavvyFourCC("maxp")) {
        state->iMaxPacket = value;
        return 0;
    }
    if (selector == TavvyFourCC("idle")) {
        // With a socket: its owner stops reading it and waits for its
        // callback, so a hold left by the owner's loop ends now and the
        // receive thread watches the socket from its next pass.
        if (socket != nullptr && ReceiveThreadPolls(socket) &&
            socket->iDrainGapUs.exchange(INT64_MAX, std::memory_order_relaxed) <= kOwnerSpinGapUs)
            WakeRecvThread(state);
        return 0;
    }
    if (selector == TavvyFourCC("ndly")) {
        if (socket == nullptr || socket->iType != TAVVY_SOCK_STREAM)
            return -1;
        int fd = socket->iFd.load();
        if (fd < 0)
            return -11;
        int on = value != 0 ? 1 : 0;
        return Translate(setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)));
    }
    if (selector == TavvyFourCC("push")) {
        if (socket == nullptr || pointer == nullptr || pointer2 == nullptr || value < 0 ||
            value > TAVVY_SOCKET_MAXPACKET)
            return -1;
        TavvySockaddrT from;
        std::memcpy(&from, pointer2, sizeof(from));
        StampTick(&from);
        bool kept = true;
        NetCritEnter(&socket->recvCrit);
        if (socket->iRecvStat.load() > 0) {
            // The owner has not read the last one yet (its callback may have
            // found its own section busy): keep this one behind it.
            kept = QueuePush(socket, pointer, value, &from);
        } else {
            socket->iRecvStat = value;
            std::memcpy(socket->aRecvBuf, pointer, static_cast<size_t>(value));
            std::memcpy(&socket->recvFrom, &from, sizeof(socket->recvFrom));
        }
        NetCritLeave(&socket->recvCrit);
        if (socket->pCallback != nullptr && (socket->iCallMask & TAVVY_CALLBACK_RECV))
            socket->pCallback(socket, 0, socket->pCallRef);
        return kept ? 0 : -1;
    }
    if (selector == TavvyFourCC("vadd")) {
        for (uint16_t& port : state->aVirtualPorts) {
            if (port == 0) {
                port = static_cast<uint16_t>(value);
                return 0;
            }
        }
        return -1;
    }
    if (selector == TavvyFourCC("vdel")) {
        for (uint16_t& port : state->aVirtualPorts) {
            if (port != 0 && port == static_cast<uint16_t>(value)) {
                port = 0;
                return 0;
            }
        }
        return -1;
    }
    if (selector == TavvyFourCC("sdcb")) {
        state->pSendHook = reinterpret_cast<SocketSendHookT>(pointer);
        state->pSendHookData = pointer2;
        return 0;
    }
    return -1;
}

uint32_t SocketGetLocalAddr() {
    return socketState != nullptr ? socketState->uLocalAddr.load() : 0;
}

int32_t SocketHost(TavvySockaddrT* host, int32_t hostSize, const TavvySockaddrT* remote, int32_t remoteSize) {
    if (hostSize != remoteSize)
        return -1;
    if (remote->uFamily != TAVVY_AF_INET) {
        std::memset(host, 0, static_cast<size_t>(hostSize));
        return -3;
    }
    uint32_t remoteAddr = SockaddrInGetAddr(remote);
    if (remoteAddr == 0 || remoteAddr == 0x7F000000u) {
        std::memcpy(host, remote, static_cast<size_t>(hostSize));
        return 0;
    }
    std::memset(host, 0, static_cast<size_t>(hostSize));
    host->uFamily = TAVVY_AF_INET;
    SockaddrInSetAddr(host, static_cast<uint32_t>(SocketInfo(nullptr, TavvyFourCC("addr"), 0, nullptr, 0)));
    return 0;
}

HostentT* SocketLookup(const char* name, int32_t timeout) {
    if (timeout < 0 || socketState == nullptr)
        return nullptr;
    int32_t group = socketState->iMemGroup;
    void* groupData = socketState->pMemGroupData;
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(HostentT)), kSocketTag, group, groupData);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(HostentT));
    HostentT* host = new (block) HostentT();
    host->iMemGroup = group;
    host->pMemGroupData = groupData;
    host->Done = LookupDone;
    host->Free = ReleaseLookup;
    host->iRefs.store(1);
    uint32_t address = SocketInTextGetAddr(name);
    if (address != 0) {
        host->uAddr.store(address);
        host->iDone.store(1);
        return host;
    }
    std::strncpy(host->strName, name, sizeof(host->strName) - 1);
    host->iRefs.store(2);
    try {
        std::thread(LookupThreadMain, host).detach();
    } catch (...) {
        host->iRefs.store(1);
        host->uAddr.store(0);
        host->iDone.store(-1);
    }
    return host;
}

void SocketLookupSetResolver(SocketResolverT resolver, void* ref) {
    SocketSettingsT& settings = Settings();
    std::lock_guard<std::mutex> hold(settings.lock);
    settings.resolver = resolver;
    settings.resolverRef = ref;
}

void SocketSetMicrosSource(SocketMicrosSourceT source, void* ref) {
    microsRef.store(ref);
    microsSource.store(source);
}

void SocketSetConnTestUrl(const char* url, int32_t timeoutMs) {
    SocketSettingsT& settings = Settings();
    std::lock_guard<std::mutex> hold(settings.lock);
    settings.testUrl = url != nullptr ? url : "";
    settings.testTimeoutMs = timeoutMs > 0 ? timeoutMs : 10000;
}

uint32_t _SocketFindLocalAddr() {
    struct ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return 0;
    uint32_t found = 0;
    for (struct ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        found = ntohl(reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        break;
    }
    freeifaddrs(interfaces);
    return found;
}
