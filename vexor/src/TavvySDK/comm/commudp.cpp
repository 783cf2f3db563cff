#include "TavvySDK/comm/commudp.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

constexpr int32_t kCommUdpTag = TavvyFourCC("cudp");
constexpr int32_t kUdpMaxRead = 1264;
constexpr int32_t kUdpBufferSize = 1276;
constexpr int32_t kUdpMaxRedundancy = 1256;
// Slot header: length, tick, sequence word, acknowledgement word.
constexpr int32_t kUdpSlotHeader = 16;
constexpr uint32_t kSeqFirst = 256;
constexpr uint32_t kUnreliableFirst = 128;
// A send ring has at most 255 slots and keeps one empty, so a peer never has
// more than 254 packets beyond what it was acknowledged: a reliable sequence
// further ahead of recvSeq was never sent.
constexpr int32_t kUdpMaxAhead = 255;

enum UdpType : uint32_t { kConnectRequest = 1, kConnectAccept = 2, kDisconnect = 3, kResendRequest = 4, kProbe = 5 };
enum UdpState : int32_t { kError = 0, kIdle = 1, kConnecting = 2, kListening = 3, kOpen = 4, kClosed = 5 };

struct UdpSlot {
    int32_t length;
    uint32_t tick;
    uint32_t sequence;
    uint32_t ack;
};

}  // namespace

struct CommUDPRef {
    CommTransportT common;
    CommUDPRef* next;
    TavvySockaddrT peer;
    std::atomic<int32_t> state;
    uint32_t connId;
    int32_t metaType;
    uint32_t localClientId;
    uint32_t remoteClientId;

    int32_t slotSize;
    int32_t recvRingSize;
    int32_t sendRingSize;
    // The receive head and send tail move under the global section; the send
    // head (Send) and receive tail (Recv) move on the owner's thread alone.
    std::atomic<int32_t> recvHead;
    std::atomic<int32_t> recvTail;
    std::atomic<int32_t> sendHead;
    std::atomic<int32_t> sendTail;
    std::atomic<int32_t> sendNext;
    uint8_t* recvRing;
    uint8_t* sendRing;

    std::atomic<uint32_t> recvSeq;  // read by Send on the owner's thread
    uint32_t recvUnreliableSeq;
    uint32_t ackedSeq;
    int32_t unackedBytes;
    // The next reliable packet came while the receive ring was full.
    bool recvOverflow;
    std::atomic<uint32_t> sendSeq;  // advanced by Send, read by keep-alives
    uint32_t sendUnreliableSeq;
    // The peer's acknowledgements are accepted only within (sendAcked,
    // sendSent]: the last sequence it acknowledged and the newest one sent.
    uint32_t sendAcked;
    uint32_t sendSent;

    int32_t lastError;
    uint32_t lastSendTick;
    uint32_t lastRecvTick;
    uint32_t lastIdleEventTick;
    int32_t unackLimit;
    int32_t redundancyLimit;

    std::atomic<int32_t> eventFlags;
    CommEventT eventCallback;
    int32_t inCallback;
};

