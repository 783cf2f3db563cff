// The level's loading: the level file it reads and the five steps LoadStep
// runs, one a call, under the loading screen: 0 and 1 the scene's parse
// (over as many calls as it takes); 2 the scenery (ammunition boxes blink,
// static batches), the stages, the spawns and the mission script; 3 the
// cutscenes and the drawing's warm-up; 4 the warm-up's end, the level's
// ambient and startup effects, the radios' count, the check point to play
// from, the HUD's level and the level's first tick, after which the level
// file is let go and the match hears the level is loaded. It owns the
// parser while it parses and the scenery's static batches until the level
// ends. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "res/CResLock.h"

namespace vdl {
namespace gfx {
class CStaticBatches;
}

namespace GR4 {

class CLevelImpl;
class CSceneParser;

class CLevelLoading {
public:
    // The level outlives its loading.
    explicit CLevelLoading(CLevelImpl& level);
    ~CLevelLoading();
    CLevelLoading(const CLevelLoading&) = delete;
    CLevelLoading& operator=(const CLevelLoading&) = delete;

    // Loading starts over with this level file.
    void Start(const res::CResLock& level);
    // One step a call; true once loading is complete.
    bool Step();
    // The steps done of five.
    float GetProgress() const { return mStep >= 5 ? 1.0f : float(mStep) / 5.0f; }
    bool IsLoading() const { return mLoading; }
    // The level file's root while loading (empty after).
    const res::CResLock& GetLevelResource() const { return mResource; }

    // The level's End, in its order: the static batches go first, the
    // parser with the level's parts, the level file and the loading state
    // last.
    void DropBatches();
    void DropParser();
    void Finish();

private:
    void CollectGarbage() const;
    // Step 2: the scenery group's objects batched by mesh and material.
    void BatchScenery();
    // The mission script of the level file's "script", when it stays inside
    // the content.
    void LoadScript();
    // The cutscene manager from the level file's "cutscenes".
    void LoadCutscenes();
    // Step 3's frame, under the loading screen: both drawers draw every
    // object of their scenes once and the effects show a particle of each
    // pool, so that what the level can draw is met there, not in play.
    void WarmUpDrawing();
    // Step 4: the warm-up's particles and sprites hidden, a warm-up render
    // still pending dropped.
    void EndWarmUpDrawing();
    void SetDrawersWarmUp(bool warm);
    // The level file's ambient sound and its opening effect ("startup_effect",
    // else "startup"), each logged.
    void StartLevelEffects();
    // Step 4: reads "checkpoints", restores the checkpoint to play from and
    // destroys what the restore removed.
    void LoadCheckPoints();

    CLevelImpl& mLevel;
    std::unique_ptr<CSceneParser> mParser;
    // The scenery's objects of one mesh and material drawn together (made in
    // step 2, gone at the level's End).
    std::unique_ptr<gfx::CStaticBatches> mStaticBatches;
    res::CResLock mResource;
    uint32_t mStep = 0;
    uint32_t mFrames = 0;
    bool mLoading = false;
};

}  // namespace GR4
}  // namespace vdl
