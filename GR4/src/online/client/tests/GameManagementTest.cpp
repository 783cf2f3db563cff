// Game management over the fake online server on loopback, signed in for
// real, on the hub's virtual clock.
#include "online/client/GameManagement.h"
#include "online/client/GamePlay.h"
#include "online/client/tests/OnlineGameFixture.h"
#include "online/community/tests/support/VexorTestController.h"

#include "VexorSDK/vexorerrors.h"

#include <functional>
#include <string>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

using vexortest::HeatValue;

class GameManagementTest : public OnlineGameTest {
protected:
    // The player's game "r05_Alpha" reached pre-game and is the current one.
    static void ExpectThePlayersGameCurrentInPreGame() {
        EXPECT_EQ(VexorController::getGameCreationStatus(), 5) << "the player's game reached pre-game";
        Vexor::GameManager::Game* current = GamePlay::get()->getGame();
        ASSERT_NE(current, nullptr);
        EXPECT_STREQ(current->getName(), "r05_Alpha") << "the player's game is the current one";
    }
};

// Either create goes to a pooled dedicated server: a reset of settings 0x107
// (public) or 0x104 (private), topology 132, the capacity in the public
// slots, no queue; no create-game request. The creator's screen then waits
// for pre-game: create status 2 until the game reaches it, then 5.
TEST_F(GameManagementTest, BothCreatesResetAPooledServerAndReachPreGame) {
    struct Row {
        const char* what;
        std::function<void()> create;
        const char* name;
        uint32_t settings;
        uint16_t capacity;
    };
    const std::vector<Row> rows = {
        {"public", [] { VexorController::createGame("Alpha", 10); }, "r05_Alpha", 0x107, 10},
        {"private", [] { VexorController::createPrivateGame(6); }, "private_Vandrel", 0x104, 6},
    };
    signIn();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mServer.clearRequests();
        row.create();
        EXPECT_EQ(VexorController::getGameCreationStatus(), 2) << "sent";
        EXPECT_TRUE(VexorTestController::isCreatingGame());
        ASSERT_TRUE(framesUntil([] { return VexorController::getGameCreationStatus() != 2; }));
        EXPECT_EQ(VexorController::getGameCreationStatus(), 5) << "the game reached pre-game";
        EXPECT_EQ(VexorController::getGameJoinStatus(), 0) << "the creator's join status is left alone";
        HeatValue reset;
        ASSERT_TRUE(lastRequest(25, &reset)) << "a reset of a pooled server";
        EXPECT_EQ(reset.textOf(0x9EE86D), row.name);
        EXPECT_EQ(reset.numberOf(0x9F3974), row.settings);
        EXPECT_EQ(reset.numberOf(0xBB4BF0), 132u);
        EXPECT_EQ(reset.numberOf(0xC63870), 0u) << "no queue";
        const HeatValue* slots = reset.find(0xC23870);
        ASSERT_NE(slots, nullptr);
        ASSERT_EQ(slots->elements.size(), 2u);
        EXPECT_EQ(slots->elements[0].number, row.capacity);
        EXPECT_EQ(slots->elements[1].number, 0u);
        HeatValue none;
        EXPECT_FALSE(lastRequest(1, &none)) << "no create-game request";
        Vexor::GameManager::Game* game = GamePlay::get()->getGame();
        ASSERT_NE(game, nullptr) << "the keeper holds the new game";
        EXPECT_STREQ(game->getName(), row.name);
    }
}

// The private game is named after the persona only: never the e-mail, and
// nothing after the prefix without a persona.
TEST_F(GameManagementTest, APrivateGameNeverCarriesTheEmail) {
    signIn();
    SampleUser* user = VexorController::getLoggedInUser();
    ASSERT_NE(user, nullptr);
    SampleUser::SetText(user->mPersonaName, nullptr);
    VexorController::createPrivateGame(4);
    ASSERT_TRUE(framesUntil([] { return VexorController::getGameCreationStatus() != 2; }));
    HeatValue reset;
    ASSERT_TRUE(lastRequest(25, &reset));
    EXPECT_EQ(reset.textOf(0x9EE86D), "private_") << "no persona: the prefix alone, not the e-mail";
}