namespace {

CommUDPRef* g_link = nullptr;
NetCritT g_crit;
// Socket callbacks that found the section held: counted, and their sockets
// kept for whoever holds it next (every socket once more than fit). A kept
// pointer is only compared with the transports' sockets, never followed.
constexpr int32_t kMissedSockets = 8;
std::atomic<int32_t> g_missed{0};
std::atomic<SocketT*> g_missedSockets[kMissedSockets];
std::atomic<bool> g_missedAll{false};
uint32_t g_mlimit = 0x20000000u;
// Datagrams written that may come back to a socket of this process, and
// transports taken off the list; moves under the section. A walk over the
// sockets compares it to tell whether a socket it found empty may hold a
// datagram again or was passed over.
uint32_t g_walkChanges = 0;
// Of those, the transports taken off (which shift a walk's positions), and
// the ports the datagrams went to, the newest kLocalPorts kept.
uint32_t g_walkRemovals = 0;
constexpr uint32_t kLocalPorts = 16;
uint16_t g_localPorts[kLocalPorts];
uint32_t g_localWrites = 0;

// Datagrams written under the section, waiting for the flush that the writer
// makes before it leaves the section (and a pump after each step): a peer's
// datagrams then leave in one call of the socket layer. Each keeps its
// transport, whose socket and record outlive it: every release of a socket
// and every destruction flushes first.
constexpr int32_t kGatherMax = 64;
struct UdpGathered {
    CommUDPRef* ref;
    SocketT* socket;
    TavvySockaddrT to;
    int32_t length;
};
UdpGathered g_gathered[kGatherMax];
uint8_t g_gatheredBytes[kGatherMax][kUdpBufferSize];
int32_t g_gatheredCount = 0;
// Batches open on this thread: its reliable sends only queue.
thread_local int32_t t_batchDepth = 0;

NetCritT* UdpCrit() {
    // Made once and kept: an event may still arrive after the last transport left.
    static bool made = [] {
        NetCritInit(&g_crit, "commudp-global");
        return true;
    }();
    (void)made;
    return &g_crit;
}

uint32_t UdpReadWord(const uint8_t* data) {
    return (static_cast<uint32_t>(data[0]) << 24) | (static_cast<uint32_t>(data[1]) << 16) |
           (static_cast<uint32_t>(data[2]) << 8) | data[3];
}

void UdpWriteWord(uint8_t* data, uint32_t value) {
    data[0] = static_cast<uint8_t>(value >> 24);
    data[1] = static_cast<uint8_t>(value >> 16);
    data[2] = static_cast<uint8_t>(value >> 8);
    data[3] = static_cast<uint8_t>(value);
}

int32_t UdpNext(const CommUDPRef* ref, int32_t offset, int32_t ringSize) {
    return (offset + ref->slotSize) % ringSize;
}

int32_t UdpPrev(const CommUDPRef* ref, int32_t offset, int32_t ringSize) {
    return (offset + ringSize - ref->slotSize) % ringSize;
}

UdpSlot* UdpSlotAt(uint8_t* ring, int32_t offset) {
    return reinterpret_cast<UdpSlot*>(ring + offset);
}

uint8_t* UdpPayload(uint8_t* ring, int32_t offset) {
    return ring + offset + kUdpSlotHeader;
}

int32_t UdpQueued(const CommUDPRef* ref, int32_t head, int32_t tail, int32_t ringSize) {
    return ((head - tail + ringSize) % ringSize) / ref->slotSize;
}

// Milliseconds from `then` to `now`; a tick that another thread took after
// `now` was read counts as no time at all rather than as a wrapped age.
uint32_t UdpSince(uint32_t now, uint32_t then) {
    return static_cast<int32_t>(now - then) < 0 ? 0u : now - then;
}

bool UdpSameHost(const TavvySockaddrT* a, const TavvySockaddrT* b) {
    return SockaddrInGetAddr(a) == SockaddrInGetAddr(b) && SockaddrInGetPort(a) == SockaddrInGetPort(b);
}

bool UdpSameAddress(const TavvySockaddrT* a, const TavvySockaddrT* b) {
    return a->uFamily == b->uFamily && std::memcmp(a->aData, b->aData, 6) == 0;
}

// Whether a datagram to `to` may arrive on a socket of this process: to a
// loopback, this device's, no or the broadcast address. Any other goes to
// another device, and no walk over this process's sockets need look for it.
bool UdpMayComeBack(const CommUDPRef* ref, const TavvySockaddrT* to) {
    const uint32_t address = SockaddrInGetAddr(to);
    return (address >> 24) == 127 || address == 0 || address == 0xFFFFFFFFu || address == ref->common.hostAddr;
}

// Sends the gathered datagrams, each peer's in their order. A datagram the
// socket did not take whole leaves its result in its transport's lastError.
void UdpFlush() {
    const int32_t count = g_gatheredCount;
    if (count == 0)
        return;
    g_gatheredCount = 0;
    bool taken[kGatherMax] = {};
    const void* datagrams[kGatherMax];
    int32_t lengths[kGatherMax];
    int32_t members[kGatherMax];
    for (int32_t first = 0; first < count; ++first) {
        if (taken[first])
            continue;
        const UdpGathered& lead = g_gathered[first];
        int32_t run = 0;
        for (int32_t index = first; index < count; ++index) {
            const UdpGathered& entry = g_gathered[index];
            if (taken[index] || entry.socket != lead.socket || !UdpSameAddress(&entry.to, &lead.to))
                continue;
            taken[index] = true;
            datagrams[run] = g_gatheredBytes[index];
            lengths[run] = entry.length;
            members[run++] = index;
        }
        if (UdpMayComeBack(lead.ref, &lead.to)) {
            g_localPorts[g_localWrites++ % kLocalPorts] = static_cast<uint16_t>(SockaddrInGetPort(&lead.to));
            ++g_walkChanges;
        }
        int32_t failure = -1;
        const int32_t sent = SocketSendtoMany(lead.socket, datagrams, lengths, run, &lead.to, &failure);
        for (int32_t index = sent < 0 ? 0 : sent; index < run; ++index)
            g_gathered[members[index]].ref->lastError = failure;
    }
}

void UdpRunMissed();

// Every leave of the section goes through here: nothing written stays
// gathered outside it. A callback counted as missed after the holder's last
// look runs once the section is left and taken again, so that its transports'
// owners hear of the datagrams it came for without waiting for the next call.
void UdpLeave() {
    for (;;) {
        UdpFlush();
        NetCritLeave(UdpCrit());
        if (g_missed.load() == 0 || !NetCritTry(UdpCrit()))
            return;
        UdpRunMissed();
    }
}

// Writes one datagram to `to` (gathered until the next flush); -1 (and
// lastError) when the transport has no socket.
int32_t UdpWrite(CommUDPRef* ref, uint32_t sequence, uint32_t ack, const uint8_t* payload, int32_t length,
                 const TavvySockaddrT* to) {
    SocketT* socket = ref->common.socketRef;
    if (socket == nullptr) {
        ref->lastError = -1;
        return -1;
    }
    if (g_gatheredCount == kGatherMax)
        UdpFlush();
    const uint32_t slot = static_cast<uint32_t>(g_gatheredCount);
    if (slot >= static_cast<uint32_t>(kGatherMax))
        return -1;
    uint8_t* datagram = g_gatheredBytes[slot];
    const uint32_t type = sequence & 0xFFFFFFu;
    int32_t size = 8;
    if (ref->metaType == 1) {
        sequence = (sequence & ~0x0F000000u) | 0x01000000u;
        int32_t before = (type == kConnectRequest || type == kProbe) ? (length < 4 ? length : 4) : 0;
        if (before > 0)
            std::memcpy(datagram + size, payload, static_cast<size_t>(before));
        size += before;
        UdpWriteWord(datagram + size, ref->localClientId);
        UdpWriteWord(datagram + size + 4, ref->remoteClientId);
        size += 8;
        if (length > before)
            std::memcpy(datagram + size, payload + before, static_cast<size_t>(length - before));
        size += length - before;
    } else if (length > 0) {
        std::memcpy(datagram + size, payload, static_cast<size_t>(length));
        size += length;
    }
    UdpWriteWord(datagram, sequence);
    UdpWriteWord(datagram + 4, ack);
    UdpGathered& entry = g_gathered[slot];
    g_gatheredCount = static_cast<int32_t>(slot) + 1;
    entry.ref = ref;
    entry.socket = socket;
    entry.to = *to;
    entry.length = size;
    ref->lastSendTick = NetTick();
    ref->common.bytesSent += static_cast<uint32_t>(size);
    ref->common.packetsSent += 1;
    ref->common.overheadSent += 28;
    if (type >= kSeqFirst)
        ref->unackedBytes = 0;
    return 0;
}

void UdpSendControl(CommUDPRef* ref, uint32_t type, uint32_t ack) {
    uint8_t payload[4] = {};
    int32_t length = 0;
    if (type == kConnectRequest || type == kProbe) {
        UdpWriteWord(payload, ref->localClientId);
        length = 4;
    }
    UdpWrite(ref, type, ack, payload, length, &ref->peer);
}

void UdpOutput(CommUDPRef* ref) {
    const int32_t ringSize = ref->sendRingSize;
    int32_t inFlight = 0;
    for (int32_t at = ref->sendTail; at != ref->sendNext; at = UdpNext(ref, at, ringSize))
        inFlight += UdpSlotAt(ref->sendRing, at)->length;
    int32_t budget = ref->unackLimit - inFlight;
    if (budget < 256 && UdpSince(NetTick(), ref->lastSendTick) > 250)
        budget = 256;
    const int32_t maxPacket = SocketInfo(nullptr, TavvyFourCC("maxp"), 0, nullptr, 0);
    while (budget > 0) {
        int32_t room = (maxPacket > 0 ? maxPacket : kUdpMaxRead) - 8 - (ref->metaType == 1 ? 8 : 0);
        if (room > budget)
            room = budget;
        int32_t taken[8];
        int32_t count = 0;
        const int32_t head = ref->sendHead.load();
        int32_t at = ref->sendNext;
        while (count < 8 && at != head) {
            const int32_t length = UdpSlotAt(ref->sendRing, at)->length;
            const int32_t cost = length + 1;
            if (count > 0 && cost > room)
                break;
            taken[count++] = at;
            room -= cost;
            at = UdpNext(ref, at, ringSize);
            if (length > 250)
                break;
        }
        if (count == 0)
            return;
        ref->sendNext = at;
        const uint32_t newestSequence = UdpSlotAt(ref->sendRing, taken[count - 1])->sequence;
        if (CommUDPSeqDiff(newestSequence, ref->sendSent) > 0)
            ref->sendSent = newestSequence;

        uint8_t bundle[kUdpBufferSize];
        const UdpSlot* newest = UdpSlotAt(ref->sendRing, taken[count - 1]);
        uint32_t word = newest->sequence;
        int32_t size = newest->length;
        std::memcpy(bundle, UdpPayload(ref->sendRing, taken[count - 1]), static_cast<size_t>(size));
        for (int32_t index = count - 2; index >= 0; --index) {
            const UdpSlot* slot = UdpSlotAt(ref->sendRing, taken[index]);
            std::memcpy(bundle + size, UdpPayload(ref->sendRing, taken[index]), static_cast<size_t>(slot->length));
            size += slot->length;
            bundle[size++] = static_cast<uint8_t>(slot->length);
            word += 0x10000000u;
        }
        // Repeat older packets still waiting for their acknowledgement.
        int32_t older = taken[0];
        const int32_t tail = ref->sendTail;
        while (older != tail && word <= g_mlimit && (word >> 28) < 15) {
            const int32_t candidate = UdpPrev(ref, older, ringSize);
            const UdpSlot* slot = UdpSlotAt(ref->sendRing, candidate);
            if (slot->length > 250 || size + slot->length + 1 > ref->redundancyLimit)
                break;
            std::memcpy(bundle + size, UdpPayload(ref->sendRing, candidate), static_cast<size_t>(slot->length));
            size += slot->length;
            bundle[size++] = static_cast<uint8_t>(slot->length);
            word += 0x10000000u;
            older = candidate;
        }
        if (older == tail)
            g_mlimit = 0x20000000u;
        else
            g_mlimit = (g_mlimit >= 0x80000000u) ? 0xF0000000u : g_mlimit * 2u;
        ref->ackedSeq = ref->recvSeq;
        if (UdpWrite(ref, word, CommUDPSeqAdd(ref->recvSeq, -1), bundle, size, &ref->peer) < 0)
            return;
        budget -= size;
    }
}

// A bare acknowledgement while packets still wait for theirs. It carries the
// oldest unacknowledged sequence, which the peer has had or expects next, so
// there it reads as a repeat and asks for no resend (with nothing waiting that
// is the next sequence, as in the quiet acknowledgement). The full window's
// quiet rule still counts from the last data sent: the packet it forces out is
// what finds one lost in flight.
void UdpAcknowledgeAlone(CommUDPRef* ref) {
    const uint32_t lastSend = ref->lastSendTick;
    ref->ackedSeq = ref->recvSeq;
    UdpWrite(ref, UdpSlotAt(ref->sendRing, ref->sendTail)->sequence, CommUDPSeqAdd(ref->recvSeq, -1), nullptr, 0,
             &ref->peer);
    ref->lastSendTick = lastSend;
}

// An acknowledgement ahead of the newest sequence sent names packets the peer
// cannot have had, and one past 24 bits is no sequence: false, and the caller
// drops the datagram. One behind the last accepted (a late or repeated
// datagram) changes nothing.
bool UdpAckInWindow(const CommUDPRef* ref, uint32_t value) {
    return value <= 255 || (value <= 0xFFFFFFu && CommUDPSeqDiff(value, ref->sendSent) <= 0);
}

void UdpAcknowledge(CommUDPRef* ref, uint32_t value) {
    if ((value & 0xFFFFFFu) <= 255 || !UdpAckInWindow(ref, value) || CommUDPSeqDiff(value, ref->sendAcked) <= 0)
        return;
    ref->sendAcked = value;
    const int32_t ringSize = ref->sendRingSize;
    while (ref->sendTail != ref->sendHead.load()) {
        const int32_t tail = ref->sendTail;
        if (CommUDPSeqDiff(UdpSlotAt(ref->sendRing, tail)->sequence, value) > 0)
            break;
        const int32_t next = UdpNext(ref, tail, ringSize);
        if (ref->sendNext == tail)
            ref->sendNext = next;
        ref->sendTail = next;
    }
}

void UdpRefuse(CommUDPRef* ref) {
    ref->common.packetsRefused += 1;
}

// Queues one packet or bundle piece; true when it asked the peer to resend.
bool UdpInput(CommUDPRef* ref, uint32_t sequence, const uint8_t* data, int32_t length, uint32_t tick) {
    const int32_t ringSize = ref->recvRingSize;
    const int32_t head = ref->recvHead;
    const int32_t tail = ref->recvTail.load();
    if (UdpNext(ref, head, ringSize) == tail) {
        if (sequence >= kSeqFirst && CommUDPSeqDiff(sequence, ref->recvSeq) == 0)
            ref->recvOverflow = true;
        return false;
    }
    if (sequence < kSeqFirst) {
        const uint32_t gap = (sequence - ref->recvUnreliableSeq) & 127u;
        if (sequence > ref->recvUnreliableSeq || gap <= 31)
            ref->common.packetsLost += gap;
        ref->recvUnreliableSeq = (sequence + 1 >= kSeqFirst) ? kUnreliableFirst : sequence + 1;
        if (UdpQueued(ref, head, tail, ringSize) >= ref->common.inputSlots - 4)
            return false;
    } else {
        const int32_t distance = CommUDPSeqDiff(sequence, ref->recvSeq);
        if (distance < 0)
            return false;
        if (distance > 0) {
            ref->common.packetsLost += static_cast<uint32_t>(distance);
            UdpWrite(ref, kResendRequest, ref->recvSeq, nullptr, 0, &ref->peer);
            return true;
        }
        if (length == 0)
            return false;
    }
    if (length > ref->slotSize - kUdpSlotHeader)
        return false;
    UdpSlot* slot = UdpSlotAt(ref->recvRing, head);
    slot->length = length;
    slot->tick = tick;
    slot->sequence = sequence;
    slot->ack = 0;
    std::memcpy(UdpPayload(ref->recvRing, head), data, static_cast<size_t>(length));
    if (sequence >= kSeqFirst) {
        ref->recvSeq = CommUDPSeqAdd(ref->recvSeq, 1);
        ref->unackedBytes += length;
    }
    ref->recvHead = UdpNext(ref, head, ringSize);
    ref->eventFlags.fetch_or(COMM_EVENT_DATA);
    if (ref->common.recvHook != nullptr)
        ref->common.recvHook(&ref->common, data, length, tick);
    return false;
}

void UdpResetTransfer(CommUDPRef* ref) {
    ref->recvSeq = kSeqFirst;
    ref->recvUnreliableSeq = kUnreliableFirst;
    ref->ackedSeq = kSeqFirst;
    ref->unackedBytes = 0;
    ref->recvOverflow = false;
    ref->sendSeq = kSeqFirst;
    ref->sendUnreliableSeq = kUnreliableFirst;
    ref->sendAcked = CommUDPSeqAdd(kSeqFirst, -1);
    ref->sendSent = ref->sendAcked;
    ref->recvHead = 0;
    ref->recvTail = 0;
    ref->sendHead = 0;
    ref->sendTail = 0;
    ref->sendNext = 0;
    const uint32_t now = NetTick();
    ref->lastSendTick = now - 5000;
    ref->lastRecvTick = now - 5000;
    ref->lastIdleEventTick = now;
    ref->lastError = 0;
}

void UdpClose(CommUDPRef* ref) {
    if (ref->state == kOpen)
        UdpSendControl(ref, kDisconnect, ref->connId);
    ref->state = kClosed;
    ref->connId = 0;
}

void UdpRecordPeer(CommUDPRef* ref, const TavvySockaddrT* source) {
    SockaddrInit(&ref->peer, TAVVY_AF_INET);
    SockaddrInSetAddr(&ref->peer, SockaddrInGetAddr(source));
    SockaddrInSetPort(&ref->peer, SockaddrInGetPort(source));
    // The owner reads the common peer fields without the transports' section.
    __atomic_store_n(&ref->common.peerAddr, SockaddrInGetAddr(source), __ATOMIC_RELAXED);
    __atomic_store_n(&ref->common.peerPort, static_cast<uint16_t>(SockaddrInGetPort(source)), __ATOMIC_RELAXED);
}

void UdpSetup(CommUDPRef* ref, uint32_t type, uint32_t connId, const TavvySockaddrT* source, uint32_t tick) {
    if (connId != ref->connId) {
        if (type == kConnectRequest)
            UdpClose(ref);
        return;
    }
    ref->lastRecvTick = tick - 1000;
    if (type == kConnectRequest || type == kProbe) {
        UdpRecordPeer(ref, source);
        UdpSendControl(ref, kConnectAccept, ref->connId);
    } else if (type == kConnectAccept && ref->state == kConnecting) {
        UdpRecordPeer(ref, source);
        ref->state = kOpen;
    } else if (type == kDisconnect && ref->state == kOpen) {
        ref->state = kClosed;
        ref->connId = 0;
    }
}

void UdpTimers(CommUDPRef* ref, uint32_t now) {
    const uint32_t sinceSend = UdpSince(now, ref->lastSendTick);
    if (ref->state == kConnecting && sinceSend > 1000)
        UdpSendControl(ref, kConnectRequest, ref->connId);
    if (ref->state == kOpen && ref->sendNext != ref->sendHead.load())
        UdpOutput(ref);
    // Packets left unsent here meet a full window; what this side owes its
    // peer then goes alone at once, or two sides with full windows would each
    // wait for the other's acknowledgement until the quiet rule forced data out.
    if (ref->state == kOpen && ref->sendNext != ref->sendHead.load() && ref->ackedSeq != ref->recvSeq)
        UdpAcknowledgeAlone(ref);
    // Packets dropped for a full receive ring were never acknowledged; once
    // the owner has read half the ring, ask for them rather than leave the
    // sender waiting out its quiet period with a full window.
    if (ref->state == kOpen && ref->recvOverflow &&
        UdpQueued(ref, ref->recvHead, ref->recvTail.load(), ref->recvRingSize) <= ref->common.inputSlots / 2) {
        ref->recvOverflow = false;
        UdpWrite(ref, kResendRequest, ref->recvSeq, nullptr, 0, &ref->peer);
    }
    if (ref->state == kOpen && UdpSince(now, ref->lastRecvTick) > 120000 && UdpSince(now, ref->lastSendTick) <= 1999)
        UdpClose(ref);
    if (ref->state == kListening && ref->common.peerAddr != 0 && UdpSince(now, ref->lastSendTick) > 1000)
        UdpSendControl(ref, kProbe, ref->connId);
    if (ref->eventFlags.load() == 0 && UdpSince(now, ref->lastIdleEventTick) > 250) {
        ref->eventFlags.fetch_or(COMM_EVENT_TICK);
        ref->lastIdleEventTick = now;
    }
    const int32_t flags = ref->eventFlags.load();
    if (flags != 0 && ref->inCallback == 0 && ref->eventCallback != nullptr) {
        ++ref->inCallback;
        ref->eventCallback(&ref->common, flags);
        --ref->inCallback;
        ref->eventFlags.fetch_and(~flags);
    } else if (ref->eventCallback == nullptr) {
        ref->eventFlags.store(0);
    }
    if (ref->state == kOpen && ref->sendNext == ref->sendHead.load()) {
        const bool waiting = ref->sendTail != ref->sendHead.load();
        const uint32_t idle = UdpSince(now, ref->lastSendTick);
        if ((idle > 100 && (ref->ackedSeq != ref->recvSeq || waiting)) || idle > 2500 ||
            ref->unackedBytes > 2047) {
            ref->unackedBytes = 0;
            // Within the quiet period only the acknowledgement is owed (the
            // bytes received rule): it goes alone instead of the newest
            // packet again, which under a stream both ways would send every
            // other record twice. After a quiet period the newest goes again,
            // as it finds a packet lost in flight.
            if (waiting && idle <= 100) {
                UdpAcknowledgeAlone(ref);
            } else if (waiting) {
                ref->sendNext = UdpPrev(ref, ref->sendHead.load(), ref->sendRingSize);
                UdpOutput(ref);
            } else {
                ref->ackedSeq = ref->recvSeq;
                UdpWrite(ref, ref->sendSeq, CommUDPSeqAdd(ref->recvSeq, -1), nullptr, 0, &ref->peer);
            }
        }
    }
}

struct UdpDatagram {
    SocketT* socket;
    TavvySockaddrT source;
    uint32_t tick;
    uint32_t sequence;  // bits 0-23
    uint32_t count;     // extra bundle pieces
    uint32_t meta;
    uint32_t ack;
    uint32_t senderId;
    uint32_t receiverId;
    uint8_t payload[kUdpBufferSize];
    int32_t length;
};

// A walk over the transports' sockets: the position it has reached, the
// changes counted when it first found a socket empty, and the local ports it
// is confined to (portCount -1: every socket).
struct UdpWalk {
    int32_t cursor = 0;
    bool passedEmpty = false;
    uint32_t changesAtEmpty = 0;
    uint32_t removalsAtEmpty = 0;
    uint32_t localWritesAtEmpty = 0;
    uint16_t ports[kLocalPorts];
    int32_t portCount = -1;
};

bool UdpWalkVisits(const UdpWalk* walk, const CommUDPRef* ref) {
    if (walk->portCount < 0)
        return true;
    for (int32_t index = 0; index < walk->portCount; ++index) {
        if (walk->ports[index] == ref->common.hostPort)
            return true;
    }
    return false;
}

// Reads one datagram from the first transport socket that has one, the walk
// starting at the transport `walk->cursor` counts from the first and leaving
// it at the one read from (past the last when none had one); with `only`,
// from that socket alone. A position rather than a pointer: a callback run
// between two reads may have removed transports.
bool UdpRead(UdpDatagram& datagram, SocketT* only, UdpWalk* walk) {
    SocketT* last = nullptr;
    uint8_t raw[kUdpBufferSize];
    CommUDPRef* ref = g_link;
    int32_t position = 0;
    for (; ref != nullptr && position < walk->cursor; ref = ref->next)
        ++position;
    for (; ref != nullptr; ref = ref->next, ++position) {
        SocketT* socket = ref->common.socketRef;
        if (socket == nullptr || socket == last || (only != nullptr && socket != only) || !UdpWalkVisits(walk, ref))
            continue;
        last = socket;
        int32_t length = 0;
        TavvySockaddrT from;
        do {
            // Too short for a header: dropped, and the same socket read again.
            std::memset(&from, 0, sizeof(from));
            int32_t fromLength = sizeof(from);
            length = SocketRecvfrom(socket, raw, kUdpMaxRead, 0, &from, &fromLength);
        } while (length > 0 && length < 8);
        if (length <= 0) {
            if (!walk->passedEmpty) {
                walk->passedEmpty = true;
                walk->changesAtEmpty = g_walkChanges;
                walk->removalsAtEmpty = g_walkRemovals;
                walk->localWritesAtEmpty = g_localWrites;
            }
            continue;
        }
        walk->cursor = position;
        datagram.socket = socket;
        datagram.source = from;
        datagram.tick = UdpReadWord(from.aData + 6);
        const uint32_t word = UdpReadWord(raw);
        datagram.sequence = word & 0xFFFFFFu;
        datagram.meta = (word >> 24) & 0xFu;
        datagram.count = word >> 28;
        datagram.ack = UdpReadWord(raw + 4);
        datagram.senderId = 0;
        datagram.receiverId = 0;
        int32_t payloadLength = length - 8;
        const uint8_t* payload = raw + 8;
        if (datagram.meta == 1 && payloadLength >= 8) {
            const int32_t before =
                (datagram.sequence == kConnectRequest || datagram.sequence == kProbe) && payloadLength >= 12 ? 4 : 0;
            datagram.senderId = UdpReadWord(payload + before);
            datagram.receiverId = UdpReadWord(payload + before + 4);
            std::memcpy(datagram.payload, payload, static_cast<size_t>(before));
            std::memcpy(datagram.payload + before, payload + before + 8,
                        static_cast<size_t>(payloadLength - before - 8));
            payloadLength -= 8;
        } else {
            std::memcpy(datagram.payload, payload, static_cast<size_t>(payloadLength));
        }
        datagram.length = payloadLength;
        return true;
    }
    walk->cursor = position;
    return false;
}

bool UdpIsSetup(uint32_t type) {
    return type == kConnectRequest || type == kConnectAccept || type == kDisconnect || type == kProbe;
}

void UdpData(CommUDPRef* ref, UdpDatagram& datagram) {
    if (datagram.sequence == kResendRequest) {
        // The request names the first sequence the peer lacks: one the peer
        // cannot lack, or no sequence at all, is refused rather than resent for.
        const uint32_t value = CommUDPSeqAdd(datagram.ack, -1);
        if (datagram.ack <= 255 || datagram.ack > 0xFFFFFFu || !UdpAckInWindow(ref, value)) {
            UdpRefuse(ref);
            return;
        }
        ref->lastRecvTick = datagram.tick;
        UdpAcknowledge(ref, value);
        ref->sendNext = ref->sendTail.load();
        UdpOutput(ref);
        return;
    }
    if (datagram.sequence >= kUnreliableFirst &&
        (!UdpAckInWindow(ref, datagram.ack) ||
         (datagram.sequence >= kSeqFirst && CommUDPSeqDiff(datagram.sequence, ref->recvSeq) > kUdpMaxAhead))) {
        UdpRefuse(ref);
        return;
    }
    ref->lastRecvTick = datagram.tick;
    if (datagram.sequence < kUnreliableFirst)
        return;
    if (datagram.count == 0) {
        UdpAcknowledge(ref, datagram.ack);
        UdpInput(ref, datagram.sequence, datagram.payload, datagram.length, datagram.tick);
        return;
    }
    // Pieces from the end: each length byte must stay inside the payload. A
    // bundle that names more pieces than its bytes hold, or an unreliable one,
    // is refused whole: nothing of it is queued or acknowledged.
    int32_t starts[16];
    int32_t lengths[16];
    int32_t end = datagram.length;
    for (uint32_t piece = 0; piece < datagram.count; ++piece) {
        const int32_t length = end >= 1 ? datagram.payload[end - 1] : 0;
        if (end < 1 || length > end - 1) {
            UdpRefuse(ref);
            return;
        }
        end -= 1 + length;
        starts[piece] = end;
        lengths[piece] = length;
    }
    if (datagram.sequence < kSeqFirst) {
        UdpRefuse(ref);
        return;
    }
    UdpAcknowledge(ref, datagram.ack);
    const uint32_t oldest = CommUDPSeqAdd(datagram.sequence, -static_cast<int32_t>(datagram.count));
    for (uint32_t piece = 0; piece < datagram.count; ++piece) {
        if (UdpInput(ref, CommUDPSeqAdd(oldest, static_cast<int32_t>(piece)), datagram.payload + starts[piece],
                     lengths[piece], datagram.tick))
            return;
    }
    UdpInput(ref, datagram.sequence, datagram.payload, end, datagram.tick);
}

// One pass: at most one datagram routed and the timers of the transports on
// its socket; when none came, every transport's timers.
bool UdpReceiveStep(SocketT* only, UdpWalk* walk) {
    static UdpDatagram datagram;
    const bool got = UdpRead(datagram, only, walk);
    CommUDPRef* listener = nullptr;
    // One reading of the clock for the whole step: its millisecond moves
    // nothing within it.
    uint32_t now = 0;
    bool timed = false;
    for (CommUDPRef* ref = g_link; ref != nullptr; ref = ref->next) {
        // A transport on another socket is neither a receiver nor the
        // listener; its timers run at the step that finds nothing.
        if (got && ref->common.socketRef != datagram.socket)
            continue;
        if (!timed) {
            now = NetTick();
            timed = true;
        }
        if (got) {
            const uint32_t type = datagram.sequence;
            const bool request = (type == kConnectRequest || type == kProbe);
            if (listener == nullptr && ref->state == kListening && ref->common.socketRef == datagram.socket &&
                ref->connId == datagram.ack && (type == kConnectRequest || type == kConnectAccept))
                listener = ref;
            const bool idsMatch = datagram.meta == 1 && datagram.senderId == ref->remoteClientId &&
                                  datagram.receiverId == ref->localClientId;
            if (ref->state != kListening && ref->state != kClosed && ref->state != kIdle &&
                ref->common.socketRef == datagram.socket && UdpSameHost(&ref->peer, &datagram.source) &&
                (idsMatch || (datagram.meta == 0 && !request) ||
                 (UdpIsSetup(type) && datagram.ack == ref->connId))) {
                ref->common.bytesReceived += static_cast<uint32_t>(datagram.length);
                ref->common.packetsReceived += 1;
                if (ref->state == kConnecting && datagram.count == 0 &&
                    (type == kUnreliableFirst || type == kSeqFirst))
                    ref->state = kOpen;
                if (UdpIsSetup(type))
                    UdpSetup(ref, type, datagram.ack, &datagram.source, now);
                else if (ref->state == kOpen)
                    UdpData(ref, datagram);
            }
        }
        UdpTimers(ref, now);
    }
    if (!got)
        return false;
    const uint32_t type = datagram.sequence;
    if (type == kConnectRequest || type == kConnectAccept || type == kProbe) {
        for (CommUDPRef* ref = g_link; ref != nullptr; ref = ref->next) {
            if ((ref->state == kConnecting || ref->state == kListening) && ref->common.peerAddr != 0 &&
                ref->connId == datagram.ack) {
                if (ref->common.socketRef == datagram.socket &&
                    SockaddrInGetAddr(&ref->peer) == SockaddrInGetAddr(&datagram.source) &&
                    SockaddrInGetPort(&ref->peer) != SockaddrInGetPort(&datagram.source))
                    UdpRecordPeer(ref, &datagram.source);
                break;
            }
        }
    }
    if (listener != nullptr && listener->state == kListening &&
        (type == kConnectRequest || type == kConnectAccept)) {
        if (listener->common.peerAddr == 0 || listener->common.peerAddr == SockaddrInGetAddr(&datagram.source)) {
            listener->state = kConnecting;
            if (listener->common.peerAddr == 0)
                UdpRecordPeer(listener, &datagram.source);
            UdpSetup(listener, type, datagram.ack, &datagram.source, NetTick());
        }
    }
    return true;
}

// Routes datagrams until a walk over every socket from the first transport
// finds none. Each socket is read until it is empty before the walk moves on,
// so a run costs a read per datagram and per socket, not one per pair. Once
// the walk has found a socket empty, a socket it passed holds a datagram again
// only when one was written since to an address of this device (on loopback it
// is there at once) or the receive thread read one ahead, its callback finding
// the section held; and it was passed over only when transports were removed.
// The walk is repeated only then: over every socket after a removal, a missed
// callback or more local writes than kept, else over the sockets of the ports
// written to.
void UdpRunSteps(SocketT* only) {
    UdpWalk walk;
    bool routed = false;
    for (;;) {
        const bool got = UdpReceiveStep(only, &walk);
        // What the step wrote leaves before the walk goes on: a socket the
        // walk has yet to reach then finds it, and one it passed counts a change.
        UdpFlush();
        if (got) {
            routed = true;
            continue;
        }
        if (!routed || only != nullptr)
            return;
        if (walk.passedEmpty && walk.changesAtEmpty == g_walkChanges && g_missed.load() == 0)
            return;
        const uint32_t written = g_localWrites - walk.localWritesAtEmpty;
        const bool whole = !walk.passedEmpty || walk.removalsAtEmpty != g_walkRemovals || g_missed.load() != 0 ||
                           written > kLocalPorts;
        UdpWalk next;
        if (!whole) {
            next.portCount = 0;
            for (uint32_t write = walk.localWritesAtEmpty; write != g_localWrites; ++write) {
                const uint16_t port = g_localPorts[write % kLocalPorts];
                if (std::find(next.ports, next.ports + next.portCount, port) == next.ports + next.portCount)
                    next.ports[next.portCount++] = port;
            }
        }
        walk = next;
        routed = false;
    }
}

// A callback of `socket` (null: every socket) found the section held.
void UdpNoteMissed(SocketT* socket) {
    bool kept = false;
    for (int32_t index = 0; socket != nullptr && index < kMissedSockets && !kept; ++index) {
        SocketT* expected = nullptr;
        kept = g_missedSockets[index].compare_exchange_strong(expected, socket) || expected == socket;
    }
    if (!kept)
        g_missedAll.store(true);
    // Counted after the socket was kept: whoever sees the count sees the socket.
    g_missed.fetch_add(1);
}

// Takes the missed sockets into `sockets` (room for kMissedSockets), their
// number into `*count`; true when every socket is to be read. Null outputs
// just clear the record.
bool UdpTakeMissed(SocketT** sockets, int32_t* count) {
    if (count != nullptr)
        *count = 0;
    if (g_missed.exchange(0) == 0)
        return false;
    const bool all = g_missedAll.exchange(false);
    for (std::atomic<SocketT*>& slot : g_missedSockets) {
        SocketT* socket = slot.exchange(nullptr);
        if (socket != nullptr && sockets != nullptr && count != nullptr)
            sockets[(*count)++] = socket;
    }
    return all;
}

// Reads what the missed callbacks would have; the caller holds the section.
void UdpRunMissed() {
    if (g_missed.load() == 0)
        return;
    SocketT* sockets[kMissedSockets];
    int32_t count = 0;
    if (UdpTakeMissed(sockets, &count)) {
        UdpRunSteps(nullptr);
        return;
    }
    for (int32_t index = 0; index < count; ++index)
        UdpRunSteps(sockets[index]);
}

bool UdpShared(const CommUDPRef* ref, const SocketT* socket) {
    for (CommUDPRef* other = g_link; other != nullptr; other = other->next) {
        if (other != ref && other->common.socketRef == socket)
            return true;
    }
    return false;
}

void UdpReleaseSocket(CommUDPRef* ref) {
    UdpFlush();
    SocketT* socket = ref->common.socketRef;
    ref->common.socketRef = nullptr;
    if (socket != nullptr && !UdpShared(ref, socket))
        SocketClose(socket);
}

// A socket of another transport bound to the same local port, or a new one.
SocketT* UdpFindSocket(CommUDPRef* ref, int32_t port, bool* shared) {
    *shared = false;
    for (CommUDPRef* other = g_link; other != nullptr; other = other->next) {
        if (other == ref || other->common.socketRef == nullptr)
            continue;
        TavvySockaddrT bound;
        if (SocketInfo(other->common.socketRef, TavvyFourCC("bind"), 0, &bound, sizeof(bound)) < 0)
            continue;
        if (SockaddrInGetPort(&bound) == port) {
            *shared = true;
            return other->common.socketRef;
        }
    }
    return SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
}

// Binds port (any port when taken); 0, or the socket layer's failure.
int32_t UdpBind(SocketT* socket, int32_t port) {
    TavvySockaddrT local;
    SockaddrInit(&local, TAVVY_AF_INET);
    SockaddrInSetPort(&local, port);
    int32_t result = SocketBind(socket, &local, sizeof(local));
    if (result != 0) {
        SockaddrInSetPort(&local, 0);
        result = SocketBind(socket, &local, sizeof(local));
    }
    return result;
}

// Shared part of listen and connect; `port` is the local one.
int32_t UdpOpen(CommUDPRef* ref, const char* address, int32_t port, bool listen) {
    bool shared = false;
    SocketT* socket = UdpFindSocket(ref, port, &shared);
    if (socket == nullptr)
        return -4;
    if (ref->state != kIdle) {
        if (!shared)
            SocketClose(socket);
        return -2;
    }
    if (!shared) {
        const int32_t result = UdpBind(socket, port);
        if (result != 0) {
            SocketClose(socket);
            if (listen)
                ref->state = kError;
            return result == -11 && listen ? -9 : -5;
        }
    }
    const char* hash = std::strchr(address, '#');
    if (hash != nullptr)
        ref->connId = static_cast<uint32_t>(NetHash(hash + 1));
    NetCritEnter(UdpCrit());
    ref->common.socketRef = socket;
    TavvySockaddrT bound;
    if (SocketInfo(socket, TavvyFourCC("bind"), 0, &bound, sizeof(bound)) >= 0)
        ref->common.hostPort = static_cast<uint16_t>(SockaddrInGetPort(&bound));
    ref->common.hostAddr = static_cast<uint32_t>(SocketInfo(nullptr, TavvyFourCC("addr"), 0, nullptr, 0));
    UdpResetTransfer(ref);
    UdpLeave();
    SocketCallback(socket, TAVVY_CALLBACK_RECV, 100, ref, CommUDPEvent);
    return 0;
}

int32_t UdpStop(CommUDPRef* ref) {
    NetCritEnter(UdpCrit());
    if (ref->state == kOpen && ref->sendTail != ref->sendNext) {
        ref->sendNext = ref->sendTail.load();
        UdpOutput(ref);
    }
    if (ref->state == kOpen)
        UdpSendControl(ref, kDisconnect, ref->connId);
    UdpReleaseSocket(ref);
    ref->state = kIdle;
    UdpLeave();
    return 0;
}

}  // namespace

