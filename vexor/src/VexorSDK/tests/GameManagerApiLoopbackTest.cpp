// The game manager API of a signed-in hub on loopback: the real hub,
// connection and login, the fake server's game manager over its game table,
// and the recording network adapter, whose networks come up when a test
// says. Each test reads what the title, the API's listeners and the games'
// listeners heard (ApiEvents), what the adapter was asked and what reached
// the server.
#include "VexorSDK/censusdata/censusdataapi.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/user.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorconnection.h"

#include "userextendeddatatypes.h"

#include "GameTestSupport.h"
#include "GameTwoClientsSupport.h"
#include "HubTestSupport.h"
#include "LoginTestSupport.h"
#include "online/FakeAuthentication.h"
#include "online/FakeGameManager.h"
#include "online/FakeStatsLists.h"
#include "online/FakeUserSessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Vexor::GameManager;
using Vexor::JobId;
using Vexor::VexorError;
using vexortest::FakeGameEntry;
using vexortest::FakeGameManager;
using vexortest::FakeGamePlayer;
using vexortest::FakeScript;
using vexortest::WireFrame;
using VexorTest::ApiEvents;
using VexorTest::RecordingNetworkAdapter;
typedef std::vector<std::string> Lines;

const uint32_t kLocal = 4242;  // the signed-in user
const uint32_t kJoinError = 0x00040004;  // GAMEMANAGER_ERR_GAME_FULL

class GameApiLoopbackTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void SetUp() override {
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", "first secret"));
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mGames.userIdByIndex[0] = kLocal;
        mGames.userNameByIndex[0] = "Vandrel";
        mGames.serve(mServer);
        mStats.serve(mServer);
        mPumped = {&mRedirector, &mServer};
    }
    void TearDown() override {
        if (mHub) {
            for (int extra = 0; extra < 20; ++extra)
                pass();
        }
        stop();
        mApi = nullptr;
        Vexor::VexorConnection::setRecordDumps(false);
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    // Starts the hub and makes the API (and the census API when asked), as a
    // title does, before the user connects.
    bool begin(bool census = false) {
        Vexor::VexorHub::InitParameters params = Params();
        params.Secure = false;
        params.EnableQos = false;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = mRedirector.port();
        if (start(params) != Vexor::ERR_OK)
            return false;
        GameManagerAPI::createAPI(mHub, VexorTest::ApiParams(&mAdapter, 2));
        if (census)
            Vexor::CensusData::CensusDataAPI::createAPI(mHub, nullptr);
        mApi = mHub->getGameManagerAPI();
        if (!mApi)
            return false;
        mApi->addListener(&mEvents);
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        return true;
    }
    bool signIn(bool census = false) {
        if (!begin(census))
            return false;
        VexorTest::LoginEvents events;
        return VexorTest::SignIn(*mHub, events, "player@example.test", "first secret", [this] { pass(); });
    }
    void settle(int passes = 200) {
        for (int i = 0; i < passes; ++i)
            pass();
    }
    bool until(const std::function<bool()>& done) { return pumpUntil(done, 20000); }
    uint32_t connection() const {
        std::vector<uint32_t> open = mServer.openConnections();
        return open.empty() ? 0 : open.back();
    }
    // A table game in PRE_GAME: player 7 in slot 0 hosts it; two teams.
    FakeGameEntry& table(uint32_t gameId, int32_t topology = 130) {
        FakeGameEntry entry;
        entry.game.gameId = gameId;
        entry.game.name = "table";
        entry.game.state = PRE_GAME;
        entry.game.publicSlots = 4;
        entry.game.maxPlayers = 4;
        entry.game.topology = topology;
        entry.game.hostId = 7;
        entry.game.protocolVersionText = "match_any_protocol";
        entry.game.teams = {{4, 10, 0}, {4, 20, 1}};
        FakeGamePlayer host = VexorTest::MakePlayer(7, ACTIVE_CONNECTED, 0);
        host.gameId = gameId;
        entry.roster.push_back(host);
        mGames.games.push_back(entry);
        return mGames.games.back();
    }
    // The signed-in client as a member of a table game, reached on its connection.
    FakeGamePlayer localMember(uint32_t gameId, int32_t state, uint8_t slot) const {
        FakeGamePlayer member = VexorTest::MakePlayer(kLocal, state, slot);
        member.name = "Vandrel";
        member.gameId = gameId;
        member.connection = connection();
        return member;
    }
    void push(uint16_t notification, const std::vector<uint8_t>& payload) {
        mServer.notify(0, 4, notification, payload);
    }
    // The game manager's requests of these commands since the last clear,
    // in order; a destroy also names its reason.
    std::vector<std::string> sent(std::initializer_list<uint16_t> commands) const {
        std::vector<std::string> out;
        for (const WireFrame& request : mServer.requests()) {
            if (request.component != 4 ||
                std::find(commands.begin(), commands.end(), request.command) == commands.end())
                continue;
            std::string line = std::to_string(request.command);
            if (request.command == 2) {
                vexortest::HeatValue record;
                vexortest::DecodeHeat(request.payload, &record);
                line += " reason " + std::to_string(record.numberOf(0xCA5873));
            }
            out.push_back(line);
        }
        return out;
    }
    // The adapter calls that build and end networks.
    std::vector<std::string> networkCalls() const {
        std::vector<std::string> out;
        for (const std::string& call : mAdapter.calls) {
            for (const char* kind : {"hostGame ", "joinGame ", "hostDestroyGame ", "peerDestroyGame "}) {
                if (call.rfind(kind, 0) == 0)
                    out.push_back(call);
            }
        }
        return out;
    }
    bool logHasLine(const std::string& part, const std::string& other) const {
        for (const std::string& line : mLog) {
            if (line.find(part) != std::string::npos && line.find(other) != std::string::npos)
                return true;
        }
        return false;
    }
    // Every command of the game manager answered `delayMs` after it arrives.
    void delayAnswers(uint32_t delayMs) {
        for (uint16_t command : {1, 9, 13, 100, 101, 104, 105})
            mServer.respond(4, command, [this, delayMs](const WireFrame& request) {
                FakeScript script = mGames.answer(request);
                script.delayMs = delayMs;
                return script;
            });
        FakeScript reset = vexortest::ReplyScript(FakeGameManager::JoinGameResponsePayload(900));
        reset.delayMs = delayMs;
        mServer.script(4, 25, reset);
    }
    // A four-player game named "duel".
    static Game::CreateGameParameters& duel(Game::CreateGameParameters& parameters, int32_t topology = 130) {
        parameters.mGameName.set("duel");
        parameters.mNetworkTopology = topology;
        parameters.mPlayerCapacity[SLOT_PUBLIC] = 4;
        parameters.mMaxPlayerCapacity = 4;
        return parameters;
    }

    vexortest::FakeOnlineServer mRedirector;
    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
    vexortest::FakeGameManager mGames;
    vexortest::FakeStatsLists mStats;
    // Outlives the hub, whose API uses it.
    RecordingNetworkAdapter mAdapter;
    ApiEvents mEvents;
    GameManagerAPI* mApi = nullptr;  // the hub's
    JobId mPendingId;  // the title job of the set-up a row runs
};

