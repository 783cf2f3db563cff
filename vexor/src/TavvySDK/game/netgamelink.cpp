/*
 * Carries game records over a datagram transport and measures the round trip on the way. Sending
 * turns each record into payload, an optional 12-byte sync trailer and a kind byte; receiving
 * takes these off again and queues the rest for the owner. The transport's notice drives a pass
 * that drains datagrams, refreshes the rates and may send a keep-alive, after which the owner's
 * callback runs. Queue, scratch buffer and timing state are shared under one section, which a
 * thread must be able to enter again while holding it. A notice that finds the section held is
 * counted and made up by the holder in LinkLeave.
 */
#include "TavvySDK/game/netgamelink.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"

namespace {

constexpr int32_t kLinkTag = TavvyFourCC("nglk");
constexpr int32_t kRecordHead = 8;
constexpr int32_t kTrailer = 12;

// Rounds up to a multiple of 4 so that the next record's header stays aligned: 38 becomes 40, and
// 40 stays 40.
int32_t LinkRound4(int32_t value) {
    return (value + 3) & ~3;
}

// Splits record kinds into two families; NetGameLinkRecv hands out only one family per call.
bool LinkIsDistribution(uint8_t kind) {
    return kind == 1 || kind == 3 || kind == 4 || kind == 5 || kind == 9 || kind == 10;
}

// Writes the high byte first whatever the host's byte order, so both ends read trailers alike.
void LinkPut32(uint8_t* data, uint32_t value) {
    data[0] = static_cast<uint8_t>(value >> 24);
    data[1] = static_cast<uint8_t>(value >> 16);
    data[2] = static_cast<uint8_t>(value >> 8);
    data[3] = static_cast<uint8_t>(value);
}

uint32_t LinkGet32(const uint8_t* data) {
    return (static_cast<uint32_t>(data[0]) << 24) | (static_cast<uint32_t>(data[1]) << 16) |
           (static_cast<uint32_t>(data[2]) << 8) | data[3];
}

// One pair of stall marks: exactly one of active and idle is nonzero.
void LinkMarks(uint32_t& active, uint32_t& idle, uint32_t now, uint32_t last, bool always) {
    // A mark is the tick at which its state began, and it must stand for more than 100 ms before
    // it flips. With always unset, idle turns active only if the last transfer is under 50 ms old.
    // For example, active since 1000 turns idle at 1101; a pass at 1202 turns it active again if
    // last was 1153 or later. The else keeps it to one flip per call.
    if (active != 0 && now - active > 100) {
        active = 0;
        idle = now;
    } else if (idle != 0 && now - idle > 100 && (always || now - last < 50)) {
        idle = 0;
        active = now;
    }
}

}  // namespace

struct NetGameLinkRefT {
    CommTransportT* transport;
    // Nonzero means the link destroys the transport together with itself.
    int32_t owner;
    // Group and data found at creation, kept because the blocks are freed with the same pair.
    int32_t memGroup;
    void* memGroupData;
    uint32_t lastSendTick;
    uint32_t trailerArrivalTick;
    // The peer's clock as read from its latest trailer; it goes back to the peer, advanced by the
    // time held here.
    uint32_t peerClock;
    uint32_t trailerSentTick;
    uint32_t historyStart;
    int32_t latency;
    int32_t deviation;
    NetGameLinkStatT stats;
    // Payload bytes and packets since stats.rateTick; a pass zeroes them once it has worked out
    // the rates.
    uint32_t periodBytes;
    uint32_t periodPackets;
    // Transport counter values when the current rate period began; the counters only run on, so a
    // period is a difference.
    uint32_t rawBytesAtStart;
    uint32_t rawPacketsAtStart;
    uint32_t overheadAtStart;
    uint32_t packetsAtTrailer;
    uint8_t* queue;
    // Stays a multiple of 4, because each queued record's size is rounded.
    int32_t queueUsed;
    int32_t queueSize;
    uint8_t* scratch;  // one outgoing datagram: payload, trailer and kind
    NetCritT crit;
    // Notices that found the section held. Atomic because it is raised by a thread that does not
    // hold the section.
    std::atomic<int32_t> missed;
    NetGameLinkCallbackT callback;
    void* callbackData;
    int32_t arrivedSinceCallback;
    // Nonzero while LinkReceiveAll runs, so a nested call on the same thread takes nothing and
    // leaves the half-built record alone.
    int32_t receiving;
    int32_t sendEnabled;
    int32_t syncEnabled;
};

