// Joints: the factory's 36 pairs, closed-form motions (physical pendulum,
// spring frequency, motor speed), limits held under load, breaking, handles
// outliving their joints, and the tweak table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RigidSceneFixture.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/ptable/PropValueTypes.h"
#include "phy/constraints/CJointFactory.h"

using namespace vdl;
using namespace vdl::phy;
using namespace phytest;

namespace {

constexpr float kPi = 3.14159265f;

// Dividing by the axis length lets callers pass an axis that is not a unit vector, such as (1, 1,
// 0); a zero axis is not allowed. The components are in x, y, z, w order: a quarter turn about z
// gives (0, 0, 0.707, 0.707).
RQuat AxisAngle(const RVec& axis, float angle) {
    const RVec a = axis * (std::sin(0.5f * angle) / Length(axis));
    return RQuat(a.x, a.y, a.z, std::cos(0.5f * angle));
}

// The joint frame's x axis pointing down.
RQuat XDown() { return AxisAngle(RVec(0, 1, 0), 0.5f * kPi); }

// An unchecked downcast from the handle's pointer, through which the tests read and call CJoint's
// own members.
CJoint* JointOf(const phyJoint& j) { return static_cast<CJoint*>(j.mJoint); }

// Distance between the two sides' frame origins now.
float JointError(CJoint* j) {
    // The frames are cached, so without this call the distance would belong to an earlier pose.
    j->RecomputeGlobalPQ();
    return Length(j->mFrame1Global.mPos - j->mFrame2Global.mPos);
}

// Angle between the two sides' x axes now.
float SwingAngle(CJoint* j) {
    j->RecomputeGlobalPQ();
    // Comparing x axes alone leaves twist about x out of the angle.
    const RVec x1 = j->mFrame1Global.mQuat.Rotate(RVec(1, 0, 0));
    const RVec x2 = j->mFrame2Global.mQuat.Rotate(RVec(1, 0, 0));
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
    return std::acos(std::min(1.0f, std::max(-1.0f, Dot(x1, x2))));
}

// Mean period from the upward zero crossings of `value` sampled every step.
struct PeriodMeter {
    // Holds a real sample only once mHasLast is set, so the first value cannot count as a crossing
    // from 0.
    float mLast = 0.0f;
    bool mHasLast = false;
    std::vector<float> mCrossings;
    void Add(float t, float v) {
        // Interpolates the crossing between two samples, which must be 1/64 s apart. From −1 to 3
        // it lies three quarters of a step before t. The sign test keeps the divisor above zero.
        if (mHasLast && mLast < 0.0f && v >= 0.0f) mCrossings.push_back(t - (1.0f / 64.0f) * v / (v - mLast));
        mLast = v;
        mHasLast = true;
    }
    // n crossings enclose n − 1 periods; with fewer than two there is no period to measure and the
    // result is 0.
    float Period() const {
        if (mCrossings.size() < 2) return 0.0f;
        return (mCrossings.back() - mCrossings.front()) / float(mCrossings.size() - 1);
    }
};

class Joints : public RigidScene {
protected:
    void SetUp() override {
        RigidScene::SetUp();
        // The property registry must be up before a test builds a CPropTable.
        ASSERT_TRUE(krt::PropRegistryInit());
    }
    void TearDown() override {
        // The reverse of SetUp: the scene goes first, the registry after it.
        RigidScene::TearDown();
        krt::PropRegistryEnd();
    }
    // A system without a ground, with gravity set on both the world and the system. Many tests
    // drop the returned handle and reach the system through mCRS. Spring and motor tests pass 0 so
    // that no weight disturbs the motion.
    phyCRS NoGround(float gravity = -9.8f) {
        phyCRS crs = MakeSystem(phyCRS::TParams(), false);
        crs.SetFreezingParams(0.0f, 1.0f);
        mWorld.SetGravity(RVec(0, 0, gravity));
        crs.SetGravity(RVec(0, 0, gravity));
        return crs;
    }
};

}  // namespace

// Builds the expected mask and row count of each pair from the type numbers alone and compares
// them with the joint the factory returns. Position axes use bits 0 to 2, twist bit 16 and swing
// bits 17 and 18.
TEST(JointFactory, EveryPairHasItsPartsDofs) {
    // Position part: free, lock, full. Rotation parts by type: whole, then
    // swing (free, lock, cone) and twist (free, lock, limit).
    const uint32_t posMask[3] = {0, 7, 7};
    const unsigned posCount[3] = {0, 3, 3};
    const uint32_t swingMask[3] = {0, 0x60000, 0x60000}, twistMask[3] = {0, 0x10000, 0x10000};
    // The cone names both swing axes in its mask but counts as a single row, since one angle is
    // limited.
    const unsigned swingCount[3] = {0, 2, 1}, twistCount[3] = {0, 1, 1};
    for (int p = 0; p < 3; ++p) {
        for (int r = 0; r < 12; ++r) {
            uint32_t mask = posMask[p];
            unsigned count = posCount[p];
            if (r == 1 || r == 2) {
                mask |= 0x70000;
                count += 3;
            } else if (r >= 3) {
                // Types 3 to 11 run through the twists within each swing. Type 10 gives swing 2
                // (cone) and twist 1 (lock): mask 0x70000 but 2 rows, where the whole-rotation
                // lock has the same mask and 3 rows.
                const int swing = (r - 3) / 3, twist = (r - 3) % 3;
                mask |= swingMask[swing] | twistMask[twist];
                count += swingCount[swing] + twistCount[twist];
            }
            CJoint* j = CJointFactory::Create(p, r);
            ASSERT_NE(j, nullptr) << p << "/" << r;
            EXPECT_EQ(j->GetDOF(), mask) << "types " << p << "/" << r;
            EXPECT_EQ(j->GetNumDOF(), count) << "types " << p << "/" << r;
            EXPECT_EQ(j->GetHint_NumSubIter(), count) << "sub-iterations follow the constrained axes";
            EXPECT_EQ(j->mFeatureFlags, 63) << "a new joint has the six Limit bits";
            // A joint taken straight from the factory belongs to the caller; no system lists it.
            delete j;
        }
    }
    // One past each end of both type ranges yields null.
    EXPECT_EQ(CJointFactory::Create(3, 0), nullptr);
    EXPECT_EQ(CJointFactory::Create(0, 12), nullptr);
    EXPECT_EQ(CJointFactory::Create(-1, 0), nullptr);
    EXPECT_EQ(CJointFactory::Create(1, -1), nullptr);
}

