// The level's hold on its match: the match the multiplayer game mode
// installs (owned; ended while the level's entities are still there) and the
// multiplayer part the mode reaches (the installed match, or another a test
// sets). The level tells it the end of its loading, each tick, each entity
// it removes and the entities' pick-up and throw-back requests; what the
// entities ask of the match comes through it (IEntityMatch), answered as no
// match would when none runs. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "entity/CEntity.h"
#include "entity/IEntityMatch.h"
#include "krt/net/krtNetInt64.h"
#include "level/ILevelMatch.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;

class CLevelMatchHost final : public IEntityMatch {
public:
    CLevelMatchHost() = default;
    CLevelMatchHost(const CLevelMatchHost&) = delete;
    CLevelMatchHost& operator=(const CLevelMatchHost&) = delete;

    // Ends the match installed before; the new one (null: none) is the
    // multiplayer part as well.
    void Set(std::unique_ptr<ILevelMatch> match);
    // Ends and destroys the installed match; a multiplayer part set apart
    // from it stays.
    void End();
    ILevelMatch* Get() const { return mMatch.get(); }
    // The installed match while it runs; null otherwise.
    ILevelMatch* Running() const { return mMatch != nullptr && mMatch->IsRunning() ? mMatch.get() : nullptr; }
    ILevelMultiplayer* Multiplayer() const { return mMultiplayer; }

    // The level's hooks.
    void OnLevelLoaded();
    void OnTick();
    void OnEntityRemoved(const CEntityImpl* entity);
    // In a running match the server grants pick-ups and throw-backs: the
    // entity's queries are taken and asked of the match (a throw-back only
    // for the local player, `player`), whose answers come back as the same
    // actions; true then. False without a running match, the queries left.
    bool TakeRequests(CEntityImpl& entity, bool player);

    // What the entities tell and ask of the match. The drop, the
    // projectile's hit and the pick-up reach a running match only.
    void DropPlayerWeapons() override;
    void NotifyProjectileCollision(uint32_t id, const GPosQuat<float>& pose, const GVec3<float>& velocity) override;
    void NotifyWeaponPickedUp(CEntity taker, uint32_t taken, CEntity left) override;
    void NotifyDamage(uint32_t attackerId, uint32_t victimId, float damage, const GVec3<float>& source,
                      const GVec3<float>& impact, int32_t weapon, bool headshot, float lifeAfter) override;
    bool IsFriendlyFire(uint32_t attackerId, uint32_t victimId, int32_t weapon) const override;
    bool IsOver() const override;
    // -1 without a match.
    int32_t GetPlayerRespawnCount(const krtNetInt64& id) const override;
    bool IsPlayerConnected(const krtNetInt64& id) const override;

private:
    friend struct CLevelMatchHostProbe;
    std::unique_ptr<ILevelMatch> mMatch;
    ILevelMultiplayer* mMultiplayer = nullptr;
};

}  // namespace GR4
}  // namespace vdl
