// An online game's life through the facade and the game-play keeper over the
// fake online server on loopback, on the hub's virtual clock.
#include "online/community/CGameSession_vexor.h"
#include "online/client/CNetSocket_vexor.h"
#include "online/client/GameManagement.h"
#include "online/client/GamePlay.h"
#include "online/client/tests/OnlineGameFixture.h"
#include "online/community/tests/support/VexorTestController.h"

#include "VexorSDK/vexorerrors.h"

#include "NetTestSupport.h"

#include <memory>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

using vexortest::HeatValue;

class OnlineMatchTest : public OnlineGameTest {
protected:
    // The new states the client asked the server for, in order.
    std::vector<uint64_t> advancedStates() const {
        std::vector<uint64_t> states;
        for (const vexortest::WireFrame& frame : mServer.requests()) {
            HeatValue record;
            if (frame.component == 4 && frame.command == 3 && vexortest::DecodeHeat(frame.payload, &record))
                states.push_back(record.numberOf(0x9F3D21));
        }
        return states;
    }
};

// The platform host of a peer-hosted game (topology 0, as matchmaking
// creates it) completes its initialisation; a game on a dedicated server
// (topology 132) is left to its server.
TEST_F(OnlineMatchTest, OnlyAPeerHostedGameGetsInitGameComplete) {
    signIn();
    VexorController::startMatchmaking("Quick", 4);
    ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus != 0; }));
    ASSERT_EQ(GameManagement::get()->mJoinStatus, 3);
    ASSERT_TRUE(framesUntil([this] { return !advancedStates().empty(); }));
    EXPECT_EQ(advancedStates(), (std::vector<uint64_t>{130})) << "pre-game asked for once";
    ASSERT_TRUE(framesUntil([] {
        Vexor::GameManager::Game* game = GamePlay::get()->getGame();
        return game != nullptr && game->getGameState() == Vexor::GameManager::PRE_GAME;
    }));

    VexorController::disconnect(false);
    ResetGames();
    mServer.clearRequests();
    signIn();
    VexorController::createGame("Alpha", 4);
    ASSERT_TRUE(framesUntil([] { return VexorController::getGameCreationStatus() != 2; }));
    ASSERT_EQ(VexorController::getGameCreationStatus(), 5);
    EXPECT_TRUE(advancedStates().empty()) << "the dedicated server's game is not initialised by a client";
}

// The creator's leave returns the server to its pool; refused for a mode
// conflict, the game is destroyed instead (SYS_GAME_ENDING).
TEST_F(OnlineMatchTest, AModeConflictOnThePoolReturnDestroysTheGame) {
    mServer.script(4, 20, vexortest::ErrorScript(vexortest::ErrorField(
                              Vexor::GAMEMANAGER_ERR_DYNAMIC_DEDICATED_SERVER_MODE_CONFLICT)));
    signIn();
    VexorController::createGame("Alpha", 4);
    ASSERT_TRUE(framesUntil([] { return VexorController::getGameCreationStatus() == 5; }));
    const uint32_t gameId = static_cast<uint32_t>(GamePlay::get()->getGameId());
    VexorController::leaveGame();
    ASSERT_TRUE(framesUntil([this] { return requestsOf(4, 2) > 0; })) << "a destroy follows the refusal";
    HeatValue destroy;
    ASSERT_TRUE(lastRequest(2, &destroy));
    EXPECT_EQ(destroy.numberOf(0x9E9900), gameId);
    EXPECT_EQ(destroy.numberOf(0xCA5873, 99), 0u) << "SYS_GAME_ENDING";
    EXPECT_EQ(requestsOf(4, 20), 1u);
    ASSERT_TRUE(framesUntil([] { return VexorController::didGameGetDestroyed(); }));
    EXPECT_EQ(GameManagement::get()->mCreateStatus, 0) << "the current game's end resets the create status";
}

