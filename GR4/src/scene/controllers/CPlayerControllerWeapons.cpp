// The player controller's weapons: swaps, the knife, hand grenades and
// their throw-back, reloads, refills and pick-ups.
#include "scene/controllers/CPlayerController.h"

#include <algorithm>
#include <cmath>

#include "entity/CEntityImpl.h"
#include "entity/IEntityFinds.h"
#include "entity/CEntityState.h"
#include "entity/IAnimator.h"
#include "entity/LogicMapTypes.h"
#include "scene/CVehicle.h"
#include "scene/CWeapon.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

namespace {

// A weapon that may be held without ammunition does not count as empty. Otherwise both counts must
// be zero: 0 loaded with 30 spare is not empty, so HandleSwapWeapon will still draw it.
bool WeaponIsEmpty(const CWeapon& weapon) {
    return !weapon.mAllowWithoutAmmo && weapon.mLoadedBullets == 0 && weapon.mSpareBullets == 0;
}

}  // namespace

// ---------------------------------------------------------------- weapons

void CPlayerController::HandleSwapWeapon(int32_t slot, CEntityIntention& intention, CEntityAwareness& awareness,
                                         bool aiming) {
    CEntityState& state = awareness.GetState();
    const CWeapon* current = SceneWeapon(state.GetCurrentWeapon());
    // An aimed rocket weapon refuses the swap before any state changes, so a pending swap is left
    // as it was.
    if (current != nullptr && current->mKind == eWeaponClassRocket && aiming) return;
    const dtl::CRefPtr<CWeapon> next = SceneWeapon(state.GetWeapon(slot));
    // Nothing in the slot: the selection falls back to slot 0 and the pending swap is cancelled,
    // but no swap starts here.
    if (!next) {
        Hud().SetAmmoDisplayOffset(0);
        SelectWeapon(0);
        mPendingSwapSlot = -1;
        return;
    }
    const int32_t oldSlot = state.GetCurrentSlot();
    if (slot == oldSlot) {
        mSwapRetryTicks = 0;
        mPendingSwapSlot = -1;
        return;
    }
    // Moving to a slot above 1 drops the special input. The grenade input survives only when the
    // grenade itself is drawn, because HandGrenade reads it to tell holding from release.
    if (slot > 1) {
        if (slot != eWeaponHandGrenade) ResetHandGrenade();
        mTick.Change([](TPlayerTickCommand& kept) { kept.special = 0; });
    }
    // Set before the ammunition test, so the request stays pending even when the weapon is empty
    // and no swap begins.
    mPendingSwapSlot = slot;
    mSwapRetryTicks = 30;
    if (!WeaponIsEmpty(*next)) {
        awareness.SetSwapWeaponSlot(slot);
        IEntityPuppeteer* puppeteer = nullptr;
        if (CEntityImpl* impl = state.GetEntity()) puppeteer = CEntity(impl).GetAnimator();
        IAnimator* animator = puppeteer != nullptr ? puppeteer->GetAnimatorInterface() : nullptr;
        // Must come before the comparison below, which reads the first of the weapon's animation
        // tables.
        next->LoadAnimations();
        // When both weapons share an animation table, a mode change inside it is enough. A
        // different table needs the full swap animation, which also ends aiming. Without an
        // animator the mode change is used.
        if (animator == nullptr || next->mAnimationTables[0] == animator->GetWeaponTable()) {
            intention.AddAction(eActionSetAnimationMode).mPayload =
                TAnimationMode{TEntityName("mode_weapon2"), next->mSecondMode, true};
        } else {
            AddAnimationTag(intention, "swap_weapon");
            if (aiming) mTick.DropAim();
        }
        intention.Done(eActionShoot);
        mSkipFireCheck = true;
        IEntityLevel* level = awareness.GetLevel();
        // The grenade is left out of this notice; HandGrenade sends its own when the launch
        // begins.
        if (level != nullptr && level->IsMultiplayer() && slot != eWeaponHandGrenade && mServices.mHost != nullptr) {
            mServices.mHost->NotifySwapWeapon(slot);
        }
    }
    if (CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr)) {
        // In a vehicle the old slot picks the new weapon: leaving slot 0 activates 1, leaving
        // another slot activates 0. If both slots hold the same weapon object, nothing changes.
        if (current != next.Get()) vehicle->mActiveWeapon = oldSlot == 0 ? 1 : 0;
    }
}

