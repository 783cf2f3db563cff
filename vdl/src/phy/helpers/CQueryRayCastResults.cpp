/*
 * Casts a ray through the world's broad phase and yields hits one at a time. QueryRayCast
 * refreshes the broad phase and hands the ray to Init, which stores it, picks an object filter and
 * clips the ray to the world box; no walk starts until First. First and Next drive a stack of
 * broad-phase iterators: a candidate is either tested against its shape or, for a rigid system,
 * pushes a nested walk over that system's own broad phase. The stack, the far limit, the hit count
 * and the closest hit are shared state, so Init or InitEmpty has to run before First.
 */
#include "phy/helpers/CQueryRayCastResults.h"

#include <algorithm>
#include <cmath>

#include "phy/BP/BroadPhase.h"
#include "phy/CConstrainedParticleSystem.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CUniverse.h"
#include "phy/res/CTriMesh_Descriptor.h"

namespace vdl {
namespace phy {

namespace {

// Narrows [near, far] to the part of the ray inside the box (slab test, axes
// x, y, z); an axis nearly parallel to the ray with the origin outside its
// slab empties the interval, and the first axis that empties it ends the test.
void ClipRayToBox(const col::GAABB<3u>& box, const col::TVec3& origin, const col::TVec3& dir, float& nearLimit,
                  float& farLimit) {
    // Works relative to the box centre, so each slab is the range -half to +half. With a slab from
    // 2 to 4, origin 0 and direction 1: centre 3, half 1, q -3, giving a = 2 and b = 4. The limits
    // are distances along the ray if the direction has unit length.
    const col::TVec3 centre = (box.mMin + box.mMax) * 0.5f;
    const col::TVec3 half = (box.mMax - box.mMin) * 0.5f;
    const col::TVec3 q = origin - centre;
    for (unsigned i = 0; i < 3; ++i) {
        // Avoids dividing by a value near zero. An origin within the slab leaves the interval as
        // it was.
        if (std::fabs(dir[i]) < 0.001f) {
            if (half[i] < std::fabs(q[i])) {
                nearLimit = 0.0f;
                farLimit = -1.0f;
                return;
            }
            continue;
        }
        const float a = (-half[i] - q[i]) / dir[i];
        const float b = (half[i] - q[i]) / dir[i];
        // A negative direction component swaps entry and exit, so the two are sorted before they
        // narrow the interval.
        const float lo = std::min(a, b), hi = std::max(a, b);
        if (lo > nearLimit) nearLimit = lo;
        if (hi < farLimit) farLimit = hi;
        if (i < 2 && farLimit < nearLimit) return;
    }
}

const TCollidableObjectParams* ParamsOf(void* params) { return static_cast<const TCollidableObjectParams*>(params); }

}  // namespace

// Accepts an object that shares a class bit with the mask, lies outside the excluded group and is
// not the excluded entity. For example, class 4 passes mask 6 (4 & 6 = 4) but fails mask 3. The
// UID is read last, after the cheaper parameter checks.
bool CQueryRayCastResults::ObjectFilterCB_UID_G_ICF(void* object, void* params, void* data) {
    const auto* filter = static_cast<const TFilterData*>(data);
    const TCollidableObjectParams* cop = ParamsOf(params);
    if ((cop->mIntersectionClass & filter->mClassMask) == 0) return false;
    if (cop->mIntersectionGroup == filter->mGroup) return false;
    return static_cast<IEntity*>(object)->GetUID() != filter->mUID;
}

bool CQueryRayCastResults::ObjectFilterCB_ICF(void*, void* params, void* data) {
    return (ParamsOf(params)->mIntersectionClass & static_cast<const TFilterData*>(data)->mClassMask) != 0;
}

// Leaves an interval with far below near, which makes First return false, and a zero hit count,
// which makes Closest return false.
void CQueryRayCastResults::InitEmpty() {
    mStack.clear();
    mNumHits = 0;
    mClosest.mValid = 0;
    mNear = 0.0f;
    mFar = -1.0f;
}

void CQueryRayCastResults::Init(int flags, const bp::IBroadPhase* broadPhase, const GPhyHandle<IEntity>& owner,
                                const col::GAABB<3u>& box, const col::TVec3& origin, const col::TVec3& direction,
                                float length, float radius, uintptr_t uid, uintptr_t group, uint32_t classMask) {
    mFlags = flags;
    mBroadPhase = broadPhase;
    mWorld = owner;
    mOrigin = origin;
    mDirection = direction;
    mLength = length;
    mRadius = radius;
    mFilterData = TFilterData{uid, group, classMask};
    // Picks the least work that still honours the request: the full filter if an entity or group
    // is excluded, the class test if just the mask restricts, otherwise the accept-all callback.
    if (uid != 0 || group != kNoGroup) {
        mFilter = &ObjectFilterCB_UID_G_ICF;
    } else if (classMask != 0xFFFFFFFFu) {
        mFilter = &ObjectFilterCB_ICF;
    } else {
        mFilter = &bp::IRayCastIterator::AlwaysTrueOFCB;
    }
    mStack.clear();
    mNumHits = 0;
    mClosest.mValid = 0;
    // Starts beyond the ray's end so that the first hit replaces it: with length 10 the start
    // value is 11, and a hit at 10 still counts as closer.
    mClosest.mDistance = length + 1.0f;
    mNear = 0.0f;
    mFar = length;
    ClipRayToBox(box, origin, direction, mNear, mFar);
    ++mStats.mCasts;
}

// Restarts the walk at the world's broad phase and returns its first hit. The hit count, the
// closest hit and mFar are not reset here; they carry on from Init.
bool CQueryRayCastResults::First(phyRayHitReport& report) {
    mStack.clear();
    if (mFar < mNear || mBroadPhase == nullptr || !mWorld.IsOk()) return false;
    bp::IRayCastIterator* it = mBroadPhase->GetRCI();
    if (it == nullptr) return false;
    it->mOrigin = mOrigin;
    it->mDirection = mDirection;
    it->mNear = mNear;
    it->mFar = mFar;
    it->mRadius = mRadius;
    it->mFilter = mFilter;
    // The iterator keeps a pointer into this object, so this object has to outlive the walk.
    it->mFilterData = &mFilterData;
    it->mKindMask = 3;
    it->_Begin();
    mStack.push_back(TWalk{it, mWorld});
    return Next(report);
}

// Resumes the walk on top of the stack until a candidate gives a hit. A nested system is walked to
// its end before the outer walk goes on. Hits are not sorted by distance.
bool CQueryRayCastResults::Next(phyRayHitReport& report) {
    while (!mStack.empty()) {
        // The iterator came from its owner's broad phase, so the owner's handle is checked before
        // the pointer is used; a dead owner just drops its walk.
        if (!mStack.back().mOwner.IsOk() || !mWorld.IsOk()) {
            mStack.pop_back();
            continue;
        }
        bp::IRayCastIterator* it = mStack.back().mIterator;
        // Set again at each step, so a hit that lowered mFar also shortens walks already on the
        // stack.
        it->mFar = mFar;
        bp::TProxy* proxy = it->_Next();
        if (proxy == nullptr) {
            mStack.pop_back();
            continue;
        }
        ++mStats.mCandidates;
        // False means a miss or a newly pushed system walk; in both cases the loop goes on with
        // whatever is now on top.
        if (!ProcessProxy(proxy, report)) continue;
        ++mNumHits;
        ++mStats.mHits;
        // The strict comparison keeps the earlier of two hits at equal distance.
        if (report.mDistance < mClosest.mDistance) mClosest = report;
        // With this flag a hit at 5 limits later shape tests to distance 5, so farther candidates
        // drop out.
        if ((mFlags & eClipToHits) != 0) mFar = report.mDistance;
        return true;
    }
    return false;
}

// Drains the walk, using the report as scratch space, then overwrites it with the closest hit
// recorded by Next.
bool CQueryRayCastResults::FindClosest(phyRayHitReport& report) {
    if (First(report)) {
        while (Next(report)) {
        }
    }
    return Closest(report);
}

bool CQueryRayCastResults::Closest(phyRayHitReport& report) const {
    if (mNumHits == 0) return false;
    report = mClosest;
    return true;
}

// The entity's type tag decides the cast, so tag and real class have to agree. Other types count
// as misses.
bool CQueryRayCastResults::ProcessProxy(bp::TProxy* proxy, phyRayHitReport& report) {
    auto* entity = static_cast<IEntity*>(proxy->mObject);
    switch (entity->GetEntityType()) {
        case IEntity::eRigidSystem:
            return ProcessCRS(static_cast<CConstrainedRigidSystem*>(entity), report);
        case IEntity::eParticleSystem:
            return ProcessCPS(static_cast<CConstrainedParticleSystem*>(entity), report);
        case IEntity::eGeom:
            return ProcessGeom(static_cast<CGeom*>(entity), report);
        case IEntity::eRigid:
            return ProcessRigid(static_cast<CRigid*>(entity), report);
        default:
            return false;
    }
}

// Ground meshes take their own cached test because they report the face hit, which selects a
// material per face. Other shapes go through TestShape.
bool CQueryRayCastResults::ProcessGeom(CGeom* geom, phyRayHitReport& report) {
    ++mStats.mTests;
    if (geom->mShape->GetType() == IShape::eGroundTriMesh) {
        const auto* shape = static_cast<const TShapeGroundTriMesh*>(geom->mShape);
        float param = 0.0f;
        col::TVec3 point, normal;
        unsigned face = ~0u;
        if (!shape->TestRayWithCache(mOrigin, mDirection, mFar, param, point, normal, face)) return false;
        report.mEntity = geom->GetEntityAPI();
        report.mDistance = param;
        report.mNormal = normal;
        report.mValid = 1;
        if ((mFlags & eMaterial) != 0) {
            const CTriMesh_Descriptor& mesh = *shape->mMesh;
            // Maps face to mesh-local slot to material index: if face 7 has slot 2 and
            // mMaterials[2] is 9, the report gets 9. A mesh without a face table uses slot 0, and
            // a slot out of range gives material 0.
            const uint32_t local = mesh.mFaceMaterials != nullptr ? mesh.mFaceMaterials[face] : 0u;
            report.mMaterial = local < mesh.GetNumMaterials() ? int32_t(mesh.mMaterials[local]) : 0;
        }
        return true;
    }
    return TestShape(*geom, *geom, geom->mMaterial, report);
}

bool CQueryRayCastResults::ProcessRigid(CRigid* body, phyRayHitReport& report) {
    ++mStats.mTests;
    return body->mGeom != nullptr && TestShape(*body->mGeom, *body, body->mMaterial, report);
}

// Tests the geom's shape at the geom's transform but reports the entity passed as named, which
// lets a rigid body appear under its own identity and material. On a miss the report stays
// untouched.
bool CQueryRayCastResults::TestShape(const CGeom& geom, IEntity& named, int32_t material, phyRayHitReport& report) {
    col::TRayCollisionData data;
    if (!geom.mShape->TestRay(geom.GetTransformS2W(), mOrigin, mDirection, mFar, data) || data.mNumHits == 0) {
        return false;
    }
    report.mEntity = named.GetEntityAPI();
    report.mDistance = data.mParam;
    report.mNormal = data.mNormal;
    report.mValid = 1;
    if ((mFlags & eMaterial) != 0) report.mMaterial = material;
    return true;
}

// Reports no hit itself: it pushes a walk over the system's bodies and returns false, so that Next
// continues inside the system.
bool CQueryRayCastResults::ProcessCRS(CConstrainedRigidSystem* system, phyRayHitReport&) {
    if (system->mBP == nullptr) return false;
    bp::IRayCastIterator* it = system->mBP->GetRCI();
    if (it == nullptr) return false;
    col::GAABB<3u> box;
    system->GetBV().CastInto(box);
    float nearLimit = 0.0f, farLimit = mFar;
    ClipRayToBox(box, mOrigin, mDirection, nearLimit, farLimit);
    // Proxies are refreshed first, then the broad phase, and only then does _Begin start the walk;
    // otherwise it would run over old bounds.
    system->UpdateProxiesBP();
    system->mBP->Update();
    it->mOrigin = mOrigin;
    it->mDirection = mDirection;
    it->mNear = std::max(nearLimit, mNear);
    it->mFar = farLimit;
    it->mRadius = mRadius;
    it->mFilter = mFilter;
    it->mFilterData = &mFilterData;
    it->mKindMask = 1;
    it->_Begin();
    mStack.push_back(TWalk{it, GPhyHandle<IEntity>(system->mWeakObj)});
    return false;
}

// Treats the ray as a tube of radius mRadius and reports the lowest-indexed particle inside it.
// With origin 0, direction (1,0,0) and radius 0.5, a particle at (5,0.3,0) gives t = 5 and squared
// miss 0.09, below 0.25, so it hits at 5. This projection needs a unit direction.
bool CQueryRayCastResults::ProcessCPS(CConstrainedParticleSystem* system, phyRayHitReport& report) {
    ++mStats.mTests;
    const float r2 = mRadius * mRadius;
    for (int i = 0; i < system->NumParticles(); ++i) {
        const col::TVec3 off = system->mPositions[i] - mOrigin;
        const float t = Dot(off, mDirection);
        if (t < 0.0f || t > mFar) continue;
        const col::TVec3 miss = off - mDirection * t;
        if (Dot(miss, miss) > r2) continue;
        report.mEntity = system->GetEntityAPI();
        report.mDistance = t;
        report.mIndex = i;
        report.mNormal = col::TVec3(0.0f, 0.0f, 1.0f);
        report.mValid = 1;
        if ((mFlags & eMaterial) != 0) report.mMaterial = -1;
        return true;
    }
    return false;
}

}  // namespace phy

phyQueryRayCastResults::phyQueryRayCastResults(unsigned) : mObject(new phy::CQueryRayCastResults()) {
    mObject->AddRef();
}
phyQueryRayCastResults::phyQueryRayCastResults(const phyQueryRayCastResults& other) : mObject(other.mObject) {
    if (mObject != nullptr) mObject->AddRef();
}
phyQueryRayCastResults& phyQueryRayCastResults::operator=(const phyQueryRayCastResults& other) {
    // Taking the new reference before releasing the old one keeps the object alive on
    // self-assignment.
    if (other.mObject != nullptr) other.mObject->AddRef();
    if (mObject != nullptr) mObject->Release();
    mObject = other.mObject;
    return *this;
}
phyQueryRayCastResults::~phyQueryRayCastResults() {
    if (mObject != nullptr) mObject->Release();
    mObject = nullptr;
}
// The counters add up over successive queries on the same result object, since Init does not clear
// them.
bool phyQueryRayCastResults::QueryStats(TStats& out) const {
    if (mObject == nullptr) return false;
    out = mObject->mStats;
    return true;
}

// Prepares the query without searching: true means First may be called, even if the ray misses the
// world box. Copied handles share one result object, so a new query replaces what all of them see.
bool phyUniverse::QueryRayCast(phyQueryRayCastResults& results, int flags, const GVec3<float>& origin,
                               const GVec3<float>& direction, float length, float radius, uintptr_t uid,
                               uintptr_t group, uint32_t classMask) const {
    phy::CQueryRayCastResults* set = results.Get();
    if (!IsOk()) {
        set->InitEmpty();
        return false;
    }
    phy::CUniverse* world = Imp();
    const phy::col::TSimpleBV3& volume = world->GetWorldBV();
    if (volume.GetKind() == phy::col::TSimpleBV3::eNone || world->mBroadPhase == nullptr) {
        set->InitEmpty();
        return false;
    }
    world->UpdateProxiesBP();
    world->mBroadPhase->Update();
    phy::col::GAABB<3u> box;
    volume.CastInto(box);
    set->Init(flags, world->mBroadPhase, *this, box, origin, direction, length, radius, uid, group, classMask);
    return true;
}

}  // namespace vdl
