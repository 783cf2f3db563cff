#include "online/FakeGameManager.h"

namespace vexortest {

namespace {

const uint32_t kNetworkAddressValueTag = 0xDA1B35;
const uint32_t kHostNameAlternative = 4;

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

HeatValue roster(const std::vector<FakeGamePlayer>& players) {
    HeatValue list = HeatValue::List(HEAT_STRUCT);
    for (const FakeGamePlayer& player : players)
        list.elements.push_back(FakeGameManager::PlayerRecord(player));
    return list;
}

}  // namespace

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
    HeatValue admins = HeatValue::List(HEAT_UINT32);
    for (uint32_t admin : game.admins)
        admins.elements.push_back(HeatValue::Integer(HEAT_UINT32, admin));
    HeatValue slots = HeatValue::List(HEAT_UINT16);
    slots.elements.push_back(HeatValue::Integer(HEAT_UINT16, game.publicSlots));
    slots.elements.push_back(HeatValue::Integer(HEAT_UINT16, game.privateSlots));
    HeatValue addresses = HeatValue::List(HEAT_UNION);
    for (const FakeAddress& where : game.hostAddresses)
        addresses.elements.push_back(address(where));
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

}  // namespace vexortest