// q and −q are the same rotation, so the vector must take the short way round and never be longer
// than π.
TEST(JointRotVec, ShortestRotationVector) {
    struct Case {
        RQuat q;
        RVec expected;
    } cases[] = {
        {RQuat::Identity(), RVec()},
        {RQuat(0, 0, 0, -1), RVec()},  // a full turn is no rotation
        {AxisAngle(RVec(0, 0, 1), 0.5f * kPi), RVec(0, 0, 0.5f * kPi)},
        {AxisAngle(RVec(1, 0, 0), -1.0f), RVec(-1.0f, 0, 0)},
        // 1.1π about +y is 0.9π about −y.
        {AxisAngle(RVec(0, 1, 0), 1.1f * kPi), RVec(0, -0.9f * kPi, 0)},
    };
    for (const Case& c : cases) {
        // For 1.1π about +y the quaternion's w is cos(0.55π), which is negative; the short way is
        // 2π − 1.1π = 0.9π about the opposite axis.
        const RVec v = QuatToRotVec(c.q);
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-4f) << "component " << i;
    }
}

// Each refused call must return a dead handle and leave nothing in the system's list. The valid
// call at the end shows that the arguments, not the setup, caused the refusals.
TEST_F(Joints, CreateJointRefusesBadArguments) {
    phyCRS crs = NoGround();
    phyRigid a = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, 0));
    phyRigid b = Box(RVec(0.1f, 0.1f, 0.1f), At(1, 0, 0));
    // Position types run from 0 to 2 and rotation types from 0 to 11; these pairs step outside one
    // range at a time.
    for (auto types : {std::pair<int, int>(3, 0), {0, 12}, {-1, 1}, {1, 99}}) {
        EXPECT_FALSE(crs.CreateJoint(types.first, types.second, At(0, 0, 0), a).IsOk())
            << types.first << "/" << types.second;
    }
    EXPECT_FALSE(crs.CreateJoint(1, 0, At(0, 0, 0), a, a).IsOk()) << "a body joined to itself";
    EXPECT_FALSE(crs.CreateJoint(1, 0, At(0, 0, 0), phyRigid()).IsOk());
    // A body of another system.
    phyCRS other = mWorld.CreateCRS(phyCRS::TParams());
    phyRigid foreign = other.CreateRigidSphere(0.1f, At(3, 0, 0), RPose::Identity());
    EXPECT_FALSE(crs.CreateJoint(1, 0, At(0, 0, 0), foreign, a).IsOk());
    // Checked before the valid call, so a joint left behind by a refusal would show up.
    EXPECT_EQ(crs.GetNumJoints(), 0u);
    EXPECT_TRUE(crs.CreateJoint(1, 0, At(0.5f, 0, 0), a, b).IsOk());
    EXPECT_EQ(crs.GetNumJoints(), 1u);
}

// Releases a box one unit from a fixed pivot at a small angle and compares the measured period
// with 2π·sqrt(I / (m·g·d)).
TEST_F(Joints, BallJointPendulumHasThePhysicalPeriod) {
    NoGround();
    const float d = 1.0f, h = 0.1f, m = 2.0f, angle = 0.1f;
    // The centre and the orientation are tilted together about the pivot, so the box starts at
    // rest at x ≈ 0.1, z ≈ −0.995, as if it had swung there on a rigid rod.
    const RQuat tilt = AxisAngle(RVec(0, 1, 0), -angle);
    phyRigid box = Box(RVec(h, h, h), RPose(tilt.Rotate(RVec(0, 0, -d)), tilt), m);
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(0, 0, 0), box);
    ASSERT_TRUE(j.IsOk());
    // The parallel axis theorem: a solid cube of this size has about 0.0133 about its centre, plus
    // m·d² = 2, which makes a period near 2.01 s. An amplitude of 0.1 rad lengthens it by less
    // than 0.1 %, well inside the 1 % tolerance.
    const float inertia = Body(box)->mLocalInertia.m[4] + m * d * d;  // about the pivot's y axis
    const float expected = 2.0f * kPi * std::sqrt(inertia / (m * 9.8f * d));
    PeriodMeter meter;
    float worst = 0.0f;
    for (int i = 1; i <= 640; ++i) {
        mWorld.SingleStep();
        meter.Add(float(i) / 64.0f, box.GetPos().x);
        worst = std::max(worst, JointError(JointOf(j)));
    }
    // Starting from the positive end, upward crossings come at about 1.5 s and then once per
    // period, so 10 s hold five.
    ASSERT_GE(meter.mCrossings.size(), 4u) << "the box swings";
    EXPECT_NEAR(meter.Period(), expected, 0.01f * expected);
    EXPECT_LT(worst, 0.001f) << "joint error over 10 s";
}

