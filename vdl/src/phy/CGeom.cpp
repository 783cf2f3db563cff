/*
 * Places a collision shape in a world or on a body, and gives callers a handle interface to it. A
 * geom keeps a start pose, an end pose and the interval between them; interpolation, velocities
 * and swept bounds are all derived from these three. The shape reaches world space through its
 * pivot matrix and then the pose. Pose setters mark the cached bounding volume dirty and tell the
 * owning world, if there is one, and GetBV rebuilds the volume on demand. Handles reach the geom
 * through a reference-counted record whose object pointer is cleared when the geom dies.
 */
#include "phy/CGeom.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "phy/CRigid.h"
#include "phy/CShapeManager.h"
#include "phy/phyAPI.h"

namespace vdl {
namespace phy {

namespace {

using TQuat = numeric::TQuaternion<float>;
using TVec = GVec3<float>;

#if defined(__SSE2__)
// GMat3x4's product (MulAffineRow) a row at a time on SSE lanes, each lane's
// products and sums in its order; -0 adds nothing to the first three lanes.
col::TMat34 MulAffineLanes(const col::TMat34& l, const col::TMat34& w) {
    const __m128 w0 = _mm_loadu_ps(&w.m[0]), w1 = _mm_loadu_ps(&w.m[4]), w2 = _mm_loadu_ps(&w.m[8]);
    col::TMat34 out;
    for (unsigned row = 0; row < 3; ++row) {
        const float* r = &l.m[4 * row];
        // Each result row is a blend of the rows of w, weighted by the first three entries of the
        // matching row of l. The translation r[3] belongs to the fourth lane alone. Padding the
        // other lanes with +0 would turn a sum of -0 into +0.
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(r[0]), w0), _mm_mul_ps(_mm_set1_ps(r[1]), w1)),
                                      _mm_mul_ps(_mm_set1_ps(r[2]), w2));
        _mm_storeu_ps(&out.m[4 * row], _mm_add_ps(sum, _mm_setr_ps(-0.0f, -0.0f, -0.0f, r[3])));
    }
    return out;
}
#endif

}  // namespace

TPosQuatPhy ToFloatPose(const TPosQuatFixed& p) {
    TPosQuatPhy r;
    for (unsigned i = 0; i < 3; ++i) r.mPos[i] = p.mPos[i].ToFloat();
    for (unsigned i = 0; i < 4; ++i) r.mQuat[i] = p.mQuat[i].ToFloat();
    return r;
}

// The quaternion is converted component by component and not renormalised, so any precision lost
// here stays in its length.
TPosQuatFixed ToFixedPose(const TPosQuatPhy& p) {
    using TFixed = numeric::TFixedPoint<15u, int>;
    TPosQuatFixed r;
    for (unsigned i = 0; i < 3; ++i) r.mPos[i] = TFixed::FromFloatTruncated(p.mPos[i]);
    for (unsigned i = 0; i < 4; ++i) r.mQuat[i] = TFixed::FromFloatTruncated(p.mQuat[i]);
    return r;
}

// Objects sharing a group never collide. Otherwise it is enough that one side's filter accepts the
// other's class: with a of class 1 and filter 2, and b of class 2 and filter 0, the masks give 2 |
// 0, so the pair collides although b accepts nothing.
bool TCollidableObjectParams::DefaultCollisionPFCB(void*, void* paramsA, void*, void* paramsB) {
    const auto* a = static_cast<const TCollidableObjectParams*>(paramsA);
    const auto* b = static_cast<const TCollidableObjectParams*>(paramsB);
    if (a->mCollisionGroup == b->mCollisionGroup) return false;
    return ((a->mCollisionClassFilter & b->mCollisionClass) | (a->mCollisionClass & b->mCollisionClassFilter)) != 0;
}

// Same rule as the collision filter, but on separate group and class fields, so a pair can
// intersect without colliding or the reverse.
bool TCollidableObjectParams::DefaultIntersectionPFCB(void*, void* paramsA, void*, void* paramsB) {
    const auto* a = static_cast<const TCollidableObjectParams*>(paramsA);
    const auto* b = static_cast<const TCollidableObjectParams*>(paramsB);
    if (a->mIntersectionGroup == b->mIntersectionGroup) return false;
    return ((a->mIntersectionClassFilter & b->mIntersectionClass) |
            (a->mIntersectionClass & b->mIntersectionClassFilter)) != 0;
}

