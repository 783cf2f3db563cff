/*
 * Switches parts of the level for a mission script: collision boxes, death zones, C4 and detonator
 * areas, bullseyes, stage alertness and enemy spawns. Load reads and checks the keys; Update
 * applies them through the level's logic map, stage map or spawn manager. The area and alertness
 * switches end in a single update, whereas the bullseye and spawn steps stay active and ask on
 * each update whether their work is over. A spawn is already registered during Load, and SetState
 * then starts and finishes it.
 */
#include "scene/script/CScriptActionsArea.h"
#include "ids/GIDs.h"

#include <cmath>

#include "entity/CEntity.h"
#include "entity/CEntityState.h"
#include "scene/ISceneLevel.h"
#include "logic/CLogicMap.h"
#include "scene/CFXManager.h"
#include "scene/CSpawn.h"
#include "scene/script/IScriptLevel.h"
#include "stages/CStageMap.h"
#include "ai/AINames.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/GuiConvert.h"

namespace vdl {
namespace GR4 {
namespace {

using TStr = CScriptAction::TStr;

// Position in the type name table, to be kept in step with it; it tells the collision variant from
// the death zone one.
constexpr EScriptActionType kSetCollisionActive = 48;

bool IsIdentifier(const res::CResLock& cell) { return cell.Type() == res::eId || cell.Type() == res::eString; }

bool IsNumber(const res::CResLock& cell) {
    return cell.Type() == res::eUInt || cell.Type() == res::eInt || cell.Type() == res::eFloat;
}

// The identifiers of an array; anything but an array gives none.
void ReadIdentifiers(const res::CResLock& array, std::vector<TStr>* out) {
    // The type test stands before Size in the condition, so a cell that is not an array is never
    // asked for its size. Elements that are not identifiers are skipped and the rest are kept.
    for (uint32_t i = 0; array.Type() == res::eArray && i < array.Size(); ++i) {
        const res::CResLock cell = array[i];
        if (IsIdentifier(cell)) out->push_back(cell.AsStrId(TStr()));
    }
}

// Null both before the action has a script level and when that level has no scene level; the
// callers handle the two alike.
ISceneLevel* LevelOf(const CScriptAction& action) {
    return action.GetLevel() != nullptr ? action.GetLevel()->GetSceneLevel() : nullptr;
}

// NaN has no integer value, so it becomes -1, the same number the callers pass as default for a
// missing key.
int32_t TruncatedOrNone(float value) { return std::isnan(value) ? -1 : gui::SaturateToInt(value); }

}  // namespace

bool CScriptAction_SetAreaActive::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                       IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) return false;
    // The type decides which key is read. An absent list still loads: the action then has no names
    // and completes without changing anything.
    ReadIdentifiers(dict(TStr(type == kSetCollisionActive ? "collisions" : "deathzones")), &mNames);
    mActive = ReadBool(dict(TStr("active")), true);
    return true;
}

void CScriptAction_SetAreaActive::Update() {
    if (ISceneLevel* level = LevelOf(*this)) {
        CLogicMap& map = level->GetLogicMap();
        for (const TStr& name : mNames) {
            if (GetType() == kSetCollisionActive) {
                TArea* box = map.FindCollisionBox(name);
                // A box may be known to the map without usable geometry; it is skipped and the
                // step still completes.
                if (box != nullptr && box->geom.IsOk()) box->geom.SetEnabled(mActive);
            } else {
                map.SetDeathZoneEnabled(name, mActive);
            }
        }
    }
    SetState(eCompleted);
}

bool CScriptAction_SetC4ArealEnabled::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                           IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) return false;
    const res::CResLock areas = dict(TStr("area_name"));
    // A single area may be written as a bare name instead of a one-element array.
    if (IsIdentifier(areas)) {
        mAreas.push_back(areas.AsStrId(TStr()));
    } else {
        ReadIdentifiers(areas, &mAreas);
    }
    // A missing "enabled" switches the areas off, the opposite of the default of "active" above.
    mEnabled = ReadBool(dict(TStr("enabled")), false);
    return true;
}

void CScriptAction_SetC4ArealEnabled::Update() {
    ISceneLevel* level = LevelOf(*this);
    EState outcome = eCompleted;
    for (const TStr& name : mAreas) {
        if (level != nullptr && level->GetLogicMap().FindArea(name, AREA_C4) != nullptr) {
            level->GetLogicMap().SetC4AreaEnabled(name, mEnabled);
        } else {
            // One unknown area cancels the step but does not stop the loop: with two names of
            // which the first is unknown, the second is still switched and the outcome is
            // cancelled.
            outcome = eCancelled;
        }
    }
    SetState(outcome);
}

void CScriptAction_SetDetonatorAreaEnabled::Update() {
    ISceneLevel* level = LevelOf(*this);
    EState outcome = eCompleted;
    for (const TStr& name : mAreas) {
        if (level == nullptr || level->GetLogicMap().FindArea(name, AREA_DETONATOR) == nullptr) {
            outcome = eCancelled;
            continue;
        }
        // Switching a detonator area off also removes the C4 objects. The call is not given the
        // area's name, and an unknown area never gets this far.
        if (!mEnabled && level->GetFX() != nullptr) level->GetFX()->RemoveC4Objects();
        level->GetLogicMap().SetDetonatorAreaEnabled(name, mEnabled);
    }
    SetState(outcome);
}

