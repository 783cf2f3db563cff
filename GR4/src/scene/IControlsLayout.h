// Where the touch controls' layout comes from: the entry of each control of
// the layout set in use (the controls' indices of CHandedControls), an empty
// lock for a control it does not lay out. The HUD provides it for the level
// it plays.
#pragma once

#include <cstdint>

#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

class IControlsLayout {
public:
    virtual res::CResLock GetLayoutInfo(int32_t index) = 0;

protected:
    ~IControlsLayout() = default;
};

}  // namespace GR4
}  // namespace vdl
