// Lost players and the connection's failure; the server's bookkeeping of
// projectiles in flight.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "entity/EntityIds.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

// --- lost players ---

void CLevelMultiplayer::OnPlayerLost(const krtNetInt64& id) {
    // The device's own row stays: GetMyPlayerInfo and the session's own id keep serving the rest
    // of the level after others drop out.
    if (!Session().IsOk() || id == Session().MyPlayerId()) return;
    const TMatchPlayer* row = mRoster.Find(id);
    if (row == nullptr) return;
    TMatchEntityInfo entity;
    // The entity is read only when the row has one, so entity.name and the two calls on
    // row->entity below are reached only with present true. Otherwise the name comes from
    // GetPlayerName, which has to run before the player leaves the roster.
    const bool present = row->entity != 0 && mWorld->GetEntity(row->entity, entity);
    const std::string name = present ? entity.name : GetPlayerName(id);
    mWorld->AddHUDMessage(ReplaceName(mWorld->Translate("PLAYER CONNECTION LOST"), name, 512).c_str());
    mWorld->RemoveHUDPlayer(row->entityId);
    if (present) {
        mWorld->OnPlayerLeft(row->entity);
        mWorld->SetEntityLife(row->entity, 0.0f);
    }
    // A later player on this game player id starts his own lives.
    mKilledLives.erase(GamePlayerIdOf(row->entityId));
    // row points into the roster, so whatever needs its entity or entityId (HUD row, death of the
    // copy, mKilledLives) has to come before this line.
    mRoster.Remove(id);
    mWorld->GetScoreBoard().RemovePlayer(id);
    mEarlyLoadedPlayers.erase(std::remove(mEarlyLoadedPlayers.begin(), mEarlyLoadedPlayers.end(), id),
                              mEarlyLoadedPlayers.end());
    // Comes last so that the outcome is judged with the player gone from both the roster and the
    // score board.
    mOutcome.OnScoresChanged();
}

// May run more than once for one failure: the HUD message and the EndOfMatch action repeat on each
// call, while the world's error callback is held back by mConnectionErrorReported.
void CLevelMultiplayer::OnConnectionError() {
    if (mWorld == nullptr) return;
    mWorld->AddHUDMessage(IsServer() ? "Connection error" : "Disconnected from server");
    // Once: End reports nothing more for this failure.
    if (!mConnectionErrorReported) {
        mWorld->OnMPConnectionError();
        mConnectionErrorReported = true;
    }
    mWorld->RaiseAction("EndOfMatch");
}

// --- projectiles ---

void CLevelMultiplayer::NotifyProjectileCreated(int32_t weapon, TMatchEntity projectile, const GVec3<float>& velocity,
                                                bool launched) {
    TMatchEntityInfo entity;
    if (projectile == 0 || GetMyPlayerInfo() == nullptr) return;
    // The id is stamped before the entity is read and before the end of the match is checked. A
    // projectile made after the end therefore still gets its own id, but is neither announced nor
    // tracked.
    const uint32_t id = mRoster.NextOwnEntityId(Session().MyPlayerId());
    mWorld->SetEntityId(projectile, id);
    if (!mWorld->GetEntity(projectile, entity) || mOutcome.IsEnded()) return;
    TProjectileInfo info;
    info.player = mRoster.OwnGamePlayerId();
    info.projectile = id;
    info.pose = entity.pose;
    info.velocity[0] = velocity.x;
    info.velocity[1] = velocity.y;
    info.velocity[2] = velocity.z;
    info.weapon = uint32_t(weapon);
    info.launched = launched;
    mLink.Broadcast(EMatchMessage::eCreateProjectile, krtNetData_Create(EncodeCreateProjectile(info)));
    // The host lists its own projectile here because OnCreateProjectile lists only those that
    // arrive as messages. A client does not list its own; the host does so when the message
    // reaches it.
    if (IsServer()) mActiveProjectiles.push_back({id, uint32_t(weapon), entity.pose.mPos, velocity, mWorld->GetElapsedTicks()});
}

