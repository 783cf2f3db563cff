// Script actions on weapons, pick-ups and damage: handing an entity a
// weapon, counting a collectible, switching a pick-up item, restricting the
// class of weapon the player may fire, and scaling the damage an entity
// takes. Each acts at its first update and completes there, or cancels
// itself when its entity (or the player) is missing.
#pragma once

#include <cstdint>

#include "scene/script/CScriptAction.h"

namespace vdl {
namespace GR4 {

// Drops a "pickup_weapon" of the named weapon (and its secondary) at the
// entity, which picks it up while it carries out its intentions; with
// "remove_current_weapons" the entity first loses slots 0, 1 and 3 and its
// hand grenades' bullets. Without the pick-up template or the weapon in the
// table it cancels itself. A skipped one still hands the weapon over.
class CScriptAction_GiveWeapon : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    TStr mEntity;
    TStr mWeapon;
    bool mRemoveCurrent = false;
};

// Marks collectible "index" of "type" ("radio", "dogtag", "document") found
// in the statistics; a skipped one counts nothing. Since "type" is taken by
// the action's own type, a script names the kind under "collectible".
class CScriptAction_PickupCollected : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    int32_t mCollectible = -1;
    uint32_t mIndex = 0;
};

// Enables or disables the named pick-up item through its intention.
class CScriptAction_SetPickupEnabled : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    TStr mItem;
    bool mEnabled = false;
};

// The class of weapon the player may fire ("none" lifts the filter).
class CScriptAction_SetWeaponFilter : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    int32_t mClass = -1;
};

// Scales the hostile damage the named entity takes; -1 refuses the action.
class CScriptAction_SetDamageMultiplier : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { Update(); }

private:
    TStr mEntity;
    float mMultiplier = -1.0f;
};

}  // namespace GR4
}  // namespace vdl
