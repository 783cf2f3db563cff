/*
 * Decides who gets a pick-up or may throw a grenade back. A pick-up request goes to the host,
 * ProcessPickupRequest grants or denies it, and ProcessPickupResponse applies the answer. The
 * taker then reports a weapon through NotifyWeaponPickedUp, which the other devices handle in
 * OnWeaponPickedUp. mDisabledPickups ties these steps together: an entry holds both the time until
 * the pick-up is offered again and the player allowed to claim it. Grenades are decided by the
 * thrower's device instead, while the host checks and relays the messages of its clients.
 */
#include <algorithm>

#include "scene/multiplayer/CMatchPickups.h"
#include "entity/EntityIds.h"
#include "scene/multiplayer/IMatchWorld.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

// One request per pick-up is outstanding at a time: the id stays in mPickupRequests until
// OnPickupResponse removes it, and asking again before that does nothing. The host decides for its
// own player at once and keeps no such entry.
void CMatchPickups::ProcessPickupEntityRequest(TMatchEntity entity, uint32_t pickup, bool ammunitionOnly) {
    TMatchEntityInfo info;
    if (!mLink.Session().IsOk() || entity == 0 || !mWorld->GetEntity(entity, info)) return;
    if (std::find(mPickupRequests.begin(), mPickupRequests.end(), pickup) != mPickupRequests.end()) return;
    const uint8_t gamePlayerId = GamePlayerIdOf(info.id);
    if (mLink.IsServer()) {
        ProcessPickupRequest(gamePlayerId, pickup, ammunitionOnly);
        return;
    }
    TPickupInfo request;
    request.player = gamePlayerId;
    request.ammunitionOnly = ammunitionOnly;
    request.entity = pickup;
    mLink.SendToServer(EMatchMessage::ePickupRequest, krtNetData_Create(EncodePickupRequest(request)));
    mPickupRequests.push_back(pickup);
}

// Disabling a pick-up again restarts its timer and replaces the grantee instead of adding a second
// entry. A grantee of 0 means that nobody may claim it, which is why IsGrantedTo rejects player id
// 0.
void CMatchPickups::DisablePickup(uint32_t pickup, uint8_t grantee) {
    mWorld->SetPickupActive(pickup, false);
    for (TDisabledPickup& entry : mDisabledPickups) {
        if (entry.id == pickup) {
            entry.ticks = kMaxDisabledTicks;
            entry.grantee = grantee;
            return;
        }
    }
    mDisabledPickups.push_back({pickup, kMaxDisabledTicks, grantee});
}

bool CMatchPickups::IsGrantedTo(uint32_t pickup, uint8_t gamePlayerId) const {
    for (const TDisabledPickup& entry : mDisabledPickups) {
        if (entry.id == pickup) return gamePlayerId != 0 && entry.grantee == gamePlayerId;
    }
    return false;
}

void CMatchPickups::UpdateDisabledPickups() {
    for (size_t index = 0; index < mDisabledPickups.size();) {
        TDisabledPickup& entry = mDisabledPickups[index];
        // The guard keeps an entry that was received with 0 ticks from counting below 0; it is
        // released in this pass, just as an entry that drops from 1 to 0 is.
        if (entry.ticks > 0) --entry.ticks;
        if (entry.ticks != 0) {
            ++index;
            continue;
        }
        TMatchPickup pickup;
        if (mWorld->GetPickup(entry.id, pickup)) mWorld->SetPickupActive(entry.id, true);
        // The next entry moves into this index, so the index is not advanced. Erasing the entry
        // also ends its grant.
        mDisabledPickups.erase(mDisabledPickups.begin() + std::ptrdiff_t(index));
    }
}

