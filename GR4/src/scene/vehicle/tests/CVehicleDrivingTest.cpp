#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>

#include "EntityFakes.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/CVehicle.h"
#include "utils/GameMath.h"
#include "GuiResFixture.h"
#include "PhyMeshFixture.h"
#include "phy/phyAPI.h"

using vdl::GVec3;
using vdl::GR4::CVehicle;
using vdl::GR4::TEntityName;
using vdl::GR4::GQuat;

namespace {

// A tank at the origin facing -y, carried by an entity, driven kinematically:
// the puppeteer's move is taken to land exactly on the requested position.
struct Drive {
    explicit Drive(const char* text = "{ }") : top(gr4test::MakeSceneObject("Tank")) {
        body = gr4test::MakeSceneObject("Body");
        top.GetFrame().Link(body.GetFrame());
        owner.entity.GetState().SetGfxScnObj(vdl::GR4::eMeshVehicle, top);
        res.reset(new guitest::TextRes(text));
        vehicle = vdl::dtl::CRefPtr<CVehicle>(new CVehicle());
        vehicle->Load(TextRes().Root());
        vehicle->Init(TEntityName("tank"), vdl::GPosQuat<float>());
        owner.entity.GetState().SetVehicle(vehicle.Get());
    }
    ~Drive() { owner.entity.GetState().SetVehicle(nullptr); }
    guitest::TextRes& TextRes() { return *res; }
    void Tick(const GVec3<float>& target, CVehicle::EMovementDirection direction = CVehicle::eMoveForward) {
        vehicle->MoveTo(target, direction);
        vehicle->SetPosition(vehicle->mRequestedPosition);
    }
    gr4test::OwnedEntity owner;
    vdl::gfxScnObj top, body;
    std::unique_ptr<guitest::TextRes> res;
    vdl::dtl::CRefPtr<CVehicle> vehicle;
};

}  // namespace

TEST(VehicleDriving, TurnsInPlaceThenReachesItsTarget) {
    Drive d;
    const GVec3<float> target(10.0f, -2.0f, 0.0f);
    const float wanted = vdl::GR4::Direction2Yaw(target);
    int ticks = 0;
    float turnedBy = 0.0f;
    // While the heading is far off, the tank creeps at the in-place factor.
    while (std::fabs(vdl::GR4::DiffAngles(d.vehicle->mHeadingYaw, wanted)) > 0.01f && ticks < 200) {
        const float before = d.vehicle->mHeadingYaw;
        d.Tick(target);
        turnedBy = std::max(turnedBy, std::fabs(d.vehicle->mHeadingYaw - before));
        EXPECT_LE(std::fabs(d.vehicle->mCurrentSpeed), 0.25f * 0.01f + 1e-7f) << ticks;
        ++ticks;
    }
    EXPECT_TRUE(d.vehicle->mTurnInPlaceLatch);
    EXPECT_NEAR(turnedBy, 0.05235988f, 1e-6f) << "one turning step a tick";
    EXPECT_EQ(ticks, int(std::ceil((wanted - 0.01f) / 0.05235988f)));
    EXPECT_LT(Length(d.vehicle->mPosition), 0.1f) << "turning in place barely moves";
    for (; ticks < 1000 && Length(target - d.vehicle->mPosition) >= 0.1f; ++ticks) d.Tick(target);
    ASSERT_LT(Length(target - d.vehicle->mPosition), 0.1f) << "arrived within " << ticks << " ticks";
    EXPECT_LE(d.vehicle->mCurrentSpeed, 0.25f);
    // Arrived: it rolls out, slowing by "acceleration_back" a tick, then stops.
    float last = d.vehicle->mCurrentSpeed;
    for (int i = 0; i < 200 && d.vehicle->mCurrentSpeed != 0.0f; ++i) {
        d.Tick(d.vehicle->mPosition);
        EXPECT_LE(d.vehicle->mCurrentSpeed, last);
        last = d.vehicle->mCurrentSpeed;
    }
    EXPECT_EQ(d.vehicle->mCurrentSpeed, 0.0f);
    EXPECT_FALSE(d.vehicle->mTurnInPlaceLatch) << "cleared once stopped";
    EXPECT_EQ(d.vehicle->mSoundStateValue, CVehicle::eSoundIdle);
}

