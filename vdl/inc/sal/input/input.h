// The platform's input hardware.
#pragma once

namespace vdl {
namespace sal {
namespace input {

bool IsTouchScreenEnabled();
bool IsMultitouchScreenEnabled();

}  // namespace input
}  // namespace sal
}  // namespace vdl