// Runs on the host only. A grant turns the pick-up inactive, so a second player asking for it is
// denied until it is offered again. A weapon answer goes to the requester alone, since the others
// hear of it when he reports the weapon taken; an ammunition answer goes to everyone, and the host
// then applies it itself.
void CMatchPickups::ProcessPickupRequest(uint8_t gamePlayerId, uint32_t pickup, bool ammunitionOnly, bool allowed) {
    if (!mLink.IsServer()) return;
    const TMatchPlayer* requester = mRoster.FindByGamePlayerId(gamePlayerId);
    if (requester == nullptr) return;
    TMatchPickup info;
    const bool granted =
        allowed && mWorld->GetPickup(pickup, info) && info.active && (!ammunitionOnly || info.rounds > 0);
    // Taking ammunition names no grantee, so it does not count as permission to take the weapon
    // itself.
    if (granted) DisablePickup(pickup, ammunitionOnly ? 0 : gamePlayerId);
    if (!ammunitionOnly && requester == Own()) {
        ProcessPickupResponse(gamePlayerId, pickup, false, granted);
        return;
    }
    TPickupInfo answer;
    answer.player = gamePlayerId;
    answer.ammunitionOnly = ammunitionOnly;
    answer.granted = granted;
    answer.entity = pickup;
    const krtNetData data = krtNetData_Create(EncodePickupResponse(answer));
    if (ammunitionOnly) {
        mLink.Broadcast(EMatchMessage::ePickupResponse, data);
        ProcessPickupResponse(gamePlayerId, pickup, true, granted);
    } else {
        mLink.SendToPlayer(requester->id, EMatchMessage::ePickupResponse, data);
    }
}

// Applies an answer on this device, whoever the player is; OnWeaponPickedUp also calls it for a
// weapon another player took. A denial is only passed to the player's body. A grant disables the
// pick-up here as well, and the level is told only when this device's own player got a weapon.
void CMatchPickups::ProcessPickupResponse(uint8_t gamePlayerId, uint32_t pickup, bool ammunitionOnly,
                                              bool granted) {
    TMatchPlayer* row = mRoster.FindByGamePlayerId(gamePlayerId);
    if (row == nullptr) return;
    if (row->entity != 0) mWorld->PickupResult(row->entity, pickup, ammunitionOnly, granted);
    if (!granted) return;
    TMatchPickup info;
    if (mWorld->GetPickup(pickup, info)) {
        DisablePickup(pickup, ammunitionOnly ? 0 : gamePlayerId);
        if (!ammunitionOnly && row == Own()) mWorld->OnMPPlayerPickedUpWeapon(info.weapon);
    }
}

void CMatchPickups::OnPickupRequest(const TMatchMessage& message, krtNetResponseParams& params) {
    TPickupInfo request;
    // Only the host grants, and only to the player asking for himself.
    if (!DecodePickupRequest(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), request)) {
        mLink.Refuse(message, params, "not a request");
        return;
    }
    if (!FromPlayer(params, request.player)) {
        mLink.Refuse(message, params, "not its own player");
        return;
    }
    // The host's own level says where the pick-up lies and where he stands.
    TMatchPlayer* requester = mRoster.FindByGamePlayerId(request.player);
    TMatchPickup pickup;
    const char* reason = nullptr;
    // A pick-up that does not exist skips this check and is denied in ProcessPickupRequest, where
    // GetPickup fails as well.
    if (requester != nullptr && mWorld->GetPickup(request.entity, pickup) &&
        !mAuthority.CheckPickup(*requester, pickup.pose.mPos, reason)) {
        mLink.Refuse(message, params, reason);
        // Passing false still sends a denial, which the requester needs to clear its outstanding
        // request.
        ProcessPickupRequest(request.player, request.entity, request.ammunitionOnly, false);
        return;
    }
    ProcessPickupRequest(request.player, request.entity, request.ammunitionOnly);
}

void CMatchPickups::OnPickupResponse(const TMatchMessage& message, krtNetResponseParams& params) {
    TPickupInfo answer;
    if (!DecodePickupResponse(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), answer)) {
        mLink.Refuse(message, params, "not an answer");
        return;
    }
    ProcessPickupResponse(answer.player, answer.entity, answer.ammunitionOnly, answer.granted);
    mPickupRequests.erase(std::remove(mPickupRequests.begin(), mPickupRequests.end(), answer.entity),
                          mPickupRequests.end());
}

// --- taking, dropping and creating pick-ups ---

