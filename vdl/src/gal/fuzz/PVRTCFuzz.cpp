// Decodes arbitrary bytes as PVRTC1 data: the first two bytes give the size
// (1 to 64 pixels a side) and the bits per pixel, the rest are the blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gal/PVRTC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t width = 1 + (data[0] & 63u);
    const uint32_t height = 1 + (data[1] & 63u);
    const bool twoBpp = (data[0] & 64u) != 0;
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    const bool decoded = vdl::gal::PVRTC::Decode(data + 2, size - 2, width, height, twoBpp, rgba.data());
    if (decoded != (size - 2 >= vdl::gal::PVRTC::LevelBytes(width, height, twoBpp))) __builtin_trap();
    return 0;
}
