// The level's mission script: its script manager and what the script's
// actions reach of the level and the game through it (GUI settings, the
// player's bullets, the GUI state machine, the checkpoints and game mode).
#pragma once

#include <cstdint>

#include "GR4/scene/script/CScriptMgr.h"
#include "GR4/scene/script/IScriptLevel.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

class CLevelImpl;

class CLevelScriptHost : public IScriptLevel {
public:
    explicit CLevelScriptHost(CLevelImpl& level) : mLevel(level) {}

    // Locks the script file through the level's resource manager and starts
    // it; false (the manager uninitialised) when it does not load.
    bool Init(const resFileId& file);

    uint32_t GetElapsedTicks() const override;
    CScriptMgr& GetScriptMgr() override { return mScripts; }
    CLevelImpl* GetLevelImpl() const override { return &mLevel; }
    const CScriptMgr& GetScriptMgr() const { return mScripts; }
    float GetSettingReal(const TStr& key) const override;
    void SetSettingReal(const TStr& key, float value) override;
    void UpdateFromSettings() override;
    bool GetPlayerBullets(uint32_t* magazine, uint32_t* spare) const override;
    void QueueGuiAction(const char* action) override;
    // Counts the won mission in the statistics at the level's elapsed ticks.
    void OnMissionVictory() override;
    void OnMissionFailed() override;
    bool SetCurrentCheckPoint(int32_t checkpoint, bool notify) override;

private:
    CLevelImpl& mLevel;
    CScriptMgr mScripts;
};

}  // namespace GR4
}  // namespace vdl