// The plain swap button: 0 and 1 trade places, and the underslung weapons and the grenade go back
// to the selected weapon. From other slots it does nothing.
void CPlayerController::HandleSwapWeapon(CEntityIntention& intention, CEntityAwareness& awareness, bool aiming) {
    const int32_t slot = awareness.GetState().GetCurrentSlot();
    if (slot == 0) {
        HandleSwapWeapon(1, intention, awareness, aiming);
    } else if (slot == 1) {
        HandleSwapWeapon(0, intention, awareness, aiming);
    } else if (slot == eWeaponUnderslung0 || slot == eWeaponHandGrenade || slot == eWeaponUnderslung1) {
        HandleSwapWeapon(mTick.Command().selectedWeapon, intention, awareness, aiming);
    }
}

// Handles the tick's weapon input in a fixed order: reload, knife, special, grenade, plain swap. A
// special swap or a grenade change ends the call, so a plain swap in the same tick is not carried
// out.
void CPlayerController::WeaponButtons(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const TPlayerTickCommand& command = mTick.Command();
    // Taken by value, as are the reload fields below, so the later swaps see the aim as it was at
    // the start even if HandleSwapWeapon drops it.
    const bool aiming = command.aim;
    const IEntityLevel* level = awareness.GetLevel();
    const bool multiplayer = level != nullptr && level->IsMultiplayer();
    const bool reloadChanged = command.reloadChanged;
    const int32_t reload = command.reload;
    if (reload != 0) {
        const int32_t slot = state.GetCurrentSlot();
        // Reloading with an underslung weapon in hand means going back to the selected weapon.
        // This branch leaves the reload input set; the other one clears it.
        if ((slot == eWeaponUnderslung0 || slot == eWeaponUnderslung1) &&
            !awareness.GetCurrentAnimationHasMark(TEntityName("invalidate_swap_from_special"))) {
            HandleSwapWeapon(command.selectedWeapon, intention, awareness, aiming);
        } else {
            const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
            // Holding the button is not enough: the input must have changed this tick, and there
            // must be both room and spare bullets.
            if (weapon != nullptr && !weapon->IsFull() && weapon->mSpareBullets > 0 && reloadChanged) {
                AddAnimationTag(intention, "reload");
                if (multiplayer && mServices.mHost != nullptr) mServices.mHost->NotifyReload();
            }
            // Cleared whether or not a reload began, so a refused press does not linger.
            mTick.Change([](TPlayerTickCommand& kept) { kept.reload = 0; });
            mInput.mReloading = true;
        }
    }
    Knife(awareness, intention);
    if (command.specialChanged) {
        const int32_t specialSlot = state.GetLastPrimarySlot() == 0 ? eWeaponUnderslung0 : eWeaponUnderslung1;
        // Without an underslung weapon the press is ignored and the grenade and swap inputs still
        // get their turn.
        if (state.GetWeapon(specialSlot)) {
            // The same button toggles: a second press returns to the last primary weapon.
            if (state.GetCurrentSlot() == specialSlot) {
                HandleSwapWeapon(state.GetLastPrimarySlot(), intention, awareness, aiming);
            } else {
                HandleSwapWeapon(specialSlot, intention, awareness, aiming);
            }
            return;
        }
    }
    if (HandGrenade(awareness, intention)) return;
    if (command.weaponChanged) HandleSwapWeapon(intention, awareness, aiming);
}

