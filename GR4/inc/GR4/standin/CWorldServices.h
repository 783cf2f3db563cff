// The level's world services until effects, materials, spawns, checkpoints,
// objectives and the HUD land: each does nothing. The level calls them at
// their places in its load steps, tick, frame and entity removal; methods
// are virtual so tests can record the calls.
#pragma once

#include <cstdint>
#include <vector>

#include "GR4/entity/CEntity.h"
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

class CFXManager {
public:
    virtual ~CFXManager() = default;
    // Identifier of the started effect; 0: none started.
    virtual uint32_t AddLocalEffect(const GVec3<float>&, const TEntityName&) { return 0; }
    // The same, facing a direction.
    virtual uint32_t AddLocalEffect(const GVec3<float>&, const GVec3<float>& /*direction*/, const TEntityName&) {
        return 0;
    }
    virtual uint32_t AddGlobalEffect(const TEntityName&) { return 0; }
    virtual void SetEffectPosition(uint32_t, const GVec3<float>&) {}
    virtual void SetEffectDestination(uint32_t, const GVec3<float>&) {}
    virtual void RemoveEffect(uint32_t) {}
    // Appends the identifiers of the effects that effect started.
    virtual void GetChildEffects(uint32_t, std::vector<uint32_t>&) {}
    virtual void UpdateTraceOrigins() {}
    virtual void AddBlinkingToObject(const gfxScnObj&) {}
    virtual void RemoveBlinkingToObject(const gfxScnObj&) {}
    virtual void OnFrame(uint32_t /*gameMs*/) {}
    virtual void OnEntityDeath(CEntity) {}
    virtual void PrepareEffects() {}
};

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

// The in-game HUD: a singleton of the front end that the level resets,
// ticks and tells of entity deaths and of its start and end.
class CHUD {
public:
    static constexpr const char* kSingletonName = "CHUD";
    virtual ~CHUD() = default;
    virtual void UpdateFromSettings(gui::CSettings*) {}
    virtual void Reset() {}
    virtual void LoadLevel(const gfxScnGrp&, gfx::CManager*) {}
    virtual void OnTick() {}
    virtual void OnEntityDeath(CEntity) {}
    virtual void EndLevel() {}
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
