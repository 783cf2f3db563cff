// Short-lived debug lines and spheres: each tick fades them (lines by 0.95,
// spheres by 0.9 of their alpha) and drops those below alpha 0.05, so an
// opaque line lasts 58 ticks and an opaque sphere 28; every frame draws the
// rest through the first debug drawing object. At most 32 of each, the
// oldest dropped first. A game singleton ("CDebugDrawer"); main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/CSingleton.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace GR4 {

// The level's debug displays of its physics map and its logic map (the debug
// keys cycle them).
extern bool gDrawPhysicsMap;
extern bool gDrawLogicMap;

// Reached through CSingleton<CDebugDrawer>::Get().
class CDebugDrawer {
public:
    static constexpr const char* kSingletonName = "CDebugDrawer";
    static constexpr uint32_t kMaxEntries = 32;

    struct TLine {
        GVec3<float> mFrom;
        GVec3<float> mTo;
        GVec4<float> mColor;
    };
    struct TSphere {
        GVec3<float> mCentre;
        float mRadius = 0;
        int32_t mSegments = 0;
        int32_t mMeridians = 0;
        GVec4<float> mColor;
    };

    void AddLine(const GVec3<float>& from, const GVec3<float>& to, const GVec4<float>& color);
    void AddSphere(const GVec3<float>& centre, float radius, int32_t segments, int32_t meridians,
                   const GVec4<float>& color);
    void OnTick();
    // Lines first, then spheres (filled with (0, 0, 0, 0)); nothing without a
    // debug drawing object.
    void OnFrame();


private:
    friend struct CDebugDrawerProbe;
    std::vector<TLine> mLines;
    std::vector<TSphere> mSpheres;
};

}  // namespace GR4
}  // namespace vdl
