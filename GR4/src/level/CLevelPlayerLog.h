// The local player's lines in the level's log, which the driver's runs and
// the goldens read: once a second of ticks his position, view, life,
// stance, rounds and hand grenades, then his projectiles and the vehicle he
// rides; and each hit he took since the last damage clear. Nothing without
// a local player controller. Main thread only.
#pragma once

namespace vdl {
namespace GR4 {

class CLevelImpl;

class CLevelPlayerLog {
public:
    // The level outlives its log.
    explicit CLevelPlayerLog(const CLevelImpl& level) : mLevel(level) {}

    // At every 30th elapsed tick: "player at second S: position (x, y, z)
    // yaw Y pitch P life L STANCE[ aiming] ammo A+S grenades G", a
    // "projectile NAME at second S: (x, y, z)" line for each of his
    // projectiles, and "vehicle NAME at second S: ..." for his vehicle.
    void EachSecond() const;
    // "player hit for D by WEAPON from (x, y) at tick T, life L".
    void Hit() const;

private:
    const CLevelImpl& mLevel;
};

}  // namespace GR4
}  // namespace vdl