TEST_F(Joints, SpringOscillatesAtItsNaturalFrequency) {
    NoGround(0.0f);
    const float k = 100.0f, m = 2.0f;
    phyRigid box = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, 0), m);
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosFree, phyJoint::eRotFree, At(0, 0, 0), box);
    // Only the x Elasticity bit; the spring still runs on all axes, and the
    // zero coefficients leave y and z free.
    j.SetFlags(1 << 6);
    j.SetElasticity(RVec(k, 0, 0), RVec());
    // Moving the target 0.1 away from the resting box stretches the spring. The box then swings
    // about x = 0.1, which is why the meter is fed the position minus 0.1.
    j.SetTargetFramePQ(At(0.1f, 0, 0));
    // A small sideways drift as a probe: any spring force along y would change it.
    box.SetVel(RVec(0, 0.05f, 0));
    PeriodMeter meter;
    for (int i = 1; i <= 640; ++i) {
        mWorld.SingleStep();
        meter.Add(float(i) / 64.0f, box.GetPos().x - 0.1f);
    }
    // sqrt(100 / 2) is about 7.07 rad/s, a period near 0.889 s.
    const float expected = 2.0f * kPi / std::sqrt(k / m);
    EXPECT_NEAR(meter.Period(), expected, 0.02f * expected);
    EXPECT_NEAR(box.GetVel().y, 0.05f, 1e-5f) << "no spring along y";
}

TEST_F(Joints, MotorReachesItsTargetVelocity) {
    NoGround(0.0f);
    phyRigid box = Box(RVec(0.3f, 0.1f, 0.2f), At(0, 0, 0), 3.0f);
    // A tilted joint frame and a box with three different side lengths, so that mixing up joint,
    // body and world axes would spoil the result.
    const RPose frame(RVec(), AxisAngle(RVec(1, 1, 0), 0.7f));
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFull, frame, box);
    // Rotation about joint x free but driven; y and z locked.
    j.SetFlags(0x7 | (1 << 4) | (1 << 5) | (1 << 21));
    j.SetTargetFrameVel(RVec(), RVec(2.0f, 0, 0));
    mWorld.SingleStep();
    for (int i = 0; i < 64; ++i) mWorld.SingleStep();
    // The box spins about this very axis, so the axis keeps its world direction while the box
    // turns and the initial frame still serves.
    const RVec axis = frame.mQuat.Rotate(RVec(1, 0, 0));
    const RVec w = box.GetVelRot();
    EXPECT_NEAR(Dot(w, axis), 2.0f, 0.02f) << "about the joint x axis";
    // Taking away the part along the axis leaves the spin about the two locked axes.
    EXPECT_LT(Length(w - axis * Dot(w, axis)), 0.02f) << "the locked axes stay still";
}

TEST_F(Joints, MotorLimitsBoundTheDrive) {
    NoGround(0.0f);
    phyRigid box = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, 0), 1.0f);
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFreeSwingLimitTwist, At(0, 0, 0), box);
    j.SetFlags(0x7 | (1 << 21));  // twist driven, not limited
    j.SetTargetFrameVel(RVec(), RVec(10.0f, 0, 0));
    const float torque = 0.02f;
    j.SetMotorForceLimits(RVec(1, 1, 1), RVec(torque, torque, torque));
    // A single step from rest, so the spin times the inertia is the whole impulse the motor gave.
    mWorld.SingleStep();
    const float inertia = Body(box)->mLocalInertia.m[0];
    // Each of the step's 10 x 3 row solves applies at most torque·dt.
    const float most = 30.0f * torque / 64.0f / inertia;
    // For a solid cube of this size the bound is about 1.4 rad/s, far below the target of 10, so
    // the torque limit and not the target decides the speed.
    EXPECT_LE(std::fabs(box.GetVelRot().x), most * 1.0001f);
    EXPECT_GT(std::fabs(box.GetVelRot().x), 0.5f * most) << "the motor drives at its limit";
}

TEST_F(Joints, LoadedConeHoldsItsAngle) {
    NoGround();
    // The frame's x axis points down at the box, so the swing angle is the lean from the vertical
    // and is 0 at the start.
    phyRigid box = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, -0.3f), 1.0f);
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotConeSwingFreeTwist, RPose(RVec(), XDown()), box);
    float largest = 0.0f;
    for (int i = 0; i < 320; ++i) {
        box.ApplyForce(RVec(20.0f, 0, 0));  // would lean 64 degrees
        mWorld.SingleStep();
        // The first 65 steps are left out so that the swing towards the cone does not count.
        if (i > 64) largest = std::max(largest, SwingAngle(JointOf(j)));
    }
    const float deg = kPi / 180.0f;
    EXPECT_LT(largest, 32.0f * deg) << "30 degree cone";
    EXPECT_GT(largest, 28.0f * deg) << "the load reaches the cone";
    // Joint rows start from zero impulse each sub-step, so a loaded pivot
    // settles a little off its anchor; it must not tear away.
    EXPECT_LT(JointError(JointOf(j)), 0.05f);
}

