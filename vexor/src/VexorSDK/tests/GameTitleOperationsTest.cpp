#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/vexorerrors.h"

#include "ConnectionTestSupport.h"
#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Title operations over a real loopback connection to the fake game
// manager: each local refusal or answer reaches the functor at a later
// idle, never inside the call; refusals send nothing; the copy never
// changes by the operation, only by the server's notification after it.
namespace {

using namespace Vexor::GameManager;
using namespace Vexor;
using Vexor::VexorError;
using vexortest::FakeGame;
using vexortest::FakeGameEntry;
using vexortest::FakeGameManager;
using VexorTest::MakePlayer;
using VexorTest::RecordingNetworkAdapter;
typedef Vexor::GameManager::GameManager Proxy;

enum : int32_t { CONNECTED = 4 };
const VexorError OK = Vexor::ERR_OK;

class GameTitleOperationsTest : public VexorTest::ConnectionTest {
protected:
    void SetUp() override {
        VexorTest::ConnectionTest::SetUp();
        createProxies<Proxy>();
        connect();
        mGames.userIdByIndex[0] = 1;
        mGames.userNameByIndex[0] = "Vandrel";
        mGames.games.push_back(tableEntry(500, true));
        mGames.games.push_back(tableEntry(501, false));
        FakeGameEntry dedicated = tableEntry(502, false);
        dedicated.game.topology = 1;
        dedicated.game.hostId = 0;
        mGames.games.push_back(dedicated);
        mGames.serve(mServer);
        mAdapter.createAtOnce = true;
        mApi.reset(new GameManagerAPI(VexorTest::ApiParams(&mAdapter, 4), Vexor::MEM_GROUP_GAMEMANAGER, proxyOf<Proxy>(0),
                                      mHub->getScheduler()));
        mApi->setLocalUserId(1);
        mGame = joinTable(500);
        mPlain = joinTable(501);
        ASSERT_NE(mGame, nullptr);
        ASSERT_NE(mPlain, nullptr);
    }
    void TearDown() override {
        mApi.reset();
        for (int extra = 0; extra < 20; ++extra)
            pass();
        VexorTest::ConnectionTest::TearDown();
    }
    // A PRE_GAME table with player 2 in it; the client that joins is its host.
    static FakeGameEntry tableEntry(uint32_t gameId, bool withTeams) {
        FakeGameEntry entry;
        entry.game.gameId = gameId;
        entry.game.name = "ops";
        entry.game.state = 130;
        entry.game.settings = 0x10;  // host migratable
        entry.game.publicSlots = 6;
        entry.game.privateSlots = 2;
        entry.game.maxPlayers = 8;
        entry.game.topology = 130;
        entry.game.hostId = 1;
        entry.game.hostSlot = 1;
        entry.game.protocolVersionText = "match_any_protocol";
        entry.game.attributes = {{"map", "harbour"}};
        entry.game.admins = {1};
        if (withTeams)
            entry.game.teams = {{4, 10, 0}, {4, 20, 1}};
        entry.roster.push_back(MakePlayer(2, CONNECTED, 0, 0, withTeams ? 0 : 0xFFFF, withTeams ? 10 : 0xFFFF));
        entry.roster.back().gameId = gameId;
        entry.roster.back().attributes = {{"skin", "red"}};
        return entry;
    }
    Game* joinTable(uint32_t gameId) {
        JoinGameRequest join(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        join.setGameId(gameId);
        join.setGameProtocolVersionString("v1");
        typedef Vexor::RpcFunctorOf<JoinGameResponse, Vexor::EntryCriteriaError, uint32_t, Vexor::JobId,
                                    uint32_t>::type Join;
        proxyOf<Proxy>(0)->joinGame(join, Join(), gameId, Vexor::JobId(9), 0u);
        // Until its set-up is over: as the game's host the client has its creation finalized.
        if (!passUntil([&] {
                Game* game = mApi->getGameById(gameId);
                return game != nullptr && game->getGameSetupContext() == nullptr;
            }))
            return nullptr;
        return mApi->getGameById(gameId);
    }
    void onResult(VexorError error, Game* game) { record(error, game); }
    void onKick(VexorError error, Game* game, const Player*) { record(error, game); }
    void onBan(VexorError error, Game* game, uint32_t) { record(error, game); }
    void onAdmin(VexorError error, Game* game, Player*) { record(error, game); }
    void onPlayer(VexorError error, Player* player) { record(error, player ? player->getGame() : nullptr); }
    void record(VexorError error, Game* game) {
        mResults.push_back(error);
        mGamesSeen.push_back(game);
        mStillHeld.push_back(game && mApi->getGameById(game->getId()) == game);
    }
    Game::ChangeGameStateCb done() { return Game::ChangeGameStateCb(this, &GameTitleOperationsTest::onResult); }
    Game::KickPlayerCb kicked() { return Game::KickPlayerCb(this, &GameTitleOperationsTest::onKick); }
    Game::BanPlayerCb banned() { return Game::BanPlayerCb(this, &GameTitleOperationsTest::onBan); }
    Game::ChangePlayerAdminListCb admins() {
        return Game::ChangePlayerAdminListCb(this, &GameTitleOperationsTest::onAdmin);
    }
    Player::ChangePlayerCb changed() { return Player::ChangePlayerCb(this, &GameTitleOperationsTest::onPlayer); }

    // What the operations may not change by themselves.
    struct Copy {
        int32_t state;
        uint16_t publicSlots;
        uint16_t players;
        uint16_t team0;
        uint32_t settings;
        size_t admins;
        bool operator==(const Copy& other) const {
            return state == other.state && publicSlots == other.publicSlots && players == other.players &&
                   team0 == other.team0 && settings == other.settings && admins == other.admins;
        }
    };
    static Copy copyOf(const Game& game) {
        return {game.getGameState(),   game.getPlayerCapacity(SLOT_PUBLIC), game.getPlayerCount(),
                game.getTeamIdByIndex(uint16_t(0)), game.getGameSettings().getBits(), game.getAdminList().size()};
    }

    vexortest::FakeGameManager mGames;
    RecordingNetworkAdapter mAdapter;
    std::unique_ptr<GameManagerAPI> mApi;
    Game* mGame = nullptr;
    Game* mPlain = nullptr;  // a game without teams
    std::vector<VexorError> mResults;
    std::vector<Game*> mGamesSeen;
    std::vector<bool> mStillHeld;
};

TEST_F(GameTitleOperationsTest, ChecksThenSendsAndAnswersLater) {
    FakeGame otherData;
    otherData.gameId = 601;
    otherData.publicSlots = 4;
    Game* otherGame = VexorTest::CreateTestGame(*mApi, otherData, {MakePlayer(9, CONNECTED, 1)});
    ASSERT_NE(otherGame, nullptr);
    const Player* foreign = otherGame->getPlayerById(9);
    Player* member = mGame->getPlayerById(2);
    Player* local = mGame->getLocalPlayer();
    ASSERT_NE(member, nullptr);
    ASSERT_NE(local, nullptr);
    ASSERT_TRUE(mGame->isTopologyHost());
    typedef Game::TeamCapacityList Teams;
    auto teams = [](std::vector<std::pair<uint16_t, uint16_t>> entries) {
        std::shared_ptr<Teams> list = std::make_shared<Teams>(
            Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP, "teams");
        for (const auto& entry : entries) {
            TeamCapacity* team = list->pull_back();
            team->setTeamId(entry.first);
            team->setTeamCapacity(entry.second);
        }
        return list;
    };
    GameBase::AttributeMap none(Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP),
                                Vexor::MEM_GROUP_FRAMEWORK_TEMP, "none");
    GameSettings settings;
    settings.setBits(mGame->getGameSettings().getBits());
    struct Case {
        const char* name;
        std::function<void()> operation;
        VexorError expected;
        int command;  // 0: nothing is sent
    };
    // In order: every row sees the game as the rows before left it.
    const std::vector<Case> cases = {
        {"init complete outside initializing", [&] { mGame->initGameComplete(done()); },
         GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, 0},
        {"end outside in-game", [&] { mGame->endGame(done()); }, GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, 0},
        {"advance to the present state", [&] { mGame->advanceGameState(PRE_GAME, done()); },
         GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION, 0},
        {"replay outside post-game", [&] { mGame->replayGame(done()); }, GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION,
         0},
        {"reset of a peer game", [&] { mGame->resetDedicatedServer(done()); },
         GAMEMANAGER_ERR_DEDICATED_SERVER_ONLY_ACTION, 0},
        {"pool return of a peer game", [&] { mGame->returnDedicatedServerToPool(done()); },
         GAMEMANAGER_ERR_DEDICATED_SERVER_ONLY_ACTION, 0},
        {"kick a foreign player", [&] { mGame->kickPlayer(foreign, kicked(), false, 0); },
         GAMEMANAGER_ERR_PLAYER_NOT_FOUND, 0},
        {"kick nobody", [&] { mGame->kickPlayer(nullptr, kicked(), false, 0); }, GAMEMANAGER_ERR_PLAYER_NOT_FOUND, 0},
        {"kick oneself", [&] { mGame->kickPlayer(local, kicked(), false, 0); },
         GAMEMANAGER_ERR_INVALID_PLAYER_PASSEDIN, 0},
        {"ban oneself", [&] { mGame->banUser(1, banned(), 0); }, GAMEMANAGER_ERR_INVALID_PLAYER_PASSEDIN, 0},
        {"ban a user not in the game", [&] { mGame->banUser(777, banned(), 3); }, OK, 27},
        {"migrate to nobody", [&] { mGame->migrateHostToPlayer(nullptr, done()); }, Vexor::ERR_SYSTEM, 0},
        {"migrate to the host", [&] { mGame->migrateHostToPlayer(local, done()); }, GAMEMANAGER_ERR_INVALID_NEWHOST,
         0},
        {"migrate to a foreign player", [&] { mGame->migrateHostToPlayer(foreign, done()); },
         GAMEMANAGER_ERR_INVALID_NEWHOST, 0},
        {"admin of a foreign player",
         [&] { mGame->addPlayerToAdminList(const_cast<Player*>(foreign), admins()); },
         GAMEMANAGER_ERR_PLAYER_NOT_FOUND, 0},
        {"capacity 65535 + 2", [&] { mGame->setPlayerCapacity({65535, 2}, *teams({{10, 65535}, {20, 2}}), done()); },
         GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_LARGE, 0},
        {"capacity zero", [&] { mPlain->setPlayerCapacity({0, 0}, done()); }, GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO,
         0},
        {"capacity 0 and 8 stops at the public slots", [&] { mPlain->setPlayerCapacity({0, 8}, done()); },
         GAMEMANAGER_ERR_PLAYER_CAPACITY_IS_ZERO, 0},
        {"capacity below the players", [&] { mPlain->setPlayerCapacity({1, 2}, done()); },
         GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_SMALL, 0},
        {"no team list on a game with teams", [&] { mGame->setPlayerCapacity({6, 2}, done()); },
         GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE, 0},
        {"a team list on a game without teams", [&] { mPlain->setPlayerCapacity({4, 2}, *teams({{1, 3}, {2, 3}}), done()); },
         GAMEMANAGER_ERR_INVALID_TEAM_CAPACITIES_VECTOR_SIZE, 0},
        {"teams 4 and 4 against slots 6 and 0", [&] { mGame->setPlayerCapacity({6, 0}, *teams({{10, 4}, {20, 4}}), done()); },
         GAMEMANAGER_ERR_TOTAL_TEAM_CAPACITY_INVALID, 0},
        {"a team below its players", [&] { mGame->setPlayerCapacity({3, 0}, *teams({{10, 0}, {20, 3}}), done()); },
         GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_SMALL, 0},
        {"above the maximum", [&] { mGame->setPlayerCapacity({8, 2}, *teams({{10, 5}, {20, 5}}), done()); },
         GAMEMANAGER_ERR_PLAYER_CAPACITY_TOO_LARGE, 0},
        {"unchanged without teams", [&] { mPlain->setPlayerCapacity({6, 2}, done()); }, OK, 0},
        {"equal to the maximum, with teams", [&] { mGame->setPlayerCapacity({6, 2}, *teams({{10, 4}, {20, 4}}), done()); },
         OK, 5},
        {"changed without teams", [&] { mPlain->setPlayerCapacity({5, 3}, done()); }, OK, 5},
        {"an empty attribute map", [&] { mGame->setGameAttributeMap(&none, done()); }, OK, 0},
        {"the present attribute value", [&] { mGame->setGameAttributeValue("MAP", "harbour", done()); }, OK, 0},
        {"the value in other letter case", [&] { mGame->setGameAttributeValue("map", "Harbour", done()); }, OK, 7},
        {"teams on a game without teams", [&] { mPlain->changeTeamIdAtIndex(0, 30, done()); },
         GAMEMANAGER_ERR_TEAMS_DISABLED, 0},
        {"team id of no team", [&] { mPlain->changeTeamId(10, 30, done()); }, GAMEMANAGER_ERR_TEAMS_DISABLED, 0},
        {"team index past the last", [&] { mGame->changeTeamIdAtIndex(2, 30, done()); }, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED,
         0},
        {"team index none", [&] { mGame->changeTeamIdAtIndex(0xFFFF, 30, done()); }, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED,
         0},
        {"team index to its own id", [&] { mGame->changeTeamIdAtIndex(0, 10, done()); }, OK, 0},
        {"team 10 to 10", [&] { mGame->changeTeamId(10, 10, done()); }, GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY, 0},
        {"team 10 to another's id", [&] { mGame->changeTeamId(10, 20, done()); },
         GAMEMANAGER_ERR_DUPLICATE_TEAM_CAPACITY, 0},
        {"a team with players to unassigned", [&] { mGame->changeTeamId(10, 0xFFFE, done()); },
         GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, 0},
        {"no team of that id", [&] { mGame->changeTeamId(99, 5, done()); }, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, 0},
        {"unchanged settings are sent", [&] { mGame->setGameSettings(settings, done()); }, OK, 4},
        {"a player's present attribute", [&] { member->setPlayerAttributeValue("SKIN", "red", changed()); }, OK, 0},
        {"a player's new attribute", [&] { member->setPlayerAttributeValue("rank", nullptr, changed()); }, OK, 8},
        {"a player's empty attribute map", [&] { member->setPlayerAttributeMap(nullptr, changed()); }, OK, 0},
        {"a player's custom data", [&] { member->setCustomData(reinterpret_cast<const uint8_t*>("ab"), 2, changed()); },
         OK, 18},
        {"a player's team without teams", [&] { mPlain->getPlayerById(2)->setPlayerTeam(0xFFFF, changed()); },
         GAMEMANAGER_ERR_TEAMS_DISABLED, 0},
        {"a player's own team", [&] { member->setPlayerTeam(10, changed()); }, OK, 0},
        {"a player's unassigned team", [&] { member->setPlayerTeam(0xFFFE, changed()); },
         GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, 0},
        {"a player's team of no team", [&] { member->setPlayerTeam(9, changed()); }, GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, 0},
        {"a player's team index past the last", [&] { member->setPlayerTeamIndex(2, changed()); },
         GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, 0},
        {"a player's other team", [&] { member->setPlayerTeam(20, changed()); }, OK, 108},
        {"team 20, now with players, to unassigned", [&] { mGame->changeTeamId(20, 0xFFFE, done()); },
         GAMEMANAGER_ERR_TEAM_NOT_ALLOWED, 0},
        {"an empty team to unassigned", [&] { mGame->changeTeamId(10, 0xFFFE, done()); }, OK, 109},
        // The service moves a game on only for an admin: before this side's
        // admin right migrates to the member.
        {"start from pre-game", [&] { mGame->startGame(done()); }, OK, 3},
        {"admin added", [&] { mGame->addPlayerToAdminList(member, admins()); }, OK, 106},
        {"admin removed", [&] { mGame->removePlayerFromAdminList(member, admins()); }, OK, 107},
        {"admin migrated", [&] { mGame->migratePlayerAdminList(member, admins()); }, OK, 110},
        {"migrate to a member", [&] { mGame->migrateHostToPlayer(member, done()); }, OK, 23},
        {"kick a member with a ban", [&] { mPlain->kickPlayer(mPlain->getPlayerById(2), kicked(), true, 7); }, OK, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mResults.clear();
        mServer.clearRequests();
        const Copy before = copyOf(*mGame);
        c.operation();
        EXPECT_TRUE(mResults.empty()) << "never inside the call";
        EXPECT_TRUE(copyOf(*mGame) == before) << "the operation leaves the copy alone";
        if (c.command == 0) {
            pass();
            EXPECT_EQ(mResults.size(), 1u) << "a local result arrives at the next idle";
        }
        ASSERT_TRUE(passUntil([&] { return !mResults.empty(); }));
        for (int extra = 0; extra < 20; ++extra)
            pass();
        ASSERT_EQ(mResults.size(), 1u) << "one result";
        EXPECT_EQ(mResults[0], c.expected);
        if (c.command == 0) {
            EXPECT_TRUE(mServer.requests().empty()) << "nothing is sent";
        } else {
            // A migration's network move is reported too (updateGameSession, 26).
            std::vector<uint16_t> sent;
            for (const vexortest::WireFrame& request : mServer.requests())
                sent.push_back(request.command);
            const std::vector<uint16_t> expected =
                c.command == 23 ? std::vector<uint16_t>{23, 26} : std::vector<uint16_t>{uint16_t(c.command)};
            EXPECT_EQ(sent, expected);
        }
    }
    // The server's notifications did the changing.
    EXPECT_EQ(mGame->getGameState(), IN_GAME);
    EXPECT_EQ(mGame->getHostId(), 2u);
    EXPECT_EQ(mGame->getTeamIdByIndex(uint16_t(0)), 0xFFFE);
    EXPECT_STREQ(mGame->getGameAttributeValue("map"), "Harbour");
    EXPECT_EQ(mPlain->getPlayerCapacity(SLOT_PUBLIC), 5);
    EXPECT_EQ(mPlain->getPlayerById(2), nullptr) << "the kicked member is gone";
    EXPECT_TRUE(mGame->isAdmin(2)) << "the migrated admin rights";
    EXPECT_FALSE(mGame->isAdmin(1));
    EXPECT_EQ(member->getTeamIndex(), 1);
    EXPECT_EQ(member->getCustomData().getCount(), 2u);
}

TEST_F(GameTitleOperationsTest, DestroyAndLeaveWhileDestructing) {
    struct Destructing : VexorTest::QuietApiListener {
        void onGameDestructing(GameManagerAPI*, Game* game) override { ids.push_back(game->getId()); }
        std::vector<uint32_t> ids;
    } destructing;
    mApi->addListener(&destructing);
    mAdapter.calls.clear();
    Game* game = mGame;
    game->destroyGame(HOST_LEAVING, done());
    game->destroyGame(HOST_LEAVING, done());
    game->leaveGame(done());
    EXPECT_TRUE(mResults.empty()) << "never inside the calls";
    ASSERT_TRUE(passUntil([&] { return mResults.size() == 3; }));
    for (size_t i = 0; i < mResults.size(); ++i) {
        SCOPED_TRACE("result " + std::to_string(i));
        if (mResults[i] == OK) {
            EXPECT_EQ(mGamesSeen[i], game);
            EXPECT_TRUE(mStillHeld[i]) << "the destroy's functor runs with the game still whole";
        } else {
            EXPECT_EQ(mResults[i], Vexor::ERR_SYSTEM);
            EXPECT_TRUE(mGamesSeen[i] == nullptr || mGamesSeen[i] == game)
                << "a refused destroy hands back no game, a refused leave the game";
        }
    }
    EXPECT_EQ(std::count(mGamesSeen.begin(), mGamesSeen.end(), nullptr), 1) << "the second destroy's";
    EXPECT_EQ(destructing.ids, std::vector<uint32_t>{500}) << "then the API destroys it";
    EXPECT_EQ(mApi->getGameById(500), nullptr);
    mGame = nullptr;
    EXPECT_EQ(mAdapter.calls, std::vector<std::string>{"hostDestroyGame 500"}) << "the host ends its game's network";
    mApi->removeListener(&destructing);

    // A refused destroy clears the flag: the next one is sent.
    mResults.clear();
    mServer.script(4, 2, vexortest::ErrorScript(0x0007));
    mPlain->destroyGame(SYS_GAME_ENDING, done());
    ASSERT_TRUE(passUntil([&] { return mResults.size() == 1; }));
    EXPECT_EQ(mResults[0], 0x00070004);
    EXPECT_FALSE(mPlain->isDestructing());
    mGames.serve(mServer);
    mPlain->leaveGame(done(), mPlain);
    ASSERT_TRUE(passUntil([&] { return mApi->getGameById(501) == nullptr; }))
        << "a leave ends in the local player's removal, which ends the game";
    EXPECT_EQ(mServer.requests().back().command, 22) << "leaving with a group";
}

TEST_F(GameTitleOperationsTest, ADedicatedServerGameWithoutALocalPlayerNeverHostDestroys) {
    FakeGame data = mGames.find(502)->game;
    Game* server = VexorTest::CreateTestGame(*mApi, data, {MakePlayer(60, CONNECTED, 0)});
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(server->getLocalPlayer(), nullptr);
    ASSERT_EQ(server->getHostPlayer(), nullptr);
    EXPECT_FALSE(server->isTopologyHost()) << "no local player: never the host";
    mAdapter.calls.clear();
    server->destroyGame(SYS_GAME_ENDING, done());
    ASSERT_TRUE(passUntil([&] { return mApi->getGameById(502) == nullptr; }));
    ASSERT_EQ(mResults.size(), 1u);
    EXPECT_EQ(mResults[0], OK);
    EXPECT_EQ(mAdapter.calls, std::vector<std::string>{"peerDestroyGame 502"}) << "no hostDestroyGame";
}

TEST_F(GameTitleOperationsTest, DestroyedWithAReplyPendingNeverCallsBack) {
    mServer.clearRequests();
    size_t before = mHub->getScheduler()->getFunctorDirectorySize();
    mGame->destroyGame(HOST_LEAVING, done());
    mGame->getPlayerById(2)->setCustomData(reinterpret_cast<const uint8_t*>("x"), 1, changed());
    mGame->endGame(done());  // refused locally: its job waits for the next idle
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), before + 3);
    mApi->destroyLocalGame(mGame, mGame->isTopologyHost(), true);
    mGame = nullptr;
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), before) << "the parked functors left with the game";
    ASSERT_TRUE(passUntil([&] { return mServer.requests().size() == 2; }));
    for (int extra = 0; extra < 50; ++extra)
        pass();
    EXPECT_TRUE(mResults.empty()) << "no reply or result reaches a destroyed game or player";
}

}  // namespace