// Every operation: a refusal arrives on the next idle under the returned id
// and nothing is sent; cancelling gives SDK_ERR_RPC_CANCELED once, and the
// answer that follows calls nobody; an answer later than the time-out gives
// SDK_ERR_RPC_TIMEOUT, and the late reply is logged "drop".
TEST_F(GameApiLoopbackTest, TimingContractOfEveryOperation) {
    ASSERT_TRUE(signIn());
    table(900);
    // The local user is in game 900 (and in a playgroup) by its extended data.
    mServer.notify(0, 0x7802, 1,
                   vexortest::UserSessionExtendedDataUpdatePayload(kLocal, {0x0004000100000384ull, 0x0006000100000005ull}));
    const Vexor::UserManager::User* self = mHub->getUserManager()->getLocalUser(0)->getUser();
    ASSERT_TRUE(until([&] {
        return self->hasExtendedData() && self->getExtendedData()->getVexorObjectIdList().size() == 2;
    }));
    const Vexor::TdfString<17> config("default", Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    Game::CreateGameParameters plain(Vexor::MEM_GROUP_GAMEMANAGER);
    duel(plain);
    Game::CreateGameParameters badTeams(Vexor::MEM_GROUP_GAMEMANAGER);
    duel(badTeams);
    badTeams.mTeamCapacities.pull_back()->setTeamId(10);
    badTeams.mJoiningTeamIndex = 3;
    Game::ResetGameParameters reset(Vexor::MEM_GROUP_GAMEMANAGER);
    reset.mGameName.set("server");
    Game::ResetGameParameters resetBadTeams(Vexor::MEM_GROUP_GAMEMANAGER);
    resetBadTeams.mJoiningTeamIndex = 0;
    MatchmakingSession::MatchmakingSessionParameters matchmaking(Vexor::MEM_GROUP_GAMEMANAGER);
    GameBrowserList::GameBrowserListParameters list(Vexor::MEM_GROUP_GAMEBROWSER);
    list.mListType = GameBrowserList::LIST_TYPE_SUBSCRIPTION;
    GameBrowserList::GameBrowserListParameters noCapacity(Vexor::MEM_GROUP_GAMEBROWSER);
    noCapacity.mListCapacity = 0;

    struct Operation {
        const char* name;
        uint16_t command;
        const char* wire;  // the command's name in the message log
        std::function<JobId()> refused;  // empty: no local refusal
        std::string refusal;
        std::function<JobId()> send;
        std::string canceled;
        std::string timedOut;
    };
    ApiEvents& e = mEvents;
    GameManagerAPI& api = *mApi;
    const Operation operations[] = {
        {"createGame", 1, "createGame", [&] { return api.createGame(badTeams, e.created()); }, "create 0x00FD0004 none",
         [&] { return api.createGame(plain, e.created()); }, "create 0x80050000 none",
         "create 0x80040000 none"},
        {"joinGameById", 9, "joinGame", [&] { return api.joinGameById(900, JOIN_BY_PLAYER, e.joined()); },
         "join 0x000D0004 none ''", [&] { return api.joinGameById(900, JOIN_BY_BROWSING, e.joined()); },
         "join 0x80050000 none ''", "join 0x80040000 none ''"},
        {"joinGameByUsername", 9, "joinGame",
         [&] { return api.joinGameByUsername("player7", SYS_JOIN_BY_RESETDEDICATEDSERVER, e.joined()); },
         "join 0x000D0004 none ''", [&] { return api.joinGameByUsername("player7", JOIN_BY_PLAYER, e.joined()); },
         "join 0x80050000 none ''", "join 0x80040000 none ''"},
        {"joinGameByVexorId", 9, "joinGame",
         [&] { return api.joinGameByVexorId(7, SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME, e.joined()); },
         "join 0x000D0004 none ''", [&] { return api.joinGameByVexorId(7, JOIN_BY_PLAYER, e.joined()); },
         "join 0x80050000 none ''", "join 0x80040000 none ''"},
        {"joinGameByUser", 9, "joinGame",
         [&] { return api.joinGameByUser(self, SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME_HOST, e.joined()); },
         "join 0x000D0004 none ''", [&] { return api.joinGameByUser(self, JOIN_BY_INVITES, e.joined()); },
         "join 0x80050000 none ''", "join 0x80040000 none ''"},
        {"resetDedicatedServer", 25, "resetDedicatedServer", [&] { return api.resetDedicatedServer(resetBadTeams, e.joined()); },
         "join 0x00FD0004 none ''", [&] { return api.resetDedicatedServer(reset, e.joined()); },
         "join 0x80050000 none ''", "join 0x80040000 none ''"},
        {"startMatchmakingSession", 13, "startMatchmaking", nullptr, "", [&] { return api.startMatchmakingSession(matchmaking, e.started()); },
         "mmStart 0x80050000 none ''", "mmStart 0x80040000 none ''"},
        {"createGameBrowserList", 101, "getGameListSubscription", [&] { return api.createGameBrowserList(noCapacity, e.listed()); },
         "list 0x01920004 none 'Error: GameBrowserList capacity must be >= 1.'",
         [&] { return api.createGameBrowserList(list, e.listed()); }, "list 0x80050000 none ''",
         "list 0x80040000 none ''"},
        {"lookupGamesByUser", 105, "getGameDataFromId", nullptr, "", [&] { return api.lookupGamesByUser(self, config, e.looked()); },
         "lookup 0x80050000 none", "lookup 0x80040000 none"},
        {"getMatchmakingConfig", 104, "getMatchmakingConfig", nullptr, "", [&] { return api.getMatchmakingConfig(e.configured()); },
         "config 0x80050000 none", "config 0x80040000 none"},
    };
    Vexor::JobScheduler* scheduler = mHub->getScheduler();
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        auto sentCount = [&] {
            size_t count = 0;
            for (const WireFrame& request : mServer.requests())
                count += request.component == 4 && request.command == operation.command ? 1 : 0;
            return count;
        };
        // Replies of the operation's command the connection took (answered or dropped).
        const std::string wire = std::string("::") + operation.wire + " [";
        auto answered = [&] {
            size_t count = 0;
            for (const std::string& line : mLog)
                count += line.rfind("<- ", 0) == 0 && line.find(wire) != std::string::npos ? 1 : 0;
            return count;
        };
        if (operation.refused) {
            mEvents.clear();
            mServer.clearRequests();
            const JobId id = operation.refused();
            EXPECT_NE(id, JobId()) << "a valid id";
            EXPECT_TRUE(mEvents.title.empty()) << "never inside the call";
            pass();
            EXPECT_EQ(mEvents.title, Lines{operation.refusal}) << "on the next idle";
            EXPECT_EQ(mEvents.ids, std::vector<JobId>{id}) << "under the returned id";
            settle(20);
            EXPECT_EQ(sentCount(), 0u) << "nothing is sent";
        }

        // Cancelled while the answer is on its way.
        delayAnswers(3000);
        mEvents.clear();
        const size_t before = answered();
        const JobId cancelled = operation.send();
        EXPECT_TRUE(until([&] { return sentCount() > 0; }));
        EXPECT_TRUE(mEvents.title.empty());
        EXPECT_TRUE(scheduler->cancelJob(cancelled));
        EXPECT_EQ(mEvents.title, Lines{operation.canceled});
        EXPECT_EQ(mEvents.ids, std::vector<JobId>{cancelled});
        mClock.advance(3001);
        EXPECT_TRUE(until([&] { return answered() > before; })) << "the answer comes";
        pumpUntil([] { return false; }, 300);
        EXPECT_EQ(mEvents.title.size(), 1u) << "and calls nobody: " << mEvents.title.back();

        // Answered after the time-out.
        delayAnswers(12000);
        mEvents.clear();
        mLog.clear();
        const JobId late = operation.send();
        EXPECT_TRUE(until([&] { return sentCount() > 1; }));
        EXPECT_TRUE(mEvents.title.empty());
        mClock.advance(10001);
        EXPECT_TRUE(until([&] { return !mEvents.title.empty(); }));
        EXPECT_EQ(mEvents.title, Lines{operation.timedOut});
        EXPECT_EQ(mEvents.ids, std::vector<JobId>{late});
        mClock.advance(2000);
        EXPECT_TRUE(until([&] { return logHasLine("<- drop", wire); })) << "the late reply is dropped";
        pumpUntil([] { return false; }, 100);
        EXPECT_EQ(mEvents.title.size(), 1u) << "and calls nobody";
        mGames.serve(mServer);
        mServer.clearRequests();
        pumpUntil([] { return false; }, 300);
    }
}