TEST_F(Joints, LoadedTwistLimitHolds) {
    NoGround();
    phyRigid box = Box(RVec(0.1f, 0.3f, 0.1f), At(0, 0, -1.0f), 1.0f);
    // Joint x points down, so a torque about world z is pure twist and the weight hangs in line
    // with the pivot.
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotLockSwingLimitTwist, RPose(RVec(), XDown()), box);
    j.SetRotLimits(0x10000, -0.5f, 0.5f);
    const float deg = kPi / 180.0f;
    // The second round starts from the limit the first one reached. Skipping its first 65 steps
    // gives the box time to cross to the other side; otherwise the old angle would satisfy the
    // lower bound.
    for (float sign : {1.0f, -1.0f}) {
        float largest = 0.0f;
        for (int i = 0; i < 192; ++i) {
            box.ApplyTorque(RVec(0, 0, sign * 2.0f));  // about the joint's x axis
            mWorld.SingleStep();
            CJoint* imp = JointOf(j);
            imp->RecomputeGlobalPQ();
            // The turn from frame 2 to frame 1 in world axes, hence the projection on world z.
            // Joint x points the other way, which flips the sign, but the magnitude is what is
            // compared.
            const RQuat rel = imp->mFrame1Global.mQuat * imp->mFrame2Global.mQuat.Conjugate();
            const float twist = Dot(QuatToRotVec(rel), RVec(0, 0, 1));
            if (i > 64) largest = std::max(largest, std::fabs(twist));
        }
        EXPECT_LT(largest, 0.5f + 2.0f * deg) << "torque sign " << sign;
        EXPECT_GT(largest, 0.5f - 2.0f * deg) << "the load reaches the limit, sign " << sign;
    }
}

// Three boxes hang from rigid joints: one is armed for a force break, one for a torque break, and
// one has thresholds but no Breaking bit. Boxes 5 apart do not disturb each other.
TEST_F(Joints, ForceBreakFreesBothSidesTorqueBreakOnlyRotation) {
    NoGround();
    phyRigid hanging = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, -1.0f), 1.0f);
    phyJoint force = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotLock, At(0, 0, 0), hanging);
    // 63 keeps the six Limit bits. The x Breaking bit alone is enough to arm the force break,
    // although the load runs along z.
    force.SetFlags(63 | (1 << 24));
    force.SetBreakForce(5.0f, 0.0f);  // gravity pulls with 9.8
    phyRigid twisted = Box(RVec(0.1f, 0.1f, 0.1f), At(5, 0, -1.0f), 1.0f);
    phyJoint torque = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotLock, At(5, 0, 0), twisted);
    torque.SetFlags(63 | (1 << 29));
    torque.SetBreakForce(0.0f, 1.0f);
    // A break threshold without its bit does nothing.
    phyRigid kept = Box(RVec(0.1f, 0.1f, 0.1f), At(10, 0, -1.0f), 1.0f);
    phyJoint unflagged = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotLock, At(10, 0, 0), kept);
    unflagged.SetBreakForce(0.01f, 0.01f);
    for (int i = 0; i < 64; ++i) {
        // A torque of 10 against a threshold of 1.
        twisted.ApplyTorque(RVec(0, 0, 10.0f));
        mWorld.SingleStep();
    }
    // The broken mask uses the axis layout of GetDOF: 0x7 for position and 0x70000 for rotation.
    // Too much force sets both groups, too much torque the rotation alone.
    EXPECT_EQ(JointOf(force)->mBrokenDOF, 0x70007u);
    EXPECT_TRUE(force.IsBroken(0x7));
    EXPECT_LT(hanging.GetPos().z, -2.0f) << "the body falls once the joint broke";
    EXPECT_EQ(JointOf(torque)->mBrokenDOF, 0x70000u);
    EXPECT_FALSE(torque.IsBroken(0x7));
    EXPECT_TRUE(torque.IsBroken(0x70000));
    EXPECT_LT(JointError(JointOf(torque)), 0.01f) << "a torque break keeps the position";
    EXPECT_GT(std::fabs(twisted.GetVelRot().z), 1.0f) << "and frees the rotation";
    // Its weight of 9.8 is far above the 0.01 threshold, so the missing bit is what keeps it
    // whole.
    EXPECT_FALSE(unflagged.IsBroken(0x70007));
    EXPECT_TRUE(force.IsOk()) << "a broken joint stays listed";
}

TEST_F(Joints, HandlesGoStaleWithTheirJoint) {
    NoGround();
    phyRigid a = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, 0));
    phyRigid b = Box(RVec(0.1f, 0.1f, 0.1f), At(1, 0, 0));
    phyRigid c = Box(RVec(0.1f, 0.1f, 0.1f), At(2, 0, 0));
    phyJoint ab = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(0.5f, 0, 0), a, b);
    phyJoint bc = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(1.5f, 0, 0), b, c);
    phyJoint toWorld = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(0, 0, 0), a);
    phyJoint copy = ab;
    ASSERT_TRUE(copy.IsOk());
    // A live handle's UID is the address of its joint; a stale one reports 0.
    EXPECT_EQ(copy.GetUID(), reinterpret_cast<uintptr_t>(ab.mJoint));
    EXPECT_TRUE(ab.Destroy());
    // Destroying through one handle must be seen by its copies as well.
    EXPECT_FALSE(ab.IsOk());
    EXPECT_FALSE(copy.IsOk());
    EXPECT_FALSE(copy.Destroy()) << "a stale handle destroys nothing";
    EXPECT_NE(copy.GetRecord(), nullptr) << "and keeps its reference";
    // Setters on a stale handle are ignored and getters return zero or identity values.
    copy.SetFlags(0x3FFFFFFF);
    EXPECT_EQ(copy.GetFlags(), 0);
    EXPECT_EQ(copy.GetUID(), 0u);
    EXPECT_EQ(mCRS.GetNumJoints(), 2u);

    // Removing body c removes the joint that names it, not the others.
    EXPECT_TRUE(c.Destroy());
    EXPECT_FALSE(bc.IsOk());
    EXPECT_TRUE(toWorld.IsOk());
    // The solver must run on after a body and its joint have gone.
    mWorld.SingleStep();

    // Clearing the system's bodies clears its joints.
    mCRS.Clear();
    EXPECT_FALSE(toWorld.IsOk());
    EXPECT_EQ(mCRS.GetNumJoints(), 0u);

    phyRigid d = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, 0));
    phyJoint last = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotLock, At(0, 0, 1), d);
    ASSERT_TRUE(last.IsOk());
    EXPECT_TRUE(last.GetCRS().IsOk());
    // The system is destroyed through a temporary copy of the handle, and its joints end with it.
    phyCRS(mCRS).Destroy();
    EXPECT_FALSE(last.IsOk());
    EXPECT_FALSE(last.GetCRS().IsOk());
    const RPose pose = last.GetFramePQ();
    EXPECT_EQ(pose.mPos, RVec());
    EXPECT_EQ(pose.mQuat, RQuat::Identity());
}

