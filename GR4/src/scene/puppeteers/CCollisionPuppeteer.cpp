#include "scene/puppeteers/CCollisionPuppeteer.h"

#include <cmath>

#include "entity/CEntityImpl.h"
#include "scene/CVehicle.h"
#include "phy/CGeom.h"
#include "scene/ILevelObstacles.h"
#include "scene/ISceneEntityLevel.h"

namespace vdl {
namespace GR4 {

const GVec3<float> EXPULSION_FACTOR(1.0f, 1.0f, 1.0f);

namespace {

bool IsDead(const CEntityState& state) { return !(state.GetLife() > 0.0f); }

bool IsProjectileType(EEntityType type) {
    return type == eEntityNetworkProjectile || type == eEntityAIProjectile || type == eEntityPlayerProjectile;
}

GVec3<float> NormalOf(const GVec3<float>& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : GVec3<float>(0.0f, 0.0f, 0.0f);
}

bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

CCollisionPuppeteer::CCollisionPuppeteer(CEntityState* state) : mState(state) {}

void CCollisionPuppeteer::PlaceCarrier(const CEntityState& rider, phy::CGeom& carrier, const GVec3<float>& at) {
    const phyGeom carried(carrier.mWeak);
    const GPosQuat<float> was = carried.GetPQ();
    carried.SetPQ(GPosQuat<float>(at, was.mQuat));
    const CVehicle* vehicle = SceneVehicle(rider.GetVehicle());
    const CEntityImpl* owner = vehicle != nullptr ? vehicle->mOwner.GetImpl() : nullptr;
    if (phy::CGeom* volume = owner != nullptr ? owner->mState.GetTargetVolume() : nullptr) {
        const phyGeom target(volume->mWeak);
        const GPosQuat<float> placed = target.GetPQ();
        target.SetPQ(GPosQuat<float>(placed.mPos + (at - was.mPos), placed.mQuat));
    }
}

bool CCollisionPuppeteer::AddCollision(const TCollisionInfo& info) {
    const CEntityImpl* owner = mState->GetEntity();
    const EEntityType t = owner != nullptr ? owner->mType : eEntityNone;
    if (info.mOther != nullptr && info.mOther->mKind == TPhyUserData::eEntity && info.mOther->mObject != nullptr) {
        const CEntityImpl* other = static_cast<const CEntityImpl*>(info.mOther->mObject);
        const EEntityType u = other->mType;
        if ((t == eEntityPlayerProjectile && u == eEntityPlayer) || (t == eEntityPlayer && u == eEntityPlayerProjectile) ||
            (t == eEntityNetworkProjectile && u == eEntityNetworkPlayer) ||
            (t == eEntityNetworkPlayer && u == eEntityNetworkProjectile)) {
            return false;
        }
        if (t == eEntityAIProjectile && u == eEntityEnemy && owner->mState.GetShooterId() == other->mId) {
            return false;
        }
        if (t == eEntityEnemy && u == eEntityAIProjectile && other->mState.GetShooterId() == owner->mId) {
            return false;
        }
        if (IsProjectileType(u)) {
            return false;
        }
        if (mState->IsInVehicle() && u == eEntityPlayer) {
            return false;
        }
        // An item lying on the ground (a dropped weapon, grenades) neither
        // lifts nor sinks a vehicle's hull driven over it; an empty vehicle
        // waiting to be boarded is a pick-up too, and stays solid.
        if (mState->IsInVehicle() && u == eEntityPickupItem && other->mState.GetVehicle() == nullptr) {
            return false;
        }
        // A remote player's copy stands where its owner's device puts it:
        // no player pushes it. A local player meeting it takes the contact.
        if (t == eEntityNetworkPlayer && (u == eEntityNetworkPlayer || u == eEntityPlayer)) {
            return false;
        }
        // Items lying around in a match rest where each device's own physics
        // dropped them and go at a different time on each device: no player
        // there, local or copy, is pushed or lifted by one, or the devices
        // would see him in different places.
        if ((t == eEntityNetworkPlayer || t == eEntityPlayer) && u == eEntityPickupItem && owner->mLevel != nullptr &&
            owner->mLevel->IsMultiplayer()) {
            return false;
        }
        // Once the match is over nobody moves: a copy put on its owner's last
        // place pushes no local player off the place the others last heard.
        if (t == eEntityPlayer && u == eEntityNetworkPlayer && owner->mLevel != nullptr &&
            owner->mLevel->GetMatch().IsOver()) {
            return false;
        }
        if (IsDead(*mState) || IsDead(other->mState)) {
            return true;
        }
    } else if (mState->IsOverObstacles() && info.mOther != nullptr && info.mOther->mKind == TPhyUserData::eObstacle) {
        return true;
    }
    if (mCollisions.size() >= kMaxCollisions) {
        return false;
    }
    if (mCollisions.capacity() == 0) {
        mCollisions.reserve(8);
    }
    mCollisions.push_back(info);
    return true;
}

bool CCollisionPuppeteer::HandleCollisions(CEntityState& state) {
    if (const CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr)) {
        if (vehicle->mSkipRiderCollisions ||
            (vehicle->mSkipRiderCollisionsWithoutPhysics && state.GetPhysicsMode() == 0)) {
            return true;
        }
    }
    const GVec3<float> zero(0.0f, 0.0f, 0.0f);
    state.SetOnFloor(false, zero);
    state.SetContact(false, zero);
    if (mCollisions.empty()) {
        return true;
    }
    bool wall = false;
    bool ground = false;
    for (const TCollisionInfo& info : mCollisions) {
        const GVec3<float> n = NormalOf(info.mNormal);
        if (n.z > std::fabs(n.x) && n.z > std::fabs(n.y)) {
            ground = true;
            state.SetOnFloor(true, n);
            state.SetGroundSurface(info.mMaterial);
        } else {
            wall = true;
            state.SetContact(true, n);
        }
    }
    if (!wall && ground) {
        state.SetContact(true, state.GetFloorNormal());
    }
    CEntity touched;
    for (auto it = mCollisions.rbegin(); it != mCollisions.rend(); ++it) {
        if (it->mOther != nullptr && it->mOther->mKind == TPhyUserData::eEntity) {
            touched = CEntity(static_cast<CEntityImpl*>(it->mOther->mObject));
            break;
        }
    }
    state.SetLastTouched(touched);
    phy::CGeom* geom = state.GetPhyGeom();
    if (geom == nullptr) {
        mCollisions.clear();
        return true;
    }
    const phyGeom body(geom->mWeak);
    GPosQuat<float> pose = body.GetPQ();
    if (IsDead(state) && !mDeadHeightSet) {
        mDeadHeightSet = true;
        mDeadHeight = pose.mPos.z;
    } else if (mDeadHeightSet && state.GetLife() > 0.0f) {
        mDeadHeightSet = false;
    }
    phy::CGeom* logic = state.GetLogicSphere();
    const GVec3<float> logicOffset = logic != nullptr ? phyGeom(logic->mWeak).GetPQ().mPos - pose.mPos : zero;
    GVec3<float> push = mCollisions.front().mPenetration;
    if (mCollisions.size() > 1) {
        push = GVec3<float>(0.0f, 0.0f, -2.0f);
        for (const TCollisionInfo& info : mCollisions) {
            const GVec3<float>& p = info.mPenetration;
            if (std::fabs(p.x) > std::fabs(push.x)) {
                push.x = p.x;
            }
            if (std::fabs(p.y) > std::fabs(push.y)) {
                push.y = p.y;
            }
            if (p.z > push.z) {
                push.z = p.z;
            }
        }
    }
    if (Finite(push)) {
        pose.mPos += GVec3<float>(push.x * EXPULSION_FACTOR.x, push.y * EXPULSION_FACTOR.y, push.z * EXPULSION_FACTOR.z);
    }
    if (mDeadHeightSet && pose.mPos.z > mDeadHeight) {
        pose.mPos.z = mDeadHeight;
    }
    // A rider's vehicle body stands for him in the world: its contacts are
    // his, so it is pushed out across the floor with him and stays under
    // him; its height is his floor's (the character puppeteer's), which his
    // own ground records do not move.
    if (phy::CGeom* carrier = state.IsRiding() ? state.GetVehicleGeom() : nullptr) {
        const GVec3<float> moved = pose.mPos - body.GetPQ().mPos;
        PlaceCarrier(state, *carrier, phyGeom(carrier->mWeak).GetPQ().mPos + GVec3<float>(moved.x, moved.y, 0.0f));
    }
    body.SetPQ(pose);
    if (logic != nullptr) {
        const phyGeom sphere(logic->mWeak);
        sphere.SetPQ(GPosQuat<float>(pose.mPos + logicOffset, sphere.GetPQ().mQuat));
    }
    mCollisions.clear();
    return true;
}

namespace {

// Out of line: most entities hold no vehicle, and their step stays a load and a
// test without the frame this one needs.
[[gnu::noinline]] void CollisionVehicleAwareness(CEntityState& state, CEntityAwareness& awareness, CVehicle* vehicle) {
    IEntityLevel* level = awareness.GetLevel();
    if (level != nullptr && IsDead(state) && state.IsInVehicle() && vehicle->mObstacleOnDeath &&
        !vehicle->IsObstacle()) {
        SceneLevelOf(level)->GetObstacles().ConvertVehicleToObstacle(awareness.GetEntityName(), *vehicle);
    }
}

}  // namespace

void CCollisionPuppeteer::UpdateAwareness(CEntityState& state, CEntityAwareness& awareness) {
    if (CVehicle* vehicle = SceneVehicle(state.GetVehicle())) {
        CollisionVehicleAwareness(state, awareness, vehicle);
    }
}

}  // namespace GR4
}  // namespace vdl
