// Feeds arbitrary peer datagrams to an open reliable UDP transport through a
// virtual port, with a game link on top: every datagram is routed, decoded
// and queued synchronously, and both link readers take what was queued.
// Commands between the datagrams make the transport send packets of its own
// and set acknowledgement words around the newest sequence it sent, so the
// peer's acknowledgements and resend requests meet a real send window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TavvySDK/comm/commudp.h"
#include "TavvySDK/game/netgamelink.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

constexpr int32_t kFuzzLocalPort = 40001;
constexpr int32_t kFuzzPeerPort = 40002;

// The newest reliable sequence the transport put on the wire.
uint32_t g_fuzzNewestSent = 0xFFFFFF;

int32_t FuzzSwallow(SocketT*, int32_t, const uint8_t* data, int32_t length, const TavvySockaddrT*, void*) {
    if (data != nullptr && length > 8) {
        const uint32_t sequence = (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
        if (sequence >= 256 && CommUDPSeqDiff(sequence, g_fuzzNewestSent) > 0)
            g_fuzzNewestSent = sequence;
    }
    return length > 0 ? length : 1;
}

// The clock stands still, so the idle thread never runs the transport's
// callback: every datagram is handled on this thread, and when a peer's
// disconnect record makes the link close the transport's socket, the next
// push sees the transport without one instead of a socket being freed.
uint32_t FuzzTick(void*) { return 0x10000u; }

void FuzzPush(CommUDPRef* udp, const uint8_t* data, int32_t length) {
    SocketT* socket = reinterpret_cast<CommTransportT*>(udp)->socketRef;
    if (socket == nullptr)
        return;
    TavvySockaddrT from;
    SockaddrInit(&from, TAVVY_AF_INET);
    SockaddrInSetAddr(&from, 0x7F000001u);
    SockaddrInSetPort(&from, kFuzzPeerPort);
    SocketControl(socket, TavvyFourCC("push"), length, const_cast<uint8_t*>(data), &from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool layer = [] {
        NetTickSetSource(FuzzTick, nullptr);
        if (SocketCreate(0) != 0)
            return false;
        SocketControl(nullptr, TavvyFourCC("vadd"), kFuzzLocalPort, nullptr, nullptr);
        SocketControl(nullptr, TavvyFourCC("sdcb"), 0, reinterpret_cast<void*>(&FuzzSwallow), nullptr);
        std::atexit([] { SocketDestroy(0); });
        return true;
    }();
    if (!layer || size > 16384)
        return 0;
    CommUDPRef* udp = CommUDPConstruct(64, 8, 8);
    if (udp == nullptr)
        abort();
    if (CommUDPConnect(udp, "127.0.0.1:40001:40002#fuzz") != 0)
        abort();
    // A connect accept opens the transport.
    const uint32_t connId = static_cast<uint32_t>(NetHash("fuzz"));
    const uint8_t accept[8] = {0, 0, 0, 2, uint8_t(connId >> 24), uint8_t(connId >> 16), uint8_t(connId >> 8),
                               uint8_t(connId)};
    FuzzPush(udp, accept, sizeof(accept));
    NetGameLinkRefT* link = NetGameLinkCreate(reinterpret_cast<CommTransportT*>(udp), 1, 4096);
    if (link == nullptr)
        abort();
    g_fuzzNewestSent = 0xFFFFFF;
    // Each datagram: a two-byte big-endian length, then its bytes. A length
    // word 0x80nn is a command instead: the transport queues nn mod 16
    // reliable packets; 0xC0nn makes the next datagram's acknowledgement word
    // the newest sequence sent plus nn as a signed byte.
    size_t at = 0;
    char buffer[2048];
    uint8_t rewritten[TAVVY_SOCKET_MAXPACKET];
    bool rewriteAck = false;
    int32_t ackOffset = 0;
    while (at + 2 <= size) {
        size_t length = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
        at += 2;
        if ((length & 0xC000u) == 0x8000u) {
            for (size_t count = length & 15u; count > 0; --count)
                CommUDPSend(udp, "fuzz", 4, 0);
            continue;
        }
        if ((length & 0xC000u) == 0xC000u) {
            rewriteAck = true;
            ackOffset = static_cast<int8_t>(length & 0xFFu);
            continue;
        }
        if (length > size - at)
            length = size - at;
        if (length > TAVVY_SOCKET_MAXPACKET)
            length = TAVVY_SOCKET_MAXPACKET;
        const uint8_t* datagram = data + at;
        if (rewriteAck && length >= 8) {
            std::memcpy(rewritten, datagram, length);
            const uint32_t ack = CommUDPSeqAdd(g_fuzzNewestSent, ackOffset);
            for (int index = 0; index < 4; ++index)
                rewritten[4 + index] = static_cast<uint8_t>(ack >> (24 - 8 * index));
            datagram = rewritten;
            rewriteAck = false;
        }
        FuzzPush(udp, datagram, static_cast<int32_t>(length));
        at += length;
        while (NetGameLinkRecv(link, buffer, sizeof(buffer), 0) > 0 ||
               NetGameLinkRecv(link, buffer, sizeof(buffer), 1) > 0) {
        }
        NetGameLinkStatus(link);
    }
    // Whatever the link left queued (a record of neither reader's turn) is read raw.
    while (CommUDPRecv(udp, buffer, sizeof(buffer), nullptr) >= 0) {
    }
    NetGameLinkDestroy(link);  // owns the transport
    return 0;
}
