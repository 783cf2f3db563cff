// Builder of a particle system in memory, compiled into the particle-system
// dictionary that CCPS_Descriptor reads. Calling order: set the parameters;
// BeginParticlesDefinition, fill the records, EndParticlesDefinition;
// BeginConstraintsDefinition, add sets and constraints (positions final:
// rest lengths are measured from them), set intensities,
// EndConstraintsDefinition (once: it renumbers particles and constraints by
// their hop distance from the key particles); Compile. Particle indices are
// 16-bit, so a system holds at most 32768 particles. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "phy/res/CCPS_Descriptor.h"
#include "res/EditResRef.h"

namespace vdl {
namespace res {
class EditRes;
}  // namespace res

namespace phy {

class CEditableCPSD {
public:
    using CDistanceConstraint = TCPSDistanceConstraint;
    struct CDistanceConstraintSet {
        float mIntensity = 0.0f;
        std::vector<CDistanceConstraint> mConstraints;
    };
    static constexpr int32_t kMaxParticles = CCPS_Descriptor::kMaxParticles;

    CEditableCPSD() = default;
    CEditableCPSD(const CEditableCPSD&) = delete;
    CEditableCPSD& operator=(const CEditableCPSD&) = delete;

    // n records with mobility and depth ratio 1 and every other field 0; a
    // count outside 0..32768 defines no particle.
    void BeginParticlesDefinition(int n);
    // Lists the key particles (mobility exactly 0) in definition order; false
    // without particles.
    bool EndParticlesDefinition();
    void BeginConstraintsDefinition() {}
    // Index of the new, empty set.
    int AddDistanceConstraintSet();
    // Rest length from the current positions, weight 0 until the end. False,
    // adding nothing, for two key particles, an unknown set or a particle index
    // outside the system.
    bool AddDistanceConstraint(int set, int first, int second);
    // Depths (hops through set 0 from the nearest key particle), internal
    // order (by depth, ties in definition order), depth ratios, weights and
    // the constraints' order by level. False, changing nothing, when no set
    // exists or a stored constraint names no particle. Runs in time
    // linear in particles and constraints.
    bool EndConstraintsDefinition();
    // The dictionary in `res` (not linked to a parent). Profile bit 0 writes
    // the float forms, bit 1 the fixed-point forms. Before the definition is
    // ended the map is the identity.
    res::EditResRef Compile(res::EditRes& res, int numericProfile) const;

    int32_t mNumParticles = 0;
    int32_t mNumKeyParticles = 0;
    int32_t mNumDynamicParticles = 0;
    float mTotalMass = 1.0f;
    float mAirDragCoeff = 0.0f;
    float mRigidity = 0.0f;
    float mParticleRadius = 0.0f;
    std::vector<TCPSParticle> mParticles;
    std::vector<int32_t> mKeyParticles;  // definition indices, the first mNumKeyParticles used
    std::vector<int16_t> mMapE2I;        // empty until EndConstraintsDefinition
    int32_t mTopologyType = 0;
    std::vector<CDistanceConstraintSet> mConstraintSets;
    int32_t mCRIter = 1;
    int32_t mCDIter = 1;
    int32_t mCDMethod = 1;
    std::string mName = "unnamed";
    float mColor[3] = {1.0f, 1.0f, 1.0f};
};

// Fixed-point forms of the particle-system resource: value x 2^bits in double,
// truncated toward zero and saturated to 32 bits; 16-bit fields keep the low
// 16 bits of that integer. NaN gives 0.
int32_t CPS_ToFixed32(float value, int bits);
int16_t CPS_ToFixed16(float value, int bits);

}  // namespace phy
}  // namespace vdl