// Runs the knife from contact to strike over several ticks. A request made with another weapon in
// hand first draws the knife and stays set, so the strike follows once the knife is the current
// slot.
void CPlayerController::Knife(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const CEntity contact = awareness.GetContactEntity();
    bool icon = false;
    // With nobody in reach, or an ally, the knife is put away and an unanswered request is
    // forgotten.
    if (!contact || contact.GetType() == eEntityAlly) {
        if (state.GetCurrentSlot() == eWeaponSecondary) {
            intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_knife"), true, true};
        }
        mKnifeRequest = false;
    } else {
        CEntityState& victim = contact.GetState();
        // This alertness value alone allows the strike from behind and shows the icon; a victim in
        // another state gets the ordinary attack.
        const bool unaware = victim.GetAlertness() == eAlertnessAwake;
        icon = unaware;
        if (state.GetCurrentSlot() == eWeaponSecondary) {
            if (!mKnifeRequest) {
            } else if (!unaware) {
                AddAnimationTag(intention, "shoot");
                mKnifeRequest = false;
            } else if (mCrouched) {
                // The strike is made standing. The request is kept, so it goes ahead on a later
                // tick once mCrouched is false.
                SetCrouch(false);
            } else {
                // The camera takes the victim's own facing and stands 0.518 behind. For a victim
                // at the origin looking along +y, the yaw is 0 and the camera sits at y = -0.518.
                const GVec3<float> dir = Normalize(victim.GetLookAt(false) - victim.GetPhyPosQuat().mPos);
                mCamera.SetYaw(std::atan2(dir.x, dir.y));
                mCamera.SetPitch(0.0f);
                mLastLookTime = mClock;
                mCamera.SetPosition(victim.GetPhyPosQuat().mPos - dir * 0.518f);
                // The countdown below already runs in this call: the target is held for five calls
                // counting this one, and the sixth lets go of the victim.
                mBackAttackTicks = 5;
                mBackAttackVictim = contact;
                // The blade strikes the victim, wherever the crosshair lies.
                awareness.SetTarget(contact);
                intention.AddAction(eActionPlayAnimation).mPayload = TEntityName("fp_mg_backshoot");
                intention.Done(eActionMoveTo);
                mTick.DropEvents(CPlayerInput::eControlAll);
                // The matching death animation goes into the victim's own intention, so both
                // halves of the scene start together.
                contact.GetIntention().AddAction(eActionSetAnimationMode).mPayload =
                    TAnimationMode{TEntityName("mode_death_knife_back"), true, true};
                mKnifeRequest = false;
            }
        } else if (mKnifeRequest || unaware) {
            // The knife is about to replace the weapon in hand, so the scope icon and scope
            // rendering are switched off first.
            Hud().HideIcon(CHUDIcons::eIconTargetScope);
            if (IEntityLevel* level = awareness.GetLevel()) level->SetScopeRenderMode(false);
            intention.AddAction(eActionSetWeapon).mPayload = TWeaponSet{true, eWeaponSecondary};
        }
    }
    if (mBackAttackVictim) {
        const CEntityState& victim = mBackAttackVictim.GetState();
        // Worked out again on each call, since the victim may move or turn while the strike plays.
        const GVec3<float> dir = Normalize(victim.GetLookAt(false) - victim.GetPhyPosQuat().mPos);
        if (awareness.GetCurrentAnimationHasMark(TEntityName("back_attack"))) {
            mCamera.SetPosition(victim.GetPhyPosQuat().mPos - dir * 0.518f);
        }
        if (mBackAttackTicks > 0) {
            --mBackAttackTicks;
            awareness.SetTarget(mBackAttackVictim);
        } else {
            mBackAttackVictim = CEntity();
        }
    }
    // The first-person view's depth is not cleared while the knife strikes
    // from behind (the arms reach into the victim); a vehicle boarding
    // clears it and the exit sets it.
    if (!state.IsInVehicle()) {
        if (IEntityLevel* level = awareness.GetLevel()) {
            level->SetClearPlayerScene(!awareness.GetCurrentAnimationHasMark(TEntityName("back_attack")));
        }
    }
    if (icon) {
        Hud().ShowIcon(CHUDIcons::eIconKnife);
    } else {
        Hud().HideIcon(CHUDIcons::eIconKnife);
    }
}

