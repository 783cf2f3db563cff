// The store front's UTF-16 texts file: any bytes, any language, no crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "QXMTX_KVBTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)qxmtx::KVBReadTexts(bytes, "de");
    return 0;
}
