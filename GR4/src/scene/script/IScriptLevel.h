// What script actions need of their level: its tick count, its script
// manager and the game services the game-flow actions steer. The level
// implements it; tests give a recording one.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"
#include "entity/LogicMapTypes.h"
#include "krt/strings/HashString.h"
#include "numeric/GPosQuat.h"

namespace vdl {
namespace GR4 {

class CFXManager;
class CHUD;
class ISceneLevel;
class CLogicMap;
class CPlayerController;
class CScriptAction;
class CScriptMgr;
class CWeaponLibrary;
struct TFocusOnTarget;

class IScriptLevel {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    virtual ~IScriptLevel() = default;
    virtual uint32_t GetElapsedTicks() const = 0;
    virtual CScriptMgr& GetScriptMgr() = 0;
    // The level whose entities, logic map, stages and spawns the actions
    // act on; null where there is none (the actions that need it then wait,
    // or cancel as their kind says).
    virtual ISceneLevel* GetSceneLevel() const = 0;

    // GUI settings: a real setting (0 when absent or not a real).
    virtual float GetSettingReal(const TStr& key) const = 0;
    virtual void SetSettingReal(const TStr& key, float value) = 0;
    // A real setting held at `value` until ReleaseSetting or the level's end,
    // whichever comes first; the player's own value is what the saved
    // settings keep and what comes back (CGameEngine::HoldSetting).
    virtual void HoldSetting(const TStr& key, float value) = 0;
    virtual void ReleaseSetting(const TStr& key) = 0;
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

    // The level's characters, as the ally, entity and vehicle actions reach
    // them; none (or false, null) in a level without characters.
    // The first character of that name (any case) without a pending removal.
    virtual CEntity FindEntity(const TStr& name) const = 0;
    virtual CEntity GetPlayerEntity() const = 0;
    virtual CEntity GetAllyEntity() const = 0;
    // The first living, non-sleeping enemy standing in the logic-map area.
    virtual CEntity FindEnemyInArea(const TStr& area) const = 0;
    // Appends the stage's living enemies in the level's entity order; true
    // when the list is not empty afterwards.
    virtual bool GetAliveEnemiesFromStage(int32_t stage, std::vector<CEntity>* out) const = 0;
    // The player entity's local player controller; null when it has another.
    CPlayerController* GetLocalPlayerController() const;
    // The logic map's path of that name and kind.
    virtual const TPath* FindPath(const TStr& name, EPathType kind) const = 0;
    // Tells the first spawn of that name to aim its characters.
    virtual void FocusSpawnOnTarget(const TStr& spawn, const TFocusOnTarget& focus) = 0;

    // What the item, message, HUD and effect actions reach; a level that has
    // none of it answers null handles, null pointers and false, and those
    // actions then cancel themselves or do nothing.
    // The level's HUD; its effects manager and logic map (effect areas).
    virtual CHUD& GetHud() const = 0;
    virtual CFXManager* GetFXManager() const = 0;
    virtual CLogicMap* GetLogicMap() const = 0;
    // Every effect trigger of that name; false when none bears it.
    virtual bool EnableFXTrigger(const TStr& name, bool enable) = 0;
    // The weapons table the level's entities are armed from.
    virtual CWeaponLibrary* GetWeaponTable() const = 0;
    // An entity of the template at the pose, added to the level; a null
    // handle when the template is unknown.
    virtual CEntity CreateEntity(const TStr& name, const TStr& templateName, const GPosQuat<float>& pose) = 0;
    // A text GUI setting.
    virtual void SetSettingString(const TStr& key, const char* text) = 0;
    // Raises an action on the GUI state manager now; whether it was taken.
    virtual bool RaiseGuiAction(const char* action) = 0;

    // Told when an action enters its completed state (a fast-forward's
    // completion included), and when a voice line's play request returned
    // an instance (`file` the line's content path). Neither may change the
    // script.
    virtual void OnScriptActionCompleted(const CScriptAction& action) = 0;
    virtual void OnVoiceLinePlayed(const char* file) = 0;
};

}  // namespace GR4
}  // namespace vdl
