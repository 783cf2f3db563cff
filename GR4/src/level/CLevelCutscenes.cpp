/*
 * Steps the cutscene manager once per level frame and hands the screen back to the game when a
 * sequence stops. Begin restarts the frame count that the log lines use, OnFrame detects starts
 * and ends around the manager's update, and Skip ends or advances a sequence outside that update.
 * They share mAnnounced, which keeps the start line to one per sequence and is cleared on both
 * ways out.
 */
#include "level/CLevelCutscenes.h"

#include <cstdio>

#include "core/CGameEngine.h"
#include "level/CLevelFog.h"
#include "level/CLevelPause.h"
#include "level/CLevelVisibility.h"
#include "scene/CHUD.h"
#include "scene/CWorldServices.h"
#include "telemetry/Telemetry.h"

namespace vdl {
namespace GR4 {

bool CLevelCutscenes::Init(const resFileId& file) {
    const bool loaded = mManager.Init(&mLevel, file);
    std::printf("level %s: cutscenes %s %s\n", mFileName.c_str(), file.GetFullNameNoCopy(),
                loaded ? "loaded" : "refused");
    return loaded;
}

void CLevelCutscenes::Begin() {
    mFrames = 0;
    mAnnounced = false;
}

void CLevelCutscenes::OnFrame(float seconds) {
    ++mFrames;
    if (mManager.IsInitialised()) {
        // The state is read before Update so that only a stop happening inside this update counts
        // as an end. A manager that was already stopped runs none of the hand-back below.
        const int32_t before = mManager.GetState();
        if (IsHolding() && !mAnnounced) {
            mAnnounced = true;
            std::printf("level %s: cutscene %s started at frame %u\n", mFileName.c_str(),
                        mManager.GetCurrentPlayingSequence().GetText(), mFrames);
        }
        if (mManager.Update(seconds) == CCutScenesMgr::eStopped && before != CCutScenesMgr::eStopped) {
            mAnnounced = false;
            std::printf("level %s: cutscene %s ended at frame %u\n", mFileName.c_str(),
                        mManager.GetCurrentPlayingSequence().GetText(), mFrames);
            // Unloading comes after the log line, because both ask the manager for the current
            // sequence's name.
            mManager.UnloadSequence(mManager.GetCurrentPlayingSequence());
            SetIngameCamera();
            mParts.mFog.Apply();
            mParts.mServices.mHud->Fades().Fade(GVec3<float>(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 1.0f, 0.0f);
        }
    }
    // Cutscene frames keep their whole elapsed time: the picture follows
    // the sound track.
    if (mParts.mEngine != nullptr) {
        // Decided after Update, so a sequence that ended in this frame no longer lifts the clamp.
        mParts.mEngine->SetRenderTimeClamped(!(mManager.IsInitialised() && IsHolding()));
    }
}

void CLevelCutscenes::Skip(uint32_t nowMs) {
    // The name is kept in a local because moving on or stopping can change the manager's current
    // sequence, while the log and the unload still need the skipped one.
    const CCutScenesMgr::TStr skipped = mManager.GetCurrentPlayingSequence();
    LogQXServer(30035, eQXKeyName, mName.GetText(), eQXKeyName, skipped.GetText());
    std::printf("level %s: cutscene %s skipped at frame %u\n", mFileName.c_str(), skipped.GetText(), mFrames);
    mAnnounced = false;
    bool over = true;
    if (mManager.IsPlayingAll()) {
        mManager.PlayNextSequence();
        // If the next sequence already holds the level, the skip is not the end: the in-game
        // camera, fog and level of detail stay untouched until a later end or skip.
        over = !IsHolding();
    } else {
        mManager.Stop();
        mManager.UnloadSequence(skipped);
    }
    mParts.mPause.UnPause(nowMs);
    if (!mParts.mServices.mHud->Fades().IsFading()) {
        mParts.mServices.mHud->Fades().Fade(GVec3<float>(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 0.5f, 0.0f);
    }
    if (over) {
        SetIngameCamera();
        mParts.mFog.Apply();
        mParts.mVisibility.ResetLOD(1);
    }
}

void CLevelCutscenes::SetIngameCamera() const {
    CGameEngine* engine = mParts.mEngine;
    if (engine == nullptr) {
        return;
    }
    engine->mSceneDrawer.SetCamera(mParts.mCameras.mCamera);
    engine->mSceneDrawer.SetRenderCamera(mParts.mCameras.mRenderCamera);
    engine->mDebugText.SetCamera(mParts.mCameras.mRenderCamera);
}

}  // namespace GR4
}  // namespace vdl
