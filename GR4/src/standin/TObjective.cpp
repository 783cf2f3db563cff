/*
 * Loads level objectives from resource dictionaries, tests their completion and shows them on the
 * HUD. Create picks the class by type name and lets its Load read the shared fields before its
 * own. CheckCompleted reports whether the objective is finished and sets `changed` when any
 * progress was made, even if it is not. UpdateHUD then shows the message and adds or removes the
 * marker filed under the objective's name. A multiple objective forwards these calls to its nested
 * ones.
 */
#include "GR4/standin/TObjective.h"

#include <cmath>

#include "GR4/entity/CEntityAwareness.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/entity/CEntityState.h"
#include "GR4/level/CLevelImpl.h"
#include "GR4/scene/CHUD.h"
#include "GR4/scene/CObjectivesMgr.h"
#include "GR4/standin/CStandInScriptMgr.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = TObjective::TName;

// One identifier or an array of them; other cells are skipped.
void ReadNames(const res::CResLock& node, std::vector<TName>& out) {
    if (node.Type() == res::eArray) {
        for (uint32_t i = 0; i < node.Size(); ++i) {
            const TName name = ReadStrId(node[i], TName());
            if (!name.IsEmpty()) out.push_back(name);
        }
        return;
    }
    const TName name = ReadStrId(node, TName());
    if (!name.IsEmpty()) out.push_back(name);
}

// A number truncated to a signed index; -1 when absent, not finite or out
// of range.
int32_t ReadIndex(const res::CResLock& node) {
    // Checked before the read, so a cell of another type gives -1 without a conversion.
    if (node.Type() != res::eUInt && node.Type() != res::eInt && node.Type() != res::eFloat) return -1;
    const double value = double(ReadReal(node, -1.0f));
    // The comparison is made in double, where the upper limit is exact. As a float, 2147483647
    // rounds up to 2147483648 and is refused, which keeps the cast below in range.
    if (!std::isfinite(value) || value < -1.0 || value > 2147483647.0) return -1;
    return int32_t(value);
}

// `found` tells a missing area or level from an area that really lies at the origin, since the
// returned position is zero in both cases.
GVec3<float> AreaPosition(CLevelImpl* level, const TName& name, bool& found) {
    const TArea* area = level != nullptr ? level->GetLogicMap().FindArea(name, EAreaType(0)) : nullptr;
    found = area != nullptr;
    return found ? area->pose.mPos : GVec3<float>(0.0f, 0.0f, 0.0f);
}

void ShowMessage(const TObjective& objective, CHUD& hud, uint32_t depth) {
    if (objective.mMessage.IsEmpty()) return;
    hud.AddMessage(false, objective.mMessage, 0,
                   objective.mCompleted ? CHUD::eMessageObjectiveCompleted : CHUD::eMessageObjective, depth);
}

}  // namespace

std::unique_ptr<TObjective> TObjective::Create(const TName& name, const res::CResLock& definition, uint32_t depth) {
    // The depth limit ends the recursion of nested multiple objectives, which load their lists
    // with depth + 1.
    if (depth >= kMaxDepth || definition.Type() != res::eDict) return nullptr;
    const TName type = ReadStrId(definition(TName("type")), TName());
    std::unique_ptr<TObjective> objective;
    EKind kind = eKindNone;
    if (type == TName("trigger")) {
        objective.reset(new TObjectiveTrigger());
        kind = eKindTrigger;
    } else if (type == TName("multiple")) {
        objective.reset(new TObjectiveMultiple());
        kind = eKindMultiple;
    } else if (type == TName("script")) {
        objective.reset(new TObjectiveScript());
        kind = eKindScript;
    } else {
        return nullptr;
    }
    // Name and kind are set only after a successful load, so a Load override cannot rely on them.
    // On failure the unique_ptr frees the half-loaded objective.
    if (!objective->Load(definition, depth)) return nullptr;
    objective->mName = name;
    objective->mKind = kind;
    return objective;
}

bool TObjective::Load(const res::CResLock& definition, uint32_t) {
    mMessage = ReadStrId(definition(TName("msg")), TName());
    mCheckPoint = ReadIndex(definition(TName("checkpoint")));
    mHideDiamond = ReadBool(definition(TName("hide_diamond")), false);
    const res::CResLock conditions = definition(TName("conditions"));
    // Absent conditions are fine, but a single identifier is refused here even though ReadNames
    // would accept one.
    if (conditions.IsOk() && conditions.Type() != res::eArray) return false;
    ReadNames(conditions, mConditions);
    return true;
}

// Ready when each condition names a completed objective in the given list. Without conditions it
// is ready at once; a condition whose name is not in the list keeps it waiting.
bool TObjective::IsReadyToActivate(const TList& objectives) const {
    for (const TName& condition : mConditions) {
        bool met = false;
        for (const std::unique_ptr<TObjective>& other : objectives) {
            if (other->mCompleted && other->mName == condition) {
                met = true;
                break;
            }
        }
        if (!met) return false;
    }
    return true;
}

void TObjective::UpdateHUD(CLevel, CHUD& hud, uint32_t depth) { ShowMessage(*this, hud, depth); }

// ---------------------------------------------------------------- trigger

bool TObjectiveTrigger::Load(const res::CResLock& definition, uint32_t depth) {
    if (!TObjective::Load(definition, depth)) return false;
    ReadNames(definition(TName("trigger")), mAllAreas);
    mAreas = mAllAreas;
    // An objective without areas is refused, because CheckCompleted takes an empty list as
    // finished.
    return !mAreas.empty();
}