// Drives the grenade from draw to launch. mGrenadeCookState is -1 when drawn and not yet prepared,
// 1 while the fuse runs in the hand, and 0 once the launch has been ordered. Returns true only
// when the grenade input changed this tick, which stops WeaponButtons from also swapping.
bool CPlayerController::HandGrenade(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const dtl::CRefPtr<CWeapon> grenade = SceneWeapon(state.GetWeapon(eWeaponHandGrenade));
    const IEntityLevel* level = awareness.GetLevel();
    const bool multiplayer = level != nullptr && level->IsMultiplayer();
    const bool changed = mTick.Command().grenadeChanged;
    const int32_t value = mTick.Command().grenade;
    if (changed) {
        // Grenades in reserve count: the throw's table loads one into the
        // hand as it starts.
        if (!grenade || grenade->mLoadedBullets + grenade->mSpareBullets == 0) {
            // With no grenade left the press leads back to the last primary weapon.
            HandleSwapWeapon(state.GetLastPrimarySlot(), intention, awareness, mTick.Command().aim);
        } else if (value == 1) {
            HandleSwapWeapon(eWeaponHandGrenade, intention, awareness, mTick.Command().aim);
            mGrenadeCookState = -1;
        }
        return true;
    }
    if (!grenade) return false;
    if (awareness.GetCurrentAnimationHasMark(TEntityName("prepare_throw_grenade"))) {
        if (mReturningGrenade) {
            intention.AddAction(eActionSetAnimationMode).mPayload =
                TAnimationMode{TEntityName("mode_fast_launch"), true, true};
        }
        // The prepare mark can last for many ticks; the -1 state makes sure the fuse is set up
        // once and not restarted on each of them.
        if (mGrenadeCookState == -1) {
            grenade->mFuseLeft = grenade->mFuseTime;
            mGrenadeCookState = 1;
            // The fuse is counted at 30 ticks to the unit, with fractions cut off: 4.0 becomes 120
            // ticks and a shortest fuse of 0.5 becomes 15.
            mGrenadeTicksLeft = static_cast<int32_t>(grenade->mFuseTime * 30.0f);
            mGrenadeMinTicks = static_cast<int32_t>(grenade->mShortestFuse * 30.0f);
        }
        IEntityPuppeteer* puppeteer = nullptr;
        if (CEntityImpl* impl = state.GetEntity()) puppeteer = CEntity(impl).GetAnimator();
        const IAnimator* animator = puppeteer != nullptr ? puppeteer->GetAnimatorInterface() : nullptr;
        const bool launching = animator != nullptr && animator->IsModeSet(TEntityName("mode_launch"));
        // A value other than 1 means the button is no longer held. The mode test keeps the launch
        // from being ordered again while it is already playing.
        if (value != 1 && !launching) {
            intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_launch"), true, true};
            mGrenadeCookState = 0;
            if (mReturnedGrenadeThrower != -1) {
                // A thrown-back grenade keeps its first thrower's id unless it already has one.
                // The remembered id is then cleared either way, so it cannot pass to a later
                // grenade.
                if (grenade->mThrowerId == -1) grenade->mThrowerId = mReturnedGrenadeThrower;
                mReturnedGrenadeThrower = -1;
            }
            if (multiplayer && mServices.mHost != nullptr) mServices.mHost->NotifyGrenadeLaunch();
        }
    }
    // Once the throw itself plays, the throw-back is over and a pending swap is dropped.
    if (awareness.GetCurrentAnimationHasMark(TEntityName("throwing_grenade"))) {
        mReturningGrenade = false;
        mPendingSwapSlot = -1;
    }
    // Holding on too long forces the launch. With 120 ticks and a minimum of 15, the 105th counted
    // tick drops the held input and launches with 15 / 30 = 0.5 of fuse left.
    if (mGrenadeCookState > 0 && mGrenadeTicksLeft > 0) {
        --mGrenadeTicksLeft;
        if (mGrenadeTicksLeft <= mGrenadeMinTicks) {
            ResetHandGrenade();
            grenade->mFuseLeft = static_cast<float>(mGrenadeTicksLeft) / 30.0f;
            intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_launch"), true, true};
            mGrenadeCookState = 0;
            if (multiplayer && mServices.mHost != nullptr) mServices.mHost->NotifyGrenadeLaunch();
        }
    }
    return false;
}