// A refused reset fails the create screen and the join screen, with the
// error kept for the message.
TEST_F(GameManagementTest, ARefusedResetGivesOneAndOne) {
    mServer.script(4, 25, vexortest::ErrorScript(vexortest::ErrorField(Vexor::GAMEMANAGER_ERR_GAME_FULL)));
    signIn();
    VexorController::createGame("Alpha", 10);
    ASSERT_TRUE(framesUntil([] { return VexorController::getGameCreationStatus() != 2; }));
    EXPECT_EQ(VexorController::getGameCreationStatus(), 1);
    EXPECT_EQ(VexorController::getGameJoinStatus(), 1);
    EXPECT_EQ(static_cast<uint32_t>(VexorController::getErrorCode()), uint32_t(Vexor::GAMEMANAGER_ERR_GAME_FULL));
    EXPECT_EQ(GamePlay::get()->getGame(), nullptr);
}

// A join by id uses method 1, a join by invitation method 4; both read 2 at
// once and 3 once the game is set up; a 3 clears the pending invitation.
TEST_F(GameManagementTest, JoinsUseTheirMethodAndEndDone) {
    struct Row {
        const char* what;
        std::function<void(int32_t)> join;
        uint32_t method;
    };
    const std::vector<Row> rows = {
        {"by id", [](int32_t id) { VexorController::joinGame(id); }, 1},
        {"by invitation", [](int32_t id) { VexorController::joinInvitedGame(id); }, 4},
    };
    signIn();
    uint32_t gameId = 900;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        table(gameId, {7});
        VexorController::joinGameIdOnStartup = static_cast<int32_t>(gameId);
        row.join(static_cast<int32_t>(gameId));
        EXPECT_EQ(GameManagement::get()->mJoinStatus, 2);
        ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus != 2; }));
        EXPECT_EQ(VexorController::getGameJoinStatus(), 3);
        EXPECT_EQ(VexorController::joinGameIdOnStartup, -1) << "the invitation is consumed";
        EXPECT_FALSE(VexorTestController::isCreatingGame());
        HeatValue join;
        ASSERT_TRUE(lastRequest(9, &join));
        EXPECT_EQ(join.numberOf(0x9E9900), gameId);
        EXPECT_EQ(join.numberOf(0xAAD974, 1), row.method);
        Vexor::GameManager::Game* game = GamePlay::get()->getGame();
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->getId(), gameId);
        ++gameId;
    }
}

// Matchmaking: a new game (result 0) makes the local user its creator; an
// existing game (result 2) does not, unless the local user is its only
// active player.
TEST_F(GameManagementTest, MatchmakingResultsDecideTheCreator) {
    struct Row {
        const char* what;
        std::vector<uint32_t> tablePlayers;  // no entry: no table game
        bool hasTable;
        bool creator;
    };
    const std::vector<Row> rows = {
        {"created", {}, false, true},
        {"joined a game of one other", {7}, true, false},
        {"joined an empty game", {}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mGames.games.clear();
        if (row.hasTable)
            table(950, row.tablePlayers);
        signIn();
        VexorController::startMatchmaking("Quick", 4);
        EXPECT_EQ(GameManagement::get()->mJoinStatus, 0) << "matchmaking does not read 2";
        ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus != 0; }));
        EXPECT_EQ(GameManagement::get()->mJoinStatus, 3);
        EXPECT_EQ(VexorTestController::isCreatingGame(), row.creator);
        HeatValue start;
        ASSERT_TRUE(lastRequest(13, &start));
        EXPECT_EQ(start.textOf(0x9EE86D), "r05_Quick");
        EXPECT_NE(GamePlay::get()->getGame(), nullptr);
        VexorController::disconnect(false);
        ResetGames();
    }
}

