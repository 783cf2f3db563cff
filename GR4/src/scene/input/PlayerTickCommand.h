// What the local player's controls ask of a tick: the results of the
// touches and keys as one value. CPlayerInput holds its results as one and
// drops them through its methods; a tick copies it when it begins and reads
// the copy alone (CPlayerTickInput), so what the tick drops meanwhile is the
// same step on the copy.
#pragma once

#include <cstdint>

#include "sal/display/GVec2.h"

namespace vdl {
namespace GR4 {

struct TPlayerTickCommand {
    GVec2<float> stick{0.0f, 0.0f};
    bool stickActive = false;
    // A CPlayerInput::EFire; 0 is released.
    int32_t fire = 0;
    bool fireChanged = false;
    bool aim = false;
    bool aimChanged = false;
    // 1 while a reload is asked for.
    int32_t reload = 0;
    bool reloadChanged = false;
    // The primary slot (0 or 1) the swap control selects.
    int32_t selectedWeapon = 0;
    bool weaponChanged = false;
    // 1 while the special weapon is selected.
    int32_t special = 0;
    bool specialChanged = false;
    // The hand grenade's button: 0 up, 1 held, 2 let go.
    int32_t grenade = 0;
    bool grenadeChanged = false;
    bool crouch = false;
    bool crouchChanged = false;
    bool contextTapped = false;
    bool leaveVehicleTapped = false;
    bool leaveSpecialTapped = false;
    bool fireSpecialTapped = false;
    bool debugTapped = false;

    // The results of the controls in the mask (CPlayerInput::EControls
    // bits) dropped: a held stick, fire or aim let go with no change to
    // read, a pending reload or grenade undone, a tap forgotten. The
    // selection of the primary, the special weapon and the stance stay.
    void Drop(uint16_t mask);
    // A different aim reads as changed.
    void SetAim(bool held) {
        if (aim != held) aimChanged = true;
        aim = held;
    }
    // A tick has read the one-shot results: no change and no tap is left;
    // a fire tap ends with it where taps end with their tick (the fire area
    // of control method A), and a held fire goes on.
    void Consume(bool tapEndsWithTick);
};

}  // namespace GR4
}  // namespace vdl
