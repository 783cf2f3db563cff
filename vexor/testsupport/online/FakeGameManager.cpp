#include "online/FakeGameManager.h"

#include <initializer_list>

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
                                                                       int32_t result, uint32_t userId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9A9D00, 80).u32(0x9E9900, gameId).u32(0xB61E26, 100).u32(0xB73A64, sessionId);
    record.i32(0xCB3B34, result).u32(0xD73A64, userId);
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
const int32_t kInGame = 131;
const int32_t kActiveConnecting = 2;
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
    for (uint16_t command : {1, 2, 3, 9, 11, 13, 14, 15, 26, 29, 100, 101, 102, 103, 104, 105})
        server.respond(kComponent, command, [this](const WireFrame& request) { return answer(request); });
}

FakeGameEntry* FakeGameManager::find(uint32_t gameId) {
    for (FakeGameEntry& entry : games) {
        if (entry.game.gameId == gameId)
            return &entry;
    }
    return nullptr;
}

void FakeGameManager::addPlayer(FakeOnlineServer& server, uint8_t userIndex, uint32_t gameId,
                                const FakeGamePlayer& player) {
    FakeGameEntry* entry = find(gameId);
    if (entry == nullptr)
        return;
    FakeGamePlayer joined = player;
    joined.gameId = gameId;
    joined.slotId = static_cast<uint8_t>(entry->roster.size());
    entry->roster.push_back(joined);
    server.notify(userIndex, kComponent, 21, NotifyPlayerJoiningPayload(gameId, joined));
}