// A title's way into a game of its own, and a second player after it: the
// create is answered, NotifyJoinGame builds the local game and starts its
// network as host; once the network is up the game is finalized, and only
// the finalize answer calls the title back. A test player's join reaches
// the game's listeners, the host links to it and reports the link.
TEST_F(GameApiLoopbackTest, CreateNetworkFinalizeThenASecondPlayerJoins) {
    ASSERT_TRUE(signIn());
    mServer.clearRequests();
    Game::CreateGameParameters parameters(Vexor::MEM_GROUP_GAMEMANAGER);
    const JobId id = mApi->createGame(duel(parameters), mEvents.created());
    ASSERT_TRUE(until([&] { return mApi->getGameById(1000) != nullptr; })) << "NotifyJoinGame builds the game";
    Game* game = mApi->getGameById(1000);
    game->addListener(&mEvents);
    EXPECT_EQ(networkCalls(), Lines{"hostGame 1000"});
    EXPECT_EQ(mAdapter.lastGameName, "QXO/Vexor/GameManager");
    EXPECT_EQ(sent({1, 15}), Lines{"1"}) << "nothing is finalized before the network exists";
    EXPECT_TRUE(mEvents.title.empty());
    EXPECT_EQ(game->getHostId(), kLocal);

    ASSERT_TRUE(mAdapter.reportNetworkCreated(game));
    ASSERT_TRUE(until([&] { return !mEvents.title.empty(); }));
    EXPECT_EQ(mEvents.title, Lines{"create 0x00000000 1000"});
    EXPECT_EQ(mEvents.ids, std::vector<JobId>{id});
    EXPECT_EQ(sent({1, 15}), (Lines{"1", "15"}));
    EXPECT_EQ(mGames.finalizedGames, std::vector<uint32_t>{1000});
    EXPECT_EQ(mHub->getScheduler()->getJob(id), nullptr) << "the create job is gone";

    mEvents.clear();
    FakeGamePlayer second = VexorTest::MakePlayer(8, ACTIVE_CONNECTING, 1);
    second.name = "Oskar";
    mGames.addPlayer(mServer, 0, 1000, second);
    ASSERT_TRUE(until([&] { return game->getPlayerCount() == 2; }));
    settle(20);
    EXPECT_EQ(mEvents.log, Lines{"joining 8"});
    ASSERT_NE(game->getPlayerById(8), nullptr);
    EXPECT_STREQ(game->getPlayerById(8)->getName(), "Oskar");
    EXPECT_NE(std::find(mAdapter.calls.begin(), mAdapter.calls.end(), "peerConnect 8"), mAdapter.calls.end())
        << "the host links to the new player in the full mesh";
    mAdapter.reportConnectedToPeer(game->getPlayerById(8));
    ASSERT_TRUE(until([&] { return !mGames.meshReports.empty(); })) << "and reports the link";
    EXPECT_EQ(mGames.meshReports.front().gameId, 1000u);
    EXPECT_EQ(mGames.meshReports.front().targetPlayer, 8u);
    EXPECT_EQ(mGames.meshReports.front().status, int32_t(CONNECTED));

    push(30, FakeGameManager::NotifyPlayerJoinCompletedPayload(1000, 8));
    ASSERT_TRUE(until([&] { return mEvents.log.size() > 1; }));
    EXPECT_EQ(mEvents.log, (Lines{"joining 8", "joinComplete 8"}));
}

