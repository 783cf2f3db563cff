// The camera and cutscene actions on a small test level with the test-only
// cutscene file: zoom, shake, look-at and fade over their ticks, the
// cutscene launch with the controls locked and given back however it ends,
// and the in-engine cutscene mode.
#include <gtest/gtest.h>

#include <string>

#include "entity/CEntityImpl.h"
#include "entity/CEntityIntention.h"
#include "scene/CHUD.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/cutscenes/CCutScenesMgr.h"
#include "scene/cutscenes/CSequence.h"
#include "scene/script/CScriptActionsCamera.h"
#include "ScriptLevelFixture.h"
#include "scene/tests/FXFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using V3 = vdl::GVec3<float>;

class CameraActions : public scripttest::LevelScriptFixture {
protected:
    void SetUp() override {
        LevelScriptFixture::SetUp();
        if (!IsSkipped()) {
            Loaded("{ .cutscenes @\"tests/cutscenes/cutscenes.bin\" .entities ["
                   " { .name p .type player .position <0. 0. 0.> }"
                   " { .name target .type enemy .position <4. 0. 0.> } ] }");
            CLevelCamerasProbe::SetGameCamera(CLevelImplProbe(*mLevel).GetCameras(), &mCamera);
            ASSERT_NE(Controller(), nullptr);
            // The level's own start-up fade runs out first.
            FadeOut();
        }
    }
    void TearDown() override {
        if (mLevel != nullptr) CLevelCamerasProbe::SetGameCamera(CLevelImplProbe(*mLevel).GetCameras(), nullptr);
        LevelScriptFixture::TearDown();
    }
    CPlayerController* Controller() const { return PlayerControllerOf(mLevel->GetPlayerEntity()); }
    CEntityImpl& Player() const { return *mLevel->GetPlayerEntity(); }
    CHUD& Hud() const { return *mLevel->GetWorldServices().mHud; }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) mLevel->OnTick();
    }
    // Level frames until the HUD's fade is over (on the fixture's clock).
    void FadeOut() {
        for (int i = 0; i < 200 && Hud().Fades().mFadeActive; ++i) Frame(33);
        ASSERT_FALSE(Hud().Fades().mFadeActive) << "the fade runs out with the frames";
    }
    const V3* Zoom() const {
        return Player().mIntention.HasAction(eActionSetCameraZoom)
                   ? Player().mIntention.GetAction(eActionSetCameraZoom).Get<V3>()
                   : nullptr;
    }
    uint16_t Disabled() const { return Controller()->mInput.mDisabled; }

    fxtest::RecordingCamera mCamera;
};

TEST_F(CameraActions, ZoomAndShake) {
    Run(".zoom { .type set_camera_zoom .zoom 2. .speed 3. }"
        " .shake { .type shake_camera .force 2.7 } .none { .type shake_camera .force -4. }");
    Ticks(1);
    EXPECT_EQ(State("zoom"), 2) << "completes in its first tick";
    ASSERT_NE(Zoom(), nullptr);
    EXPECT_EQ(*Zoom(), V3(2.0f, 3.0f, 0.0f));
    EXPECT_EQ(State("shake"), 2);
    ASSERT_EQ(mCamera.mShakes.size(), 2u);
    EXPECT_EQ(mCamera.mShakes[0] + mCamera.mShakes[1], 2u) << "2.7 gives 2, a negative force 0";

    // Without a game camera the shake waits.
    CLevelCamerasProbe::SetGameCamera(CLevelImplProbe(*mLevel).GetCameras(), nullptr);
    Run(".wait { .type shake_camera .force 1. }");
    if (mLevel->GetGameCamera() == nullptr) {
        Ticks(1);
        EXPECT_EQ(State("wait"), 1);
    }
}

// An entity that is not there: the action completes on its first tick and
// the view still turns to the position over 30 ticks. Following a target
// ends on the tick after the target leaves.
TEST_F(CameraActions, LookAtTurnsTheViewAndFollows) {
    Run(".look { .type player_lookat .entity nobody .position [ 10. 0. 5. ] }");
    Ticks(1);
    EXPECT_EQ(State("look"), 2);
    EXPECT_TRUE(Controller()->mLookAt.mActive);
    EXPECT_EQ(Controller()->mLookAt.mTarget, V3(10.0f, 0.0f, 5.0f));
    EXPECT_EQ(Controller()->mLookAt.mTicks, 30u);

    Ticks(40);
    ASSERT_FALSE(Controller()->mLookAt.mActive);
    Run(".follow { .type player_lookat .entity target .follow true }");
    Ticks(1);
    EXPECT_EQ(Controller()->mLookAt.mTarget, V3(4.0f, 0.0f, 0.0f));
    Ticks(5);
    EXPECT_EQ(State("follow"), 1) << "follows while the target is there";
    CEntity target = mLevel->GetEntities().Find(CLevel::TStr("target"));
    ASSERT_TRUE(target.IsValid());
    mLevel->RemoveEntity(target.GetImpl());
    target.Delete();
    Ticks(1);
    EXPECT_EQ(State("follow"), 2) << "the name is looked up again and is not found";
}

