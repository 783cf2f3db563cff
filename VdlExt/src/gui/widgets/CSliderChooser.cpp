#include "VdlExt/gui/CSliderChooser.h"

#include <cmath>

#include "gui/GuiConvert.h"

namespace vdl {
namespace gui {

uint32_t CSliderChooser::PositionToIndex(float position, uint32_t count) {
    if (count == 0 || !std::isfinite(position)) return 0;
    double whole = std::trunc(double(position));
    if (position < 0.0f) whole -= 1.0;
    double index = std::fmod(whole, double(count));
    if (index < 0.0) index += double(count);
    return SaturateToUnsigned(index);
}

}  // namespace gui
}  // namespace vdl
