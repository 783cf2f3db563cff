/*
 * Moves a projectile's physics body, bounces it off contacts and places its mesh. UpdatePhysics
 * updates the velocity, may turn it toward the player, then writes the new pose to the body; a
 * teleport action can replace both pose and velocity. HandleCollisions changes the same mVelocity,
 * so a bounce shows in the next physics step. UpdateVisuals only reads the body's pose and never
 * feeds back into the flight.
 */
#include "scene/puppeteers/CProjectilePuppeteer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "entity/CEntityImpl.h"
#include "entity/IEntityHearing.h"
#include "entity/IEntityMatch.h"
#include "scene/CWeapon.h"
#include "VdlExt/game/GameGlobals.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

namespace {

float Length(const GVec3<float>& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const GVec3<float>& a, const GVec3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

CProjectilePuppeteer::CProjectilePuppeteer(CEntityState* state)
    : CCollisionPuppeteer(state), mAcceleration(0.0f, 0.0f, -9.0f / 30.0f) {}

void CProjectilePuppeteer::FollowPlayer(const GVec3<float>& offset) {
    mFollowPlayer = true;
    mFollowFirstTick = true;
    mFollowOffset = offset;
}

void CProjectilePuppeteer::UpdatePhysics(CEntityIntention& intention, CEntityState& state) {
    // The velocity gathers acceleration before the move, so this tick's step and the steering
    // below already include it.
    mVelocity += mAcceleration * (1.0f / static_cast<float>(TICKS_PER_SECOND));
    phy::CGeom* geom = state.GetPhyGeom();
    const GVec3<float> position = geom != nullptr ? phyGeom(geom->mWeak).GetPQ().mPos : state.GetPhyPosQuat().mPos;
    const CEntityImpl* owner = state.GetEntity();
    const IEntityLevel* level = owner != nullptr ? owner->mLevel : nullptr;
    const CEntity player = level != nullptr ? level->GetPlayer() : CEntity();
    if (mFollowPlayer && player) {
        const phy::CGeom* playerGeom = player.GetState().GetPhyGeom();
        const GVec3<float> playerAt =
            playerGeom != nullptr ? phyGeom(playerGeom->mWeak).GetPQ().mPos : player.GetState().GetPhyPosQuat().mPos;
        // The direction is measured from where the body stands before this tick's move.
        const GVec3<float> toTarget = playerAt + mFollowOffset - position;
        const float distance = Length(toTarget);
        const float speed = Length(mVelocity);
        // A zero offset or a zero velocity has no direction to turn from or to.
        if (distance > 0.0f && speed > 0.0f && std::isfinite(distance) && std::isfinite(speed)) {
            const GVec3<float> d = toTarget * (1.0f / distance);
            const GVec3<float> u = mVelocity * (1.0f / speed);
            // Rounding can push the dot product of two unit vectors just past 1, where acos gives
            // NaN; the clamp prevents that.
            const float cosine = std::max(-1.0f, std::min(1.0f, Dot(u, d)));
            // The first tick skips the angle test, so the projectile may turn to the target from
            // any heading. From the second tick on, a target more than 20 degrees off the heading
            // ends the steering for good, until FollowPlayer is called again.
            if (!mFollowFirstTick && std::fabs(std::acos(cosine)) > kFollowAngle) {
                mFollowPlayer = false;
            } else {
                // Only the direction changes; the speed, including this tick's acceleration, is
                // kept. Steering also ends within half a metre, so the projectile flies on
                // straight past the target.
                mVelocity = d * speed;
                if (distance < 0.5f) {
                    mFollowPlayer = false;
                }
            }
        } else if (distance < 0.5f) {
            mFollowPlayer = false;
        }
        mFollowFirstTick = false;
    }
    // Without a body the step ends here: a teleport action stays pending and mSkipMove stays set
    // for a later tick.
    if (geom == nullptr) {
        return;
    }
    const phyGeom body(geom->mWeak);
    GPosQuat<float> pose = body.GetPQ();
    bool place = false;
    if (!mSkipMove) {
        pose.mPos += mVelocity;
        place = true;
    }
    // Handled after the ordinary move so that the teleport's position wins over it. Values that
    // are not finite are dropped, yet the action is still marked done and is not tried again.
    if (const TProjectileTeleport* teleport = intention.GetAction(eActionTeleport).Get<TProjectileTeleport>()) {
        // Position, rotation and velocity as ten float words.
        float words[10];
        std::memcpy(words, teleport->mValues, sizeof(words));
        const GVec3<float> at(words[0], words[1], words[2]);
        const GVec3<float> velocity(words[7], words[8], words[9]);
        if (Finite(at) && Finite(velocity)) {
            pose.mPos = at;
            state.TeleportPhyPosition(at);
            mVelocity = velocity;
            place = true;
        }
        intention.Done(eActionTeleport);
    }
    if (place && Finite(pose.mPos)) {
        body.SetPQ(pose);
    }
    mSkipMove = false;
}

bool CProjectilePuppeteer::HandleCollisions(CEntityState& state) {
    if (!mCollisions.empty()) {
        for (const TCollisionInfo& contact : mCollisions) {
            const GVec3<float>& n = contact.mNormal;
            if (!Finite(n)) {
                continue;
            }
            // With restitution 1 this mirrors the velocity about a unit normal: (1, 0, -1) against
            // (0, 0, 1) becomes (1, 0, 1). The default friction of 0.7 then leaves (0.3, 0, 0.3).
            // Each further contact in the list works on the result of the one before.
            mVelocity = mVelocity - n * ((1.0f + mRestitution) * Dot(mVelocity, n));
            mVelocity = mVelocity * (1.0f - mFriction);
        }
        if (mStopOnContact) {
            mVelocity = GVec3<float>(0.0f, 0.0f, 0.0f);
        }
        const CEntityImpl* owner = state.GetEntity();
        const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
        if (mSoundOnContact && weapon != nullptr && owner != nullptr && owner->mLevel != nullptr) {
            const phy::CGeom* geom = state.GetPhyGeom();
            const GVec3<float> at = geom != nullptr ? phyGeom(geom->mWeak).GetPQ().mPos : state.GetPhyPosQuat().mPos;
            owner->mLevel->GetHearing().RecordProjectileSound(owner->mName, at, weapon->mSoundRange);
        }
    }
    const bool result = CCollisionPuppeteer::HandleCollisions(state);
    // While something is touched the contact is only remembered. The match is told on the first
    // call that finds nothing touched, so one lasting contact gives one notice, carrying the pose
    // and velocity of that moment.
    if (state.GetLastTouched()) {
        mEntityContactPending = true;
        return result;
    }
    const CEntityImpl* owner = state.GetEntity();
    phy::CGeom* geom = state.GetPhyGeom();
    if (mEntityContactPending && owner != nullptr && owner->mType == eEntityPlayerProjectile && owner->mLevel != nullptr &&
        owner->mLevel->IsMultiplayer() && geom != nullptr) {
        owner->mLevel->GetMatch().NotifyProjectileCollision(owner->mId, phyGeom(geom->mWeak).GetPQ(), mVelocity);
    }
    mEntityContactPending = false;
    return result;
}

void CProjectilePuppeteer::UpdateVisuals(CEntityIntention&, CEntityState& state) {
    phy::CGeom* geom = state.GetPhyGeom();
    if (state.GetMainObject().IsEmpty() || geom == nullptr) {
        return;
    }
    GPosQuat<float> pose = phyGeom(geom->mWeak).GetPQ();
    // The mesh is drawn lower than the body by the distance the state gives from physics centre to
    // floor.
    pose.mPos += GVec3<float>(0.0f, 0.0f, -state.GetPhy2Floor());
    state.SetVisualPosQuat(eMeshCharacter, pose);
}

}  // namespace GR4
}  // namespace vdl
