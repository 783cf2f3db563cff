// The packaged arena's tank driven by its player through the movement stick,
// ticked by the level: boarded, the rider sits where it stands, with the
// stick held too; its hull, the box that stands for the rider in the world,
// rams a soldier it touches with 100 x |speed| a tick (the tank itself
// unhurt), and stops at a static wall's face without sinking into it, still
// under the rider and with no speed left. Boarding clears the first-person
// view's depth clear, the grenade throw-back buttons and the crouch, and
// the exit gives the first two back; moving into another vehicle lets the
// first go; aiming from it while it moves shakes the view. The "follow_rails" action rides the boarded tank along a rails
// path of the arena's logic map through the physics world: the hull turns
// and drives from node to node whatever the stick says, and a wall across
// the rails stops it at its face.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entity/CEntityImpl.h"
#include "frontend/CEngine.h"
#include "level/CLevelImpl.h"
#include "core/CSingleton.h"
#include "scene/CHUD.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/CGameCamera.h"
#include "scene/CVehicle.h"
#include "scene/puppeteers/CAnimator.h"
#include "scene/script/CScriptActionsVehicle.h"
#include "logic/CLogicMap.h"
#include "utils/GameMath.h"
#include "LevelFixture.h"
#include "TestProbes.h"
#include "phy/CGeom.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using V3 = GVec3<float>;

// The tank (level_demo) faces -y, its hull's half length 1.9 and half
// height 0.8; boarded at a clear spot by the arena's west wall, it has 7.7
// units of floor ahead, up to the south-west pillar. The stick's centre on
// the phone layout, and the stick pushed fully up, which drives the tank
// forward.
constexpr float kHullHalfLength = 1.9f;
constexpr float kHullHalfHeight = 0.8f;
const V3 kBoardAt(-8.0f, 2.0f, 0.0f);
constexpr float kStickX = 64.0f;
constexpr float kStickY = 256.0f;
constexpr float kStickForward = 200.0f;
constexpr uintptr_t kStickFinger = 7;

