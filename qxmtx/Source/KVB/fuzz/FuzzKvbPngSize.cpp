// A bundle picture's size as the store front's views read it from the PNG's
// first chunk: any bytes give a size only for the PNG signature, an IHDR
// chunk at byte 12 and both sides from 1 to 2^31 - 1, and that size is the
// header's two big-endian words as read here byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QXMTX_KVBViews.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    uint32_t width = 0, height = 0;
    const bool sized = qxmtx::KVBPngSize(bytes, width, height);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool expected = size >= 24 && data[12] == 'I' && data[13] == 'H' && data[14] == 'D' && data[15] == 'R';
    for (size_t i = 0; expected && i < 8; ++i) expected = data[i] == kSignature[i];
    uint32_t w = 0, h = 0;
    if (expected) {
        for (int i = 0; i < 4; ++i) {
            w = (w << 8) | data[16 + i];
            h = (h << 8) | data[20 + i];
        }
        expected = w >= 1 && h >= 1 && w <= 0x7FFFFFFFu && h <= 0x7FFFFFFFu;
    }
    if (sized != expected || (sized && (width != w || height != h))) std::abort();
    return 0;
}
