/*
 * Holds a script back until something has happened in the level, such as an area entered, enemies
 * killed, a control used or a time run out. Load switches on the action's type to read the keys of
 * that condition, and Update switches on the same type to test it once per call while the action
 * is active. A test that needs the level and finds none leaves the wait running. The control wait
 * is driven by events as well: SetState registers a listener with the player's input, OnInputEvent
 * may complete the wait between two updates, and StopListening takes the listener back.
 */
#include "scene/script/CScriptActionsWait.h"
#include "ids/GIDs.h"

#include <cmath>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "scene/ILevelHearing.h"
#include "scene/ISceneLevel.h"
#include "sense/LevelSounds.h"
#include "logic/CLogicMap.h"
#include "progress/CStatsProvider.h"
#include "scene/CSpawn.h"
#include "scene/CVehicle.h"
#include "scene/CWeaponLibrary.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/script/IScriptLevel.h"
#include "stages/CStageMap.h"
#include "scene/CWeapon.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/GuiConvert.h"

namespace vdl {
namespace GR4 {
namespace {

using TStr = CScriptAction::TStr;

bool IsWord(const res::CResLock& cell) { return cell.Type() == res::eString || cell.Type() == res::eId; }

// A string key as a name; anything else is the empty name.
TStr ReadName(const res::CResLock& dict, const char* key) {
    const res::CResLock cell = dict(TStr(key));
    return IsWord(cell) ? cell.AsStrId(TStr()) : TStr();
}

bool Contains(const std::vector<TStr>& names, const TStr& name) {
    for (const TStr& n : names) {
        if (n == name) return true;
    }
    return false;
}

CPlayerController* LocalPlayer(ISceneLevel& level) {
    CEntityImpl* player = level.GetPlayerEntity();
    if (player == nullptr || player->mController == nullptr || player->mController->GetType() != eControllerPlayer) {
        return nullptr;
    }
    return dynamic_cast<CPlayerController*>(player->mController);
}

}  // namespace

// A wait is for named entities or for a number of kills. "entities" takes precedence, and when
// present but empty or no array it is refused without falling back on "num_killed".
bool CScriptAction_Wait::TEntitiesKilled::Load(const res::CResLock& dict, const CWeaponLibrary* weapons) {
    const res::CResLock names = dict(TStr("entities"));
    if (names.IsOk()) {
        if (names.Type() == res::eArray) {
            for (uint32_t i = 0; i < names.Size(); ++i) {
                const res::CResLock cell = names[i];
                entities.push_back(IsWord(cell) ? cell.AsStrId(TStr()) : TStr());
            }
        }
        if (entities.empty()) return false;
    } else {
        const res::CResLock count = dict(TStr("num_killed"));
        if (!count.IsOk()) return false;
        const float wanted = ReadReal(count, -1.0f);
        // -1 stands for a missing or unusable number, so a script's own -1 is refused as well.
        // Testing NaN first keeps it out of the conversion.
        killsWanted = std::isnan(wanted) ? -1 : gui::SaturateToInt(wanted);
        if (killsWanted == -1) return false;
    }
    const res::CResLock weapon = dict(TStr("weapon"));
    if (!weapon.IsOk()) return true;
    if (weapon.Type() != res::eArray) {
        return LoadWeapons(IsWord(weapon) ? weapon.AsStrId(TStr()) : TStr(), weapons);
    }
    bool ok = false;
    for (uint32_t i = 0; i < weapon.Size(); ++i) {
        const res::CResLock cell = weapon[i];
        ok = LoadWeapons(IsWord(cell) ? cell.AsStrId(TStr()) : TStr(), weapons);
        if (!ok) break;
    }
    return ok;
}

// A name found in the weapon table filters by that weapon, otherwise it is tried as a weapon
// class; without a table just classes can match. The result tells whether a filter exists by now,
// not whether this name was known.
bool CScriptAction_Wait::TEntitiesKilled::LoadWeapons(const TStr& name, const CWeaponLibrary* weapons) {
    if (!name.IsEmpty()) {
        if (weapons != nullptr && weapons->GetWeaponTemplate(name)) {
            weaponNames.push_back(name);
        } else {
            const int32_t weaponClass = CWeapon::GetClassFromName(name);
            if (weaponClass != eWeaponClassNone) weaponClasses.push_back(weaponClass);
        }
    }
    return HasFilter();
}

bool CScriptAction_Wait::TEntitiesKilled::CheckWeaponIsValid(const CWeapon* weapon) const {
    if (weapon == nullptr) return false;
    for (int32_t weaponClass : weaponClasses) {
        if (weaponClass == weapon->mClass) return true;
    }
    return Contains(weaponNames, weapon->mName);
}

// Takes the listener back so the input is not left with one to a destroyed action. This goes
// through the level, which therefore has to be alive still.
CScriptAction_Wait::~CScriptAction_Wait() { StopListening(); }

ISceneLevel* CScriptAction_Wait::Level() const { return GetLevel() != nullptr ? GetLevel()->GetSceneLevel() : nullptr; }

bool CScriptAction_Wait::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                              IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) return false;
    ISceneLevel* world = level.GetSceneLevel();
    switch (type) {
        case eWaitPlayerTrigger:
            mTarget = ReadName(dict, "trigger");
            mInside = ReadBool(dict(TStr("inside")), false);
            return !mTarget.IsEmpty();
        case eWaitPlayerInCover:
            mTarget = ReadName(dict, "name");
            mInside = true;
            return !mTarget.IsEmpty();
        case eWaitStageAlerted:
        case eWaitNoStageAlerted: {
            const res::CResLock stages = dict(TStr("stages"));
            // Cells that are not numbers are skipped. A list without a number is refused, since
            // TestNoStageAlerted would complete at once on an empty one.
            for (uint32_t i = 0; stages.Type() == res::eArray && i < stages.Size(); ++i) {
                const res::CResLock cell = stages[i];
                if (cell.Type() == res::eUInt || cell.Type() == res::eInt || cell.Type() == res::eFloat) {
                    mStages.push_back(gui::SaturateToInt(ReadReal(cell, -1.0f)));
                }
            }
            return !mStages.empty();
        }
        case eWaitEntitiesKilled:
            return mKilled.Load(dict, world != nullptr ? world->GetWeaponTable() : nullptr);
        case eWaitPlayerInVehicle:
        case eWaitSpawnFinished:
            // An empty name is accepted: TestPlayerInVehicle takes it as any vehicle.
            mTarget = ReadName(dict, "name");
            return true;
        case eWaitPlayerWeaponFired:
            mTarget = ReadName(dict, "weapon");
            return true;
        case eWaitControlUsed: {
            const res::CResLock control = dict(TStr("control"));
            mControl = IsWord(control) ? CPlayerInput::GetControlTypeFromName(control.AsStrId(TStr())) : 0u;
            mControlMilliseconds = ReadReal(dict(TStr("time")), 0.0f) * 1000.0f;
            // SetState registers for events with the input found here; without it,
            // UpdateControlUsed still looks the player up afresh in each call.
            if (world != nullptr) {
                if (CPlayerController* player = LocalPlayer(*world)) mInput = &player->mInput;
            }
            return mControl != 0;
        }
        case eWaitTimer:
            mLoadedTicks = gui::SaturateToUnsigned(ReadReal(dict(TStr("time")), 0.0f) * float(TICKS_PER_SECOND));
            mTicks = mLoadedTicks;
            return true;
        case eWaitC4AreaState: {
            mTarget = ReadName(dict, "name");
            const TStr state = ReadName(dict, "state");
            // The position plus one is the state compared with GetC4AreaState: "planted" 1,
            // "about_to_explode" 2, "exploded" 3. 0 is left for an unknown word, which is refused.
            const TStr kStates[] = {TStr("planted"), TStr("about_to_explode"), TStr("exploded")};
            for (uint32_t i = 0; i < 3; ++i) {
                if (!state.IsEmpty() && state == kStates[i]) mC4State = i + 1;
            }
            return !mTarget.IsEmpty() && mC4State != 0;
        }
        case eWaitNearEntity: {
            mTarget = ReadName(dict, "name");
            const float distance = ReadReal(dict(TStr("distance")), 0.0f);
            // Kept squared to spare the root in TestNearEntity: 5 becomes 25. A missing distance
            // gives 0 and is refused.
            mDistanceSq = distance * distance;
            return !mTarget.IsEmpty() && mDistanceSq > 0.0f;
        }
        case eWaitEnemyInArea:
            mTarget = ReadName(dict, "name");
            mEntity = ReadName(dict, "entity");
            return !mTarget.IsEmpty() && !mEntity.IsEmpty();
        default:
            return true;
    }
}

