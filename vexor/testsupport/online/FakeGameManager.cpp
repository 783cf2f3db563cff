#include "online/FakeGameManager.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace vexortest {

namespace {

const uint32_t kNetworkAddressValueTag = 0xDA1B35;
const uint32_t kHostNameAlternative = 4;
const uint32_t kIpPairAlternative = 2;
const uint32_t kIpAlternative = 3;

HeatValue blob(const std::string& bytes) {
    HeatValue value;
    value.type = HEAT_BLOB;
    value.text = bytes;
    return value;
}

HeatValue textMap(const FakeAttributes& attributes) {
    HeatValue map = HeatValue::Map(HEAT_STRING, HEAT_STRING);
    for (const auto& entry : attributes)
        map.entries.emplace_back(HeatValue::String(entry.first), HeatValue::String(entry.second));
    return map;
}

HeatValue address(const FakeAddress& where) {
    if (where.ip != 0 && where.single) {
        HeatValue ip = HeatValue::Record();
        ip.u32(0xA70000, where.ip).u16(0xC2FCB4, where.port);
        return HeatValue::Union(kNetworkAddressValueTag, kIpAlternative, &ip);
    }
    if (where.ip != 0) {
        HeatValue internal = HeatValue::Record();
        internal.u32(0xA70000, where.ip).u16(0xC2FCB4, where.port);
        HeatValue external = HeatValue::Record();
        if (where.externalIp != 0)
            external.u32(0xA70000, where.externalIp).u16(0xC2FCB4, where.externalPort);
        else
            external = internal;
        HeatValue pair = HeatValue::Record();
        pair.add(0x978A70, external).add(0xA6EA70, internal);
        return HeatValue::Union(kNetworkAddressValueTag, kIpPairAlternative, &pair);
    }
    if (where.hostName.empty())
        return HeatValue::Union(kNetworkAddressValueTag, 127, nullptr);
    HeatValue hostName = HeatValue::Record();
    hostName.str(0xBA1B65, where.hostName).u16(0xC2FCB4, where.port);
    return HeatValue::Union(kNetworkAddressValueTag, kHostNameAlternative, &hostName);
}

// NetworkQosData with its defaults: downstream, NAT type, upstream.
HeatValue qosRecord() {
    HeatValue qos = HeatValue::Record();
    qos.u32(0x922C33, 0).i32(0xBA1D34, 0).u32(0xD62C33, 0);
    return qos;
}

HeatValue hostRecord(uint32_t playerId, uint8_t slotId) {
    HeatValue host = HeatValue::Record();
    host.u32(0xA30A64, playerId).u8(0xA33B34, slotId);
    return host;
}

HeatValue integers(uint8_t type, const std::vector<uint32_t>& values) {
    HeatValue list = HeatValue::List(type);
    for (uint32_t value : values)
        list.elements.push_back(HeatValue::Integer(type, value));
    return list;
}

HeatValue addressList(const std::vector<FakeAddress>& where) {
    HeatValue list = HeatValue::List(HEAT_UNION);
    for (const FakeAddress& one : where)
        list.elements.push_back(address(one));
    return list;
}

HeatValue roster(const std::vector<FakeGamePlayer>& players) {
    HeatValue list = HeatValue::List(HEAT_STRUCT);
    for (const FakeGamePlayer& player : players)
        list.elements.push_back(FakeGameManager::PlayerRecord(player));
    return list;
}

// The IPv4 pair or host name of a NetworkAddress union; false for any
// other alternative or an unset one. A pair keeps both of its addresses;
// one without an internal address gives its external one as both.
bool addressOf(const HeatValue& value, FakeAddress* where) {
    if (value.type != HEAT_UNION || value.members.empty())
        return false;
    const HeatValue& alternative = value.members.front().second;
    if (value.number == kIpPairAlternative) {
        const HeatValue* internal = alternative.find(0xA6EA70);
        const HeatValue* external = alternative.find(0x978A70);
        const bool hasInternal = internal != nullptr && internal->numberOf(0xA70000) != 0;
        const bool hasExternal = external != nullptr && external->numberOf(0xA70000) != 0;
        if (!hasInternal && !hasExternal)
            return false;
        const HeatValue* first = hasInternal ? internal : external;
        where->ip = static_cast<uint32_t>(first->numberOf(0xA70000));
        where->port = static_cast<uint16_t>(first->numberOf(0xC2FCB4));
        if (hasInternal && hasExternal) {
            where->externalIp = static_cast<uint32_t>(external->numberOf(0xA70000));
            where->externalPort = static_cast<uint16_t>(external->numberOf(0xC2FCB4));
        }
        return true;
    }
    if (value.number == kHostNameAlternative && !alternative.textOf(0xBA1B65).empty()) {
        where->hostName = alternative.textOf(0xBA1B65);
        where->port = static_cast<uint16_t>(alternative.numberOf(0xC2FCB4));
        return true;
    }
    return false;
}

}  // namespace

HeatValue NetworkAddressValue(const FakeAddress& where) { return address(where); }

void FakeGameManager::takeRequestedAddress(const HeatValue& record, FakeGamePlayer& client) const {
    if (!addressFromRequests || client.address.ip != 0 || !client.address.hostName.empty())
        return;
    FakeAddress where;
    if (const HeatValue* player = record.find(0xC2E974)) {
        if (addressOf(*player, &where))
            client.address = where;
    } else if (const HeatValue* hosts = record.find(0xA2E974)) {
        if (!hosts->elements.empty() && addressOf(hosts->elements.front(), &where))
            client.address = where;
    }
}

HeatValue FakeGameManager::PlayerRecord(const FakeGamePlayer& player) {
    HeatValue record = HeatValue::Record();
    record.add(0x8ACBE2, blob(player.customData))
        .u64(0x978A64, player.externalId)
        .u32(0x9E9900, player.gameId)
        .u32(0xB2F8C0, player.accountLocale)
        .str(0xBA1B65, player.name)
        .add(0xBB1BF3, qosRecord())
        .add(0xC21D34, textMap(player.attributes))
        .u32(0xC29900, player.playerId)
        .add(0xC2E974, address(player.address))
        .u8(0xCE9900, player.slotId)
        .i32(0xCECBF4, player.slotType)
        .i32(0xCF4874, player.state)
        .u16(0xD2586D, player.teamId)
        .u16(0xD29938, player.teamIndex)
        .i64(0xD29B65, 0)
        .u32(0xD69900, 0xFFFFFFFFu);
    return record;
}

HeatValue FakeGameManager::GameRecord(const FakeGame& game) {
    HeatValue admins = integers(HEAT_UINT32, game.admins);
    HeatValue slots = integers(HEAT_UINT16, {game.publicSlots, game.privateSlots});
    HeatValue addresses = addressList(game.hostAddresses);
    HeatValue teams = HeatValue::List(HEAT_STRUCT);
    for (const FakeTeam& team : game.teams) {
        HeatValue entry = HeatValue::Record();
        entry.u16(0xD23870, team.capacity).u16(0xD29900, team.teamId).u16(0xD29938, team.teamIndex);
        teams.elements.push_back(entry);
    }
    HeatValue record = HeatValue::Record();
    record.add(0x864B6E, admins)
        .add(0x874D32, textMap(game.attributes))
        .add(0x8E1C00, slots)
        .add(0x8F2A74, textMap(game.entryCriteria))
        .u32(0x9E9900, game.gameId)
        .str(0x9EE86D, game.name)
        .u64(0x9F0DA8, 0)
        .u32(0x9F3974, game.settings)
        .u32(0x9F3A64, game.reportingId)
        .i32(0x9F3D21, game.state)
        .i32(0x9F6972, game.protocolVersion)
        .add(0xA2E974, addresses)
        .u32(0xA33973, 0xFFFFFFFFu)
        .i8(0xA67BAF, 0)
        .add(0xB61D32, textMap(game.meshAttributes))
        .u16(0xB63870, game.maxPlayers)
        .add(0xBB1BF3, qosRecord())
        .i32(0xBB4BF0, game.topology)
        .str(0xC27A64, game.persistedId)
        .add(0xC27CF2, blob(game.persistedIdSecret))
        .add(0xC28CF4, hostRecord(game.platformHostId, game.platformHostSlot))
        .str(0xC33873, "")
        .u16(0xC63870, game.queueCapacity)
        .u32(0xCE5964, game.sharedSeed)
        .add(0xD23870, teams)
        .add(0xD28CF4, hostRecord(game.hostId, game.hostSlot))
        .str(0xD75A64, game.uuid)
        .i32(0xDAFA70, 0)
        .str(0xDB3D32, game.protocolVersionText)
        .add(0xE2EBA3, blob(""))
        .add(0xE33973, blob(""));
    return record;
}

