/*
 * Takes the length from the lead byte, gathers the code point from the continuation bytes, then
 * rejects values that length may not carry.
 */
#include "utils/Utf8Text.h"

#include <cstdint>

namespace vdl {
namespace GR4 {

size_t Utf8CharLength(const unsigned char* text, size_t left) {
    // The lead byte is read before `left` is looked at, so `left` must be at least 1.
    const unsigned char lead = text[0];
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (length > left) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (text[i] & 0x3Fu);
    }
    // 0xE0 0x80 0xAF gathers to 0x2F, below the three-byte minimum 0x800, and gives 0.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    return length;
}

}  // namespace GR4
}  // namespace vdl
