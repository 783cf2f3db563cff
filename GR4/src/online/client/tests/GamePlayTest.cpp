// The game-play keeper over a four-player game of a hub-less game API.
#include "online/client/GameManagement.h"
#include "online/client/GamePlay.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/NetworkSession.h"
#include "online/client/VexorCore.h"
#include "online/client/tests/PeerGameFixture.h"
#include "tests/OnlineProbes.h"

#include <cstring>
#include <string>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

class RecordingListener : public INetworkListener {
public:
    void handlePacket(uint8_t type, PacketReader& reader) override {
        types.push_back(type);
        (void)reader;
    }
    void onClientDisconnected(int32_t playerId) override { disconnected.push_back(playerId); }
    std::vector<uint8_t> types;
    std::vector<int32_t> disconnected;
};

class GamePlayTest : public PeerGameTest {
protected:
    void SetUp() override {
        GamePlay::get()->reset();
        NetworkSession::destroy();
        NetworkSession::get()->registerPacketHandler(&mListener);
        VexorCore::get()->setUserName("dummyUser");
    }
    void TearDown() override {
        NetworkSession::destroy();
        VexorCore::get()->setUserName(nullptr);
        PeerGameTest::TearDown();
    }
    static std::vector<int32_t> reportIds() {
        std::vector<int32_t> ids;
        if (SampleUser** report = GamePlay::get()->getTrafficReport())
            for (SampleUser** user = report; *user != nullptr; ++user)
                ids.push_back((*user)->mUserId);
        return ids;
    }
    RecordingListener mListener;
};

// The start of a game makes a report of every active player, counts 0, and
// resets the traffic counters; packets are counted per user, an unknown
// user changes nothing.
TEST_F(GamePlayTest, TheStartReportsEveryActivePlayerWithCountersReset) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    GamePlay* play = GamePlay::get();
    play->mPacketsSent = play->mBytesSent = play->mPacketsReceived = play->mBytesReceived = 9;
    play->onGameStarted(game);
    EXPECT_EQ(reportIds(), (std::vector<int32_t>{int32_t(HOST), int32_t(A), int32_t(B), int32_t(C)}));
    for (SampleUser** user = play->getTrafficReport(); *user != nullptr; ++user)
        EXPECT_EQ((*user)->mPacketCount, 0);
    EXPECT_EQ(play->mPacketsSent + play->mBytesSent + play->mPacketsReceived + play->mBytesReceived, 0)
        << "the counters start again with the match";
    play->addPacketForUser(int32_t(B));
    play->addPacketForUser(int32_t(B));
    play->addPacketForUser(99);
    std::vector<int32_t> counts;
    for (SampleUser** user = play->getTrafficReport(); *user != nullptr; ++user)
        counts.push_back((*user)->mPacketCount);
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 2, 0})) << "two for B, nothing for an unknown user";
}

// A report belongs to its game: once another game is set up, ending that
// one (never started) finds no report of the earlier players.
TEST_F(GamePlayTest, AStaleReportDoesNotSurviveIntoTheNextGame) {
    Game* first = makeGame(HOST, HOST);
    ASSERT_NE(first, nullptr);
    GamePlay::get()->onGameStarted(first);
    ASSERT_EQ(reportIds().size(), 4u);
    Game* next = otherGame(501, {HOST, A});
    ASSERT_NE(next, nullptr);
    GamePlay::get()->setupGame(next);
    EXPECT_EQ(GamePlay::get()->getTrafficReport(), nullptr) << "the first game's players are not the next game's";
    GamePlay::get()->setupGame(next);
    GamePlay::get()->onGameStarted(next);
    GamePlay::get()->setupGame(next);
    EXPECT_EQ(reportIds().size(), 2u) << "setting the same game up again keeps its report";
}

// A removed player raises the user-list flag and reaches the packet
// session's listener as a client disconnection.
TEST_F(GamePlayTest, ARemovedPlayerReachesThePacketSession) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    GamePlay::get()->mUserListUpdated = false;
    GamePlay::get()->onPlayerRemoved(game, game->getActivePlayerById(B), Vexor::GameManager::PLAYER_LEFT, 0);
    EXPECT_TRUE(GamePlay::get()->mUserListUpdated);
    EXPECT_EQ(mListener.disconnected, (std::vector<int32_t>{int32_t(B)}));
}

// Only a layer named "Host" queues the type-108 login when a player
// completes the join in pre-game.
TEST_F(GamePlayTest, OnlyTheHostQueuesTheHostLogin) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    GamePlay::get()->onPlayerJoinComplete(game->getActivePlayerById(B));
    EXPECT_EQ(NetworkSession::get()->queuedCount(), 0) << "dummyUser queues nothing";
    VexorCore::get()->setUserName("Host");
    GamePlay::get()->onPlayerJoinComplete(game->getActivePlayerById(B));
    NetworkSession::get()->setState(1);
    NetworkSession::get()->update();
    EXPECT_EQ(mListener.types, (std::vector<uint8_t>{NetworkSession::PACKET_HOST_LOGIN}));
}

// The end of another game leaves the current one; the current game's end
// forgets it and says so once.
TEST_F(GamePlayTest, OnlyTheCurrentGamesEndForgetsIt) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    Game* other = otherGame(502, {HOST});
    ASSERT_NE(other, nullptr);
    ASSERT_NE(GamePlay::get()->getCounters(game), nullptr);
    GamePlay::get()->gameDestroyed(other);
    EXPECT_EQ(GamePlay::get()->getGame(), game);
    EXPECT_FALSE(GamePlay::get()->mGameDestroyed);
    GamePlay::get()->gameDestroyed(game);
    EXPECT_EQ(GamePlay::get()->getGame(), nullptr);
    EXPECT_TRUE(GamePlay::get()->mGameDestroyed);
    EXPECT_EQ(GamePlay::get()->getCounters(game), nullptr) << "the game's record is released";
}

// Games set up earlier still report to the keeper: another game reaching
// pre-game leaves the create screen waiting, the current one answers it.
TEST_F(GamePlayTest, OnlyTheCurrentGamesPreGameAnswersTheCreate) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    Game* other = otherGame(503, {HOST});
    ASSERT_NE(other, nullptr);
    GameManagement::get()->mCreateStatus = GameManagement::STATUS_SENT;
    GamePlay::get()->onPreGame(other);
    EXPECT_EQ(GameManagement::get()->mCreateStatus, GameManagement::STATUS_SENT) << "another game's pre-game";
    EXPECT_EQ(GamePlay::get()->getGame(), game);
    GamePlay::get()->onPreGame(game);
    EXPECT_EQ(GameManagement::get()->mCreateStatus, GameManagement::STATUS_PRE_GAME);
    GameManagement::get()->reset();
}

// The core keeps its own copy of the user name: the packet session's text
// goes with a disconnect while games set up later still ask isHost.
TEST_F(GamePlayTest, TheCoresUserNameOutlivesTheTextItWasGiven) {
    char* name = new char[5];
    std::memcpy(name, "Host", 5);
    VexorCore::get()->setUserName(name);
    delete[] name;
    EXPECT_TRUE(VexorCore::get()->isHost());
    EXPECT_STREQ(VexorCoreProbe(*VexorCore::get()).GetUserName(), "Host");
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
