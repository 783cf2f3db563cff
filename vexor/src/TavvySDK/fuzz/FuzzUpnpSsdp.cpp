// Feeds arbitrary datagrams to the UPnP client as answers to its gateway
// search: every read stays within the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TavvySDK/proto/protoupnp.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "proto/protoupnppriv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ProtoUpnpRefT* ref = [] {
        SocketCreate(0);
        ProtoUpnpRefT* made = ProtoUpnpCreate();
        std::atexit([] {
            ProtoUpnpDestroy(ProtoUpnpGetRef());
            SocketDestroy(0);
        });
        return made;
    }();
    if (ref == nullptr || size > 4096)
        return 0;
    _ProtoUpnpFeedAnswer(ref, 1, 200, reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    return 0;
}
