// The inner loops behind the CRC-32 text forms, open to the tests so that both
// loops are checked at every length whichever one the public forms pick.
// Registers are raw (no preset, no complement).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace vdl {
namespace krt {
namespace crc32detail {

// Slicing-by-8 tables: slice 0 is the byte table; slice k advances a byte
// that sits k places before the end of an 8-byte group.
struct TSlices {
    uint32_t mSlice[8][256];
};

constexpr TSlices MakeSlices() {
    TSlices slices{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        slices.mSlice[0][i] = c;
    }
    for (int s = 1; s < 8; ++s) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t prev = slices.mSlice[s - 1][i];
            slices.mSlice[s][i] = (prev >> 8) ^ slices.mSlice[0][prev & 0xFFu];
        }
    }
    return slices;
}

// MakeSlices(), built at compile time.
extern const TSlices gSlices;

// The last N (1..7) bytes of a range at once: the low N bytes of `w` are the
// bytes in order. After k byte steps the register is its old value shifted
// right by 8k, XOR one table entry per byte, each entry depending only on that
// byte and the register byte it meets, so the look-ups run in parallel. N is a
// constant, so every slice is a fixed table.
template <uint32_t N, std::size_t... J>
inline uint32_t Crc32TailLookups(uint64_t w, std::index_sequence<J...>) {
    const auto& t = gSlices.mSlice;
    return (t[N - 1 - J][(w >> (8 * J)) & 0xFFu] ^ ...);
}

template <uint32_t N>
inline uint32_t Crc32TailOf(uint32_t crcRegister, uint64_t w) {
    static_assert(N >= 1 && N <= 7, "a tail is shorter than a group");
    const uint32_t kept = N >= 4 ? 0u : crcRegister >> (8 * (N & 3));
    return kept ^ Crc32TailLookups<N>(w ^ crcRegister, std::make_index_sequence<N>{});
}

// Calls step.template operator()<N>() for the tail length `count` (1..7).
// Forced: an outlined switch makes every step's operands go through memory.
template <class Step>
__attribute__((always_inline)) inline void Crc32ForTail(uint32_t count, Step&& step) {
    switch (count) {
        case 1: step(std::integral_constant<uint32_t, 1>{}); break;
        case 2: step(std::integral_constant<uint32_t, 2>{}); break;
        case 3: step(std::integral_constant<uint32_t, 3>{}); break;
        case 4: step(std::integral_constant<uint32_t, 4>{}); break;
        case 5: step(std::integral_constant<uint32_t, 5>{}); break;
        case 6: step(std::integral_constant<uint32_t, 6>{}); break;
        default: step(std::integral_constant<uint32_t, 7>{}); break;
    }
}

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
// of 0x80 and above (NonPlainBytes: a top bit in some such bytes, 0 when
// there is none): then the text rule keeps every byte and folding none, so
// both forms hash the word as it is. Without such bytes the sums below carry
// into no neighbour; a byte gets its top bit from 'A' on in the first, from
// '[' on in the second.
inline uint64_t NonPlainBytes(uint64_t bytes) {
    const uint64_t capitals = (bytes + 0x3F3F3F3F3F3F3F3Full) & ~(bytes + 0x2525252525252525ull);
    return (bytes | capitals) & 0x8080808080808080ull;
}
inline bool IsPlainWord(uint64_t bytes) { return NonPlainBytes(bytes) == 0; }
// The register after `count` (1..7) characters of a plain word (IsPlainWord),
// the same for both forms. Forced inline: the interning of every short key
// takes it.
__attribute__((always_inline)) inline uint32_t RunShortPlainOfWord(uint64_t bytes, uint32_t count,
                                                                 uint32_t crcRegister) {
    uint32_t result = 0;
    Crc32ForTail(count, [&](auto n) { result = Crc32TailOf<decltype(n)::value>(crcRegister, bytes); });
    return result;
}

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