phyEntity IEntity::GetEntityAPI() { return phyEntity(); }

CGeom::CGeom(IShape* shape, const TPosQuatPhy& pivot)
    : mShape(shape), mPivot(pivot), mPose(TPosQuatPhy::Identity()), mPrevPose(TPosQuatPhy::Identity()) {
    mPivotMatrix = pivot.mQuat.ToMat3x4(pivot.mPos);
    mWeak = new GWeakObj<CGeom>();
    mWeak->mObject = this;
    // This reference belongs to the geom itself and is returned in the destructor, so the record
    // lasts at least as long as the geom.
    mWeak->AddRef();
    // The record's address serves as a group number no other living geom has, so by default the
    // group test rejects no pair of different geoms.
    mCOP.mCollisionGroup = mCOP.mIntersectionGroup = reinterpret_cast<uintptr_t>(mWeak);
}

// The pointer is cleared before the reference is dropped, because Release may end the record's
// life. Handles that still hold the record then find a null object.
CGeom::~CGeom() {
    mWeak->mObject = nullptr;
    mWeak->Release();
}

// Gives the shape back to the manager by its key. The base destructor body runs after this and
// does not use the shape.
template <class TShape>
CGeomManagedShape<TShape>::~CGeomManagedShape() {
    phyAPI::GetShapeManager().ReleaseShape(mKey);
}
// The destructor template is defined in this source file, so it must be instantiated here for each
// mesh type other files use.
template class CGeomManagedShape<TShapeConvexTriMesh>;
template class CGeomManagedShape<TShapeGroundTriMesh>;

// Starts at rest, with equal poses and a zero interval. The dirty flag is set directly, so the
// world is not notified here.
void CGeom::Init(IEntity* owner, const TPosQuatPhy& pose, int flags) {
    mOwner = owner;
    mPose = mPrevPose = pose;
    mFlags = flags;
    mMovementInterval = 0.0f;
    mBVDirty = true;
}

phyEntity CGeom::GetEntityAPI() { return phyEntity(phyGeom(mWeak)); }

// Yields null for a geom without an owner or owned by a body. Callers rely on that to skip world
// notification and re-registration.
IGeomWorld* CGeom::GetWorld() const {
    if (mOwner == nullptr || mOwner->GetEntityType() != eWorld) return nullptr;
    // A virtual call: a cross-cast costs more than the pose update it guards.
    return mOwner->GetGeomWorld();
}

void CGeom::SetDirtyBV() {
    mBVDirty = true;
    if (IGeomWorld* world = GetWorld()) world->NotifyEntityDirtyBV(this);
}

bool CGeom::IsFrozen() const {
    // A world's geom never moves by itself; a body's geom is as frozen as its body.
    if (mOwner == nullptr || mOwner->GetEntityType() == eWorld) return true;
    // The type test must come first, since the static cast is valid only for a rigid owner. Other
    // owner types count as not frozen.
    return mOwner->GetEntityType() == eRigid && static_cast<const CRigid*>(mOwner)->mFrozen;
}

// Interpolates between the start pose at t = 0 and the end pose at t = 1, clamping outside that
// range. Positions at x = 2 and x = 6 give x = 3 for t = 0.25. Without a positive interval the end
// pose is returned for every t.
TPosQuatPhy CGeom::GetPQ(float t) const {
    if (!(mMovementInterval > 0.0f) || t >= 1.0f) return mPose;
    if (t <= 0.0f) return mPrevPose;
    TPosQuatPhy r;
    r.mPos = mPrevPose.mPos + (mPose.mPos - mPrevPose.mPos) * t;
    const TQuat q0 = mPrevPose.mQuat;
    TQuat q1 = mPose.mQuat;
    // q and -q are the same rotation. Flipping the sign makes the blend take the shorter arc and
    // keeps the sum away from zero length before it is normalised.
    if (Dot(q0, q1) < 0.0f) q1 = -q1;
    r.mQuat = (q0 + (q1 - q0) * t).Normalized();
    return r;
}

