// Printing one integer into a format that comes from data (translations,
// settings): the format may hold at most one integer conversion, which is
// applied; every other '%' sequence is printed as it stands, so a "%s" or a
// second conversion in a translated text reads no missing argument.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdl {
namespace gui {

// Writes `format` with its first integer conversion replaced by `value` into
// `buffer` (`capacity` bytes, terminating zero included; longer output is
// cut). A conversion is '%', flags from "-+ #0", an optional width and '.'
// precision (digits only; values above the capacity or 256 count as that
// bound), an optional length of "hh", "h", "l", "ll", "j", "z" or "t"
// (ignored), then one of "d", "i", "u", "x", "X", "o"; "u", "x", "X" and "o"
// print the value's 32 bits as unsigned. "%%" prints '%'. Returns the length
// written (without the zero). A null format prints nothing.
size_t FormatInteger(char* buffer, size_t capacity, const char* format, int32_t value);

}  // namespace gui
}  // namespace vdl
