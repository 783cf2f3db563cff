// The level's cutscene manager (play, pause, stop, play all and play next,
// the render hint, the player's life and the fade-in) and the level around
// it: the cutscene file read while loading, the tick that stands still while
// a cutscene holds the level, the frame that plays it and ends it, the
// skip, the frame-time limit and the sound listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

#include "TestProbes.h"
#include "CutsceneFixture.h"
#include "game/CGameManager.h"
#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "sound/CSoundManager.h"
#include "scene/CHUD.h"
#include "scene/CVehicle.h"
#include "scene/controllers/CPlayerController.h"
#include "gui/CStateManager.h"
#include "game/CFPSGame.h"

namespace {

using cutscenetest::CutsceneFixture;
using vdl::GR4::CCutScenesMgr;
using vdl::GR4::CCutScenesMgrProbe;
using vdl::GR4::CLevelImplProbe;
using vdl::GR4::CSequence;
using vdl::GR4::CSequenceProbe;
using TStr = CCutScenesMgr::TStr;

class CutScenesMgr : public CutsceneFixture {
protected:
    // Frames until the manager stops holding the level (at most `limit`).
    int RunOut(int ms = 100, int limit = 400) {
        int frames = 0;
        while (Cutscenes().IsHolding() && frames < limit) {
            Frame(ms);
            ++frames;
        }
        return frames;
    }
    static std::string Named(const char* name) {
        return std::string("{ .name ") + name + " .shots [ " + kShot2 + " ] }";
    }
};

TEST_F(CutScenesMgr, InitNeedsADictionaryWithAnArrayOfSequences) {
    CCutScenesMgr fresh;
    EXPECT_EQ(fresh.GetState(), CCutScenesMgr::eNone);
    EXPECT_EQ(fresh.GetCurrentPlayingSequence(), TStr("UnknownCutscene"));
    for (const char* text : {"3", "{ }", "{ .cutscenes 2 }", "{ .cutscenes [ { .name a } ] }"}) {
        guitest::TextRes root(text);
        EXPECT_FALSE(fresh.Init(mLevel.get(), root.Root())) << text;
        EXPECT_FALSE(fresh.IsInitialised()) << text;
        EXPECT_EQ(fresh.GetState(), CCutScenesMgr::eNone) << text;
        EXPECT_TRUE(CCutScenesMgrProbe(fresh).GetSequences().empty()) << text;
    }
    EXPECT_FALSE(fresh.Init(nullptr, guitest::TextRes("{ .cutscenes [ ] }").Root())) << "no level";
    guitest::TextRes empty("{ .cutscenes [ ] }");
    EXPECT_TRUE(fresh.Init(mLevel.get(), empty.Root()));
    EXPECT_EQ(fresh.GetState(), CCutScenesMgr::eStopped);
    fresh.PlaySequence(TStr("nothing"), false);
    EXPECT_EQ(fresh.GetState(), CCutScenesMgr::eStopped) << "an unknown name plays nothing";
    fresh.End();
    EXPECT_FALSE(fresh.Init(mLevel.get(), vdl::resFileId("../tests/cutscenes/cutscenes.bin")))
        << "the file must stay inside the content";
}

// Play, pause, resume and stop; the first of two sequences of one name
// plays; the render hint is off while it plays and comes back after.
TEST_F(CutScenesMgr, PlayPauseResumeAndStop) {
    ASSERT_TRUE(InitCutscenes(Named("a") + " " + Named("a")));
    CCutScenesMgr::WriteRenderHint(true);
    Cutscenes().Pause();
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::eStopped) << "pause in state 2 changes nothing";
    Cutscenes().PlaySequence(TStr("a"), false);
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::ePlaying);
    EXPECT_EQ(CCutScenesMgrProbe(Cutscenes()).GetCurrent(), 0) << "the first of that name";
    EXPECT_FALSE(CCutScenesMgr::ReadRenderHint());
    Cutscenes().UnPause();
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::ePlaying);
    Cutscenes().Pause();
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::ePaused);
    const float at = TheSequence().GetShotAbsoluteTime(0);
    EXPECT_EQ(Cutscenes().Update(0.5f), CCutScenesMgr::ePaused);
    EXPECT_FLOAT_EQ(TheSequence().GetShotAbsoluteTime(0), at);
    Cutscenes().UnPause();
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::ePlaying);
    Cutscenes().Stop();
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::eStopped);
    EXPECT_EQ(Cutscenes().GetCurrentPlayingSequence(), TStr("UnknownCutscene"));
    EXPECT_TRUE(CCutScenesMgr::ReadRenderHint());
    // A second Stop writes the saved value again.
    CCutScenesMgr::WriteRenderHint(false);
    Cutscenes().Stop();
    EXPECT_TRUE(CCutScenesMgr::ReadRenderHint());
}

