// A created game, a game-browser list and the least game manager API take a
// fuzzed sequence of notifications through the game-manager proxy. Input:
// up to 64 frames of [type selector][size high][size low][payload]; a size
// past the input's end takes what is left. The game's roster invariants are
// checked after each frame.
#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "online/FakeGameManager.h"

#include "RecordFuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace Vexor::GameManager;
using vexortest::FakeGame;
using vexortest::FakeGameManager;
using vexortest::FakeGamePlayer;

// The game-level notifications the API routes, and the list update.
const uint16_t kTypes[] = {20, 21, 30, 40, 41, 60, 70, 71, 80, 90, 95, 100, 110, 111, 112, 113, 116, 117, 118, 202, 16,
                           201};

// Every connect succeeds inside the call: a failure would send, and the
// proxy has no connection.
class NullAdapter : public Vexor::VexorNetworkAdapter::GameNetworkAdapter {
public:
    // Reports success with error 0 and the endpoint's own id before returning, so the caller must
    // cope with its callback running inside the call.
    void hostConnectPlayer(uint32_t, const Vexor::MeshEndpoint& endpoint, const ConnectCb& callback) override {
        callback(0, endpoint.getId());
    }
    void peerConnectPlayer(uint32_t, const Vexor::MeshEndpoint& endpoint, const ConnectCb& callback) override {
        callback(0, endpoint.getId());
    }
    // Both disconnects drop their callback, so no completion is ever reported for them; the start,
    // end, reset and destroy calls below do the same.
    void hostDisconnectPlayer(uint32_t, const Vexor::MeshEndpoint&, const ConnectCb&) override {}
    void peerDisconnectPlayer(uint32_t, const Vexor::MeshEndpoint&, const ConnectCb&) override {}
    void startGame(uint32_t, const Vexor::Mesh&, const MeshCb&) override {}
    void endGame(uint32_t, const Vexor::Mesh&, const MeshCb&) override {}
    void replayGame(const Vexor::Mesh&, const ReplayCb& callback) override { callback(0); }
    void resetGame(const Vexor::Mesh&, const MeshCb&) override {}
    // Both migrations complete at once with error 0 and hand back the mesh they were given.
    void migrateTopologyHost(uint32_t, const Vexor::Mesh& mesh, const MeshCb& callback) override { callback(0, &mesh); }
    void migratePlatformHost(uint32_t, const Vexor::Mesh& mesh, const MeshCb& callback) override { callback(0, &mesh); }
    void updateCapacity(const Vexor::Mesh&) override {}
    void hostDestroyGame(uint32_t, const Vexor::Mesh&, const MeshCb&) override {}
    void peerDestroyGame(uint32_t, const Vexor::Mesh&, const MeshCb&) override {}
};

// Builds one roster entry for the starting game; the players differ only in the four arguments and
// share the name "p".
FakeGamePlayer Member(uint32_t id, int32_t state, uint8_t slot, uint16_t teamIndex) {
    FakeGamePlayer player;
    player.playerId = id;
    player.name = "p";
    player.state = state;
    player.slotId = slot;
    player.teamIndex = teamIndex;
    return player;
}

