/*
 * Checks a rigid body system against mechanics worked out by hand, against its own bookkeeping and
 * against itself. The tests add bodies through handles, step the world and read the results
 * through the handles or straight from the implementation. The determinism tests build scenes,
 * mostly in worlds of their own, take poses, velocities and contact states as raw bytes and demand
 * that solver variants agree to the last bit. Tests with several cases make a new system for each,
 * since contacts, layers and the time remainder carry over from step to step.
 */
#include "phy/CConstrainedRigidSystem.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "RigidSceneFixture.h"
#include "phy/BP/CSpatialHashBP.h"

using namespace vdl;
using namespace vdl::phy;
using namespace phytest;

namespace {

// Only names the suite; the world and helpers such as MakeSystem, Box and Steps come from
// RigidScene.
class CRS : public RigidScene {};

}  // namespace

// ---- the system and its handles

TEST_F(CRS, NewSystemDefaults) {
    phyCRS crs = MakeSystem();
    CConstrainedRigidSystem* s = Imp();
    EXPECT_EQ(crs.GetNumRigids(), 0u);
    EXPECT_FALSE(crs.GetFirstRigid().IsOk());
    col::TSimpleBV3 bv;
    s->ComputeBV(bv);
    col::GAABB<3u> box;
    bv.CastInto(box);
    // With no bodies the bounding volume is a small box about the origin, not an empty or inverted
    // one.
    EXPECT_FLOAT_EQ(box.mMin.x, -0.1f);
    EXPECT_FLOAT_EQ(box.mMax.z, 0.1f);
    EXPECT_EQ(s->mNumLayers, 11u) << "L = N + 1";
    EXPECT_FLOAT_EQ(s->mMaxAngVelSq, 8.907318f * 64.0f);
    EXPECT_FLOAT_EQ(crs.ComputeFrozenFraction(), 0.0f) << "an empty system is not frozen";
    // The arguments are restitution, dynamic friction and static friction. The static 0.5 lies
    // below the dynamic 0.8 and is raised to it.
    crs.SetDefaultMaterialParams(0.2f, 0.8f, 0.5f);
    EXPECT_FLOAT_EQ(s->mMaterialParams.mStaticFriction, 0.8f) << "static friction never below dynamic";
    // Values that depend on the step are worked out again here: the bounce threshold becomes 9.8 /
    // 32 = 0.30625, the speed that gravity adds in one step, and the two rates become 0.2 x 32 and
    // 0.1 x 32.
    crs.SetFixedDT(1.0f / 32.0f);
    EXPECT_FLOAT_EQ(s->mContactParams.mRestitutionThreshold, 0.30625f);
    EXPECT_FLOAT_EQ(s->mMaterialParams.mBiasRate, 6.4f);
    EXPECT_FLOAT_EQ(s->mJointParams[3], 3.2f);
    EXPECT_FLOAT_EQ(s->mMaxAngVelSq, 8.907318f * 64.0f) << "the angular limit keeps the creation step";
    EXPECT_FALSE(phyCRS().Destroy());
}

