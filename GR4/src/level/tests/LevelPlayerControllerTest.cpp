// The level and its player's local player controller: the level as host
// (its camera position and its projection, against glm's perspective and
// look-at; posture changes and death-zone deaths counted in the statistics),
// the game camera's field of view reaching the scene cameras' projection,
// touches through the level reaching the touch controls, the packaged
// player's eye at a soldier's eyes, standing and crouched, the heading of
// the packaged tank he drives in his state, and the tank's speed against
// the wall that stops it.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "entity/LogicMapTypes.h"
#include "scene/controllers/CPlayerController.h"
#include "LevelFixture.h"
#include "scene/CHUD.h"
#include "scene/CVehicle.h"
#include "gfx/CScnCam.h"
#include "krt/input/TInputEvent.h"
#include "tests/ProgressRecorders.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using V3 = GVec3<float>;

class LevelPlayerController : public leveltest::LevelFixture {
protected:
    // The player's level, three frames on; `tuning` (when given) is its
    // own tuning from before its player is made.
    CLevelImpl& Level(const TGameParams* tuning = nullptr) {
        CLevelImpl& level =
            NewLevel("{ .entities [ { .name me .type player .position <1. 2. 0.> .rotation <0. 0. 1. 0.>"
                     "  .geometry { .radius 0.3 .height 1.8 } } ] }");
        if (tuning != nullptr) CLevelImplProbe(level).GetGameParams() = *tuning;
        EXPECT_NE(LoadAll(), 0u) << "the level loads";
        for (int i = 0; i < 3; ++i) {
            level.OnTick();
            level.OnFrame(33, 1.0f);
        }
        return level;
    }
    CPlayerController* Controller(CLevelImpl& level) {
        return dynamic_cast<CPlayerController*>(level.GetPlayerEntity()->mController);
    }
};

TEST_F(LevelPlayerController, ProjectsThroughTheLevelsCameraAsGlmDoes) {
    CLevelImpl& level = Level();
    ASSERT_NE(Controller(level), nullptr) << "the player has the local player controller";
    const IPlayerHost& host = CLevelImplProbe(level).GetPlayerHost();
    ASSERT_NE(host.GetCurrentCameraPos(), nullptr);
    const V3 eye = *host.GetCurrentCameraPos();
    EXPECT_EQ(eye.x, CLevelImplProbe(level).GetCameras().GetPosition().x);
    EXPECT_EQ(eye.z, CLevelImplProbe(level).GetCameras().GetPosition().z);
    EXPECT_NEAR(eye.x, 1.0f, 1e-4f) << "at the player";
    EXPECT_NEAR(eye.y, 2.0f, 1e-4f);

    const gfx::CScnCam* camera = CLevelImplProbe(level).GetCamera().Get();
    ASSERT_NE(camera, nullptr);
    const V3 view = Controller(level)->mCamera.GetViewDirection();
    const glm::vec3 e(eye.x, eye.y, eye.z);
    const glm::mat4 clip =
        glm::perspective(camera->GetFOV(true), camera->GetAspect(), camera->GetNear(), camera->GetFar()) *
        glm::lookAt(e, e + glm::vec3(view.x, view.y, view.z), glm::vec3(0.0f, 0.0f, 1.0f));
    const V3 points[] = {eye + view * 10.0f, eye + view * 5.0f + V3(1.0f, 0.5f, 0.8f),
                         eye + view * 3.0f + V3(-2.0f, 1.0f, -0.5f), eye - view * 4.0f + V3(0.3f, 0.0f, 0.2f)};
    for (const V3& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
        V3 got;
        ASSERT_TRUE(host.Project(p, got));
        const glm::vec4 want = clip * glm::vec4(p.x, p.y, p.z, 1.0f);
        EXPECT_NEAR(got.z, want.w, 1e-3f) << "w: the depth along the view";
        EXPECT_NEAR(got.x, want.x, 1e-3f);
        EXPECT_NEAR(got.y, want.y, 1e-3f);
    }
    V3 behind;
    ASSERT_TRUE(host.Project(eye - view * 4.0f, behind));
    EXPECT_LT(behind.z, 0.0f) << "behind the camera";
}