namespace {

// Reads the peer's trailer: our echoed clock (4 bytes), the peer's clock (4), its half round trip
// (2), its packet count (1) and the trailer length (1).
void LinkTrailer(NetGameLinkRefT* link, const uint8_t* trailer, uint32_t arrival) {
    int32_t gap = static_cast<int32_t>(arrival - link->trailerArrivalTick);
    // The gap is the weight of the new sample, so trailers arriving together, or with ticks out of
    // order, still count a little.
    if (gap < 10)
        gap = 10;
    const uint32_t echo = LinkGet32(trailer);
    link->peerClock = LinkGet32(trailer + 4);
    link->stats.late = (trailer[8] << 8) | trailer[9];
    link->trailerArrivalTick = arrival;
    // The echo is our own send tick plus the time the peer held it, so the peer's delay drops out.
    // Sent at 1000, held for 30 and back at 1080 gives 1080 - 1030 + 1 = 51. Cutting to 16 signed
    // bits lets the range check below throw out clocks that don't fit.
    const int32_t sample = static_cast<int16_t>(static_cast<uint16_t>(arrival - echo + 1));
    if (sample >= 0 && sample <= 2500) {
        // After more than a second without a trailer the old average says little, so the sample
        // replaces it. This also keeps the weight below at 1 or more.
        if (gap > 1023) {
            link->latency = sample;
            link->deviation = 0;
        } else {
            const int32_t weight = 1024 - gap;
            // Deviation goes first because it needs the old latency. With gap 256, latency 100,
            // deviation 0 and sample 60, the weight is 768, deviation becomes 256 * 40 / 1024 = 10
            // and latency (76800 + 15360) / 1024 = 90.
            link->deviation = (link->deviation * weight + gap * std::abs(sample - link->latency)) / 1024;
            link->latency = (link->latency * weight + sample * gap) / 1024;
        }
        NetGameLinkStatT& stats = link->stats;
        stats.ping = link->latency + link->deviation;
        stats.latency = link->latency;
        stats.deviation = link->deviation;
        // Each history entry covers at least 250 ms; the ring of 32 then overwrites its oldest
        // entry.
        if (arrival - link->historyStart >= 250) {
            link->historyStart = arrival;
            stats.historyIndex = (stats.historyIndex + 1) % 32;
            NetGameLinkHistT& entry = stats.history[stats.historyIndex];
            entry.least = entry.greatest = entry.mean = static_cast<uint16_t>(sample);
            entry.count = 1;
        } else {
            NetGameLinkHistT& entry = stats.history[stats.historyIndex];
            if (sample < entry.least)
                entry.least = static_cast<uint16_t>(sample);
            if (sample > entry.greatest)
                entry.greatest = static_cast<uint16_t>(sample);
            entry.mean = static_cast<uint16_t>((entry.mean * entry.count + sample) / (entry.count + 1));
            entry.count = static_cast<uint16_t>(entry.count + 1);
        }
        stats.latencyTick = arrival;
    }
    // The count is one byte on the wire, so it holds the peer's packets since its previous trailer
    // modulo 256.
    link->stats.peerPacketsSent += trailer[10];
    link->stats.packetsReceivedAtStats = link->transport->packetsReceived.load();
}

// Takes one datagram from the transport into the queue; false when none came.
bool LinkReceiveOne(NetGameLinkRefT* link) {
    CommTransportT* transport = link->transport;
    // Rounded down to 4 so that a record filling the room still fits once its size is rounded up.
    const int32_t room = (link->queueSize - link->queueUsed - kRecordHead) & ~3;
    if (room <= 0)
        return false;
    const int32_t ask = room < transport->packetWidth ? room : transport->packetWidth;
    // The datagram is read straight into its place behind a future header. Nothing is queued until
    // queueUsed moves, so an early return simply leaves the bytes to be overwritten.
    uint8_t* record = link->queue + link->queueUsed;
    uint8_t* data = record + kRecordHead;
    uint32_t arrival = 0;
    int32_t length = transport->Recv(transport, data, ask, &arrival);
    if (length <= 0 || length > transport->packetWidth)
        return false;
    const uint32_t now = NetTick();
    NetGameLinkStatT& stats = link->stats;
    stats.tick = now;
    stats.updateCount.fetch_add(1);
    stats.lastLinkRecvTick = now;
    stats.linkBytesReceived += static_cast<uint32_t>(length);
    LinkMarks(stats.recvActiveMark, stats.recvIdleMark, now, stats.lastLinkRecvTick, true);
    // The kind is the last byte. For 113 bytes with a trailer, kind is at 112, the trailer length
    // at 111, the trailer starts at 100 and the payload is 100 bytes.
    uint8_t kind = data[--length];
    if ((kind & GAME_KIND_SYNC) != 0) {
        // The trailer length byte must leave room for itself and the trailer.
        if (length < 1)
            return true;
        const int32_t trailerLength = data[length - 1];
        if (trailerLength < 1 || trailerLength > length)
            return true;
        // Zero-filled and copied up to 12 bytes, so a shorter trailer reads as zeros at its end
        // and a longer one is cut, while its full length still comes off the payload.
        uint8_t trailer[kTrailer] = {};
        std::memcpy(trailer, data + length - trailerLength,
                    static_cast<size_t>(trailerLength < kTrailer ? trailerLength : kTrailer));
        length -= trailerLength;
        kind = static_cast<uint8_t>(kind & ~GAME_KIND_SYNC);
        LinkTrailer(link, trailer, arrival);
    }
    if (kind == GAME_KIND_DISCONNECT) {
        transport->Unconnect(transport);
        return true;
    }
    // A keep-alive has done its work once its trailer is read, so the owner never sees it.
    if (kind == GAME_KIND_STATS)
        return true;
    auto* head = reinterpret_cast<GamePacketRecord*>(record);
    head->size = LinkRound4(kRecordHead + length);
    head->length = static_cast<uint16_t>(length);
    head->kind = kind;
    head->pad = 0;
    link->queueUsed += head->size;
    ++link->arrivedSinceCallback;
    return true;
}

int32_t LinkReceiveAll(NetGameLinkRefT* link) {
    if (link->receiving != 0)
        return 0;
    ++link->receiving;
    int32_t count = 0;
    // The limit keeps a steady stream of datagrams from holding the section without end.
    while (count < 4096 && LinkReceiveOne(link))
        ++count;
    --link->receiving;
    return count;
}

int32_t LinkSendOne(NetGameLinkRefT* link, GamePacketRecord* record, uint32_t now);

void LinkPass(NetGameLinkRefT* link) {
    // Cleared first: a notice missed while this pass reads is run again.
    link->missed.store(0);
    LinkReceiveAll(link);
    const uint32_t now = NetTick();
    NetGameLinkStatT& stats = link->stats;
    CommTransportT* transport = link->transport;
    stats.tick = now;
    stats.updateCount.fetch_add(1);
    const uint32_t elapsed = now - stats.rateTick;
    // Rates cover the time really elapsed, which is at least 1000 ms and so never a zero divisor.
    // 3000 bytes in 1500 ms give 2000 per second; the 64-bit product keeps large counts from
    // wrapping.
    if (elapsed >= 1000) {
        const uint32_t rawBytes = transport->bytesSent.load() - link->rawBytesAtStart;
        const uint32_t rawPackets = transport->packetsSent.load() - link->rawPacketsAtStart;
        const uint32_t overhead = transport->overheadSent.load() - link->overheadAtStart;
        stats.linkSendRate = static_cast<uint32_t>(uint64_t(link->periodBytes) * 1000 / elapsed);
        stats.rawSendRate = static_cast<uint32_t>(uint64_t(rawBytes) * 1000 / elapsed);
        stats.netSendRate = static_cast<uint32_t>(uint64_t(rawBytes + overhead) * 1000 / elapsed);
        // Adding 500 rounds to about the nearest packet: 29 in 1010 ms give 29500 / 1010 = 29,
        // where plain division would give 28.
        stats.linkPacketRate = static_cast<uint32_t>((uint64_t(link->periodPackets) * 1000 + 500) / elapsed);
        stats.rawPacketRate = static_cast<uint32_t>((uint64_t(rawPackets) * 1000 + 500) / elapsed);
        stats.rateTick = now;
        link->periodBytes = 0;
        link->periodPackets = 0;
        link->rawBytesAtStart = transport->bytesSent.load();
        link->rawPacketsAtStart = transport->packetsSent.load();
        link->overheadAtStart = transport->overheadSent.load();
    }
    LinkMarks(stats.sendActiveMark, stats.sendIdleMark, now, stats.lastLinkSendTick, false);
    LinkMarks(stats.recvActiveMark, stats.recvIdleMark, now, stats.lastLinkRecvTick, false);
    if (link->syncEnabled == 1 && now - link->lastSendTick > 500) {
        // A Send without data is used here as a query for the queue length. The keep-alive waits
        // while a quarter or more of the output slots are taken.
        const int32_t queued = transport->Send(transport, nullptr, 0, 0);
        if (queued > 0 && queued < transport->outputSlots / 4) {
            GamePacketRecord keepAlive;
            keepAlive.length = 0;
            // The sync bit forces a trailer even if one went out less than 250 ms ago. Length and
            // kind are the only record fields LinkSendOne reads besides the payload, which is
            // empty here.
            keepAlive.kind = GAME_KIND_STATS | GAME_KIND_SYNC;
            LinkSendOne(link, &keepAlive, now);
        }
    }
}

void LinkCallOwner(NetGameLinkRefT* link) {
    if (link->queueUsed > 0 && link->callback != nullptr && link->arrivedSinceCallback > 0) {
        // Zeroed before the call, so records that arrive during the callback count towards the
        // next one. The section is held while the owner's code runs.
        link->arrivedSinceCallback = 0;
        link->callback(link->callbackData, 1);
    }
}

// Leaves the link's section. A notice that found it held runs here, with the
// owner's callback, so that an owner waiting for that callback is not left
// waiting for the next datagram; and once more after the leave, since a
// notice may be counted between the last look and the leave.
void LinkLeave(NetGameLinkRefT* link) {
    for (;;) {
        if (link->missed.load() != 0) {
            LinkPass(link);
            LinkCallOwner(link);
        }
        NetCritLeave(&link->crit);
        if (link->missed.load() == 0 || !NetCritTry(&link->crit))
            return;
    }
}

void LinkNotify(CommTransportT* transport, int32_t) {
    auto* link = static_cast<NetGameLinkRefT*>(transport->ownerRef);
    if (link == nullptr)
        return;
    // Counted before the second try: a holder that made that try fail looks
    // at the count when it leaves.
    if (!NetCritTry(&link->crit)) {
        link->missed.fetch_add(1);
        if (!NetCritTry(&link->crit))
            return;
    }
    LinkPass(link);
    LinkCallOwner(link);
    LinkLeave(link);
}

int32_t LinkSendOne(NetGameLinkRefT* link, GamePacketRecord* record, uint32_t now) {
    // Reports success while sending is off, so NetGameLinkSend steps over the records as if they
    // had gone.
    if (link->sendEnabled == 0)
        return 1;
    CommTransportT* transport = link->transport;
    int32_t length = record->length;
    // Room for the trailer (12) and the kind byte is demanded even if no trailer goes out, so the
    // limit doesn't change from packet to packet: width 1200 takes payloads up to 1187.
    if (length + 13 > transport->packetWidth)
        return -1;
    const uint8_t kind = static_cast<uint8_t>(record->kind & ~GAME_KIND_SYNC);
    if (kind == GAME_KIND_DISCONNECT) {
        transport->Unconnect(transport);
        return 1;
    }
    // There is one scratch buffer per link, so callers must hold the section.
    uint8_t* datagram = link->scratch;
    std::memcpy(datagram, record->payload, static_cast<size_t>(length));
    const bool trailer = link->syncEnabled == 1 &&
                         ((record->kind & GAME_KIND_SYNC) != 0 || now - link->trailerSentTick > 250);
    uint8_t wireKind = kind;
    if (trailer) {
        uint8_t* at = datagram + length;
        // Adding the time since the peer's trailer arrived lets the peer subtract our holding time
        // from its round trip.
        LinkPut32(at, link->peerClock + (now - link->trailerArrivalTick));
        LinkPut32(at + 4, now);
        // Half the smoothed round trip with its deviation: 90 and 10 give 101 / 2 = 50. The peer
        // stores it as stats.late.
        const int32_t half = (link->latency + link->deviation + 1) / 2;
        at[8] = static_cast<uint8_t>(half >> 8);
        at[9] = static_cast<uint8_t>(half);
        at[10] = static_cast<uint8_t>(transport->packetsSent.load() - link->packetsAtTrailer);
        // The length sits last in the trailer, where the receiver can find it counting back from
        // the kind byte.
        at[11] = kTrailer;
        length += kTrailer;
        wireKind = static_cast<uint8_t>(wireKind | GAME_KIND_SYNC);
    }
    datagram[length] = wireKind;
    const int32_t flags = kind == GAME_KIND_UNRELIABLE ? 1 : (kind == GAME_KIND_BROADCAST ? 3 : 0);
    const int32_t result = transport->Send(transport, datagram, length + 1, flags);
    // Leaves before any bookkeeping, so a trailer that did not go out is still due on the next
    // send.
    if (result <= 0)
        return result;
    link->lastSendTick = now;
    if (trailer) {
        link->trailerSentTick = now;
        link->packetsAtTrailer = transport->packetsSent.load();
    }
    NetGameLinkStatT& stats = link->stats;
    // Counts the payload alone, whereas linkBytesReceived counts whole datagrams with trailer and
    // kind.
    stats.linkBytesSent += record->length;
    link->periodBytes += record->length;
    link->periodPackets += 1;
    stats.lastLinkSendTick = now;
    LinkMarks(stats.sendActiveMark, stats.sendIdleMark, now, now, true);
    return result;
}

}  // namespace

