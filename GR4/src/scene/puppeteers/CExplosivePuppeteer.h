// The puppeteer of an explosive object (a barrel): always on full alert; when
// its life is gone it fires its own weapon (the explosion), then shows its
// wreck (which takes no more damage) or hides, and its physics goes off. One
// destroyed by another explosion waits a delay that shrinks with the damage,
// so chains of explosives ripple.
#pragma once

#include <cstdint>

#include "entity/IEntityPuppeteer.h"

namespace vdl {
namespace GR4 {

class CExplosivePuppeteer : public IEntityPuppeteer {
public:
    // Ticks an explosion-destroyed explosive waits before a third of the
    // damage and a random -10..10 are taken off (at least 1 is left).
    static constexpr int32_t kChainDelayTicks = 25;

    // The delay for an explosion of `amount` and a draw of `random`
    // (truncated toward 0): saturating, at least 1; a non-finite amount
    // counts as 0.
    static int32_t ChainDelay(float amount, float random);

    void UpdateAwareness(CEntityState& state, CEntityAwareness& awareness) override;
    void UpdateVisuals(CEntityIntention& intention, CEntityState& state) override;
    EPuppeteerType GetType() const override { return ePuppeteerExplosive; }

    bool mExploded = false;
    // -1: not started.
    int32_t mChainDelay = -1;
};

}  // namespace GR4
}  // namespace vdl
