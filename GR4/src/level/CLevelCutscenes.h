// The level's cutscenes: the manager of the level file's "cutscenes" and
// what the level's frame does around it: the log of each sequence's start,
// end and skip at the level's frame, the in-game view, the fog and a fade in
// from black given back when one ends or is skipped, and the frame time
// left whole while one holds the level. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "level/CLevel.h"
#include "level/CLevelCameras.h"
#include "scene/cutscenes/CCutScenesMgr.h"

namespace vdl {
namespace GR4 {

class CGameEngine;
class CLevelFog;
class CLevelPause;
class CLevelVisibility;
class ICutsceneLevel;
struct TWorldServices;

// What the cutscenes give back to when they end; the level owns them and
// outlives the cutscenes.
struct TLevelCutsceneParts {
    // The level's engine, null before its Init.
    CGameEngine* const& mEngine;
    // Its HUD's fades.
    const TWorldServices& mServices;
    const CLevelFog& mFog;
    CLevelPause& mPause;
    CLevelVisibility& mVisibility;
    // The cameras the engine's drawer and debug object look through again.
    TLevelSceneCameras mCameras;
};

class CLevelCutscenes {
public:
    // `level`: what the sequences use of the level; `name` and `fileName`:
    // the level's, as the server events and the log name it. All outlive
    // this.
    CLevelCutscenes(ICutsceneLevel& level, const CLevel::TStr& name, const std::string& fileName,
                    const TLevelCutsceneParts& parts)
        : mLevel(level), mName(name), mFileName(fileName), mParts(parts) {}
    CLevelCutscenes(const CLevelCutscenes&) = delete;
    CLevelCutscenes& operator=(const CLevelCutscenes&) = delete;

    CCutScenesMgr& GetManager() { return mManager; }
    // The manager's state is 1 (playing) or 3 (paused).
    bool IsHolding() const { return mManager.IsHolding(); }

    // The level file's "cutscenes"; logs "level FILE: cutscenes CUTSCENES
    // loaded|refused"; whether they loaded.
    bool Init(const resFileId& file);
    // The level's start: its frames count from 0 again.
    void Begin();
    // One level frame of `seconds`: counted, the playing sequence announced
    // ("level FILE: cutscene NAME started at frame N"), the manager updated
    // and a sequence that stopped logged ("... ended at frame N"), unloaded
    // and the view, the fog and a one-second fade from black given back;
    // the engine's render time unclamped while a cutscene holds the level.
    void OnFrame(float seconds);
    // Ends the playing cutscene (or passes to the next one when all play in
    // a row), unpauses and fades in from black (unless a fade runs); with
    // none left, the view, the fog and the scenery's level of detail 1 come
    // back.
    void Skip(uint32_t nowMs);
    // The engine's scene drawer and debug object look through the level's
    // cameras again.
    void SetIngameCamera() const;
    // The level's end.
    void End() { mManager.End(); }

private:
    ICutsceneLevel& mLevel;
    const CLevel::TStr& mName;
    const std::string& mFileName;
    TLevelCutsceneParts mParts;
    CCutScenesMgr mManager;
    // The level's frames (OnFrame calls) since it began, which the log lines
    // count in, and whether the playing sequence was announced.
    uint32_t mFrames = 0;
    bool mAnnounced = false;
};

}  // namespace GR4
}  // namespace vdl
