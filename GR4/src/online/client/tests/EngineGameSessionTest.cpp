// The engine game session over a four-player game of a hub-less game API
// (players 1 to 4, player 1 the only admin), on the kernel's task queues and
// network core, the hand clock and in-memory peer links.
#include "online/community/CGameSession_vexor.h"
#include "online/client/CNetSocket_vexor.h"
#include "online/client/GamePlay.h"
#include "online/client/NetworkSession.h"
#include "online/client/tests/PeerGameFixture.h"
#include "tests/OnlineProbes.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

struct Heard {
    comGameSession::EResult result;
    int64_t playerId;  // -1: no player
    std::string text;
};

class EngineGameSessionTest : public PeerGameTest {
protected:
    void SetUp() override {
        PeerGameTest::SetUp();
        ASSERT_TRUE(krt::QueueManagerInit());
        ASSERT_TRUE(krt::NetCoreInit());
        useScheduler();
    }
    void TearDown() override {
        mSession = comGameSession();
        CNetSocket_vexor::ClearAll();
        CGameSession_vexor::DropPendingRequests();
        NetworkSession::destroy();
        sal::CNetSocketManager* manager = sal::CNetSocketManager::sNetSocketManagerDefault;
        nettest::PumpUntil([&] { return manager == nullptr || (manager->ManagedCount() == 0 && manager->NewCount() == 0 &&
                                                               manager->PendingDestroyCount() == 0); },
                           400, 100);
        krt::NetCoreEnd();
        krt::QueueManagerEnd();
        PeerGameTest::TearDown();
    }
    // The game seen by `localId`; player 1 is its only admin.
    Game* game(uint32_t localId) { return makeGame(localId, HOST, 0, {HOST}); }
    bool create() {
        return comGameSession_Create_vexor(&mSession,
                                           comGameSession::TResultListener(this, &EngineGameSessionTest::OnResult));
    }
    CGameSession_vexor* session() { return static_cast<CGameSession_vexor*>(mSession.Get()); }
    void OnResult(comGameSession&, comPlayerInfo* player, comGameSession::EResult result, const comGameSession::TStr& text) {
        mHeard.push_back({result, player != nullptr ? player->mPlayerId.Get() : -1, text.GetText()});
    }
    std::vector<int32_t> results() const {
        std::vector<int32_t> out;
        for (const Heard& heard : mHeard)
            out.push_back(heard.result);
        return out;
    }
    std::vector<int64_t> playerIds() {
        std::vector<int64_t> ids;
        for (const comPlayerInfo& player : mSession.Players())
            ids.push_back(player.mPlayerId.Get());
        return ids;
    }
    void frames(int count) { nettest::Pump(count); }

    comGameSession mSession;
    std::vector<Heard> mHeard;
    nettest::HandClock mClock;
};

// The admin's side is the server: its own record first, a peer-link
// connection accepted on the listener for each of the three others, and
// its own id; the first task run reports the session connected.
TEST_F(EngineGameSessionTest, TheAdminsSideIsTheServer) {
    ASSERT_NE(game(HOST), nullptr);
    ASSERT_TRUE(create());
    EXPECT_TRUE(mSession.IsServer());
    EXPECT_TRUE(mSession.IsRemote());
    EXPECT_EQ(playerIds(), (std::vector<int64_t>{HOST, A, B, C}));
    EXPECT_TRUE(mSession.Players()[0].mHost);
    EXPECT_FALSE(mSession.Players()[0].mConnection.IsOk()) << "no connection to oneself";
    for (size_t index = 1; index < mSession.Players().size(); ++index) {
        const comPlayerInfo& player = mSession.Players()[index];
        EXPECT_TRUE(player.mConnection.IsOk()) << "player " << player.mPlayerId.Get();
        EXPECT_TRUE(player.mStarted) << "a non-admin starts marked";
        ASSERT_NE(player.mUserData.get<TPlayerCustomData>(), nullptr);
        EXPECT_EQ(player.mUserData.get<TPlayerCustomData>()->mPlayerId, player.mPlayerId.Get());
    }
    EXPECT_EQ(session()->Connection().ClientsCount(), 3) << "three accepted connections on the listener";
    EXPECT_EQ(mSession.MyPlayerId().Get(), int64_t(HOST));
    EXPECT_EQ(mSession.State(), comGameSession::eStateConnecting);
    frames(3);
    EXPECT_EQ(results(), (std::vector<int32_t>{comGameSession::eConnected})) << "connected, once";
    EXPECT_EQ(CGameSession_vexor::GetGameId(), 500);
}