std::vector<uint8_t> FakeGameManager::CreateGameResponsePayload(const FakeGame& game,
                                                                const std::vector<FakeGamePlayer>& players) {
    HeatValue record = HeatValue::Record();
    record.add(0x921D21, GameRecord(game)).u32(0x9E9900, game.gameId).u32(0xA29900, game.hostId);
    record.add(0xC32BF3, roster(players));
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::JoinGameResponsePayload(uint32_t gameId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyJoinGamePayload(const FakeGame& game,
                                                            const std::vector<FakeGamePlayer>& players,
                                                            uint32_t joinError, uint32_t matchmakingSessionId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x972C80, joinError).add(0x9E1B65, GameRecord(game)).u32(0xB6DA64, matchmakingSessionId);
    record.add(0xC32BF3, roster(players));
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyPlayerJoiningPayload(uint32_t gameId, const FakeGamePlayer& player) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).add(0xC24874, PlayerRecord(player));
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGroupPreJoinedGamePayload(uint32_t gameId, uint64_t userGroupId,
                                                                     int32_t joinMethod, uint32_t matchmakingSessionId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId)
        .u64(0x9F2A64, userGroupId)
        .i32(0xAAD974, joinMethod)
        .u32(0xB6DA64, matchmakingSessionId)
        .u32(0xCE9900, 0xFFFFFFFFu)
        .i32(0xCECBF4, 0)
        .u16(0xD2586D, 0xFFFF)
        .u16(0xD29938, 0xFFFF);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyPlayerRemovedPayload(uint32_t gameId, uint32_t playerId, int32_t reason,
                                                                 uint16_t titleContext) {
    HeatValue record = HeatValue::Record();
    record.u16(0x8EED38, titleContext).u32(0x9E9900, gameId).u32(0xC29900, playerId).i32(0xCA5873, reason);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGameStateChangePayload(uint32_t gameId, int32_t newState) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).i32(0x9F3D21, newState);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::DestroyGameResponsePayload(uint32_t gameId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGameRemovedPayload(uint32_t gameId, int32_t reason) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).i32(0xCA5873, reason);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyPlayerJoinCompletedPayload(uint32_t gameId, uint32_t playerId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).u32(0xC29900, playerId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyQueueChangedPayload(uint32_t gameId, const std::vector<uint32_t>& playerIds) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).add(0xC2992C, integers(HEAT_UINT32, playerIds));
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyHostMigrationStartPayload(uint32_t gameId, uint32_t newHostId,
                                                                      uint8_t slotId, int32_t migrationType) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).u32(0xA2FCF4, newHostId).i32(0xC2DA67, migrationType).u8(0xCECBF4, slotId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyHostMigrationFinishedPayload(uint32_t gameId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyPlatformHostInitializedPayload(uint32_t gameId, uint8_t slotId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).u8(0xC28CF4, slotId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGameAttribChangePayload(uint32_t gameId, const FakeAttributes& attributes) {
    HeatValue record = HeatValue::Record();
    record.add(0x874D32, textMap(attributes)).u32(0x9E9900, gameId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyPlayerAttribChangePayload(uint32_t gameId, uint32_t playerId,
                                                                      const FakeAttributes& attributes) {
    HeatValue record = HeatValue::Record();
    record.add(0x874D32, textMap(attributes)).u32(0x9E9900, gameId).u32(0xC29900, playerId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyPlayerCustomDataChangePayload(uint32_t gameId, uint32_t playerId,
                                                                          const std::string& customData) {
    HeatValue record = HeatValue::Record();
    record.add(0x8E4874, blob(customData)).u32(0x9E9900, gameId).u32(0xC29900, playerId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGameSettingsChangePayload(uint32_t gameId, uint32_t settings) {
    HeatValue record = HeatValue::Record();
    record.u32(0x874D32, settings).u32(0x9E9900, gameId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGameCapacityChangePayload(
    uint32_t gameId, uint16_t publicSlots, uint16_t privateSlots, const std::vector<std::pair<uint16_t, uint16_t>>& teams) {
    HeatValue list = HeatValue::List(HEAT_STRUCT);
    for (size_t index = 0; index < teams.size(); ++index) {
        HeatValue entry = HeatValue::Record();
        entry.u16(0xD23870, teams[index].first).u16(0xD29900, teams[index].second).u16(0xD29938,
                                                                                       static_cast<uint16_t>(index));
        list.elements.push_back(entry);
    }
    HeatValue record = HeatValue::Record();
    record.add(0x8E1C00, integers(HEAT_UINT16, {publicSlots, privateSlots})).u32(0x9E9900, gameId).add(0xD2586D, list);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGameResetPayload(const FakeGame& game) {
    HeatValue record = HeatValue::Record();
    record.add(0x921D21, GameRecord(game));
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGameReportingIdChangePayload(uint32_t gameId, uint32_t reportingId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).u32(0x9F2A64, reportingId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGamePlayerStateChangePayload(uint32_t gameId, uint32_t playerId,
                                                                         int32_t state) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).u32(0xC29900, playerId).i32(0xCF4874, state);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGamePlayerTeamChangePayload(uint32_t gameId, uint32_t playerId,
                                                                        uint16_t teamId, uint16_t teamIndex) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).u32(0xC29900, playerId).u16(0xD2586D, teamId).u16(0xD29938, teamIndex);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGameTeamIdChangePayload(uint32_t gameId, uint16_t teamIndex,
                                                                    uint16_t oldTeamId, uint16_t newTeamId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).u16(0xBB4A64, newTeamId).u16(0xBF4A64, oldTeamId).u16(0xD29938, teamIndex);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyAdminListChangePayload(uint32_t gameId, uint32_t adminId, int32_t operation,
                                                                   uint32_t updaterId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x86CCF4, adminId).u32(0x9E9900, gameId).i32(0xBF0972, operation).u32(0xD69900, updaterId);
    return EncodeHeat(record);
}

HeatValue FakeGameManager::BrowserGameRecord(const FakeGame& game, const std::vector<FakeGamePlayer>& players,
                                             uint32_t fitScore) {
    uint32_t counts[2] = {0, 0};
    for (const FakeGamePlayer& player : players)
        ++counts[player.slotType == 1 ? 1 : 0];
    HeatValue browserRoster = HeatValue::List(HEAT_STRUCT);
    for (const FakeGamePlayer& player : players) {
        HeatValue entry = HeatValue::Record();
        entry.u64(0x978A64, player.externalId)
            .u32(0xB2F8C0, player.accountLocale)
            .str(0xBA1B65, player.name)
            .add(0xC21D34, textMap(player.attributes))
            .u32(0xC29900, player.playerId)
            .u16(0xD29900, player.teamId)
            .u16(0xD29938, player.teamIndex);
        browserRoster.elements.push_back(entry);
    }
    HeatValue teams = HeatValue::List(HEAT_STRUCT);
    for (const FakeTeam& team : game.teams) {
        uint16_t size = 0;
        for (const FakeGamePlayer& player : players)
            size = static_cast<uint16_t>(size + (player.teamId == team.teamId ? 1 : 0));
        HeatValue entry = HeatValue::Record();
        entry.u16(0xD23870, team.capacity).u16(0xD29900, team.teamId).u16(0xD33EA5, size);
        teams.elements.push_back(entry);
    }
    HeatValue record = HeatValue::Record();
    record.add(0x864B6E, integers(HEAT_UINT32, game.admins))
        .add(0x874D32, textMap(game.attributes))
        .add(0x8E1C00, integers(HEAT_UINT16, {game.publicSlots, game.privateSlots}))
        .add(0x8F2A74, textMap(game.entryCriteria))
        .u32(0x9A9D00, fitScore)
        .u32(0x9E9900, game.gameId)
        .str(0x9EE86D, game.name)
        .u32(0x9F3974, game.settings)
        .i32(0x9F3D21, game.state)
        .i32(0x9F6972, game.protocolVersion)
        .add(0xA2E974, addressList(game.hostAddresses))
        .u32(0xA2FCF4, game.hostId)
        .add(0xC23BB4, integers(HEAT_UINT16, {counts[0], counts[1]}))
        .str(0xC33A64, game.persistedId)
        .u16(0xC63870, game.queueCapacity)
        .u16(0xC63BB4, 0)
        .add(0xCAFCF4, browserRoster)
        .u64(0xCE9900, 0)
        .add(0xD29BA6, teams)
        .i32(0xDAFA70, 0)
        .str(0xDB3D32, game.protocolVersionText);
    return record;
}

std::vector<uint8_t> FakeGameManager::GetGameListResponsePayload(uint32_t listId, uint32_t maxPossibleFitScore) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9ECA64, listId).u32(0xB61E26, maxPossibleFitScore);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyGameListUpdatePayload(uint32_t listId, const std::vector<HeatValue>& games,
                                                                  const std::vector<uint32_t>& removedGameIds,
                                                                  uint8_t isFinalUpdate) {
    HeatValue removed = integers(HEAT_UINT32, removedGameIds);
    HeatValue updated = HeatValue::List(HEAT_STRUCT);
    updated.elements = games;
    HeatValue record = HeatValue::Record();
    record.u8(0x92FBA5, isFinalUpdate).u32(0x9ECA64, listId).add(0xCA5B76, removed).add(0xD70934, updated);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::GameBrowserDataListPayload(const std::vector<HeatValue>& games) {
    HeatValue list = HeatValue::List(HEAT_STRUCT);
    list.elements = games;
    HeatValue record = HeatValue::Record();
    record.add(0x9E4874, list);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::GetFullGameDataResponsePayload(const FakeGame& game,
                                                                     const std::vector<FakeGamePlayer>& players) {
    HeatValue full = HeatValue::Record();
    full.add(0x9E1B65, GameRecord(game)).add(0xC32BF3, roster(players));
    HeatValue games = HeatValue::List(HEAT_STRUCT);
    games.elements.push_back(full);
    HeatValue record = HeatValue::Record();
    record.add(0xB2786D, games);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::StartMatchmakingResponsePayload(uint32_t sessionId) {
    HeatValue record = HeatValue::Record();
    record.u32(0xB73A64, sessionId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyMatchmakingFinishedPayload(uint32_t sessionId, uint32_t gameId,
                                                                       int32_t result, uint32_t userId,
                                                                       uint32_t fitScore, uint32_t maxFitScore) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9A9D00, fitScore).u32(0x9E9900, gameId).u32(0xB61E26, maxFitScore).u32(0xB73A64, sessionId);
    record.i32(0xCB3B34, result).u32(0xD73A64, userId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyCreateDynamicDedicatedServerGamePayload(const std::string& machineId,
                                                                                     uint32_t reservedGameId,
                                                                                     int32_t topology, uint16_t slots,
                                                                                     uint32_t settings) {
    // CreateGameRequest, members in tag order.
    HeatValue capacities = HeatValue::List(HEAT_UINT16);
    capacities.elements.push_back(HeatValue::Integer(HEAT_UINT16, slots));
    capacities.elements.push_back(HeatValue::Integer(HEAT_UINT16, 0));
    HeatValue request = HeatValue::Record();
    request.str(0x9EE86D, machineId)
        .u32(0x9F3974, settings)
        .i32(0x9F6972, 1)
        .i32(0xBB4BF0, topology)
        .add(0xC23870, capacities)
        .u16(0xC2D878, slots)
        .u32(0xCA7A64, reservedGameId)
        .u16(0xD2586D, 0xFFFF)
        .i32(0xDAFA70, 0)
        .str(0xDB3D32, "match_any_protocol");
    HeatValue record = HeatValue::Record();
    record.add(0x9F2971, request).str(0xB69900, machineId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::MatchmakingConfigPayload() {
    auto texts = [](std::initializer_list<const char*> values) {
        HeatValue list = HeatValue::List(HEAT_STRING);
        for (const char* value : values)
            list.elements.push_back(HeatValue::String(value));
        return list;
    };
    HeatValue generic = HeatValue::Record();
    generic.str(0x86EB65, "mode")
        .i32(0x874E70, 1)
        .add(0xC2FCF6, texts({"ctf", "dm", "koth"}))
        .str(0xCAEB65, "gameMode")
        .add(0xD28B33, texts({"exact"}))
        .u32(0xDE7A34, 0);
    HeatValue genericRules = HeatValue::List(HEAT_STRUCT);
    genericRules.elements.push_back(generic);
    HeatValue pingRule = HeatValue::Record();
    pingRule.str(0xCAEB65, "pingSite").add(0xD28B33, texts({"quick", "wide"})).u32(0xDE7A34, 0);
    HeatValue pingSite = HeatValue::Record();
    pingSite.add(0xC24CA3, pingRule).add(0xC2FCF6, texts({"ams", "iad"}));
    HeatValue predefined = HeatValue::Record();
    predefined.str(0xCAEB65, "gameSize").add(0xD28B33, texts({"tight", "loose"})).u32(0xDE7A34, 8);
    HeatValue predefinedRules = HeatValue::List(HEAT_STRUCT);
    predefinedRules.elements.push_back(predefined);
    HeatValue record = HeatValue::Record();
    record.add(0x9ECCF4, genericRules).add(0xC30CF2, pingSite).add(0xCACCF4, predefinedRules);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::NotifyMatchmakingAsyncStatusPayload(uint32_t sessionId, uint32_t findGameValue) {
    HeatValue findGame = HeatValue::Record();
    findGame.u32(0x9EED6D, findGameValue);
    HeatValue status = HeatValue::Record();
    status.add(0x8E7CC0, HeatValue::Record())
        .add(0x8F5CF4, HeatValue::Record())
        .add(0x92E9B3, HeatValue::Record())
        .add(0x9A7CC0, findGame)
        .add(0x9E5BF3, HeatValue::Record())
        .add(0x9F3CA4, HeatValue::Record())
        .add(0xA22CA4, HeatValue::Record())
        .add(0xA36CA4, HeatValue::Record())
        .add(0xC33CB3, HeatValue::Record())
        .add(0xCB2921, HeatValue::Record())
        .add(0xD33CB3, HeatValue::Record());
    HeatValue list = HeatValue::List(HEAT_STRUCT);
    list.elements.push_back(status);
    HeatValue record = HeatValue::Record();
    record.add(0x873A6C, list).u32(0xB73A64, sessionId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeGameManager::MatchmakingCriteriaErrorPayload(const std::string& message) {
    HeatValue record = HeatValue::Record();
    record.str(0xB739C0, message);
    return EncodeHeat(record);
}

namespace {

const uint16_t kComponent = 4;
const uint32_t kTagGameId = 0x9E9900;
const uint32_t kJoinInProgressSupported = 0x100;
const int32_t kInitializing = 1;
const int32_t kPreGame = 130;
const int32_t kInGame = 131;
const int32_t kActiveConnecting = 2;
// PlayerRemovedReason: the link to another member failed; the client's
// connection to the service was lost.
const int32_t kPlayerConnLost = 1;
const int32_t kServiceConnLost = 2;
// PlayerNetConnectionStatus of a mesh report.
const int32_t kLinkDisconnected = 0;
const int32_t kLinkConnected = 2;
const int32_t kActiveConnected = 4;


void forgetLinks(FakeGameEntry& entry, uint32_t playerId) {
    entry.linksUp.erase(std::remove_if(entry.linksUp.begin(), entry.linksUp.end(),
                                       [playerId](const std::pair<uint32_t, uint32_t>& link) {
                                           return link.first == playerId || link.second == playerId;
                                       }),
                        entry.linksUp.end());
}
const char kMatchAnyProtocol[] = "match_any_protocol";

FakeScript reply(const std::vector<uint8_t>& payload) { return ReplyScript(payload); }

void push(FakeScript& script, uint16_t id, const std::vector<uint8_t>& payload) {
    script.pushes.push_back({kComponent, id, payload});
}

bool protocolsMatch(const std::string& asked, const std::string& game) {
    return asked == game || asked == kMatchAnyProtocol || game == kMatchAnyProtocol;
}

// Criteria the server refuses: a game-size minimum above the maximum.
bool criteriaRefused(const HeatValue& request, uint32_t criteriaTag) {
    const HeatValue* criteria = request.find(criteriaTag);
    const HeatValue* gameSize = criteria ? criteria->find(0xCE9EA5) : nullptr;
    return gameSize && gameSize->numberOf(0xC2DA6E, 1) > gameSize->numberOf(0xC23870, 1);
}

}  // namespace

void FakeGameManager::serve(FakeOnlineServer& server) {
    mServer = &server;
    for (uint16_t command : {1,  2,  3,  4,  5,  7,   8,   9,   11,  13,  14,  15,  18,  19,  20,  21,  22,
                             23, 25, 26, 27, 29, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110})
        server.respond(kComponent, command, [this](const WireFrame& request) { return answer(request); });
    server.addPeerClosedObserver([this](uint32_t connection) { connectionLost(connection); });
}

void FakeGameManager::connectionLost(uint32_t connection) {
    if (connection == 0)
        return;
    for (size_t index = 0; index < games.size();) {
        FakeGameEntry& entry = games[index];
        std::vector<uint32_t> lost;
        for (const FakeGamePlayer& player : entry.roster) {
            if (player.connection == connection)
                lost.push_back(player.playerId);
        }
        for (uint32_t playerId : lost) {
            entry.roster.erase(std::remove_if(entry.roster.begin(), entry.roster.end(),
                                              [&](const FakeGamePlayer& player) {
                                                  return player.playerId == playerId && player.connection == connection;
                                              }),
                               entry.roster.end());
            forgetLinks(entry, playerId);
            entry.game.admins.erase(std::remove(entry.game.admins.begin(), entry.game.admins.end(), playerId),
                                    entry.game.admins.end());
            notifyMembers(entry, 40, NotifyPlayerRemovedPayload(entry.game.gameId, playerId, kServiceConnLost));
        }
        if (!lost.empty() && entry.roster.empty())
            games.erase(games.begin() + static_cast<long>(index));
        else
            ++index;
    }
    mSubscriptions.erase(std::remove_if(mSubscriptions.begin(), mSubscriptions.end(),
                                        [connection](const Subscription& held) {
                                            return held.connection == connection;
                                        }),
                         mSubscriptions.end());
    mHeldSessions.erase(std::remove_if(mHeldSessions.begin(), mHeldSessions.end(),
                                       [connection](const HeldSession& held) {
                                           return held.client.connection == connection;
                                       }),
                        mHeldSessions.end());
}

void FakeGameManager::askToHost(const WireFrame& request, FakeScript& script) {
    if (dynamicServerAsk == HostAsk::OnNetworkInfo)
        pushHostAsk(request, script);
}

void FakeGameManager::pushHostAsk(const WireFrame& request, FakeScript& script) {
    if (dynamicServerName.empty() ||
        std::find(mAskedToHost.begin(), mAskedToHost.end(), request.connection) != mAskedToHost.end())
        return;
    mAskedToHost.push_back(request.connection);
    push(script, 220,
         NotifyCreateDynamicDedicatedServerGamePayload(dynamicServerName, dynamicServerGameId, dynamicServerTopology,
                                                       4, 0x107));
}

FakeGameEntry* FakeGameManager::find(uint32_t gameId) {
    for (FakeGameEntry& entry : games) {
        if (entry.game.gameId == gameId)
            return &entry;
    }
    return nullptr;
}

FakeGamePlayer FakeGameManager::requester(const WireFrame& request) const {
    FakeGamePlayer client;
    auto known = usersByConnection.find(request.connection);
    if (known != usersByConnection.end()) {
        client.playerId = known->second.userId;
        client.name = known->second.name;
        client.address = known->second.address;
    } else {
        client.playerId = userIdByIndex[request.userIndex & 3];
        client.name = userNameByIndex[request.userIndex & 3];
    }
    client.state = kActiveConnecting;
    client.connection = request.connection;
    client.userIndex = request.userIndex;
    return client;
}

void FakeGameManager::pushToMembers(const FakeGameEntry& entry, const WireFrame& request, FakeScript& script,
                                    uint16_t id, const std::vector<uint8_t>& payload, bool requesterToo) {
    std::vector<uint32_t> reached;
    for (const FakeGamePlayer& member : entry.roster) {
        if (member.connection == 0 ||
            std::find(reached.begin(), reached.end(), member.connection) != reached.end())
            continue;
        reached.push_back(member.connection);
        if (member.connection == request.connection)
            push(script, id, payload);
        else if (mServer)
            mServer->notifyConnection(member.connection, member.userIndex, kComponent, id, payload);
    }
    if (requesterToo && std::find(reached.begin(), reached.end(), request.connection) == reached.end())
        push(script, id, payload);
}

void FakeGameManager::notifyMembers(const FakeGameEntry& entry, uint16_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint32_t> reached;
    for (const FakeGamePlayer& member : entry.roster) {
        if (member.connection == 0 || !mServer ||
            std::find(reached.begin(), reached.end(), member.connection) != reached.end())
            continue;
        reached.push_back(member.connection);
        mServer->notifyConnection(member.connection, member.userIndex, kComponent, id, payload);
    }
}

void FakeGameManager::announceJoining(const FakeGameEntry& entry, const FakeGamePlayer& joining) {
    for (const FakeGamePlayer& member : entry.roster) {
        if (member.connection != 0 && member.connection != joining.connection && mServer)
            mServer->notifyConnection(member.connection, member.userIndex, kComponent, 21,
                                      NotifyPlayerJoiningPayload(entry.game.gameId, joining));
    }
}

uint8_t FakeGameManager::freeSlot(const FakeGameEntry& entry) {
    // A pooled dedicated server holds its slot without being a player.
    const bool serverSlot = entry.game.hostId == kPooledServerId;
    for (unsigned slot = 0; slot < 255; ++slot) {
        if (serverSlot && slot == entry.game.hostSlot)
            continue;
        const bool taken = std::any_of(entry.roster.begin(), entry.roster.end(),
                                       [slot](const FakeGamePlayer& player) { return player.slotId == slot; });
        if (!taken)
            return static_cast<uint8_t>(slot);
    }
    return 255;
}

bool FakeGameManager::removeMember(uint32_t gameId, uint32_t playerId, int32_t reason) {
    FakeGameEntry* entry = find(gameId);
    if (entry == nullptr)
        return false;
    auto player = std::find_if(entry->roster.begin(), entry->roster.end(),
                               [playerId](const FakeGamePlayer& member) { return member.playerId == playerId; });
    if (player == entry->roster.end())
        return false;
    notifyMembers(*entry, 40, NotifyPlayerRemovedPayload(gameId, playerId, reason));
    entry->roster.erase(player);
    forgetLinks(*entry, playerId);
    entry->game.admins.erase(std::remove(entry->game.admins.begin(), entry->game.admins.end(), playerId),
                             entry->game.admins.end());
    if (entry->roster.empty())
        games.erase(games.begin() + (entry - games.data()));
    return true;
}

void FakeGameManager::linkDown(const WireFrame& request, uint32_t gameId, uint32_t target) {
    FakeGameEntry* entry = find(gameId);
    const uint32_t reporter = requester(request).playerId;
    if (entry == nullptr || reporter == target)
        return;
    auto member = [entry](uint32_t id) {
        return std::any_of(entry->roster.begin(), entry->roster.end(),
                           [id](const FakeGamePlayer& player) { return player.playerId == id; });
    };
    if (!member(reporter) || !member(target))
        return;
    auto admin = [entry](uint32_t id) {
        return std::find(entry->game.admins.begin(), entry->game.admins.end(), id) != entry->game.admins.end();
    };
    // The admin stays: the one that cannot reach it goes; between equals, the reporter.
    const uint32_t lost = admin(reporter) && !admin(target) ? target : reporter;
    removeMember(gameId, lost, kPlayerConnLost);
}

void FakeGameManager::linkUp(const WireFrame& request, uint32_t gameId, uint32_t target) {
    FakeGameEntry* entry = find(gameId);
    const uint32_t reporter = requester(request).playerId;
    auto member = [entry](uint32_t id) {
        return std::any_of(entry->roster.begin(), entry->roster.end(),
                           [id](const FakeGamePlayer& player) { return player.playerId == id; });
    };
    if (entry == nullptr || reporter == target || !member(reporter) || !member(target))
        return;
    const std::pair<uint32_t, uint32_t> link(reporter, target);
    if (std::find(entry->linksUp.begin(), entry->linksUp.end(), link) == entry->linksUp.end())
        entry->linksUp.push_back(link);
    // A link is up once both of its ends said so.
    auto up = [entry](uint32_t a, uint32_t b) {
        const auto& links = entry->linksUp;
        return std::find(links.begin(), links.end(), std::make_pair(a, b)) != links.end() &&
               std::find(links.begin(), links.end(), std::make_pair(b, a)) != links.end();
    };
    // In a client-server game hosted by a player (topology 0) the players
    // link with the host only; in a mesh, with every other player.
    const bool hostOnly = entry->game.topology == 0;
    for (FakeGamePlayer& player : entry->roster) {
        if (player.state != kActiveConnecting)
            continue;
        bool linked = true;
        for (const FakeGamePlayer& other : entry->roster) {
            if (other.playerId == player.playerId || (hostOnly && other.playerId != entry->game.hostId))
                continue;
            if (!up(player.playerId, other.playerId))
                linked = false;
        }
        if (!linked)
            continue;
        player.state = kActiveConnected;
        notifyMembers(*entry, 116, NotifyGamePlayerStateChangePayload(gameId, player.playerId, player.state));
        notifyMembers(*entry, 30, NotifyPlayerJoinCompletedPayload(gameId, player.playerId));
    }
}

void FakeGameManager::addPlayer(FakeOnlineServer& server, uint8_t userIndex, uint32_t gameId,
                                const FakeGamePlayer& player) {
    FakeGameEntry* entry = find(gameId);
    if (entry == nullptr)
        return;
    FakeGamePlayer joined = player;
    joined.gameId = gameId;
    joined.slotId = freeSlot(*entry);
    joined.connection = 0;
    entry->roster.push_back(joined);
    const std::vector<uint8_t> payload = NotifyPlayerJoiningPayload(gameId, joined);
    bool reached = false;
    for (const FakeGamePlayer& member : entry->roster) {
        if (member.connection != 0) {
            server.notifyConnection(member.connection, member.userIndex, kComponent, 21, payload);
            reached = true;
        }
    }
    if (!reached)
        server.notify(userIndex, kComponent, 21, payload);
}

FakeGame FakeGameManager::requestedGame(const HeatValue& record) {
    FakeGame game;
    game.gameId = nextGameId++;
    game.reportingId = game.gameId;
    game.name = record.textOf(0x9EE86D);
    game.state = kInitializing;
    game.settings = static_cast<uint32_t>(record.numberOf(0x9F3974));
    game.protocolVersionText = record.textOf(0xDB3D32);
    game.queueCapacity = static_cast<uint16_t>(record.numberOf(0xC63870));
    game.topology = static_cast<int32_t>(record.numberOf(0xBB4BF0));
    if (const HeatValue* slots = record.find(0xC23870)) {
        game.publicSlots = slots->elements.size() > 0 ? static_cast<uint16_t>(slots->elements[0].number) : 0;
        game.privateSlots = slots->elements.size() > 1 ? static_cast<uint16_t>(slots->elements[1].number) : 0;
    }
    return game;
}

FakeScript FakeGameManager::answer(const WireFrame& request) {
    HeatValue record;
    if (!DecodeHeat(request.payload, &record))
        return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_INVALID_GAME_ID));
    FakeGamePlayer client = requester(request);
    const std::vector<uint8_t> empty;
    switch (request.command) {
    case 1: {
        takeRequestedAddress(record, client);
        FakeGameEntry entry;
        entry.game = requestedGame(record);
        // A dynamic dedicated server's game takes the id the server reserved for it.
        if (const uint32_t reserved = static_cast<uint32_t>(record.numberOf(0xCA7A64))) {
            --nextGameId;
            entry.game.gameId = reserved;
            entry.game.reportingId = reserved;
        }
        if (client.address.ip != 0 || !client.address.hostName.empty())
            entry.game.hostAddresses = {client.address};
        if (!uuidPrefix.empty())
            entry.game.uuid = uuidPrefix + std::to_string(entry.game.gameId);
        entry.game.maxPlayers = static_cast<uint16_t>(record.numberOf(0xC2D878));
        entry.game.hostId = client.playerId;
        entry.game.admins = {client.playerId};
        client.gameId = entry.game.gameId;
        client.slotId = 0;
        entry.roster.push_back(client);
        games.push_back(entry);
        FakeScript script = reply(CreateGameResponsePayload(entry.game, entry.roster));
        if (dynamicServerAsk == HostAsk::OnCreate)
            pushHostAsk(request, script);
        // A dedicated server's creator is that server: its game is in the reply.
        if (entry.game.topology != 1 && entry.game.topology != 132)
            push(script, 20, NotifyJoinGamePayload(entry.game, entry.roster));
        return script;
    }
    case 2: {
        uint32_t gameId = static_cast<uint32_t>(record.numberOf(kTagGameId));
        FakeGameEntry* entry = find(gameId);
        if (entry == nullptr)
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_INVALID_GAME_ID));
        // The other client members hear of their own removal.
        for (const FakeGamePlayer& member : entry->roster) {
            if (member.connection != 0 && member.connection != request.connection && mServer)
                mServer->notifyConnection(member.connection, member.userIndex, kComponent, 40,
                                          NotifyPlayerRemovedPayload(gameId, member.playerId, 4));
        }
        games.erase(games.begin() + (entry - games.data()));
        return reply(DestroyGameResponsePayload(gameId));
    }
    case 3: {
        FakeGameEntry* entry = find(static_cast<uint32_t>(record.numberOf(kTagGameId)));
        if (entry == nullptr)
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_INVALID_GAME_ID));
        // Only an admin moves a game on (a table without admins lets anyone).
        const std::vector<uint32_t>& admins = entry->game.admins;
        if (!admins.empty() && std::find(admins.begin(), admins.end(), client.playerId) == admins.end())
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_PERMISSION_DENIED));
        const int32_t asked = static_cast<int32_t>(record.numberOf(0x9F3D21));
        if (holdPreGame && asked == kPreGame)
            return reply(empty);
        entry->game.state = asked;
        FakeScript script = reply(empty);
        pushToMembers(*entry, request, script, 100, NotifyGameStateChangePayload(entry->game.gameId, entry->game.state));
        if (endOnStart && entry->game.state == kInGame)
            endGame(*entry, request, script);
        return script;
    }
    case 9:
    case 21:
        return join(request, record);
    case 25: {
        takeRequestedAddress(record, client);
        FakeGameEntry entry;
        entry.game = requestedGame(record);
        entry.game.maxPlayers = static_cast<uint16_t>(entry.game.publicSlots + entry.game.privateSlots);
        // The pooled server is the topology and platform host in slot 0; as
        // a relay server it names its tunnel port in the mesh attributes,
        // and the game's UUID keys the players' tunnels.
        entry.game.meshAttributes = {{"tprt", std::to_string(kPooledServerTunnelPort)}};
        FakeAddress server;
        server.ip = kPooledServerIp;
        server.port = kPooledServerGamePort;
        server.single = true;
        entry.game.hostAddresses = {server};
        if (!uuidPrefix.empty())
            entry.game.uuid = uuidPrefix + std::to_string(entry.game.gameId);
        entry.game.hostId = kPooledServerId;
        entry.game.hostSlot = 0;
        entry.game.platformHostId = kPooledServerId;
        entry.game.platformHostSlot = 0;
        entry.game.admins = {client.playerId};
        client.gameId = entry.game.gameId;
        client.slotId = freeSlot(entry);
        client.state = kActiveConnected;  // alone in its game: nothing to link
        entry.roster.push_back(client);
        games.push_back(entry);
        FakeScript script = reply(JoinGameResponsePayload(entry.game.gameId));
        if (dynamicServerAsk == HostAsk::OnCreate)
            pushHostAsk(request, script);
        push(script, 20, NotifyJoinGamePayload(entry.game, entry.roster));
        games.back().game.state = kPreGame;
        push(script, 100, NotifyGameStateChangePayload(entry.game.gameId, kPreGame));
        return script;
    }
    case 11: {
        FakeGameEntry* entry = find(static_cast<uint32_t>(record.numberOf(kTagGameId)));
        if (entry == nullptr)
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_INVALID_GAME_ID));
        const uint32_t playerId = static_cast<uint32_t>(record.numberOf(0xC29900));
        for (auto player = entry->roster.begin(); player != entry->roster.end(); ++player) {
            if (player->playerId != playerId)
                continue;
            // Every member hears of the removal, the removed one included.
            FakeScript script = reply(empty);
            pushToMembers(*entry, request, script, 40,
                          NotifyPlayerRemovedPayload(entry->game.gameId, playerId,
                                                     static_cast<int32_t>(record.numberOf(0xCA5873)),
                                                     static_cast<uint16_t>(record.numberOf(0x8EED38))));
            forgetLinks(*entry, playerId);
            entry->roster.erase(player);
            entry->game.admins.erase(std::remove(entry->game.admins.begin(), entry->game.admins.end(), playerId),
                                     entry->game.admins.end());
            // A game its last player left is gone, as when his link is lost:
            // nobody finds it in the list to join it again.
            if (entry->roster.empty())
                games.erase(games.begin() + (entry - games.data()));
            return script;
        }
        return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_PLAYER_NOT_FOUND));
    }
    case 13: {
        if (criteriaRefused(record, 0x8F2A74))
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA),
                               MatchmakingCriteriaErrorPayload("game size: minimum above maximum"));
        takeRequestedAddress(record, client);
        const uint32_t sessionId = nextSessionId++;
        FakeScript script = reply(StartMatchmakingResponsePayload(sessionId));
        push(script, 12, NotifyMatchmakingAsyncStatusPayload(sessionId, 1));
        const std::string gameName = record.textOf(0x9EE86D);
        const uint16_t slots = static_cast<uint16_t>(record.numberOf(0xC2D878));
        const std::string protocol = record.textOf(0x9F6972);
        if (holdMatchmaking) {
            mHeldSessions.push_back(HeldSession{sessionId, client, gameName, slots, protocol});
            return script;
        }
        matchmake(client, gameName, slots, protocol, sessionId, script);
        return script;
    }
    case 14: {
        const uint32_t sessionId = static_cast<uint32_t>(record.numberOf(0xB73A64));
        FakeScript script = reply(empty);
        for (auto held = mHeldSessions.begin(); held != mHeldSessions.end(); ++held) {
            if (held->sessionId == sessionId) {
                push(script, 10, NotifyMatchmakingFinishedPayload(sessionId, 0, 4, client.playerId));
                mHeldSessions.erase(held);
                break;
            }
        }
        return script;
    }
    case 15: {
        const uint32_t gameId = static_cast<uint32_t>(record.numberOf(kTagGameId));
        finalizedGames.push_back(gameId);
        // The host's network is up: it is connected as soon as it is alone.
        FakeScript script = reply(empty);
        if (FakeGameEntry* entry = find(gameId)) {
            for (FakeGamePlayer& player : entry->roster) {
                if (player.playerId != client.playerId || player.state != kActiveConnecting)
                    continue;
                player.state = kActiveConnected;
                pushToMembers(*entry, request, script, 116,
                              NotifyGamePlayerStateChangePayload(gameId, player.playerId, player.state));
            }
        }
        return script;
    }
    case 26:
        sessionUpdates.push_back(static_cast<uint32_t>(record.numberOf(kTagGameId)));
        return reply(empty);
    case 29: {
        std::vector<MeshReport> reports;
        if (const HeatValue* list = record.find(0xD21CA7)) {
            for (const HeatValue& status : list->elements) {
                MeshReport report;
                report.gameId = static_cast<uint32_t>(record.numberOf(kTagGameId));
                report.targetPlayer = static_cast<uint32_t>(status.numberOf(0xC29900));
                report.status = static_cast<int32_t>(status.numberOf(0xCF4874));
                reports.push_back(report);
            }
        }
        meshReports.insert(meshReports.end(), reports.begin(), reports.end());
        for (const MeshReport& report : reports) {
            if (report.status == kLinkDisconnected)
                linkDown(request, report.gameId, report.targetPlayer);
            else if (report.status == kLinkConnected)
                linkUp(request, report.gameId, report.targetPlayer);
        }
        return reply(empty);
    }
    case 102: {
        const uint32_t listId = static_cast<uint32_t>(record.numberOf(0x9ECA64));
        mSubscriptions.erase(std::remove_if(mSubscriptions.begin(), mSubscriptions.end(),
                                            [listId](const Subscription& held) { return held.listId == listId; }),
                             mSubscriptions.end());
        return reply(empty);
    }
    case 100:
    case 101: {
        if (criteriaRefused(record, 0x9ECA64))
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA),
                               MatchmakingCriteriaErrorPayload("game size: minimum above maximum"));
        const uint32_t listId = nextListId++;
        if (request.command == 101)
            mSubscriptions.push_back(Subscription{listId, request.connection, request.userIndex});
        FakeScript script = reply(GetGameListResponsePayload(listId, 100));
        std::vector<HeatValue> listed;
        for (size_t i = 0; i < games.size() && listed.size() < 2; ++i)
            listed.push_back(BrowserGameRecord(games[i].game, games[i].roster, 80));
        push(script, 201, NotifyGameListUpdatePayload(listId, listed, {900001, 900002}, 1));
        return script;
    }
    case 103: {
        const HeatValue* ids = record.find(0x9E992C);
        FakeGameEntry* entry = ids && !ids->elements.empty() ? find(static_cast<uint32_t>(ids->elements[0].number)) : nullptr;
        if (entry == nullptr)
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_INVALID_GAME_ID));
        return reply(GetFullGameDataResponsePayload(entry->game, entry->roster));
    }
    case 104:
        return reply(MatchmakingConfigPayload());
    case 4:
    case 5:
    case 7:
    case 8:
    case 18:
    case 19:
    case 20:
    case 22:
    case 23:
    case 27:
    case 106:
    case 107:
    case 108:
    case 109:
    case 110:
        return changeGame(request, record);
    case 105: {
        std::vector<HeatValue> found;
        if (const HeatValue* ids = record.find(0x9ECCF4)) {
            for (const HeatValue& id : ids->elements) {
                if (FakeGameEntry* entry = find(static_cast<uint32_t>(id.number)))
                    found.push_back(BrowserGameRecord(entry->game, entry->roster));
            }
        }
        return reply(GameBrowserDataListPayload(found));
    }
    default:
        return reply(empty);
    }
}

FakeScript FakeGameManager::join(const WireFrame& request, const HeatValue& record) {
    FakeGamePlayer client = requester(request);
    takeRequestedAddress(record, client);
    FakeGameEntry* entry = find(static_cast<uint32_t>(record.numberOf(kTagGameId)));
    if (entry == nullptr && record.numberOf(kTagGameId) == 0) {
        // By user: the game the named user (by id, else by name) is in.
        const HeatValue* user = record.find(0xD73972);
        const uint32_t userId = user ? static_cast<uint32_t>(user->numberOf(0xA64000)) : 0;
        const std::string userName = user ? user->textOf(0xBA1B65) : std::string();
        for (FakeGameEntry& candidate : games) {
            for (const FakeGamePlayer& player : candidate.roster) {
                if ((userId != 0 && player.playerId == userId) || (userId == 0 && !userName.empty() &&
                                                                   player.name == userName))
                    entry = &candidate;
            }
            if (entry)
                break;
        }
    }
    if (entry == nullptr)
        return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_INVALID_GAME_ID));
    const int32_t slotType = static_cast<int32_t>(record.numberOf(0xCECBF4));
    size_t taken = 0;
    for (const FakeGamePlayer& player : entry->roster)
        taken += player.slotType == slotType ? 1 : 0;
    if (taken >= (slotType == 1 ? entry->game.privateSlots : entry->game.publicSlots))
        return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_GAME_FULL));
    if (entry->game.state == kInGame && (entry->game.settings & kJoinInProgressSupported) == 0)
        return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_GAME_IN_PROGRESS));
    if (!protocolsMatch(record.textOf(0x9F6972), entry->game.protocolVersionText))
        return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH));
    client.gameId = entry->game.gameId;
    client.slotType = slotType;
    client.slotId = freeSlot(*entry);
    client.teamIndex = static_cast<uint16_t>(record.numberOf(0xD29938, 0xFFFF));
    client.teamId = static_cast<uint16_t>(record.numberOf(0xD2586D, 0xFFFF));
    announceJoining(*entry, client);
    entry->roster.push_back(client);
    FakeScript script = reply(JoinGameResponsePayload(entry->game.gameId));
    push(script, 20, NotifyJoinGamePayload(entry->game, entry->roster));
    return script;
}