// A join by id: the answer stores the set-up, NotifyJoinGame with every
// player builds the game and joins its network; the title hears of the
// join as soon as the network exists, with an empty text.
TEST_F(GameApiLoopbackTest, JoinByIdBuildsTheGameWithEveryPlayer) {
    ASSERT_TRUE(signIn());
    table(900);
    const JobId id = mApi->joinGameById(900, JOIN_BY_BROWSING, mEvents.joined());
    ASSERT_TRUE(until([&] { return mApi->getGameById(900) != nullptr; }));
    Game* game = mApi->getGameById(900);
    EXPECT_EQ(game->getPlayerCount(), 2);
    EXPECT_NE(game->getPlayerById(7), nullptr);
    EXPECT_NE(game->getPlayerById(kLocal), nullptr);
    EXPECT_EQ(networkCalls(), Lines{"joinGame 900"});
    EXPECT_TRUE(mEvents.title.empty());
    ASSERT_TRUE(mAdapter.reportNetworkCreated(game));
    ASSERT_TRUE(until([&] { return !mEvents.title.empty(); }));
    EXPECT_EQ(mEvents.title, Lines{"join 0x00000000 900 ''"});
    EXPECT_EQ(mEvents.ids, std::vector<JobId>{id});
    EXPECT_TRUE(mGames.finalizedGames.empty()) << "a joiner finalizes nothing";

    // A join the server refuses gives its error and no game.
    mEvents.clear();
    mGames.games.back().game.maxPlayers = 2;
    mGames.games.back().game.publicSlots = 2;
    table(901).game.maxPlayers = 1;
    mGames.games.back().game.publicSlots = 1;
    const JobId full = mApi->joinGameById(901, JOIN_BY_BROWSING, mEvents.joined());
    ASSERT_TRUE(until([&] { return !mEvents.title.empty(); }));
    EXPECT_EQ(mEvents.title, Lines{"join " + ApiEvents::hex(VexorError(kJoinError)) + " none ''"});
    EXPECT_EQ(mEvents.ids, std::vector<JobId>{full});
    EXPECT_EQ(mApi->getGameById(901), nullptr);
}

// Leaving AUTHENTICATED drops every local game at once without telling any
// listener; a create whose answer came but whose set-up is still open
// hears SDK_ERR_NOT_CONNECTED once, instead of waiting for its day-long job.
TEST_F(GameApiLoopbackTest, LogoutCompletesAnsweredCreateAndJoinJobsOnce) {
    ASSERT_TRUE(begin());
    EXPECT_TRUE(mAdapter.calls.empty()) << "the adapter waits for the login";
    VexorTest::LoginEvents login;
    ASSERT_TRUE(VexorTest::SignIn(*mHub, login, "player@example.test", "first secret", [this] { pass(); }));
    EXPECT_EQ(mAdapter.calls, Lines{"initialize " + std::to_string(Vexor::VexorHub::InitParameters::GamePort)})
        << "started at AUTHENTICATED";
    table(900);
    Game::CreateGameParameters parameters(Vexor::MEM_GROUP_GAMEMANAGER);
    const JobId create = mApi->createGame(duel(parameters), mEvents.created());
    const JobId join = mApi->joinGameById(900, JOIN_BY_BROWSING, mEvents.joined());
    ASSERT_TRUE(until([&] { return mApi->getGameCount() == 2; }));
    mApi->getGameById(1000)->addListener(&mEvents);
    mApi->getGameById(900)->addListener(&mEvents);
    EXPECT_TRUE(mEvents.log.empty());

    mHub->getLoginManager(0)->logout();
    ASSERT_TRUE(until([&] { return mEvents.title.size() == 2; }));
    settle(50);
    EXPECT_EQ(mApi->getGameCount(), 0u);
    // Each job once, under its own id, in either order.
    ASSERT_EQ(mEvents.title.size(), 2u);
    const size_t first = mEvents.ids[0] == create ? 0 : 1;
    EXPECT_EQ(mEvents.ids[first], create);
    EXPECT_EQ(mEvents.title[first], "create 0x80060000 none");
    EXPECT_EQ(mEvents.ids[1 - first], join);
    EXPECT_EQ(mEvents.title[1 - first], "join 0x80060000 none ''");
    EXPECT_EQ(mEvents.log.size(), 2u) << "no listener hears the games go";
    EXPECT_EQ(mAdapter.calls.back(), "destroy 0") << "the adapter's networks end at once";
    EXPECT_TRUE(networkCalls() == (Lines{"hostGame 1000", "joinGame 900"}) ||
                networkCalls() == (Lines{"joinGame 900", "hostGame 1000"}))
        << "no game is destroyed or left one by one";
    EXPECT_FALSE(mHub->getScheduler()->cancelJob(create)) << "the job is gone";
    EXPECT_EQ(mAdapter.lastGameName, "QXO/Vexor/GameManager");
}

