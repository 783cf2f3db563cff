// The match's players as one device holds them: a row per session player
// whose body this device has seen, the game player ids they hold and the
// entity ids this device hands out. Owns no entity; the match keeps the rows
// in step with the level.
//
// Entity ids: the owning game player id in the top 4 bits
// (entity/EntityIds.h).
#pragma once

#include <cstdint>
#include <vector>

#include "scene/multiplayer/IMatchWorld.h"
#include "scene/controllers/NetPlayerMessages.h"
#include "krt/net/krtNetInt64.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

// What the host holds of a remote player: where he is, what he may still do
// now, his life. Its own player's are its entity's.
struct TMatchAuthority {
    GVec3<float> position{0.0f, 0.0f, 0.0f};  // the last place accepted
    float moveAllowance = 0.0f;  // metres he may still move now
    float fireAllowance = 0.0f;  // ticks of fire he may still spend now
    float moveRecords = 0.0f;    // move records he may still send now
    uint32_t refilledAt = 0;     // the engine clock (ms) the allowances were last grown at
    float life = 0.0f;
    float maxLife = 0.0f;
    uint32_t stillTicks = 0;     // ticks his life has not changed
    uint32_t diedAt = 0;         // the engine clock (ms) the host last held him killed at
    bool spawnGranted = false;   // the spot of the respawn the host granted him
    GPosQuat<float> spawn;
};

struct TMatchPlayer {
    krtNetInt64 id;
    TMatchEntity entity = 0;  // 0 while the player's entity is out of the level
    // The player entity's id (game player id << 28): kept while the entity
    // is out of the level, so the player keeps his game player id.
    uint32_t entityId = 0;
    uint32_t respawns = 0;
    int32_t character = 0;
    // His moves as this device holds them: what a move record lacks keeps
    // these values (halves read back).
    TMoveInfo moves;
    TMatchAuthority authority;  // the host's; unused on a client
};

class CMatchRoster {
public:
    // Rows live until removed or cleared; a pointer to one is good until the
    // next Add, Remove or Clear.
    const std::vector<TMatchPlayer>& Players() const { return mPlayers; }
    std::vector<TMatchPlayer>& Players() { return mPlayers; }
    TMatchPlayer& Add(const TMatchPlayer& row);
    // False when the session player has no row.
    bool Remove(const krtNetInt64& id);
    // The rows and the own row; the own game player id and the entity
    // sequence run on.
    void Clear();

    const TMatchPlayer* Find(const krtNetInt64& id) const;
    TMatchPlayer* Find(const krtNetInt64& id);
    TMatchPlayer* FindByEntityId(uint32_t entityId);
    // Null for 0 (level entities).
    TMatchPlayer* FindByGamePlayerId(uint8_t gamePlayerId);
    // The row of this device's player, `ownId` its session id.
    TMatchPlayer* Own(const krtNetInt64& ownId);
    // -1 for no such player.
    int32_t RespawnCount(const krtNetInt64& id) const;
    // The lowest game player id no row holds, shifted into an entity id; 0
    // when all 15 are held.
    uint32_t NextPlayerEntityId() const;
    // The next id of an entity this device makes for its player; 0 without
    // an own row.
    uint32_t NextOwnEntityId(const krtNetInt64& ownId);
    // The entity left the level: rows holding it lose it.
    void OnEntityDeath(TMatchEntity entity);

    uint8_t OwnGamePlayerId() const { return mOwnGamePlayerId; }
    void SetOwnGamePlayerId(uint8_t gamePlayerId) { mOwnGamePlayerId = gamePlayerId; }

private:
    std::vector<TMatchPlayer> mPlayers;
    TMatchPlayer* mOwn = nullptr;
    uint8_t mOwnGamePlayerId = 255;
    uint32_t mNextEntitySeq = 1;
};

}  // namespace GR4
}  // namespace vdl
