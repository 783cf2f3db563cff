/*
 * Holds the motion of one rigid body about its centre of mass and keeps its geom in step. Forces
 * and impulses gather in accumulators, IntegrateVel turns them into velocity and clears them, and
 * IntegratePos moves the pose and refreshes the world-space inertia. SyncGeom then copies the pose
 * to the geom. The previous pose and mMoveTime describe the last move, and interpolation, derived
 * velocity and freezing all depend on them.
 */
#include "phy/CRigid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "phy/RotateStepLanes.h"

namespace vdl {
namespace phy {

namespace {

using TVec = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

// q + (s/2)(v ⊗ q), normalised: one first-order rotation step.
TQuat RotateStep(const TQuat& q, const TVec& v, float s) {
#if defined(__SSE2__)
    // The scalar lines below on SSE lanes x, y, z, w.
    TQuat out;
    _mm_storeu_ps(&out.x, RotateStepLanes(_mm_loadu_ps(&q.x), _mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z), s));
    return out;
#else
    const TQuat vq = TQuat(v.x, v.y, v.z, 0.0f) * q;
    return (q + vq * (0.5f * s)).Normalized();
#endif
}

}  // namespace

TMat33 MatTranspose(const TMat33& a) {
    return TMat33{{a.m[0], a.m[3], a.m[6], a.m[1], a.m[4], a.m[7], a.m[2], a.m[5], a.m[8]}};
}

// Cofactors divided by the determinant, which is not tested: the matrix must be invertible, or the
// result fills with infinities and NaNs.
TMat33 MatInverse(const TMat33& a) {
    const float* m = a.m;
    const float c00 = m[4] * m[8] - m[5] * m[7];
    const float c01 = m[5] * m[6] - m[3] * m[8];
    const float c02 = m[3] * m[7] - m[4] * m[6];
    const float inv = 1.0f / (m[0] * c00 + m[1] * c01 + m[2] * c02);
    return TMat33{{c00 * inv, (m[2] * m[7] - m[1] * m[8]) * inv, (m[1] * m[5] - m[2] * m[4]) * inv,  //
                   c01 * inv, (m[0] * m[8] - m[2] * m[6]) * inv, (m[2] * m[3] - m[0] * m[5]) * inv,  //
                   c02 * inv, (m[1] * m[6] - m[0] * m[7]) * inv, (m[0] * m[4] - m[1] * m[3]) * inv}};
}

// The quaternion must be of unit length. The result is row-major: a quarter turn about z has z = w
// = 0.7071, giving m[1] = -1 and m[3] = 1.
TMat33 MatFromQuat(const TQuat& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return TMat33{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),  //
                   2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),  //
                   2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
}

// Rotates the tensor, then moves it by the parallel axis theorem. Mass 2 at offset (3, 0, 0) adds
// nothing to xx and 2 * 9 = 18 to both yy and zz.
void TransformInertia(TMat33& out, const TMat33& in, const TPosQuatPhy& pose, float mass) {
    const TMat33 r = MatFromQuat(pose.mQuat);
    out = MatMul(MatMul(r, in), MatTranspose(r));
    const TVec& p = pose.mPos;
    const float pp = Dot(p, p);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[i * 3 + j] += mass * ((i == j ? pp : 0.0f) - p[unsigned(i)] * p[unsigned(j)]);
    }
}

void CRigid::Constructor() {
    mUserData = nullptr;
    mOwner = nullptr;
    mFreezing = nullptr;
    mFlags = eCanFreeze;
    mMaterial = -1;
    mMoveTime = 0.0f;
    ResetAccumulators();
    mGeom = nullptr;
    mFrozen = false;
    mFreezeTimer = 0.0f;
    mRotWeight = 1.0f;
    mTOI = mTOISafe = 1.0f;
    mProxy = nullptr;
    mKinematic = false;
}

phyEntity CRigid::GetEntityAPI() {
    if (mOwner == nullptr) return phyEntity(phyRigid(nullptr, this));
    phyEntity owner = mOwner->GetEntityAPI();
    return phyEntity(phyRigid(owner.get<phyCRS>().GetRecord(), this));
}

const TFreezingParams& CRigid::Freezing() const {
    static const TFreezingParams kDefaults;
    return mFreezing != nullptr ? *mFreezing : kDefaults;
}

