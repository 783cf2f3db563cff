// A dead soldier ("corpse"): in one tick it chooses how it falls (a placed
// death-animation area, or a death mode by the killing weapon, the hit and
// whether it ran), waits for the fall, drops its weapons and is removed once
// the player has not looked at it for 4 s.
#pragma once

#include <cstdint>

#include "ai/CAIState.h"

namespace vdl {
namespace GR4 {

class CAICorpseState : public CAIState {
public:
    enum EPhase : uint32_t { eDying = 0, eFalling = 1, eLying = 2, eRemoved = 3 };
    static constexpr uint32_t TIME_TO_DISAPPEAR = 120;
    static constexpr float COS_DISAPPEAR_ANGLE = 0.70710677f;

    struct TDeathMode {
        const char* mName;
        float mWeight;
    };
    // A weighted pick: r (a draw of `random`) from 0 to the sum of the
    // weights, walked in order.
    static const char* PickDeathMode(const TDeathMode* modes, uint32_t count, numeric::CAdditiveRandom& random);

    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;
    // The corpse marks no area: the cover a soldier died in is free for the
    // next.
    TArea* GetOccupiedArea(const CEntityAwareness&) const override { return nullptr; }

    uint32_t mPhase = eDying;
    uint32_t mHiddenTicks = 0;

private:
    void Die(CEntityAwareness& awareness, CEntityIntention& intention);
};

}  // namespace GR4
}  // namespace vdl