// Recounts the roster from the player lists and aborts where the game's own counters or lookups
// disagree. It only reads the game, so it can run after any frame.
void CheckRoster(const Game& game) {
    uint32_t counted[2] = {0, 0};
    for (uint16_t i = 0; i < game.getActivePlayerCount(); ++i) {
        const Player* player = game.getActivePlayerByIndex(i);
        // An active player must be found by containsPlayer and must not be queued as well: 0xFFFF
        // is the index expected for a player outside the queue.
        if (!player || !game.containsPlayer(player) || game.getQueuedPlayerIndex(player) != 0xFFFF)
            abort();
        // The range test protects the index into counted, which has two entries. A player with a
        // slot type outside the range is left out of both totals.
        if (player->getSlotType() >= 0 && player->getSlotType() < MAX_SLOT_TYPE)
            ++counted[player->getSlotType()];
    }
    for (uint16_t i = 0; i < game.getQueuedPlayerCount(); ++i) {
        // Looking a player up by index and asking for that player's index must give the same
        // position.
        if (game.getQueuedPlayerIndex(game.getQueuedPlayerByIndex(i)) != i)
            abort();
    }
    if (counted[0] != game.getPlayerSlotCount(SLOT_PUBLIC) || counted[1] != game.getPlayerSlotCount(SLOT_PRIVATE))
        abort();
    if (game.getLocalPlayer() && !game.containsPlayer(game.getLocalPlayer()))
        abort();
    // Team sizes are recounted from active players alone. A player whose team index matches no
    // team, such as 0xFFFF, is counted in none.
    for (uint16_t i = 0; i < game.getTeamCount(); ++i) {
        uint32_t members = 0;
        for (uint16_t p = 0; p < game.getActivePlayerCount(); ++p)
            members += game.getActivePlayerByIndex(p)->getTeamIndex() == i ? 1 : 0;
        if (members != game.getTeamSizeByIndex(i))
            abort();
    }
    if (game.isTopologyHost() && !game.getLocalPlayer())
        abort();  // only a client with a player of its own hosts
    if (game.getHostPlayer() && !game.containsPlayer(game.getHostPlayer()))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!vexorfuzz::beginInput(size))
        return 0;
    // Proxy, adapter and API are built anew for each input, so no state carries over. The API
    // holds on to the other two and is declared last, so it is destroyed first.
    GameManager proxy(nullptr);
    NullAdapter adapter;
    GameManagerAPI::GameManagerApiParams params;
    params.mMaxGames = 2;
    params.mMaxGameBrowserGamesPerList = 2;
    GameManagerAPI api(nullptr, params, &adapter, Vexor::MEM_GROUP_GAMEMANAGER, 0, &proxy);
    // User 1 is also the first player and the admin of the game set up below, while the host is
    // player 2.
    api.setLocalUserId(1);

    FakeGame game;
    game.gameId = 77;
    game.name = "fuzz";
    game.publicSlots = 4;
    game.privateSlots = 2;
    game.maxPlayers = 6;
    game.queueCapacity = 2;
    game.topology = 130;
    game.hostId = 2;
    game.hostSlot = 1;
    game.admins = {1};
    game.teams = {{3, 10, 0}, {3, 0xFFFE, 1}};
    std::vector<uint8_t> join = FakeGameManager::NotifyJoinGamePayload(
        game, {Member(1, 4, 0, 0), Member(2, 4, 1, 1), Member(3, 1, 0, 0xFFFF)});
    // The starting game enters through the same path as the fuzzed frames, so the API must already
    // exist. Type 20 is in kTypes too, so a frame can send it again.
    proxy.handleNotification(20, join.data(), static_cast<uint32_t>(join.size()));
    std::vector<uint8_t> listBytes = FakeGameManager::GetGameListResponsePayload(1, 10);
    GetGameListResponse listResponse(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    // If the list does not decode, only the list is missing; the frames still run against the
    // game.
    if (vexorfuzz::decode(listBytes, listResponse, true))
        api.createLocalGameBrowserList(GameBrowserList::LIST_TYPE_SUBSCRIPTION, 10, listResponse);

    size_t at = 0;
    // A frame needs its three header bytes, so one or two bytes left at the end are ignored.
    for (int frame = 0; frame < 64 && at + 3 <= size; ++frame) {
        uint16_t type = kTypes[data[at] % (sizeof(kTypes) / sizeof(kTypes[0]))];
        // High byte first: 0x01 then 0x02 gives 258.
        size_t length = (size_t(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        // The loop condition keeps at within size, so the subtraction cannot wrap. With size 10
        // and at 3, a length of 258 becomes 7 and this frame is the last.
        if (length > size - at)
            length = size - at;
        proxy.handleNotification(type, data + at, static_cast<uint32_t>(length));
        at += length;
        // The game is looked up again after each frame because a notification may have removed it;
        // then the check is skipped and later frames are still delivered.
        if (const Game* live = api.getGameById(77))
            CheckRoster(*live);
    }
    return 0;
}
