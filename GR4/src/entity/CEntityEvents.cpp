// The entity's event step: the actions still pending at the end of a tick
// take effect in a fixed order.
#include <algorithm>
#include <cmath>

#include "entity/CEntityWeapon.h"
#include "entity/IEntityFinds.h"
#include "entity/CEntityImpl.h"
#include "entity/IAnimator.h"
#include "entity/IEntityProgress.h"
#include "entity/IEntityStages.h"
#include "entity/ILevelFirsts.h"
#include "entity/ILevelPickups.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

namespace {

// Only queues the mode as an action on the intention. No animator is touched here, unlike in
// UpdateWeaponAnimations, which sets its modes on the animator at once.
void SetMode(CEntityIntention& intention, const char* mode, bool on) {
    intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName(mode), on, false};
}

}  // namespace

// Polls the intention block by block. The order matters: with a shot and a reload in one tick, the
// shot spends the old clip before the reload fills it, and a pick-up answer stores the source id
// before the pick-up block reads it. Weapon swaps come after both, so the slot is chosen from what
// the entity holds by then.
void CEntityImpl::GenerateEvents() {
    // Back to "no shot" first; the shoot block overwrites it only when the weapon really fires.
    mAwareness.SetLastShotResult(0);
    // These four slots cool whether or not they are in hand, and before the shot below is tested.
    for (int32_t slot : {eWeaponPrimary0, eWeaponPrimary1, eWeaponUnderslung0, eWeaponUnderslung1}) {
        if (const TWeaponRef weapon = mState.GetWeapon(slot)) {
            weapon.Get()->CoolDown(false);
        }
    }
    if (mIntention.HasAction(eActionShoot)) {
        CEntityWeapon* weapon = mState.GetCurrentWeapon();
        const bool knife = mState.GetCurrentSlot() == eWeaponSecondary;
        // The knife slot needs no loaded round. A weapon that fails this test drops the shot: the
        // action is still marked done below, so a press on an empty clip does not fire later.
        if (weapon != nullptr && weapon->CanFire() && (knife || weapon->mLoadedBullets > 0)) {
            if (weapon->mClass != eWeaponClassGrenade && weapon->mClass != eWeaponClassGrenadeLauncher) {
                mState.SetMuzzleVisibility(true);
            }
            // At the payload's point, else at the aware target.
            bool hit = false;
            // Shots of these two types are passed on as remote when they carry a point, and
            // further down they leave the weapon's round count alone.
            const bool remote = mType == eEntityNetworkPlayer || mType == eEntityNetworkProjectile;
            const GVec3<float>* point = mIntention.GetAction(eActionShoot).Get<GVec3<float>>();
            if (mLevel != nullptr) {
                mLevel->GetFirsts().Note(EFirst::Shot, weapon->mName, mType);
            }
            if (mLevel == nullptr) {
                hit = weapon->Shoot();
            } else if (point != nullptr) {
                hit = weapon->Shoot(*this, *point, *mLevel, remote);
            } else {
                // Without a target the implementation pointer is null and goes to Shoot as it is.
                hit = weapon->Shoot(*this, mAwareness.GetTarget().GetImpl(), *mLevel);
            }
            mAwareness.SetLastShotResult(hit ? 2 : 1);
            if (mType != eEntityNetworkPlayer && mType != eEntityNetworkProjectile) {
                // The smaller of the two counts is taken, so a clip never goes below zero: with 3
                // bullets a shot and 2 loaded, 2 are taken and 0 remain.
                weapon->mLoadedBullets -= std::min(weapon->mBulletsPerShoot, weapon->mLoadedBullets);
            }
            // A fired shot uses up the aim request; a refused one leaves it pending.
            mIntention.Done(eActionAimAt);
            // A shot can only move these modes one way, so just that side is posted. The last
            // round of a 30-round clip with no spares posts all three: not full, cartridge empty,
            // no ammunition.
            if (weapon->mLoadedBullets != weapon->mCartridgeCapacity) {
                SetMode(mIntention, "mode_ammo_full", false);
            }
            if (weapon->mLoadedBullets == 0) {
                SetMode(mIntention, "mode_cartridge_empty", true);
            }
            if (weapon->mLoadedBullets + weapon->mSpareBullets == 0) {
                SetMode(mIntention, "mode_no_ammo", true);
            }
        }
        mIntention.Done(eActionShoot);
    }
    if (mIntention.HasAction(eActionReload)) {
        const CEntityWeapon* reloaded = mState.GetCurrentWeapon();
        // Read before Reload changes the clip, since the statistics below compare the two counts.
        const uint32_t before = reloaded != nullptr ? reloaded->mLoadedBullets : 0;
        mState.Reload();
        mIntention.Done(eActionReload);
        // The player's statistics count reloads that moved rounds (an ammunition
        // box's refill posts a reload of the full clip: none).
        if (mType == eEntityPlayer && reloaded != nullptr && reloaded->mLoadedBullets > before) {
            if (IEntityProgress* progress = IEntityProgress::Get()) progress->OnPlayerReload(reloaded->mTemplateIndex);
        }
        if (const CEntityWeapon* weapon = mState.GetCurrentWeapon()) {
            if (weapon->mLoadedBullets > 0) {
                SetMode(mIntention, "mode_no_ammo", false);
                SetMode(mIntention, "mode_cartridge_empty", false);
            }
            // A clip that cannot grow also counts as full: 12 of 30 rounds with no spares sets the
            // mode, 12 of 30 with spares left does not.
            if (weapon->mLoadedBullets == weapon->mCartridgeCapacity || weapon->mSpareBullets == 0) {
                SetMode(mIntention, "mode_ammo_full", true);
            }
        }
    }
    if (mIntention.HasAction(eActionPickupWeaponAnswer)) {
        TPickupWeaponQuery answer;
        // The answer is copied out so that nothing reads the action's payload after Done. A
        // payload of another type leaves the default answer standing.
        if (const TPickupWeaponQuery* given = mIntention.GetAction(eActionPickupWeaponAnswer).Get<TPickupWeaponQuery>()) {
            answer = *given;
        }
        mIntention.Done(eActionPickupWeaponAnswer);
        TPickupWeaponInfo info;
        if (answer.mGranted && mLevel != nullptr &&
            mLevel->GetPickups().GetWeaponInfo(uint32_t(answer.mPickupId), CEntity(this), &info)) {
            if (answer.mAmmoOnly) {
                // Rounds taken from a weapon already carried: the pick-up is
                // taken all the same.
                if (mState.PickupAmmoRefill(info) && info.mEntity && mLevel != nullptr) {
                    mLevel->GetFirsts().Note(EFirst::Pickup, info.mEntity.GetTemplateName(), mType);
                }
            } else {
                // The weapon is not taken yet. The id waits in the awareness until a pick-up
                // action lets ProcessActionPickupWeapon read it; here only the animation is asked
                // for.
                mAwareness.SetPickupSourceId(answer.mPickupId);
                if (answer.mAnimated) {
                    mIntention.AddAction(eActionPlayAnimation).mPayload =
                        TEntityName(mType == eEntityPlayer ? "fp_pickup" : "tp_pickup");
                } else {
                    mIntention.AddAction(eActionSetAnimation).mPayload = TEntityName("pickup_weapon");
                }
            }
        }
    }
    if (mIntention.HasAction(eActionPickupWeapon)) {
        ProcessActionPickupWeapon();
        mIntention.Done(eActionPickupWeapon);
    }
    // Called every tick, because it tests for its own two actions.
    HandleSwapWeapons();
    if (mIntention.HasAction(eActionPickupVehicle)) {
        TPickupVehicleInfo info;
        // The action's own vehicle goes first, then the nearest one offered this tick.
        if (const TPickupVehicleInfo* given = mIntention.GetAction(eActionPickupVehicle).Get<TPickupVehicleInfo>()) {
            info = *given;
        } else if (mAwareness.HasPickupVehicle()) {
            info = mAwareness.GetPickupVehicle();
        }
        // A record may name its vehicle by id alone. The id is then looked up as an entity, and
        // the vehicle that entity has is taken; the entity itself is ruled out as its own carrier.
        if (!info.mVehicleObject && mLevel != nullptr && info.mVehicleId != TPickupVehicleInfo::kNoVehicleId) {
            const CEntity carrier = CEntity(mLevel->GetEntities().Find(info.mVehicleId));
            if (carrier && carrier.GetImpl() != this && carrier.GetState().GetVehicle() != nullptr) {
                info.mVehicleObject = carrier.GetState().GetVehicle();
            }
        }
        // Done sits inside this test, so a request for which no vehicle was found is still pending
        // after this step.
        if (info.mVehicleObject) {
            mIntention.Done(eActionPickupVehicle);
            if (mLevel != nullptr) mLevel->BoardVehicle(*this, info);
        }
        // Applies to any pending vehicle request of a sleeping enemy, whether or not a vehicle was
        // found.
        if (mType == eEntityEnemy && mState.GetAlertness() == eAlertnessSleeping) {
            if (phy::CGeom* geom = mState.GetPhyGeom()) {
                geom->SetEnabled(false);
            }
        }
    }
    if (mIntention.HasAction(eActionSetStateValue)) {
        if (const uint32_t* value = mIntention.GetAction(eActionSetStateValue).Get<uint32_t>()) {
            mState.SetStateValue(*value);
        }
        mIntention.Done(eActionSetStateValue);
    }
    if (mIntention.HasAction(eActionSetCrouch)) {
        if (const float* crouch = mIntention.GetAction(eActionSetCrouch).Get<float>()) {
            // NaN and infinity are ignored, yet the action is used up.
            if (std::isfinite(*crouch)) {
                mState.SetCrouch(*crouch);
            }
        }
        mIntention.Done(eActionSetCrouch);
    }
    if (mIntention.HasAction(eActionAlertNextStage)) {
        // A negative stage means there is no next one to alert; an entity of stage 2 alerts stage
        // 3.
        if (mLevel != nullptr && mStage >= 0) {
            mLevel->GetStages().Alert(mStage + 1);
        }
        mIntention.Done(eActionAlertNextStage);
    }
    if (mIntention.HasAction(eActionLeaveVehicle)) {
        // The result is not looked at: a rider who cannot get out keeps riding, and leaving takes
        // a new request.
        if (mLevel != nullptr) mLevel->LeaveVehicle(*this);
        mIntention.Done(eActionLeaveVehicle);
    }
}

