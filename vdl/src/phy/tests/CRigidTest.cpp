/*
 * Checks a rigid body's integration, drag, freezing, kinematic motion and mass set-up against
 * closed forms or numbers worked by hand. The tests write the body's fields directly and call one
 * step method at a time, without a world or solver around it. Where both integrators run, velocity
 * is stepped before position, and the closed form for free flight holds only in that order. Step
 * lengths such as 1/64 are exact in binary, so time itself adds no rounding error.
 */
#include "phy/CRigid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "FloatBits.h"

using namespace vdl;
using namespace vdl::phy;
using Vec = GVec3<float>;
using Quat = numeric::TQuaternion<float>;

namespace {

bool Near(const Vec& a, const Vec& b, float tol) { return Length(a - b) <= tol; }

// The false argument makes SetMass leave the inertia alone, so the body ends up with exactly the
// tensor passed in.
CRigid MakeBody(float mass, const TMat33& inertia) {
    CRigid b;
    b.SetMass(mass, false);
    b.SetLocalInertia(inertia);
    return b;
}

}  // namespace

TEST(CRigid, FreeFlightMatchesSemiImplicitEuler) {
    CRigid b = MakeBody(2.0f, TMat33::Diagonal(1, 1, 1));
    const Vec g(0, 0, -9.8f), v0(3, -1, 4), x0(1, 2, 3);
    const float dt = 1.0f / 64.0f;
    b.mPos = x0;
    b.mVel = v0;
    const int n = 640;
    for (int i = 0; i < n; ++i) {
        // Force is an accumulator that the velocity step must empty. If it were kept, the force
        // would grow with each pass and the speed would no longer follow n g dt.
        b.mForce += g * b.mMass;
        b.IntegrateVelAndDrag(dt, 0.0f, 0.0f);
        b.IntegratePos(dt);
    }
    // v_n = v0 + n g dt; x_n = x0 + n dt v0 + g dt² n(n+1)/2.
    const double nd = n, dtd = dt;
    for (unsigned i = 0; i < 3; ++i) {
        const double v = v0[i] + nd * g[i] * dtd;
        // Step k moves the body with the velocity it has already updated, which adds k g dt²,
        // hence n(n+1)/2. On z the gravity term is -9.8 * 205120 / 4096, about -490.77, where
        // continuous motion over 10 s gives -490.
        const double x = x0[i] + nd * dtd * v0[i] + g[i] * dtd * dtd * nd * (nd + 1) / 2;
        EXPECT_NEAR(b.mVel[i], v, 1e-5 * (1 + std::fabs(v))) << "axis " << i;
        EXPECT_NEAR(b.mPos[i], x, 1e-5 * (1 + std::fabs(x))) << "axis " << i;
    }
}

TEST(CRigid, TorqueFreePrincipalSpinKeepsEnergy) {
    for (unsigned axis = 0; axis < 3; ++axis) {
        CRigid b = MakeBody(1.0f, TMat33::Diagonal(1, 2, 3));
        b.mQuat = Quat::FromAxisAngle(Vec(1, 0, 0), 0.3f);
        // The orientation was written directly, so the inertia in world axes has to be brought
        // into line before the energy or a step uses it.
        b.SyncGlobalInertia();
        Vec w;
        w[axis] = 5.0f;
        // About a principal axis the angular momentum is parallel to the spin, so no gyroscopic
        // term should appear. The starting energies are 12.5, 25 and 37.5 for inertias 1, 2 and 3;
        // the middle axis is the unstable one, where small errors grow.
        b.mVelRot = b.mQuat.Rotate(w);  // a principal axis in world axes
        const float e0 = b.ComputeKineticEnergy();
        for (int i = 0; i < 1000; ++i) {
            b.IntegrateVelAndDrag(1.0f / 64.0f, 0.0f, 0.0f);
            b.IntegratePos(1.0f / 64.0f);
        }
        EXPECT_NEAR(b.ComputeKineticEnergy(), e0, 1e-4f * e0) << "principal axis " << axis;
    }
}