// The game manager's census figures from the census notifications: its
// four counters by number, its attribute items (indexes 1000 to 2000) by
// text, each read as name, value, games and players; a value of the wrong
// kind is skipped, short items keep what they have, other components and
// indexes are ignored. Each notification replaces the items; counters it
// does not carry keep their values; logging out empties the items.
TEST_F(GameApiLoopbackTest, CensusItemsFromTheCensusNotification) {
    ASSERT_TRUE(signIn(true));
    Vexor::CensusData::CensusDataAPI* census = mHub->getCensusDataAPI();
    ASSERT_NE(census, nullptr);
    struct Subscribed {
        void done(VexorError error) { heard.push_back(error); }
        std::vector<VexorError> heard;
    } subscribed;
    census->subscribeToCensusData(Vexor::CensusData::CensusDataAPI::CensusCb(&subscribed, &Subscribed::done));
    ASSERT_TRUE(until([&] { return mApi->getCensusData().getNumOfLoggedSession() == 12; }))
        << "the subscription's census: (4, 0) = 12";
    ASSERT_EQ(mApi->getCensusData().getGameAttributesData().size(), 1u);

    auto number = [](uint32_t key, uint32_t value) {
        vexortest::FakeCensusItem item;
        item.key = key;
        item.number = value;
        return item;
    };
    auto text = [](uint32_t key, const std::string& value) {
        vexortest::FakeCensusItem item;
        item.key = key;
        item.isText = true;
        item.text = value;
        return item;
    };
    const std::string longName(40, 'n');
    const std::vector<vexortest::FakeCensusItem> items = {
        number(0x40000, 30),                          // logged-in sessions
        number(0x40001, 4),                           // active games
        text(0x40002, "9"),                           // players in games: a text, skipped
        number(0x40003, 2),                           // matchmaking sessions
        text(0x403E7, "index,999,1,1"),               // below the items
        text(0x403E8, "mode,ctf,3,17"),
        text(0x403E9, "short"),
        text(0x403EA, "map,dune"),
        text(0x403EB, "map,keep,5"),
        number(0x403EC, 77),                          // a number, skipped
        text(0x403ED, longName + ",v,1,2"),
        text(0x403EE, "mode,dm,2,8,extra"),
        text(0x403EF, ""),
        text(0x407D0, "last,2000,-1,+6"),
        text(0x407D1, "index,2001,1,1"),              // above the items
        text(0x503E8, "other,component,1,1"),
    };
    const uint32_t joinedBefore = mApi->getCensusData().getNumOfJoinedPlayer();
    mServer.notify(0, 10, 1, vexortest::FakeStatsLists::CensusPayload(items));
    ASSERT_TRUE(until([&] { return mApi->getCensusData().getNumOfLoggedSession() == 30; }));
    const GameManagerCensusData& data = mApi->getCensusData();
    EXPECT_EQ(data.getNumOfActiveGame(), 4u);
    EXPECT_EQ(data.getNumOfJoinedPlayer(), joinedBefore) << "a text for a counter is skipped";
    EXPECT_EQ(data.getNumOfMatchmakingSession(), 2u);
    Lines read;
    for (const GameAttributeCensusData* entry : data.getGameAttributesData())
        read.push_back(std::string(entry->getAttributeName()) + "|" + entry->getAttributevalue() + "|" +
                       std::to_string(int32_t(entry->getNumOfGames())) + "|" +
                       std::to_string(int32_t(entry->getNumOfPlayers())));
    EXPECT_EQ(read, (Lines{"mode|ctf|3|17", "short||0|0", "map|dune|0|0", "map|keep|5|0",
                           std::string(32, 'n') + "|v|1|2", "mode|dm|2|8", "||0|0", "last|2000|-1|6"}));
    EXPECT_EQ(std::string(genDataItemForGameAttribute(*data.getGameAttributesData()[0]).c_str()), "mode,ctf,3,17")
        << "written back as it came";
    EXPECT_STREQ(genAttrubteNameValueCombination(Vexor::TdfString<33>("mode", Vexor::MEM_GROUP_FRAMEWORK_TEMP),
                                                 Vexor::TdfString<257>("ctf", Vexor::MEM_GROUP_FRAMEWORK_TEMP))
                     .c_str(),
                 "mode,ctf");

    mServer.notify(0, 10, 1, vexortest::FakeStatsLists::CensusPayload({number(0x40001, 6)}));
    ASSERT_TRUE(until([&] { return mApi->getCensusData().getNumOfActiveGame() == 6; }));
    EXPECT_TRUE(mApi->getCensusData().getGameAttributesData().empty()) << "the items are replaced";
    EXPECT_EQ(mApi->getCensusData().getNumOfLoggedSession(), 30u) << "a counter not carried keeps its value";

    mServer.notify(0, 10, 1, vexortest::FakeStatsLists::CensusPayload({text(0x403E8, "mode,ctf,3,17")}));
    ASSERT_TRUE(until([&] { return mApi->getCensusData().getGameAttributesData().size() == 1; }));
    mHub->getLoginManager(0)->logout();
    ASSERT_TRUE(until([&] { return mApi->getCensusData().getGameAttributesData().empty(); }))
        << "leaving the login empties the items";
    EXPECT_EQ(mApi->getCensusData().getNumOfActiveGame(), 6u);
}

// Matchmaking: the start is answered with the session, progress reaches the
// listeners, and the server's match leads into the game's set-up: the end
// is reported with the game once its network exists, with the fit score as
// a percentage. A cancelled session ends with result 4 and no game; a
// session whose highest possible score is 0 fits 100 percent; criteria the
// server refuses give its error and message and no session.
TEST_F(GameApiLoopbackTest, MatchmakingStartProgressFinishAndCancel) {
    ASSERT_TRUE(signIn());
    table(900);
    mGames.holdMatchmaking = true;
    MatchmakingSession::MatchmakingSessionParameters parameters(Vexor::MEM_GROUP_GAMEMANAGER);
    parameters.mCreateGameParameters.mGameName.set("matched");
    parameters.mCreateGameParameters.mMaxPlayerCapacity = 4;
    const JobId start = mApi->startMatchmakingSession(parameters, mEvents.started());
    ASSERT_TRUE(until([&] { return mEvents.log.size() == 2; }));
    EXPECT_EQ(mEvents.log, (Lines{"mmStart 0x00000000 500 ''", "mmStatus 500 1"}));
    EXPECT_EQ(mEvents.ids, std::vector<JobId>{start});
    ASSERT_EQ(mApi->getMatchmakingSessionCount(), 1u);
    EXPECT_EQ(mApi->getMatchmakingSessionById(500), mEvents.lastSession);

    mEvents.clear();
    mGames.finishMatchmaking(mServer, 500);
    ASSERT_TRUE(until([&] { return mApi->getGameById(900) != nullptr; }));
    settle(20);
    EXPECT_TRUE(mEvents.log.empty()) << "the end waits for the set-up";
    EXPECT_EQ(networkCalls(), Lines{"joinGame 900"});
    ASSERT_TRUE(mAdapter.reportNetworkCreated(mApi->getGameById(900)));
    ASSERT_TRUE(until([&] { return !mEvents.log.empty(); }));
    EXPECT_EQ(mEvents.log, Lines{"mmFinished 2 500 900"});
    EXPECT_FLOAT_EQ(mEvents.lastPercent, 80.0f);
    EXPECT_EQ(mApi->getMatchmakingSessionCount(), 0u) << "a reported session is freed";

    // Cancelled by the title: the server ends it with no game.
    mEvents.clear();
    mApi->startMatchmakingSession(parameters, mEvents.started());
    ASSERT_TRUE(until([&] { return mEvents.log.size() == 2; }));
    ASSERT_NE(mEvents.lastSession, nullptr);
    mEvents.lastSession->cancel();
    ASSERT_TRUE(until([&] { return mEvents.log.size() == 3; }));
    EXPECT_EQ(mEvents.log.back(), "mmFinished 4 501 none");
    EXPECT_EQ(sent({14}), Lines{"14"});

    // The highest possible score 0.
    mEvents.clear();
    mApi->startMatchmakingSession(parameters, mEvents.started());
    ASSERT_TRUE(until([&] { return mEvents.log.size() == 2; }));
    push(10, FakeGameManager::NotifyMatchmakingFinishedPayload(502, 0, 1, kLocal, 0, 0));
    ASSERT_TRUE(until([&] { return mEvents.log.size() == 3; }));
    EXPECT_EQ(mEvents.log.back(), "mmFinished 1 502 none");
    EXPECT_FLOAT_EQ(mEvents.lastPercent, 100.0f);

    // Refused criteria: no session.
    mEvents.clear();
    parameters.mCriteriaData.getGameSizeRulePrefs().setMinPlayerCount(6);
    parameters.mCriteriaData.getGameSizeRulePrefs().setMaxPlayerCount(2);
    mApi->startMatchmakingSession(parameters, mEvents.started());
    ASSERT_TRUE(until([&] { return !mEvents.log.empty(); }));
    EXPECT_EQ(mEvents.log, Lines{"mmStart 0x00C80004 none 'game size: minimum above maximum'"});
    EXPECT_EQ(mApi->getMatchmakingSessionCount(), 0u);

    // A progress or end for a session nobody holds is dropped.
    mEvents.clear();
    push(12, FakeGameManager::NotifyMatchmakingAsyncStatusPayload(777, 1));
    push(10, FakeGameManager::NotifyMatchmakingFinishedPayload(777, 0, 1, kLocal));
    settle(50);
    EXPECT_TRUE(mEvents.log.empty());
}