TEST_F(CRS, StepForCarriesTheRemainder) {
    struct Case {
        std::vector<float> calls;
        std::vector<float> stepped;
        float remainder;
    };
    const float h = 1.0f / 64.0f;
    // A step is taken only while more than h has gathered: of three calls with exactly h the first
    // gives nothing, and one h still waits at the end. 0.05 is 3.2 steps, so 3 are taken and
    // 0.003125 s stay.
    const Case cases[] = {
        {{h, h, h}, {0.0f, h, h}, h},
        {{0.05f}, {3 * h}, 0.05f - 3 * h},
        {{0.0f}, {0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        phyCRS crs = MakeSystem(phyCRS::TParams(), false);
        for (size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_FLOAT_EQ(crs.UpdateStep(c.calls[i]), c.stepped[i]) << "call " << i;
        }
        EXPECT_NEAR(Imp()->mRemainder, c.remainder, 1e-6f);
    }
}

TEST_F(CRS, LayersAndBodyCountFollowCreationAndRemoval) {
    phyCRS::TParams p;
    p.mMaxRigids = 2;
    phyCRS crs = MakeSystem(p, false);
    std::vector<phyRigid> bodies;
    for (int i = 0; i < 3; ++i) bodies.push_back(Sphere(0.5f, At(float(i) * 3.0f, 0, 0)));
    // With N = 2 the system starts at L = 3. The third body takes it to 4, one more than the
    // number of bodies, and the removal below brings it back to 3.
    EXPECT_EQ(Imp()->mNumLayers, 4u) << "N + 1 bodies raise L to N + 2";
    EXPECT_EQ(Body(bodies[2])->mLayer, 3u) << "a new body gets L - 1";
    EXPECT_EQ(crs.GetNumRigids(), 3u);
    phyRigid copy = bodies[1];
    EXPECT_TRUE(bodies[1].Destroy());
    EXPECT_FALSE(bodies[1].Destroy()) << "the emptied handle";
    EXPECT_FALSE(copy.IsOk()) << "a copy of a destroyed body";
    EXPECT_EQ(Imp()->mNumLayers, 3u);
    phyRigid reused;
    // Creates bodies until one lands in the freed slot, without assuming that the first will. copy
    // and reused then hold the same pointer, so the pointer alone cannot tell them apart. The 3 m
    // spacing keeps the spheres from touching.
    for (int i = 0; i < 40 && reused.mBody != copy.mBody; ++i) reused = Sphere(0.5f, At(9, float(i) * 3.0f, 0));
    ASSERT_EQ(reused.mBody, copy.mBody) << "the slot is reused";
    EXPECT_FALSE(copy.IsOk()) << "the generation tells the new body from the old";
    EXPECT_TRUE(reused.IsOk());
    unsigned walked = 0;
    for (phyRigid r = crs.GetFirstRigid(); r.IsOk(); r = r.Next()) ++walked;
    EXPECT_EQ(walked, crs.GetNumRigids());
    crs.Destroy();
    EXPECT_FALSE(reused.IsOk()) << "the system is gone";
}

TEST_F(CRS, PivotPosesOfTheHandle) {
    MakeSystem(phyCRS::TParams(), false);
    phyRigid b = mCRS.CreateRigidSphere(0.5f, At(0, 0, 0), At(-1, 0, 0));
    // The shape (and so the centre of mass) sits 1 to the -x of the pivot.
    EXPECT_NEAR(Body(b)->mPos.x, -1.0f, 1e-6f);
    // z = 1 with w = 0 is a turn by 180 degrees. Poses set through the handle are those of the
    // pivot, while mPos is the centre of mass, so the offset (-1, 0, 0) becomes (1, 0, 0) although
    // the pivot stays at the origin.
    const RQuat half(0.0f, 0.0f, 1.0f, 0.0f);
    b.SetPQ(RPose(RVec(0, 0, 0), half));
    EXPECT_NEAR(Body(b)->mPos.x, 1.0f, 1e-5f) << "half a turn about z carries the offset over";
    const RVec pivot = b.GetPos();
    b.SetQuat(RQuat::Identity());
    EXPECT_NEAR(Length(b.GetPos() - pivot), 0.0f, 1e-5f) << "SetQuat keeps the pivot";
    b.SetKinematic(true);
    // MovePQ derives the velocity that covers the way in the given time: 1 m in 0.5 s is 2 m/s.
    // SetPQ only places the body, so the same 2 m/s is still there afterwards.
    b.MovePQ(At(1, 0, 0), 0.5f);
    EXPECT_NEAR(b.GetVel().x, 2.0f, 1e-4f);
    b.SetPQ(At(1, 0, 0));
    EXPECT_NEAR(b.GetVel().x, 2.0f, 1e-4f) << "a teleport leaves the velocity";
}

// ---- physical truth (freezing off)

TEST_F(CRS, FreeFlightMatchesSemiImplicitEuler) {
    phyCRS crs = MakeSystem(phyCRS::TParams(), false);
    // A body put to rest by freezing would no longer follow the formulas, so this and the other
    // motion tests switch it off.
    crs.SetFreezingParams(0.0f, 1.0f);
    phyRigid b = Sphere(0.5f, At(0, 0, 10));
    b.SetVel(RVec(3.0f, -1.0f, 5.0f));
    const double dt = 1.0 / 64.0, g = -9.8;
    double x = 0, z = 10, vz = 5;
    // Velocity first, then position, as in the step. The order shows: after 128 steps z is 0.247,
    // where the exact parabola gives 0.4 and position-first 0.553. The system is made without a
    // ground, which a sphere of radius 0.5 would have met by then.
    for (int n = 0; n < 128; ++n) {
        vz += g * dt;
        z += vz * dt;
        x += 3.0 * dt;
    }
    Steps(128);
    EXPECT_NEAR(b.GetPos().x, x, 1e-4 * std::fabs(x));
    EXPECT_NEAR(b.GetPos().z, z, 1e-4 * std::fabs(z) + 1e-4);
    EXPECT_NEAR(b.GetVel().z, vz, 1e-4);
}

TEST_F(CRS, TorqueFreePrincipalSpinKeepsItsEnergy) {
    phyCRS crs = MakeSystem(phyCRS::TParams(), false);
    crs.SetFreezingParams(0.0f, 1.0f);
    mWorld.SetGravity(RVec());
    // The half extents make z the long axis, the one with the smallest moment of inertia, about
    // which a free spin is stable. About the middle axis a tiny rounding error would grow into
    // tumbling.
    phyRigid b = Box(RVec(0.5f, 1.0f, 1.5f), At(0, 0, 0), 2.0f);
    b.SetVelRot(RVec(0.0f, 0.0f, 3.0f));
    const float e0 = Body(b)->ComputeKineticEnergy();
    Seconds(10.0f);
    EXPECT_NEAR(Body(b)->ComputeKineticEnergy(), e0, 0.01f * e0);
    EXPECT_NEAR(b.GetVelRot().z, 3.0f, 0.03f) << "the spin stays on its principal axis";
}

TEST_F(CRS, HeadOnCollisionKeepsMomentum) {
    phyCRS crs = MakeSystem(phyCRS::TParams(), false);
    crs.SetFreezingParams(0.0f, 1.0f);
    crs.SetDefaultMaterialParams(0.5f, 0.0f, 0.0f);
    mWorld.SetGravity(RVec());
    phyRigid a = Sphere(0.5f, At(-2, 0, 0), 1.0f);
    phyRigid b = Sphere(0.5f, At(2, 0, 0), 3.0f);
    a.SetVel(RVec(5, 0, 0));
    b.SetVel(RVec(-1, 0, 0));
    // 5 - 3 = 2, so the centre of mass moves at 0.5 m/s. With restitution 0.5 the closing speed of
    // 6 becomes a parting speed of 3: the light sphere ends at -1.75 and the heavy one at 1.25,
    // and -1.75 + 3 x 1.25 is 2 again.
    const float p0 = 1.0f * 5.0f + 3.0f * -1.0f;
    Seconds(2.0f);
    EXPECT_LT(a.GetVel().x, 0.0f) << "the light sphere was thrown back";
    EXPECT_NEAR(1.0f * a.GetVel().x + 3.0f * b.GetVel().x, p0, 1e-3f);
}

namespace {

// The highest bottom height after the ball first moves up again.
float ReboundHeight(const phyUniverse& world, const phyRigid& ball, float radius) {
    // Stays 0 when the ball does not move up within 256 steps. The loop ends at the first downward
    // speed after the bounce, just past the top. The height is sampled once a step, so the result
    // can fall slightly short of the true top.
    float apex = 0.0f;
    bool bounced = false;
    for (int i = 0; i < 64 * 4; ++i) {
        world.SingleStep();
        const float v = ball.GetVel().z;
        if (!bounced && v > 0.0f) bounced = true;
        if (bounced) apex = std::max(apex, ball.GetPos().z - radius);
        if (bounced && v < 0.0f) break;
    }
    return apex;
}

}  // namespace

TEST_F(CRS, DroppedBallReboundsToESquaredH) {
    // The step finds the ball up to 6 cm in the ground: the bounce is taken
    // from where and how fast it struck the surface, not from where it was found.
    for (float e : {0.25f, 0.5f, 0.8f}) {
        // The bottom of the ball falls 2 m, so e = 0.5 has to bring it back to 0.25 x 2 = 0.5 m,
        // give or take 5%.
        phyCRS crs = MakeSystem();
        crs.SetFreezingParams(0.0f, 1.0f);
        crs.SetDefaultMaterialParams(e, 0.5f, 0.5f);
        phyRigid ball = Sphere(0.25f, At(0, 0, 2.25f));
        const float h = ReboundHeight(mWorld, ball, 0.25f);
        EXPECT_NEAR(h, e * e * 2.0f, 0.05f * e * e * 2.0f) << "e = " << e;
        mWorld.Destroy();
        mWorlds.clear();
    }
}

TEST_F(CRS, NoReboundWithoutRestitutionOrBelowTheThreshold) {
    struct Case {
        float e, drop;
    };
    // 1 mm of fall gives 0.14 m/s, below the 9.8 / 64 m/s that gravity adds in a step.
    for (const Case& c : {Case{0.0f, 2.0f}, Case{0.8f, 0.001f}}) {
        // The first case strikes hard without restitution, the second has plenty of restitution
        // but arrives too slowly for it to count. Neither may lift the ball by 1 cm.
        phyCRS crs = MakeSystem();
        crs.SetFreezingParams(0.0f, 1.0f);
        crs.SetDefaultMaterialParams(c.e, 0.5f, 0.5f);
        phyRigid ball = Sphere(0.25f, At(0, 0, 0.25f + c.drop));
        const float h = ReboundHeight(mWorld, ball, 0.25f);
        EXPECT_LT(h, 0.01f) << "e = " << c.e << ", drop " << c.drop;
        mWorld.Destroy();
        mWorlds.clear();
    }
}

namespace {

// A box resting on the ground under gravity tilted by theta about y: the
// same as a box on an incline of that angle.
struct SlopeResult {
    float v1, v2;
};

}  // namespace

TEST_F(CRS, InclineAcceleratesOnlyWhenSteeperThanStaticFriction) {
    const float mud = 0.3f, mus = 0.5f, g = 9.8f;
    for (float deg : {40.0f, 20.0f}) {
        const float th = deg * 3.14159265f / 180.0f;
        phyCRS crs = MakeSystem();
        crs.SetFreezingParams(0.0f, 1.0f);
        crs.SetDefaultMaterialParams(0.0f, mud, mus);
        // Tilting gravity instead of the ground keeps the box and its contact aligned with the
        // axes: the pull along the slope is x, the pressure on it -z.
        mWorld.SetGravity(RVec(g * std::sin(th), 0.0f, -g * std::cos(th)));
        phyRigid b = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
        Seconds(1.0f);
        const float v1 = b.GetVel().x;
        Seconds(1.0f);
        const float v2 = b.GetVel().x;
        // tan 40 = 0.84 exceeds 0.5, so the block slides at 9.8 x (0.643 - 0.3 x 0.766) = 4.05
        // m/s^2; tan 20 = 0.36 does not, so it rests. The speeds are taken one second apart, so
        // their difference is the acceleration, and what happened while the contact formed drops
        // out.
        if (std::tan(th) > mus) {
            const float a = g * (std::sin(th) - mud * std::cos(th));
            EXPECT_NEAR(v2 - v1, a, 0.05f * a) << deg << " degrees";
        } else {
            EXPECT_LT(std::fabs(v2), 0.01f) << deg << " degrees: the block rests";
            EXPECT_LT(std::fabs(b.GetPos().x), 0.01f);
        }
        mWorld.Destroy();
        mWorlds.clear();
    }
}

TEST_F(CRS, SlidingBlockStopsAfterItsBrakingDistance) {
    const float mud = 0.3f, g = 9.8f, v0 = 5.0f;
    phyCRS crs = MakeSystem();
    crs.SetFreezingParams(0.0f, 1.0f);
    crs.SetDefaultMaterialParams(0.0f, mud, 0.5f);
    phyRigid b = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
    // Lets the box settle into its ground contact, so that friction acts from the moment the speed
    // is set.
    Steps(8);
    b.SetVel(RVec(v0, 0, 0));
    const float x0 = b.GetPos().x;
    Seconds(4.0f);
    // The friction law acts between the dynamic and the static coefficient
    // while sliding (0.3 and 0.5 here): the stop lies between their distances.
    const float far = v0 * v0 / (2.0f * mud * g), near = v0 * v0 / (2.0f * 0.5f * g);
    // far is 25 / 5.88 = 4.25 m and near 25 / 9.8 = 2.55 m. Even at the lower friction the slide
    // is over after 1.7 s, well inside the 4 s.
    EXPECT_LT(b.GetPos().x - x0, far * 1.05f);
    EXPECT_GT(b.GetPos().x - x0, near);
    EXPECT_LT(std::fabs(b.GetVel().x), 0.01f);
}

namespace {

// Every body's centre, in pool order.
std::vector<RVec> Centres(const phyCRS& crs) {
    std::vector<RVec> out;
    for (phyRigid r = crs.GetFirstRigid(); r.IsOk(); r = r.Next()) out.push_back(r.GetPos());
    return out;
}

float LargestDrift(const std::vector<RVec>& a, const std::vector<RVec>& b) {
    float worst = 0.0f;
    // Pairs up the centres by index, so both lists must come from the same bodies, with none made
    // or removed in between.
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, Length(a[i] - b[i]));
    return worst;
}

}  // namespace

// Stacks need many more velocity iterations than the default 10 to carry
// their load down; the creation record sets them.
TEST_F(CRS, TowerAndPyramidStandTenSeconds) {
    struct Case {
        const char* name;
        int rows;
        bool pyramid;
    };
    for (const Case& c : {Case{"tower of 10", 10, false}, Case{"pyramid of 55", 10, true}}) {
        phyCRS::TParams p;
        p.mMaxRigids = 64;
        p.mVelIterations = 100;
        phyCRS crs = MakeSystem(p);
        crs.SetFreezingParams(0.0f, 1.0f);
        for (int row = 0; row < c.rows; ++row) {
            // The pyramid has 10 boxes in its bottom row and one less in each row above, 55 in
            // all, which fits mMaxRigids = 64. The rows are centred, so a box stands over the
            // joint of two below it.
            const int n = c.pyramid ? c.rows - row : 1;
            for (int j = 0; j < n; ++j) {
                const float x = (float(j) - float(n - 1) * 0.5f) * 1.0f;
                Box(RVec(0.5f, 0.5f, 0.5f), At(x, 0.0f, 0.5f + float(row)));
            }
        }
        // The first second is kept out of the measure: boxes may shift a little while the contacts
        // take up the load, and only movement after that counts as failing to stand.
        Seconds(1.0f);
        const std::vector<RVec> settled = Centres(crs);
        Seconds(10.0f);
        const float drift = LargestDrift(settled, Centres(crs));
        EXPECT_LT(drift, 0.02f) << c.name << ": each box within 2 cm of where it settled";
        mWorld.Destroy();
        mWorlds.clear();
    }
}

TEST_F(CRS, SmallStackFreezesWithinTwoSeconds) {
    phyCRS crs = MakeSystem();
    for (int i = 0; i < 3; ++i) Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f + float(i)));
    Seconds(2.0f);
    // Exactly 1 means that all three boxes are frozen. Their contacts are still counted
    // afterwards, so freezing does not discard them.
    EXPECT_FLOAT_EQ(crs.ComputeFrozenFraction(), 1.0f);
    unsigned pairs = 0, contacts = 0, points = 0;
    crs.GetContactStats(pairs, contacts, points);
    EXPECT_EQ(contacts, 3u) << "ground and two box-box contacts";
}