// Each create replays the signed-in state: the matchmaking configuration is
// asked for again every time.
TEST_F(GameManagementTest, EachCreateAsksForTheMatchmakingConfigurationAgain) {
    signIn();
    ASSERT_TRUE(framesUntil([this] { return requestsOf(4, 104) >= 1; }));
    const size_t before = requestsOf(4, 104);
    VexorController::createGame("Alpha", 4);
    ASSERT_TRUE(framesUntil([] { return VexorController::getGameCreationStatus() != 2; }));
    VexorController::createGame("Beta", 4);
    ASSERT_TRUE(framesUntil([this, before] { return requestsOf(4, 104) >= before + 2; }));
    EXPECT_EQ(requestsOf(4, 104), before + 2);
}

// The end of a game other than the current one leaves the statuses and the
// current game alone; the current game's end resets both and forgets it.
TEST_F(GameManagementTest, OnlyTheCurrentGamesEndResetsTheStatuses) {
    signIn();
    table(900, {7});
    table(901, {8});
    VexorController::joinGame(900);
    ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus == 3; }));
    VexorController::joinGame(901);
    ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus == 3; }));
    ASSERT_EQ(GamePlay::get()->getGameId(), 901);
    ASSERT_NE(api()->getGameById(900), nullptr);

    mServer.notify(0, 4, 40, vexortest::FakeGameManager::NotifyPlayerRemovedPayload(900, LOCAL, 4));
    ASSERT_TRUE(framesUntil([this] { return api()->getGameById(900) == nullptr; }));
    EXPECT_EQ(GameManagement::get()->mJoinStatus, 3) << "another game's end must not reset the join status";
    EXPECT_EQ(GamePlay::get()->getGameId(), 901) << "the current game is kept";
    EXPECT_NE(GamePlay::get()->getGame(), nullptr);
    EXPECT_FALSE(GamePlay::get()->mGameDestroyed);

    mServer.notify(0, 4, 40, vexortest::FakeGameManager::NotifyPlayerRemovedPayload(901, LOCAL, 4));
    ASSERT_TRUE(framesUntil([this] { return api()->getGameById(901) == nullptr; }));
    EXPECT_EQ(GameManagement::get()->mJoinStatus, 0);
    EXPECT_EQ(GameManagement::get()->mCreateStatus, 0);
    EXPECT_FALSE(GameManagement::get()->mIsCreator);
    EXPECT_EQ(GamePlay::get()->getGameId(), -1);
    EXPECT_TRUE(GamePlay::get()->mGameDestroyed);
}

// The server asks this client to create a dynamic dedicated-server game:
// the create carries the notification's own name, the embedded request's
// protocol version, reserved id, topology, voip, capacity, first slot and
// settings; the statuses of the screens are not touched.
TEST_F(GameManagementTest, TheServersDynamicDedicatedServerRequestBecomesACreate) {
    signIn();
    HeatValue slots = HeatValue::List(vexortest::HEAT_UINT16);
    slots.elements = {HeatValue::Integer(vexortest::HEAT_UINT16, 5), HeatValue::Integer(vexortest::HEAT_UINT16, 2)};
    HeatValue request = HeatValue::Record();
    request.str(0x9EE86D, "embedded name")
        .u32(0x9F3974, 0x20)
        .i32(0x9F6972, 3)
        .i32(0xBB4BF0, 1)
        .add(0xC23870, slots)
        .u16(0xC2D878, 6)
        .u32(0xCA7A64, 777)
        .i32(0xDAFA70, 2);
    HeatValue notification = HeatValue::Record();
    notification.add(0x9F2971, request).str(0xB69900, "machine-7");
    mServer.notify(0, 4, 220, vexortest::EncodeHeat(notification));
    ASSERT_TRUE(framesUntil([this] { return requestsOf(4, 1) == 1; })) << "a create-game request";
    HeatValue create;
    ASSERT_TRUE(lastRequest(1, &create));
    EXPECT_EQ(create.textOf(0x9EE86D), "machine-7") << "the notification's own text, not the embedded name";
    EXPECT_EQ(create.numberOf(0x9F3974), 0x20u);
    EXPECT_EQ(create.numberOf(0x9F6972), 3u);
    EXPECT_EQ(create.numberOf(0xBB4BF0), 1u);
    EXPECT_EQ(create.numberOf(0xC2D878), 6u);
    EXPECT_EQ(create.numberOf(0xCA7A64), 777u);
    EXPECT_EQ(create.numberOf(0xDAFA70), 2u);
    const HeatValue* created = create.find(0xC23870);
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(created->elements.size(), 2u);
    EXPECT_EQ(created->elements[0].number, 5u);
    EXPECT_EQ(created->elements[1].number, 0u) << "the first slot capacity only";
    EXPECT_EQ(GameManagement::get()->mJoinStatus, 0);
}

