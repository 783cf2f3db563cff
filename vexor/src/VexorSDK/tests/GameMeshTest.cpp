#include "VexorSDK/gamemanager/game.h"

#include "gamemanagercomponent.h"

#include "ConnectionTestSupport.h"
#include "GameTestSupport.h"
#include "LeakCheckedTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Whom a game connects to, through a recording adapter, and the report of a
// failed connection to the server over a real loopback connection.
namespace {

using Vexor::GameManager::Game;
using vexortest::FakeGame;
using vexortest::FakeGamePlayer;
using VexorTest::DecodedGame;
using VexorTest::DecodedPlayer;
using VexorTest::MakePlayer;
using VexorTest::RecordingNetworkAdapter;
typedef std::vector<std::string> Calls;

enum : int32_t { QUEUED = 1, CONNECTED = 4, PRE_GAME = 130, IN_GAME = 131 };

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

std::unique_ptr<Game> MakeMeshGame(const FakeGame& data, uint32_t localId) {
    // Slots out of id order: connections follow the slots.
    std::vector<FakeGamePlayer> roster = {MakePlayer(13, CONNECTED, 1), MakePlayer(11, CONNECTED, 3),
                                          MakePlayer(12, CONNECTED, 5), MakePlayer(14, QUEUED, 0)};
    if (localId != 0) {
        roster.push_back(MakePlayer(localId, CONNECTED, 2));
    }
    DecodedGame decoded(data, roster);
    EXPECT_TRUE(decoded.decoded);
    return std::unique_ptr<Game>(new Game(localId, decoded.data(), &decoded.roster(), Vexor::MEM_GROUP_GAMEMANAGER, true));
}

class GameMeshTest : public VexorTest::LeakCheckedTest {};

TEST_F(GameMeshTest, ConnectOrderByTopologyAndRole) {
    struct Case {
        const char* name;
        int32_t topology;
        int32_t state;
        uint32_t hostId;
        Calls onStart;  // startJoiningPeerMesh
        Calls onJoin;   // player 20 joins afterwards
    };
    const Case cases[] = {
        {"full mesh", 130, PRE_GAME, 13, {"peerConnect 13", "peerConnect 11", "peerConnect 12"}, {"peerConnect 20"}},
        {"partial mesh in game", 131, IN_GAME, 13,
         {"startGame 300", "peerConnect 13", "peerConnect 11", "peerConnect 12"}, {"peerConnect 20"}},
        {"dedicated mesh", 132, PRE_GAME, 13, {"peerConnect 13", "peerConnect 11", "peerConnect 12"},
         {"peerConnect 20"}},
        {"client/server host", 0, PRE_GAME, 1, {}, {"hostConnect 20"}},
        {"client/server member", 0, PRE_GAME, 13, {"peerConnect 1"}, {"peerConnect 20"}},
        {"client/server member in game", 1, IN_GAME, 13, {"startGame 300", "peerConnect 1"}, {"peerConnect 20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Game> game = MakeMeshGame(MeshGame(c.topology, c.state, c.hostId), 1);
        RecordingNetworkAdapter adapter;
        game->setNetwork(&adapter, 0, nullptr);
        game->startJoiningPeerMesh();
        EXPECT_EQ(adapter.calls, c.onStart) << "active members in slot order; no queued player";
        adapter.calls.clear();
        DecodedPlayer joining(MakePlayer(20, CONNECTED, 6));
        ASSERT_NE(game->onNotifyPlayerJoining(joining.rep), nullptr);
        EXPECT_EQ(adapter.calls, c.onJoin);
        adapter.calls.clear();
        DecodedPlayer queued(MakePlayer(21, QUEUED, 0));
        game->onNotifyPlayerJoining(queued.rep);
        EXPECT_TRUE(adapter.calls.empty()) << "a queued player gets no connection";
    }
}

TEST_F(GameMeshTest, CompletionInsideTheConnectCallAndNoHostDestroyWithoutALocalPlayer) {
    std::unique_ptr<Game> game = MakeMeshGame(MeshGame(130, PRE_GAME, 13), 1);
    RecordingNetworkAdapter adapter;
    adapter.connectError = 7;  // failed, reported from inside the call; no proxy: logged only
    game->setNetwork(&adapter, 0, nullptr);
    game->startJoiningPeerMesh();
    EXPECT_EQ(adapter.calls.size(), 3u) << "every connect is made although each completes inside the call";

    // A dedicated server's game: no local player, no host player.
    std::unique_ptr<Game> server = MakeMeshGame(MeshGame(1, PRE_GAME, 0), 0);
    RecordingNetworkAdapter serverAdapter;
    server->setNetwork(&serverAdapter, 0, nullptr);
    server->destroyGameNetwork();
    EXPECT_TRUE(serverAdapter.calls.empty()) << "no hostDestroyGame without a local player";
    std::unique_ptr<Game> host = MakeMeshGame(MeshGame(1, PRE_GAME, 1), 1);
    host->setNetwork(&serverAdapter, 0, nullptr);
    host->destroyGameNetwork();
    EXPECT_EQ(serverAdapter.calls, Calls{"hostDestroyGame 300"});
}

class GameMeshReportTest : public VexorTest::ConnectionTest {};

TEST_F(GameMeshReportTest, AFailedConnectIsReportedDisconnected) {
    typedef Vexor::GameManager::GameManager Proxy;
    createProxies<Proxy>();
    connect();
    std::unique_ptr<Game> game = MakeMeshGame(MeshGame(130, PRE_GAME, 13), 1);
    RecordingNetworkAdapter adapter;
    game->setNetwork(&adapter, 0, proxyOf<Proxy>(0));
    mServer.clearRequests();
    DecodedPlayer fine(MakePlayer(20, CONNECTED, 6));
    game->onNotifyPlayerJoining(fine.rep);
    adapter.connectError = 9;
    DecodedPlayer failing(MakePlayer(21, CONNECTED, 7));
    game->onNotifyPlayerJoining(failing.rep);
    ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
    for (int extra = 0; extra < 20; ++extra) {
        pass();
    }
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
    game.reset();
    for (int extra = 0; extra < 20; ++extra) {
        pass();
    }
}

}  // namespace
