// The game-manager proxy over a real loopback connection: each of the 28
// notifications reaches only its own slot with its own record, under its
// name in the "async" line; unknown types log one line; a payload the decoder
// refuses is dropped, an empty one delivers defaults; the persisted game
// id's secret shows as a byte count. Every command operation goes out to
// component 4 under its id as the client encoded it, and completes once on a
// reply of the fake game manager, an error record, a time-out and no
// connection, with its carried values unchanged.
#include "gamemanagercomponent.h"

#include "ConnectionTestSupport.h"
#include "online/FakeGameManager.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

using namespace Vexor::GameManager;
using Vexor::JobId;
using Vexor::VexorError;
using vexortest::FakeAction;
using vexortest::FakeScript;
using vexortest::HeatValue;

typedef Vexor::GameManager::GameManager Proxy;

class GameManagerProxyTest : public VexorTest::ConnectionTest {
public:
    void makeProxies() { createProxies<Proxy>(); }
    Proxy* proxy(uint32_t user) { return proxyOf<Proxy>(user); }
    template <int Id, typename Record>
    void on(const Record* record) {
        mHandled.push_back(Id);
        mRightRecord = typeid(*record) == typeid(Record);
    }
    template <int Id, typename Record>
    Vexor::Functor1<const Record*> slot() {
        return Vexor::Functor1<const Record*>(static_cast<GameManagerProxyTest*>(this),
                                              &GameManagerProxyTest::on<Id, Record>);
    }
    void install(Proxy* p) {
        p->setNotifyMatchmakingFinishedHandler(slot<10, NotifyMatchmakingFinished>());
        p->setNotifyMatchmakingAsyncStatusHandler(slot<12, NotifyMatchmakingAsyncStatus>());
        p->setNotifyGameCreatedHandler(slot<15, NotifyGameCreated>());
        p->setNotifyGameRemovedHandler(slot<16, NotifyGameRemoved>());
        p->setNotifyJoinGameHandler(slot<20, NotifyJoinGame>());
        p->setNotifyPlayerJoiningHandler(slot<21, NotifyPlayerJoining>());
        p->setNotifyPlayerJoinCompletedHandler(slot<30, NotifyPlayerJoinCompleted>());
        p->setNotifyGroupPreJoinedGameHandler(slot<35, NotifyGroupPreJoinedGame>());
        p->setNotifyPlayerRemovedHandler(slot<40, NotifyPlayerRemoved>());
        p->setNotifyQueueChangedHandler(slot<41, NotifyQueueChanged>());
        p->setNotifyHostMigrationFinishedHandler(slot<60, NotifyHostMigrationFinished>());
        p->setNotifyHostMigrationStartHandler(slot<70, NotifyHostMigrationStart>());
        p->setNotifyPlatformHostInitializedHandler(slot<71, NotifyPlatformHostInitialized>());
        p->setNotifyGameAttribChangeHandler(slot<80, NotifyGameAttribChange>());
        p->setNotifyPlayerAttribChangeHandler(slot<90, NotifyPlayerAttribChange>());
        p->setNotifyPlayerCustomDataChangeHandler(slot<95, NotifyPlayerCustomDataChange>());
        p->setNotifyGameStateChangeHandler(slot<100, NotifyGameStateChange>());
        p->setNotifyGameSettingsChangeHandler(slot<110, NotifyGameSettingsChange>());
        p->setNotifyGameCapacityChangeHandler(slot<111, NotifyGameCapacityChange>());
        p->setNotifyGameResetHandler(slot<112, NotifyGameReset>());
        p->setNotifyGameReportingIdChangeHandler(slot<113, NotifyGameReportingIdChange>());
        p->setNotifyGameSessionUpdatedHandler(slot<115, GameSessionUpdatedNotification>());
        p->setNotifyGamePlayerStateChangeHandler(slot<116, NotifyGamePlayerStateChange>());
        p->setNotifyGamePlayerTeamChangeHandler(slot<117, NotifyGamePlayerTeamChange>());
        p->setNotifyGameTeamIdChangeHandler(slot<118, NotifyGameTeamIdChange>());
        p->setNotifyGameListUpdateHandler(slot<201, NotifyGameListUpdate>());
        p->setNotifyAdminListChangeHandler(slot<202, NotifyAdminListChange>());
        p->setNotifyCreateDynamicDedicatedServerGameHandler(slot<220, NotifyCreateDynamicDedicatedServerGame>());
    }
    bool handled(int id) const { return std::find(mHandled.begin(), mHandled.end(), id) != mHandled.end(); }

