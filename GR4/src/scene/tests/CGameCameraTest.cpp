/*
 * Checks the player's game camera tick by tick against worked-out values, from view angles and the
 * death fall to shakes, vehicles, zoom and the first-person model. The fixture puts one player in
 * a level and begins a camera on it. A test then posts actions on the player's intention or
 * changes its state, calls OnTick through Ticks, and reads the camera's fields through a probe.
 * OnFrame blends the last two tick poses, so it comes after the ticks; a vehicle's camera node is
 * read by the frame itself. Many tests raise the inertia to 100 so that one tick reaches the
 * requested angles.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "EntityFakes.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/IPlayerView.h"
#include "level/CLevelImpl.h"
#include "scene/CGameCamera.h"
#include "TestProbes.h"
#include "scene/controllers/CPlayerController.h"
#include "StandInController.h"
#include "scene/CVehicle.h"
#include "scene/CWeapon.h"
#include "utils/GameMath.h"
#include "gui/CSettings.h"
#include "level/tests/LevelFixture.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

using V3 = GVec3<float>;

constexpr float kPi = 3.14159265358979323846f;

const char* const kPlayerLevel =
    "{ .entities [ { .name me .type player .position <0. 0. 0.> .geometry { .radius 0.3 .height 1.8 } } ] }";

void ExpectNear(const V3& got, const V3& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what << " x";
    EXPECT_NEAR(got.y, want.y, tolerance) << what << " y";
    EXPECT_NEAR(got.z, want.z, tolerance) << what << " z";
}

// A controller with a first-person view of its own.
class ViewController : public IEntityController, public IPlayerView {
public:
    void UpdateIntention(CEntityAwareness&, CEntityIntention&) override {}
    EControllerType GetType() const override { return eControllerPlayer; }
    // Answering with itself rather than null makes the camera take the angles below in place of
    // those sent by action.
    const IPlayerView* GetPlayerView() const override { return this; }
    V3 GetViewAngles() const override { return mAngles; }
    bool IsAiming() const override { return false; }
    V3 mAngles{0.0f, 0.0f, 0.0f};
};

// A level with the player standing at kStart, the game camera begun on it.
class GameCameraTest : public leveltest::LevelFixture {
protected:
    static constexpr float kStartX = 1.0f, kStartY = 2.0f, kStartZ = 3.0f;

    void SetUp() override {
        LevelFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        Loaded(kPlayerLevel);
        mPlayer = mLevel->GetPlayerEntity();
        ASSERT_NE(mPlayer, nullptr) << "the level has its player";
        // These cases give the view through action 10: a controller without
        // a first-person view of its own, and loading's actions gone.
        mPlayer->SetController(new CStandInController(eControllerPlayer));
        mPlayer->mIntention.AllDone();
        Place(Start());
        mCamera.reset(new CGameCamera(mLevel.get(), &Settings()));
        mCamera->Begin();
    }
    void TearDown() override {
        // Goes before the level and the settings it points to.
        mCamera.reset();
        LevelFixture::TearDown();
    }
    static V3 Start() { return V3(kStartX, kStartY, kStartZ); }
    void Place(const V3& position) {
        mPlayer->mState.SetPhyPosQuat(GPosQuat<float>(position, numeric::TQuaternion<float>(0, 0, 0, 1)));
    }
    // The weight of new view angles, in percent.
    void Inertia(float percent) {
        // The setting alone does not reach the camera until it is told to read it. Begin writes 90
        // back, so a test that begins the camera again must set this afterwards.
        Settings().SetTReal(gui::CSettings::TStr("camera_inertia"), percent);
        mCamera->UpdateFromSettings();
    }
    // The action stays pending after a tick, so one call serves for as many ticks as follow.
    void View(float pitch, float yaw, float roll = 0.0f) {
        mPlayer->mIntention.AddAction(eActionSetViewAngles).mPayload = V3(pitch, yaw, roll);
    }
    void Post(EActionType type, float value) { mPlayer->mIntention.AddAction(type).mPayload = value; }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) {
            mCamera->OnTick();
        }
    }
    // The box is made at the origin and then moved to its centre. The second argument is half its
    // size on each axis, so 0.5 puts a face 0.5 from the centre. It stays in the level, so a test
    // that wants it gone moves it far away.
    phyGeom Box(const V3& centre, const V3& half) {
        phyGeom g = mLevel->GetEntityPhyWorld().CreateGeomBox(half, GPosQuat<float>(), GPosQuat<float>(), 0);
        g.SetPQ(GPosQuat<float>(centre, numeric::TQuaternion<float>(0, 0, 0, 1)));
        g.GetCOP().SetIntersectionClass(0xFFFFFFFFu);
        mLevel->AddStaticGeom(g);
        return g;
    }

    CEntityImpl* mPlayer = nullptr;
    CGameCameraProbe Probe() const { return CGameCameraProbe(*mCamera); }
    // The tuning the camera reads: its level's.
    TGameParams& LevelParams() const { return CLevelImplProbe(*mLevel).GetGameParams(); }
    std::unique_ptr<CGameCamera> mCamera;
};

TEST_F(GameCameraTest, BeginRestoresTheInertiaSettingToNinety) {
    Settings().SetTReal(gui::CSettings::TStr("camera_inertia"), 40.0f);
    // The stored percent is read as a fraction, 40 as 0.4. Beginning again overwrites the setting
    // itself, not just the camera's copy.
    mCamera->UpdateFromSettings();
    EXPECT_FLOAT_EQ(Probe().GetInertia(), 0.4f);
    mCamera->Begin();
    EXPECT_FLOAT_EQ(Real("camera_inertia"), 90.0f) << "every Begin writes 90 back";
    EXPECT_FLOAT_EQ(Probe().GetInertia(), 0.9f);
    EXPECT_FLOAT_EQ(Probe().GetFov(), 0.39f);
    EXPECT_FLOAT_EQ(Probe().GetZoom(), 1.0f);
}

// With the inertia at 0.9 a step across the wrap point blends the short way:
// from 0.1 to 6.2 the yaw goes down through 0, not up through pi.
TEST_F(GameCameraTest, YawUnwrapsAndTurnsTheShortWayRound) {
    const double twoPi = 6.283185307179586;
    // The old yaw is first moved by a full turn when that is nearer, then blended 0.9 to 0.1. From
    // 0.1 to 6.2 it counts as 6.383, giving 5.58 + 0.638 = 6.218; from 6.2 to 0.1 it counts as
    // -0.083, giving 0.09 - 0.008 = 0.082.
    struct Case {
        float from, to;
        double expected;
    } cases[] = {
        {0.1f, 6.2f, 6.2 * 0.9 + (0.1 + twoPi) * 0.1},
        {6.2f, 0.1f, 0.1 * 0.9 + (6.2 - twoPi) * 0.1},
        {1.0f, 2.0f, 2.0 * 0.9 + 1.0 * 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        mCamera->Begin();
        View(0.0f, c.from);
        Ticks(12);
        ASSERT_NEAR(Probe().GetYaw(), c.from, 1e-5f) << "settled on the first yaw";
        View(0.0f, c.to);
        Ticks(1);
        EXPECT_NEAR(Probe().GetYaw(), c.expected, 1e-4);
        EXPECT_GE(Probe().GetYaw(), 0.0f) << "kept in [0, 2 pi)";
        EXPECT_LT(Probe().GetYaw(), float(twoPi));
    }
}

TEST_F(GameCameraTest, LivingPlayerIsSeenThroughItsControllersViewAndTheDeadThroughTheLastAction) {
    Inertia(100.0f);
    auto* controller = new ViewController();
    controller->mAngles = V3(0.2f, 1.0f, 0.0f);
    mPlayer->SetController(controller);
    View(-0.3f, 2.0f);
    Ticks(1);
    EXPECT_FLOAT_EQ(Probe().GetYaw(), 1.0f) << "alive: the controller's angles";
    EXPECT_FLOAT_EQ(Probe().GetPitch(), 0.2f);
    mPlayer->mState.SetLife(0.0f);
    // Set before the first tick of the dead player, since without it the eye would begin to sink
    // and slide.
    LevelParams().mGodMode = true;
    Ticks(1);
    EXPECT_FLOAT_EQ(Probe().GetYaw(), 2.0f) << "dead: the angles last sent";
    EXPECT_FLOAT_EQ(Probe().GetPitch(), -0.3f);
    EXPECT_EQ(Probe().GetDeathTicks(), 0u) << "god mode: no fall";
    ExpectNear(Probe().GetCurrent().mEye, Start(), 1e-6f, "the eye stays");
}

// The local player's controller shows the camera its first-person angles
// (roll included) and its aim state, not the angles of action 10.
TEST_F(GameCameraTest, LocalPlayerControllerGivesItsCameraAnglesAndAimState) {
    Inertia(100.0f);
    TPlayerServices services;
    services.mHud = &mLevel->GetWorldServices().mHud->PlayerFace();
    auto* controller = new CPlayerController(services);
    controller->mCamera.SetPitch(0.25f);
    controller->mCamera.SetYaw(1.5f);
    controller->mCamera.SetRoll(-0.125f);
    mPlayer->SetController(controller);
    const IPlayerView* view = mPlayer->mController->GetPlayerView();
    ASSERT_NE(view, nullptr);
    ExpectNear(view->GetViewAngles(), V3(0.25f, 1.5f, -0.125f), 1e-6f, "pitch, yaw, roll");
    EXPECT_FALSE(view->IsAiming());
    controller->mInput.mCommand.aim = true;
    EXPECT_TRUE(view->IsAiming()) << "read live, not copied";
    View(-0.3f, 2.0f);
    Ticks(1);
    EXPECT_FLOAT_EQ(Probe().GetYaw(), 1.5f) << "the controller's yaw, not the action's";
    EXPECT_FLOAT_EQ(Probe().GetPitch(), 0.25f);
}

// The eye 2.475 back and 0.95 down after 40 ticks, never below the ground
// found 3 under the eye plus 0.25 (or half a unit down without ground).
TEST_F(GameCameraTest, DeathFallSinksSlidesBackAndRollsFortyTicks) {
    // The sink of 0.95 ends at z = 2.05. A floor with its top at 1 allows down to 1.25, so the
    // whole sink happens; one with its top at 2.5 stops the eye at 2.75. With no floor the eye
    // ends at 2.5.
    struct Case {
        const char* what;
        bool floor;
        float floorTop;
        float expectedZ;
    } cases[] = {
        {"ground far below", true, kStartZ - 2.0f, kStartZ - 0.95f},
        {"ground just below", true, kStartZ - 0.5f, kStartZ - 0.25f},
        {"no ground within 3", false, 0.0f, kStartZ - 0.5f},
    };
    // Neither along x nor along y: the slide is back along the view, (sin, cos).
    const float yaw = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left the player dead with the fall run out: Begin resets the camera, and
        // the life must come back before the ticks that settle the yaw.
        mCamera->Begin();
        mPlayer->mState.SetLife(100.0f);
        phyGeom floor;
        if (c.floor) {
            floor = Box(V3(kStartX, kStartY, c.floorTop - 0.5f), V3(10.0f, 10.0f, 0.5f));
        }
        View(0.0f, yaw);
        Ticks(20);
        ASSERT_NEAR(Probe().GetYaw(), yaw, 1e-5f);
        mPlayer->mState.SetLife(0.0f);
        // Stops one tick short to note the pitch and roll. With the view at 0 and an inertia of
        // 0.9, a tenth of them is carried into the last tick; taking it off leaves what the fall
        // itself adds.
        Ticks(39);
        const float pitch39 = Probe().GetPitch(), roll39 = Probe().GetRoll();
        Ticks(1);
        EXPECT_EQ(Probe().GetDeathTicks(), 40u);
        const V3 direction(std::sin(yaw), std::cos(yaw), 0.0f);
        const V3 expected(kStartX - 2.475f * direction.x, kStartY - 2.475f * direction.y, c.expectedZ);
        ExpectNear(Probe().GetCurrent().mEye, expected, 2e-4f, "eye at n = 40");
        EXPECT_NEAR(Probe().GetPitch() - 0.1f * pitch39, -0.36f, 1e-5f) << "the pitch extra at n = 40";
        EXPECT_NEAR(Probe().GetRoll() - 0.1f * roll39, -0.48f, 1e-5f) << "the roll extra at n = 40";
        Ticks(5);
        EXPECT_EQ(Probe().GetDeathTicks(), 40u) << "the fall holds";
        ExpectNear(Probe().GetCurrent().mEye, expected, 2e-4f, "held");
        if (c.floor) {
            // The box stays in the level, so it is moved out of reach of the next case.
            floor.SetPQ(GPosQuat<float>(V3(500.0f, 500.0f, -500.0f), numeric::TQuaternion<float>(0, 0, 0, 1)));
        }
    }
}

// The tick pose carries the whole offset: 0.4 to the right, the distance
// back along the view, raised by h = -0.2 c (+ 0.45 (c - 3) beyond 3, with a
// floor of 1).
TEST_F(GameCameraTest, ThirdPersonOffsetHeightAndFloor) {
    Inertia(100.0f);
    // For a request of 5, h = -1 + 0.9 = -0.1. Looking down by 30 degrees adds 5 x 0.5 = 2.5,
    // giving 2.4; looking up takes 2.5 off, giving -2.6, which is raised to 1. For a request of 2,
    // h = -0.4 and the lowest value is 0, so even a level view ends at 0.
    struct Case {
        float request, pitch, expectedZ;
    } cases[] = {
        {5.0f, -kPi / 6.0f, -0.1f + 2.5f},
        {2.0f, -kPi / 6.0f, -0.4f + 1.0f},
        {5.0f, kPi / 6.0f, 1.0f},
        {2.0f, kPi / 6.0f, 0.0f},
        {2.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("request " + std::to_string(c.request) + " pitch " + std::to_string(c.pitch));
        View(c.pitch, 0.0f);
        Post(eActionSetThirdPerson, c.request);
        Ticks(1);
        // Measured from one unit above the player's position, the point the third-person offset
        // starts from.
        const V3 offset = Probe().GetCurrent().mEye - (Start() + V3(0.0f, 0.0f, 1.0f));
        ExpectNear(offset, V3(0.4f, -c.request * std::cos(c.pitch), c.expectedZ), 1e-4f, "offset");
    }
}

TEST_F(GameCameraTest, WallPullsTheFractionAtOnceClearPathGrowsItAndClearingFadesIt) {
    Inertia(100.0f);
    // Looking along +y, a request of 2 puts the offset at (0.4, -2, 0); a wall
    // one unit behind the eye stops it half-way.
    View(0.0f, 0.0f);
    Post(eActionSetThirdPerson, 2.0f);
    Ticks(1);
    EXPECT_FLOAT_EQ(Probe().GetThirdPersonFraction(), 1.0f) << "a clear path after Begin keeps the full offset";
    // The centre is 1.5 behind and the box reaches half a unit to each side, so its near face is 1
    // behind: 1 of 2 gives a fraction of 0.5.
    phyGeom wall = Box(Start() + V3(0.0f, -1.5f, 1.0f), V3(5.0f, 0.5f, 5.0f));
    Ticks(1);
    EXPECT_NEAR(Probe().GetThirdPersonFraction(), 0.5f, 1e-4f) << "pulled in at once";
    // With the wall gone the fraction does not jump back but closes a tenth of what is left: 0.5 +
    // 0.05 = 0.55, then 0.55 + 0.045 = 0.595.
    wall.SetPQ(GPosQuat<float>(V3(500.0f, 500.0f, -500.0f), numeric::TQuaternion<float>(0, 0, 0, 1)));
    Ticks(1);
    EXPECT_NEAR(Probe().GetThirdPersonFraction(), 0.55f, 1e-4f) << "a tenth of the gap";
    Ticks(1);
    EXPECT_NEAR(Probe().GetThirdPersonFraction(), 0.595f, 1e-4f);

    Post(eActionSetThirdPerson, 0.0f);
    float expected = Probe().GetThirdPersonFraction();
    int fadeTicks = 0;
    // The distance stays above 0 while the fraction fades, and becomes 0 in the tick that brings
    // it below 0.01; the fraction itself is cleared one tick later. The bound of 100 ends the loop
    // if the fade never does.
    while (Probe().GetThirdPersonDistance() > 0.0f && fadeTicks < 100) {
        Ticks(1);
        ++fadeTicks;
        expected *= 0.7f;
        EXPECT_NEAR(Probe().GetThirdPersonFraction(), expected, 1e-5f) << "fade tick " << fadeTicks;
    }
    EXPECT_EQ(fadeTicks, 12) << "0.595 x 0.7^12 is the first below 0.01";
    Ticks(1);
    EXPECT_FLOAT_EQ(Probe().GetThirdPersonFraction(), 0.0f) << "first person again";
    ExpectNear(Probe().GetCurrent().mEye, Start(), 1e-6f, "the eye is back");
}

TEST_F(GameCameraTest, ShakeSetsSlowTicksAndDecays) {
    // The amplitude is a quarter of the ticks: 8 gives 2. A later 4 would give 1, so 2 is kept,
    // while the tick count is simply overwritten, even by a smaller one.
    mCamera->Shake(8);
    EXPECT_EQ(Probe().GetShakeTicks(), 8u);
    EXPECT_FLOAT_EQ(Probe().GetShakeAmplitude(), 2.0f);
    mCamera->Shake(4);
    EXPECT_EQ(Probe().GetShakeTicks(), 4u);
    EXPECT_FLOAT_EQ(Probe().GetShakeAmplitude(), 2.0f) << "the amplitude keeps the larger";
    mCamera->Shake(8);

    // The offsets are the level's effects' next three draws; the logic's
    // generator is left where it was.
    vdl::numeric::CRandomStream ahead = mLevel->GetEffectsRandom();
    float r[3];
    for (float& value : r) {
        value = ahead.Unit();
    }
    const vdl::numeric::CAdditiveRandom logic = mLevel->GetLogicRandom();
    Ticks(1);
    EXPECT_EQ(mLevel->GetLogicRandom(), logic) << "the shake draws nothing from the logic's generator";
    // The first offset uses the amplitude of 2 as it was before the tick's decay, so a is 0.025.
    // The z axis swings twice as far as the other two.
    const float a = 2.0f * 0.0125f;
    ExpectNear(Probe().GetShake(),
               V3(a * (r[0] + 0.5f) * std::cos(0.1f), a * (r[1] + 0.5f) * std::cos(0.09f),
                  2.0f * a * (r[2] + 0.5f) * std::cos(0.11f)),
               1e-7f, "first shake offset");
    // With the first tick these make eight, each keeping nine tenths: 2 x 0.43 = 0.861. Once the
    // slow ticks are used up a tick halves it, to about 0.430.
    Ticks(7);
    EXPECT_EQ(Probe().GetShakeTicks(), 0u);
    EXPECT_NEAR(Probe().GetShakeAmplitude(), 2.0f * std::pow(0.9f, 8.0f), 1e-5f) << "eight slow ticks";
    Ticks(1);
    EXPECT_NEAR(Probe().GetShakeAmplitude(), 2.0f * std::pow(0.9f, 8.0f) * 0.5f, 1e-5f) << "then halving";
}

TEST_F(GameCameraTest, ShotSetsTheAmplitudeToTheWeaponsFeedback) {
    mPlayer->mAwareness.SetLastShotResult(1);
    Ticks(1);
    EXPECT_FLOAT_EQ(Probe().GetShakeAmplitude(), 1.0f) << "without a weapon";
    dtl::CRefPtr<CWeapon> weapon(new CWeapon());
    weapon->mShootingFeedback = 3.0f;
    mPlayer->mState.SetWeapon(eWeaponPrimary0, weapon.Get());
    mPlayer->mState.SelectWeapon(eWeaponPrimary0);
    Ticks(1);
    EXPECT_FLOAT_EQ(Probe().GetShakeAmplitude(), 3.0f) << "the current weapon's";
    mPlayer->mAwareness.SetLastShotResult(0);
    Ticks(1);
    EXPECT_FLOAT_EQ(Probe().GetShakeAmplitude(), 1.5f) << "no shot: halving";
}

// A static vehicle's camera node is the eye; the next frame eases the node's
// pose relative to the vehicle body by the vehicle's camera inertia.
TEST_F(GameCameraTest, VehicleCameraNodeIsTheEyeAndEasesRelativeToTheBody) {
    dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
    vehicle->mStatic = true;
    vehicle->mCameraInertia = 0.5f;
    const gfxScnObj node = gr4test::MakeSceneObject("camera_node");
    const gfxScnObj body = gr4test::MakeSceneObject("body_node");
    const GQuat turn = Yaw2Quat(0.3f);
    // Seen from the body the node stands 2 away along x and 2 up. The node moves later while the
    // body stays, which makes that relative pose the thing eased: 2 and 4 blend to 3, and the
    // body's 8 brings the eye to 11.
    node.GetFrame().SetTransform(turn.ToMat3x4(V3(10.0f, 0.0f, 2.0f)));
    body.GetFrame().SetTransform(GQuat(0, 0, 0, 1).ToMat3x4(V3(8.0f, 0.0f, 0.0f)));
    mPlayer->mState.SetVehicle(vehicle.Get());
    // Boarding bound the vehicle to the player's (absent) meshes: the nodes come after.
    vehicle->mSets[CVehicle::eSetNormal].mFrames[CVehicle::eRoleCamera] = node.GetFrame();
    vehicle->mSets[CVehicle::eSetNormal].mFrames[CVehicle::eRoleBody] = body.GetFrame();

    TCameraParameters view;
    // The first frame has no earlier pose to ease from and takes the node as it is.
    mCamera->OnFrame(&view, 0.5f);
    const V3 yAxis = turn.Rotate(V3(0.0f, 1.0f, 0.0f));
    ExpectNear(view.mEye, V3(10.0f, 0.0f, 2.0f), 1e-5f, "the node");
    ExpectNear(view.mTarget, V3(10.0f, 0.0f, 2.0f) - yAxis, 1e-5f, "along the node's -y");
    ExpectNear(view.mUp, V3(0.0f, 0.0f, 1.0f), 0.0f, "up");
    EXPECT_TRUE(vehicle->mCameraInUse);
    ExpectNear(mPlayer->mState.GetEye(), view.mEye, 0.0f, "the state's eye");

    node.GetFrame().SetTransform(turn.ToMat3x4(V3(12.0f, 0.0f, 2.0f)));
    mCamera->OnFrame(&view, 0.5f);
    ExpectNear(view.mEye, V3(11.0f, 0.0f, 2.0f), 1e-5f, "half-way from 2 to 4 off the body, at inertia 0.5");
    Ticks(1);
    ExpectNear(Probe().GetCurrent().mEye, V3(12.0f, 0.0f, 2.0f), 1e-5f, "the tick takes the node's own pose");

    vehicle->mStatic = false;
    mCamera->OnFrame(&view, 1.0f);
    EXPECT_FALSE(vehicle->mCameraInUse) << "a moving vehicle without aiming: the player's own view";
    Inertia(100.0f);
    View(0.0f, 0.0f);
    // A frame blends two tick poses, so two ticks are run to push the vehicle's pose out of both.
    Ticks(2);
    mCamera->OnFrame(&view, 1.0f);
    ExpectNear(view.mEye, Start(), 1e-6f, "first person from the next ticks");
    mPlayer->mState.SetVehicle(nullptr);
}

// Converting a float outside the range of uint32_t is undefined in C++, so the product has to be
// bounded before it becomes a count: 2 x 12.75 = 25.5 is cut to 25, negative and NaN products give
// 0, and 1e12 x 1e6 or infinity gives the largest count.
TEST(ShakeTicksFromDamage, TruncatesAndSaturates) {
    struct Case {
        float feedback, damage;
        uint32_t ticks;
    } cases[] = {
        {1.0f, 30.0f, 30u},
        {2.0f, 12.75f, 25u},
        {-2.0f, 30.0f, 0u},
        {1.0f, -5.0f, 0u},
        {1e12f, 1e6f, std::numeric_limits<uint32_t>::max()},
        {1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<uint32_t>::max()},
        {std::numeric_limits<float>::quiet_NaN(), 10.0f, 0u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShakeTicksFromDamage(c.feedback, c.damage), c.ticks) << c.feedback << " x " << c.damage;
    }
}

// A hit on the living player shakes by a quarter of the damage; a weapon whose
// feedback is negative gives no slow ticks rather than a wrapped count.
TEST_F(GameCameraTest, DamageShakesByTheWeaponsFeedback) {
    dtl::CRefPtr<CWeapon> weapon(new CWeapon());
    weapon->mCameraDamageFeedback = -2.0f;
    mPlayer->mState.AddDamage(7, eEntityEnemy, 30.0f, V3(0, 0, 0), V3(0, 0, 0), weapon.Get(), false, true);
    const TDamageReceived& hit = mPlayer->mState.GetDamageReceived();
    ASSERT_TRUE(hit.mValid) << "the hit is recorded";
    ASSERT_GT(hit.mDamage, 0.0f);
    Ticks(1);
    EXPECT_EQ(Probe().GetShakeTicks(), 0u) << "negative feedback: no slow ticks, not a wrapped count";
    // The expected values come from the damage recorded, not from the 30 passed in, so they hold
    // whatever the state makes of it. The sign of the feedback affects only the ticks.
    EXPECT_FLOAT_EQ(Probe().GetShakeAmplitude(), 0.25f * hit.mDamage);
    // The first hit is cleared so that the validity check below can only pass on the second one.
    mPlayer->mState.ClearDamage();
    weapon->mCameraDamageFeedback = 2.0f;
    mPlayer->mState.AddDamage(7, eEntityEnemy, 10.0f, V3(0, 0, 0), V3(0, 0, 0), weapon.Get(), false, true);
    ASSERT_TRUE(hit.mValid);
    Ticks(1);
    EXPECT_EQ(Probe().GetShakeTicks(), uint32_t(2.0f * hit.mDamage));
}

TEST_F(GameCameraTest, ZoomMovesHalfWayAtSpeedFiveAndSnaps) {
    // The payload holds the wanted zoom and the speed. At speed 5 each tick takes half the gap: 1,
    // 1.5, 1.75.
    mPlayer->mIntention.AddAction(eActionSetCameraZoom).mPayload = V3(2.0f, 5.0f, 0.0f);
    Ticks(1);
    EXPECT_FLOAT_EQ(Probe().GetZoom(), 1.5f);
    // The target is divided by the zoom this tick has already reached: 0.39 / 1.5 = 0.26, so 0.117
    // + 0.182 = 0.299.
    EXPECT_NEAR(Probe().GetFov(), 0.3f * 0.39f + 0.7f * (0.39f / 1.5f), 1e-6f) << "the request over the zoom";
    Ticks(1);
    EXPECT_FLOAT_EQ(Probe().GetZoom(), 1.75f);
    int ticks = 2;
    // The action stays pending until the zoom arrives, which is what ends the loop; after 20 ticks
    // the gap is about 9.5e-7 and the zoom is set to exactly 2.
    while (mPlayer->mIntention.HasAction(eActionSetCameraZoom) && ticks < 100) {
        Ticks(1);
        ++ticks;
    }
    EXPECT_EQ(ticks, 20) << "2 - 0.5^20 is the first within 1e-6";
    EXPECT_EQ(Probe().GetZoom(), 2.0f) << "snapped";
}

TEST_F(GameCameraTest, FieldOfViewEasesSeventyPercentATickAndIsMarkedDone) {
    Post(eActionSetFov, 0.6f);
    Ticks(1);
    EXPECT_NEAR(Probe().GetFov(), 0.3f * 0.39f + 0.7f * 0.6f, 1e-6f);
    Ticks(1);
    EXPECT_NEAR(Probe().GetFov(), 0.3f * (0.3f * 0.39f + 0.7f * 0.6f) + 0.7f * 0.6f, 1e-6f);
    EXPECT_TRUE(mPlayer->mIntention.HasAction(eActionSetFov)) << "pending until reached";
    Ticks(20);
    EXPECT_FALSE(mPlayer->mIntention.HasAction(eActionSetFov));
    EXPECT_FLOAT_EQ(Probe().GetCurrent().mFov, 0.6f);
    // Stored over the zoom at request time: the same request at zoom 2 aims at
    // 0.6 / 2 / 2 once the zoom is reached.
    mPlayer->mIntention.AddAction(eActionSetCameraZoom).mPayload = V3(2.0f, 10.0f, 0.0f);
    // At speed 10 one tick covers the whole way to zoom 2, so the request posted next is divided
    // by the full zoom: 0.3 when stored, 0.15 when used.
    Ticks(1);
    Post(eActionSetFov, 0.6f);
    Ticks(30);
    EXPECT_NEAR(Probe().GetFov(), 0.15f, 1e-6f);
}

TEST_F(GameCameraTest, FrameInterpolatesTheLastTwoTickPoses) {
    Inertia(100.0f);
    const V3 a = Start(), b = Start() + V3(3.0f, -1.0f, 0.5f);
    View(0.0f, 0.0f);
    Ticks(1);
    Place(b);
    View(0.0f, kPi / 2.0f);
    Ticks(1);
    // The eyes and the targets are blended, not the angles: half-way between +y and +x the target
    // is (0.5, 0.5, 0) off the eye, closer than one unit.
    for (float x : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE("fraction " + std::to_string(x));
        TCameraParameters view;
        mCamera->OnFrame(&view, x);
        const V3 eye = a * (1.0f - x) + b * x;
        ExpectNear(view.mEye, eye, 1e-5f, "eye");
        ExpectNear(view.mTarget, eye + V3(x, 1.0f - x, 0.0f), 1e-5f, "target");
        EXPECT_FLOAT_EQ(view.mFov, Probe().GetCurrent().mFov);
    }
}

TEST_F(GameCameraTest, FrameWithoutPlayerKeepsTheDefaults) {
    mLevel->SetPlayerEntity(nullptr);
    Ticks(1);
    TCameraParameters view;
    view.mEye = V3(9, 9, 9);
    mCamera->OnFrame(&view, 0.5f);
    ExpectNear(view.mEye, V3(0, 0, 0), 0.0f, "eye");
    ExpectNear(view.mTarget, V3(0, 1, 0), 0.0f, "target");
    EXPECT_FLOAT_EQ(view.mFov, 0.6f);
}

// The first-person model: the lagging view rotation (weapon inertia) and the
// interpolated eye, times the mesh offset turned half round. Eigen builds the
// same from the first-person camera's convention, T(eye) Rz(-yaw) Rx(pitch).
class FirstPersonModelTest : public GameCameraTest {
protected:
    using Affine = Eigen::Transform<double, 3, Eigen::Affine>;
    // Eigen multiplies each step on the right, so a point is pitched first, then turned, then
    // moved to the eye. The yaw is negated because a growing yaw turns the view from +y towards
    // +x, against Eigen's sense of rotation about z.
    static Affine ViewOf(const V3& eye, double yaw, double pitch) {
        Affine t = Affine::Identity();
        t.translate(Eigen::Vector3d(eye.x, eye.y, eye.z));
        t.rotate(Eigen::AngleAxisd(-yaw, Eigen::Vector3d::UnitZ()));
        t.rotate(Eigen::AngleAxisd(pitch, Eigen::Vector3d::UnitX()));
        return t;
    }
    static void ExpectMatrix(const GMat3x4<float>& got, const Eigen::Matrix<double, 3, 4>& want, double tolerance) {
        for (unsigned row = 0; row < 3; ++row) {
            for (unsigned col = 0; col < 4; ++col) {
                EXPECT_NEAR(got(row, col), want(row, col), tolerance) << "row " << row << " column " << col;
            }
        }
    }
};

TEST_F(FirstPersonModelTest, ModelRotationLagsTheViewByTheWeaponInertia) {
    Inertia(100.0f);
    const float yawA = 0.7f, pitchA = 0.2f, yawB = 1.1f, pitchB = -0.1f;
    View(pitchA, yawA);
    Ticks(1);
    View(pitchB, yawB);
    Ticks(1);
    const Affine va = ViewOf(Start(), yawA, pitchA), vb = ViewOf(Start(), yawB, pitchB);
    Eigen::Matrix<double, 3, 4> m1, m2;
    // After Begin the model is the identity, and it keeps 0.2 of itself each tick. The blend is
    // made element by element and the second builds on the first, so m2 is not a pure rotation.
    m1 = 0.2 * Eigen::Matrix<double, 3, 4>::Identity() + 0.8 * va.matrix().topRows<3>();
    m2 = 0.2 * m1 + 0.8 * vb.matrix().topRows<3>();
    ExpectMatrix(Probe().GetCurrentView(), vb.matrix().topRows<3>(), 1e-6);
    ExpectMatrix(Probe().GetCurrentModel(), m2, 1e-5);
}

TEST_F(FirstPersonModelTest, SceneObjectAndOrientationFollowTheInterpolatedModel) {
    Inertia(100.0f);
    // No share of the old model is kept, so the lag drops out and the expected pose follows from
    // the view alone.
    LevelParams().mWeaponInertia = 0.0f;
    const gfxScnObj mesh = gr4test::MakeSceneObject("arms");
    mPlayer->mState.SetGfxScnObj(eMeshCharacter, mesh);
    const V3 meshPosition(0.1f, -0.2f, -1.5f);
    mPlayer->mState.SetMeshPosition(meshPosition);
    // Posted once, it goes on working in the second tick: the height is 0.15, then 0.15 + 0.1275 =
    // 0.2775.
    Post(eActionSetCameraHeightOffset, 1.0f);
    const V3 a = Start(), b = Start() + V3(0.5f, 0.25f, 0.0f);
    const float yaw = 0.7f, pitch = 0.2f;
    View(pitch, yaw);
    Ticks(1);
    Place(b);
    Ticks(1);
    const float x = 0.25f;
    TCameraParameters view;
    mCamera->OnFrame(&view, x);

    const Affine va = ViewOf(a, yaw, pitch), vb = ViewOf(b, yaw, pitch);
    // Both ticks have the same angles, so the rotation of vb serves for both and just the eye is
    // blended: at 0.25 it is (1.125, 2.0625, 3).
    Affine world = vb;
    world.translation() = (1.0 - x) * va.translation() + x * vb.translation();
    // The model height has eased twice by 15 % towards 1.
    const double height = 0.15 + 0.85 * 0.15;
    Affine local = Affine::Identity();
    // The offset runs along the view's axes, since it is applied inside the view's frame. The half
    // turn acts on the mesh before the offset is added, so it leaves the offset alone.
    local.translate(Eigen::Vector3d(meshPosition.x, meshPosition.y, meshPosition.z + height));
    local.rotate(Eigen::AngleAxisd(3.14159265358979323846, Eigen::Vector3d::UnitZ()));
    const Affine expected = world * local;
    ExpectMatrix(mesh.GetFrame().GetTransform(), expected.matrix().topRows<3>(), 1e-5);

    const Eigen::Quaterniond q(expected.rotation());
    const GQuat got = mPlayer->mState.GetPhyPosQuat().mQuat;
    const double sign = (got.w * q.w() + got.x * q.x() + got.y * q.y() + got.z * q.z()) < 0.0 ? -1.0 : 1.0;
    EXPECT_NEAR(got.x, sign * q.x(), 1e-5) << "the entity turns with the model";
    EXPECT_NEAR(got.y, sign * q.y(), 1e-5);
    EXPECT_NEAR(got.z, sign * q.z(), 1e-5);
    EXPECT_NEAR(got.w, sign * q.w(), 1e-5);
    mPlayer->mState.SetGfxScnObj(eMeshCharacter, gfxScnObj());
}

TEST_F(GameCameraTest, TickWritesTheEyeIntoTheStateAndEasesCrouchAndHeight) {
    Inertia(100.0f);
    View(0.0f, 0.0f);
    mPlayer->mIntention.AddAction(eActionSetCameraOffset).mPayload = V3(0.0f, 0.0f, 1.6f);
    mPlayer->mState.SetCrouch(0.75f);
    Post(eActionSetCameraHeightOffset, 1.0f);
    // The eye of this tick is not lowered yet: the crouch offset eases to a quarter of 0.75, which
    // is 0.1875, and shows in the eye one tick later.
    Ticks(1);
    ExpectNear(mPlayer->mState.GetEye(), Start() + V3(0.0f, 0.0f, 1.6f), 1e-6f, "the state's eye");
    ExpectNear(mPlayer->mState.GetLookAt(false), Start() + V3(0.0f, 1.0f, 1.6f), 1e-6f, "one ahead along +y");
    EXPECT_FALSE(mPlayer->mIntention.HasAction(eActionSetCameraHeightOffset)) << "height is applied once";
    EXPECT_TRUE(mPlayer->mIntention.HasAction(eActionSetViewAngles)) << "view angles stay pending";
    EXPECT_FLOAT_EQ(Probe().GetHeight(), 0.15f);
    EXPECT_FLOAT_EQ(Probe().GetCrouchOffset(), 0.1875f);
    Ticks(1);
    ExpectNear(Probe().GetCurrent().mEye, Start() + V3(0.0f, 0.0f, 1.6f - 0.1875f), 1e-6f, "lowered by the crouch");
}

TEST_F(GameCameraTest, LevelMakesItsGameCameraOnTheFirstTickAndLooksThroughIt) {
    // The level makes a camera of its own, apart from the fixture's mCamera; both read the same
    // settings.
    mLevel->OnTick();
    ASSERT_NE(CLevelImplProbe(*mLevel).GetCameras().GetOwn(), nullptr);
    EXPECT_EQ(mLevel->GetGameCamera(), CLevelImplProbe(*mLevel).GetCameras().GetOwn()) << "effects shake the level's camera";
    mLevel->OnTick();
    mLevel->OnFrame(33, 1.0f);
    const V3 body = mPlayer->mState.GetPhyPosQuat().mPos;
    ExpectNear(CLevelImplProbe(*mLevel).GetCameras().GetPosition(), body + V3(0.0f, 0.0f, 1.4f), 1e-4f, "the player's eye");
    // Set after the level's camera has begun, since a later Begin would write 90 back.
    Settings().SetTReal(gui::CSettings::TStr("camera_inertia"), 50.0f);
    mLevel->UpdateFromSettings();
    EXPECT_FLOAT_EQ(CGameCameraProbe(*CLevelImplProbe(*mLevel).GetCameras().GetOwn()).GetInertia(), 0.5f) << "the level passes settings changes on";
}

}  // namespace
