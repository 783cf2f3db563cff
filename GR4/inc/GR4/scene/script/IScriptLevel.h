// What script actions need of their level: its tick count, its script
// manager and the game services the game-flow actions steer. The level
// implements it; tests give a recording one.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

class CLevelImpl;
class CScriptMgr;

class IScriptLevel {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    virtual ~IScriptLevel() = default;
    virtual uint32_t GetElapsedTicks() const = 0;
    virtual CScriptMgr& GetScriptMgr() = 0;
    // The level whose entities, logic map, stages and spawns the actions
    // act on; null where there is none (the actions that need it then wait,
    // or cancel as their kind says).
    virtual CLevelImpl* GetLevelImpl() const { return nullptr; }

    // GUI settings: a real setting (0 when absent or not a real).
    virtual float GetSettingReal(const TStr& key) const = 0;
    virtual void SetSettingReal(const TStr& key, float value) = 0;
    // The player's controller and the HUD re-read their settings.
    virtual void UpdateFromSettings() = 0;
    // Magazine plus spare bullets of the player's selected weapon; false
    // without a player.
    virtual bool GetPlayerBullets(uint32_t* magazine, uint32_t* spare) const = 0;
    // Queues an action on the GUI state manager.
    virtual void QueueGuiAction(const char* action) = 0;
    // The mission is won / lost: statistics and the game mode are told.
    virtual void OnMissionVictory() = 0;
    virtual void OnMissionFailed() = 0;
    // Records the checkpoint to resume from; false when the level's
    // checkpoints are not loaded (nothing recorded).
    virtual bool SetCurrentCheckPoint(int32_t checkpoint, bool notify) = 0;
};

}  // namespace GR4
}  // namespace vdl