col::TMat34 CGeom::GetTransformP2W(float t) const {
    const TPosQuatPhy p = GetPQ(t);
    return p.mQuat.ToMat3x4(p.mPos);
}
col::TMat34 CGeom::GetTransformP2W() const { return mPose.mQuat.ToMat3x4(mPose.mPos); }
col::TMat34 CGeom::GetTransformS2W(float t) const { return GetTransformP2W(t) * mPivotMatrix; }
col::TMat34 CGeom::GetTransformS2W() const {
#if defined(__SSE2__)
    return MulAffineLanes(GetTransformP2W(), mPivotMatrix);
#else
    return GetTransformP2W() * mPivotMatrix;
#endif
}

// Derives both velocities from the pose difference over the interval; without a positive interval
// both stay zero.
void CGeom::ComputeVelAndVelRot(TVec& vel, TVec& velRot) const {
    vel = velRot = TVec();
    const float dt = mMovementInterval;
    if (!(dt > 0.0f)) return;
    vel = (mPose.mPos - mPrevPose.mPos) * (1.0f / dt);
    const TQuat& q0 = mPrevPose.mQuat;
    const TQuat& q1 = mPose.mQuat;
    float w = Dot(q0, q1);
    // Nearly equal or opposite quaternions mean almost no turn, roughly below 0.003 radians.
    // Leaving here keeps the linear velocity already written and avoids an inverse square root of
    // nearly zero.
    if (std::fabs(std::fabs(w) - 1.0f) <= 0.000001f) return;
    w = std::max(-1.0f, std::min(1.0f, w));
    float theta = 2.0f * std::acos(w);
    const TQuat rel = q1 * q0.Conjugate();
    // The vector part of a unit quaternion has length sin(theta / 2), which equals sqrt(1 - w *
    // w), so this scales the axis to unit length.
    TVec axis = TVec(rel.x, rel.y, rel.z) * col::FastInvSqrt(1.0f - w * w);
    const float pi = 3.14159265358979f;
    // A turn beyond half a circle is replaced by the shorter one about the opposite axis: 270
    // degrees becomes 90.
    if (theta > pi) {
        theta = 2.0f * pi - theta;
        axis = -axis;
    }
    velRot = axis * (theta / dt);
}

TVec CGeom::ComputeVel() const {
    TVec v, w;
    ComputeVelAndVelRot(v, w);
    return v;
}
TVec CGeom::ComputeVelRot() const {
    TVec v, w;
    ComputeVelAndVelRot(v, w);
    return w;
}
// Adds the turning contribution about the geom's end position, not about the shape's centre.
TVec CGeom::ComputeVelAtGlobalPoint(const TVec& p) const {
    TVec v, w;
    ComputeVelAndVelRot(v, w);
    return v + Cross(w, p - mPose.mPos);
}
float CGeom::ComputeVelUpperBound() const {
    TVec v, w;
    ComputeVelAndVelRot(v, w);
    return std::sqrt(Dot(v, v) + Dot(w, w));
}

TVec CGeom::GetCenterCCD(float t) const {
    if (mOwner != nullptr && mOwner->GetEntityType() != eWorld) return GetPos(t);
    return GetTransformS2W(t).TransformPoint(mShape->ComputeLocalCoM());
}

// Moves the pivot to a new world pose while the shape stays where it is. With the geom at x = 5
// and the shape offset by 1, a new unrotated pivot at x = 4 gives an offset of 2, so the shape
// remains at x = 6. The world transform and rotation must be read before the members change. Any
// movement in progress is dropped.
void CGeom::ChangePivot(const TPosQuatPhy& pivot) {
    const col::TMat34 s2w = GetTransformS2W();
    const TQuat shapeQuat = mPose.mQuat * mPivot.mQuat;
    mPivot.mPos = pivot.mQuat.Conjugate().Rotate(s2w.GetTranslation() - pivot.mPos);
    mPivot.mQuat = (pivot.mQuat.Conjugate() * shapeQuat).Normalized();
    mPivotMatrix = mPivot.mQuat.ToMat3x4(mPivot.mPos);
    mPose = mPrevPose = pivot;
    mMovementInterval = 0.0f;
    SetDirtyBV();
}

