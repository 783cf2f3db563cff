// Where the host puts a player who joins or respawns: among the level's
// spawn areas, the one farthest from the living players of those not used
// within a second, on a spot no living player stands within kClearance of
// and that a wall does not part from the area's centre. Reads the player
// rows and the device's level; keeps when each area was last used.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/multiplayer/CMatchRoster.h"
#include "scene/multiplayer/IMatchWorld.h"
#include "numeric/GPosQuat.h"

namespace vdl {
namespace GR4 {

class CMatchSpawns {
public:
    // Metres, across the floor, a spawn spot keeps from every living
    // player, so that the new body pushes nobody.
    static constexpr float kClearance = 1.0f;
    // Level ticks an area rests after a spawn.
    static constexpr uint32_t kRestTicks = 30;

    explicit CMatchSpawns(const CMatchRoster& players) : mRoster(players) {}
    // The device's world; it outlives the match.
    void Start(IMatchWorld* world) { mWorld = world; }
    // A spot for the session player `id` (with no rows yet: a random area);
    // false when there is none (a joiner then waits).
    bool Next(const krtNetInt64& id, GPosQuat<float>& out);

private:
    // The spot in or beside the area that keeps clear of every living player
    // other than `id`; false when none does.
    bool ClearSpot(const GPosQuat<float>& area, const krtNetInt64& id, GPosQuat<float>& out) const;

    const CMatchRoster& mRoster;
    IMatchWorld* mWorld = nullptr;
    // Per spawn area, the level tick of its last spawn (0xFFFFFFFF: none).
    std::vector<uint32_t> mLastUse;
};

}  // namespace GR4
}  // namespace vdl