// Browser lists: a snapshot's reply and its final update, a subscription
// that hears later updates until it is destroyed; games of a user looked up
// by the ids of its extended data; the matchmaking configuration.
TEST_F(GameApiLoopbackTest, BrowserListsLookupsAndConfiguration) {
    ASSERT_TRUE(signIn());
    table(900);
    table(901);
    GameBrowserList::GameBrowserListParameters snapshot(Vexor::MEM_GROUP_GAMEBROWSER);
    snapshot.mListCapacity = 10;
    const JobId first = mApi->createGameBrowserList(snapshot, mEvents.listed());
    ASSERT_TRUE(until([&] { return mEvents.log.size() == 2; }));
    EXPECT_EQ(mEvents.log, (Lines{"list 0x00000000 1 ''", "listUpdated 1 -0 +2"}));
    EXPECT_EQ(mEvents.ids, std::vector<JobId>{first});
    GameBrowserList* list = mApi->getGameBrowserListById(1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getListType(), GameBrowserList::LIST_TYPE_SNAPSHOT);
    EXPECT_TRUE(list->isFinalUpdate());
    ASSERT_NE(list->getGameById(900), nullptr);
    EXPECT_NE(list->getGameById(901), nullptr);
    EXPECT_EQ(list->getMaxPossibleFitScore(), 100u);

    mEvents.clear();
    GameBrowserList::GameBrowserListParameters subscription(Vexor::MEM_GROUP_GAMEBROWSER);
    subscription.mListType = GameBrowserList::LIST_TYPE_SUBSCRIPTION;
    subscription.mListCapacity = 10;
    mApi->createGameBrowserList(subscription, mEvents.listed());
    ASSERT_TRUE(until([&] { return mEvents.log.size() == 2; }));
    EXPECT_EQ(mEvents.log, (Lines{"list 0x00000000 2 ''", "listUpdated 2 -0 +2"}));
    mEvents.clear();
    table(902);
    mGames.updateSubscriptions(mServer);
    ASSERT_TRUE(until([&] { return !mEvents.log.empty(); }));
    EXPECT_EQ(mEvents.log, Lines{"listUpdated 2 -0 +3"}) << "the subscription alone hears it";
    EXPECT_FALSE(mApi->getGameBrowserListById(2)->isFinalUpdate());
    EXPECT_NE(mApi->getGameBrowserListById(2)->getGameById(902), nullptr);

    mServer.clearRequests();
    mApi->destroyGameBrowserList(mApi->getGameBrowserListById(2));
    EXPECT_EQ(mApi->getGameBrowserListById(2), nullptr);
    ASSERT_TRUE(until([&] { return !sent({102}).empty(); })) << "the server's list ends too";
    mEvents.clear();
    mGames.updateSubscriptions(mServer);
    settle(50);
    EXPECT_TRUE(mEvents.log.empty());
    EXPECT_EQ(mApi->getGameBrowserListCount(), 1u);

    // The user's games by its extended data: game 901.
    mServer.notify(0, 0x7802, 1, vexortest::UserSessionExtendedDataUpdatePayload(kLocal, {0x0004000100000385ull}));
    const Vexor::UserManager::User* self = mHub->getUserManager()->getLocalUser(0)->getUser();
    ASSERT_TRUE(until([&] {
        return self->hasExtendedData() && self->getExtendedData()->getVexorObjectIdList().size() == 1;
    }));
    mEvents.clear();
    const Vexor::TdfString<17> config("default", Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    mApi->lookupGamesByUser(self, config, mEvents.looked());
    mApi->getMatchmakingConfig(mEvents.configured());
    ASSERT_TRUE(until([&] { return mEvents.title.size() == 2; }));
    EXPECT_EQ(mEvents.title, (Lines{"lookup 0x00000000 1", "config 0x00000000 reply"}));
}

// Who hears what at the end of a set-up, by the way in and the outcome:
// the title's create or join callback (with the game), the matchmaking or
// group-join listeners, or nobody; and what the API then asks of the
// server: a creator's failed set-up destroys the game with HOST_LEAVING (2),
// a joiner's leaves it (removePlayer, 11). Each row starts signed in with
// game 900 on the server.
TEST_F(GameApiLoopbackTest, SetupDispatchByWayInAndOutcome) {
    using Adapter = Vexor::VexorNetworkAdapter::GameNetworkAdapter;
    struct Row {
        const char* name;
        // Starts the way in; returns the id of the local game it builds.
        std::function<uint32_t()> enter;
        // Ends it: the network reports, the title cancels, the server refuses.
        std::function<void(Game&)> outcome;
        Lines heard;   // title callbacks and listener calls, in order
        Lines server;  // finalize (15), destroy (2) and remove-player (11) requests
    };
    const auto create = [this] {
        Game::CreateGameParameters parameters(Vexor::MEM_GROUP_GAMEMANAGER);
        mPendingId = mApi->createGame(duel(parameters), mEvents.created());
        return 1000u;
    };
    const auto dedicated = [this] {
        Game::CreateGameParameters parameters(Vexor::MEM_GROUP_GAMEMANAGER);
        mPendingId = mApi->createGame(duel(parameters, 1), mEvents.created());
        return 1000u;
    };
    const auto join = [this] {
        mPendingId = mApi->joinGameById(900, JOIN_BY_BROWSING, mEvents.joined());
        return 900u;
    };
    const auto matchmake = [this] {
        MatchmakingSession::MatchmakingSessionParameters parameters(Vexor::MEM_GROUP_GAMEMANAGER);
        parameters.mCreateGameParameters.mMaxPlayerCapacity = 4;
        mApi->startMatchmakingSession(parameters, mEvents.started());
        return 900u;
    };
    const auto groupJoin = [this] {
        // The user is in playgroup 5 by its extended data; its leader took it into game 900.
        mServer.notify(0, 0x7802, 1, vexortest::UserSessionExtendedDataUpdatePayload(kLocal, {0x0006000100000005ull}));
        const Vexor::UserManager::User* self = mHub->getUserManager()->getLocalUser(0)->getUser();
        EXPECT_TRUE(until([&] {
            return self->hasExtendedData() && self->getExtendedData()->getVexorObjectIdList().size() == 1;
        }));
        push(35, FakeGameManager::NotifyGroupPreJoinedGamePayload(900, 0x0006000100000005ull, JOIN_BY_PLAYER, 0));
        return 900u;
    };
    const auto networkUp = [this](Game& game) { EXPECT_TRUE(mAdapter.reportNetworkCreated(&game)); };
    const auto networkFails = [this](Game& game) {
        EXPECT_TRUE(mAdapter.reportNetworkCreated(&game, Adapter::ERR_CANNOT_INIT_NETWORK));
    };
    const auto finalizeFails = [this](Game& game) {
        mServer.script(4, 15, vexortest::ErrorScript(0x0002));
        EXPECT_TRUE(mAdapter.reportNetworkCreated(&game));
    };
    const auto cancelThenUp = [this](Game& game) {
        EXPECT_TRUE(mHub->getScheduler()->cancelJob(mPendingId));
        EXPECT_TRUE(mAdapter.reportNetworkCreated(&game));
    };
    const auto removed = [this](Game& game) {
        push(40, FakeGameManager::NotifyPlayerRemovedPayload(game.getId(), kLocal, 4));
    };
    // The finalize answer comes after the title cancelled its create job.
    const auto cancelBeforeFinalizeAnswer = [this](Game& game) {
        FakeScript held = vexortest::ReplyScript({});
        held.delayMs = 500;
        mServer.script(4, 15, held);
        EXPECT_TRUE(mAdapter.reportNetworkCreated(&game));
        EXPECT_TRUE(until([&] { return !sent({15}).empty(); }));
        EXPECT_TRUE(mHub->getScheduler()->cancelJob(mPendingId));
        mClock.advance(600);
    };
    const std::string sys = "0x40010000";
    const std::string joinFailed = "join " + sys + " 900 ''";
    // A joiner that leaves hears its own removal, then the game goes.
    const Lines left = {"removed 4242 6 0", "destructing 900"};
    const Row rows[] = {
        {"create, network up", create, networkUp, {"network 1000", "create 0x00000000 1000"}, {"15"}},
        {"create, adapter error", create, networkFails, {"create " + sys + " 1000", "destructing 1000"},
         {"2 reason 2"}},
        {"create, finalize error", create, finalizeFails,
         {"network 1000", "create " + sys + " 1000", "destructing 1000"}, {"15", "2 reason 2"}},
        {"create, cancelled, then network up", create, cancelThenUp,
         {"create 0x80050000 none", "network 1000", "destructing 1000"}, {"2 reason 2"}},
        {"create, cancelled before the finalize answer", create, cancelBeforeFinalizeAnswer,
         {"network 1000", "create 0x80050000 none", "destructing 1000"}, {"15", "2 reason 2"}},
        {"create, removed while open", create, removed,
         {"removed 4242 4 0", "create " + sys + " 1000", "destructing 1000"}, {}},
        {"dedicated creator, no NotifyJoinGame", dedicated, networkUp, {"network 1000", "create 0x00000000 1000"},
         {"15"}},
        {"join, network up", join, networkUp, {"join 0x00000000 900 ''", "network 900"}, {}},
        {"join, adapter error", join, networkFails, {joinFailed, left[0], left[1]}, {"11"}},
        {"join, cancelled, then up", join, cancelThenUp, {"join 0x80050000 none ''", "network 900", left[0], left[1]},
         {"11"}},
        {"matchmaking, network up", matchmake, networkUp, {"mmFinished 2 500 900", "network 900"}, {}},
        {"matchmaking, adapter error", matchmake, networkFails, {"mmFinished 6 500 900", left[0], left[1]}, {"11"}},
        {"group join, network up", groupJoin, networkUp, {"groupJoin 900", "network 900"}, {}},
        {"group join, adapter error", groupJoin, networkFails, left, {"11"}},
    };
    ASSERT_TRUE(signIn());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mGames.games.clear();
        mGames.nextGameId = 1000;
        mGames.nextSessionId = 500;
        table(900);
        mGames.serve(mServer);
        mEvents.clear();
        mPendingId = JobId();
        const uint32_t gameId = row.enter();
        ASSERT_TRUE(until([&] { return mApi->getGameById(gameId) != nullptr; }));
        settle(20);
        // Only the start's own answer may have come: the set-up is still open.
        Lines started;
        for (const std::string& line : mEvents.log)
            if (line.rfind("mmStart", 0) == 0 || line.rfind("mmStatus", 0) == 0)
                started.push_back(line);
        EXPECT_EQ(started.size(), mEvents.log.size()) << "nothing reported before the outcome";
        mEvents.clear();
        mServer.clearRequests();
        Game* game = mApi->getGameById(gameId);
        game->addListener(&mEvents);
        row.outcome(*game);
        EXPECT_TRUE(until([&] {
            return mEvents.log.size() >= row.heard.size() && sent({15, 2, 11}).size() >= row.server.size();
        }));
        settle(100);
        EXPECT_EQ(mEvents.log, row.heard);
        EXPECT_EQ(sent({15, 2, 11}), row.server);
        // The next row starts from nothing.
        mGames.serve(mServer);
        for (uint32_t index = mApi->getGameCount(); index > 0; --index)
            mApi->destroyLocalGame(mApi->getGameByIndex(index - 1), false, false);
        mEvents.clear();
    }
}

