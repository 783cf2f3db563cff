// Basic configuration shared by the QXStdC headers.
// 8-bit text is char (UTF-8); 16-bit text is char16_t (UTF-16 code units).
#pragma once

#include <cstddef>
#include <cstdint>

namespace QX {
namespace StdC {

using char8 = char;
using char16 = char16_t;

// Size of a pointer on this build; in-memory layouts derive from it.
constexpr std::size_t kPointerSize = sizeof(void*);

}  // namespace StdC
}  // namespace QX
