// The replicated data a joined game shares with a listed game: identity,
// name, state, settings, capacities and counts per slot type, teams,
// admins, attributes, entry criteria and the host's addresses. Read-only
// for the title; only the derived games change it, by re-initialisation
// from a server record and through their notification handlers. Totals of
// two 16-bit capacities or counts are summed in 32 bits.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/shared/framework/tdf/tdfvector.h"

#include "gamebrowser.h"
#include "gamemanager.h"
#include "networkaddress.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {

class GameBase {
public:
    struct TeamInfo {
        uint16_t teamId = 0;
        uint16_t teamSize = 0;
        uint16_t teamCapacity = 0;
    };
    enum : uint16_t { INVALID_TEAM_ID = 0xFFFF, UNASSIGNED_TEAM_ID = 0xFFFE };
    typedef TdfPrimitiveMap<TdfString<33>, TdfString<257>, false, false, TdfStringCompareIgnoreCase> AttributeMap;
    typedef TdfPrimitiveMap<TdfString<33>, TdfString<65>, false, false, TdfStringCompareIgnoreCase> EntryCriteriaMap;
    typedef TdfStructVector<NetworkAddress> NetworkAddressList;
    typedef Vexor::vector_map<uint16_t, uint16_t, qxstl::less<uint16_t>> TeamIndexMap;
    typedef Vexor::vector<TeamInfo> TeamInfoVector;
    typedef Vexor::vector<uint32_t> AdminList;

    // Every member starts empty (both slot lists two zeros), then is filled from the record.
    GameBase(const ReplicatedGameData& data, MemoryGroupId memGroupId);
    GameBase(const GameBrowserGameData& data, MemoryGroupId memGroupId);
    virtual uint16_t getPlayerCount() const = 0;
    virtual ~GameBase() = default;
    GameBase(const GameBase&) = delete;
    GameBase& operator=(const GameBase&) = delete;

    uint32_t getId() const { return mGameId; }
    const char* getName() const { return mGameName.c_str(); }
    GameState getGameState() const { return mGameState; }
    const GameSettings& getGameSettings() const { return mGameSettings; }
    uint16_t getMaxPlayerCapacity() const { return mMaxPlayerCapacity; }
    // SLOT_PUBLIC or SLOT_PRIVATE; any other slot type gives 0.
    uint16_t getPlayerCapacity(SlotType slotType) const;
    uint32_t getPlayerCapacityTotal() const { return uint32_t(mPlayerCapacity[SLOT_PUBLIC]) + mPlayerCapacity[SLOT_PRIVATE]; }
    uint16_t getPlayerSlotCount(SlotType slotType) const;
    uint16_t getQueueCapacity() const { return mQueueCapacity; }
    uint32_t getTeamIdCount() const { return mTeamInfoVector.size(); }
    uint16_t getTeamCount() const { return static_cast<uint16_t>(mTeamInfoVector.size()); }
    // INVALID_TEAM_ID past the last team; the 32-bit form takes the low 16 bits.
    uint16_t getTeamIdByIndex(uint16_t teamIndex) const;
    uint16_t getTeamIdByIndex(uint32_t teamIndex) const { return getTeamIdByIndex(static_cast<uint16_t>(teamIndex)); }
    // 0 past the last team.
    uint16_t getTeamSizeByIndex(uint16_t teamIndex) const;
    uint16_t getTeamCapacityByIndex(uint16_t teamIndex) const;
    // Through the team-id map; 0 for an id the game does not have.
    uint16_t getTeamSize(uint16_t teamId) const;
    uint16_t getTeamCapacity(uint16_t teamId) const;
    bool isAdmin(uint32_t playerId) const;
    const AdminList& getAdminList() const { return mAdminList; }
    // Null when absent; only the first 32 characters of the name count, case ignored.
    // The text is the map's, valid until the map changes.
    const char* getGameAttributeValue(const char* name) const;
    const AttributeMap& getGameAttributeMap() const { return mGameAttributeMap; }
    const EntryCriteriaMap& getEntryCriteria() const { return mEntryCriteria; }
    // The first host address that is not an Xbox server's; null when none.
    const NetworkAddress* getNetworkAddress() const;
    const NetworkAddressList& getNetworkAddressList() const { return mNetworkAddressList; }
    const char* getGameProtocolVersionString() const { return mGameProtocolVersionString.c_str(); }
    int32_t getGameProtocolVersion() const { return mGameProtocolVersion; }
    int32_t getVoipTopology() const { return mVoipTopology; }
    const char* getPersistedGameId() const { return mPersistedGameId.c_str(); }

protected:
    // Refills every member from the record. A joined game's record sets every
    // team size to 0 and leaves the slot counts; a listed game's sets both.
    void initGameBaseData(const ReplicatedGameData& data);
    void initGameBaseData(const GameBrowserGameData& data);
    // Enters each team's id with its index; a later team of the same id wins.
    void rebuildTeamIndexMap();
    TeamInfo* teamAt(uint16_t teamIndex) { return teamIndex < mTeamInfoVector.size() ? &mTeamInfoVector[teamIndex] : nullptr; }
    const TeamInfo* teamAt(uint16_t teamIndex) const {
        return teamIndex < mTeamInfoVector.size() ? &mTeamInfoVector[teamIndex] : nullptr;
    }
    // The index the team-id map holds for the id; INVALID_TEAM_ID when none.
    uint16_t teamIndexOf(uint16_t teamId) const;