bool CScriptAction_BullseyeActive::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                        IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) return false;
    const res::CResLock area = dict(TStr("name"));
    // Only an identifier cell is accepted here; a string, which the other readers allow, refuses
    // the data.
    mArea = area.Type() == res::eId ? area.AsStrId(TStr()) : TStr();
    if (mArea.IsEmpty()) return false;
    mShotCount = TruncatedOrNone(ReadReal(dict(TStr("shoot_count")), -1.0f));
    const float seconds = ReadReal(dict(TStr("time")), -1.0f);
    // Seconds become ticks: at 30 ticks a second, 2.5 would give 75. Zero, negative, NaN or
    // missing times become -1, meaning no time limit was given.
    mTimeTicks = seconds > 0.0f ? gui::SaturateToInt(seconds * float(TICKS_PER_SECOND)) : -1;
    const res::CResLock kinds = dict(TStr("weapon_type"));
    static const TGID kGrenade("grenade"), kRocket("rocket");
    for (uint32_t i = 0; kinds.Type() == res::eArray && i < kinds.Size(); ++i) {
        const res::CResLock cell = kinds[i];
        const TStr word = IsIdentifier(cell) ? cell.AsStrId(TStr()) : TStr();
        if (!word.IsEmpty() && word == kGrenade) {
            // "grenade" covers two weapon classes, thrown and launched, while "rocket" covers one.
            mWeaponClasses.push_back(eWeaponClassGrenade);
            mWeaponClasses.push_back(eWeaponClassGrenadeLauncher);
        } else if (!word.IsEmpty() && word == kRocket) {
            mWeaponClasses.push_back(eWeaponClassRocket);
        } else {
            // Reading ends at the first word that is not known, and the classes found so far stay:
            // "rocket", "other", "grenade" gives the rocket class alone.
            break;
        }
    }
    if (mWeaponClasses.empty()) return false;
    ReadIdentifiers(dict(TStr("entities")), &mShooters);
    // At least one limit, shots or time, must be given.
    return mShotCount >= 1 || mTimeTicks >= 1;
}

void CScriptAction_BullseyeActive::Update() {
    ISceneLevel* level = LevelOf(*this);
    if (level == nullptr) {
        SetState(eCompleted);
        return;
    }
    CLogicMap& map = level->GetLogicMap();
    // The bullseye is set up once; doing it on every update would hand the map the full time and
    // shot count again. After that the map decides when it ends, and this step just watches.
    if (!mStarted) {
        map.SetBullseyeActive(mArea, mWeaponClasses, mShooters, mTimeTicks, mShotCount);
        mStarted = true;
    }
    if (!map.IsBullseyeActive(mArea)) SetState(eCompleted);
}

bool CScriptAction_SetStageAlertness::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                           IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) return false;
    const res::CResLock alertness = dict(TStr("alertness"));
    mAlertness = IsIdentifier(alertness) ? GetAlertnessByName(alertness.AsStrId(TStr())) : 0;
    // The alertness must lie between sleeping and alerted, since Update passes it to the stage map
    // unchecked.
    if (mAlertness < eAlertnessSleeping || mAlertness > eAlertnessAlerted) return false;
    const res::CResLock stages = dict(TStr("stage"));
    // A value that is not an array is treated as a list of one, so the loop handles both forms.
    const uint32_t count = stages.Type() == res::eArray ? stages.Size() : 1u;
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock cell = stages.Type() == res::eArray ? stages[i] : stages;
        const int32_t stage = IsNumber(cell) ? TruncatedOrNone(ReadReal(cell, -1.0f)) : -1;
        // -1 marks an unusable cell and is dropped: 1, "a", 3 gives stages 1 and 3. The load fails
        // if nothing is left.
        if (stage != -1) mStages.push_back(stage);
    }
    return !mStages.empty();
}

void CScriptAction_SetStageAlertness::Update() {
    if (ISceneLevel* level = LevelOf(*this)) {
        for (int32_t stage : mStages) level->GetStages().Map().SetStageAlertness(mAlertness, stage);
    }
    SetState(eCompleted);
}

bool CScriptAction_Spawn::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                               IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) return false;
    ISceneLevel* world = level.GetSceneLevel();
    mSpawns = world != nullptr ? world->GetSpawnMgr() : nullptr;
    if (mSpawns == nullptr || mSpawns->GetLevel() == nullptr) return false;
    // The spawn is registered under the action's own name, which Update later compares with each
    // enemy's spawn name. An index of -1 means it was not added.
    mSpawn = mSpawns->AddSpawn(dict, name);
    if (mSpawn == -1) return false;
    mWaitAllDead = ReadBool(dict(TStr("wait_all_dead")), false);
    return true;
}

// Ties the spawn to the state: activation starts it, and completion by any route finishes it.
// Cancelling does neither. The null test covers states set before Load has found the manager.
void CScriptAction_Spawn::SetState(EState state) {
    CScriptAction::SetState(state);
    if (mSpawns == nullptr) return;
    if (state == eActive) {
        mSpawns->SetSpawnActive(mSpawn, true, CSpawn::eScript);
    } else if (state == eCompleted) {
        mSpawns->FinishSpawn(mSpawn);
    }
}

void CScriptAction_Spawn::Update() {
    if (mSpawns == nullptr || mSpawns->GetLevel() == nullptr) {
        SetState(eCompleted);
        return;
    }
    if (!mSpawns->IsSpawnFinished(mSpawn)) return;
    // A finished spawn may still have living enemies. With wait_all_dead, one enemy of this spawn
    // with life above zero keeps the step active; enemies of other spawns are ignored.
    if (mWaitAllDead) {
        std::vector<CEntity> alive;
        mSpawns->GetLevel()->GetEntities().GetAliveEnemies(&alive);
        for (const CEntity& enemy : alive) {
            const CEntityState& state = enemy.GetState();
            if (state.GetSpawnName() == GetName() && state.GetLife() > 0.0f) return;
        }
    }
    SetState(eCompleted);
}

}  // namespace GR4
}  // namespace vdl
