// Adds authorities from arbitrary PEM or DER text, then clears them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TavvySDK/proto/protossl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32768)
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    ProtoSSLSetCACert(copy.data(), static_cast<int32_t>(copy.size()));
    ProtoSSLClrCACerts();
    return 0;
}