void FakeGameManager::matchmake(const FakeGamePlayer& requesting, const std::string& gameName, uint16_t slots,
                                const std::string& protocol, uint32_t sessionId, FakeScript& script) {
    FakeGamePlayer client = requesting;
    FakeGameEntry* found = nullptr;
    for (FakeGameEntry& entry : games) {
        if (entry.roster.size() < entry.game.publicSlots &&
            (entry.game.state != kInGame || (entry.game.settings & kJoinInProgressSupported) != 0)) {
            found = &entry;
            break;
        }
    }
    const int32_t result = found ? 2 : 0;  // joined an existing game, or created a new one
    if (found == nullptr) {
        FakeGameEntry created;
        created.game.gameId = nextGameId++;
        created.game.reportingId = created.game.gameId;
        created.game.name = gameName;
        created.game.state = kInitializing;
        created.game.publicSlots = slots;
        created.game.hostId = client.playerId;
        // The creator hosts the peer-hosted game and is its admin.
        created.game.platformHostId = client.playerId;
        created.game.admins = {client.playerId};
        created.game.protocolVersionText = protocol;
        games.push_back(created);
        found = &games.back();
    }
    client.gameId = found->game.gameId;
    client.slotId = freeSlot(*found);
    if (result == 0)
        client.state = kActiveConnected;  // the game's maker, alone in it
    announceJoining(*found, client);
    found->roster.push_back(client);
    push(script, 20, NotifyJoinGamePayload(found->game, found->roster, 0, sessionId));
    push(script, 10, NotifyMatchmakingFinishedPayload(sessionId, found->game.gameId, result, client.playerId));
}