// A sequence that ends by itself stays current, and the hint it found is
// back; the fade-in starts from black.
TEST_F(CutScenesMgr, AnEndedSequenceStaysCurrentAndTheHintComesBack) {
    ASSERT_TRUE(InitCutscenes(Named("a")));
    CCutScenesMgr::WriteRenderHint(true);
    vdl::GR4::CHUD& hud = *mLevel->GetWorldServices().mHud;
    Cutscenes().PlaySequence(TStr("a"), true);
    EXPECT_TRUE(hud.Fades().mFadeActive);
    EXPECT_FLOAT_EQ(hud.Fades().mFadeAlpha, 1.0f);
    EXPECT_GT(RunOut(), 0);
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::eStopped);
    EXPECT_TRUE(CCutScenesMgr::ReadRenderHint());
    EXPECT_EQ(Cutscenes().GetCurrentPlayingSequence(), TStr("a"));
}

// Three sequences in a row: the update that ends one starts the next and
// returns 1; only the third's end returns 2. Play next on the last leaves
// the mode.
TEST_F(CutScenesMgr, PlayAllAndPlayNext) {
    ASSERT_TRUE(InitCutscenes(Named("a") + " " + Named("b") + " " + Named("c")));
    Cutscenes().PlayAllSequences();
    ASSERT_TRUE(Cutscenes().IsPlayingAll());
    std::string order = Cutscenes().GetCurrentPlayingSequence().GetText();
    int frames = 0;
    while (Cutscenes().IsHolding() && frames < 400) {
        Frame(100);
        ++frames;
        const std::string now = Cutscenes().GetCurrentPlayingSequence().GetText();
        if (Cutscenes().IsHolding() && now != order.substr(order.size() - 1)) {
            order += now;
        }
    }
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::eStopped);
    EXPECT_FALSE(Cutscenes().IsPlayingAll());
    EXPECT_GE(frames, 60) << "three sequences of 2 s";

    Cutscenes().PlayAllSequences();
    Cutscenes().PlayNextSequence();
    EXPECT_EQ(Cutscenes().GetCurrentPlayingSequence(), TStr("b"));
    Cutscenes().PlayNextSequence();
    Cutscenes().PlayNextSequence();
    EXPECT_FALSE(Cutscenes().IsPlayingAll());
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::eStopped);
}

// Playing all while another sequence plays stops that one first.
TEST_F(CutScenesMgr, PlayAllStopsThePlayingSequence) {
    ASSERT_TRUE(InitCutscenes(Named("a") + " " + Named("b")));
    Cutscenes().PlaySequence(TStr("b"), false);
    ASSERT_EQ(CCutScenesMgrProbe(Cutscenes()).GetCurrent(), 1);
    Cutscenes().PlayAllSequences();
    EXPECT_EQ(CCutScenesMgrProbe(Cutscenes()).GetCurrent(), 0);
    EXPECT_EQ(CCutScenesMgrProbe(Cutscenes()).GetSequences()[1]->GetState(), CSequence::eStopped);
    EXPECT_EQ(CCutScenesMgrProbe(Cutscenes()).GetSequences()[0]->GetState(), CSequence::ePlaying);
}

// On foot the player's life is back at its maximum when a cutscene starts.
TEST_F(CutScenesMgr, ThePlayerOnFootGetsHisLifeBack) {
    vdl::GR4::CEntityImpl* player = mLevel->GetPlayerEntity();
    ASSERT_NE(player, nullptr);
    player->mState.SetMaxLife(100.0f);
    player->mState.SetLife(12.0f);
    ASSERT_TRUE(InitCutscenes(Named("a")));
    Cutscenes().PlaySequence(TStr("a"), false);
    EXPECT_FLOAT_EQ(player->mState.GetLife(), 100.0f);
}