FakeScript FakeGameManager::answer(const WireFrame& request) {
    HeatValue record;
    if (!DecodeHeat(request.payload, &record))
        return ErrorScript(GAMEMANAGER_ERR_INVALID_GAME_ID);
    const uint8_t index = request.userIndex & 3;
    FakeGamePlayer client;
    client.playerId = userIdByIndex[index];
    client.name = userNameByIndex[index];
    client.state = kActiveConnecting;
    const std::vector<uint8_t> empty;
    switch (request.command) {
    case 1: {
        FakeGameEntry entry;
        entry.game.gameId = nextGameId++;
        entry.game.name = record.textOf(0x9EE86D);
        entry.game.state = kInitializing;
        entry.game.settings = static_cast<uint32_t>(record.numberOf(0x9F3974));
        entry.game.protocolVersionText = record.textOf(0xDB3D32);
        entry.game.maxPlayers = static_cast<uint16_t>(record.numberOf(0xC2D878));
        if (const HeatValue* slots = record.find(0xC23870)) {
            entry.game.publicSlots = slots->elements.size() > 0 ? static_cast<uint16_t>(slots->elements[0].number) : 0;
            entry.game.privateSlots = slots->elements.size() > 1 ? static_cast<uint16_t>(slots->elements[1].number) : 0;
        }
        entry.game.hostId = client.playerId;
        client.gameId = entry.game.gameId;
        client.slotId = 0;
        entry.roster.push_back(client);
        games.push_back(entry);
        return reply(CreateGameResponsePayload(entry.game, entry.roster));
    }
    case 2: {
        uint32_t gameId = static_cast<uint32_t>(record.numberOf(kTagGameId));
        FakeGameEntry* entry = find(gameId);
        if (entry == nullptr)
            return ErrorScript(GAMEMANAGER_ERR_INVALID_GAME_ID);
        games.erase(games.begin() + (entry - games.data()));
        return reply(DestroyGameResponsePayload(gameId));
    }
    case 3: {
        FakeGameEntry* entry = find(static_cast<uint32_t>(record.numberOf(kTagGameId)));
        if (entry == nullptr)
            return ErrorScript(GAMEMANAGER_ERR_INVALID_GAME_ID);
        entry->game.state = static_cast<int32_t>(record.numberOf(0x9F3D21));
        FakeScript script = reply(empty);
        push(script, 100, NotifyGameStateChangePayload(entry->game.gameId, entry->game.state));
        return script;
    }
    case 9: {
        FakeGameEntry* entry = find(static_cast<uint32_t>(record.numberOf(kTagGameId)));
        if (entry == nullptr)
            return ErrorScript(GAMEMANAGER_ERR_INVALID_GAME_ID);
        const int32_t slotType = static_cast<int32_t>(record.numberOf(0xCECBF4));
        size_t taken = 0;
        for (const FakeGamePlayer& player : entry->roster)
            taken += player.slotType == slotType ? 1 : 0;
        if (taken >= (slotType == 1 ? entry->game.privateSlots : entry->game.publicSlots))
            return ErrorScript(GAMEMANAGER_ERR_GAME_FULL);
        if (entry->game.state == kInGame && (entry->game.settings & kJoinInProgressSupported) == 0)
            return ErrorScript(GAMEMANAGER_ERR_GAME_IN_PROGRESS);
        if (!protocolsMatch(record.textOf(0x9F6972), entry->game.protocolVersionText))
            return ErrorScript(GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH);
        client.gameId = entry->game.gameId;
        client.slotType = slotType;
        client.slotId = static_cast<uint8_t>(entry->roster.size());
        entry->roster.push_back(client);
        FakeScript script = reply(JoinGameResponsePayload(entry->game.gameId));
        push(script, 20, NotifyJoinGamePayload(entry->game, entry->roster));
        return script;
    }
    case 11: {
        FakeGameEntry* entry = find(static_cast<uint32_t>(record.numberOf(kTagGameId)));
        if (entry == nullptr)
            return ErrorScript(GAMEMANAGER_ERR_INVALID_GAME_ID);
        const uint32_t playerId = static_cast<uint32_t>(record.numberOf(0xC29900));
        for (auto player = entry->roster.begin(); player != entry->roster.end(); ++player) {
            if (player->playerId != playerId)
                continue;
            entry->roster.erase(player);
            // The client is the one connected member; it hears of every removal, its own included.
            FakeScript script = reply(empty);
            push(script, 40,
                 NotifyPlayerRemovedPayload(entry->game.gameId, playerId, static_cast<int32_t>(record.numberOf(0xCA5873)),
                                            static_cast<uint16_t>(record.numberOf(0x8EED38))));
            return script;
        }
        return ErrorScript(GAMEMANAGER_ERR_PLAYER_NOT_FOUND);
    }
    case 13: {
        if (criteriaRefused(record, 0x8F2A74))
            return ErrorScript(GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA,
                               MatchmakingCriteriaErrorPayload("game size: minimum above maximum"));
        const uint32_t sessionId = nextSessionId++;
        FakeScript script = reply(StartMatchmakingResponsePayload(sessionId));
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
            created.game.name = record.textOf(0x9EE86D);
            created.game.state = kInitializing;
            created.game.publicSlots = static_cast<uint16_t>(record.numberOf(0xC2D878));
            created.game.hostId = client.playerId;
            created.game.protocolVersionText = record.textOf(0x9F6972);
            games.push_back(created);
            found = &games.back();
        }
        client.gameId = found->game.gameId;
        client.slotId = static_cast<uint8_t>(found->roster.size());
        found->roster.push_back(client);
        push(script, 20, NotifyJoinGamePayload(found->game, found->roster, 0, sessionId));
        push(script, 10, NotifyMatchmakingFinishedPayload(sessionId, found->game.gameId, result, client.playerId));
        return script;
    }
    case 100:
    case 101: {
        if (criteriaRefused(record, 0x9ECA64))
            return ErrorScript(GAMEMANAGER_ERR_INVALID_MATCHMAKING_CRITERIA,
                               MatchmakingCriteriaErrorPayload("game size: minimum above maximum"));
        const uint32_t listId = nextListId++;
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
            return ErrorScript(GAMEMANAGER_ERR_INVALID_GAME_ID);
        return reply(GetFullGameDataResponsePayload(entry->game, entry->roster));
    }
    case 104:
        return reply(MatchmakingConfigPayload());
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
    default:  // 14, 15, 26, 29, 102: accepted with an empty answer
        return reply(empty);
    }
}

}  // namespace vexortest
