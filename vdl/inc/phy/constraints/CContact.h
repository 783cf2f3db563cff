// Solver constraints and the contact: a rigid body against a rigid body or a
// geom, with up to 10 points that keep their accumulated impulses from
// sub-step to sub-step. The normal points from B towards A; a positive normal
// impulse pushes A along it. Main thread only.
#pragma once

#include <cstdint>

#include "phy/CRigid.h"
#include "phy/col/ColTypes.h"

namespace vdl {
namespace phy {

// The rigid system's default material, read by its contacts through a pointer.
struct TContactMaterialParams {
    float mRestitution = 0.0f;
    float mDynamicFriction = 0.75f;
    float mStaticFriction = 1.0f;
    float mLinearPosFactor = 0.5f;
    float mAngularPosFactor = 0.15f;
    float mPosCorrectionFactor = 0.2f;
    float mShockFactor = 1.0f;
    float mBiasRate = 0.2f * 64.0f;
};

// The rigid system's contact-solver settings.
struct TContactSolverParams {
    float mMatchDistance = 0.03162f;
    float mMatchNormalTolerance = 0.001f;
    float mAllowedPenetration = 0.005f;
    float mShapeMargin = 0.1f;
    float mTunnelingTimeThreshold = 0.1f;
    float mRestitutionThreshold = 9.8f / 64.0f;
    uint32_t mVelIterations = 10;
    uint32_t mSubIterCap = 3;
    uint32_t mShockIterations = 0;
    uint32_t mPosIterations = 1;
    bool mUnused = false;
    bool mPersistence = true;
    bool mKeepFriction = false;
    bool mAlternateOrder = false;
    bool mApplyPosCorrections = true;
    int32_t mSolverMode = 2;
    int32_t mFrictionModel = 1;  // 1 pyramid, 0 cone
    int32_t mPosMode = 7;
    float mPosLayerBias = 0.5f;
    // Gravity times the fixed step (the speed a step adds to a dynamic body,
    // which a contact carries rather than strikes) and the step in seconds.
    GVec3<float> mGravityStep{0.0f, 0.0f, -9.8f / 64.0f};
    float mFixedDT = 1.0f / 64.0f;
};

class IConstraint {
public:
    virtual ~IConstraint() = default;
    virtual void PreSolveVel() = 0;
    virtual void SolveVel() = 0;
    virtual void SolveShock() {}
    virtual void PreSolvePos() = 0;
    virtual void SolvePos() = 0;
    virtual void SolveVel_PreStab(float) {}
    virtual void Propagate() = 0;
    virtual void Disconnect(unsigned layer) = 0;
    virtual unsigned GetHint_NumSubIter() const { return 1; }

    uint32_t mLayer = 0;
    bool mSleeping = false;
};

struct TContactPointResponse {
    // The velocity iterations' working set first, so that one point's visit
    // touches as few cache lines as possible. Taken in PreSolveVel (pyramid
    // friction): the lever arms, K n, each body's I⁻¹ (r × d) for d = n, t1,
    // t2, and a geom B's velocity at the point.
    GVec3<float> mArmA, mArmB, mKn;
    GVec3<float> mTurnA[3], mTurnB[3];
    GVec3<float> mVelGeomB;
    GVec3<float> mNormal, mTangent1, mTangent2;
    float mImpulseN = 0.0f, mImpulseT1 = 0.0f, mImpulseT2 = 0.0f;
    float mMassN = 0.0f, mMassT1 = 0.0f, mMassT2 = 0.0f;
    // Normal speed the velocity iterations drive the point to: −e times the
    // approach speed taken once per sub-step, or 0. Positive: the point bounces.
    float mVelTargetN = 0.0f;
    float mVelN = 0.0f, mVelT1 = 0.0f, mVelT2 = 0.0f;
    GVec3<float> mPoint;
    GVec3<float> mPosA, mPosB, mLocalA, mLocalB;
    float mPosImpulse = 0.0f;
    float mDepth = 0.0f;
    float mPairError = 0.0f;
    TMat33 mK{};
    GVec3<float> mFrictionImpulse;
    uint32_t mAge = 0;
    // How far the position pass moves a bouncing point apart along the
    // normal: out of the ground and up to where the bounce has carried it.
    float mBounceLift = 0.0f;
};

// The point set shared by the persistence policies.
class CBasePersistentCPR {
public:
    static constexpr uint32_t kMaxPoints = 10;
    const TContactPointResponse& Deepest() const;
    void ResetCM(const col::TContactManifold& manifold);
    void RecomputeRelPos(const TPosQuatPhy& poseA, const TPosQuatPhy& poseB);
    // Record i filled afresh from manifold point j (no impulses, age 0).
    void FillFresh(uint32_t i, const col::TContactPoint& point);

