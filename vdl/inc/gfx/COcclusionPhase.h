// Sorts the frames that survived frustum culling into the objects to draw,
// the lights and the planar reflectors, dropping objects wholly behind an
// occluder and, when enabled, objects too small on screen.
//
// Hints ("RenderService_Hints"; the constructor writes their defaults):
// "EnableOcclusion" (true), "MergeOccluders" (true), "EnableContribution"
// (false), "ContributionFactor" (0.035), "ContributionMinDistance" (25),
// "EnableDrawOccluders" (false; raised only while a traced object is tested),
// "TraceObjOcclusion" (the null name). Counters go to "RenderService".
//
// One instance serves every view of a frame: each Execute rebuilds the
// occluders' volumes for its eye and overwrites the outputs, which keep the
// input order and stay valid until the next Execute. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/GVec3.h"

namespace vdl {
namespace gfx {

class CScnFrame;
class CScnOccluder;

class COcclusionPhase {
public:
    COcclusionPhase();

    // Returns the number of objects (type 0) of `frames` left out of
    // mObjects. Occluders among `frames` get their volumes rebuilt for `eye`.
    int Execute(const GVec3<float>& eye, const std::vector<const CScnFrame*>& frames);

    // The steps of Execute.
    void _gather(const GVec3<float>& eye, const std::vector<const CScnFrame*>& frames);
    void _optimize(const GVec3<float>& eye);
    void _clear();
    int _apply(const GVec3<float>& eye, const std::vector<const CScnFrame*>& frames);

    const std::vector<CScnOccluder*>& GetOccluders() const { return mOccluders; }
    const std::vector<const CScnFrame*>& GetReflectors() const { return mReflectors; }
    const std::vector<const CScnFrame*>& GetObjects() const { return mObjects; }
    const std::vector<const CScnFrame*>& GetLights() const { return mLights; }

    std::vector<CScnOccluder*> mOccluders;  // not counted; this frame's
    std::vector<const CScnFrame*> mReflectors;
    std::vector<const CScnFrame*> mObjects;
    std::vector<const CScnFrame*> mLights;

private:
    // Statistic ids, resolved by the constructor.
    uint32_t mHintOcclusion;
    uint32_t mHintMerge;
    uint32_t mHintContribution;
    uint32_t mHintFactor;
    uint32_t mHintMinDistance;
    uint32_t mHintDrawOccluders;
    uint32_t mHintTrace;
    uint32_t mStatGathered;
    uint32_t mStatNull;
    uint32_t mStatMerged;
    uint32_t mStatUsed;
    uint32_t mStatBoxTests;
    uint32_t mStatSphereTests;
    uint32_t mStatObjects;
    uint32_t mStatOccluded;
};

}  // namespace gfx
}  // namespace vdl
