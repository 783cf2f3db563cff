// The physics world: owns geoms and stepped systems, keeps one broad phase
// over them with a table of persistent pairs, tells each system which outside
// objects begin, keep or stop overlapping it, and steps the systems. Worlds
// live on one process-wide list in creation order. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "phy/BP/BroadPhase.h"
#include "phy/CGeom.h"

namespace vdl {
namespace res {
class CResLock;
}  // namespace res
namespace phy {

class CConstrainedParticleSystem;
class CGroup;

// Base of the stepped systems (rigid and particle). The world adds their
// proxies with kind 1 and the parameters returned by GetCOPRecord.
class ISystem : public IEntity {
public:
    virtual unsigned GetPriority() const { return 0; }
    // `other` is null once the other object has left the world; the value
    // returned by Notify_NewExt comes back with the later calls for the pair.
    virtual void* Notify_NewExt(IEntity* other) = 0;
    virtual void Notify_PersistentExt(IEntity* other, void* ext) = 0;
    virtual void Notify_VanishedExt(IEntity* other, void* ext) = 0;

    // What the world needs of a system beyond the entity interface.
    virtual void SetGravity(const GVec3<float>& gravity) = 0;
    virtual void UpdateStep(float dt) = 0;
    virtual void SingleStep() = 0;
    virtual void SyncMoved() {}
    virtual void ComputeBV(col::TSimpleBV3& out) const = 0;
    // Rigid bodies in list order, for system-system pairs; none by default.
    virtual unsigned GetNumRigids() const { return 0; }
    virtual IEntity* GetRigid(unsigned) const { return nullptr; }
    virtual void DrawDebug() {}
    // A geom leaves the world for good (destroyed or taken over by a body):
    // drop whatever holds it.
    virtual void ForgetGeom(CGeom*) {}

    // The cached volume, recomputed first when dirty.
    const col::TSimpleBV3& GetBV();

    TCollidableObjectParams mCOP;
    col::TSimpleBV3 mBV;
    bool mBVDirty = true;
    bp::TProxyId mProxy = 0;
};

class CUniverse : public IEntity, public IGeomWorld {
public:
    using TParams = phyUniverse::TParams;

    explicit CUniverse(const TParams& params);
    ~CUniverse() override;
    CUniverse(const CUniverse&) = delete;
    CUniverse& operator=(const CUniverse&) = delete;

    int GetEntityType() const override { return eWorld; }
    phyEntity GetEntityAPI() override;
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(mWeak); }
    bool IsEnabled() const override { return true; }
    IGeomWorld* GetGeomWorld() override { return this; }

    void AddEntity(IEntity* entity) override;
    void RemoveEntity(IEntity* entity) override;
    void NotifyEntityDirtyBV(const IEntity* entity) override;
    CGeom* GetNextGeom(const CGeom* geom) override;
    // Joints of the world's rigid systems attached to the geom are removed.
    void NotifyGeomLeaving(CGeom* geom) override;
    void InvalidateEntityInPersistentPairs(const IEntity* entity);

    void UpdateProxiesBP();
    void UpdateMultiSystemBP();
    void UpdateStep(float dt);
    void SingleStep();
    void SetGravity(const GVec3<float>& gravity, bool propagate);
    void SyncMoved();
    void ComputeStaticBV(col::TSimpleBV3& out);
    void ComputeBV(col::TSimpleBV3& out);
    // worldBV, recomputed when dirty.
    const col::TSimpleBV3& GetWorldBV();
    void DrawDebug();

    // A particle system of this world from a "phyCPS_Descriptor" item, added
    // to the world; null when the resource is refused.
    CConstrainedParticleSystem* CreateCPS(const res::CResLock& lock);

    ISystem* GetFirstSystem(int type) const;
    ISystem* GetNextSystem(const ISystem* system) const;

    // An intrusive list of entities through IEntity's links.
    struct TEntityList {
        IEntity* mHead = nullptr;
        IEntity* mTail = nullptr;
        void PushBack(IEntity* e);
        void Unlink(IEntity* e);
        bool Contains(const IEntity* e) const;
    };

    // The world list.
    static CUniverse* sFirst;
    static CUniverse* sLast;
    CUniverse* mPrevUniverse = nullptr;
    CUniverse* mNextUniverse = nullptr;
    void LinkTail();
    void Unlink();

    void* mUserData = nullptr;
    uint32_t mProxyCapacity;
    uint32_t mExtraProxyCapacity;
    float mScales[3] = {1.0f, 1.0f, 1.0f};
    GVec3<float> mGravity{0.0f, 0.0f, -9.8f};
    TEntityList mDynamicGeoms, mStaticGeoms, mDisabledGeoms;
    TEntityList mParticleSystems, mDisabledParticleSystems;
    TEntityList mRigidSystems, mDisabledRigidSystems;
    std::vector<CGeomGroundTriMesh*> mGroundGeoms;
    bp::IBroadPhase* mBroadPhase = nullptr;
    bp::TPairTable* mPairs = nullptr;
    col::TSimpleBV3 mWorldBV;
    bool mWorldBVDirty = true;
    uint32_t mDirtyNotifyCount = 0;
    col::TSimpleBV3 mStaticBV;
    bool mStaticBVDirty = true;
    GWeakObj<IEntity>* mWeak;
    int mDrawDebugFlags = 0;
    // Groups in creation order; the world destroys them (not their entities,
    // which it destroys itself).
    std::vector<CGroup*> mGroups;

private:
    void DispatchPair(bp::TPair* pair);
    void RemoveProxyOf(bp::TProxyId& proxy);
    bool IsOwnedExt(const void* ext) const;
    void ReleaseOwnedExt(bp::TPair* pair);

    // Per-pair lists of system-system pairs, owned by the world.
    std::vector<void*> mOwnedExt;
};

}  // namespace phy

}  // namespace vdl
