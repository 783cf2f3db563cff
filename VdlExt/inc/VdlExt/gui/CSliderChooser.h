// A horizontal carousel of options (pictures or texts); the option under the
// centre is the choice. Positions are reals: option k spans k to k + 1 and
// rests at k + 0.5.
#pragma once

#include <cstdint>

namespace vdl {
namespace gui {

class CSliderChooser {
public:
    // The index of `position` among `count` options: the position truncated
    // toward zero, less 1 when negative, taken modulo `count` (so -1.0 gives
    // count - 2). 0 when `count` is 0 or the position is not finite.
    static uint32_t PositionToIndex(float position, uint32_t count);
};

}  // namespace gui
}  // namespace vdl
