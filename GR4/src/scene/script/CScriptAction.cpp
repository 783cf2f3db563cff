/*
 * Turns script data into actions and decides when each may start, finish or be given up. A type
 * name is looked up in a static table whose index is the type, CreateAction builds the class found
 * there, and Load reads its condition groups. ResolveConditions can then bind the names in those
 * groups to actions, which turns later checks into pointer comparisons. The checks take the lists
 * of completed and cancelled actions from the caller and change nothing themselves; SetState
 * records progress and tells the level about a completion.
 */
#include "scene/script/CScriptAction.h"
#include "ids/GIDs.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "entity/CEntityImpl.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/script/CScriptActionsAlly.h"
#include "scene/script/CScriptActionsArea.h"
#include "scene/script/CScriptActionsCamera.h"
#include "scene/script/CScriptActionsEffect.h"
#include "scene/script/CScriptActionsEntity.h"
#include "scene/script/CScriptActionsGameFlow.h"
#include "scene/script/CScriptActionsHUD.h"
#include "scene/script/CScriptActionsItem.h"
#include "scene/script/CScriptActionsMessage.h"
#include "scene/script/CScriptActionsVehicle.h"
#include "scene/script/CScriptActionsWait.h"
#include "scene/script/IScriptLevel.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/GuiConvert.h"