TEST_F(CRS, StackLayersGrowFromTheGround) {
    MakeSystem();
    std::vector<phyRigid> boxes;
    for (int i = 0; i < 3; ++i) boxes.push_back(Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f + float(i))));
    Steps(4);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(Body(boxes[i])->mLayer, i) << "box " << i;
    CConstrainedRigidSystem* s = Imp();
    ASSERT_EQ(s->mContacts.GetCount(), 3u);
    // A contact takes the lower layer of its two bodies: the contact of boxes 0 and 1 has layer 0
    // like the ground's, that of boxes 1 and 2 has layer 1. Sorted by layer, the stack is solved
    // from the ground up.
    EXPECT_EQ(s->mConstraints[0]->mLayer, 0u) << "the ground contact is solved first";
    EXPECT_EQ(s->mConstraints[2]->mLayer, 1u);
}

// ---- faults

TEST_F(CRS, RemovedBodyLetsGoOfItsContactsAtOnce) {
    phyCRS crs = MakeSystem();
    crs.SetFreezingParams(0.0f, 1.0f);
    phyRigid lower = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
    phyRigid upper = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 1.5f));
    Steps(8);
    CConstrainedRigidSystem* s = Imp();
    ASSERT_EQ(s->mContacts.GetCount(), 2u);
    void* slot = lower.mBody;
    lower.Destroy();
    // Checked before any further step, which might clear leftovers by itself. Both contacts touch
    // the lower box, so none may remain.
    EXPECT_EQ(s->mContacts.GetCount(), 0u) << "the ground and box contacts of the body went with it";
    EXPECT_EQ(s->mPairs.GetCount(), 0u);
    // The system starts with L = 11, so the survivor gets layer 10. The removal also lowers L to
    // 10, which is why the layer equals the count here.
    EXPECT_EQ(Body(upper)->mLayer, s->mNumLayers) << "the survivor was disconnected with the old L - 1";
    // A body that takes the freed slot, far away, inherits nothing.
    phyRigid reused;
    for (int i = 0; i < 40 && reused.mBody != slot; ++i) reused = Sphere(0.5f, At(20.0f + 3.0f * float(i), 0, 5));
    ASSERT_EQ(reused.mBody, slot);
    // The new spheres start 5 m up and at least 20 m to the side, so one step brings them no
    // contact of their own. A changed layer could only come from a contact left behind by the old
    // body.
    const uint32_t layer = Body(reused)->mLayer;
    Steps(1);
    EXPECT_EQ(Body(reused)->mLayer, layer) << "no stale contact disconnected the new body";
}

