// A game-list update of 50 games with 8 players of 4 attributes each, decoded
// and handed to its handler through the game-manager proxy, against a
// protobuf parse of the equivalent message (gamebrowserrecords.proto): time
// and allocations, goal within 1.5x. The update is written by the fake
// server's own writer.
#include "gamemanagercomponent.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"
#include "bench/gamebrowserrecords.pb.h"

#include "VexorSDK/debug.h"
#include "online/FakeGameManager.h"

#include "BenchAllocations.h"

#include <string>
#include <vector>

namespace {

// Builds one game list twice, as Heat bytes and as a serialized protobuf message, and times how
// each is consumed. The Heat bytes go to the proxy's handleNotification, which ends either in the
// plain handler of gSeen or in the API with a listener on top. Payloads are built before the
// measured part, so only decoding and what follows it is counted. The three size constants and the
// attribute helpers feed both builders, and a field changed in heatUpdate needs the same change in
// protoPayload for the comparison to hold.
const int kGames = 50;
// Doubles as the public slot count, and half of it is the team size in protoPayload. Players
// alternate between two teams of capacity 4, so 8 fills both exactly.
const int kPlayers = 8;
// One update therefore carries 50 * 8 * 4 = 1600 player attributes.
const int kAttributes = 4;

// The proxy's log lines would dominate what is measured.
struct Quiet {
    // Runs during static initialization of gQuiet, so the hook is cleared before main starts a
    // benchmark.
    Quiet() { Vexor::Debug::SetLoggingHook(nullptr, nullptr); }
} gQuiet;

struct Seen {
    uint64_t count = 0;
    // Reads the decoded list, so the handler depends on the result of the decode; an update from
    // heatUpdate adds 50.
    void onUpdate(const Vexor::GameManager::NotifyGameListUpdate* update) { count += update->getUpdatedGames().size(); }
} gSeen;

std::string attributeName(int i) { return "attribute" + std::to_string(i); }
// Game, player and index all go into the text, as in "value 12.3.1", so no two attributes of an
// update share a value.
std::string attributeValue(int game, int player, int i) {
    return "value " + std::to_string(game) + "." + std::to_string(player) + "." + std::to_string(i);
}

// An update of games firstId.. (all new after an update of another range:
// churn; the same range again: update only), removing `removed`.
std::vector<uint8_t> heatUpdate(uint32_t firstId, const std::vector<uint32_t>& removed) {
        std::vector<vexortest::HeatValue> games;
        for (int g = 0; g < kGames; ++g) {
            vexortest::FakeGame game;
            // Ids run from firstId to firstId + 49, so the ranges starting at 1000 and 5000 never
            // overlap.
            game.gameId = firstId + g;
            game.name = "game " + std::to_string(g);
            game.state = 130;
            game.publicSlots = kPlayers;
            game.protocolVersionText = "match_any_protocol";
            game.attributes = {{"map", "harbour"}, {"mode", "ctf"}};
            game.hostAddresses = {{"host" + std::to_string(g) + ".example", 3659}};
            game.teams = {{4, 1, 0}, {4, 2, 1}};
            std::vector<vexortest::FakeGamePlayer> roster;
            for (int p = 0; p < kPlayers; ++p) {
                vexortest::FakeGamePlayer player;
                // Unique within an update: game 2, player 3 gives 100019, and the last player is
                // 100399. The id does not depend on firstId, so both churn ranges carry the same
                // players.
                player.playerId = 100000 + g * kPlayers + p;
                player.name = "Player_" + std::to_string(player.playerId);
                player.externalId = player.playerId * 7ull;
                // Even players go to team 1 and odd ones to team 2, the two ids listed in
                // game.teams.
                player.teamId = static_cast<uint16_t>(1 + p % 2);
                for (int a = 0; a < kAttributes; ++a)
                    player.attributes.emplace_back(attributeName(a), attributeValue(g, p, a));
                roster.push_back(player);
            }
            games.push_back(vexortest::FakeGameManager::BrowserGameRecord(game, roster, 50 + g));
        }
        return vexortest::FakeGameManager::NotifyGameListUpdatePayload(3, games, removed, 1);
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The removed ids 1 and 2 are not among the games sent, and protoPayload lists the same
// two.
const std::vector<uint8_t>& heatPayload() {
    static const std::vector<uint8_t> bytes = heatUpdate(1000, {1, 2});
    return bytes;
}

std::vector<uint32_t> idRange(uint32_t firstId) {
    std::vector<uint32_t> ids;
    for (int g = 0; g < kGames; ++g)
        ids.push_back(firstId + g);
    return ids;
}

struct Listener : Vexor::GameManager::GameManagerAPIListener {
    void onGameBrowserListUpdated(Vexor::GameManager::GameBrowserList*, const GameBrowserGameVector* removed,
                                  const GameBrowserGameVector* updated) override {
        count += removed->size() + updated->size();
    }
    uint64_t count = 0;
};

// Decode, list update, roster merge and listener dispatch of a game-list
// update through the API. range(0): 0 update only, 1 churn (every game
// replaced); range(1): the API's pool reservations (0 none, 1 fifty games).
void BM_ListApply_GameListUpdate50x8x4(benchmark::State& state) {
    const bool churn = state.range(0) != 0;
    Vexor::GameManager::GameManager proxy(nullptr);
    Vexor::GameManager::GameManagerAPI::GameManagerApiParams params;
    // With range(1) set, the per-list figure is 2 * 50 = 100, the same number
    // createLocalGameBrowserList is given below.
    params.mMaxGames = state.range(1) ? 4 : 0;
    params.mMaxGameBrowserGamesPerList = state.range(1) ? 2 * kGames : 0;
    Vexor::GameManager::GameManagerAPI api(nullptr, params, nullptr, Vexor::MEM_GROUP_GAMEBROWSER, 0, &proxy);
    Listener listener;
    api.addListener(&listener);
    // A list needs a server response to be created from, so one is written by the fake server and
    // decoded. Its list id 3 is the one the updates carry.
    std::vector<uint8_t> created = vexortest::FakeGameManager::GetGameListResponsePayload(3, 100);
    Vexor::GameManager::GetGameListResponse response(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    Vexor::RawBuffer buffer(created.data(), static_cast<uint32_t>(created.size()));
    // Marks the bytes already in the vector as written; the buffer would otherwise hold no data to
    // decode.
    buffer.put(static_cast<uint32_t>(created.size()));
    Vexor::HeatDecoder decoder(nullptr, false, 0);
    decoder.decode(&buffer, &response);
    // The list has to exist before the first notification, which addresses it by id.
    api.createLocalGameBrowserList(Vexor::GameManager::GameBrowserList::LIST_TYPE_SUBSCRIPTION, 2 * kGames, response);
    // Churn alternates two ranges, each removing the other.
    const std::vector<uint8_t> first = heatUpdate(1000, churn ? idRange(5000) : std::vector<uint32_t>());
    // Without churn both payloads are equal, so the measured lambda flips between them in either
    // mode and does the same work around the call.
    const std::vector<uint8_t> second = churn ? heatUpdate(5000, idRange(1000)) : first;
    // Fills the list before measuring. As flip starts false, the first measured update is the
    // second payload: under churn it removes 1000 to 1049 and adds 5000 to 5049, and the next one
    // reverses that.
    proxy.handleNotification(201, first.data(), static_cast<uint32_t>(first.size()));
    bool flip = false;
    runCounting(state, [&] {
        const std::vector<uint8_t>& bytes = flip ? first : second;
        flip = !flip;
        proxy.handleNotification(201, bytes.data(), static_cast<uint32_t>(bytes.size()));
    });
    // The listener was declared after the API and is destroyed before it, so it is taken off
    // first.
    api.removeListener(&listener);
}

// Mirrors heatUpdate(1000, {1, 2}) field by field, including list id 3, the final flag and a score
// of 50 + g.
std::string protoPayload() {
    vexorbench::GameListUpdate update;
    update.set_is_final_update(1);
    update.set_list_id(3);
    update.add_removed_game_list(1);
    update.add_removed_game_list(2);
    for (int g = 0; g < kGames; ++g) {
        vexorbench::BrowserGame* game = update.add_updated_games();
        (*game->mutable_game_attribs())["map"] = "harbour";
        (*game->mutable_game_attribs())["mode"] = "ctf";
        game->add_slot_capacities(kPlayers);
        game->add_slot_capacities(0);
        game->set_fit_score(50 + g);
        game->set_game_id(1000 + g);
        game->set_game_name("game " + std::to_string(g));
        game->set_game_state(130);
        // Host and port are joined into one string, where the Heat record is given them
        // separately.
        game->add_host_addresses("host" + std::to_string(g) + ".example:3659");
        game->add_player_counts(kPlayers);
        game->add_player_counts(0);
        for (int t = 0; t < 2; ++t) {
            vexorbench::BrowserTeam* team = game->add_teams();
            team->set_team_capacity(4);
            team->set_team_id(1 + t);
            team->set_team_size(kPlayers / 2);
        }
        game->set_game_protocol_version_string("match_any_protocol");
        for (int p = 0; p < kPlayers; ++p) {
            vexorbench::BrowserPlayer* player = game->add_game_roster();
            // The same formula as in heatUpdate, so names and external ids derived from it match
            // too.
            const uint32_t id = 100000 + g * kPlayers + p;
            player->set_player_id(id);
            player->set_player_name("Player_" + std::to_string(id));
            player->set_external_id(id * 7ull);
            player->set_team_id(1 + p % 2);
            player->set_team_index(0xFFFF);
            for (int a = 0; a < kAttributes; ++a)
                (*player->mutable_player_attribs())[attributeName(a)] = attributeValue(g, p, a);
        }
    }
    return update.SerializeAsString();
}

void BM_HeatDispatch_GameListUpdate50x8x4(benchmark::State& state) {
    Vexor::GameManager::GameManager proxy(nullptr);
    // Set before the first notification, so that decoded updates reach gSeen.
    proxy.setNotifyGameListUpdateHandler(
        Vexor::GameManager::GameManager::NotifyGameListUpdateCb(&gSeen, &Seen::onUpdate));
    const std::vector<uint8_t>& bytes = heatPayload();
    runCounting(state, [&] { proxy.handleNotification(201, bytes.data(), static_cast<uint32_t>(bytes.size())); });
}

void BM_ProtoDispatch_GameListUpdate50x8x4(benchmark::State& state) {
    const std::string bytes = protoPayload();
    runCounting(state, [&] {
        // A new message per pass puts its construction and destruction into the measurement along
        // with the parse.
        vexorbench::GameListUpdate update;
        update.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        gSeen.count += update.updated_games_size();
    });
}

}  // namespace

BENCHMARK(BM_HeatDispatch_GameListUpdate50x8x4);
BENCHMARK(BM_ProtoDispatch_GameListUpdate50x8x4);
// The pairs are churn and pool reservation, so all four combinations run.
BENCHMARK(BM_ListApply_GameListUpdate50x8x4)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});
BENCHMARK_MAIN();
