// The constrained particle system behind ropes and cloth: key particles follow
// a root pose, dynamic particles move by damped Verlet steps at a fixed step,
// distance constraints are relaxed by projection, and the dynamic particles
// are pushed out of the geoms the world reports near the system. The world
// owns the system; handles (phyCPS and its views phyRope, phyCloth) hold its
// weak record. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "phy/CUniverse.h"
#include "phy/res/CCPS_Descriptor.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace phy {

class IGeometryDeformer;

class CConstrainedParticleSystem : public ISystem {
public:
    // Largest relaxation and collision pass counts a resource may ask for.
    static constexpr int kMaxIterations = 64;

    // Reads `lock` (a "phyCPS_Descriptor" item). Check IsValid: a refused
    // resource leaves an invalid system that must not be added to a world.
    CConstrainedParticleSystem(CUniverse* world, const res::CResLock& lock);
    ~CConstrainedParticleSystem() override;
    CConstrainedParticleSystem(const CConstrainedParticleSystem&) = delete;
    CConstrainedParticleSystem& operator=(const CConstrainedParticleSystem&) = delete;

    bool IsValid() const { return mPositionBlock != nullptr; }
    static CConstrainedParticleSystem* GetImp(const phyCPS& handle);

    int GetEntityType() const override { return eParticleSystem; }
    phyEntity GetEntityAPI() override;
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(mWeak); }
    bool IsEnabled() const override { return mEnabled; }
    unsigned GetPriority() const override { return mPriority; }
    void* Notify_NewExt(IEntity* other) override;
    void Notify_PersistentExt(IEntity*, void*) override {}
    void Notify_VanishedExt(IEntity* other, void* ext) override;
    void SetGravity(const GVec3<float>& gravity) override;
    // Accumulates dt and takes fixed steps (the world's call).
    void UpdateStep(float dt) override { Advance(dt); }
    void SingleStep() override { UpdateStep(); }
    void ComputeBV(col::TSimpleBV3& out) const override;
    void DrawDebug() override;

    // Accumulates dt; steps while more than one fixed step is pending and
    // returns the time stepped. The remainder stays in (0, h] after a step.
    float Advance(float dt);
    // One fixed step.
    void UpdateStep();
    void Integrate();
    void ConstraintRelaxation(int passes);
    void SetAirDragCoeff(float drag);
    void SetFixedDT(float dt);
    void SetEnabled(bool enabled);
    void Reset(const TPosQuatPhy& root);
    void SetRootPQ(const TPosQuatPhy& root);
    bool DetectKPDiscontinuity(float distance) const;
    void SetTargetConfiguration(int index, const col::TVec3& target) { mTargets[index] = target; }
    void SetKPToTargetConfiguration();
    void ResetToTargetConfiguration();
    void SetToTargetConfiguration(float t);
    void SaveVelocities();
    void RestoreVelocities() { SaveVelocities(); }
    void ResetVelocities();
    float GetTotalConstraintError() const;
    // `poses` holds one pose per bone, the root pose in element 0.
    void UpdateGD(TPosQuatPhy* poses) const;
    // Fixed-point form for any bone count.
    void UpdateGD(TPosQuatFixed* poses) const;
    const col::TVec3& GetPos_HP(int index) const { return mPositions[index]; }
    void InitGD();

    // Collisions and bounds.
    void BeginCollisionTreatment();
    bool CollideWith(const CGeom* geom);
    // The handle's form: opens and closes a treatment when none is open, and
    // culls by bounding spheres first.
    bool CollideWithCulled(const CGeom* geom);
    void EndCollisionTreatment();
    void CollisionResponse(int passes);
    void ResetCollisionData();
    void RecomputeBV();
    void RecomputeBS();
    void UpdateAABB(int index);
    void UpdateBS(int index);
    void UpdateBV(int index) {
        UpdateBS(index);
        UpdateAABB(index);
    }
    void SetDirtyBV();

    int NumParticles() const { return mDescriptor.mNumParticles; }
    int NumKeyParticles() const { return mDescriptor.mNumKeyParticles; }

    void* mUserData = nullptr;
    CCPS_Descriptor mDescriptor;
    CUniverse* mUniverse;
    bool mEnabled = true;
    unsigned mPriority = 0;
    col::TVec3 mGravity;
    float mTotalMass = 0.0f;
    float mAirDrag = 0.0f;
    float mParticleRadius = 0.0f;
    float mFixedDT = 0.03125f;
    col::TVec3 mGravityStep;
    float mVelocityFactor = 1.0f;
    int mNumSets = 0;
    float* mStiffness = nullptr;
    int mRelaxIterations = 3;
    int mCollisionIterations = 1;
    int mCollisionMethod = 0;
    bool mDiscontinuity = false;
    float mDiscontinuityThresholdSq = 0.05f;
    TPosQuatPhy mRootPose;
    col::TVec3* mPrevPositions = nullptr;
    col::TVec3* mPositions = nullptr;
    col::TVec3* mTargets = nullptr;
    col::TVec3* mInterpolated = nullptr;
    col::TProjectionData* mProjection = nullptr;
    bool mInTreatment = false;
    float mRemainder = 0.0f;
    col::TVec3 mBSCentre;
    float mBSRadius = 0.0f;
    float mBSRadiusSq = 0.0f;
    // Geoms near the system: the pair value the world hands back, and a
    // counted handle so that a geom destroyed before its pair vanishes is
    // skipped instead of read.
    struct TNearGeom {
        CGeom* mGeom;
        phyGeom mHandle;
    };
    std::vector<TNearGeom> mCollisionGeoms;
    IGeometryDeformer* mGD = nullptr;
    GWeakObj<IEntity>* mWeak;
    unsigned mDrawDebugFlags = 0x61;

private:
    bool Validate(const res::CResLock& lock, const char*& why) const;
    void BoundsStage();
    void ComputeBox(col::GAABB<3u>& box) const;
    void ProjectDynamic(const CGeom* geom, bool& hit);
    // One block of 4n vectors: previous, current, target, interpolated.
    col::TVec3* mPositionBlock = nullptr;
    // Float poses for the fixed-point UpdateGD, one per bone.
    TPosQuatPhy* mScratchPoses = nullptr;
};

}  // namespace phy

// A rope's view: empty unless the system's topology is 3.
class phyRope : public phyCPS {
public:
    phyRope() = default;
    explicit phyRope(const phyCPS& system);
    float GetStretch() const;
    void SetStretch(float value) const;
    float GetBend() const;
    void SetBend(float value) const;
};

// A cloth's view: empty unless the system's topology is 1.
class phyCloth : public phyCPS {
public:
    phyCloth() = default;
    explicit phyCloth(const phyCPS& system);
    float GetStretch() const;
    void SetStretch(float value) const;
    float GetShear() const;
    void SetShear(float value) const;
    float GetBend() const;
    void SetBend(float value) const;
};

}  // namespace vdl
