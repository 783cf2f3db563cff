/*
 * Chooses the pixel area that GUI drawing covers and builds the matrix that takes its pixels to
 * clip space.
 */
#include "ScreenPixels.h"

#include "gal/CRenderTargetBase.h"
#include "sal/display/CDisplayBase.h"

namespace vdl {
namespace gfx {

GVec2<float> DisplayOrViewportSize(gal::CRenderTargetBase& target) {
    if (const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay()) {
        return GVec2<float>(static_cast<float>(display->GetWidth()), static_cast<float>(display->GetHeight()));
    }
    int x, y;
    unsigned int w, h;
    float zMin, zMax;
    target.GetViewport(x, y, w, h, zMin, zMax);
    return GVec2<float>(static_cast<float>(w), static_cast<float>(h));
}

GMat4x4<float> PixelsToClip(float width, float height) {
    GMat4x4<float> m;
    // With a width of 800, x = 0 lands on -1 and x = 800 on 1; the negative y scale puts row 0 at
    // the top.
    m(0, 0) = 2.0f / width;
    m(0, 3) = -1.0f;
    m(1, 1) = -2.0f / height;
    m(1, 3) = 1.0f;
    m(2, 2) = 1.0f;
    m(3, 3) = 1.0f;
    return m;
}

}  // namespace gfx
}  // namespace vdl
