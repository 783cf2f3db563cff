/*
 * Drives a GameManagerAPI without a hub: each test encodes a payload, hands it to notify() under
 * its notification number and then reads the API's games or lists. What the API asks of the
 * network is read from mAdapter.calls, which keeps growing until a test clears it. Game and list
 * pointers belong to the API, so after a step that ends a game the tests look it up again by id.
 */
#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The least game manager API fed by the proxy's notification handling with
// the fake server's payloads: its games, their routing and their end.
namespace {

using Vexor::GameManager::Game;
using Vexor::GameManager::GameManagerAPI;
using vexortest::FakeGame;
using vexortest::FakeGameManager;
using VexorTest::MakePlayer;
// Compared as a whole, so one extra, missing or reordered adapter call fails the check.
typedef std::vector<std::string> Calls;

// Plain integers for the payload builders. They hide nothing in Vexor::GameManager, which is why
// the API's own IN_GAME is written with its full name below.
enum : int32_t { QUEUED = 1, CONNECTED = 4, IN_GAME = 131 };

FakeGame DedicatedGame(uint32_t gameId = 900) {
    FakeGame game;
    game.gameId = gameId;
    game.name = "arena";
    game.publicSlots = 4;
    game.maxPlayers = 4;
    game.queueCapacity = 2;
    game.topology = 1;
    game.hostId = 0;
    return game;
}

class GameManagerAPITest : public VexorTest::HublessGameApiTest {
protected:
    // A localUserId of 0 means no local player. maxGames sizes the pool and is no upper limit on
    // games.
    void make(uint32_t localUserId, uint32_t maxGames = 2) { makeApi(localUserId, maxGames); }
};

TEST_F(GameManagerAPITest, NotificationsBuildRouteAndEndTheGame) {
    make(1);
    FakeGame data = DedicatedGame();
    notify(20, FakeGameManager::NotifyJoinGamePayload(data, {MakePlayer(1, CONNECTED, 0)}));
    Game* game = mApi->getGameById(900);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->getLocalPlayer(), nullptr);
    EXPECT_EQ(mAdapter.calls, Calls{"peerConnect 1"}) << "a member hands its own endpoint over";
    EXPECT_EQ(game->getGameSetupContext(), nullptr) << "the set-up ended with the network";
    notify(20, FakeGameManager::NotifyJoinGamePayload(data, {}));
    EXPECT_EQ(mApi->getGameCount(), 1u) << "a second game of the same id is refused";
    // The id is new and the pool of two has room, so only the error code can keep this game out.
    notify(20, FakeGameManager::NotifyJoinGamePayload(DedicatedGame(901), {}, 0x00040004));
    EXPECT_EQ(mApi->getGameCount(), 1u) << "a join that failed builds no game";

    mAdapter.calls.clear();
    notify(21, FakeGameManager::NotifyPlayerJoiningPayload(900, MakePlayer(2, CONNECTED, 1)));
    // Takes the same index 0 as player 1 without displacing it, because queued players are counted
    // apart from active ones.
    notify(21, FakeGameManager::NotifyPlayerJoiningPayload(900, MakePlayer(3, QUEUED, 0)));
    notify(21, FakeGameManager::NotifyPlayerJoiningPayload(900, MakePlayer(4, 0, 2)));
    // Game 901 was never built, so of the four joins only player 2 adds to the active count: 1 + 1
    // = 2.
    notify(21, FakeGameManager::NotifyPlayerJoiningPayload(901, MakePlayer(5, CONNECTED, 3)));
    EXPECT_EQ(game->getActivePlayerCount(), 2) << "a reserved join is dropped, so is one for another game";
    EXPECT_EQ(game->getQueuedPlayerCount(), 1);
    notify(100, FakeGameManager::NotifyGameStateChangePayload(900, IN_GAME));
    EXPECT_EQ(game->getGameState(), Vexor::GameManager::IN_GAME);
    notify(40, FakeGameManager::NotifyPlayerRemovedPayload(900, 2, 8));
    EXPECT_EQ(game->getPlayerById(2), nullptr);
    mAdapter.calls.clear();
    // Player 1 is the local user given to make(), unlike player 2 above, whose removal left the
    // game standing. The game pointer must not be used after this.
    notify(40, FakeGameManager::NotifyPlayerRemovedPayload(900, 1, 6));
    EXPECT_EQ(mApi->getGameById(900), nullptr) << "the local player's removal destroys the game";
    EXPECT_EQ(mAdapter.calls, Calls{"peerDestroyGame 900"});
}