    uint32_t mCount = 0;
    TContactPointResponse mCPR[kMaxPoints];
    GVec3<float> mNormal;
    float mDepth = 0.0f;
    GVec3<float> mCentroidA, mCentroidB, mNormalA, mNormalB;
};

// Keeps every manifold point; a kept point survives when the normal turned by
// less than the tolerance and a new point lies within the match distance.
class CMatchedPointsPCPR : public CBasePersistentCPR {
public:
    void Reset(const col::TContactManifold& manifold, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB, float);
    void Persist(const col::TContactManifold& manifold, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB,
                 float matchDistance, float normalTolerance);
};

class CContact : public IConstraint {
public:
    enum EKind : int32_t { eRigidRigid = 1, eRigidGeom = 2 };

    void PreSolveVel() override;
    void SolveVel() override;
    // `times` SolveVel calls in a row, with the mode chosen once.
    void SolveVelRepeated(unsigned times);
    void SolveShock() override;
    void PreSolvePos() override;
    void SolvePos() override;
    void Propagate() override;
    void Disconnect(unsigned layer) override;
    unsigned GetHint_NumSubIter() const override { return mPoints.mCount; }

    void Reset(const col::TContactManifold* manifold, float);
    void Persist(const col::TContactManifold* manifold, float matchDistance, float normalTolerance);
    void ResetCachedImpulses(bool all, bool friction);
    void ApplyCachedImpulses_Normal();
    void ApplyCachedImpulses_Normal_Friction();
    float Compute_Inv_vKv(const GVec3<float>& pA, const GVec3<float>& pB, const GVec3<float>& v) const;
    // The position pass's inverse mass along v, from the unit lever arms of A
    // and of a rigid B (unitArmB is unused for a geom B).
    float Compute_Inv_vKv_Variation(const GVec3<float>& unitArmA, const GVec3<float>& unitArmB,
                                    const GVec3<float>& v, float wA, float wB, float linear, float angular) const;
    // Damps the approach of bodies that would pass through each other within
    // the step and lowers their step fractions; always true.
    bool PreventTunnelingVel(float fixedStep, float toi, const GVec3<float>& posFirst, const GVec3<float>& posSecond);
    // The position pass's weights of A and B from their layers.
    void PosWeights(float& wA, float& wB) const;
    // Sets a point's bounce (target speed and lift) from its approach speed
    // and gravity's speed of the step along the normal (gdt).
    void Bounce(TContactPointResponse& p, float speed, float gdt, float e) const;
    // Moves bouncing bodies apart by their points' largest lift.
    void LiftBouncingPoints();

    CRigid* RigidB() const { return mKind == eRigidRigid ? static_cast<CRigid*>(mBodyB) : nullptr; }
    CGeom* GeomB() const { return mKind == eRigidGeom ? static_cast<CGeom*>(mBodyB) : nullptr; }
    TPosQuatPhy PoseB() const;
    GVec3<float> VelB(const GVec3<float>& point) const;
    // Applies +P on A and −P on a rigid B at `point`, straight into velocity.
    void ApplyImpulse(const GVec3<float>& impulse, const GVec3<float>& point);
    TMat33 ComputeK(const GVec3<float>& point) const;