// ---------------------------------------------------------------- level

class LevelCutscenes : public CutsceneFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        if (!IsSkipped()) {
            Loaded("{ .fog { .start 8. .end 40. } .cutscenes @\"tests/cutscenes/cutscenes.bin\" "
                   ".entities [ { .name p .type player .position <1. 2. 0.> } ] }");
        }
    }
    bool Completed(const char* action) {
        return mLevel->GetScriptMgr().IsActionComplete(mLevel->GetScriptMgr().GetMainScript(), TStr(action));
    }
    void RunScript(const std::string& actions) {
        mScript.reset(new guitest::TextRes("{ .actions { " + actions + " } }"));
        ASSERT_TRUE(mLevel->GetScriptMgr().Init(&CLevelImplProbe(*mLevel).GetScriptHost(), mScript->Root()));
    }
    std::unique_ptr<guitest::TextRes> mScript;
};

// Loading reads the level file's cutscenes; a reference outside the content
// is ignored.
TEST_F(LevelCutscenes, LoadingReadsTheLevelsCutscenes) {
    ASSERT_TRUE(Cutscenes().IsInitialised());
    ASSERT_EQ(CCutScenesMgrProbe(Cutscenes()).GetSequences().size(), 2u);
    EXPECT_EQ(TheSequence(0).GetName(), TStr("intro"));
    EXPECT_EQ(CSequenceProbe(TheSequence(0)).GetSubtitles().size(), 2u);
    EXPECT_EQ(TheSequence(1).GetName(), TStr("outro"));
    for (const char* level : {"{ .cutscenes @\"../tests/cutscenes/cutscenes.bin\" .entities [ { .name p .type player } ] }",
                              "{ .cutscenes 3 .entities [ { .name p .type player } ] }",
                              "{ .entities [ { .name p .type player } ] }"}) {
        Loaded(level);
        EXPECT_FALSE(Cutscenes().IsInitialised()) << level;
        EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::eNone) << level;
    }
}

// The script launches the intro: while it plays the tick changes nothing
// (elapsed ticks, script timers); the frames play it; its end gives the
// in-game camera, the level's fog and a fade-in, and the next tick
// completes the action with the controls back.
TEST_F(LevelCutscenes, TheTickStandsStillWhileACutscenePlays) {
    vdl::GR4::CPlayerController* controller = vdl::GR4::PlayerControllerOf(mLevel->GetPlayerEntity());
    ASSERT_NE(controller, nullptr);
    controller->mInput.mDisabled = vdl::GR4::CPlayerInput::eControlFire;
    RunScript(".cut { .type launch_cutscene .name intro .fadeout_on_start false }"
              " .timer { .type wait_timer .time 0.5 }");
    mLevel->OnTick();
    EXPECT_EQ(controller->mInput.mDisabled, 0xFFFF) << "every control locked";
    mLevel->OnTick();
    ASSERT_TRUE(mLevel->GetCutscenes().IsHolding());
    const uint32_t ticks = mLevel->GetElapsedTicks();
    for (int i = 0; i < 60; ++i) mLevel->OnTick();
    EXPECT_EQ(mLevel->GetElapsedTicks(), ticks);
    EXPECT_FALSE(Completed("timer")) << "the script's timer stands still";
    const int32_t clock = mLevel->GetGameClock();
    Frame(100);
    EXPECT_EQ(mLevel->GetGameClock(), clock) << "the game clock stops too";
    EXPECT_EQ(mEngine->mSceneDrawer.GetRenderCamera().Get(), CSequenceProbe(TheSequence(0)).GetShots()[0].camera.Get())
        << "the shot's camera";
    EXPECT_TRUE(DrawerFog());
    int frames = 1;
    while (mLevel->GetCutscenes().IsHolding() && frames < 200) {
        Frame(100);
        ++frames;
    }
    EXPECT_FALSE(mLevel->GetCutscenes().IsHolding());
    EXPECT_GE(frames, 50);
    EXPECT_EQ(mEngine->mSceneDrawer.GetRenderCamera().Get(), CLevelImplProbe(*mLevel).GetRenderCamera().Get())
        << "the in-game camera again";
    vdl::gal::TFogParams fog;
    EXPECT_TRUE(DrawerFog(&fog));
    EXPECT_FLOAT_EQ(fog.mStart, 8.0f) << "the level's fog again";
    EXPECT_TRUE(mLevel->GetWorldServices().mHud->Fades().mFadeActive);
    EXPECT_TRUE(CSequenceProbe(TheSequence(0)).GetShots()[0].group.IsEmpty()) << "the ended sequence is unloaded";
    mLevel->OnTick();
    EXPECT_TRUE(Completed("cut"));
    EXPECT_EQ(controller->mInput.mDisabled, vdl::GR4::CPlayerInput::eControlFire) << "the controls as they were";
    for (int i = 0; i < 16; ++i) mLevel->OnTick();
    EXPECT_TRUE(Completed("timer"));
}