// The same game from a client: the admin's record first, the session's
// connection the talker to it, the start flag set.
TEST_F(EngineGameSessionTest, ANonAdminsSideIsAClientOfTheAdmin) {
    ASSERT_NE(game(B), nullptr);
    ASSERT_TRUE(create());
    EXPECT_FALSE(mSession.IsServer());
    EXPECT_EQ(playerIds(), (std::vector<int64_t>{HOST, A, B, C}));
    EXPECT_TRUE(session()->Connection().IsOk());
    EXPECT_TRUE(session()->Connection() == mSession.Players()[0].mConnection) << "the talker to the admin";
    EXPECT_TRUE(mSession.Players()[1].mConnection.IsOk());
    EXPECT_FALSE(mSession.Players()[2].mConnection.IsOk()) << "B is this side";
    EXPECT_TRUE(CGameSession_vexorProbe(*session()).Started());
    EXPECT_EQ(mSession.MyPlayerId().Get(), int64_t(B));
}

TEST_F(EngineGameSessionTest, WithoutAGameNoSessionIsMade) {
    GamePlay::get()->reset();
    EXPECT_FALSE(create());
    EXPECT_FALSE(mSession.IsOk());
}

// Every removal reason, seen from a client (B) and from the server: the
// results reported and who is left.
TEST_F(EngineGameSessionTest, RemovalReasonsBecomeResults) {
    using Vexor::GameManager::PlayerRemovedReason;
    struct Row {
        uint32_t local;
        uint32_t removed;
        PlayerRemovedReason reason;
        std::vector<int32_t> results;
        std::string text;  // of the last result
    };
    const std::vector<Row> rows = {
        {B, A, Vexor::GameManager::PLAYER_LEFT, {1}, ""},
        {B, A, Vexor::GameManager::GAME_DESTROYED, {1}, ""},
        {B, A, Vexor::GameManager::GAME_ENDED, {}, ""},
        {B, A, Vexor::GameManager::PLAYER_KICKED, {10}, ""},
        {B, A, Vexor::GameManager::PLAYER_KICKED_WITH_BAN, {10}, ""},
        {B, A, Vexor::GameManager::PLAYER_CONN_LOST, {}, ""},
        {B, HOST, Vexor::GameManager::GAME_ENDED, {12}, "Game ended received"},
        {B, HOST, Vexor::GameManager::PLAYER_CONN_LOST, {5}, "Host disconnected"},
        {B, HOST, Vexor::GameManager::PLAYER_LEFT, {1, 5}, "Host disconnected"},
        {B, B, Vexor::GameManager::PLAYER_JOIN_TIMEOUT, {5}, "Player connection Lost"},
        {HOST, A, Vexor::GameManager::PLAYER_LEFT, {1}, ""},
        {HOST, A, Vexor::GameManager::GAME_ENDED, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("local " + std::to_string(row.local) + " removed " + std::to_string(row.removed) + " reason " +
                     std::to_string(int(row.reason)));
        Game* played = game(row.local);
        ASSERT_NE(played, nullptr);
        ASSERT_TRUE(create());
        const int clients = session()->Connection().ClientsCount();
        mHeard.clear();
        played->onPlayerRemoved(row.removed, row.reason, 0);
        EXPECT_EQ(results(), row.results);
        if (!mHeard.empty()) {
            EXPECT_EQ(mHeard.back().text, row.text);
        }
        for (const Heard& heard : mHeard) {
            if (heard.result == comGameSession::ePlayerRemoved || heard.result == comGameSession::eKicked) {
                EXPECT_EQ(heard.playerId, int64_t(row.removed)) << "with the removed player's record";
            }
        }
        ASSERT_TRUE(mSession.IsOk());
        for (int64_t id : playerIds()) {
            EXPECT_NE(id, int64_t(row.removed)) << "the removed player leaves the session";
        }
        EXPECT_EQ(CGameSession_vexorProbe(*session()).CustomDataCount(), mSession.Players().size())
            << "its record is freed with it";
        if (row.local == HOST) {
            EXPECT_EQ(session()->Connection().ClientsCount(), clients - 1) << "its connection leaves the listener";
        }
        mSession = comGameSession();
        CNetSocket_vexor::ClearAll();
    }
}

// A player whose join completes later is added once, marked late, and told;
// a player already listed changes nothing.
TEST_F(EngineGameSessionTest, ALateJoinerIsAddedOnce) {
    ASSERT_NE(game(HOST), nullptr);
    ASSERT_TRUE(create());
    mHeard.clear();
    notify(30, vexortest::FakeGameManager::NotifyPlayerJoinCompletedPayload(500, A));
    EXPECT_TRUE(mHeard.empty()) << "A is listed already";
    vexortest::FakeGamePlayer late = VexorTest::MakePlayer(7, 2, 4);
    late.gameId = 500;
    notify(21, vexortest::FakeGameManager::NotifyPlayerJoiningPayload(500, late));
    notify(30, vexortest::FakeGameManager::NotifyPlayerJoinCompletedPayload(500, 7));
    ASSERT_EQ(results(), (std::vector<int32_t>{comGameSession::ePlayerConnecting, comGameSession::ePlayerAdded}));
    EXPECT_EQ(mHeard.back().playerId, 7);
    comPlayerInfo* added = session()->FindPlayer(krtNetInt64(int64_t(7)));
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->mConnection.IsOk()) << "accepted on the listener";
    ASSERT_NE(added->mUserData.get<TPlayerCustomData>(), nullptr);
    EXPECT_EQ(added->mUserData.get<TPlayerCustomData>()->mLateJoin, 1);
    EXPECT_TRUE(mSession.PlayersConnecting().empty());
    notify(30, vexortest::FakeGameManager::NotifyPlayerJoinCompletedPayload(500, 7));
    EXPECT_EQ(mHeard.size(), 2u) << "a second completion adds nothing";
}

