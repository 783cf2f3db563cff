/*
 * Measures, steps through, validates and converts UTF-8 text held as plain pointers, and sizes
 * UTF-16 text as UTF-8. Forward steps trust the lead byte, while counting and backward steps look
 * only for bytes that are not continuations, so the two views agree on well-formed text but can
 * differ on malformed text. Only UTF8Validate takes a byte length; the length functions run to a
 * zero terminator.
 */
#include "QXStdC/UTF8.h"

#include <cstdint>

#include "UTF8Tables.h"

namespace QX {
namespace StdC {

namespace {
namespace UTF8Impl {

inline uint8_t Byte(const char* p) { return static_cast<uint8_t>(*p); }

// Stray continuation bytes and 0xC0, 0xC1, 0xFE and 0xFF count as 1, so a step is never zero and a
// loop over bad text still advances.
size_t LeadSize(uint8_t b) {
    if (b < 0xC2)
        return 1;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    if (b < 0xFC)
        return 5;
    if (b < 0xFE)
        return 6;
    return 1;
}

size_t EncodedLength(const char16_t* s) {
    size_t n = 0;
    for (; *s != 0; ++s) {
        // Reading s[1] stays inside the text: s[0] is not zero, so s[1] is at worst the
        // terminator. An unpaired surrogate falls to the other branch and counts 3.
        if (UTF16IsHighSurrogate(s[0]) && UTF16IsLowSurrogate(s[1])) {
            n += 4;
            ++s;
        } else {
            n += UTF8UnitSize(*s);
        }
    }
    return n;
}

// Counts the bytes that start a character: C3 A9 41 gives 2.
size_t DecodedLength(const char* s) {
    size_t n = 0;
    for (; *s != 0; ++s)
        if (!UTF8IsContinuation(Byte(s)))
            ++n;
    return n;
}

}  // namespace UTF8Impl
}  // namespace

using namespace UTF8Impl;

size_t UTF8Length(const char* s) { return DecodedLength(s); }
size_t StrlenUTF8Decoded(const char* s) { return DecodedLength(s); }
size_t UTF8Length(const char16_t* s) { return EncodedLength(s); }
size_t StrlenUTF8Encoded(const char16_t* s) { return EncodedLength(s); }

size_t UTF8CharSize(const char* p) { return LeadSize(Byte(p)); }
size_t UTF8CharSize(char16_t c) { return UTF8UnitSize(c); }

const char* UTF8Increment(const char* p, size_t n) {
    while (n-- > 0)
        p += LeadSize(Byte(p));
    return p;
}

char* UTF8Increment(char* p, size_t n) {
    // The cast to const char* selects the overload above; without it this function would call
    // itself.
    return const_cast<char*>(UTF8Increment(static_cast<const char*>(p), n));
}

// At least n characters must lie before p, as no start of text is known here.
const char* UTF8Decrement(const char* p, size_t n) {
    while (n > 0) {
        --p;
        if (!UTF8IsContinuation(Byte(p)))
            --n;
    }
    return p;
}

char* UTF8Decrement(char* p, size_t n) {
    return const_cast<char*>(UTF8Decrement(static_cast<const char*>(p), n));
}

bool UTF8Validate(const char* text, size_t length) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < length) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b < 0xC2 || b > 0xFD)
            return false;
        const size_t n = LeadSize(b);
        // Written as a subtraction because i < length holds here, so it cannot wrap.
        if (n > length - i)
            return false;
        for (size_t k = 1; k < n; ++k)
            if (!UTF8IsContinuation(p[i + k]))
                return false;
        // Every lead that gets here has n of at least 2, so this byte was checked above. E0 9F BF,
        // for example, would decode to 0x7FF, which fits in two bytes.
        const uint8_t second = p[i + 1];
        if ((b == 0xE0 && second < 0xA0) || (b == 0xF0 && second < 0x90) ||
            (b == 0xF8 && second < 0x88) || (b == 0xFC && second < 0x84))
            return false;  // overlong
        i += n;
    }
    return true;
}

char16_t UTF8ReadChar(const char* p, const char** end) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(p);
    const uint8_t lead = s[0];
    size_t size = 4;
    uint32_t value = 0;
    if (lead < 0x80) {
        size = 1;
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        size = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3;
        value = lead & 0x0F;
    }
    // Any other byte with the top bit set reads as a four-byte sequence whose
    // lead bits are dropped, so only the continuation bits count.
    size_t used = 1;
    for (; used < size; ++used) {
        const uint8_t c = s[used];
        if (!UTF8IsContinuation(c))
            break;  // never steps over the terminator or the next character
        value = (value << 6) | (c & 0x3F);
    }
    // Set even for a broken sequence, and always at least one byte on. E2 82 41 returns 0xFFFD
    // with *end at the 41.
    if (end != nullptr)
        *end = p + used;
    if (used < size)
        return char16_t(0xFFFD);
    return static_cast<char16_t>(value & 0xFFFF);
}

// Writes no terminator and returns the position after the last byte; a 16-bit unit needs at most
// three.
char* UTF8WriteChar(char* p, char16_t c) {
    uint8_t bytes[4];
    const unsigned n = UTF8EncodeCodePoint(c, bytes);
    for (unsigned k = 0; k < n; ++k)
        p[k] = static_cast<char>(bytes[k]);
    return p + n;
}

}  // namespace StdC
}  // namespace QX
