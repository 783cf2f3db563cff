// What the local player's controller and its mode objects (PlayerLadder.h,
// PlayerAirStrike.h, PlayerCharges.h) do alike to the HUD and the entity's
// intention, and what a mode asks of the controller.
#pragma once

#include <cstdint>

#include "entity/CEntityIntention.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class IPlayerHud;
struct TPlayerHudState;

// The context button with a pick-up's picture (a sprite of the HUD's
// registry), opaque or not: the picture in the state the controller
// publishes, the button's look on the HUD.
void ShowPickupButton(IPlayerHud& hud, TPlayerHudState& shown, int32_t sprite, bool opaque);

// The animation tag the entity is to follow next.
void PlayAnimationTag(CEntityIntention& intention, const char* tag);

// The controller's part in a mode: the context button, the stance and the
// forced look-at it owns.
class IPlayerModeOwner {
public:
    virtual ~IPlayerModeOwner() = default;
    // The context button offers a pick-up with this picture.
    virtual void OfferPickup(int32_t sprite) = 0;
    virtual void StandUp() = 0;
    // No forced look-at has started since the last reset.
    virtual bool IsLookAtIdle() const = 0;
    // A second's forced look at the point, unless one runs.
    virtual void LookAtOnce(const GVec3<float>& point) = 0;
    virtual void ResetLookAt() = 0;
};

}  // namespace GR4
}  // namespace vdl
