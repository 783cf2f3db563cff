// Flies a thrown or launched projectile as a ballistic body: the velocity
// (metres per tick) gathers the acceleration every tick and moves the body;
// contacts reflect and damp it. It may steer toward the player while the
// target stays within 20 degrees of its heading, and tells the multiplayer
// layer when the player's projectile has hit an entity.
#pragma once

#include "scene/ProjectileFlight.h"
#include "scene/puppeteers/CCollisionPuppeteer.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CProjectilePuppeteer : public CCollisionPuppeteer, public IProjectileFlight {
public:
    // Steering ends once the target is farther off the heading than this.
    static constexpr float kFollowAngle = 0.34906587f;

    explicit CProjectilePuppeteer(CEntityState* state);

    // Steers toward the player's position plus `offset` from the next tick.
    void FollowPlayer(const GVec3<float>& offset) override;
    void SkipFirstMove() override { mSkipMove = true; }

    void UpdatePhysics(CEntityIntention& intention, CEntityState& state) override;
    void UpdateVisuals(CEntityIntention& intention, CEntityState& state) override;
    bool HandleCollisions(CEntityState& state) override;
    EPuppeteerType GetType() const override { return ePuppeteerProjectile; }

    GVec3<float> mVelocity{0.0f, 0.0f, 0.0f};
    // Metres per tick per second: a fall of 9 m/s^2 by default.
    GVec3<float> mAcceleration;
    float mRestitution = 1.0f;
    float mFriction = 0.7f;
    bool mStopOnContact = false;
    bool mSoundOnContact = false;
    GVec3<float> mFollowOffset{0.0f, 0.0f, 0.0f};
    bool mFollowPlayer = false;
    bool mFollowFirstTick = false;
    bool mEntityContactPending = false;
    // The first physics step does not move the body.
    bool mSkipMove = false;
};

}  // namespace GR4
}  // namespace vdl