// The service asks this client to host a dynamic dedicated server in the
// answer to the player's reset, his own create under way: the client refuses
// to host (nothing is created for the service), and the player's game
// reaches pre-game and stays the current one.
TEST_F(GameManagementTest, AHostingAskBesideThePlayersCreateIsRefused) {
    mGames.dynamicServerName = "rack-07";
    mGames.dynamicServerTopology = 1;
    mGames.dynamicServerAsk = vexortest::FakeGameManager::HostAsk::OnCreate;
    signIn();
    VexorController::createGame("Alpha", 10);
    ASSERT_TRUE(framesUntil([] { return VexorController::getGameCreationStatus() != 2; }));
    // Frames enough for a hosting's create and finalization to be answered.
    for (int count = 0; count < 200; ++count)
        frame();
    EXPECT_EQ(requestsOf(4, 1), 0u) << "a hosting beside the player's create is refused";
    ExpectThePlayersGameCurrentInPreGame();
}

// The service's hosting request comes first and its game's finalization is
// answered late: the player's create waits for the hosting (its reset goes
// only once the hosting has reported), the hosted game's pre-game does not
// answer the create screen, and the player's game ends current in pre-game
// with the hosted game beside it.
TEST_F(GameManagementTest, ThePlayersCreateWaitsForTheHostingUnderWay) {
    signIn();
    // The hosted game's finalization is answered three seconds of the virtual
    // clock late, the game's pre-game right behind it.
    vexortest::FakeScript finalized = vexortest::ReplyScript({});
    finalized.pushes.push_back(
        {4, 100, vexortest::FakeGameManager::NotifyGameStateChangePayload(7001, Vexor::GameManager::PRE_GAME)});
    mServer.script(4, 15, finalized);
    mServer.delay(4, 15, 3000);
    mServer.notify(0, 4, 220,
                   vexortest::FakeGameManager::NotifyCreateDynamicDedicatedServerGamePayload("rack-07", 7001, 1, 4,
                                                                                            0x107));
    ASSERT_TRUE(framesUntil([this] { return requestsOf(4, 15) == 1; })) << "the hosted game is being finalized";
    VexorController::createGame("Alpha", 10);
    // Frames enough for a reset to reach the service, well within the delay.
    for (int count = 0; count < 20; ++count)
        frame();
    EXPECT_EQ(VexorController::getGameCreationStatus(), 2);
    EXPECT_EQ(requestsOf(4, 25), 0u) << "the player's reset waits for the hosting under way";
    ASSERT_TRUE(framesUntil([this] {
        Vexor::GameManager::Game* hosted = api()->getGameById(7001);
        return hosted != nullptr && hosted->getGameState() == Vexor::GameManager::PRE_GAME &&
               VexorController::getGameCreationStatus() != 2;
    })) << "the hosted game reaches pre-game and the player's create ends";
    EXPECT_EQ(requestsOf(4, 25), 1u) << "the held reset went once";
    ExpectThePlayersGameCurrentInPreGame();
}

