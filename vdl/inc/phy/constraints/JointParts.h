// The parts a concrete joint is made of: one position part (what happens to
// frame 1's origin against frame 2's along the joint axes) and one rotation
// part (the relative orientation as a whole, per joint axis, or split into
// the swing of frame 1's x axis and the twist about it). Plain classes held
// by value in the joint and called directly by it; no allocation, effective
// masses computed once per sub-step. Main thread only.
#pragma once

#include <cstdint>

#include "phy/constraints/CJoint.h"

namespace vdl {
namespace phy {

class CBasePosJointImp {
public:
    explicit CBasePosJointImp(CJoint& joint) : mJoint(joint) {}
    // K: the change of ComputeVel21 per unit of ApplyJointImpulse is −K·J.
    void ComputeMatrixK(TMat33& k) const;
    void Export(CPropTable&) const {}
    void Sync(CPropTable&) {}
    CJoint& mJoint;
};

class CFreePosJointImp : public CBasePosJointImp {
public:
    using CBasePosJointImp::CBasePosJointImp;
    static constexpr bool kFree = true;
    uint32_t GetDOF() const { return 0; }
    unsigned GetNumAxes() const { return 0; }
    void PreSolveVel() {}
    void SolveVel() {}
    void SolvePos() {}
    void SetLimits(unsigned, float, float) {}
};

class CLockPosJointImp : public CBasePosJointImp {
public:
    using CBasePosJointImp::CBasePosJointImp;
    static constexpr bool kFree = false;
    uint32_t GetDOF() const { return 7; }
    unsigned GetNumAxes() const { return 3; }
    void PreSolveVel();
    void SolveVel();
    void SolvePos();
    void SetLimits(unsigned, float, float) {}

    TMat33 mInvK{};
    GVec3<float> mError;
};

// Rows of the per-axis parts, shared by the position and rotation forms.
struct TAxisRows {
    uint32_t mDOF;
    uint16_t mAxes[3] = {0, 1, 2};
    uint16_t mNumAxes = 3;
    uint16_t mRowAxis[3] = {0, 0, 0};
    uint16_t mNumRows = 0;
    float mMin[3] = {0, 0, 0};
    float mMax[3] = {0, 0, 0};
    float mImpulseMin[3] = {0, 0, 0};
    float mImpulseMax[3] = {0, 0, 0};
    TMat33 mRowDir{};
    TMat33 mRowInvK{};
    float mRowError[3] = {0, 0, 0};

    explicit TAxisRows(uint32_t dof) : mDOF(dof) {}
    // `shift`: 0 for position axes, 16 for rotation axes.
    uint32_t SetDOF(unsigned a, unsigned b, unsigned shift);
    void SetLimits(unsigned axes, float min, float max, unsigned shift);
    // Builds the rows from the Limit bits (limitBit + i) and, for the velocity
    // pass, the Motor bits (motorBit + i). `d` in joint axes.
    void BuildRows(const CJoint& j, const GVec3<float>& d, unsigned limitBit, int motorBit, const GVec3<float>& limit,
                   const GVec3<float>& motorLimit);
    // Row directions from the joint axes and the inverse of the rows' mass matrix
    // over `k` (world-space effective-mass matrix).
    void PrepareMass(const CJoint& j, const TMat33& k);
    // One coupled solve over the active rows; returns Σ λ_r·row_r (world).
    GVec3<float> Solve(const CJoint& j, const GVec3<float>& vel, float beta, int motorBit,
                       const GVec3<float>& target) const;
};

class CFullPosJointImp : public CBasePosJointImp {
public:
    explicit CFullPosJointImp(CJoint& joint) : CBasePosJointImp(joint), mRows(7) {}
    static constexpr bool kFree = false;
    uint32_t GetDOF() const { return mRows.mDOF; }
    unsigned GetNumAxes() const { return mRows.mNumAxes; }
    uint32_t SetDOF(unsigned a, unsigned b) { return mRows.SetDOF(a, b, 0); }
    void SetLimits(unsigned axes, float min, float max) { mRows.SetLimits(axes, min, max, 0); }
    void PreSolveVel();
    void SolveVel();
    void SolvePos();