// A joint may hang a body from a plain geom of the world. Such a joint must follow the geom and
// end when the geom is destroyed or becomes a body's geom.
TEST_F(Joints, DestroyingTheGeomRemovesItsJoints) {
    NoGround();
    phyGeom hook = mWorld.CreateGeomSphere(0.05f, At(0, 0, 2), RPose::Identity(), 0);
    phyRigid box = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, 1));
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(0, 0, 2), hook, box);
    ASSERT_TRUE(j.IsOk());
    // This amounts to joining the body to itself, so it is refused too.
    EXPECT_FALSE(mCRS.CreateJoint(1, 0, At(0, 0, 2), box.GetGeom(), box).IsOk()) << "a body's own geom";
    // The geom moves: the body follows it.
    for (int i = 0; i < 64; ++i) {
        // 1/64 per step over 1/64 s moves the hook at speed 1, up to x = 1 after 64 steps.
        hook.MovePQ(At(float(i + 1) / 64.0f, 0, 2), 1.0f / 64.0f);
        mWorld.SingleStep();
    }
    EXPECT_NEAR(box.GetPos().x, 1.0f, 0.05f);
    EXPECT_LT(JointError(JointOf(j)), 0.01f);
    hook.Destroy();
    EXPECT_FALSE(j.IsOk());
    EXPECT_EQ(mCRS.GetNumJoints(), 0u);
    const float z = box.GetPos().z;
    // Half a second of free fall is about 1.2, comfortably more than the 0.5 asked for.
    for (int i = 0; i < 32; ++i) mWorld.SingleStep();
    EXPECT_LT(box.GetPos().z, z - 0.5f) << "the body falls once the geom is gone";

    // A geom taken over as a body's geom is no longer a geom attachment.
    phyGeom taken = mWorld.CreateGeomSphere(0.05f, At(3, 0, 2), RPose::Identity(), 0);
    phyRigid other = Box(RVec(0.1f, 0.1f, 0.1f), At(3, 0, 1));
    phyJoint k = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(3, 0, 2), taken, other);
    ASSERT_TRUE(k.IsOk());
    phyRigid body = mCRS.CreateRigidGeom(taken);
    ASSERT_TRUE(body.IsOk());
    EXPECT_FALSE(k.IsOk());
    EXPECT_TRUE(body.Destroy());
    mWorld.SingleStep();
}

TEST_F(Joints, JointToWorldMovesOnlyBodyOneAndSplitsBetweenBodies) {
    NoGround(0.0f);
    phyRigid light = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, 0), 1.0f);
    phyRigid heavy = Box(RVec(0.1f, 0.1f, 0.1f), At(1, 0, 0), 100.0f);
    // light, passed last, takes the minus side in the checks below, as the lone body does further
    // down.
    phyJoint pair = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(0.5f, 0, 0), heavy, light);
    CJoint* j = JointOf(pair);
    j->RecomputeGlobalPQ();
    // The position pass splits a displacement equally, whatever the masses.
    j->ApplyJointDisplacement(RVec(0.2f, 0, 0));
    // A tenth of the displacement is corrected at a time: 0.1 · 0.2 = 0.02, shared as 0.01 each.
    EXPECT_NEAR(Body(light)->mPosCorrection.x, -0.01f, 1e-6f);
    EXPECT_NEAR(Body(heavy)->mPosCorrection.x, 0.01f, 1e-6f);
    // An impulse reaches both bodies, opposite.
    j->ApplyJointImpulse(RVec(0, 1, 0));
    // Unlike the position pass, an impulse works through the masses: 1 / 1 for the light body and
    // 1 / 100 for the heavy one.
    EXPECT_NEAR(light.GetVel().y, -1.0f, 1e-5f);
    EXPECT_NEAR(heavy.GetVel().y, 0.01f, 1e-6f);

    phyRigid alone = Box(RVec(0.1f, 0.1f, 0.1f), At(5, 0, 0), 1.0f);
    phyJoint world = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(5, 0, 0), alone);
    CJoint* w = JointOf(world);
    w->RecomputeGlobalPQ();
    w->ApplyJointDisplacement(RVec(0.2f, 0, 0));
    EXPECT_NEAR(Body(alone)->mPosCorrection.x, -0.02f, 1e-6f) << "the full fraction on body 1";
}

TEST_F(Joints, FixedPointFramePose) {
    NoGround(0.0f);
    phyRigid box = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, 0));
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(0, 0, 0), box);
    TPosQuatFixed fixed;
    // With 15 fraction bits a raw value is divided by 32768, so 32768 is 1.0 and −16384 is −0.5.
    fixed.mPos.x = numeric::TFixedPoint<15u, int>::FromRaw(32768);
    fixed.mPos.y = numeric::TFixedPoint<15u, int>::FromRaw(-16384);
    j.SetFramePQ(fixed);
    EXPECT_EQ(j.GetFramePQ().mPos, RVec(1.0f, -0.5f, 0.0f));
}

// ---- tweak table