// A player seated in a vehicle when the script launches a cutscene: a
// moving vehicle keeps his life as it was, a static one gives it back in
// full; through the cutscene he keeps his seat, the world stands still and
// the HUD hides its game layers; after it he is still seated with his
// controls back, the HUD's fade from black runs out in its second of frames
// and the level ticks on.
TEST_F(LevelCutscenes, APlayerInAVehicleKeepsHisSeatThroughACutscene) {
    struct TCase {
        bool isStatic;
        float lifeDuring;
    };
    for (const TCase& test : {TCase{false, 12.0f}, TCase{true, 100.0f}}) {
        SCOPED_TRACE(test.isStatic ? "static vehicle" : "moving vehicle");
        Loaded("{ .fog { .start 8. .end 40. } .cutscenes @\"tests/cutscenes/cutscenes.bin\" "
               ".entities [ { .name p .type player .position <1. 2. 0.> } ] }");
        vdl::GR4::CEntityImpl& player = *mLevel->GetPlayerEntity();
        vdl::GR4::CPlayerController* controller = vdl::GR4::PlayerControllerOf(mLevel->GetPlayerEntity());
        ASSERT_NE(controller, nullptr);
        vdl::dtl::CRefPtr<vdl::GR4::CVehicle> vehicle(new vdl::GR4::CVehicle());
        vehicle->mStatic = test.isStatic;
        player.mState.SetVehicle(vehicle.Get());
        player.mState.SetMaxLife(100.0f);
        player.mState.SetLife(12.0f);
        controller->mInput.mDisabled = vdl::GR4::CPlayerInput::eControlFire;
        vdl::GR4::CHUD& hud = *mLevel->GetWorldServices().mHud;
        RunScript(".cut { .type launch_cutscene .name intro .fadeout_on_start false }");
        mLevel->OnTick();
        mLevel->OnTick();
        ASSERT_TRUE(mLevel->GetCutscenes().IsHolding());
        EXPECT_FLOAT_EQ(player.mState.GetLife(), test.lifeDuring);

        const vdl::GVec3<float> seat = player.mState.GetPhyPosQuat().mPos;
        const uint32_t ticks = mLevel->GetElapsedTicks();
        for (int i = 0; i < 10; ++i) mLevel->OnTick();
        Frame(100);
        EXPECT_EQ(mLevel->GetElapsedTicks(), ticks) << "the world stands still";
        EXPECT_EQ(player.mState.GetVehicle(), vehicle.Get()) << "still seated";
        EXPECT_EQ(player.mState.GetPhyPosQuat().mPos, seat);
        EXPECT_TRUE(hud.WasHiddenLastFrame()) << "the HUD draws in cutscene mode";
        EXPECT_EQ(controller->mInput.mDisabled, 0xFFFF) << "every control locked";

        int frames = 1;
        while (mLevel->GetCutscenes().IsHolding() && frames < 200) {
            Frame(100);
            ++frames;
        }
        ASSERT_FALSE(mLevel->GetCutscenes().IsHolding());
        EXPECT_TRUE(hud.Fades().mFadeActive) << "the fade from black starts at the end";
        EXPECT_FLOAT_EQ(hud.Fades().mFadeAlpha, 1.0f);
        mLevel->OnTick();
        EXPECT_TRUE(Completed("cut"));
        EXPECT_EQ(controller->mInput.mDisabled, vdl::GR4::CPlayerInput::eControlFire) << "the controls as they were";
        EXPECT_EQ(player.mState.GetVehicle(), vehicle.Get()) << "seated after the cutscene";
        EXPECT_EQ(mLevel->GetElapsedTicks(), ticks + 1) << "the level ticks again";
        EXPECT_FLOAT_EQ(player.mState.GetLife(), test.lifeDuring);
        // The fade's second (and its five frames' delay) on the level's frames.
        int fading = 0;
        while (hud.Fades().mFadeActive && fading < 100) {
            Frame(33);
            ++fading;
        }
        EXPECT_FALSE(hud.Fades().mFadeActive) << "the fade runs out on the frames' clock";
        EXPECT_GE(fading, 31);
        EXPECT_LE(fading, 38);
        EXPECT_FLOAT_EQ(hud.Fades().mFadeAlpha, 0.0f);
        EXPECT_FALSE(hud.WasHiddenLastFrame()) << "the game layers are back";
        player.mState.SetVehicle(nullptr);
    }
}

