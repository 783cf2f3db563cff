/*
 * Changes weapons, pick-ups and damage on entities that the script names. Load keeps only names
 * and values; the entity or controller is looked up in Update, so it must exist at that moment, or
 * the action is cancelled without waiting. Changes go straight into an entity's state or are
 * queued as intention actions that the entity carries out later. Collected pick-ups go to the
 * stats provider and need no entity.
 */
#include "scene/script/CScriptActionsItem.h"
#include "ids/GIDs.h"

#include "core/CSingleton.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "progress/CStatsProvider.h"
#include "scene/CWeaponLibrary.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/script/IScriptLevel.h"
#include "scene/CWeapon.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

bool CScriptAction_GiveWeapon::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                    IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mEntity = ReadStrId(dict(TStr("entity_name")), TStr());
    mWeapon = ReadStrId(dict(TStr("weapon")), TStr());
    mRemoveCurrent = ReadBool(dict(TStr("remove_current_weapons")), false);
    return !mEntity.IsEmpty() && !mWeapon.IsEmpty();
}

// The weapon isn't put into the entity's hands directly: it goes into a newly created pick-up at
// the entity's own position, and the entity is told to collect that. Everything that can cancel
// the action comes before the first change to the entity.
void CScriptAction_GiveWeapon::Update() {
    IScriptLevel& level = *GetLevel();
    const CEntity entity = level.FindEntity(mEntity);
    CWeaponLibrary* table = level.GetWeaponTable();
    if (!entity || table == nullptr) {
        SetState(eCancelled);
        return;
    }
    // Everything the hand-over needs exists before the entity loses its
    // weapons: without the weapon or the pick-up template nothing changes.
    const dtl::CRefPtr<CWeapon> weapon = table->CreateWeapon(mWeapon);
    if (!weapon) {
        SetState(eCancelled);
        return;
    }
    dtl::CRefPtr<CWeapon> secondary;
    // The secondary weapon is optional. If there is none, or it can't be created, the pointer
    // stays null and the main weapon is still handed over.
    if (!weapon->mSecondary.IsEmpty()) {
        secondary = table->CreateWeapon(weapon->mSecondary);
    }
    CEntityState& state = entity.GetState();
    const CEntity pickup = level.CreateEntity(TStr("pickup_weapon"), TStr("pickup_weapon"), state.GetPhyPosQuat());
    if (!pickup) {
        SetState(eCancelled);
        return;
    }
    // The hand-over lies inside the entity until the entity takes it at the
    // end of this tick: an item mode whose body stays off, or the contact
    // would push the entity out of it first.
    pickup.GetIntention().AddAction(eActionSetPhysicsMode).mPayload = 3u | kPhysicsModeStayDisabled;
    // Both primary weapons and the underslung one are removed, but the hand grenades stay in their
    // slot with no rounds loaded or spare.
    if (mRemoveCurrent) {
        state.RemoveWeapon(eWeaponPrimary0);
        state.RemoveWeapon(eWeaponPrimary1);
        if (const dtl::CRefPtr<CWeapon> grenades = SceneWeapon(state.GetWeapon(eWeaponHandGrenade))) {
            grenades->mLoadedBullets = 0;
            grenades->mSpareBullets = 0;
        }
        state.RemoveWeapon(eWeaponUnderslung0);
    }
    // The pick-up carries the weapons in its own slots, the main one as primary 0 and selected,
    // the secondary as underslung.
    CEntityState& held = pickup.GetState();
    held.SetWeapon(eWeaponPrimary0, weapon.Get());
    held.SetWeapon(eWeaponUnderslung0, secondary.Get());
    held.SelectWeapon(eWeaponPrimary0);
    // The queued action doesn't say which pick-up is meant, so the id has to be in the awareness
    // before the entity handles it. Completed therefore means that the hand-over is requested, not
    // that the weapon is already held.
    entity.GetAwareness().SetPickupSourceId(int32_t(pickup.GetId()));
    entity.GetIntention().AddAction(eActionPickupWeapon);
    SetState(eCompleted);
}

