// The player's view, movement, stance and cover: look input and its pitch
// limits, the return to level, the forced look-at's ease, recoil, walking by
// the stick, and the crouch and camera height sent in and out of cover.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PlayerControllerFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::PlayerFixture;
using vdl::GVec3;

constexpr float kHalfPi = 1.5707964f;

// The tests drive the controller in two ways. UpdateCameraView is called directly with a time step
// when only the view matters, and Tick runs a whole tick and returns the actions it sent as text,
// each written as its number, a colon and its value.
class PlayerView : public PlayerFixture {
protected:
    // Alerted, facing +y (yaw 0) at the origin, one tick run.
    void Start() {
        State().SetHeading(gr4test::kHeadingNorth);
        Alert();
        Tick();
    }
};

TEST_F(PlayerView, LookInputStopsAtThePitchLimitsAndReturnsToLevelAfterThreeSeconds) {
    Start();
    struct Case {
        float yaw, pitch;  // deltas
        float wantYaw, wantPitch;
    } cases[] = {
        {0.3f, -1.0f, 0.3f, 0.57f},   // looking up stops at the maximum
        {-0.6f, 2.0f, -0.3f, -0.42f}, // down at the minimum
        {7.0f, 0.0f, 6.7f - 6.2831853f, -0.42f},  // no yaw limit; stored modulo 2 pi
    };
    // The cases build on each other, since the camera is not reset between them. Yaw runs 0.3,
    // then 0.3 - 0.6 = -0.3, then -0.3 + 7.0 = 6.7, kept as about 0.417. A positive pitch delta
    // lowers the view: 0.57 - 2.0 would be -1.43 and is cut to -0.42. Reordering the cases changes
    // the wanted values.
    for (const Case& c : cases) {
        Input().mTargetPending = true;
        Input().mTargetYaw = c.yaw;
        Input().mTargetPitch = c.pitch;
        controller->UpdateCameraView(0.033f);
        EXPECT_NEAR(controller->mCamera.GetYaw(), c.wantYaw, 1e-5);
        EXPECT_FLOAT_EQ(controller->mCamera.GetPitch(), c.wantPitch);
        EXPECT_FALSE(Input().mTargetPending) << "consumed";
    }
    // Taken before the clock is moved, because the return to level below writes mLastLookTime
    // again.
    const float lookTime = controller->mLastLookTime;
    controller->mCamera.SetPitch(0.3f);
    controller->mClock = lookTime + 3.0f;  // not yet: strictly more than 3 s
    controller->UpdateCameraView(0.1f);
    EXPECT_FLOAT_EQ(controller->mCamera.GetPitch(), 0.3f);
    controller->mClock = lookTime + 3.01f;
    controller->UpdateCameraView(0.1f);
    EXPECT_FLOAT_EQ(controller->mCamera.GetPitch(), 0.25f) << "0.5 rad/s";
    // Starts below level this time, so the view has to rise. The step is 0.5 x 0.1 = 0.05, just
    // the distance left, and the result is compared exactly because it must land on zero without
    // overshooting.
    controller->mCamera.SetPitch(-0.05f);
    controller->UpdateCameraView(0.1f);
    EXPECT_EQ(controller->mCamera.GetPitch(), 0.0f) << "exactly level when within one step";
    EXPECT_EQ(controller->mLastLookTime, controller->mClock);
}

// A drag whose moves arrive just before a frame that also runs a tick: the
// tick clears only its one-shot results, and the frame's view still turns by
// the drag.
TEST_F(PlayerView, ALookDragPendingAtATickTurnsTheViewOfTheFrameAfterIt) {
    Start();
    Input().mTargetPending = true;
    Input().mTargetYaw = 0.25f;
    Input().mTargetPitch = 0.0f;
    Tick();
    EXPECT_TRUE(Input().mTargetPending) << "the tick leaves the look target to the view";
    controller->UpdateCameraView(0.033f);
    EXPECT_NEAR(controller->mCamera.GetYaw(), 0.25f, 1e-5);
    EXPECT_FALSE(Input().mTargetPending) << "the view consumed it";
}