TEST_F(GameManagerAPITest, ADedicatedServerWithoutAPlayerNeverDestroysAsHost) {
    make(0);
    // The game's hostId is 0 and so is the local user id; a bare comparison of the two would take
    // this server for the host.
    notify(20, FakeGameManager::NotifyJoinGamePayload(DedicatedGame(), {MakePlayer(7, CONNECTED, 0)}));
    Game* game = mApi->getGameById(900);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(mApi->getUserGroupById(game->getVexorObjectId()), game) << "games are the API's user groups";
    mAdapter.calls.clear();
    notify(16, FakeGameManager::NotifyGameRemovedPayload(900, 0));
    EXPECT_EQ(mApi->getGameById(900), nullptr) << "NotifyGameRemoved ends a server's game";
    EXPECT_EQ(mAdapter.calls, Calls{"peerDestroyGame 900"}) << "no local player: not the host";
}

TEST_F(GameManagerAPITest, GamesBeyondThePoolAreOverflowAllocations) {
    make(1, 1);
    // Four games, 900 to 903, against a pool of one: three have to be allocated beyond it.
    for (uint32_t id = 900; id < 904; ++id)
        notify(20, FakeGameManager::NotifyJoinGamePayload(DedicatedGame(id), {MakePlayer(1, CONNECTED, 0)}));
    EXPECT_EQ(mApi->getGameCount(), 4u);
    mApi->destroyLocalGame(mApi->getGameById(901), false, true);
    EXPECT_EQ(mApi->getGameById(901), nullptr);
    // A null game is accepted and changes nothing: 4 games less 901 leaves 3.
    mApi->destroyLocalGame(nullptr, false, true);
    EXPECT_EQ(mApi->getGameCount(), 3u) << "the API's end frees the rest (LeakCheckedTest)";
}

TEST_F(GameManagerAPITest, ListsAreRoutedByIdAndFreedWithTheApi) {
    make(1, 0);
    std::vector<uint8_t> bytes = FakeGameManager::GetGameListResponsePayload(3, 10);
    Vexor::GameManager::GetGameListResponse response(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(VexorTest::decodeBytes(bytes, response, true));
    Vexor::GameManager::GameBrowserList* list =
        mApi->createLocalGameBrowserList(Vexor::GameManager::GameBrowserList::LIST_TYPE_SNAPSHOT, 10, response);
    ASSERT_NE(list, nullptr);
    // The same response carries the same list id, 3, so this call meets the list just made.
    EXPECT_EQ(mApi->createLocalGameBrowserList(Vexor::GameManager::GameBrowserList::LIST_TYPE_SNAPSHOT, 10, response),
              nullptr)
        << "a second list of the same id is refused";
    FakeGame listed = DedicatedGame();
    notify(201, FakeGameManager::NotifyGameListUpdatePayload(
                    3, {FakeGameManager::BrowserGameRecord(listed, {MakePlayer(1, CONNECTED, 0)})}, {}, 1));
    // Its final flag is 0 where the update for list 3 had 1, so a wrongly routed update would show
    // in isFinalUpdate().
    notify(201, FakeGameManager::NotifyGameListUpdatePayload(4, {}, {}, 0));
    ASSERT_NE(list->getGameById(900), nullptr);
    EXPECT_TRUE(list->isFinalUpdate()) << "the update for an unknown list did not reach this one";
    // The API's end frees the list, its games and players (LeakCheckedTest).
}

}  // namespace