void CGeom::ComputeBV(col::TSimpleBV3& out) const {
    if (mMovementInterval != 0.0f && (mFlags & eSweptBounds) != 0) {
        const TVec c0 = GetCenterCCD(0.0f), c1 = GetCenterCCD(1.0f);
        const TVec d = c1 - c0;
        // Centres no more than 0.001 apart are treated as one point, so a plain sphere replaces a
        // capsule with almost no axis.
        if (Dot(d, d) <= 0.000001f) {
            col::GSphere<3u> s;
            s.mCenter = c1;
            s.mRadius = mShape->mBoundingRadius;
            out = s;
        } else {
            col::TSweptSphere3 s;
            s.mP0 = c0;
            s.mP1 = c1;
            s.mRadius = mShape->mBoundingRadius;
            out = s;
        }
        return;
    }
    // In place when the volume already is a box.
    if (out.GetKind() == col::TSimpleBV3::eAABB) {
        mShape->ComputeAABB(GetTransformS2W(), out.get<col::GAABB<3u>>());
        return;
    }
    col::GAABB<3u> box;
    mShape->ComputeAABB(GetTransformS2W(), box);
    // Storing a box also changes the volume's kind, so the next unswept update can write in place.
    out = box;
}

// The reference points at the cache, so its content changes when a later call rebuilds it after a
// move.
const col::TSimpleBV3& CGeom::GetBV() {
    if (mBVDirty) {
        ComputeBV(mBV);
        mBVDirty = false;
    }
    return mBV;
}

bool CGeom::ProjectSphereSet(unsigned count, const col::TVec3* centres, unsigned numRadii, const float* radii,
                             col::TProjectionData* out) const {
    return mShape->ProjectSphereSet(GetTransformS2W(), count, centres, numRadii, radii, out);
}

// Jumps to the pose without movement: both poses match and the interval is zero, so velocities
// read as zero.
void CGeom::SetPQ(const TPosQuatPhy& pose) {
    // Read once, member by member: callers build the pose on the stack with
    // narrow stores, and copying it (or mPose after it) as overlapping wide
    // words stalls on them.
    const GVec3<float> position = pose.mPos;
    const TQuat rotation = pose.mQuat;
    mPose.mPos = position;
    mPose.mQuat = rotation;
    mPrevPose.mPos = position;
    mPrevPose.mQuat = rotation;
    mMovementInterval = 0.0f;
    SetDirtyBV();
}

// The current pose becomes the start of the movement, so it must be saved before being
// overwritten. Going from x = 1 to x = 3 with interval 0.5 gives a velocity of 4.
void CGeom::MovePQ(const TPosQuatPhy& pose, float interval) {
    mPrevPose = mPose;
    mPose = pose;
    mMovementInterval = interval;
    SetDirtyBV();
}

void CGeom::SetMovementPQ(const TPosQuatPhy& start, const TPosQuatPhy& end, float interval) {
    mPrevPose = start;
    mPose = end;
    mMovementInterval = interval;
    SetDirtyBV();
}

void CGeom::SetFlags(int flags) {
    if (flags == mFlags) return;
    IGeomWorld* world = GetWorld();
    // The geom leaves the world with its old flags and enters with the new ones, so a world that
    // sorts geoms by flags can find it on removal. SetEnabled follows the same order.
    if (world != nullptr) world->RemoveEntity(this);
    mFlags = flags;
    if (world != nullptr) world->AddEntity(this);
}

void CGeom::SetEnabled(bool enabled) {
    if (enabled == mEnabled) return;
    IGeomWorld* world = GetWorld();
    if (world != nullptr) world->RemoveEntity(this);
    mEnabled = enabled;
    if (world != nullptr) world->AddEntity(this);
}

}  // namespace phy

// Works only for a geom owned directly by a world; for a dead handle or a body's geom it returns
// false and changes nothing. The world is told while the geom is still alive.
bool phyGeom::Destroy() {
    if (!IsOk()) return false;
    phy::CGeom* geom = Imp();
    phy::IGeomWorld* world = geom->GetWorld();
    if (world == nullptr) return false;
    world->RemoveEntity(geom);
    world->NotifyGeomLeaving(geom);
    const bool last = ReleaseRecord();
    delete geom;
    return last;
}

