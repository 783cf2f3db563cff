#include <cmath>

#include "core/CSingleton.h"
#include "data/CDifficultySettings.h"
#include "debug/CDebugDrawer.h"
#include "sound/CSoundManager.h"
#include "entity/CEntityImpl.h"
#include "core/CGameEngine.h"
#include "level/CLevelImpl.h"
#include "scene/CGameCamera.h"
#include "scene/ICameraController.h"
#include "utils/GameMath.h"
#include "gfx/CScnCam.h"
#include "gfx/gfxScnFrame.h"
#include "gui/CSettings.h"

namespace vdl {
namespace GR4 {

void CLevelImpl::RunPhase(ETickPhase phase) const {
    if (mPhaseObserver != nullptr) {
        mPhaseObserver->OnTickPhase(phase);
    }
}

void CLevelImpl::RequestScriptRestore(int32_t checkpoint) {
    CScriptMgr& scripts = mScript.GetScriptMgr();
    if (scripts.IsInitialised()) scripts.RequestRestore(checkpoint);
}

// Nothing happens while a cutscene holds the level, not even the elapsed
// ticks. The multiplayer phase is announced and does nothing; the script
// phase updates the mission script while the player lives (its checkpoint
// actions record the checkpoints); the chatter queues no line yet. Phases that need the player are
// skipped while the level has none; the others keep running.
void CLevelImpl::OnTick() {
    RunPhase(ETickPhase::CutsceneCheck);
    if (mCutscenes.IsHolding()) {
        return;
    }
    RunPhase(ETickPhase::Vulnerability);
    mVulnerabilityDelays.Update();
    RunPhase(ETickPhase::ElapsedTicks);
    ++mElapsedTicks;
    RunPhase(ETickPhase::Sounds);
    mHearing.Generate(mEntities.First(), mPlayer, mStages.Map());
    RunPhase(ETickPhase::LogicMap);
    if (mPlayer != nullptr) {
        mLogicMap->Update(CEntity(mPlayer).GetState().GetPhyPosQuat().mPos);
    }
    RunPhase(ETickPhase::StartFrame);
    mEntityPhases.Tick(ETickPhase::StartFrame);
    RunPhase(ETickPhase::Awareness);
    mEntityPhases.Tick(ETickPhase::Awareness);
    mRays.DoVisibilityChecks();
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
    mEntityPhases.Tick(ETickPhase::Intention);
    RunPhase(ETickPhase::FrameRotator);
    if (mFrameRotator != nullptr) {
        mFrameRotator->ClearRotations();
    }
    RunPhase(ETickPhase::Physics);
    mEntityPhases.Tick(ETickPhase::Physics);
    RunPhase(ETickPhase::Collisions);
    mCollisions.CheckCollisions();
    mCollisions.CheckLogicMapCollisions(mPlayer);
    if (ILocalPlayerPhases* player = LocalPlayerPhases()) player->AfterMove(mPlayer->mAwareness, mPlayer->mIntention);
    RunPhase(ETickPhase::Visuals);
    // A cutscene the script started in this tick skips its visuals.
    if (!mCutscenes.IsHolding()) {
        mEntityPhases.Tick(ETickPhase::Visuals);
    }
    RunPhase(ETickPhase::ClearDamage);
    mPlayerLog.Hit();
    mEntityPhases.Tick(ETickPhase::ClearDamage);
    RunPhase(ETickPhase::ShotRecords);
    mHearing.ResetShots();
    RunPhase(ETickPhase::RequestsAndEvents);
    mEntityPhases.Tick(ETickPhase::RequestsAndEvents);
    RunPhase(ETickPhase::Stages);
    mStages.Update(mPlayer);
    RunPhase(ETickPhase::Objectives);
    mServices.mObjectives->Update();
    RunPhase(ETickPhase::Camera);
    mCameras.OnTick(mEngine != nullptr ? mEngine->mSettings : nullptr);
    RunPhase(ETickPhase::Hud);
    mServices.mHud->OnTick();
    RunPhase(ETickPhase::DestroyEntities);
    DestroyEntities();
    RunPhase(ETickPhase::Multiplayer);
    mMatch.OnTick();
    mPlayerLog.EachSecond();
}

void CLevelImpl::OnFrame(int32_t milliseconds, float fraction) {
    CSingleton<CDebugDrawer>::Get().OnFrame();
    if (!mCutscenes.IsHolding()) {
        mGameClock += milliseconds;
    }
    const float seconds = float(milliseconds) * 0.001f;
    mCutscenes.OnFrame(seconds);
    // A paused single-player level only draws its HUD; a match's world keeps
    // running under the pause for the other players.
    if (mPause.IsPaused()) {
        if (CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer()) {
            sounds->CheckIPodMusic();
        }
        if (!IsMultiplayer()) {
            RenderHud();
            return;
        }
    }
    // Level of detail of the entities by their distance to the player.
    mEntityPhases.FrameLevelOfDetail();
    mPlayerScene.Update(seconds);
    mScene.Update(seconds);
    if (mCutscenes.IsHolding()) {
        CutsceneFrame();
        return;
    }
    if (mServices.mFX != nullptr && mServices.mFX->IsPaused()) {
        mServices.mFX->UnPause();
    }
    mEntityPhases.Frame(fraction);
    // The camera at the player's eye, then the scenery's level of detail.
    if (mCameras.OnFrame(mPlayer != nullptr, fraction) && mVisibility.IsSceneVisible()) {
        mVisibility.UpdateLODs(mCameras.GetPosition());
    }
    mEntityPhases.FrameLasers();
    // Ambient and trigger effects, occlusion groups and the effects' frame.
    UpdateFXManager();
    UpdateListener();
    // The sky dome stays round the eye and turns about the vertical axis.
    if (mSkydome.Get() != nullptr) {
        gfxScnFrame frame(mSkydome.Get());
        const GQuat turn = GQuat::FromAxisAngle(GVec3<float>(0.0f, 0.0f, 1.0f), mSkydomeSpeed * seconds);
        frame.SetPosRot(GPosQuat<float>(mCameras.GetPosition(), turn * frame.GetRot()));
    }
    // The map display of the player input's debug key: the physics world's
    // geoms, or the logic world's geoms, rigid and particle systems.
    if (mPhysics.IsOk()) mPhysics.DrawDebug(gDrawPhysicsMap ? 1 : 0);
    if (mLogic.IsOk()) mLogic.DrawDebug(gDrawLogicMap ? 7 : 0);
    // The logic map's own drawing, switched by gDrawCollisions.
    mLogicMap->DrawDebug(mCameras.GetPosition());
    if (ILocalPlayerPhases* player = LocalPlayerPhases()) {
        player->UpdateHUD(mPlayer->mAwareness);
        player->UpdateCameraView(seconds);
    }
    RenderHud();
}

// The sky dome and the player's render camera at the cutscene camera, the
// HUD in cutscene mode, the sound track, and the effects updated once more
// and then paused.
void CLevelImpl::CutsceneFrame() {
    GVec3<float> eye;
    if (mCutscenes.GetManager().GetCurrentCameraPosition(eye)) {
        if (mSkydome.Get() != nullptr) {
            gfxScnFrame frame(mSkydome.Get());
            frame.SetPosRot(GPosQuat<float>(eye, frame.GetRot()));
        }
        if (mPlayerRenderCamera.Get() != nullptr) {
            gfxScnFrame(mPlayerRenderCamera.Get()).SetPosRot(
                GPosQuat<float>(eye, gfxScnFrame(mPlayerRenderCamera.Get()).GetRot()));
        }
    }
    RenderHud();
    mCutscenes.GetManager().OnUpdate();
    if (mServices.mFX != nullptr) {
        UpdateFXManager();
        UpdateListener();
        if (!mServices.mFX->IsPaused()) {
            mServices.mFX->Pause();
        }
    }
}

// The place-bound effects and the occlusion groups at the player, then the
// effects manager's frame from the camera.
void CLevelImpl::UpdateFXManager() {
    const GVec3<float> position = PlayerPosition();
    const GVec3<float>* player = mPlayer != nullptr ? &position : nullptr;
    mAreaEffects.Update(*mLogicMap, GetEffectsLibrary(), player, mElapsedTicks);
    mVisibility.UpdateOcclusionGroups(player);
    // The camera's axes: its right from the view direction and the vertical,
    // its up from both (straight up or down keeps +y as up).
    const GVec3<float> view = Normalize(mCameras.GetDirection());
    GVec3<float> right = Normalize(Cross(view, GVec3<float>(0.0f, 0.0f, 1.0f)));
    if (Dot(right, right) == 0.0f) {
        right = GVec3<float>(1.0f, 0.0f, 0.0f);
    }
    mServices.mFX->SetCameraParams(mCameras.GetPosition(), view, Normalize(Cross(right, view)));
    if (const gfx::CScnCam* camera = mCamera.Get()) {
        mServices.mFX->SetCameraProjection(camera->GetFOV(true), camera->GetAspect());
    }
    mServices.mFX->UpdateTraceOrigins();
    mServices.mFX->OnFrame(uint32_t(mGameClock));
}

void CLevelImpl::UpdateListener() const {
    CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer();
    if (sounds != nullptr && mPlayer != nullptr) {
        sounds->UpdateListenerParameters(mPlayer->mState.GetPhyPosQuat());
    }
}

void CLevelImpl::RenderHud() {
    // The HUD's layer draws over the scene; a pause or a cutscene hides the
    // game layers.
    const bool cutscene = mCutscenes.IsHolding();
    mServices.mHud->ClearBatches();
    mServices.mHud->Render(mPause.IsPaused() || cutscene, cutscene);
    // Under an opaque fade nothing of the scenes shows: their drawers rest
    // for the frame (a full view of blending over a whole scene drawn for
    // nothing).
    if (mEngine != nullptr) {
        const bool shown = !mServices.mHud->Fades().CoversView();
        gfxGuiObj(mEngine->mSceneDrawer).Enable(shown);
        gfxGuiObj(mEngine->mSceneDrawer2).Enable(shown);
    }
}

void CLevelImpl::ReleaseInput(const krt::input::TInputEvent& event) const {
    if (ILocalPlayerPhases* player = LocalPlayerPhases()) player->ReleaseInput(event);
}

bool CLevelImpl::ProcessInput(const krt::input::TInputEvent& event) {
    // Nothing reaches the player while the level does not listen, but a
    // finger or key let go meanwhile lets go of what it held: after the
    // resume nothing walks or fires on a press that ended.
    if (mPause.IsPaused() || !mInputEnabled) {
        ReleaseInput(event);
        return true;
    }
    // The active camera sees the event first and may keep it.
    ICameraController* camera = mCameras.GetActive();
    if (camera != nullptr && camera->ProcessInput(event)) {
        return true;
    }
    if (mPlayer != nullptr && mPlayer->mController != nullptr) {
        mPlayer->mController->ProcessInput(event);
    }
    return true;
}

void CLevelImpl::UpdateFromSettings() {
    gui::CSettings* settings = mEngine != nullptr ? mEngine->mSettings : nullptr;
    mServices.mHud->UpdateFromSettings(settings);
    if (mEngine != nullptr) {
        mEngine->OnLevelSettingsRead();
    }
    // The difficulty the shots, hits and spawns of this level read.
    CSingleton<CDifficultySettings>::Get().UpdateFromSettings(settings);
    // After the HUD: the player's touch controls are read from its layout.
    if (ILocalPlayerPhases* player = LocalPlayerPhases()) {
        const float assist =
            settings != nullptr ? settings->GetTReal(IsMultiplayer() ? "multiplayer_auto_target" : "target_assist") : 0.0f;
        player->UpdateFromSettings(std::fabs(assist) > 0.5f);
    }
    if (CGameCamera* camera = mCameras.GetOwn()) {
        camera->UpdateFromSettings();
    }
}

}  // namespace GR4
}  // namespace vdl