// A variation's turn against the plain quaternion formula q + ½ (r ⊗ q),
// normalised, on random and signed-zero turns and orientations: to the bit.
TEST(CRigid, VariationTurnIsThePlainQuaternionStep) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto component = [&] {
        // Both zeros are in the list because a comparison by value treats them as equal, while the
        // bit comparison below does not.
        const float pick[] = {0.0f, -0.0f, 0.5f, -1.0f};
        return rng() % 3 == 0 ? pick[rng() % 4] : u(rng);
    };
    for (int trial = 0; trial < 2000; ++trial) {
        CRigid body;
        // Drawing into locals leaves a single draw inside the constructor call. C++ does not fix
        // the order in which arguments are evaluated, so several draws there could give other
        // values on another compiler.
        const float qx = component(), qy = component(), qz = component();
        body.mQuat = trial % 5 == 0 ? Quat(qx, qy, qz, component()) : Quat(qx, qy, qz, component()).Normalized();
        const Quat start = body.mQuat;
        const float rx = component(), ry = component();
        const Vec turn(rx, ry, component());
        body.ApplyVariation(Vec(), turn);
        // The turn multiplies from the left, which makes it a turn about world axes. Since the
        // result is compared bit for bit, regrouping these operations may break the test through
        // rounding alone.
        const Quat want = (start + (Quat(turn.x, turn.y, turn.z, 0.0f) * start) * 0.5f).Normalized();
        for (unsigned k = 0; k < 4; ++k) {
            EXPECT_EQ(phytest::BitsOf(body.mQuat[k]), phytest::BitsOf(want[k]))
                << "trial " << trial << " component " << k;
        }
        if (HasFailure()) break;
    }
}

TEST(CRigid, DragClampAndKinematic) {
    struct Case {
        const char* what;
        float linDrag, angDrag;
        Vec vel, velRot;
        Vec expectVel, expectVelRot;
    };
    const float dt = 0.5f;
    // The first row scales by 1 - 0.2 * 0.5 = 0.9. In the second, 3 * 0.5 = 1.5 would give a
    // factor of -0.5 and reverse the motion, so the velocity must become zero instead; the third
    // does the same for spin with 2.5.
    const Case cases[] = {
        {"mild drag scales", 0.2f, 0.2f, Vec(1, -2, 0), Vec(0, 0, 1), Vec(0.9f, -1.8f, 0), Vec(0, 0, 0.9f)},
        {"k > 1 stops, never reverses", 3.0f, 0.0f, Vec(1, -2, 4), Vec(), Vec(), Vec()},
        {"angular reversal stops", 0.0f, 5.0f, Vec(), Vec(1, 2, 0), Vec(), Vec()},
    };
    for (const Case& c : cases) {
        CRigid b;
        b.mVel = c.vel;
        b.mVelRot = c.velRot;
        b.IntegrateVelAndDrag(dt, c.linDrag, c.angDrag);
        EXPECT_TRUE(Near(b.mVel, c.expectVel, 1e-6f)) << c.what;
        EXPECT_TRUE(Near(b.mVelRot, c.expectVelRot, 1e-6f)) << c.what;
    }

    CRigid k;
    k.mKinematic = true;
    k.mVel = Vec(1, 0, 0);
    k.mForce = Vec(5, 0, 0);
    k.IntegrateVelAndDrag(dt, 1, 1);
    k.IntegrateVel(dt);
    k.IntegratePos(dt);
    k.IntegratePosCCD(dt);
    EXPECT_EQ(k.mVel, Vec(1, 0, 0)) << "kinematic velocity untouched";
    EXPECT_EQ(k.mForce, Vec(5, 0, 0)) << "kinematic accumulators untouched";
    EXPECT_EQ(k.mPos, Vec()) << "kinematic body not integrated";

    CRigid c;
    c.mVel = Vec(3, 4, 0);
    // The limits are squared speeds: |(3, 4, 0)|² = 25 just passes, and 6.25 cuts the length to
    // 2.5.
    c.ClampVelocities(25.0f, 1.0f);
    EXPECT_EQ(c.mVel, Vec(3, 4, 0)) << "exactly at the limit: unchanged";
    c.ClampVelocities(6.25f, 1.0f);
    EXPECT_NEAR(Length(c.mVel), 2.5f, 1e-6f);
}