// A name longer than the record's field is cut to 63 characters, not left out.
TEST_F(EngineGameSessionTest, AServerSentNameIsCutToTheRecordsField) {
    ASSERT_NE(game(HOST), nullptr);
    const std::string longName(80, 'n');
    vexortest::FakeGamePlayer late = VexorTest::MakePlayer(7, 2, 4);
    late.gameId = 500;
    late.name = longName;
    ASSERT_TRUE(create());
    notify(21, vexortest::FakeGameManager::NotifyPlayerJoiningPayload(500, late));
    notify(30, vexortest::FakeGameManager::NotifyPlayerJoinCompletedPayload(500, 7));
    comPlayerInfo* added = session()->FindPlayer(krtNetInt64(int64_t(7)));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(std::string(added->mName), longName.substr(0, 63));
}

// An end of a game this session never started asks nothing of the game: it
// is answered at once and leaves; the session then waits until the keeper
// has lost the game, and only then reports the end, once.
TEST_F(EngineGameSessionTest, AnEndWithoutAStartLeavesAndReportsOnceTheGameIsGone) {
    mProxyless = true;
    Game* played = game(HOST);
    ASSERT_NE(played, nullptr);
    ASSERT_TRUE(create());
    frames(2);
    mHeard.clear();
    EXPECT_TRUE(mSession.EndGame());
    EXPECT_EQ(CGameSession_vexorProbe(*session()).EndState(), CGameSession_vexor::eEndAnswered) << "answered at once";
    EXPECT_EQ(CGameSession_vexor::PendingRequests(), 0u);
    EXPECT_TRUE(mSession.Players().empty());
    EXPECT_EQ(CGameSession_vexorProbe(*session()).CustomDataCount(), 0u) << "every player's record is freed";
    frames(5);
    EXPECT_TRUE(mHeard.empty()) << "the keeper still holds the game: wait";
    GamePlay::get()->gameDestroyed(played);
    frames(5);
    EXPECT_EQ(results(), (std::vector<int32_t>{comGameSession::eGameEnded})) << "the end, once";
}

