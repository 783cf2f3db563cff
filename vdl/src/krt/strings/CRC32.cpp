#include "krt/strings/CRC32.h"

#include <zlib.h>

#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "krt/strings/CRC32Kernels.h"

namespace vdl {
namespace krt {

const uint32_t gCRC32Table[256] = {
    0x00000000u, 0x77073096u, 0xEE0E612Cu, 0x990951BAu, 0x076DC419u, 0x706AF48Fu,
    0xE963A535u, 0x9E6495A3u, 0x0EDB8832u, 0x79DCB8A4u, 0xE0D5E91Eu, 0x97D2D988u,
    0x09B64C2Bu, 0x7EB17CBDu, 0xE7B82D07u, 0x90BF1D91u, 0x1DB71064u, 0x6AB020F2u,
    0xF3B97148u, 0x84BE41DEu, 0x1ADAD47Du, 0x6DDDE4EBu, 0xF4D4B551u, 0x83D385C7u,
    0x136C9856u, 0x646BA8C0u, 0xFD62F97Au, 0x8A65C9ECu, 0x14015C4Fu, 0x63066CD9u,
    0xFA0F3D63u, 0x8D080DF5u, 0x3B6E20C8u, 0x4C69105Eu, 0xD56041E4u, 0xA2677172u,
    0x3C03E4D1u, 0x4B04D447u, 0xD20D85FDu, 0xA50AB56Bu, 0x35B5A8FAu, 0x42B2986Cu,
    0xDBBBC9D6u, 0xACBCF940u, 0x32D86CE3u, 0x45DF5C75u, 0xDCD60DCFu, 0xABD13D59u,
    0x26D930ACu, 0x51DE003Au, 0xC8D75180u, 0xBFD06116u, 0x21B4F4B5u, 0x56B3C423u,
    0xCFBA9599u, 0xB8BDA50Fu, 0x2802B89Eu, 0x5F058808u, 0xC60CD9B2u, 0xB10BE924u,
    0x2F6F7C87u, 0x58684C11u, 0xC1611DABu, 0xB6662D3Du, 0x76DC4190u, 0x01DB7106u,
    0x98D220BCu, 0xEFD5102Au, 0x71B18589u, 0x06B6B51Fu, 0x9FBFE4A5u, 0xE8B8D433u,
    0x7807C9A2u, 0x0F00F934u, 0x9609A88Eu, 0xE10E9818u, 0x7F6A0DBBu, 0x086D3D2Du,
    0x91646C97u, 0xE6635C01u, 0x6B6B51F4u, 0x1C6C6162u, 0x856530D8u, 0xF262004Eu,
    0x6C0695EDu, 0x1B01A57Bu, 0x8208F4C1u, 0xF50FC457u, 0x65B0D9C6u, 0x12B7E950u,
    0x8BBEB8EAu, 0xFCB9887Cu, 0x62DD1DDFu, 0x15DA2D49u, 0x8CD37CF3u, 0xFBD44C65u,
    0x4DB26158u, 0x3AB551CEu, 0xA3BC0074u, 0xD4BB30E2u, 0x4ADFA541u, 0x3DD895D7u,
    0xA4D1C46Du, 0xD3D6F4FBu, 0x4369E96Au, 0x346ED9FCu, 0xAD678846u, 0xDA60B8D0u,
    0x44042D73u, 0x33031DE5u, 0xAA0A4C5Fu, 0xDD0D7CC9u, 0x5005713Cu, 0x270241AAu,
    0xBE0B1010u, 0xC90C2086u, 0x5768B525u, 0x206F85B3u, 0xB966D409u, 0xCE61E49Fu,
    0x5EDEF90Eu, 0x29D9C998u, 0xB0D09822u, 0xC7D7A8B4u, 0x59B33D17u, 0x2EB40D81u,
    0xB7BD5C3Bu, 0xC0BA6CADu, 0xEDB88320u, 0x9ABFB3B6u, 0x03B6E20Cu, 0x74B1D29Au,
    0xEAD54739u, 0x9DD277AFu, 0x04DB2615u, 0x73DC1683u, 0xE3630B12u, 0x94643B84u,
    0x0D6D6A3Eu, 0x7A6A5AA8u, 0xE40ECF0Bu, 0x9309FF9Du, 0x0A00AE27u, 0x7D079EB1u,
    0xF00F9344u, 0x8708A3D2u, 0x1E01F268u, 0x6906C2FEu, 0xF762575Du, 0x806567CBu,
    0x196C3671u, 0x6E6B06E7u, 0xFED41B76u, 0x89D32BE0u, 0x10DA7A5Au, 0x67DD4ACCu,
    0xF9B9DF6Fu, 0x8EBEEFF9u, 0x17B7BE43u, 0x60B08ED5u, 0xD6D6A3E8u, 0xA1D1937Eu,
    0x38D8C2C4u, 0x4FDFF252u, 0xD1BB67F1u, 0xA6BC5767u, 0x3FB506DDu, 0x48B2364Bu,
    0xD80D2BDAu, 0xAF0A1B4Cu, 0x36034AF6u, 0x41047A60u, 0xDF60EFC3u, 0xA867DF55u,
    0x316E8EEFu, 0x4669BE79u, 0xCB61B38Cu, 0xBC66831Au, 0x256FD2A0u, 0x5268E236u,
    0xCC0C7795u, 0xBB0B4703u, 0x220216B9u, 0x5505262Fu, 0xC5BA3BBEu, 0xB2BD0B28u,
    0x2BB45A92u, 0x5CB36A04u, 0xC2D7FFA7u, 0xB5D0CF31u, 0x2CD99E8Bu, 0x5BDEAE1Du,
    0x9B64C2B0u, 0xEC63F226u, 0x756AA39Cu, 0x026D930Au, 0x9C0906A9u, 0xEB0E363Fu,
    0x72076785u, 0x05005713u, 0x95BF4A82u, 0xE2B87A14u, 0x7BB12BAEu, 0x0CB61B38u,
    0x92D28E9Bu, 0xE5D5BE0Du, 0x7CDCEFB7u, 0x0BDBDF21u, 0x86D3D2D4u, 0xF1D4E242u,
    0x68DDB3F8u, 0x1FDA836Eu, 0x81BE16CDu, 0xF6B9265Bu, 0x6FB077E1u, 0x18B74777u,
    0x88085AE6u, 0xFF0F6A70u, 0x66063BCAu, 0x11010B5Cu, 0x8F659EFFu, 0xF862AE69u,
    0x616BFFD3u, 0x166CCF45u, 0xA00AE278u, 0xD70DD2EEu, 0x4E048354u, 0x3903B3C2u,
    0xA7672661u, 0xD06016F7u, 0x4969474Du, 0x3E6E77DBu, 0xAED16A4Au, 0xD9D65ADCu,
    0x40DF0B66u, 0x37D83BF0u, 0xA9BCAE53u, 0xDEBB9EC5u, 0x47B2CF7Fu, 0x30B5FFE9u,
    0xBDBDF21Cu, 0xCABAC28Au, 0x53B39330u, 0x24B4A3A6u, 0xBAD03605u, 0xCDD70693u,
    0x54DE5729u, 0x23D967BFu, 0xB3667A2Eu, 0xC4614AB8u, 0x5D681B02u, 0x2A6F2B94u,
    0xB40BBE37u, 0xC30C8EA1u, 0x5A05DF1Bu, 0x2D02EF8Du,
};

const uint8_t gLowerTable[128] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
};

namespace crc32detail {

constexpr TSlices gSlices = MakeSlices();

}  // namespace crc32detail

namespace {

using crc32detail::Crc32ForTail;
using crc32detail::Crc32TailOf;
const auto& kCrc32Slices = crc32detail::gSlices;

inline uint32_t Crc32Step(uint32_t crcRegister, uint8_t byte) {
    return kCrc32Slices.mSlice[0][(crcRegister ^ byte) & 0xFFu] ^ (crcRegister >> 8);
}

// Text rule: characters of 0x80 and above (negative as signed char) hash as 0.
inline uint8_t Crc32TextByte(char c) {
    const signed char s = static_cast<signed char>(c);
    return s < 0 ? uint8_t{0} : static_cast<uint8_t>(s);
}

// Text rule followed by ASCII case folding (0 maps to itself in the table).
inline uint8_t Crc32FoldedByte(char c) {
    return gLowerTable[Crc32TextByte(c)];
}

constexpr uint64_t kCrc32High = 0x8080808080808080ull;

// The text rule on eight characters at once: every byte with its top bit set becomes 0.
inline uint64_t Crc32TextWord(uint64_t w) {
    return w & ~(((w & kCrc32High) >> 7) * 0xFFu);
}

// Case folding of eight bytes below 0x80: 'A'..'Z' gain 0x20. Adding 0x3F sets
// a byte's top bit from 'A' on, adding 0x25 from '[' on; no byte carries over.
inline uint64_t Crc32FoldWord(uint64_t textWord) {
    const uint64_t fromA = textWord + 0x3F3F3F3F3F3F3F3Full;
    const uint64_t fromBracket = textWord + 0x2525252525252525ull;
    return textWord | ((fromA & ~fromBracket & kCrc32High) >> 2);
}

inline uint64_t Crc32TextWordOf(uint64_t w) { return Crc32TextWord(w); }
inline uint64_t Crc32FoldedWordOf(uint64_t w) { return Crc32FoldWord(Crc32TextWord(w)); }

// Eight characters, first in the low byte, that are loaded in memory order.
inline uint64_t Crc32Load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

// Eight byte steps at once over a group whose first byte is the low byte of `w`.
inline uint32_t Crc32Step8(uint32_t crcRegister, uint64_t w) {
    w ^= crcRegister;
    const auto& t = kCrc32Slices.mSlice;
    return t[7][w & 0xFFu] ^ t[6][(w >> 8) & 0xFFu] ^ t[5][(w >> 16) & 0xFFu] ^
           t[4][(w >> 24) & 0xFFu] ^ t[3][(w >> 32) & 0xFFu] ^ t[2][(w >> 40) & 0xFFu] ^
           t[1][(w >> 48) & 0xFFu] ^ t[0][w >> 56];
}

inline uint32_t Crc32StepTail(uint32_t crcRegister, uint64_t w, uint32_t count) {
    uint32_t result = 0;
    Crc32ForTail(count, [&](auto n) { result = Crc32TailOf<decltype(n)::value>(crcRegister, w); });
    return result;
}

// The last `count` (below 8) characters of a range as a word, first in the low byte.
inline uint64_t Crc32LoadTail(const char* p, uint32_t count) { return crc32detail::LoadShort(p, count); }

// Both forms over the last `count` (1..7) characters of a range. Forced: each
// caller wants it without a call and with its registers kept out of memory.
__attribute__((always_inline)) inline void Crc32TailBothOfWord(uint64_t bytes, uint32_t count,
                                                               uint32_t& exact, uint32_t& folded) {
    const uint64_t text = Crc32TextWord(bytes);
    const uint64_t foldedText = Crc32FoldWord(text);
    if (foldedText == text && exact == folded) {
        Crc32ForTail(count, [&](auto n) { exact = folded = Crc32TailOf<decltype(n)::value>(exact, text); });
    } else {
        Crc32ForTail(count, [&](auto n) {
            exact = Crc32TailOf<decltype(n)::value>(exact, text);
            folded = Crc32TailOf<decltype(n)::value>(folded, foldedText);
        });
    }
}

__attribute__((always_inline)) inline void Crc32TailBoth(const char* p, uint32_t count,
                                                         uint32_t& exact, uint32_t& folded) {
    Crc32TailBothOfWord(Crc32LoadTail(p, count), count, exact, folded);
}

// RunShortBoth when the forms part: kept out of line so that the shared path
// needs no saved registers.
__attribute__((noinline)) uint64_t Crc32ShortApart(uint64_t bytes, uint32_t count, uint32_t exact,
                                                   uint32_t folded) {
    Crc32TailBothOfWord(bytes, count, exact, folded);
    return exact | uint64_t{folded} << 32;
}

constexpr uint32_t kCrc32Chunk = 2048;

// One raw-register update of zlib's crc32 (which presets and complements).
inline uint32_t Crc32ZlibRun(uint32_t crcRegister, const uint8_t* data, uint32_t count) {
    return ~static_cast<uint32_t>(crc32(~crcRegister & 0xFFFFFFFFul, data, count));
}

// Maps `count` characters into `out`, eight at a time, then the rest.
template <uint64_t (*MapWord)(uint64_t), uint8_t (*MapByte)(char)>
inline void Crc32MapChunk(uint8_t* out, const char* p, uint32_t count) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint64_t w = MapWord(Crc32Load8(p + i));
        std::memcpy(out + i, &w, sizeof w);
    }
    for (; i < count; ++i) {
        out[i] = MapByte(p[i]);
    }
}

}  // namespace