class ArenaTank : public leveltest::LevelFixture {
protected:
    void TearDown() override {
        if (mArena != nullptr) CLevel(mArena).End();
        LevelFixture::TearDown();
    }
    // The arena past its intro, its tank moved to kBoardAt (its body, its
    // entity's place and the vehicle's) with the player 2.5 units east of it,
    // and the player in it, as the "enter_vehicle" action boards it; the
    // stick pushed forward first when held.
    void Board(bool stickHeld = false, bool crouched = false) {
        mArena = LoadPackagedArenaPastItsIntro();
        ASSERT_NE(mArena, nullptr);
        mPlayer = mArena->GetPlayerEntity();
        ASSERT_NE(mPlayer, nullptr);
        const V3 beside = kBoardAt + V3(2.5f, 0.0f, 0.0f);
        mPlayer->mIntention.AddAction(eActionTeleport).mPayload = beside;
        for (int tick = 0; tick < 10 && std::hypot(Rider().x - beside.x, Rider().y - beside.y) > 1e-3f; ++tick) {
            Tick();
        }
        ASSERT_LT(std::hypot(Rider().x - beside.x, Rider().y - beside.y), 1e-3f);
        CEntity carrier = mArena->GetEntities().Find(TEntityName("tank"));
        ASSERT_TRUE(carrier);
        mVehicle = SceneVehicle(carrier.GetState().GetVehicle());
        ASSERT_NE(mVehicle, nullptr);
        phy::CGeom* body = carrier.GetState().GetPhyGeom();
        ASSERT_NE(body, nullptr);
        const V3 centre(kBoardAt.x, kBoardAt.y, body->mPose.mPos.z);
        phyGeom(body->mWeak).SetPQ(GPosQuat<float>(centre, body->mPose.mQuat));
        carrier.GetState().TeleportPhyPosition(centre);
        mVehicle->SetPosition(centre);
        mVehicle->mOwner = carrier;
        TPickupVehicleInfo boarding;
        boarding.mVehicle = carrier.GetName();
        boarding.mVehicleId = carrier.GetId();
        boarding.mVehicleObject = dtl::CRefPtr<CVehicle>(mVehicle);
        if (stickHeld) PushStickForward();
        if (crouched) Controller().SetCrouch(true);
        mPlayer->mIntention.AddAction(eActionPickupVehicle).mPayload = boarding;
        for (int tick = 0; tick < 10 && !mPlayer->mState.IsInVehicle(); ++tick) Tick();
        ASSERT_TRUE(mPlayer->mState.IsInVehicle());
        ASSERT_NE(mPlayer->mState.GetVehicleGeom(), nullptr) << "the hull stands for the rider";
        ASSERT_LT(std::hypot(Rider().x - kBoardAt.x, Rider().y - kBoardAt.y), 1e-3f) << "he sits where it stands";
        ASSERT_LT(std::hypot(Hull().x - kBoardAt.x, Hull().y - kBoardAt.y), 1e-3f) << Hull().x << ", " << Hull().y;
        mTankLife = mPlayer->mState.GetLife();
    }
    void Tick() {
        mArena->OnTick();
        mArena->OnFrame(33, 1.0f);
    }
    void PushStickForward() {
        leveltest::Touch(*mArena, krt::input::MOUSE_EVENT_DOWN, kStickX, kStickY, kStickFinger);
        leveltest::Touch(*mArena, krt::input::MOUSE_EVENT_MOVE, kStickX, kStickForward, kStickFinger);
    }
    CPlayerController& Controller() { return *dynamic_cast<CPlayerController*>(mPlayer->mController); }
    // A grenade's throw-back button at (300, 100), tapped through the level:
    // the grenade the input reports (-1 for none).
    int32_t TapThrowBack() {
        Controller().mInput.SyncGrenadeButton(42, GVec2<int>(300, 100));
        leveltest::Touch(*mArena, krt::input::MOUSE_EVENT_DOWN, 300.0f, 100.0f, 9);
        leveltest::Touch(*mArena, krt::input::MOUSE_EVENT_UP, 300.0f, 100.0f, 9);
        const int32_t tapped = Controller().mInput.GrenadeButtonTapped();
        Controller().mInput.InvalidateGrenadeButton(42);
        return tapped;
    }
    V3 Hull() const { return mPlayer->mState.GetVehicleGeom()->mPose.mPos; }
    V3 Rider() const { return mPlayer->mState.GetPhyGeom()->mPose.mPos; }

    CLevelImpl* mArena = nullptr;
    CEntityImpl* mPlayer = nullptr;
    CVehicle* mVehicle = nullptr;
    float mTankLife = 0.0f;
};

