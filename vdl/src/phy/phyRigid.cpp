/*
 * Implements handle objects over rigid bodies and their geometry. A phyRigid pairs a weak record
 * of the owning system with an untyped body pointer and the slot generation seen at construction,
 * and IsOk compares these with the live slot. Most accessors go straight to the body without that
 * test, so a caller holding an old handle must ask IsOk first. Pose calls speak of the pivot while
 * the body stores its own position, and setters that move or push the body end by unfreezing it.
 * The typed geometry handles cast to the concrete geom, write the shape and then mark it dirty.
 */
#include "phy/CConstrainedRigidSystem.h"

#include "phy/helpers/CQueryRayCastOnTriMeshResults.h"
#include "phy/res/CTriMesh_Descriptor.h"

namespace vdl {

namespace {

using TSlot = phy::CConstrainedRigidSystem::TRigidSlot;
using TVec = GVec3<float>;

// Casts without any test, so an empty handle yields null here and the caller must not dereference
// it.
phy::CRigid* Body(const phyRigid& h) { return static_cast<phy::CRigid*>(h.mBody); }

}  // namespace

// The generation is copied out of the slot that contains the body, so a non-null body has to be
// one stored in a TRigidSlot. This copy is what later lets IsOk tell the same body from a new one
// placed in the same slot.
phyRigid::phyRigid(phy::GWeakObj<phy::IEntity>* record, void* body) : GPhyHandle(record), mBody(body) {
    if (body != nullptr) mGeneration = static_cast<TSlot*>(static_cast<phy::CRigid*>(body))->mGeneration;
}

bool phyRigid::IsOk() const {
    if (mRecord == nullptr || mBody == nullptr || mRecord->mObject == nullptr) return false;
    auto* system = static_cast<phy::CConstrainedRigidSystem*>(mRecord->mObject);
    auto* slot = static_cast<TSlot*>(Body(*this));
    // Ids are grouped 32 to a bucket: id 70 gives bucket 2, so the system needs at least 3 buckets
    // for the id to be in range.
    if (unsigned(slot->mId >> 5) >= system->mRigids.GetNumBuckets()) return false;
    // The owner must match and the generation must be unchanged. A slot reused since this handle
    // was made carries another generation, so the old handle fails even though its pointer still
    // leads to a body.
    return slot->mOwner == system && slot->mGeneration == mGeneration;
}

bool phyRigid::Destroy() {
    if (!IsOk()) return false;
    // The system is reached through mRecord, so the body has to be removed before the record is
    // released. Clearing mBody afterwards makes a second Destroy return false at the IsOk test.
    static_cast<phy::CConstrainedRigidSystem*>(mRecord->mObject)->RemoveRigid(Body(*this));
    ReleaseRecord();
    mBody = nullptr;
    return true;
}

// Walks the system's list of used slots by index and needs a valid handle, since nothing is
// checked here. An empty handle ends the walk, so a loop can run until IsOk turns false.
phyRigid phyRigid::Next() const {
    auto* system = static_cast<phy::CConstrainedRigidSystem*>(mRecord->mObject);
    const uint16_t next = static_cast<TSlot*>(Body(*this))->mNext;
    // The list may close on itself, so coming back to the used head counts as the end just like
    // the 0xFFFF index. Without the head test a walk over a circular list would never stop.
    if (next == 0xFFFFu || next == system->mRigids.GetUsedHead()) return phyRigid();
    return phyRigid(mRecord, system->mRigids.Get(next));
}

// Unlike the getters after it, this one checks the handle and gives 0 for a stale or empty one.
uintptr_t phyRigid::GetUID() const { return IsOk() ? Body(*this)->GetUID() : 0u; }
phyCRS phyRigid::GetCRS() const { return phyCRS(mRecord); }
phyGeom phyRigid::GetGeom() const { return phyGeom(Body(*this)->mGeom->mWeak); }
phyCOP phyRigid::GetCOP() const { return phyCOP(&Body(*this)->mGeom->mCOP); }

// Returns the pivot's position, which differs from the stored mPos whenever mPivotOffset is not
// zero.
GVec3<float> phyRigid::GetPos() const { return Body(*this)->GetPivotPQ().mPos; }
numeric::TQuaternion<float> phyRigid::GetQuat() const { return Body(*this)->mQuat; }
GPosQuat<float> phyRigid::GetPQ() const { return Body(*this)->GetPivotPQ(); }

void phyRigid::SetPos(const GVec3<float>& p) const {
    phy::CRigid* b = Body(*this);
    // Turns the wanted pivot position into the body position by taking away the rotated offset.
    // With no rotation, an offset of (0,0,1) and p = (0,0,5) store mPos = (0,0,4).
    b->mPos = p - b->mQuat.Rotate(b->mPivotOffset);
    // A direct placement has no duration, so the move time is zeroed; MovePQ stores its dt in the
    // same field.
    b->mMoveTime = 0.0f;
    b->SyncGeom();
    b->UnfreezeSligthly();
}

void phyRigid::SetQuat(const numeric::TQuaternion<float>& q) const {
    phy::CRigid* b = Body(*this);
    // The pivot has to be read before mQuat changes, because it depends on the old rotation.
    // Holding it fixed makes the body turn about its pivot rather than about mPos.
    const TVec pivot = b->GetPivotPQ().mPos;
    b->mQuat = q;
    b->mPos = pivot - q.Rotate(b->mPivotOffset);
    b->mMoveTime = 0.0f;
    b->RenormalizeRotations();
    // The world-space inertia depends on orientation, so it is refreshed after the rotation is
    // final. SetPos leaves the rotation alone and skips this step.
    b->SyncGlobalInertia();
    b->SyncGeom();
    b->UnfreezeSligthly();
}

void phyRigid::SetPQ(const GPosQuat<float>& pose) const {
    phy::CRigid* b = Body(*this);
    b->mQuat = pose.mQuat;
    // Uses the new rotation for the offset, so position and rotation must be taken from the same
    // pose.
    b->mPos = pose.mPos - pose.mQuat.Rotate(b->mPivotOffset);
    b->mMoveTime = 0.0f;
    b->RenormalizeRotations();
    b->SyncGlobalInertia();
    b->SyncGeom();
    b->UnfreezeSligthly();
}

void phyRigid::MovePQ(const GPosQuat<float>& pose, float dt) const {
    phy::CRigid* b = Body(*this);
    b->mMoveTime = dt;
    // The old pose is saved before the new one overwrites it. Moving these two lines below the
    // assignments would make previous and current pose equal, and the motion over dt would be
    // lost.
    b->mPrevPos = b->mPos;
    b->mPrevQuat = b->mQuat;
    b->mQuat = pose.mQuat;
    b->mPos = pose.mPos - pose.mQuat.Rotate(b->mPivotOffset);
    b->RenormalizeRotations();
    // Runs once the new pose, the previous pose and the move time are all in place. Bodies that
    // are not kinematic keep the velocity they had.
    if (b->mKinematic) b->RecomputeContinuousKinematicVel();
    b->SyncGlobalInertia();
    b->SyncGeom();
    b->UnfreezeSligthly();
}

GVec3<float> phyRigid::GetVel() const { return Body(*this)->mVel; }
GVec3<float> phyRigid::GetVelRot() const { return Body(*this)->mVelRot; }

// Changes of velocity, force and impulse wake the body slightly.
#define VDL_RIGID_CHANGE(expr)      \
    do {                            \
        phy::CRigid* b = Body(*this); \
        expr;                       \
        b->UnfreezeSligthly();      \
    } while (false)

// The two velocity setters replace the stored value, while the force, torque, impulse and twist
// calls below add to an accumulator, so several calls before a step sum up.
void phyRigid::SetVel(const GVec3<float>& v) const { VDL_RIGID_CHANGE(b->mVel = v); }
void phyRigid::SetVelRot(const GVec3<float>& w) const { VDL_RIGID_CHANGE(b->mVelRot = w); }
void phyRigid::ApplyForce(const GVec3<float>& f) const { VDL_RIGID_CHANGE(b->mForce += f); }
void phyRigid::ApplyTorque(const GVec3<float>& t) const { VDL_RIGID_CHANGE(b->mTorque += t); }
void phyRigid::ApplyImpulse(const GVec3<float>& j) const { VDL_RIGID_CHANGE(b->mImpulse += j); }
void phyRigid::ApplyTwist(const GVec3<float>& l) const { VDL_RIGID_CHANGE(b->mTwist += l); }
void phyRigid::ApplyForce(const GVec3<float>& f, const GVec3<float>& p, bool local) const {
    // The flag tells which space the point p is given in: the body's own when true, the world's
    // when false.
    VDL_RIGID_CHANGE(local ? b->ApplyForceAtLocalPoint(f, p) : b->ApplyForceAtGlobalPoint(f, p));
}
void phyRigid::ApplyImpulse(const GVec3<float>& j, const GVec3<float>& p, bool local) const {
    VDL_RIGID_CHANGE(local ? b->ApplyImpulseAtLocalPoint(j, p) : b->ApplyImpulseAtGlobalPoint(j, p));
}

#undef VDL_RIGID_CHANGE

float phyRigid::GetMass() const { return Body(*this)->mMass; }
void phyRigid::SetMass(float mass, bool recomputeInertia) const { Body(*this)->SetMass(mass, recomputeInertia); }
// Derived on each call from mass and shape volume, so it follows later size changes: mass 10 and
// volume 4 give 2.5.
float phyRigid::GetDensity() const { return Body(*this)->mMass / Body(*this)->mGeom->mShape->ComputeVolume(); }
void phyRigid::SetDensity(float density, bool recomputeInertia) const {
    Body(*this)->SetDensity(density, recomputeInertia);
}
void phyRigid::SetLocalInertia(const phy::TMat33& inertia) const { Body(*this)->SetLocalInertia(inertia); }
void phyRigid::SetCenterOfMassRelativeToPivot(const GPosQuat<float>& pose) const { Body(*this)->ChangeCoM(pose); }

int phyRigid::GetFlags() const { return Body(*this)->mFlags; }
// Replaces the whole flag word, so a caller that wants to change one bit must start from GetFlags.
void phyRigid::SetFlags(int flags) const {
    phy::CRigid* b = Body(*this);
    b->mFlags = flags;
    // A body that may no longer freeze cannot stay frozen, so it is woken here and its timer
    // restarts from zero.
    if ((flags & phy::CRigid::eCanFreeze) == 0 && b->mFrozen) {
        b->mFrozen = false;
        b->mFreezeTimer = 0.0f;
    }
    // Continuous collision needs the geom's bounds to cover the swept path, so the request is
    // passed on to the geom. A body without a geom just keeps the flag.
    if ((flags & phy::CRigid::eRequiresCCD) != 0 && b->mGeom != nullptr) b->mGeom->mFlags |= phy::CGeom::eSweptBounds;
}
bool phyRigid::CanFreeze() const { return (Body(*this)->mFlags & phy::CRigid::eCanFreeze) != 0; }
bool phyRigid::IsFrozen() const { return Body(*this)->mFrozen; }
void phyRigid::SetKinematic(bool kinematic) const { Body(*this)->mKinematic = kinematic; }
bool phyRigid::IsKinematic() const { return Body(*this)->mKinematic; }
int phyRigid::GetMaterial() const { return Body(*this)->mMaterial; }
void phyRigid::SetMaterial(int material) const { Body(*this)->mMaterial = material; }
void* phyRigid::GetUserData() const { return Body(*this)->mUserData; }
void phyRigid::SetUserData(void* data) const { Body(*this)->mUserData = data; }

// ---- typed geom handles

namespace {

// The cast is unchecked: the handle's static type is the only promise that the geom really is a
// TGeom.
template <class TGeom>
TGeom* Typed(const phyGeom& h) {
    return static_cast<TGeom*>(phyGeom::GetImp(h));
}

// Must follow each change to a shape's dimensions. It marks both the shape and the geom's bounding
// volume, since the old bounds no longer fit the new size.
void ShapeChanged(phy::CGeom* g) {
    g->mShape->SetDirty();
    g->SetDirtyBV();
}

const phy::CTriMesh_Descriptor& Mesh(const phyGeomGroundTriMesh& h) {
    return *Typed<phy::CGeomGroundTriMesh>(h)->mTypedShape.mMesh;
}

}  // namespace

float phyGeomSphere::GetRadius() const { return Typed<phy::CGeomSphere>(*this)->mTypedShape.mRadius; }
void phyGeomSphere::SetRadius(float radius) const {
    auto* g = Typed<phy::CGeomSphere>(*this);
    g->mTypedShape.mRadius = radius;
    // The squared radius is stored beside the radius and must change with it; a radius of 3 needs
    // 9 here.
    g->mTypedShape.mRadiusSq = radius * radius;
    ShapeChanged(g);
}

float phyGeomCapsule::GetRadius() const { return Typed<phy::CGeomCapsule>(*this)->mTypedShape.mRadius; }
void phyGeomCapsule::SetRadius(float radius) const {
    auto* g = Typed<phy::CGeomCapsule>(*this);
    g->mTypedShape.mRadius = radius;
    g->mTypedShape.mRadiusSq = radius * radius;
    ShapeChanged(g);
}
float phyGeomCapsule::GetHeight() const { return Typed<phy::CGeomCapsule>(*this)->mTypedShape.mHeight; }
void phyGeomCapsule::SetHeight(float height) const {
    auto* g = Typed<phy::CGeomCapsule>(*this);
    g->mTypedShape.mHeight = height;
    ShapeChanged(g);
}

GVec3<float> phyGeomBox::GetHalfSizes() const { return Typed<phy::CGeomBox>(*this)->mTypedShape.mHalfSizes; }
void phyGeomBox::SetHalfSizes(const GVec3<float>& halfSizes) const {
    auto* g = Typed<phy::CGeomBox>(*this);
    g->mTypedShape.mHalfSizes = halfSizes;
    ShapeChanged(g);
}

bool phyGeomPlane::IsHalfSpace() const { return Typed<phy::CGeomPlane>(*this)->mTypedShape.mHalfSpace; }
void phyGeomPlane::GetEquation(GVec3<float>& normal, float& offset) const {
    normal = GVec3<float>();
    offset = 0.0f;
}
void phyGeomPlane::SetEquation(const GVec3<float>&, float) const {}

unsigned phyGeomGroundTriMesh::GetNumVertices() const { return Mesh(*this).mNumVertices; }
unsigned phyGeomGroundTriMesh::GetNumFaces() const { return Mesh(*this).mNumFaces; }
GVec3<float> phyGeomGroundTriMesh::GetVertexPoint(unsigned index) const { return Mesh(*this).VertexPos(index); }
bool phyGeomGroundTriMesh::HasVertexColors() const { return Mesh(*this).mVertexColors != nullptr; }
// Indexes the colour array directly, so HasVertexColors must be true and the index below
// GetNumVertices.
GVec3<float> phyGeomGroundTriMesh::GetVertexColor(unsigned index) const { return Mesh(*this).mVertexColors[index]; }
void phyGeomGroundTriMesh::GetFaceVertices(unsigned face, unsigned& v0, unsigned& v1, unsigned& v2) const {
    const uint16_t* v = Mesh(*this).mFaces[face].mVertex;
    v0 = v[0];
    v1 = v[1];
    v2 = v[2];
}
void phyGeomGroundTriMesh::GetFaceNeighbours(unsigned face, unsigned& n0, unsigned& n1, unsigned& n2) const {
    // The stored 16-bit values are widened without a sign, so a stored 0xFFFF reaches the caller
    // as 65535 and not as -1.
    const uint16_t* n = Mesh(*this).mFaces[face].mNeighbour;
    n0 = n[0];
    n1 = n[1];
    n2 = n[2];
}
GVec3<float> phyGeomGroundTriMesh::GetFaceNormal(unsigned face) const { return Mesh(*this).mFaces[face].mNormal; }
void phyGeomGroundTriMesh::GetFacePoints(unsigned face, GVec3<float>& p0, GVec3<float>& p1, GVec3<float>& p2) const {
    const phy::CTriMesh_Descriptor& m = Mesh(*this);
    const uint16_t* v = m.mFaces[face].mVertex;
    p0 = m.VertexPos(v[0]);
    p1 = m.VertexPos(v[1]);
    p2 = m.VertexPos(v[2]);
}
int phyGeomGroundTriMesh::GetFaceMaterial(unsigned face) const {
    const phy::CTriMesh_Descriptor& m = Mesh(*this);
    // Materials are found in two steps: the face gives a local index, which then selects an entry
    // in the mesh's table. If face 7 holds 2 and entry 2 holds 40, the result is 40. Without
    // per-face data every face uses entry 0, and without a table the result is 0.
    const unsigned local = m.mFaceMaterials != nullptr ? m.mFaceMaterials[face] : 0u;
    return m.mMaterials != nullptr ? int(m.mMaterials[local]) : 0;
}

void phyGeomGroundTriMesh::QueryRayCastOnTriMesh(phyQueryRayCastOnTriMeshResults& results, int flags,
                                                 const GVec3<float>& start, const GVec3<float>& dir, float length,
                                                 const phyRayOnTriMeshHitReport* previous) const {
    results.Get()->Init(&Mesh(*this), flags, start, dir, length, previous);
}

}  // namespace vdl
