/*
 * Finds what entities touch and hands it to them as TCollisionInfo records, which their
 * HandleCollisions then resolves. CheckCollisions repeats this for the physics universe: pair
 * contacts first, then the ground and the paths of projectiles, then the handling.
 * CheckLogicMapCollisions does a separate job on the logic universe, listing the areas each entity
 * stands in. Both read their reports through the shared mIntersections, so one query's reports
 * must be read to the end before the next query.
 */
#include "level/CLevelCollisions.h"

#include <cmath>
#include <utility>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "level/CEntityRegistry.h"
#include "level/CLevelRays.h"
#include "entity/ILevelFirsts.h"
#include "scene/CWeapon.h"
#include "logic/CLogicMap.h"
#include "progress/CStatsProvider.h"
#include "krt/stats/Stats.h"
#include "phy/helpers/CQueryIntersectionResults.h"
#include "phy/phyQueries.h"
#include "scene/CMaterialLibrary.h"

namespace vdl {
namespace GR4 {
namespace {

// Resolving one collision can move an entity into another, so the checks are repeated; the limit
// ends the work when entities keep pushing each other.
constexpr uint32_t kMaxCollisionPasses = 3;

// The user record of one side of a report: its geom's, or its body's geom's.
TPhyUserData* UserDataOf(const phyEntity& side) {
    // A report may name a geom or a rigid body, so both lead to the same record here. Null means
    // an invalid handle, another kind of side or no record set, and callers must expect it.
    if (const phyGeom* geom = side.get_if<phyGeom>()) {
        return geom->IsOk() ? static_cast<TPhyUserData*>(geom->GetUserData()) : nullptr;
    }
    if (const phyRigid* body = side.get_if<phyRigid>()) {
        const phyGeom geom = body->IsOk() ? body->GetGeom() : phyGeom();
        return geom.IsOk() ? static_cast<TPhyUserData*>(geom.GetUserData()) : nullptr;
    }
    return nullptr;
}

CEntityImpl* EntityOf(const TPhyUserData* data) {
    // The kind must be tested before the cast, because mObject points at other types as well, such
    // as a TArea for eArea.
    return data != nullptr && data->mKind == TPhyUserData::eEntity ? static_cast<CEntityImpl*>(data->mObject)
                                                                    : nullptr;
}

GVec3<float> GeomPosition(const phyEntity& side) {
    if (const phyGeom* geom = side.get_if<phyGeom>()) {
        return geom->GetPQ().mPos;
    }
    if (const phyRigid* body = side.get_if<phyRigid>()) {
        return body->GetPos();
    }
    return GVec3<float>(0.0f, 0.0f, 0.0f);
}

GVec3<float> PhysicsPosition(const CEntityImpl& entity) {
    // The geom's pose is where physics has the entity now, which can differ from the state's
    // recorded position; the recorded one serves only when there is no geom.
    const phy::CGeom* geom = entity.mState.GetPhyGeom();
    return geom != nullptr ? geom->mPose.mPos : entity.mState.GetPhyPosQuat().mPos;
}

bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

int32_t GameMaterial(int32_t physicsMaterial) {
    // Gives -1, the value for no material, when the library has not been created.
    const CMaterialLibrary* library = CSingleton<CMaterialLibrary>::GetPointer();
    return library != nullptr ? library->FindPhysicsMaterial(physicsMaterial) : -1;
}

}  // namespace

CLevelCollisions::CLevelCollisions(const phyUniverse& physics, const phyUniverse& logic,
                                   const CEntityRegistry& entities, const CLevelRays& rays, IEntityLevel& level)
    : mPhysics(physics), mLogic(logic), mEntities(entities), mRays(rays), mLevel(level) {}

// One direction only: the damage is the float carried by the striker's own eActionVehicleMoving
// action, so an entity without that action deals none. The caller runs it both ways for a pair.
// The type test relies on the order of the enum, where the types that can be hurt come no later
// than eEntityEnemy.
void CLevelCollisions::ApplyContactDamage(CEntityImpl& from, CEntityImpl& to) {
    if (!from.mIntention.HasAction(eActionVehicleMoving) || to.mType > eEntityEnemy) {
        return;
    }
    const float* amount = from.mIntention.GetAction(eActionVehicleMoving).Get<float>();
    if (amount == nullptr || !std::isfinite(*amount)) {
        return;
    }
    const GVec3<float> position = from.mState.GetPhyPosQuat().mPos;
    CWeapon* touch = mTouchWeapon.Get();
    // The striker's position serves as both the source and the place of the hit. The touch weapon
    // may be null, and the damage is dealt all the same.
    const bool killed = to.mState.AddDamage(from.mId, from.mType, *amount, position, position, touch, false, false);
    if (touch != nullptr) {
        mLevel.GetFirsts().Note(EFirst::Shot, touch->mName, from.mType);
    }
    // The player's vehicle ran an enemy over.
    if (killed && from.mType == eEntityPlayer && from.mState.IsInVehicle() && to.mType == eEntityEnemy) {
        CSingleton<CStatsProvider>::Get().OnPlayerRunOverEnemy(touch != nullptr ? touch->mTemplateIndex : -1,
                                                               touch != nullptr ? touch->mClass : eWeaponClassOnTouch);
    }
}

void CLevelCollisions::CheckPairContacts() {
    if (!mPhysics.IsOk()) {
        return;
    }
    mPhysics.QueryIntersection(mIntersections, 0);
    const uint32_t found = krt::Stats_FindOrCreate<int>(krt::TStatName("Application"), krt::TStatName("CollisionsFound"));
    phyIntersectionReport report;
    for (bool more = mIntersections.First(report); more; more = mIntersections.Next(report)) {
        krt::stat_add<int>(found, 1);
        const phyContactReport* single = report.mDetail.get_if<phyContactReport>();
        const phyMultiPointContactReport* multi = report.mDetail.get_if<phyMultiPointContactReport>();
        // Only contacts carry a normal and a depth; a report with neither kind of contact is
        // counted in the statistic but gives no collision.
        if (single == nullptr && multi == nullptr) {
            continue;
        }
        TPhyUserData* dataA = UserDataOf(report.mEntityA);
        TPhyUserData* dataB = UserDataOf(report.mEntityB);
        const phyEntity* sideA = &report.mEntityA;
        const phyEntity* sideB = &report.mEntityB;
        // pointA picks this side's place in a contact's pair of points, and sign turns the
        // reported normal to suit the side taken as first. Both change together with the swap
        // below.
        int pointA = 0;
        float sign = 1.0f;
        // Puts an entity on the first side whenever there is one. With two entities the sides are
        // swapped as well, so first is then side B. After this, first is null only when neither
        // side is an entity.
        if (EntityOf(dataB) != nullptr) {
            std::swap(dataA, dataB);
            std::swap(sideA, sideB);
            pointA = 1;
            sign = -1.0f;
        }
        CEntityImpl* first = EntityOf(dataA);
        CEntityImpl* second = EntityOf(dataB);
        if (first == nullptr) {
            continue;
        }
        GVec3<float> normal = single != nullptr ? single->mNormal : multi->normal;
        float depth = single != nullptr ? single->mDepth : multi->depth;
        // Without a usable normal the first entity is pushed straight up: sign is used here and
        // again in mNormal, so -1 * -1 gives (0, 0, 1) after a swap too.
        if (multi != nullptr && !std::isfinite(normal.x)) {
            normal = GVec3<float>(0.0f, 0.0f, sign);
        }
        // A depth that is not finite would spoil the position of whoever applies it, so the
        // contact is kept with no penetration.
        if (!std::isfinite(depth)) {
            depth = 0.0f;
        }
        TCollisionInfo info;
        info.mOther = dataB;
        info.mNormal = normal * sign;
        info.mPenetration = info.mNormal * depth;
        info.mMaterial = -1;
        info.mTime = 1.0f;
        // Only a multi-point report with a usable time span has a contact point worth taking; the
        // others fall back to a position of the entity or its geom.
        const bool timed = multi != nullptr && report.mTimeMin >= 0.0f && report.mTimeMax > 0.0f && multi->count > 0;
        if (single != nullptr) {
            info.mPosition = PhysicsPosition(*first);
        } else if (timed) {
            info.mPosition = multi->points[0][pointA];
            info.mTime = report.mTimeMax;
        } else {
            info.mPosition = GeomPosition(*sideA);
        }
        // The second entity is told only when AddCollision on the first returns false, so one
        // contact is not taken by both.
        if (!first->AddCollision(info) && second != nullptr) {
            TCollisionInfo mirrored = info;
            // The same contact seen from the other side: a penetration of (0, 0, 0.2) for the
            // first becomes (0, 0, -0.2) for the second, and the other point of the pair is read
            // through 1 - pointA.
            mirrored.mOther = dataA;
            mirrored.mPenetration = -info.mPenetration;
            mirrored.mNormal = -info.mNormal;
            if (single != nullptr) {
                mirrored.mPosition = PhysicsPosition(*second);
            } else if (timed) {
                mirrored.mPosition = multi->points[0][1 - pointA];
            } else {
                mirrored.mPosition = GeomPosition(*sideB);
            }
            second->AddCollision(mirrored);
        }
        // Damage does not depend on which entity took the collision above; it needs two entities
        // and a multi-point contact.
        if (multi != nullptr && second != nullptr) {
            ApplyContactDamage(*first, *second);
            ApplyContactDamage(*second, *first);
        }
    }
}

void CLevelCollisions::CheckGroundAndSweeps() {
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        CEntityState& state = entity->mState;
        phy::CGeom* geom = state.GetPhyGeom();
        if (state.GetPhysicsMode() != 1 || geom == nullptr) {
            continue;
        }
        const GVec3<float> position = geom->mPose.mPos;
        // A reference into the entity's state, so the query's answer stays there for later readers
        // and also feeds the boundary query below.
        phyQueryGroundReport& ground = state.GetGroundReport();
        TCollisionInfo info;
        info.mPosition = position;
        if (!CEntity(entity).IsProjectile()) {
            // The search starts 3 units above the entity, so ground is still found when it has
            // sunk a little below the surface. With no ground the boundary query is skipped too,
            // since it takes this report.
            if (!mPhysics.QueryGround(ground, position + GVec3<float>(0.0f, 0.0f, 3.0f), 100.0f, 3)) {
                continue;
            }
            const int32_t material = GameMaterial(ground.material);
            // Heights are compared at the feet: at z 10 with a floor distance of 1 the feet are at
            // 9, so ground at 9.25 gives a push of 0.25 upwards.
            const float feet = position.z - state.GetPhy2Floor();
            if (ground.point.z > feet) {
                info.mPenetration = GVec3<float>(0.0f, 0.0f, ground.point.z - feet);
                info.mNormal = ground.normal;
                info.mMaterial = material;
                entity->AddCollision(info);
            }
            // A radius of 0 means no boundary query: only the player, and other entities whose
            // life is 0, are kept inside the boundary.
            float radius = 0.0f;
            if (entity->mType == eEntityPlayer) {
                radius = 0.5f;
            } else if (state.GetLife() == 0.0f) {
                radius = 0.3f;
            }
            phyMultiPointContactReport boundary;
            if (radius > 0.0f && mPhysics.QueryBoundary(boundary, position, radius, ground) && Finite(boundary.normal) &&
                std::isfinite(boundary.depth)) {
                // The record is reused after the ground collision, so every field that differs
                // must be set again; position is the same for both.
                info.mPenetration = boundary.normal * boundary.depth;
                info.mNormal = boundary.normal;
                info.mMaterial = material;
                entity->AddCollision(info);
            }
            continue;
        }
        // The sweep below starts from the recorded pose, so a projectile without one is left out
        // of the ground check as well.
        if (!state.IsPoseRecorded()) {
            continue;
        }
        // A projectile has no feet, so its own position is compared with the ground, and finding
        // no ground does not end its checks.
        if (mPhysics.QueryGround(ground, position + GVec3<float>(0.0f, 0.0f, 3.0f), 100.0f, 3) &&
            ground.point.z > position.z) {
            info.mPenetration = GVec3<float>(0.0f, 0.0f, ground.point.z - position.z);
            info.mNormal = ground.normal;
            info.mMaterial = GameMaterial(ground.material);
            entity->AddCollision(info);
        }
        // The state still holds the position before this step while the geom has the new one; the
        // ray between them catches what a fast projectile would otherwise pass through in a single
        // step.
        const GVec3<float> previous = state.GetPhyPosQuat().mPos;
        // A projectile that has not moved gives a ray of no length, so there is nothing to trace.
        if (previous == position) {
            continue;
        }
        TTraceRayParameters sweep;
        sweep.origin = previous;
        sweep.ray = position - previous;
        // The ray starts inside the projectile itself, which must not be its own hit.
        sweep.ignoredEntity = entity;
        const TTraceRayResults hit = mRays.TraceRay(sweep);
        if (hit.hit) {
            const phyGeom* other = hit.object.get_if<phyGeom>();
            // Stays null when the ray hit something other than a valid geom, so handlers cannot
            // count on knowing what was hit.
            info.mOther = other != nullptr && other->IsOk() ? static_cast<TPhyUserData*>(other->GetUserData()) : nullptr;
            info.mPenetration = -(sweep.ray * hit.fraction);
            info.mNormal = hit.normal;
            info.mMaterial = hit.material;
            entity->AddCollision(info);
        }
    }
}

void CLevelCollisions::CheckCollisions() {
    for (uint32_t pass = 0; pass < kMaxCollisionPasses; ++pass) {
        CheckPairContacts();
        CheckGroundAndSweeps();
        bool settled = true;
        for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
            // HandleCollisions stands on the left of && so that it runs for every entity, even
            // after one has reported that it is not settled.
            settled = entity->HandleCollisions() && settled;
        }
        if (settled) {
            return;
        }
    }
}