// The level tells the HUD whether a cutscene holds it: a playing or a
// paused cutscene and a pause all hide the game layers, but only a pause
// outside a cutscene holds the HUD's fade.
TEST_F(LevelCutscenes, TheHudIsToldWhetherACutsceneHoldsTheLevel) {
    struct TCase {
        const char* name;
        bool cutscene;
        bool paused;
        bool hidden;
        bool fades;
    };
    const TCase cases[] = {
        {"a cutscene playing", true, false, true, true},
        {"a cutscene paused", true, true, true, true},
        {"paused outside a cutscene", false, true, true, false},
        {"running", false, false, false, true},
    };
    vdl::GR4::CHUD& hud = *mLevel->GetWorldServices().mHud;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.cutscene) Cutscenes().PlaySequence(TStr("intro"), false);
        Frame(100);
        if (test.paused) mLevel->GetPause().Pause(0);
        ASSERT_EQ(mLevel->GetCutscenes().IsHolding(), test.cutscene);
        hud.Fades().Fade(vdl::GVec3<float>(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 10.0f, 0.0f);
        hud.Fades().mFadeDelay = 0;
        Frame(100);
        EXPECT_EQ(hud.WasHiddenLastFrame(), test.hidden);
        if (test.fades) {
            EXPECT_NEAR(hud.Fades().mFadeAlpha, 0.99f, 1e-4f) << "100 ms of a 10 s fade";
        } else {
            EXPECT_EQ(hud.Fades().mFadeAlpha, 1.0f) << "the fade holds";
        }
        if (test.paused) mLevel->GetPause().UnPause(0);
        if (test.cutscene) Cutscenes().Stop();
    }
}

// Pausing a cutscene pauses the manager; the skip ends it, unpauses the
// level, and brings back the in-game camera and the level's fog.
TEST_F(LevelCutscenes, PauseAndSkip) {
    Cutscenes().PlaySequence(TStr("intro"), false);
    Frame(100);
    mLevel->GetPause().Pause(0);
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::ePaused);
    EXPECT_TRUE(mLevel->IsPaused());
    mLevel->GetCutscenes().Skip(0);
    EXPECT_FALSE(mLevel->IsPaused());
    EXPECT_EQ(Cutscenes().GetState(), CCutScenesMgr::eStopped);
    EXPECT_TRUE(CSequenceProbe(TheSequence(0)).GetShots()[0].group.IsEmpty()) << "the skipped sequence is unloaded";
    EXPECT_EQ(mEngine->mSceneDrawer.GetRenderCamera().Get(), CLevelImplProbe(*mLevel).GetRenderCamera().Get());
    vdl::gal::TFogParams fog;
    EXPECT_TRUE(DrawerFog(&fog));
    EXPECT_FLOAT_EQ(fog.mStart, 8.0f);
    EXPECT_TRUE(mLevel->GetWorldServices().mHud->Fades().mFadeActive);
    const uint32_t ticks = mLevel->GetElapsedTicks();
    mLevel->OnTick();
    EXPECT_EQ(mLevel->GetElapsedTicks(), ticks + 1) << "the level ticks again";
}