TEST_F(CRS, LayersAboveTheCurrentCountAreOrdered) {
    phyCRS::TParams p;
    p.mMaxRigids = 2;
    phyCRS crs = MakeSystem(p, false);
    mWorld.SetGravity(RVec());
    std::vector<phyRigid> bodies;
    for (int i = 0; i < 8; ++i) bodies.push_back(Sphere(0.5f, At(10.0f * float(i), 0, 0)));
    // Eight bodies raise L to 9 and are given layers up to 8. Six removals bring L down to 3 but
    // leave the layers of the survivors alone.
    for (int i = 0; i < 6; ++i) bodies[size_t(i)].Destroy();
    CConstrainedRigidSystem* s = Imp();
    ASSERT_EQ(s->mNumLayers, 3u);
    // The two survivors keep layers 7 and 8 and now touch.
    phyRigid a = bodies[6], b = bodies[7];
    EXPECT_GE(Body(a)->mLayer, 7u);
    a.SetPos(RVec(0, 0, 0));
    // Radii of 0.5 at a distance of 0.9 overlap by 0.1. The contact takes the lower layer, 7, so a
    // table with room for only L = 3 layers would be indexed past its end.
    b.SetPos(RVec(0.9f, 0, 0));
    Steps(2);
    ASSERT_EQ(s->mContacts.GetCount(), 1u);
    EXPECT_EQ(s->mMaxLayer, 7u) << "ordered although 7 >= L";
    EXPECT_GT(s->mLayers.size(), size_t(s->mMaxLayer)) << "the layer table reaches the largest layer";
    EXPECT_EQ(s->mConstraints[0], static_cast<IConstraint*>(s->mContacts.Get(s->mContacts.GetUsedHead())));
}

