/*
 * Keeps the player rows in one vector and finds them by linear search on session id, entity id or
 * game player id. Add, Remove and Clear can move or destroy rows, so they drop the cached own-row
 * pointer, and Own looks it up again at its next call. Game player ids are read out of the rows'
 * entityId, so a row holds its id for as long as it exists.
 */
#include "scene/multiplayer/CMatchRoster.h"

#include <algorithm>

#include "entity/EntityIds.h"

namespace vdl {
namespace GR4 {

TMatchPlayer& CMatchRoster::Add(const TMatchPlayer& row) {
    mPlayers.push_back(row);
    mOwn = nullptr;
    return mPlayers.back();
}

bool CMatchRoster::Remove(const krtNetInt64& id) {
    auto row =
        std::find_if(mPlayers.begin(), mPlayers.end(), [&](const TMatchPlayer& player) { return player.id == id; });
    if (row == mPlayers.end()) return false;
    mPlayers.erase(row);
    mOwn = nullptr;
    return true;
}

void CMatchRoster::Clear() {
    mOwn = nullptr;
    mPlayers.clear();
}

const TMatchPlayer* CMatchRoster::Find(const krtNetInt64& id) const {
    for (const TMatchPlayer& row : mPlayers) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

TMatchPlayer* CMatchRoster::Find(const krtNetInt64& id) {
    for (TMatchPlayer& row : mPlayers) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

TMatchPlayer* CMatchRoster::FindByEntityId(uint32_t entityId) {
    for (TMatchPlayer& row : mPlayers) {
        if (row.entityId == entityId) return &row;
    }
    return nullptr;
}

TMatchPlayer* CMatchRoster::FindByGamePlayerId(uint8_t gamePlayerId) {
    if (gamePlayerId == 0) return nullptr;
    for (TMatchPlayer& row : mPlayers) {
        if (GamePlayerIdOf(row.entityId) == gamePlayerId) return &row;
    }
    return nullptr;
}

TMatchPlayer* CMatchRoster::Own(const krtNetInt64& ownId) {
    // A miss is not remembered: while ownId has no row each call searches again, so a row added
    // later is found. A hit is returned without comparing ownId.
    if (mOwn == nullptr) mOwn = Find(ownId);
    return mOwn;
}

int32_t CMatchRoster::RespawnCount(const krtNetInt64& id) const {
    const TMatchPlayer* row = Find(id);
    return row != nullptr ? int32_t(row->respawns) : -1;
}

uint32_t CMatchRoster::NextPlayerEntityId() const {
    for (uint32_t candidate = 1; candidate <= 15; ++candidate) {
        bool used = false;
        // A row whose entity is 0 still blocks its id, since entityId stays set. With 1 and 3
        // held, the result is built from 2.
        for (const TMatchPlayer& row : mPlayers) used = used || GamePlayerIdOf(row.entityId) == candidate;
        if (!used) return PlayerEntityId(candidate);
    }
    return 0;
}

uint32_t CMatchRoster::NextOwnEntityId(const krtNetInt64& ownId) {
    const TMatchPlayer* own = Own(ownId);
    if (own == nullptr) return 0;
    const uint32_t id = ParentEntityId(own->entityId) | EntitySequenceOf(mNextEntitySeq);
    ++mNextEntitySeq;
    return id;
}

void CMatchRoster::OnEntityDeath(TMatchEntity entity) {
    if (entity == 0) return;
    for (TMatchPlayer& row : mPlayers) {
        // Only the handle goes; entityId stays, so the row can still be found by game player id.
        if (row.entity == entity) row.entity = 0;
    }
}

}  // namespace GR4
}  // namespace vdl
