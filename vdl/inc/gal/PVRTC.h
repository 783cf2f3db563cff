// CPU decoder of PVRTC1 compressed textures (4 and 2 bits per pixel) for
// contexts without the compressed-texture extension. Blocks are 64-bit
// little-endian words (modulation word first, colour word second) stored in
// Morton order; block colours are interpolated bilinearly between block
// centres with wrap-around, then blended by each pixel's modulation weight.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdl {
namespace gal {
namespace PVRTC {

// Bytes of one level: a power-of-two grid of at least 2 x 2 blocks of 8
// bytes (4 x 4 pixels a block at 4 bpp, 8 x 4 at 2 bpp). 0 for a zero size.
uint64_t LevelBytes(uint32_t width, uint32_t height, bool twoBpp);

// Decodes one level into width x height RGBA8 pixels (row 0 first). False,
// writing nothing, when `size` is below LevelBytes or a side is 0.
bool Decode(const void* data, size_t size, uint32_t width, uint32_t height, bool twoBpp, uint8_t* rgba);

}  // namespace PVRTC
}  // namespace gal
}  // namespace vdl
