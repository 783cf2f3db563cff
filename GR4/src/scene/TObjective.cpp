/*
 * Builds mission objectives from resource definitions, advances them against the level and mirrors
 * them on the HUD. Create picks the subclass by "type"; that subclass's Load runs the base Load
 * for the shared fields, then reads its own, and a failure in either discards the object.
 * CheckCompleted moves progress forward and UpdateHUD only reads the result, so a change reaches
 * the screen when UpdateHUD runs after it. A "multiple" objective passes both calls down to its
 * sub-objectives, which are TObjectives too. Markers are added and removed under mName, the key
 * that ties an objective to its marker.
 */
#include "scene/TObjective.h"

#include <cmath>

#include "entity/CEntityAwareness.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "logic/CLogicMap.h"
#include "scene/ISceneLevel.h"
#include "scene/CHUD.h"
#include "scene/CObjectivesMgr.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = TObjective::TName;

// The marker of an entity stands this far above its position.
constexpr float kEntityMarkerRise = 0.8f;

// One identifier, or an array of them, as names; false when the cell is
// neither, an array is empty or one of its elements is no identifier.
bool ReadNameList(const res::CResLock& node, std::vector<TName>& out) {
    // Names are appended as they are read, so a false return can leave part of the list in `out`:
    // ["a", 5] pushes "a" before failing. The caller has to drop the list then, as Create does by
    // dropping the whole objective.
    if (node.Type() == res::eArray) {
        if (node.Size() == 0) return false;
        for (uint32_t i = 0; i < node.Size(); ++i) {
            const TName name = ReadStrId(node[i], TName());
            if (name.IsEmpty()) return false;
            out.push_back(name);
        }
        return true;
    }
    const TName name = ReadStrId(node, TName());
    if (name.IsEmpty()) return false;
    out.push_back(name);
    return true;
}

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
    if (node.Type() != res::eUInt && node.Type() != res::eInt && node.Type() != res::eFloat) return -1;
    const double value = double(ReadReal(node, -1.0f));
    // The range is checked before the cast because converting NaN or an oversized value to int32_t
    // is undefined. The cast cuts toward zero, so 2.9 gives 2 and -0.5 gives 0, while -1.5 is
    // refused and gives -1.
    if (!std::isfinite(value) || value < -1.0 || value > 2147483647.0) return -1;
    return int32_t(value);
}

// The position of the logic-map area of that name and type (0: any).
GVec3<float> AreaPosition(ISceneLevel* level, const TName& name, EAreaType type, bool& found) {
    const TArea* area = level != nullptr ? level->GetLogicMap().FindArea(name, type) : nullptr;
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
    // Depth counts from 0, so 0 to 7 pass and 8 is refused. The test comes before anything is
    // allocated or read, which ends the recursion through TObjectiveMultiple::Load.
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
    if (!objective->Load(definition, depth)) return nullptr;
    // Name and kind are set only after Load succeeds, so no Load override may rely on mName or
    // mKind: during loading they still hold their defaults.
    objective->mName = name;
    objective->mKind = kind;
    return objective;
}

bool TObjective::Load(const res::CResLock& definition, uint32_t) {
    mMessage = ReadStrId(definition(TName("msg")), TName());
    mCheckPoint = ReadIndex(definition(TName("checkpoint")));
    mHideDiamond = ReadBool(definition(TName("hide_diamond")), false);
    const res::CResLock conditions = definition(TName("conditions"));
    // A missing "conditions" cell is fine and leaves the list empty, but one that is present must
    // be an array: a single bare name fails the whole objective.
    if (conditions.IsOk() && conditions.Type() != res::eArray) return false;
    ReadNames(conditions, mConditions);
    return true;
}

