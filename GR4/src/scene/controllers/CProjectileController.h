// The controller of a thrown or launched explosive: it turns the physics on,
// follows the contacts the collision step reports and detonates (its own
// weapon fires along the last contact normal, then the projectile is
// removed) when its life is exactly 0, on contact when contact-fused, or
// when its fuse has burnt down.
#pragma once

#include <cstdint>

#include "entity/IEntityController.h"
#include "scene/ProjectileFlight.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CProjectileController : public IEntityController, public IProjectileFuse {
public:
    // A contact-fused projectile that touches nothing goes off after 5 s.
    static constexpr uint32_t kContactFuseTicks = 150;
    // Ticks without contact during which the last normal still counts.
    static constexpr uint32_t kNormalKeptTicks = 3;

    // A fuse of `seconds` (a weapon's fuse left): above 0 it burns for that
    // many ticks (truncated, at least 1 so that it does go off); otherwise
    // the projectile goes off on contact or after kContactFuseTicks.
    void SetFuse(float seconds);

    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override;
    EControllerType GetType() const override { return eControllerProjectile; }
    uint32_t FuseTicks() const override { return mFuseTicks; }
    uint32_t FuseTicksLeft() const override { return mTicksLeft; }

    bool mExplodeOnContact = false;
    uint32_t mTicksLeft = 0;
    // The fuse's full length, which the HUD's grenade marker reads.
    uint32_t mFuseTicks = 0;
    bool mFirstUpdate = true;
    GVec3<float> mContactNormal{0.0f, 0.0f, 0.0f};
    uint32_t mTicksWithoutContact = 0;
};

}  // namespace GR4
}  // namespace vdl
