// Feeds arbitrary datagrams to the service advertiser's socket as if heard
// on the local network, then lists and locates what the table holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzFraming.h"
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
    // Each datagram's tag picks the source: this device or another, the
    // advertiser's port or another.
    char listing[600];
    FuzzForEachDatagram(data, size, 0, [&](uint8_t tag, const uint8_t* bytes, int32_t length) {
        TavvySockaddrT from = FuzzSource((tag & 1) ? 0x7F000001u : 0x0A000002u, (tag & 2) ? kFuzzAdvertPort : 41000);
        SocketControl(socket, TavvyFourCC("push"), length, const_cast<uint8_t*>(bytes), &from);
        const int32_t lines = ProtoAdvtQuery(advt, "Racer", (tag & 4) ? "UDP" : "", listing, sizeof(listing), 1);
        if (lines < 0 || std::strlen(listing) >= sizeof(listing))
            abort();
        uint32_t local = 0;
        ProtoAdvtLocate(advt, "", "", &local, 0);
    });
    ProtoAdvtDestroy(advt);
    return 0;
}