uint32_t CommUDPSeqAdd(uint32_t sequence, int32_t count) {
    return ((sequence + static_cast<uint32_t>(count) + 0xFFFE00u) % 0xFFFF00u) + 256u;
}

int32_t CommUDPSeqDiff(uint32_t a, uint32_t b) {
    return static_cast<int32_t>((a - b + 0x17FFE80u) % 0xFFFF00u) - 0x7FFF80;
}

namespace {

// The common table's entries: each takes the common record, which is the
// first member of the transport, and calls the typed function.
CommUDPRef* UdpFromCommon(CommTransportT* transport) {
    return reinterpret_cast<CommUDPRef*>(transport);
}
CommTransportT* UdpThunkConstruct(int32_t width, int32_t inputSlots, int32_t outputSlots) {
    CommUDPRef* ref = CommUDPConstruct(width, inputSlots, outputSlots);
    return ref != nullptr ? &ref->common : nullptr;
}
void UdpThunkDestroy(CommTransportT* t) { CommUDPDestroy(UdpFromCommon(t)); }
int32_t UdpThunkResolve(CommTransportT* t, const char* address, char* buffer, int32_t size, char divider) {
    return CommUDPResolve(UdpFromCommon(t), address, buffer, size, divider);
}
void UdpThunkUnresolve(CommTransportT* t) { CommUDPUnresolve(UdpFromCommon(t)); }
int32_t UdpThunkListen(CommTransportT* t, const char* address) { return CommUDPListen(UdpFromCommon(t), address); }
int32_t UdpThunkUnlisten(CommTransportT* t) { return CommUDPUnlisten(UdpFromCommon(t)); }
int32_t UdpThunkConnect(CommTransportT* t, const char* address) { return CommUDPConnect(UdpFromCommon(t), address); }
int32_t UdpThunkUnconnect(CommTransportT* t) { return CommUDPUnconnect(UdpFromCommon(t)); }
void UdpThunkCallback(CommTransportT* t, CommEventT callback) { CommUDPCallback(UdpFromCommon(t), callback); }
int32_t UdpThunkStatus(CommTransportT* t) { return CommUDPStatus(UdpFromCommon(t)); }
int32_t UdpThunkControl(CommTransportT* t, int32_t selector, int32_t value, void* pointer) {
    return CommUDPControl(UdpFromCommon(t), selector, value, pointer);
}
uint32_t UdpThunkTick(CommTransportT* t) { return CommUDPTick(UdpFromCommon(t)); }
int32_t UdpThunkSend(CommTransportT* t, const void* data, int32_t length, int32_t flags) {
    return CommUDPSend(UdpFromCommon(t), data, length, flags);
}
int32_t UdpThunkPeek(CommTransportT* t, void* buffer, int32_t size, uint32_t* tick) {
    return CommUDPPeek(UdpFromCommon(t), buffer, size, tick);
}
int32_t UdpThunkRecv(CommTransportT* t, void* buffer, int32_t size, uint32_t* tick) {
    return CommUDPRecv(UdpFromCommon(t), buffer, size, tick);
}

}  // namespace

