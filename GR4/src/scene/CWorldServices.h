// The level's world services: the effects manager, the spawns, the
// checkpoints, the objectives and the HUD.
// The level calls them at their places in its load steps, tick, frame and
// entity removal; methods are virtual so tests can record the calls.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"
#include "entity/CEntityIntention.h"
#include "scene/CCheckPointMgr.h"
#include "scene/CFXManager.h"
#include "scene/CHUD.h"
#include "scene/CObjectivesMgr.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "numeric/GVec3.h"
#include "res/resFileId.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace gui {
class CSettings;
}
namespace GR4 {

// The spawns' interface: the level's calls, the checkpoint restore's
// look-ups by stage and the script's focus orders.
class CSpawnManager {
public:
    virtual ~CSpawnManager() = default;
    virtual void Load() = 0;
    virtual void Update() = 0;
    virtual void OnEntityDeath(CEntity) = 0;
    // The spawns tied to the stage start at alertness 2 (respectively 3).
    virtual void OnStageAwaken(uint32_t) = 0;
    virtual void OnStageAlerted(uint32_t) = 0;
    virtual void End() = 0;
    // One past the highest stage that has a spawn; 0 without spawns.
    virtual int32_t GetStageCount() const = 0;
    // The index of the first spawn of the stage, -1 when none.
    virtual int32_t FindStageSpawn(int32_t stage) const = 0;
    virtual void FinishSpawn(int32_t spawn) = 0;
    // Gives the focus to the first spawn of that name while it is active and
    // not finished; nothing when no spawn has the name.
    virtual void FocusOnTarget(const TEntityName&, const TFocusOnTarget&) = 0;
};

// What a level holds of them; the level owns none of the pointers.
struct TWorldServices {
    CFXManager* mFX = nullptr;
    CSpawnManager* mSpawns = nullptr;
    CCheckPointMgr* mCheckpoints = nullptr;
    CObjectivesMgr* mObjectives = nullptr;
    CHUD* mHud = nullptr;
};

}  // namespace GR4
}  // namespace vdl