void FakeGameManager::finishMatchmaking(FakeOnlineServer& server, uint32_t sessionId) {
    for (auto held = mHeldSessions.begin(); held != mHeldSessions.end(); ++held) {
        if (held->sessionId != sessionId)
            continue;
        FakeScript script;
        matchmake(held->client, held->gameName, held->slots, held->protocol, sessionId, script);
        for (const FakePush& each : script.pushes)
            server.notifyConnection(held->client.connection, held->client.userIndex, each.component,
                                    each.notificationId, each.payload);
        mHeldSessions.erase(held);
        return;
    }
}

void FakeGameManager::updateSubscriptions(FakeOnlineServer& server) {
    std::vector<HeatValue> listed;
    for (const FakeGameEntry& entry : games)
        listed.push_back(BrowserGameRecord(entry.game, entry.roster, 80));
    for (const Subscription& subscription : mSubscriptions)
        server.notifyConnection(subscription.connection, subscription.userIndex, kComponent, 201,
                                NotifyGameListUpdatePayload(subscription.listId, listed, {}, 0));
}

namespace {

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The entries of a map member, in the order they came.
FakeAttributes attributesOf(const HeatValue& record, uint32_t tag) {
    FakeAttributes attributes;
    if (const HeatValue* map = record.find(tag)) {
        for (const auto& entry : map->entries)
            attributes.emplace_back(entry.first.text, entry.second.text);
    }
    return attributes;
}

void mergeAttributes(FakeAttributes& into, const FakeAttributes& changed) {
    for (const auto& entry : changed) {
        auto held = std::find_if(into.begin(), into.end(),
                                 [&entry](const std::pair<std::string, std::string>& present) {
                                     return sameNameIgnoringCase(present.first, entry.first);
                                 });
        if (held != into.end())
            held->second = entry.second;
        else
            into.push_back(entry);
    }
}

FakeGamePlayer* memberOf(FakeGameEntry& entry, uint32_t playerId) {
    for (FakeGamePlayer& player : entry.roster) {
        if (player.playerId == playerId)
            return &player;
    }
    return nullptr;
}

}  // namespace

