// What script actions need of their level: its tick count, its script
// manager and the game services the game-flow actions steer. The level
// implements it; tests give a recording one.
#pragma once

#include <cstdint>

#include "GR4/entity/CEntity.h"
#include "krt/strings/HashString.h"
#include "numeric/GPosQuat.h"

namespace vdl {
namespace GR4 {

class CFXManager;
class CHUD;
class CLogicMap;
class CPlayerController;
class CScriptMgr;
class CWeaponLibrary;

class IScriptLevel {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    virtual ~IScriptLevel() = default;
    virtual uint32_t GetElapsedTicks() const = 0;
    virtual CScriptMgr& GetScriptMgr() = 0;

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

    // What the item, message, HUD and effect actions reach; a level that has
    // none of it answers null handles, null pointers and false, and those
    // actions then cancel themselves or do nothing.
    // The first entity of that name; the player; the level's current ally.
    virtual CEntity FindEntity(const TStr& /*name*/) const { return CEntity(); }
    virtual CEntity GetPlayerEntity() const { return CEntity(); }
    virtual CEntity GetAllyEntity() const { return CEntity(); }
    // The player's controller when it is the local player controller.
    CPlayerController* GetLocalPlayerController() const;
    // The level's HUD (by default the HUD singleton, made on first use);
    // its effects manager and logic map (effect areas).
    virtual CHUD& GetHud() const;
    virtual CFXManager* GetFXManager() const { return nullptr; }
    virtual CLogicMap* GetLogicMap() const { return nullptr; }
    // Every effect trigger of that name; false when none bears it.
    virtual bool EnableFXTrigger(const TStr& /*name*/, bool /*enable*/) { return false; }
    // The weapons table the level's entities are armed from.
    virtual CWeaponLibrary* GetWeaponTable() const { return nullptr; }
    // An entity of the template at the pose, added to the level; a null
    // handle when the template is unknown.
    virtual CEntity CreateEntity(const TStr& /*name*/, const TStr& /*templateName*/, const GPosQuat<float>& /*pose*/) {
        return CEntity();
    }
    // A text GUI setting.
    virtual void SetSettingString(const TStr& /*key*/, const char* /*text*/) {}
    // Raises an action on the GUI state manager now; whether it was taken.
    virtual bool RaiseGuiAction(const char* /*action*/) { return false; }
};

}  // namespace GR4
}  // namespace vdl