// The game camera starts at 0.39; a request of 0.8 eases in by 70 % a tick
// and the scene's cameras follow it.
TEST_F(LevelPlayerController, GameCameraFieldOfViewReachesTheSceneCameras) {
    CLevelImpl& level = Level();
    const gfx::CScnCam* camera = CLevelImplProbe(level).GetCamera().Get();
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->GetFOV(true), 0.39f, 1e-6f);
    level.GetPlayerEntity()->mIntention.AddAction(eActionSetFov).mPayload = 0.8f;
    level.OnTick();
    level.OnFrame(33, 1.0f);
    EXPECT_NEAR(camera->GetFOV(true), 0.3f * 0.39f + 0.7f * 0.8f, 1e-5f);
    for (int i = 0; i < 20; ++i) {
        level.OnTick();
        level.OnFrame(33, 1.0f);
    }
    for (const gfxScnCam& scene : {CLevelImplProbe(level).GetCamera(), CLevelImplProbe(level).GetRenderCamera()}) {
        ASSERT_NE(scene.Get(), nullptr);
        EXPECT_FLOAT_EQ(scene.Get()->GetFOV(true), 0.8f);
    }
}

using leveltest::Touch;

// Ends a packaged level the test loaded, however the test leaves.
struct TLevelEnd {
    CLevelImpl* level;
    ~TLevelEnd() { CLevel(level).End(); }
};

// A drag of 72 units to the right on the look stick's right half: the
// first move takes hold; the frame comes before the finger lifts, which
// drops what is not yet used.
void DragLookStickRight72(CLevelImpl& level) {
    Touch(level, krt::input::MOUSE_EVENT_DOWN, 300, 160, 2);
    Touch(level, krt::input::MOUSE_EVENT_MOVE, 300, 160, 2);
    Touch(level, krt::input::MOUSE_EVENT_MOVE, 372, 160, 2);
    level.OnFrame(33, 1.0f);
    Touch(level, krt::input::MOUSE_EVENT_UP, 372, 160, 2);
}

// The stick at the packaged layout's "MovementStick" pushed fully forward
// for 15 ticks, half a second: how far the player went.
V3 WalkForwardHalfASecond(CLevelImpl& level) {
    const V3 start = level.GetPlayerEntity()->mState.GetPhyPosQuat().mPos;
    Touch(level, krt::input::MOUSE_EVENT_DOWN, 64, 256, 1);
    Touch(level, krt::input::MOUSE_EVENT_MOVE, 64, 200, 1);
    for (int i = 0; i < 15; ++i) {
        level.OnTick();
        level.OnFrame(33, 1.0f);
    }
    Touch(level, krt::input::MOUSE_EVENT_UP, 64, 200, 1);
    return level.GetPlayerEntity()->mState.GetPhyPosQuat().mPos - start;
}

// The stick at the packaged layout's "MovementStick", pushed fully forward,
// walks the player along its view; a drag on the look stick's right half
// turns the view by the travel over the width at turning scale 2 on the
// next frame; a tap in the "Crouch" box crouches.
TEST_F(LevelPlayerController, TouchesReachThePlayersControlsThroughTheHudLayout) {
    CLevelImpl& level = Level();
    CPlayerController* controller = Controller(level);
    ASSERT_NE(controller, nullptr);
    const float yaw = controller->mCamera.GetYaw();

    const V3 moved = WalkForwardHalfASecond(level);
    EXPECT_GT(moved.y, 1.0f) << "about 3 units in half a second at speed 6, along +y";
    EXPECT_NEAR(moved.x, 0.0f, 0.05f);

    // 72 / 480 at turning scale 2 is 0.3.
    DragLookStickRight72(level);
    EXPECT_NEAR(controller->mCamera.GetYaw(), yaw + 0.3f, 1e-4f) << "a 72-unit drag to the right";

    EXPECT_FALSE(controller->mCrouched);
    Touch(level, krt::input::MOUSE_EVENT_DOWN, 436, 204, 3);
    Touch(level, krt::input::MOUSE_EVENT_UP, 436, 204, 3);
    level.OnTick();
    EXPECT_TRUE(controller->mCrouched) << "the crouch button";
}

