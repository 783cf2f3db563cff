#include "VexorSDK/gamemanager/gamebase.h"

#include <cstring>

namespace Vexor {
namespace GameManager {

GameBase::GameBase(MemoryGroupId memGroupId)
    : mGameName(memGroupId),
      mTeamIndexMap(memGroupId, "GameBase::mTeamIndexMap"),
      mTeamInfoVector(memGroupId, "GameBase::mTeamInfoVector"),
      mNetworkAddressList(Allocator::getAllocator(memGroupId), memGroupId, "GameBase::mNetworkAddressList"),
      mGameProtocolVersionString(memGroupId),
      mGameAttributeMap(Allocator::getAllocator(memGroupId), memGroupId, "GameBase::mGameAttributeMap"),
      mAdminList(memGroupId, "GameBase::mAdminList"),
      mEntryCriteria(Allocator::getAllocator(memGroupId), memGroupId, "GameBase::mEntryCriteria"),
      mPersistedGameId(MEM_GROUP_FRAMEWORK_TEMP) {}

GameBase::GameBase(const ReplicatedGameData& data, MemoryGroupId memGroupId) : GameBase(memGroupId) {
    initGameBaseData(data);
}

GameBase::GameBase(const GameBrowserGameData& data, MemoryGroupId memGroupId) : GameBase(memGroupId) {
    initGameBaseData(data);
}

template <typename Teams, typename SizeOf>
void GameBase::initTeams(const Teams& teams, SizeOf sizeOf) {
    mTeamInfoVector.clear();
    mTeamIndexMap.clear();
    mTeamInfoVector.reserve(teams.size());
    for (const auto* team : teams) {
        TeamInfo info;
        if (team) {
            info.teamId = team->getTeamId();
            info.teamCapacity = team->getTeamCapacity();
            info.teamSize = sizeOf(*team);
        }
        if (!mTeamInfoVector.push_back(info))
            break;
    }
    rebuildTeamIndexMap();
}

// The members both records carry alike.
template <typename Record>
void GameBase::initSharedData(const Record& data) {
    mGameId = data.getGameId();
    mGameState = data.getGameState();
    mNetworkAddressList = data.getHostNetworkAddressList();
    mGameProtocolVersionString.set(data.getGameProtocolVersionString());
    mGameProtocolVersion = data.getGameProtocolVersion();
    mGameName.set(data.getGameName());
    mGameSettings = data.getGameSettings();
    mQueueCapacity = data.getQueueCapacity();
    mAdminList.clear();
    for (uint32_t adminId : data.getAdminPlayerList())
        mAdminList.push_back(adminId);
    AssignEntries(mGameAttributeMap, data.getGameAttribs());
    AssignEntries(mEntryCriteria, data.getEntryCriteriaMap());
    mPersistedGameId.set(data.getPersistedGameId());
}

void GameBase::initGameBaseData(const ReplicatedGameData& data) {
    mTopologyHostId = data.getTopologyHostInfo().getPlayerId();
    mVoipTopology = data.getVoipNetwork();
    const auto& capacities = data.getSlotCapacities();
    for (uint32_t slot = 0; slot < MAX_SLOT_TYPE; ++slot)
        mPlayerCapacity[slot] = slot < capacities.size() ? capacities[slot] : 0;
    mMaxPlayerCapacity = data.getMaxPlayerCapacity();
    // The roster counts a joined game's players into its teams.
    initTeams(data.getTeamCapacities(), [](const TeamCapacity&) { return uint16_t(0); });
    initSharedData(data);
}

void GameBase::initGameBaseData(const GameBrowserGameData& data) {
    mTopologyHostId = data.getHostId();
    mVoipTopology = data.getVoipTopology();
    const auto& capacities = data.getSlotCapacities();
    const auto& counts = data.getPlayerCounts();
    uint32_t total = 0;
    for (uint32_t slot = 0; slot < MAX_SLOT_TYPE; ++slot) {
        mPlayerCapacity[slot] = slot < capacities.size() ? capacities[slot] : 0;
        mPlayerSlotCounts[slot] = slot < counts.size() ? counts[slot] : 0;
        total += mPlayerCapacity[slot];
    }
    // The total of two 16-bit capacities saturates rather than wraps.
    mMaxPlayerCapacity = static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total);
    initTeams(data.getGameBrowserTeamInfoVector(), [](const GameBrowserTeamInfo& team) { return team.getTeamSize(); });
    initSharedData(data);
}

void GameBase::rebuildTeamIndexMap() {
    mTeamIndexMap.clear();
    for (uint32_t index = 0; index < mTeamInfoVector.size(); ++index)
        mTeamIndexMap[mTeamInfoVector[index].teamId] = static_cast<uint16_t>(index);
}

uint16_t GameBase::teamIndexOf(uint16_t teamId) const {
    auto found = mTeamIndexMap.find(teamId);
    return found == mTeamIndexMap.end() ? uint16_t(INVALID_TEAM_ID) : found->second;
}

uint16_t GameBase::getPlayerCapacity(SlotType slotType) const {
    return slotType >= 0 && slotType < MAX_SLOT_TYPE ? mPlayerCapacity[slotType] : 0;
}

uint16_t GameBase::getPlayerSlotCount(SlotType slotType) const {
    return slotType >= 0 && slotType < MAX_SLOT_TYPE ? mPlayerSlotCounts[slotType] : 0;
}

uint16_t GameBase::getTeamIdByIndex(uint16_t teamIndex) const {
    const TeamInfo* team = teamAt(teamIndex);
    return team ? team->teamId : uint16_t(INVALID_TEAM_ID);
}

uint16_t GameBase::getTeamSizeByIndex(uint16_t teamIndex) const {
    const TeamInfo* team = teamAt(teamIndex);
    return team ? team->teamSize : 0;
}

uint16_t GameBase::getTeamCapacityByIndex(uint16_t teamIndex) const {
    const TeamInfo* team = teamAt(teamIndex);
    return team ? team->teamCapacity : 0;
}

uint16_t GameBase::getTeamSize(uint16_t teamId) const {
    const TeamInfo* team = teamAt(teamIndexOf(teamId));
    return team ? team->teamSize : 0;
}

uint16_t GameBase::getTeamCapacity(uint16_t teamId) const {
    const TeamInfo* team = teamAt(teamIndexOf(teamId));
    return team ? team->teamCapacity : 0;
}

bool GameBase::isAdmin(uint32_t playerId) const {
    for (uint32_t adminId : mAdminList) {
        if (adminId == playerId)
            return true;
    }
    return false;
}

const char* GameBase::getGameAttributeValue(const char* name) const { return FindAttributeValue(mGameAttributeMap, name); }

const NetworkAddress* GameBase::getNetworkAddress() const {
    for (const NetworkAddress* address : mNetworkAddressList) {
        if (address && address->getActiveMemberIndex() != NetworkAddress::MEMBER_XBOXSERVERADDRESS)
            return address;
    }
    return nullptr;
}

const char* FindAttributeValue(const GameBase::AttributeMap& attributes, const char* name) {
    TdfString<33> key(MEM_GROUP_FRAMEWORK_TEMP);
    key.set(name);
    auto found = attributes.find(key);
    return found == attributes.end() ? nullptr : found->second.c_str();
}

bool HoldsAttributeValue(const GameBase::AttributeMap& attributes, const char* name, const char* value) {
    const char* present = FindAttributeValue(attributes, name);
    return present && std::strcmp(present, value ? value : "") == 0;
}

void SetAttributeValue(GameBase::AttributeMap& attributes, const char* name, const char* value) {
    TdfString<33> key(MEM_GROUP_FRAMEWORK_TEMP);
    key.set(name);
    attributes[key].set(value);
}

}  // namespace GameManager
}  // namespace Vexor
