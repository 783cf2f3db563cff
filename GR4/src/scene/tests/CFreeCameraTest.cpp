/*
 * Flies a keyboard and mouse camera through the input events a user would send and compares its
 * pose with worked-out values. The fixture loads a level with one player, gives the player a known
 * pose and builds the camera on the level; Send tells whether the camera took an event, and Eye
 * reaches the pose it keeps. Key events only note what is held and OnTick turns that into
 * movement, so a test sends first and ticks after. Mouse drags turn the view at once, without a
 * tick. The last test installs the camera in the level and looks through it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CFreeCamera.h"
#include "scene/CGameCamera.h"
#include "TestProbes.h"
#include "utils/GameMath.h"
#include "krt/input/TInputEvent.h"
#include "level/tests/LevelFixture.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using namespace vdl::krt::input;

using V3 = GVec3<float>;

void ExpectNear(const V3& got, const V3& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what << " x";
    EXPECT_NEAR(got.y, want.y, tolerance) << what << " y";
    EXPECT_NEAR(got.z, want.z, tolerance) << what << " z";
}

TInputEvent Key(EKeyboardEventType kind, int32_t key) { return TInputEvent(MakeKeyboardEvent(kind, key)); }
TInputEvent Mouse(EMouseEventType kind, int32_t x, int32_t y) {
    return TInputEvent(MakeMouseEvent(kind, x, y, 1, 1, 1));
}

class FreeCameraTest : public leveltest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        // A skip in the base set-up does not end this function, so it must return before it
        // touches a level that may not be there.
        if (IsSkipped()) {
            return;
        }
        Loaded("{ .entities [ { .name me .type player .position <0. 0. 0.> .geometry { .radius 0.3 .height 1.8 } } ] }");
        mPlayer = mLevel->GetPlayerEntity();
        ASSERT_NE(mPlayer, nullptr);
        // Loading ticked the level: the stand-in controller's actions go.
        mPlayer->mIntention.AllDone();
        mPlayer->mState.SetPhyPosQuat(GPosQuat<float>(V3(4.0f, 5.0f, 1.0f), Yaw2Quat(0.5f)));
        mCamera.reset(new CFreeCamera(mLevel.get()));
    }
    // The camera holds a pointer to the level, so it goes first.
    void TearDown() override {
        mCamera.reset();
        LevelFixture::TearDown();
    }
    bool Send(const TInputEvent& event) { return mCamera->ProcessInput(event); }
    // A reference to the camera's own state: setting a position or yaw through it moves the
    // camera.
    CFPSCamera& Eye() { return CFreeCameraProbe(*mCamera).GetCamera(); }

    CEntityImpl* mPlayer = nullptr;
    std::unique_ptr<CFreeCamera> mCamera;
};

TEST_F(FreeCameraTest, BeginStartsAtTheFirstPersonEyeOrThreeBehindThePlayer) {
    // No view angles or offset are pending, so the camera starts at (4, 5 - 3, 1). The body's yaw
    // of 0.5 does not count.
    mCamera->Begin();
    ExpectNear(Eye().GetPosition(), V3(4.0f, 2.0f, 1.0f), 1e-6f,
               "3 units back along the unturned view (+y)");
    mPlayer->mIntention.AddAction(eActionSetViewAngles).mPayload = V3(0.1f, 0.2f, 0.3f);
    mPlayer->mIntention.AddAction(eActionSetCameraOffset).mPayload = V3(1.0f, 0.0f, 1.6f);
    // The crouch lowers the eye by 0.5, so its height is 1 - 0.5 + 1.6 = 2.1.
    mPlayer->mState.SetCrouch(0.5f);
    mCamera->Begin();
    EXPECT_FLOAT_EQ(Eye().GetPitch(), 0.1f);
    EXPECT_FLOAT_EQ(Eye().GetYaw(), 0.2f);
    EXPECT_FLOAT_EQ(Eye().GetRoll(), 0.3f);
    // The offset (1, 0, 1.6) turned by the body's yaw 0.5 about +z.
    ExpectNear(Eye().GetPosition(),
               V3(4.0f + std::cos(0.5f), 5.0f + std::sin(0.5f), 1.0f - 0.5f + 1.6f), 1e-5f, "the eye");
}

TEST_F(FreeCameraTest, HeldKeysMoveAQuarterUnitATickOrFourWithTheSpeedKey) {
    const V3 start = Eye().GetPosition();
    const V3 forward = Eye().GetViewDirection(), right = Eye().GetRightDirection();
    struct Case {
        const char* what;
        std::vector<int32_t> keys;
        V3 expected;
    } cases[] = {
        {"forward", {CFreeCamera::eKeyForward}, start + forward * 0.25f},
        {"forward and backward cancel", {CFreeCamera::eKeyForward, CFreeCamera::eKeyBackward}, start},
        {"fast forward", {CFreeCamera::eKeyForward, CFreeCamera::eKeyFast}, start + forward * 4.0f},
        {"right", {CFreeCamera::eKeyRight}, start + right * 0.25f},
        {"left", {CFreeCamera::eKeyLeft}, start - right * 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Eye().SetPosition(start);
        for (int32_t key : c.keys) {
            EXPECT_TRUE(Send(Key(KEYBOARD_EVENT_PRESSED, key))) << "movement keys are taken";
        }
        mCamera->OnTick();
        ExpectNear(Eye().GetPosition(), c.expected, 1e-5f, "after one tick");
        for (int32_t key : c.keys) {
            EXPECT_TRUE(Send(Key(KEYBOARD_EVENT_RELEASED, key)));
        }
        // A second tick shows that the release ended the movement; it also means no key is still
        // held for the next case.
        mCamera->OnTick();
        ExpectNear(Eye().GetPosition(), c.expected, 1e-5f, "released: still");
    }
}

TEST_F(FreeCameraTest, DraggingTurnsAHundredthOfARadianAPixel) {
    EXPECT_TRUE(Send(Mouse(MOUSE_EVENT_MOVE, 300, 100)));
    EXPECT_FLOAT_EQ(Eye().GetYaw(), 0.0f) << "a move with the button up does nothing";
    // The press sets the point from which the drag is measured, so the move to 200 counts 100
    // pixels from here and not from the earlier 300.
    EXPECT_TRUE(Send(Mouse(MOUSE_EVENT_DOWN, 100, 100)));
    EXPECT_TRUE(Send(Mouse(MOUSE_EVENT_MOVE, 200, 100)));
    EXPECT_NEAR(Eye().GetYaw(), 1.0f, 1e-6f) << "100 pixels right";
    EXPECT_TRUE(Send(Mouse(MOUSE_EVENT_MOVE, 150, 130)));
    EXPECT_NEAR(Eye().GetYaw(), 0.5f, 1e-6f) << "50 back to the left";
    EXPECT_NEAR(Eye().GetPitch(), -0.3f, 1e-6f) << "30 down tilts down";
    EXPECT_TRUE(Send(Mouse(MOUSE_EVENT_UP, 150, 130)));
    EXPECT_TRUE(Send(Mouse(MOUSE_EVENT_MOVE, 400, 400)));
    EXPECT_NEAR(Eye().GetYaw(), 0.5f, 1e-6f) << "released: no turn";
}

TEST_F(FreeCameraTest, FreezeKeyHandsEveryEventToThePlayerUntilReleased) {
    mCamera->Begin();
    const V3 start = Eye().GetPosition();
    EXPECT_FALSE(Send(Key(KEYBOARD_EVENT_PRESSED, CFreeCamera::eKeyFreeze))) << "the freeze key passes on";
    // The event is passed on and yet noted: this key is still held when the freeze ends, and moves
    // the camera then.
    EXPECT_FALSE(Send(Key(KEYBOARD_EVENT_PRESSED, CFreeCamera::eKeyForward)));
    EXPECT_FALSE(Send(Key(KEYBOARD_EVENT_PRESSED, 10))) << "any key";
    EXPECT_FALSE(Send(Mouse(MOUSE_EVENT_DOWN, 10, 10)));
    EXPECT_FALSE(Send(Mouse(MOUSE_EVENT_MOVE, 60, 10)));
    mCamera->OnTick();
    ExpectNear(Eye().GetPosition(), start, 0.0f, "frozen: still");
    EXPECT_FLOAT_EQ(Eye().GetYaw(), 0.0f) << "frozen: no mouse look";
    EXPECT_TRUE(Send(Key(KEYBOARD_EVENT_RELEASED, CFreeCamera::eKeyFreeze))) << "the release is taken";
    EXPECT_TRUE(Send(Key(KEYBOARD_EVENT_PRESSED, 10)));
    mCamera->OnTick();
    ExpectNear(Eye().GetPosition(), start + Eye().GetViewDirection() * 0.25f, 1e-5f,
               "the forward key held through the freeze moves it now");
}

TEST_F(FreeCameraTest, FrameIsTheCameraPoseWithTheDefaultFieldOfView) {
    Eye().SetPosition(V3(1.0f, 2.0f, 3.0f));
    Eye().SetYaw(1.5707963f);
    TCameraParameters view;
    // A value other than 0.6, so that a field of view left unwritten would show.
    view.mFov = 0.1f;
    // The pose was set without a tick and must come out whole at 0.7, so it is not blended with an
    // earlier one.
    mCamera->OnFrame(&view, 0.7f);
    ExpectNear(view.mEye, V3(1.0f, 2.0f, 3.0f), 0.0f, "eye");
    ExpectNear(view.mTarget, V3(2.0f, 2.0f, 3.0f), 1e-6f, "one along the view, +x at yaw pi/2");
    ExpectNear(view.mUp, V3(0.0f, 0.0f, 1.0f), 1e-6f, "up");
    EXPECT_FLOAT_EQ(view.mFov, 0.6f);
}

// Installed as the level's active camera it sees the input first and the
// level looks through it; the game camera keeps ticking.
TEST_F(FreeCameraTest, ActiveCameraOfTheLevelTakesInputAndSuppliesTheView) {
    // The tick makes sure that the level has made its own game camera, which GetOwn gives below.
    mLevel->OnTick();
    CLevelImplProbe(*mLevel).GetCameras().SetActive(mCamera.get());
    Eye().SetPosition(V3(-7.0f, 0.0f, 2.0f));
    mLevel->OnFrame(33, 0.0f);
    ExpectNear(CLevelImplProbe(*mLevel).GetCameras().GetPosition(), V3(-7.0f, 0.0f, 2.0f), 0.0f, "the level's view");
    const uint32_t gameTicks = CGameCameraProbe(*CLevelImplProbe(*mLevel).GetCameras().GetOwn()).GetTickCount();
    Send(Key(KEYBOARD_EVENT_PRESSED, CFreeCamera::eKeyForward));
    mLevel->OnTick();
    EXPECT_EQ(CGameCameraProbe(*CLevelImplProbe(*mLevel).GetCameras().GetOwn()).GetTickCount(), gameTicks + 1) << "the game camera ticks beside it";
    // At yaw 0 the view is along +y, so one tick adds 0.25 to y.
    ExpectNear(Eye().GetPosition(), V3(-7.0f, 0.25f, 2.0f), 1e-6f, "the active camera ticks too");
    // The level was given the bare pointer, so it is taken out before the fixture destroys the
    // camera.
    CLevelImplProbe(*mLevel).GetCameras().SetActive(nullptr);
}

}  // namespace
