// Colours as animated properties: the animation library's channel operations
// and raw codecs for gal::TColor (four floats), registered by the scene
// library's start. Blends are component-wise; the faded table blend neither
// thresholds nor clamps its factor, so a weight above 1 extrapolates. The
// sampled codec clamps its time to the last whole frame of the channel's
// data and writes only slots inside the frame.
#pragma once

#include "anm/CRawCodec.h"
#include "anm/TFrameOps.h"
#include "gal/TColor.h"

namespace vdl {
namespace anm {

template <>
inline void BlendTablesWithFade<gal::TColor>(ptable& out, const ptable& input, const TArray<const TBindMixer>& binds,
                                             float fade) {
    for (uint32_t i = 0; i < binds.length; ++i) {
        const TBindMixer& bind = binds.data[i];
        const void* from = SourceOf(input, bind.source);
        if (from == nullptr || bind.entry >= out.size()) continue;
        void* target = TargetOf(out, bind.entry);
        if (target == nullptr) continue;
        const float c = bind.weight * fade;
        StoreValue(target, LoadValue<gal::TColor>(target) * (1.0f - c) + LoadValue<gal::TColor>(from) * c);
    }
}

}  // namespace anm

namespace gfx {

// Adds the colour type and its operations to the running animation library's
// registry once, and maps the type name "Color" to it (on every call).
// Nothing when the animation library does not run.
void RegisterColorAnimation();

}  // namespace gfx
}  // namespace vdl