CommTransportT* CommUDPConstructTransport(int32_t width, int32_t inputSlots, int32_t outputSlots) {
    return UdpThunkConstruct(width, inputSlots, outputSlots);
}

CommUDPRef* CommUDPConstruct(int32_t width, int32_t inputSlots, int32_t outputSlots) {
    if (width <= 0 || width > 0xFFFF || inputSlots < 2 || inputSlots > 255 || outputSlots < 2 || outputSlots > 255)
        return nullptr;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(CommUDPRef)), kCommUdpTag, group, groupData);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(CommUDPRef));
    CommUDPRef* ref = new (block) CommUDPRef();
    ref->slotSize = (width + 28 + 3) & ~3;
    ref->recvRingSize = ref->slotSize * inputSlots;
    ref->sendRingSize = ref->slotSize * outputSlots;
    ref->recvRing = static_cast<uint8_t*>(TavvyMemAlloc(ref->recvRingSize, kCommUdpTag, group, groupData));
    ref->sendRing = static_cast<uint8_t*>(TavvyMemAlloc(ref->sendRingSize, kCommUdpTag, group, groupData));
    CommTransportT& common = ref->common;
    common.memGroup = group;
    common.memGroupData = groupData;
    if (ref->recvRing == nullptr || ref->sendRing == nullptr) {
        TavvyMemFree(ref->recvRing, kCommUdpTag, group, groupData);
        TavvyMemFree(ref->sendRing, kCommUdpTag, group, groupData);
        ref->~CommUDPRef();
        TavvyMemFree(block, kCommUdpTag, group, groupData);
        return nullptr;
    }
    common.Construct = UdpThunkConstruct;
    common.Destroy = UdpThunkDestroy;
    common.Resolve = UdpThunkResolve;
    common.Unresolve = UdpThunkUnresolve;
    common.Listen = UdpThunkListen;
    common.Unlisten = UdpThunkUnlisten;
    common.Connect = UdpThunkConnect;
    common.Unconnect = UdpThunkUnconnect;
    common.Callback = UdpThunkCallback;
    common.Status = UdpThunkStatus;
    common.Control = UdpThunkControl;
    common.Tick = UdpThunkTick;
    common.Send = UdpThunkSend;
    common.Peek = UdpThunkPeek;
    common.Recv = UdpThunkRecv;
    common.packetWidth = static_cast<uint16_t>(width);
    common.inputSlots = static_cast<uint8_t>(inputSlots);
    common.outputSlots = static_cast<uint8_t>(outputSlots);
    ref->state = kIdle;
    ref->unackLimit = 2048;
    ref->redundancyLimit = 64;
    UdpResetTransfer(ref);
    NetCritEnter(UdpCrit());
    ref->next = g_link;
    g_link = ref;
    UdpLeave();
    return ref;
}