// A timer restarts from its full time at each activation. The control wait listens while it is
// active: mListening stops a repeated eActive from registering twice, and a change to another
// state unregisters.
void CScriptAction_Wait::SetState(EState state) {
    CScriptAction::SetState(state);
    if (state == eActive && GetType() == eWaitTimer) {
        mTicks = mLoadedTicks;
    }
    if (GetType() != eWaitControlUsed || mInput == nullptr) return;
    if (state == eActive) {
        if (!mListening) {
            mInput->RegisterToInputEvents(mControl, Listener());
            mListening = true;
        }
    } else {
        StopListening();
    }
}

void CScriptAction_Wait::StopListening() {
    // Only while the input is still the local player's: a player entity or
    // controller replaced since took its input (and the listener) with it.
    ISceneLevel* level = Level();
    CPlayerController* player = level != nullptr ? LocalPlayer(*level) : nullptr;
    if (mListening && mInput != nullptr && player != nullptr && &player->mInput == mInput) {
        mInput->UnregisterFromInputEvents(Listener());
    }
    // Cleared even when nothing was unregistered, so the next activation can register again.
    mListening = false;
}

// Completing goes through SetState and StopListening, so the listener is unregistered while the
// input is still delivering this event.
void CScriptAction_Wait::OnInputEvent(CPlayerInput::EControls control) {
    if (GetState() == eActive && uint32_t(control) == mControl) {
        SetState(eCompleted);
    }
}

