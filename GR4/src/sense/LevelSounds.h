// What the AI can hear of a tick: the player's and the allies' latest shots
// and the projectile impacts, and the flags that say which parts of them to
// check for each listening enemy.
#pragma once

#include <cstdint>

#include "entity/EntityTypes.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

struct TEntityShot {
    GVec3<float> from{0.0f, 0.0f, 0.0f};
    GVec3<float> to{0.0f, 0.0f, 0.0f};
    int32_t weaponIndex = -1;  // -1: no shot this tick
    EEntityType shooterType = eEntityPlayer;
};

struct TProjectileSound {
    TEntityName name;
    GVec3<float> position{0.0f, 0.0f, 0.0f};
    float radiusSquared = 0.0f;
};

enum ESoundCheck : uint8_t {
    eSoundShooter = 1,
    eSoundTarget = 2,
    eSoundBulletPath = 4,
    eSoundExplosion = 8,
    eSoundSteps = 16,
    eSoundCrouchedSteps = 32,
    eSoundProjectiles = 64,
};

// The shot checks a weapon class gives (0 for unknown classes).
uint8_t GetShotSoundFlags(int32_t weaponClass);

}  // namespace GR4
}  // namespace vdl