TEST(VehicleDriving, ReversesToTargetsBehindAndWhenAsked) {
    // Straight behind, driving forward: it backs toward the target without
    // turning round.
    Drive behind("{ .backwards 0.5 .turning_in_place false }");
    for (int i = 0; i < 60; ++i) behind.Tick(GVec3<float>(0.0f, 20.0f, 0.0f));
    EXPECT_NEAR(behind.vehicle->mCurrentSpeed, -0.125f, 1e-6f) << "top reverse speed: backwards x max_speed";
    EXPECT_EQ(behind.vehicle->mHeadingYaw, 0.0f);
    EXPECT_GT(behind.vehicle->mPosition.y, 5.0f);
    EXPECT_NEAR(behind.vehicle->mPosition.x, 0.0f, 1e-5f);
    // Asked to back up to a target ahead: it turns its rear toward it first.
    Drive ahead("{ .backwards 0.5 }");
    for (int i = 0; i < 100; ++i) ahead.Tick(GVec3<float>(0.0f, -20.0f, 0.0f), CVehicle::eMoveBackward);
    EXPECT_NEAR(std::fabs(vdl::GR4::ClampAngle(ahead.vehicle->mHeadingYaw)), 3.1415927f, 0.011f);
    EXPECT_LT(ahead.vehicle->mCurrentSpeed, 0.0f);
    EXPECT_LT(ahead.vehicle->mPosition.y, -2.0f) << "rolling rear first toward it";
    // A tank that cannot turn in place keeps its heading while standing.
    Drive still("{ .turning_in_place false .max_speed 0 }");
    still.Tick(GVec3<float>(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(still.vehicle->mHeadingYaw, 0.0f);
}

TEST(VehicleDriving, SuspensionStepResponseMatchesTheSpringInDouble) {
    Drive d("{ .body_node Body .suspension 2 }");
    d.vehicle->UpdateSuspension();  // resets onto the body
    // The hull jumps 0.6 forward (-y) and 0.2 to the side: the follower lags.
    d.top.GetFrame().SetPos(GVec3<float>(0.2f, -0.6f, 0.0f));
    double v[3] = {0, 0, 0}, f[3] = {0, 0, 0};
    const double p[3] = {0.2, -0.6, 0.0};
    for (int tick = 0; tick < 40; ++tick) {
        double lag[3];
        for (int i = 0; i < 3; ++i) lag[i] = p[i] - f[i];
        const double dist = std::sqrt(lag[0] * lag[0] + lag[1] * lag[1] + lag[2] * lag[2]);
        for (int i = 0; i < 3; ++i) {
            v[i] = 0.75 * v[i] + 0.1 * lag[i];
            f[i] += v[i];
        }
        d.vehicle->UpdateSuspension();
        EXPECT_NEAR(d.vehicle->mSuspensionFollower.x, f[0], 1e-5) << tick;
        EXPECT_NEAR(d.vehicle->mSuspensionFollower.y, f[1], 1e-5) << tick;
        if (dist > 0.05) {
            // The body tilts by the lag in the hull's axes (the hull is not turned).
            const GQuat want = vdl::GR4::Pitch2Quat(float(-0.1 * 2.0 * lag[1])) *
                               vdl::GR4::Roll2Quat(float(-0.5 * 2.0 * lag[0]));
            const GQuat got = d.body.GetFrame().GetLocalRot();
            EXPECT_NEAR(got.x, want.x, 1e-5f) << tick;
            EXPECT_NEAR(got.y, want.y, 1e-5f) << tick;
        }
    }
    // A teleport far away resets the spring instead of swinging the body.
    d.vehicle->OnTeleport(GVec3<float>(50.0f, 0.0f, 0.0f));
    d.top.GetFrame().SetPos(GVec3<float>(50.0f, 0.0f, 0.0f));
    d.vehicle->UpdateSuspension();
    EXPECT_EQ(d.vehicle->mSuspensionFollower, GVec3<float>(50.0f, 0.0f, 0.0f));
}

TEST(VehicleDriving, IntentionCarriesMoveSpeedRamAndNewTopSpeed) {
    Drive d("{ .max_speed 0.5 .acceleration 0.2 .turning_in_place false }");
    vdl::GR4::CEntityIntention& intention = d.owner.entity.GetIntention();
    intention.AllDone();
    d.vehicle->MoveTo(GVec3<float>(0.0f, -30.0f, 0.0f), CVehicle::eMoveForward);
    d.vehicle->MoveTo(GVec3<float>(0.0f, -30.0f, 0.0f), CVehicle::eMoveForward);
    intention.AddAction(vdl::GR4::eActionSetVehicleSpeed).mPayload = 0.0f;
    d.vehicle->UpdateIntention(intention);
    ASSERT_TRUE(intention.HasAction(vdl::GR4::eActionMoveTo));
    const GVec3<float>* to = intention.GetAction(vdl::GR4::eActionMoveTo).Get<GVec3<float>>();
    ASSERT_NE(to, nullptr);
    EXPECT_NEAR(to->y, -0.4f, 1e-6f);
    ASSERT_TRUE(intention.HasAction(vdl::GR4::eActionVehicleMoving));
    EXPECT_NEAR(*intention.GetAction(vdl::GR4::eActionVehicleMoving).Get<float>(), 40.0f, 1e-4f) << "100 x speed";
    EXPECT_EQ(*intention.GetAction(vdl::GR4::eActionSetSpeed).Get<float>(), 100.0f);
    EXPECT_FALSE(intention.HasAction(vdl::GR4::eActionSetVehicleSpeed));
    EXPECT_EQ(d.vehicle->mMaxSpeed, 0.0f) << "the script's new top speed";
    d.vehicle->SetPosition(d.vehicle->mRequestedPosition);
    for (int i = 0; i < 5; ++i) d.vehicle->MoveTo(GVec3<float>(0.0f, -30.0f, 0.0f), CVehicle::eMoveForward);
    EXPECT_EQ(d.vehicle->mCurrentSpeed, 0.0f) << "nothing to pick up speed to";
    intention.AllDone();
    intention.AddAction(vdl::GR4::eActionVehicleMoving).mPayload = 40.0f;
    d.vehicle->UpdateIntention(intention);
    EXPECT_FALSE(intention.HasAction(vdl::GR4::eActionVehicleMoving)) << "no ram damage at rest";
}

// The body a vehicle is made with is off until something turns it on; a
// crew's tick turns it on whether or not it drives (an enemy tank that
// fights from where it stands is hit like one that drove there), but not a
// static vehicle's, nor one whose physics the template disables.
TEST(VehicleDriving, ACrewsTickMakesTheBodySolidWithoutADrive) {
    const struct {
        const char* text;
        bool solid;
    } cases[] = {{"{ }", true}, {"{ .static true }", false}, {"{ .disable_physics true }", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Drive d(c.text);
        vdl::phy::CGeomBox body{vdl::GPosQuat<float>()};
        body.SetEnabled(false);
        d.vehicle->mPhyGeom = &body;
        vdl::GR4::CEntityIntention& intention = d.owner.entity.GetIntention();
        intention.AllDone();
        d.vehicle->UpdateIntention(intention);
        EXPECT_EQ(body.IsEnabled(), c.solid) << "after one tick of its crew, standing still";
        d.vehicle->mPhyGeom = nullptr;
    }
}

namespace {

// A square ramp of 20 x 20 units around the origin whose height rises by
// tan(slope) per unit toward -y (the tank's ahead at yaw 0).
phytest::MeshSpec Ramp(double slope) {
    phytest::MeshSpec m;
    const float rise = float(std::tan(slope));
    for (float y : {-10.0f, 10.0f}) {
        for (float x : {-10.0f, 10.0f}) m.pos.push_back(GVec3<float>(x, y, -rise * y));
    }
    // Counter-clockwise from above.
    m.tris = {phytest::Tri{0, 1, 3}, phytest::Tri{0, 3, 2}};
    return m;
}

}  // namespace

// Two ground queries 2 units ahead and behind pitch the body by half the
// angle of the height step over 2 units; uphill the nose rises, downhill it
// dips, and without ground under both points the body takes the heading alone.
TEST(VehicleDriving, GroundPitchOnARampOfKnownSlope) {
    // The ramps' resources outlive the physics that holds their shapes.
    std::vector<std::unique_ptr<vdl::res::CUnmanagedRes>> meshes;
    gr4test::ScopedPhysics physics;
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    const struct {
        double slope;  // degrees
        float yaw;
        float x;  // off the ramp beyond 10
    } cases[] = {{0.0, 0.0f, 0.0f},  {3.0, 0.0f, 0.0f},       {10.0, 0.0f, 0.0f},
                 {25.0, 0.0f, 0.0f}, {10.0, 3.1415927f, 0.0f}, {10.0, 1.5707964f, 0.0f},
                 {10.0, 0.0f, 30.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slope << " degrees, yaw " << c.yaw << ", x " << c.x);
        gr4test::ScopedPhysics world;
        ASSERT_TRUE(phytest::AddGroundMesh(world.mPhysics, Ramp(c.slope * kDegree), meshes).IsOk());
        Drive d;
        const GVec3<float> at(c.x, 0.0f, 0.0f);
        vdl::phyGeomBox box = world.mPhysics.CreateGeomBox(GVec3<float>(1.2f, 1.8f, 0.5f), vdl::GPosQuat<float>(at, GQuat(0.0f, 0.0f, 0.0f, 1.0f)),
                                                           vdl::GPosQuat<float>(), 0);
        ASSERT_TRUE(box.IsOk());
        d.vehicle->mPhyGeom = vdl::phyGeom::GetImp(box);
        d.vehicle->mPhyWorld = world.mPhysics;
        d.vehicle->SetPosition(at);
        d.vehicle->mHeadingYaw = c.yaw;
        d.vehicle->UpdateIntention(d.owner.entity.GetIntention());

        const vdl::GPosQuat<float> pose = box.GetPQ();
        EXPECT_EQ(pose.mPos, at) << "only the rotation changes";
        // The body's ahead after the rotation, against the ground's rise
        // along the heading.
        const GVec3<float> ahead = pose.mQuat.Rotate(vdl::GR4::Yaw2Direction(0.0f));
        const GVec3<float> heading = vdl::GR4::Yaw2Direction(c.yaw);
        const double climb = std::tan(c.slope * kDegree) * -double(heading.y);
        const double expected = c.x > 10.0f ? 0.0 : 0.5 * std::atan2(4.0 * climb, 2.0);
        EXPECT_NEAR(std::asin(double(ahead.z)), expected, 1e-5) << "nose up by the pitch";
        EXPECT_NEAR(double(ahead.x) * heading.x + double(ahead.y) * heading.y, std::cos(expected), 1e-5)
            << "along the heading";
        if (c.slope <= 3.0 && c.x == 0.0f) {
            EXPECT_NEAR(std::asin(double(ahead.z)), c.slope * kDegree * -heading.y, 0.01 * kDegree)
                << "a gentle ramp's own slope";
        }
        // A static vehicle keeps its body as it is.
        d.vehicle->mStatic = true;
        box.SetPQ(vdl::GPosQuat<float>(at, GQuat(0.0f, 0.0f, 0.0f, 1.0f)));
        d.vehicle->UpdateIntention(d.owner.entity.GetIntention());
        EXPECT_EQ(box.GetPQ().mQuat.w, 1.0f) << "static: never ground-aligned";
        d.vehicle->mPhyGeom = nullptr;
        box.Destroy();
    }
}