// This and the plain accessors below use Imp() unchecked, so the handle must refer to a living
// geom.
GPosQuat<float> phyGeom::GetPQ() const { return Imp()->mPose; }
void phyGeom::SetPQ(const GPosQuat<float>& pose) const { Imp()->SetPQ(pose); }
void phyGeom::SetPQ(const phy::TPosQuatFixed& pose) const { Imp()->SetPQ(phy::ToFloatPose(pose)); }
void phyGeom::MovePQ(const GPosQuat<float>& pose, float interval) const { Imp()->MovePQ(pose, interval); }
void phyGeom::MovePQ(const phy::TPosQuatFixed& pose, float interval) const {
    Imp()->MovePQ(phy::ToFloatPose(pose), interval);
}
void phyGeom::SetMovementPQ(const GPosQuat<float>& start, const GPosQuat<float>& end, float interval) const {
    Imp()->SetMovementPQ(start, end, interval);
}
void phyGeom::SetMovementPQ(const phy::TPosQuatFixed& start, const phy::TPosQuatFixed& end, float interval) const {
    Imp()->SetMovementPQ(phy::ToFloatPose(start), phy::ToFloatPose(end), interval);
}
// Ends the movement but leaves the start pose stored; with a zero interval, interpolation and
// velocities ignore it.
void phyGeom::SyncMoved() const { Imp()->mMovementInterval = 0.0f; }
GPosQuat<float> phyGeom::GetS2P() const { return Imp()->mPivot; }
int phyGeom::GetFlags() const { return Imp()->mFlags; }
bool phyGeom::IsStatic() const { return (Imp()->mFlags & phy::CGeom::eStatic) != 0; }
bool phyGeom::IsBoundary() const { return (Imp()->mFlags & phy::CGeom::eBoundary) != 0; }
void phyGeom::SetFlags(int flags) const { Imp()->SetFlags(flags); }
bool phyGeom::IsEnabled() const { return Imp()->mEnabled; }
void phyGeom::SetEnabled(bool enabled) const { Imp()->SetEnabled(enabled); }
int phyGeom::GetMaterial() const { return Imp()->mMaterial; }
void phyGeom::SetMaterial(int material) const { Imp()->mMaterial = material; }
void* phyGeom::GetUserData() const { return Imp()->mUserData; }
void phyGeom::SetUserData(void* data) const { Imp()->mUserData = data; }
// The result points into the geom, so it must not be used after the geom is destroyed.
phyCOP phyGeom::GetCOP() const { return phyCOP(&Imp()->mCOP); }
phyEntity phyGeom::GetOwner() const {
    phy::IEntity* owner = Imp()->mOwner;
    return owner != nullptr ? owner->GetEntityAPI() : phyEntity();
}
phyGeom phyGeom::Next() const {
    phy::CGeom* geom = Imp();
    phy::IGeomWorld* world = geom->GetWorld();
    phy::CGeom* next = world != nullptr ? world->GetNextGeom(geom) : nullptr;
    return next != nullptr ? phyGeom(next->mWeak) : phyGeom();
}
GVec3<float> phyGeom::GetVel() const { return Imp()->ComputeVel(); }
GVec3<float> phyGeom::GetVelRot() const { return Imp()->ComputeVelRot(); }

namespace {
// Gives an empty handle when there is no record, the geom is gone or its shape has another type,
// so the casts below may be called on an empty handle. The order of the tests guards each
// dereference.
template <class THandle>
THandle CastIf(phy::GWeakObj<phy::CGeom>* record, phy::IShape::EType type) {
    if (record == nullptr || record->mObject == nullptr || record->mObject->mShape->GetType() != type) return THandle();
    return THandle(record);
}
}  // namespace

phyGeomSphere phyGeom::AsSphere() const { return CastIf<phyGeomSphere>(mRecord, phy::IShape::eSphere); }
phyGeomCapsule phyGeom::AsCapsule() const { return CastIf<phyGeomCapsule>(mRecord, phy::IShape::eCapsule); }
phyGeomBox phyGeom::AsBox() const { return CastIf<phyGeomBox>(mRecord, phy::IShape::eBox); }
phyGeomPlane phyGeom::AsPlane() const { return CastIf<phyGeomPlane>(mRecord, phy::IShape::ePlane); }
phyGeomConvexTriMesh phyGeom::AsConvexTriMesh() const {
    return CastIf<phyGeomConvexTriMesh>(mRecord, phy::IShape::eConvexTriMesh);
}
phyGeomGroundTriMesh phyGeom::AsGroundTriMesh() const {
    return CastIf<phyGeomGroundTriMesh>(mRecord, phy::IShape::eGroundTriMesh);
}

}  // namespace vdl
