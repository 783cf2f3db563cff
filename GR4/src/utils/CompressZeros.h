// Bit packing for byte rows that are mostly zero, with random access to one
// byte without unpacking. The stream runs from bit 7 of the first byte down:
// a zero byte is one 0 bit, any other byte v a 1 bit then the 8 bits of v,
// most significant first. It always ends in a byte at least partly unused
// (unused bits 0), so a row of B bits packs into (B + 8) / 8 bytes. There is
// no header and no stored length: the caller keeps the unpacked count.
#pragma once

#include <cstdint>

namespace vdl {
namespace GR4 {

class CompressZeros {
public:
    // The packed size of `count` bytes; 1 for an empty row.
    static uint32_t Measure(const uint8_t* in, uint32_t count);
    // Writes exactly Measure(in, count) bytes to `out` and returns the pointer
    // just past them.
    static uint8_t* Compress(uint8_t* out, const uint8_t* in, uint32_t count);
    // The byte at `index` of the packed row; `index` must be below the count
    // that was packed (not checked). The walk is linear in the index.
    static uint8_t GetByte(const uint8_t* packed, uint32_t index);
};

}  // namespace GR4
}  // namespace vdl
