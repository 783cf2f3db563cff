// The inner loops behind the CRC-32 text forms, open to the tests so that both
// loops are checked at every length whichever one the public forms pick.
// Registers are raw (no preset, no complement).
#pragma once

#include <cstdint>
#include <cstring>

namespace vdl {
namespace krt {
namespace crc32detail {

// How characters enter the step: as they are, under the text rule, or under
// the text rule and ASCII case folding.
enum class ETextMap : uint8_t { Bytes, Text, Folded };

// Ranges from this length on are hashed by zlib (text forms after mapping them
// into a buffer), whose loop is faster than slicing-by-8; shorter ones are not
// worth its set-up.
constexpr uint32_t kZlibFrom = 128;

// Slicing-by-8 over [p, p + count).
uint32_t RunSliced(uint32_t crcRegister, const char* p, uint32_t count, ETextMap map);
void RunSlicedBoth(const char* p, uint32_t count, uint32_t& exactRegister,
                   uint32_t& foldedRegister);
// RunSlicedBoth for ranges shorter than one group (count below 8), with the
// registers passed and returned by value: the exact register in the low 32
// bits of the result, the folded one in the high 32 bits. No loop and no
// memory operands, which keeps the call of every short key cheap.
uint64_t RunShortBoth(const char* p, uint32_t count, uint32_t exactRegister,
                      uint32_t foldedRegister);
// RunShortBoth of `count` (below 8) characters already loaded as LoadShort
// gives them.
uint64_t RunShortBothOfWord(uint64_t bytes, uint32_t count, uint32_t exactRegister,
                            uint32_t foldedRegister);
// Whether a word of characters (unused bytes 0) holds no capital and no byte
// of 0x80 and above: then the text rule keeps every byte and folding none, so
// both forms hash the word as it is. Without such bytes the sums below carry
// into no neighbour; a byte gets its top bit from 'A' on in the first, from
// '[' on in the second.
inline bool IsPlainWord(uint64_t bytes) {
    const uint64_t capitals = (bytes + 0x3F3F3F3F3F3F3F3Full) & ~(bytes + 0x2525252525252525ull);
    return ((bytes | capitals) & 0x8080808080808080ull) == 0;
}
// The register after `count` (1..7) characters of a plain word (IsPlainWord),
// the same for both forms.
uint32_t RunShortPlainOfWord(uint64_t bytes, uint32_t count, uint32_t crcRegister);

// The `count` (below 8) characters at `p` as a word, first in the low byte,
// the bytes above them 0. Two reads that may overlap (an overlapping byte
// lands in the same place from both); no byte past `count` is read.
inline uint64_t LoadShort(const char* p, uint32_t count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (count >= 4) {
        uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + count - 4, 4);
        return low | (uint64_t{high} << (8 * (count - 4)));
    }
    if (count >= 2) {
        uint16_t low, high;
        std::memcpy(&low, p, 2);
        std::memcpy(&high, p + count - 2, 2);
        return low | (uint64_t{high} << (8 * (count - 2)));
    }
    return count != 0 ? static_cast<uint8_t>(p[0]) : 0u;
#else
    uint64_t w = 0;
    for (uint32_t j = 0; j < count; ++j) {
        w |= uint64_t(static_cast<uint8_t>(p[j])) << (8 * j);
    }
    return w;
#endif
}
// The characters of [p, p + count) after the text rule (`map` Text) or the
// text rule and folding (Folded), written to `out`: word-wide everywhere, and
// 16 bytes at a time with SSE2.
void MapPortable(uint8_t* out, const char* p, uint32_t count, ETextMap map);
#if defined(__SSE2__)
void MapVector(uint8_t* out, const char* p, uint32_t count, ETextMap map);
#endif
// Maps the characters into a stack buffer, a chunk at a time, and hashes each
// chunk with zlib. `map` is Text or Folded.
uint32_t RunBuffered(uint32_t crcRegister, const char* p, uint32_t count, ETextMap map);
void RunBufferedBoth(const char* p, uint32_t count, uint32_t& exactRegister,
                     uint32_t& foldedRegister);

// Both forms over [p, p + count), through zlib from kZlibFrom on.
inline void RunBoth(const char* p, uint32_t count, uint32_t& exactRegister, uint32_t& foldedRegister) {
    if (count < 8) {
        const uint64_t registers = RunShortBoth(p, count, exactRegister, foldedRegister);
        exactRegister = static_cast<uint32_t>(registers);
        foldedRegister = static_cast<uint32_t>(registers >> 32);
    } else if (count >= kZlibFrom) {
        RunBufferedBoth(p, count, exactRegister, foldedRegister);
    } else {
        RunSlicedBoth(p, count, exactRegister, foldedRegister);
    }
}

}  // namespace crc32detail
}  // namespace krt
}  // namespace vdl