TEST_F(ArenaTank, TheMovingHullRamsTheSoldierItTouches) {
    Board();
    ASSERT_FALSE(HasFatalFailure());
    // A soldier (radius 0.4) 2.7 ahead of the hull's front: the tank
    // reaches it faster than 0.1 a tick, the least speed that rams.
    const float front = Hull().y - kHullHalfLength;
    CEntity soldier = CLevelImplProbe(*mArena).GetScriptHost().CreateEntity(
        CLevelScriptHost::TStr("rammed"), CLevelScriptHost::TStr("soldier"),
        GPosQuat<float>(V3(Hull().x, front - 3.1f, 0.0f), numeric::TQuaternion<float>(0, 0, 0, 1)));
    ASSERT_TRUE(soldier);
    CEntityImpl& victim = *soldier.GetImpl();
    // What the difficulty makes of a touch's point for this soldier: a
    // 10-point touch from the player, its life given back.
    const float life = victim.mState.GetLife();
    const V3 at = victim.mState.GetPhyPosQuat().mPos;
    victim.mState.AddDamage(mPlayer->mId, eEntityPlayer, 10.0f, at, at,
                            CLevelCollisionsProbe(CLevelImplProbe(*mArena).GetCollisions()).GetTouchWeapon(), false, false);
    const float scale = (life - victim.mState.GetLife()) / 10.0f;
    ASSERT_GT(scale, 0.0f);
    victim.mState.SetLife(life);
    PushStickForward();
    std::vector<float> rams;
    for (int tick = 0; tick < 90 && victim.mState.GetLife() > 0.0f; ++tick) {
        const float before = victim.mState.GetLife();
        Tick();
        const float taken = before - victim.mState.GetLife();
        const float speed = std::fabs(mVehicle->mCurrentSpeed);
        if (taken > 0.0f) {
            SCOPED_TRACE(tick);
            EXPECT_GT(speed, 0.1f) << "only a moving hull rams";
            EXPECT_NEAR(taken, std::fmin(before, 100.0f * speed * scale), 1e-3f) << "100 x |speed| a tick";
            EXPECT_EQ(victim.mState.GetDamageReceived().mWeapon.Get(),
                      CLevelCollisionsProbe(CLevelImplProbe(*mArena).GetCollisions()).GetTouchWeapon());
            rams.push_back(taken);
        }
    }
    EXPECT_FALSE(rams.empty()) << "the hull touched the soldier";
    EXPECT_EQ(victim.mState.GetLife(), 0.0f) << "rammed to death";
    EXPECT_EQ(mPlayer->mState.GetLife(), mTankLife) << "the tank takes nothing from the touch";
}

// A soldier run over by the tank, which then stops with its hull over his
// body: the rifle he drops falls to the floor under the hull, not onto its
// roof (left lying, as the campaign's levels leave them), and neither body
// nor rifle lifts or sinks the tank, with its rider or, once he has got out,
// empty.
TEST_F(ArenaTank, StoppedOverASoldierItRanOverTheTankNeitherRisesNorSinks) {
    Board();
    ASSERT_FALSE(HasFatalFailure());
    mArena->Settings().removeDroppedWeapons = false;
    const CEntity carrier = mArena->GetEntities().Find(TEntityName("tank"));
    const float standing = carrier.GetState().GetPhyGeom()->mPose.mPos.z;
    const float seated = Rider().z;
    // A little left of the hull's middle, 2.7 ahead of its front.
    const float front = Hull().y - kHullHalfLength;
    CEntity soldier = CLevelImplProbe(*mArena).GetScriptHost().CreateEntity(
        CLevelScriptHost::TStr("crushed"), CLevelScriptHost::TStr("soldier"),
        GPosQuat<float>(V3(Hull().x - 0.6f, front - 3.1f, 0.0f), numeric::TQuaternion<float>(0, 0, 0, 1)));
    ASSERT_TRUE(soldier);
    CEntityImpl& victim = *soldier.GetImpl();
    PushStickForward();
    for (int tick = 0; tick < 90 && victim.mState.GetLife() > 0.0f; ++tick) Tick();
    ASSERT_EQ(victim.mState.GetLife(), 0.0f) << "run over";
    leveltest::Touch(*mArena, krt::input::MOUSE_EVENT_UP, kStickX, kStickForward, kStickFinger);
    CEntity rifle;
    for (int tick = 0; tick < 150; ++tick) {
        Tick();
        SCOPED_TRACE(tick);
        EXPECT_NEAR(Hull().z, kHullHalfHeight, 1e-3f) << "the hull stays on the floor";
        EXPECT_NEAR(Rider().z, seated, 1e-3f) << "and its rider in his seat";
        const V3 off = Hull() - Rider();
        EXPECT_LT(std::hypot(off.x, off.y), 1e-4f) << "the hull stays under its rider";
        if (!rifle) rifle = mArena->GetEntities().Find(TEntityName("enemy_pickup_weapon"));
    }
    EXPECT_LT(std::fabs(mVehicle->mCurrentSpeed), 0.01f) << "stopped";
    // Both under the hull (half width 1.35, half length 1.9).
    const V3 body = victim.mState.GetPhyPosQuat().mPos;
    EXPECT_LT(std::fabs(body.x - Hull().x), 1.35f);
    EXPECT_LT(std::fabs(body.y - Hull().y), kHullHalfLength);
    ASSERT_TRUE(rifle) << "the soldier dropped his rifle";
    const V3 lying = rifle.GetState().GetPhyPosQuat().mPos;
    EXPECT_LT(std::fabs(lying.x - Hull().x), 1.35f);
    EXPECT_LT(std::fabs(lying.y - Hull().y), kHullHalfLength);
    EXPECT_LT(lying.z, 0.5f) << "on the floor, not on the hull's roof (at 2 x 0.8)";
    mPlayer->mIntention.AddAction(eActionLeaveVehicle);
    for (int tick = 0; tick < 10 && mPlayer->mState.IsInVehicle(); ++tick) Tick();
    ASSERT_FALSE(mPlayer->mState.IsInVehicle());
    for (int tick = 0; tick < 30; ++tick) Tick();
    EXPECT_NEAR(carrier.GetState().GetPhyGeom()->mPose.mPos.z, standing, 1e-3f) << "the empty tank stands as before";
}