// Back in the pool the server holds no game: after the state change every
// member hears of each player's removal and the roster empties.
void FakeGameManager::endGame(FakeGameEntry& entry, const WireFrame& request, FakeScript& script) {
    entry.game.state = 7;  // RESETABLE
    pushToMembers(entry, request, script, 100, NotifyGameStateChangePayload(entry.game.gameId, entry.game.state));
    const std::vector<FakeGamePlayer> leaving = entry.roster;
    for (const FakeGamePlayer& player : leaving)
        pushToMembers(entry, request, script, 40,
                      NotifyPlayerRemovedPayload(entry.game.gameId, player.playerId, 5));  // GAME_ENDED
    entry.roster.clear();
    entry.linksUp.clear();
}

// Accepted changes of a game: the table changes, the reply goes out and
// every member is told. A change of a game the table does not hold is
// answered empty.
FakeScript FakeGameManager::changeGame(const WireFrame& request, const HeatValue& record) {
    FakeGameEntry* entry = find(static_cast<uint32_t>(record.numberOf(kTagGameId)));
    if (entry == nullptr)
        return reply({});  // no game of the table: accepted, nothing to tell
    FakeGame& game = entry->game;
    const uint32_t playerId = static_cast<uint32_t>(record.numberOf(0xC29900));
    const FakeGamePlayer client = requester(request);
    FakeScript script = reply({});
    switch (request.command) {
    case 4:
        game.settings = static_cast<uint32_t>(record.numberOf(0x9F3974));
        pushToMembers(*entry, request, script, 110, NotifyGameSettingsChangePayload(game.gameId, game.settings));
        break;
    case 5: {
        if (const HeatValue* slots = record.find(0xC23870)) {
            game.publicSlots = slots->elements.size() > 0 ? static_cast<uint16_t>(slots->elements[0].number) : 0;
            game.privateSlots = slots->elements.size() > 1 ? static_cast<uint16_t>(slots->elements[1].number) : 0;
        }
        std::vector<std::pair<uint16_t, uint16_t>> teams;
        if (const HeatValue* asked = record.find(0xD23870)) {
            for (size_t index = 0; index < asked->elements.size() && index < game.teams.size(); ++index) {
                game.teams[index].capacity = static_cast<uint16_t>(asked->elements[index].numberOf(0xD23870));
                game.teams[index].teamId = static_cast<uint16_t>(asked->elements[index].numberOf(0xD29900));
            }
        }
        for (const FakeTeam& team : game.teams)
            teams.emplace_back(team.capacity, team.teamId);
        pushToMembers(*entry, request, script, 111,
                      NotifyGameCapacityChangePayload(game.gameId, game.publicSlots, game.privateSlots, teams));
        break;
    }
    case 7: {
        FakeAttributes changed = attributesOf(record, 0x874D32);
        mergeAttributes(game.attributes, changed);
        pushToMembers(*entry, request, script, 80, NotifyGameAttribChangePayload(game.gameId, changed));
        break;
    }
    case 8: {
        FakeGamePlayer* player = memberOf(*entry, playerId);
        if (player == nullptr)
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_PLAYER_NOT_FOUND));
        FakeAttributes changed = attributesOf(record, 0x874D32);
        mergeAttributes(player->attributes, changed);
        pushToMembers(*entry, request, script, 90, NotifyPlayerAttribChangePayload(game.gameId, playerId, changed));
        break;
    }
    case 18: {
        FakeGamePlayer* player = memberOf(*entry, playerId);
        if (player == nullptr)
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_PLAYER_NOT_FOUND));
        const HeatValue* data = record.find(0x8E4874);
        player->customData = data ? data->text : std::string();
        pushToMembers(*entry, request, script, 95,
                      NotifyPlayerCustomDataChangePayload(game.gameId, playerId, player->customData));
        break;
    }
    case 19:
        game.state = 8;  // REPLAY_SETUP
        pushToMembers(*entry, request, script, 100, NotifyGameStateChangePayload(game.gameId, game.state));
        break;
    case 20:
        endGame(*entry, request, script);
        break;
    case 22:
    case 27: {
        // A group's leave, or a ban: the player goes, as by removePlayer.
        FakeGamePlayer* player = memberOf(*entry, playerId);
        if (player == nullptr)
            break;  // a ban of a user who is not in the game changes nothing
        const int32_t reason = request.command == 22 ? 7 : 9;  // GROUP_LEFT, PLAYER_KICKED_WITH_BAN
        pushToMembers(*entry, request, script, 40,
                      NotifyPlayerRemovedPayload(game.gameId, playerId, reason,
                                                 static_cast<uint16_t>(record.numberOf(0x8EED38))));
        forgetLinks(*entry, playerId);
        entry->roster.erase(entry->roster.begin() + (player - entry->roster.data()));
        break;
    }
    case 23: {
        const uint32_t newHost = static_cast<uint32_t>(record.numberOf(0xA2FCF4));
        FakeGamePlayer* host = memberOf(*entry, newHost);
        if (host == nullptr)
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_PLAYER_NOT_FOUND));
        game.hostId = newHost;
        game.hostSlot = host->slotId;
        pushToMembers(*entry, request, script, 70,
                      NotifyHostMigrationStartPayload(game.gameId, newHost, host->slotId, 0));
        pushToMembers(*entry, request, script, 60, NotifyHostMigrationFinishedPayload(game.gameId));
        break;
    }
    case 106:
    case 107:
    case 110: {
        const int32_t operation = request.command == 106 ? 0 : request.command == 107 ? 1 : 2;
        auto drop = [&game](uint32_t id) {
            game.admins.erase(std::remove(game.admins.begin(), game.admins.end(), id), game.admins.end());
        };
        if (operation == 1) {
            drop(playerId);
        } else {
            if (operation == 2)
                drop(client.playerId);
            game.admins.push_back(playerId);
        }
        pushToMembers(*entry, request, script, 202,
                      NotifyAdminListChangePayload(game.gameId, playerId, operation, client.playerId));
        break;
    }
    case 108: {
        FakeGamePlayer* player = memberOf(*entry, playerId);
        const uint16_t teamIndex = static_cast<uint16_t>(record.numberOf(0xD29938));
        if (player == nullptr || teamIndex >= game.teams.size())
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_PLAYER_NOT_FOUND));
        player->teamIndex = teamIndex;
        player->teamId = game.teams[teamIndex].teamId;
        pushToMembers(*entry, request, script, 117,
                      NotifyGamePlayerTeamChangePayload(game.gameId, playerId, player->teamId, teamIndex));
        break;
    }
    case 109: {
        uint16_t teamIndex = static_cast<uint16_t>(record.numberOf(0xD29938));
        const uint16_t oldTeamId = static_cast<uint16_t>(record.numberOf(0xBF4A64));
        const uint16_t newTeamId = static_cast<uint16_t>(record.numberOf(0xBB4A64));
        if (teamIndex == 0xFFFF) {
            for (size_t index = 0; index < game.teams.size(); ++index) {
                if (game.teams[index].teamId == oldTeamId)
                    teamIndex = static_cast<uint16_t>(index);
            }
        }
        if (teamIndex >= game.teams.size())
            return ErrorScript(ErrorField(Vexor::GAMEMANAGER_ERR_PLAYER_NOT_FOUND));
        const uint16_t previous = game.teams[teamIndex].teamId;
        game.teams[teamIndex].teamId = newTeamId;
        pushToMembers(*entry, request, script, 118,
                      NotifyGameTeamIdChangePayload(game.gameId, teamIndex, previous, newTeamId));
        break;
    }
    default:
        break;
    }
    return script;
}

}  // namespace vexortest