void CEntityImpl::ProcessActionPickupWeapon() {
    const int32_t id = mAwareness.GetPickupSourceId();
    TPickupWeaponInfo info;
    // The sign is tested before the cast, which would turn -1 into 4294967295, a valid-looking id.
    if (id >= 0 && mLevel != nullptr && mLevel->GetPickups().GetWeaponInfo(uint32_t(id), CEntity(this), &info)) {
        mLevel->PickUpWeapon(*this, info);
    }
    // Cleared on every path, so a second pick-up action cannot take the same source again.
    mAwareness.SetPickupSourceId(-1);
}

// Takes the slot from a set request, then from a swap request. With both pending the swap wins,
// even when its target is out of range and gives eWeaponNone.
void CEntityImpl::HandleSwapWeapons() {
    int32_t slot = eWeaponNone;
    if (mIntention.HasAction(eActionSetWeapon)) {
        if (const TWeaponSet* set = mIntention.GetAction(eActionSetWeapon).Get<TWeaponSet>()) {
            slot = mState.ResolveWeaponSet(set->mSlotGiven, set->mValue);
        }
        mIntention.Done(eActionSetWeapon);
    }
    if (mIntention.HasAction(eActionSwapWeapon)) {
        const int32_t target = mAwareness.GetSwapWeaponSlot();
        slot = target >= 0 && target < eWeaponCount ? target : int32_t(eWeaponNone);
        mIntention.Done(eActionSwapWeapon);
    }
    if (slot >= 0) {
        // The selection must come first, as UpdateWeaponAnimations reads the current weapon. The
        // "start" animation is posted even if that call changes nothing.
        mState.SelectWeapon(slot);
        UpdateWeaponAnimations(false);
        mIntention.AddAction(eActionSetAnimation).mPayload = TEntityName("start");
    }
}

