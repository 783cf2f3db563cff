/*
 * Offers an item to the player from the awareness step and keeps its mesh, enabled flag and
 * ammunition check up to date in the visual step. An offer is written into the player's awareness,
 * not the item's, so several items compete there for the weapon offer. mEnabled, set by the visual
 * step, gates the offers, while mRayCountdown and mSeen carry the last sight test from one tick to
 * the next. A sleeping item makes no offers and skips its visual step.
 */
#include "scene/puppeteers/CItemPuppeteer.h"

#include <cmath>

#include "entity/CEntityImpl.h"
#include "entity/ILevelPickups.h"
#include "entity/ILevelRays.h"
#include "entity/TraceRay.h"
#include "scene/CVehicle.h"
#include "scene/CWeapon.h"
#include "phy/CGeom.h"
#include "scene/ILevelObstacles.h"
#include "scene/ISceneEntityLevel.h"

namespace vdl {
namespace GR4 {

namespace {

// The body's own pose comes first; the pose kept in the state serves an entity without a body.
GVec3<float> BodyPosition(const CEntityState& state) {
    const phy::CGeom* geom = state.GetPhyGeom();
    return geom != nullptr ? phyGeom(geom->mWeak).GetPQ().mPos : state.GetPhyPosQuat().mPos;
}

}  // namespace

void CItemPuppeteer::UpdateAwareness(CEntityState& state, CEntityAwareness& awareness) {
    const CEntityImpl* item = state.GetEntity();
    IEntityLevel* level = awareness.GetLevel();
    if (item == nullptr || level == nullptr) {
        return;
    }
    // A wrecked vehicle that becomes an obstacle does so once.
    CVehicle* carried = SceneVehicle(state.GetVehicle());
    if (carried != nullptr && !(state.GetLife() > 0.0f) && carried->mObstacleOnDeath && !carried->IsObstacle()) {
        SceneLevelOf(level)->GetObstacles().ConvertVehicleToObstacle(item->mName, *carried);
    }
    // Tested after the obstacle conversion, so a disabled or sleeping wreck still becomes an
    // obstacle.
    if (!mEnabled || state.GetAlertness() == eAlertnessSleeping) {
        return;
    }
    const CEntity player = level->GetPlayer();
    if (!player) {
        return;
    }
    const GVec3<float> at = BodyPosition(state);
    const GVec3<float> playerAt = BodyPosition(player.GetState());
    const GVec3<float> d = playerAt - at;
    const float q = d.x * d.x + d.y * d.y + d.z * d.z;
    // A broken position or an overflowing square ends the tick here, with the ray countdown left
    // as it was.
    if (!std::isfinite(q)) {
        return;
    }
    CEntityAwareness& offered = player.GetAwareness();
    // A weapon in either of these slots makes this a weapon item, even when it also holds a
    // vehicle.
    if (!state.GetWeapon(eWeaponPrimary0) && !state.GetWeapon(eWeaponUnderslung0)) {
        if (CVehicle* vehicle = SceneVehicle(state.GetVehicle())) {
            if (q < vehicle->mPickupRadius * vehicle->mPickupRadius) {
                vehicle->mPickupEntity = CEntity(const_cast<CEntityImpl*>(item));
                TPickupVehicleInfo info;
                info.mVehicle = item->mName;
                info.mVehicleId = item->mId;
                info.mVehicleObject = dtl::CRefPtr<CVehicle>(vehicle);
                // Scaled from the squared distance, so it is not in metres: 4 m away gives 16 / 32
                // = 0.5.
                info.mDistance = q / 32.0f;
                info.mStart = false;
                offered.SetPickupVehicle(info);
            }
        } else if (state.GetCollectibleKind() != 4 && q < kReachSq) {
            offered.SetPickupCollectible(TPickupCollectibleInfo{state.GetCollectibleKind(), state.GetCollectibleIndex(),
                                                                q / 32.0f, CEntity(const_cast<CEntityImpl*>(item))});
        }
        return;
    }
    if (!(q < kReachSq)) {
        // With the countdown at 0, the next tick in reach that gets to the sight test casts a ray
        // at once instead of trusting an old answer.
        mRayCountdown = 0;
        return;
    }
    const int32_t current = offered.GetPickupWeaponId();
    if (current != -1 && current != static_cast<int32_t>(item->mId)) {
        TPickupWeaponInfo other;
        // The standing offer wins ties; it is replaced when this item is strictly nearer or when
        // its weapon can no longer be looked up.
        if (level->GetPickups().GetWeaponInfo(static_cast<uint32_t>(current), player, &other) && !(other.mDistanceSq > q)) {
            return;
        }
    }
    if (state.IsLevelEntity()) {
        // From 3 the count goes 2, 1, 0 and casts on the third tick; the ticks between reuse
        // mSeen.
        if (--mRayCountdown < 1) {
            mRayCountdown = kRayPeriod;
            TTraceRayParameters ray;
            // Starts halfway between body and eye, and the ray spans the whole way from there to
            // the player's body.
            ray.origin = (at + state.GetEye()) * 0.5f;
            ray.ray = playerAt - ray.origin;
            // A wall hides the item; the characters (the player included) do not.
            ray.ignoreEntities = true;
            ray.ignoredEntity = item;
            TTraceRayResults result;
            // A trace that fails counts as a clear view, as does one without a hit.
            mSeen = !(level->GetRays().TraceEntityRay(ray, result) && result.hit);
        }
        if (!mSeen) {
            return;
        }
    }
    offered.SetPickupWeaponId(static_cast<int32_t>(item->mId));
}

void CItemPuppeteer::UpdateVisuals(CEntityIntention& intention, CEntityState& state) {
    if (state.GetAlertness() == eAlertnessSleeping) {
        return;
    }
    if (intention.HasAction(eActionSetPickupEnabled)) {
        const float* enabled = intention.GetAction(eActionSetPickupEnabled).Get<float>();
        // Exactly 1 enables; another value, or a payload that is not a float, disables.
        mEnabled = enabled != nullptr && *enabled == 1.0f;
        intention.Done(eActionSetPickupEnabled);
    }
    const GVec3<float> meshOffset(0.0f, 0.0f, -state.GetPhy2Floor());
    if (const phy::CGeom* geom = state.GetPhyGeom()) {
        GPosQuat<float> pose = phyGeom(geom->mWeak).GetPQ();
        pose.mPos += meshOffset;
        state.SetVisualPosQuat(eMeshCharacter, pose);
    }
    // Comes after the body's pose so that the teleport point wins this tick. It moves the mesh
    // alone and keeps its rotation; a non-finite point is dropped, yet the request is still taken.
    if (const GVec3<float>* to = intention.GetAction(eActionTeleport).Get<GVec3<float>>()) {
        GPosQuat<float> pose = state.GetVisualPosQuat(eMeshCharacter, false);
        if (std::isfinite(to->x) && std::isfinite(to->y) && std::isfinite(to->z)) {
            pose.mPos = *to;
            state.SetVisualPosQuat(eMeshCharacter, pose);
        }
        intention.Done(eActionTeleport);
    }
    if (state.GetVehicle() == nullptr && state.GetWeapon(eWeaponPrimary0)) {
        uint64_t bullets = 0;
        // Every slot counts, so an empty primary weapon stays while another slot still has
        // bullets.
        for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
            if (const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(state.GetWeapon(slot))) {
                bullets += uint64_t{weapon->mLoadedBullets} + weapon->mSpareBullets;
            }
        }
        if (bullets == 0) {
            intention.AddAction(eActionDestroy);
        }
    }
}

}  // namespace GR4
}  // namespace vdl