void CMatchPickups::NotifyWeaponPickedUp(bool local, uint32_t takerId, uint32_t taken, TMatchEntity left) {
    // The weapon left in exchange needs the same id on every device. For the local player a new id
    // is made and broadcast; for a remote one the id and rounds come from mWeaponDrops, where
    // OnWeaponPickedUp stored them under the pick-up taken.
    if (!mLink.Session().IsOk() || mWorld == nullptr) return;
    if (local && Own() == nullptr) return;
    uint32_t leftId = 0;
    if (left != 0 && local) {
        leftId = mRoster.NextOwnEntityId(mLink.Session().MyPlayerId());
        mWorld->SetEntityId(left, leftId);
    } else if (left != 0 && taken != 0xFFFFFFFFu) {
        auto drop = mWeaponDrops.find(taken);
        if (drop != mWeaponDrops.end()) {
            mWorld->SetEntityId(left, drop->second.id);
            mWorld->SetPickupRounds(drop->second.id, drop->second.rounds);
            mWeaponDrops.erase(drop);
        }
    }
    NoteTakenLevelPickup(taken);
    // Taken: it is gone, never re-enabled.
    mDisabledPickups.erase(std::remove_if(mDisabledPickups.begin(), mDisabledPickups.end(),
                                          [&](const TDisabledPickup& entry) { return entry.id == taken; }),
                           mDisabledPickups.end());
    if (!local) {
        // The remote body has finished taking it, so OnPickupsOfKilled must not complete it a
        // second time.
        mPendingRemotePickups.erase(GamePlayerIdOf(takerId));
        return;
    }
    TWeaponPickedUpInfo info;
    info.player = mRoster.OwnGamePlayerId();
    info.taken = taken;
    TMatchPickup leftInfo;
    // Looked up by the new id, so this depends on SetEntityId above. Flag 1 says that a weapon was
    // left, flag 2 that it has a secondary one.
    if (leftId != 0 && mWorld->GetPickup(leftId, leftInfo)) {
        info.flags = 1;
        info.left = leftId;
        info.rounds = leftInfo.weapons[0].loaded;
        info.spare = leftInfo.weapons[0].spare;
        if (leftInfo.weapons[1].weapon >= 0) {
            info.flags |= 2;
            info.secondaryRounds = leftInfo.weapons[1].loaded;
            info.secondarySpare = leftInfo.weapons[1].spare;
        }
    }
    uint8_t bytes[kWeaponPickedUpMaxSize];
    const uint32_t length = EncodeWeaponPickedUp(info, bytes);
    mLink.Broadcast(EMatchMessage::eWeaponPickedUp, krtNetMakeData(bytes, int(length)));
}

void CMatchPickups::OnWeaponPickedUp(const TMatchMessage& message, krtNetResponseParams& params) {
    TWeaponPickedUpInfo info;
    if (!DecodeWeaponPickedUp(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), info)) {
        mLink.Refuse(message, params, "not a pick-up taken");
        return;
    }
    // The host believes only the player it granted the pick-up, leaving one
    // of his own in exchange.
    const bool leftOwn = (info.flags & 1) == 0 ||
                         (GamePlayerIdOf(info.left) == info.player && EntitySequenceOf(info.left) != 0);
    // Clients skip these checks, because the host makes them before it relays. The weapon left
    // must carry the player's own id with a sequence other than 0, as sequence 0 is the player
    // himself.
    if (mLink.IsServer() && (!FromPlayer(params, info.player) || !IsGrantedTo(info.taken, info.player) || !leftOwn)) {
        mLink.Refuse(message, params, "not a pick-up granted to it");
        return;
    }
    const TMatchPlayer* row = mRoster.FindByGamePlayerId(info.player);
    if (row == nullptr || row == Own()) return;
    if (mLink.IsServer()) mLink.RelayToOthers(message, params);
    if ((info.flags & 1) != 0) {
        // Kept until NotifyWeaponPickedUp runs for this player's body and gives the weapon left
        // behind this id and these rounds.
        mWeaponDrops[info.taken] = {info.left, {info.rounds, info.spare, info.secondaryRounds, info.secondarySpare}};
    }
    NoteTakenLevelPickup(info.taken);
    // This call disables the pick-up again with the player as grantee, so the grant has to be
    // cleared after it, not before. Otherwise a second report of the same pick-up would pass
    // IsGrantedTo.
    ProcessPickupResponse(info.player, info.taken, false, true);
    // The grant is used: a repeat is not believed.
    for (TDisabledPickup& entry : mDisabledPickups) {
        if (entry.id == info.taken) entry.grantee = 0;
    }
    // Marks a taking that the remote body has yet to carry out; NotifyWeaponPickedUp clears it, or
    // OnPickupsOfKilled completes it if the player dies first.
    mPendingRemotePickups[info.player] = info.taken;
}