// Reports the burst of this device's own projectile. The host drops its entry without CheckFlight
// and without shot credit, since NotifyDamage applies the host's own hits without asking
// CMatchDamage::Check.
void CLevelMultiplayer::NotifyProjectileExplosion(uint32_t id, const GPosQuat<float>& pose) {
    if (id == 0xFFFFFFFFu) return;
    TProjectileInfo info;
    info.player = mRoster.OwnGamePlayerId();
    info.projectile = id;
    info.pose = pose;
    mLink.Broadcast(EMatchMessage::eProjectileExplosion, krtNetData_Create(EncodeProjectileState(info)));
    if (!IsServer()) return;
    auto found = std::find_if(mActiveProjectiles.begin(), mActiveProjectiles.end(),
                              [&](const TMatchProjectile& projectile) { return projectile.id == id; });
    if (found != mActiveProjectiles.end()) mActiveProjectiles.erase(found);
}

// A collision does not end the flight, so mActiveProjectiles is left alone; the entry goes with
// the explosion.
void CLevelMultiplayer::NotifyProjectileCollision(uint32_t id, const GPosQuat<float>& pose,
                                                  const GVec3<float>& velocity) {
    if (!Session().IsOk() || GetMyPlayerInfo() == nullptr) return;
    TProjectileInfo info;
    info.player = mRoster.OwnGamePlayerId();
    info.projectile = id;
    info.pose = pose;
    info.velocity[0] = velocity.x;
    info.velocity[1] = velocity.y;
    info.velocity[2] = velocity.z;
    mLink.Broadcast(EMatchMessage::eProjectileCollision, krtNetData_Create(EncodeProjectileState(info)));
}

// Takes another player's launch. The checks run from the message itself to the speaker, the number
// in flight and, on the host, the launch; the projectile is listed only after all of them pass. A
// launch the host refuses is therefore unknown to it later, and its explosion or collision is
// refused too.
void CLevelMultiplayer::OnCreateProjectile(const TMatchMessage& message, krtNetResponseParams& params) {
    TProjectileInfo info;
    TMatchWeapon weapon;
    if (!DecodeCreateProjectile(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), info) ||
        !mWorld->GetWeapon(int32_t(info.weapon), weapon)) {
        mLink.Refuse(message, params, "not a projectile of the weapon table");
        return;
    }
    // The id carries its owner's game player id, which must match the player named in the message.
    // Sequence 0 is the player's own entity, so it can't name a projectile.
    if (GamePlayerIdOf(info.projectile) != info.player || EntitySequenceOf(info.projectile) == 0) {
        mLink.Refuse(message, params, "not its own projectile");
        return;
    }
    TMatchPlayer* row = Speaker(message, params, info.player);
    if (row == nullptr) return;
    // Every device keeps the projectiles in flight.
    uint32_t inFlight = 0;
    for (const TMatchProjectile& projectile : mActiveProjectiles) {
        inFlight += GamePlayerIdOf(projectile.id) == info.player ? 1u : 0u;
    }
    // Counted before the new one is added: if the limit were 4, a player with 3 listed gets a
    // fourth, and with 4 listed the next is refused until one of them bursts or is otherwise taken
    // off the list.
    if (inFlight >= CMatchDamage::kMaxProjectilesPerPlayer) {
        mLink.Refuse(message, params, "too many projectiles in flight");
        return;
    }
    const GVec3<float> velocity(info.velocity[0], info.velocity[1], info.velocity[2]);
    if (IsServer()) {
        const char* reason = nullptr;
        // Clients skip this check and take the launch as the host relayed it. Relaying after the
        // check keeps a refused launch from the other devices.
        if (!mAuthority.CheckLaunch(*row, info, reason)) {
            mLink.Refuse(message, params, reason);
            return;
        }
        mLink.RelayToOthers(message, params);
    }
    // The launch position, velocity and tick are kept because the host hands this entry to
    // CheckFlight when the burst is reported.
    mActiveProjectiles.push_back({info.projectile, info.weapon, info.pose.mPos, velocity, mWorld->GetElapsedTicks()});
    if (INetPlayerFeed* copy = CopyOf(*row)) copy->OnCreateProjectile(info);
}

