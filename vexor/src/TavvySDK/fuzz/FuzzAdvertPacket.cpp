// Feeds arbitrary datagrams to the service advertiser's socket as if heard
// on the local network, then lists and locates what the table holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TavvySDK/proto/protoadvt.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

constexpr uint16_t kFuzzAdvertPort = 40999;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SocketT* socket = [] {
        if (SocketCreate(0) != 0)
            abort();
        // Announcements stay on loopback.
        ProtoAdvtSetTarget(0x7F000001u, kFuzzAdvertPort);
        if (ProtoAdvtConstruct(4) == nullptr)
            abort();
        SocketT* found = nullptr;
        SocketInfo(nullptr, TavvyFourCC("bndu"), kFuzzAdvertPort, &found, sizeof(found));
        std::atexit([] { SocketDestroy(0); });
        return found;
    }();
    if (socket == nullptr || size > 16384)
        return 0;
    ProtoAdvtRef* advt = ProtoAdvtConstruct(4);  // the same advertiser, one more reference
    // Each datagram: a source byte, a two-byte big-endian length, its bytes.
    size_t at = 0;
    char listing[600];
    while (at + 3 <= size) {
        TavvySockaddrT from;
        SockaddrInit(&from, TAVVY_AF_INET);
        SockaddrInSetAddr(&from, (data[at] & 1) ? 0x7F000001u : 0x0A000002u);
        SockaddrInSetPort(&from, (data[at] & 2) ? kFuzzAdvertPort : 41000);
        size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        if (length > TAVVY_SOCKET_MAXPACKET)
            length = TAVVY_SOCKET_MAXPACKET;
        SocketControl(socket, TavvyFourCC("push"), static_cast<int32_t>(length), const_cast<uint8_t*>(data + at), &from);
        at += length;
        const int32_t lines = ProtoAdvtQuery(advt, "Racer", (data[0] & 1) ? "UDP" : "", listing, sizeof(listing), 1);
        if (lines < 0 || std::strlen(listing) >= sizeof(listing))
            abort();
        uint32_t local = 0;
        ProtoAdvtLocate(advt, "", "", &local, 0);
    }
    ProtoAdvtDestroy(advt);
    return 0;
}
