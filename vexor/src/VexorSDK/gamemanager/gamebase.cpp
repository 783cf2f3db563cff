#include "VexorSDK/gamemanager/gamebase.h"

#include <algorithm>

namespace Vexor {
namespace GameManager {

void GameBase::initGameBaseData(const ReplicatedGameData& data) {
    mGameId = data.getGameId();
    mGameState = data.getGameState();
    mTopologyHostId = data.getTopologyHostInfo().getPlayerId();
    mGameSettings = data.getGameSettings().getBits();
    mQueueCapacity = data.getQueueCapacity();
    mMaxPlayerCapacity = data.getMaxPlayerCapacity();
    mAdminList.assign(data.getAdminPlayerList().begin(), data.getAdminPlayerList().end());
    mGameName = data.getGameName();
    const auto& capacities = data.getSlotCapacities();
    for (uint32_t slot = 0; slot < MAX_SLOT_TYPE; ++slot) {
        mPlayerCapacity[slot] = slot < capacities.size() ? capacities[slot] : 0;
    }
    mTeamInfoVector.clear();
    for (const TeamCapacity* team : data.getTeamCapacities()) {
        TeamInfo info;
        info.mTeamId = team->getTeamId();
        info.mTeamCapacity = team->getTeamCapacity();
        mTeamInfoVector.push_back(info);
    }
    rebuildTeamIndexMap();
}

void GameBase::initGameBaseData(const GameBrowserGameData& data) {
    mGameId = data.getGameId();
    mGameState = data.getGameState();
    mTopologyHostId = data.getHostId();
    mGameSettings = data.getGameSettings().getBits();
    mQueueCapacity = data.getQueueCapacity();
    mAdminList.assign(data.getAdminPlayerList().begin(), data.getAdminPlayerList().end());
    mGameName = data.getGameName();
    const auto& capacities = data.getSlotCapacities();
    const auto& counts = data.getPlayerCounts();
    uint32_t total = 0;
    for (uint32_t slot = 0; slot < MAX_SLOT_TYPE; ++slot) {
        mPlayerCapacity[slot] = slot < capacities.size() ? capacities[slot] : 0;
        mPlayerSlotCounts[slot] = slot < counts.size() ? counts[slot] : 0;
        total += mPlayerCapacity[slot];
    }
    // A listed game's maximum is its total capacity, saturated rather than wrapped.
    mMaxPlayerCapacity = static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total);
    mTeamInfoVector.clear();
    for (const GameBrowserTeamInfo* team : data.getGameBrowserTeamInfoVector()) {
        TeamInfo info;
        info.mTeamId = team->getTeamId();
        info.mTeamCapacity = team->getTeamCapacity();
        info.mTeamSize = team->getTeamSize();
        mTeamInfoVector.push_back(info);
    }
    rebuildTeamIndexMap();
}

uint16_t GameBase::getPlayerCapacity(SlotType slotType) const {
    return slotType < MAX_SLOT_TYPE ? mPlayerCapacity[slotType] : 0;
}

uint16_t GameBase::getPlayerSlotCount(SlotType slotType) const {
    return slotType < MAX_SLOT_TYPE ? mPlayerSlotCounts[slotType] : 0;
}

bool GameBase::isAdmin(uint32_t playerId) const {
    return std::find(mAdminList.begin(), mAdminList.end(), playerId) != mAdminList.end();
}

void GameBase::rebuildTeamIndexMap() {
    mTeamIndexMap.clear();
    for (size_t index = 0; index < mTeamInfoVector.size(); ++index) {
        mTeamIndexMap.emplace(mTeamInfoVector[index].mTeamId, static_cast<uint16_t>(index));
    }
}

}  // namespace GameManager
}  // namespace Vexor