// Shared first step for explosions and collisions. A null result means the message is already
// dealt with and the caller just returns; info is to be used only when a row comes back.
TMatchPlayer* CLevelMultiplayer::ProjectileOwner(const TMatchMessage& message, krtNetResponseParams& params,
                                                 TProjectileInfo& info) {
    if (!DecodeProjectileState(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), info) ||
        GamePlayerIdOf(info.projectile) != info.player) {
        mLink.Refuse(message, params, "not its own projectile");
        return nullptr;
    }
    return Speaker(message, params, info.player);
}

void CLevelMultiplayer::OnProjectileExplosion(const TMatchMessage& message, krtNetResponseParams& params) {
    TProjectileInfo info;
    if (ProjectileOwner(message, params, info) == nullptr) return;
    auto found = std::find_if(mActiveProjectiles.begin(), mActiveProjectiles.end(),
                              [&](const TMatchProjectile& projectile) { return projectile.id == info.projectile; });
    // Kept as a bool because found can't be compared with end() any more once the entry is erased.
    const bool inFlight = found != mActiveProjectiles.end();
    // Only a projectile the host saw launched bursts, where it could have flown.
    int32_t blast = -1;
    if (IsServer()) {
        const char* reason = "no projectile of its in flight";
        // The order matters: without an entry, found is end() and must not be dereferenced, and
        // the reason set above stands. With an entry, CheckFlight can give its own reason. A burst
        // that fails the check still uses up the entry, so a second report for the same id is
        // refused as not in flight.
        if (!inFlight || !mAuthority.CheckFlight(*found, info.pose.mPos, reason)) {
            if (inFlight) mActiveProjectiles.erase(found);
            mLink.Refuse(message, params, reason);
            return;
        }
        TMatchWeapon weapon;
        // The weapon is the one recorded at launch, not one named by the explosion message, and it
        // must be read before the entry is erased. If the table doesn't know it, blast stays -1
        // and no credit is given.
        if (mWorld->GetWeapon(int32_t(found->weapon), weapon)) blast = weapon.blast;
        mLink.RelayToOthers(message, params);
    }
    // With the entry gone, a repeated explosion of this id is refused on the host, so one launch
    // gives blast credit at most once. A client without the entry still shows the burst.
    if (inFlight) mActiveProjectiles.erase(found);
    if (INetProjectileFeed* copy = mWorld->GetNetProjectile(info.projectile)) copy->OnExplosion(info);
    // Its blast, for that weapon's blast only, is the hits it may deal.
    if (IsServer() && blast >= 0) {
        mDamage.AddShotCredit(info.player, info.pose.mPos, blast);
        // A hit can arrive before the explosion that explains it; OnDamage then holds it. Now that
        // the credit exists, the held hits are tried again at once.
        ProcessPendingDamage(false);
    }
}

void CLevelMultiplayer::OnProjectileCollision(const TMatchMessage& message, krtNetResponseParams& params) {
    TProjectileInfo info;
    if (ProjectileOwner(message, params, info) == nullptr) return;
    // Only for a projectile of his in flight.
    const bool inFlight = std::any_of(mActiveProjectiles.begin(), mActiveProjectiles.end(),
                                      [&](const TMatchProjectile& flying) { return flying.id == info.projectile; });
    // Only the host insists on a listed projectile; a client passes the collision to its copy
    // whether or not it has an entry. The entry stays, so a projectile may collide several times
    // before it bursts.
    if (IsServer()) {
        if (!inFlight) {
            mLink.Refuse(message, params, "no projectile of its in flight");
            return;
        }
        mLink.RelayToOthers(message, params);
    }
    if (INetProjectileFeed* copy = mWorld->GetNetProjectile(info.projectile)) copy->OnCollision(info);
}

}  // namespace GR4
}  // namespace vdl
