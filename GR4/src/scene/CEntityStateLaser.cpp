/*
 * Traces the current weapon's laser sight and keeps one beam effect stretched from the weapon to
 * what it hits. The entity state holds the effect's id between calls, with -1 for no beam, and
 * that decides whether UpdateWeaponLaser creates or moves the effect; it also records the entity
 * hit. Without an active laser it hands over to RemoveWeaponLaser.
 */
#include "scene/CEntityStateLaser.h"

#include <cmath>

#include "entity/CEntityState.h"
#include "entity/TraceRay.h"
#include "scene/CFXManager.h"
#include "scene/CWeapon.h"
#include "scene/ISceneEntityLevel.h"

namespace vdl {
namespace GR4 {

void UpdateWeaponLaser(CEntityState& state) {
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon == nullptr || !weapon->mLaserSight || !weapon->mLaserOn || state.GetEntityType() == eEntityPickupItem) {
        RemoveWeaponLaser(state);
        return;
    }
    GVec3<float> direction;
    GVec3<float> origin;
    state.GetLaserPosDirection(direction, origin);
    // A range that is not finite counts as 0, so the beam ends at its origin instead of spreading
    // NaN or infinity.
    const float range = std::isfinite(weapon->mLaserRange) ? weapon->mLaserRange : 0.0f;
    GVec3<float> end = origin + direction * range;
    const IEntityLevel* level = state.GetLevel();
    TTraceRayParameters params;
    params.origin = origin;
    params.ray = end - origin;
    params.ignoredEntity = state.GetEntity();
    TTraceRayResults hit;
    if (level != nullptr && level->GetRays().TraceEntityRay(params, hit) && hit.hit) {
        end = hit.point;
        state.SetLaserTarget(hit.entity);
        if (hit.entity && hit.entity.GetType() == eEntityPlayer) {
            // On a player the beam stops one direction vector short of the hit point.
            end = end - direction;
        }
    } else {
        state.SetLaserTarget(CEntity());
    }
    CFXManager* fx = level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr;
    if (fx == nullptr) {
        return;
    }
    if (state.GetLaserEffect() == -1) {
        const uint32_t id = fx->AddLocalEffect(origin, TEntityName("sniper_trace"));
        // An id of 0 means no effect was made; the state keeps -1 and the next call tries again.
        if (id != 0) {
            state.SetLaserEffect(static_cast<int32_t>(id));
            fx->SetEffectDestination(id, end);
        }
    } else {
        fx->SetEffectPosition(static_cast<uint32_t>(state.GetLaserEffect()), origin);
        fx->SetEffectDestination(static_cast<uint32_t>(state.GetLaserEffect()), end);
    }
}

void RemoveWeaponLaser(CEntityState& state) {
    if (state.GetLaserEffect() == -1) {
        return;
    }
    const IEntityLevel* level = state.GetLevel();
    if (CFXManager* fx = level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr) {
        fx->RemoveEffect(static_cast<uint32_t>(state.GetLaserEffect()));
    }
    // Cleared even without an effects manager, so the next update starts a new beam.
    state.SetLaserEffect(-1);
}

}  // namespace GR4
}  // namespace vdl