// The throw-back is a question and an answer: a tap posts a query with the grenade's id, and the
// answer is picked up below whenever it arrives, in this call or a later one.
void CPlayerController::ThrowBack(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const dtl::CRefPtr<CWeapon> grenade = SceneWeapon(state.GetWeapon(eWeaponHandGrenade));
    const bool holdingGrenade = grenade && state.GetCurrentWeapon() == grenade.Get();
    // No new question while a return, an air strike, a grenade in hand or an earlier query is in
    // progress.
    if (!mReturningGrenade && !mAirStrike.IsActive() && !holdingGrenade && !intention.HasAction(eActionReturnGrenadeQuery)) {
        // A rider is offered no throw-back.
        const int32_t tapped = mInput.mOfferThrowBack ? mTick.TakeThrowBack() : -1;
        if (tapped != -1) {
            intention.AddAction(eActionReturnGrenadeQuery).mPayload =
                TReturnGrenadeQuery{static_cast<uint32_t>(tapped), false};
            // Keeps the tap on the grenade from also firing the weapon.
            mTick.DropEvents(CPlayerInput::eControlFire);
        }
    }
    const TAction& answer = intention.GetAction(eActionReturnGrenadeAnswer);
    if (!answer.IsValid()) return;
    // A payload of another type gives a default reply. The reply is copied because Done on the
    // next step ends the action that holds it.
    const TReturnGrenadeQuery reply = answer.Get<TReturnGrenadeQuery>() != nullptr ? *answer.Get<TReturnGrenadeQuery>()
                                                                                  : TReturnGrenadeQuery();
    intention.Done(eActionReturnGrenadeAnswer);
    IEntityLevel* level = awareness.GetLevel();
    if (!reply.mGranted || level == nullptr) return;
    const CEntity thrown = CEntity(level->GetEntities().Find(reply.mGrenadeId));
    // The grenade may be gone by the time the answer comes; then there is nothing to return.
    if (!thrown) return;
    // Read before the destroy order. HandGrenade hands this id to the new grenade at launch.
    mReturnedGrenadeThrower = static_cast<int32_t>(thrown.GetState().GetShooterId());
    thrown.GetIntention().AddAction(eActionDestroy);
    if (grenade) {
        mReturningGrenade = true;
        // The round must be added before the swap: with 0 loaded and 0 spare, HandleSwapWeapon
        // would treat the grenade as empty and not draw it.
        ++grenade->mLoadedBullets;
        HandleSwapWeapon(eWeaponHandGrenade, intention, awareness, mTick.Command().aim);
    }
}

// Acts when the loaded bullets run out: it reloads from the spare ones, or changes weapon if there
// are none. A weapon with spare bullets but no automatic reload waits for the player.
void CPlayerController::ProcessAutomaticReload(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon == nullptr || !weapon->IsEmpty()) return;
    if (weapon->mSpareBullets == 0 && !weapon->mAllowWithoutAmmo) {
        // Slot 0 gives way to 1, and any other slot to 0.
        intention.AddAction(eActionSetWeapon).mPayload = TWeaponSet{true, state.GetCurrentSlot() == 0 ? 1 : 0};
    } else if (weapon->mSpareBullets > 0 && weapon->mAutoReload) {
        AddAnimationTag(intention, "reload");
        const IEntityLevel* level = awareness.GetLevel();
        if (level != nullptr && level->IsMultiplayer() && mServices.mHost != nullptr) mServices.mHost->NotifyReload();
    }
}