bool TObjective::IsReadyToActivate(const TList& objectives) const {
    // Each condition needs one completed objective of that name. With conditions {a, b} and only a
    // completed the answer is false, and a name that matches nothing in the list keeps the
    // objective waiting for good.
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

void TObjective::UpdateHUD(ISceneLevel*, CHUD& hud, uint32_t depth) { ShowMessage(*this, hud, depth); }

// ---------------------------------------------------------------- trigger

bool TObjectiveTrigger::Load(const res::CResLock& definition, uint32_t depth) {
    if (!TObjective::Load(definition, depth)) return false;
    if (!ReadNameList(definition(TName("trigger")), mAllAreas)) return false;
    // mAllAreas stays as loaded while CheckCompleted consumes mAreas from the front; ResetProgress
    // copies the full list back for a replay.
    mAreas = mAllAreas;
    return true;
}

bool TObjectiveTrigger::CheckCompleted(ISceneLevel* level, bool& changed) {
    ISceneLevel* impl = level;
    const CEntityImpl* player = impl != nullptr ? impl->GetPlayerEntity() : nullptr;
    if (player == nullptr) return false;
    // Only the next area counts; one reached out of order does nothing.
    const TArea* area = player->mAwareness.GetCurrentArea(uint32_t(AREA_TRIGGER));
    if (area == nullptr) return false;
    // One call consumes at most one area. With {a, b}, standing in a leaves {b} and returns false
    // with `changed` set; a later call made in b empties the list and returns true. The empty test
    // must come first, since front() on an empty vector is undefined.
    if (!mAreas.empty() && area->name == mAreas.front()) {
        mAreas.erase(mAreas.begin());
        changed = true;
    }
    return mAreas.empty();
}

void TObjectiveTrigger::UpdateHUD(ISceneLevel* level, CHUD& hud, uint32_t depth) {
    ShowMessage(*this, hud, depth);
    // Completion and deactivation only change fields, so the marker disappears here, on the next
    // HUD update, and not at the moment the last area is reached.
    if (!mActive || mAreas.empty()) {
        hud.Markers().RemoveObjectiveMarker(mName);
        return;
    }
    // An area the map does not have leaves the marker as it was.
    bool found = false;
    const GVec3<float> at = AreaPosition(level, mAreas.front(), AREA_TRIGGER, found);
    // The last argument is true for the final area alone: with three areas left it is false, and
    // it turns true once one remains, unless "hide_diamond" is set.
    if (found) hud.Markers().AddObjectiveMarker(mName, at, !mHideDiamond && mAreas.size() == 1);
}

// ---------------------------------------------------------------- multiple

bool TObjectiveMultiple::Load(const res::CResLock& definition, uint32_t depth) {
    if (!TObjective::Load(definition, depth)) return false;
    const res::CResLock nested = definition(TName("objectives"));
    if (nested.Type() != res::eDict) return false;
    // The sub-objectives sit one level deeper, which is how kMaxDepth gets counted. If loading
    // them fails, this objective fails too.
    return CObjectivesMgr::LoadObjectives(nested, &mObjectives, depth + 1);
}

bool TObjectiveMultiple::CheckCompleted(ISceneLevel* level, bool& changed) {
    // Sub-objectives are taken in list order and the first unfinished one stops the loop, so later
    // ones make no progress before it is done. When one finishes, the next is tried in the same
    // call, so several can complete at once. An empty list counts as done.
    for (std::unique_ptr<TObjective>& sub : mObjectives) {
        if (sub->mCompleted) continue;
        if (!sub->CheckCompleted(level, changed)) return false;
        // The parent sets its sub-objective's flag here; its own mCompleted is left to whoever
        // called CheckCompleted. `changed` is passed through and set only by the sub-objectives.
        sub->mCompleted = true;
        sub->SetActive(false);
    }
    return true;
}

void TObjectiveMultiple::UpdateHUD(ISceneLevel* level, CHUD& hud, uint32_t depth) {
    ShowMessage(*this, hud, depth);
    for (std::unique_ptr<TObjective>& sub : mObjectives) {
        // Every sub-objective is updated, finished or not, because a finished one still has to
        // remove its marker.
        sub->UpdateHUD(level, hud, depth + 1);
    }
}

void TObjectiveMultiple::SetActive(bool active) {
    TObjective::SetActive(active);
    // The flag goes to all sub-objectives together, not just to the next in line, and nested
    // "multiple" objectives pass it further down through their own override.
    for (std::unique_ptr<TObjective>& sub : mObjectives) {
        sub->SetActive(active);
    }
}

void TObjectiveMultiple::ResetProgress() {
    for (std::unique_ptr<TObjective>& sub : mObjectives) {
        // ResetProgress never clears the completed flag of the object it is called on, so the
        // parent clears it for each sub-objective. mActive is not touched; activation is a
        // separate step.
        sub->mCompleted = false;
        sub->ResetProgress();
    }
}

// ---------------------------------------------------------------- script

bool TObjectiveScript::Load(const res::CResLock& definition, uint32_t depth) {
    if (!TObjective::Load(definition, depth)) return false;
    const res::CResLock actions = definition(TName("actions"));
    if (actions.Type() != res::eArray) return false;
    std::vector<TName> names;
    ReadNames(actions, names);
    for (const TName& name : names) {
        bool known = false;
        // Repeats are dropped and the first position is kept: ["a", "b", "a"] gives a, b. The scan
        // is linear, which suits short lists.
        for (const TAction& action : mActions) known = known || action.mName == name;
        if (!known) mActions.push_back(TAction{name, false});
    }
    mArea = ReadStrId(definition(TName("area")), TName());
    mEntity = ReadStrId(definition(TName("entity")), TName());
    return true;
}

void TObjectiveScript::UpdateHUD(ISceneLevel* level, CHUD& hud, uint32_t depth) {
    ShowMessage(*this, hud, depth);
    // "area" first (of any type), else "entity"; neither: the marker stays.
    // A name that is not found leaves the marker as it was.
    if (mArea.IsEmpty() && mEntity.IsEmpty()) return;
    if (!mActive) {
        hud.Markers().RemoveObjectiveMarker(mName);
        return;
    }
    // A non-empty "area" decides alone: when the map has no such area the function still returns
    // here and does not fall back to "entity".
    if (!mArea.IsEmpty()) {
        bool found = false;
        const GVec3<float> at = AreaPosition(level, mArea, EAreaType(0), found);
        if (found) hud.Markers().AddObjectiveMarker(mName, at, !mHideDiamond);
        return;
    }
    const CEntity entity = level == nullptr ? CEntity() : level->FindEntity(mEntity);
    if (!entity.IsValid()) return;
    // The position is read afresh on each call, so the marker follows a moving entity only as
    // often as UpdateHUD runs. An entity at height 2.0 gets its marker at 2.8.
    GVec3<float> at = entity.GetAwareness().GetState().GetPhyPosQuat().mPos;
    at.z += kEntityMarkerRise;
    hud.Markers().AddObjectiveMarker(mName, at, !mHideDiamond);
}

}  // namespace GR4
}  // namespace vdl