// The mass must not be zero, since its inverse is taken unchecked. Recomputing replaces an inertia
// set earlier through SetLocalInertia.
void CRigid::SetMass(float mass, bool recomputeInertia) {
    mMass = mass;
    mInvMass = 1.0f / mass;
    if (!recomputeInertia) return;
    if (mGeom != nullptr) {
        TransformInertia(mLocalInertia, mGeom->mShape->ComputeLocalInertia(mass), mGeom->mPivot, mass);
        mInvLocalInertia = MatInverse(mLocalInertia);
    } else {
        mInvLocalInertia = TMat33::Diagonal(1, 1, 1);
    }
    SyncGlobalInertia();
}

// Without a geom there is no volume, so the call changes nothing.
void CRigid::SetDensity(float density, bool recomputeInertia) {
    if (mGeom != nullptr) SetMass(density * mGeom->mShape->ComputeVolume(), recomputeInertia);
}

void CRigid::SetLocalInertia(const TMat33& inertia) {
    mLocalInertia = inertia;
    mInvLocalInertia = MatInverse(inertia);
    SyncGlobalInertia();
}

// Has to follow a change of mQuat or of the local inertia, because the angular steps read the
// cached world-space inverse.
void CRigid::SyncGlobalInertia() {
    const TMat33 r = MatFromQuat(mQuat);
    mInvGlobalInertia = MatMul(MatMul(r, mInvLocalInertia), MatTranspose(r));
    mInertiaPending = false;
}

void CRigid::ChangeCoM(const TPosQuatPhy& comInPivot) {
    const TVec& c = comInPivot.mPos;
    // The first two terms give the pivot and the third goes on to the new centre, so the old
    // offset and rotation must still be in place. With no rotation and c = (1, 0, 0), the centre
    // lands 1 along x from the pivot and the offset becomes (-1, 0, 0): the pivot itself stays
    // put.
    mPos = mPos + mQuat.Rotate(mPivotOffset) + mQuat.Rotate(c);
    mPivotOffset = -comInPivot.mQuat.Conjugate().Rotate(c);
    mQuat = (mQuat * comInPivot.mQuat).Normalized();
    // The stored previous pose belongs to the old centre, so the last move is dropped.
    mMoveTime = 0.0f;
    if (mGeom != nullptr) mGeom->ChangePivot(TPosQuatPhy(mPos, mQuat));
    SetMass(mMass, true);
}

void CRigid::SetGeom(CGeom* geom) {
    mGeom = geom;
    geom->mCOP.mCollisionGroup = geom->mCOP.mIntersectionGroup = GetUID();
    const TPosQuatPhy placed = geom->mPose;
    mPos = geom->GetTransformS2W().TransformPoint(geom->mShape->ComputeLocalCoM());
    mQuat = placed.mQuat;
    // Expressed in the body's frame, so GetPivotPQ can recover the geom's original position after
    // the body has turned.
    mPivotOffset = mQuat.Conjugate().Rotate(placed.mPos - mPos);
    RenormalizeRotations();
    geom->ChangePivot(TPosQuatPhy(mPos, mQuat));
    // With the squared radius as weight, UpdateFreezing compares spin as the speed it gives at the
    // bounding radius.
    mRotWeight = geom->mShape->mBoundingRadius * geom->mShape->mBoundingRadius;
}

void CRigid::SyncGeom() {
    CGeom* g = mGeom;
    const TPosQuatPhy pose(mPos, mQuat);
    const bool moving = mMoveTime > 0.0f;
    const TPosQuatPhy previous = moving ? g->mPose : pose;
    const float interval = moving ? mMoveTime : 0.0f;
    // A body at rest keeps its poses to the bit: its bounds stand.
    const bool same = std::memcmp(&g->mPose, &pose, sizeof pose) == 0 &&
                      std::memcmp(&g->mPrevPose, &previous, sizeof previous) == 0 &&
                      std::memcmp(&g->mMovementInterval, &interval, sizeof interval) == 0;
    g->mPrevPose = previous;
    g->mPose = pose;
    g->mMovementInterval = interval;
    if (!same) g->mBVDirty = true;
    if (mOwner != nullptr) mOwner->mBVDirty = true;
}

void CRigid::SyncAll() {
    SyncGlobalInertia();
    SyncGeom();
}

// Moves only the geom to where the body would be after dt; the body's own state is untouched, and
// UndoPredictGeom restores the geom from it.
void CRigid::PredictGeom(float dt) {
    CGeom* g = mGeom;
    g->mPrevPose = g->mPose;
    g->mPose = TPosQuatPhy(mPos + mVel * dt, RotateStep(mQuat, mVelRot, dt));
    g->mMovementInterval = dt;
    g->mBVDirty = true;
}