namespace crc32detail {

uint32_t RunSliced(uint32_t crcRegister, const char* p, uint32_t count, ETextMap map) {
    if (map == ETextMap::Folded) {
        for (; count >= 8; p += 8, count -= 8) {
            crcRegister = Crc32Step8(crcRegister, Crc32FoldedWordOf(Crc32Load8(p)));
        }
        if (count > 0) {
            crcRegister = Crc32StepTail(crcRegister, Crc32FoldedWordOf(Crc32LoadTail(p, count)), count);
        }
    } else if (map == ETextMap::Text) {
        for (; count >= 8; p += 8, count -= 8) {
            crcRegister = Crc32Step8(crcRegister, Crc32TextWordOf(Crc32Load8(p)));
        }
        if (count > 0) {
            crcRegister = Crc32StepTail(crcRegister, Crc32TextWordOf(Crc32LoadTail(p, count)), count);
        }
    } else {
        for (; count >= 8; p += 8, count -= 8) {
            crcRegister = Crc32Step8(crcRegister, Crc32Load8(p));
        }
        if (count > 0) {
            crcRegister = Crc32StepTail(crcRegister, Crc32LoadTail(p, count), count);
        }
    }
    return crcRegister;
}

void RunSlicedBoth(const char* p, uint32_t count, uint32_t& exactRegister,
                   uint32_t& foldedRegister) {
    uint32_t exact = exactRegister;
    uint32_t folded = foldedRegister;
    // Text without capitals folds to itself: while both registers agree, one
    // step serves both forms.
    for (; count >= 8; p += 8, count -= 8) {
        const uint64_t text = Crc32TextWord(Crc32Load8(p));
        const uint64_t foldedText = Crc32FoldWord(text);
        if (foldedText == text && exact == folded) {
            exact = folded = Crc32Step8(exact, text);
        } else {
            exact = Crc32Step8(exact, text);
            folded = Crc32Step8(folded, foldedText);
        }
    }
    if (count > 0) {
        Crc32TailBoth(p, count, exact, folded);
    }
    exactRegister = exact;
    foldedRegister = folded;
}

uint64_t RunShortBoth(const char* p, uint32_t count, uint32_t exact, uint32_t folded) {
    return RunShortBothOfWord(Crc32LoadTail(p, count), count, exact, folded);
}

uint64_t RunShortBothOfWord(uint64_t bytes, uint32_t count, uint32_t exact, uint32_t folded) {
    if (count > 0) {
        // Anything but a plain word from equal registers takes the full path.
        if (!IsPlainWord(bytes) || exact != folded) {
            return Crc32ShortApart(bytes, count, exact, folded);
        }
        Crc32ForTail(count, [&](auto n) { exact = folded = Crc32TailOf<decltype(n)::value>(exact, bytes); });
    }
    return exact | uint64_t{folded} << 32;
}


void MapPortable(uint8_t* out, const char* p, uint32_t count, ETextMap map) {
    if (map == ETextMap::Folded) {
        Crc32MapChunk<Crc32FoldedWordOf, Crc32FoldedByte>(out, p, count);
    } else {
        Crc32MapChunk<Crc32TextWordOf, Crc32TextByte>(out, p, count);
    }
}

#if defined(__SSE2__)
void MapVector(uint8_t* out, const char* p, uint32_t count, ETextMap map) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i beforeA = _mm_set1_epi8('A' - 1);
    const __m128i afterZ = _mm_set1_epi8('Z' + 1);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Bytes of 0x80 and above are negative as signed bytes: they become 0.
        v = _mm_andnot_si128(_mm_cmplt_epi8(v, zero), v);
        if (map == ETextMap::Folded) {
            const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
            v = _mm_or_si128(v, _mm_and_si128(upper, caseBit));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    MapPortable(out + i, p + i, count - i, map);
}
#endif

uint32_t RunBuffered(uint32_t crcRegister, const char* p, uint32_t count, ETextMap map) {
    alignas(16) uint8_t mapped[kCrc32Chunk];
    while (count > 0) {
        const uint32_t chunk = count < kCrc32Chunk ? count : kCrc32Chunk;
#if defined(__SSE2__)
        MapVector(mapped, p, chunk, map);
#else
        MapPortable(mapped, p, chunk, map);
#endif
        crcRegister = Crc32ZlibRun(crcRegister, mapped, chunk);
        p += chunk;
        count -= chunk;
    }
    return crcRegister;
}

void RunBufferedBoth(const char* p, uint32_t count, uint32_t& exactRegister,
                     uint32_t& foldedRegister) {
    alignas(16) uint8_t exactBytes[kCrc32Chunk];
    alignas(16) uint8_t foldedBytes[kCrc32Chunk];
    while (count > 0) {
        const uint32_t chunk = count < kCrc32Chunk ? count : kCrc32Chunk;
#if defined(__SSE2__)
        MapVector(exactBytes, p, chunk, ETextMap::Text);
        MapVector(foldedBytes, reinterpret_cast<const char*>(exactBytes), chunk, ETextMap::Folded);
#else
        MapPortable(exactBytes, p, chunk, ETextMap::Text);
        MapPortable(foldedBytes, reinterpret_cast<const char*>(exactBytes), chunk, ETextMap::Folded);
#endif
        exactRegister = Crc32ZlibRun(exactRegister, exactBytes, chunk);
        foldedRegister = Crc32ZlibRun(foldedRegister, foldedBytes, chunk);
        p += chunk;
        count -= chunk;
    }
}

}  // namespace crc32detail