TEST_F(CRS, GeomReplacedWithinAFrameStartsNewPairs) {
    phyCRS crs = MakeSystem(phyCRS::TParams(), false);
    crs.SetFreezingParams(0.0f, 1.0f);
    phyGeomBox floor = mWorld.CreateGeomBox(RVec(5, 5, 0.5f), At(0, 0, -0.5f), RPose::Identity(), CGeom::eStatic);
    phyRigid ball = Sphere(0.5f, At(0, 0, 0.5f));
    Steps(4);
    CConstrainedRigidSystem* s = Imp();
    ASSERT_EQ(s->mContacts.GetCount(), 1u);
    // The old floor goes and the new one comes between two steps, so no step runs without a floor.
    // The far box is made first: if it were given the old floor's storage, a pair recognised by
    // address alone would hold on to a geom 50 m away.
    floor.Destroy();
    phyGeomBox far = mWorld.CreateGeomBox(RVec(1, 1, 1), At(50, 0, 0), RPose::Identity(), CGeom::eStatic);
    phyGeomBox next = mWorld.CreateGeomBox(RVec(5, 5, 0.5f), At(0, 0, -0.5f), RPose::Identity(), CGeom::eStatic);
    Steps(2);
    ASSERT_EQ(s->mContacts.GetCount(), 1u);
    CContact* c = s->mContacts.Get(s->mContacts.GetUsedHead());
    EXPECT_EQ(c->GeomB(), phyGeom::GetImp(next)) << "the contact is on the new floor";
    EXPECT_NEAR(ball.GetPos().z, 0.5f, 0.02f);
}

// ---- determinism

namespace {

// Tests fill this by position, as in {true, 3, 0, false, false}, so a new field belongs at the
// end: one put in between would shift the meaning of the values after it. Fields left out of a
// list keep their defaults.
struct SolverSetup {
    bool dense = true;
    unsigned cap = 3;
    unsigned shock = 0;
    bool alternate = false;
    bool avx = true;  // the dense iterations in the VEX encodings where the processor has AVX
    bool shapeFrames = true;  // each body's shape-to-world matrix made once per collision pass
    bool staleLanes = false;  // every step finds the dense lanes full of other values
};

// A world on a ground box, and in it a system of `rigids` bodies and `pairs`
// pairs at most with the setup's solver settings.
phyCRS SystemOnGround(phyUniverse& world, unsigned rigids, unsigned pairs, const SolverSetup& setup) {
    phyUniverse::TParams wp;
    wp.broadPhaseType = 0;
    world = phyAPI::CreateUniverse(wp);
    world.CreateGeomBox(RVec(100, 100, 0.5f), At(0, 0, -0.5f), RPose::Identity(), CGeom::eStatic);
    phyCRS::TParams p;
    p.mMaxRigids = rigids;
    p.mMaxPairs = pairs;
    phyCRS crs = world.CreateCRS(p);
    crs.SetSolverIterations(10, setup.cap, 1);
    CConstrainedRigidSystem* imp = CConstrainedRigidSystem::GetImp(crs);
    // The switches are set on the implementation before any body exists, so all steps of a run are
    // taken under one setup.
    imp->mDenseVelocitySolve = setup.dense;
    imp->mDenseAvx = setup.avx;
    imp->mContactParams.mShockIterations = setup.shock;
    imp->mContactParams.mAlternateOrder = setup.alternate;
    imp->mShapeFramesEnabled = setup.shapeFrames;
    return crs;
}

// The bodies' poses when asked and velocities, as raw bytes.
void AppendMotions(phyCRS& crs, bool poses, std::vector<unsigned char>& out) {
    for (phyRigid r = crs.GetFirstRigid(); r.IsOk(); r = r.Next()) {
        const CRigid* b = static_cast<const CRigid*>(r.mBody);
        // Copied into float arrays first, so that only numbers and no padding bytes reach the
        // output. A body gives 24 bytes, or 52 with its pose. Comparing bytes is stricter than
        // comparing floats: 0 and -0 count as different.
        const float pose[] = {b->mPos.x, b->mPos.y, b->mPos.z, b->mQuat.x, b->mQuat.y, b->mQuat.z, b->mQuat.w};
        const float motion[] = {b->mVel.x, b->mVel.y, b->mVel.z, b->mVelRot.x, b->mVelRot.y, b->mVelRot.z};
        if (poses) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(pose);
            out.insert(out.end(), bytes, bytes + sizeof(pose));
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(motion);
        out.insert(out.end(), bytes, bytes + sizeof(motion));
    }
}

// A small pile, a falling ball, a sliding box and a box riding a moving
// platform after 10 s, as raw bytes.
std::vector<unsigned char> RunScene(const SolverSetup& setup = SolverSetup()) {
    phyUniverse world;
    phyCRS crs = SystemOnGround(world, 16, 100, setup);
    crs.SetDefaultMaterialParams(0.3f, 0.5f, 0.7f);
    // Its top is at 1 + 0.25 = 1.25, and the box on it has a half height of 0.3, so it starts at
    // 1.55 in exact contact. The geom is not marked static, since it is moved in each step.
    phyGeomBox platform = world.CreateGeomBox(RVec(1, 1, 0.25f), At(6, 0, 1), RPose::Identity(), 0);
    crs.CreateRigidBox(RVec(0.3f, 0.3f, 0.3f), At(6, 0, 1.55f), RPose::Identity()).SetMass(1.0f, true);
    for (int row = 0; row < 3; ++row) {
        for (int j = 0; j < 3 - row; ++j) {
            crs.CreateRigidBox(RVec(0.5f, 0.5f, 0.5f), At(float(j) - 1.0f + 0.5f * float(row), 0, 0.5f + float(row)),
                               RPose::Identity())
                .SetMass(2.0f, true);
        }
    }
    crs.CreateRigidSphere(0.3f, At(0.2f, 0.1f, 6), RPose::Identity()).SetMass(1.0f, true);
    phyRigid slider = crs.CreateRigidBox(RVec(0.4f, 0.3f, 0.2f), At(-6, 0, 0.2f), RPose::Identity());
    slider.SetMass(1.0f, true);
    slider.SetVel(RVec(4, 0.5f, 0));
    for (int i = 0; i < 640; ++i) {
        // The platform swings along x and turns slowly about z.
        const float t = float(i + 1) / 64.0f;
        // A quaternion takes half the angle, so 0.05 t turns the platform by 0.1 rad per second. t
        // counts from i + 1: the pose is the one to be reached at the end of the coming step,
        // whose length MovePQ is given.
        const RQuat turn(0, 0, std::sin(0.05f * t), std::cos(0.05f * t));
        platform.MovePQ(RPose(RVec(6 + 0.5f * std::sin(t), 0, 1), turn), 1.0f / 64.0f);
        world.UpdateStep(1.0f / 64.0f);
    }
    std::vector<unsigned char> out;
    AppendMotions(crs, true, out);
    world.Destroy();
    return out;
}

}  // namespace