// The stick already held when he gets in drives the tank on from where it
// stands (along its heading, whichever way the view still turned toward),
// never from where he stood 2.5 units away.
TEST_F(ArenaTank, BoardedWithTheStickHeldItDrivesOnFromWhereItStood) {
    Board(true);
    ASSERT_FALSE(HasFatalFailure());
    for (int tick = 0; tick < 10; ++tick) {
        Tick();
        const V3 off = Hull() - kBoardAt;
        EXPECT_LT(std::fabs(off.x), 1e-3f) << "tick " << tick << ": along its heading";
        EXPECT_LT(std::fabs(off.y), 0.3f) << "tick " << tick << ": ramping up from rest";
    }
}

TEST_F(ArenaTank, TheHullStopsAtAWallsFaceUnderItsRider) {
    Board();
    ASSERT_FALSE(HasFatalFailure());
    // A static wall across the tank's way, its face 1.5 ahead of the hull's
    // front.
    const float face = Hull().y - kHullHalfLength - 1.5f;
    const float x = Hull().x;
    AddWall(*mArena, V3(x, face - 0.25f, 1.0f), V3(2.5f, 0.25f, 1.0f));
    PushStickForward();
    float deepest = -1.0f;
    for (int tick = 0; tick < 75; ++tick) {
        Tick();
        deepest = std::fmax(deepest, face - (Hull().y - kHullHalfLength));
        const V3 off = Hull() - Rider();
        EXPECT_LT(std::hypot(off.x, off.y), 1e-4f) << "tick " << tick << ": the hull stays under its rider";
        EXPECT_NEAR(Hull().z, kHullHalfHeight, 1e-3f) << "tick " << tick << ": on the floor";
    }
    EXPECT_LT(deepest, 0.01f) << "the hull never ends a tick inside the wall";
    EXPECT_NEAR(Hull().y - kHullHalfLength, face, 0.01f) << "it stops at the wall's face";
    EXPECT_NEAR(Hull().x, x, 1e-3f);
    // Held at the face, it keeps no speed it does not make: no ram, no roll.
    EXPECT_LT(std::fabs(mVehicle->mCurrentSpeed), 0.01f);
    EXPECT_EQ(mPlayer->mState.GetLife(), mTankLife);
}

// The rails: from where the tank was boarded east past the arena's middle,
// turning a little north of it, south of the cover box; the last node lies
// 7 units from the east wall's face.
const V3 kRails[] = {V3(-8.0f, 2.0f, 0.0f), V3(-2.0f, 1.0f, 0.0f), V3(2.0f, 1.0f, 0.0f)};
// A node counts as reached within this, in the horizontal plane.
constexpr float kNodeReached = 5.0f;

