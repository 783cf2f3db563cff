// One rigid body of a rigid system: mass and inertia about its centre of
// mass, velocities, force and impulse accumulators, explicit integration with
// drag, its one geom, and freezing. State is in the body frame (origin at the
// centre of mass); the pivot sits at mPivotOffset in body axes. All force and
// impulse vectors are world vectors. Main thread only.
#pragma once

#include <cstdint>

#include "phy/CUniverse.h"

namespace vdl {
namespace phy {

// The owner's freezing parameters; a body without them uses these defaults.
struct TFreezingParams {
    float mThresholdSq = 0.01f;  // squared speed below which the timer runs
    float mTimeToFreeze = 1.0f;  // seconds
    float mWakeFactor = 0.9f;    // share of the remaining time a woken neighbour keeps
};

// 3 x 3 helpers on row-major matrices.
// Inline and unrolled: the contact pre-solve takes two products a point.
inline TMat33 MatMul(const TMat33& a, const TMat33& b) {
    TMat33 r{};
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) {
            r.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
        }
    }
    return r;
}
TMat33 MatTranspose(const TMat33& a);
// The adjugate over the determinant; no test for a zero determinant.
TMat33 MatInverse(const TMat33& a);
inline GVec3<float> MatApply(const TMat33& a, const GVec3<float>& v) {
    return GVec3<float>(a.m[0] * v.x + a.m[1] * v.y + a.m[2] * v.z, a.m[3] * v.x + a.m[4] * v.y + a.m[5] * v.z,
                        a.m[6] * v.x + a.m[7] * v.y + a.m[8] * v.z);
}
TMat33 MatFromQuat(const numeric::TQuaternion<float>& q);
// out = R in Rᵀ + mass (|p|² E − p pᵀ): a shape's inertia carried into its parent frame.
void TransformInertia(TMat33& out, const TMat33& in, const TPosQuatPhy& pose, float mass);

class CRigid : public IEntity {
public:
    using TVec = GVec3<float>;
    using TQuat = numeric::TQuaternion<float>;
    enum EFlags : int32_t { eCanFreeze = 1, eRequiresCCD = 2 };

    CRigid() { Constructor(); }
    // Sets every field with an initial value to it.
    void Constructor();

    int GetEntityType() const override { return eRigid; }
    phyEntity GetEntityAPI() override;
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(this); }
    bool IsEnabled() const override { return true; }

    void SetMass(float mass, bool recomputeInertia);
    void SetDensity(float density, bool recomputeInertia);
    void SetLocalInertia(const TMat33& inertia);
    void SyncGlobalInertia();
    void ChangeCoM(const TPosQuatPhy& comInPivot);

    void SetGeom(CGeom* geom);
    void SyncGeom();
    void SyncAll();
    void PredictGeom(float dt);
    void UndoPredictGeom(float dt);
    TPosQuatPhy GetPQ(float t) const;
    // The pivot's pose (what handles read).
    TPosQuatPhy GetPivotPQ() const;
    void RenormalizeRotations();

    void ResetAccumulators();
    void ApplyForceAtGlobalPoint(const TVec& force, const TVec& point);
    void ApplyForceAtLocalPoint(const TVec& force, const TVec& bodyPoint);
    void ApplyImpulseAtGlobalPoint(const TVec& impulse, const TVec& point);
    void ApplyImpulseAtLocalPoint(const TVec& impulse, const TVec& bodyPoint);
    void AccumulateImpulsesOnVel();
    // Moves and turns the body; its world inertia follows at the next
    // SyncPendingInertia (the position pass reads none of it meanwhile).
    void ApplyVariation(const TVec& displacement, const TVec& rotation);
    // The world inertia for the pose, if a variation left it behind.
    void SyncPendingInertia() {
        if (mInertiaPending) SyncGlobalInertia();
    }
    void ApplyAndAccumulateFOI(const TVec& direction, const TVec& point, float linearAmount, float angularAmount);
    TVec ComputeVelAtGlobalPoint(const TVec& point) const;
    TVec ComputeVelAtLocalPoint(const TVec& bodyPoint) const;

    void IntegrateVel(float dt);
    void IntegrateVelAndDrag(float dt, float linearDrag, float angularDrag);
    void ClampVelocities(float maxLinSpeedSq, float maxRotSpeedSq);
    void IntegratePos(float dt);
    void IntegratePosCCD(float dt);
    void RecomputeContinuousKinematicVel();

    bool UpdateFreezing(float dt);
    void Unfreeze(float timeLeft);
    void UnfreezeSligthly();
    void PropagateUnfreezingTo(CRigid* other) const;
    float GetTimeToFreeze() const;

    float ComputeKineticEnergy() const;
    float ComputePotentialEnergy() const;
    // Flags: 1 centre of mass, pivot and shape frames; 0x20 the inertia box;
    // 2 the shape; 4 the last motion; 0x400 the geom's volume.
    void DrawDebug(krt::dbg::IGuiDebugObj* obj, int flags, const GVec4<float>& colour) const;

    const TFreezingParams& Freezing() const;

    void* mUserData;
    ISystem* mOwner;
    const TFreezingParams* mFreezing;  // the owner's; null: defaults
    int32_t mFlags;
    float mMass = 1.0f;
    float mInvMass = 1.0f;
    TMat33 mLocalInertia = TMat33::Diagonal(1, 1, 1);
    TMat33 mInvLocalInertia = TMat33::Diagonal(1, 1, 1);
    TMat33 mInvGlobalInertia = TMat33::Diagonal(1, 1, 1);
    int32_t mMaterial;
    TVec mPos;
    TVec mVel;
    TQuat mQuat = TQuat::Identity();
    TVec mVelRot;
    float mMoveTime;
    TVec mPrevPos;
    TQuat mPrevQuat = TQuat::Identity();
    TVec mForce, mTorque, mImpulse, mTwist, mPosCorrection;
    TQuat mRotCorrection;
    CGeom* mGeom;
    TVec mPivotOffset;
    uint32_t mLayer = 0;
    bool mFrozen;
    float mFreezeTimer;
    float mRotWeight;
    float mTOI;
    float mTOISafe;
    void* mProxy;
    bool mKinematic;
    bool mInertiaPending = false;  // mInvGlobalInertia is older than mQuat
    // The body's row in its system's dense velocity table while the velocity
    // iterations run; valid only where that row names the body.
    uint32_t mSolverIndex = 0;
};

// The solver's inner loop: kept inline.
inline void CRigid::ApplyImpulseAtGlobalPoint(const TVec& impulse, const TVec& point) {
    mImpulse += impulse;
    mTwist += Cross(point - mPos, impulse);
}

inline void CRigid::AccumulateImpulsesOnVel() {
    mVel += mImpulse * mInvMass;
    mVelRot += MatApply(mInvGlobalInertia, mTwist);
    mImpulse = mTwist = TVec();
}

inline GVec3<float> CRigid::ComputeVelAtGlobalPoint(const TVec& point) const {
    return mVel + Cross(mVelRot, point - mPos);
}

}  // namespace phy
}  // namespace vdl