TEST_F(CRS, SameSceneSameBytesInTwoWorldsAndAChildProcess) {
    const std::vector<unsigned char> first = RunScene();
    const std::vector<unsigned char> second = RunScene();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second) << "two worlds of one process";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child runs the scene on the memory it inherited and sends the bytes back. It leaves by
    // _exit, so that it neither returns into the test runner nor runs exit handlers and flushes
    // output buffers copied from the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        const std::vector<unsigned char> mine = RunScene();
        size_t sent = 0;
        // write may take only part of the data, so it is repeated until all is sent. A failure
        // ends the child with 2, which the parent's status check reports.
        while (sent < mine.size()) {
            const ssize_t n = write(fds[1], mine.data() + sent, mine.size() - sent);
            if (n <= 0) _exit(2);
            sent += size_t(n);
        }
        _exit(0);
    }
    // While the parent kept its own copy of the write end open, read would not see the end of the
    // data. The parent also reads before it waits, since a child blocked on a full pipe could not
    // exit.
    close(fds[1]);
    std::vector<unsigned char> theirs;
    unsigned char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        theirs.insert(theirs.end(), buffer, buffer + n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(first, theirs) << "a child process";
}

// The dense velocity iterations do the per-contact solve's arithmetic in its
// order: the same bytes, rigid and geom contacts, repeated visits,
// alternating order and shock passes alike.
TEST_F(CRS, DenseVelocitySolveGivesThePerContactBytes) {
    // The values stand for dense, cap, shock, alternate and avx. The last setup is the first one
    // with AVX turned off.
    const SolverSetup setups[] = {
        {true, 3, 0, false}, {true, 1, 1, false}, {true, 2, 0, true}, {true, 3, 0, false, false}};
    for (const SolverSetup& dense : setups) {
        // The partner differs in the dense switch alone, so a differing byte comes from the dense
        // path.
        SolverSetup perContact = dense;
        perContact.dense = false;
        const std::vector<unsigned char> a = RunScene(dense), b = RunScene(perContact);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, b) << "cap " << dense.cap << ", shock " << dense.shock << ", alternate " << dense.alternate
                        << ", avx " << dense.avx;
    }
}

