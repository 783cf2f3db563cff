// Feeds arbitrary datagrams to the voice relay's socket from a few loopback
// sources: type checks, sender lookup, source learning, masks and routing.
// Forwarded packets go to loopback ports nobody listens on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzFraming.h"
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
    // Each datagram's tag picks one of eight source ports.
    FuzzForEachDatagram(data, size, 1, [&](uint8_t tag, const uint8_t* bytes, int32_t length) {
        TavvySockaddrT from = FuzzSource(0x7F000001u, 41000 + (tag & 7));
        SocketControl(socket, TavvyFourCC("push"), length, const_cast<uint8_t*>(bytes), &from);
        VoipTunnelUpdate(relay);
    });
    if (size % 3 == 0)
        VoipTunnelClientListDel(relay, nullptr, 2);
    VoipTunnelGameListDel(relay, 1);
    VoipTunnelDestroy(relay);
    return 0;
}