NetGameLinkRefT* NetGameLinkCreate(CommTransportT* transport, int32_t owner, int32_t queueSize) {
    if (transport == nullptr)
        return nullptr;
    if (queueSize < 4096)
        queueSize = 4096;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(NetGameLinkRefT)), kLinkTag, group, groupData);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(NetGameLinkRefT));
    auto* link = new (block) NetGameLinkRefT();
    link->queue = static_cast<uint8_t*>(TavvyMemAlloc(queueSize, kLinkTag, group, groupData));
    link->scratch = static_cast<uint8_t*>(TavvyMemAlloc(transport->packetWidth + 16, kLinkTag, group, groupData));
    // Either buffer may have failed alone, so both are released along with the block.
    if (link->queue == nullptr || link->scratch == nullptr) {
        TavvyMemFree(link->queue, kLinkTag, group, groupData);
        TavvyMemFree(link->scratch, kLinkTag, group, groupData);
        link->~NetGameLinkRefT();
        TavvyMemFree(block, kLinkTag, group, groupData);
        return nullptr;
    }
    link->transport = transport;
    link->owner = owner;
    link->memGroup = group;
    link->memGroupData = groupData;
    link->queueSize = queueSize;
    link->sendEnabled = 1;
    link->syncEnabled = 1;
    NetCritInit(&link->crit, "netgamelink");
    const uint32_t now = NetTick();
    NetGameLinkStatT& stats = link->stats;
    stats.sendIdleMark = now;
    stats.recvIdleMark = now;
    stats.lastLinkSendTick = now;
    stats.lastLinkRecvTick = now;
    stats.connectTick = now;
    stats.rateTick = now;
    link->historyStart = now;
    // Starts from a mean of 200 with a count of 1, so the running mean never divides by zero and
    // the first samples blend with it.
    for (NetGameLinkHistT& entry : stats.history)
        entry = {200, 200, 200, 1};
    link->rawBytesAtStart = transport->bytesSent.load();
    link->rawPacketsAtStart = transport->packetsSent.load();
    link->overheadAtStart = transport->overheadSent.load();
    // Comes last: once the callback is set a notice may run LinkPass, which needs the buffers, the
    // section and the start values.
    transport->ownerRef = link;
    transport->Callback(transport, LinkNotify);
    return link;
}

