// The weapon laser's trace: an effect of the level's effects manager, drawn
// from the held weapon's laser helper to what the ray meets.
#include <cmath>

#include "entity/CEntityState.h"
#include "entity/TraceRay.h"
#include "scene/CFXManager.h"
#include "scene/CWeapon.h"
#include "scene/ISceneEntityLevel.h"

namespace vdl {
namespace GR4 {

void CEntityState::UpdateWeaponLaser() {
    const CWeapon* weapon = SceneWeapon(GetCurrentWeapon());
    if (weapon == nullptr || !weapon->mLaserSight || !weapon->mLaserOn || GetEntityType() == eEntityPickupItem) {
        RemoveWeaponLaser();
        return;
    }
    GVec3<float> direction;
    GVec3<float> origin;
    GetLaserPosDirection(direction, origin);
    const float range = std::isfinite(weapon->mLaserRange) ? weapon->mLaserRange : 0.0f;
    GVec3<float> end = origin + direction * range;
    const IEntityLevel* level = GetLevel();
    TTraceRayParameters params;
    params.origin = origin;
    params.ray = end - origin;
    params.ignoredEntity = mEntity;
    TTraceRayResults hit;
    if (level != nullptr && level->TraceEntityRay(params, hit) && hit.hit) {
        end = hit.point;
        mLaserTarget = hit.entity;
        if (hit.entity && hit.entity.GetType() == eEntityPlayer) {
            end = end - direction;
        }
    } else {
        mLaserTarget = CEntity();
    }
    CFXManager* fx = level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr;
    if (fx == nullptr) {
        return;
    }
    if (mLaserEffect == -1) {
        const uint32_t id = fx->AddLocalEffect(origin, TEntityName("sniper_trace"));
        if (id != 0) {
            mLaserEffect = static_cast<int32_t>(id);
            fx->SetEffectDestination(id, end);
        }
    } else {
        fx->SetEffectPosition(static_cast<uint32_t>(mLaserEffect), origin);
        fx->SetEffectDestination(static_cast<uint32_t>(mLaserEffect), end);
    }
}

void CEntityState::RemoveWeaponLaser() {
    if (mLaserEffect == -1) {
        return;
    }
    const IEntityLevel* level = GetLevel();
    if (CFXManager* fx = level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr) {
        fx->RemoveEffect(static_cast<uint32_t>(mLaserEffect));
    }
    mLaserEffect = -1;
}

}  // namespace GR4
}  // namespace vdl
