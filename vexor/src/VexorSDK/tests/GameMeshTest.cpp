#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "gamemanagercomponent.h"

#include "ConnectionTestSupport.h"
#include "RecordingConnApi.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"
#include "GameTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Whom a game connects to, through a recording adapter, once the server's
// join builds it; and the report of a failed connection to the server over
// a real loopback connection.
namespace {

using Vexor::GameManager::Game;
using Vexor::GameManager::GameManagerAPI;
using vexortest::FakeGame;
using vexortest::FakeGameManager;
using vexortest::FakeGamePlayer;
using VexorTest::MakePlayer;
using VexorTest::RecordingNetworkAdapter;
typedef std::vector<std::string> Calls;
typedef Vexor::GameManager::GameManager Proxy;

enum : int32_t { QUEUED = 1, CONNECTED = 4, PRE_GAME = 130, IN_GAME = 131, REPLAY_SETUP = 8 };

FakeGame MeshGame(int32_t topology, int32_t state, uint32_t hostId) {
    FakeGame game;
    game.gameId = 300;
    game.name = "mesh";
    game.state = state;
    game.publicSlots = 8;
    game.maxPlayers = 8;
    game.queueCapacity = 2;
    game.topology = topology;
    game.hostId = hostId;
    return game;
}

// Slots out of id order: connections follow the slots.
std::vector<FakeGamePlayer> MeshRoster(uint32_t localId) {
    std::vector<FakeGamePlayer> roster = {MakePlayer(13, CONNECTED, 1), MakePlayer(11, CONNECTED, 3),
                                          MakePlayer(12, CONNECTED, 5), MakePlayer(14, QUEUED, 0)};
    if (localId != 0)
        roster.push_back(MakePlayer(localId, CONNECTED, 2));
    return roster;
}

class GameMeshTest : public VexorTest::HublessGameApiTest {
protected:
    // Without the proxy, a failed connect is only logged.
    void make(uint32_t localId, bool withProxy = true) {
        makeApi(localId, VexorTest::ApiParams(&mAdapter, 0), Vexor::MEM_GROUP_GAMEMANAGER, withProxy);
    }
};

TEST_F(GameMeshTest, ConnectOrderByTopologyAndRole) {
    struct Case {
        const char* name;
        int32_t topology;
        int32_t state;
        uint32_t hostId;
        Calls onJoin;     // the server's join of this client: the network, then startJoiningPeerMesh
        Calls onJoining;  // player 20 joins afterwards
    };
    const Case cases[] = {
        {"full mesh", 130, PRE_GAME, 13, {"joinGame 300", "peerConnect 13", "peerConnect 11", "peerConnect 12"},
         {"peerConnect 20"}},
        {"partial mesh in game", 131, IN_GAME, 13,
         {"joinGame 300", "startGame 300", "peerConnect 13", "peerConnect 11", "peerConnect 12"}, {"peerConnect 20"}},
        {"dedicated mesh", 132, PRE_GAME, 13, {"joinGame 300", "peerConnect 13", "peerConnect 11", "peerConnect 12"},
         {"peerConnect 20"}},
        {"client/server host", 0, PRE_GAME, 1, {"hostGame 300"}, {"hostConnect 20"}},
        {"client/server member", 0, PRE_GAME, 13, {"joinGame 300", "peerConnect 1"}, {"peerConnect 20"}},
        {"client/server member in game", 1, IN_GAME, 13, {"joinGame 300", "startGame 300", "peerConnect 1"},
         {"peerConnect 20"}},
        {"dedicated server's own client", 1, PRE_GAME, 1, {"hostGame 300"}, {"hostConnect 20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(1);
        mAdapter.calls.clear();
        notify(20, FakeGameManager::NotifyJoinGamePayload(MeshGame(c.topology, c.state, c.hostId), MeshRoster(1)));
        ASSERT_NE(mApi->getGameById(300), nullptr);
        EXPECT_EQ(mAdapter.calls, c.onJoin) << "active members in slot order; no queued player";
        mAdapter.calls.clear();
        notify(21, FakeGameManager::NotifyPlayerJoiningPayload(300, MakePlayer(20, CONNECTED, 6)));
        EXPECT_EQ(mAdapter.calls, c.onJoining);
        mAdapter.calls.clear();
        notify(21, FakeGameManager::NotifyPlayerJoiningPayload(300, MakePlayer(21, QUEUED, 0)));
        EXPECT_TRUE(mAdapter.calls.empty()) << "a queued player gets no connection";
    }
}

TEST_F(GameMeshTest, ACompletionInsideTheConnectCallAndNoLocalPlayer) {
    make(1, false);  // no proxy: the failures are logged only
    mAdapter.connectError = RecordingNetworkAdapter::ERR_NO_NETWORK;
    Game* game = VexorTest::CreateTestGame(*mApi, MeshGame(130, PRE_GAME, 13), MeshRoster(1));
    ASSERT_NE(game, nullptr);
    game->startJoiningPeerMesh();
    EXPECT_EQ(mAdapter.calls.size(), 3u) << "every connect is made although each completes inside the call";

    // A game without a local player connects nobody, names its local player n/a and hosts nothing.
    make(0, false);
    mAdapter.calls.clear();
    mAdapter.connectError = RecordingNetworkAdapter::ERR_OK;
    Game* server = VexorTest::CreateTestGame(*mApi, MeshGame(1, PRE_GAME, 0), MeshRoster(0));
    ASSERT_NE(server, nullptr);
    server->startJoiningPeerMesh();
    EXPECT_TRUE(mAdapter.calls.empty());
    server->initiatePlayerConnections(server->getPlayerById(11));
    EXPECT_EQ(mAdapter.calls, Calls{"peerConnect 11"}) << "the joining player is still handed over";
    mAdapter.calls.clear();
    mApi->destroyLocalGame(server, server->isTopologyHost(), true);
    EXPECT_EQ(mAdapter.calls, Calls{"peerDestroyGame 300"}) << "no hostDestroyGame without a local player";
}

TEST_F(GameMeshTest, ReplaySetUpOnlyOnThePlatformHost) {
    struct Case {
        const char* name;
        uint8_t platformSlot;
        int32_t localState;
        Calls adapter;
    };
    const Case cases[] = {
        {"the platform host", 2, CONNECTED, {"replayGame 300"}},
        {"a member in another slot", 1, CONNECTED, {}},
        {"a queued client", 0, QUEUED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(1);
        FakeGame data = MeshGame(130, 4, 13);
        data.platformHostSlot = c.platformSlot;
        std::vector<FakeGamePlayer> roster = MeshRoster(0);
        roster.push_back(MakePlayer(1, c.localState, c.localState == QUEUED ? 0 : 2));
        notify(20, FakeGameManager::NotifyJoinGamePayload(data, roster));
        ASSERT_NE(mApi->getGameById(300), nullptr);
        mAdapter.calls.clear();
        notify(100, FakeGameManager::NotifyGameStateChangePayload(300, REPLAY_SETUP));
        EXPECT_EQ(mAdapter.calls, c.adapter);
    }
}

class GameMeshReportTest : public VexorTest::ConnectionTest {};

TEST_F(GameMeshReportTest, AFailedConnectIsReportedDisconnected) {
    createProxies<Proxy>();
    connect();
    RecordingNetworkAdapter adapter;
    adapter.createAtOnce = true;
    {
        GameManagerAPI api(VexorTest::ApiParams(&adapter, 0), Vexor::MEM_GROUP_GAMEMANAGER, proxyOf<Proxy>(0),
                           mHub->getScheduler());
        api.setLocalUserId(1);
        std::vector<uint8_t> join = FakeGameManager::NotifyJoinGamePayload(MeshGame(130, PRE_GAME, 13), MeshRoster(1));
        proxyOf<Proxy>(0)->handleNotification(20, join.data(), static_cast<uint32_t>(join.size()));
        ASSERT_NE(api.getGameById(300), nullptr);
        mServer.clearRequests();
        std::vector<uint8_t> fine = FakeGameManager::NotifyPlayerJoiningPayload(300, MakePlayer(20, CONNECTED, 6));
        proxyOf<Proxy>(0)->handleNotification(21, fine.data(), static_cast<uint32_t>(fine.size()));
        adapter.connectError = RecordingNetworkAdapter::ERR_CANNOT_INIT_NETWORK;
        std::vector<uint8_t> failing = FakeGameManager::NotifyPlayerJoiningPayload(300, MakePlayer(21, CONNECTED, 7));
        proxyOf<Proxy>(0)->handleNotification(21, failing.data(), static_cast<uint32_t>(failing.size()));
        ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
        for (int extra = 0; extra < 20; ++extra)
            pass();
        ASSERT_EQ(mServer.requests().size(), 1u) << "only the failed connect is reported";
        EXPECT_EQ(mServer.requests()[0].component, 4);
        EXPECT_EQ(mServer.requests()[0].command, 29) << "updateMeshConnection";
        vexortest::HeatValue request;
        ASSERT_TRUE(vexortest::DecodeHeat(mServer.requests()[0].payload, &request));
        EXPECT_EQ(request.numberOf(0x9E9900), 300u) << "the game id";
        const vexortest::HeatValue* statuses = request.find(0xD21CA7);
        ASSERT_NE(statuses, nullptr);
        ASSERT_EQ(statuses->elements.size(), 1u);
        EXPECT_EQ(statuses->elements[0].numberOf(0xC29900), 21u) << "the player that failed";
        EXPECT_EQ(statuses->elements[0].numberOf(0xCF4874, 99), 0u) << "DISCONNECTED";
    }
    for (int extra = 0; extra < 20; ++extra)
        pass();
}

// The game's peer network built by the connection-manager adapter: the
// links it reports reach the server as updateMeshConnection, and a host
// migration is told with updateGameSession, through the real API.
class GameMeshAdapterReportTest : public VexorTest::ConnectionTest {
protected:
    // The requests of component 4 since the last clear, as "command target status".
    std::vector<std::string> reports() const {
        std::vector<std::string> out;
        for (const auto& request : mServer.requests()) {
            if (request.component != 4)
                continue;
            std::string line = std::to_string(request.command);
            vexortest::HeatValue record;
            if (request.command == 29 && vexortest::DecodeHeat(request.payload, &record)) {
                if (const vexortest::HeatValue* statuses = record.find(0xD21CA7)) {
                    for (const auto& status : statuses->elements)
                        line += " " + std::to_string(status.numberOf(0xC29900)) + " " +
                                std::to_string(status.numberOf(0xCF4874, 99));
                }
            }
            out.push_back(line);
        }
        return out;
    }
    void settle() {
        for (int extra = 0; extra < 40; ++extra)
            pass();
    }
    void deliver(uint16_t type, const std::vector<uint8_t>& payload) {
        proxyOf<Proxy>(0)->handleNotification(type, payload.data(), static_cast<uint32_t>(payload.size()));
    }
};

TEST_F(GameMeshAdapterReportTest, LinksAndMigrationReachTheServer) {
    createProxies<Proxy>();
    connect();
    VexorTest::RecordingConnApi connApi;
    Vexor::VexorNetworkAdapter::ConnApiAdapter adapter(mHub.get(), true, false, nullptr, 21, false,
                                                      Vexor::MEM_GROUP_FRAMEWORK_TEMP, 357,
                                                      Vexor::VexorNetworkAdapter::PLATFORM_TYPE_DEFAULT,
                                                      VexorTest::RecordingConnApi::Calls());
    {
        GameManagerAPI api(VexorTest::ApiParams(&adapter, 0), Vexor::MEM_GROUP_GAMEMANAGER, proxyOf<Proxy>(0),
                           mHub->getScheduler());
        api.setLocalUserId(1);
        deliver(20, FakeGameManager::NotifyJoinGamePayload(MeshGame(130, PRE_GAME, 13), MeshRoster(1)));
        ASSERT_NE(api.getGameById(300), nullptr);
        ASSERT_TRUE(adapter.isInitialized(api.getGameById(300)));
        EXPECT_EQ(connApi.only({"connect", "host"}), (Calls{"connect 6 300 [- player13#13 player1#1 player11#11 - player12#12]"}))
            << "a member connects to the players at their slots";
        settle();
        mServer.clearRequests();

        // The topology host's link, a peer's link, a peer lost.
        connApi.event(1, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_CONN, CONNAPI_STATUS_ACTV);
        connApi.event(3, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_CONN, CONNAPI_STATUS_ACTV);
        connApi.event(5, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_ACTV, CONNAPI_STATUS_DISC);
        connApi.event(5, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_CONN, CONNAPI_STATUS_MNGL);
        ASSERT_TRUE(passUntil([&] { return mServer.requests().size() >= 3; }));
        settle();
        EXPECT_EQ(reports(), (Calls{"29 13 2", "29 11 2", "29 12 0"})) << "CONNECTED 2, DISCONNECTED 0";

        // A migration to player 11, start to end.
        mServer.clearRequests();
        connApi.trace.clear();
        deliver(70, FakeGameManager::NotifyHostMigrationStartPayload(300, 11, 3, 0));
        EXPECT_TRUE(api.getGameById(300)->isMigrating());
        ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
        settle();
        EXPECT_EQ(reports(), (Calls{"26"})) << "the adapter's migration is told with updateGameSession";
        EXPECT_TRUE(connApi.only({"migrate", "control hsti"}).empty()) << "a full mesh has no host to move";
        deliver(60, FakeGameManager::NotifyHostMigrationFinishedPayload(300));
        EXPECT_FALSE(api.getGameById(300)->isMigrating());

        // A migration to someone who is no player of the game.
        mServer.clearRequests();
        deliver(70, FakeGameManager::NotifyHostMigrationStartPayload(300, 99, 6, 0));
        settle();
        EXPECT_FALSE(api.getGameById(300)->isMigrating());
        EXPECT_TRUE(reports().empty()) << "nothing is sent for it";
        EXPECT_EQ(api.getGameById(300)->getHostId(), 11u) << "the host stays";
    }
    settle();
}

}  // namespace