    uint32_t mGameId = 0;
    TdfString<33> mGameName;
    GameState mGameState = NEW_STATE;
    GameSettings mGameSettings;
    uint16_t mPlayerCapacity[MAX_SLOT_TYPE] = {0, 0};
    uint16_t mPlayerSlotCounts[MAX_SLOT_TYPE] = {0, 0};
    TeamIndexMap mTeamIndexMap;
    TeamInfoVector mTeamInfoVector;
    uint16_t mMaxPlayerCapacity = 0;
    uint16_t mQueueCapacity = 0;
    NetworkAddressList mNetworkAddressList;
    TdfString<65> mGameProtocolVersionString;
    int32_t mGameProtocolVersion = 0;
    AttributeMap mGameAttributeMap;
    AdminList mAdminList;
    EntryCriteriaMap mEntryCriteria;
    int32_t mVoipTopology = 0;
    uint32_t mTopologyHostId = 0;
    TdfString<37> mPersistedGameId;

private:
    explicit GameBase(MemoryGroupId memGroupId);
    template <typename Teams, typename SizeOf>
    void initTeams(const Teams& teams, SizeOf sizeOf);
    template <typename Record>
    void initSharedData(const Record& data);
};

// Replaces the entries of `to` with those of `from`; when both hold as many,
// entry by entry, so that the texts keep their storage.
template <typename Map>
void AssignEntries(Map& to, const Map& from) {
    if (&to == &from)
        return;
    if (to.size() != from.size()) {
        to = from;
        return;
    }
    for (uint32_t i = 0; i < from.size(); ++i) {
        to.data()[i].first = from.data()[i].first;
        to.data()[i].second = from.data()[i].second;
    }
}

// Attribute maps of games and players: names compare without regard to
// ASCII letter case, and only their first 32 characters count.
// The value of the name, or null; the text is the map's, valid until it changes.
const char* FindAttributeValue(const GameBase::AttributeMap& attributes, const char* name);
// Whether the map holds the name with exactly this value (null: the empty text).
bool HoldsAttributeValue(const GameBase::AttributeMap& attributes, const char* name, const char* value);
// Sets the pair, the name cut to 32 characters and the value to 256.
void SetAttributeValue(GameBase::AttributeMap& attributes, const char* name, const char* value);

}  // namespace GameManager
}  // namespace Vexor