namespace {

// An entry is found by the hash of its name together with its type, so the right name with another
// T counts as missing.
template <class T>
uint32_t Entry(const CPropTable& t, const char* name) {
    return t.Find(krt::HashString<krt::CHStrMgrNS>(name), CPropTypeBuilder<T>::Type());
}

template <class T>
T Value(const CPropTable& t, const char* name) {
    const uint32_t at = Entry<T>(t, name);
    EXPECT_NE(at, CPropTableConst::INVALID_PROPERTY) << name;
    return t.GetValue<T>(at);
}

// SetValue also marks the entry as modified, and those marks tell SyncTweaks which values to take
// into the joint. A failed ASSERT leaves this helper, not the test that called it.
template <class T>
void Edit(CPropTable& t, const char* name, const T& value) {
    const uint32_t at = Entry<T>(t, name);
    ASSERT_NE(at, CPropTableConst::INVALID_PROPERTY) << name;
    t.SetValue(at, value);
}

}  // namespace

TEST_F(Joints, ExportWritesTheTableInOrder) {
    NoGround();
    phyRigid box = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, 0));
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(0, 0, 1), box);
    CPropTable table;
    ASSERT_TRUE(j.ExportTweaks(table));
    const char* names[25] = {"begin_common",   "FeatureFlags", "FramePQ",        "begin_flimits", "MaxForce",
                             "MaxTorque",      "end_flimits",  "begin_damping",  "LinearKd",      "AngularKd",
                             "end_damping",    "begin_elasticity", "LinearKs",   "AngularKs",     "TargetPQ",
                             "end_elasticity", "begin_motor",  "TargetVel",      "TargetVelRot",  "end_motor",
                             "begin_breaking", "BreakForce",   "BreakTorque",    "end_breaking",  "end_common"};
    ASSERT_EQ(table.GetSize(), 25u);
    for (uint32_t i = 0; i < 25; ++i) {
        // Looking a name up with the type found at index i must lead back to i, which pins both
        // the order and the names.
        EXPECT_EQ(table.Find(krt::HashString<krt::CHStrMgrNS>(names[i]), table.GetType(i)), i) << names[i];
    }
    const krt::TFlagMask flags = Value<krt::TFlagMask>(table, "FeatureFlags");
    EXPECT_EQ(flags.mMask, 63u);
    // Thirty names for bits 0 to 29: six axes for each of five features, Limit first and Breaking
    // last.
    ASSERT_EQ(flags.mNames.size(), 30u);
    EXPECT_EQ(flags.mNames[29], krt::HashString<krt::CHStrMgrNS>("RotZ Breaking"));
    EXPECT_EQ(Value<krt::TSequenceTag>(table, "end_flimits").mKind, 3u);
    // The joint stores an impulse per step, 1000 by default, while the table shows a force: 1000 ·
    // 64 = 64000.
    EXPECT_NEAR(Value<RVec>(table, "MaxForce").x, 1000.0f * 64.0f, 0.5f) << "impulse limit over dt";
    EXPECT_EQ(Value<RPose>(table, "FramePQ").mPos, RVec(0, 0, 1));
    EXPECT_EQ(Value<krt::GNumberInRange<float>>(table, "BreakForce").mValue, 0.0f) << "never set";
    EXPECT_EQ(Value<krt::GNumberInRange<float>>(table, "BreakForce").mMax, 1000.0f);

    j.SetBreakForce(2000.0f, 3.0f);
    // The marks are cleared so that the check below shows the export setting them again.
    table.ClearAllModified();
    ASSERT_TRUE(j.ExportTweaks(table));
    ASSERT_EQ(table.GetSize(), 25u) << "a second export replaces";
    for (uint32_t i = 0; i < 25; ++i) EXPECT_TRUE(table.IsModified(i)) << "entry " << i;
    EXPECT_EQ(Value<krt::GNumberInRange<float>>(table, "BreakForce").mValue, 1000.0f) << "clamped to the range";
    EXPECT_NEAR(Value<krt::GNumberInRange<float>>(table, "BreakTorque").mValue, 3.0f, 1e-4f);
    table.ClearAllModified();
    // With no marks left, this sync copies from the joint to the table and writes the real 2000,
    // beyond the range's maximum of 1000.
    ASSERT_TRUE(j.SyncTweaks(table));
    EXPECT_NEAR(Value<krt::GNumberInRange<float>>(table, "BreakForce").mValue, 2000.0f, 0.01f)
        << "a refresh is not clamped";
}