namespace {

using crc32detail::ETextMap;

inline uint32_t Crc32RunRange(uint32_t crcRegister, const char* p, uint32_t count, ETextMap map) {
    return count >= crc32detail::kZlibFrom ? crc32detail::RunBuffered(crcRegister, p, count, map)
                                   : crc32detail::RunSliced(crcRegister, p, count, map);
}

// Characters before the NUL; a null text counts as empty.
inline uint32_t Crc32TextLength(const char* text) {
    return text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0u;
}

// Runs the raw register over a NUL-terminated text; adds the characters to `length`.
inline uint32_t Crc32RunText(uint32_t crcRegister, const char* text, uint32_t& length,
                             ETextMap map) {
    const uint32_t count = Crc32TextLength(text);
    length += count;
    return Crc32RunRange(crcRegister, text, count, map);
}

inline uint32_t Crc32RangeLength(const char* begin, const char* end) {
    return end > begin ? static_cast<uint32_t>(end - begin) : 0u;
}

}  // namespace

uint32_t ComputeCRC32(const uint8_t* data, uint32_t length) {
    if (length == 0) {
        return 0;
    }
    if (length < crc32detail::kZlibFrom) {
        return ~crc32detail::RunSliced(0xFFFFFFFFu, reinterpret_cast<const char*>(data), length,
                                       ETextMap::Bytes);
    }
    return static_cast<uint32_t>(crc32(0ul, data, length));
}

