// The level as its scene systems see it (the effects manager, the cameras,
// the spawns, the check points, the objectives and the mission scripts):
// what an entity's systems ask of its level (ISceneEntityLevel), plus the
// engine, the world services, the level's maps, its entity list (ILevelEntities), the
// player's last shot and the scene's visibility. The level (level/CLevelImpl) implements it, so these
// systems include this header instead of the level's. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/ILevelEntities.h"
#include "scene/ILevelHearing.h"
#include "scene/ISceneEntityLevel.h"
#include "stages/ILevelStages.h"
#include "krt/strings/HashString.h"

namespace vdl {
class gfxScnGrp;
namespace res {
class CResLock;
class CResManager;
}
namespace GR4 {

class CCutScenesMgr;
class CGameEngine;
class CLevelSpawns;
class CLogicMap;
class CScriptMgr;
class CFXLibrary;
class ICameraController;
class ISceneryVisibility;
class IVulnerabilityDelays;
struct TWorldServices;

class ISceneLevel : public ISceneEntityLevel {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    virtual CGameEngine& GetEngine() const = 0;
    virtual const TStr& GetName() const = 0;
    virtual res::CResManager* GetResManager() const = 0;
    // The level file's root.
    virtual const res::CResLock& GetLevelResource() const = 0;
    // The effects manager, spawns, check points, objectives and HUD the level
    // calls.
    virtual const TWorldServices& GetWorldServices() const = 0;
    // The effect templates of the level: its own ("level_effects") over the
    // game's; from Init to End.
    virtual CFXLibrary& GetEffectsLibrary() const = 0;
    // The camera effects and scripts shake (null before the first camera
    // tick).
    virtual ICameraController* GetGameCamera() const = 0;
    virtual CScriptMgr& GetScriptMgr() = 0;
    // The mission script goes back to the check point's state at its next
    // update; nothing while no script runs.
    virtual void RequestScriptRestore(int32_t checkpoint) = 0;
    virtual CLogicMap& GetLogicMap() = 0;
    // The stages: their map, the entities joining them.
    ILevelStages& GetStages() override = 0;
    // The level's spawn manager when it is the level's own kind; null
    // otherwise.
    virtual CLevelSpawns* GetSpawnMgr() = 0;
    virtual CCutScenesMgr& GetCutSceneManager() = 0;

    // The list of entities in play and the queries over it.
    const ILevelEntities& GetEntities() const override = 0;
    ILevelEntities& GetEntities() override = 0;
    virtual CEntityImpl* GetPlayerEntity() const = 0;
    virtual CEntityImpl* GetAllyEntity() const = 0;
    virtual void AddEntity(CEntityImpl* entity) = 0;
    // What the level's enemies hear, the player's shot among it.
    ILevelHearing& GetHearing() override = 0;
    virtual bool AreSpawnsLoaded() const = 0;
    // Entities made vulnerable again after a delay.
    virtual IVulnerabilityDelays& GetVulnerabilityDelays() = 0;

    // The scene's group of level objects, and what of the scenery shows.
    virtual gfxScnGrp GetGfxObjsGrp() const = 0;
    virtual ISceneryVisibility& GetVisibility() = 0;
};

}  // namespace GR4
}  // namespace vdl