// The creator of a peer-hosted game (topology 0, as matchmaking makes it)
// has no server to return to a pool: its leave leaves the game.
TEST_F(OnlineMatchTest, TheCreatorLeavesAPeerHostedGame) {
    signIn();
    VexorController::startMatchmaking("Quick", 4);
    ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus != 0; }));
    ASSERT_EQ(GameManagement::get()->mJoinStatus, 3);
    ASSERT_TRUE(VexorTestController::isCreatingGame());
    VexorController::leaveGame();
    ASSERT_TRUE(framesUntil([] { return VexorController::didGameGetDestroyed(); }))
        << "the peer-hosted game must be left";
    EXPECT_EQ(requestsOf(4, 11), 1u) << "left through the service's removal";
    EXPECT_EQ(requestsOf(4, 20), 0u) << "no pool return";
}

// The facade reads the current game: capacity, name, a record of it, its
// players; without a game it is over and counts as destroyed.
TEST_F(OnlineMatchTest, TheFacadeReportsTheCurrentGame) {
    signIn();
    EXPECT_TRUE(VexorTestController::isGameOver()) << "no game";
    EXPECT_TRUE(VexorController::didGameGetDestroyed()) << "no game";
    table(900, {7});
    VexorController::joinGame(900);
    ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus == 3; }));
    EXPECT_EQ(VexorTestController::getGameCapacity(), 4);
    EXPECT_STREQ(VexorController::getGameName(), "table");
    std::unique_ptr<SampleGame> record(VexorTestController::getGame());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mGameId, 900);
    EXPECT_STREQ(record->mName, "table");
    EXPECT_FALSE(VexorTestController::isGameOver());
    EXPECT_FALSE(VexorTestController::isGameActive()) << "pre-game";
    EXPECT_FALSE(VexorController::didGameGetDestroyed());
    SampleUser** players = VexorTestController::getGamePlayers();
    ASSERT_NE(players, nullptr);
    std::vector<int32_t> ids;
    for (SampleUser** player = players; *player != nullptr; ++player) {
        ids.push_back((*player)->mUserId);
        delete *player;
    }
    delete[] players;
    EXPECT_EQ(ids, (std::vector<int32_t>{7, int32_t(LOCAL)}));
}

// Disconnecting with the game kept remembers its id for a reconnection and
// sets the keeper's set-ups back, so the next game adds the idler again.
TEST_F(OnlineMatchTest, ADisconnectKeepsTheGameIdAndStartsTheSetUpsAgain) {
    signIn();
    table(900, {7});
    VexorController::joinGame(900);
    ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus == 3; }));
    EXPECT_EQ(GamePlay::get()->mSetupCount, 1);
    VexorController::disconnect(true);
    EXPECT_EQ(VexorController::disconnectedGameId, 900);
    EXPECT_EQ(GamePlay::get()->mSetupCount, 0);
    EXPECT_EQ(GamePlay::get()->getGame(), nullptr) << "the shut-down told the keeper of the game's end";
    VexorController::disconnectedGameId = -1;
}

// The engine session over the game of a pooled server, on the kernel's task
// queues as the game runs them: each frame pumps the fake server, the
// online layer and the session task.
class OnlineSessionTest : public OnlineMatchTest {
protected:
    void SetUp() override {
        OnlineMatchTest::SetUp();
        ASSERT_TRUE(krt::QueueManagerInit());
        ASSERT_TRUE(krt::NetCoreInit());
    }
    void TearDown() override {
        mSession = comGameSession();
        CNetSocket_vexor::ClearAll();
        CGameSession_vexor::DropPendingRequests();
        OnlineMatchTest::TearDown();
        krt::NetCoreEnd();
        krt::QueueManagerEnd();
    }

public:
    void OnResult(comGameSession&, comPlayerInfo*, comGameSession::EResult result, const comGameSession::TStr&) {
        mResults.push_back(result);
    }

protected:
    size_t heard(comGameSession::EResult result) const {
        size_t count = 0;
        for (comGameSession::EResult each : mResults)
            count += each == result ? 1 : 0;
        return count;
    }
    // The fake server answers within the same frames, so each wait loops on
    // what it waits for, bounded generously.
    bool sessionFramesUntil(const std::function<bool()>& done) {
        return framesUntil([&] {
            nettest::Frame(16);
            return done();
        });
    }

