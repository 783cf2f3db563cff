#include "utils/CompressZeros.h"

namespace vdl {
namespace GR4 {

uint32_t CompressZeros::Measure(const uint8_t* in, uint32_t count) {
    uint64_t bits = 0;
    for (uint32_t i = 0; i < count; ++i) bits += in[i] != 0 ? 9 : 1;
    return uint32_t((bits + 8) / 8);
}

uint8_t* CompressZeros::Compress(uint8_t* out, const uint8_t* in, uint32_t count) {
    uint8_t* current = out;
    *current = 0;
    uint32_t shift = 7;  // bit of *current that takes the next stream bit
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value = in[i];
        if (value != 0) *current = uint8_t(*current | (1u << shift));
        if (shift == 0) {
            *++current = 0;
            shift = 7;
        } else {
            --shift;
        }
        if (value != 0) {
            // Bits shift..0 of this byte, then 7..shift+1 of the next.
            *current = uint8_t(*current | (value >> (7 - shift)));
            *++current = uint8_t(value << (shift + 1));
        }
    }
    return current + 1;
}

uint8_t CompressZeros::GetByte(const uint8_t* packed, uint32_t index) {
    // Skips `index` entries: a run of zero flags within one byte at a time,
    // a set flag with its 8 value bits. Only bytes that hold a flag of an
    // entry before `index` are read, so the walk stays inside the stream.
    uint64_t position = 0;  // stream bit: 0 is bit 7 of byte 0
    uint32_t remaining = index;
    while (remaining > 0) {
        const uint32_t offset = uint32_t(position & 7);
        const uint32_t ahead = (uint32_t(packed[position >> 3]) << offset) & 0xFFu;  // this byte's bits from here
        if ((ahead & 0x80u) != 0) {
            position += 9;
            --remaining;
            continue;
        }
        const uint32_t left = 8 - offset;
        const uint32_t zeros = ahead == 0 ? left : uint32_t(__builtin_clz(ahead)) - 24;
        const uint32_t skipped = zeros < remaining ? zeros : remaining;
        position += skipped;
        remaining -= skipped;
    }
    const uint64_t byte = position >> 3;
    const uint32_t shift = 7 - uint32_t(position & 7);
    if (((packed[byte] >> shift) & 1u) == 0) return 0;
    return uint8_t(((uint32_t(packed[byte]) << 8 | packed[byte + 1]) >> shift) & 0xFFu);
}

}  // namespace GR4
}  // namespace vdl