void CommUDPDestroy(CommUDPRef* ref) {
    if (ref == nullptr)
        return;
    NetCritEnter(UdpCrit());
    if (ref->state == kOpen && ref->sendTail != ref->sendNext) {
        ref->sendNext = ref->sendTail.load();
        UdpOutput(ref);
    }
    if (ref->state == kOpen)
        UdpSendControl(ref, kDisconnect, ref->connId);
    for (CommUDPRef** link = &g_link; *link != nullptr; link = &(*link)->next) {
        if (*link == ref) {
            *link = ref->next;
            ++g_walkChanges;
            ++g_walkRemovals;
            break;
        }
    }
    UdpReleaseSocket(ref);
    UdpLeave();
    const int32_t group = ref->common.memGroup;
    void* groupData = ref->common.memGroupData;
    TavvyMemFree(ref->recvRing, kCommUdpTag, group, groupData);
    TavvyMemFree(ref->sendRing, kCommUdpTag, group, groupData);
    ref->~CommUDPRef();
    TavvyMemFree(ref, kCommUdpTag, group, groupData);
}

int32_t CommUDPResolve(CommUDPRef*, const char*, char*, int32_t, char) {
    return -1;
}

void CommUDPUnresolve(CommUDPRef*) {}

int32_t CommUDPListen(CommUDPRef* ref, const char* address) {
    uint32_t hostAddr = 0;
    int32_t port = 0;
    int32_t port2 = 0;
    const int32_t flags = SockaddrInParse2(&hostAddr, &port, &port2, address);
    if ((flags & 2) == 0)
        return -3;
    const int32_t result = UdpOpen(ref, address, port, true);
    if (result != 0)
        return result;
    NetCritEnter(UdpCrit());
    std::memset(&ref->peer, 0, sizeof(ref->peer));
    ref->common.peerAddr = 0;
    ref->common.peerPort = 0;
    if (hostAddr != 0) {
        SockaddrInit(&ref->peer, TAVVY_AF_INET);
        SockaddrInSetAddr(&ref->peer, hostAddr);
        SockaddrInSetPort(&ref->peer, (flags & 4) != 0 ? port2 : port + 1);
        ref->common.peerAddr = hostAddr;
        ref->common.peerPort = static_cast<uint16_t>(SockaddrInGetPort(&ref->peer));
    }
    ref->state = kListening;
    UdpLeave();
    return 0;
}