// A taking he had already reported is completed now, while grants he had not used are withdrawn.
// If he was granted pick-ups 7 and 9 and had reported 7, his body takes 7, and 9 becomes active
// again without waiting for its timer.
void CMatchPickups::OnPickupsOfKilled(uint8_t gamePlayerId) {
    TMatchPlayer* row = mRoster.FindByGamePlayerId(gamePlayerId);
    uint32_t pending = 0xFFFFFFFFu;
    auto found = mPendingRemotePickups.find(gamePlayerId);
    if (found != mPendingRemotePickups.end()) {
        pending = found->second;
        mPendingRemotePickups.erase(found);
        if (row != nullptr && row->entity != 0) mWorld->TakePickup(row->entity, pending);
    }
    // A grant he did not use lapses now: the pick-up is offered again.
    for (size_t index = 0; index < mDisabledPickups.size();) {
        // A copy, because the id is still needed after the entry is erased.
        const TDisabledPickup entry = mDisabledPickups[index];
        if (entry.grantee != gamePlayerId || entry.id == pending) {
            ++index;
            continue;
        }
        mDisabledPickups.erase(mDisabledPickups.begin() + std::ptrdiff_t(index));
        TMatchPickup pickup;
        if (mWorld->GetPickup(entry.id, pickup)) mWorld->SetPickupActive(entry.id, true);
    }
}

// The host lists only pick-ups placed by the level, whose id has no parent; a dropped weapon
// carries its owner in the id. Each id is listed once.
void CMatchPickups::NoteTakenLevelPickup(uint32_t pickup) {
    if (!mLink.IsServer() || pickup == 0xFFFFFFFFu || ParentEntityId(pickup) != 0 ||
        IsTakenLevelPickup(pickup)) {
        return;
    }
    mTakenLevelPickups.push_back(pickup);
}

bool CMatchPickups::IsTakenLevelPickup(uint32_t pickup) const {
    return std::find(mTakenLevelPickups.begin(), mTakenLevelPickups.end(), pickup) != mTakenLevelPickups.end();
}

// The weapon is announced before the limit is applied. Receivers run the same limit in
// OnCreatePickupWeapon, so the removal of the player's older weapons needs no message.
void CMatchPickups::DropWeapon() {
    const TMatchPlayer* own = Own();
    if (!mLink.Session().IsOk() || own == nullptr || own->entity == 0) return;
    const uint32_t id = mRoster.NextOwnEntityId(mLink.Session().MyPlayerId());
    if (!mWorld->DropWeapons(own->entity, id)) return;
    SendCreatePickupWeapon(id, comPlayerIdInvalid);
    CheckPlayerPickupsLimit(id);
}

void CMatchPickups::SendCreatePickupWeapon(uint32_t pickup, const krtNetInt64& target) {
    TMatchPickup info;
    if (!mWorld->GetPickup(pickup, info) || info.weapons[0].weapon < 0) return;
    TPickupWeaponRecord record;
    record.pose = info.pose;
    record.entity = pickup;
    // 255 means not disabled, and the receiver then starts no timer. Another value is the time
    // still to run, so the receiver continues the sender's count instead of starting a full one.
    record.disabledTicks = 255;
    for (const TDisabledPickup& entry : mDisabledPickups) {
        if (entry.id == pickup) {
            record.disabledTicks = uint8_t(entry.ticks & 0xFFu);
            break;
        }
    }
    record.weapon = uint8_t(info.weapons[0].weapon);
    record.rounds = info.weapons[0].loaded;
    record.spare = info.weapons[0].spare;
    if (info.weapons[1].weapon >= 0) {
        // In this record flag 1 means a secondary weapon, unlike in the report of a weapon taken,
        // where 1 means that one was left and 2 that it has a secondary.
        record.flags = 1;
        record.secondaryWeapon = uint8_t(info.weapons[1].weapon);
        record.secondaryRounds = info.weapons[1].loaded;
        record.secondarySpare = info.weapons[1].spare;
    }
    uint8_t bytes[kPickupWeaponMaxSize];
    const krtNetData data = krtNetMakeData(bytes, int(EncodeCreatePickupWeapon(record, bytes)));
    if (target == comPlayerIdInvalid) {
        mLink.Broadcast(EMatchMessage::eCreatePickupWeapon, data);
    } else {
        mLink.SendToPlayer(target, EMatchMessage::eCreatePickupWeapon, data);
    }
}