// Refusals of create, join and reset in the order they are checked: the
// join method before anything, then membership, game id, teams and
// groups; each arrives on the next idle under the
// returned id with its exact code, and nothing is sent.
TEST_F(GameApiLoopbackTest, RefusalsInTheOrderTheyAreChecked) {
    struct Row {
        const char* name;
        std::function<JobId()> call;
        std::string heard;
    };
    auto check = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        mEvents.clear();
        mServer.clearRequests();
        const JobId id = row.call();
        EXPECT_TRUE(mEvents.title.empty());
        pass();
        EXPECT_EQ(mEvents.title, Lines{row.heard});
        EXPECT_EQ(mEvents.ids, std::vector<JobId>{id});
        settle(20);
        EXPECT_TRUE(sent({1, 9, 13, 21, 25}).empty());
    };
    // Parameters live in the memory of the hub signed in.
    struct Parameters {
        Parameters() {
            duel(badTeams);
            badTeams.mTeamCapacities.pull_back()->setTeamId(10);
            badTeams.mJoiningTeamIndex = 3;
            resetBadTeams.mJoiningTeamIndex = 0;
        }
        Game::CreateGameParameters badTeams{Vexor::MEM_GROUP_GAMEMANAGER};
        Game::ResetGameParameters resetBadTeams{Vexor::MEM_GROUP_GAMEMANAGER};
        MatchmakingSession::MatchmakingSessionParameters matchmaking{Vexor::MEM_GROUP_GAMEMANAGER};
    };

    std::unique_ptr<Parameters> held;
    // QoS is off (the fake server lists no ping sites to wait for either).
    ASSERT_TRUE(signIn());
    held.reset(new Parameters);
    Game::CreateGameParameters& badTeamsHere = held->badTeams;
    Game::ResetGameParameters& resetBadTeamsHere = held->resetBadTeams;
    table(900);
    mApi->joinGameById(900, JOIN_BY_BROWSING, mEvents.joined());
    ASSERT_TRUE(until([&] { return mApi->getGameById(900) != nullptr; }));
    const Vexor::UserGroup* group = mApi->getGameById(900);
    Game::CreateGameParameters dedicatedBadTeams(Vexor::MEM_GROUP_GAMEMANAGER);
    duel(dedicatedBadTeams, 132);
    dedicatedBadTeams.mTeamCapacities.pull_back()->setTeamId(10);
    dedicatedBadTeams.mJoiningTeamIndex = 3;
    Game::CreateGameParameters dedicated(Vexor::MEM_GROUP_GAMEMANAGER);
    duel(dedicated, 1);
    dedicated.mTeamCapacities.pull_back()->setTeamId(10);
    dedicated.mJoiningTeamIndex = 3;  // not checked on a dedicated topology
    Game::CreateGameParameters byTeamId(Vexor::MEM_GROUP_GAMEMANAGER);
    duel(byTeamId);
    byTeamId.mTeamCapacities.pull_back()->setTeamId(10);
    byTeamId.mJoiningTeamId = 20;  // no capacity carries it
    const Row local[] = {
        {"create: teams on a peer topology", [&] { return mApi->createGame(badTeamsHere, mEvents.created(), group); },
         "create 0x00FD0004 none"},
        {"create: a joining team id no capacity carries",
         [&] { return mApi->createGame(byTeamId, mEvents.created()); }, "create 0x00FD0004 none"},
        {"create: a group on dedicated topology 132",
         [&] { return mApi->createGame(dedicatedBadTeams, mEvents.created(), group); }, "create 0x01F70004 none"},
        {"create: a group on dedicated topology 1, teams unchecked",
         [&] { return mApi->createGame(dedicated, mEvents.created(), group); }, "create 0x01F70004 none"},
        {"join by id: the method before membership",
         [&] { return mApi->joinGameById(900, JOIN_BY_PLAYER, mEvents.joined()); }, "join 0x000D0004 none ''"},
        {"join by name: method 15", [&] {
             return mApi->joinGameByUsername("player7", SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME, mEvents.joined());
         }, "join 0x000D0004 none ''"},
        {"join by id: already a member, the game handed back",
         [&] { return mApi->joinGameById(900, JOIN_BY_BROWSING, mEvents.joined()); }, "join 0x00670004 900 ''"},
        {"join by id: no game id", [&] { return mApi->joinGameById(0, JOIN_BY_BROWSING, mEvents.joined()); },
         "join 0x00020004 none ''"},
        {"reset: teams", [&] { return mApi->resetDedicatedServer(resetBadTeamsHere, mEvents.joined()); },
         "join 0x00FD0004 none ''"},
    };
    for (const Row& row : local)
        check(row);
}