// Brings the animator's table in line with the weapon in hand; true only when a table was set.
// Unforced, an empty table (no weapon, or none loaded for it) or the one already in use is
// skipped. Forced, even an empty table is set.
bool CEntityImpl::UpdateWeaponAnimations(bool force) {
    IEntityPuppeteer* puppeteer = GetAnimator();
    IAnimator* animator = puppeteer != nullptr ? puppeteer->GetAnimatorInterface() : nullptr;
    if (animator == nullptr) {
        return false;
    }
    CEntityWeapon* weapon = mState.GetCurrentWeapon();
    resFileId table = resFileId();
    if (weapon != nullptr) {
        weapon->LoadAnimations();
        table = weapon->mAnimationTables[mType == eEntityPlayer ? 0 : 1];
    }
    bool changed = false;
    if (force || (!table.IsEmpty() && !(table == animator->GetWeaponTable()))) {
        // Asked before the table is replaced, so that only an entity that was already animating is
        // sent to idle.
        const bool playing = !animator->GetCurrentAnimation().IsEmpty();
        animator->SetWeaponTable(table);
        if (playing) {
            animator->GoToIdleAnimation();
        }
        // Only ever switched on here; a reload that leaves rounds in the clip posts the mode off.
        if (mState.BulletsLeft() == 0) {
            animator->SetMode(TEntityName("mode_no_ammo"), true);
        }
        mIntention.AddAction(eActionSetAnimation).mPayload = TEntityName("start");
        // Runs the animator's three phases at once, in tick order, so that awareness and pose
        // follow the new table without waiting for the next tick.
        puppeteer->UpdateAwareness(mState, mAwareness);
        puppeteer->UpdatePhysics(mIntention, mState);
        puppeteer->UpdateVisuals(mIntention, mState);
        changed = true;
    }
    // Outside the table test, since the weapon's second mode can change while its table stays the
    // same.
    animator->SetMode(TEntityName("mode_weapon2"), weapon != nullptr && weapon->mSecondMode);
    return changed;
}

}  // namespace GR4
}  // namespace vdl