// The game list is the server's: a request stores an empty list, and every
// update of the subscription replaces it with the game's own games ("r05_",
// the prefix dropped) in pre-game or in game, in list order, each with its
// id, player count, state code and players' names.
TEST_F(GameManagementTest, TheGameListIsBuiltFromTheServersUpdates) {
    signIn();
    table(700, {7, 8, 9}).game.name = "r05_Alpha\t10";
    table(701, {7}).game.name = "Beta";
    vexortest::FakeGameEntry& ended = table(702, {7});
    ended.game.name = "r05_Ended";
    ended.game.state = Vexor::GameManager::POST_GAME;
    vexortest::FakeGameEntry& running = table(703, {8, 9});
    running.game.name = "r05_Running";
    running.game.state = Vexor::GameManager::IN_GAME;

    SampleGame** requested = VexorController::getAvailableGames();
    ASSERT_NE(requested, nullptr);
    EXPECT_EQ(requested[0], nullptr) << "empty until the server answers";
    EXPECT_FALSE(VexorController::didServerUpdateGameList());
    ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mListUpdated; }));
    EXPECT_TRUE(VexorController::didServerUpdateGameList());
    EXPECT_FALSE(VexorController::didServerUpdateGameList()) << "read and cleared";

    struct Listed {
        std::string name;
        int32_t id;
        int32_t players;
        int32_t state;
        std::vector<std::string> names;
    };
    auto listed = [] {
        std::vector<Listed> games;
        for (SampleGame** game = VexorController::getStoredAvailableGames(); *game != nullptr; ++game) {
            Listed entry{(*game)->mName, (*game)->mGameId, (*game)->mPlayerCount, (*game)->mGameState, {}};
            for (SampleUser** player = (*game)->mPlayers; *player != nullptr; ++player)
                entry.names.push_back((*player)->mPersonaName != nullptr ? (*player)->mPersonaName : "");
            games.push_back(entry);
        }
        return games;
    };
    // The fake's first answer lists the table's first two games.
    std::vector<Listed> first = listed();
    ASSERT_EQ(first.size(), 1u) << "Beta is not the game's own";
    EXPECT_EQ(first[0].name, "Alpha\t10");
    EXPECT_EQ(first[0].id, 700);
    EXPECT_EQ(first[0].players, 3);
    EXPECT_EQ(first[0].state, SampleGame::STATE_PRE_GAME);
    EXPECT_EQ(first[0].names.size(), 3u);

    mGames.updateSubscriptions(mServer);
    ASSERT_TRUE(framesUntil([] { return VexorController::didServerUpdateGameList(); }));
    std::vector<Listed> all = listed();
    ASSERT_EQ(all.size(), 2u) << "the ended game is not listed";
    EXPECT_EQ(all[0].id, 700);
    EXPECT_EQ(all[1].name, "Running");
    EXPECT_EQ(all[1].id, 703);
    EXPECT_EQ(all[1].state, SampleGame::STATE_IN_GAME);
    EXPECT_EQ(all[1].players, 2);
    HeatValue list;
    ASSERT_TRUE(lastRequest(101, &list)) << "a subscription list";
    EXPECT_EQ(list.textOf(0x92E86D), "default");
}

// Without a game kept by a disconnect there is nothing to rejoin: the join
// fails at once with a clear error and nothing is sent.
TEST_F(GameManagementTest, ReconnectingWithoutAKeptGameIsRefused) {
    signIn();
    VexorController::disconnectedGameId = -1;
    const size_t joins = requestsOf(4, 9);
    VexorTestController::reconnectToGame();
    EXPECT_EQ(VexorController::getGameJoinStatus(), 1);
    EXPECT_EQ(static_cast<uint32_t>(VexorController::getErrorCode()), uint32_t(Vexor::GAMEMANAGER_ERR_INVALID_GAME_ID));
    for (int i = 0; i < 50; ++i)
        frame();
    EXPECT_EQ(requestsOf(4, 9), joins) << "no join for an id nobody gave";

    table(910, {7});
    VexorController::disconnectedGameId = 910;
    VexorTestController::reconnectToGame();
    ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus != 2; }));
    EXPECT_EQ(VexorController::getGameJoinStatus(), 3) << "a kept game is joined again";
    VexorController::disconnectedGameId = -1;
}

