// The platform's valid keys.
#pragma once

#include <cstdint>

#include "krt/input/EKeyCode.h"

namespace vdl {
namespace sal {
namespace input {

// Points `keys` at the platform's list of valid key codes; returns its length.
int EnumValidKeys(const krt::input::EKeyCode** keys);
// A platform key value as a key code (unchanged on this platform).
krt::input::EKeyCode TranslateKeyCode(uint32_t platformKey);

}  // namespace input
}  // namespace sal
}  // namespace vdl
