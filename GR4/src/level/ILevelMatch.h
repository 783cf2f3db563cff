// A level's match as the level drives it: the multiplayer game mode makes it
// over the level and installs it (CLevelImpl::SetMatch); the level ticks it,
// tells it what its local player and its entities do and asks it about the
// players. Entities are the level's own. A match that could not start (no
// live session) is still installed and answers as no match would. Main
// thread only.
#pragma once

#include <cstdint>

#include "level/ILevelMultiplayer.h"
#include "krt/net/krtNetInt64.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;

class ILevelMatch : public ILevelMultiplayer {
public:
    // Whether the match started (on a live session with players).
    virtual bool IsRunning() const = 0;
    // The end of the level's loading and each level tick.
    virtual void OnLevelLoaded() = 0;
    virtual void OnTick() = 0;
    // The level ends: the match ends while its entities are still there.
    virtual void End() = 0;
    // The level removes the entity.
    virtual void OnEntityRemoved(const CEntityImpl* entity) = 0;

    // The entity asks for the pick-up of that id; the local player asks to
    // throw the grenade back. The answers come back as the entity's actions.
    virtual void RequestPickup(const CEntityImpl* entity, uint32_t pickup, bool ammunitionOnly) = 0;
    virtual void RequestGrenadeReturn(uint32_t grenade) = 0;

    // What the local player does.
    virtual void NotifyCrouch() = 0;
    virtual void NotifyStand() = 0;
    virtual void NotifyAimMode(bool on) = 0;
    virtual void NotifyReload() = 0;
    virtual void NotifySwapWeapon(uint32_t slot, uint32_t entityId) = 0;
    virtual void NotifyGrenadeLaunch() = 0;
    // The local player's corpse drops his weapons.
    virtual void DropWeapon() = 0;
    // A projectile this device simulates bounced.
    virtual void NotifyProjectileCollision(uint32_t id, const GPosQuat<float>& pose, const GVec3<float>& velocity) = 0;
    // A player took the pick-up `taken` (0xFFFFFFFF: unknown), leaving `left`
    // (null: none) in exchange; `local` for the device's own player.
    virtual void NotifyWeaponPickedUp(bool local, uint32_t takerId, uint32_t taken, CEntityImpl* left) = 0;
    virtual void NotifyDamage(uint32_t attackerId, uint32_t victimId, float damage, const GVec3<float>& source,
                              const GVec3<float>& impact, int32_t weapon, bool headshot, float lifeAfter) = 0;

    // The players, for the network controllers.
    virtual int32_t GetPlayerRespawnCount(const krtNetInt64& id) const = 0;
    virtual bool IsFriendlyFire(uint32_t attackerId, uint32_t victimId, int32_t weapon) const = 0;
    virtual bool IsOver() const = 0;
    virtual bool IsPlayerConnected(const krtNetInt64& id) const = 0;
};

}  // namespace GR4
}  // namespace vdl
