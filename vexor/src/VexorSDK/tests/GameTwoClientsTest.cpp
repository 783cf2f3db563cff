// Two SDK clients, each signed in for real, in one game on the loopback fake
// server: this process's hub, and a second hub in a child process
// (tests/peer/GamePeerMain.cpp, bounded in time). After each step of
// create, join, state advance, kick, leave and destroy, both mirrors are
// printed and compared with each other and with the server's table. The
// fake server keeps both connections and pushes each notification to every
// member's own.
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/playgroups/playgroupapi.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"
#include "TavvySDK/tests/TavvyTestSupport.h"

#include <TavvySDK/comm/commudp.h>
#include <TavvySDK/game/connapi.h>
#include <TavvySDK/game/netgamelink.h>

#include "GameTestSupport.h"
#include "GameTwoClientsSupport.h"
#include "HubTestSupport.h"
#include "LinkReportLog.h"
#include "LoginTestSupport.h"
#include "TestPaths.h"
#include "online/FakeAuthentication.h"
#include "online/FakeGameManager.h"
#include "online/FakePlaygroups.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace Vexor::GameManager;
using vexortest::FakeGameEntry;

const uint32_t kHostUser = 4242;
const uint32_t kPeerUser = 4343;

// The second client: a child process talked to line by line through pipes.
class PeerProcess {
public:
    bool spawn(const std::string& path, const std::vector<std::string>& arguments) {
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        int spawned = posix_spawn(&mPid, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        mToChild = toChild[1];
        mFromChild = fromChild[0];
        fcntl(mFromChild, F_SETFL, fcntl(mFromChild, F_GETFL) | O_NONBLOCK);
        if (spawned != 0)
            mPid = -1;
        return spawned == 0;
    }
    ~PeerProcess() {
        if (mToChild >= 0)
            close(mToChild);
        if (mFromChild >= 0)
            close(mFromChild);
        if (mPid > 0 && !finish(0)) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    void send(const std::string& line) {
        std::string text = line + "\n";
        ssize_t written = write(mToChild, text.data(), text.size());
        (void)written;
    }
    // The child's next line, pumping `pass` while waiting; "" when none comes
    // in time. The child ends each of its waits within 40 s of wall time and
    // then answers, so this wait lasts longer.
    std::string answer(const std::function<void()>& pass) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        while (std::chrono::steady_clock::now() < deadline) {
            char chunk[4096];
            ssize_t got;
            while ((got = read(mFromChild, chunk, sizeof(chunk))) > 0)
                mPending.append(chunk, static_cast<size_t>(got));
            size_t end = mPending.find('\n');
            if (end != std::string::npos) {
                std::string line = mPending.substr(0, end);
                mPending.erase(0, end + 1);
                return line;
            }
            pass();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return "";
    }
    // Ends the child at once (SIGKILL): its connections close without a word.
    void killAtOnce() {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mPid = -1;
    }
    // Waits (bounded) for the child's end; true when it exited with status 0.
    bool finish(int passes = 2000) {
        for (int i = 0; i <= passes; ++i) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mPid = -1;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    pid_t mPid = -1;
    int mToChild = -1;
    int mFromChild = -1;
    std::string mPending;
};

// The server's own view of a game, in the mirror's words.
std::string TableText(const FakeGameEntry* entry) {
    if (!entry)
        return "none";
    const vexortest::FakeGame& game = entry->game;
    std::string text = "game " + std::to_string(game.gameId) + " '" + game.name + "' " +
                       GameStateToString(static_cast<GameState>(game.state)) + " host " + std::to_string(game.hostId) +
                       " slots " + std::to_string(game.publicSlots) + "/" + std::to_string(game.privateSlots) +
                       " players";
    std::vector<const vexortest::FakeGamePlayer*> active;
    for (const vexortest::FakeGamePlayer& player : entry->roster) {
        if (player.state != QUEUED)
            active.push_back(&player);
    }
    std::sort(active.begin(), active.end(), [](const vexortest::FakeGamePlayer* a, const vexortest::FakeGamePlayer* b) {
        return a->slotId < b->slotId;
    });
    for (const vexortest::FakeGamePlayer* player : active)
        text += " " + std::to_string(player->playerId) + ":" + player->name + "@" + std::to_string(player->slotId) + ":" +
                PlayerStateToString(static_cast<PlayerState>(player->state));
    text += " queue";
    for (const vexortest::FakeGamePlayer& player : entry->roster) {
        if (player.state == QUEUED)
            text += " " + std::to_string(player.playerId);
    }
    text += " admins";
    for (uint32_t admin : game.admins)
        text += " " + std::to_string(admin);
    return text;
}

class GameTwoClientsTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void SetUp() override {
        mServer.setConcurrentClients(true);
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", "first secret"));
        vexortest::FakeAccount other = VexorTest::PlayerAccount("oska@example.test", "second secret");
        other.userId = 0x100000002ll;
        other.vexorId = kPeerUser;
        other.personas = {{"Oska", 0x200000004ll, 1300000000}};
        mAuthentication.accounts.push_back(other);
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mGames.serve(mServer);
        mPlaygroups.serve(mServer);
        mPumped = {&mRedirector, &mServer};
    }
    void TearDown() override {
        for (int extra = 0; mHub && extra < 20; ++extra)
            pass();
        stop();
        mApi = nullptr;
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    void step() {
        pass();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    bool until(const std::function<bool()>& done) {
        return VexorTest::PassUntil([this] { step(); }, done, 40000);
    }
    // Both mirrors, printed: this client's is the server's table, and so is
    // the second client's while it is a member (else it holds no game).
    void compare(const char* stepName, uint32_t gameId, bool peerIsMember) {
        const std::string table = TableText(mGames.find(gameId));
        EXPECT_TRUE(until([&] { return VexorTest::MirrorText(*mApi, gameId) == table; }))
            << stepName << ": this client follows the server";
        const std::string mine = VexorTest::MirrorText(*mApi, gameId);
        const std::string expected = peerIsMember ? table : "none";
        mPeer.send("until " + std::to_string(gameId) + " " + expected);
        const std::string theirs = mPeer.answer([this] { pass(); });
        std::printf("[%s] server:   %s\n[%s] client A: %s\n[%s] client B: %s\n", stepName, table.c_str(), stepName,
                    mine.c_str(), stepName, theirs.c_str());
        EXPECT_EQ(mine, table) << stepName;
        EXPECT_EQ(theirs, "mirror " + expected) << stepName;
        if (peerIsMember) {
            EXPECT_EQ(theirs, "mirror " + mine) << stepName << ": both mirrors are equal";
        }
    }
    uint32_t newestConnection() const {
        std::vector<uint32_t> open = mServer.openConnections();
        return open.empty() ? 0 : open.back();
    }
    // This client's hub on loopback with the game port virtual through its
    // own tunnel port (the caller puts the previous game port back).
    Vexor::VexorError startOnTunnel(uint16_t hostTunnel) {
        Vexor::VexorHub::InitParameters params = Params();
        params.Secure = false;
        params.EnableQos = false;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = mRedirector.port();
        VexorTest::HubEnvironment::localAddr() = 0x7F000001;
        Vexor::VexorHub::InitParameters::GamePort = hostTunnel;
        return start(params);
    }
    // One pass: the clock set to follow the wall clock (the two processes'
    // link timers must run at one rate, however unevenly the processes are
    // scheduled), then the connection manager `connApi` names, the transport
    // and the hub.
    std::function<void()> wallClockTick(std::function<ConnApiRefT*()> connApi) {
        const uint32_t clockBase = mClock.now();
        const auto wallStart = std::chrono::steady_clock::now();
        return [this, connApi, clockBase, wallStart] {
            const auto elapsed = std::chrono::steady_clock::now() - wallStart;
            mClock.set(clockBase + uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
            if (ConnApiRefT* ref = connApi())
                ConnApiUpdate(ref);
            CommUDPEvent(nullptr, 0, nullptr);
            step();
        };
    }
    // Signs this client in, then starts the second client on its own tunnel
    // port and signs it in; `registerUser` hands each one's server connection,
    // user and loopback tunnel address to the fake service that needs them.
    ::testing::AssertionResult signInBothOnTunnels(
        const std::function<void()>& tick, uint16_t hostTunnel, uint16_t peerTunnel,
        // connection, user id, user name, address
        const std::function<void(uint32_t, uint32_t, const char*, const vexortest::FakeAddress&)>& registerUser) {
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        VexorTest::LoginEvents events;
        if (!VexorTest::SignIn(*mHub, events, "player@example.test", "first secret", tick, std::chrono::seconds(40)))
            return ::testing::AssertionFailure() << "this client did not sign in";
        vexortest::FakeAddress hostAddress;
        hostAddress.ip = 0x7F000001;
        hostAddress.port = hostTunnel;
        registerUser(newestConnection(), kHostUser, "Vandrel", hostAddress);
        if (!mPeer.spawn(VEXOR_GAME_PEER_PATH,
                         {std::to_string(mRedirector.port()), "connapi=" + std::to_string(peerTunnel)}))
            return ::testing::AssertionFailure() << "the second client did not start";
        mPeer.send("login oska@example.test second secret");
        const std::string answer = mPeer.answer(tick);
        if (answer != "ready")
            return ::testing::AssertionFailure() << "the second client answered \"" << answer << "\" to its login";
        vexortest::FakeAddress peerAddress = hostAddress;
        peerAddress.port = peerTunnel;
        registerUser(newestConnection(), kPeerUser, "Oska", peerAddress);
        return ::testing::AssertionSuccess();
    }

    // Signs this client in (the game-manager API on the recording adapter),
    // then the second client, each on a server connection of its own.
    ::testing::AssertionResult signInBoth() {
        Vexor::VexorHub::InitParameters params = Params();
        params.Secure = false;
        params.EnableQos = false;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = mRedirector.port();
        if (start(params) != Vexor::ERR_OK)
            return ::testing::AssertionFailure() << "this client's hub did not start";
        mAdapter.createAtOnce = true;
        GameManagerAPI::createAPI(mHub, VexorTest::ApiParams(&mAdapter, 0));
        mApi = mHub->getGameManagerAPI();
        if (mApi == nullptr)
            return ::testing::AssertionFailure() << "no game-manager API";
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        VexorTest::LoginEvents events;
        if (!VexorTest::SignIn(*mHub, events, "player@example.test", "first secret", [this] { step(); }))
            return ::testing::AssertionFailure() << "this client did not sign in";
        mGames.usersByConnection[newestConnection()] = {kHostUser, "Vandrel", {}};
        if (mApi->getLocalUserId() != kHostUser)
            return ::testing::AssertionFailure() << "this client is user " << mApi->getLocalUserId();
        if (!mPeer.spawn(VEXOR_GAME_PEER_PATH, {std::to_string(mRedirector.port())}))
            return ::testing::AssertionFailure() << "the second client did not start";
        const uint32_t hostConnection = newestConnection();
        mPeer.send("login oska@example.test second secret");
        const std::string answer = mPeer.answer([this] { pass(); });
        if (answer != "ready")
            return ::testing::AssertionFailure() << "the second client answered \"" << answer << "\" to its login";
        if (newestConnection() == hostConnection || mServer.openConnections().size() != 2)
            return ::testing::AssertionFailure() << "the second client has no server connection of its own";
        mGames.usersByConnection[newestConnection()] = {kPeerUser, "Oska", {}};
        return ::testing::AssertionSuccess();
    }
    // This client's game 1000 ("duel", peer-hosted), its host and sole player.
    Game* createDuel() {
        CreateGameRequest create(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        create.setGameName("duel");
        create.getSlotCapacities()[0] = 4;
        create.setMaxPlayerCapacity(4);
        create.setNetworkTopology(130);
        create.setGameProtocolVersionString("v1");
        typedef Vexor::RpcFunctorOf<CreateGameResponse, void, Vexor::JobId>::type Created;
        mApi->getGameManagerComponent()->createGame(create, Created(), Vexor::JobId(1));
        // The game's network up, the creator finalizes it and the server
        // marks it connected: the step ends once that change came back.
        const bool made = until([&] {
            const vexortest::FakeGameEntry* entry = mGames.find(1000);
            Game* game = mApi->getGameById(1000);
            return game != nullptr && entry != nullptr && !entry->roster.empty() &&
                   entry->roster.front().state == ACTIVE_CONNECTED && game->getPlayerById(kHostUser) != nullptr &&
                   game->getPlayerById(kHostUser)->getPlayerState() == ACTIVE_CONNECTED;
        });
        return made ? mApi->getGameById(1000) : nullptr;
    }

    vexortest::FakeOnlineServer mRedirector;
    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
    vexortest::FakeGameManager mGames;
    vexortest::FakePlaygroups mPlaygroups;
    VexorTest::RecordingNetworkAdapter mAdapter;
    // The hub's, freed by its shutdown.
    GameManagerAPI* mApi = nullptr;
    PeerProcess mPeer;
};

TEST_F(GameTwoClientsTest, BothMirrorsFollowEveryStep) {
    ASSERT_TRUE(signInBoth());

    // Create: this client's game, host and sole player.
    Game* game = createDuel();
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->isTopologyHost());
    compare("create", 1000, false);

    // Join: the second client's own join; this client hears of it.
    mPeer.send("join 1000");
    ASSERT_EQ(mPeer.answer([this] { pass(); }), "joined");
    compare("join", 1000, true);
    EXPECT_NE(game->getPlayerById(kPeerUser), nullptr);

    // State advance, each by the host's request and the server's notifications.
    std::vector<Vexor::VexorError> results;
    struct Sink {
        void onResult(Vexor::VexorError error, Game*) { list->push_back(error); }
        void onKick(Vexor::VexorError error, Game*, const Player*) { list->push_back(error); }
        std::vector<Vexor::VexorError>* list;
    } sink{&results};
    game->initGameComplete(Game::ChangeGameStateCb(&sink, &Sink::onResult));
    ASSERT_TRUE(until([&] { return results.size() == 1 && game->getGameState() == PRE_GAME; }));
    compare("pre-game", 1000, true);
    game->startGame(Game::ChangeGameStateCb(&sink, &Sink::onResult));
    ASSERT_TRUE(until([&] { return results.size() == 2 && game->getGameState() == IN_GAME; }));
    compare("state advance", 1000, true);

    // Kick: a third player the server adds, then the host kicks it.
    vexortest::FakeGamePlayer third;
    third.playerId = 777;
    third.name = "Third";
    third.state = ACTIVE_CONNECTED;
    mGames.addPlayer(mServer, 0, 1000, third);
    ASSERT_TRUE(until([&] { return game->getPlayerById(777) != nullptr; }));
    compare("third player", 1000, true);
    game->kickPlayer(game->getPlayerById(777), Game::KickPlayerCb(&sink, &Sink::onKick), false, 2);
    ASSERT_TRUE(until([&] { return results.size() == 3 && game->getPlayerById(777) == nullptr; }));
    compare("kick", 1000, true);

    // Leave: the second client leaves; its mirror of the game is gone.
    mPeer.send("leave 1000");
    ASSERT_EQ(mPeer.answer([this] { pass(); }), "left");
    compare("leave", 1000, false);

    // Destroy: the host ends the game; nobody holds it.
    game->destroyGame(HOST_LEAVING, Game::ChangeGameStateCb(&sink, &Sink::onResult));
    ASSERT_TRUE(until([&] { return results.size() == 4 && mApi->getGameById(1000) == nullptr; }));
    EXPECT_EQ(results, (std::vector<Vexor::VexorError>{Vexor::ERR_OK, Vexor::ERR_OK, Vexor::ERR_OK, Vexor::ERR_OK}));
    compare("destroy", 1000, false);

    mPeer.send("quit");
    EXPECT_TRUE(mPeer.finish(20000)) << "the second client ends by itself";
}

// The second client's process killed while it is in the game: its server
// connection closes without a leave, and the service removes it as lost;
// this client, the host, hears VEXORSERVER_CONN_LOST, and both its mirror and
// the server's table go on without the lost player.
TEST_F(GameTwoClientsTest, AClientKilledInTheGameIsRemovedAsLost) {
    ASSERT_TRUE(signInBoth());
    Game* game = createDuel();
    ASSERT_NE(game, nullptr);
    mPeer.send("join 1000");
    ASSERT_EQ(mPeer.answer([this] { pass(); }), "joined");
    ASSERT_TRUE(until([&] { return game->getPlayerById(kPeerUser) != nullptr; }));
    VexorTest::ApiEvents events;
    game->addListener(&events);

    mPeer.killAtOnce();
    EXPECT_TRUE(until([&] { return game->getPlayerById(kPeerUser) == nullptr; }))
        << "the lost client leaves this client's mirror";
    EXPECT_EQ(std::count(events.log.begin(), events.log.end(), "removed " + std::to_string(kPeerUser) + " 2 0"), 1)
        << "removed once, for its lost connection to the service (VEXORSERVER_CONN_LOST)";
    const vexortest::FakeGameEntry* entry = mGames.find(1000);
    ASSERT_NE(entry, nullptr) << "the host is still in the game";
    EXPECT_EQ(entry->roster.size(), 1u) << "the server's table holds the host alone";
    EXPECT_EQ(VexorTest::MirrorText(*mApi, 1000), TableText(entry));
    game->removeListener(&events);
}

// Both clients' game networks built by the connection-manager adapter over
// the real network library: each client a tunnel on a loopback port of its
// own, the game port 1899 virtual through it; the fake server echoes each
// client's address into the roster. Create with topology 0 and join; each
// side reports its link to the other; a packet crosses the game link each
// way; the joiner leaves and the host reports it. Every wait is bounded.
// Each copy of the test has game sockets of its own only while port 1899 is
// virtual in both clients: the one real port 1899 of the machine would go
// to one process, and the others' links would never come up.
TEST_F(GameTwoClientsTest, PeerLinkThroughTheTunnel) {
    const uint16_t hostTunnel = tavvytest::FreeLoopbackPort();
    const uint16_t peerTunnel = tavvytest::FreeLoopbackPort();
    ASSERT_NE(hostTunnel, 0);
    ASSERT_NE(peerTunnel, 0);
    const uint16_t savedGamePort = Vexor::VexorHub::InitParameters::GamePort;
    ASSERT_EQ(startOnTunnel(hostTunnel), Vexor::ERR_OK);
    Vexor::VexorNetworkAdapter::ConnApiAdapter adapter(mHub, true, false, nullptr, 21, false,
                                                      Vexor::MEM_GROUP_FRAMEWORK_TEMP, 357,
                                                      Vexor::VexorNetworkAdapter::PLATFORM_TYPE_DEFAULT,
                                                      VexorTest::SocketLayerCalls());
    VexorTest::LinkReportLog links;
    // The hub's API uses the adapter up to the hub's shutdown; on a failure
    // the network side of this client's log is shown.
    struct Shutdown {
        std::function<void()> run;
        ~Shutdown() { run(); }
    } shutdown{[&] {
        if (::testing::Test::HasFailure()) {
            for (const std::string& line : mLog)
                if (line.find("[CANA]") != std::string::npos || line.find("[CONN]") != std::string::npos)
                    std::printf("host: %s", line.c_str());
        }
        adapter.removeListener(&links);
        adapter.detachHub();
        stop();
        mApi = nullptr;
        Vexor::VexorHub::InitParameters::GamePort = savedGamePort;
    }};
    adapter.addListener(&links);
    mGames.uuidPrefix = "5ec2e7-tunnel-key-";
    GameManagerAPI::createAPI(mHub, VexorTest::ApiParams(&adapter, 0));
    mApi = mHub->getGameManagerAPI();
    ASSERT_NE(mApi, nullptr);
    // The network library's idle first (the game's connection manager and
    // the transport), then the hub's. The clock follows the wall clock here:
    // the two processes' link timers must run at one rate, however unevenly
    // the processes are scheduled.
    const std::function<void()> tick = wallClockTick([this, &adapter]() -> ConnApiRefT* {
        Game* held = mApi->getGameById(1000);
        return held ? adapter.getConnApiRefT(held) : nullptr;
    });
    auto wait = [&](const std::function<bool()>& done) {
        return tavvytest::RunUntil(tick, done, std::chrono::seconds(40));
    };
    ASSERT_TRUE(signInBothOnTunnels(tick, hostTunnel, peerTunnel,
                                    [this](uint32_t connection, uint32_t user, const char* name,
                                           const vexortest::FakeAddress& address) {
                                        mGames.usersByConnection[connection] = {user, name, address};
                                    }));

    // The creator hears of its game once the finalize was answered.
    Game::CreateGameParameters create(Vexor::MEM_GROUP_GAMEMANAGER);
    create.mGameName.set("duel");
    create.mNetworkTopology = 0;
    create.mPlayerCapacity[SLOT_PUBLIC] = 4;
    create.mMaxPlayerCapacity = 4;
    VexorTest::ApiEvents created;
    mApi->createGame(create, created.created());
    ASSERT_TRUE(wait([&] { return !created.title.empty(); }));
    EXPECT_EQ(created.title, std::vector<std::string>{"create 0x00000000 1000"});
    EXPECT_EQ(mGames.finalizedGames, std::vector<uint32_t>{1000}) << "finalized before the callback";
    Game* game = mApi->getGameById(1000);
    ASSERT_NE(game, nullptr);

    mPeer.send("titlejoin 1000");
    EXPECT_EQ(mPeer.answer(tick), "join 0x00000000 1000 ''");
    mPeer.send("linked 1000");
    EXPECT_EQ(mPeer.answer(tick), "linked") << "the joiner's link to the host is up";
    auto reported = [&](uint32_t target, int32_t status) {
        for (const auto& report : mGames.meshReports) {
            if (report.gameId == 1000 && report.targetPlayer == target && report.status == status)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(wait([&] { return reported(kPeerUser, 2); })) << "the host reports the joiner CONNECTED";
    EXPECT_TRUE(wait([&] { return reported(kHostUser, 2); })) << "the joiner reports the host CONNECTED";

    // A packet each way through the game link.
    const Player* joiner = game->getPlayerById(kPeerUser);
    ASSERT_NE(joiner, nullptr);
    auto peerLink = [&]() -> NetGameLinkRefT* {
        const ConnApiClientT* client = adapter.getClientHandleForPlayer(joiner);
        return client ? client->pGameLinkRef : nullptr;
    };
    mPeer.send("send 1000 ping");
    EXPECT_EQ(mPeer.answer(tick), "sent");
    std::string got;
    EXPECT_TRUE(wait([&] {
        alignas(8) uint8_t record[256] = {};
        NetGameLinkRefT* link = peerLink();
        if (!link || NetGameLinkRecv(link, record, sizeof(record), 0) <= 0)
            return false;
        const auto* head = reinterpret_cast<const GamePacketRecord*>(record);
        got.assign(reinterpret_cast<const char*>(head->payload), head->length);
        return true;
    }));
    EXPECT_EQ(got, "ping");
    alignas(8) uint8_t record[64] = {};
    auto* head = reinterpret_cast<GamePacketRecord*>(record);
    head->length = 4;
    head->kind = GAME_KIND_GAME;
    std::memcpy(head->payload, "pong", 4);
    ASSERT_NE(peerLink(), nullptr);
    EXPECT_GT(NetGameLinkSend(peerLink(), head, 1), 0);
    mPeer.send("recv 1000");
    EXPECT_EQ(mPeer.answer(tick), "got pong");

    // The joiner leaves: the host's adapter reports the player gone, with the
    // flag false when the server's removal came while the link was still up,
    // true when the link went down first (then the server hears DISCONNECTED).
    const std::string key = game->getUUID();
    mPeer.send("leave 1000");
    EXPECT_EQ(mPeer.answer(tick), "left");
    EXPECT_TRUE(wait([&] {
        return links.heard("disconnectedFromPeer 4343 false") || links.heard("disconnectedFromPeer 4343 true");
    })) << "the host reports the joiner's departure";
    if (links.heard("disconnectedFromPeer 4343 true")) {
        EXPECT_TRUE(wait([&] { return reported(kPeerUser, 0); })) << "a lost link reaches the server";
    }
    EXPECT_EQ(game->getPlayerById(kPeerUser), nullptr);

    ASSERT_EQ(key, "5ec2e7-tunnel-key-1000") << "the game's tunnel key";
    mPeer.send("logcheck " + key);
    EXPECT_EQ(mPeer.answer(tick), "absent") << "no tunnel key in the joiner's log";
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find(key), std::string::npos) << "no tunnel key in the host's log: " << line;
    mPeer.send("quit");
    EXPECT_TRUE(mPeer.finish(20000));
}

// A voice playgroup between the two clients over the same adapter and
// tunnels: this client creates it (client-server, so it hosts the voice
// network), the other joins; the join completes once the joiner's network
// is up, the member-joined notice opens the host's voice channel to the
// joiner's tunnel port, both channels turn active once the voice probes
// crossed the tunnel, and both adapters' listeners hear connectedToPeer;
// the joiner's leave reaches the host as the removal, which drops the
// channel.
TEST_F(GameTwoClientsTest, VoicePlaygroupLinksTheTwoClients) {
    using Vexor::Playgroups::Playgroup;
    using Vexor::Playgroups::PlaygroupAPI;
    const uint16_t hostTunnel = tavvytest::FreeLoopbackPort();
    const uint16_t peerTunnel = tavvytest::FreeLoopbackPort();
    ASSERT_NE(hostTunnel, 0);
    ASSERT_NE(peerTunnel, 0);
    const uint16_t savedGamePort = Vexor::VexorHub::InitParameters::GamePort;
    ASSERT_EQ(startOnTunnel(hostTunnel), Vexor::ERR_OK);
    Vexor::VexorNetworkAdapter::ConnApiAdapter adapter(mHub, true, false, nullptr, 21, false,
                                                      Vexor::MEM_GROUP_FRAMEWORK_TEMP, 357,
                                                      Vexor::VexorNetworkAdapter::PLATFORM_TYPE_DEFAULT,
                                                      VexorTest::SocketLayerCalls());
    VexorTest::LinkReportLog links;
    adapter.addListener(&links);
    struct Shutdown {
        std::function<void()> run;
        ~Shutdown() { run(); }
    } shutdown{[&] {
        if (::testing::Test::HasFailure()) {
            for (const std::string& line : mLog)
                if (line.find("[CANA]") != std::string::npos || line.find("[CONN]") != std::string::npos ||
                    line.find("Playgroup") != std::string::npos)
                    std::printf("host: %s", line.c_str());
        }
        adapter.removeListener(&links);
        adapter.detachHub();
        stop();
        Vexor::VexorHub::InitParameters::GamePort = savedGamePort;
    }};
    mPlaygroups.uuidPrefix = "pg-tunnel-key-";
    PlaygroupAPI::PlaygroupApiParams apiParams;
    apiParams.mNetworkAdapter = &adapter;
    PlaygroupAPI::createAPI(mHub, apiParams);
    PlaygroupAPI* api = mHub->getPlaygroupAPI();
    ASSERT_NE(api, nullptr);
    // The clock follows the wall clock, as the other client's does.
    const std::function<void()> tick = wallClockTick([&adapter, api]() -> ConnApiRefT* {
        Playgroup* held = api->getPlaygroupById(1);
        return held ? adapter.getConnApiRefT(held) : nullptr;
    });
    auto wait = [&](const std::function<bool()>& done) {
        return tavvytest::RunUntil(tick, done, std::chrono::seconds(40));
    };
    ASSERT_TRUE(signInBothOnTunnels(tick, hostTunnel, peerTunnel,
                                    [this](uint32_t connection, uint32_t user, const char* name,
                                           const vexortest::FakeAddress& address) {
                                        mPlaygroups.usersByConnection[connection] = {user, name, address};
                                    }));

    struct Result {
        void onResult(Vexor::VexorError error, Playgroup* playgroup) {
            lines.push_back(std::to_string(error) + " " + (playgroup ? std::to_string(playgroup->getId()) : "null"));
        }
        std::vector<std::string> lines;
    } created;
    Vexor::Playgroups::CreatePlaygroupParameters voice("voice", 4, true);
    api->createPlaygroup(voice, PlaygroupAPI::JoinPlaygroupCb(&created, &Result::onResult));
    ASSERT_TRUE(wait([&] { return !created.lines.empty(); }));
    EXPECT_EQ(created.lines, std::vector<std::string>{"0 1"}) << "the host's voice network is up";
    Playgroup* playgroup = api->getPlaygroupById(1);
    ASSERT_NE(playgroup, nullptr);
    EXPECT_TRUE(playgroup->isHosting());

    mPeer.send("pgjoin 1");
    EXPECT_EQ(mPeer.answer(tick), "pgjoin 0x00000000") << "the join completes once the joiner's network is up";
    EXPECT_TRUE(wait([&] { return playgroup->getMemberByVexorId(kPeerUser) != nullptr; }))
        << "the host hears of the member";
    // The host's voice channel to the joiner goes through a tunnel to the
    // joiner's port, and turns active once the joiner's voice probes arrive.
    const Vexor::Playgroups::PlaygroupMember* joiner = playgroup->getMemberByVexorId(kPeerUser);
    ASSERT_NE(joiner, nullptr);
    const ConnApiClientT* client = nullptr;
    EXPECT_TRUE(wait([&] {
        client = adapter.getClientHandleForPlayer(joiner);
        return client && client->iTunnelId > 0 && client->VoipInfo.eStatus == CONNAPI_STATUS_ACTV;
    })) << "the host's voice channel to the joiner is up through a tunnel";
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->UserInfo.uTunnelPort, peerTunnel) << "at the joiner's tunnel port";
    EXPECT_EQ(client->UserInfo.uClientId, kPeerUser);
    EXPECT_TRUE(wait([&] { return links.heard("connectedToPeer " + std::to_string(kPeerUser)); }))
        << "the host's listeners hear the joiner connected";
    // The joiner's voice channel to the host, and its listeners.
    mPeer.send("pgvoice 1");
    EXPECT_EQ(mPeer.answer(tick), "pgvoice " + std::to_string(kHostUser) + " status " +
                                      std::to_string(CONNAPI_STATUS_ACTV) + " tunnel heard")
        << "the joiner's voice channel to the host is up and its listeners heard it";

    mPeer.send("pgleave 1");
    EXPECT_EQ(mPeer.answer(tick), "pgleft");
    EXPECT_TRUE(wait([&] { return playgroup->getMemberByVexorId(kPeerUser) == nullptr; }))
        << "the host hears of the removal";
    auto holdsJoiner = [&] {
        const ConnApiClientListT* list = ConnApiGetClientList(adapter.getConnApiRefT(playgroup));
        for (int32_t i = 0; list && i < list->iMaxClients; ++i) {
            if (list->Clients[i].bAllocated && list->Clients[i].UserInfo.uClientId == kPeerUser)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(wait([&] { return !holdsJoiner(); })) << "the host drops the joiner's channel";
    EXPECT_NE(api->getPlaygroupById(1), nullptr) << "the host's playgroup stays";
    mPeer.send("quit");
    EXPECT_TRUE(mPeer.finish(20000));
}

}  // namespace