    // The session over the current game, made by its admin (the server),
    // connected and started.
    void startAsAdmin() {
        ASSERT_TRUE(comGameSession_Create_vexor(&mSession,
                                                comGameSession::TResultListener(this, &OnlineSessionTest::OnResult)));
        EXPECT_TRUE(mSession.IsServer()) << "the game's maker is its admin";
        ASSERT_TRUE(sessionFramesUntil([this] { return heard(comGameSession::eConnected) == 1; }));
        ASSERT_TRUE(mSession.StartGame(nullptr, 0));
        ASSERT_TRUE(sessionFramesUntil([this] { return heard(comGameSession::eGameStarted) == 1; }));
    }

    // Frames after which nothing more is expected.
    void settle(int frames) {
        for (int i = 0; i < frames; ++i) {
            frame();
            nettest::Frame(16);
        }
    }

    comGameSession mSession;
    std::vector<comGameSession::EResult> mResults;
    nettest::HandClock mHandClock;
};

// Started and ended through the session, the game is reported once when the
// end is accepted; the session reports the end once the server removed the
// player from the game it returned to the pool, and only once.
TEST_F(OnlineSessionTest, TheEndIsReportedOnceTheServerRemovedTheGame) {
    signIn();
    VexorController::createGame("Alpha", 4);
    ASSERT_TRUE(framesUntil([] { return VexorController::getGameCreationStatus() != 2; }));
    ASSERT_EQ(VexorController::getGameCreationStatus(), 5);
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NE(VexorController::getTrafficReport(), nullptr) << "the start made the traffic report";

    const uint32_t gameId = static_cast<uint32_t>(GamePlay::get()->getGameId());
    ASSERT_TRUE(mSession.EndGame());
    ASSERT_TRUE(sessionFramesUntil([this] { return requestsOf(12, 1) == 1; })) << "the accepted end sends the report";
    ASSERT_TRUE(sessionFramesUntil([this] { return requestsOf(4, 20) == 1; })) << "the ended game goes back to the pool";
    // Back in the pool the service removes the game's players: that removal
    // ends the session.
    ASSERT_TRUE(sessionFramesUntil([this] { return heard(comGameSession::eGameEnded) > 0; }));
    const vexortest::FakeGameEntry* entry = mGames.find(gameId);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->roster.empty()) << "the end came with the service's removal";
    settle(30);
    EXPECT_EQ(heard(comGameSession::eGameEnded), 1u) << "the end, once";
    EXPECT_EQ(requestsOf(12, 1), 1u) << "one report";
    EXPECT_EQ(CGameSession_vexor::PendingRequests(), 0u);
}

// A peer-hosted game (topology 0, as matchmaking makes it) has no pool to
// go back to: once its end is accepted and reported, the game is left, and
// the session reports the end once.
TEST_F(OnlineSessionTest, AnEndedPeerHostedGameIsLeft) {
    signIn();
    VexorController::startMatchmaking("Quick", 4);
    ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus != 0; }));
    ASSERT_EQ(GameManagement::get()->mJoinStatus, 3);
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());

    ASSERT_TRUE(mSession.EndGame());
    ASSERT_TRUE(sessionFramesUntil([this] { return requestsOf(12, 1) == 1; })) << "the accepted end sends the report";
    ASSERT_TRUE(sessionFramesUntil([this] { return heard(comGameSession::eGameEnded) > 0; }))
        << "the ended peer-hosted game must be left, not waited on";
    EXPECT_EQ(requestsOf(4, 11), 1u) << "left through the service's removal";
    EXPECT_EQ(requestsOf(4, 20), 0u) << "no pool return for a peer-hosted game";
    settle(30);
    EXPECT_EQ(heard(comGameSession::eGameEnded), 1u) << "the end, once";
    EXPECT_EQ(requestsOf(12, 1), 1u) << "one report";
    EXPECT_EQ(CGameSession_vexor::PendingRequests(), 0u);
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