namespace vdl {
namespace GR4 {
namespace {

using TStr = CScriptAction::TStr;
using TMaker = CScriptAction* (*)();

// Gives each action class a plain function of one signature, so that the table can hold them all.
// The nothrow form returns null when memory runs out, which CreateAction passes on as a refusal.
template <class T>
CScriptAction* Make() {
    return new (std::nothrow) T();
}

// The position of an entry is its type number, so inserting or reordering entries renumbers the
// types after it. Several names may share one class, such as "victory" and "game_over"; the action
// still keeps its own type in mType to tell them apart.
struct TTypeEntry {
    const char* name;
    TMaker make;  // null: the class is not available
};

// The type table; the index is the type. Names whose class is not built
// create nothing and their actions are dropped as refused data.
const TTypeEntry kTypes[kScriptActionTypeCount] = {
    {"ally_follow_path", &Make<CScriptAction_AllyFollowPath>},
    {"ally_change_behaviour", &Make<CScriptAction_ChangeBehaviour>},
    {"change_behaviour", &Make<CScriptAction_ChangeBehaviour>},
    {"ally_set_animation", &Make<CScriptAction_SetAnimation>},
    {"set_animation", &Make<CScriptAction_SetAnimation>},
    {"wait_player_trigger", &Make<CScriptAction_Wait>},
    {"wait_stage_alerted", &Make<CScriptAction_Wait>},
    {"wait_entities_killed", &Make<CScriptAction_Wait>},
    {"wait_no_stage_alerted", &Make<CScriptAction_Wait>},
    {"wait_player_in_vehicle", &Make<CScriptAction_Wait>},
    {"wait_spawn_finished", &Make<CScriptAction_Wait>},
    {"wait_player_weapon_fired", &Make<CScriptAction_Wait>},
    {"spawn", &Make<CScriptAction_Spawn>},
    {"ally_combat", &Make<CScriptAction_AllyCombat>},
    {"launch_cutscene", &Make<CScriptAction_LaunchCutscene>},
    {"victory", &Make<CScriptAction_EndGame>},
    {"game_over", &Make<CScriptAction_EndGame>},
    {"leave_vehicle", &Make<CScriptAction_LeaveVehicle>},
    {"set_control_enabled", &Make<CScriptAction_SetControlEnabled>},
    {"show_msg", &Make<CScriptAction_ShowMsg>},
    {"set_icon_alpha", &Make<CScriptAction_SetIconAlpha>},
    {"set_icon_color", &Make<CScriptAction_SetIconColor>},
    {"wait_control_used", &Make<CScriptAction_Wait>},
    {"highlight_control", &Make<CScriptAction_HighlightControl>},
    {"loop", &Make<CScriptAction_Loop>},
    {"set_stage_alertness", &Make<CScriptAction_SetStageAlertness>},
    {"bullseye_active", &Make<CScriptAction_BullseyeActive>},
    {"launch_effect", &Make<CScriptAction_LaunchEffect>},
    {"launch_effect_box", &Make<CScriptAction_LaunchEffectBox>},
    {"give_weapon", &Make<CScriptAction_GiveWeapon>},
    {"wait_timer", &Make<CScriptAction_Wait>},
    {"wait_c4_area_state", &Make<CScriptAction_Wait>},
    {"kill_entities", &Make<CScriptAction_KillEntities>},
    {"player_lookat", &Make<CScriptAction_SetPlayerLookAt>},
    {"teleport", &Make<CScriptAction_Teleport>},
    {"ally_enabled", &Make<CScriptAction_AllyEnabled>},
    {"ally_disabled", &Make<CScriptAction_AllyEnabled>},
    {"follow_rails", &Make<CScriptAction_FollowRails>},
    {"checkpoint", &Make<CScriptAction_Checkpoint>},
    {"set_pickup_enabled", &Make<CScriptAction_SetPickupEnabled>},
    {"set_aim_mode", &Make<CScriptAction_SetAimMode>},
    {"wait_near_entity", &Make<CScriptAction_Wait>},
    {"set_weapon_filter", &Make<CScriptAction_SetWeaponFilter>},
    {"wait_player_in_cover", &Make<CScriptAction_Wait>},
    {"wait_enemy_in_area", &Make<CScriptAction_Wait>},
    {"set_damage_multiplier", &Make<CScriptAction_SetDamageMultiplier>},
    {"focus_on_target", &Make<CScriptAction_FocusOnTarget>},
    {"set_icon_visible", &Make<CScriptAction_SetIconVisible>},
    {"set_collision_active", &Make<CScriptAction_SetAreaActive>},
    {"set_deathzone_active", &Make<CScriptAction_SetAreaActive>},
    {"fade_screen", &Make<CScriptAction_FadeScreen>},
    {"ingame_cutscene", &Make<CScriptAction_IngameCutscene>},
    {"set_crouch", &Make<CScriptAction_SetCrouch>},
    {"pickup_collected", &Make<CScriptAction_PickupCollected>},
    {"set_camera_zoom", &Make<CScriptAction_SetCameraZoom>},
    {"set_vehicle_speed", &Make<CScriptAction_SetVehicleSpeed>},
    {"set_c4_area_enabled", &Make<CScriptAction_SetC4ArealEnabled>},
    {"set_detonator_area_enabled", &Make<CScriptAction_SetDetonatorAreaEnabled>},
    {"enter_vehicle", &Make<CScriptAction_EnterVehicle>},
    {"change_setting", &Make<CScriptAction_ChangeSetting>},
    {"check_setting", &Make<CScriptAction_CheckSetting>},
    {"player_choice", &Make<CScriptAction_PlayerChoice>},
    {"countdown", &Make<CScriptAction_Countdown>},
    {"shake_camera", &Make<CScriptAction_ShakeCamera>},
    {"set_objective_visibility_distance", &Make<CScriptAction_SetObjectiveVisibilityDistance>},
    {"set_arrow_visible", &Make<CScriptAction_SetArrowVisible>},
    {"achievement", &Make<CScriptAction_Achievement>},
    {"set_ambient_sound", &Make<CScriptAction_SetAmbientSound>},
    {"enable_fx_trigger", &Make<CScriptAction_EnableFXTrigger>},
    {"log_qx_event", &Make<CScriptAction_LogQXEvent>},
};

// Linear search by name. The list must not hold null pointers, since each entry is dereferenced.
bool Contains(const CScriptAction::TList& list, const TStr& name) {
    for (const CScriptAction* action : list) {
        if (action->GetName() == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Script data may store a name as a string or as an id; both count as names wherever conditions
// are read.
bool CScriptAction::IsName(const res::CResLock& cell) {
    return cell.Type() == res::eString || cell.Type() == res::eId;
}

// Returns the table index of the name, or -1 when it is unknown. CreateAction and Load both refuse
// -1, so the result can be passed on unchecked.
EScriptActionType CScriptAction::GetTypeFromName(const TStr& name) {
    for (int32_t i = 0; i < kScriptActionTypeCount; ++i) {
        if (TStr(kTypes[i].name) == name) {
            return i;
        }
    }
    return -1;
}

// A type outside the table gives an empty name instead of reading past the array.
CScriptAction::TStr CScriptAction::GetNameFromType(EScriptActionType type) {
    return type >= 0 && type < kScriptActionTypeCount ? TStr(kTypes[type].name) : TStr();
}

// Returns a new action that the caller owns, or null if the arguments, the type, the allocation or
// the data are refused. No half-loaded action gets out, because a failed Load deletes it here.
CScriptAction* CScriptAction::CreateAction(int32_t script, const TStr& name, EScriptActionType type,
                                           const res::CResLock& dict, IScriptLevel& level) {
    // The range test has to come before kTypes is indexed below. GetTypeFromName's -1 for an
    // unknown name is caught here too.
    if (name.IsEmpty() || type < 0 || type >= kScriptActionTypeCount || !dict.IsOk()) {
        return nullptr;
    }
    if (kTypes[type].make == nullptr) {
        return nullptr;
    }
    CScriptAction* action = kTypes[type].make();
    if (action == nullptr) {
        return nullptr;
    }
    if (!action->Load(name, type, dict, level)) {
        delete action;
        return nullptr;
    }
    // Set only after Load has succeeded, so code that runs during Load can't rely on mScript.
    action->mScript = script;
    return action;
}

// Reads the fields common to all actions. Only a bad dictionary, name or type makes it fail: the
// results of LoadConditions are not checked, so an action whose conditions are malformed still
// loads with the groups read up to that point.
bool CScriptAction::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) {
    if (!dict.IsOk() || dict.Type() != res::eDict || name.IsEmpty() || type == -1) {
        return false;
    }
    mName = name;
    mType = type;
    // Only the address is kept, so the level has to outlive the action.
    mLevel = &level;
    mState = ePending;
    const res::CResLock conditions = dict(TStr("conditions"));
    if (conditions.IsOk()) {
        LoadConditions(conditions, &mConditions);
    }
    const res::CResLock finish = dict(TStr("finish_cond"));
    if (finish.IsOk()) {
        LoadConditions(finish, &mFinish);
    }
    // Saturated; a value that is not a number reads as none (-1).
    const float checkpoint = ReadReal(dict(TStr("checkpoint")), -1.0f);
    // NaN has to be sorted out before the conversion to an integer. A missing entry takes the
    // default -1.0 and ends up as -1 as well.
    mCheckpoint = std::isnan(checkpoint) ? -1 : gui::SaturateToInt(checkpoint);
    mSkipFF = ReadBool(dict(TStr("skip_ff")), false);
    return true;
}

void CScriptAction::SetState(EState state) {
    // Worked out before mState is overwritten, so the level hears of a completion once. Setting
    // eCompleted again renews mStateTick but sends no second notice.
    const bool completes = state == eCompleted && mState != eCompleted;
    mState = state;
    mStateTick = mLevel != nullptr ? mLevel->GetElapsedTicks() : 0u;
    if (completes && mLevel != nullptr) {
        // Called last, so that the level already sees the new state and tick when it looks at the
        // action from inside the callback.
        mLevel->OnScriptActionCompleted(*this);
    }
}

// All groups have to hold. An action without conditions passes the loop untouched and is ready at
// once.
bool CScriptAction::IsReadyToActivate(const TList& completed) const {
    for (const TConditionsGroup& group : mConditions) {
        if (!group.CheckConditions(completed)) {
            return false;
        }
    }
    return true;
}

bool CScriptAction::HasToDeactivate(const TList& completed) const {
    // Without this test an action with no finish conditions would fall through the loop and be
    // ended at once. Start conditions treat an empty list the other way round, as met.
    if (mFinish.empty()) {
        return false;
    }
    for (const TConditionsGroup& group : mFinish) {
        if (!group.CheckConditions(completed)) {
            return false;
        }
    }
    return true;
}

// One group that can no longer be met is enough, since IsReadyToActivate needs every group.
bool CScriptAction::HasToCancel(const TList& completed, const TList& cancelled) const {
    for (const TConditionsGroup& group : mConditions) {
        if (group.CheckCancellation(completed, cancelled)) {
            return true;
        }
    }
    return false;
}

// Accepts two forms. ["ALL", ["a", "b"], "NONE", ["c"]] gives two groups, each a keyword followed
// by its array of names. ["a", "b"] has no keyword in front and becomes a single ALL group.
bool CScriptAction::LoadConditions(const res::CResLock& array, std::vector<TConditionsGroup>* out) {
    if (array.Type() != res::eArray || out == nullptr) {
        return false;
    }
    // The index of the matching word is stored directly as the group's mode, so the order here has
    // to agree with the values of eAll, eNone and eAny.
    static const TGID kModes[] = {TGID("ALL"), TGID("NONE"), TGID("ANY")};
    const uint32_t count = array.Size();
    uint32_t i = 0;
    while (i < count) {
        const res::CResLock element = array[i];
        int32_t mode = -1;
        if (IsName(element)) {
            const TStr word = element.AsStrId(TStr());
            for (int32_t m = 0; m < 3; ++m) {
                if (word == kModes[m]) {
                    mode = m;
                }
            }
        }
        TConditionsGroup group;
        bool ok = false;
        if (mode >= 0) {
            group.mode = mode;
            ok = group.Load(array[i + 1]);
            i += 2;
        } else {
            // The plain form: the whole array is one group of names, so the
            // walk ends with it (a copy per element would test the same).
            group.mode = TConditionsGroup::eAll;
            ok = group.Load(array);
            i = count;
        }
        // The group is added before its result is tested, so a group that failed partway stays in
        // the list with the names read before the bad cell.
        out->push_back(std::move(group));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Collects names that the start conditions wait for but no action in the list carries. Finish
// conditions are not examined. Results are appended, so one vector can be passed for many actions
// and still holds each name once.
void CScriptAction::CheckConditionsExist(const TList& actions, std::vector<TStr>* out) const {
    if (out == nullptr) {
        return;
    }
    for (const TConditionsGroup& group : mConditions) {
        for (const TStr& name : group.names) {
            bool listed = false;
            for (const TStr& seen : *out) {
                listed = listed || seen == name;
            }
            // Testing the names already reported first avoids a second search through the actions
            // for them.
            if (!listed && !Contains(actions, name)) {
                out->push_back(name);
            }
        }
    }
}

// Appends to the names already present and stops at the first cell that is not a name, keeping
// those read before it.
bool CScriptAction::TConditionsGroup::Load(const res::CResLock& array) {
    if (array.Type() != res::eArray) {
        return false;
    }
    const uint32_t count = array.Size();
    names.reserve(names.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock element = array[i];
        if (!IsName(element)) {
            return false;
        }
        names.push_back(element.AsStrId(TStr()));
    }
    return true;
}

// Tells whether the group is met by the completed actions. With a and b in the group and only b
// completed, ALL is false, NONE is false and ANY is true. An empty group is met in all three
// modes, and an unknown mode never is.
bool CScriptAction::TConditionsGroup::CheckConditions(const TList& completed) const {
    switch (mode) {
        case eAll:
            for (size_t k = 0; k < names.size(); ++k) {
                if (!Listed(completed, k)) {
                    return false;
                }
            }
            return true;
        case eNone:
            for (size_t k = 0; k < names.size(); ++k) {
                if (Listed(completed, k)) {
                    return false;
                }
            }
            return true;
        case eAny:
            // Without this test an empty ANY group would fall through the loop to false and hold
            // its action back for good.
            if (names.empty()) {
                return true;
            }
            for (size_t k = 0; k < names.size(); ++k) {
                if (Listed(completed, k)) {
                    return true;
                }
            }
            return false;
        default:
            return false;
    }
}

// Tells whether the group can never be met any more. ALL is lost with the first cancelled name,
// NONE with the first completed one, and ANY only when every name is cancelled: with a and b in
// the group, cancelling a alone still leaves b to wait for.
bool CScriptAction::TConditionsGroup::CheckCancellation(const TList& completed, const TList& cancelled) const {
    switch (mode) {
        case eAll:
            for (size_t k = 0; k < names.size(); ++k) {
                if (Listed(cancelled, k)) {
                    return true;
                }
            }
            return false;
        case eNone:
            for (size_t k = 0; k < names.size(); ++k) {
                if (Listed(completed, k)) {
                    return true;
                }
            }
            return false;
        case eAny:
            // The loop below would find nothing to object to in an empty group and report it as
            // lost, although CheckConditions counts it as met.
            if (names.empty()) {
                return false;
            }
            for (size_t k = 0; k < names.size(); ++k) {
                if (!Listed(cancelled, k)) {
                    return false;
                }
            }
            return true;
        default:
            return false;
    }
}

// Uses the pointers if Resolve could bind the names and compares names otherwise. An index k past
// the end can't occur, as the callers loop over names and Resolve makes actions the same length.
bool CScriptAction::TConditionsGroup::Listed(const TList& list, size_t k) const {
    if (actions.empty()) {
        return Contains(list, names[k]);
    }
    const CScriptAction* action = actions[k];
    // A null entry is a name that no action had when Resolve ran. It counts as not listed, so an
    // ALL group that contains it is never met.
    return action != nullptr && std::find(list.begin(), list.end(), action) != list.end();
}

// Binds each name to its action by address. The pointers are not owned: the actions have to stay
// alive, and the binding must be redone when names or actions change.
void CScriptAction::TConditionsGroup::Resolve(const TList& all) {
    actions.assign(names.size(), nullptr);
    for (size_t k = 0; k < names.size(); ++k) {
        for (const CScriptAction* action : all) {
            if (action->GetName() == names[k]) {
                // Two actions share this name, so one pointer can't stand for it. Clearing the
                // vector sends the whole group back to comparison by name, where either action
                // satisfies the condition. The inner loop runs on after a first match just to find
                // such duplicates.
                if (actions[k] != nullptr) {
                    actions.clear();
                    return;
                }
                actions[k] = action;
            }
        }
    }
}

// Has to run after all actions of the list exist, since a condition may name an action that was
// created later than its own.
void CScriptAction::ResolveConditions(const TList& all) {
    for (TConditionsGroup& group : mConditions) {
        group.Resolve(all);
    }
    for (TConditionsGroup& group : mFinish) {
        group.Resolve(all);
    }
}

// Looks the controller up from the current player entity on each call and keeps no copy, so a
// change of player entity is followed at once.
CPlayerController* IScriptLevel::GetLocalPlayerController() const {
    return PlayerControllerOf(GetPlayerEntity().GetImpl());
}

}  // namespace GR4
}  // namespace vdl