namespace {

// Each contact's points' impulses and speeds along their directions, as raw
// bytes: what the velocity iterations leave on the contacts.
void AppendPointStates(phyCRS& crs, std::vector<unsigned char>& out) {
    // Follows the pool's order, so two runs match only if they hold the same contacts, in the same
    // order and with as many points each. Impulses can differ before any body visibly moves
    // differently, and these values show it.
    CConstrainedRigidSystem::GetImp(crs)->mContacts.ForEach([&](CContact* c) {
        for (uint32_t i = 0; i < c->mPoints.mCount; ++i) {
            const TContactPointResponse& p = c->mPoints.mCPR[i];
            const float state[] = {p.mImpulseN, p.mImpulseT1, p.mImpulseT2, p.mVelN, p.mVelT1, p.mVelT2};
            const auto* bytes = reinterpret_cast<const unsigned char*>(state);
            out.insert(out.end(), bytes, bytes + sizeof(state));
        }
    });
}

// Boxes of assorted sizes and turns, spheres and capsules dropped in a heap
// beside a pyramid, 3 s from a seed, as raw bytes (the motions and the contact
// points' states after each step): contacts of one to ten points in long
// chains of shared bodies, for the dense schedule's batches.
std::vector<unsigned char> RunRandomHeap(unsigned seed, const SolverSetup& setup) {
    phyUniverse world;
    phyCRS crs = SystemOnGround(world, 128, 1280, setup);
    crs.SetFreezingParams(0.0f, 1.0f);
    std::mt19937 random(seed);
    // Keeps the upper 24 of the 32 random bits, which a float holds exactly, and divides by 2^24,
    // giving 0 up to just under 1. The middle value 2^23 gives 0.5, which between -2 and 2 is 0.
    // mt19937 repeats its sequence for a seed, so both runs of a comparison start from the same
    // heap.
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(random() >> 8) / float(1u << 24); };
    // 21 boxes centred on x = 8, beside the heap, whose centres start between -2 and 2. With the
    // 48 bodies below they make 69, within the 128 the system is made for.
    for (int row = 0; row < 6; ++row) {
        for (int j = 0; j < 6 - row; ++j) {
            crs.CreateRigidBox(RVec(0.5f, 0.5f, 0.5f),
                               At(float(j) - 2.5f + 0.5f * float(row) + 8.0f, 0, 0.5f + float(row)), RPose::Identity())
                .SetMass(1.0f, true);
        }
    }
    for (int k = 0; k < 48; ++k) {
        const float angle = uniform(-1.5f, 1.5f), tilt = uniform(-0.2f, 0.2f);
        const RQuat turn = RQuat(std::sin(tilt), 0, std::sin(angle), std::cos(angle)).Normalized();
        // k / 4 is an integer division: four bodies share a level, and the levels are 0.9 apart,
        // from 0.6 up to 10.5. The order of the two draws inside one call is up to the compiler,
        // but both runs of a comparison execute the same code and so draw alike.
        const RPose pose(RVec(uniform(-2, 2), uniform(-2, 2), 0.6f + 0.9f * float(k / 4)), turn);
        // Remainders 2 and 3 both fall to the default, so about half of the bodies are boxes.
        switch (random() % 4) {
            case 0:
                crs.CreateRigidSphere(uniform(0.2f, 0.4f), pose, RPose::Identity()).SetMass(1.0f, true);
                break;
            case 1:
                crs.CreateRigidCapsule(uniform(0.15f, 0.3f), uniform(0.3f, 0.8f), pose, RPose::Identity())
                    .SetMass(1.0f, true);
                break;
            default:
                crs.CreateRigidBox(RVec(uniform(0.2f, 0.6f), uniform(0.2f, 0.6f), uniform(0.2f, 0.4f)), pose,
                                   RPose::Identity())
                    .SetMass(uniform(0.5f, 3.0f), true);
                break;
        }
    }
    std::vector<unsigned char> out;
    for (int i = 0; i < 192; ++i) {
        if (setup.staleLanes) {
            // Values within ±2048 in every lane of more blocks than a step takes.
            using TSolverLanes = CConstrainedRigidSystem::TSolverLanes;
            std::vector<TSolverLanes>& lanes = CConstrainedRigidSystem::GetImp(crs)->mSolverLanes;
            // Grown before it is filled, so that blocks beyond those in use hold odd values too.
            // The filling is repeated before each step, since a step may overwrite the lanes.
            lanes.resize(std::max<size_t>(lanes.size(), 1024));
            // An odd factor times 1 to 192 is not 0 in 32 bits, and the three shifts below do not
            // turn a nonzero value into 0, so the sequence cannot get stuck at zero.
            uint32_t bits = 0x9E3779B9u * uint32_t(i + 1);
            for (TSolverLanes& block : lanes) {
                // Walks the whole block as one row of floats. This relies on mArmA being its first
                // member and on the block holding nothing but floats; a member of another type
                // would be filled with meaningless bits.
                float* f = block.mArmA[0];
                for (size_t k = 0; k < sizeof(block) / sizeof(float); ++k) {
                    bits ^= bits << 13;
                    bits ^= bits >> 17;
                    bits ^= bits << 5;
                    f[k] = float(int32_t(bits)) * 0x1p-20f;  // within ±2048
                }
            }
        }
        world.UpdateStep(1.0f / 64.0f);
        // Taken after each step and not only at the end, so a difference that later fades as the
        // bodies settle still shows.
        AppendMotions(crs, false, out);
        AppendPointStates(crs, out);
    }
    world.Destroy();
    return out;
}

}  // namespace

// The dense schedule batches contacts of many lists side by side: on random
// heaps each body still meets its contacts in list order, step after step.
TEST_F(CRS, DenseVelocitySolveOnRandomHeapsGivesThePerContactBytes) {
    // Other mixes than on the small scene: caps of 1 and 2 together with alternating order, once
    // with a shock pass and once without AVX.
    const SolverSetup setups[] = {
        {true, 3, 0, false}, {true, 1, 0, true}, {true, 2, 1, true}, {true, 2, 0, true, false}};
    for (unsigned seed = 1; seed <= 3; ++seed) {
        for (const SolverSetup& dense : setups) {
            SolverSetup perContact = dense;
            perContact.dense = false;
            const std::vector<unsigned char> a = RunRandomHeap(seed, dense), b = RunRandomHeap(seed, perContact);
            ASSERT_FALSE(a.empty());
            EXPECT_TRUE(a == b) << "seed " << seed << ", cap " << dense.cap << ", shock " << dense.shock
                                << ", alternate " << dense.alternate << ", avx " << dense.avx;
        }
    }
}

// Each step's lanes start from what earlier steps left: lanes without a
// point may hold anything finite. Heaps stepped over lanes filled with
// random values give the per-contact bytes.
TEST_F(CRS, DenseVelocitySolveOverStaleLanesGivesThePerContactBytes) {
    SolverSetup stale;
    stale.staleLanes = true;
    SolverSetup perContact;
    // The partner solves per contact and without the filling, so it serves as the plain reference.
    perContact.dense = false;
    for (unsigned seed = 7; seed <= 9; ++seed) {
        const std::vector<unsigned char> a = RunRandomHeap(seed, stale), b = RunRandomHeap(seed, perContact);
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << "seed " << seed;
    }
}

// A body's matrix made once per collision pass serves all its pair tests of
// that pass: the heaps and the moving platform step to the bytes of matrices
// made afresh for every test.
TEST_F(CRS, ShapeFramesOfAPassGiveTheBytesOfFreshMatrices) {
    SolverSetup fresh;
    // Everything else, the dense solve included, is the same in both runs, so only the source of
    // the matrices is compared.
    fresh.shapeFrames = false;
    const std::vector<unsigned char> a = RunScene(), b = RunScene(fresh);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "the pile, the slider and the platform";
    for (unsigned seed = 4; seed <= 6; ++seed) {
        const std::vector<unsigned char> c = RunRandomHeap(seed, SolverSetup()), d = RunRandomHeap(seed, fresh);
        ASSERT_FALSE(c.empty());
        EXPECT_TRUE(c == d) << "seed " << seed;
    }
}