// A look-at over 10 ticks needs eleven calls of Tick: the first still shows the starting yaw and
// the eleventh shows the target and ends it. The target lies along +x, a quarter turn from the
// starting +y, so the yaw at each tick is the eased share t of kHalfPi.
TEST_F(PlayerView, SmoothLookAtEasesOverTenTicksAndZoomsOnce) {
    Start();
    controller->ForceLookAt(GVec3<float>(10.0f, 0.0f, 1.6f), true, 10, 2.0f, 3.0f);
    controller->ForceLookAt(GVec3<float>(-10.0f, 0.0f, 1.6f), true, 10, 1.0f, 1.0f);  // ignored: one runs
    int zooms = 0;
    for (int tick = 1; tick <= 11; ++tick) {
        const std::string line = Tick();
        // The 2 and 3 are the last two arguments of the first ForceLookAt. Had the second call
        // taken over, its 1 and 1 would stand here and the yaw would turn the other way.
        const bool zoomed = line.find("13:(2,3,0)") != std::string::npos;
        zooms += zoomed;
        // The ease is quadratic and slows towards the end. At tick 2, left is 0.9 and t is 1 -
        // 0.81 = 0.19, so almost a fifth of the turn is made in the first step.
        const float left = 1.0f - (tick - 1) / 10.0f;
        const float t = 1.0f - left * left;
        EXPECT_NEAR(controller->mCamera.GetYaw(), t * kHalfPi, 1e-5) << "tick " << tick;
        EXPECT_EQ(zoomed, tick == 1) << tick;
        EXPECT_EQ(controller->mLookAt.mActive, tick < 11) << tick;
    }
    EXPECT_EQ(zooms, 1);
    // Ties the formula used in the loop above to figures worked by hand; the controller takes no
    // part in this check.
    const struct {
        int tick;
        float t;
    } figures[] = {{1, 0.0f}, {2, 0.19f}, {11, 1.0f}};
    for (const auto& f : figures) {
        const float left = 1.0f - (f.tick - 1) / 10.0f;
        EXPECT_NEAR(1.0f - left * left, f.t, 1e-6);
    }
}

TEST_F(PlayerView, UpdateLookAtSnapsWhenIdleAndRetargetsWhenRunning) {
    Start();
    controller->UpdateLookAt(GVec3<float>(10.0f, 0.0f, 1.6f));
    EXPECT_EQ(Tick().find("13:"), std::string::npos) << "a snap zooms nothing";
    EXPECT_NEAR(controller->mCamera.GetYaw(), kHalfPi, 1e-5);
    EXPECT_FALSE(controller->mLookAt.mActive);
    controller->ForceLookAt(GVec3<float>(0.0f, -10.0f, 1.6f), true, 10, 1.0f, 1.0f);
    Tick();
    // A look-at is running now, so this call must not snap. It swaps the target and leaves the
    // duration of 10 as it was.
    controller->UpdateLookAt(GVec3<float>(-10.0f, 0.0f, 1.6f));
    EXPECT_TRUE(controller->mLookAt.mActive);
    EXPECT_EQ(controller->mLookAt.mTicks, 10u) << "only the target changes";
    EXPECT_EQ(controller->mLookAt.mTarget, GVec3<float>(-10.0f, 0.0f, 1.6f));
    // A look-at that is not smooth takes effect even while another runs, unlike a second smooth
    // one, which is dropped.
    controller->ForceLookAt(GVec3<float>(0.0f, 10.0f, 1.6f), false, 10, 1.0f, 1.0f);
    Tick();
    // The target is along +y, yaw 0, but a yaw stored modulo 2 pi may come out just under a full
    // turn. The remainder brings both forms close to zero.
    EXPECT_NEAR(std::remainder(controller->mCamera.GetYaw(), 6.2831853), 0.0, 1e-5) << "not smooth: a snap";
}

// A kick that would reach mMaxRecoil is dropped whole and not cut to fit, so the pitch stays at
// 0.2 and does not go to 0.25. The aimed recoil differs from the plain one so that using it here
// would show at once, as 0.05 on the first shot.
TEST_F(PlayerView, RecoilNeverReachesTheMaximumAndDecaysAfterFourIdleTicks) {
    CWeapon* rifle = GiveWeapon(0, "rifle", 30, 60, true);
    rifle->mRecoilPerBullet = 0.1f;
    rifle->mAimRecoilPerBullet = 0.05f;
    rifle->mMaxRecoil = 0.25f;
    Start();
    const float want[] = {0.1f, 0.2f, 0.2f};  // the third kick would reach 0.3
    for (float w : want) {
        Awareness().SetLastShotResult(1);
        Tick();
        EXPECT_NEAR(controller->mRecoilPitch, w, 1e-6);
        EXPECT_NEAR(controller->mCamera.GetPitch(), w, 1e-6);
    }
    Awareness().SetLastShotResult(0);
    for (int idle = 1; idle <= 4; ++idle) {
        Tick();
        EXPECT_NEAR(controller->mRecoilPitch, 0.2f, 1e-6) << idle;
    }
    // The fifth tick without a shot is the first to decay, and the camera's pitch comes down by
    // the same 0.025 as the recoil.
    Tick();
    EXPECT_NEAR(controller->mRecoilPitch, 0.175f, 1e-6);
    EXPECT_NEAR(controller->mCamera.GetPitch(), 0.175f, 1e-6);
    for (int i = 0; i < 60; ++i) Tick();
    EXPECT_EQ(controller->mRecoilPitch, 0.0f) << "below 0.001 it ends";
}