void NetGameLinkDestroy(NetGameLinkRefT* link) {
    if (link == nullptr)
        return;
    CommTransportT* transport = link->transport;
    // The callback is withdrawn first, then entering the section waits for whoever still holds it.
    // With ownerRef null, LinkNotify returns at once.
    transport->Callback(transport, nullptr);
    NetCritEnter(&link->crit);
    transport->ownerRef = nullptr;
    NetCritLeave(&link->crit);
    if (link->owner != 0)
        transport->Destroy(transport);
    NetCritKill(&link->crit);
    const int32_t group = link->memGroup;
    void* groupData = link->memGroupData;
    TavvyMemFree(link->queue, kLinkTag, group, groupData);
    TavvyMemFree(link->scratch, kLinkTag, group, groupData);
    link->~NetGameLinkRefT();
    TavvyMemFree(link, kLinkTag, group, groupData);
}

void NetGameLinkCallback(NetGameLinkRefT* link, void* userData, NetGameLinkCallbackT callback) {
    NetCritEnter(&link->crit);
    // Both change under the section, so a notice never pairs the new function with the old data.
    link->callbackData = userData;
    link->callback = callback;
    NetCritLeave(&link->crit);
}

// Returns the bytes of records consumed, so the caller can go on from that offset. An error is
// returned only if the first record fails; a later failure just ends the run.
int32_t NetGameLinkSend(NetGameLinkRefT* link, GamePacketRecord* first, int32_t total) {
    NetCritEnter(&link->crit);
    const uint32_t now = NetTick();
    int32_t used = 0;
    auto* at = reinterpret_cast<uint8_t*>(first);
    while (used < total) {
        auto* record = reinterpret_cast<GamePacketRecord*>(at);
        // Records to send must be spaced with trailer room: a payload of 30 takes 8 + 30 + 12 =
        // 50, rounded to 52. Received records are packed tighter, at 40 for the same payload.
        const int32_t step = LinkRound4(kRecordHead + record->length + kTrailer);
        const int32_t result = LinkSendOne(link, record, now);
        if (result < 0 && used == 0) {
            used = result;
            break;
        }
        if (result <= 0)
            break;
        record->size = step;
        used += step;
        at += step;
        // A total of 1 means one record, whatever its size.
        if (total == 1)
            break;
    }
    LinkLeave(link);
    return used;
}

