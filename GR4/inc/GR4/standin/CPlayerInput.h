// What the HUD asks of the player's touch controls until they land: whether
// the message area was tapped (the question takes the tap), the withdrawal
// and placing of a grenade's throw-back button, the weapon-swap touch area,
// the movement stick's touch and the disabled controls. Virtual, so tests can
// tap.
#pragma once

#include <cstdint>
#include <vector>

#include "sal/display/GVec2.h"

namespace vdl {
namespace GR4 {

class CPlayerInput {
public:
    virtual ~CPlayerInput() = default;
    // True once after a tap on the message area.
    virtual bool MessageAreaTapped() {
        const bool tapped = mMessageAreaTapped;
        mMessageAreaTapped = false;
        return tapped;
    }
    virtual void InvalidateGrenadeButton(uint32_t grenade) { mInvalidatedGrenades.push_back(grenade); }
    // Places the grenade's throw-back button at a screen point.
    virtual void SyncGrenadeButton(uint32_t grenade, const GVec2<int>& point) {
        mGrenadeButtons.push_back(TGrenadeButton{grenade, point});
    }
    // The touch area that swaps weapons.
    virtual void SetSwapWeaponPosition(const GVec2<int>& position, const GVec2<int>& size) {
        mSwapPosition = position;
        mSwapSize = size;
        ++mSwapPositionCalls;
    }

    // The disabled-controls bit of the pick-up control.
    static constexpr uint32_t kPickupControl = 128;
    struct TGrenadeButton {
        uint32_t mGrenade;
        GVec2<int> mPoint;
    };

    bool mMessageAreaTapped = false;
    std::vector<uint32_t> mInvalidatedGrenades;
    std::vector<TGrenadeButton> mGrenadeButtons;
    // Throw-back buttons shown at all (the player's option).
    bool mGrenadeButtonOption = true;
    // The movement stick: pressed, its touch (-1 none) and where it came down.
    bool mStickPressed = false;
    int32_t mStickTouchId = -1;
    GVec2<int> mStickStart{0, 0};
    uint32_t mDisabledControls = 0;
    GVec2<int> mSwapPosition{0, 0};
    GVec2<int> mSwapSize{0, 0};
    int32_t mSwapPositionCalls = 0;
};

}  // namespace GR4
}  // namespace vdl