// At a game's end only a pooled server goes back to the pool: a game on a
// dedicated-server topology asks for it, a peer-hosted one asks nothing
// (the SDK would refuse it as a dedicated-server-only action).
TEST_F(GameManagementTest, OnlyAServerHostedGameGoesBackToThePool) {
    struct Row {
        const char* what;
        uint32_t gameId;
        int32_t topology;
        size_t returns;
    };
    const std::vector<Row> rows = {
        {"dedicated server", 930, GameManagement::TOPOLOGY_DEDICATED_MESH, 1},
        {"peer-hosted", 931, 0, 0},
    };
    signIn();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        table(row.gameId, {7}).game.topology = row.topology;
        VexorController::joinGame(static_cast<int32_t>(row.gameId));
        ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus == 3; }));
        const size_t before = requestsOf(4, 20);
        for (int32_t state : {int32_t(Vexor::GameManager::IN_GAME), int32_t(Vexor::GameManager::POST_GAME)})
            mServer.notify(0, 4, 100, vexortest::FakeGameManager::NotifyGameStateChangePayload(row.gameId, state));
        ASSERT_TRUE(framesUntil([this, row] {
            Vexor::GameManager::Game* game = api()->getGameById(row.gameId);
            return game != nullptr && game->getGameState() == Vexor::GameManager::POST_GAME;
        }));
        if (row.returns > 0) {
            ASSERT_TRUE(framesUntil([this, before] { return requestsOf(4, 20) > before; }));
        }
        for (int i = 0; i < 50; ++i)
            frame();
        EXPECT_EQ(requestsOf(4, 20), before + row.returns);
        const std::string last = VexorTestController::lastLogLine() != nullptr ? VexorTestController::lastLogLine() : "";
        EXPECT_EQ(last.find("DEDICATED_SERVER_ONLY"), std::string::npos) << last;
    }
}

// A server back in the pool holds no game: the fake service removes every
// player and tells each member, so the client's game ends with its removal
// and the keeper forgets it.
TEST_F(GameManagementTest, APoolReturnRemovesTheGamesPlayers) {
    const uint32_t gameId = 932;
    signIn();
    table(gameId, {7}).game.topology = GameManagement::TOPOLOGY_DEDICATED_MESH;
    VexorController::joinGame(static_cast<int32_t>(gameId));
    ASSERT_TRUE(framesUntil([] { return GameManagement::get()->mJoinStatus == 3; }));
    ASSERT_EQ(mGames.find(gameId)->roster.size(), 2u) << "the table player and this client";
    for (int32_t state : {int32_t(Vexor::GameManager::IN_GAME), int32_t(Vexor::GameManager::POST_GAME)})
        mServer.notify(0, 4, 100, vexortest::FakeGameManager::NotifyGameStateChangePayload(gameId, state));
    ASSERT_TRUE(framesUntil([this] { return requestsOf(4, 20) > 0; })) << "the client returns the server";
    ASSERT_TRUE(framesUntil([this, gameId] { return api()->getGameById(gameId) == nullptr; }))
        << "the client heard of its own removal";
    const vexortest::FakeGameEntry* entry = mGames.find(gameId);
    ASSERT_NE(entry, nullptr) << "the pooled server stays";
    EXPECT_EQ(entry->game.state, Vexor::GameManager::RESETABLE);
    EXPECT_TRUE(entry->roster.empty());
    EXPECT_EQ(GamePlay::get()->getGame(), nullptr);
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
