// What entities tell the player's progress: the damage the player takes, the
// player's reloads and a rocket the player shoots down in flight. The
// progress layer fills the one process-wide sink at start-up
// (InstallEntityProgress); without it entities tell nothing.
#pragma once

#include <cstdint>

namespace vdl {
namespace GR4 {

class IEntityProgress {
public:
    virtual ~IEntityProgress() = default;
    // Damage taken by the player, after its scaling.
    virtual void OnPlayerDamage(float damage) = 0;
    // A reload of the player's that moved rounds, by the weapon's template.
    virtual void OnPlayerReload(int32_t weaponTemplate) = 0;
    // The player's killing hit on a rocket in flight.
    virtual void OnRocketShotDown() = 0;

    // The sink; null until one is set.
    static IEntityProgress* Get() { return sSink; }
    static void Set(IEntityProgress* sink) { sSink = sink; }

private:
    static inline IEntityProgress* sSink = nullptr;
};

}  // namespace GR4
}  // namespace vdl