    const TContactMaterialParams* mMtlParams = nullptr;
    const TContactSolverParams* mSolverParams = nullptr;
    int32_t mKind = 0;
    CRigid* mRigidA = nullptr;
    IEntity* mBodyB = nullptr;
    CMatchedPointsPCPR mPoints;
    // A geom B's motion, taken in PreSolveVel for the velocity iterations.
    GVec3<float> mGeomVel, mGeomVelRot, mGeomPos;

private:
    // SolveVel's default path (mode 2, pyramid friction).
    void SolveVelPyramid(float dynamicFriction, float staticFriction);
    // VelB from the motion taken in PreSolveVel.
    GVec3<float> SolverVelB(const GVec3<float>& point) const {
        if (mKind == eRigidRigid) return static_cast<const CRigid*>(mBodyB)->ComputeVelAtGlobalPoint(point);
        return mGeomVel + Cross(mGeomVelRot, point - mGeomPos);
    }
};

inline void CContact::ApplyImpulse(const GVec3<float>& impulse, const GVec3<float>& point) {
    mRigidA->ApplyImpulseAtGlobalPoint(impulse, point);
    mRigidA->AccumulateImpulsesOnVel();
    if (CRigid* b = RigidB()) {
        b->ApplyImpulseAtGlobalPoint(-impulse, point);
        b->AccumulateImpulsesOnVel();
    }
}

// Impulse updates of one point (see CContact::SolveVel).
template <class TPoint>
inline void ComputeCPR_Normal(TPoint& point, float, float, float) {
    // mVelTargetN carries the restitution and its threshold (PreSolveVel).
    const float next = point.mImpulseN - point.mMassN * (point.mVelN - point.mVelTargetN);
    point.mImpulseN = next > 0.0f ? next : 0.0f;
}

template <class TPoint>
inline void ComputeCPR_FrictionPyramid2(TPoint& point, float dynamicFriction, float staticFriction) {
    const float ln = point.mImpulseN;
    const float bound = staticFriction * ln;
    float* impulses[2] = {&point.mImpulseT1, &point.mImpulseT2};
    const float vels[2] = {point.mVelT1, point.mVelT2};
    const float masses[2] = {point.mMassT1, point.mMassT2};
    for (int t = 0; t < 2; ++t) {
        float& lt = *impulses[t];
        const float candidate = lt + vels[t] * masses[t];
        if (candidate <= bound) {
            lt = candidate;
        } else if (lt + dynamicFriction * ln <= bound) {
            lt = lt + dynamicFriction * ln;
        }
    }
}

void ComputeCPR_FrictionCone(TContactPointResponse& point, float dynamicFriction, float staticFriction);

// One visit of a point on the default path (mode 2, pyramid friction), given
// the relative velocity at the point: the normal and friction impulse
// changes, applied to body A and to a body B when given. Serves the
// per-contact solve and the system's dense one, so both round alike.
template <class TPoint>
inline void SolvePyramidPoint(TPoint& p, const GVec3<float>& vrel, float dynamicFriction, float staticFriction,
                              GVec3<float>& velA, GVec3<float>& velRotA, float invMassA, GVec3<float>* velB,
                              GVec3<float>* velRotB, float invMassB) {
    p.mVelN = Dot(p.mNormal, vrel);
    const float oldN = p.mImpulseN;
    ComputeCPR_Normal(p, 0.0f, 0.0f, 0.0f);
    const float dn = p.mImpulseN - oldN;
    const GVec3<float> v = vrel + p.mKn * dn;
    p.mVelN = Dot(p.mNormal, v);
    p.mVelT1 = Dot(p.mTangent1, v);
    p.mVelT2 = Dot(p.mTangent2, v);
    const float o1 = p.mImpulseT1, o2 = p.mImpulseT2;
    ComputeCPR_FrictionPyramid2(p, dynamicFriction, staticFriction);
    const float d1 = -(p.mImpulseT1 - o1), d2 = -(p.mImpulseT2 - o2);
    const GVec3<float> impulse = p.mNormal * dn + (p.mTangent1 * d1 + p.mTangent2 * d2);
    velA += impulse * invMassA;
    velRotA += p.mTurnA[0] * dn + p.mTurnA[1] * d1 + p.mTurnA[2] * d2;
    if (velB != nullptr) {
        *velB -= impulse * invMassB;
        *velRotB -= p.mTurnB[0] * dn + p.mTurnB[1] * d1 + p.mTurnB[2] * d2;
    }
}

// The impulses and speeds a velocity iteration updates, between two point records.
template <class TFrom, class TTo>
inline void CopyIterationState(const TFrom& from, TTo& to) {
    to.mImpulseN = from.mImpulseN;
    to.mImpulseT1 = from.mImpulseT1;
    to.mImpulseT2 = from.mImpulseT2;
    to.mVelN = from.mVelN;
    to.mVelT1 = from.mVelT1;
    to.mVelT2 = from.mVelT2;
}

}  // namespace phy
}  // namespace vdl
