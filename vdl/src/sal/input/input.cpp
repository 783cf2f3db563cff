#include "sal/input/input.h"

namespace vdl {
namespace sal {
namespace input {

bool IsTouchScreenEnabled() { return true; }

bool IsMultitouchScreenEnabled() { return true; }

}  // namespace input
}  // namespace sal
}  // namespace vdl
