// A projectile's flight as the weapon that launched it sees it: the launch it
// asks the entity factory for (IEntityMaker::LaunchProjectile makes the
// projectile's puppeteer and controller from it), the steering of a flight
// under way and the fuse the HUD's grenade marker blinks by. The projectile
// puppeteer and controllers implement the interfaces. Main thread only.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

struct TProjectileLaunch {
    // Metres per tick, and metres per tick per second.
    GVec3<float> mVelocity{0.0f, 0.0f, 0.0f};
    GVec3<float> mAcceleration{0.0f, 0.0f, 0.0f};
    // A remote player's shot: the match drives its controller, and an
    // unfused one slides without friction.
    bool mRemote = false;
    bool mFused = false;
    // A local one burns the fuse left, in seconds (CProjectileController::
    // SetFuse); none: it goes off on contact, and stops there.
    float mFuseLeft = 0.0f;
    // It makes a noise when it touches something.
    bool mSoundOnContact = false;
};

class IProjectileFlight {
public:
    virtual ~IProjectileFlight() = default;
    // Steers toward the player's position plus `offset` from the next tick.
    virtual void FollowPlayer(const GVec3<float>& offset) = 0;
    // Its first physics step does not move it.
    virtual void SkipFirstMove() = 0;
};

class IProjectileFuse {
public:
    virtual ~IProjectileFuse() = default;
    // The fuse's full length and what is left of it, in ticks.
    virtual uint32_t FuseTicks() const = 0;
    virtual uint32_t FuseTicksLeft() const = 0;
};

}  // namespace GR4
}  // namespace vdl