    std::vector<int> mHandled;
    bool mRightRecord = false;
};

vexortest::FakeGame persistedGame() {
    vexortest::FakeGame game;
    game.gameId = 2000;
    game.name = "harbour";
    game.state = PRE_GAME;
    game.publicSlots = 4;
    game.protocolVersionText = "match_any_protocol";
    game.persistedId = "persisted-2000";
    game.persistedIdSecret = "TOPSECRETBYTES";
    return game;
}

}  // namespace

TEST_F(GameManagerProxyTest, EachNotificationReachesOnlyItsSlotWithItsRecord) {
    makeProxies();
    connect();
    install(proxy(0));
    const std::vector<uint8_t> payload;  // every member at its default
    struct Case {
        uint16_t id = 0;
        const char* name = "";
    };
    const Case cases[] = {
        {10, "NotifyMatchmakingFinished"},
        {12, "NotifyMatchmakingAsyncStatus"},
        {15, "NotifyGameCreated"},
        {16, "NotifyGameRemoved"},
        {20, "NotifyJoinGame"},
        {21, "NotifyPlayerJoining"},
        {30, "NotifyPlayerJoinCompleted"},
        {35, "NotifyGroupPreJoinedGame"},
        {40, "NotifyPlayerRemoved"},
        {41, "NotifyQueueChanged"},
        {60, "NotifyHostMigrationFinished"},
        {70, "NotifyHostMigrationStart"},
        {71, "NotifyPlatformHostInitialized"},
        {80, "NotifyGameAttribChange"},
        {90, "NotifyPlayerAttribChange"},
        {95, "NotifyPlayerCustomDataChange"},
        {100, "NotifyGameStateChange"},
        {110, "NotifyGameSettingsChange"},
        {111, "NotifyGameCapacityChange"},
        {112, "NotifyGameReset"},
        {113, "NotifyGameReportingIdChange"},
        {115, "NotifyGameSessionUpdated"},  // delivers GameSessionUpdatedNotification
        {116, "NotifyGamePlayerStateChange"},
        {117, "NotifyGamePlayerTeamChange"},
        {118, "NotifyGameTeamIdChange"},
        {201, "NotifyGameListUpdate"},
        {202, "NotifyAdminListChange"},
        {220, "NotifyCreateDynamicDedicatedServerGame"},
        {11, nullptr},
        {114, nullptr},
        {221, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("notification " + std::to_string(c.id));
        mHandled.clear();
        mRightRecord = false;
        mLog.clear();
        deliverNotification(0, 4, c.id, payload);
        if (c.name == nullptr) {
            EXPECT_TRUE(mHandled.empty());
            EXPECT_TRUE(logHas("GameManager could not handle unknown notification type " + std::to_string(c.id) + ".\n"));
            for (const std::string& line : mLog)
                EXPECT_EQ(line.find("GameManager::"), std::string::npos) << "nothing is decoded: " << line;
            continue;
        }
        EXPECT_EQ(mHandled, std::vector<int>{c.id}) << "only the notification's own slot runs, once";
        EXPECT_TRUE(mRightRecord) << "the handler receives the slot's record class";
        char numbers[32];
        snprintf(numbers, sizeof(numbers), " [0x0004::0x%04X]\n", c.id);
        EXPECT_TRUE(logHas(std::string("<- async: ID[0], GameManager::") + c.name + numbers));
    }

    mHandled.clear();
    proxy(0)->setNotifyJoinGameHandler(slot<21, NotifyJoinGame>());
    proxy(0)->setNotifyJoinGameHandler(slot<-20, NotifyJoinGame>());
    deliverNotification(0, 4, 20, payload);
    EXPECT_EQ(mHandled, std::vector<int>{-20}) << "set twice: the second handler alone runs";
    mHandled.clear();
    mLog.clear();
    proxy(0)->clearNotifyJoinGameHandler();
    deliverNotification(0, 4, 20, payload);
    EXPECT_TRUE(mHandled.empty()) << "a cleared slot calls nothing";
    EXPECT_TRUE(logHas("<- async: ID[0], GameManager::NotifyJoinGame [0x0004::0x0014]\n")) << "but the line is logged";
}

TEST_F(GameManagerProxyTest, CutJoinNotificationIsDroppedAndSecretShowsAsByteCount) {
    makeProxies();
    connect();
    install(proxy(0));
    Vexor::VexorConnection::setRecordDumps(true);
    std::vector<uint8_t> whole = vexortest::FakeGameManager::NotifyJoinGamePayload(persistedGame(), {});
    deliverNotification(0, 4, 20, whole);
    EXPECT_EQ(mHandled, std::vector<int>{20}) << "the whole notification is handed on";
    bool countShown = false;
    for (const std::string& line : mLog) {
        EXPECT_EQ(line.find("TOPSECRETBYTES"), std::string::npos) << "the secret reached the log: " << line;
        countShown = countShown || line.find("<14 bytes>") != std::string::npos;
    }
    EXPECT_TRUE(countShown) << "the secret's member shows its byte count only";

    for (size_t cut : {whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE("cut to " + std::to_string(cut) + " of " + std::to_string(whole.size()) + " bytes");
        mHandled.clear();
        mLog.clear();
        deliverNotification(0, 4, 20, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        EXPECT_TRUE(mHandled.empty()) << "a cut notification is not handed on as zeros";
        EXPECT_TRUE(logHas("GameManager dropped notification 20: its payload does not decode.\n"));
    }
}

namespace {

struct Outcome {
    bool hasReply = false;
    bool hasError = false;
    VexorError error = 0;
    std::vector<uint64_t> carried;
};

enum TestListType { TEST_LIST_SNAPSHOT = 0, TEST_LIST_SUBSCRIPTION = 1 };

uint64_t number(uint32_t value) { return value; }
uint64_t number(JobId value) { return value.get(); }
uint64_t number(TestListType value) { return static_cast<uint64_t>(value); }

class GameManagerCommandsTest : public GameManagerProxyTest {
public:
    template <typename R, typename E, typename... X>
    void onRE(const R* reply, const E* error, VexorError err, JobId, X... carried) {
        mCompleted.push_back({reply != nullptr, error != nullptr, err, {number(carried)...}});
    }
    template <typename R, typename... X>
    void onR(const R* reply, VexorError err, JobId, X... carried) {
        mCompleted.push_back({reply != nullptr, false, err, {number(carried)...}});
    }
    template <typename... X>
    void on0(VexorError err, JobId, X... carried) {
        mCompleted.push_back({false, false, err, {number(carried)...}});
    }
    // The callback of a command with reply R, error record E and carried values X.
    template <typename R, typename E, typename... X>
    typename Vexor::RpcFunctorOf<R, E, X...>::type cb() {
        typedef typename Vexor::RpcFunctorOf<R, E, X...>::type F;
        typedef GameManagerCommandsTest T;
        if constexpr (!std::is_void<R>::value && !std::is_void<E>::value)
            return F(this, &T::template onRE<R, E, X...>);
        else if constexpr (!std::is_void<R>::value)
            return F(this, &T::template onR<R, X...>);
        else
            return F(this, &T::template on0<X...>);
    }

    vexortest::FakeGameManager mFake;
    std::vector<Outcome> mCompleted;
};

typedef GameManagerCommandsTest T;
const uint32_t kA = 0xA1, kB = 0xFFFFFFFFu;
const JobId kJob(0x77);
const uint32_t kClient = 42;

struct Command {
    uint16_t id = 0;
    std::vector<uint64_t> carried;
    bool hasReply = false;
    int pushed = 0;  // the notification the fake pushes last on a reply, 0 for none
    std::function<std::vector<uint8_t>(T&)> send;
};

template <typename Request>
std::vector<uint8_t> sent(const Request& request) {
    return VexorTest::heat(request);
}

// In an order the fake's table serves one after the other: the client
// creates game 1000; game 2000 is the test's, with test players 601 and 602.
const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {1, {0x77}, true, 0,
         [](T& t) {
             CreateGameRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setGameName("mine");
             r.getSlotCapacities()[0] = 4;
             r.setGameProtocolVersionString("match_any_protocol");
             t.proxy(0)->createGame(r, t.cb<CreateGameResponse, void, JobId>(), kJob);
             return sent(r);
         }},
        {15, {kA}, false, 0,
         [](T& t) {
             UpdateGameSessionRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setGameId(1000);
             t.proxy(0)->finalizeGameCreation(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {26, {}, false, 0,
         [](T& t) {
             UpdateGameSessionRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setGameId(1000);
             t.proxy(0)->updateGameSession(r, t.cb<void, void>());
             return sent(r);
         }},
        {29, {}, false, 0,
         [](T& t) {
             UpdateMeshConnectionRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->updateMeshConnection(r, t.cb<void, void>());
             return sent(r);
         }},
        {3, {kA}, false, 100,
         [](T& t) {
             AdvanceGameStateRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setGameId(1000);
             r.setNewGameState(PRE_GAME);
             t.proxy(0)->advanceGameState(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {4, {kA}, false, 0,
         [](T& t) {
             SetGameSettingsRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->setGameSettings(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {5, {kA}, false, 0,
         [](T& t) {
             SetPlayerCapacityRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->setPlayerCapacity(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {7, {kA}, false, 0,
         [](T& t) {
             SetGameAttributesRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->setGameAttributes(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {8, {kA}, false, 0,
         [](T& t) {
             SetPlayerAttributesRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->setPlayerAttributes(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {9, {kA, 0x77, TEST_LIST_SUBSCRIPTION}, true, 20,
         [](T& t) {
             JoinGameRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setGameId(2000);
             r.setGameProtocolVersionString("v7");
             t.proxy(0)->joinGame(r, t.cb<JoinGameResponse, Vexor::EntryCriteriaError, uint32_t, JobId, TestListType>(),
                                  kA, kJob, TEST_LIST_SUBSCRIPTION);
             return sent(r);
         }},
        {11, {}, false, 40,
         [](T& t) {
             RemovePlayerRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setGameId(2000);
             r.setPlayerId(601);
             t.proxy(0)->removePlayer(r, t.cb<void, void>());
             return sent(r);
         }},
        {11, {kA}, false, 40,
         [](T& t) {
             RemovePlayerRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setGameId(2000);
             r.setPlayerId(602);
             t.proxy(0)->removePlayer(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {11, {kA, kB}, false, 40,
         [](T& t) {
             RemovePlayerRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setGameId(2000);
             r.setPlayerId(kClient);
             t.proxy(0)->removePlayer(r, t.cb<void, void, uint32_t, uint32_t>(), kA, kB);
             return sent(r);
         }},
        {18, {kA}, false, 0,
         [](T& t) {
             SetPlayerCustomDataRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->setPlayerCustomData(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {19, {kA}, false, 0,
         [](T& t) {
             ReplayGameRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->replayGame(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {20, {kA}, false, 0,
         [](T& t) {
             ReturnDedicatedServerToPoolRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->returnDedicatedServerToPool(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {21, {kB, 0x77, TEST_LIST_SNAPSHOT}, true, 0,
         [](T& t) {
             JoinGameRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->joinGameByGroup(
                 r, t.cb<JoinGameResponse, Vexor::EntryCriteriaError, uint32_t, JobId, TestListType>(), kB, kJob,
                 TEST_LIST_SNAPSHOT);
             return sent(r);
         }},
        {22, {kA}, false, 0,
         [](T& t) {
             RemovePlayerRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->leaveGameByGroup(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {23, {kA}, false, 0,
         [](T& t) {
             MigrateHostRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->migrateGame(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {25, {0x77}, true, 0,
         [](T& t) {
             CreateGameRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->resetDedicatedServer(r, t.cb<JoinGameResponse, void, JobId>(), kJob);
             return sent(r);
         }},
        {27, {kA, kB}, false, 0,
         [](T& t) {
             BanPlayerRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->banPlayer(r, t.cb<void, void, uint32_t, uint32_t>(), kA, kB);
             return sent(r);
         }},
        {103, {kA}, true, 0,
         [](T& t) {
             GetFullGameDataRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.getGameIdList().push_back(2000);
             t.proxy(0)->getFullGameData(r, t.cb<GetFullGameDataResponse, void, uint32_t>(), kA);
             return sent(r);
         }},
        {104, {kA}, true, 0,
         [](T& t) {
             t.proxy(0)->getMatchmakingConfig(t.cb<GetMatchmakingConfigResponse, void, uint32_t>(), kA);
             return std::vector<uint8_t>();
         }},
        {105, {kA}, true, 0,
         [](T& t) {
             GetGameDataFromIdRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.getGameIds().push_back(2000);
             t.proxy(0)->getGameDataFromId(r, t.cb<GameBrowserDataList, void, uint32_t>(), kA);
             return sent(r);
         }},
        {100, {0x77, TEST_LIST_SNAPSHOT, 25}, true, 201,
         [](T& t) {
             GetGameListRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setListCapacity(25);
             t.proxy(0)->getGameListSnapshot(
                 r, t.cb<GetGameListResponse, MatchmakingCriteriaError, JobId, TestListType, uint32_t>(), kJob,
                 TEST_LIST_SNAPSHOT, 25u);
             return sent(r);
         }},
        {101, {0x77, TEST_LIST_SUBSCRIPTION, kB}, true, 201,
         [](T& t) {
             GetGameListRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->getGameListSubscription(
                 r, t.cb<GetGameListResponse, MatchmakingCriteriaError, JobId, TestListType, uint32_t>(), kJob,
                 TEST_LIST_SUBSCRIPTION, kB);
             return sent(r);
         }},
        {102, {}, false, 0,
         [](T& t) {
             DestroyGameListRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setListId(1);
             t.proxy(0)->destroyGameList(r, t.cb<void, void>());
             return sent(r);
         }},
        {13, {0x77}, true, 10,
         [](T& t) {
             StartMatchmakingRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.getSessionMode().setBits(3);
             r.setMaxPlayerCapacity(4);
             t.proxy(0)->startMatchmaking(r, t.cb<StartMatchmakingResponse, MatchmakingCriteriaError, JobId>(), kJob);
             return sent(r);
         }},
        {14, {}, false, 0,
         [](T& t) {
             CancelMatchmakingRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setMatchmakingSessionId(500);
             t.proxy(0)->cancelMatchmaking(r, t.cb<void, void>());
             return sent(r);
         }},
        {106, {kA, kB}, false, 0,
         [](T& t) {
             UpdateAdminListRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->addAdminPlayer(r, t.cb<void, void, uint32_t, uint32_t>(), kA, kB);
             return sent(r);
         }},
        {107, {kA, kB}, false, 0,
         [](T& t) {
             UpdateAdminListRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->removeAdminPlayer(r, t.cb<void, void, uint32_t, uint32_t>(), kA, kB);
             return sent(r);
         }},
        {108, {kA}, false, 0,
         [](T& t) {
             SetPlayerTeamRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->setPlayerTeam(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {109, {kA}, false, 0,
         [](T& t) {
             ChangeTeamIdRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->changeGameTeamId(r, t.cb<void, void, uint32_t>(), kA);
             return sent(r);
         }},
        {110, {kA, kB}, false, 0,
         [](T& t) {
             UpdateAdminListRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.proxy(0)->migrateAdminPlayer(r, t.cb<void, void, uint32_t, uint32_t>(), kA, kB);
             return sent(r);
         }},
        {2, {}, true, 0,
         [](T& t) {
             DestroyGameRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setGameId(1000);
             t.proxy(0)->destroyGame(r, t.cb<DestroyGameResponse, void>());
             return sent(r);
         }},
        {2, {kB}, true, 0,
         [](T& t) {
             DestroyGameRequest r(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             r.setGameId(2000);
             t.proxy(0)->destroyGame(r, t.cb<DestroyGameResponse, void, uint32_t>(), kB);
             return sent(r);
         }},
    };
    return list;
}

}  // namespace

TEST_F(GameManagerCommandsTest, EveryCommandOnEveryOutcome) {
    typedef CommandOutcome Kind;
    const Kind REPLY = COMMAND_REPLY, TIME_OUT = COMMAND_TIME_OUT, NOT_CONNECTED = COMMAND_NOT_CONNECTED;
    for (Kind outcome : {REPLY, TIME_OUT, NOT_CONNECTED}) {
        mFake = vexortest::FakeGameManager();
        mFake.userIdByIndex[0] = kClient;
        vexortest::FakeGameEntry theirs;
        theirs.game = persistedGame();
        // 603 is removed by no command: the table keeps a player, so its
        // game is still there for the commands after the removals.
        for (uint32_t id : {601u, 602u, 603u}) {
            vexortest::FakeGamePlayer player;
            player.playerId = id;
            player.gameId = 2000;
            theirs.roster.push_back(player);
        }
        mFake.games.push_back(theirs);
        makeConnection(0, 0);
        makeProxies();
        install(proxy(0));
        if (outcome != NOT_CONNECTED)
            connect();
        for (const Command& command : commands()) {
            FakeScript script;
            if (outcome != REPLY)
                script.action = FakeAction::Silence;
            mServer.script(4, command.id, script);
        }
        if (outcome == REPLY) {
            mFake.serve(mServer);
            // The group join and the reset answer the table's game, whatever they ask.
            for (uint16_t id : {21, 25})
                mServer.script(4, id, vexortest::ReplyScript(vexortest::FakeGameManager::JoinGameResponsePayload(2000)));
        }
        for (const Command& command : commands()) {
            SCOPED_TRACE("command " + std::to_string(command.id) + " carrying " +
                         std::to_string(command.carried.size()) + ", outcome " + std::to_string(outcome));
            mCompleted.clear();
            mHandled.clear();
            const bool expectPush = outcome == REPLY && command.pushed != 0;
            driveCommand(outcome, command.id, [&] { return command.send(*this); }, [&] { return mCompleted.size(); },
                         [&] { return !expectPush || handled(command.pushed); });
            if (HasFatalFailure())
                return;
            const Outcome& done = mCompleted[0];
            EXPECT_EQ(done.carried, command.carried) << "carried values come back unchanged";
            EXPECT_FALSE(done.hasError);
            if (outcome == REPLY) {
                EXPECT_EQ(done.error, Vexor::ERR_OK);
                EXPECT_EQ(done.hasReply, command.hasReply);
                const std::vector<uint8_t>& payload = mServer.requests()[0].payload;
                HeatValue read;
                ASSERT_TRUE(vexortest::DecodeHeat(payload, &read)) << "the server reads the request";
                EXPECT_EQ(vexortest::EncodeHeat(read), payload) << "and writes it again byte for byte";
                EXPECT_EQ(mServer.requests()[0].component, 4);
            } else {
                EXPECT_FALSE(done.hasReply);
                EXPECT_EQ(done.error, outcome == TIME_OUT ? Vexor::SDK_ERR_RPC_TIMEOUT : Vexor::SDK_ERR_NOT_CONNECTED);
            }
        }
    }
}

TEST_F(GameManagerCommandsTest, RefusedCriteriaArriveWithTheirErrorRecord) {
    mFake.userIdByIndex[0] = kClient;
    makeProxies();
    connect();
    mFake.serve(mServer);
    auto refused = [](MatchmakingCriteriaData& criteria) {
        criteria.getGameSizeRulePrefs().setMinPlayerCount(8);
        criteria.getGameSizeRulePrefs().setMaxPlayerCount(2);
    };
    StartMatchmakingRequest start(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    refused(start.getCriteriaData());
    GetGameListRequest list(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    refused(list.getListCriteria());
    const std::function<void()> sends[] = {
        [&] { proxy(0)->startMatchmaking(start, cb<StartMatchmakingResponse, MatchmakingCriteriaError, JobId>(), kJob); },
        [&] {
            proxy(0)->getGameListSnapshot(
                list, cb<GetGameListResponse, MatchmakingCriteriaError, JobId, TestListType, uint32_t>(), kJob,
                TEST_LIST_SNAPSHOT, 5u);
        },
    };
    for (const std::function<void()>& send : sends) {
        mCompleted.clear();
        send();
        ASSERT_TRUE(passUntil([&] { return !mCompleted.empty(); }));
        EXPECT_FALSE(mCompleted[0].hasReply);
        EXPECT_TRUE(mCompleted[0].hasError) << "the criteria error record reaches the callback";
        EXPECT_EQ(mCompleted[0].error, 0x00C80004u);
    }
}
