// The level's world services until effects, materials, spawns, checkpoints
// and objectives land: each does nothing. The stage map is the real one.
// Methods are virtual so tests can record the calls.
#pragma once

#include <cstdint>
#include <vector>

#include "GR4/entity/CEntity.h"
#include "GR4/stages/CStageMap.h"
#include "gfx/CScnObj.h"
#include "numeric/GVec3.h"

namespace vdl {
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
    virtual void Update() {}
    virtual void End() {}
};

// What a level holds of them; the level owns none of the pointers.
struct TWorldServices {
    CFXManager* mFX = nullptr;
    CStageMap* mStages = nullptr;
    CSpawnManager* mSpawns = nullptr;
    CCheckPointMgr* mCheckpoints = nullptr;
    CObjectivesMgr* mObjectives = nullptr;
};

}  // namespace GR4
}  // namespace vdl
