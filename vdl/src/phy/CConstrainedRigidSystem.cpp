/*
 * Owns the lifetime of a rigid body simulation: pooled bodies, their broad phase proxies, pair
 * records and contacts, and the handle calls that reach them. A body is taken from the pool, given
 * a geom, and only then entered in the broad phase, since its proxy needs the geom's bounds.
 * Teardown runs the other way: joints and pairs go before proxies, and proxies before geoms and
 * slots. Bodies carry proxies of kind 1 and outside geoms kind 2, so either set can be dropped
 * alone. The phyCRS methods resolve a shared weak record to the system and forward to it.
 */
#include "phy/CConstrainedRigidSystem.h"

#include <algorithm>
#include <cmath>

#include "krt/dbg/Debug.h"
#include "phy/BP/CSpatialHashBP.h"
#include "phy/CShapeManager.h"
#include "phy/helpers/CQueryIntersectionResults.h"
#include "phy/phyAPI.h"

namespace vdl {
namespace phy {

namespace {

using TVec = GVec3<float>;

// AttachGeom keeps the broad phase id in a void pointer, and this undoes that cast. RemoveRigid
// and ClearRigids null the field once the proxy is gone.
bp::TProxyId ProxyOf(const CRigid* body) { return reinterpret_cast<bp::TProxyId>(body->mProxy); }

}  // namespace

// Pool sizes scale with mMaxRigids: 100 bodies give 800 pair records and 1600 contacts.
CConstrainedRigidSystem::CConstrainedRigidSystem(CUniverse* world, const TParams& params)
    : mUniverse(world),
      mMaxRigids(params.mMaxRigids),
      mMaxConstraints(params.mMaxConstraints),
      mFixedDT(params.mFixedDT),
      mCCD(params.mRequiresCCD),
      mMaxAngVelSq(8.907318f / params.mFixedDT),
      mRigids(params.mMaxRigids),
      mPairs(8u * params.mMaxRigids),
      mContacts(16u * params.mMaxRigids) {
    mContactParams.mVelIterations = params.mVelIterations;
    mContactParams.mSubIterCap = params.mVelSubIterations;
    mContactParams.mPosIterations = params.mPosIterations;
    mContactParams.mShockIterations = params.mShockIterations;
    // Handles point at this record rather than at the system. The system takes its own reference
    // here and gives it back in the destructor, so the record outlasts the system for as long as
    // handles still refer to it.
    mWeakObj = new GWeakObj<IEntity>();
    mWeakObj->mObject = this;
    mWeakObj->AddRef();
    // The record's address serves as the group value because no other live system can have the
    // same one.
    mCOP.mCollisionGroup = mCOP.mIntersectionGroup = reinterpret_cast<uintptr_t>(mWeakObj);
    col::GAABB<3u> box;
    mBV = box;
    // Starting dirty makes the first AttachGeom compute the bounds from the bodies instead of
    // growing the default box.
    mBVDirty = true;
    if (world != nullptr) mGravity = world->mGravity;
    // Must follow the copy of the world's gravity, because the restitution threshold and gravity
    // step are derived from mGravity.
    SetFixedDT(mFixedDT);
    // Outside geoms get proxies in this broad phase too, so the world's capacity is added to the
    // body count. A world capacity of 1000 and 100 bodies gives 1100.
    const unsigned capacity = (world != nullptr ? world->mProxyCapacity : 0u) + params.mMaxRigids;
    // Any value other than 1 selects the brute force broad phase.
    if (params.mBroadPhase == 1) {
        unsigned cells[3];
        col::TVec3 size;
        bp::Fit_SpatialHash_To_Extents(params.mExtents, params.mCellSize, params.mCellScale, cells, size);
        mBP = new bp::CSpatialHashBP(capacity, cells, size);
    } else {
        mBP = new bp::CBruteForceBP(capacity);
    }
    // Only the low 16 bits of mMaxPairs count, so it has to stay within 65535; 70000 would ask for
    // 4464.
    mPairTable = new bp::TPairTable(params.mMaxPairs & 0xFFFFu);
    mNumLayers = params.mMaxRigids + 1;
    mConstraints.assign(mMaxConstraints, nullptr);
    mLayers.assign(mNumLayers, TConstraintGraphLayer());
}

// With mUniverse null, SetDirtyBV inside ClearRigids skips its notification. The broad phase and
// pair table are deleted only after ClearRigids, which still uses both. Nulling mObject before the
// release makes GetImp return null for handles that remain.
CConstrainedRigidSystem::~CConstrainedRigidSystem() {
    // The world is told nothing more: it has let go of the system already.
    mUniverse = nullptr;
    ClearJoints();
    ClearRigids();
    delete mBP;
    delete mPairTable;
    mWeakObj->mObject = nullptr;
    mWeakObj->Release();
}

// Returns null for a handle that is not ok, and also for one whose system has been destroyed,
// since the destructor nulls mObject.
CConstrainedRigidSystem* CConstrainedRigidSystem::GetImp(const phyCRS& handle) {
    return handle.IsOk() ? static_cast<CConstrainedRigidSystem*>(handle.GetRecord()->mObject) : nullptr;
}

phyEntity CConstrainedRigidSystem::GetEntityAPI() { return phyEntity(phyCRS(mWeakObj)); }

// Ids come 32 to a bucket, so id 70 lies in bucket 2 and needs at least three buckets. The owner
// test rejects slots that were released, because removal nulls mOwner.
CConstrainedRigidSystem::TRigidSlot* CConstrainedRigidSystem::RigidAt(uint16_t id) {
    if (unsigned(id >> 5) >= mRigids.GetNumBuckets()) return nullptr;
    TRigidSlot* body = mRigids.Get(id);
    return body->mOwner == this ? body : nullptr;
}

// The index is a position in the pool's iteration order, not a slot id, so it can shift as bodies
// come and go. An index past the end gives null.
IEntity* CConstrainedRigidSystem::GetRigid(unsigned index) const {
    auto& pool = const_cast<GDynamicIterablePool<TRigidSlot, 5u>&>(mRigids);
    IEntity* found = nullptr;
    unsigned i = 0;
    pool.ForEach([&](TRigidSlot* b) {
        if (i++ == index) found = b->mGeom;
    });
    return found;
}

// ---- content

CRigid* CConstrainedRigidSystem::CreateRigid() {
    // Returns null when the pool yields no slot. The body has no geom or proxy until AttachGeom
    // runs.
    TRigidSlot* body = mRigids.Take();
    if (body == nullptr) return nullptr;
    body->Constructor();
    // Slots are reused, so the generation changes on each take; an old handle to the same slot can
    // then be told from a new one. The state below is reset for the same reason.
    ++body->mGeneration;
    body->mFlags = CRigid::eCanFreeze;
    body->mOwner = this;
    body->mFreezing = &mFreezingParams;
    body->mPivotOffset = TVec();
    body->SetMass(1.0f, false);
    body->SetLocalInertia(TMat33::Diagonal(1.0f, 1.0f, 1.0f));
    body->mPos = body->mVel = body->mVelRot = TVec();
    body->mQuat = body->mPrevQuat = numeric::TQuaternion<float>::Identity();
    body->mPrevPos = TVec();
    body->ResetAccumulators();
    body->mFreezeTimer = 0.0f;
    body->mFrozen = false;
    const uint32_t bodies = mRigids.GetCount();
    // Keeps at least one layer more than there are bodies: with 3 bodies there are at least 4
    // layers. The new body starts in the last one, index mNumLayers - 1.
    if (mNumLayers < bodies + 1) mNumLayers = bodies + 1;
    body->mLayer = mNumLayers - 1;
    return body;
}

// The geom is initialised and synced before Add, because the proxy is created from its current
// bounds. The body takes over the geom, and RemoveRigid or ClearRigids deletes it.
void CConstrainedRigidSystem::AttachGeom(CRigid* body, CGeom* geom, const TPosQuatPhy& pose) {
    geom->Init(body, pose, 0);
    body->SetGeom(geom);
    body->SyncAll();
    body->mProxy = reinterpret_cast<void*>(
        mBP->Add(static_cast<IEntity*>(body), &geom->mCOP, geom->GetBV(), bp::eKind1));
    // Dirty bounds are rebuilt from all bodies, this one included. Clean bounds only need to grow
    // by the new geom.
    if (mBVDirty) {
        ComputeBV(mBV);
        mBVDirty = false;
    } else {
        mBV.Include(geom->GetBV());
    }
}

CRigid* CConstrainedRigidSystem::CreateRigidCTM(unsigned shapeKey, const CTriMesh_Descriptor& mesh,
                                                const TPosQuatPhy& pose, const TPosQuatPhy& s2p) {
    CRigid* body = CreateRigid();
    if (body == nullptr) return nullptr;
    auto* g = new CGeomConvexTriMesh(shapeKey, s2p);
    // The descriptor is kept by address, so it must stay alive as long as the geom.
    g->mTypedShape.mMesh = &mesh;
    g->mTypedShape.SetDirty();
    AttachGeom(body, g, pose);
    return body;
}

// Frees the contact but keeps the pair record, which can be given another one. A record without a
// contact is left alone, so the removal count rises once per contact.
void CConstrainedRigidSystem::ReleaseContact(TPairMP* record) {
    CContact* c = record->mContact;
    if (c == nullptr) return;
    // Has to come before the slot goes back to the pool, while the contact still knows its bodies.
    c->Disconnect(mNumLayers - 1);
    c->mPoints.mCount = 0;
    mContacts.Release(static_cast<TContactSlot*>(c));
    record->mContact = nullptr;
    mConstraintsDirty = true;
    ++mNumRemoved;
}

// Releases what hangs off the pair but leaves the pair in the table; the callers here remove it
// afterwards. Clearing mUserData turns a second call into a no-op.
void CConstrainedRigidSystem::Internal_VanishPair(bp::TPair* pair) {
    auto* record = static_cast<TPairMP*>(pair->mUserData);
    if (record == nullptr) return;
    ReleaseContact(record);
    mPairs.Release(record);
    pair->mUserData = nullptr;
}

void CConstrainedRigidSystem::DropPairsOf(bp::TProxyId proxy) {
    const auto* gone = reinterpret_cast<const bp::TProxy*>(proxy);
    if (gone == nullptr) return;
    // Pairs are collected first and removed afterwards, so the table is not changed while it is
    // being walked.
    std::vector<bp::TPair*> hit;
    mPairTable->ForEach([&](bp::TPair* p) {
        if (p->mProxyA == gone || p->mProxyB == gone) hit.push_back(p);
    });
    for (bp::TPair* p : hit) {
        Internal_VanishPair(p);
        mPairTable->Remove(p);
    }
}

void CConstrainedRigidSystem::RemoveRigid(CRigid* body) {
    CQueryIntersectionResults::InvalidateEntity(body);
    RemoveJointsOf(body);
    // The body's contacts are disconnected and its pair records released now:
    // left to the next detection they would act on whatever reuses the slot.
    DropPairsOf(ProxyOf(body));
    // The proxy was added with the address of the geom's mCOP, so it must leave the broad phase
    // before the geom is deleted.
    mBP->Remove(ProxyOf(body));
    body->mProxy = nullptr;
    if (body->mGeom != nullptr) {
        delete body->mGeom;
        body->mGeom = nullptr;
    }
    // A null owner is what makes RigidAt refuse this id until the slot is taken again.
    body->mOwner = nullptr;
    mRigids.Release(static_cast<TRigidSlot*>(body));
    if (mNumLayers > 1) --mNumLayers;
    mConstraintsDirty = true;
    SetDirtyBV();
}

void CConstrainedRigidSystem::ClearContacts() {
    // The count has to be read before the pool is cleared, or the removals would add zero.
    mNumRemoved += mContacts.GetCount();
    mPairs.Clear();
    mContacts.Clear();
    mPairTable->Clear();
    mPairTable->mFrame = 0;
    mConstraintsDirty = true;
}

void CConstrainedRigidSystem::ClearRigids() {
    CQueryIntersectionResults::InvalidateEntity(this);
    // Every joint has a body of this system as body 1.
    ClearJoints();
    ClearContacts();
    // Only the proxies of the system's own bodies go; those of outside geoms stay registered.
    mBP->RemoveProxies(bp::eKind1);
    // Bodies go back to the pool rather than the buckets being freed, so a
    // stale body handle still reads a live slot and sees a new generation.
    std::vector<uint16_t> ids;
    // Releasing a slot changes the pool's used list, so the loop runs over a copy of the ids.
    mRigids.Snapshot(ids);
    for (uint16_t id : ids) {
        TRigidSlot* b = mRigids.Get(id);
        delete b->mGeom;
        b->mGeom = nullptr;
        b->mOwner = nullptr;
        b->mProxy = nullptr;
        mRigids.Release(b);
    }
    mConstraintsDirty = true;
    SetDirtyBV();
}

// A disabled system, or one without a universe, only sets its own flag.
void CConstrainedRigidSystem::SetDirtyBV() {
    mBVDirty = true;
    if (mUniverse != nullptr && mEnabled) mUniverse->NotifyEntityDirtyBV(this);
}

// The result covers all body geoms plus a margin for one step of motion. With no bodies it is a
// box 0.2 wide around the origin, so the bounds are never empty.
void CConstrainedRigidSystem::ComputeBV(col::TSimpleBV3& out) const {
    auto& pool = const_cast<GDynamicIterablePool<TRigidSlot, 5u>&>(mRigids);
    if (pool.GetCount() == 0) {
        col::GAABB<3u> box;
        box.mMin = TVec(-0.1f, -0.1f, -0.1f);
        box.mMax = TVec(0.1f, 0.1f, 0.1f);
        out = box;
        return;
    }
    bool first = true;
    float m = 0.0f;
    pool.ForEach([&](TRigidSlot* b) {
        if (b->mGeom == nullptr) return;
        const col::TSimpleBV3& v = b->mGeom->GetBV();
        if (first) {
            col::GAABB<3u> box;
            v.CastInto(box);
            out = box;
            first = false;
        } else {
            out.Include(v);
        }
        // Takes the largest single velocity component among the bodies, not a speed. With one body
        // at (3, -5, 1) and a step of 0.02, m is 5 and the box is extended by 0.1.
        for (unsigned i = 0; i < 3; ++i) m = std::max(m, std::fabs(b->mVel[i]));
    });
    out.Extend(m * mFixedDT);
    // Casting into an axis-aligned box and back leaves the result in that form, whatever Include
    // and Extend made of it.
    col::GAABB<3u> box;
    out.CastInto(box);
    out = box;
}

// Bodies without a geom are skipped, as they have no bounds to pass on.
void CConstrainedRigidSystem::UpdateProxiesBP() {
    mRigids.ForEach([&](TRigidSlot* b) {
        if (b->mGeom != nullptr) mBP->Set(ProxyOf(b), b->mGeom->GetBV());
    });
}

// The returned pointer is the proxy id in disguise, and the two calls below expect it back as ext.
// Entities other than geoms get null, which those calls ignore.
void* CConstrainedRigidSystem::Notify_NewExt(IEntity* entity) {
    if (entity == nullptr || entity->GetEntityType() != eGeom) return nullptr;
    auto* geom = static_cast<CGeom*>(entity);
    const int flags = (geom->mFlags & CGeom::eStatic) != 0 ? bp::eKind2 | bp::eStatic : bp::eKind2;
    return reinterpret_cast<void*>(mBP->Add(geom, &geom->mCOP, geom->GetBV(), flags));
}

void CConstrainedRigidSystem::Notify_PersistentExt(IEntity* entity, void* ext) {
    if (entity == nullptr || ext == nullptr) return;
    // The cast needs no type test, because Notify_NewExt gives a non-null ext to geoms only.
    mBP->Set(reinterpret_cast<bp::TProxyId>(ext), static_cast<CGeom*>(entity)->GetBV());
}

void CConstrainedRigidSystem::Notify_VanishedExt(IEntity*, void* ext) {
    if (ext == nullptr) return;
    // The pairs go with the proxy, so a proxy that reuses its record starts new pairs.
    DropPairsOf(reinterpret_cast<bp::TProxyId>(ext));
    mBP->Remove(reinterpret_cast<bp::TProxyId>(ext));
}

// The universe sees the change as a removal followed by an addition, with mEnabled switched in
// between. Calling it with the current state does nothing, so no pairs are lost.
void CConstrainedRigidSystem::SetEnabled(bool enabled) {
    if (mEnabled == enabled) return;
    if (mUniverse != nullptr) mUniverse->RemoveEntity(this);
    mEnabled = enabled;
    if (!enabled) {
        std::vector<bp::TPair*> outside;
        mPairTable->ForEach([&](bp::TPair* p) {
            // A pair with an outside geom on either side is dropped; pairs between two of the
            // system's own bodies survive being disabled.
            const bool a = p->mProxyA != nullptr && (p->mProxyA->mFlags & bp::eKind2) != 0;
            const bool b = p->mProxyB != nullptr && (p->mProxyB->mFlags & bp::eKind2) != 0;
            if (a || b) outside.push_back(p);
        });
        for (bp::TPair* p : outside) {
            Internal_VanishPair(p);
            mPairTable->Remove(p);
        }
        // Comes after the pairs are gone, because the test above reads flags through their proxy
        // pointers.
        mBP->RemoveProxies(bp::eKind2);
    }
    if (mUniverse != nullptr) mUniverse->AddEntity(this);
}

// Refreshes the values derived from the step, so dt must not be zero. With gravity of length 10
// and dt 0.02 the restitution threshold is 0.2, and a correction factor of 0.2 gives a bias rate
// of 10. All bodies are unfrozen and their timers restarted.
void CConstrainedRigidSystem::SetFixedDT(float dt) {
    mFixedDT = dt;
    mContactParams.mRestitutionThreshold = dt * Length(mGravity);
    mContactParams.mGravityStep = mGravity * dt;
    mContactParams.mFixedDT = dt;
    mRigids.ForEach([](TRigidSlot* b) {
        b->mFreezeTimer = 0.0f;
        b->mFrozen = false;
    });
    mMaterialParams.mBiasRate = mMaterialParams.mPosCorrectionFactor / dt;
    mJointParams[3] = mJointParams[2] / dt;
}

void CConstrainedRigidSystem::SetGravity(const GVec3<float>& gravity) {
    mGravity = gravity;
    mContactParams.mRestitutionThreshold = mFixedDT * Length(gravity);
    mContactParams.mGravityStep = gravity * mFixedDT;
    // Bodies that came to rest under the old gravity must be simulated again to respond to the new
    // one.
    UnfreezeAll();
}

void CConstrainedRigidSystem::SyncMoved() {
    mRigids.ForEach([](TRigidSlot* b) { b->mMoveTime = 0.0f; });
}

// Bodies without eCanFreeze are passed over; CreateRigid sets that flag on each new body.
// UnfreezeAll makes no such test.
void CConstrainedRigidSystem::FreezeAll() {
    mRigids.ForEach([](TRigidSlot* b) {
        if ((b->mFlags & CRigid::eCanFreeze) == 0) return;
        b->mFrozen = true;
        b->mFreezeTimer = 1000.0f;
        b->mMoveTime = 0.0f;
    });
}

void CConstrainedRigidSystem::UnfreezeAll() {
    mRigids.ForEach([](TRigidSlot* b) {
        b->mFreezeTimer = 0.0f;
        b->mFrozen = false;
    });
}

// Sums the points over all contacts: two contacts with 4 and 1 points give 5. The cast is there
// because ForEach is called on a non-const pool.
unsigned CConstrainedRigidSystem::ComputeNumCPR() const {
    unsigned n = 0;
    const_cast<GDynamicIterablePool<TContactSlot, 5u>&>(mContacts).ForEach(
        [&](TContactSlot* c) { n += c->mPoints.mCount; });
    return n;
}

}  // namespace phy

// ---- the system's handle

namespace {

phy::CConstrainedRigidSystem* Crs(const phyCRS& h) { return phy::CConstrainedRigidSystem::GetImp(h); }

// Turns a failed creation, seen as a null body, into an empty handle.
template <class THandle>
THandle RigidHandle(phy::CConstrainedRigidSystem* s, phy::CRigid* body) {
    if (body == nullptr) return THandle();
    return THandle(s->mWeakObj, body);
}

// Takes ownership of the geom: it is deleted if no body can be had, otherwise it passes to the
// body. The result also comes back through body, which is null on failure.
template <class TGeom>
TGeom* NewGeomBody(phy::CConstrainedRigidSystem* s, TGeom* geom, const GPosQuat<float>& pose, phy::CRigid*& body) {
    body = s->CreateRigid();
    if (body == nullptr) {
        delete geom;
        return nullptr;
    }
    // The callers write the sizes straight into the shape, so it is marked dirty before AttachGeom
    // asks for bounds.
    geom->mTypedShape.SetDirty();
    s->AttachGeom(body, geom, pose);
    return geom;
}

}  // namespace

phyCRS phyUniverse::CreateCRS(const phyCRS::TParams& params) const {
    auto* s = new phy::CConstrainedRigidSystem(Imp(), params);
    Imp()->AddEntity(s);
    return phyCRS(s->mWeakObj);
}

bool phyCRS::Destroy() {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    if (s == nullptr) return false;
    // The destructor does not tell the universe, so the system has to be taken out of it first.
    if (s->mUniverse != nullptr) s->mUniverse->RemoveEntity(s);
    // This handle's reference goes first. The record is still there for the destructor to write
    // to, since the system holds its own reference until then.
    const bool last = ReleaseRecord();
    delete s;
    return last;
}

// Like the other calls here that use the result of Crs untested, this needs a handle to a live
// system.
void phyCRS::Clear() const { Crs(*this)->ClearRigids(); }
void phyCRS::SingleStep() const { Crs(*this)->UpdateStep(); }
float phyCRS::UpdateStep(float dt) const { return Crs(*this)->StepFor(dt); }

phyRigidBox phyCRS::CreateRigidBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose,
                                   const GPosQuat<float>& s2p) const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    auto* g = new phy::CGeomBox(s2p);
    g->mTypedShape.mHalfSizes = halfSizes;
    phy::CRigid* body = nullptr;
    NewGeomBody(s, g, pose, body);
    return RigidHandle<phyRigidBox>(s, body);
}