int32_t CommUDPUnlisten(CommUDPRef* ref) {
    return UdpStop(ref);
}

int32_t CommUDPConnect(CommUDPRef* ref, const char* address) {
    uint32_t hostAddr = 0;
    int32_t port = 0;
    int32_t port2 = 0;
    const int32_t flags = SockaddrInParse2(&hostAddr, &port, &port2, address);
    if ((flags & 3) != 3)
        return -3;
    const bool two = (flags & 4) != 0;
    const int32_t result = UdpOpen(ref, address, two ? port : port + 1, false);
    if (result != 0)
        return result;
    NetCritEnter(UdpCrit());
    SockaddrInit(&ref->peer, TAVVY_AF_INET);
    SockaddrInSetAddr(&ref->peer, hostAddr);
    SockaddrInSetPort(&ref->peer, two ? port2 : port);
    ref->common.peerAddr = hostAddr;
    ref->common.peerPort = static_cast<uint16_t>(two ? port2 : port);
    ref->state = kConnecting;
    UdpLeave();
    return 0;
}

int32_t CommUDPUnconnect(CommUDPRef* ref) {
    return UdpStop(ref);
}

void CommUDPCallback(CommUDPRef* ref, CommEventT callback) {
    NetCritEnter(UdpCrit());
    ref->eventCallback = callback;
    ref->eventFlags.fetch_or(COMM_EVENT_CALLBACK);
    UdpLeave();
}

