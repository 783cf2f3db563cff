// The data a joined game shares with a listed game: id, name, state,
// settings, capacities, teams and admins. Capacity and player totals are
// summed in 32 bits: two 16-bit capacities may exceed 65535.
#pragma once

#include "gamebrowser.h"
#include "gamemanager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vexor {
namespace GameManager {

class GameBase {
public:
    struct TeamInfo {
        uint16_t mTeamId = 0;
        uint16_t mTeamSize = 0;
        uint16_t mTeamCapacity = 0;
    };

    explicit GameBase(const ReplicatedGameData& data) { initGameBaseData(data); }
    explicit GameBase(const GameBrowserGameData& data) { initGameBaseData(data); }
    virtual ~GameBase() = default;

    uint32_t getId() const { return mGameId; }
    const char* getName() const { return mGameName.c_str(); }
    GameState getGameState() const { return mGameState; }
    uint32_t getGameSettings() const { return mGameSettings; }
    uint16_t getPlayerCapacity(SlotType slotType) const;
    uint16_t getPlayerSlotCount(SlotType slotType) const;
    // Sum of the slot capacities, in 32 bits.
    uint32_t getPlayerCapacityTotal() const { return uint32_t(mPlayerCapacity[0]) + mPlayerCapacity[1]; }
    uint16_t getMaxPlayerCapacity() const { return mMaxPlayerCapacity; }
    uint16_t getQueueCapacity() const { return mQueueCapacity; }
    uint16_t getTeamIdCount() const { return static_cast<uint16_t>(mTeamInfoVector.size()); }
    const std::vector<uint32_t>& getAdminList() const { return mAdminList; }
    bool isAdmin(uint32_t playerId) const;
    virtual uint16_t getPlayerCount() const = 0;

protected:
    // Replace the common data (slot counts and team sizes included) from a
    // joined game's record or a listed game's record.
    void initGameBaseData(const ReplicatedGameData& data);
    void initGameBaseData(const GameBrowserGameData& data);
    // Rebuilds the team-id to team-index map from the teams, in team order
    // (the first team of an id wins).
    void rebuildTeamIndexMap();

    uint32_t mGameId = 0;
    GameState mGameState = NEW_STATE;
    uint32_t mTopologyHostId = 0;
    uint32_t mGameSettings = 0;
    uint16_t mQueueCapacity = 0;
    uint16_t mMaxPlayerCapacity = 0;
    uint16_t mPlayerCapacity[MAX_SLOT_TYPE] = {0, 0};
    uint16_t mPlayerSlotCounts[MAX_SLOT_TYPE] = {0, 0};
    std::vector<TeamInfo> mTeamInfoVector;
    std::map<uint16_t, uint16_t> mTeamIndexMap;
    std::vector<uint32_t> mAdminList;
    std::string mGameName;
};

}  // namespace GameManager
}  // namespace Vexor
