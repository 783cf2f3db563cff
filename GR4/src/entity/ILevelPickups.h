// The level's weapon pick-ups as its entities ask about them: what one
// offers, and the limit on those enemies drop. The level's entity registry
// (level/CEntityRegistry) implements it. Main thread only.
#pragma once

#include <cstdint>

#include "entity/CEntity.h"

namespace vdl {
namespace GR4 {

struct TPickupWeaponInfo;

class ILevelPickups {
public:
    // The pick-up of that id, when it is not leaving, describes its weapon
    // to `asker`; false without one or without `out`.
    virtual bool GetWeaponInfo(uint32_t id, CEntity asker, TPickupWeaponInfo* out) const = 0;
    // Past five weapons dropped by enemies, the oldest is asked to go.
    virtual void LimitEnemyPickups() = 0;

protected:
    ~ILevelPickups() = default;
};

}  // namespace GR4
}  // namespace vdl
