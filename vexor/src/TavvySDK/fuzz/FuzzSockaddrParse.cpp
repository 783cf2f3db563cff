// Reads arbitrary text as address texts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TavvySDK/tavvysock/tavvynet.h"

// Passes one NUL-terminated copy of the input to four address readers in turn and ignores their
// results, so an input passes when none of them reads beyond the copy.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    uint32_t address = 0;
    int32_t port = 0;
    int32_t port2 = 0;
    SockaddrInParse2(&address, &port, &port2, text.data());
    TavvySockaddrT record;
    SockaddrInParse(&record, text.data());
    SockaddrInSetAddrText(&record, text.data());
    SocketInTextGetAddr(text.data());
    return 0;
}