phyRigidCapsule phyCRS::CreateRigidCapsule(float radius, float length, const GPosQuat<float>& pose,
                                           const GPosQuat<float>& s2p) const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    auto* g = new phy::CGeomCapsule(s2p);
    g->mTypedShape.mRadius = radius;
    // The squared radius is stored beside the radius, so code that changes one must change the
    // other.
    g->mTypedShape.mRadiusSq = radius * radius;
    g->mTypedShape.mHeight = length;
    phy::CRigid* body = nullptr;
    NewGeomBody(s, g, pose, body);
    return RigidHandle<phyRigidCapsule>(s, body);
}

phyRigidSphere phyCRS::CreateRigidSphere(float radius, const GPosQuat<float>& pose,
                                         const GPosQuat<float>& s2p) const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    auto* g = new phy::CGeomSphere(s2p);
    g->mTypedShape.mRadius = radius;
    g->mTypedShape.mRadiusSq = radius * radius;
    phy::CRigid* body = nullptr;
    NewGeomBody(s, g, pose, body);
    return RigidHandle<phyRigidSphere>(s, body);
}

phyRigid phyCRS::CreateRigidConvex(unsigned shapeId, const GPosQuat<float>& pose,
                                   const GPosQuat<float>& s2p) const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    phy::CShapeManager* shapes = phyShapeManager::GetImp(phyAPI::GetShapeManager());
    // The lookup comes before UseShape, so an unknown shape id returns an empty handle without
    // taking a use.
    if (shapes == nullptr || shapes->AsTriMesh(shapeId) == nullptr) return phyRigid();
    const unsigned key = shapes->UseShape(shapeId);
    // The mesh is fetched by the key UseShape returned, the same key the geom is given, so the two
    // agree.
    return RigidHandle<phyRigid>(s, s->CreateRigidCTM(key, *shapes->AsTriMesh(key), pose, s2p));
}

