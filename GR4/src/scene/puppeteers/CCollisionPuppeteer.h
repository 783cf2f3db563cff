// The puppeteer that collects the contacts the level reports for its entity
// (at most five a tick), writes the ground, wall and last-touched facts into
// the entity's state and pushes the body out of them. The character and
// projectile puppeteers derive from it.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/IEntityPuppeteer.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace phy {
class CGeom;
}
namespace GR4 {

// Scales a push-out vector, component by component.
extern const GVec3<float> EXPULSION_FACTOR;

class CCollisionPuppeteer : public IEntityPuppeteer {
public:
    static constexpr uint32_t kMaxCollisions = 5;

    // `state` is the owner's; not owned.
    explicit CCollisionPuppeteer(CEntityState* state);

    // False for a pair that never collides (the player and the player's
    // projectiles, a network player and network projectiles, a projectile
    // and its shooter, anything and a projectile, a rider and the player)
    // and once five records are kept; true, keeping nothing, for a contact
    // of or with a dead entity and, while the animator carries the body over
    // obstacles, with an obstacle.
    bool AddCollision(const TCollisionInfo& info) override;
    bool HandlesCollisions() const override { return true; }
    // Always true; the records are emptied unless the ridden vehicle leaves
    // its rider's contacts alone.
    bool HandleCollisions(CEntityState& state) override;
    // A dead driver's vehicle that becomes an obstacle then does.
    void UpdateAwareness(CEntityState& state, CEntityAwareness& awareness) override;
    EPuppeteerType GetType() const override { return ePuppeteerCollision; }

protected:
    friend struct CCollisionPuppeteerProbe;

    // Puts a rider's vehicle body (`carrier`, his state's vehicle geometry)
    // at `at`, its rotation kept, and the vehicle entity's targetable volume
    // with it by the same step: what aims at the vehicle finds it where it
    // is drawn.
    static void PlaceCarrier(const CEntityState& rider, phy::CGeom& carrier, const GVec3<float>& at);

    std::vector<TCollisionInfo> mCollisions;
    CEntityState* mState;
    float mDeadHeight = 0.0f;
    bool mDeadHeightSet = false;
};

}  // namespace GR4
}  // namespace vdl
