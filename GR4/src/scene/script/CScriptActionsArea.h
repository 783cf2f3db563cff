// Script actions on the level's logic areas, stages and spawns: collision
// boxes and death zones switched, C4 and detonator areas enabled, bullseyes
// activated, stage alertness set and spawns of enemies defined in the
// script run. Their changes stay after the actions have ended.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/EntityTypes.h"
#include "scene/script/CScriptAction.h"

namespace vdl {
namespace GR4 {

class ISceneLevel;
class CLevelSpawns;

// "set_collision_active" (names under "collisions") and
// "set_deathzone_active" (names under "deathzones"); names that match
// nothing are passed over.
class CScriptAction_SetAreaActive : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    std::vector<TStr> mNames;
    bool mActive = true;
};

// "set_c4_area_enabled" and "set_detonator_area_enabled": every name is
// applied; one that names no area of the kind cancels the action.
// Disabling a detonator area first removes the C4 charges placed in the
// level.
class CScriptAction_SetC4ArealEnabled : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

protected:
    std::vector<TStr> mAreas;
    bool mEnabled = false;
};

class CScriptAction_SetDetonatorAreaEnabled : public CScriptAction_SetC4ArealEnabled {
public:
    void Update() override;
    void FastForward() override { Update(); }
};

// Activates the bullseye area at its first update and stays active while
// the logic map keeps the bullseye going; a skipped one never activates.
class CScriptAction_BullseyeActive : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    // Its tests read the time limit and the weapon classes through
    // CScriptAction_BullseyeActiveProbe.
    friend struct CScriptAction_BullseyeActiveProbe;

    int32_t mShotCount = -1;
    int32_t mTimeTicks = -1;
    TStr mArea;
    std::vector<EWeaponClass> mWeaponClasses;
    std::vector<TStr> mShooters;
    bool mStarted = false;
};

class CScriptAction_SetStageAlertness : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    // Its tests read the stages through CScriptAction_SetStageAlertnessProbe.
    friend struct CScriptAction_SetStageAlertnessProbe;

    int32_t mAlertness = 0;
    std::vector<int32_t> mStages;
};

// The action's own dictionary is a spawn definition, added to the level's
// spawn manager under the action's name at load. Activation starts the
// spawn and completion finishes it, however the completion comes about.
class CScriptAction_Spawn : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void SetState(EState state) override;

private:
    // Its tests read the spawn's index through CScriptAction_SpawnProbe.
    friend struct CScriptAction_SpawnProbe;

    int32_t mSpawn = -1;
    CLevelSpawns* mSpawns = nullptr;  // not owned
    bool mWaitAllDead = false;
};

}  // namespace GR4
}  // namespace vdl
