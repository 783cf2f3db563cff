// Spawns: enemy characters brought into a level during play from spawn
// areas of its logic map. A spawn keeps up to its maximum of characters
// alive, one after another with a delay, and finishes when enough were
// killed, its timer runs out, the player sees its areas when one is due (a
// stage spawn) or it is told to. Stage spawns come from the level file's
// "stages" and switch on when their stage wakes or is alerted. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "entity/CEntity.h"
#include "entity/LogicMapTypes.h"
#include "scene/CWorldServices.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

class ISceneLevel;
class CLogicMap;
class CVehicle;

class CSpawn {
public:
    enum EActivationType { eStageAwaken = 0, eStageAlerted = 1, eScript = 2 };
    enum EFinishType { eTimerFinished = 0, eKillLimit = 1, eVisibleByPlayer = 2, eForced = 3 };
    struct TAITemplate {
        TEntityName mName;
        int32_t mCreated = 0;
    };

    // False (the spawn is dropped) without data, level or name, without an
    // area, with an unknown "alertness", an area without a path while paths
    // are checked, neither kill limit nor timer, or no template.
    bool Load(const TEntityName& name, const res::CResLock& dictionary, ISceneLevel* level);
    bool LoadSpawnAreas(const res::CResLock& dictionary, ISceneLevel* level);
    void Update(ISceneLevel& level);
    bool SpawnEntity(const TArea* area, ISceneLevel& level);
    // The least-used template, ties drawn at random; null without templates.
    TAITemplate* ChooseTemplate(numeric::CAdditiveRandom& random);
    // An area to spawn in: any, or with paths checked one weighted by its
    // free covers; null when none.
    const TArea* CheckHasAvailableDstCover(const CLogicMap& map, numeric::CAdditiveRandom& random) const;
    bool CheckVisibleByPlayer(ISceneLevel& level) const;
    // The named vehicle when it stands inside the area; null otherwise.
    CVehicle* VehicleInside(const TArea& area, ISceneLevel& level);

    void SetActive(bool active, EActivationType) { mActive = active; }
    // Keeps the record for the characters to come and tells every tracked
    // one while it holds (a target and ticks above 0 or -1).
    void FocusOnTarget(const TFocusOnTarget& focus);
    void SetFinished(bool finished, EFinishType);
    void OnEntityDeath(CEntity entity);
    bool HasToActivateByStage(int32_t stage, int32_t alertness) const {
        return mStageActivated && !mActive && !mFinished && mStage != -1 && mStage == stage &&
               alertness == mActivationAlertness;
    }
    int32_t GetActivationStage() const { return mStageActivated ? mStage : -1; }

    bool mActive = false;
    bool mFinished = false;
    TEntityName mName;
    bool mStageActivated = false;
    int32_t mStage = -1;
    int32_t mActivationAlertness = 0;
    std::vector<const TArea*> mAreas;
    uint32_t mKillLimit = 0;
    uint32_t mMaxEntities = 1;
    std::vector<TAITemplate> mTemplates;
    bool mCrouched = false;
    bool mCheckPaths = true;
    uint32_t mDelayBase = 60;
    uint32_t mDelayVariation = 0;
    // Characters appear at this vehicle's exit points; found by name on
    // first need.
    TEntityName mVehicleName;
    CEntity mVehicle;
    uint32_t mTimer = 0;
    uint32_t mKills = 0;
    uint32_t mSpawned = 0;
    uint32_t mDelayLeft = 0;
    std::vector<CEntity> mTracked;
    TFocusOnTarget mFocus;
};

// The level's spawns, in the order added; an index never changes.
class CLevelSpawns : public CSpawnManager {
public:
    explicit CLevelSpawns(ISceneLevel* level = nullptr) : mLevelHandle(level) {}

    // Adds the stage spawns of the level file's "stages"; false at an entry
    // without "stage" or one that cannot be added (those before it stay).
    bool Load(ISceneLevel* level, const res::CResLock& root);
    // The index of the new spawn, -1 when its dictionary holds nothing or
    // its load fails.
    int32_t AddSpawn(const res::CResLock& dictionary, const TEntityName& name);
    void SetSpawnActive(int32_t index, bool active, CSpawn::EActivationType cause);
    bool IsSpawnFinished(int32_t index) const;
    // True when no spawn has the name.
    bool IsSpawnFinished(const TEntityName& name) const;
    const CSpawn* GetSpawn(int32_t index) const;
    // The level between Load and End; null before and after.
    ISceneLevel* GetLevel() const { return mLevel; }

    // The level's calls.
    void Load() override;
    void Update() override;
    void OnEntityDeath(CEntity entity) override;
    void OnStageAwaken(uint32_t stage) override;
    void OnStageAlerted(uint32_t stage) override;
    void End() override { mLevel = nullptr; }
    int32_t GetStageCount() const override;
    int32_t FindStageSpawn(int32_t stage) const override;
    void FinishSpawn(int32_t index) override;
    void FocusOnTarget(const TEntityName& name, const TFocusOnTarget& focus) override;

private:
    friend struct CLevelSpawnsProbe;
    ISceneLevel* mLevelHandle = nullptr;  // the level that owns it
    ISceneLevel* mLevel = nullptr;        // set by Load, dropped by End
    std::vector<std::unique_ptr<CSpawn>> mSpawnList;
};

}  // namespace GR4
}  // namespace vdl
