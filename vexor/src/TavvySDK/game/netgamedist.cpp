/*
 * Moves game inputs and stream messages between players over a link reached through
 * caller-supplied callbacks. Local inputs enter a 64-entry out ring and are sent in order;
 * arriving inputs enter an in ring, and a query takes the oldest, finds the local input for it and
 * advances the frame. One rule ties the rings together: out index in.beg + localOffset is the
 * local input belonging to the head of the in ring. NetGameDistUpdate is the pump that sends,
 * receives, reassembles streams and refreshes status. With the server role, one packet carries
 * inputs for all other players.
 */
#include "TavvySDK/game/netgamedist.h"

#include <cstring>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"

namespace {

constexpr int32_t kDistTag = TavvyFourCC("ngdt");
// Size of both rings and of packetIds, which shares the in ring's indices. One slot stays free so
// that a full ring differs from an empty one, which leaves 63 usable entries.
constexpr int32_t kDistEntries = 64;
constexpr int32_t kDistPacketMax = 1200;
// A stream packet starts with 12 bytes of its own, so 1200 - 12 = 1188 bytes are left for data.
constexpr int32_t kDistChunkData = 1188;
// Five 32-bit words in front of a queued message: kind, stamp, bytes sent so far, length and
// sender. The 12-byte header on the wire is a different one.
constexpr int32_t kDistStreamHeader = 20;
constexpr uint8_t kKindStream = 1;
constexpr uint8_t kKindSingle = 3;
constexpr uint8_t kKindMulti1 = 4;
constexpr uint8_t kKindReports = 5;
constexpr uint8_t kKindFlow = 9;
constexpr uint8_t kKindMulti2 = 10;
constexpr uint32_t kDistHeldAbove = 0x7E202020;  // stream kinds above it are also held locally

// Wraps into 0..63 even for a negative value, which a plain % would leave negative: -1 gives 63
// and 64 gives 0. Callers rely on this for beg + localOffset - 1 and for distances such as end -
// beg across the wrap.
int32_t DistMod(int32_t value) {
    return ((value % kDistEntries) + kDistEntries) % kDistEntries;
}

// Big-endian whatever the host's byte order; DistWrite32 is the inverse.
uint32_t DistRead32(const uint8_t* at) {
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

void DistWrite32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// Places one message inside the queue's data buffer. In the in ring, length includes a trailing
// kind byte. In the out ring, width is the size in bytes of a multi-input packet's size fields and
// selects its kind.
struct DistEntryT {
    int32_t offset;
    int16_t length;
    int16_t width;
};

// beg is the oldest entry, end the next slot to fill, and beg == end means empty. In the out queue
// beg is the next entry to send, so entries before it may still be needed as local inputs.
struct DistQueueT {
    uint8_t* data;
    int32_t size;
    DistEntryT entries[kDistEntries];
    int32_t beg;
    int32_t end;
};

// Progress of one message from one sender. expected is -1 between messages, which no incoming
// total can equal, so the next chunk starts afresh even if kind and length repeat.
struct DistReassemblyT {
    uint8_t* buffer;
    int32_t expected;
    int32_t received;
    int32_t kind;
};

}  // namespace

struct NetGameDistStreamT {
    NetGameDistStreamT* next;
    NetGameDistRefT* dist;
    int32_t id;
    int32_t playerCount;
    NetGameDistStreamRecvT recv;
    // Highest sendEnd seen, including sent messages that still occupy the buffer; largestPending
    // counts from sendRead on.
    int32_t highWater;
    int32_t largestPending;
    int32_t largestMessage;
    DistReassemblyT* reassembly;  // playerCount + 1 entries
    uint8_t* sendBuffer;
    int32_t sendSize;
    int32_t sendEnd;
    int32_t sendRead;
    uint8_t* heldBuffer;  // null without a held size
    int32_t heldSize;
    int32_t heldFill;
    int32_t memGroup;
    void* memGroupData;
};

struct NetGameDistRefT {
    int32_t memGroup;
    void* memGroupData;
    DistQueueT out;
    DistQueueT in;
    // Added to in.beg it gives the out index of the local input for the current head: with in.beg
    // 5 and localOffset 2 that is entry 7.
    int32_t localOffset;
    uint32_t syncStamp;
    int32_t frameCount;
    NetGameDistStreamT* streams;
    NetGameLinkStatT* lastStatus;
    int32_t inputRate;
    int32_t window;
    int32_t minWindow;
    int32_t maxWindow;
    uint32_t nextWindowTick;
    uint32_t nextSendTick;
    NetGameLinkRefT* link;
    NetGameDistStatProcT statProc;
    NetGameDistSendProcT sendProc;
    NetGameDistRecvProcT recvProc;
    NetGameDistDropProcT dropProc;
    NetGameDistCtrlProcT linkProc;
    int32_t selfSlot;
    int32_t playerCount;
    // Set by the first valid multi-input packet. From then on the packet's first byte decides
    // which local input the query uses.
    int32_t multiReceived;
    int32_t serverRole;
    // Shared by both directions: DistSendRecord fills it and NetGameDistUpdate receives into it,
    // so a received record lasts only until the next send or receive.
    GamePacketRecord packet;
    uint8_t assembly[kDistPacketMax];
    // Arrival number of each in entry. Numbers start at 1, which keeps them apart from the 0
    // written by the server path of NetGameDistInputLocalMulti.
    uint32_t packetIds[kDistEntries];
    uint8_t reports[NETGAMEDIST_MAXPLAYERS][16];
    int32_t errorCode;
    char errorText[2048];
    uint32_t receivedCount;
    int32_t lastSentDelta;
    // Largest data size of one stream chunk. It must stay at 1 or more, or DistStreamPoll would
    // send empty chunks without ever finishing a message.
    int32_t chunkLimit;
    int32_t flowPending;
    int32_t localSend;
    int32_t localRecv;
    int32_t remoteSend;
    int32_t remoteRecv;
    uint32_t localCrc;
    int32_t localCrcValid;
    uint32_t remoteCrc;
    int32_t remoteCrcReceived;
    int32_t spam;
    int32_t keepCrc;
};

namespace {

bool DistQueueEmpty(const DistQueueT& queue) {
    return queue.beg == queue.end;
}

// Where `length` bytes fit behind the newest entry, never reaching into the
// entry `oldest`; -1 when they do not.
int32_t DistPlace(NetGameDistRefT* dist, const DistQueueT& queue, int32_t oldest, int32_t length) {
    // An entry is stored in one piece, either behind the newest one or at offset 0. Positions are
    // rounded up to 4 bytes: a newest entry at 100 with length 10 gives 112. If the newest lies at
    // or after the oldest, the tail and the space before the oldest are free; otherwise just the
    // gap between them is.
    if (length > queue.size)
        return -1;
    if (oldest == queue.end)
        return 0;  // nothing kept

    const DistEntryT& newest = queue.entries[DistMod(queue.end - 1)];
    const int32_t guard = queue.entries[oldest].offset;
    const int32_t position = (newest.offset + newest.length + 3) & ~3;
    if (newest.offset >= guard) {
        if (position + length <= queue.size)
            return position;
        if (length <= guard)
            return 0;
    } else if (position + length <= guard) {
        return position;
    }
    // Written even when DistCanSend merely asks, so a refused question also replaces the last
    // error text.
    tv_snzprintf(dist->errorText, sizeof(dist->errorText),
                 "overflow in _SetDataPtrTry. indexA was %d, indexB was %d, posA was %d, posB was %d, ", oldest,
                 DistMod(queue.end - 1), guard, position);
    return -1;
}

// The oldest out-queue entry still needed.
int32_t DistOutOldest(const NetGameDistRefT* dist) {
    // With the server role, entries are given up once they are sent, so the space before out.beg
    // can be reused.
    if (dist->serverRole)
        return dist->out.beg;
    // The oldest unconsumed local input, unless unsent ones are older.
    const int32_t keep = DistMod(dist->in.beg + dist->localOffset);
    // Both spans count back from out.end, so they compare correctly across the wrap. With out.beg
    // 10, out.end 12 and keep 8 they are 2 and 4, and entries 8 and 9, sent but not yet queried,
    // stay protected.
    const int32_t sentSpan = DistMod(dist->out.end - dist->out.beg);
    const int32_t keepSpan = DistMod(dist->out.end - keep);
    return keepSpan > sentSpan ? keep : dist->out.beg;
}

// Asks for a free slot and for room for length bytes without changing the ring. Without the server
// role, the slot before the oldest unconsumed local input must stay free too, or new inputs would
// catch up with ones the query still has to read.
int32_t DistCanSend(NetGameDistRefT* dist, int32_t length) {
    if (length < 0)
        return 0;
    const int32_t next = DistMod(dist->out.end + 1);
    if (!dist->serverRole && next == DistMod(dist->in.beg + dist->localOffset - 1)) {
        tv_strnzcpy(dist->errorText, "'?cws' failure.", sizeof(dist->errorText));
        return 0;
    }
    if (next == dist->out.beg)
        return 0;
    return DistPlace(dist, dist->out, DistOutOldest(dist), length) >= 0 ? 1 : 0;
}

// Repeats the slot checks of DistCanSend with its own error texts. On failure it returns -2 and
// leaves the ring as it was; on success the data is copied, so the caller can reuse its buffer at
// once.
int32_t DistEnqueueOut(NetGameDistRefT* dist, const uint8_t* data, int32_t length, int32_t width) {
    if (length < 0) {
        tv_snzprintf(dist->errorText, sizeof(dist->errorText), "_NetGameDistSendInput with iLength %d.", length);
        return -2;
    }
    const int32_t next = DistMod(dist->out.end + 1);
    const int32_t oldestLocal = DistMod(dist->in.beg + dist->localOffset - 1);
    if (!dist->serverRole && next == oldestLocal) {
        tv_snzprintf(dist->errorText, sizeof(dist->errorText), "_NetGameDistSendInput with iNext %d and iBeg %d.", next,
                     oldestLocal);
        return -2;
    }
    if (next == dist->out.beg) {
        tv_snzprintf(dist->errorText, sizeof(dist->errorText), "_NetGameDistSendInput with iNext %d and m_out.m_beg %d.",
                     next, dist->out.beg);
        return -2;
    }
    const int32_t position = DistPlace(dist, dist->out, DistOutOldest(dist), length);
    if (position < 0)
        return -2;
    std::memcpy(dist->out.data + position, data, static_cast<size_t>(length));
    dist->out.entries[dist->out.end] = {position, static_cast<int16_t>(length), static_cast<int16_t>(width)};
    dist->out.end = next;
    return 0;
}

// The result drives the callers: above 0 the record was taken, 0 means try later, and below 0 is a
// failure, which a missing callback also gives as -1. length must fit the payload; inputs and
// stream chunks are kept to 1200 bytes.
int32_t DistSendRecord(NetGameDistRefT* dist, uint8_t kind, const uint8_t* data, int32_t length) {
    if (dist->sendProc == nullptr)
        return -1;
    dist->packet.size = 0;
    dist->packet.kind = kind;
    dist->packet.pad = 0;
    dist->packet.length = static_cast<uint16_t>(length);
    std::memcpy(dist->packet.payload, data, static_cast<size_t>(length));
    return dist->sendProc(dist->link, &dist->packet, 1);
}

// Sends queued inputs in order until the ring is drained or the callback refuses one. A refused or
// failed entry stays at out.beg, so the next call tries it again.
int32_t DistSendStep(NetGameDistRefT* dist) {
    while (dist->out.beg != dist->out.end) {
        const DistEntryT& entry = dist->out.entries[dist->out.beg];
        const uint8_t kind = !dist->serverRole ? kKindSingle : (entry.width == 2 ? kKindMulti2 : kKindMulti1);
        const int32_t result = DistSendRecord(dist, kind, dist->out.data + entry.offset, entry.length);
        if (result == 0)
            break;
        if (result < 0) {
            dist->errorCode = -5;
            tv_snzprintf(dist->errorText, sizeof(dist->errorText), "GMDIST_SENDPROC_FAILED result is %d.", result);
            return -2;
        }
        dist->out.beg = DistMod(dist->out.beg + 1);
        const uint32_t now = NetTick();
        // Adds to the old tick to keep a steady beat, then holds the result between half an
        // interval and two intervals ahead: at a rate of 50, from now + 25 to now + 100. Reading
        // the differences as signed keeps the comparison right when the tick counter wraps.
        dist->nextSendTick += static_cast<uint32_t>(dist->inputRate);
        if (static_cast<int32_t>(dist->nextSendTick - (now + dist->inputRate / 2)) < 0)
            dist->nextSendTick = now + static_cast<uint32_t>(dist->inputRate / 2);
        if (static_cast<int32_t>(dist->nextSendTick - (now + 2 * dist->inputRate)) > 0)
            dist->nextSendTick = now + static_cast<uint32_t>(2 * dist->inputRate);
    }
    return 0;
}

// Decodes a multi-input payload for a receiver at `self` among `players`:
// false when its types and sizes do not fit the payload.
bool DistMultiDecode(const uint8_t* payload, int32_t length, int32_t width, int32_t self, int32_t players,
                     int32_t* types, int32_t* offsets, int32_t* lengths) {
    // Layout: one delta byte, a type nibble per other player, size fields for all but the last of
    // them, then the data. Four players with width 1 give two type bytes, two size bytes and data
    // from offset 5. In a 20-byte payload with sizes 4 and 6 the inputs start at 5, 9 and 15, and
    // the last has 5 bytes.
    const int32_t n = players <= 1 ? 2 : players;
    const int32_t entries = n - 1;
    int32_t at = 1 + n / 2;
    const int32_t sizesAt = at;
    at += (n - 2) * width;
    if (length < 1 || at > length)
        return false;
    int32_t entry = 0;
    for (int32_t slot = 0; slot < n; ++slot) {
        if (slot == self)
            continue;
        // Even entries use the low nibble, odd ones the high nibble. The receiver has no entry of
        // its own, so entry runs one behind slot after self.
        const uint8_t nibble = payload[1 + entry / 2];
        types[slot] = (entry % 2 == 0) ? (nibble & 15) : (nibble >> 4);
        int32_t size;
        if (entry < entries - 1) {
            const uint8_t* field = payload + sizesAt + entry * width;
            size = width == 2 ? (field[0] << 8) | field[1] : field[0];
        } else {
            size = length - at;
        }
        // A slot without input reports length 0, but bytes claimed by its size field are still
        // skipped, which keeps the later offsets right.
        if ((types[slot] & 7) == NETGAMEDIST_TYPE_NONE)
            size = entry < entries - 1 ? size : 0;
        // Checked before the offset is given out, so an accepted input lies wholly inside the
        // payload. Slot self stays unwritten for the caller to fill.
        if (size < 0 || size > length - at)
            return false;
        offsets[slot] = at;
        lengths[slot] = (types[slot] & 7) == NETGAMEDIST_TYPE_NONE ? 0 : size;
        at += size;
        ++entry;
    }
    return true;
}

// A queued stream message: 20-byte header, then the data, padded to 4 bytes.
int32_t DistStreamSpan(int32_t length) {
    // A 5-byte message takes 28 bytes: 20 + 5 = 25, rounded up. Writer and readers must step by
    // the same value to find the next header.
    return (kDistStreamHeader + length + 3) & ~3;
}

void DistStreamWrite(uint8_t* at, int32_t kind, uint32_t stamp, int32_t sender, const void* data, int32_t length) {
    DistWrite32(at, static_cast<uint32_t>(kind));
    DistWrite32(at + 4, stamp);
    // Bytes sent so far. DistStreamPoll advances this word in place, which lets it resume a
    // message after a refused send.
    DistWrite32(at + 8, 0);
    DistWrite32(at + 12, static_cast<uint32_t>(length));
    DistWrite32(at + 16, static_cast<uint32_t>(sender));
    std::memcpy(at + kDistStreamHeader, data, static_cast<size_t>(length));
}

// Gives held messages to the local callback from the front while their
// stamp has been reached, then moves the rest to the front.
void DistStreamDeliverHeld(NetGameDistRefT* dist) {
    // Delivery stops at the first message whose stamp is still ahead of frameCount, so a later one
    // cannot overtake it. Callbacks get playerCount as the sender, not the one in the header, and
    // a pointer into heldBuffer that is good until the memmove below. They must not destroy the
    // stream, which is read again after they return.
    for (NetGameDistStreamT* stream = dist->streams; stream != nullptr; stream = stream->next) {
        int32_t read = 0;
        // The callback may queue new held messages behind these: the fill is
        // read anew each turn, and the space read stays taken until the end.
        while (read < stream->heldFill) {
            const uint8_t* header = stream->heldBuffer + read;
            const uint32_t stamp = DistRead32(header + 4);
            if (static_cast<int32_t>(stamp - static_cast<uint32_t>(dist->frameCount)) > 0)
                break;
            const int32_t kind = static_cast<int32_t>(DistRead32(header));
            const int32_t length = static_cast<int32_t>(DistRead32(header + 12));
            read += DistStreamSpan(length);
            if (stream->recv != nullptr)
                stream->recv(stream, stream->playerCount, kind, header + kDistStreamHeader, length);
        }
        if (read > 0) {
            std::memmove(stream->heldBuffer, stream->heldBuffer + read, static_cast<size_t>(stream->heldFill - read));
            stream->heldFill -= read;
        }
    }
}

// The third word holds the sender in its top 8 bits and the total length in the low 24. Chunks
// carry no offset, so they are joined in the order they arrive: 450 bytes sent with a limit of 200
// come as 200, 200 and 50.
void DistStreamReceive(NetGameDistRefT* dist, const uint8_t* payload, int32_t length) {
    if (length < 12)
        return;
    const int32_t id = static_cast<int32_t>(DistRead32(payload));
    const int32_t kind = static_cast<int32_t>(DistRead32(payload + 4));
    const uint32_t word = DistRead32(payload + 8);
    const int32_t sender = static_cast<int32_t>(word >> 24);
    const int32_t total = static_cast<int32_t>(word & 0xFFFFFF);
    NetGameDistStreamT* stream = dist->streams;
    while (stream != nullptr && stream->id != id)
        stream = stream->next;
    // sender may equal playerCount, hence the playerCount + 1 reassembly entries. The size check
    // protects entry.buffer, which holds largestMessage bytes.
    if (stream == nullptr || sender > stream->playerCount || total > stream->largestMessage)
        return;
    DistReassemblyT& entry = stream->reassembly[sender];
    const int32_t chunk = length - 12;
    // A different kind or total length drops a partial message and starts over.
    if (entry.kind != kind || entry.expected != total || entry.received >= entry.expected) {
        entry.kind = kind;
        entry.expected = total;
        entry.received = 0;
    }
    if (chunk > entry.expected - entry.received)
        return;
    std::memcpy(entry.buffer + entry.received, payload + 12, static_cast<size_t>(chunk));
    entry.received += chunk;
    // An empty message is complete with its first packet. The buffer is reused for this sender's
    // next message, so the callback must copy what it wants to keep.
    if (entry.received == entry.expected) {
        if (stream->recv != nullptr)
            stream->recv(stream, sender, kind, entry.buffer, entry.expected);
        entry.received = 0;
        entry.expected = -1;
    }
}

void DistStreamPoll(NetGameDistRefT* dist) {
    for (NetGameDistStreamT* stream = dist->streams; stream != nullptr; stream = stream->next) {
        while (stream->sendRead < stream->sendEnd) {
            uint8_t* header = stream->sendBuffer + stream->sendRead;
            const int32_t kind = static_cast<int32_t>(DistRead32(header));
            const int32_t sent = static_cast<int32_t>(DistRead32(header + 8));
            const int32_t total = static_cast<int32_t>(DistRead32(header + 12));
            const int32_t sender = static_cast<int32_t>(DistRead32(header + 16));
            int32_t chunk = total - sent;
            const int32_t limit = dist->chunkLimit < kDistChunkData ? dist->chunkLimit : kDistChunkData;
            if (chunk > limit)
                chunk = limit;
            uint8_t payload[12 + kDistChunkData];
            DistWrite32(payload, static_cast<uint32_t>(stream->id));
            DistWrite32(payload + 4, static_cast<uint32_t>(kind));
            // The total fits 24 bits because NetGameDistCreateStream limits largestMessage to
            // 0xFFFFFF and NetGameDistSendStream refuses longer messages.
            DistWrite32(payload + 8, (static_cast<uint32_t>(sender) << 24) | static_cast<uint32_t>(total));
            std::memcpy(payload + 12, header + kDistStreamHeader + sent, static_cast<size_t>(chunk));
            // A refused chunk ends the whole poll with the progress word unchanged, so the next
            // call sends the same chunk again. Streams further down the list wait as well.
            if (DistSendRecord(dist, kKindStream, payload, 12 + chunk) <= 0)
                return;
            DistWrite32(header + 8, static_cast<uint32_t>(sent + chunk));
            if (sent + chunk == total)
                stream->sendRead += DistStreamSpan(total);
        }
        // New messages go in at sendEnd, so the space of sent ones comes back here, once the
        // stream has drained.
        if (stream->sendRead == stream->sendEnd) {
            stream->sendRead = 0;
            stream->sendEnd = 0;
        } else if (stream->sendEnd > stream->sendSize * 3 / 4 && stream->sendRead > stream->sendSize / 3) {
            std::memmove(stream->sendBuffer, stream->sendBuffer + stream->sendRead,
                         static_cast<size_t>(stream->sendEnd - stream->sendRead));
            stream->sendEnd -= stream->sendRead;
            stream->sendRead = 0;
        }
    }
}

// Offers a received single input and the newest unconsumed single input to
// the drop function; true when it merged them.
bool DistMergeIntoPrevious(NetGameDistRefT* dist, const uint8_t* payload, int32_t length) {
    // The stored input must be a single one too, which its trailing kind byte tells. The callback
    // gets data and type nibble of the earlier input first, then those of the new one. After a
    // merge the caller stores the new payload in the earlier entry's place, so the new payload is
    // what survives.
    if (DistQueueEmpty(dist->in))
        return false;
    const DistEntryT& previous = dist->in.entries[DistMod(dist->in.end - 1)];
    const uint8_t* stored = dist->in.data + previous.offset;
    const int32_t storedLength = previous.length - 1;  // without the kind byte
    if (storedLength < 1 || stored[storedLength] != kKindSingle)
        return false;
    return dist->dropProc(dist, stored + 1, storedLength - 1, static_cast<uint8_t>(stored[0] & 15), payload + 1,
                          length - 1, static_cast<uint8_t>(payload[0] & 15)) != 0;
}

// Seven bytes: the two local flags, a validity byte and the 32-bit CRC. A result of 0 leaves
// flowPending set for the next update; any other result clears it together with localCrcValid.
void DistSendFlow(NetGameDistRefT* dist) {
    if (!dist->flowPending)
        return;
    uint8_t flow[7] = {static_cast<uint8_t>(dist->localSend), static_cast<uint8_t>(dist->localRecv),
                       static_cast<uint8_t>(dist->localCrcValid)};
    DistWrite32(flow + 3, dist->localCrc);
    if (DistSendRecord(dist, kKindFlow, flow, sizeof(flow)) != 0) {
        dist->flowPending = 0;
        dist->localCrcValid = 0;
    }
}

}  // namespace

// Returns null for a non-positive buffer size or a failed allocation, after giving back what was
// obtained. The memory group found at creation is stored so that later frees, and streams created
// on this object, use the same one.
NetGameDistRefT* NetGameDistCreate(NetGameLinkRefT* link, NetGameDistStatProcT status, NetGameDistSendProcT send,
                                   NetGameDistRecvProcT recv, int32_t inBufferSize, int32_t outBufferSize) {
    if (inBufferSize <= 0 || outBufferSize <= 0)
        return nullptr;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    auto* dist = static_cast<NetGameDistRefT*>(TavvyMemAlloc(sizeof(NetGameDistRefT), kDistTag, group, groupData));
    if (dist == nullptr)
        return nullptr;
    std::memset(dist, 0, sizeof(*dist));
    dist->memGroup = group;
    dist->memGroupData = groupData;
    dist->in.data = static_cast<uint8_t*>(TavvyMemAlloc(inBufferSize, kDistTag, group, groupData));
    dist->out.data = static_cast<uint8_t*>(TavvyMemAlloc(outBufferSize, kDistTag, group, groupData));
    if (dist->in.data == nullptr || dist->out.data == nullptr) {
        TavvyMemFree(dist->in.data, kDistTag, group, groupData);
        TavvyMemFree(dist->out.data, kDistTag, group, groupData);
        TavvyMemFree(dist, kDistTag, group, groupData);
        return nullptr;
    }
    std::memset(dist->in.data, 0, static_cast<size_t>(inBufferSize));
    std::memset(dist->out.data, 0, static_cast<size_t>(outBufferSize));
    dist->in.size = inBufferSize;
    dist->out.size = outBufferSize;
    dist->link = link;
    dist->statProc = status;
    dist->sendProc = send;
    dist->recvProc = recv;
    dist->inputRate = 50;
    dist->minWindow = 1;
    dist->maxWindow = 10;
    dist->playerCount = 2;
    // Makes the first delta byte equal the delta itself: for delta 1 it is 1 - (-1) - 1 = 1.
    dist->lastSentDelta = -1;
    dist->chunkLimit = 200;
    dist->spam = 1;
    return dist;
}

// Streams are detached, not freed: each owns its block and must still be passed to
// NetGameDistDestroyStream, by then with a null dist.
void NetGameDistDestroy(NetGameDistRefT* dist) {
    if (dist == nullptr)
        return;
    for (NetGameDistStreamT* stream = dist->streams; stream != nullptr; stream = stream->next)
        stream->dist = nullptr;
    TavvyMemFree(dist->in.data, kDistTag, dist->memGroup, dist->memGroupData);
    TavvyMemFree(dist->out.data, kDistTag, dist->memGroup, dist->memGroupData);
    TavvyMemFree(dist, kDistTag, dist->memGroup, dist->memGroupData);
}

void NetGameDistSetSendProc(NetGameDistRefT* dist, NetGameDistSendProcT send) {
    dist->sendProc = send;
}
void NetGameDistSetRecvProc(NetGameDistRefT* dist, NetGameDistRecvProcT recv) {
    dist->recvProc = recv;
}
void NetGameDistSetStatProc(NetGameDistRefT* dist, NetGameDistStatProcT status) {
    dist->statProc = status;
}
void NetGameDistSetDropProc(NetGameDistRefT* dist, NetGameDistDropProcT drop) {
    dist->dropProc = drop;
}

void NetGameDistSetLinkProc(NetGameDistRefT* dist, NetGameDistCtrlProcT control) {
    dist->linkProc = control;
    // The callback is called right here, so the link must be ready for it. Its answer plus 976
    // becomes the limit: 100 gives 1076, while -976 or less falls back to 200. DistStreamPoll
    // still caps the result at 1188.
    dist->chunkLimit = control != nullptr ? control(dist->link, TavvyFourCC("mwid"), 0, nullptr) + 976 : 200;
    if (dist->chunkLimit < 1)
        dist->chunkLimit = 200;
}

// Out-of-range values are ignored and the old setup stays. Both values shape the multi-input
// layout, so they should not change while such packets are queued, since the query decodes them
// again.
void NetGameDistMultiSetup(NetGameDistRefT* dist, int32_t selfSlot, int32_t playerCount) {
    if (playerCount < 1 || playerCount > NETGAMEDIST_MAXPLAYERS || selfSlot < 0 || selfSlot >= playerCount)
        return;
    dist->selfSlot = selfSlot;
    dist->playerCount = playerCount;
}

// Nonzero selects the multi-input layout for sending, releases out entries once sent and lets
// received inputs be merged through dropProc.
void NetGameDistSetServer(NetGameDistRefT* dist, int32_t server) {
    dist->serverRole = server;
}

void NetGameDistInputRate(NetGameDistRefT* dist, int32_t milliseconds) {
    if (milliseconds > 0)
        dist->inputRate = milliseconds;
}

// Both rings and localOffset restart together because localOffset ties their indices to each
// other. Streams, settings and error state are left alone.
void NetGameDistInputClear(NetGameDistRefT* dist) {
    dist->in.beg = dist->in.end = 0;
    dist->out.beg = dist->out.end = 0;
    dist->localOffset = 0;
    dist->syncStamp = 0;
    dist->frameCount = 0;
    dist->nextSendTick = 0;
}

// Builds the packet in assembly, then queues and sends it. Returns 1 on success, -2 for a bad
// length, a full ring or a failed send, -3 for a refused type, -18 for an oversized packet and -19
// for a delta out of range. Without the server role, element 0 of each array is the local input;
// with it, the arrays are indexed by player slot.
int32_t NetGameDistInputLocalMulti(NetGameDistRefT* dist, const int32_t* types, const void* const* data,
                                   const int32_t* lengths, int32_t delta) {
    int32_t length = 0;
    int32_t width = 1;
    if (!dist->serverRole) {
        const int32_t type = types[0] & 7;
        if (type == NETGAMEDIST_TYPE_NONE || type == 4)
            return -3;
        // The type byte takes one of the 1200 bytes, which leaves 1199 for data.
        if (lengths[0] < 0 || lengths[0] > kDistPacketMax - 1) {
            tv_snzprintf(dist->errorText, sizeof(dist->errorText), "_NetGameDistSendInput with iLength %d.", lengths[0]);
            return -2;
        }
        dist->assembly[0] = static_cast<uint8_t>(types[0] & 15);
        if (lengths[0] > 0)
            std::memcpy(dist->assembly + 1, data[0], static_cast<size_t>(lengths[0]));
        length = 1 + lengths[0];
    } else {
        const int32_t n = dist->playerCount <= 1 ? 2 : dist->playerCount;
        // One input of 256 bytes or more switches all size fields to two bytes; the packet kind
        // tells the receiver which width was used.
        for (int32_t slot = 0; slot < n; ++slot) {
            if (slot != dist->selfSlot && lengths[slot] >= 256)
                width = 2;
        }
        int32_t at = 1 + n / 2 + (n - 2) * width;
        // The type nibbles are OR-ed in below, so leftovers of the previous packet must be cleared
        // first.
        std::memset(dist->assembly, 0, static_cast<size_t>(1 + n / 2));
        int32_t entry = 0;
        for (int32_t slot = 0; slot < n; ++slot) {
            if (slot == dist->selfSlot)
                continue;
            const int32_t size = lengths[slot] < 0 ? 0 : lengths[slot];
            if (at + size > kDistPacketMax - 1) {
                tv_snzprintf(dist->errorText, sizeof(dist->errorText),
                             "Multipacket bigger than NETGAME_DATAPKT_MAXSIZE (%d). Discarding and reporting overflow.\n",
                             kDistPacketMax);
                return -18;
            }
            dist->assembly[1 + entry / 2] |= static_cast<uint8_t>((types[slot] & 15) << (entry % 2 == 0 ? 0 : 4));
            // The last input gets no size field; DistMultiDecode gives it the rest of the payload.
            if (entry < n - 2) {
                uint8_t* field = dist->assembly + 1 + n / 2 + entry * width;
                if (width == 2) {
                    field[0] = static_cast<uint8_t>(size >> 8);
                    field[1] = static_cast<uint8_t>(size);
                } else {
                    field[0] = static_cast<uint8_t>(size);
                }
            }
            if (size > 0)
                std::memcpy(dist->assembly + at, data[slot], static_cast<size_t>(size));
            at += size;
            ++entry;
        }
        if ((types[dist->selfSlot] & 7) != NETGAMEDIST_TYPE_NONE) {
            // The byte is the step from the previous delta, because lastSentDelta is kept one
            // lower than the delta it came from: after delta 5 it is 4, and delta 7 gives 7 - 4 -
            // 1 = 2. The receiver moves on by that many of its own inputs, so the step must stay
            // below the ring size of 64.
            const int32_t byte = delta - dist->lastSentDelta - 1;
            if (byte >= 64 || byte < 0) {
                tv_snzprintf(dist->errorText, sizeof(dist->errorText),
                             "GMDIST_OVERFLOW_WINDOW (pRef->m_packetid[pRef->m_inp.m_beg]-1) is %d, pRef->iLastSentDelta is %d.\n",
                             delta, dist->lastSentDelta);
                return -19;
            }
            dist->assembly[0] = static_cast<uint8_t>(byte);
            dist->lastSentDelta = delta - 1;
        } else {
            dist->assembly[0] = 0;
            // This packet uses up an out entry without a received input to match, and localOffset
            // takes up the difference.
            dist->localOffset++;
        }
        // NetGameDistInputPeek returns this id, so the head now reads as 0. If the in ring is
        // empty, the next arrival puts a fresh id in the slot.
        dist->packetIds[dist->in.beg] = 0;
        length = at;
    }
    if (!DistCanSend(dist, length))
        return -2;
    if (DistEnqueueOut(dist, dist->assembly, length, width) != 0)
        return -2;
    // A failed send leaves the input queued, and the next send step tries it again.
    return DistSendStep(dist) < 0 ? -2 : 1;
}

// Shortcut for one input of type 2 without the server role, whose path reads one array element per
// slot. Null data queues nothing and just pushes out what is waiting.
int32_t NetGameDistInputLocal(NetGameDistRefT* dist, const void* data, int32_t length) {
    if (data == nullptr)
        return DistSendStep(dist) < 0 ? -2 : 1;
    const int32_t type = 2;
    return NetGameDistInputLocalMulti(dist, &type, &data, &length, 0);
}

// Takes at most 256 records per call, so steady traffic cannot hold the caller here. Returns
// frameCount, or -1 when an input cannot be stored; that early return skips held messages, status
// and the flow packet.
int32_t NetGameDistUpdate(NetGameDistRefT* dist) {
    DistSendStep(dist);
    DistStreamPoll(dist);
    GamePacketRecord& record = dist->packet;
    for (int32_t guard = 0; guard < 256 && dist->recvProc != nullptr; ++guard) {
        // A full queue stops receiving unless the next input may merge.
        const bool mergeable = dist->serverRole && !dist->multiReceived && dist->dropProc != nullptr;
        if (DistMod(dist->in.end + 1) == dist->in.beg && !mergeable)
            break;
        // The first call passes no buffer, and its result serves as the byte size for the second
        // call, which fills the record.
        const int32_t size = dist->recvProc(dist->link, nullptr, 1, 1);
        if (size <= 0 || size > static_cast<int32_t>(sizeof(GamePacketRecord)))
            break;
        if (dist->recvProc(dist->link, &record, size, 1) <= 0)
            break;
        const int32_t length = record.length;
        const uint8_t kind = record.kind;
        if (kind == kKindSingle || kind == kKindMulti1 || kind == kKindMulti2) {
            if (length < 1 || length > kDistPacketMax)
                continue;
            if (kind != kKindSingle) {
                int32_t types[NETGAMEDIST_MAXPLAYERS];
                int32_t offsets[NETGAMEDIST_MAXPLAYERS];
                int32_t lengths[NETGAMEDIST_MAXPLAYERS];
                // Decoded just to validate, with the results thrown away. The query relies on this
                // and ignores the result of its own decode.
                if (!DistMultiDecode(record.payload, length, kind == kKindMulti2 ? 2 : 1, dist->selfSlot,
                                     dist->playerCount, types, offsets, lengths))
                    continue;  // sizes that do not fit the payload
                dist->multiReceived = 1;
            }
            dist->receivedCount++;
            const int32_t keptEnd = dist->in.end;
            if (mergeable && kind == kKindSingle && DistMergeIntoPrevious(dist, record.payload, length))
                dist->in.end = DistMod(dist->in.end - 1);  // the new input takes the previous entry
            // True only when the ring was full and nothing was merged, since a merge has just
            // given back a slot.
            if (DistMod(dist->in.end + 1) == dist->in.beg) {
                dist->errorCode = -6;
                tv_strnzcpy(dist->errorText, "NetGameDistUpdate, buffer overflow (queue full).",
                            sizeof(dist->errorText));
                return -1;
            }
            // The extra byte holds the kind, from which the query tells the layouts apart.
            const int32_t position = DistPlace(dist, dist->in, dist->in.beg, length + 1);
            if (position < 0) {
                // Undoes the step back of a merge, so the earlier entry stays queued.
                dist->in.end = keptEnd;
                dist->errorCode = -7;
                return -1;
            }
            std::memcpy(dist->in.data + position, record.payload, static_cast<size_t>(length));
            dist->in.data[position + length] = kind;
            dist->in.entries[dist->in.end] = {position, static_cast<int16_t>(length + 1), 1};
            dist->packetIds[dist->in.end] = dist->receivedCount;
            dist->in.end = DistMod(dist->in.end + 1);
        } else if (kind == kKindStream) {
            DistStreamReceive(dist, record.payload, length);
        } else if (kind == kKindReports) {
            // Each player has 16 bytes: a 32-bit value turned from big-endian into host order,
            // then 12 bytes copied as they are. A short packet updates the leading players and
            // leaves the rest.
            for (int32_t player = 0; player < dist->playerCount && (player + 1) * 16 <= length; ++player) {
                const uint32_t value = DistRead32(record.payload + player * 16);
                std::memcpy(dist->reports[player], &value, 4);
                std::memcpy(dist->reports[player] + 4, record.payload + player * 16 + 4, 12);
            }
        } else if (kind == kKindFlow) {
            if (length >= 2) {
                dist->remoteSend = record.payload[0];
                dist->remoteRecv = record.payload[1];
            }
            // The CRC needs all seven bytes and a nonzero validity byte; a two-byte packet still
            // updates the flags above.
            if (length > 6 && record.payload[2] != 0) {
                dist->remoteCrc = DistRead32(record.payload + 3);
                dist->remoteCrcReceived = 1;
            }
        }
    }
    DistStreamDeliverHeld(dist);
    if (dist->statProc != nullptr)
        dist->lastStatus = dist->statProc(dist->link);
    DistSendFlow(dist);
    return dist->frameCount;
}

// Takes the head of the in ring and returns the new frame number, or 0 when nothing is ready.
// lengths is output only, so each data buffer must be big enough for whatever its slot may
// receive. If one of the arrays is null, the input is consumed without being copied.
int32_t NetGameDistInputQueryMulti(NetGameDistRefT* dist, int32_t* types, void* const* data, int32_t* lengths) {
    auto localReady = [dist] { return DistMod(dist->in.beg + dist->localOffset) != dist->out.end; };
    if (DistQueueEmpty(dist->in) && localReady())
        NetGameDistUpdate(dist);
    if (DistQueueEmpty(dist->in))
        return 0;
    // Two equal partners advance when both have an input for the frame. Once multi-input packets
    // arrive, or with the server role, a missing local input does not hold the frame back.
    const bool peerPartner = !dist->multiReceived && !dist->serverRole;
    if (peerPartner && !localReady())
        return 0;
    const DistEntryT& head = dist->in.entries[dist->in.beg];
    const uint8_t* payload = dist->in.data + head.offset;
    const int32_t payloadLength = head.length - 1;
    const uint8_t kind = payload[payloadLength];
    const int32_t self = dist->selfSlot;
    const int32_t players = dist->playerCount <= 1 ? 2 : dist->playerCount;
    if (types != nullptr && data != nullptr && lengths != nullptr) {
        // Slots a packet does not carry read as "no input".
        for (int32_t slot = 0; slot < players; ++slot) {
            types[slot] = NETGAMEDIST_TYPE_NONE;
            lengths[slot] = 0;
        }
        bool crcAsked = false;
        bool multi = kind != kKindSingle;
        if (!multi) {
            // A single record names no slot, so it is credited to slot 1 when self is 0 and to
            // slot 0 otherwise.
            const int32_t other = self == 0 ? 1 : 0;
            types[other] = payload[0] & 15;
            lengths[other] = (types[other] & 7) == NETGAMEDIST_TYPE_NONE ? 0 : payloadLength - 1;
            if (lengths[other] > 0)
                std::memcpy(data[other], payload + 1, static_cast<size_t>(lengths[other]));
        } else {
            int32_t offsets[NETGAMEDIST_MAXPLAYERS];
            DistMultiDecode(payload, payloadLength, kind == kKindMulti2 ? 2 : 1, self, players, types, offsets, lengths);
            for (int32_t slot = 0; slot < players; ++slot) {
                if (slot != self && lengths[slot] > 0)
                    std::memcpy(data[slot], payload + offsets[slot], static_cast<size_t>(lengths[slot]));
            }
        }
        for (int32_t slot = 0; slot < players; ++slot) {
            if (slot == self || (!multi && slot != (self == 0 ? 1 : 0)))
                continue;
            if (types[slot] & NETGAMEDIST_TYPE_CRC) {
                crcAsked = true;
                if (!dist->keepCrc)
                    types[slot] &= ~NETGAMEDIST_TYPE_CRC;
            }
        }
        bool localFromOut = true;
        if (multi && !peerPartner) {
            const int32_t delta = payload[0];
            // in.beg moves by one at the end, so adding delta - 1 moves the local position by
            // delta in total. With in.beg 5, localOffset 2 and delta 3, the offset becomes 4,
            // entry 9 is read and 10 comes next. Delta 0 takes the offset back by one, so entry 7
            // stays next.
            dist->localOffset += delta - 1;
            if (delta == 0) {
                types[self] = NETGAMEDIST_TYPE_NONE;
                lengths[self] = 0;
                localFromOut = false;
            }
        }
        if (localFromOut) {
            // Without the server role a sent entry is still intact here, because DistOutOldest
            // protects it until the local position has passed it.
            const DistEntryT& local = dist->out.entries[DistMod(dist->in.beg + dist->localOffset)];
            const uint8_t* localData = dist->out.data + local.offset;
            types[self] = local.length > 0 ? localData[0] & 15 : NETGAMEDIST_TYPE_NONE;
            lengths[self] = local.length > 0 ? local.length - 1 : 0;
            if (lengths[self] > 0)
                std::memcpy(data[self], localData + 1, static_cast<size_t>(lengths[self]));
            if (!dist->keepCrc)
                types[self] &= ~NETGAMEDIST_TYPE_CRC;
        }
        // When a remote slot carried the flag, the local type gets it as well.
        if (crcAsked && dist->keepCrc)
            types[self] |= NETGAMEDIST_TYPE_CRC;
    } else if (kind != kKindSingle && !peerPartner) {
        // The offset must follow the delta even when nothing is copied, or later packets would be
        // paired with the wrong local inputs.
        dist->localOffset += payload[0] - 1;
    }
    // Also moves the local position, which is in.beg + localOffset, and so releases the local
    // input just used.
    dist->in.beg = DistMod(dist->in.beg + 1);
    return ++dist->frameCount;
}

// Two-player form of NetGameDistInputQueryMulti, returning -4 for any other player count. The
// lengths are written when an input was taken and left untouched otherwise.
int32_t NetGameDistInputQuery(NetGameDistRefT* dist, void* localData, int32_t* localLength, void* remoteData,
                              int32_t* remoteLength) {
    if (dist->playerCount != 2)
        return -4;
    int32_t types[2];
    int32_t lengths[2];
    void* buffers[2];
    buffers[dist->selfSlot] = localData;
    buffers[1 - dist->selfSlot] = remoteData;
    const int32_t result = NetGameDistInputQueryMulti(dist, types, buffers, lengths);
    if (result > 0) {
        *localLength = lengths[dist->selfSlot];
        *remoteLength = lengths[1 - dist->selfSlot];
    }
    return result;
}

// Reads the head as a type byte followed by data and leaves it queued. *length is the capacity on
// entry and the data size on return; a null buffer asks for the size alone. Returns the packet id,
// 0 for an empty ring, or -2 with *length unchanged when the buffer is too small.
int32_t NetGameDistInputPeek(NetGameDistRefT* dist, int32_t* type, void* buffer, int32_t* length) {
    if (DistQueueEmpty(dist->in))
        return 0;
    const DistEntryT& head = dist->in.entries[dist->in.beg];
    const uint8_t* payload = dist->in.data + head.offset;
    const int32_t size = head.length - 2;  // without the type byte and the kind byte
    if (length != nullptr) {
        if (buffer != nullptr && *length < size) {
            tv_snzprintf(dist->errorText, sizeof(dist->errorText), "NetGameDistInputPeek error. length is %d, *pLen is %d.",
                         size, *length);
            return -2;
        }
        if (buffer != nullptr && size > 0)
            std::memcpy(buffer, payload + 1, static_cast<size_t>(size));
        *length = size;
    }
    if (type != nullptr)
        *type = payload[0] & 15;
    return static_cast<int32_t>(dist->packetIds[dist->in.beg]);
}

int32_t NetGameDistInputCheck(NetGameDistRefT* dist, int32_t* delay, int32_t* ready) {
    const uint32_t now = NetTick();
    const int32_t rate = dist->inputRate;
    // Recomputed at most once per input interval. With late 120 and rate 50 the window is (120 +
    // 50) / 50 = 3, doubled to 6 after multi-input packets, then held between minWindow and
    // maxWindow.
    if (rate > 0 && static_cast<int32_t>(now - dist->nextWindowTick) >= 0) {
        const int32_t late = dist->lastStatus != nullptr ? dist->lastStatus->late : 0;
        int32_t window = (late + rate) / rate;
        if (dist->multiReceived)
            window *= 2;
        if (window < dist->minWindow)
            window = dist->minWindow;
        if (window > dist->maxWindow)
            window = dist->maxWindow;
        // Applied last, so it beats minWindow: at most 500 ms worth of inputs, which is 10 at a
        // rate of 50 and 0 at a rate above 500.
        if (window > 500 / rate)
            window = 500 / rate;
        dist->window = window;
        dist->nextWindowTick = now + static_cast<uint32_t>(rate);
    }
    // Local inputs the query has not consumed yet. More than a window of them sets the next send
    // half an interval from now, replacing the beat kept by DistSendStep.
    const int32_t waiting = DistMod(dist->out.end - (dist->in.beg + dist->localOffset));
    if (waiting > dist->window)
        dist->nextSendTick = now + static_cast<uint32_t>(rate / 2);
    int32_t wait = 10;
    if (rate == 0) {
        wait = 50;
    } else if (dist->out.beg == dist->out.end && dist->remoteRecv) {
        const int32_t left = static_cast<int32_t>(dist->nextSendTick - now);
        wait = left > 0 ? left : 0;
    }
    if (delay != nullptr)
        *delay = wait;
    if (ready != nullptr)
        *ready = DistMod(dist->in.end - dist->in.beg);
    return wait;
}

// Settings and queries share this entry point, told apart by selector. An unknown selector returns
// 0, just as several settings do.
int32_t NetGameDistControl(NetGameDistRefT* dist, int32_t selector, int32_t value) {
    if (selector == TavvyFourCC("clri")) {
        NetGameDistInputClear(dist);
        return 0;
    }
    if (selector == TavvyFourCC("crcs")) {
        dist->keepCrc = value;
        return 0;
    }
    if (selector == TavvyFourCC("spam")) {
        dist->spam = value;
        return 0;
    }
    if (selector == TavvyFourCC("lcrc")) {
        // The value waits for DistSendFlow at the end of an update; a second call before that
        // replaces it.
        dist->localCrc = static_cast<uint32_t>(value);
        dist->localCrcValid = 1;
        dist->flowPending = 1;
        return 0;
    }
    if (selector == TavvyFourCC("lsnd") || selector == TavvyFourCC("lrcv")) {
        int32_t& flag = selector == TavvyFourCC("lsnd") ? dist->localSend : dist->localRecv;
        // A flow packet is scheduled on a change, so repeating the current value costs no traffic.
        // The flag travels as a single byte.
        if (flag != value)
            dist->flowPending = 1;
        flag = value;
        return flag;
    }
    if (selector == TavvyFourCC("rsnd"))
        return dist->remoteSend;
    if (selector == TavvyFourCC("rrcv"))
        return dist->remoteRecv;
    if (selector == TavvyFourCC("rcrc")) {
        // Value 0 asks whether a CRC has arrived and leaves it in place; any other value takes it
        // and clears it.
        if (value == 0)
            return dist->remoteCrcReceived;
        const int32_t crc = static_cast<int32_t>(dist->remoteCrc);
        dist->remoteCrc = 0;
        dist->remoteCrcReceived = 0;
        return crc;
    }
    if (selector == TavvyFourCC("late"))
        return dist->lastStatus != nullptr ? dist->lastStatus->late : 0;
    if (selector == TavvyFourCC("mini") || selector == TavvyFourCC("maxi")) {
        int32_t& held = selector == TavvyFourCC("mini") ? dist->minWindow : dist->maxWindow;
        // A negative value reads the bound without changing it.
        if (value >= 0)
            held = value;
        return held;
    }
    if (selector == TavvyFourCC("rate"))
        return dist->inputRate;
    if (selector == TavvyFourCC("wind"))
        return dist->window;
    if (selector == TavvyFourCC("plat"))
        return DistMod(dist->out.end - (dist->in.beg + dist->localOffset));
    if (selector == TavvyFourCC("hwsu") || selector == TavvyFourCC("hwsn")) {
        int32_t largest = 0;
        for (NetGameDistStreamT* stream = dist->streams; stream != nullptr; stream = stream->next) {
            const int32_t value2 = selector == TavvyFourCC("hwsu") ? stream->highWater : stream->largestPending;
            if (value2 > largest)
                largest = value2;
        }
        return largest;
    }
    if (selector == TavvyFourCC("?cmp"))
        return dist->in.beg;
    if (selector == TavvyFourCC("?inp"))
        return dist->in.end;
    if (selector == TavvyFourCC("?out"))
        return dist->out.end;
    if (selector == TavvyFourCC("?snd"))
        return dist->out.beg;
    if (selector == TavvyFourCC("?cws"))
        return DistCanSend(dist, value);
    return 0;
}

// Without a callback this returns the last status kept, which is null if there never was one.
NetGameLinkStatT* NetGameDistStatus(NetGameDistRefT* dist) {
    if (dist->statProc != nullptr)
        dist->lastStatus = dist->statProc(dist->link);
    return dist->lastStatus;
}

// Points into the live table, so a later reports packet changes what the caller sees.
uint8_t* NetGameDistStatusMulti(NetGameDistRefT* dist) {
    return &dist->reports[0][0];
}

// reports must hold 16 bytes for each player, starting with a 32-bit value in host order. Going
// through memcpy avoids an unaligned read.
int32_t NetGameDistSendStats(NetGameDistRefT* dist, const uint8_t* reports) {
    uint8_t payload[NETGAMEDIST_MAXPLAYERS * 16];
    for (int32_t player = 0; player < dist->playerCount; ++player) {
        uint32_t value;
        std::memcpy(&value, reports + player * 16, 4);
        DistWrite32(payload + player * 16, value);
        std::memcpy(payload + player * 16 + 4, reports + player * 16 + 4, 12);
    }
    return DistSendRecord(dist, kKindReports, payload, dist->playerCount * 16);
}

// Kept until reset or replaced by a newer error: -5 is a failed send, -6 a full in ring and -7 no
// room in the in buffer.
int32_t NetGameDistGetError(NetGameDistRefT* dist) {
    return dist->errorCode;
}

// The text stays, so NetGameDistGetErrorText can still return an older message.
void NetGameDistResetError(NetGameDistRefT* dist) {
    dist->errorCode = 0;
}

void NetGameDistGetErrorText(NetGameDistRefT* dist, char* buffer, int32_t size) {
    tv_strnzcpy(buffer, dist->errorText, size);
}

// Returns null for sizes out of range, a failed allocation or an id already in use, since
// DistStreamReceive takes the first stream whose id matches.
NetGameDistStreamT* NetGameDistCreateStream(NetGameDistRefT* dist, int32_t playerCount, int32_t streamId,
                                            int32_t largestMessage, int32_t sendSize, int32_t heldSize,
                                            NetGameDistStreamRecvT recv) {
    if (playerCount < 1 || playerCount > NETGAMEDIST_MAXPLAYERS || largestMessage <= 0 || largestMessage > 0xFFFFFF)
        return nullptr;
    for (NetGameDistStreamT* stream = dist->streams; stream != nullptr; stream = stream->next) {
        if (stream->id == streamId)
            return nullptr;
    }
    // Leaves room for at least one message of largestMessage bytes with header and padding: 1000
    // with a sendSize of 500 gives 1024.
    const int32_t bufferSize = (largestMessage > sendSize ? largestMessage : sendSize) + kDistStreamHeader + 4;
    const int32_t heldBytes = heldSize > 0 ? heldSize : 0;
    // One block holds the stream, its reassembly entries, their buffers, the send buffer and the
    // held buffer, in that order, so a single free releases everything.
    const size_t size = sizeof(NetGameDistStreamT) + sizeof(DistReassemblyT) * static_cast<size_t>(playerCount + 1) +
                        static_cast<size_t>(largestMessage) * static_cast<size_t>(playerCount + 1) +
                        static_cast<size_t>(bufferSize) + static_cast<size_t>(heldBytes);
    auto* block = static_cast<uint8_t*>(TavvyMemAlloc(static_cast<int32_t>(size), kDistTag, dist->memGroup, dist->memGroupData));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, size);
    auto* stream = reinterpret_cast<NetGameDistStreamT*>(block);
    stream->reassembly = reinterpret_cast<DistReassemblyT*>(block + sizeof(NetGameDistStreamT));
    uint8_t* at = block + sizeof(NetGameDistStreamT) + sizeof(DistReassemblyT) * static_cast<size_t>(playerCount + 1);
    for (int32_t entry = 0; entry <= playerCount; ++entry) {
        stream->reassembly[entry].buffer = at;
        stream->reassembly[entry].expected = -1;
        at += largestMessage;
    }
    stream->sendBuffer = at;
    stream->sendSize = bufferSize;
    if (heldBytes > 0) {
        stream->heldBuffer = at + bufferSize;
        stream->heldSize = heldBytes;
    }
    stream->dist = dist;
    stream->id = streamId;
    stream->playerCount = playerCount;
    stream->largestMessage = largestMessage;
    stream->recv = recv;
    // Copied because the stream may outlive dist and still has to be freed in the right group.
    stream->memGroup = dist->memGroup;
    stream->memGroupData = dist->memGroupData;
    stream->next = dist->streams;
    dist->streams = stream;
    return stream;
}

