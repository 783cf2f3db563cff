#include <cstdio>

#include "GR4/debug/CDebugDrawer.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/frontend/CEngine.h"
#include "GR4/level/CLevelImpl.h"
#include "GR4/multiplayer/CInvitationDisplay.h"
#include "GR4/scene/CGameCamera.h"
#include "GR4/scene/ICameraController.h"
#include "GR4/scene/controllers/CPlayerController.h"
#include "GR4/utils/GameMath.h"
#include "gfx/gfxScnFrame.h"
#include "gui/CStateManager.h"

namespace vdl {
namespace GR4 {

namespace {

const char* const kPhaseNames[] = {
    "cutscene check", "vulnerability", "elapsed ticks", "sounds", "logic map", "start frame",
    "awareness", "script", "spawns", "chatter", "intention", "frame rotator",
    "physics", "collisions", "visuals", "clear damage", "shot records", "requests and events",
    "stages", "objectives", "camera", "HUD", "destroy entities", "multiplayer",
};
static_assert(sizeof(kPhaseNames) / sizeof(kPhaseNames[0]) == size_t(ETickPhase::Count),
              "one name a phase");

}  // namespace

const char* TickPhaseName(ETickPhase phase) {
    return phase < ETickPhase::Count ? kPhaseNames[uint32_t(phase)] : "";
}

void CLevelImpl::RunPhase(ETickPhase phase) const {
    if (mPhaseObserver != nullptr) {
        mPhaseObserver->OnTickPhase(phase);
    }
}

// The phases the level has no part for yet (cutscenes, multiplayer) are
// announced and do nothing; the script phase updates the mission script
// while the player lives, then records the checkpoint of a newly active
// objective (until the script's area waits do); the chatter queues no line
// yet. Phases that need the player are skipped while the level has none;
// the others keep running.
void CLevelImpl::OnTick() {
    RunPhase(ETickPhase::CutsceneCheck);
    RunPhase(ETickPhase::Vulnerability);
    UpdateEntitiesVulnerability();
    RunPhase(ETickPhase::ElapsedTicks);
    ++mElapsedTicks;
    RunPhase(ETickPhase::Sounds);
    GenerateSounds();
    RunPhase(ETickPhase::LogicMap);
    if (mPlayer != nullptr) {
        mLogicMap->Update(CEntity(mPlayer).GetState().GetPhyPosQuat().mPos);
    }
    RunPhase(ETickPhase::StartFrame);
    EntityPhase(ETickPhase::StartFrame);
    RunPhase(ETickPhase::Awareness);
    EntityPhase(ETickPhase::Awareness);
    DoVisibilityChecks();
    RunPhase(ETickPhase::Script);
    if (mScript.GetScriptMgr().IsInitialised() && mPlayer != nullptr && CEntity(mPlayer).GetState().GetLife() > 0.0f) {
        mScript.GetScriptMgr().Update();
    }
    RunPhase(ETickPhase::Spawns);
    if (mSpawnsLoaded) {
        mServices.mSpawns->Update();
    }
    RunPhase(ETickPhase::Chatter);
    mChatter->Update();
    RunPhase(ETickPhase::Intention);
    EntityPhase(ETickPhase::Intention);
    RunPhase(ETickPhase::FrameRotator);
    if (mFrameRotator != nullptr) {
        mFrameRotator->ClearRotations();
    }
    RunPhase(ETickPhase::Physics);
    EntityPhase(ETickPhase::Physics);
    RunPhase(ETickPhase::Collisions);
    CheckCollisions();
    CheckLogicMapCollisions();
    RunPhase(ETickPhase::Visuals);
    EntityPhase(ETickPhase::Visuals);
    RunPhase(ETickPhase::ClearDamage);
    EntityPhase(ETickPhase::ClearDamage);
    RunPhase(ETickPhase::ShotRecords);
    ResetShotRecords();
    RunPhase(ETickPhase::RequestsAndEvents);
    EntityPhase(ETickPhase::RequestsAndEvents);
    RunPhase(ETickPhase::Stages);
    UpdateStages();
    RunPhase(ETickPhase::Objectives);
    mServices.mObjectives->Update();
    RunPhase(ETickPhase::Camera);
    CameraOnTick();
    RunPhase(ETickPhase::Hud);
    mServices.mHud->OnTick();
    RunPhase(ETickPhase::DestroyEntities);
    DestroyEntities();
    RunPhase(ETickPhase::Multiplayer);
    LogPlayerEachSecond();
}

void CLevelImpl::OnFrame(int32_t milliseconds, float fraction) {
    CSingleton<CDebugDrawer>::Get().OnFrame();
    mGameClock += milliseconds;
    mFrameFraction = fraction;
    if (mPaused) {
        RenderHud();
        return;
    }
    // Level of detail of the entities by their distance to the player.
    EntityFramePhase(2);
    const float seconds = float(milliseconds) * 0.001f;
    mPlayerScene.Update(seconds);
    mScene.Update(seconds);
    EntityFramePhase(0);
    // The camera at the player's eye, then the scenery's level of detail.
    CameraOnFrame();
    EntityFramePhase(1);
    // Ambient and trigger effects, occlusion groups and the effects' frame.
    UpdateFXManager();
    // The sky dome stays round the eye and turns about the vertical axis.
    if (mSkydome.Get() != nullptr) {
        gfxScnFrame frame(mSkydome.Get());
        const GQuat turn = GQuat::FromAxisAngle(GVec3<float>(0.0f, 0.0f, 1.0f), mSkydomeSpeed * seconds);
        frame.SetPosRot(GPosQuat<float>(mCameraPos, turn * frame.GetRot()));
    }
    if (CPlayerController* player = LocalPlayerController()) {
        player->UpdateHUD(mPlayer->mAwareness);
        player->UpdateCameraView(seconds);
    }
    RenderHud();
}

void CLevelImpl::RenderHud() {
    // The HUD's layer draws over the scene; no cutscene plays until the
    // cutscenes land, so only a pause hides the game layers.
    mServices.mHud->ClearBatches();
    mServices.mHud->Render(mPaused, false);
}

void CLevelImpl::RaiseAction(const char* action) const {
    if (mEngine != nullptr && mEngine->mStateManager != nullptr) {
        mEngine->mStateManager->RaiseAction(gui::CStateManager::TStr(action));
    }
}

void CLevelImpl::Pause(uint32_t /*nowMs*/) {
    mPaused = true;
    if (mServices.mFX != nullptr) {
        mServices.mFX->Pause();
    }
    RaiseAction("paused");
}

void CLevelImpl::UnPause(uint32_t /*nowMs*/) {
    if (!IsMultiplayer() && mPlayer != nullptr && !(mPlayer->mState.GetLife() > 0.0f)) {
        return;
    }
    mPaused = false;
    if (mServices.mFX != nullptr) {
        mServices.mFX->UnPause();
    }
    RaiseAction("unpaused");
    UpdateFromSettings();
}

bool CLevelImpl::ProcessInput(const krt::input::TInputEvent& event) {
    if (mPaused || !mInputEnabled) {
        return true;
    }
    // The active camera sees the event first and may keep it.
    ICameraController* camera = GetActiveCamera();
    if (camera != nullptr && camera->ProcessInput(event)) {
        return true;
    }
    if (mPlayer != nullptr && mPlayer->mController != nullptr) {
        mPlayer->mController->ProcessInput(event);
    }
    return true;
}

void CLevelImpl::UpdateFromSettings() {
    mServices.mHud->UpdateFromSettings(mEngine != nullptr ? mEngine->mSettings : nullptr);
    if (mGameCamera != nullptr) {
        mGameCamera->UpdateFromSettings();
    }
    if (CInvitationDisplay::sInstance != nullptr) {
        CInvitationDisplay::sInstance->UpdateFromSettings();
    }
}

}  // namespace GR4
}  // namespace vdl
