// What the HUD asks of the player's touch controls until they land: whether
// the message area was tapped (the question takes the tap) and the withdrawal
// of a grenade's throw-back button. Virtual, so tests can tap.
#pragma once

#include <cstdint>
#include <vector>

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

    bool mMessageAreaTapped = false;
    std::vector<uint32_t> mInvalidatedGrenades;
};

}  // namespace GR4
}  // namespace vdl