int32_t CommUDPStatus(CommUDPRef* ref) {
    switch (ref->state) {
    case kConnecting:
    case kListening:
        return COMM_STATUS_CONNECTING;
    case kOpen:
        return COMM_STATUS_OPEN;
    case kError:
        return COMM_STATUS_ERROR;
    default:
        return COMM_STATUS_IDLE;
    }
}

int32_t CommUDPControl(CommUDPRef* ref, int32_t selector, int32_t value, void*) {
    // The receive thread reads these settings under the transports' section.
    int32_t result = 0;
    NetCritEnter(UdpCrit());
    if (selector == TavvyFourCC("clid")) {
        ref->localClientId = static_cast<uint32_t>(value);
    } else if (selector == TavvyFourCC("rcid")) {
        ref->remoteClientId = static_cast<uint32_t>(value);
    } else if (selector == TavvyFourCC("meta")) {
        ref->metaType = value == 1 ? 1 : 0;
    } else if (selector == TavvyFourCC("ulmt")) {
        ref->unackLimit = value;
    } else if (selector == TavvyFourCC("rlmt")) {
        ref->redundancyLimit = value > kUdpMaxRedundancy ? kUdpMaxRedundancy : value;
    } else {
        result = -1;
    }
    UdpLeave();
    return result;
}