// The player walks at its level's run and crouch speeds, whatever the
// game's tuning says: the stick held fully forward for 15 ticks covers the
// speed times half a second, standing and crouched.
TEST_F(LevelPlayerController, ThePlayerWalksAtItsLevelsSpeedsNotTheGames) {
    TGameParams& game = CSingleton<TGameParams>::Get();
    const struct TKept {
        TGameParams& game;
        const TGameParams params;
        ~TKept() { game = params; }
    } kept{game, game};
    game.mPlayerSpeed = 12.0f;
    game.mPlayerCrouchSpeed = 5.0f;
    const struct {
        float run, crouch;
        bool crouched;
        float walked;  // metres along +y
    } cases[] = {{3.0f, 1.0f, false, 1.5f}, {9.0f, 1.0f, false, 4.5f}, {3.0f, 1.0f, true, 0.5f},
                 {3.0f, 1.5f, true, 0.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "run " << c.run << ", crouch " << c.crouch << (c.crouched ? ", crouched" : ""));
        TGameParams tuning = game;
        tuning.mPlayerSpeed = c.run;
        tuning.mPlayerCrouchSpeed = c.crouch;
        CLevelImpl& level = Level(&tuning);
        CPlayerController* controller = Controller(level);
        ASSERT_NE(controller, nullptr);
        if (c.crouched) {
            Touch(level, krt::input::MOUSE_EVENT_DOWN, 436, 204, 3);
            Touch(level, krt::input::MOUSE_EVENT_UP, 436, 204, 3);
            level.OnTick();
            ASSERT_TRUE(controller->mCrouched);
        }
        const V3 moved = WalkForwardHalfASecond(level);
        EXPECT_NEAR(moved.y, c.walked, 0.02f);
        EXPECT_NEAR(moved.x, 0.0f, 0.02f);
        EndLevel();
    }
}

// Each tap on "Crouch" changes the posture and the level's player host
// counts it; leaving a death zone through its rear kills the player and
// counts a death-zone death, the tenth reaching SP_Lost.
TEST_F(LevelPlayerController, PostureChangesAndDeathZoneDeathsAreCounted) {
    CLevelImpl& level = Level();
    CPlayerController* controller = Controller(level);
    ASSERT_NE(controller, nullptr);
    progresstest::StatsBinding stats;
    progresstest::AchievementRecorder achievements;
    stats.Set("stat_sp_deaths_by_deathzone", 8.0f);
    const bool expected[] = {true, false, true};
    for (bool crouched : expected) {
        // Inside the packaged layout's "Crouch" box.
        Touch(level, krt::input::MOUSE_EVENT_DOWN, 436, 204, 3);
        Touch(level, krt::input::MOUSE_EVENT_UP, 436, 204, 3);
        level.OnTick();
        level.OnFrame(33, 1.0f);
        ASSERT_EQ(controller->mCrouched, crouched);
    }
    EXPECT_EQ(stats.Real("stat_crouch_count"), 2.0f);
    EXPECT_EQ(stats.Real("stat_standup_count"), 1.0f);

    // A zone facing +y around the player; the player steps out behind it.
    CEntityImpl& player = *level.GetPlayerEntity();
    TArea zone;
    zone.type = AREA_DEATH_ZONE;
    zone.pose.mPos = player.mState.GetPhyPosQuat().mPos;
    zone.axisX = V3(0.0f, 1.0f, 0.0f);
    zone.halfExtents = V3(2.0f, 3.0f, 1.0f);
    const struct {
        float out;
        bool dies;
        float deaths;
    } steps[] = {{3.0f, false, 8.0f}, {-3.0f, true, 9.0f}, {-3.0f, true, 10.0f}};
    for (const auto& step : steps) {
        player.mState.SetLife(100.0f);
        player.mAwareness.GetCurrentAreas().assign(1, &zone);
        controller->UpdateIntention(player.mAwareness, player.mIntention);
        player.mIntention.AllDone();
        player.mState.TeleportPhyPosition(zone.pose.mPos + V3(0.0f, step.out, 0.0f));
        player.mAwareness.GetCurrentAreas().clear();
        controller->UpdateIntention(player.mAwareness, player.mIntention);
        EXPECT_EQ(player.mState.GetLife() <= 0.0f, step.dies) << step.out;
        EXPECT_EQ(stats.Real("stat_sp_deaths_by_deathzone"), step.deaths) << step.out;
        if (auto* const* corpse = player.mIntention.GetAction(eActionSetController).Get<IEntityController*>()) {
            delete *corpse;
        }
        player.mIntention.AllDone();
        player.mState.TeleportPhyPosition(zone.pose.mPos);
    }
    EXPECT_EQ(achievements.mUnlocked, std::vector<int>{SP_Lost}) << "at the tenth";
}

