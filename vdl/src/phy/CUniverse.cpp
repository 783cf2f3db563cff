/*
 * Runs a physics world: its entities, its broad phase and its table of pairs. Entities sit on
 * linked lists by kind and enabled state, and the enabled ones also get a broad-phase proxy. A
 * step refreshes the proxies, lets the broad phase fill the pair table, tells systems which of
 * their pairs are new, persistent or vanished, and then steps the systems. Bounding volumes are
 * cached behind dirty flags and rebuilt when read. The public phyUniverse handles reach the world
 * through a weak record that the destructor empties, and their creation functions build a geom,
 * initialise it and add it to the world.
 */
#include "phy/CUniverse.h"

#include "phy/CConstrainedRigidSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "krt/dbg/Debug.h"
#include "phy/BP/CSpatialHashBP.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGroup.h"
#include "phy/CShapeManager.h"
#include "phy/helpers/CQueryIntersectionResults.h"
#include "phy/phyAPI.h"

namespace vdl {
namespace phy {

namespace {

bool IsSystemType(int type) { return type == IEntity::eRigidSystem || type == IEntity::eParticleSystem; }

// The boundary flag picks the kind and the static flag is added on top, so a static boundary geom
// such as a plane gives eKind2 | eStatic.
int ProxyKindOf(const CGeom* geom) {
    const int kind = (geom->mFlags & CGeom::eBoundary) != 0 ? bp::eKind2 : bp::eKind1;
    return (geom->mFlags & CGeom::eStatic) != 0 ? kind | bp::eStatic : kind;
}

// The per-pair value of a system-system pair: one (body, value) per body of
// the iterated system, kept in step with that system's bodies.
struct TBodyExtList {
    // The system that received the Notify_NewExt calls. DispatchPair compares it with the
    // surviving side to decide whether anyone is left to take the values back.
    ISystem* mHandler = nullptr;
    std::vector<std::pair<IEntity*, void*>> mEntries;
};

}  // namespace

// Lazy: the volume is computed on the first read after mBVDirty was set. The reference points at
// the cached member, so a later recompute changes what it shows.
const col::TSimpleBV3& ISystem::GetBV() {
    if (mBVDirty) {
        ComputeBV(mBV);
        mBVDirty = false;
    }
    return mBV;
}

// Ends of the chain of all linked universes, both null when there is none. LinkTail and Unlink
// maintain them.
CUniverse* CUniverse::sFirst = nullptr;
CUniverse* CUniverse::sLast = nullptr;

// The links live in the entity itself, so it can be on one list at a time and must be off its old
// list before it is pushed here.
void CUniverse::TEntityList::PushBack(IEntity* e) {
    e->mLinkList = this;
    e->mLinkNext = nullptr;
    e->mLinkPrev = mTail;
    if (mTail != nullptr) {
        mTail->mLinkNext = e;
    } else {
        mHead = e;
    }
    mTail = e;
}

// Clears the entity's links, so a loop that unlinks has to take its next element from the head or
// save it beforehand. The entity must be on this list, because a missing neighbour makes this
// list's head or tail change.
void CUniverse::TEntityList::Unlink(IEntity* e) {
    if (e->mLinkPrev != nullptr) {
        e->mLinkPrev->mLinkNext = e->mLinkNext;
    } else {
        mHead = e->mLinkNext;
    }
    if (e->mLinkNext != nullptr) {
        e->mLinkNext->mLinkPrev = e->mLinkPrev;
    } else {
        mTail = e->mLinkPrev;
    }
    e->mLinkPrev = e->mLinkNext = nullptr;
    e->mLinkList = nullptr;
}

// Constant time: PushBack stamps the entity with its list and Unlink removes the stamp.
bool CUniverse::TEntityList::Contains(const IEntity* e) const { return e->mLinkList == this; }

CUniverse::CUniverse(const TParams& params)
    : mProxyCapacity(params.proxyCapacity), mExtraProxyCapacity(params.extraProxyCapacity) {
    // The shared record behind the handles. The world holds a reference of its own, so the record
    // outlives the last handle for as long as the world exists.
    mWeak = new GWeakObj<IEntity>();
    mWeak->mObject = this;
    mWeak->AddRef();
    const unsigned capacity = params.proxyCapacity + params.extraProxyCapacity;
    // Types other than 0 and 1 create no broad phase here, which is why the other methods test
    // mBroadPhase for null.
    if (params.broadPhaseType == 0) {
        mBroadPhase = new bp::CBruteForceBP(capacity);
    } else if (params.broadPhaseType == 1) {
        unsigned cells[3];
        col::TVec3 size;
        for (unsigned i = 0; i < 3; ++i) {
            // The wanted cell count is cut to a whole number of at least one, then the cell size
            // is stretched to fill the extent. An extent of 100 with cell size 8 and scale 1 gives
            // 12.5, hence 12 cells of about 8.33. Comparing with 1 first also keeps a negative or
            // NaN value out of the unsigned conversion, where it would be undefined.
            const float n = params.extents[i] / params.cellSize[i] * params.cellScale[i];
            cells[i] = std::max(1u, n >= 1.0f ? unsigned(n) : 0u);
            size[i] = params.extents[i] / float(cells[i]);
        }
        mBroadPhase = new bp::CSpatialHashBP(capacity, cells, size);
    }
    mPairs = new bp::TPairTable(params.pairCapacity & 0xFFFFu);
}

// Does not touch the chain of universes: Unlink has to run first, or the neighbours keep pointers
// to a deleted world. The broad phase and the pair table go after the entities, and the weak
// record is emptied last, so handles that outlive the world find a null object.
CUniverse::~CUniverse() {
    CQueryIntersectionResults::ForgetWorld(this);
    for (CGroup* group : mGroups) delete group;
    mGroups.clear();
    for (TEntityList* list : {&mDynamicGeoms, &mStaticGeoms, &mDisabledGeoms, &mRigidSystems,
                              &mDisabledRigidSystems, &mParticleSystems, &mDisabledParticleSystems}) {
        while (IEntity* e = list->mHead) {
            list->Unlink(e);
            // Pair values of system-system pairs are the world's; a system's
            // own values go with the system.
            delete e;
        }
    }
    for (void* list : mOwnedExt) delete static_cast<TBodyExtList*>(list);
    delete mBroadPhase;
    delete mPairs;
    mWeak->mObject = nullptr;
    mWeak->Release();
}

phyEntity CUniverse::GetEntityAPI() { return phyEntity(phyUniverse(mWeak)); }

void CUniverse::LinkTail() {
    mPrevUniverse = sLast;
    mNextUniverse = nullptr;
    if (sLast != nullptr) {
        sLast->mNextUniverse = this;
    } else {
        sFirst = this;
    }
    sLast = this;
}

// Also harmless for a universe that is not linked: its neighbours are null and sFirst and sLast
// change only if they name it.
void CUniverse::Unlink() {
    if (mPrevUniverse != nullptr) {
        mPrevUniverse->mNextUniverse = mNextUniverse;
    } else if (sFirst == this) {
        sFirst = mNextUniverse;
    }
    if (mNextUniverse != nullptr) {
        mNextUniverse->mPrevUniverse = mPrevUniverse;
    } else if (sLast == this) {
        sLast = mPrevUniverse;
    }
    mPrevUniverse = mNextUniverse = nullptr;
}

// Files the entity by kind and enabled state. A disabled one gets a list entry but no proxy,
// gravity or share in the world volume, so enabling it means removing it and adding it again. The
// flags and the volume are read here and must be final before the call.
void CUniverse::AddEntity(IEntity* entity) {
    const int type = entity->GetEntityType();
    if (IsSystemType(type)) {
        auto* system = static_cast<ISystem*>(entity);
        const bool rigid = type == eRigidSystem;
        if (!system->IsEnabled()) {
            (rigid ? mDisabledRigidSystems : mDisabledParticleSystems).PushBack(entity);
            return;
        }
        (rigid ? mRigidSystems : mParticleSystems).PushBack(entity);
        mWorldBVDirty = true;
        // SetGravity reaches just the systems that are enabled at that moment, so one that joins
        // later picks up the current value here.
        system->SetGravity(mGravity);
        system->mProxy = mBroadPhase != nullptr
                             ? mBroadPhase->Add(entity, &system->mCOP, system->GetBV(), bp::eKind1)
                             : 0;
        return;
    }
    if (type != eGeom) return;
    auto* geom = static_cast<CGeom*>(entity);
    if (!geom->IsEnabled()) {
        mDisabledGeoms.PushBack(entity);
        return;
    }
    if ((geom->mFlags & CGeom::eStatic) != 0) {
        mStaticGeoms.PushBack(entity);
        mStaticBVDirty = true;
    } else {
        mDynamicGeoms.PushBack(entity);
    }
    mWorldBVDirty = true;
    geom->mProxy =
        mBroadPhase != nullptr ? mBroadPhase->Add(entity, &geom->mCOP, geom->GetBV(), ProxyKindOf(geom)) : 0;
    // Ground meshes are indexed a second time for GetGeomGround. Disabled ones returned earlier
    // and are not in that index.
    if (geom->mShape->GetType() == IShape::eGroundTriMesh) {
        mGroundGeoms.push_back(static_cast<CGeomGroundTriMesh*>(geom));
    }
}

// Ends the pairs of a proxy and then the proxy itself. A proxy id is the address of its TProxy,
// with 0 for none, and it is zeroed at the end so that a second call does nothing. The proxy's
// object is still read here, so the entity must not be destroyed yet.
void CUniverse::RemoveProxyOf(bp::TProxyId& proxy) {
    if (proxy == 0) return;
    const auto* gone = reinterpret_cast<const bp::TProxy*>(proxy);
    if (IsSystemType(static_cast<IEntity*>(gone->mObject)->GetEntityType())) {
        // A pair of two systems that nobody handles was never announced:
        // it goes at once instead of vanishing to the survivor.
        std::vector<bp::TPair*> silent;
        mPairs->ForEach([&](bp::TPair* p) {
            if (p->mProxyA != gone && p->mProxyB != gone) return;
            const bp::TProxy* other = p->mProxyA == gone ? p->mProxyB : p->mProxyA;
            if (other == nullptr || !IsSystemType(static_cast<IEntity*>(other->mObject)->GetEntityType())) return;
            // A pair with an owned list has been announced and stays in the table, so that
            // DispatchPair can report the loss to the surviving system. Matches are collected
            // first and removed afterwards, so the table does not change under ForEach.
            if (p->mUserData == nullptr || !IsOwnedExt(p->mUserData)) silent.push_back(p);
        });
        for (bp::TPair* p : silent) mPairs->Remove(p);
    }
    // Pairs point at the proxy, so they have to let go of it before the broad phase removes it.
    mPairs->DetachProxy(gone);
    if (mBroadPhase != nullptr) mBroadPhase->Remove(proxy);
    proxy = 0;
}

// Undoes AddEntity without deleting the entity. One that is on none of the world's lists changes
// no list, proxy or dirty flag.
void CUniverse::RemoveEntity(IEntity* entity) {
    // Intersection results read lazily: their pairs naming the entity go now.
    CQueryIntersectionResults::InvalidateEntity(entity);
    const int type = entity->GetEntityType();
    if (type == eGeom) {
        auto* geom = static_cast<CGeom*>(entity);
        // The lists are chosen by membership: flags may already have changed.
        if (mDisabledGeoms.Contains(entity)) {
            // A disabled geom has no proxy, no entry in mGroundGeoms and no part in the world
            // volume, so unlinking it is enough.
            mDisabledGeoms.Unlink(entity);
            return;
        }
        if (mStaticGeoms.Contains(entity)) {
            mStaticGeoms.Unlink(entity);
            mStaticBVDirty = true;
        } else if (mDynamicGeoms.Contains(entity)) {
            mDynamicGeoms.Unlink(entity);
        } else {
            return;
        }
        mWorldBVDirty = true;
        RemoveProxyOf(geom->mProxy);
        if (geom->mShape->GetType() == IShape::eGroundTriMesh) {
            auto it = std::find(mGroundGeoms.begin(), mGroundGeoms.end(), static_cast<CGeomGroundTriMesh*>(geom));
            if (it != mGroundGeoms.end()) mGroundGeoms.erase(it);
        }
        return;
    }
    if (!IsSystemType(type)) return;
    auto* system = static_cast<ISystem*>(entity);
    const bool rigid = type == eRigidSystem;
    TEntityList& enabled = rigid ? mRigidSystems : mParticleSystems;
    TEntityList& disabled = rigid ? mDisabledRigidSystems : mDisabledParticleSystems;
    if (disabled.Contains(entity)) {
        disabled.Unlink(entity);
    } else if (enabled.Contains(entity)) {
        enabled.Unlink(entity);
        RemoveProxyOf(system->mProxy);
        mWorldBVDirty = true;
    }
}

// Cuts the entity out of its present pairs but, unlike RemoveProxyOf, leaves its proxy in the
// broad phase and the entity on its list.
void CUniverse::InvalidateEntityInPersistentPairs(const IEntity* entity) {
    bp::TProxyId proxy = 0;
    const int type = entity->GetEntityType();
    if (type == eGeom) proxy = static_cast<const CGeom*>(entity)->mProxy;
    if (IsSystemType(type)) proxy = static_cast<const ISystem*>(entity)->mProxy;
    mPairs->DetachProxy(reinterpret_cast<const bp::TProxy*>(proxy));
}

// Grows the cached world volume by one entity instead of rebuilding it. Including volumes cannot
// shrink the result, so the 51st call since the last reset marks it for a full rebuild, which
// drops space that entities have left. Calls for disabled entities count towards the 51 as well.
void CUniverse::NotifyEntityDirtyBV(const IEntity* entity) {
    if (++mDirtyNotifyCount > 50) {
        mWorldBVDirty = true;
        mDirtyNotifyCount = 0;
        return;
    }
    if (!entity->IsEnabled()) return;
    const int type = entity->GetEntityType();
    auto* e = const_cast<IEntity*>(entity);
    // The entity's volume is brought up to date either way; a dirty world
    // volume is rebuilt from every volume before it is read, so nothing is
    // added to it.
    if (type == eGeom) {
        const col::TSimpleBV3& volume = static_cast<CGeom*>(e)->GetBV();
        if (!mWorldBVDirty) mWorldBV.Include(volume);
    } else if (IsSystemType(type)) {
        const col::TSimpleBV3& volume = static_cast<ISystem*>(e)->GetBV();
        if (!mWorldBVDirty) mWorldBV.Include(volume);
    }
}

// Disabled rigid systems are told too, since they may still refer to the geom. Particle systems
// are not visited.
void CUniverse::NotifyGeomLeaving(CGeom* geom) {
    for (TEntityList* list : {&mRigidSystems, &mDisabledRigidSystems}) {
        for (IEntity* e = list->mHead; e != nullptr; e = e->mLinkNext) {
            static_cast<ISystem*>(e)->ForgetGeom(geom);
        }
    }
}

// Continues the walk begun by GetFirstGeom: dynamic, then static, then disabled geoms, skipping
// empty lists. The enabled state and the static flag tell which list the geom is on, so they must
// still match that list.
CGeom* CUniverse::GetNextGeom(const CGeom* geom) {
    auto first = [](const TEntityList& l) { return static_cast<CGeom*>(l.mHead); };
    CGeom* next = static_cast<CGeom*>(geom->mLinkNext);
    if (!geom->IsEnabled()) return next;
    if (next != nullptr) return next;
    if ((geom->mFlags & CGeom::eStatic) == 0 && mStaticGeoms.mHead != nullptr) return first(mStaticGeoms);
    return first(mDisabledGeoms);
}

ISystem* CUniverse::GetFirstSystem(int type) const {
    return static_cast<ISystem*>(type == eRigidSystem ? mRigidSystems.mHead : mParticleSystems.mHead);
}

// Walks enabled systems of one kind; asking from a disabled system ends the walk.
ISystem* CUniverse::GetNextSystem(const ISystem* system) const {
    return system->IsEnabled() ? static_cast<ISystem*>(system->mLinkNext) : nullptr;
}

// Static geoms are not refreshed here; their proxies get their volume in AddEntity.
void CUniverse::UpdateProxiesBP() {
    if (mBroadPhase == nullptr) return;
    for (IEntity* e = mDynamicGeoms.mHead; e != nullptr; e = e->mLinkNext) {
        auto* g = static_cast<CGeom*>(e);
        mBroadPhase->Set(g->mProxy, g->GetBV());
    }
    for (const TEntityList* list : {&mRigidSystems, &mParticleSystems}) {
        for (IEntity* e = list->mHead; e != nullptr; e = e->mLinkNext) {
            auto* s = static_cast<ISystem*>(e);
            mBroadPhase->Set(s->mProxy, s->GetBV());
        }
    }
}

// The order matters: volumes go to the proxies before the broad phase tests them, and the table is
// swept and its frame advanced before TestAll reports this frame's pairs. Without a broad phase no
// pair is found or dispatched.
void CUniverse::UpdateMultiSystemBP() {
    if (mBroadPhase == nullptr) return;
    UpdateProxiesBP();
    mPairs->Sweep();
    ++mPairs->mFrame;
    mBroadPhase->Update();
    mBroadPhase->TestAll(mPairs, &TCollidableObjectParams::DefaultCollisionPFCB, 13);
    // Dispatching calls into the systems, so the pairs are copied out first and ForEach is
    // finished before any handler runs.
    std::vector<bp::TPair*> walk;
    mPairs->ForEach([&](bp::TPair* p) { walk.push_back(p); });
    for (bp::TPair* p : walk) DispatchPair(p);
}

// Reports one pair according to its state: 1 is new, 2 persistent and 3 vanished. A system facing
// a geom gets one value for the pair, while two systems share a list with a value for each body.
// Pairs of two geoms or of two particle systems match no branch and are ignored.
void CUniverse::DispatchPair(bp::TPair* pair) {
    IEntity* a = pair->mIsProxyA != 0 && pair->mProxyA != nullptr ? static_cast<IEntity*>(pair->mProxyA->mObject)
                                                                   : nullptr;
    IEntity* b = pair->mIsProxyB != 0 && pair->mProxyB != nullptr ? static_cast<IEntity*>(pair->mProxyB->mObject)
                                                                   : nullptr;
    const unsigned state = pair->mState;
    // Has to come before the test for two missing sides, because a pair that lost both still owns
    // a list that must be released. If the handler is the side that left, the values are dropped
    // without a call.
    if (pair->mUserData != nullptr && IsOwnedExt(pair->mUserData) && (a == nullptr || b == nullptr)) {
        // A system-system pair that lost a side. When the iterated system
        // left, its bodies are gone: the handler lets go of every value now.
        auto* list = static_cast<TBodyExtList*>(pair->mUserData);
        IEntity* survivor = a != nullptr ? a : b;
        if (survivor == list->mHandler) {
            for (auto& e : list->mEntries) list->mHandler->Notify_VanishedExt(nullptr, e.second);
        }
        ReleaseOwnedExt(pair);
        return;
    }
    if (a == nullptr && b == nullptr) return;
    // A missing side counts as type 6. The swap puts the lower type first, so the branches below
    // need to test one order only, and a missing side ends up as b.
    int ta = a != nullptr ? a->GetEntityType() : 6;
    int tb = b != nullptr ? b->GetEntityType() : 6;
    if (tb < ta) {
        std::swap(a, b);
        std::swap(ta, tb);
    }
    if (ta == eRigidSystem && (tb == eRigidSystem || tb == eParticleSystem)) {
        auto* sa = static_cast<ISystem*>(a);
        auto* sb = static_cast<ISystem*>(b);
        // A particle system handles its pair with a rigid system whatever the priorities. Between
        // two rigid systems the higher priority handles, so 5 wins over 2, and on a tie it is the
        // first side of the pair.
        ISystem* handler;
        ISystem* iterated;
        if (tb == eParticleSystem) {
            handler = sb;
            iterated = sa;
        } else if (sb->GetPriority() > sa->GetPriority()) {
            handler = sb;
            iterated = sa;
        } else {
            handler = sa;
            iterated = sb;
        }
        auto* list = static_cast<TBodyExtList*>(pair->mUserData);
        if (state == 1 || list == nullptr) {
            list = new TBodyExtList();
            list->mHandler = handler;
            mOwnedExt.push_back(list);
            pair->mUserData = list;
        }
        // Bodies that left the iterated system since the last pass vanish;
        // bodies that joined it are announced.
        std::vector<IEntity*> current;
        for (unsigned i = 0, n = iterated->GetNumRigids(); i < n; ++i) current.push_back(iterated->GetRigid(i));
        auto& entries = list->mEntries;
        // Compares the stored bodies with the present ones. If the list holds A and B and the
        // system now has B and C, A vanishes with a null body, B persists and C is announced as
        // new. The index stays put after an erase because the next entry has moved into its place.
        for (size_t i = 0; i < entries.size();) {
            if (std::find(current.begin(), current.end(), entries[i].first) == current.end()) {
                handler->Notify_VanishedExt(nullptr, entries[i].second);
                entries.erase(entries.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
        for (IEntity* body : current) {
            // A vanishing pair announces no more bodies; the entries still held are reported and
            // released below.
            if (state == 3) break;
            auto known = std::find_if(entries.begin(), entries.end(),
                                      [body](const std::pair<IEntity*, void*>& e) { return e.first == body; });
            if (known == entries.end()) {
                entries.emplace_back(body, handler->Notify_NewExt(body));
            } else if (state == 2) {
                handler->Notify_PersistentExt(body, known->second);
            }
        }
        if (state == 3) {
            for (auto& e : entries) handler->Notify_VanishedExt(e.first, e.second);
            ReleaseOwnedExt(pair);
        }
        return;
    }
    // The system keeps its own value for the pair in mUserData: Notify_NewExt returns it, and
    // later calls hand it back. b is null when the other side is gone.
    if ((ta == eRigidSystem || ta == eParticleSystem) && (tb == eGeom || tb == 6)) {
        auto* handler = static_cast<ISystem*>(a);
        if (state == 1) {
            pair->mUserData = handler->Notify_NewExt(b);
        } else if (state == 2) {
            handler->Notify_PersistentExt(b, pair->mUserData);
        } else if (state == 3) {
            handler->Notify_VanishedExt(b, pair->mUserData);
            pair->mUserData = nullptr;
        }
        return;
    }
}

// mUserData holds either a list owned by the world or a value that belongs to a system. Searching
// by address tells them apart without reading through the pointer.
bool CUniverse::IsOwnedExt(const void* ext) const {
    return std::find(mOwnedExt.begin(), mOwnedExt.end(), ext) != mOwnedExt.end();
}

// Deletes the list if the world owns it and clears the pair's pointer either way, so no deleted
// list can be reached through the pair.
void CUniverse::ReleaseOwnedExt(bp::TPair* pair) {
    auto it = std::find(mOwnedExt.begin(), mOwnedExt.end(), pair->mUserData);
    if (it != mOwnedExt.end()) {
        delete static_cast<TBodyExtList*>(*it);
        mOwnedExt.erase(it);
    }
    pair->mUserData = nullptr;
}

// Pairs are dispatched before anything moves, so the systems step with contacts found at the old
// positions. The time scale applies here: a dt of 0.02 with scale 0.5 steps by 0.01. SingleStep
// follows the same order but passes no time.
void CUniverse::UpdateStep(float dt) {
    const float s = dt * mScales[2];
    UpdateMultiSystemBP();
    for (IEntity* e = mRigidSystems.mHead; e != nullptr; e = e->mLinkNext) static_cast<ISystem*>(e)->UpdateStep(s);
    for (IEntity* e = mParticleSystems.mHead; e != nullptr; e = e->mLinkNext) {
        static_cast<ISystem*>(e)->UpdateStep(s);
    }
}

void CUniverse::SingleStep() {
    UpdateMultiSystemBP();
    for (IEntity* e = mRigidSystems.mHead; e != nullptr; e = e->mLinkNext) static_cast<ISystem*>(e)->SingleStep();
    for (IEntity* e = mParticleSystems.mHead; e != nullptr; e = e->mLinkNext) static_cast<ISystem*>(e)->SingleStep();
}

// Without propagate the value is just stored, and the systems already in the world keep their
// gravity. Disabled systems are skipped in both cases and receive it when AddEntity files them as
// enabled.
void CUniverse::SetGravity(const GVec3<float>& gravity, bool propagate) {
    mGravity = gravity;
    if (!propagate) return;
    for (IEntity* e = mRigidSystems.mHead; e != nullptr; e = e->mLinkNext) static_cast<ISystem*>(e)->SetGravity(gravity);
    for (IEntity* e = mParticleSystems.mHead; e != nullptr; e = e->mLinkNext) {
        static_cast<ISystem*>(e)->SetGravity(gravity);
    }
}

void CUniverse::SyncMoved() {
    for (IEntity* e = mDynamicGeoms.mHead; e != nullptr; e = e->mLinkNext) {
        static_cast<CGeom*>(e)->mMovementInterval = 0.0f;
    }
    for (IEntity* e = mRigidSystems.mHead; e != nullptr; e = e->mLinkNext) static_cast<ISystem*>(e)->SyncMoved();
}

// The first geom's box seeds the result and the others are included in it. With no static geoms
// the result is a default volume.
void CUniverse::ComputeStaticBV(col::TSimpleBV3& out) {
    out = col::TSimpleBV3();
    IEntity* e = mStaticGeoms.mHead;
    if (e == nullptr) return;
    col::GAABB<3u> box;
    static_cast<CGeom*>(e)->GetBV().CastInto(box);
    out = col::TSimpleBV3(box);
    for (e = e->mLinkNext; e != nullptr; e = e->mLinkNext) out.Include(static_cast<CGeom*>(e)->GetBV());
}

// Static geoms are cached apart, so a rebuild caused by moving entities does not walk them again.
// Disabled entities do not count.
void CUniverse::ComputeBV(col::TSimpleBV3& out) {
    if (mStaticBVDirty) {
        ComputeStaticBV(mStaticBV);
        mStaticBVDirty = false;
    }
    out = mStaticBV;
    for (IEntity* e = mDynamicGeoms.mHead; e != nullptr; e = e->mLinkNext) out.Include(static_cast<CGeom*>(e)->GetBV());
    for (const TEntityList* list : {&mRigidSystems, &mParticleSystems}) {
        for (IEntity* e = list->mHead; e != nullptr; e = e->mLinkNext) out.Include(static_cast<ISystem*>(e)->GetBV());
    }
}

const col::TSimpleBV3& CUniverse::GetWorldBV() {
    if (mWorldBVDirty) {
        ComputeBV(mWorldBV);
        mWorldBVDirty = false;
    }
    return mWorldBV;
}

}  // namespace phy
}  // namespace vdl

namespace vdl {

// The checked way from handle to world, giving null for a dead handle. Imp skips the check, so the
// methods that use it need a handle for which IsOk holds.
phy::CUniverse* phyUniverse::GetImp(const phyUniverse& handle) {
    return handle.IsOk() ? static_cast<phy::CUniverse*>(handle.mRecord->mObject) : nullptr;
}

phy::CUniverse* phyUniverse::Imp() const { return static_cast<phy::CUniverse*>(mRecord->mObject); }

// The world leaves the chain before it is deleted, so neither sFirst nor a neighbour can still
// lead to it. Releasing the handle's reference first is fine, because the world's own reference
// keeps the record alive until the destructor has emptied it.
bool phyUniverse::Destroy() {
    if (!IsOk()) return false;
    phy::CUniverse* world = Imp();
    world->Unlink();
    const bool last = ReleaseRecord();
    delete world;
    return last;
}

phyUniverse phyUniverse::Next() const {
    phy::CUniverse* next = Imp()->mNextUniverse;
    return next != nullptr ? phyUniverse(next->mWeak) : phyUniverse();
}

void phyUniverse::UpdateStep(float dt) const { Imp()->UpdateStep(dt); }
void phyUniverse::SingleStep() const { Imp()->SingleStep(); }
void phyUniverse::SetGravity(const GVec3<float>& gravity) const { Imp()->SetGravity(gravity, true); }
GVec3<float> phyUniverse::GetGravity() const { return Imp()->mGravity; }
void phyUniverse::SetScales(float a, float b, float timeScale) const {
    phy::CUniverse* w = Imp();
    w->mScales[0] = a;
    w->mScales[1] = b;
    w->mScales[2] = timeScale;
}
void phyUniverse::SyncMoved() const { Imp()->SyncMoved(); }
void phyUniverse::SetUserData(void* data) const { Imp()->mUserData = data; }
void* phyUniverse::GetUserData() const { return Imp()->mUserData; }
int phyUniverse::GetNumGeomGround() const { return int(Imp()->mGroundGeoms.size()); }
// The index is not checked and must lie from 0 to GetNumGeomGround() - 1. Removing a ground geom
// moves later ones down by one.
phyGeomGroundTriMesh phyUniverse::GetGeomGround(int index) const {
    return phyGeomGroundTriMesh(Imp()->mGroundGeoms[size_t(index)]->mWeak);
}

// The list order must agree with GetNextGeom, or a walk would skip geoms or repeat them.
phyGeom phyUniverse::GetFirstGeom() const {
    const phy::CUniverse* w = Imp();
    for (const phy::CUniverse::TEntityList* list : {&w->mDynamicGeoms, &w->mStaticGeoms, &w->mDisabledGeoms}) {
        if (list->mHead != nullptr) return phyGeom(static_cast<phy::CGeom*>(list->mHead)->mWeak);
    }
    return phyGeom();
}

phyCRS phyUniverse::GetFirstCRS() const {
    phy::ISystem* s = Imp()->GetFirstSystem(phy::IEntity::eRigidSystem);
    return s != nullptr ? s->GetEntityAPI().get<phyCRS>() : phyCRS();
}

phyCPS phyUniverse::GetFirstCPS() const {
    phy::ISystem* s = Imp()->GetFirstSystem(phy::IEntity::eParticleSystem);
    return s != nullptr ? s->GetEntityAPI().get<phyCPS>() : phyCPS();
}

void phyUniverse::SetDrawDebugFlags(int flags) const { Imp()->mDrawDebugFlags = flags; }
void phyUniverse::DrawDebug() const { Imp()->DrawDebug(); }
// The flags are stored, so later calls without an argument use them too.
void phyUniverse::DrawDebug(int flags) const {
    Imp()->mDrawDebugFlags = flags;
    Imp()->DrawDebug();
}
void phyUniverse::Optimize(float fraction, int) const {
    if (Imp()->mBroadPhase != nullptr) Imp()->mBroadPhase->Optimize(fraction, 3);
}

// Returns an empty handle while the library is not initialised. New worlds join the tail, so
// GetFirstUniverse and Next visit them in order of creation.
phyUniverse phyAPI::CreateUniverse(const phyUniverse::TParams& params) {
    if (!gPhy_IsOk) return phyUniverse();
    auto* world = new phy::CUniverse(params);
    world->LinkTail();
    return phyUniverse(world->mWeak);
}

phyUniverse phyAPI::GetFirstUniverse() {
    return phy::CUniverse::sFirst != nullptr ? phyUniverse(phy::CUniverse::sFirst->mWeak) : phyUniverse();
}

// Resolves a handle of varying kind to its entity, with null for a dead handle or a kind that has
// no case. Bodies and joints are held directly by their handles; systems are reached through the
// weak record.
phy::IEntity* phy::IEntity::GetImp(phyEntity& entity) {
    switch (entity.index()) {
        case eRigidSystem:
            return entity.get<phyCRS>().IsOk() ? entity.get<phyCRS>().GetRecord()->mObject : nullptr;
        case eParticleSystem:
            return entity.get<phyCPS>().IsOk() ? entity.get<phyCPS>().GetRecord()->mObject : nullptr;
        case eGeom:
            return phyGeom::GetImp(entity.get<phyGeom>());
        case eRigid:
            return entity.get<phyRigid>().IsOk() ? static_cast<IEntity*>(entity.get<phyRigid>().mBody) : nullptr;
        case eJoint:
            return entity.get<phyJoint>().IsOk() ? static_cast<IEntity*>(entity.get<phyJoint>().mJoint) : nullptr;
        default:
            return nullptr;
    }
}

void* phyCreateInspectorWidget::Dlg(void* argument) { return argument; }

}  // namespace vdl

namespace vdl {

namespace {

// Init has to come before AddEntity, which reads the enabled state, the flags and the volume. The
// caller must already have filled in the shape. From then on the world owns the geom, and the
// caller passes out a weak handle.
template <class TGeom>
TGeom* PlaceGeom(phy::CUniverse* world, TGeom* geom, const GPosQuat<float>& pose, int flags) {
    geom->Init(world, pose, flags);
    world->AddEntity(geom);
    return geom;
}

}  // namespace

phyGeomBox phyUniverse::CreateGeomBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose,
                                      const GPosQuat<float>& s2p, int flags) const {
    auto* g = new phy::CGeomBox(s2p);
    g->mTypedShape.mHalfSizes = halfSizes;
    g->mTypedShape.SetDirty();
    return phyGeomBox(PlaceGeom(Imp(), g, pose, flags)->mWeak);
}

phyGeomCapsule phyUniverse::CreateGeomCapsule(float radius, float height, const GPosQuat<float>& pose,
                                              const GPosQuat<float>& s2p, int flags) const {
    auto* g = new phy::CGeomCapsule(s2p);
    g->mTypedShape.mRadius = radius;
    // The squared radius is stored next to the radius, so both have to change together: 0.5 goes
    // with 0.25.
    g->mTypedShape.mRadiusSq = radius * radius;
    g->mTypedShape.mHeight = height;
    g->mTypedShape.SetDirty();
    return phyGeomCapsule(PlaceGeom(Imp(), g, pose, flags)->mWeak);
}

phyGeomSphere phyUniverse::CreateGeomSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& s2p,
                                            int flags) const {
    auto* g = new phy::CGeomSphere(s2p);
    g->mTypedShape.mRadius = radius;
    g->mTypedShape.mRadiusSq = radius * radius;
    g->mTypedShape.SetDirty();
    return phyGeomSphere(PlaceGeom(Imp(), g, pose, flags)->mWeak);
}

phyGeomPlane phyUniverse::CreateGeomPlane(const GVec3<float>& point, const GVec3<float>& normal,
                                          bool isHalfSpace) const {
    // The normal may have any length except zero, which would divide by zero.
    const GVec3<float> n = normal / Length(normal);
    // This is the z axis crossed with n, and its length is the sine of the angle between them.
    // When it is long enough to normalise, q turns z onto n: for n = (1, 0, 0) the axis is (0, 1,
    // 0), the angle 90 degrees and q about (0, 0.707, 0, 0.707). Clamping n.z keeps rounding from
    // handing acos a value outside its range.
    const GVec3<float> axis(-n.y, n.x, 0.0f);
    numeric::TQuaternion<float> q = numeric::TQuaternion<float>::Identity();
    const float axis2 = Dot(axis, axis);
    if (axis2 > 1e-6f) {
        const float theta = std::acos(std::max(-1.0f, std::min(1.0f, n.z)));
        const GVec3<float> v = axis * (std::sin(theta * 0.5f) / std::sqrt(axis2));
        q = numeric::TQuaternion<float>(v.x, v.y, v.z, std::cos(theta * 0.5f));
    }
    auto* g = new phy::CGeomPlane(GPosQuat<float>::Identity());
    // Chosen so that Dot(n, x) + mOffset is 0 on the plane: the point (0, 0, 2) with n = (0, 0, 1)
    // gives -2.
    g->mTypedShape.mOffset = -Dot(n, point);
    g->mTypedShape.mHalfSpace = isHalfSpace;
    g->mTypedShape.SetDirty();
    return phyGeomPlane(
        PlaceGeom(Imp(), g, GPosQuat<float>(point, q), phy::CGeom::eStatic | phy::CGeom::eBoundary)->mWeak);
}

phyGeomConvexTriMesh phyUniverse::CreateGeomConvexTriMesh(unsigned shapeId, const GPosQuat<float>& pose,
                                                          const GPosQuat<float>& s2p, int flags) const {
    phy::CShapeManager* shapes = phyShapeManager::GetImp(phyAPI::GetShapeManager());
    // Checked before UseShape, so a failed creation leaves no use count behind.
    if (shapes == nullptr || shapes->AsTriMesh(shapeId) == nullptr) return phyGeomConvexTriMesh();
    const unsigned key = shapes->UseShape(shapeId);
    auto* g = new phy::CGeomConvexTriMesh(key, s2p);
    // The geom holds a plain pointer to the shared mesh. The use taken above keeps ReleaseShape
    // from destroying it, as long as each release matches a use.
    g->mTypedShape.mMesh = shapes->AsTriMesh(key);
    g->mTypedShape.SetDirty();
    return phyGeomConvexTriMesh(PlaceGeom(Imp(), g, pose, flags)->mWeak);
}

// Takes a use of the shape like the convex version, but the pose is fixed to identity and the geom
// is static and a boundary. AddEntity also lists it for GetGeomGround.
phyGeomGroundTriMesh phyUniverse::CreateGeomGroundTriMesh(unsigned shapeId) const {
    phy::CShapeManager* shapes = phyShapeManager::GetImp(phyAPI::GetShapeManager());
    if (shapes == nullptr || shapes->AsTriMesh(shapeId) == nullptr) return phyGeomGroundTriMesh();
    const unsigned key = shapes->UseShape(shapeId);
    auto* g = new phy::CGeomGroundTriMesh(key, GPosQuat<float>::Identity());
    g->mTypedShape.mMesh = shapes->AsTriMesh(key);
    g->mTypedShape.SetDirty();
    return phyGeomGroundTriMesh(
        PlaceGeom(Imp(), g, GPosQuat<float>::Identity(), phy::CGeom::eStatic | phy::CGeom::eBoundary)->mWeak);
}

}  // namespace vdl