uint32_t CommUDPTick(CommUDPRef*) {
    return NetTick();
}

int32_t CommUDPSend(CommUDPRef* ref, const void* data, int32_t length, int32_t flags) {
    if (ref->state != kOpen)
        return -2;
    const int32_t ringSize = ref->sendRingSize;
    const int32_t head = ref->sendHead.load();
    const int32_t next = UdpNext(ref, head, ringSize);
    if (next == ref->sendTail.load())
        return 0;
    if (length < 0 || length + (ref->metaType == 1 ? 8 : 0) > ref->slotSize - 20)
        return -6;
    if (length == 0)
        return UdpQueued(ref, head, ref->sendTail.load(), ringSize) + 1;
    UdpSlot* slot = UdpSlotAt(ref->sendRing, head);
    std::memcpy(UdpPayload(ref->sendRing, head), data, static_cast<size_t>(length));
    slot->length = length;
    slot->tick = NetTick();
    if ((flags & COMM_FLAG_UNRELIABLE) != 0) {
        NetCritEnter(UdpCrit());
        slot->sequence = ref->sendUnreliableSeq;
        slot->ack = CommUDPSeqAdd(ref->recvSeq, -1);
        TavvySockaddrT to = ref->peer;
        if ((flags & COMM_FLAG_BROADCAST) != 0)
            SockaddrInSetAddr(&to, 0xFFFFFFFFu);
        ref->ackedSeq = ref->recvSeq;
        UdpWrite(ref, slot->sequence, slot->ack, UdpPayload(ref->sendRing, head), length, &to);
        ref->sendUnreliableSeq = (ref->sendUnreliableSeq + 1 >= kSeqFirst) ? kUnreliableFirst
                                                                           : ref->sendUnreliableSeq + 1;
        UdpLeave();
        return 1;
    }
    slot->sequence = ref->sendSeq;
    slot->ack = CommUDPSeqAdd(ref->recvSeq, -1);
    ref->sendSeq = CommUDPSeqAdd(ref->sendSeq, 1);
    ref->sendHead.store(next);
    int32_t queued = UdpQueued(ref, next, ref->sendTail.load(), ringSize);
    if (queued < ref->common.outputSlots / 2 && t_batchDepth == 0) {
        NetCritEnter(UdpCrit());
        UdpOutput(ref);
        UdpRunMissed();
        UdpLeave();
        queued = UdpQueued(ref, next, ref->sendTail.load(), ringSize);
    }
    return queued > 0 ? queued : 1;
}

void CommUDPBatchBegin() {
    ++t_batchDepth;
}

void CommUDPBatchEnd() {
    if (t_batchDepth == 0 || --t_batchDepth != 0)
        return;
    NetCritEnter(UdpCrit());
    for (CommUDPRef* ref = g_link; ref != nullptr; ref = ref->next) {
        if (ref->state == kOpen && ref->sendNext != ref->sendHead.load())
            UdpOutput(ref);
    }
    UdpRunMissed();
    UdpLeave();
}

int32_t CommUDPPeek(CommUDPRef* ref, void* buffer, int32_t size, uint32_t* tick) {
    const int32_t tail = ref->recvTail.load();
    if (tail == ref->recvHead.load())
        return -7;
    const UdpSlot* slot = UdpSlotAt(ref->recvRing, tail);
    if (size > 0 && size < slot->length)
        return -6;
    if (size > 0)
        std::memcpy(buffer, UdpPayload(ref->recvRing, tail), static_cast<size_t>(slot->length));
    if (tick != nullptr)
        *tick = slot->tick;
    return slot->length;
}

int32_t CommUDPRecv(CommUDPRef* ref, void* buffer, int32_t size, uint32_t* tick) {
    const int32_t result = CommUDPPeek(ref, buffer, size, tick);
    if (result >= 0)
        ref->recvTail.store(UdpNext(ref, ref->recvTail.load(), ref->recvRingSize));
    return result;
}

int32_t CommUDPEvent(SocketT* socket, int32_t, void*) {
    // Noted before the second try: a holder that made that try fail finds
    // the note when it leaves.
    if (!NetCritTry(UdpCrit())) {
        UdpNoteMissed(socket);
        if (!NetCritTry(UdpCrit()))
            return 0;
    }
    // An arrival reads the socket it came on and those whose callbacks found
    // the section held; the other transports' sockets are read by their own
    // callbacks and by sends. The owner's pump (no socket) reads them all.
    if (socket == nullptr) {
        UdpTakeMissed(nullptr, nullptr);
        UdpRunSteps(nullptr);
    } else {
        UdpRunMissed();
        UdpRunSteps(socket);
    }
    UdpLeave();
    return 0;
}