void CScriptAction_Wait::Update() {
    // A control event may have completed the wait since the last tick.
    if (GetState() != eActive) return;
    switch (GetType()) {
        case eWaitPlayerTrigger:
            TestArea(AREA_TRIGGER, mInside);
            break;
        case eWaitPlayerInCover:
            TestArea(AREA_COVER, true);
            break;
        case eWaitStageAlerted:
            TestStagesAlerted();
            break;
        case eWaitNoStageAlerted:
            TestNoStageAlerted();
            break;
        case eWaitEntitiesKilled:
            if (mKilled.entities.empty()) {
                TestKillCount();
            } else {
                TestEntitiesKilled();
            }
            break;
        case eWaitPlayerInVehicle:
            TestPlayerInVehicle();
            break;
        case eWaitSpawnFinished: {
            ISceneLevel* level = Level();
            CLevelSpawns* spawns = level != nullptr ? level->GetSpawnMgr() : nullptr;
            if (spawns != nullptr && spawns->GetLevel() != nullptr && spawns->IsSpawnFinished(mTarget)) {
                SetState(eCompleted);
            }
            break;
        }
        case eWaitPlayerWeaponFired:
            TestPlayerWeaponFired();
            break;
        case eWaitControlUsed:
            UpdateControlUsed();
            break;
        case eWaitTimer:
            // A count of 0 (under one tick, no time) completes at once instead
            // of wrapping round.
            if (mTicks <= 1) {
                mTicks = 0;
                SetState(eCompleted);
            } else {
                // 3 ticks go to 2 and 1 and complete in the third call.
                --mTicks;
            }
            break;
        case eWaitC4AreaState: {
            ISceneLevel* level = Level();
            if (level == nullptr) break;
            const uint32_t state = level->GetLogicMap().GetC4AreaState(mTarget);
            // The state has to match exactly: an area already at 3 does not satisfy a wait for 1.
            // The unknown state also completes the wait, so it does not hold the script up.
            if (state == mC4State || state == CLogicMap::eC4Unknown) SetState(eCompleted);
            break;
        }
        case eWaitNearEntity:
            TestNearEntity();
            break;
        case eWaitEnemyInArea:
            TestEnemyInArea();
            break;
        default:
            break;
    }
}