void CLevelCollisions::CheckLogicMapCollisions(const CEntityImpl* player) {
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        // Emptied for every entity before the universe is checked, so nobody keeps areas from an
        // earlier call when there is nothing to query.
        entity->mAwareness.GetCurrentAreas().clear();
    }
    if (!mLogic.IsOk()) {
        return;
    }
    mLogic.QueryIntersection(mIntersections, 0);
    phyIntersectionReport report;
    for (bool more = mIntersections.First(report); more; more = mIntersections.Next(report)) {
        if (report.mDetail.get_if<phyOverlapReport>() == nullptr) {
            continue;
        }
        const TPhyUserData* a = UserDataOf(report.mEntityA);
        const TPhyUserData* b = UserDataOf(report.mEntityB);
        CEntityImpl* entity = EntityOf(a);
        const TPhyUserData* other = b;
        // The entity may be on either side of the report. Two entities overlapping end at the kind
        // test below, as the other side is then no area.
        if (entity == nullptr) {
            entity = EntityOf(b);
            other = a;
        }
        if (entity == nullptr || other == nullptr || other->mKind != TPhyUserData::eArea) {
            continue;
        }
        TArea* area = static_cast<TArea*>(other->mObject);
        entity->mAwareness.GetCurrentAreas().push_back(area);
        // The flag is only ever raised here, never lowered. A null player matches no entity, so
        // the area lists are still filled without one.
        if (entity == player) {
            area->playerEntered = true;
        }
    }
}

}  // namespace GR4
}  // namespace vdl
