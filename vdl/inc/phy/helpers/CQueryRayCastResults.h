// Result sets of the world's ray casts (phyUniverse::QueryRayCast): hits are
// pulled lazily through the broad phases' ray-cast iterators, each candidate
// tested exactly (a geom's shape, a rigid system by its own broad phase, a
// particle system particle by particle). The set keeps the closest hit found
// so far. One walk per world (and per rigid system) at a time: each broad
// phase owns one iterator. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "phy/CGeom.h"

namespace vdl {

struct phyRayHitReport {
    phyEntity mEntity;
    float mDistance = 0.0f;
    int32_t mIndex = 0;
    GVec3<float> mNormal;
    int32_t mValid = 0;
    int32_t mMaterial = 0;
};

namespace phy {

class CRigid;
class CConstrainedRigidSystem;
class CConstrainedParticleSystem;
namespace bp {
class IBroadPhase;
class IRayCastIterator;
struct TProxy;
}  // namespace bp

class CQueryRayCastResults : public dtl::CRefCount {
public:
    enum EFlags : int32_t { eMaterial = 1, eClipToHits = 2 };
    // Excluded group meaning "none" (pointer-wide, all bits set).
    static constexpr uintptr_t kNoGroup = ~uintptr_t(0);

    struct TStats {
        uint32_t mCasts = 0;
        uint32_t mCandidates = 0;
        uint32_t mTests = 0;
        uint32_t mHits = 0;
    };
    // What the object filters read.
    struct TFilterData {
        uintptr_t mUID = 0;
        uintptr_t mGroup = kNoGroup;
        uint32_t mClassMask = 0xFFFFFFFFu;
    };

    // `owner` is the world's handle: a walk whose world or rigid system died
    // ends instead of reading their iterators.
    void Init(int flags, const bp::IBroadPhase* broadPhase, const GPhyHandle<IEntity>& owner,
              const col::GAABB<3u>& box, const col::TVec3& origin, const col::TVec3& direction, float length,
              float radius, uintptr_t uid, uintptr_t group, uint32_t classMask);
    // An empty ray: First finds nothing.
    void InitEmpty();
    bool First(phyRayHitReport& report);
    bool Next(phyRayHitReport& report);
    bool FindClosest(phyRayHitReport& report);
    bool Closest(phyRayHitReport& report) const;
    void Clip(float far) { mFar = far; }
    int GetFlags() const { return mFlags; }

    bool ProcessProxy(bp::TProxy* proxy, phyRayHitReport& report);
    bool ProcessGeom(CGeom* geom, phyRayHitReport& report);
    bool ProcessRigid(CRigid* body, phyRayHitReport& report);
    bool ProcessCRS(CConstrainedRigidSystem* system, phyRayHitReport& report);
    bool ProcessCPS(CConstrainedParticleSystem* system, phyRayHitReport& report);

    static bool ObjectFilterCB_UID_G_ICF(void* object, void* params, void* data);
    static bool ObjectFilterCB_ICF(void* object, void* params, void* data);

    int32_t mFlags = 0;
    const bp::IBroadPhase* mBroadPhase = nullptr;
    col::TVec3 mOrigin;
    col::TVec3 mDirection;
    float mLength = 0.0f;
    float mRadius = 0.0f;
    bool (*mFilter)(void*, void*, void*) = nullptr;
    TFilterData mFilterData;
    int32_t mNumHits = 0;
    float mNear = 0.0f;
    float mFar = -1.0f;
    phyRayHitReport mClosest;
    // The walk in progress on top; each iterator with its broad phase's owner.
    struct TWalk {
        bp::IRayCastIterator* mIterator;
        GPhyHandle<IEntity> mOwner;
    };
    std::vector<TWalk> mStack;
    GPhyHandle<IEntity> mWorld;
    TStats mStats;

private:
    // A non-mesh shape's ray test; the report names `named` (the geom or its body).
    bool TestShape(const CGeom& geom, IEntity& named, int32_t material, phyRayHitReport& report);
};

}  // namespace phy

// Counted handle on a result set; construction makes a fresh set.
class phyQueryRayCastResults {
public:
    using TStats = phy::CQueryRayCastResults::TStats;
    explicit phyQueryRayCastResults(unsigned capacity = 0);
    phyQueryRayCastResults(const phyQueryRayCastResults& other);
    phyQueryRayCastResults& operator=(const phyQueryRayCastResults& other);
    ~phyQueryRayCastResults();

    phy::CQueryRayCastResults* Get() const { return mObject; }
    bool First(phyRayHitReport& report) const { return mObject->First(report); }
    bool Next(phyRayHitReport& report) const { return mObject->Next(report); }
    bool FindClosest(phyRayHitReport& report) const { return mObject->FindClosest(report); }
    bool Closest(phyRayHitReport& report) const { return mObject->Closest(report); }
    void Clip(float far) const { mObject->Clip(far); }
    int GetFlags() const { return mObject->GetFlags(); }
    bool QueryStats(TStats& out) const;

private:
    phy::CQueryRayCastResults* mObject;
};

}  // namespace vdl
