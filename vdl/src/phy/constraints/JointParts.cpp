/*
 * Solves the linear and angular sides of a two-body joint with separate parts: locks, per-axis
 * limits and motors, or a split into swing and twist. PreSolveVel measures the error and an
 * effective mass, SolveVel turns relative velocity plus a share of that error into a clamped
 * impulse, and SolvePos corrects the poses directly. SolveVel relies on what PreSolveVel stored,
 * so PreSolveVel has to run first. The twist parts read the alignment and axes cached by their
 * swing part, which must therefore be updated before them.
 */
#include "phy/constraints/JointParts.h"

#include <algorithm>
#include <cmath>

#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/ptable/PropValueTypes.h"

namespace vdl {
namespace phy {

namespace {

using TVec = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

TVec Row(const TMat33& m, unsigned r) { return TVec(m.m[3 * r], m.m[3 * r + 1], m.m[3 * r + 2]); }
void SetRow(TMat33& m, unsigned r, const TVec& v) {
    m.m[3 * r] = v.x;
    m.m[3 * r + 1] = v.y;
    m.m[3 * r + 2] = v.z;
}

// aᵀ·K·b.
float QuadForm(const TVec& a, const TMat33& k, const TVec& b) { return Dot(a, MatApply(k, b)); }

float ClampTo(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// K = m⁻¹·1 − [r]×·I⁻¹·[r]× added into k.
void AddPointMass(TMat33& k, const CRigid* b, const TVec& r) {
    // Since rx is antisymmetric, subtracting t adds a non-negative response for the lever arm.
    // With r = (0, 0, 2), an inverse inertia of 0.5 on each axis and an inverse mass of 1, t is
    // diag(-2, -2, 0), so k gains diag(3, 3, 1).
    const TMat33 rx{{0, -r.z, r.y, r.z, 0, -r.x, -r.y, r.x, 0}};
    const TMat33 t = MatMul(MatMul(rx, b->mInvGlobalInertia), rx);
    for (int i = 0; i < 9; ++i) k.m[i] -= t.m[i];
    k.m[0] += b->mInvMass;
    k.m[4] += b->mInvMass;
    k.m[8] += b->mInvMass;
}

// The impulse (joint axes) that brings a locked block's velocity u to zero,
// clamped per axis to ±limit.
TVec SolveLockedBlock(const TMat33& invK, const TVec& u, const TVec& limit) {
    // The three axes are solved together but clamped one by one, so when one axis hits its limit
    // the others do not take up the missing impulse.
    TVec lambda = -MatApply(invK, u);
    for (unsigned i = 0; i < 3; ++i) lambda[i] = ClampTo(lambda[i], -limit[i], limit[i]);
    return lambda;
}

TQuat RelativeRotation(const CJoint& j) { return j.mFrame1Global.mQuat * j.mFrame2Global.mQuat.Conjugate(); }

}  // namespace

// ---- position parts

void CBasePosJointImp::ComputeMatrixK(TMat33& k) const {
    const CJoint& j = mJoint;
    k = TMat33{};
    AddPointMass(k, j.mBody1, j.mFrame1Global.mPos - j.mBody1->mPos);
    if (const CRigid* b2 = j.Rigid2()) AddPointMass(k, b2, j.mFrame2Global.mPos - b2->mPos);
}

void CLockPosJointImp::PreSolveVel() {
    const CJoint& j = mJoint;
    mError = j.ToJoint(j.mFrame1Global.mPos - j.mFrame2Global.mPos);
    TMat33 k;
    ComputeMatrixK(k);
    // The rows of mJointAxes are the joint axes, so this product turns the world matrix into the
    // frame in which the error and per-axis impulse limits are given.
    mInvK = MatInverse(MatMul(MatMul(j.mJointAxes, k), MatTranspose(j.mJointAxes)));
}

void CLockPosJointImp::SolveVel() {
    CJoint& j = mJoint;
    // Adding a share of the position error makes the impulse work off drift too. An error of 0.1
    // with a factor of 0.2 adds 0.02 to that axis.
    const TVec u = j.ToJoint(j.ComputeVel21()) + mError * j.mJointParams[3];
    j.ApplyJointImpulse(-j.FromJoint(SolveLockedBlock(mInvK, u, j.mImpulseLimitLin)));
}

void CLockPosJointImp::SolvePos() {
    CJoint& j = mJoint;
    // Zero in mJointParams[0] switches off this correction. Otherwise the global frames are
    // recomputed first, because the error must come from the current poses, not those PreSolveVel
    // saw.
    if (j.mJointParams[0] == 0.0f) return;
    j.RecomputeGlobalPQ();
    j.ApplyJointDisplacement(j.mFrame1Global.mPos - j.mFrame2Global.mPos);
}

// Keeps the three mask bits that start at shift and lists the chosen axes in ascending order. With
// a = 0x08, b = 0x20 and shift = 3, mDOF is 0x28 and mAxes holds 0 and 2. BuildRows gives no row
// to an unlisted axis.
uint32_t TAxisRows::SetDOF(unsigned a, unsigned b, unsigned shift) {
    mDOF = (a | b) & (7u << shift);
    mNumAxes = 0;
    for (uint16_t i = 0; i < 3; ++i) {
        if ((mDOF >> (shift + i)) & 1u) mAxes[mNumAxes++] = i;
    }
    return mDOF;
}

void TAxisRows::SetLimits(unsigned axes, float min, float max, unsigned shift) {
    for (unsigned i = 0; i < 3; ++i) {
        if ((axes >> (shift + i)) & 1u) {
            mMin[i] = min;
            mMax[i] = max;
        }
    }
}

// Turns the listed axes into packed solver rows for the offset d. Three feature bits from limitBit
// enable limits and three from motorBit enable motors; a negative motorBit leaves motors out.
// Errors are stored per row but impulse bounds per axis, so readers go through mRowAxis to find
// the bounds.
void TAxisRows::BuildRows(const CJoint& j, const TVec& d, unsigned limitBit, int motorBit, const TVec& limit,
                          const TVec& motorLimit) {
    mNumRows = 0;
    for (float& e : mRowError) e = 0.0f;
    for (unsigned i = 0; i < 3; ++i) {
        mImpulseMin[i] = -limit[i];
        mImpulseMax[i] = limit[i];
    }
    const int32_t f = j.mFeatureFlags;
    for (unsigned k = 0; k < mNumAxes; ++k) {
        const unsigned i = mAxes[k];
        const bool limited = ((f >> (limitBit + i)) & 1) != 0;
        const bool motor = motorBit >= 0 && ((f >> (unsigned(motorBit) + i)) & 1) != 0;
        bool row = false;
        float error = 0.0f;
        // Equal limits must be tested first: this case holds the axis both ways, while the next
        // two close one side of the impulse range.
        if (limited && std::fabs(mMin[i] - mMax[i]) <= 1e-6f) {
            row = true;
            error = d[i] - mMin[i];
        } else if (limited && mMin[i] >= d[i]) {
            row = true;
            error = d[i] - mMin[i];
            mImpulseMin[i] = 0.0f;
        } else if (limited && mMax[i] <= d[i]) {
            // A limit may only push back inside, so one bound becomes zero. With limits -1 and 1
            // and d = 1.25, the error is 0.25 and the range is [-limit, 0]; a lone row already
            // leaving fast enough then gets no impulse.
            row = true;
            error = d[i] - mMax[i];
            mImpulseMax[i] = 0.0f;
        } else if (motor) {
            // A free-running motor is bounded by its own limit as well.
            row = true;
            const float m = std::min(limit[i], motorLimit[i]);
            mImpulseMin[i] = -m;
            mImpulseMax[i] = m;
        }
        if (!row) continue;
        mRowAxis[mNumRows] = uint16_t(i);
        mRowError[mNumRows] = error;
        ++mNumRows;
    }
}

// Inverts the effective mass of the active rows only, in 3x3 layout so that Solve can index it the
// same way for each row count. A two-row matrix with 2 on the diagonal and 1 off it has det 3,
// giving 2/3 and -1/3.
void TAxisRows::PrepareMass(const CJoint& j, const TMat33& k) {
    mRowInvK = TMat33{};
    for (unsigned r = 0; r < mNumRows; ++r) SetRow(mRowDir, r, Row(j.mJointAxes, mRowAxis[r]));
    if (mNumRows == 1) {
        const TVec a0 = Row(mRowDir, 0);
        mRowInvK.m[0] = 1.0f / QuadForm(a0, k, a0);
    } else if (mNumRows == 2) {
        const TVec a0 = Row(mRowDir, 0), a1 = Row(mRowDir, 1);
        const float m00 = QuadForm(a0, k, a0), m01 = QuadForm(a0, k, a1);
        const float m10 = QuadForm(a1, k, a0), m11 = QuadForm(a1, k, a1);
        const float det = m00 * m11 - m01 * m10;
        mRowInvK.m[0] = m11 / det;
        mRowInvK.m[1] = -m01 / det;
        mRowInvK.m[3] = -m10 / det;
        mRowInvK.m[4] = m00 / det;
    } else if (mNumRows == 3) {
        mRowDir = j.mJointAxes;
        mRowInvK = MatInverse(MatMul(MatMul(j.mJointAxes, k), MatTranspose(j.mJointAxes)));
    }
}

GVec3<float> TAxisRows::Solve(const CJoint& j, const TVec& vel, float beta, int motorBit, const TVec& target) const {
    float b[3] = {0, 0, 0};
    for (unsigned r = 0; r < mNumRows; ++r) {
        const unsigned i = mRowAxis[r];
        float c = Dot(Row(mRowDir, r), vel);
        if (((j.mFeatureFlags >> (unsigned(motorBit) + i)) & 1) != 0) c -= target[i];
        // The row is asked to cancel its speed and a beta share of its error: beta 0.2, error 0.25
        // and speed 0.1 give -0.15.
        b[r] = -(beta * mRowError[r] + c);
    }
    TVec sum;
    for (unsigned r = 0; r < mNumRows; ++r) {
        float lambda = 0.0f;
        for (unsigned s = 0; s < mNumRows; ++s) lambda += mRowInvK.m[3 * r + s] * b[s];
        const unsigned i = mRowAxis[r];
        lambda = ClampTo(lambda, mImpulseMin[i], mImpulseMax[i]);
        sum += Row(mRowDir, r) * lambda;
    }
    return sum;
}

void CFullPosJointImp::PreSolveVel() {
    const CJoint& j = mJoint;
    const TVec d = j.ToJoint(j.mFrame1Global.mPos - j.mFrame2Global.mPos);
    mRows.BuildRows(j, d, 0, CJoint::eMotorShift, j.mImpulseLimitLin, j.mMotorLimitLin);
    if (mRows.mNumRows == 0) return;
    TMat33 k;
    ComputeMatrixK(k);
    mRows.PrepareMass(j, k);
}

void CFullPosJointImp::SolveVel() {
    if (mRows.mNumRows == 0) return;
    CJoint& j = mJoint;
    j.ApplyJointImpulse(-mRows.Solve(j, j.ComputeVel21(), j.mJointParams[3], CJoint::eMotorShift, j.mTargetVelLin));
}

void CFullPosJointImp::SolvePos() {
    CJoint& j = mJoint;
    j.RecomputeGlobalPQ();
    const TVec d = j.ToJoint(j.mFrame1Global.mPos - j.mFrame2Global.mPos);
    // Limit rows only; the velocity pass's bounds are left as they are.
    const float keptMin[3] = {mRows.mImpulseMin[0], mRows.mImpulseMin[1], mRows.mImpulseMin[2]};
    const float keptMax[3] = {mRows.mImpulseMax[0], mRows.mImpulseMax[1], mRows.mImpulseMax[2]};
    const uint16_t keptAxis[3] = {mRows.mRowAxis[0], mRows.mRowAxis[1], mRows.mRowAxis[2]};
    // A motor has no position error to correct, hence -1. BuildRows overwrites the row axes, so
    // the fresh ones are copied out before the saved ones go back.
    mRows.BuildRows(j, d, 0, -1, j.mImpulseLimitLin, j.mMotorLimitLin);
    uint16_t rowAxis[3] = {mRows.mRowAxis[0], mRows.mRowAxis[1], mRows.mRowAxis[2]};
    for (unsigned i = 0; i < 3; ++i) {
        mRows.mImpulseMin[i] = keptMin[i];
        mRows.mImpulseMax[i] = keptMax[i];
        mRows.mRowAxis[i] = keptAxis[i];
    }
    if (mRows.mNumRows == 0 || j.mJointParams[0] == 0.0f) return;
    mRows.mRowDir = TMat33{};
    TVec sum;
    for (unsigned r = 0; r < mRows.mNumRows; ++r) {
        const TVec dir = Row(j.mJointAxes, rowAxis[r]);
        SetRow(mRows.mRowDir, r, dir);
        sum += dir * mRows.mRowError[r];
    }
    j.ApplyJointDisplacement(sum);
}

// ---- rotation parts

void CLockRotJointImp::PreSolveVel() {
    const CJoint& j = mJoint;
    mError = j.ToJoint(QuatToRotVec(RelativeRotation(j)));
    mInvK = MatInverse(MatMul(MatMul(j.mJointAxes, j.SumInvInertia()), MatTranspose(j.mJointAxes)));
}

void CLockRotJointImp::SolveVel() {
    CJoint& j = mJoint;
    const TVec u = j.ToJoint(j.ComputeVelRot21()) + mError * j.mJointParams[3];
    j.ApplyJointTwist(-j.FromJoint(SolveLockedBlock(mInvK, u, j.mImpulseLimitRot)));
}

void CLockRotJointImp::SolvePos() {
    CJoint& j = mJoint;
    if (j.mJointParams[1] == 0.0f) return;
    j.RecomputeGlobalPQ();
    j.ApplyJointRotation(RelativeRotation(j));
}

void CFullRotJointImp::PreSolveVel() {
    const CJoint& j = mJoint;
    const TVec d = j.ToJoint(QuatToRotVec(RelativeRotation(j)));
    mRows.BuildRows(j, d, 3, CJoint::eMotorShift + 3, j.mImpulseLimitRot, j.mMotorLimitRot);
    if (mRows.mNumRows == 0) return;
    mRows.PrepareMass(j, j.SumInvInertia());
}

void CFullRotJointImp::SolveVel() {
    if (mRows.mNumRows == 0) return;
    CJoint& j = mJoint;
    j.ApplyJointTwist(
        -mRows.Solve(j, j.ComputeVelRot21(), j.mJointParams[3], CJoint::eMotorShift + 3, j.mTargetVelRot));
}

// Finds mAlign, the shortest rotation from the joint x axis onto frame 1's x axis, and caches
// frame 1's axes. It writes these members although it is const; TwistQuat, TwistAngle and the
// twist parts read them, so it must run first whenever the poses change.
void CBaseSwingJointImp::RecomputeAlignTwist() const {
    const CJoint& j = mJoint;
    const TMat33 r1 = MatFromQuat(j.mFrame1Global.mQuat);
    for (unsigned c = 0; c < 3; ++c) mFrame1Axes[c] = TVec(r1.m[c], r1.m[3 + c], r1.m[6 + c]);
    const TVec x1 = mFrame1Axes[0];
    const TVec x2 = Row(j.mJointAxes, 0);
    const float c = ClampTo(Dot(x1, x2), -1.0f, 1.0f);
    const TVec n = Cross(x2, x1);
    const float nn = Dot(n, n);
    // The length of n is the sine of the angle, so its direction is used only from about 0.8
    // degrees off parallel. At 90 degrees c is 0 and nn is 1, which makes both the axis part and w
    // 0.707. Closer in, the sign of c picks no rotation or a fixed half turn.
    if (nn >= 2e-4f) {
        const TVec a = n * (std::sqrt((1.0f - c) * 0.5f) / std::sqrt(nn));
        mAlign = TQuat(a.x, a.y, a.z, std::sqrt((1.0f + c) * 0.5f));
    } else if (c > 0.0f) {
        mAlign = TQuat::Identity();
    } else {
        mAlign = TQuat(0.0f, 1.0f, 0.0f, 0.0f);
    }
}

numeric::TQuaternion<float> CBaseSwingJointImp::TwistQuat() const {
    const CJoint& j = mJoint;
    // mAlign first brings frame 2's x axis onto frame 1's, so what still separates the frames is a
    // turn about that axis.
    return j.mFrame1Global.mQuat * (mAlign * j.mFrame2Global.mQuat).Conjugate();
}

// The sign is reversed: if frame 1 is frame 2 turned by +0.3 about a shared x axis, the result is
// -0.3. The twist solvers therefore subtract the error bias where the other parts add it.
float CBaseSwingJointImp::TwistAngle() const { return -Dot(QuatToRotVec(TwistQuat()), mFrame1Axes[0]); }

void CLockSwingJointImp::PreSolveVel() {
    const CJoint& j = mJoint;
    RecomputeAlignTwist();
    const TVec r = QuatToRotVec(mAlign);
    const TVec y2 = Row(j.mJointAxes, 1), z2 = Row(j.mJointAxes, 2);
    // Only the y and z components of the swing are held, which leaves rotation about the joint x
    // axis to the twist part.
    mError[0] = Dot(r, y2);
    mError[1] = Dot(r, z2);
    const TMat33 i = j.SumInvInertia();
    const float myy = QuadForm(y2, i, y2), myz = QuadForm(y2, i, z2);
    const float mzy = QuadForm(z2, i, y2), mzz = QuadForm(z2, i, z2);
    const float det = myy * mzz - myz * mzy;
    mInvK[0] = mzz / det;
    mInvK[1] = -myz / det;
    mInvK[2] = -mzy / det;
    mInvK[3] = myy / det;
}

void CLockSwingJointImp::SolveVel() {
    CJoint& j = mJoint;
    const TVec w = j.ComputeVelRot21();
    const TVec y2 = Row(j.mJointAxes, 1), z2 = Row(j.mJointAxes, 2);
    const float beta = j.mJointParams[3];
    const float uy = Dot(y2, w) + beta * mError[0], uz = Dot(z2, w) + beta * mError[1];
    const float ly = ClampTo(-(mInvK[0] * uy + mInvK[1] * uz), -j.mImpulseLimitRot.y, j.mImpulseLimitRot.y);
    const float lz = ClampTo(-(mInvK[2] * uy + mInvK[3] * uz), -j.mImpulseLimitRot.z, j.mImpulseLimitRot.z);
    j.ApplyJointTwist(-(y2 * ly + z2 * lz));
}

void CLockSwingJointImp::SolvePos() {
    CJoint& j = mJoint;
    if (j.mJointParams[1] == 0.0f) return;
    j.RecomputeGlobalPQ();
    RecomputeAlignTwist();
    j.ApplyJointRotation(mAlign);
}

void CConeSwingJointImp::PreSolveVel() {
    const CJoint& j = mJoint;
    RecomputeAlignTwist();
    float theta = 0.0f;
    TVec n;
    QuatToRotVec(mAlign, &theta, &n);
    mActive = 0;
    const TVec& a = j.mImpulseLimitRot;
    // Projects the per-axis limits onto the swing axis. With limits of 10 on y and z and n halfway
    // between those axes, the bound is about 14.1.
    const float bound = std::fabs(Dot(n, Row(j.mJointAxes, 0))) * a.x + std::fabs(Dot(n, Row(j.mJointAxes, 1))) * a.y +
                        std::fabs(Dot(n, Row(j.mJointAxes, 2))) * a.z;
    mImpulseMin = -bound;
    mImpulseMax = bound;
    // A cone angle of zero means that there is no cone, not that the swing is locked.
    if (std::fabs(mConeAngle) <= 1e-6f) return;
    if (theta < mConeAngle) return;
    mError = theta - mConeAngle;
    // The impulse may now only reduce the swing angle. A swing of 0.6 against a cone of 0.5 leaves
    // an error of 0.1.
    mImpulseMax = 0.0f;
    mActive = 1;
    mAxis = n;
    mMass = 1.0f / QuadForm(n, j.SumInvInertia(), n);
}

void CConeSwingJointImp::SolveVel() {
    if (mActive == 0) return;
    CJoint& j = mJoint;
    const float lambda =
        ClampTo(-(Dot(mAxis, j.ComputeVelRot21()) + j.mJointParams[3] * mError) * mMass, mImpulseMin, mImpulseMax);
    j.ApplyJointTwist(mAxis * -lambda);
}

void CConeSwingJointImp::SetLimits(unsigned axes, float min, float) {
    if ((axes & 0x60000u) != 0) mConeAngle = min;
}

void CConeSwingJointImp::Sync(CPropTable& table) {
    using TRange = krt::GNumberInRange<float>;
    if (table.GetTable() == nullptr) return;
    const uint32_t at = table.Find(krt::HashString<krt::CHStrMgrNS>("LimitRotCone"), CPropTypeBuilder<TRange>::Type());
    if (at == CPropTableConst::INVALID_PROPERTY) return;
    TRange value = table.GetValue<TRange>(at);
    // The modified flag decides the direction: a value changed in the table is taken over,
    // otherwise the part's own angle is written out.
    if (table.IsModified(at)) {
        mConeAngle = value.mValue;
    } else {
        value.mValue = mConeAngle;
        table.SetValue(at, value);
    }
}

float CBaseTwistJointImp::Mass() const {
    // This axis is the swing part's cached copy, so the mass is right only after that part has
    // recomputed its alignment.
    const TVec& x1 = mSwing->mFrame1Axes[0];
    return 1.0f / QuadForm(x1, mJoint.SumInvInertia(), x1);
}

void CLockTwistJointImp::PreSolveVel() {
    mError = mSwing->TwistAngle();
    mMass = Mass();
}

void CLockTwistJointImp::SolveVel() {
    CJoint& j = mJoint;
    const TVec& x1 = mSwing->mFrame1Axes[0];
    const float b = Dot(x1, j.ComputeVelRot21()) - j.mJointParams[3] * mError;
    const float lambda = ClampTo(b * mMass, -j.mImpulseLimitRot.x, j.mImpulseLimitRot.x);
    j.ApplyJointTwist(x1 * lambda);
}

void CLockTwistJointImp::SolvePos() {
    CJoint& j = mJoint;
    if (j.mJointParams[1] == 0.0f) return;
    j.RecomputeGlobalPQ();
    mSwing->RecomputeAlignTwist();
    j.ApplyJointRotation(mSwing->TwistQuat());
}

void CLimitTwistJointImp::PreSolveVel() {
    const CJoint& j = mJoint;
    const float psi = mSwing->TwistAngle();
    mActive = 0;
    mImpulseMin = -j.mImpulseLimitRot.x;
    mImpulseMax = j.mImpulseLimitRot.x;
    const bool limited = (j.mFeatureFlags & (1 << 3)) != 0;
    const bool motor = (j.mFeatureFlags & (1 << (CJoint::eMotorShift + 3))) != 0;
    bool active = false;
    if (limited && std::fabs(mMin - mMax) <= 1e-6f) {
        mError = psi - mMin;
        active = true;
    } else if (limited && psi <= mMin) {
        mError = psi - mMin;
        // Below the lower limit the error is negative, so the bias in SolveVel is positive and
        // only positive impulses may pass. With mMin = -0.5, psi = -0.6 and a factor of 0.2, the
        // bias is +0.02.
        mImpulseMin = 0.0f;
        active = true;
    } else if (limited && psi >= mMax) {
        mError = psi - mMax;
        mImpulseMax = 0.0f;
        active = true;
    } else if (motor) {
        // A motor row aims at a speed, not an angle, so it carries no error.
        mError = 0.0f;
        const float m = std::min(j.mImpulseLimitRot.x, j.mMotorLimitRot.x);
        mImpulseMin = -m;
        mImpulseMax = m;
        active = true;
    }
    if (!active) return;
    mActive = 1;
    mMass = Mass();
}

void CLimitTwistJointImp::SolveVel() {
    if (mActive == 0) return;
    CJoint& j = mJoint;
    const TVec& x1 = mSwing->mFrame1Axes[0];
    float b = Dot(x1, j.ComputeVelRot21()) - j.mJointParams[3] * mError;
    if ((j.mFeatureFlags & (1 << (CJoint::eMotorShift + 3))) != 0) b -= j.mTargetVelRot.x;
    j.ApplyJointTwist(x1 * ClampTo(b * mMass, mImpulseMin, mImpulseMax));
}

void CLimitTwistJointImp::SetLimits(unsigned axes, float min, float max) {
    if ((axes & 0x10000u) != 0) {
        mMin = min;
        mMax = max;
    }
}

}  // namespace phy
}  // namespace vdl
