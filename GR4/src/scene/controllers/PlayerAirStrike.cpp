/*
 * Drives the air strike designator tick by tick: a context tap raises it, holding one vulnerable
 * vehicle as target fills a lock, and a fire tap on a full lock or a leave tap ends it. Update is
 * a two-state machine on mActive; the lock count and the target's name carry over between calls,
 * while buttons, icons and HUD progress are set to match. What the start disables, the common
 * ending gives back.
 */
#include "scene/controllers/PlayerAirStrike.h"

#include <algorithm>
#include <cstdint>

#include "entity/CEntityState.h"
#include "entity/TPlayerHudState.h"
#include "scene/IPlayerHud.h"
#include "scene/CVehicle.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

// Truncates to whole ticks at 30 per second: 1.5 s gives 45, 0.02 s gives 0.
int32_t CPlayerAirStrike::LockTicks(float lockSeconds) {
    const float ticks = 30.0f * lockSeconds;
    // Written as a negated test so that a not-a-number time gives 0 too.
    if (!(ticks > 0.0f)) return 0;
    // 2147483520 is the largest float below 2^31; casting anything larger to int32_t would be
    // undefined.
    return ticks >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(ticks);
}

// True only on the tick that starts or ends a strike; waiting, raising and locking all return
// false.
bool CPlayerAirStrike::Update(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const dtl::CRefPtr<CWeapon> designator = SceneWeapon(state.GetWeapon(eWeaponSlot6));
    if (!mInArea || !designator || context.returningGrenade ||
        awareness.GetCurrentAnimationHasMark(TEntityName("invalidate_air_strike"))) {
        return false;
    }
    CPlayerTickInput& input = context.input;
    const TPlayerTickCommand& command = input.Command();
    IPlayerHud& hud = context.hud;
    TPlayerHudState& hudState = context.hudState;
    const CWeapon* current = SceneWeapon(state.GetCurrentWeapon());
    const bool inHand = current != nullptr && current->mKind == eWeaponClassAirStrike;
    if (!mActive) {
        if (!inHand) {
            ShowPickupButton(hud, hudState, designator->mPickupSprite, true);
            context.pickupIconInUse = true;
        }
        if (!command.contextTapped) return false;
        // The count starts at zero here, not at the ending, which leaves the old one standing.
        mLockTicks = 0;
        mActive = true;
        mCancelShown = false;
        input.DropAim();
        input.DisableControl(CPlayerInput::eControlAim);
        input.DisableControl(CPlayerInput::eControlCrouch);
        awareness.SetSwapWeaponSlot(eWeaponSlot6);
        // Takes back the claim made a few lines up in this same tick, as the pickup icon is now
        // hidden.
        context.pickupIconInUse = false;
        PlayAnimationTag(intention, "swap_weapon");
        hud.HideIcon(CHUDIcons::eIconPickupItem);
        hud.HideIcon(CHUDIcons::eIconStandUp);
        context.showCrosshair = false;
        input.DropEvents(CPlayerInput::eControlAll);
        return true;
    }
    context.showCrosshair = false;
    context.skipFireCheck = true;
    // Asked for again each tick until the designator is the current weapon.
    if (!inHand) PlayAnimationTag(intention, "swap_weapon");
    bool finished = false;
    // The designator's rest carries the mark "idle": the animator reports the
    // tag it last followed ("Next" after the swap's start), not the entry.
    if (inHand && awareness.GetCurrentAnimationHasMark(TEntityName("idle"))) {
        // Leaving is offered once per strike, and only when the designator has come to rest.
        if (!mCancelShown) {
            mCancelShown = true;
            input.EnableControl(CPlayerInput::eControlLeaveSpecialWeapon);
            hud.ShowIcon(CHUDIcons::eIconLeaveSpecialWeapon);
        }
        const CEntity target = awareness.GetTarget();
        const CVehicle* vehicle =
            SceneVehicle(target && target.GetState().IsInVehicle() ? target.GetState().GetVehicle() : nullptr);
        // A lock time under one tick locks at once.
        const int32_t lock = LockTicks(designator->mFuseTime);
        // Losing the vehicle clears the name as well, so finding the same target again starts from
        // 0 instead of resuming.
        if (vehicle == nullptr || !vehicle->IsVulnerableToWeapon(designator.Get())) {
            mLockTicks = 0;
            hud.SetAirStrikeTarget(false, false);
            hudState.mAirStrikeProgress = 0.0f;
            hud.HideIcon(CHUDIcons::eIconFireSpecialWeapon);
            mTargetName = TEntityName();
        } else {
            // The first tick on a target only sets the count to 0. With a lock of 45, the 46th
            // tick in a row completes it.
            if (target.GetName() == mTargetName) {
                ++mLockTicks;
            } else {
                hud.SetAirStrikeTarget(true, false);
                mLockTicks = 0;
            }
            mTargetName = target.GetName();
            // The count runs on past the lock, hence the cap; a lock of 0 must not be divided by.
            hudState.mAirStrikeProgress =
                lock > 0 ? std::min(1.0f, static_cast<float>(mLockTicks) / static_cast<float>(lock)) : 1.0f;
        }
        // The vehicle is tested again because with a lock of 0 the count alone would pass with no
        // target. LockTicks is never negative, so the cast keeps its value.
        if (vehicle == nullptr || !vehicle->IsVulnerableToWeapon(designator.Get()) ||
            mLockTicks < static_cast<uint32_t>(lock)) {
            input.ReleaseFire();
        } else {
            input.EnableControl(CPlayerInput::eControlFireSpecialWeapon);
            hud.ShowIcon(CHUDIcons::eIconFireSpecialWeapon);
            hud.SetAirStrikeTarget(true, true);
            hudState.mAirStrikeProgress = 1.0f;
            if (command.fireSpecialTapped) {
                PlayAnimationTag(intention, "shoot_finish");
                finished = true;
            }
        }
    }
    // Firing skips the leave test; both ways out share the cleanup.
    if (!finished) {
        if (!command.leaveSpecialTapped) return false;
        PlayAnimationTag(intention, "finish");
    }
    mActive = false;
    mTargetName = TEntityName();
    input.EnableControl(CPlayerInput::eControlAim);
    input.EnableControl(CPlayerInput::eControlCrouch);
    input.DisableControl(CPlayerInput::eControlLeaveSpecialWeapon);
    input.DisableControl(CPlayerInput::eControlFireSpecialWeapon);
    hud.HideIcon(CHUDIcons::eIconLeaveSpecialWeapon);
    hud.HideIcon(CHUDIcons::eIconFireSpecialWeapon);
    // `current` was read at the start of the tick and may be null; while aiming, that means no
    // crosshair.
    context.showCrosshair = !command.aim || (current != nullptr && current->mAimCrosshair);
    return true;
}

}  // namespace GR4
}  // namespace vdl