TEST_F(PlayerView, StickMovesAlongAndAcrossTheViewAtTheStanceSpeed) {
    struct Case {
        float x, y;
        bool crouched;
        float factor;
        GVec3<float> move;
    } cases[] = {
        {0.0f, -1.0f, false, 1.0f, {0.0f, 0.2f, 0.0f}},    // up: forward at 6 per second
        {1.0f, 0.0f, false, 1.0f, {0.2f, 0.0f, 0.0f}},     // right of the view
        {0.0f, 1.0f, true, 1.0f, {0.0f, -2.0f / 30.0f, 0.0f}},
        {-1.0f, 0.0f, false, 0.5f, {-0.1f, 0.0f, 0.0f}},  // weapon factor
    };
    for (const Case& c : cases) {
        CWeapon* w = GiveWeapon(0, "rifle", 30, 60, true);
        w->mPlayerSpeedFactor = c.factor;
        Start();
        controller->SetCrouch(c.crouched);
        Tick();
        Input().mCommand.stick = vdl::GVec2<float>(c.x, c.y);
        Input().mCommand.stickActive = true;
        const std::string line = Tick();
        EXPECT_NE(line.find("0:" + gr4test::Vec(c.move)), std::string::npos) << line;
        // The HUD gets the stick as it was pushed, without the stance speed or the weapon factor.
        EXPECT_EQ(hud.PlayerState().mStickOffset, vdl::GVec2<float>(c.x, c.y));
        // The same controller serves the next case, whose Start runs a tick, so stance and stick
        // are put back first.
        controller->SetCrouch(false);
        Input().mCommand.stick = vdl::GVec2<float>(0.0f, 0.0f);
    }
}

// With the view along world z, its forward direction has no part on the ground to walk along. A
// full forward stick must then give plain zeros, not the NaN that comes from normalising a vector
// of no length.
TEST_F(PlayerView, AViewStraightUpMovesNothing) {
    Start();
    // A quarter turn about x: local y to world z.
    CFPSCameraProbe::SetBase(controller->mCamera, vdl::numeric::TQuaternion<float>::FromAxisAngle(
                                                       vdl::GVec3<float>(1.0f, 0.0f, 0.0f), 1.5707964f));
    Input().mCommand.stick = vdl::GVec2<float>(0.0f, -1.0f);
    EXPECT_NE(Tick().find("0:(0,0,0)"), std::string::npos);
}

// Whole lines are compared, so the order of the actions counts too. Action 14 carries the camera
// height and appears only when that height changes; action 17 carries the crouch amount and
// appears on each tick.
TEST_F(PlayerView, CoverSendsCameraHeightOnChangeAndCrouchAmountEveryTick) {
    TArea cover;
    cover.type = AREA_PLAYER_COVER;
    TArea lowCover;
    lowCover.type = AREA_COVER;
    lowCover.coverType = COVER_LOW;
    Start();
    Awareness().GetCurrentAreas() = {&cover, &cover};  // overlapping: counted once
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,0,0)") << "standing in cover";
    Input().mCommand.crouch = true;
    Input().mCommand.crouchChanged = true;
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 39:crouch 14:-0.1 17:0.6 0:(0,0,0) 10:(0,0,0)");
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 17:0.6 0:(0,0,0) 10:(0,0,0)") << "height only on change";
    Input().SetAim(true);
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 14:0 17:0.55 0:(0,0,0) 10:(0,0,0)") << "aiming: no weapon, no aim mode";
    Input().SetAim(false);
    // The crouch is still held, so leaving cover raises the amount to 0.75. No action 14 is sent,
    // because aiming had already brought the height back to 0.
    Awareness().GetCurrentAreas() = {&lowCover};
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 17:0.75 0:(0,0,0) 10:(0,0,0)") << "a low cover area is no cover";
    EXPECT_EQ(host.mCalls.back(), "OnCrouchChange 1");
}

TEST_F(PlayerView, EachCrouchToggleSendsOneNoticeInMultiplayer) {
    level.mMultiplayer = true;
    Start();
    const bool stances[] = {true, true, false};
    for (bool crouch : stances) {
        // The change flag is set only when the stance differs from the last one, so the list gives
        // a press, no press and a press: two notices. The two ticks per stance would expose a
        // notice that repeats.
        Input().mCommand.crouchChanged = Input().mCommand.crouch != crouch;
        Input().mCommand.crouch = crouch;
        Tick();
        Tick();
    }
    std::string notices;
    for (const std::string& call : host.mCalls) {
        if (call.compare(0, 6, "Notify") == 0) notices += call + " ";
    }
    EXPECT_EQ(notices, "NotifyCrouch NotifyStand ");
}

}  // namespace
