// Feeds arbitrary peer datagrams to an open reliable UDP transport through a
// virtual port, with a game link on top: every datagram is routed, decoded
// and queued synchronously, and both link readers take what was queued.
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

int32_t FuzzSwallow(SocketT*, int32_t, const uint8_t*, int32_t length, const TavvySockaddrT*, void*) {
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
    // Each datagram: a two-byte big-endian length, then its bytes.
    size_t at = 0;
    char buffer[2048];
    while (at + 2 <= size) {
        size_t length = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        if (length > TAVVY_SOCKET_MAXPACKET)
            length = TAVVY_SOCKET_MAXPACKET;
        FuzzPush(udp, data + at, static_cast<int32_t>(length));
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
