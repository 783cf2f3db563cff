#include "krt/strings/UTF8.h"

#include <cstdint>

namespace vdl {
namespace krt {

namespace {

// Decodes the sequence at `text` into `codePoint` and returns the position
// after it. Continuation bytes are not checked; a sequence cut short by the
// terminator stops there (its missing bytes count as 0).
const unsigned char* DecodeUTF8Sequence(const unsigned char* text, uint32_t& codePoint) {
    const unsigned char lead = *text++;
    uint32_t value;
    int continuation;
    if (lead < 0x80) {
        codePoint = lead;
        return text;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        value = lead & 0x1Fu;
        continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        value = lead & 0x0Fu;
        continuation = 2;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        value = lead & 0x07u;
        continuation = 3;
    } else {
        codePoint = '?';
        return text;
    }
    for (int i = 0; i < continuation; ++i) {
        uint32_t bits = 0;
        if (*text != 0) bits = *text++ & 0x3Fu;
        value = (value << 6) | bits;
    }
    codePoint = value;
    return text;
}

// Writes the 1- to 4-byte form of `codePoint` followed by a NUL; returns the
// position of that NUL.
char* EncodeUTF8Sequence(char* out, uint32_t codePoint) {
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    if (codePoint < 0x80) {
        *o++ = static_cast<unsigned char>(codePoint);
    } else if (codePoint < 0x800) {
        *o++ = static_cast<unsigned char>(0xC0 | ((codePoint >> 6) & 0x1F));
        *o++ = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *o++ = static_cast<unsigned char>(0xE0 | ((codePoint >> 12) & 0x0F));
        *o++ = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    } else {
        *o++ = static_cast<unsigned char>(0xF0 | ((codePoint >> 18) & 0x07));
        *o++ = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    }
    *o = 0;
    return reinterpret_cast<char*>(o);
}

uint32_t ToUpperCodePoint(uint32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) {
        return c - 32;
    }
    return c;
}

}  // namespace

void ConvertUTF8ToUnicode(char16_t* destination, const char* source) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(source);
    while (*text != 0) {
        uint32_t codePoint = 0;
        text = DecodeUTF8Sequence(text, codePoint);
        *destination++ = static_cast<char16_t>(codePoint & 0xFFFFu);
    }
    *destination = 0;
}

void ConvertUnicodeToUTF8(char* destination, const char16_t* source) {
    *destination = 0;
    for (; *source != 0; ++source) destination = EncodeUTF8Sequence(destination, *source);
}

void UTF8ToUpper(const char* source, char* destination) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(source);
    *destination = 0;
    while (*text != 0) {
        uint32_t codePoint = 0;
        text = DecodeUTF8Sequence(text, codePoint);
        destination = EncodeUTF8Sequence(destination, ToUpperCodePoint(codePoint));
    }
}

}  // namespace krt
}  // namespace vdl
