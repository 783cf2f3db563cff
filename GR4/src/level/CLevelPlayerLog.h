// The local player's lines in the level's log, which the driver's runs and
// the goldens read: once a second of ticks his position, view, life,
// stance, rounds and hand grenades, then his projectiles and the vehicle he
// rides; and each hit he took since the last damage clear. Nothing without
// a local player controller. Main thread only.
#pragma once

#include <cstdint>

namespace vdl {
namespace GR4 {

class CEntityImpl;
class CEntityRegistry;

class CLevelPlayerLog {
public:
    // The level's elapsed ticks, its player (null without one) and its
    // entities; they outlive the log.
    CLevelPlayerLog(const uint32_t& ticks, CEntityImpl* const& player, const CEntityRegistry& entities)
        : mTicks(ticks), mPlayer(player), mEntities(entities) {}

    // At every 30th elapsed tick: "player at second S: position (x, y, z)
    // yaw Y pitch P life L STANCE[ aiming] ammo A+S grenades G", a
    // "projectile NAME at second S: (x, y, z)" line for each of his
    // projectiles, and "vehicle NAME at second S: ..." for his vehicle.
    void EachSecond() const;
    // "player hit for D by WEAPON from (x, y) at tick T, life L".
    void Hit() const;

private:
    const uint32_t& mTicks;
    CEntityImpl* const& mPlayer;
    const CEntityRegistry& mEntities;
};

}  // namespace GR4
}  // namespace vdl