int32_t NetGameLinkRecv(NetGameLinkRefT* link, void* buffer, int32_t length, int32_t family) {
    NetCritEnter(&link->crit);
    if (link->queueUsed == 0)
        LinkReceiveAll(link);
    int32_t handed = 0;
    if (link->queueUsed > 0) {
        const auto* first = reinterpret_cast<const GamePacketRecord*>(link->queue);
        // A length of 1 asks for the size of the first record without taking it; 0 means it
        // belongs to the other family.
        if (length == 1) {
            handed = LinkIsDistribution(first->kind) == (family != 0) ? first->size : 0;
            LinkLeave(link);
            return handed;
        }
        while (handed < link->queueUsed) {
            const auto* record = reinterpret_cast<const GamePacketRecord*>(link->queue + handed);
            // Only whole records from the front are handed over, and the first of the other family
            // stops the run, so arrival order holds. With sizes 40 and 24 and a length of 50, the
            // call returns 40.
            if (LinkIsDistribution(record->kind) != (family != 0) || handed + record->size > length)
                break;
            handed += record->size;
        }
        if (handed > 0) {
            // Without a buffer the records are still removed, which discards them.
            if (buffer != nullptr)
                std::memcpy(buffer, link->queue, static_cast<size_t>(handed));
            // Moves the rest down, since the first record is expected at the queue's start. The
            // ranges may overlap, hence memmove.
            std::memmove(link->queue, link->queue + handed, static_cast<size_t>(link->queueUsed - handed));
            link->queueUsed -= handed;
        }
    }
    LinkLeave(link);
    return handed;
}