void CMatchPickups::OnCreatePickupWeapon(const TMatchMessage& message, krtNetResponseParams& params) {
    TPickupWeaponRecord record;
    uint32_t fields = 0;
    TMatchWeapon weapon;
    TMatchPickup existing;
    const bool decoded =
        DecodeCreatePickupWeapon(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), record, fields);
    // The flag alone is not enough: at least four fields must have been decoded before the
    // secondary weapon is used.
    const bool secondary = decoded && (record.flags & 1) != 0 && fields >= 4;
    // A client drops pick-ups in its own player's name only; the host also
    // sends a joiner the level's. Weapons name the table.
    const uint8_t owner = GamePlayerIdOf(record.entity);
    const bool fromSender = !mLink.IsServer() || (FromPlayer(params, owner) && EntitySequenceOf(record.entity) != 0);
    // This case must come before the refusal below, which treats a record without fields as
    // invalid.
    if (decoded && !mLink.IsServer() && owner == 0 && fields == 0) {
        // The host's word that a level pick-up was taken before this device joined.
        mDisabledPickups.erase(std::remove_if(mDisabledPickups.begin(), mDisabledPickups.end(),
                                              [&](const TDisabledPickup& entry) { return entry.id == record.entity; }),
                               mDisabledPickups.end());
        if (mWorld->IsEntityLive(record.entity)) mWorld->RemoveEntityById(record.entity);
        return;
    }
    if (!decoded || fields < 1 || !mWorld->GetWeapon(record.weapon, weapon) ||
        (secondary && !mWorld->GetWeapon(record.secondaryWeapon, weapon))) {
        mLink.Refuse(message, params, "not a pick-up of the weapon table");
        return;
    }
    if (!fromSender) {
        mLink.Refuse(message, params, "not its own pick-up");
        return;
    }
    // On the host a known id is refused, as a client may only announce new pick-ups. On a client
    // nothing is created a second time, and the record goes on to set the timer.
    if (mWorld->GetPickup(record.entity, existing) || mWorld->IsEntityLive(record.entity)) {
        // Known here already (a level pick-up a joiner loaded): only its timer.
        if (mLink.IsServer()) {
            mLink.Refuse(message, params, "a pick-up that lies here already");
            return;
        }
    } else if (!mWorld->CreatePickup(record, secondary)) {
        return;
    }
    // Relayed only once the host has a copy of its own, so a record whose creation failed here is
    // not passed on.
    if (mLink.IsServer()) mLink.RelayToOthers(message, params);
    if (record.disabledTicks != 255) {
        // DisablePickup starts the full time, so the remaining time from the record has to be
        // written after it.
        DisablePickup(record.entity, 0);
        for (TDisabledPickup& entry : mDisabledPickups) {
            if (entry.id == record.entity) entry.ticks = record.disabledTicks;
        }
    }
    if (owner != 0) CheckPlayerPickupsLimit(record.entity);
}

// Level pick-ups have no owner and do not count. The ids sorted here share one owner, so their
// order is the order of their sequences. With a limit of 2 and ids a < b < c, the loop removes a
// (0 + 2 < 3) and stops at b (1 + 2 = 3).
void CMatchPickups::CheckPlayerPickupsLimit(uint32_t id) {
    const uint32_t owner = ParentEntityId(id);
    if (owner == 0) return;
    std::vector<uint32_t> all;
    mWorld->GetPickups(all);
    std::vector<uint32_t> his;
    for (uint32_t pickup : all) {
        if (ParentEntityId(pickup) == owner) his.push_back(pickup);
    }
    if (his.size() <= kMaxPerPlayer) return;
    // Lower sequence: older. The oldest go until he has the newest two.
    std::sort(his.begin(), his.end());
    for (size_t index = 0; index + kMaxPerPlayer < his.size(); ++index) mWorld->RemoveEntityById(his[index]);
}

// --- grenade throw-backs ---

void CMatchPickups::ProcessGrenadeEntityRequest(uint32_t grenade) {
    // A grenade of this device's own player is decided here at once. For another one the request
    // is broadcast, and the thrower's device answers.
    if (!mLink.Session().IsOk() || Own() == nullptr) return;
    if (ProcessGrenadeReturnRequest(mLink.Session().MyPlayerId(), grenade)) return;
    TGrenadeInfo request;
    request.player = mRoster.OwnGamePlayerId();
    request.grenade = grenade;
    mLink.Broadcast(EMatchMessage::eReturnGrenadeRequest, krtNetData_Create(EncodeReturnGrenadeRequest(request)));
}