class ArenaRails : public ArenaTank {
protected:
    // The "follow_rails" action of the player on `path`, active, as the
    // script manager activates it.
    void Ride(const char* path, std::initializer_list<V3> points) {
        ASSERT_TRUE(mArena->GetLogicMap().AddPath(TLogicStr(path), std::vector<V3>(points)));
        guitest::TextRes dict(std::string("{ .type follow_rails .name ") + path + " }");
        mRide.reset(static_cast<CScriptAction_FollowRails*>(CScriptAction::CreateAction(
            0, CScriptAction::TStr("ride"), CScriptAction::GetTypeFromName(CScriptAction::TStr("follow_rails")),
            dict.Root(), CLevelImplProbe(*mArena).GetScriptHost())));
        ASSERT_NE(mRide, nullptr);
        mRide->SetState(CScriptAction::eActive);
    }
    // One tick of the level after the action's update, as the level runs
    // the script before its controllers.
    void RideTick() {
        if (mRide->GetState() == CScriptAction::eActive) mRide->Update();
        Tick();
    }
    std::unique_ptr<CScriptAction_FollowRails> mRide;
};

TEST_F(ArenaRails, TheRideDrivesTheHullFromNodeToNodeWhateverTheStickSays) {
    Board();
    ASSERT_FALSE(HasFatalFailure());
    Ride("line_rails_east", {kRails[0], kRails[1], kRails[2]});
    ASSERT_FALSE(HasFatalFailure());
    // The stick pulled fully back all the while: a driven tank would back
    // away south.
    leveltest::Touch(*mArena, krt::input::MOUSE_EVENT_DOWN, kStickX, kStickY, kStickFinger);
    leveltest::Touch(*mArena, krt::input::MOUSE_EVENT_MOVE, kStickX, kStickY + 56.0f, kStickFinger);
    std::vector<int> nodes;
    int ticks = 0;
    for (; ticks < 600 && mRide->GetState() == CScriptAction::eActive; ++ticks) {
        RideTick();
        const int32_t node = CScriptAction_FollowRailsProbe(*mRide).GetNodeIndex();
        if (nodes.empty() || nodes.back() != node) nodes.push_back(node);
        if (mRide->GetState() != CScriptAction::eActive) break;
        SCOPED_TRACE(ticks);
        EXPECT_TRUE(mVehicle->mOnRails) << "the ride holds the vehicle";
        EXPECT_FALSE(mArena->GetWorldServices().mHud->Icons().mTankIconVisible) << "no driving direction on rails";
        const V3 off = Hull() - Rider();
        EXPECT_LT(std::hypot(off.x, off.y), 1e-4f) << "the hull stays under its rider";
        EXPECT_NEAR(Hull().z, kHullHalfHeight, 1e-3f) << "on the floor";
        EXPECT_GT(Hull().y, -0.5f) << "never backed away south";
    }
    ASSERT_EQ(mRide->GetState(), CScriptAction::eCompleted) << "the ride ends in " << ticks << " ticks";
    EXPECT_EQ(nodes, (std::vector<int>{0, 1, 2})) << "node after node";
    EXPECT_FALSE(mVehicle->mOnRails) << "the flag goes with the ride";
    EXPECT_LT(std::hypot(Hull().x - kRails[2].x, Hull().y - kRails[2].y), kNodeReached) << Hull().x << ", " << Hull().y;
    EXPECT_GT(Hull().x, kRails[1].x - kNodeReached) << "it drove east";
    // Heading east (a body faces its -y: yaw pi/2 looks along +x).
    EXPECT_LT(std::fabs(DiffAngles(mVehicle->mHeadingYaw, 1.5707964f)), 0.35f) << mVehicle->mHeadingYaw;
    EXPECT_EQ(mPlayer->mState.GetLife(), mTankLife);
}