// SyncTweaks works in both directions: a marked entry goes into the joint, and an unmarked one is
// overwritten with the joint's current value.
TEST_F(Joints, SyncAppliesEditedEntriesAndRefreshesTheRest) {
    NoGround();
    phyRigid box = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, -1));
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotLock, At(0, 0, 0), box);
    CPropTable table;
    j.ExportTweaks(table);
    // Export marks every entry. Left marked, the old damping in the table would overwrite the
    // values set on the next line.
    table.ClearAllModified();
    j.SetDamping(RVec(1, 2, 3), RVec(4, 5, 6));
    Edit(table, "LinearKs", RVec(7, 8, 9));
    Edit(table, "MaxForce", RVec(60, 60, 60));
    ASSERT_TRUE(j.SyncTweaks(table));
    CJoint* imp = JointOf(j);
    EXPECT_EQ(imp->mElasticityLin, RVec(7, 8, 9));
    // The force is turned into an impulse with the current step: 60 / 64 = 0.9375.
    EXPECT_NEAR(imp->mImpulseLimitLin.x, 60.0f / 64.0f, 1e-6f);
    EXPECT_EQ(imp->mDampingLin, RVec(1, 2, 3)) << "unedited: the joint's value stays";
    EXPECT_EQ(Value<RVec>(table, "LinearKd"), RVec(1, 2, 3)) << "and is written into the table";
    EXPECT_EQ(imp->mElasticityRot, RVec()) << "SetDamping leaves the elasticity";
    EXPECT_FALSE(table.IsAnyModified()) << "SyncTweaks clears every mark";
    // The stored 0.9375 stays, and at the longer step it stands for a force of 0.9375 · 32 = 30.
    mCRS.SetFixedDT(1.0f / 32.0f);
    EXPECT_NEAR(imp->mImpulseLimitLin.x, 60.0f / 64.0f, 1e-6f) << "a new step leaves stored impulses";

    // Breaking and repairing through the flags.
    imp->mBrokenDOF = 0x70007;
    // Bit 24 is a Breaking bit, so applying these flags does not repair the joint.
    imp->SetFlags(63 | (1 << 24));
    j.SyncTweaks(table);
    EXPECT_TRUE(j.IsBroken(0x7)) << "a Breaking bit keeps the joint broken";
    // This value carries no Breaking bits and no names, so it repairs the joint, and the table
    // keeps its empty name list.
    Edit(table, "FeatureFlags", krt::TFlagMask(63));
    j.SyncTweaks(table);
    EXPECT_FALSE(j.IsBroken(0x70007)) << "flags without Breaking bits repair it";
    EXPECT_EQ(j.GetFlags(), 63);
    EXPECT_EQ(Value<krt::TFlagMask>(table, "FeatureFlags").mNames.size(), 0u) << "the edited value is kept as edited";

    // A displaced joint re-anchored through the exported frame.
    box.SetPos(RVec(0.3f, 0, -1));
    // The anchor was fixed relative to the body when the joint was made, so moving the body by 0.3
    // opens a gap of 0.3.
    EXPECT_GT(JointError(imp), 0.29f);
    // MaxForce makes the round trip unchanged: 0.9375 · 32 = 30 goes out, and 30 / 32 = 0.9375
    // comes back.
    j.ExportTweaks(table);  // marks every entry as edited
    j.SyncTweaks(table);
    EXPECT_LT(JointError(imp), 1e-6f) << "FramePQ re-anchors both sides";

    // An entry of another type is no entry.
    CPropTable odd;
    // A float under the name of an RVec entry: the lookup by type misses it, so the 1.0 never
    // reaches the joint.
    odd.Add(PropDefOf<float>(krt::HashString<krt::CHStrMgrNS>("MaxForce")), 1.0f);
    j.SyncTweaks(odd);
    EXPECT_NEAR(imp->mImpulseLimitLin.x, 60.0f / 64.0f, 1e-6f);
    EXPECT_EQ(odd.GetSize(), 1u) << "nothing added";
}

TEST_F(Joints, ConeAngleFromLimitRotCone) {
    NoGround();
    phyRigid box = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, -1));
    phyJoint j = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotConeSwingLimitTwist, At(0, 0, 0), box);
    // The cast is unchecked, so the part types must be those the factory uses for this pair of
    // joint types.
    auto* imp = static_cast<GPosRotJoint<CLockPosJointImp, GSwingTwistJointImp<CConeSwingJointImp, CLimitTwistJointImp>>*>(
        JointOf(j));
    CPropTable table;
    const krt::HashString<krt::CHStrMgrNS> name("LimitRotCone");
    table.Add(PropDefOf<krt::GNumberInRange<float>>(name), krt::GNumberInRange<float>(0.0f, 0.0f, 3.0f, 0.1f));
    // With no mark set, the first sync reads the joint's angle of 30 degrees (0.5235988 rad) into
    // the entry instead of applying the entry's 0.
    table.ClearAllModified();
    j.SyncTweaks(table);
    EXPECT_NEAR(Value<krt::GNumberInRange<float>>(table, "LimitRotCone").mValue, 0.5235988f, 1e-6f);
    EXPECT_EQ(Value<krt::GNumberInRange<float>>(table, "LimitRotCone").mMax, 3.0f) << "the range stays";
    // Now the entry is marked, so the next sync carries the angle the other way, into the joint.
    Edit(table, "LimitRotCone", krt::GNumberInRange<float>(1.0f, 0.0f, 3.0f, 0.1f));
    j.SyncTweaks(table);
    EXPECT_EQ(imp->mRot.mSwingPart.mConeAngle, 1.0f);
    // Rotation limits: bit 16 the twist, bits 17/18 the cone.
    j.SetRotLimits(0x10000, -0.25f, 0.5f);
    EXPECT_EQ(imp->mRot.mSwingPart.mConeAngle, 1.0f);
    EXPECT_EQ(imp->mRot.mTwistPart.mMin, -0.25f);
    EXPECT_EQ(imp->mRot.mTwistPart.mMax, 0.5f);
    // The cone has a single angle and takes it from the lower argument; the 9.0 shows up neither
    // there nor in the twist's maximum.
    j.SetRotLimits(0x20000, 0.75f, 9.0f);
    EXPECT_EQ(imp->mRot.mSwingPart.mConeAngle, 0.75f);
    EXPECT_EQ(imp->mRot.mTwistPart.mMax, 0.5f);
}

// ---- the parts' rows from known relative poses

namespace {

// P and R must be the parts of the joint's real type, since nothing checks the cast.
template <class P, class R>
GPosRotJoint<P, R>* Typed(const phyJoint& j) {
    return static_cast<GPosRotJoint<P, R>*>(JointOf(j));
}

}  // namespace