// A started game's end waits for the game manager's answer; a refused end
// leaves the game. A start's answer that arrives after the end is taken for
// a start, and the session that asked stays alive until its answers came.
TEST_F(EngineGameSessionTest, LateAnswersReachTheRequestThatAskedForThem) {
    mProxyless = true;
    Game* played = game(HOST);
    ASSERT_NE(played, nullptr);
    ASSERT_TRUE(create());
    EXPECT_TRUE(mSession.StartGame(nullptr, 0));
    EXPECT_TRUE(CGameSession_vexorProbe(*session()).Started());
    EXPECT_TRUE(mSession.EndGame());
    EXPECT_EQ(CGameSession_vexorProbe(*session()).EndState(), CGameSession_vexor::eEndAsked);
    EXPECT_EQ(CGameSession_vexor::PendingRequests(), 2u) << "the start's and the end's";
    CGameSession_vexor* asked = session();
    asked->AddRef();
    mSession = comGameSession();
    EXPECT_GE(asked->GetRefCount(), 2u) << "the requests hold the session";
    pumpScheduler();
    EXPECT_EQ(CGameSession_vexor::PendingRequests(), 0u);
    EXPECT_EQ(CGameSession_vexorProbe(*asked).EndState(), CGameSession_vexor::eEndAnswered)
        << "the end's answer ended it";
    EXPECT_EQ(asked->GetRefCount(), 1u) << "answered requests let the session go";
    asked->Release();
}

// A start heard after the end was asked (a lobby's start and leave in one
// frame: the start's answer comes last) is not reported: the game is being
// ended, no match may load over it. Nor does such a session start again.
TEST_F(EngineGameSessionTest, AStartHeardAfterTheEndWasAskedIsNotReported) {
    mProxyless = true;
    ASSERT_NE(game(HOST), nullptr);
    ASSERT_TRUE(create());
    frames(2);
    mHeard.clear();
    session()->OnGameStarted();
    EXPECT_EQ(results(), (std::vector<int32_t>{comGameSession::eGameStarted})) << "a start, before any end";
    mHeard.clear();
    EXPECT_TRUE(mSession.StartGame(nullptr, 0));
    EXPECT_TRUE(mSession.EndGame());
    session()->OnGameStarted();
    for (const Heard& heard : mHeard)
        EXPECT_NE(heard.result, comGameSession::eGameStarted) << "the start after the end was asked";
    EXPECT_FALSE(mSession.StartGame(nullptr, 0)) << "a session being left starts nothing";
}

// Only a game in its pre-game can be started: a matchmade game is
// initialising until its host's set-up is answered, and the lobby's begin
// is refused until then.
TEST_F(EngineGameSessionTest, OnlyAGameInItsPreGameIsReadyToStart) {
    const int32_t initializing = 1;
    ASSERT_NE(game(HOST), nullptr);
    ASSERT_TRUE(create());
    for (const int32_t state : {initializing, int32_t(IN_GAME), int32_t(PRE_GAME)}) {
        notify(100, vexortest::FakeGameManager::NotifyGameStateChangePayload(500, state));
        EXPECT_EQ(session()->IsReadyToStart(), state == PRE_GAME) << "state " << state;
    }
    EXPECT_FALSE(session()->IsGameGone());
}

// The listener leaves its own game even when another game became current,
// so the first game's later events reach no freed listener.
TEST_F(EngineGameSessionTest, TheListenerLeavesItsOwnGameWhateverGameIsCurrent) {
    Game* first = game(HOST);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(create());
    Game* second = otherGame(501, {HOST});
    ASSERT_NE(second, nullptr);
    GamePlay::get()->setupGame(second);
    mSession = comGameSession();
    mHeard.clear();
    first->onPlayerRemoved(A, Vexor::GameManager::PLAYER_LEFT, 0);
    EXPECT_TRUE(mHeard.empty()) << "the ended session hears nothing";
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