uint32_t ComputeCRC32(const char* text, uint32_t& length) {
    length = 0;
    return ~Crc32RunText(0xFFFFFFFFu, text, length, ETextMap::Text);
}

uint32_t ComputeCRC32(const char* begin, const char* end, uint32_t& length) {
    length = Crc32RangeLength(begin, end);
    return ~Crc32RunRange(0xFFFFFFFFu, begin, length, ETextMap::Text);
}

uint32_t ComputeCRC32Lower(const char* text, uint32_t& length) {
    length = 0;
    return ~Crc32RunText(0xFFFFFFFFu, text, length, ETextMap::Folded);
}

uint32_t ComputeCRC32Lower(const char* begin, const char* end, uint32_t& length) {
    length = Crc32RangeLength(begin, end);
    return ~Crc32RunRange(0xFFFFFFFFu, begin, length, ETextMap::Folded);
}

uint32_t ConcatCRC32(uint32_t crc, const char* text, uint32_t& length) {
    return ~Crc32RunText(~crc, text, length, ETextMap::Text);
}

uint32_t ConcatCRC32Lower(uint32_t crc, const char* text, uint32_t& length) {
    return ~Crc32RunText(~crc, text, length, ETextMap::Folded);
}

void ComputeCRC32Both(const char* text, uint32_t& length, uint32_t& exactCRC,
                      uint32_t& foldedCRC) {
    length = Crc32TextLength(text);
    uint32_t exact = 0xFFFFFFFFu;
    uint32_t folded = 0xFFFFFFFFu;
    crc32detail::RunBoth(text, length, exact, folded);
    exactCRC = ~exact;
    foldedCRC = ~folded;
}

