// What an entity tells and asks of the match its level plays: the local
// player's dropped weapons, his projectiles' hits, the pick-ups taken, the
// hits between players and the players' rows. The level's hold on its match
// (level/CLevelMatchHost) implements it and answers as no match would while
// none runs, so a single-player level hands one too. Main thread only.
#pragma once

#include <cstdint>

#include "entity/CEntity.h"
#include "krt/net/krtNetInt64.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class IEntityMatch {
public:
    // The local player's weapons fall as pick-ups and the other players are
    // told.
    virtual void DropPlayerWeapons() = 0;
    // The player's projectile hit an entity: its id, its body's pose and its
    // velocity per tick.
    virtual void NotifyProjectileCollision(uint32_t id, const GPosQuat<float>& pose,
                                           const GVec3<float>& velocity) = 0;
    // `taker` took the weapon pick-up of id `taken`, leaving `left` (none:
    // nothing) in exchange.
    virtual void NotifyWeaponPickedUp(CEntity taker, uint32_t taken, CEntity left) = 0;
    // A hit this device applied between players (attacker id, victim id,
    // damage, source, impact, weapon index, headshot, the victim's life
    // after it).
    virtual void NotifyDamage(uint32_t attackerId, uint32_t victimId, float damage, const GVec3<float>& source,
                              const GVec3<float>& impact, int32_t weapon, bool headshot, float lifeAfter) = 0;
    // Whether the match spares a hit between its players.
    virtual bool IsFriendlyFire(uint32_t attackerId, uint32_t victimId, int32_t weapon) const = 0;
    // Whether the match has ended (its players stand where they are).
    virtual bool IsOver() const = 0;
    // How often the player respawned; -1 for a player the match does not
    // know.
    virtual int32_t GetPlayerRespawnCount(const krtNetInt64& id) const = 0;
    virtual bool IsPlayerConnected(const krtNetInt64& id) const = 0;

protected:
    ~IEntityMatch() = default;
};

}  // namespace GR4
}  // namespace vdl
