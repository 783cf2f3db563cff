/*
 * Passes the level's events and the entities' requests on to the installed match, with fixed
 * answers when there is none. The level's hooks, damage and the questions reach the match whether
 * or not it is running, while requests, drops, projectile hits and pick-ups go through Running.
 * mMultiplayer is a plain pointer that may point at the match mMatch owns, so Set and End keep the
 * two in step.
 */
#include "level/CLevelMatchHost.h"

#include "entity/CEntityImpl.h"

namespace vdl {
namespace GR4 {

void CLevelMatchHost::Set(std::unique_ptr<ILevelMatch> match) {
    // The old match ends before the new one is in place. With a null argument, a multiplayer part
    // set apart from the old match stays.
    End();
    mMatch = std::move(match);
    if (mMatch != nullptr) mMultiplayer = mMatch.get();
}

void CLevelMatchHost::End() {
    if (mMatch == nullptr) return;
    mMatch->End();
    // Cleared before the match is destroyed, or the pointer would dangle. During the match's own
    // End above, Get and Multiplayer still work.
    if (mMultiplayer == mMatch.get()) mMultiplayer = nullptr;
    mMatch.reset();
}

void CLevelMatchHost::OnLevelLoaded() {
    if (mMatch != nullptr) mMatch->OnLevelLoaded();
}

void CLevelMatchHost::OnTick() {
    if (mMatch != nullptr) mMatch->OnTick();
}

void CLevelMatchHost::OnEntityRemoved(const CEntityImpl* entity) {
    if (mMatch != nullptr) mMatch->OnEntityRemoved(entity);
}

bool CLevelMatchHost::TakeRequests(CEntityImpl& entity, bool player) {
    ILevelMatch* match = Running();
    if (match == nullptr) return false;
    CEntityIntention& intention = entity.mIntention;
    if (intention.HasAction(eActionPickupWeaponQuery)) {
        const TPickupWeaponQuery* asked = intention.GetAction(eActionPickupWeaponQuery).Get<TPickupWeaponQuery>();
        // Copied before Done, so that the request doesn't depend on the action's payload after the
        // action is finished.
        const TPickupWeaponQuery query = asked != nullptr ? *asked : TPickupWeaponQuery();
        intention.Done(eActionPickupWeaponQuery);
        // A negative id asks for nothing, but the query has been taken all the same.
        if (query.mPickupId >= 0) match->RequestPickup(&entity, uint32_t(query.mPickupId), query.mAmmoOnly);
    }
    if (intention.HasAction(eActionReturnGrenadeQuery)) {
        const TReturnGrenadeQuery* asked = intention.GetAction(eActionReturnGrenadeQuery).Get<TReturnGrenadeQuery>();
        const uint32_t grenade = asked != nullptr ? asked->mGrenadeId : 0u;
        intention.Done(eActionReturnGrenadeQuery);
        // Another entity's throw-back is used up without being sent; so is the player's when the
        // id is 0, which a missing payload also gives.
        if (player && grenade != 0) match->RequestGrenadeReturn(grenade);
    }
    // True means a match is running, even if the entity had no query.
    return true;
}

void CLevelMatchHost::DropPlayerWeapons() {
    if (ILevelMatch* match = Running()) match->DropWeapon();
}

void CLevelMatchHost::NotifyProjectileCollision(uint32_t id, const GPosQuat<float>& pose, const GVec3<float>& velocity) {
    if (ILevelMatch* match = Running()) match->NotifyProjectileCollision(id, pose, velocity);
}

void CLevelMatchHost::NotifyWeaponPickedUp(CEntity taker, uint32_t taken, CEntity left) {
    ILevelMatch* match = Running();
    if (match == nullptr || !taker) return;
    match->NotifyWeaponPickedUp(taker.GetImpl()->mType == eEntityPlayer, taker.GetImpl()->mId, taken, left.GetImpl());
}

void CLevelMatchHost::NotifyDamage(uint32_t attackerId, uint32_t victimId, float damage, const GVec3<float>& source,
                                   const GVec3<float>& impact, int32_t weapon, bool headshot, float lifeAfter) {
    // Not held back by Running: damage is still told to a match that is installed but not running.
    if (mMatch != nullptr) mMatch->NotifyDamage(attackerId, victimId, damage, source, impact, weapon, headshot, lifeAfter);
}

int32_t CLevelMatchHost::GetPlayerRespawnCount(const krtNetInt64& id) const {
    return mMatch != nullptr ? mMatch->GetPlayerRespawnCount(id) : -1;
}

bool CLevelMatchHost::IsFriendlyFire(uint32_t attackerId, uint32_t victimId, int32_t weapon) const {
    return mMatch != nullptr && mMatch->IsFriendlyFire(attackerId, victimId, weapon);
}

bool CLevelMatchHost::IsOver() const { return mMatch != nullptr && mMatch->IsOver(); }

bool CLevelMatchHost::IsPlayerConnected(const krtNetInt64& id) const {
    return mMatch != nullptr && mMatch->IsPlayerConnected(id);
}

}  // namespace GR4
}  // namespace vdl