// The area must exist in the logic map with the given type. With "inside" the player's own
// awareness must hold it as a current area; otherwise the area's playerEntered flag decides, not
// where the player is now.
void CScriptAction_Wait::TestArea(uint32_t areaType, bool inside) {
    ISceneLevel* level = Level();
    CEntityImpl* player = level != nullptr ? level->GetPlayerEntity() : nullptr;
    if (player == nullptr) return;
    const TArea* area = level->GetLogicMap().FindArea(mTarget, EAreaType(areaType));
    if (area == nullptr) return;
    if (inside ? player->mAwareness.GetCurrentArea(mTarget) != nullptr : area->playerEntered) {
        SetState(eCompleted);
    }
}

void CScriptAction_Wait::TestStagesAlerted() {
    ISceneLevel* level = Level();
    if (level == nullptr) return;
    for (int32_t stage : mStages) {
        if (level->GetStages().Map().IsStageAlerted(stage)) {
            SetState(eCompleted);
            return;
        }
    }
}

// Completes when each listed stage is alerted and has no living AI left. With stages 2 and 3,
// where 2 is cleared and 3 not yet alerted, stage 3 keeps the wait running and the distance check
// runs instead.
void CScriptAction_Wait::TestNoStageAlerted() {
    ISceneLevel* level = Level();
    if (level == nullptr) return;
    const CStageMap& stages = level->GetStages().Map();
    for (int32_t stage : mStages) {
        if (!stages.IsStageAlerted(stage) || stages.GetAliveAIInStage(stage) != 0) {
            CheckPlayerTooFar();
            return;
        }
    }
    SetState(eCompleted);
}

// Cuts the fight short when the player is too far from the ally: alerted enemies of the listed
// stages lose their life, so that TestNoStageAlerted can find those stages cleared in a later
// call.
void CScriptAction_Wait::CheckPlayerTooFar() {
    ISceneLevel* level = Level();
    CEntityImpl* player = level != nullptr ? level->GetPlayerEntity() : nullptr;
    CEntityImpl* ally = level != nullptr ? level->GetAllyEntity() : nullptr;
    if (player == nullptr || ally == nullptr) return;
    const GVec3<float>& from = player->mState.GetPhyPosQuat().mPos;
    const GVec3<float>& to = ally->mState.GetPhyPosQuat().mPos;
    const float dx = from.x - to.x, dy = from.y - to.y;
    float dz = from.z - to.z;
    // The difference, not the height itself, so the result does not depend
    // on where the level's origin lies.
    if (std::fabs(dz) > kHeightWeightAbove) dz *= 3.0f;
    // Height beyond the limit weighs three times: a dz of 10 then adds 900 to the sum, not 100.
    if (dx * dx + dy * dy + dz * dz <= kTooFarSq) return;
    std::vector<CEntityImpl*> alerted;
    level->GetEntities().GetAlertedAIEntities(&alerted);
    for (CEntityImpl* enemy : alerted) {
        for (int32_t stage : mStages) {
            if (enemy->mStage == stage) {
                enemy->mState.SetLife(0.0f);
                break;
            }
        }
    }
}

// Names are taken in list order, and the first living entity ends the test. So with "a" alive, "b"
// killed by the wrong weapon cancels nothing until "a" is dead too.
void CScriptAction_Wait::TestEntitiesKilled() {
    ISceneLevel* level = Level();
    if (level == nullptr) return;
    for (const TStr& name : mKilled.entities) {
        const CEntity entity = level->GetEntities().Find(name);
        // An entity that is no longer found counts as killed, and its weapon is not tested.
        if (!entity.IsValid()) continue;
        const CEntityState& state = entity.GetState();
        if (state.GetLife() > 0.0f) return;
        if (mKilled.HasFilter() && !mKilled.CheckWeaponIsValid(SceneWeapon(state.GetDamageReceived().mWeapon.Get()))) {
            SetState(eCancelled);
            return;
        }
    }
    SetState(eCompleted);
}

