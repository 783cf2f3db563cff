// What the local player's controller and its mode objects (PlayerLadder.h,
// PlayerAirStrike.h) do alike to the HUD and the entity's intention.
#pragma once

#include <cstdint>

#include "entity/CEntityIntention.h"

namespace vdl {
namespace GR4 {

class CHUD;

// The context button with a pick-up's picture (a sprite of the HUD's
// registry), opaque or not.
void ShowPickupButton(CHUD& hud, int32_t sprite, bool opaque);

// The animation tag the entity is to follow next.
void PlayAnimationTag(CEntityIntention& intention, const char* tag);

}  // namespace GR4
}  // namespace vdl