void ComputeCRC32Both(const char* begin, const char* end, uint32_t& length, uint32_t& exactCRC,
                      uint32_t& foldedCRC) {
    length = Crc32RangeLength(begin, end);
    uint32_t exact = 0xFFFFFFFFu;
    uint32_t folded = 0xFFFFFFFFu;
    crc32detail::RunBoth(begin, length, exact, folded);
    exactCRC = ~exact;
    foldedCRC = ~folded;
}

uint32_t ComputeCRC32(const char* text, uint32_t& length, uint32_t& crcRegister) {
    length = 0;
    crcRegister = ~Crc32RunText(crcRegister, text, length, ETextMap::Text);
    return crcRegister;
}

uint32_t ComputeCRC32(uint8_t byte, uint32_t& crcRegister) {
    crcRegister = Crc32Step(crcRegister, byte);
    return crcRegister;
}

CRC32& CRC32::Add(const uint8_t* data, uint32_t length) {
    if (length >= crc32detail::kZlibFrom) {
        mCRC = Crc32ZlibRun(mCRC, data, length);
    } else if (length != 0) {
        mCRC = crc32detail::RunSliced(mCRC, reinterpret_cast<const char*>(data), length,
                                      ETextMap::Bytes);
    }
    return *this;
}

}  // namespace krt
}  // namespace vdl