bool TObjectiveTrigger::CheckCompleted(CLevel level, bool& changed) {
    CLevelImpl* impl = level.Get();
    const CEntityImpl* player = impl != nullptr ? impl->GetPlayerEntity() : nullptr;
    // Areas must be entered in their listed order, and one call removes at most one. A player
    // standing where the first two overlap needs two calls to pass both.
    if (!mAreas.empty() && player != nullptr && player->mAwareness.IsInsideArea(mAreas.front())) {
        mAreas.erase(mAreas.begin());
        changed = true;
    }
    return mAreas.empty();
}

void TObjectiveTrigger::UpdateHUD(CLevel level, CHUD& hud, uint32_t depth) {
    ShowMessage(*this, hud, depth);
    bool found = false;
    const GVec3<float> at = mAreas.empty() ? GVec3<float>(0.0f, 0.0f, 0.0f) : AreaPosition(level.Get(), mAreas.front(), found);
    if (mActive && found) {
        // The last argument is true only when one area remains, and mHideDiamond turns it off even
        // then.
        hud.AddObjectiveMarker(mName, at, !mHideDiamond && mAreas.size() == 1);
    } else {
        // Also reached after the last area was taken, when `found` stays false, so the old marker
        // does not linger.
        hud.RemoveObjectiveMarker(mName);
    }
}

// ---------------------------------------------------------------- multiple

bool TObjectiveMultiple::Load(const res::CResLock& definition, uint32_t depth) {
    if (!TObjective::Load(definition, depth)) return false;
    const res::CResLock nested = definition(TName("objectives"));
    if (nested.Type() != res::eDict) return false;
    return CObjectivesMgr::LoadObjectives(nested, &mObjectives, depth + 1);
}

// Works through the nested objectives in order and stops at the first unfinished one, so a later
// one is not tested before its turn. One call can finish several in a row. An empty list counts as
// complete.
bool TObjectiveMultiple::CheckCompleted(CLevel level, bool& changed) {
    for (std::unique_ptr<TObjective>& sub : mObjectives) {
        if (sub->mCompleted) continue;
        if (!sub->CheckCompleted(level, changed)) return false;
        sub->mCompleted = true;
        // Completed nested objectives still get UpdateHUD calls; being inactive is what makes a
        // trigger or script one remove its marker there.
        sub->SetActive(false);
        changed = true;
    }
    return true;
}

void TObjectiveMultiple::UpdateHUD(CLevel level, CHUD& hud, uint32_t depth) {
    ShowMessage(*this, hud, depth);
    for (std::unique_ptr<TObjective>& sub : mObjectives) {
        sub->UpdateHUD(level, hud, depth + 1);
    }
}

// Passed down because nested objectives look at their own mActive when they place markers.
void TObjectiveMultiple::SetActive(bool active) {
    TObjective::SetActive(active);
    for (std::unique_ptr<TObjective>& sub : mObjectives) {
        sub->SetActive(active);
    }
}

void TObjectiveMultiple::ResetProgress() {
    for (std::unique_ptr<TObjective>& sub : mObjectives) {
        // The flag is cleared here as well as the progress, since CheckCompleted skips a nested
        // objective that is still marked complete. This objective's own flag is not touched.
        sub->mCompleted = false;
        sub->ResetProgress();
    }
}

// ---------------------------------------------------------------- script

bool TObjectiveScript::Load(const res::CResLock& definition, uint32_t depth) {
    if (!TObjective::Load(definition, depth)) return false;
    mEntity = ReadStrId(definition(TName("entity")), TName());
    mArea = ReadStrId(definition(TName("area")), TName());
    std::vector<TName> actions;
    ReadNames(definition(TName("actions")), actions);
    for (const TName& action : actions) {
        mActions.push_back(TAction{action, false});
    }
    return true;
}

bool TObjectiveScript::CheckCompleted(CLevel level, bool& changed) {
    const CStandInScriptMgr* scripts = level.IsNull() ? nullptr : &level->GetScriptMgr();
    // Until the scripts are loaded nothing counts as done. Without this test, an objective with no
    // actions would complete even before that.
    if (scripts == nullptr || !scripts->mLoaded) return false;
    bool all = true;
    // The loop does not stop at an unfinished action, so actions can complete in any order. Once
    // mDone is set the script manager is not asked about that action again. With two actions of
    // which only the second is complete, the call records it, sets `changed` and returns false.
    for (TAction& action : mActions) {
        if (!action.mDone && scripts->IsActionComplete(action.mName)) {
            action.mDone = true;
            changed = true;
        }
        all = all && action.mDone;
    }
    return all;
}

void TObjectiveScript::UpdateHUD(CLevel level, CHUD& hud, uint32_t depth) {
    ShowMessage(*this, hud, depth);
    bool found = false;
    GVec3<float> at(0.0f, 0.0f, 0.0f);
    // The entity's current position comes first, so repeated calls let the marker follow it. The
    // area is used only when no entity was named or found.
    if (!level.IsNull() && !mEntity.IsEmpty()) {
        if (const CEntity entity = level->FindEntity(mEntity)) {
            at = entity.GetState().GetPhyPosQuat().mPos;
            found = true;
        }
    }
    if (!found && !mArea.IsEmpty()) at = AreaPosition(level.Get(), mArea, found);
    if (mActive && found) {
        hud.AddObjectiveMarker(mName, at, !mHideDiamond);
    } else {
        hud.RemoveObjectiveMarker(mName);
    }
}

}  // namespace GR4
}  // namespace vdl