void CRigid::UndoPredictGeom(float dt) {
    CGeom* g = mGeom;
    g->mPrevPose = TPosQuatPhy(mPrevPos, mPrevQuat);
    g->mPose = TPosQuatPhy(mPos, mQuat);
    g->mMovementInterval = dt;
    g->mBVDirty = true;
}

TPosQuatPhy CRigid::GetPQ(float t) const {
    if (!(mMoveTime > 0.0f) || t >= 1.0f) return TPosQuatPhy(mPos, mQuat);
    if (t <= 0.0f) return TPosQuatPhy(mPrevPos, mPrevQuat);
    TQuat q1 = mQuat;
    // q and -q are the same rotation; flipping the sign makes the blend take the shorter arc.
    if (Dot(mPrevQuat, q1) < 0.0f) q1 = -q1;
    return TPosQuatPhy(mPrevPos + (mPos - mPrevPos) * t, (mPrevQuat + (q1 - mPrevQuat) * t).Normalized());
}

TPosQuatPhy CRigid::GetPivotPQ() const { return TPosQuatPhy(mPos + mQuat.Rotate(mPivotOffset), mQuat); }

void CRigid::RenormalizeRotations() {
    mQuat = mQuat.Normalized();
    mPrevQuat = mPrevQuat.Normalized();
}

void CRigid::ResetAccumulators() {
    mForce = mTorque = mImpulse = mTwist = mPosCorrection = TVec();
    mRotCorrection = TQuat::Identity();
}

void CRigid::ApplyForceAtGlobalPoint(const TVec& force, const TVec& point) {
    mForce += force;
    mTorque += Cross(point - mPos, force);
}

void CRigid::ApplyForceAtLocalPoint(const TVec& force, const TVec& bodyPoint) {
    mForce += force;
    mTorque += Cross(mQuat.Rotate(bodyPoint), force);
}

void CRigid::ApplyImpulseAtLocalPoint(const TVec& impulse, const TVec& bodyPoint) {
    mImpulse += impulse;
    mTwist += Cross(mQuat.Rotate(bodyPoint), impulse);
}

void CRigid::ApplyVariation(const TVec& displacement, const TVec& rotation) {
    mPos += displacement;
    mQuat = RotateStep(mQuat, rotation, 1.0f);
    // The inertia is a function of the last quaternion alone: synced once
    // after the variations, it is what syncing after each would leave.
    mInertiaPending = true;
}

void CRigid::ApplyAndAccumulateFOI(const TVec& direction, const TVec& point, float linearAmount,
                                   float angularAmount) {
    // The lever arm uses the position before the shift below.
    const TVec dTheta = MatApply(mInvGlobalInertia, Cross(point - mPos, direction) * angularAmount);
    mQuat = RotateStep(mQuat, dTheta, 1.0f);
    SyncGlobalInertia();
    mPos += direction * (linearAmount * mInvMass);
}

GVec3<float> CRigid::ComputeVelAtLocalPoint(const TVec& bodyPoint) const {
    return mVel + Cross(mVelRot, mQuat.Rotate(bodyPoint));
}

void CRigid::IntegrateVel(float dt) {
    if (mKinematic) return;
    const TVec j = mImpulse + mForce * dt;
    const TVec l = mTwist + mTorque * dt;
    mVelRot += MatApply(mInvGlobalInertia, l);
    mVel += j * mInvMass;
    ResetAccumulators();
}

void CRigid::IntegrateVelAndDrag(float dt, float linearDrag, float angularDrag) {
    if (mKinematic) return;
    IntegrateVel(dt);
    // The share of speed lost in this step. A component of 2 with k = 0.25 becomes 1.5; with k =
    // 1.5 it would turn to -1, so it is set to 0 and drag cannot reverse the motion.
    const float k = dt * linearDrag * mInvMass;
    for (unsigned i = 0; i < 3; ++i) {
        const float c = mVel[i];
        const float d = c - k * c;
        mVel[i] = c * d < 0.0f ? 0.0f : d;
    }
    const TVec w = mVelRot;
    const TVec w2 = w - MatApply(mInvGlobalInertia, w * (dt * angularDrag));
    mVelRot = Dot(w, w2) < 0.0f ? TVec() : w2;
}

