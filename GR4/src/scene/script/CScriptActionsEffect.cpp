/*
 * Starts named effects, switches effect triggers and sets the ambient sound through the level's
 * effects manager and logic map. Load only stores names and cells; they are matched against the
 * level at the first update, which does all the work in one call and ends as completed or
 * cancelled. The effect box searches the triggers first and the plain areas second, and both
 * searches start their effects through the same helper.
 */
#include "scene/script/CScriptActionsEffect.h"

#include <cstdio>

#include "logic/CLogicMap.h"
#include "scene/CFXManager.h"
#include "scene/script/IScriptLevel.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {
namespace {

// One identifier or an array of them; false when the cell is neither.
bool ReadNames(const res::CResLock& cell, std::vector<CScriptAction::TStr>* out) {
    // Names are appended, so the caller clears the list first. An empty array also returns true,
    // although it adds nothing.
    if (CScriptAction::IsName(cell)) {
        out->push_back(ReadStrId(cell, CScriptAction::TStr()));
        return true;
    }
    if (cell.Type() != res::eArray) {
        return false;
    }
    for (uint32_t i = 0; i < cell.Size(); ++i) {
        out->push_back(ReadStrId(cell[i], CScriptAction::TStr()));
    }
    return true;
}

// Starts the effect at the area's position, with the area's X axis as its direction, and logs it;
// an entry without an area is skipped.
void LaunchAreaEffect(CFXManager& fx, const CLogicMap::TFXArea& effect) {
    if (effect.area != nullptr) {
        fx.AddLocalEffect(effect.area->pose.mPos, effect.area->axisX, effect.effectName, false);
        const GVec3<float>& at = effect.area->pose.mPos;
        std::printf("effect area %s: %s at (%.2f, %.2f, %.2f)\n", effect.area->name.GetText(), effect.effectName.GetText(),
                    at.x, at.y, at.z);
    }
}

}  // namespace

bool CScriptAction_LaunchEffect::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                      IScriptLevel& level) {
    const bool ok = CScriptAction::Load(name, type, dict, level);
    mEffect = ReadStrId(dict(TStr("name")), TStr());
    mEntity = ReadStrId(dict(TStr("entity")), TStr());
    mPosition = ReadVec3(dict(TStr("position")), GVec3<float>(0.0f, 0.0f, 0.0f));
    return ok;
}

void CScriptAction_LaunchEffect::Update() {
    IScriptLevel& level = *GetLevel();
    if (CFXManager* fx = level.GetFXManager()) {
        // A given entity name rules out the position: when the entity is not found, mPosition does
        // not step in and the action still completes.
        if (!mEntity.IsEmpty()) {
            if (const CEntity entity = level.FindEntity(mEntity)) {
                fx->AddLocalEffect(entity, mEffect, false);
            }
        } else {
            fx->AddLocalEffect(mPosition, mEffect, false);
        }
    }
    SetState(eCompleted);
}

void CScriptAction_LaunchEffect::FastForward() {
    CFXManager* fx = GetLevel()->GetFXManager();
    if (fx != nullptr && mEntity.IsEmpty()) {
        // The last argument is true here and false in Update; it asks for the effect's final
        // state. Effects meant for an entity are left out when skipping.
        fx->AddLocalEffect(mPosition, mEffect, true);
    }
    SetState(eCompleted);
}

bool CScriptAction_LaunchEffectBox::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                         IScriptLevel& level) {
    const bool ok = CScriptAction::Load(name, type, dict, level);
    mNames.clear();
    // "names" is read only when "name" is neither an identifier nor an array. An empty array under
    // "name" therefore wins, and Update cancels the action.
    if (!ReadNames(dict(TStr("name")), &mNames)) {
        ReadNames(dict(TStr("names")), &mNames);
    }
    return ok;
}

void CScriptAction_LaunchEffectBox::Update() {
    IScriptLevel& level = *GetLevel();
    CFXManager* fx = level.GetFXManager();
    CLogicMap* map = level.GetLogicMap();
    // Both tests must precede the draw below: the random generator belongs to the effects manager,
    // and size() - 1 of an empty list would wrap round to a huge index.
    if (fx == nullptr || mNames.empty()) {
        SetState(eCancelled);
        return;
    }
    // The bounds are the first and last index, so three names give 0 to 2.
    const TStr& name = mNames[RandomUnsigned(fx->GetRandom(), 0u, uint32_t(mNames.size() - 1))];
    bool matched = false;
    if (map != nullptr) {
        for (const CLogicMap::TFXTriggerArea& trigger : map->mFXTriggerAreas) {
            if (trigger.area != nullptr && trigger.area->name == name) {
                for (const CLogicMap::TFXArea* effect : trigger.effects) {
                    if (effect != nullptr) {
                        LaunchAreaEffect(*fx, *effect);
                    }
                }
                // A trigger that bears the name settles the search even if it has no effects
                // connected, so the areas are not tried. Only the first such trigger counts.
                matched = true;
                break;
            }
        }
        if (!matched) {
            for (const CLogicMap::TFXArea& effect : map->mFXAreas) {
                if (effect.area != nullptr && effect.area->name == name) {
                    LaunchAreaEffect(*fx, effect);
                    break;
                }
            }
        }
    }
    // A name that matches neither a trigger nor an area still completes the action.
    SetState(eCompleted);
}

bool CScriptAction_EnableFXTrigger::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                         IScriptLevel& level) {
    const bool ok = CScriptAction::Load(name, type, dict, level);
    mTrigger = ReadStrId(dict(TStr("name")), TStr());
    mEnable = ReadBool(dict(TStr("enable")), true);
    return ok;
}

void CScriptAction_EnableFXTrigger::Update() {
    // An empty name cancels the action without asking the level.
    const bool matched = !mTrigger.IsEmpty() && GetLevel()->EnableFXTrigger(mTrigger, mEnable);
    SetState(matched ? eCompleted : eCancelled);
}

bool CScriptAction_SetAmbientSound::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                         IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    // The cell is kept unparsed and its type is not tested, so a dictionary without "sound" does
    // not fail the load.
    mSound = dict(TStr("sound"));
    return true;
}

void CScriptAction_SetAmbientSound::Update() {
    CFXManager* fx = GetLevel()->GetFXManager();
    if (fx == nullptr) {
        SetState(eCancelled);
        return;
    }
    fx->SetLevelAmbientSound(mSound);
    SetState(eCompleted);
}

}  // namespace GR4
}  // namespace vdl