TEST_F(CRS, DisablingDropsOutsideContactsOnly) {
    phyCRS crs = MakeSystem();
    crs.SetFreezingParams(0.0f, 1.0f);
    Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
    Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 1.5f));
    Steps(4);
    CConstrainedRigidSystem* s = Imp();
    ASSERT_EQ(s->mContacts.GetCount(), 2u);
    // The system is already enabled, so the call must leave the contacts alone and not drop the
    // ground's as a real change does.
    crs.SetEnabled(true);
    EXPECT_EQ(s->mContacts.GetCount(), 2u) << "the same value changes nothing";
    crs.SetEnabled(false);
    ASSERT_EQ(s->mContacts.GetCount(), 1u) << "the ground contact went, the box-box one stays";
    EXPECT_EQ(s->mContacts.Get(s->mContacts.GetUsedHead())->mKind, CContact::eRigidRigid);
    EXPECT_FALSE(mWorld.GetFirstCRS().IsOk()) << "a disabled system is off the stepped list";
    crs.SetEnabled(true);
    Steps(2);
    EXPECT_EQ(s->mContacts.GetCount(), 2u) << "the world lends the ground again";
}

TEST_F(CRS, FrozenBodiesKeepTheirContactUntested) {
    phyCRS crs = MakeSystem();
    phyRigid lower = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
    phyRigid upper = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 1.5f));
    Steps(4);
    CConstrainedRigidSystem* s = Imp();
    s->FreezeAll();
    const uint32_t pairs = s->mPairs.GetCount();
    // Lifting the upper body out of reach while frozen: its pair is not tested.
    Body(upper)->mPos.z += 0.2f;
    Steps(1);
    EXPECT_EQ(s->mContacts.GetCount(), 2u) << "both contacts kept as they were";
    EXPECT_EQ(s->mPairs.GetCount(), pairs);
    EXPECT_TRUE(upper.IsFrozen());
    crs.Clear();
    EXPECT_EQ(crs.GetNumRigids(), 0u);
    EXPECT_FALSE(lower.IsOk()) << "cleared bodies' handles";
    EXPECT_EQ(s->mContacts.GetCount(), 0u);
}

// Rows of stacks on the spatial hash that freeze, then balls that knock some
// awake and come to rest again among them: with the hash replaying its frozen
// cells every body has, step after step, the bytes it has with the hash
// searching every cell.
TEST_F(CRS, FreezingAndWakingOnTheReplayingHashGiveTheSearchedBytes) {
    // Plays the scene with or without replay and returns 53 bytes per body and step: 13 floats and
    // the frozen flag, so a body that freezes one step early counts as a difference. The fractions
    // go out through the references; the second run may pass one variable for both, because they
    // are only written.
    auto run = [&](bool replay, float& frozenBefore, float& frozenDuring) {
        phyCRS::TParams p;
        p.mMaxRigids = 256;
        p.mMaxPairs = 2560;
        p.mBroadPhase = 1;
        p.mExtents = RVec(64, 64, 16);
        p.mCellSize = RVec(2, 2, 2);
        phyCRS crs = MakeSystem(p);
        crs.SetFreezingParams(0.02f, 0.5f);
        auto* hash = dynamic_cast<bp::CSpatialHashBP*>(Imp()->mBP);
        EXPECT_NE(hash, nullptr);
        // Guarded by hand, because EXPECT_NE does not stop the lambda, and ASSERT cannot be used
        // in one that returns a value.
        if (hash != nullptr) hash->mReplayEnabled = replay;
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 6; ++y) {
                // Stacks of 1, 2 or 3 boxes, 96 in all. They stand 2.5 apart on cells of 2, so
                // they lie differently in their cells.
                for (int level = 0; level < 1 + (x + y) % 3; ++level) {
                    Box(RVec(0.4f, 0.4f, 0.4f), At(2.5f * float(x) - 9.0f, 2.5f * float(y) - 6.0f, 0.4f + 0.8f * float(level)));
                }
            }
        }
        std::vector<unsigned char> bytes;
        auto record = [&]() {
            for (phyRigid r = crs.GetFirstRigid(); r.IsOk(); r = r.Next()) {
                const CRigid* b = Body(r);
                const float values[] = {b->mPos.x, b->mPos.y, b->mPos.z, b->mQuat.x, b->mQuat.y, b->mQuat.z, b->mQuat.w,
                                        b->mVel.x, b->mVel.y, b->mVel.z, b->mVelRot.x, b->mVelRot.y, b->mVelRot.z};
                const auto* raw = reinterpret_cast<const unsigned char*>(values);
                bytes.insert(bytes.end(), raw, raw + sizeof values);
                bytes.push_back(b->mFrozen ? 1 : 0);
            }
        };
        for (int i = 0; i < 192; ++i) {
            Steps(1);
            record();
        }
        frozenBefore = crs.ComputeFrozenFraction();
        for (int k = 0; k < 6; ++k) {
            phyRigid ball = Sphere(0.3f, At(2.5f * float(k) - 8.0f, 1.2f * float(k % 3) - 3.0f, 4.0f));
            ball.SetVel(RVec(1.5f, 0.5f, 0));
        }
        for (int i = 0; i < 320; ++i) {
            Steps(1);
            record();
            // Sampled 41 steps, about 0.64 s, after the balls are let go. Later on the bodies come
            // to rest again, and the fraction would say little about the disturbance.
            if (i == 40) frozenDuring = crs.ComputeFrozenFraction();
        }
        mWorld.Destroy();
        mWorlds.clear();
        return bytes;
    };
    float frozenBefore = 0, frozenDuring = 0, ignored = 0;
    const std::vector<unsigned char> replayed = run(true, frozenBefore, frozenDuring);
    const std::vector<unsigned char> searched = run(false, ignored, ignored);
    ASSERT_FALSE(replayed.empty());
    // Without these checks on the fractions the byte comparison could pass on a scene in which
    // nothing froze or nothing woke, and the replay would hardly be put to use.
    EXPECT_FLOAT_EQ(frozenBefore, 1.0f) << "the stacks froze";
    EXPECT_LT(frozenDuring, 0.95f) << "the balls woke some";
    EXPECT_GT(frozenDuring, 0.3f) << "and left others frozen";
    EXPECT_EQ(replayed, searched);
}