// Takes no datagrams itself. The pointer leads into the link's own queue, and a later
// NetGameLinkRecv moves the bytes under it.
int32_t NetGameLinkPeek(NetGameLinkRefT* link, GamePacketRecord** first) {
    NetCritEnter(&link->crit);
    const int32_t used = link->queueUsed;
    if (first != nullptr)
        *first = used > 0 ? reinterpret_cast<GamePacketRecord*>(link->queue) : nullptr;
    LinkLeave(link);
    return used;
}

NetGameLinkStatT* NetGameLinkStatus(NetGameLinkRefT* link) {
    // The receive thread updates the same record under the link's section.
    NetCritEnter(&link->crit);
    NetGameLinkStatT& stats = link->stats;
    uint32_t before;
    // Sets the tick again if an update was counted in the meantime.
    do {
        before = stats.updateCount.load();
        stats.tick = NetTick();
    } while (before != stats.updateCount.load());
    CommTransportT* transport = link->transport;
    const int32_t status = transport->Status(transport);
    stats.connecting = status == COMM_STATUS_CONNECTING ? 1 : 0;
    stats.open = (status == COMM_STATUS_CONNECTING || status == COMM_STATUS_OPEN) ? 1 : 0;
    stats.packetsSent = transport->packetsSent.load();
    stats.packetsReceived = transport->packetsReceived.load();
    stats.packetsLost = transport->packetsLost.load();
    LinkLeave(link);
    // This is the live record and not a copy, so its values go on changing after the section is
    // left.
    return &stats;
}

