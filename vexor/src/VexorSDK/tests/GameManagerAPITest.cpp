#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "GameTestSupport.h"
#include "LeakCheckedTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The least game manager API fed by the proxy's notification handling with
// the fake server's payloads.
namespace {

using Vexor::GameManager::Game;
using Vexor::GameManager::GameManagerAPI;
using vexortest::FakeGame;
using vexortest::FakeGameManager;
using vexortest::FakeGamePlayer;
using VexorTest::MakePlayer;
using VexorTest::RecordingNetworkAdapter;
typedef Vexor::GameManager::GameManager Proxy;

enum : int32_t { QUEUED = 1, CONNECTED = 4, IN_GAME = 131 };

FakeGame DedicatedGame() {
    FakeGame game;
    game.gameId = 900;
    game.name = "arena";
    game.publicSlots = 4;
    game.maxPlayers = 4;
    game.queueCapacity = 2;
    game.topology = 1;
    game.hostId = 0;
    return game;
}

class GameManagerAPITest : public VexorTest::LeakCheckedTest {
protected:
    void make(uint32_t localUserId, uint32_t maxGames = 2) {
        GameManagerAPI::GameManagerApiParams params;
        params.mMaxGames = maxGames;
        mApi.reset(new GameManagerAPI(0, &mProxy, nullptr, &mAdapter, params, Vexor::MEM_GROUP_GAMEMANAGER));
        mApi->setLocalUserId(localUserId);
    }
    void notify(uint16_t type, const std::vector<uint8_t>& payload) {
        mProxy.handleNotification(type, payload.data(), static_cast<uint32_t>(payload.size()));
    }
    void TearDown() override {
        mApi.reset();
        VexorTest::LeakCheckedTest::TearDown();
    }

    Proxy mProxy{nullptr};
    RecordingNetworkAdapter mAdapter;
    std::unique_ptr<GameManagerAPI> mApi;
};

TEST_F(GameManagerAPITest, NotificationsBuildAndEndTheGame) {
    make(1);
    FakeGame data = DedicatedGame();
    notify(20, FakeGameManager::NotifyJoinGamePayload(data, {MakePlayer(1, CONNECTED, 0)}));
    Game* game = mApi->getGameById(900);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->getLocalPlayer(), nullptr);
    EXPECT_EQ(mAdapter.calls, (std::vector<std::string>{"peerConnect 1"})) << "a member hands its own endpoint over";
    notify(20, FakeGameManager::NotifyJoinGamePayload(data, {}));
    EXPECT_EQ(mApi->getGameCount(), 1u) << "a second game of the same id is refused";

    mAdapter.calls.clear();
    notify(21, FakeGameManager::NotifyPlayerJoiningPayload(900, MakePlayer(2, CONNECTED, 1)));
    notify(21, FakeGameManager::NotifyPlayerJoiningPayload(900, MakePlayer(3, QUEUED, 0)));
    notify(21, FakeGameManager::NotifyPlayerJoiningPayload(900, MakePlayer(4, 0, 2)));
    notify(21, FakeGameManager::NotifyPlayerJoiningPayload(901, MakePlayer(5, CONNECTED, 3)));
    EXPECT_EQ(game->getActivePlayerCount(), 2) << "a reserved join is dropped, so is one for another game";
    EXPECT_EQ(game->getQueuedPlayerCount(), 1);
    notify(100, FakeGameManager::NotifyGameStateChangePayload(900, IN_GAME));
    EXPECT_EQ(game->getGameState(), Vexor::GameManager::IN_GAME);
    notify(40, FakeGameManager::NotifyPlayerRemovedPayload(900, 2, 8));
    EXPECT_EQ(game->getPlayerById(2), nullptr);
    notify(40, FakeGameManager::NotifyPlayerRemovedPayload(900, 1, 6));
    EXPECT_EQ(mApi->getGameById(900), nullptr) << "the local player's removal destroys the game";
    EXPECT_TRUE(mAdapter.calls.empty() || mAdapter.calls.back() != "hostDestroyGame 900");
}

TEST_F(GameManagerAPITest, ADedicatedServerWithoutAPlayerNeverDestroysAsHost) {
    make(0);
    notify(20, FakeGameManager::NotifyJoinGamePayload(DedicatedGame(), {MakePlayer(7, CONNECTED, 0)}));
    ASSERT_NE(mApi->getGameById(900), nullptr);
    std::vector<uint8_t> removed = vexortest::EncodeHeat(vexortest::HeatValue::Record().u32(0x9E9900, 900));
    notify(16, removed);
    EXPECT_EQ(mApi->getGameById(900), nullptr) << "NotifyGameRemoved ends a server's game";
    for (const std::string& call : mAdapter.calls) {
        EXPECT_NE(call, "hostDestroyGame 900") << "no local player: not the host";
    }
}

TEST_F(GameManagerAPITest, ListsAreRoutedByIdAndFreedWithTheApi) {
    make(1, 0);
    std::vector<uint8_t> bytes = FakeGameManager::GetGameListResponsePayload(3, 10);
    Vexor::GameManager::GetGameListResponse response(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(VexorTest::decodeBytes(bytes, response, true));
    Vexor::GameManager::GameBrowserList* list =
        mApi->createGameBrowserList(Vexor::GameManager::GameBrowserList::LIST_TYPE_SNAPSHOT, 10, response);
    ASSERT_NE(list, nullptr);
    FakeGame listed = DedicatedGame();
    notify(201, FakeGameManager::NotifyGameListUpdatePayload(
                    3, {FakeGameManager::BrowserGameRecord(listed, {MakePlayer(1, CONNECTED, 0)})}, {}, 1));
    notify(201, FakeGameManager::NotifyGameListUpdatePayload(4, {}, {}, 0));
    ASSERT_NE(list->getGameById(900), nullptr);
    EXPECT_TRUE(list->isFinalUpdate()) << "the update for an unknown list did not reach this one";
    // The API's end frees the list, its games and players (LeakCheckedTest).
}

}  // namespace