// Equal alphas: no fade, done at once. Alphas beyond 0..1 are clamped: a
// fade from full colour to clear, done on the first tick after the HUD's
// fade is over.
TEST_F(CameraActions, FadeTheScreen) {
    Run(".same { .type fade_screen .start_alpha 0.5 .end_alpha 0.5 }");
    Ticks(1);
    EXPECT_EQ(State("same"), 2);
    EXPECT_FALSE(Hud().Fades().mFadeActive);
    Run(".fade { .type fade_screen .color [ 1. 0. 0. ] .start_alpha 2. .end_alpha -1. .time 1. }");
    Ticks(1);
    EXPECT_TRUE(Hud().Fades().mFadeActive);
    EXPECT_FLOAT_EQ(Hud().Fades().mFadeAlpha, 1.0f);
    EXPECT_FLOAT_EQ(CHUDFadeProbe(Hud().Fades()).FadeRate(), -1.0f);
    EXPECT_EQ(Hud().Fades().FadeColor(), V3(1.0f, 0.0f, 0.0f));
    Ticks(3);
    EXPECT_EQ(State("fade"), 1);
    FadeOut();
    Ticks(1);
    EXPECT_EQ(State("fade"), 2);
}

// Step 0 saves the controls and locks them all and fades out; step 1 waits
// for the fade; step 2 plays; step 3 waits for the manager to stop, then
// the controls are as they were.
TEST_F(CameraActions, LaunchCutsceneStepsWithTheControlsSavedAndRestored) {
    Controller()->mInput.mDisabled = CPlayerInput::eControlCrouch;
    Run(".cut { .type launch_cutscene .name outro .fadein_on_start false }");
    auto* cut = static_cast<CScriptAction_LaunchCutscene*>(Action("cut"));
    ASSERT_NE(cut, nullptr);
    Ticks(1);
    EXPECT_EQ(cut->mStep, 1);
    EXPECT_EQ(Disabled(), 0xFFFF);
    EXPECT_TRUE(Hud().Fades().mFadeActive) << "the fade out";
    Ticks(2);
    EXPECT_EQ(cut->mStep, 1) << "waits for the fade";
    FadeOut();
    Ticks(1);
    EXPECT_EQ(cut->mStep, 2);
    Ticks(1);
    EXPECT_EQ(cut->mStep, 3);
    EXPECT_TRUE(mLevel->GetCutscenes().IsHolding());
    for (int i = 0; i < 200 && mLevel->GetCutscenes().IsHolding(); ++i) Frame(100);
    ASSERT_FALSE(mLevel->GetCutscenes().IsHolding());
    EXPECT_EQ(Disabled(), 0xFFFF) << "until the action sees the end";
    Ticks(1);
    EXPECT_EQ(State("cut"), 2);
    EXPECT_EQ(Disabled(), CPlayerInput::eControlCrouch);

    // A name no sequence has: completes on the tick after trying, controls back.
    Run(".none { .type launch_cutscene .name nothing .fadeout_on_start false }");
    Ticks(3);
    EXPECT_EQ(State("none"), 2);
    EXPECT_EQ(Disabled(), CPlayerInput::eControlCrouch);
}

// Cancelled or ended by its finish condition while it waits, the action
// gives the controls back.
TEST_F(CameraActions, ALaunchEndedFromOutsideGivesTheControlsBack) {
    Controller()->mInput.mDisabled = 0;
    Run(".cut { .type launch_cutscene .name intro .finish_cond [ stop ] }"
        " .stop { .type wait_timer .time 0.1 }");
    Ticks(1);
    EXPECT_EQ(Disabled(), 0xFFFF);
    EXPECT_EQ(static_cast<CScriptAction_LaunchCutscene*>(Action("cut"))->mStep, 1);
    Ticks(6);
    EXPECT_EQ(State("stop"), 2);
    EXPECT_EQ(State("cut"), 2) << "ended by its finish condition";
    EXPECT_EQ(Disabled(), 0) << "the controls are back";

    Run(".cut { .type launch_cutscene .name intro }");
    Ticks(1);
    EXPECT_EQ(Disabled(), 0xFFFF);
    Action("cut")->SetState(CScriptAction::eCancelled);
    EXPECT_EQ(Disabled(), 0) << "cancelled while waiting: the controls are back";
}