TEST(CRigid, Freezing) {
    const float dt = 1.0f / 64.0f;
    CRigid noFreeze;
    noFreeze.mFlags = 0;
    noFreeze.mFreezeTimer = 0.5f;
    EXPECT_FALSE(noFreeze.UpdateFreezing(dt));
    EXPECT_EQ(noFreeze.mFreezeTimer, 0.5f) << "cannot freeze: timer untouched";

    CRigid atThreshold;
    atThreshold.mFreezeTimer = 0.5f;
    atThreshold.mVel = Vec(0.1f, 0, 0);
    atThreshold.mRotWeight = 0.0f;
    // Computed with the same float expression from the same velocity, so the threshold is met
    // exactly. The zero rotation weight keeps spin out of the measure.
    const float s = Dot(atThreshold.mVel, atThreshold.mVel);
    TFreezingParams params;
    params.mThresholdSq = s;
    atThreshold.mFreezing = &params;
    atThreshold.UpdateFreezing(dt);
    EXPECT_EQ(atThreshold.mFreezeTimer, 0.0f) << "at the threshold the timer resets";

    CRigid slow;
    slow.mVel = Vec(0.05f, 0, 0);
    int steps = 0;
    while (!slow.UpdateFreezing(dt) && steps < 1000) ++steps;
    // The loop does not count the call that returns true, hence the + 1. After 64 steps the timer
    // is exactly 1.0, which is not yet more than 1 s, so the 65th step freezes the body.
    EXPECT_EQ(steps + 1, 65) << "freezes on the first step after more than 1 s";
    EXPECT_EQ(slow.mVel, Vec()) << "a frozen body stops";
    slow.UnfreezeSligthly();
    EXPECT_FALSE(slow.mFrozen);
    // That is 5/64: five steps of this length remain before the body may freeze again.
    EXPECT_FLOAT_EQ(slow.GetTimeToFreeze(), 0.078125f);

    CRigid over, other;
    over.mFreezeTimer = 3.0f;
    other.mFrozen = true;
    other.mFreezeTimer = 1000.0f;
    over.PropagateUnfreezingTo(&other);
    EXPECT_FALSE(other.mFrozen);
    EXPECT_EQ(other.mFreezeTimer, 1.0f) << "no time left to pass on";
}

TEST(CRigid, KinematicVelocitiesAndInterpolation) {
    CRigid b;
    b.mPrevQuat = Quat::FromAxisAngle(Vec(0, 1, 0), 0.7f);
    // Both signs describe the same orientation. A plain difference of the two would see a full
    // turn and report a large spin.
    b.mQuat = -b.mPrevQuat;
    b.mPrevPos = Vec(0, 0, 0);
    b.mPos = Vec(1, 0, 0);
    b.mMoveTime = 0.5f;
    b.RecomputeContinuousKinematicVel();
    EXPECT_TRUE(Near(b.mVelRot, Vec(), 1e-6f)) << "the negated quaternion is no rotation";
    EXPECT_TRUE(Near(b.mVel, Vec(2, 0, 0), 1e-6f));

    b.mPrevQuat = Quat::Identity();
    b.mQuat = Quat::FromAxisAngle(Vec(0, 0, 1), 1.5707964f);
    b.mMoveTime = 0.25f;
    b.RecomputeContinuousKinematicVel();
    EXPECT_TRUE(Near(b.mVelRot, Vec(0, 0, 6.2831855f), 1e-4f));

    // Half way between q and a quaternion on the far side: the short way.
    b.mPrevQuat = Quat::Identity();
    b.mQuat = -Quat::FromAxisAngle(Vec(0, 0, 1), 1.0f);
    b.mMoveTime = 1.0f;
    const Quat mid = b.GetPQ(0.5f).mQuat;
    const Quat expect = Quat::FromAxisAngle(Vec(0, 0, 1), 0.5f);
    // The sign of a quaternion carries no meaning, hence the absolute value. Going the long way
    // round would end half a turn away and give a product near 0.
    EXPECT_NEAR(std::fabs(Dot(mid, expect)), 1.0f, 1e-5f);
    b.mMoveTime = 0.0f;
    EXPECT_EQ(b.GetPQ(0.0f).mPos, b.mPos) << "no motion: the current pose";
}