// While a cutscene holds the level the game manager passes frames their
// whole time; the sound listener follows the player every frame.
TEST_F(LevelCutscenes, CutsceneFramesAreNotLimitedAndTheListenerStaysAtThePlayer) {
    vdl::GR4::CGameManager& manager = vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get();
    vdl::GR4::CSoundManager& sound = vdl::GR4::CSingleton<vdl::GR4::CSoundManager>::Get();
    const vdl::GVec3<float>& at = mLevel->GetPlayerEntity()->mState.GetPhyPosQuat().mPos;
    char line[120];
    std::snprintf(line, sizeof line, "UpdateListenerParameters %g %g %g", double(at.x), double(at.y), double(at.z));
    const std::string listener = line;
    EXPECT_EQ(listener.substr(0, 29), "UpdateListenerParameters 1 2 ");
    Frame(33);
    EXPECT_TRUE(manager.mClampRenderElapsed);
    Cutscenes().PlaySequence(TStr("outro"), false);
    for (int i = 0; i < 3; ++i) {
        vdl::GR4::CSoundManagerProbe(sound).ClearCalls();
        Frame(33);
        EXPECT_FALSE(manager.mClampRenderElapsed);
        ASSERT_FALSE(vdl::GR4::CSoundManagerProbe(sound).GetCalls().empty());
        EXPECT_EQ(vdl::GR4::CSoundManagerProbe(sound).GetCalls().front(), listener) << "frame " << i;
    }
    Cutscenes().Stop();
    vdl::GR4::CSoundManagerProbe(sound).ClearCalls();
    Frame(33);
    EXPECT_TRUE(manager.mClampRenderElapsed);
    const std::deque<std::string>& calls = vdl::GR4::CSoundManagerProbe(sound).GetCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), listener), calls.end());
}

}  // namespace

namespace {

// The single-player mode over the packaged arena: the pause button's pause
// of the level pauses the cutscene, and the mode's trigger "SkipCutscene"
// ends it through the level and unpauses.
class ModeCutscenes : public leveltest::LevelFixture {};

TEST_F(ModeCutscenes, ThePauseAndTheSkipTriggerEndACutsceneThroughTheMode) {
    vdl::GR4::CGameManager manager;
    ASSERT_TRUE(manager.Init(*mEngine));
    vdl::GR4::CFPSGame mode(manager, vdl::GR4::CEngineProbe(*mEngine).GetHudResources());
    ASSERT_TRUE(mode.Init());
    mode.LoadNewGame();
    vdl::GR4::CLevelImpl* level = mode.GetLevel().Get();
    ASSERT_NE(level, nullptr);
    bool loaded = false;
    for (int i = 0; i < 1000 && !loaded; ++i) loaded = level->LoadStep();
    ASSERT_TRUE(loaded);
    CCutScenesMgr& cutscenes = level->GetCutSceneManager();
    ASSERT_TRUE(cutscenes.Init(level, vdl::resFileId("tests/cutscenes/cutscenes.bin")));
    cutscenes.PlaySequence(TStr("intro"), false);
    mode.Render(100, 0.0f);
    ASSERT_TRUE(level->GetCutscenes().IsHolding());
    level->GetPause().Pause(0);
    EXPECT_EQ(cutscenes.GetState(), CCutScenesMgr::ePaused);
    mEngine->mStateManager->SetState(vdl::gui::CStateManager::TStr("SkipCutscene"));
    EXPECT_FALSE(level->GetCutscenes().IsHolding());
    EXPECT_FALSE(level->IsPaused());
    EXPECT_EQ(mEngine->mSceneDrawer.GetRenderCamera().Get(), CLevelImplProbe(*level).GetRenderCamera().Get());
    const uint32_t ticks = level->GetElapsedTicks();
    mode.UpdateLogic(0.0, 1);
    EXPECT_EQ(level->GetElapsedTicks(), ticks + 1) << "the mode ticks the level again";
    mode.End();
}

}  // namespace
