// UTF-8 sequence tables shared by the string and UTF-8 functions (library-internal).
#pragma once

#include <cstdint>

namespace QX {
namespace StdC {

// Sequence length by lead byte: 1 for ASCII, 2-4 for leads, 0 for a byte that
// cannot start a sequence (continuation bytes, 0xC0, 0xC1, 0xF5-0xFF).
extern const uint8_t utf8lengthTable[256];
// Indexed by sequence length (0 unused): the marker bits to subtract from the
// value accumulated as value * 64 + byte, and the accepted range [min, max).
extern const uint32_t utf8DecodingOffsetTable[5];
extern const uint32_t utf8MinimumValueTable[5];
extern const uint32_t utf8MaximumValueTable[5];

inline bool UTF8IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Bytes a single 16-bit unit takes when encoded by itself.
inline unsigned UTF8UnitSize(uint32_t u) { return u < 0x80 ? 1u : (u < 0x800 ? 2u : 3u); }

// Encodes code point cp (below 0x110000) into out; returns the byte count.
inline unsigned UTF8EncodeCodePoint(uint32_t cp, uint8_t* out) {
    if (cp < 0x80) {
        out[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 4;
}

inline bool UTF16IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u < 0xDC00; }
inline bool UTF16IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u < 0xE000; }

}  // namespace StdC
}  // namespace QX
