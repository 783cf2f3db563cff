#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "ConnectionTestSupport.h"
#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Title operations over a real loopback connection: each refusal or answer
// reaches the functor at a later idle, never inside the call; refusals send
// nothing; the copy never changes without a notification.
namespace {

using Vexor::VexorError;
using Vexor::GameManager::Game;
using Vexor::GameManager::GameManagerAPI;
using Vexor::GameManager::Player;
using vexortest::FakeGame;
using vexortest::FakeGameManager;
using VexorTest::MakePlayer;
typedef Vexor::GameManager::GameManager Proxy;

enum : int32_t { CONNECTED = 4, PRE_GAME = 130 };

class GameTitleOperationsTest : public VexorTest::ConnectionTest {
protected:
    void SetUp() override {
        VexorTest::ConnectionTest::SetUp();
        createProxies<Proxy>();
        connect();
        mApi.reset(new GameManagerAPI(0, proxyOf<Proxy>(0), mHub->getScheduler(), nullptr,
                                      GameManagerAPI::GameManagerApiParams(), Vexor::MEM_GROUP_GAMEMANAGER));
        mApi->setLocalUserId(1);
        FakeGame data;
        data.gameId = 500;
        data.name = "ops";
        data.state = PRE_GAME;
        data.publicSlots = 6;
        data.privateSlots = 2;
        data.maxPlayers = 8;
        data.topology = 130;
        data.hostId = 1;
        std::vector<uint8_t> join = FakeGameManager::NotifyJoinGamePayload(
            data, {MakePlayer(1, CONNECTED, 0), MakePlayer(2, CONNECTED, 1)});
        proxyOf<Proxy>(0)->handleNotification(20, join.data(), static_cast<uint32_t>(join.size()));
        mGame = mApi->getGameById(500);
        ASSERT_NE(mGame, nullptr);
        for (uint16_t command : {2, 3, 5, 11}) {
            mServer.script(4, command, vexortest::ReplyScript({}));
        }
    }
    void TearDown() override {
        mApi.reset();
        for (int extra = 0; extra < 20; ++extra) {
            pass();
        }
        VexorTest::ConnectionTest::TearDown();
    }
    void onResult(VexorError error, Game*) { mResults.push_back(error); }
    void onKick(VexorError error, Game*, const Player*) { mResults.push_back(error); }
    Game::ChangeGameStateCb resultCb() { return Game::ChangeGameStateCb(this, &GameTitleOperationsTest::onResult); }
    Game::KickPlayerCb kickCb() { return Game::KickPlayerCb(this, &GameTitleOperationsTest::onKick); }

    std::unique_ptr<GameManagerAPI> mApi;
    Game* mGame = nullptr;
    std::vector<VexorError> mResults;
};

TEST_F(GameTitleOperationsTest, ChecksThenSendsAndAnswersLater) {
    FakeGame other;
    other.gameId = 501;
    other.publicSlots = 4;
    VexorTest::DecodedGame otherData(other, {MakePlayer(9, CONNECTED, 1)});
    Game foreignGame(9, otherData.data(), &otherData.roster(), Vexor::MEM_GROUP_GAMEMANAGER, false);
    const Player* foreign = foreignGame.getPlayerById(9);

    Game::ChangeGameStateCb done = resultCb();
    Game::KickPlayerCb kicked = kickCb();
    struct Case {
        const char* name;
        std::function<void(Game&)> operation;
        VexorError expected;
        int command;  // 0: nothing is sent
    };
    const std::vector<Case> cases = {
        {"start from pre-game", [&](Game& g) { g.startGame(done); }, Vexor::ERR_OK, 3},
        {"init complete outside initializing", [&](Game& g) { g.initGameComplete(done); }, 0x00050004, 0},
        {"end outside in-game", [&](Game& g) { g.endGame(done); }, 0x00050004, 0},
        {"advance to the present state", [&](Game& g) { g.advanceGameState(Vexor::GameManager::PRE_GAME, done); },
         0x00050004, 0},
        {"kick a foreign player", [&](Game& g) { g.kickPlayer(foreign, kicked, false, 0); }, 0x00650004, 0},
        {"kick oneself", [&](Game& g) { g.kickPlayer(g.getLocalPlayer(), kicked, false, 0); }, 0x006B0004, 0},
        {"kick a member", [&](Game& g) { g.kickPlayer(g.getPlayerById(2), kicked, true, 7); }, Vexor::ERR_OK, 11},
        {"capacity 65535 + 2", [&](Game& g) { g.setPlayerCapacity({65535, 2}, {}, done); }, 0x00E70004, 0},
        {"capacity zero", [&](Game& g) { g.setPlayerCapacity({0, 0}, {}, done); }, 0x00E80004, 0},
        {"capacity below the players", [&](Game& g) { g.setPlayerCapacity({1, 2}, {}, done); }, 0x00E60004, 0},
        {"teams on a game without teams", [&](Game& g) { g.setPlayerCapacity({4, 2}, {{1, 3}, {2, 3}}, done); },
         0x00FA0004, 0},
        {"capacity unchanged", [&](Game& g) { g.setPlayerCapacity({6, 2}, {}, done); }, Vexor::ERR_OK, 0},
        {"capacity changed", [&](Game& g) { g.setPlayerCapacity({5, 3}, {}, done); }, Vexor::ERR_OK, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mResults.clear();
        mServer.clearRequests();
        c.operation(*mGame);
        EXPECT_TRUE(mResults.empty()) << "never inside the call";
        ASSERT_TRUE(passUntil([&] { return !mResults.empty(); }));
        for (int extra = 0; extra < 20; ++extra) {
            pass();
        }
        ASSERT_EQ(mResults.size(), 1u);
        EXPECT_EQ(mResults[0], c.expected);
        if (c.command == 0) {
            EXPECT_TRUE(mServer.requests().empty()) << "nothing is sent";
        } else {
            ASSERT_EQ(mServer.requests().size(), 1u);
            EXPECT_EQ(mServer.requests()[0].command, c.command);
        }
        EXPECT_EQ(mGame->getGameState(), Vexor::GameManager::PRE_GAME) << "the copy waits for the notification";
        EXPECT_EQ(mGame->getPlayerCapacity(Vexor::GameManager::SLOT_PUBLIC), 6);
        EXPECT_NE(mGame->getPlayerById(2), nullptr);
    }
}

TEST_F(GameTitleOperationsTest, DestroyedWithAReplyPendingNeverCallsBack) {
    Game::ChangeGameStateCb done = resultCb();
    mServer.clearRequests();
    mGame->destroyGame(Vexor::GameManager::HOST_LEAVING, done);
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), 1u);
    mApi->destroyLocalGame(mGame);
    mGame = nullptr;
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), 0u) << "the parked functor left with the game";
    ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
    for (int extra = 0; extra < 50; ++extra) {
        pass();
    }
    EXPECT_TRUE(mResults.empty()) << "the reply reaches no destroyed game";
}

TEST_F(GameTitleOperationsTest, ASuccessfulDestroyEndsTheLocalGame) {
    Game::ChangeGameStateCb done = resultCb();
    mGame->destroyGame(Vexor::GameManager::HOST_LEAVING, done);
    ASSERT_TRUE(passUntil([&] { return !mResults.empty(); }));
    EXPECT_EQ(mResults[0], Vexor::ERR_OK);
    EXPECT_EQ(mApi->getGameById(500), nullptr);
}

}  // namespace
