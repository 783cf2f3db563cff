// The reducing persistence policy: at most four points, a large triangle of
// the candidates plus the deepest one, kept from sub-step to sub-step with
// hysteresis. A new point near a kept one refreshes that point (keeping its
// impulses); of two new points near each other the earlier wins.
#pragma once

#include <cstdint>

#include "phy/constraints/CContact.h"

namespace vdl {
namespace phy {

class CLargestTrianglePCPR : public CBasePersistentCPR {
public:
    // A kept point i has mSource −(i + 1); a manifold point j has j.
    struct TCandidatePoint {
        int32_t mSource = 0;
        GVec3<float> mPos;
    };
    static constexpr uint32_t kMaxCandidates = 2 * kMaxPoints;

    void Reset(const col::TContactManifold& manifold, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB,
               float redundancyDistance);
    void Persist(const col::TContactManifold& manifold, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB, float,
                 float redundancyDistance);

    // The steps; counts are in/out where they change.
    void GatherNonRedundantCPR(TCandidatePoint* candidates, uint32_t& count, const TPosQuatPhy& poseA,
                               const TPosQuatPhy& poseB, float tolSq);
    uint32_t GatherNonRedundantMP(const col::TContactManifold& manifold, TCandidatePoint* candidates, uint32_t n,
                                  float tolSq);
    void FilterVanishedCPR(TCandidatePoint* candidates, uint32_t& kept, uint32_t& count, float tolSq) const;
    uint32_t FindDeepestCP(const col::TContactManifold& manifold, const TCandidatePoint* candidates,
                           uint32_t count) const;
    static void ComputeLargestTriangle(const TCandidatePoint* candidates, uint32_t count, uint32_t out[3]);
    // The chosen candidates' indices (at most four) into out; their number.
    uint32_t ComputeFinalPoints(const col::TContactManifold& manifold, const TCandidatePoint* candidates,
                                uint32_t keptCount, uint32_t count, float hysteresis, uint32_t out[4]) const;
};

}  // namespace phy
}  // namespace vdl
