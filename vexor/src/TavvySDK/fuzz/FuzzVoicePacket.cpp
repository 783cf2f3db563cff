// Feeds arbitrary datagrams to the voice relay's socket from a few loopback
// sources: type checks, sender lookup, source learning, masks and routing.
// Forwarded packets go to loopback ports nobody listens on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvySDK/voip/voiptunnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool layer = [] {
        if (SocketCreate(0) != 0)
            abort();
        std::atexit([] { SocketDestroy(0); });
        return true;
    }();
    (void)layer;
    if (size < 1 || size > 16384)
        return 0;
    VoipTunnelRefT* relay = VoipTunnelCreate(0, (data[0] & 1) ? 40 : 8, 2);
    if (relay == nullptr)
        abort();
    VoipTunnelControl(relay, TavvyFourCC("xnat"), (data[0] >> 1) & 1);
    VoipTunnelControl(relay, TavvyFourCC("dcst"), (data[0] >> 2) & 1);
    VoipTunnelGameListAdd(relay, 0);
    VoipTunnelGameListAdd(relay, 1);
    for (uint32_t id = 1; id <= 6; ++id) {
        VoipTunnelClientT client;
        std::memset(&client, 0, sizeof(client));
        client.uClientId = id;
        client.iGameIdx = static_cast<int16_t>(id % 2);
        client.iNumTalkers = 6;
        for (uint32_t other = 0; other < 6; ++other)
            client.aTalkerIds[other] = other + 1;
        VoipTunnelClientT* added = VoipTunnelClientListAdd(relay, &client);
        if (added != nullptr)
            VoipTunnelClientRefreshSendMask(relay, added);
    }
    SocketT* socket = nullptr;
    VoipTunnelStatus(relay, TavvyFourCC("sock"), 0, &socket, sizeof(socket));
    // Each datagram: a source byte, a two-byte big-endian length, its bytes.
    size_t at = 1;
    while (at + 3 <= size) {
        TavvySockaddrT from;
        SockaddrInit(&from, TAVVY_AF_INET);
        SockaddrInSetAddr(&from, 0x7F000001u);
        SockaddrInSetPort(&from, 41000 + (data[at] & 7));
        size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        if (length > TAVVY_SOCKET_MAXPACKET)
            length = TAVVY_SOCKET_MAXPACKET;
        SocketControl(socket, TavvyFourCC("push"), static_cast<int32_t>(length), const_cast<uint8_t*>(data + at), &from);
        VoipTunnelUpdate(relay);
        at += length;
    }
    if (size % 3 == 0)
        VoipTunnelClientListDel(relay, nullptr, 2);
    VoipTunnelGameListDel(relay, 1);
    VoipTunnelDestroy(relay);
    return 0;
}