// Refused when neither "type" nor "collectible" gives a known kind; a missing index just means 0.
bool CScriptAction_PickupCollected::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                         IScriptLevel& level) {
    const bool ok = CScriptAction::Load(name, type, dict, level);
    // "type" also names the action's own type ("pickup_collected"), and the
    // resource compiler keeps one entry per key: the kind is the first "type"
    // entry that holds one of the three words, else "collectible".
    static const TGID kTypes[] = {TGID("radio"), TGID("dogtag"), TGID("document")};
    // Gives the position in kTypes, or -1 for an unknown or empty word. The position itself is
    // what the stats provider receives ("radio" 0, "dogtag" 1, "document" 2), so the order of the
    // table matters.
    const auto kind = [](const TStr& word) {
        for (int32_t i = 0; i < 3; ++i) {
            if (!word.IsEmpty() && word == kTypes[i]) {
                return i;
            }
        }
        return -1;
    };
    const TStr typeKey("type");
    mCollectible = -1;
    // Walks the entries one by one, because a lookup by key would yield a single "type" entry.
    // With "pickup_collected" first and "dogtag" second, the first gives -1 and the search goes
    // on, the second gives 1 and ends it.
    for (uint32_t entry = 0; dict.Type() == res::eDict && entry < dict.Size() && mCollectible == -1; ++entry) {
        if (ReadStrId(dict.DictKey(entry), TStr()) == typeKey) {
            mCollectible = kind(ReadStrId(dict.DictVal(entry), TStr()));
        }
    }
    if (mCollectible == -1) {
        mCollectible = kind(ReadStrId(dict(TStr("collectible")), TStr()));
    }
    const res::CResLock index = dict(TStr("index"));
    // Only an integer entry counts: a real such as 2.0 gives index 0.
    mIndex = index.Type() == res::eUInt || index.Type() == res::eInt ? ReadUint32(index, 0u) : 0u;
    return ok && mCollectible != -1;
}

void CScriptAction_PickupCollected::Update() {
    CSingleton<CStatsProvider>::Get().OnPickupAcquired(uint32_t(mCollectible), mIndex);
    SetState(eCompleted);
}

bool CScriptAction_SetPickupEnabled::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                          IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mItem = ReadStrId(dict(TStr("name")), TStr());
    mEnabled = ReadBool(dict(TStr("enabled")), false);
    return !mItem.IsEmpty();
}

void CScriptAction_SetPickupEnabled::Update() {
    const CEntity item = GetLevel()->FindEntity(mItem);
    if (!item) {
        SetState(eCancelled);
        return;
    }
    // The state travels as a number in the payload, 1 for enabled and 0 for disabled, and takes
    // effect when the item handles the action.
    item.GetIntention().AddAction(eActionSetPickupEnabled).mPayload = mEnabled ? 1.0f : 0.0f;
    SetState(eCompleted);
}

bool CScriptAction_SetWeaponFilter::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                         IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    const TStr word = ReadStrId(dict(TStr("weapon")), TStr());
    if (word.IsEmpty()) {
        return false;
    }
    // Handled before the class lookup, where eWeaponClassNone stands for an unknown name and
    // refuses the action.
    if (word == TStr("none")) {
        mClass = -1;
        return true;
    }
    mClass = CWeapon::GetClassFromName(word);
    return mClass != eWeaponClassNone;
}

void CScriptAction_SetWeaponFilter::Update() {
    CPlayerController* controller = GetLevel()->GetLocalPlayerController();
    if (controller == nullptr) {
        SetState(eCancelled);
        return;
    }
    // Overwrites the filter set before; the old one isn't kept, so a script has to set it again
    // itself.
    controller->mAllowedWeaponKind = mClass;
    SetState(eCompleted);
}

bool CScriptAction_SetDamageMultiplier::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                             IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mEntity = ReadStrId(dict(TStr("entity")), TStr());
    // -1 marks a missing multiplier and so can't be given as a value. 0 is accepted.
    mMultiplier = ReadReal(dict(TStr("damage_multiplier")), -1.0f);
    return !mEntity.IsEmpty() && mMultiplier != -1.0f;
}

void CScriptAction_SetDamageMultiplier::Update() {
    const CEntity entity = GetLevel()->FindEntity(mEntity);
    if (!entity) {
        SetState(eCancelled);
        return;
    }
    entity.GetState().SetDamageMultiplier(mMultiplier);
    SetState(eCompleted);
}

}  // namespace GR4
}  // namespace vdl
