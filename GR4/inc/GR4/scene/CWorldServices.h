// The level's world services: the effects manager, the spawns, the
// checkpoints, the objectives and the HUD.
// The level calls them at their places in its load steps, tick, frame and
// entity removal; methods are virtual so tests can record the calls.
#pragma once

#include <cstdint>
#include <vector>

#include "GR4/entity/CEntity.h"
#include "GR4/entity/CEntityIntention.h"
#include "GR4/scene/CCheckPointMgr.h"
#include "GR4/scene/CFXManager.h"
#include "GR4/scene/CHUD.h"
#include "GR4/scene/CObjectivesMgr.h"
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

// The spawns' interface and its base: a list of spawn records, each tied to
// a stage, that tests add (the level's spawns keep their own list);
// finishing one is recorded.
class CSpawnManager {
public:
    struct TSpawn {
        int32_t mStage = 0;
        bool mFinished = false;
    };

    virtual ~CSpawnManager() = default;
    virtual void Load() {}
    virtual void Update() {}
    virtual void OnEntityDeath(CEntity) {}
    // The spawns tied to the stage start at alertness 2 (respectively 3).
    virtual void OnStageAwaken(uint32_t) {}
    virtual void OnStageAlerted(uint32_t) {}
    virtual void End() {}
    // One past the highest stage that has a spawn; 0 without spawns.
    virtual int32_t GetStageCount() const {
        int32_t count = 0;
        for (const TSpawn& spawn : mSpawns) count = spawn.mStage + 1 > count ? spawn.mStage + 1 : count;
        return count;
    }
    // The index of the first spawn of the stage, -1 when none.
    virtual int32_t FindStageSpawn(int32_t stage) const {
        for (size_t i = 0; i < mSpawns.size(); ++i) {
            if (mSpawns[i].mStage == stage) return int32_t(i);
        }
        return -1;
    }
    virtual void FinishSpawn(int32_t spawn) {
        if (spawn >= 0 && size_t(spawn) < mSpawns.size()) {
            mSpawns[size_t(spawn)].mFinished = true;
            mFinished.push_back(spawn);
        }
    }
    // Gives the focus to the first spawn of that name while it is active and
    // not finished; nothing when no spawn has the name.
    virtual void FocusOnTarget(const TEntityName&, const TFocusOnTarget&) {}
    void AddSpawn(int32_t stage) { mSpawns.push_back(TSpawn{stage, false}); }

    std::vector<TSpawn> mSpawns;
    // The spawns finished, in call order.
    std::vector<int32_t> mFinished;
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
