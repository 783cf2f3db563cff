// The local player's weapon pick-ups: a weapon lying in reach that he does
// not carry offers the context button with its picture, and a tap asks the
// level for it; one he carries is asked for its ammunition at once while he
// has room for it.
#pragma once

#include <cstdint>

#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "scene/controllers/PlayerModes.h"
#include "scene/input/PlayerTickCommand.h"

namespace vdl {
namespace GR4 {

class CPlayerPickup {
public:
    // Once a tick with the awareness's pick-up `pickup` (0 or more) in reach
    // and no query of this tick's yet; nothing when the level does not
    // describe the pick-up.
    static void Offer(IPlayerModeOwner& owner, const TPlayerTickCommand& command, CEntityAwareness& awareness,
                      CEntityIntention& intention, int32_t pickup);
};

}  // namespace GR4
}  // namespace vdl