// A second local game of a held id: the game held is returned unchanged
// with its own set-up; the context passed in is freed and its join job
// hears ERR_SYSTEM once, the late answer of that join calls nobody.
TEST_F(GameApiLoopbackTest, ASecondLocalGameOfAHeldIdEndsItsContext) {
    ASSERT_TRUE(signIn());
    table(900);
    Game::CreateGameParameters parameters(Vexor::MEM_GROUP_GAMEMANAGER);
    const JobId create = mApi->createGame(duel(parameters), mEvents.created());
    ASSERT_TRUE(until([&] { return mApi->getGameById(1000) != nullptr; }));
    Game* held = mApi->getGameById(1000);
    delayAnswers(3000);
    const JobId join = mApi->joinGameById(900, JOIN_BY_BROWSING, mEvents.joined());
    JoinGameJob* job = static_cast<JoinGameJob*>(mHub->getScheduler()->getJob(join));
    ASSERT_NE(job, nullptr);

    const vexortest::FakeGameEntry* entry = mGames.find(1000);
    ASSERT_NE(entry, nullptr);
    VexorTest::DecodedGame again(entry->game, entry->roster);
    ASSERT_TRUE(again.decoded);
    EXPECT_EQ(mApi->createLocalGame(again.data(), again.roster(), GameSetupContext::create(*mApi, *job)), held);
    EXPECT_EQ(mEvents.title, Lines{"join 0x40010000 none ''"});
    EXPECT_EQ(mEvents.ids, std::vector<JobId>{join});
    EXPECT_EQ(mHub->getScheduler()->getJob(join), nullptr);
    EXPECT_EQ(mApi->getGameCount(), 1u);

    ASSERT_TRUE(until([&] { return !sent({9}).empty(); })) << "the join reached the server";
    mClock.advance(3001);
    EXPECT_TRUE(until([&] { return !sent({11}).empty(); })) << "the late join is left";
    mGames.serve(mServer);
    ASSERT_TRUE(mAdapter.reportNetworkCreated(held)) << "the held game's own set-up goes on";
    ASSERT_TRUE(until([&] { return mEvents.title.size() == 2; }));
    EXPECT_EQ(mEvents.title.back(), "create 0x00000000 1000");
    EXPECT_EQ(mEvents.ids.back(), create);
}

}  // namespace
