// What the HUD's drawing files (its own and its parts') share: the colour
// white, clamping, colours with an alpha and layout points as screen points.
#pragma once

#include <algorithm>
#include <cstdint>

#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace GR4 {
namespace huddraw {

inline const GVec4<float> kWhite(1.0f, 1.0f, 1.0f, 1.0f);

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float Clamp11(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
inline GVec4<float> Rgba(const GVec3<float>& c, float a) { return GVec4<float>(c.x, c.y, c.z, a); }
inline GVec2<float> LayoutPoint(const GVec2<int>& p) { return GVec2<float>(float(p.x), float(p.y)); }

}  // namespace huddraw
}  // namespace GR4
}  // namespace vdl
