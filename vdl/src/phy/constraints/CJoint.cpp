/*
 * Keeps what a joint's position and rotation parts share: two anchor frames, limits, gains and
 * break thresholds, plus the helpers that turn a correction into impulses on the bodies. Side 1 is
 * a rigid body, while side 2 may be a body, a geom, the world or nothing, and the code branches on
 * that. RecomputeGlobalPQ has to run after the bodies move and before the velocity, spring and
 * impulse helpers, because they read the global frames it caches. Forces are stored as impulses
 * per step, and Export and Sync convert them back for the property table.
 */
#include "phy/constraints/CJoint.h"

#include <cmath>

#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/ptable/PropValueTypes.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/col/ColTypes.h"

namespace vdl {
namespace phy {

namespace {

using TVec = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

TVec Mul(const TVec& a, const TVec& b) { return TVec(a.x * b.x, a.y * b.y, a.z * b.z); }

// inv(A) ∘ W.
TPosQuatPhy RelativePose(const TPosQuatPhy& a, const TPosQuatPhy& w) {
    // The conjugate equals the inverse only for a unit quaternion. With a unrotated at (1,0,0) and
    // w at (3,0,0), the result sits at (2,0,0).
    const TQuat ci = a.mQuat.Conjugate();
    return TPosQuatPhy(ci.Rotate(w.mPos - a.mPos), ci * w.mQuat);
}

// A ∘ B.
TPosQuatPhy ComposePose(const TPosQuatPhy& a, const TPosQuatPhy& b) {
    // Undoes RelativePose: composing a with RelativePose(a, w) gives w back, up to rounding. The
    // offset is turned by a before a's position is added.
    return TPosQuatPhy(a.mPos + a.mQuat.Rotate(b.mPos), a.mQuat * b.mQuat);
}

TPosQuatPhy BodyPose(const CRigid* b) { return TPosQuatPhy(b->mPos, b->mQuat); }

}  // namespace

// Returns axis times angle, with the angle between 0 and pi. Either out pointer may be null. q
// must be a unit quaternion, since w alone decides the angle and the axis scale.
GVec3<float> QuatToRotVec(const numeric::TQuaternion<float>& q, float* angle, GVec3<float>* axis) {
    // Both w = 1 and w = -1 mean no rotation. Leaving here keeps 1 - c * c away from zero for the
    // inverse square root below.
    if (std::fabs(std::fabs(q.w) - 1.0f) <= 1e-6f) {
        if (angle != nullptr) *angle = 0.0f;
        if (axis != nullptr) *axis = TVec();
        return TVec();
    }
    const float c = std::min(1.0f, std::max(-1.0f, q.w));
    float theta = 2.0f * std::acos(c);
    float s = col::FastInvSqrt(1.0f - c * c);
    // q and -q are the same turn, so the long way round becomes the short one about the flipped
    // axis: w = -0.5 gives theta 4.189, which turns into 2.094 with s negated.
    if (theta > 3.1415927f) {
        theta = 6.2831855f - theta;
        s = -s;
    }
    const TVec n(q.x * s, q.y * s, q.z * s);
    if (angle != nullptr) *angle = theta;
    if (axis != nullptr) *axis = n;
    return n * theta;
}

phyEntity CJoint::GetEntityAPI() { return phyEntity(GetAPI()); }

phyJoint CJoint::GetAPI() { return mSystem != nullptr ? phyJoint(mSystem->mWeakObj, this) : phyJoint(); }

// Without a system the step counts as 1, so forces and impulses are numerically equal and the
// divisions by Dt() stay defined.
float CJoint::Dt() const { return mSystem != nullptr ? mSystem->mFixedDT : 1.0f; }

// ---- frames

void CJoint::SetFramePQ(const TPosQuatPhy& world) {
    // Pins one world pose to both sides, so the two frames coincide now and any later gap is joint
    // error. mBody1, mAttachType and mAttach2 must be set first; with no attachment mFrame2Local
    // keeps its old value.
    mFrame1Local = RelativePose(BodyPose(mBody1), world);
    switch (mAttachType) {
        case eAttachRigid:
            mFrame2Local = RelativePose(BodyPose(Rigid2()), world);
            break;
        case eAttachGeom:
            mFrame2Local = RelativePose(Geom2()->mPose, world);
            break;
        case eAttachWorld:
            mFrame2Local = world;
            break;
        case eAttachNone:
            break;
    }
}

// Answers from side 2 alone, so drift of body 1 does not show in the result.
TPosQuatPhy CJoint::GetFramePQ() const {
    switch (mAttachType) {
        case eAttachRigid:
            return ComposePose(BodyPose(Rigid2()), mFrame2Local);
        case eAttachGeom:
            return ComposePose(Geom2()->mPose, mFrame2Local);
        case eAttachWorld:
            return mFrame2Local;
        case eAttachNone:
            break;
    }
    return TPosQuatPhy();
}

void CJoint::RecomputeGlobalPQ() {
    mFrame1Global = ComposePose(BodyPose(mBody1), mFrame1Local);
    if (mAttachType != eAttachNone) mFrame2Global = GetFramePQ();
    // Must follow the refresh of frame 2, which supplies the joint axes. Transposing a rotation
    // matrix inverts it.
    mJointAxes = MatTranspose(MatFromQuat(mFrame2Global.mQuat));
}

// ---- settings

void CJoint::SetForceLimits(const TVec& force, const TVec& torque) {
    // Scales by the step length at the time of the call: a force of 600 with a step of 0.01 is
    // stored as 6. A later change of mFixedDT does not rescale it.
    const float dt = Dt();
    mImpulseLimitLin = force * dt;
    mImpulseLimitRot = torque * dt;
}

void CJoint::SetImpulseLimits(const TVec& linear, const TVec& angular) {
    mImpulseLimitLin = linear;
    mImpulseLimitRot = angular;
}

void CJoint::SetDamping(const TVec& linear, const TVec& angular) {
    mDampingLin = linear;
    mDampingRot = angular;
}

void CJoint::SetElasticity(const TVec& linear, const TVec& angular) {
    mElasticityLin = linear;
    mElasticityRot = angular;
}

void CJoint::SetTargetFrameVel(const TVec& linear, const TVec& angular) {
    mTargetVelLin = linear;
    mTargetVelRot = angular;
}

void CJoint::SetMotorForceLimits(const TVec& force, const TVec& torque) {
    const float dt = Dt();
    mMotorLimitLin = force * dt;
    mMotorLimitRot = torque * dt;
}

// Thresholds are stored squared so that the test on each impulse needs no square root. A force of
// 200 with a step of 0.01 is an impulse of 2, stored as 4. Zero means the joint cannot break this
// way.
void CJoint::SetBreakForce(float force, float torque) {
    const float dt = Dt();
    mBreakImpulseSq = (force * dt) * (force * dt);
    mBreakTwistSq = (torque * dt) * (torque * dt);
}

void CJoint::SetBreakImpulse(float impulse, float twist) {
    mBreakImpulseSq = impulse * impulse;
    mBreakTwistSq = twist * twist;
}

float CJoint::GetBreakForce() const { return mBreakImpulseSq > 0.0f ? std::sqrt(mBreakImpulseSq) / Dt() : 0.0f; }
float CJoint::GetBreakTorque() const { return mBreakTwistSq > 0.0f ? std::sqrt(mBreakTwistSq) / Dt() : 0.0f; }

// ---- tools of the parts

TMat33 CJoint::SumInvInertia() const {
    // A geom or the world adds nothing, which makes it act as a side of infinite inertia.
    TMat33 i = mBody1->mInvGlobalInertia;
    if (const CRigid* b2 = Rigid2()) {
        for (int k = 0; k < 9; ++k) i.m[k] += b2->mInvGlobalInertia.m[k];
    }
    return i;
}

// Velocity of body 1's anchor minus that of side 2's, in world space. Each anchor moves with its
// body's velocity plus spin cross arm: a spin of 2 about z with an arm of (1,0,0) adds (0,2,0).
// For the world v2 stays at its default, which the code counts on being zero.
GVec3<float> CJoint::ComputeVel21() const {
    const TVec& p1 = mFrame1Global.mPos;
    const TVec& p2 = mFrame2Global.mPos;
    const TVec v1 = mBody1->mVel + Cross(mBody1->mVelRot, p1 - mBody1->mPos);
    TVec v2;
    if (const CRigid* b2 = Rigid2()) {
        v2 = b2->mVel + Cross(b2->mVelRot, p2 - b2->mPos);
    } else if (const CGeom* g = Geom2()) {
        v2 = g->ComputeVelAtGlobalPoint(p2);
    }
    return v1 - v2;
}

GVec3<float> CJoint::ComputeVelRot21() const {
    TVec w2;
    if (const CRigid* b2 = Rigid2()) {
        w2 = b2->mVelRot;
    } else if (const CGeom* g = Geom2()) {
        w2 = g->ComputeVelRot();
    }
    return mBody1->mVelRot - w2;
}

// Body 1 takes the negated impulse and body 2 the positive one, so an impulse along ComputeVel21
// brakes the relative motion. A geom or the world takes no share.
void CJoint::ApplyJointImpulse(const TVec& impulse) {
    mBody1->ApplyImpulseAtGlobalPoint(-impulse, mFrame1Global.mPos);
    mBody1->AccumulateImpulsesOnVel();
    if (CRigid* b2 = Rigid2()) {
        b2->ApplyImpulseAtGlobalPoint(impulse, mFrame2Global.mPos);
        b2->AccumulateImpulsesOnVel();
    }
    // Compares the impulse of this one call, not a sum over the step, and only after it has been
    // applied. Reaching the threshold exactly is enough, and a linear break releases rotation too.
    if ((mFeatureFlags & eBreakForce) != 0 && mBreakImpulseSq > 0.0f && Dot(impulse, impulse) >= mBreakImpulseSq) {
        mBrokenDOF |= kDofPos | kDofRot;
    }
}

void CJoint::ApplyJointTwist(const TVec& twist) {
    mBody1->mTwist -= twist;
    mBody1->AccumulateImpulsesOnVel();
    if (CRigid* b2 = Rigid2()) {
        b2->mTwist += twist;
        b2->AccumulateImpulsesOnVel();
    }
    // Too much twist frees only the rotation; the anchors stay held together.
    if ((mFeatureFlags & eBreakTorque) != 0 && mBreakTwistSq > 0.0f && Dot(twist, twist) >= mBreakTwistSq) {
        mBrokenDOF |= kDofRot;
    }
}

// Moves body 1 by -d and body 2 by +d, scaled by mJointParams[0], with the work halved between two
// bodies. With a factor of 0.4 and d of 0.1 each body moves 0.02, while a lone body moves 0.04.
void CJoint::ApplyJointDisplacement(const TVec& d) {
    const float fp = mJointParams[0];
    if (CRigid* b2 = Rigid2()) {
        b2->mPosCorrection += d * (0.5f * fp);
        mBody1->mPosCorrection -= d * (0.5f * fp);
    } else if (mAttachType != eAttachNone) {
        mBody1->mPosCorrection -= d * fp;
    }
}

void CJoint::ApplyJointRotation(const TQuat& q) {
    if (mAttachType == eAttachNone) return;
    CRigid* b2 = Rigid2();
    const float f = b2 != nullptr ? 0.5f * mJointParams[1] : mJointParams[1];
    // For a small turn the vector part is close to half the angle times the axis, so scaling it
    // scales the angle. q.w is not used.
    const TVec v(q.x * f, q.y * f, q.z * f);
    const float vv = Dot(v, v);
    // Approximates sqrt(1 - vv) without a root, then normalises to remove the error: v of length
    // 0.1 gives w = 0.995, against an exact 0.99499.
    const float w = 1.0f - 0.5f * vv;
    const float inv = 1.0f / std::sqrt(vv + w * w);
    const TQuat r(v.x * inv, v.y * inv, v.z * inv, w * inv);
    if (b2 != nullptr) b2->mRotCorrection = r * b2->mRotCorrection;
    mBody1->mRotCorrection = r.Conjugate() * mBody1->mRotCorrection;
}

// Sums spring and damper forces per joint axis, then applies them as one impulse, which therefore
// also counts towards breaking. With stiffness 100, an offset of 0.1 from the target and a step of
// 0.01, the force is 10 and the impulse 0.1.
void CJoint::ApplyJointLinearElasticityAndDamping() {
    const bool spring = (mFeatureFlags & eElasticLin) != 0, damper = (mFeatureFlags & eDampingLin) != 0;
    if (!spring && !damper) return;
    TVec a;
    if (spring) a += Mul(mElasticityLin, ToJoint(mFrame1Global.mPos - mFrame2Global.mPos) - mTargetFramePQ.mPos);
    if (damper) a += Mul(mDampingLin, ToJoint(ComputeVel21()));
    ApplyJointImpulse(FromJoint(a) * Dt());
}

void CJoint::ApplyJointAngularElasticityAndDamping() {
    const bool spring = (mFeatureFlags & eElasticRot) != 0, damper = (mFeatureFlags & eDampingRot) != 0;
    if (!spring && !damper) return;
    TVec a;
    if (spring) {
        const TQuat r = mFrame1Global.mQuat * mFrame2Global.mQuat.Conjugate() * mTargetFramePQ.mQuat.Conjugate();
        float theta = 0.0f;
        TVec n;
        // theta is the shorter way round, and n is zero when there is next to no rotation, so the
        // spring then adds no twist.
        QuatToRotVec(r, &theta, &n);
        a += Mul(mElasticityRot, n) * theta;
    }
    if (damper) a += Mul(mDampingRot, ToJoint(ComputeVelRot21()));
    ApplyJointTwist(FromJoint(a) * Dt());
}

// ---- constraint graph

void CJoint::Propagate() {
    if (CRigid* b2 = Rigid2()) {
        uint32_t& l1 = mBody1->mLayer;
        uint32_t& l2 = b2->mLayer;
        // Brings the two layers to within one of each other by lowering the higher: 5 and 1 become
        // 2 and 1, and the joint takes 1. Values only go down here, so raising them is left to
        // Disconnect.
        l2 = std::min(l2, l1 + 1u);
        l1 = std::min(l1, l2 + 1u);
        mLayer = std::min(l1, l2);
        // When just one body is frozen, the awake one passes its state on. This comes before
        // mSleeping is worked out, so that it reads the updated flags.
        if (mBody1->mFrozen != b2->mFrozen) {
            if (mBody1->mFrozen) {
                b2->PropagateUnfreezingTo(mBody1);
            } else {
                mBody1->PropagateUnfreezingTo(b2);
            }
        }
        mSleeping = mBody1->mFrozen && b2->mFrozen;
        return;
    }
    // Without a second body the joint hangs on something outside the layer chain, so body 1 starts
    // at layer 1.
    mBody1->mLayer = 1;
    mLayer = 1;
    mSleeping = mBody1->mFrozen;
}

// Propagate can only lower layers, so the bodies are put back to a high one here to let the
// remaining joints settle them again. Unfreezing them lets them react to the lost support.
void CJoint::Disconnect(unsigned layer) {
    mBody1->mLayer = layer;
    mBody1->UnfreezeSligthly();
    if (CRigid* b2 = Rigid2()) {
        b2->mLayer = layer;
        b2->UnfreezeSligthly();
    }
}

// ---- tweak table

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

// Five groups of six, each X, Y, Z of position and then of rotation, so "RotY Elasticity" is entry
// 6 + 3 + 1 = 10. The length is passed as a literal 30 in Export.
const char* const kJointFlagNames[30] = {
    "PosX Limit",      "PosY Limit",      "PosZ Limit",      "RotX Limit",      "RotY Limit",
    "RotZ Limit",      "PosX Elasticity", "PosY Elasticity", "PosZ Elasticity", "RotX Elasticity",
    "RotY Elasticity", "RotZ Elasticity", "PosX Damping",    "PosY Damping",    "PosZ Damping",
    "RotX Damping",    "RotY Damping",    "RotZ Damping",    "PosX Motor",      "PosY Motor",
    "PosZ Motor",      "RotX Motor",      "RotY Motor",      "RotZ Motor",      "PosX Breaking",
    "PosY Breaking",   "PosZ Breaking",   "RotX Breaking",   "RotY Breaking",   "RotZ Breaking",
};

// Appends (name, value) or replaces an existing entry of that name and type,
// marking it modified.
template <class T>
void JointAddUnique(CPropTable& table, const char* name, const T& value) {
    const TName key(name);
    // A table without storage counts as not holding the entry, so Find is skipped and Add is used.
    // The type is part of the lookup, so one name may exist under two types.
    const uint32_t at = table.GetTable() != nullptr ? table.Find(key, CPropTypeBuilder<T>::Type())
                                                    : CPropTableConst::INVALID_PROPERTY;
    if (at != CPropTableConst::INVALID_PROPERTY) {
        table.SetValue(at, value);
    } else {
        table.Add(PropDefOf<T>(key), value);
    }
}

// Begin and end tags have the same type, so they need different names; otherwise the end tag would
// replace the begin tag.
void JointAddTag(CPropTable& table, const char* name, uint32_t kind, const char* label) {
    JointAddUnique(table, name, krt::TSequenceTag(kind, TName(label)));
}

float ThresholdForce(float squared, float dt) { return squared > 0.0f ? std::sqrt(squared) / dt : 0.0f; }

// Applies a modified entry or refreshes an unmodified one: `apply` takes the
// entry's value, `refresh` changes the entry's value in place.
template <class T, class FApply, class FRefresh>
void JointSyncEntry(CPropTable& table, const char* name, FApply apply, FRefresh refresh) {
    // An absent entry is skipped, so a table may hold any subset of the settings.
    if (table.GetTable() == nullptr) return;
    const uint32_t at = table.Find(TName(name), CPropTypeBuilder<T>::Type());
    if (at == CPropTableConst::INVALID_PROPERTY) return;
    T value = table.GetValue<T>(at);
    if (table.IsModified(at)) {
        apply(value);
    } else {
        refresh(value);
        // SetValue also marks the entry modified, so the marks must be cleared after a sync or the
        // next one would take this refresh for an edit.
        table.SetValue(at, value);
    }
}

// For fields the table holds in the same unit as the joint, where no step scaling is needed.
template <class T>
void JointSyncPlain(CPropTable& table, const char* name, T& field) {
    JointSyncEntry<T>(
        table, name, [&](const T& v) { field = v; }, [&](T& v) { v = field; });
}

}  // namespace

// The order of the calls gives the nesting: each section's entries sit between its begin and end
// tags, all inside <Common>. Limits are divided by the step so the table shows forces.
void CJoint::Export(CPropTable& table) const {
    using krt::TSequenceTag;
    const float dt = Dt();
    JointAddTag(table, "begin_common", TSequenceTag::eBegin, "<Common>");
    JointAddUnique(table, "FeatureFlags", krt::TFlagMask(uint32_t(mFeatureFlags), kJointFlagNames, 30));
    JointAddUnique(table, "FramePQ", GetFramePQ());
    JointAddTag(table, "begin_flimits", TSequenceTag::eBegin, "<Force Limits>");
    JointAddUnique(table, "MaxForce", mImpulseLimitLin / dt);
    JointAddUnique(table, "MaxTorque", mImpulseLimitRot / dt);
    JointAddTag(table, "end_flimits", TSequenceTag::eEnd, "<Force Limits>");
    JointAddTag(table, "begin_damping", TSequenceTag::eBegin, "<Damping>");
    JointAddUnique(table, "LinearKd", mDampingLin);
    JointAddUnique(table, "AngularKd", mDampingRot);
    JointAddTag(table, "end_damping", TSequenceTag::eEnd, "<Damping>");
    JointAddTag(table, "begin_elasticity", TSequenceTag::eBegin, "<Elasticity>");
    JointAddUnique(table, "LinearKs", mElasticityLin);
    JointAddUnique(table, "AngularKs", mElasticityRot);
    JointAddUnique(table, "TargetPQ", mTargetFramePQ);
    JointAddTag(table, "end_elasticity", TSequenceTag::eEnd, "<Elasticity>");
    JointAddTag(table, "begin_motor", TSequenceTag::eBegin, "<Motor>");
    JointAddUnique(table, "TargetVel", mTargetVelLin);
    JointAddUnique(table, "TargetVelRot", mTargetVelRot);
    JointAddTag(table, "end_motor", TSequenceTag::eEnd, "<Motor>");
    JointAddTag(table, "begin_breaking", TSequenceTag::eBegin, "<Breaking>");
    // Clamps to the range of the entry: a threshold of 2500 is exported as 1000.
    const auto ranged = [&](float squared) {
        const float v = std::min(1000.0f, std::max(0.0f, ThresholdForce(squared, dt)));
        return krt::GNumberInRange<float>(v, 0.0f, 1000.0f, 0.1f);
    };
    JointAddUnique(table, "BreakForce", ranged(mBreakImpulseSq));
    JointAddUnique(table, "BreakTorque", ranged(mBreakTwistSq));
    JointAddTag(table, "end_breaking", TSequenceTag::eEnd, "<Breaking>");
    JointAddTag(table, "end_common", TSequenceTag::eEnd, "<Common>");
}

// Each entry goes one way: an edited value is written to the joint, an unedited one is refreshed
// from it. The step is read once, so both directions use the same scale.
void CJoint::Sync(CPropTable& table) {
    using TRange = krt::GNumberInRange<float>;
    const float dt = Dt();
    bool hasFlags = false;
    JointSyncEntry<krt::TFlagMask>(
        table, "FeatureFlags",
        [&](const krt::TFlagMask& v) {
            hasFlags = true;
            SetFlags(int(v.mMask));
        },
        [&](krt::TFlagMask& v) {
            hasFlags = true;
            v.mMask = uint32_t(mFeatureFlags);
        });
    // hasFlags is set in both branches, so it means the entry exists. With both break features
    // off, degrees of freedom that had broken are restored.
    if (hasFlags && (mFeatureFlags & (eBreakForce | eBreakTorque)) == 0) mBrokenDOF = 0;
    JointSyncEntry<TPosQuatPhy>(
        table, "FramePQ", [&](const TPosQuatPhy& v) { SetFramePQ(v); }, [&](TPosQuatPhy& v) { v = GetFramePQ(); });
    JointSyncEntry<TVec>(
        table, "MaxForce", [&](const TVec& v) { mImpulseLimitLin = v * dt; },
        [&](TVec& v) { v = mImpulseLimitLin / dt; });
    JointSyncEntry<TVec>(
        table, "MaxTorque", [&](const TVec& v) { mImpulseLimitRot = v * dt; },
        [&](TVec& v) { v = mImpulseLimitRot / dt; });
    JointSyncPlain(table, "LinearKd", mDampingLin);
    JointSyncPlain(table, "AngularKd", mDampingRot);
    JointSyncPlain(table, "LinearKs", mElasticityLin);
    JointSyncPlain(table, "AngularKs", mElasticityRot);
    JointSyncPlain(table, "TargetPQ", mTargetFramePQ);
    JointSyncPlain(table, "TargetVel", mTargetVelLin);
    JointSyncPlain(table, "TargetVelRot", mTargetVelRot);
    JointSyncEntry<TRange>(
        table, "BreakForce", [&](const TRange& v) { mBreakImpulseSq = (v.mValue * dt) * (v.mValue * dt); },
        [&](TRange& v) { v.mValue = ThresholdForce(mBreakImpulseSq, dt); });
    JointSyncEntry<TRange>(
        table, "BreakTorque", [&](const TRange& v) { mBreakTwistSq = (v.mValue * dt) * (v.mValue * dt); },
        [&](TRange& v) { v.mValue = ThresholdForce(mBreakTwistSq, dt); });
}

}  // namespace phy

}  // namespace vdl
