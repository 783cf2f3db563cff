/*
 * Clears a tick's command in two ways: Drop undoes the results of the controls in a mask, held
 * values included, while Consume ends the one-shot flags after a tick and leaves held values
 * standing.
 */
#include "scene/input/PlayerTickCommand.h"

#include "scene/input/CPlayerInput.h"

namespace vdl {
namespace GR4 {

// The struct starts fire at a plain 0 without seeing the enum, so renumbering the released state
// must stop the build here.
static_assert(CPlayerInput::eFireReleased == 0, "a command starts with its fire released");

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
        // Back to 0 (up) rather than 2 (let go), so a dropped grenade does not read as a release.
        grenade = 0;
        grenadeChanged = false;
    }
}

void TPlayerTickCommand::Consume(bool tapEndsWithTick) {
    fireChanged = false;
    // The tap goes from 1 to 0 without setting fireChanged; when taps outlive the tick, fire stays
    // 1 with no change to read.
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

}  // namespace GR4
}  // namespace vdl