// dist may be null for a stream whose dist is gone. Walking the links by address lets the first
// stream be unhooked like any other.
void NetGameDistDestroyStream(NetGameDistRefT* dist, NetGameDistStreamT* stream) {
    if (stream == nullptr)
        return;
    if (dist != nullptr) {
        for (NetGameDistStreamT** link = &dist->streams; *link != nullptr; link = &(*link)->next) {
            if (*link == stream) {
                *link = stream->next;
                break;
            }
        }
    }
    TavvyMemFree(stream, kDistTag, stream->memGroup, stream->memGroupData);
}

// Queues a copy for DistStreamPoll and returns the length. 0 means no room yet or a sender out of
// range, and -2 a length of largestMessage or more. Null data asks for the free room, and a
// negative length sends data as a string with its terminator.
int32_t NetGameDistSendStream(NetGameDistStreamT* stream, int32_t sender, int32_t kind, const void* data,
                              int32_t length) {
    // Sets aside the header and the padding: an empty buffer of 1024 bytes has room for 1000.
    const int32_t room = stream->sendSize - stream->sendEnd - kDistStreamHeader - 4;
    if (data == nullptr)
        return room > 0 ? room : 0;
    if (length < 0)
        length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data))) + 1;
    if (length >= stream->largestMessage)
        return -2;
    if (length > room || sender < 0 || sender > stream->playerCount)
        return 0;
    const uint32_t stamp = stream->dist != nullptr ? stream->dist->syncStamp : 0;
    // The unsigned comparison makes a negative kind count as above the limit.
    // DistStreamDeliverHeld later gives the second copy to this side's own callback.
    const bool held = static_cast<uint32_t>(kind) > kDistHeldAbove && stream->heldBuffer != nullptr;
    // Both copies or neither: a held copy that does not fit refuses the message.
    if (held && DistStreamSpan(length) > stream->heldSize - stream->heldFill)
        return 0;
    DistStreamWrite(stream->sendBuffer + stream->sendEnd, kind, stamp, sender, data, length);
    stream->sendEnd += DistStreamSpan(length);
    if (held) {
        DistStreamWrite(stream->heldBuffer + stream->heldFill, kind, stamp, sender, data, length);
        stream->heldFill += DistStreamSpan(length);
    }
    if (stream->sendEnd > stream->highWater)
        stream->highWater = stream->sendEnd;
    if (stream->sendEnd - stream->sendRead > stream->largestPending)
        stream->largestPending = stream->sendEnd - stream->sendRead;
    return length;
}
