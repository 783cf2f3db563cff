// The level's cutscenes: one sequence per entry of the level's cutscene
// file, played one at a time by name (or all in a row), with the state the
// level reads every tick and frame: while it is 1 (playing) or 3 (paused) a
// cutscene holds the level. Owns the GUI layer and sprite batch every
// sequence draws its subtitles into, switches the render hint
// "EnableContribution" off for the length of a cutscene and restores the
// player's life when one starts. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

class CSequence;
class ICutsceneLevel;

class CCutScenesMgr {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    enum EState : int32_t { eNone = 0, ePlaying = 1, eStopped = 2, ePaused = 3 };

    CCutScenesMgr() = default;
    ~CCutScenesMgr();
    CCutScenesMgr(const CCutScenesMgr&) = delete;
    CCutScenesMgr& operator=(const CCutScenesMgr&) = delete;

    // Locks the file (it must stay inside the content) and loads its root.
    bool Init(ICutsceneLevel* level, const resFileId& file);
    // The same from a root already locked.
    bool Init(ICutsceneLevel* level, const res::CResLock& root);
    bool LoadCutScenes(const res::CResLock& list);
    void PlaySequence(const TStr& name, bool fadeIn);
    void PlayNextSequence();
    void PlayAllSequences();
    int32_t Update(float seconds);
    void OnUpdate();
    void Pause();
    void UnPause();
    void Stop();
    void UnloadSequence(const TStr& name);
    // "UnknownCutscene" without a current sequence.
    TStr GetCurrentPlayingSequence() const;
    bool GetCurrentCameraPosition(GVec3<float>& out) const;
    void End();

    bool IsInitialised() const { return mInitialised; }
    int32_t GetState() const { return mState; }
    // A cutscene holds the level (state 1 or 3).
    bool IsHolding() const { return mState == ePlaying || mState == ePaused; }
    bool IsPlayingAll() const { return mPlayAll; }

    // The render hint's statistics entry.
    static bool ReadRenderHint();
    static void WriteRenderHint(bool value);

private:
    // Its tests, benchmark and fuzz target read the current sequence, the
    // sequences and the text batch through CCutScenesMgrProbe.
    friend struct CCutScenesMgrProbe;

    void RestoreHint() const;
    int32_t Find(const TStr& name) const;

    bool mInitialised = false;
    int32_t mState = eNone;
    ICutsceneLevel* mLevel = nullptr;
    std::vector<CSequence*> mSequences;
    bool mHintSaved = false;
    bool mSavedHint = false;
    int32_t mCurrent = -1;
    gfxGuiLayer mTextLayer;
    gfxGuiSpriteBatchObj mTextBatch;
    bool mPlayAll = false;
};

}  // namespace GR4
}  // namespace vdl
