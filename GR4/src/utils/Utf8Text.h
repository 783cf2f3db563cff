// UTF-8 checks for texts read from outside (settings files, records).
#pragma once

#include <cstddef>

namespace vdl {
namespace GR4 {

// The length of the whole UTF-8 character starting at `text`, of the `left`
// bytes there, or 0 when those bytes are not one (overlong forms, surrogates,
// code points past U+10FFFF and characters cut short included).
size_t Utf8CharLength(const unsigned char* text, size_t left);

}  // namespace GR4
}  // namespace vdl
