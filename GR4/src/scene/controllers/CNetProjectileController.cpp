/*
 * Drives the projectile and the body of a remote player, with a check that ties a message to its
 * player's connection. A collision or explosion reported for this projectile is stored with a
 * flag; the next UpdateIntention turns it into actions and clears the flag, so each stored report
 * is applied once. Physics mode is set in the first update alone, ahead of the reported events.
 */
#include "scene/controllers/CNetProjectileController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "entity/CEntity.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/controllers/NetPlayerMessages.h"
#include "utils/GameMath.h"
#include "com/comGameTypes.h"

namespace vdl {
namespace GR4 {

bool IsFromNetPlayer(const comGameSession& session, const krtNetInt64& player, const krtNetResponseParams& params) {
    if (!session.IsOk() || player == comPlayerIdInvalid || !params.mConnection.IsOk()) return false;
    if (session.IsServer()) {
        for (const comPlayerInfo& info : session.Players()) {
            // The first entry with this id decides: a player whose own connection is not OK is
            // refused even if the ids match, and an id absent from the list ends in false below.
            if (info.mPlayerId == player) return info.mConnection.IsOk() && info.mConnection == params.mConnection;
        }
        return false;
    }
    return params.mConnection == session.Get()->Connection();
}

CNetProjectileController::CNetProjectileController() = default;
CNetProjectileController::~CNetProjectileController() = default;

void CNetProjectileController::OnExplosion(const TProjectileInfo& state) {
    // Another projectile's is not this one's.
    if (state.projectile != mProjectileId) return;
    mExploded = true;
    mExplosion = state;
}

void CNetProjectileController::OnCollision(const TProjectileInfo& state) {
    if (state.projectile != mProjectileId) return;
    mCollided = true;
    mCollision = state;
}

namespace {

// The teleport payload: position, quaternion and velocity as their words.
TProjectileTeleport TeleportOf(const TProjectileInfo& state) {
    const float values[10] = {state.pose.mPos.x,  state.pose.mPos.y,  state.pose.mPos.z,  state.pose.mQuat.x,
                              state.pose.mQuat.y, state.pose.mQuat.z, state.pose.mQuat.w, state.velocity[0],
                              state.velocity[1],  state.velocity[2]};
    TProjectileTeleport teleport;
    std::memcpy(teleport.mValues, values, sizeof teleport.mValues);
    return teleport;
}

}  // namespace

void CNetProjectileController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mFirstUpdate) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
        mFirstUpdate = false;
    }
    if (mExploded) {
        const TProjectileInfo& state = mExplosion;
        // The teleport is queued ahead of the shot and the destroy action, so all three belong to
        // the reported explosion pose and not to where local physics had carried the projectile.
        intention.AddAction(eActionTeleport).mPayload = TeleportOf(state);
        intention.AddAction(eActionShoot).mPayload = state.pose.mPos;
        intention.AddAction(eActionDestroy);
        IEntityLevel* level = awareness.GetLevel();
        if (level != nullptr) level->RemoveGrenadeMarker(CEntity(awareness.GetState().GetEntity()));
        mExploded = false;
    }
    if (mCollided) {
        // After an explosion the teleport already pending takes the bounce's pose.
        intention.AddAction(eActionTeleport).mPayload = TeleportOf(mCollision);
        mCollided = false;
    }
}

void CNetCorpseController::UpdateIntention(CEntityAwareness&, CEntityIntention& intention) {
    if (mFirstUpdate) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
        mFirstUpdate = false;
    }
    // Started at 60, the count sends the destroy action in the 60th update. It then rests at 0,
    // which skips this block, so the action is not sent again.
    if (mTicksLeft != 0) {
        --mTicksLeft;
        if (mTicksLeft == 0) intention.AddAction(eActionDestroy);
    }
}

}  // namespace GR4
}  // namespace vdl