phyRigid phyCRS::CreateRigidConvex(const res::CResRef& mesh, const GPosQuat<float>& pose,
                                   const GPosQuat<float>& s2p) const {
    // The registration takes no use: the body's geom holds the only one.
    return CreateRigidConvex(phyAPI::GetShapeManager().RegisterShape(mesh, false, nullptr), pose, s2p);
}

phyRigid phyCRS::CreateRigidGeom(phyGeom& geomHandle) const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    phy::CGeom* geom = phyGeom::GetImp(geomHandle);
    if (geom == nullptr) return phyRigid();
    // The body is taken before the geom is touched, so on failure the geom stays in its world.
    phy::CRigid* body = s->CreateRigid();
    if (body == nullptr) return phyRigid();
    if (phy::IGeomWorld* world = geom->GetWorld()) {
        // A geom that belongs to a world leaves it before the body takes it over. It keeps its
        // present pose, and from then on it is deleted with the body.
        world->RemoveEntity(geom);
        world->NotifyGeomLeaving(geom);
    }
    s->AttachGeom(body, geom, geom->mPose);
    return RigidHandle<phyRigid>(s, body);
}

phyRigid phyCRS::GetFirstRigid() const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    // 0xFFFF as the head of the used list means there are no bodies.
    if (s == nullptr || s->mRigids.GetUsedHead() == 0xFFFFu) return phyRigid();
    return RigidHandle<phyRigid>(s, s->mRigids.Get(s->mRigids.GetUsedHead()));
}

