// Base64 decoding of outside text: never crashes, and whatever it yields
// encodes and decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QXMTX_Util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string bytes = qxmtx::Base64Decode(text);
    if (bytes.size() > size) {
        std::abort();
    }
    if (qxmtx::Base64Decode(qxmtx::Base64Encode(bytes)) != bytes) {
        std::abort();
    }
    return 0;
}
