// What the match hands a remote player's copy and a remote player's
// projectile: the records of its owner's device that the match decoded and
// took (the host checked them against its level and the rules, a client
// took them from the host's link). The copy turns them into actions at its
// next tick. Main thread only; the match holds no feed beyond one call.
#pragma once

#include <cstdint>

#include "scene/controllers/NetPlayerMessages.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class INetPlayerFeed {
public:
    virtual ~INetPlayerFeed() = default;
    // A move with every value as the owner's record stream holds it (what
    // the record lacked kept from the records before).
    virtual void OnMove(const TMoveInfo& move) = 0;
    virtual void OnTeleport(const GPosQuat<float>& pose) = 0;
    virtual void OnShot(const GVec3<float>& target) = 0;
    // The life its own device reports.
    virtual void OnLife(float life) = 0;
    virtual void OnSwapWeapon(uint32_t slot) = 0;
    virtual void OnReload(uint32_t count) = 0;
    virtual void OnCrouch(bool crouched) = 0;
    virtual void OnAimMode(bool on) = 0;
    virtual void OnLaunchGrenade() = 0;
    // The owner launched a projectile (its id's top four bits are his).
    virtual void OnCreateProjectile(const TProjectileInfo& projectile) = 0;
};

class INetProjectileFeed {
public:
    virtual ~INetProjectileFeed() = default;
    virtual void OnCollision(const TProjectileInfo& state) = 0;
    virtual void OnExplosion(const TProjectileInfo& state) = 0;
};

}  // namespace GR4
}  // namespace vdl