phyCRS phyCRS::Next() const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    if (s == nullptr || s->mUniverse == nullptr) return phyCRS();
    phy::ISystem* next = s->mUniverse->GetNextSystem(s);
    return next != nullptr ? next->GetEntityAPI().get<phyCRS>() : phyCRS();
}

unsigned phyCRS::GetNumRigids() const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    return s != nullptr ? s->mRigids.GetCount() : 0u;
}

void phyCRS::SetSolverIterations(unsigned vel, unsigned subVel, unsigned pos) const {
    phy::TContactSolverParams& p = Crs(*this)->mContactParams;
    p.mVelIterations = vel;
    p.mSubIterCap = subVel;
    p.mPosIterations = pos;
}

void phyCRS::SetFreezingParams(float threshold, float delay) const {
    Crs(*this)->mFreezingParams.mThresholdSq = threshold;
    Crs(*this)->mFreezingParams.mTimeToFreeze = delay;
}

void phyCRS::SetDefaultMaterialParams(float restitution, float dynamicFriction, float staticFriction) const {
    phy::TContactMaterialParams& m = Crs(*this)->mMaterialParams;
    m.mRestitution = restitution;
    m.mDynamicFriction = dynamicFriction;
    // Static friction is never stored below dynamic friction: with dynamic 0.5 and static 0.3,
    // both become 0.5.
    m.mStaticFriction = std::max(dynamicFriction, staticFriction);
}