    TAxisRows mRows;
};

class CBaseRotJointImp {
public:
    explicit CBaseRotJointImp(CJoint& joint) : mJoint(joint) {}
    void Export(CPropTable&) const {}
    void Sync(CPropTable&) {}
    CJoint& mJoint;
};

class CFreeRotJointImp : public CBaseRotJointImp {
public:
    using CBaseRotJointImp::CBaseRotJointImp;
    static constexpr bool kFree = true;
    uint32_t GetDOF() const { return 0; }
    unsigned GetNumAxes() const { return 0; }
    void PreSolveVel() {}
    void SolveVel() {}
    void SolvePos() {}
    void SetLimits(unsigned, float, float) {}
};

class CLockRotJointImp : public CBaseRotJointImp {
public:
    using CBaseRotJointImp::CBaseRotJointImp;
    static constexpr bool kFree = false;
    uint32_t GetDOF() const { return kDofRot; }
    unsigned GetNumAxes() const { return 3; }
    void PreSolveVel();
    void SolveVel();
    void SolvePos();
    void SetLimits(unsigned, float, float) {}

    TMat33 mInvK{};
    GVec3<float> mError;
};

class CFullRotJointImp : public CBaseRotJointImp {
public:
    explicit CFullRotJointImp(CJoint& joint) : CBaseRotJointImp(joint), mRows(kDofRot) {}
    static constexpr bool kFree = false;
    uint32_t GetDOF() const { return mRows.mDOF; }
    unsigned GetNumAxes() const { return mRows.mNumAxes; }
    uint32_t SetDOF(unsigned a, unsigned b) { return mRows.SetDOF(a, b, 16); }
    void SetLimits(unsigned axes, float min, float max) { mRows.SetLimits(axes, min, max, 16); }
    void PreSolveVel();
    void SolveVel();
    void SolvePos() {}

    TAxisRows mRows;
};

// Swing: the shortest rotation carrying frame 2's x axis onto frame 1's.
class CBaseSwingJointImp : public CBaseRotJointImp {
public:
    using CBaseRotJointImp::CBaseRotJointImp;
    void RecomputeAlignTwist() const;
    // The twist quaternion τ = q1 ⊗ conj(align ⊗ q2) and ψ = −ρ(τ)·X1.
    numeric::TQuaternion<float> TwistQuat() const;
    float TwistAngle() const;

    mutable GVec3<float> mFrame1Axes[3];
    mutable numeric::TQuaternion<float> mAlign = numeric::TQuaternion<float>::Identity();
};

class CFreeSwingJointImp : public CBaseSwingJointImp {
public:
    using CBaseSwingJointImp::CBaseSwingJointImp;
    static constexpr bool kFree = true;
    uint32_t GetDOF() const { return 0; }
    unsigned GetNumAxes() const { return 0; }
    void PreSolveVel() { RecomputeAlignTwist(); }
    void SolveVel() {}
    void SolvePos() {}
    void SetLimits(unsigned, float, float) {}
};

class CLockSwingJointImp : public CBaseSwingJointImp {
public:
    using CBaseSwingJointImp::CBaseSwingJointImp;
    static constexpr bool kFree = false;
    uint32_t GetDOF() const { return 0x60000u; }
    unsigned GetNumAxes() const { return 2; }
    void PreSolveVel();
    void SolveVel();
    void SolvePos();
    void SetLimits(unsigned, float, float) {}

    float mInvK[4] = {0, 0, 0, 0};
    float mError[2] = {0, 0};
};

class CConeSwingJointImp : public CBaseSwingJointImp {
public:
    using CBaseSwingJointImp::CBaseSwingJointImp;
    static constexpr bool kFree = false;
    uint32_t GetDOF() const { return 0x60000u; }
    unsigned GetNumAxes() const { return 1; }
    void PreSolveVel();
    void SolveVel();
    void SolvePos() {}
    void SetLimits(unsigned axes, float min, float max);
    // Reads or refreshes "LimitRotCone" when the table has one.
    void Sync(CPropTable& table);

