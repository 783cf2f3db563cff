// The player's touch controls as the HUD sees them: what it reads to draw
// them (the held stick, the pick-up control, whether grenade throw-back
// buttons are offered) and where it placed the controls it draws, which the
// touches are then tested against (the swap area, the throw-back buttons),
// with the message area's tap it closes a message on. The player's input
// implements it; the HUD does not own it. Coordinates are screen pixels.
// Main thread only.
#pragma once

#include <cstdint>

#include "sal/display/GVec2.h"

namespace vdl {
namespace GR4 {

class IHudControls {
public:
    virtual ~IHudControls() = default;

    // A finger holds the movement stick, whose base is then drawn at
    // StickBase (its centre).
    virtual bool IsStickHeld() const = 0;
    virtual GVec2<int> StickBase() const = 0;
    // The pick-up control takes touches.
    virtual bool IsPickupEnabled() const = 0;
    // Grenade throw-back buttons are offered (not while riding a vehicle).
    virtual bool OffersThrowBack() const = 0;

    // Places the grenade's throw-back button at a screen point.
    virtual void SyncGrenadeButton(uint32_t grenade, const GVec2<int>& position) = 0;
    // Drops the grenade's button: every frame it is not shown.
    virtual void InvalidateGrenadeButton(uint32_t grenade) = 0;
    // True once after a tap on the message area.
    virtual bool MessageAreaTapped() = 0;
    // The touch area that swaps weapons, where the HUD drew it.
    virtual void SetSwapWeaponPosition(const GVec2<int>& position, const GVec2<int>& size) = 0;
};

}  // namespace GR4
}  // namespace vdl
