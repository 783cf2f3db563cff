// Pick-up requests and grants, and grenade throw-backs: the server grants
// every pick-up once, the grenade's owner grants every throw-back once.
#include <algorithm>

#include "GR4/scene/multiplayer/CLevelMultiplayer.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

void CLevelMultiplayer::ProcessPickupEntityRequest(TMatchEntity entity, uint32_t pickup, bool ammunitionOnly) {
    TMatchEntityInfo info;
    if (!mSession.IsOk() || entity == 0 || !mWorld->GetEntity(entity, info)) return;
    // One open request per pickup: until an answer naming it arrives, asking again does nothing.
    if (std::find(mPickupRequests.begin(), mPickupRequests.end(), pickup) != mPickupRequests.end()) return;
    const uint8_t gamePlayerId = GetParentEntityIdShort(info.id);
    // The host decides on the spot, so its own requests are not put in mPickupRequests.
    if (IsServer()) {
        ProcessPickupRequest(gamePlayerId, pickup, ammunitionOnly);
        return;
    }
    TPickupInfo request;
    request.player = gamePlayerId;
    request.ammunitionOnly = ammunitionOnly;
    request.entity = pickup;
    SendToServer(kMsgPickupRequest, krtNetData_Create(EncodePickupRequest(request)));
    mPickupRequests.push_back(pickup);
}

// Takes the pickup out of play and starts its countdown. A pickup already listed has its count
// restarted instead of getting a second entry, which would bring it back too early.
void CLevelMultiplayer::DisablePickup(uint32_t pickup) {
    mWorld->SetPickupActive(pickup, false);
    for (TDisabledPickup& entry : mDisabledPickups) {
        if (entry.id == pickup) {
            entry.ticks = kPickupMaxDisabledTicks;
            return;
        }
    }
    mDisabledPickups.push_back({pickup, kPickupMaxDisabledTicks});
}

// One step of the countdown per call. An entry at 2 drops to 1 and stays; the next call brings it
// to 0, reactivates the pickup and erases the entry. The index doesn't advance after an erase,
// because the next entry has moved into that place.
void CLevelMultiplayer::UpdateDisabledPickups() {
    for (size_t index = 0; index < mDisabledPickups.size();) {
        TDisabledPickup& entry = mDisabledPickups[index];
        if (entry.ticks > 0) --entry.ticks;
        if (entry.ticks != 0) {
            ++index;
            continue;
        }
        TMatchPickup pickup;
        // The pickup may have gone from the world meanwhile; its entry is dropped all the same.
        if (mWorld->GetPickup(entry.id, pickup)) mWorld->SetPickupActive(entry.id, true);
        mDisabledPickups.erase(mDisabledPickups.begin() + std::ptrdiff_t(index));
    }
}

// The host's decision, for its own player and for remote ones. The answer takes one of three ways:
// handled directly for the host's own weapon pick-up, broadcast for ammunition, or sent to the
// requester alone for a remote player's weapon.
void CLevelMultiplayer::ProcessPickupRequest(uint8_t gamePlayerId, uint32_t pickup, bool ammunitionOnly) {
    if (!IsServer()) return;
    const TPlayerInfo* requester = GetPlayerInfoByGamePlayerId(gamePlayerId);
    if (requester == nullptr) return;
    TMatchPickup info;
    // info is read only if the pickup exists. A weapon with 0 rounds is refused to a player who
    // wants only ammunition, but can still be picked up whole.
    const bool granted =
        mWorld->GetPickup(pickup, info) && info.active && (!ammunitionOnly || info.rounds > 0);
    // Disabled before any answer leaves, so a second request for the same pickup finds it inactive
    // and is refused. This is what makes a grant happen once.
    if (granted) DisablePickup(pickup);
    if (!ammunitionOnly && requester == GetMyPlayerInfo()) {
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
        Broadcast(kMsgPickupResponse, data);
        // The host applies the ammunition answer itself, next to the broadcast for the other
        // devices.
        ProcessPickupResponse(gamePlayerId, pickup, true, granted);
    } else {
        SendToPlayer(requester->id, kMsgPickupResponse, data);
    }
}

void CLevelMultiplayer::ProcessPickupResponse(uint8_t gamePlayerId, uint32_t pickup, bool ammunitionOnly,
                                              bool granted) {
    TPlayerInfo* row = GetPlayerInfoByGamePlayerId(gamePlayerId);
    if (row == nullptr) return;
    // The player's entity is told of refusals too; what follows is for grants only.
    if (row->entity != 0) mWorld->PickupResult(row->entity, pickup, ammunitionOnly, granted);
    if (!granted) return;
    TMatchPickup info;
    if (mWorld->GetPickup(pickup, info)) {
        // On the host, a pick-up granted in ProcessPickupRequest is already disabled; the repeat
        // merely restarts its count. On a client this is where the pickup goes out of play.
        DisablePickup(pickup);
        if (!ammunitionOnly && row == GetMyPlayerInfo()) mWorld->OnMPPlayerPickedUpWeapon(info.weapon);
    }
}

void CLevelMultiplayer::Callback_PickupRequest(krtNetResponseParams* params) {
    // Data of another type is dropped silently, whereas a request of the right type that fails the
    // checks below is refused.
    if (params == nullptr || !params->mData.Holds<TNetworkPickupRequest>()) return;
    TPickupInfo request;
    // Only the host grants, and only to the player asking for himself.
    if (!IsServer() || !DecodePickupRequest(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), request) ||
        !IsFromGamePlayer(*params, request.player)) {
        Refuse();
        return;
    }
    ProcessPickupRequest(request.player, request.entity, request.ammunitionOnly);
}

