// A blast: full damage up to the inner radius, falling linearly to nothing at
// the outer one, halved behind cover; a rider's gun shield stops it as it
// stops a shot arriving from the blast's centre.
#pragma once

#include <cstdint>

#include "entity/EntityTypes.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

struct TAreaDamage {
    uint32_t attackerId = 0;
    EEntityType attackerType = eEntityPlayer;
    GVec3<float> centre{0.0f, 0.0f, 0.0f};
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    float damage = 0.0f;
    float playerDamage = 0.0f;
    uint32_t weapon = 0;
    // The blast's own direction: the hit normal of a bullet's blast, the
    // explosion's direction, an effect's direction.
    GVec3<float> direction{0.0f, 0.0f, 1.0f};
};

// The share of a blast's damage at distance d (before cover).
float AreaDamageFalloff(float d, float inner, float outer);

}  // namespace GR4
}  // namespace vdl