// The packaged arena's player sees from 1.65 above the floor, level with
// the soldier's head (the 1.8 m soldiers no longer lie below the view), and
// crouched from 0.9, under the 1 m cover's top: the game camera's eye, the
// state's eye the shots and the crosshair use, and the auto-aim's camera
// agree.
TEST_F(LevelPlayerController, ThePackagedPlayersEyeStandsAtASoldiersEyesAndCrouchesBelowTheCover) {
    CLevelImpl* arena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(arena, nullptr);
    const TLevelEnd end{arena};
    CPlayerController* controller = Controller(*arena);
    ASSERT_NE(controller, nullptr);
    CEntityImpl& player = *arena->GetPlayerEntity();
    const CEntityState& soldier = arena->GetEntities().Find(TEntityName("enemy_soldier1")).GetState();
    const auto settle = [&] {
        for (int i = 0; i < 30; ++i) {
            arena->OnTick();
            arena->OnFrame(33, 1.0f);
        }
    };
    const struct {
        bool crouched;
        float eye;  // above the floor
    } cases[] = {{false, 1.65f}, {true, 0.9f}, {false, 1.65f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crouched ? "crouched" : "standing");
        controller->SetCrouch(c.crouched);
        settle();
        const float floor = player.mState.GetPhyPosQuat().mPos.z - player.mState.GetPhy2Floor();
        EXPECT_NEAR(CLevelImplProbe(*arena).GetCameras().GetPosition().z - floor, c.eye, 0.01f) << "the game camera's eye";
        EXPECT_NEAR(player.mState.GetEye().z - floor, c.eye, 0.01f) << "the state's eye";
        EXPECT_NEAR(CPlayerControllerProbe(*controller).GetPosition().z - controller->mEyeOffset.z,
                    player.mState.GetPhyPosQuat().mPos.z, 1e-4f)
            << "the controller's camera, from which the auto-aim looks, stands on the body";
        if (!c.crouched) {
            EXPECT_NEAR(CLevelImplProbe(*arena).GetCameras().GetPosition().z, soldier.GetHeadPosition().z, 0.2f) << "level with his head";
        } else {
            EXPECT_LT(CLevelImplProbe(*arena).GetCameras().GetPosition().z - floor, 1.0f) << "below the cover's top";
        }
    }
}

}  // namespace

// Settings changed while the level is paused (the options screen) reach the
// player's input when the level resumes, before any touch: the turning speed
// (which the hand and method do not show), the control method and the hand.
TEST_F(LevelPlayerController, SettingsChangedDuringTheLevelReachThePlayersInputOnResume) {
    const struct {
        const char* key;
        float value;
    } changes[] = {{"turning_speed", 100.0f}, {"control_method", 2.0f}, {"left_handed", 1.0f}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.key);
        SetReal("turning_speed", 50.0f);
        SetReal("control_method", 0.0f);
        SetReal("left_handed", 0.0f);
        CLevelImpl& level = Level();
        CPlayerController* controller = Controller(level);
        ASSERT_NE(controller, nullptr);
        const CPlayerInput& input = controller->mInput;
        ASSERT_NEAR(input.mTurningFactor, 1.0f, 1e-6f);
        level.GetPause().Pause(0);
        SetReal(change.key, change.value);
        level.GetPause().UnPause(0);
        const std::string key = change.key;
        EXPECT_NEAR(input.mTurningFactor, key == "turning_speed" ? 2.0f : 1.0f, 1e-6f);
        EXPECT_EQ(input.mControlMethod, key == "control_method" ? 2 : 0);
        EXPECT_EQ(input.mLeftHanded, key == "left_handed");
        if (key != "turning_speed") continue;
        // At turning speed 100 the factor is 2: 0.6.
        const float yaw = controller->mCamera.GetYaw();
        DragLookStickRight72(level);
        EXPECT_NEAR(controller->mCamera.GetYaw(), yaw + 0.6f, 1e-4f) << "twice the turn of the default speed";
    }
}