// The result says whether this device is the one to decide, not whether the grenade was granted.
// An unknown asker gives true without an answer being sent.
bool CMatchPickups::ProcessGrenadeReturnRequest(const krtNetInt64& requester, uint32_t grenade) {
    const TMatchPlayer* own = Own();
    if (own == nullptr || ParentEntityId(grenade) != own->entityId) return false;
    const TMatchPlayer* asker = mRoster.Find(requester);
    if (asker == nullptr) return true;
    // Never the owner's own player (the id's sequence is 0), never twice.
    const bool granted = EntitySequenceOf(grenade) != 0 && mWorld->IsEntityLive(grenade) &&
                         std::find(mReturnedGrenades.begin(), mReturnedGrenades.end(), grenade) ==
                             mReturnedGrenades.end();
    // Noted at the grant, so a later request is denied even while the grenade is still live here.
    if (granted) mReturnedGrenades.push_back(grenade);
    TGrenadeInfo answer;
    answer.player = GamePlayerIdOf(asker->entityId);
    answer.granted = granted;
    answer.grenade = grenade;
    mLink.Broadcast(EMatchMessage::eReturnGrenadeResponse, krtNetData_Create(EncodeReturnGrenadeResponse(answer)));
    // The device's own player gets the result directly. For another asker this device removes its
    // copy, as the remaining devices do in ProcessGrenadeReturnResponse.
    if (asker == own) {
        ProcessGrenadeReturnResponse(answer.player, grenade, granted);
    } else if (granted) {
        mWorld->RemoveEntityById(grenade);
    }
    return true;
}

void CMatchPickups::ProcessGrenadeReturnResponse(uint8_t gamePlayerId, uint32_t grenade, bool granted) {
    const TMatchPlayer* row = mRoster.FindByGamePlayerId(gamePlayerId);
    if (row == nullptr) return;
    // The asker's device keeps the grenade and passes the result to his body; the others remove
    // their copy, and only on a grant.
    if (row == Own()) {
        if (row->entity != 0) mWorld->GrenadeReturnResult(row->entity, grenade, granted);
    } else if (granted && mWorld->IsEntityLive(grenade)) {
        mWorld->RemoveEntityById(grenade);
    }
}

void CMatchPickups::OnReturnGrenadeRequest(const TMatchMessage& message, krtNetResponseParams& params) {
    TGrenadeInfo request;
    if (!DecodeReturnGrenadeRequest(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), request)) {
        mLink.Refuse(message, params, "not a request");
        return;
    }
    if (mLink.IsServer() && !FromPlayer(params, request.player)) {
        mLink.Refuse(message, params, "not its own player");
        return;
    }
    // The grenade's owner grants what reaches him: the host relays no
    // request of a player it holds dead.
    if (mLink.IsServer() && !(mAuthority.Life(request.player) > 0.0f)) {
        mLink.Refuse(message, params, "a player who is dead");
        return;
    }
    if (mLink.IsServer()) mLink.RelayToOthers(message, params);
    const TMatchPlayer* requester = mRoster.FindByGamePlayerId(request.player);
    // Each device that the request reaches comes here, but those that do not own the grenade
    // return without answering.
    if (requester != nullptr) ProcessGrenadeReturnRequest(requester->id, request.grenade);
}

void CMatchPickups::OnReturnGrenadeResponse(const TMatchMessage& message, krtNetResponseParams& params) {
    TGrenadeInfo answer;
    if (!DecodeReturnGrenadeResponse(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), answer)) {
        mLink.Refuse(message, params, "not an answer");
        return;
    }
    // Only the grenade's thrower answers for it.
    if (mLink.IsServer() && !FromPlayer(params, GamePlayerIdOf(answer.grenade))) {
        // The thrower is read from the grenade's id, not from the player field, which names the
        // asker.
        mLink.Refuse(message, params, "not its own grenade");
        return;
    }
    if (mLink.IsServer()) mLink.RelayToOthers(message, params);
    ProcessGrenadeReturnResponse(answer.player, answer.grenade, answer.granted);
}

}  // namespace GR4
}  // namespace vdl
