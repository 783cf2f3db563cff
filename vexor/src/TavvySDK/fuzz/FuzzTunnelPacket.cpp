// Feeds arbitrary datagrams to the packet tunnel's socket as if they came
// from its peer (or from a stranger), in encrypted and clear mode: matching,
// re-keying, decryption, header walks and the pushes to the local socket.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzFraming.h"
#include "TavvySDK/proto/prototunnel.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

// Gives each framed datagram first to ProtoTunnelValidatePacket and then to the tunnel's own
// socket, and reads away whatever the tunnel passes on to a local loopback socket. The tunnel and
// the sockets are made once and reused, while the tunnel entries are allocated and freed again
// within one input.
struct FuzzTunnelSetup {
    ProtoTunnelRefT* tunnel = nullptr;
    SocketT* tunnelSocket = nullptr;
    SocketT* local = nullptr;
    int32_t localPort = 0;
};

FuzzTunnelSetup* FuzzSetup() {
    static FuzzTunnelSetup* setup = [] {
        auto* made = new FuzzTunnelSetup();
        if (SocketCreate(0) != 0)
            abort();
        made->local = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
        TavvySockaddrT address;
        SockaddrInit(&address, TAVVY_AF_INET);
        SockaddrInSetAddr(&address, 0x7F000001u);
        if (SocketBind(made->local, &address, sizeof(address)) != 0)
            abort();
        // No port was set before the bind, so the address is read back to learn the one the system
        // chose.
        SocketInfo(made->local, TavvyFourCC("bind"), 0, &address, sizeof(address));
        made->localPort = SockaddrInGetPort(&address);
        made->tunnel = ProtoTunnelCreate(2, 0);
        if (made->tunnel == nullptr)
            abort();
        ProtoTunnelStatus(made->tunnel, TavvyFourCC("sock"), 0, &made->tunnelSocket, sizeof(made->tunnelSocket));
        std::atexit([] { SocketDestroy(0); });
        return made;
    }();
    return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzTunnelSetup* setup = FuzzSetup();
    if (size < 1 || size > 16384)
        return 0;
    // The lowest bit of the first byte picks the mode; the datagrams are framed from offset 1 on.
    ProtoTunnelControl(setup->tunnel, TavvyFourCC("mode"), data[0] & 1, 0, nullptr);
    ProtoTunnelInfoT info;
    std::memset(&info, 0, sizeof(info));
    info.uRemoteClientId = 0x22;
    info.uRemoteAddr = 0x7F000001u;
    info.uRemotePort = 40000;
    // Both port slots lead to the local socket, slot 0 encrypted and slot 1 not, so either kind of
    // payload arrives where the loop below drains it.
    info.aRemotePortList[0] = static_cast<uint16_t>(setup->localPort);
    info.aPortFlags[0] = PROTOTUNNEL_PORTFLAG_ENCRYPTED;
    info.aRemotePortList[1] = static_cast<uint16_t>(setup->localPort);
    const int32_t id = ProtoTunnelAlloc(setup->tunnel, &info, "fuzz-key");
    ProtoTunnelAlloc(setup->tunnel, &info, "other-key");
    // Each datagram's tag picks one of four source ports.
    uint8_t buffer[2048];
    FuzzForEachDatagram(data, size, 1, [&](uint8_t tag, const uint8_t* bytes, int32_t length) {
        TavvySockaddrT from = FuzzSource(0x7F000001u, 40000 + (tag & 3));
        uint8_t scratch[PROTOTUNNEL_PACKET];
        ProtoTunnelValidatePacket(setup->tunnel, static_cast<uint32_t>(id), scratch, bytes, length, "fuzz-key");
        SocketControl(setup->tunnelSocket, TavvyFourCC("push"), length, const_cast<uint8_t*>(bytes), &from);
        // Emptied after each datagram, so that payloads do not pile up in the local socket's
        // queue.
        while (SocketRecvfrom(setup->local, buffer, sizeof(buffer), 0, nullptr, nullptr) > 0) {
        }
    });
    // Queued data is dropped unsent with the tunnel.
    while (ProtoTunnelFree(setup->tunnel, static_cast<uint32_t>(id), "other-key") > 0) {
    }
    return 0;
}