void NetGameLinkStatusOpen(NetGameLinkRefT* link, uint8_t* open, uint32_t* tick, uint32_t* lastRecvTick) {
    // Held around the inner call so that its leave does not let go, and the three values are read
    // from one state.
    NetCritEnter(&link->crit);
    const NetGameLinkStatT* stats = NetGameLinkStatus(link);
    *open = stats->open;
    *tick = stats->tick;
    *lastRecvTick = stats->lastLinkRecvTick;
    LinkLeave(link);
}

int32_t NetGameLinkControl(NetGameLinkRefT* link, int32_t selector, int32_t value, void*) {
    CommTransportT* transport = link->transport;
    // The whole datagram width; the largest payload is 13 bytes less.
    if (selector == TavvyFourCC("mwid"))
        return transport->packetWidth;
    if (selector == TavvyFourCC("send")) {
        link->sendEnabled = value;
        return 1;
    }
    if (selector == TavvyFourCC("slen"))
        return transport->Send(transport, nullptr, 0, 0);
    if (selector == TavvyFourCC("sque"))
        return transport->Send(transport, nullptr, 0, 0) <= 1 ? 1 : 0;
    if (selector == TavvyFourCC("sync")) {
        // Trailers and keep-alives need exactly 1 here, while sendEnabled accepts any nonzero
        // value.
        link->syncEnabled = value;
        return 0;
    }
    return -1;
}
