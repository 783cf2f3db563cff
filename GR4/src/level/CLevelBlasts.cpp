/*
 * Walks the registry once per call and measures from each entity's physics position. For a blast,
 * the damage is scaled by distance, halved by cover, cancelled by a shield and then handed to the
 * entity's AddDamage; the number returned counts enemies only. The weapon comes from a table that
 * may be unset, in which case the blast still hurts but carries no weapon.
 */
#include "level/CLevelBlasts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "level/CEntityRegistry.h"
#include "level/CLevelRays.h"
#include "sense/AreaDamage.h"
#include "scene/CShield.h"
#include "scene/CWeaponLibrary.h"
#include "progress/CAchievementsProvider.h"
#include "scene/CVehicle.h"

namespace vdl {
namespace GR4 {

// Falls in a straight line from 1 at inner to 0 at outer: with radii 2 and 6, a distance of 4
// gives 1 + 2 / -4 = 0.5. Equal radii would divide by zero beyond outer, which is why the caller
// drops those distances first.
float AreaDamageFalloff(float d, float inner, float outer) {
    return d <= inner ? 1.0f : 1.0f + (d - inner) / (inner - outer);
}

CLevelBlasts::CLevelBlasts(const CEntityRegistry& entities, const CLevelRays& rays, IEntityLevel& level)
    : mEntities(entities), mRays(rays), mLevel(level) {}

uint32_t CLevelBlasts::ApplyAreaDamage(const TAreaDamage& blast, std::vector<CEntity>* damaged) {
    uint32_t kills = 0;
    uint32_t hurt = 0;
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        const EEntityType type = entity->mType;
        if (!(type == eEntityPlayer || type == eEntityAlly || type == eEntityEnemy || type == eEntityNetworkPlayer ||
              type == eEntityExplosive)) {
            continue;
        }
        CEntityState& state = entity->mState;
        if (state.GetAlertness() == eAlertnessSleeping || (type == eEntityEnemy && blast.attackerType == eEntityAIProjectile)) {
            continue;
        }
        const GVec3<float> position = state.GetPhyPosQuat().mPos;
        float d = Length(position - blast.centre);
        if (state.HasVehicle()) {
            // A rider 3 units away counts as 0.5 away; the clamp keeps a nearer one from going
            // negative.
            d = std::max(0.0f, d - 2.5f);
        }
        if (d * d > blast.outerRadius * blast.outerRadius) {
            continue;
        }
        float factor = AreaDamageFalloff(d, blast.innerRadius, blast.outerRadius);
        // At the very centre there is no direction to trace, so neither cover nor a shield is
        // tested. Entities are ignored by the ray, so one body gives no cover to another.
        if (!(position == blast.centre)) {
            TTraceRayParameters cover;
            cover.origin = blast.centre;
            cover.ray = position - blast.centre;
            cover.ignoreEntities = true;
            if (mRays.TraceRay(cover).hit) {
                factor *= 0.5f;
            }
        }
        const float amount = type == eEntityPlayer ? blast.playerDamage : blast.damage;
        // Written as a negation so that a NaN amount is skipped too.
        if (!(amount > 0.0f)) {
            continue;
        }
        // Listed before the shield is asked, so the list and the hurt count include entities whose
        // shield then stops the blast. The count leaves out those already dead.
        if (damaged != nullptr) {
            damaged->push_back(CEntity(entity));
        }
        hurt += state.GetLife() > 0.0f ? 1u : 0u;
        const dtl::CRefPtr<CWeapon> weapon =
            mWeapons != nullptr ? mWeapons->CreateWeapon(int32_t(blast.weapon)) : dtl::CRefPtr<CWeapon>();
        // A rider's shield stops the blast as a shot arriving from its centre.
        if (!(position == blast.centre) &&
            ShieldTakesHit(mLevel, *entity, blast.centre, weapon ? weapon->mImpactLevel : 0)) {
            factor = 0.0f;
        }
        const bool killed = state.AddDamage(blast.attackerId, blast.attackerType, factor * amount, blast.centre,
                                            position, weapon.Get(), false, false);
        if (killed && type == eEntityEnemy && state.GetCountsAsKill()) {
            ++kills;
            const CVehicle* vehicle = SceneVehicle(state.GetVehicle());
            // An enemy killed by an air strike counts on foot or in a vehicle marked static, but
            // not in any other vehicle.
            if (weapon && weapon->mClass == eWeaponClassAirStrike &&
                (!state.HasVehicle() || (vehicle != nullptr && vehicle->mStatic))) {
                CSingleton<CAchievementsProvider>::Get().AchievementReached(2);
            }
        }
    }
    // Made again because the loop's reference ends with each entity, and the line is logged even
    // when the blast reached none.
    const dtl::CRefPtr<CWeapon> weapon =
        mWeapons != nullptr ? mWeapons->CreateWeapon(int32_t(blast.weapon)) : dtl::CRefPtr<CWeapon>();
    std::printf("blast of %s at (%.2f, %.2f, %.2f) at tick %u: %u hurt, %u killed\n",
                weapon ? weapon->mName.GetText() : "nothing", blast.centre.x, blast.centre.y, blast.centre.z,
                mLevel.GetElapsedTicks(), hurt, kills);
    return kills;
}

bool CLevelBlasts::SearchEntitiesInsideCone(const GVec3<float>& apex, const GVec3<float>& axis, float length,
                                            float halfAngle, std::vector<CEntity>& found) const {
    const float t = std::tan(halfAngle);
    const float base = length * t;
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        const GVec3<float> position = entity->mState.GetPhyPosQuat().mPos;
        // The axis must have unit length: b is then the distance along it and q the nearest point
        // on it. Entities behind the apex or past the base drop out, whatever their type or life.
        const float b = Dot(position - apex, axis);
        if (b < 0.0f || b > length) {
            continue;
        }
        const GVec3<float> q = apex + axis * b;
        const float r = b * t * 0.5f;
        const GVec3<float> off = position - q;
        if (Dot(off, off) <= base * 0.5f + r * r) {
            found.push_back(CEntity(entity));
        }
    }
    return !found.empty();
}

}  // namespace GR4
}  // namespace vdl
