// The level's world services: the effects manager and the HUD, and until
// spawns, checkpoints and objectives land, do-nothing stand-ins of those.
// The level calls them at their places in its load steps, tick, frame and
// entity removal; methods are virtual so tests can record the calls.
#pragma once

#include <cstdint>
#include <vector>

#include "GR4/entity/CEntity.h"
#include "GR4/scene/CFXManager.h"
#include "GR4/scene/CHUD.h"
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

class CSpawnManager {
public:
    virtual ~CSpawnManager() = default;
    virtual void Load() {}
    virtual void Update() {}
    virtual void OnEntityDeath(CEntity) {}
    // The spawns tied to the stage start at alertness 2 (respectively 3).
    virtual void OnStageAwaken(uint32_t) {}
    virtual void OnStageAlerted(uint32_t) {}
    virtual void End() {}
};

class CCheckPointMgr {
public:
    virtual ~CCheckPointMgr() = default;
    // True when the level has checkpoints; none yet.
    virtual bool Load() { return false; }
};

class CObjectivesMgr {
public:
    virtual ~CObjectivesMgr() = default;
    virtual void Init(const resFileId&) {}
    virtual void Update() {}
    virtual void End() {}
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