void CLevelMultiplayer::Callback_PickupResponse(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<TNetworkPickupResponse>()) return;
    TPickupInfo answer;
    if (!IsFromHost(*params) ||
        !DecodePickupResponse(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), answer)) {
        Refuse();
        return;
    }
    ProcessPickupResponse(answer.player, answer.entity, answer.ammunitionOnly, answer.granted);
    // Cleared on a refusal as well as on a grant, so the player can ask for this pickup again.
    mPickupRequests.erase(std::remove(mPickupRequests.begin(), mPickupRequests.end(), answer.entity),
                          mPickupRequests.end());
}

// --- grenade throw-backs ---

void CLevelMultiplayer::ProcessGrenadeEntityRequest(uint32_t grenade) {
    if (!mSession.IsOk() || GetMyPlayerInfo() == nullptr) return;
    // True means the grenade is this player's own and the matter is settled here. Otherwise the
    // request is broadcast, since the grenade's owner answers it and not the host.
    if (ProcessGrenadeReturnRequest(mSession.MyPlayerId(), grenade)) return;
    TGrenadeInfo request;
    request.player = mMyGamePlayerId;
    request.grenade = grenade;
    Broadcast(kMsgReturnGrenadeRequest, krtNetData_Create(EncodeReturnGrenadeRequest(request)));
}

// Returns whether this device is the one to decide, not whether the grenade was granted: a refusal
// also returns true. Callers use false to leave the grenade to its owner's device.
bool CLevelMultiplayer::ProcessGrenadeReturnRequest(const krtNetInt64& requester, uint32_t grenade) {
    const TPlayerInfo* own = GetMyPlayerInfo();
    if (own == nullptr || GetParentEntityId(grenade) != own->entityId) return false;
    const TPlayerInfo* asker = GetPlayerInfo(requester);
    // The grenade is this player's, but the asker is no longer known: there is nobody to answer,
    // and the request counts as handled.
    if (asker == nullptr) return true;
    // Never the owner's own player (the id's sequence is 0), never twice.
    const bool granted = (grenade & 0x0FFFFFFFu) != 0 && mWorld->IsEntityLive(grenade) &&
                         std::find(mReturnedGrenades.begin(), mReturnedGrenades.end(), grenade) ==
                             mReturnedGrenades.end();
    // The low 28 bits are the sequence: 0x20000005 gives 5 and may be granted, 0x20000000 gives 0
    // and is refused. Remembering the id makes a later request for it fail even while the entity
    // is still live.
    if (granted) mReturnedGrenades.push_back(grenade);
    TGrenadeInfo answer;
    answer.player = GetParentEntityIdShort(asker->entityId);
    answer.granted = granted;
    answer.grenade = grenade;
    Broadcast(kMsgReturnGrenadeResponse, krtNetData_Create(EncodeReturnGrenadeResponse(answer)));
    // For the owner's own request, the result goes straight to his entity. For another player's,
    // the owner's copy is removed here, as the other devices do when the answer reaches them.
    if (asker == own) {
        ProcessGrenadeReturnResponse(answer.player, grenade, granted);
    } else if (granted) {
        mWorld->RemoveEntityById(grenade);
    }
    return true;
}

// The requester's device hands the result, refusals included, to his entity. Elsewhere a grant
// removes the grenade if it is still live, and a refusal changes nothing.
void CLevelMultiplayer::ProcessGrenadeReturnResponse(uint8_t gamePlayerId, uint32_t grenade, bool granted) {
    const TPlayerInfo* row = GetPlayerInfoByGamePlayerId(gamePlayerId);
    if (row == nullptr) return;
    if (row == GetMyPlayerInfo()) {
        if (row->entity != 0) mWorld->GrenadeReturnResult(row->entity, grenade, granted);
    } else if (granted && mWorld->IsEntityLive(grenade)) {
        mWorld->RemoveEntityById(grenade);
    }
}

void CLevelMultiplayer::Callback_ReturnGrenadeRequest(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<TReturnGrenadeRequest>()) return;
    TGrenadeInfo request;
    if (!DecodeReturnGrenadeRequest(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), request) ||
        !IsFromGamePlayer(*params, request.player)) {
        Refuse();
        return;
    }
    // Passed on before the request is handled, so it goes out ahead of any answer this device
    // gives.
    RelayToOthers(*params);
    const TPlayerInfo* requester = GetPlayerInfoByGamePlayerId(request.player);
    // The result is ignored: if the grenade isn't this player's, its owner's device answers.
    if (requester != nullptr) ProcessGrenadeReturnRequest(requester->id, request.grenade);
}

void CLevelMultiplayer::Callback_ReturnGrenadeResponse(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<TReturnGrenadeResponse>()) return;
    TGrenadeInfo answer;
    // Only the grenade's thrower answers for it.
    if (!DecodeReturnGrenadeResponse(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), answer) ||
        !IsFromGamePlayer(*params, GetParentEntityIdShort(answer.grenade))) {
        Refuse();
        return;
    }
    RelayToOthers(*params);
    ProcessGrenadeReturnResponse(answer.player, answer.grenade, answer.granted);
}

}  // namespace GR4
}  // namespace vdl
