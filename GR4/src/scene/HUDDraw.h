// What the HUD's drawing files (its own and its parts') share: the colour
// white, clamping, colours with an alpha, layout points as screen points and
// the reference screen's size.
#pragma once

#include <algorithm>
#include <cstdint>

#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {
namespace huddraw {

inline const GVec4<float> kWhite(1.0f, 1.0f, 1.0f, 1.0f);

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float Clamp11(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
inline GVec4<float> Rgba(const GVec3<float>& c, float a) { return GVec4<float>(c.x, c.y, c.z, a); }
inline GVec2<float> LayoutPoint(const GVec2<int>& p) { return GVec2<float>(float(p.x), float(p.y)); }

// The reference screen's width and height when reference pixels are on,
// else the display's.
inline int32_t ReferenceWidth() {
    return sal::ReferenceResolution::mEnabled ? sal::ReferenceResolution::mReferenceWidth
                                              : int32_t(sal::ReferenceResolution::GetDisplayWidth());
}
inline int32_t ReferenceHeight() {
    return sal::ReferenceResolution::mEnabled ? sal::ReferenceResolution::mReferenceHeight
                                              : int32_t(sal::ReferenceResolution::GetDisplayHeight());
}

}  // namespace huddraw
}  // namespace GR4
}  // namespace vdl