TEST_F(ArenaRails, AWallAcrossTheRailsStopsTheHullAtItsFace) {
    Board();
    ASSERT_FALSE(HasFatalFailure());
    // A wall across the rails 4 units east of the start, wider than the hull.
    const float face = kBoardAt.x + 4.0f;
    AddWall(*mArena, V3(face + 0.25f, kBoardAt.y, 1.0f), V3(0.25f, 3.0f, 1.0f));
    Ride("line_rails_walled", {kBoardAt, V3(kBoardAt.x + 12.0f, kBoardAt.y, 0.0f)});
    ASSERT_FALSE(HasFatalFailure());
    float deepest = -1.0f;
    for (int tick = 0; tick < 300; ++tick) {
        RideTick();
        deepest = std::fmax(deepest, Hull().x + kHullHalfLength - face);
    }
    EXPECT_EQ(mRide->GetState(), CScriptAction::eActive) << "the last node was never reached";
    EXPECT_TRUE(mVehicle->mOnRails);
    EXPECT_LT(deepest, 0.01f) << "the hull never ends a tick inside the wall";
    EXPECT_NEAR(Hull().x + kHullHalfLength, face, 0.05f) << "it stops at the wall's face, turned east";
}

}  // namespace

namespace {

TEST_F(ArenaTank, BoardingClearsThePlayerSceneTheThrowBackAndTheCrouchAndLeavingGivesThemBack) {
    Board(false, true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(mEngine->mClearPlayerScene) << "inside, the first-person view's depth is not cleared";
    EXPECT_FALSE(Controller().mInput.mOfferThrowBack);
    EXPECT_EQ(TapThrowBack(), -1) << "inside, no throw-back";
    EXPECT_FALSE(Controller().mCrouched) << "he stood up to board";
    Tick();
    EXPECT_FALSE(mEngine->mClearPlayerScene) << "the controller leaves it alone inside";
    Controller().mInput.SetControlEnabled(CPlayerInput::eControlMove, false);
    Controller().mInput.SetAim(true);
    mPlayer->mIntention.AddAction(eActionLeaveVehicle);
    for (int tick = 0; tick < 10 && mPlayer->mState.IsInVehicle(); ++tick) Tick();
    ASSERT_FALSE(mPlayer->mState.IsInVehicle());
    EXPECT_TRUE(mEngine->mClearPlayerScene);
    EXPECT_TRUE(Controller().mInput.mOfferThrowBack);
    EXPECT_TRUE(Controller().mInput.IsControlEnabled(CPlayerInput::eControlMove));
    EXPECT_FALSE(Controller().mInput.mCommand.aim) << "out of the vehicle, not aiming";
    EXPECT_EQ(TapThrowBack(), 42) << "on foot a throw-back tap is reported";
}

// Aiming in the tank (its rider's animator in the aim mode) covers the
// screen with the tank's aiming frame.
TEST_F(ArenaTank, AimingShowsTheTanksAimingFrame) {
    Board();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(mVehicle->mAnimator, mPlayer->GetAnimator()) << "the rider's animator";
    mVehicle->mFrameSpriteId = 52;  // the template names no frame
    CHUD& hud = *mArena->GetWorldServices().mHud;
    Tick();
    EXPECT_EQ(hud.PlayerState().mAimOverlaySprite, -1) << "not aiming";
    Controller().mInput.SetAim(true);
    for (int tick = 0; tick < 3; ++tick) Tick();
    EXPECT_EQ(hud.PlayerState().mAimOverlaySprite, 52) << "aiming";
}

// Aiming from the driven tank shakes the view a little; aiming from the
// tank standing still, or driving it without aiming, does not.
TEST_F(ArenaTank, AimingFromTheMovingTankShakesTheView) {
    Board(true);
    ASSERT_FALSE(HasFatalFailure());
    const auto* camera = dynamic_cast<const CGameCamera*>(mArena->GetGameCamera());
    ASSERT_NE(camera, nullptr);
    auto largestShake = [&](int ticks) {
        float largest = 0.0f;
        for (int tick = 0; tick < ticks; ++tick) {
            Tick();
            const V3 shake = CGameCameraProbe(*camera).GetShake();
            largest = std::max(largest, std::max(std::fabs(shake.x), std::max(std::fabs(shake.y), std::fabs(shake.z))));
        }
        return largest;
    };
    EXPECT_EQ(largestShake(10), 0.0f) << "driving without aiming";
    ASSERT_GT(mVehicle->mSpeed, 0.0f) << "the tank moves";
    Controller().mInput.SetAim(true);
    EXPECT_GT(largestShake(10), 0.004f) << "aiming while it moves";
    leveltest::Touch(*mArena, krt::input::MOUSE_EVENT_UP, kStickX, kStickForward, kStickFinger);
    for (int tick = 0; tick < 60 && mVehicle->mSpeed > 0.0f; ++tick) Tick();
    ASSERT_EQ(mVehicle->mSpeed, 0.0f) << "the tank stopped";
    EXPECT_EQ(largestShake(10), 0.0f) << "aiming while it stands";
}

// Aiming in the tank and stopping: the rider's aim mode clears, and the
// aiming frame goes with it.
TEST_F(ArenaTank, StoppingAimingClearsTheAimModeAndTheTanksAimingFrame) {
    Board();
    ASSERT_FALSE(HasFatalFailure());
    mVehicle->mFrameSpriteId = 52;  // the template names no frame
    CHUD& hud = *mArena->GetWorldServices().mHud;
    auto* animator = static_cast<CAnimator*>(mPlayer->GetAnimator()->GetAnimatorInterface());
    const TEntityName aim("mode_aim");
    Controller().mInput.SetAim(true);
    for (int tick = 0; tick < 3; ++tick) Tick();
    ASSERT_EQ(hud.PlayerState().mAimOverlaySprite, 52) << "aiming";
    Controller().mInput.SetAim(false);
    for (int tick = 0; tick < 10; ++tick) Tick();
    EXPECT_EQ(animator->GetModeState(aim), CAnimator::eModeUnset) << "the aim mode left";
    EXPECT_EQ(hud.PlayerState().mAimOverlaySprite, -1) << "the frame went";
}

// A script that moves the rider from the tank into the static gun (one that
// cannot be left, here) takes the tank's aiming frame, dimmed crosshair and
// leave button off the HUD; the tank no longer answers to his controller.
TEST_F(ArenaTank, MovedIntoAnotherVehicleTheFirstOnesFrameCrosshairAndLeaveButtonGo) {
    Board();
    ASSERT_FALSE(HasFatalFailure());
    Tick();
    CHUD& hud = *mArena->GetWorldServices().mHud;
    ASSERT_EQ(hud.Icons().mLeaveVehicleIcon, CHUDIcons::eIconLeaveVehicle) << "the tank can be left";
    hud.PlayerState().mAimOverlaySprite = 52;  // the tank's aiming frame
    hud.PlayerState().mCrosshairFade = 0.25f;
    CEntity gun = mArena->GetEntities().Find(TEntityName("vehicle_static_gun"));
    ASSERT_TRUE(gun);
    CVehicle* second = SceneVehicle(gun.GetState().GetVehicle());
    ASSERT_NE(second, nullptr);
    second->mPlayerCanLeave = false;
    second->mOwner = gun;
    TPickupVehicleInfo boarding;
    boarding.mVehicle = gun.GetName();
    boarding.mVehicleId = gun.GetId();
    boarding.mVehicleObject = dtl::CRefPtr<CVehicle>(second);
    mPlayer->mIntention.AddAction(eActionPickupVehicle).mPayload = boarding;
    for (int tick = 0; tick < 10 && mPlayer->mState.GetVehicle() != second; ++tick) Tick();
    ASSERT_EQ(mPlayer->mState.GetVehicle(), second);
    Tick();
    EXPECT_EQ(hud.PlayerState().mAimOverlaySprite, -1) << "the tank's frame went";
    EXPECT_NE(hud.Icons().mLeaveVehicleIcon, CHUDIcons::eIconLeaveVehicle) << "the gun cannot be left";
    EXPECT_EQ(mVehicle->mPlayerController, nullptr) << "the tank lets the rider go";
    EXPECT_EQ(second->mPlayerController, &Controller());
}

}  // namespace