namespace {

// The packaged arena's player walks a second west from the start, as the
// driver's tank run does, into the tank's reach; the context button the
// tank offers there plays the boarding that puts him in it, and it plays to
// its end.
CVehicle* BoardTheTank(CLevelImpl& arena) {
    const auto tick = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            arena.OnTick();
            arena.OnFrame(33, 1.0f);
        }
    };
    CEntityImpl& player = *arena.GetPlayerEntity();
    tick(10);
    Touch(arena, krt::input::MOUSE_EVENT_DOWN, 64, 256, 1);
    Touch(arena, krt::input::MOUSE_EVENT_MOVE, 4, 256, 1);
    tick(30);
    Touch(arena, krt::input::MOUSE_EVENT_UP, 4, 256, 1);
    tick(1);
    Touch(arena, krt::input::MOUSE_EVENT_DOWN, 240, 300, 2);
    Touch(arena, krt::input::MOUSE_EVENT_UP, 240, 300, 2);
    for (int i = 0; i < 90 && !player.mState.IsInVehicle(); ++i) tick(1);
    if (!player.mState.IsInVehicle()) return nullptr;
    tick(30);
    return SceneVehicle(player.mState.GetVehicle());
}

// In the tank, the stick held forward and to the right turns it, and every
// tick the rider's state carries the heading the tank has reached, for the
// game camera.
TEST_F(LevelPlayerController, TheRidersStateCarriesTheTurningTanksHeading) {
    CLevelImpl* arena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(arena, nullptr);
    const TLevelEnd end{arena};
    CEntityImpl& player = *arena->GetPlayerEntity();
    ASSERT_NE(BoardTheTank(*arena), nullptr) << "the player boards the tank";
    const CVehicle& vehicle = *SceneVehicle(player.mState.GetVehicle());
    const float start = vehicle.mHeadingYaw;
    Touch(*arena, krt::input::MOUSE_EVENT_DOWN, 64, 256, 1);
    Touch(*arena, krt::input::MOUSE_EVENT_MOVE, 104, 216, 1);
    for (int tick = 0; tick < 90; ++tick) {
        arena->OnTick();
        arena->OnFrame(33, 1.0f);
        ASSERT_EQ(CEntityStateProbe(player.mState).GetVehicleYaw(), vehicle.mHeadingYaw) << "tick " << tick;
    }
    Touch(*arena, krt::input::MOUSE_EVENT_UP, 104, 216, 1);
    EXPECT_NEAR(vehicle.mHeadingYaw - start, -0.7854f, 1e-3f) << "the tank turns an eighth of a turn, to the stick";
}

// The stick held up drives the tank, which faces the south wall, into it:
// once the wall stops its hull the tank's commanded speed is the distance
// it moved, so it creeps a few acceleration steps a tick instead of ramping
// up to its top speed, and posts no ram damage.
TEST_F(LevelPlayerController, TheWallThatStopsTheTankStopsItsSpeed) {
    CLevelImpl* arena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(arena, nullptr);
    const TLevelEnd end{arena};
    CEntityImpl& player = *arena->GetPlayerEntity();
    CVehicle* vehicle = BoardTheTank(*arena);
    ASSERT_NE(vehicle, nullptr) << "the player boards the tank";
    Touch(*arena, krt::input::MOUSE_EVENT_DOWN, 64, 256, 1);
    Touch(*arena, krt::input::MOUSE_EVENT_MOVE, 64, 200, 1);
    float fastest = 0.0f;
    for (int tick = 0; tick < 120; ++tick) {
        arena->OnTick();
        arena->OnFrame(33, 1.0f);
        fastest = std::max(fastest, std::fabs(vehicle->mCurrentSpeed));
    }
    Touch(*arena, krt::input::MOUSE_EVENT_UP, 64, 200, 1);
    // The wall's inner face at y = -9.75, the hull's half length 1.9.
    EXPECT_NEAR(vehicle->mPosition.y, -7.85f, 0.02f) << "the hull against the wall";
    EXPECT_GT(fastest, 0.01f) << "the tank drove up to the wall";
    EXPECT_LT(std::fabs(vehicle->mCurrentSpeed), 3.0f * vehicle->mAcceleration) << "and creeps against it";
    EXPECT_FALSE(player.mIntention.HasAction(eActionVehicleMoving)) << "no ram damage while it stands";
}

}  // namespace
