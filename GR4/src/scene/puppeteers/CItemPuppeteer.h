// The puppeteer of a pick-up item: it offers the player, within reach, the
// vehicle it carries (within the vehicle's pick-up radius), its collectible
// or its weapon (within 3 m; the nearest weapon offer stands; a weapon placed
// in the level must also be in sight, tested every third tick), follows its
// body and removes an emptied weapon pick-up. Script can disable it. A
// wrecked vehicle with "obstacle_on_death" becomes an obstacle (once).
#pragma once

#include <cstdint>

#include "entity/IEntityPuppeteer.h"

namespace vdl {
namespace GR4 {

class CItemPuppeteer : public IEntityPuppeteer {
public:
    // Squared reach of collectibles and weapons (3 m).
    static constexpr float kReachSq = 9.0f;
    static constexpr int32_t kRayPeriod = 3;

    void UpdateAwareness(CEntityState& state, CEntityAwareness& awareness) override;
    void UpdateVisuals(CEntityIntention& intention, CEntityState& state) override;
    EPuppeteerType GetType() const override { return ePuppeteerItem; }

    bool mEnabled = true;
    int32_t mRayCountdown = 0;
    // The last line-of-sight answer.
    bool mSeen = false;
};

}  // namespace GR4
}  // namespace vdl
