/*
 * Casts rays through the physics universe and the logic universe, and answers the entities'
 * visibility requests with the former. Both traces query into the one mRayResults member and then
 * share the same hit walk, which differs only in the classes it lets through and in the material
 * lookup. A params filter must therefore not start another trace, as that would refill the results
 * being walked. Each visibility pass settles at most one request.
 */
#include "level/CLevelRays.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/CSingleton.h"
#include "debug/CDebugDrawer.h"
#include "entity/CEntityImpl.h"
#include "entity/IEntityPuppeteer.h"
#include "level/CEntityRegistry.h"
#include "level/LevelTypes.h"
#include "utils/GameMath.h"
#include "scene/CMaterialLibrary.h"
#include "phy/phyAPI.h"
#include "phy/phyQueries.h"

namespace vdl {
namespace GR4 {

namespace {

// Selects which intersection classes WalkHits accepts and whether it looks up a material.
enum class ETraceWorld { Physics, Logic };

// The entity a geom belongs to, or null.
CEntityImpl* OwnerEntity(const phyGeom& geom) {
    // mObject is untyped and may point at an obstacle record instead, so the kind has to be
    // checked before the cast.
    const TPhyUserData* data = static_cast<const TPhyUserData*>(geom.GetUserData());
    return data != nullptr && data->mKind == TPhyUserData::eEntity ? static_cast<CEntityImpl*>(data->mObject)
                                                                   : nullptr;
}

// Walks the hits of one query; every accepted hit clips the query. `accept`
// receives each accepted hit, in the order found.
template <class TAccept>
void WalkHits(const phyQueryRayCastResults& query, const TTraceRayParameters& params, const GVec3<float>& dir,
              float length, ETraceWorld world, TTraceRayResults& result, TAccept accept) {
    phyRayHitReport report;
    for (bool more = query.First(report); more; more = query.Next(report)) {
        const phyGeom* geom = report.mEntity.get_if<phyGeom>();
        if (geom == nullptr || !geom->IsOk()) {
            continue;
        }
        const uint32_t cls = geom->GetCOP().GetIntersectionClass();
        // The logic trace keeps logic volumes alone. The physics trace drops class 0 and
        // player-only geoms, and camera-only ones unless the caller asked for them.
        if (world == ETraceWorld::Logic ? cls != eTraceClassLogicVolume
                                        : (cls == 0 || cls == eTraceClassPlayerOnly ||
                                           (cls == eTraceClassCameraOnly && !params.hitCameraCollision))) {
            continue;
        }
        const float fraction = report.mDistance / length;
        // Hits need not come in order of distance. On a ray of length 10 with a hit accepted at 4
        // (0.4), one at 6 (0.6) is dropped, while one at exactly 4 replaces the earlier.
        if (result.hit && fraction > result.fraction) {
            query.Clip(report.mDistance);
            continue;
        }
        CEntityImpl* owner = OwnerEntity(*geom);
        // Applies to owned geoms only, so plain level geometry still stops the ray when entities
        // are ignored. Dead and sleeping entities are passed through.
        if (owner != nullptr && (params.ignoreEntities || owner == params.ignoredEntity ||
                                 owner->mState.GetLife() == 0.0f ||
                                 owner->mState.GetAlertness() == eAlertnessSleeping)) {
            continue;
        }
        query.Clip(report.mDistance);
        // The filter judges a fully filled result, so the last accepted one is saved here and put
        // back if the filter refuses.
        const TTraceRayResults previous = result;
        result.entity = CEntity(owner);
        result.fraction = fraction;
        result.object = *geom;
        result.point = params.origin + dir * report.mDistance;
        result.normal = report.mNormal;
        result.hit = true;
        // -1 means no known material; logic hits keep it.
        result.material = -1;
        if (world == ETraceWorld::Physics) {
            const CMaterialLibrary* materials = CSingleton<CMaterialLibrary>::GetPointer();
            result.material = materials != nullptr ? materials->FindPhysicsMaterial(report.mMaterial) : -1;
        }
        if (params.filter != nullptr && !params.filter(params, &result)) {
            result = previous;
            continue;
        }
        accept(result);
    }
}

// Not-a-number, infinite and zero rays ask nothing: an infinite one has no
// direction.
bool ValidRay(const GVec3<float>& ray) {
    return std::isfinite(ray.x) && std::isfinite(ray.y) && std::isfinite(ray.z) &&
           !(ray.x == 0.0f && ray.y == 0.0f && ray.z == 0.0f);
}

}  // namespace

CLevelRays::CLevelRays(const phyUniverse& physics, const phyUniverse& logic, const CEntityRegistry& entities)
    : mPhysics(physics), mLogic(logic), mEntities(entities) {}

TTraceRayResults CLevelRays::TraceRay(const TTraceRayParameters& params) const {
    TTraceRayResults result;
    // Preset to the ray's far end, so a miss still gives a usable point: origin (0, 0, 1) with ray
    // (10, 0, 0) gives (10, 0, 1) and `hit` unset.
    result.point = params.origin + params.ray;
    if (!ValidRay(params.ray) || !mPhysics.IsOk()) {
        return result;
    }
    const float length = Length(params.ray);
    // ValidRay has turned the zero ray away, which would have made this a division by zero.
    const GVec3<float> dir = params.ray * (1.0f / length);
    if (!mPhysics.QueryRayCast(mRayResults, 1, params.origin, dir, length, 0.0f, 0,
                               phy::CQueryRayCastResults::kNoGroup, 0xFFFFFFFFu)) {
        return result;
    }
    // The result is filled by reference and ends as the nearest accepted hit, so the callback has
    // nothing to do.
    WalkHits(mRayResults, params, dir, length, ETraceWorld::Physics, result, [](const TTraceRayResults&) {});
    return result;
}

bool CLevelRays::TraceEntityRay(const TTraceRayParameters& params, TTraceRayResults& out) const {
    if (!mPhysics.IsOk()) {
        return false;
    }
    out = TraceRay(params);
    // True says only that there was a world to ask; whether something was struck is in out.hit.
    return true;
}

bool CLevelRays::IsExitFloor(const GVec3<float>& point) const {
    phyQueryGroundReport ground;
    if (!mPhysics.QueryGround(ground, point, 3.0f, phyQueryGroundReport::eMaterial)) {
        return false;
    }
    const CMaterialLibrary* library = CSingleton<CMaterialLibrary>::GetPointer();
    const phyMaterialManager materials = phyAPI::GetMaterialManager();
    // The index goes straight into the manager below, so it is range-checked first: with 4
    // materials, 0 to 3 pass.
    if (library == nullptr || materials.IsNull() || ground.material < 0 ||
        ground.material >= materials.GetNumMaterials()) {
        return false;
    }
    // Floor names are unique in the library, so a hit is the floor material
    // of that very name.
    return library->GetFloorMaterialID(materials.GetMaterial(ground.material).GetName()) != -1;
}

void CLevelRays::TraceRay2LogicMap(const TTraceRayParameters& params, const CEntityImpl* player,
                                   std::vector<TTraceRayResults>& results) const {
    TTraceRayResults running;
    running.point = params.origin + params.ray;
    if (!ValidRay(params.ray) || !mLogic.IsOk()) {
        return;
    }
    const float length = Length(params.ray);
    const GVec3<float> dir = params.ray * (1.0f / length);
    // The player's own targetable volume is never reported.
    const phy::CGeom* own = player != nullptr ? player->mState.GetTargetVolume() : nullptr;
    if (!mLogic.QueryRayCast(mRayResults, 0, params.origin, dir, length, 0.0f, own != nullptr ? own->GetUID() : 0,
                             phy::CQueryRayCastResults::kNoGroup, eTraceClassLogicVolume)) {
        return;
    }
    // Every accepted hit is appended, not just the nearest, and `results` is not cleared first.
    // Since farther hits are dropped, entries run from far to near: hits met at 6, 4 and 5 leave 6
    // and 4.
    WalkHits(mRayResults, params, dir, length, ETraceWorld::Logic, running,
             [&](const TTraceRayResults& hit) { results.push_back(hit); });
}

void CLevelRays::DoVisibilityChecks() const {
    uint32_t longest = 0;
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        if (entity->mAwareness.GetVisibilityStatus() == eVisibilityPending) {
            // WaitVisibility is called on every pending entity, including those not served this
            // time, and the largest value it returns picks the asker.
            longest = std::max(longest, entity->mAwareness.WaitVisibility());
        }
    }
    CEntityImpl* asker = mEntities.First();
    // A tie goes to the entity earlier in the list: waits of 3, 7 and 7 serve the second one. With
    // nothing pending the walk runs off the end.
    while (asker != nullptr && !(asker->mAwareness.GetVisibilityStatus() == eVisibilityPending &&
                                 asker->mAwareness.GetVisibilityWaitTicks() == longest)) {
        asker = asker->mNext;
    }
    if (asker == nullptr) {
        return;
    }
    CEntityAwareness& awareness = asker->mAwareness;
    const TVisibilityCheck& request = awareness.GetVisibilityRequest();
    CEntityImpl* target = mEntities.First();
    while (target != nullptr && !(target->mName == request.name)) {
        target = target->mNext;
    }
    if (target == nullptr) {
        // A target that is gone gets an answer too, otherwise the request would stay pending and
        // be picked again.
        awareness.SetVisibilityResult(eVisibilityNotVisible, eVisibilityNoTarget);
        return;
    }
    const CEntityState& state = asker->mState;
    GVec3<float> eye = request.useEyePosition ? request.eyePosition : state.GetPhyPosQuat().mPos;
    // Raised by 0.4 of the height above the floor, also when the request brought its own eye
    // position.
    eye.z += 0.4f * state.GetPhy2Floor();
    const CEntityState& seen = target->mState;
    GVec3<float> point = seen.GetPhyPosQuat().mPos;
    // The point looked at depends on the asker: an ally checks the head, an awake asker a point
    // just above the body's position, others the aim point lowered by the crouch. That lowering
    // stops at the floor distance: with 0.9 to the floor, a crouch of 0.4 lowers by 0.6 and a
    // crouch of 1 by 0.9.
    if (asker->mType == eEntityAlly) {
        point = seen.GetHeadPosition();
    } else if (state.GetAlertness() == eAlertnessAwake) {
        point.z += 0.4f;
    } else {
        point += seen.GetAimOffset();
        point.z -= std::min(seen.GetPhy2Floor(), 1.5f * seen.GetCrouch());
    }
    const float angle = DiffAngles(Direction2Yaw(point - eye), Direction2Yaw(state.GetLookAt(false) - eye));
    const float distance = Length(point - eye);
    // Tested first, so a close target is seen even behind the asker or behind a wall, provided the
    // asker is alerted or the target's state value is 1.
    if (distance < request.nearDistance && (state.GetAlertness() == eAlertnessAlerted || seen.GetStateValue() == 1)) {
        awareness.SetVisibilityResult(eVisibilityVisible, eVisibilityNear);
    } else if (request.checkFieldOfView && (angle < -1.5f || angle > 1.5f)) {
        awareness.SetVisibilityResult(eVisibilityNotVisible, eVisibilityOutOfView);
    } else if (distance > request.maxDistance) {
        awareness.SetVisibilityResult(eVisibilityNotVisible, eVisibilityTooFar);
    } else {
        // The ray is cast last, only when the cheaper angle and distance tests have not decided.
        TTraceRayParameters sight;
        sight.origin = eye;
        sight.ray = point - eye;
        // Otherwise the target's own body, or the asker's, could count as the obstacle; only geoms
        // without an entity block sight.
        sight.ignoreEntities = true;
        const TTraceRayResults line = TraceRay(sight);
        const bool blocked = line.hit;
        awareness.SetVisibilityResult(blocked ? eVisibilityNotVisible : eVisibilityVisible,
                                      blocked ? eVisibilityBlocked : eVisibilityClear);
        if (gDrawVisibilityChecks) {
            CDebugDrawer& drawer = CSingleton<CDebugDrawer>::Get();
            const GVec4<float> colour = blocked ? GVec4<float>(1.0f, 0.0f, 0.0f, 1.0f) : GVec4<float>(0.0f, 1.0f, 0.0f, 1.0f);
            drawer.AddLine(eye, point, colour);
            if (blocked) {
                // The line is drawn to the target point even when blocked; the sphere marks where
                // sight stopped.
                drawer.AddSphere(line.point, 0.1f, 16, 16, colour);
            }
        }
    }
}

}  // namespace GR4
}  // namespace vdl