// Reached by a checkpoint's fast-forward the sequence is unloaded and
// nothing plays; the controls are not touched.
TEST_F(CameraActions, FastForwardUnloadsTheSequenceAndPlaysNothing) {
    CCutScenesMgr& cutscenes = mLevel->GetCutSceneManager();
    ASSERT_FALSE(CSequenceProbe(*CCutScenesMgrProbe(cutscenes).GetSequences().at(0)).GetShots()[0].group.IsEmpty());
    Controller()->mInput.mDisabled = 0;
    Run(".cut { .type launch_cutscene .name intro }");
    Action("cut")->FastForward();
    EXPECT_EQ(State("cut"), 2);
    EXPECT_TRUE(CSequenceProbe(*CCutScenesMgrProbe(cutscenes).GetSequences().at(0)).GetShots()[0].group.IsEmpty());
    EXPECT_FALSE(mLevel->GetCutscenes().IsHolding());
    EXPECT_EQ(Disabled(), 0);
}

// The mode on: bars, controls locked, aim mode off, invulnerable. The mode
// off: controls back, zoom reset, vulnerable again 15 ticks later. An
// action that started the mode and is cancelled gives the controls back.
TEST_F(CameraActions, InGameCutsceneMode) {
    Controller()->mInput.mDisabled = CPlayerInput::eControlFire;
    // The requests as the script phase leaves them (the animator and the
    // camera take them later in the tick).
    struct AfterScript : ITickPhaseObserver {
        void OnTickPhase(ETickPhase phase) override {
            if (phase != ETickPhase::Spawns) return;
            const CEntityIntention& intention = player->mIntention;
            if (intention.HasAction(eActionSetAnimationMode) &&
                intention.GetAction(eActionSetAnimationMode).Get<TAnimationMode>() != nullptr) {
                mode = *intention.GetAction(eActionSetAnimationMode).Get<TAnimationMode>();
                sawMode = true;
            }
            if (intention.HasAction(eActionSetCameraZoom) && intention.GetAction(eActionSetCameraZoom).Get<V3>()) {
                zoom = *intention.GetAction(eActionSetCameraZoom).Get<V3>();
                sawZoom = true;
            }
        }
        CEntityImpl* player = nullptr;
        TAnimationMode mode;
        V3 zoom{0.0f, 0.0f, 0.0f};
        bool sawMode = false;
        bool sawZoom = false;
    } observer;
    observer.player = &Player();
    CLevelImplProbe(*mLevel).SetPhaseObserver(&observer);
    Run(".on { .type ingame_cutscene }");
    Ticks(1);
    EXPECT_TRUE(Hud().Fades().BarsMoving());
    EXPECT_TRUE(CHUDProbe(Hud()).InGameCutscene());
    EXPECT_EQ(Disabled(), 0xFFFF);
    EXPECT_TRUE(CEntityStateProbe(Player().mState).IsInvulnerable());
    ASSERT_TRUE(observer.sawMode);
    EXPECT_EQ(observer.mode.mMode, TEntityName("mode_aim"));
    EXPECT_FALSE(observer.mode.mOn);
    EXPECT_TRUE(observer.mode.mFlag);
    for (int i = 0; i < 100 && State("on") == 1; ++i) {
        Hud().Fades().UpdateCutsceneBars();
        Ticks(1);
    }
    EXPECT_EQ(State("on"), 2);
    EXPECT_EQ(Disabled(), 0xFFFF) << "the mode lasts past the action";

    Run(".off { .type ingame_cutscene .enabled false .invulnerable_time 0.5 }");
    observer.sawZoom = false;
    Ticks(1);
    CLevelImplProbe(*mLevel).SetPhaseObserver(nullptr);
    EXPECT_EQ(Disabled(), CPlayerInput::eControlFire);
    ASSERT_TRUE(observer.sawZoom);
    EXPECT_EQ(observer.zoom, V3(1.0f, 1.0f, 0.0f));
    EXPECT_FALSE(CHUDProbe(Hud()).InGameCutscene());
    Ticks(14);
    EXPECT_TRUE(CEntityStateProbe(Player().mState).IsInvulnerable());
    Ticks(2);
    EXPECT_FALSE(CEntityStateProbe(Player().mState).IsInvulnerable());

    Run(".stop { .type wait_timer .time 0.2 } .on { .type ingame_cutscene .finish_cond [ stop ] }");
    Ticks(1);
    EXPECT_EQ(Disabled(), 0xFFFF);
    Ticks(8);
    EXPECT_EQ(State("on"), 2);
    EXPECT_EQ(Disabled(), CPlayerInput::eControlFire) << "ended from outside: the controls are back";
}

}  // namespace