TEST(CRigid, MassInertiaAndGeom) {
    CRigid bare;
    bare.SetLocalInertia(TMat33::Diagonal(2, 3, 4));
    bare.SetMass(5.0f, false);
    EXPECT_EQ(bare.mLocalInertia.m[4], 3.0f) << "mass alone keeps the inertia";
    bare.SetDensity(10.0f, true);
    EXPECT_EQ(bare.mMass, 5.0f) << "no geom: density changes nothing";

    // Inverse and parallel axis: a unit point mass at (0, 2, 0) about the origin.
    TMat33 shifted;
    // The parallel axis term is m(r² I - r rᵀ). With r = (0, 2, 0) it gives 4 about x and z and
    // nothing about y, the axis the point lies on.
    TransformInertia(shifted, TMat33::Diagonal(0, 0, 0), TPosQuatPhy(Vec(0, 2, 0), Quat::Identity()), 1.0f);
    EXPECT_EQ(shifted.m[0], 4.0f);
    EXPECT_EQ(shifted.m[4], 0.0f);
    EXPECT_EQ(shifted.m[8], 4.0f);
    const TMat33 m{{4, 1, 0, 1, 3, 1, 0, 1, 2}};
    const TMat33 id = MatMul(m, MatInverse(m));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(id.m[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-6f) << i;

    // A box geom placed at a turned pose: the pivot is where it was placed.
    CGeomBox geom(TPosQuatPhy::Identity());
    geom.mTypedShape.mHalfSizes = Vec(0.5f, 1.0f, 1.5f);
    geom.mTypedShape.SetDirty();
    const TPosQuatPhy placed(Vec(1, 2, 3), Quat::FromAxisAngle(Vec(0, 0, 1), 0.4f));
    geom.Init(nullptr, placed, 0);
    CRigid b;
    b.SetGeom(&geom);
    // The geom has to be attached first, because with true the inertia is derived from its shape.
    b.SetMass(12.0f, true);
    EXPECT_TRUE(Near(b.mPos, Vec(1, 2, 3), 1e-6f)) << "box centre of mass at its origin";
    EXPECT_TRUE(Near(b.GetPivotPQ().mPos, placed.mPos, 1e-6f));
    EXPECT_EQ(geom.mCOP.mCollisionGroup, b.GetUID());
    // The body frame is the shape's frame: the body's inertia is the shape's own.
    const TMat33 own = geom.mTypedShape.ComputeLocalInertia(12.0f);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(b.mLocalInertia.m[i], own.m[i], 1e-5f) << i;
    const float before = b.mLocalInertia.m[4];

    // Moving the centre of mass keeps the pivot's world pose.
    const TPosQuatPhy pivot = b.GetPivotPQ();
    b.ChangeCoM(TPosQuatPhy(Vec(0.2f, 0, 0), Quat::Identity()));
    EXPECT_TRUE(Near(b.GetPivotPQ().mPos, pivot.mPos, 1e-5f));
    EXPECT_TRUE(Near(b.mPos, pivot.mPos + pivot.mQuat.Rotate(Vec(0.2f, 0, 0)), 1e-5f));
    // For this box the y entry starts at 12 / 3 * (0.5² + 1.5²) = 10, and a shift of 0.2 along x
    // adds 12 * 0.04 = 0.48. The shift has no rotation, so the entry still refers to the same
    // axis.
    EXPECT_NEAR(b.mLocalInertia.m[4], before + 12.0f * 0.04f, 1e-4f) << "inertia about the new centre";
}
