// Walks arbitrary bytes with the wire printer into a small text buffer; the
// walk must stay inside the bytes and the text inside its buffer.
#include "VexorSDK/allocator.h"
#include "VexorSDK/shared/framework/protocol/heatutil.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    std::vector<uint8_t> payload(data, data + size);
    Vexor::RawBuffer buffer(payload.data(), static_cast<uint32_t>(payload.size()));
    buffer.put(static_cast<uint32_t>(payload.size()));
    char text[4096 + 1];
    text[4096] = 0x5A;
    Vexor::HeatUtil::log(text, 4096, &buffer, 0);
    if (text[4096] != 0x5A || strnlen(text, 4096) == 4096)
        abort();
    return 0;
}