void phyCRS::SetAirDragCoeff(float linear, float angular) const {
    Crs(*this)->mLinearDrag = linear;
    Crs(*this)->mAngularDrag = angular;
}

void phyCRS::SetGravity(const GVec3<float>& gravity) const { Crs(*this)->SetGravity(gravity); }
void phyCRS::SetFixedDT(float dt) const { Crs(*this)->SetFixedDT(dt); }
void phyCRS::SetEnabled(bool enabled) const { Crs(*this)->SetEnabled(enabled); }
bool phyCRS::IsEnabled() const { return Crs(*this)->mEnabled; }
void phyCRS::SetPriority(unsigned priority) const { Crs(*this)->mPriority = priority; }
unsigned phyCRS::GetPriority() const { return Crs(*this)->mPriority; }
void phyCRS::SetUserData(void* data) const {
    if (phy::CConstrainedRigidSystem* s = Crs(*this)) s->mUserData = data;
}
void* phyCRS::GetUserData() const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    return s != nullptr ? s->mUserData : nullptr;
}
phyCOP phyCRS::GetCOP() const { return phyCOP(&Crs(*this)->mCOP); }
void phyCRS::Optimize(float fraction, int) const { Crs(*this)->mBP->Optimize(fraction, 3); }
void phyCRS::SyncMoved() const { Crs(*this)->SyncMoved(); }

