// Joints of a rigid system: body 1 tied to a second attachment (another body
// of the same system, a geom, or the world). Each side keeps its own copy of
// the joint frame; the position and rotation parts (JointParts.h) act on the
// differences between the copies in the world. All limits, motor limits and
// break thresholds are stored as impulses (force times the owner's fixed step
// at the time of the call). Main thread only.
#pragma once

#include <cstdint>

#include "phy/CRigid.h"
#include "phy/constraints/CContact.h"

namespace vdl {

class CPropTable;

namespace phy {

class CConstrainedRigidSystem;

// Rotation vector of q taken the short way (angle in [0, π]); zero when |w|
// is within 1e-6 of 1. `angle` and `axis` receive θ and the unit axis.
GVec3<float> QuatToRotVec(const numeric::TQuaternion<float>& q, float* angle = nullptr,
                          GVec3<float>* axis = nullptr);

// DOF mask bits: translation along, rotation about the joint axes.
enum : uint32_t { kDofPos = 0x7u, kDofRot = 0x70000u };

class CJoint : public IConstraint, public IEntity {
public:
    using TVec = GVec3<float>;
    using TQuat = numeric::TQuaternion<float>;
    enum EAttachType : int32_t { eAttachNone = 0, eAttachRigid = 1, eAttachGeom = 2, eAttachWorld = 3 };
    enum EFeature : int32_t {
        eLimitBits = 0x3F,
        eElasticLin = 0x7 << 6,
        eElasticRot = 0x7 << 9,
        eDampingLin = 0x7 << 12,
        eDampingRot = 0x7 << 15,
        eMotorShift = 18,
        eBreakForce = 0x7 << 24,
        eBreakTorque = 0x7 << 27,
    };

    CJoint() = default;
    ~CJoint() override = default;
    CJoint(const CJoint&) = delete;
    CJoint& operator=(const CJoint&) = delete;

    // IConstraint
    void SolveShock() override {}
    void Propagate() override;
    void Disconnect(unsigned layer) override;
    unsigned GetHint_NumSubIter() const override { return GetNumDOF(); }

    // IEntity
    int GetEntityType() const override { return eJoint; }
    phyEntity GetEntityAPI() override;
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(this); }
    bool IsEnabled() const override { return true; }

    virtual void SetFlags(int flags) { mFeatureFlags = flags; }
    virtual uint32_t GetDOF() const = 0;
    virtual unsigned GetNumDOF() const = 0;
    virtual void SetPosLimits(unsigned axes, float min, float max) = 0;
    virtual void SetRotLimits(unsigned axes, float min, float max) = 0;
    virtual void Export(CPropTable& table) const;
    virtual void Sync(CPropTable& table);

    phyJoint GetAPI();
    float Dt() const;

    // Frames.
    void SetFramePQ(const TPosQuatPhy& world);
    void RecomputeGlobalPQ();
    TPosQuatPhy GetFramePQ() const;

    // Settings; vectors in joint axes, linear then angular.
    void SetForceLimits(const TVec& force, const TVec& torque);
    void SetImpulseLimits(const TVec& linear, const TVec& angular);
    TVec GetForceLimit() const { return mImpulseLimitLin / Dt(); }
    TVec GetTorqueLimit() const { return mImpulseLimitRot / Dt(); }
    void SetDamping(const TVec& linear, const TVec& angular);
    void SetElasticity(const TVec& linear, const TVec& angular);
    void SetTargetFramePQ(const TPosQuatPhy& target) { mTargetFramePQ = target; }
    void SetTargetFrameVel(const TVec& linear, const TVec& angular);
    void SetMotorForceLimits(const TVec& force, const TVec& torque);
    void SetBreakForce(float force, float torque);
    void SetBreakImpulse(float impulse, float twist);
    // 0 while the threshold is not positive.
    float GetBreakForce() const;
    float GetBreakTorque() const;

    // Tools of the parts.
    TVec ComputeVel21() const;
    TVec ComputeVelRot21() const;
    void ApplyJointImpulse(const TVec& impulse);
    void ApplyJointTwist(const TVec& twist);
    void ApplyJointDisplacement(const TVec& d);
    void ApplyJointRotation(const TQuat& q);
    void ApplyJointLinearElasticityAndDamping();
    void ApplyJointAngularElasticityAndDamping();

    CRigid* Rigid2() const { return mAttachType == eAttachRigid ? static_cast<CRigid*>(mAttach2) : nullptr; }
    CGeom* Geom2() const { return mAttachType == eAttachGeom ? static_cast<CGeom*>(mAttach2) : nullptr; }
    // M·v: a world vector in joint axes; Mᵀ·c back.
    TVec ToJoint(const TVec& v) const { return MatApply(mJointAxes, v); }
    TVec FromJoint(const TVec& c) const { return MatApply(MatTranspose(mJointAxes), c); }
    // Body 1's inverse world inertia plus attachment 2's for a rigid attachment.
    TMat33 SumInvInertia() const;

    void* mUserData = nullptr;
    CConstrainedRigidSystem* mSystem = nullptr;
    const float* mJointParams = nullptr;
    EAttachType mAttachType = eAttachNone;
    void* mAttach2 = nullptr;
    CRigid* mBody1 = nullptr;
    TPosQuatPhy mFrame2Local, mFrame1Local, mFrame2Global, mFrame1Global;
    TMat33 mJointAxes = TMat33::Diagonal(1, 1, 1);
    int32_t mFeatureFlags = 63;
    TVec mImpulseLimitLin{1000.0f, 1000.0f, 1000.0f};
    TVec mImpulseLimitRot{1000.0f, 1000.0f, 1000.0f};
    TVec mDampingLin, mDampingRot, mElasticityLin, mElasticityRot;
    TPosQuatPhy mTargetFramePQ;
    TVec mMotorLimitLin{100000.0f, 100000.0f, 100000.0f};
    TVec mMotorLimitRot{100000.0f, 100000.0f, 100000.0f};
    TVec mTargetVelLin, mTargetVelRot;
    uint32_t mBrokenDOF = 0;
    float mBreakImpulseSq = -1.0f;
    float mBreakTwistSq = -1.0f;
};

}  // namespace phy

}  // namespace vdl