void CPlayerController::RefillWeapons(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    // Grenades are refilled only while both the grenade and the weapon swap controls are enabled.
    const bool grenadesAllowed = mInput.IsControlEnabled(CPlayerInput::eControlHandGrenade) &&
                                 mInput.IsControlEnabled(CPlayerInput::eControlWeaponSwap);
    bool any = false;
    for (int32_t slot : {0, 1, 3, 7, 8}) {
        if (slot == eWeaponHandGrenade && !grenadesAllowed) continue;
        const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(state.GetWeapon(slot));
        if (!weapon) continue;
        weapon->RefillAmmo();
        any = true;
        // This looks at the weapon in hand, not the one just refilled, which may be in another
        // slot.
        const CWeapon* current = SceneWeapon(state.GetCurrentWeapon());
        if (current != nullptr) {
            const uint64_t held = uint64_t{current->mLoadedBullets} + current->mSpareBullets;
            // Full means one loaded magazine plus all the spare ones: a capacity of 30 with 3
            // cartridges gives 120, so 119 blinks the display. The 64-bit operands keep the sum
            // and product from wrapping.
            if (held < uint64_t{current->mCartridgeCapacity} * (uint64_t{current->mMaxCartridges} + 1)) {
                Hud().BlinkAmmo();
            }
        }
        intention.AddAction(eActionReload);
    }
    // Played after the loop, so refilling several weapons gives one sound, and refilling none
    // gives silence.
    if (any && mReloadSound != -1 && mServices.mHost != nullptr) {
        mServices.mHost->PlaySound(mReloadSound, "player_ammobox_reload");
    }
}

void CPlayerController::ProcessAmmoBox(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (awareness.GetCurrentArea(AREA_AMMO_BOX) != nullptr) {
        // Refills once on entering; standing in the area gives nothing more until the player
        // leaves and comes back.
        if (!mInAmmoArea) {
            mInAmmoArea = true;
            RefillWeapons(awareness, intention);
        }
    } else {
        mInAmmoArea = false;
    }
}

// Records the weapon that the swap and reload buttons go back to from an underslung weapon or a
// grenade. It does not change the weapon in hand.
void CPlayerController::SelectWeapon(int32_t slot) {
    mTick.Change([slot](TPlayerTickCommand& kept) { kept.selectedWeapon = slot; });
}

// Drops the grenade input from the tick's command, so a button still held does not carry over into
// the next weapon or after a forced launch.
void CPlayerController::ResetHandGrenade() {
    mTick.Change([](TPlayerTickCommand& kept) { kept.Drop(CPlayerInput::eControlHandGrenade); });
}

void CPlayerController::EndTickInput() {
    mTick.Flush();
    mInput.Consumed();
}

void CPlayerController::EnablePickUpIcon(int32_t sprite, bool opaque) {
    ShowPickupButton(Hud(), mHudState, sprite, opaque);
    // Tells ProcessPickUpItems that the button is taken, which holds back the air strike offer.
    mPickupIconInUse = true;
}

// Offers one thing at a time through the shared button, in this order: vehicle, ladder, weapon,
// air strike. Only the air strike's own update can make it return true.
bool CPlayerController::ProcessPickUpItems(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    if (state.IsInVehicle()) return false;
    // A vehicle in reach: its enter button; a tap stands the player up and
    // plays the boarding animation, whose event boards it.
    if (awareness.HasPickupVehicle() && awareness.GetPickupVehicle().mVehicleObject) {
        EnablePickUpIcon(SceneVehicle(awareness.GetPickupVehicle().mVehicleObject.Get())->mPickupIconSpriteId, true);
        if (mTick.Command().contextTapped) {
            SetCrouch(false);
            AddAnimationTag(intention, "pickup_vehicle");
        }
        return false;
    }
    // Aiming withdraws the ladder offer, and the weapon and air strike offers below get their
    // turn.
    if (mLadder.InArea() && !mTick.Command().aim) {
        EnablePickUpIcon(IPlayerHud::LadderSprite(true), true);
        if (mTick.Command().contextTapped) mLadder.RequestEnter();
        return false;
    }
    const int32_t pickup = awareness.GetPickupWeaponId();
    // A negative id means no weapon lies in reach. The air strike is then offered only if no other
    // icon, such as the one for C4, is already using the button.
    if (pickup < 0) {
        if (mPickupIconInUse || !mAirStrike.IsInArea()) return false;
        const CPlayerAirStrike::TContext context{mTick, Hud(), mHudState, mPickupIconInUse, mShowCrosshair,
                                                 mSkipFireCheck, mReturningGrenade};
        return mAirStrike.Update(context, awareness, intention);
    }
    CPlayerPickup::Offer(*this, mTick.Command(), awareness, intention, pickup);
    return false;
}

}  // namespace GR4
}  // namespace vdl
