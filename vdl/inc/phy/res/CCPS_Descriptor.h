// Reader of a particle-system dictionary (ropes, cloth, soft balls). The
// descriptor keeps a lock on the resource and points into it; `Init` checks
// every count, record size and particle index before anything is used, so a
// resource from a user-writable folder cannot make later reads leave its
// arrays. Main thread only.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"
#include "res/CResLock.h"

namespace vdl {
namespace phy {

// One particle in internal order (44 bytes, stored as its in-memory image).
struct TCPSParticle {
    float mMobility;  // 0 marks a key particle
    float mDepthRatio;
    int32_t mDepth;  // constraint hops to the nearest key particle
    float mRadius;
    GVec3<float> mPos;
    numeric::TQuaternion<float> mRot;
};

// One distance constraint between two particles (internal indices).
struct TCPSDistanceConstraint {
    int16_t mFirst;
    int16_t mSecond;
    float mRestLength;
    float mWeight;  // share of each correction that moves the first particle
};

static_assert(sizeof(TCPSParticle) == 44, "particle records are 44 bytes");
static_assert(sizeof(TCPSDistanceConstraint) == 12, "constraint records are 12 bytes");

class CCPS_Descriptor {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    // Particle indices in constraints and maps are signed 16-bit: 0 to 32767.
    static constexpr int32_t kMaxParticles = 0x8000;

    struct TConstraintSet {
        float mIntensity;
        int32_t mNumConstraints;
        const TCPSDistanceConstraint* mConstraints;
    };

    CCPS_Descriptor();
    ~CCPS_Descriptor();
    CCPS_Descriptor(const CCPS_Descriptor&) = delete;
    CCPS_Descriptor& operator=(const CCPS_Descriptor&) = delete;

    // Reads the dictionary at `lock`. Profile 0 and damaged resources leave
    // the empty descriptor (valid false); damage is reported through the
    // notify callback with the resource's source.
    bool Init(const res::CResLock& lock);

    // Bone name i; the empty name outside the stored names.
    TStr GetBoneName(int index) const;

    res::CResLock mLock;
    bool mValid;
    int32_t mNumericProfile;
    int32_t mNumParticles;
    int32_t mNumKeyParticles;
    int32_t mNumDynamicParticles;
    float mTotalMass;
    float mAirDragCoeff;
    float mRigidity;
    float mParticleRadius;
    const TCPSParticle* mParticles;
    const int16_t* mMapE2I;
    int32_t mTopologyType;
    int32_t mNumConstraintSets;
    TConstraintSet* mConstraintSets;
    int32_t mCRIter;
    int32_t mCDIter;
    int32_t mCDMethod;
    int32_t mNumBones;
    TStr* mBoneNames;
    int32_t mNumBoneNames;
    const void* mBone2Particle;
    int32_t mNumBranches;
    int32_t mNumBonesPerBranch;

private:
    void Reset();
    bool Read(const res::CResLock& lock, const char*& why);
};

}  // namespace phy
}  // namespace vdl