// With a dead handle the three outputs are left as they were, so callers should set them
// beforehand.
void phyCRS::GetContactStats(unsigned& pairs, unsigned& contacts, unsigned& points) const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    if (s == nullptr) return;
    pairs = s->mPairTable->GetCount();
    contacts = s->mContacts.GetCount();
    points = s->ComputeNumCPR();
}

float phyCRS::ComputeMechanicalEnergy() const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    if (s == nullptr) return 0.0f;
    float e = 0.0f;
    s->mRigids.ForEach([&](phy::CConstrainedRigidSystem::TRigidSlot* b) {
        // Potential energy uses a constant 9.8 along z with its zero at z = 0. A body of mass 2 at
        // height 3 adds 58.8 plus its kinetic energy.
        e += b->mMass * 9.8f * b->mPos.z + b->ComputeKineticEnergy();
    });
    return e;
}

float phyCRS::ComputeFrozenFraction() const {
    phy::CConstrainedRigidSystem* s = Crs(*this);
    // An empty system counts as not frozen.
    if (s == nullptr || s->mRigids.GetCount() == 0) return 0.0f;
    unsigned frozen = 0;
    s->mRigids.ForEach([&](phy::CConstrainedRigidSystem::TRigidSlot* b) { frozen += b->mFrozen ? 1u : 0u; });
    // The casts avoid integer division: 3 frozen bodies out of 4 give 0.75.
    return float(frozen) / float(s->mRigids.GetCount());
}

void phyCRS::SetDrawDebugFlags(unsigned flags) const {
    if (phy::CConstrainedRigidSystem* s = Crs(*this)) s->mDrawDebugFlags = flags;
}
void phyCRS::DrawDebug() const { Crs(*this)->DrawDebug(); }
// The flags are stored, so they also apply to later calls of DrawDebug without arguments.
void phyCRS::DrawDebug(unsigned flags) const {
    SetDrawDebugFlags(flags);
    DrawDebug();
}

}  // namespace vdl