// Both limits are squared speeds. With a squared speed of 16 and a limit of 4, the velocity is
// divided by 2.
void CRigid::ClampVelocities(float maxLinSpeedSq, float maxRotSpeedSq) {
    const float v2 = Dot(mVel, mVel);
    if (v2 > maxLinSpeedSq) mVel = mVel / std::sqrt(v2 / maxLinSpeedSq);
    const float w2 = Dot(mVelRot, mVelRot);
    if (w2 > maxRotSpeedSq) mVelRot = mVelRot / std::sqrt(w2 / maxRotSpeedSq);
}

void CRigid::IntegratePos(float dt) {
    if (mKinematic) return;
    // The interval and old pose are saved before the move, for GetPQ, SyncGeom and
    // RecomputeContinuousKinematicVel.
    mMoveTime = dt;
    mPrevPos = mPos;
    mPrevQuat = mQuat;
    mPos += mVel * dt;
    mQuat = RotateStep(mQuat, mVelRot, dt);
    SyncGlobalInertia();
}

void CRigid::IntegratePosCCD(float dt) {
    if (mKinematic) return;
    // mTOI scales the step: 0.5 with a dt of 0.01 advances by 0.005. At zero, mTOISafe is used
    // instead.
    IntegratePos(dt * (mTOI > 0.0f ? mTOI : mTOISafe));
}

void CRigid::RecomputeContinuousKinematicVel() {
    if (!(mMoveTime > 0.0f)) {
        mVel = mVelRot = TVec();
        return;
    }
    mVel = (mPos - mPrevPos) / mMoveTime;
    const TQuat delta = mQuat * mPrevQuat.Conjugate();
    const float w = delta.w;
    // Near w = 1 or -1 there is almost no turn, and the axis division below would be by nearly
    // zero.
    if (std::fabs(std::fabs(w) - 1.0f) <= 0.000001f) {
        mVelRot = TVec();
        return;
    }
    float angle = 2.0f * std::acos(std::max(-1.0f, std::min(1.0f, w)));
    TVec axis = TVec(delta.x, delta.y, delta.z) / std::sqrt(1.0f - w * w);
    const float pi = 3.14159265358979f;
    // For w = -0.5 the angle is 240 degrees, which becomes 120 degrees about the opposite axis.
    if (angle > pi) {
        angle = 2.0f * pi - angle;
        axis = -axis;
    }
    mVelRot = axis * (angle / mMoveTime);
}

bool CRigid::UpdateFreezing(float dt) {
    if ((mFlags & eCanFreeze) == 0) return false;
    const TFreezingParams& f = Freezing();
    const float s = Dot(mVel, mVel) + mRotWeight * Dot(mVelRot, mVelRot);
    // A single step at or above the threshold restarts the count, so the quiet time must be
    // unbroken.
    mFreezeTimer = s < f.mThresholdSq ? mFreezeTimer + dt : 0.0f;
    mFrozen = mFreezeTimer > f.mTimeToFreeze;
    if (mFrozen) {
        mVel = mVelRot = TVec();
        mMoveTime = 0.0f;
    }
    return mFrozen;
}

void CRigid::Unfreeze(float timeLeft) {
    if (!mFrozen) return;
    // Sets the timer so that timeLeft of quiet remains: with a freeze time of 2 and timeLeft 0.5
    // it starts at 1.5.
    mFreezeTimer = Freezing().mTimeToFreeze - timeLeft;
    mFrozen = false;
}

void CRigid::UnfreezeSligthly() { Unfreeze(0.078125f); }

void CRigid::PropagateUnfreezingTo(CRigid* other) const {
    if (!other->mFrozen) return;
    const TFreezingParams& f = Freezing();
    other->mFrozen = false;
    // The woken body gets this body's remaining time scaled by the wake factor, so with a factor
    // below 1 the wake-up fades along a chain.
    other->mFreezeTimer = f.mTimeToFreeze - f.mWakeFactor * GetTimeToFreeze();
}

float CRigid::GetTimeToFreeze() const { return std::max(0.0f, Freezing().mTimeToFreeze - mFreezeTimer); }

float CRigid::ComputeKineticEnergy() const {
    // The spin is turned into the body's frame because mLocalInertia is given there.
    const TVec wb = mQuat.Conjugate().Rotate(mVelRot);
    return 0.5f * (mMass * Dot(mVel, mVel) + Dot(wb, MatApply(mLocalInertia, wb)));
}

float CRigid::ComputePotentialEnergy() const { return mMass * 9.8f * mPos.z; }

}  // namespace phy
}  // namespace vdl