// The first call just notes the running total, so earlier kills do not count. With 3 wanted and a
// total of 10 then, 12 leaves 1 and 13 leaves 0, which completes.
void CScriptAction_Wait::TestKillCount() {
    const int64_t total = CSingleton<CStatsProvider>::Get().GetStat(TStr("stat_sp_total_kills"));
    if (mKilled.lastKillTotal < 0) {
        mKilled.lastKillTotal = total;
        return;
    }
    const int64_t wanted = int64_t(mKilled.killsWanted) - (total - mKilled.lastKillTotal);
    mKilled.killsWanted = wanted < INT32_MIN ? INT32_MIN : wanted > INT32_MAX ? INT32_MAX : int32_t(wanted);
    mKilled.lastKillTotal = total;
    if (mKilled.killsWanted < 1) SetState(eCompleted);
}

void CScriptAction_Wait::TestPlayerInVehicle() {
    ISceneLevel* level = Level();
    CEntityImpl* player = level != nullptr ? level->GetPlayerEntity() : nullptr;
    CVehicle* vehicle = SceneVehicle(player != nullptr ? player->mState.GetVehicle() : nullptr);
    if (vehicle == nullptr) return;
    // enter_vehicle sets the owner to the pick-up item, so the target is that item's name. A
    // vehicle without an owner satisfies an empty target alone.
    if (mTarget.IsEmpty() || (vehicle->mOwner.IsValid() && vehicle->mOwner.GetName() == mTarget)) {
        SetState(eCompleted);
    }
}

void CScriptAction_Wait::TestPlayerWeaponFired() {
    ISceneLevel* level = Level();
    CWeaponLibrary* weapons = level != nullptr ? level->GetWeaponTable() : nullptr;
    if (weapons == nullptr) return;
    // -1 means that no shot of the player is on record. Otherwise the index leads to the template
    // in the weapon table, whose name is compared.
    const int32_t index = level->GetHearing().GetPlayerShot().weaponIndex;
    if (index == -1) return;
    const dtl::CRefPtr<CWeapon> weapon = weapons->GetWeaponTemplate(index);
    if (weapon && weapon->mName == mTarget) SetState(eCompleted);
}

// Looking and moving are measured by how long they were used: a "time" of 1.5 was loaded as 1500
// and is reached at that many milliseconds. Other controls complete through OnInputEvent.
void CScriptAction_Wait::UpdateControlUsed() {
    ISceneLevel* level = Level();
    CPlayerController* player = level != nullptr ? LocalPlayer(*level) : nullptr;
    if (player == nullptr) return;
    if (mControl == CPlayerInput::eControlLookAt) {
        if (player->mInput.mLookUseTime >= mControlMilliseconds) SetState(eCompleted);
    } else if (mControl == CPlayerInput::eControlMove) {
        if (player->mInput.mMoveUseTime >= mControlMilliseconds) SetState(eCompleted);
    }
}

void CScriptAction_Wait::TestNearEntity() {
    ISceneLevel* level = Level();
    if (level == nullptr) return;
    const CEntity entity = level->GetEntities().Find(mTarget);
    CEntityImpl* player = level->GetPlayerEntity();
    // A missing entity or player completes the wait here, where TestArea goes on waiting without a
    // player.
    if (!entity.IsValid() || player == nullptr) {
        SetState(eCompleted);
        return;
    }
    const GVec3<float>& a = player->mState.GetPhyPosQuat().mPos;
    const GVec3<float>& b = entity.GetState().GetPhyPosQuat().mPos;
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    if (dx * dx + dy * dy + dz * dz <= mDistanceSq) SetState(eCompleted);
}

void CScriptAction_Wait::TestEnemyInArea() {
    ISceneLevel* level = Level();
    if (level == nullptr) return;
    static const TGID kAny("ANY");
    // "ANY" accepts whichever enemy FindEnemyInArea returns; another name is looked up in each
    // call, and the wait goes on while it is not found.
    if (mEntity == kAny) {
        if (level->GetEntities().FindEnemyInArea(mTarget).IsValid()) SetState(eCompleted);
        return;
    }
    const CEntity entity = level->GetEntities().Find(mEntity);
    if (entity.IsValid() && entity.GetAwareness().IsInsideArea(mTarget)) SetState(eCompleted);
}

}  // namespace GR4
}  // namespace vdl
