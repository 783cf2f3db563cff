// Screen-space drawing in pixels (origin top left, y down) for the GUI's
// drawing objects.
#pragma once

#include "numeric/GMat4x4.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gal {
class CRenderTargetBase;
}
namespace gfx {

// Width and height of the main display, or of the target's viewport when
// there is no display.
GVec2<float> DisplayOrViewportSize(gal::CRenderTargetBase& target);

// Projection from pixels of a width x height screen to clip space.
GMat4x4<float> PixelsToClip(float width, float height);

}  // namespace gfx
}  // namespace vdl