    float mConeAngle = 0.5235988f;
    uint8_t mActive = 0;
    float mImpulseMin = 0.0f, mImpulseMax = 0.0f;
    GVec3<float> mAxis;
    float mMass = 0.0f;
    float mError = 0.0f;
};

class CBaseTwistJointImp : public CBaseRotJointImp {
public:
    CBaseTwistJointImp(CJoint& joint, CBaseSwingJointImp* swing) : CBaseRotJointImp(joint), mSwing(swing) {}
    float Mass() const;
    CBaseSwingJointImp* mSwing;
};

class CFreeTwistJointImp : public CBaseTwistJointImp {
public:
    using CBaseTwistJointImp::CBaseTwistJointImp;
    static constexpr bool kFree = true;
    uint32_t GetDOF() const { return 0; }
    unsigned GetNumAxes() const { return 0; }
    void PreSolveVel() {}
    void SolveVel() {}
    void SolvePos() {}
    void SetLimits(unsigned, float, float) {}
};

class CLockTwistJointImp : public CBaseTwistJointImp {
public:
    using CBaseTwistJointImp::CBaseTwistJointImp;
    static constexpr bool kFree = false;
    uint32_t GetDOF() const { return 0x10000u; }
    unsigned GetNumAxes() const { return 1; }
    void PreSolveVel();
    void SolveVel();
    void SolvePos();
    void SetLimits(unsigned, float, float) {}

    float mMass = 0.0f;
    float mError = 0.0f;
};

class CLimitTwistJointImp : public CBaseTwistJointImp {
public:
    using CBaseTwistJointImp::CBaseTwistJointImp;
    static constexpr bool kFree = false;
    uint32_t GetDOF() const { return 0x10000u; }
    unsigned GetNumAxes() const { return 1; }
    void PreSolveVel();
    void SolveVel();
    void SolvePos() {}
    void SetLimits(unsigned axes, float min, float max);

    float mMin = 0.0f, mMax = 0.0f;
    uint8_t mActive = 0;
    float mImpulseMin = 0.0f, mImpulseMax = 0.0f;
    float mMass = 0.0f;
    float mError = 0.0f;
};

// Swing part first, twist part second in every operation: the twist reads
// the swing's caches of the same sub-step.
template <class TSwing, class TTwist>
class GSwingTwistJointImp {
public:
    explicit GSwingTwistJointImp(CJoint& joint) : mSwingPart(joint), mTwistPart(joint, &mSwingPart) {}
    GSwingTwistJointImp(const GSwingTwistJointImp&) = delete;
    GSwingTwistJointImp& operator=(const GSwingTwistJointImp&) = delete;
    static constexpr bool kFree = false;
    uint32_t GetDOF() const { return mSwingPart.GetDOF() | mTwistPart.GetDOF(); }
    unsigned GetNumAxes() const { return mSwingPart.GetNumAxes() + mTwistPart.GetNumAxes(); }
    void PreSolveVel() {
        mSwingPart.PreSolveVel();
        mTwistPart.PreSolveVel();
    }
    void SolveVel() {
        mSwingPart.SolveVel();
        mTwistPart.SolveVel();
    }
    void SolvePos() {
        mSwingPart.SolvePos();
        mTwistPart.SolvePos();
    }
    void SetLimits(unsigned axes, float min, float max) {
        mSwingPart.SetLimits(axes, min, max);
        mTwistPart.SetLimits(axes, min, max);
    }
    void Export(CPropTable& t) const {
        mSwingPart.Export(t);
        mTwistPart.Export(t);
    }
    void Sync(CPropTable& t) {
        mSwingPart.Sync(t);
        mTwistPart.Sync(t);
    }

    TSwing mSwingPart;
    TTwist mTwistPart;
};

}  // namespace phy
}  // namespace vdl
