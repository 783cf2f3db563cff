/*
 * Copies the input's results into a command when a tick begins, lets the tick drop and spend parts
 * of that copy, and hands the drops to the input together at the end. Begin opens the tick and
 * Flush closes it; outside that pair the same calls go straight to the input. The mask in mDropped
 * and the three flags beside it are the record Flush works from, so a drop made in a tick has to
 * leave its mark there. ReleaseFire and the disabled mask are written to the input without
 * waiting.
 */
#include "scene/controllers/PlayerTickCommand.h"

namespace vdl {
namespace GR4 {

// The input is read through a const reference, so the snapshot spends nothing: the throw-back
// button is only looked at here and is reset after a take.
TPlayerTickCommand TPlayerTickCommand::From(const CPlayerInput& input) {
    TPlayerTickCommand command;
    input.GetMovement(command.stick, command.stickActive);
    input.GetFire(command.fireChanged, command.fire);
    command.aim = input.mAim;
    command.aimChanged = input.mAimChanged;
    input.GetReloading(command.reloadChanged, command.reload);
    input.GetWeapon(command.weaponChanged, command.selectedWeapon);
    input.GetSpecialWeapon(command.specialChanged, command.special);
    input.GetHandGrenadeWeapon(command.grenadeChanged, command.grenade);
    command.crouch = input.mCrouch;
    command.crouchChanged = input.mCrouchChanged;
    command.contextTapped = input.mContextTapped;
    command.leaveVehicleTapped = input.mLeaveVehicleTapped;
    command.leaveSpecialTapped = input.mLeaveSpecialTapped;
    command.fireSpecialTapped = input.mFireSpecialTapped;
    command.debugTapped = input.mDebugTapped;
    command.throwBack = input.TappedGrenadeButton();
    command.tapEndsWithTick = input.mControlMethod == 0;
    return command;
}

// Each bit is tested on its own, so a mask may name several controls. Move, reload, aim, fire and
// grenade lose their value with their change flag, while the weapon swap and crouch lose only the
// flag and keep the value they stand at.
void TPlayerTickCommand::Drop(uint16_t mask) {
    if (mask & CPlayerInput::eControlMove) {
        stick = GVec2<float>(0.0f, 0.0f);
        stickActive = false;
    }
    if (mask & CPlayerInput::eControlWeaponSwap) weaponChanged = false;
    if (mask & CPlayerInput::eControlReload) {
        reload = 0;
        reloadChanged = false;
    }
    // The aim control's touch is let go with its aim.
    if (mask & CPlayerInput::eControlAim) {
        aim = false;
        aimChanged = false;
    }
    if (mask & CPlayerInput::eControlFire) {
        fire = CPlayerInput::eFireReleased;
        fireChanged = false;
    }
    if (mask & CPlayerInput::eControlCrouch) crouchChanged = false;
    if (mask & CPlayerInput::eControlPickup) contextTapped = false;
    if (mask & CPlayerInput::eControlLeaveVehicle) leaveVehicleTapped = false;
    if (mask & CPlayerInput::eControlLeaveSpecialWeapon) leaveSpecialTapped = false;
    if (mask & CPlayerInput::eControlFireSpecialWeapon) fireSpecialTapped = false;
    if (mask & CPlayerInput::eControlHandGrenade) {
        grenade = 0;
        grenadeChanged = false;
    }
}

// Clears what counts once and keeps what lasts: the stick, a held fire, the aim and the crouch
// value stay readable after it.
void TPlayerTickCommand::Consume() {
    fireChanged = false;
    // Without the method's flag a tapped fire stays tapped here and only its change is spent.
    if (fire == CPlayerInput::eFireTapped && tapEndsWithTick) fire = CPlayerInput::eFireReleased;
    weaponChanged = false;
    specialChanged = false;
    grenadeChanged = false;
    reloadChanged = false;
    crouchChanged = false;
    aimChanged = false;
    contextTapped = false;
    leaveVehicleTapped = false;
    leaveSpecialTapped = false;
    fireSpecialTapped = false;
    debugTapped = false;
}

// The records of the last tick are cleared with the new snapshot, or Flush would drop events again
// that this tick never dropped.
void CPlayerTickInput::Begin() {
    mCommand = TPlayerTickCommand::From(mInput);
    mInTick = true;
    mDropped = 0;
    mAimDropped = false;
    mModeNormal = false;
    mThrowBackTaken = false;
}

void CPlayerTickInput::Flush() {
    if (!mInTick) return;
    // Cleared first, so a second Flush returns at once and replays nothing.
    mInTick = false;
    // Dropping the events of several masks one by one leaves what dropping
    // their union does; the aim let go first reports no change once the aim
    // control's events are dropped, as the order in the tick did.
    if (mAimDropped) mInput.SetAim(false);
    if (mDropped != 0) mInput.InvalidateAllEvents(mDropped);
    if (mModeNormal) mInput.SetMode(CPlayerInput::eInputNormal);
    if (mThrowBackTaken) mInput.ResetGrenadeButtons();
}

// In a tick the grenade can be taken once: the first call returns it and leaves -1 for the next.
// The buttons are reset in Flush, and only if there was something to take.
int32_t CPlayerTickInput::TakeThrowBack() {
    if (!mInTick) return mInput.GrenadeButtonTapped();
    const int32_t grenade = mCommand.throwBack;
    if (grenade != -1) {
        mCommand.throwBack = -1;
        mThrowBackTaken = true;
    }
    return grenade;
}

void CPlayerTickInput::DropEvents(uint16_t mask) {
    if (!mInTick) {
        mInput.InvalidateAllEvents(mask);
        return;
    }
    mCommand.Drop(mask);
    // The masks add up over the tick: 1 and then 4 leave 5. The cast is there because the operator
    // works on int.
    mDropped = static_cast<uint16_t>(mDropped | mask);
}

void CPlayerTickInput::DropAim() {
    if (!mInTick) {
        mInput.SetAim(false);
        return;
    }
    mCommand.DropAim();
    mAimDropped = true;
}

void CPlayerTickInput::DisableControl(CPlayerInput::EControls control) {
    if (!mInTick) {
        mInput.SetControlEnabled(control, false);
        return;
    }
    // The mask holds 16 bits, so only the control's low 16 are kept. It is written to the input
    // directly, so that the control counts as disabled at once while the loss of its events waits
    // for Flush.
    const uint16_t bits = static_cast<uint16_t>(control & 0xFFFF);
    mInput.mDisabled = static_cast<uint16_t>(mInput.mDisabled | bits);
    DropEvents(bits);
}

// Written to both sides in place of a record for Flush: the tick sees the release at once, and the
// input holds it for later snapshots.
void CPlayerTickInput::ReleaseFire() {
    mInput.mFire = CPlayerInput::eFireReleased;
    mInput.mFireChanged = true;
    mCommand.fire = CPlayerInput::eFireReleased;
    mCommand.fireChanged = true;
}

void CPlayerTickInput::Consume() {
    if (!mInTick) {
        mInput.Consumed();
        return;
    }
    // Only the copy's one-shots are spent, and nothing is noted for Flush.
    mCommand.Consume();
}

void CPlayerTickInput::LeaveDebugMode() {
    if (!mInTick) {
        mInput.SetMode(CPlayerInput::eInputNormal);
        return;
    }
    // The rest of the tick reads the copy with its controls dropped; the mode itself changes in
    // Flush, after the collected events have gone.
    mCommand.Drop(CPlayerInput::eControlAll);
    mModeNormal = true;
}

}  // namespace GR4
}  // namespace vdl