// No world step is taken here. The test writes poses straight into the body and calls PreSolveVel,
// so the rows follow from the pose alone.
TEST_F(Joints, PartRowsFollowTheRelativePose) {
    NoGround(0.0f);
    const float deg = kPi / 180.0f;
    phyRigid box = Box(RVec(0.1f, 0.1f, 0.1f), At(0, 0, 0));
    const auto turn = [&](const RQuat& q) {
        Body(box)->mQuat = q;
        // The world inertia depends on the orientation, so it has to be refreshed after the
        // quaternion is written by hand.
        Body(box)->SyncGlobalInertia();
    };

    // A quarter turn about joint z: the whole-rotation error is (0, 0, π/2).
    phyJoint lock = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotLock, At(0, 0, 0), box);
    // Turned after the joint was made: the pose at creation is the one with zero error.
    turn(AxisAngle(RVec(0, 0, 1), 0.5f * kPi));
    auto* l = Typed<CLockPosJointImp, CLockRotJointImp>(lock);
    l->PreSolveVel();
    EXPECT_NEAR(l->mRot.mError.z, 0.5f * kPi, 1e-5f);
    EXPECT_NEAR(Length(l->mPos.mError), 0.0f, 1e-6f);
    EXPECT_EQ(JointOf(lock)->GetEntityAPI().index(), 5u) << "entity type 5";
    lock.Destroy();

    // A 30 degree cone: a 40 degree swing opens one row with 10 degrees of
    // error that can only close it; 20 degrees opens none.
    turn(RQuat::Identity());
    phyJoint cone = mCRS.CreateJoint(phyJoint::ePosLock, phyJoint::eRotConeSwingLimitTwist, At(0, 0, 0), box);
    auto* c = Typed<CLockPosJointImp, GSwingTwistJointImp<CConeSwingJointImp, CLimitTwistJointImp>>(cone);
    cone.SetRotLimits(0x10000, -0.5f, 0.5f);
    turn(AxisAngle(RVec(0, 1, 0), 40.0f * deg));
    c->PreSolveVel();
    EXPECT_EQ(c->mRot.mSwingPart.mActive, 1);
    EXPECT_NEAR(c->mRot.mSwingPart.mError, 10.0f * deg, 1e-4f);
    // Positive error with a maximum impulse of 0: the row may push the swing back but not further
    // out.
    EXPECT_EQ(c->mRot.mSwingPart.mImpulseMax, 0.0f);
    EXPECT_EQ(c->mRot.mTwistPart.mActive, 0) << "no twist";
    turn(AxisAngle(RVec(0, 1, 0), 20.0f * deg));
    c->PreSolveVel();
    EXPECT_EQ(c->mRot.mSwingPart.mActive, 0);

    // Frame 1 turned 0.6 rad about x relative to frame 2: frame 2 is turned
    // −0.6 relative to frame 1, below the −0.5 limit.
    turn(AxisAngle(RVec(1, 0, 0), 0.6f));
    c->PreSolveVel();
    EXPECT_EQ(c->mRot.mTwistPart.mActive, 1);
    // The error is measured from the nearer limit: −0.6 − (−0.5) = −0.1. The minimum impulse of 0
    // allows a push in the other direction only.
    EXPECT_NEAR(c->mRot.mTwistPart.mError, -0.1f, 1e-4f);
    EXPECT_EQ(c->mRot.mTwistPart.mImpulseMin, 0.0f);
    turn(AxisAngle(RVec(1, 0, 0), -0.6f));
    c->PreSolveVel();
    // The mirrored case: 0.6 − 0.5 = 0.1, now with the maximum at 0.
    EXPECT_NEAR(c->mRot.mTwistPart.mError, 0.1f, 1e-4f);
    EXPECT_EQ(c->mRot.mTwistPart.mImpulseMax, 0.0f);
    cone.Destroy();

    // Position limits on x of [−0.1, 0.2]: inside no row, at or beyond a
    // limit one row that only pushes back.
    turn(RQuat::Identity());
    // Made after the box was turned back, since the joint takes the current pose as its zero.
    phyJoint full = mCRS.CreateJoint(phyJoint::ePosFull, phyJoint::eRotFree, At(0, 0, 0), box);
    full.SetPosLimits(0x1, -0.1f, 0.2f);
    full.SetPosLimits(0x6, 0.0f, 1e-6f);  // within 1e-6: locked
    auto* f = Typed<CFullPosJointImp, CFreeRotJointImp>(full);
    struct Case {
        float x;
        unsigned rows;
        float error, min, max;
    } cases[] = {{0.05f, 2, 0, -1000, 1000}, {0.2f, 3, 0, -1000, 0}, {-0.3f, 3, -0.2f, 0, 1000}};
    // The locked y and z always give two rows. At 0.2 the x row opens with error 0.2 − 0.2 = 0,
    // and at −0.3 with −0.3 − (−0.1) = −0.2.
    for (const Case& k : cases) {
        Body(box)->mPos = RVec(k.x, 0, 0);
        JointOf(full)->PreSolveVel();
        EXPECT_EQ(f->mPos.mRows.mNumRows, k.rows) << "x = " << k.x;
        if (k.rows == 3) {
            EXPECT_EQ(f->mPos.mRows.mRowAxis[0], 0) << "rows in axis order";
            EXPECT_NEAR(f->mPos.mRows.mRowError[0], k.error, 1e-6f) << "x = " << k.x;
        }
        // With x inside its limits there is no x row, so index 0 is the lock on y with its full
        // range of ±1000.
        EXPECT_EQ(f->mPos.mRows.mImpulseMin[0], k.min) << "x = " << k.x;
        EXPECT_EQ(f->mPos.mRows.mImpulseMax[0], k.max) << "x = " << k.x;
    }
}
