// The way from start-up to a signed-in user on loopback: the hub resolves
// the service at the fake redirector, connects to the fake server it names
// (preAuth, ping) and signs in (login, loginPersona, postAuth); then a game
// round trip through the game-manager proxy.
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/loginstatemachine.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/userstateprovider.h"
#include "VexorSDK/vexorconnection.h"
#include "gamemanagercomponent.h"
#include "userdefines.h"
#include "userextendeddatatypes.h"
#include "usersessions.h"

#include "HubTestSupport.h"
#include "LoginTestSupport.h"
#include "online/FakeAuthentication.h"
#include "online/FakeGameManager.h"
#include "online/FakeOnlineServer.h"
#include "online/HeatWire.h"
#include "SslTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using State = Vexor::VexorStateProvider::VexorState;
using Vexor::VexorHub;

const char* const kPassword = "correct horse battery";

class StateLog : public Vexor::VexorStateEventHandler {
public:
    void onVexorStateChange(Vexor::VexorStateProvider*, uint32_t, State, State newState,
                            Vexor::VexorError error) override {
        states.push_back(Vexor::VexorStateProvider::VexorStateToString(newState));
        errors.push_back(error);
    }
    std::vector<std::string> states;
    std::vector<Vexor::VexorError> errors;
};

// Every frame the fake server sends for one request: the reply, then its pushes.
std::vector<uint8_t> AnswerFrames(const vexortest::WireFrame& request, const vexortest::FakeScript& script) {
    vexortest::WireFrame reply = request;
    reply.msgType = script.action == vexortest::FakeAction::ErrorReply ? 3 : 1;
    reply.errorCode = script.errorCode;
    reply.payload = script.payload;
    std::vector<uint8_t> bytes = vexortest::EncodeWireFrame(reply);
    for (const vexortest::FakePush& push : script.pushes) {
        vexortest::WireFrame note;
        note.component = push.component;
        note.command = push.notificationId;
        note.msgType = 2;
        note.userIndex = request.userIndex;
        note.payload = push.payload;
        std::vector<uint8_t> more = vexortest::EncodeWireFrame(note);
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

class OnlineEndToEndTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void SetUp() override {
        SocketLookupSetResolver(&VexorTest::ResolveOnlineHost, nullptr);
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", kPassword));
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mPumped = {&mRedirector, &mServer};
    }
    void TearDown() override {
        if (mHub) {
            mHub->removeUserStateEventHandler(&mStates, 0);
            mHub->getLoginManager(0)->removeListener(&mLoginEvents);
        }
        stop();
        SocketLookupSetResolver(nullptr, nullptr);
        Vexor::VexorConnection::setRecordDumps(false);
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    void begin(bool secure) {
        VexorHub::InitParameters params = Params();
        params.Secure = secure;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = mRedirector.port();
        ASSERT_EQ(start(params), Vexor::ERR_OK);
        mHub->addUserStateEventHandler(&mStates, 0);
        mHub->getLoginManager(0)->addListener(&mLoginEvents);
    }
    bool passUntil(const std::function<bool()>& done, int passes = 20000) { return pumpUntil(done, passes); }
    void connect() { mHub->getConnectionManager()->connect(Vexor::ConnectionManager::ConnectionManager::ConnectCb(), false); }
    State userState() const { return mHub->getUserState(0); }
    // From the prompt: login with the password, then the first persona.
    void login(const char* password) {
        Vexor::LoginManager::LoginManager* manager = mHub->getLoginManager(0);
        if (manager->getStateMachine()->getStateId() == 0) {
            manager->startLoginProcess();
            ASSERT_TRUE(passUntil([&] { return mLoginEvents.has("displayLogin"); }));
        }
        mLoginEvents.events.clear();
        manager->login("player@example.test", password, nullptr, Vexor::Authentication::UNKNOWN);
        EXPECT_EQ(userState(), Vexor::VexorStateProvider::AUTHENTICATE_TRANSITION);
        ASSERT_TRUE(passUntil([&] { return !mLoginEvents.events.empty(); }));
        if (mLoginEvents.events[0].rfind("personas ", 0) == 0)
            manager->loginPersona("Vandrel");
    }
    void connectPlain() {
        begin(false);
        mRedirector.scriptRedirector("online.example.test", 0, mServer.port(), false);
        connect();
        ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::CONNECTED; }));
    }
    // No password, token or session key of the run reaches the log.
    void expectNoSecretInTheLog() {
        std::vector<std::string> secrets = mAuthentication.issuedSecrets();
        secrets.push_back("horse");
        VexorTest::ExpectNoSecretInLog(mLog, secrets);
    }

    vexortest::FakeOnlineServer mRedirector;
    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
    StateLog mStates;
    VexorTest::LoginEvents mLoginEvents;
};

}  // namespace

TEST_F(OnlineEndToEndTest, ConnectSignInDropAndReconnect) {
    Vexor::VexorConnection::setRecordDumps(true);  // even then no secret reaches the log
    begin(false);
    mRedirector.scriptRedirector("online.example.test", 0, mServer.port(), false);
    connect();
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::CONNECTED; }));
    EXPECT_EQ(mStates.states,
              (std::vector<std::string>{"NETWORK_INITIALIZE_TRANSITION", "NETWORK_INITIALIZED", "CONNECT_TRANSITION",
                                        "CONNECTED"}));
    EXPECT_STREQ(mHub->getConnectionManager()->getServerAddress(), "online.example.test") << "by host name";

    login("wrong");
    EXPECT_EQ(mLoginEvents.events, (std::vector<std::string>{"loginFailure 000c0001"})) << "AUTH_ERR_INVALID_PASSWORD";
    EXPECT_EQ(mHub->getLoginManager(0)->getStateMachine()->getStateId(), 1) << "still at the prompt";

    login(kPassword);
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::AUTHENTICATED; }));

    // The server drops the connection: noticed by the transport, handled one pass later.
    mServer.closeClient();
    ASSERT_TRUE(passUntil([&] {
        return mHub->getConnectionManager()->getConnection()->getConnectionState() ==
               Vexor::VexorConnection::STATE_DISCONNECTED;
    }));
    EXPECT_EQ(userState(), Vexor::VexorStateProvider::INITIALIZED);
    EXPECT_EQ(mStates.errors.back(), Vexor::SDK_ERR_SERVER_DISCONNECT);

    mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
    connect();
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::CONNECTED; }));
    EXPECT_STREQ(mHub->getConnectionManager()->getServerAddress(), "127.0.0.1") << "by number";
    login(kPassword);
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::AUTHENTICATED; }));

    std::vector<uint32_t> numbers;
    for (const vexortest::WireFrame& request : mServer.requests())
        numbers.push_back(request.msgNum);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}))
        << "preAuth, ping, a refused and a full sign-in (login, loginPersona, postAuth), then preAuth, ping and a "
           "sign-in: numbering continues across the reconnect";
    expectNoSecretInTheLog();
}

TEST_F(OnlineEndToEndTest, PreAuthThenPingBeforeConnected) {
    begin(false);
    mRedirector.scriptRedirector("online.example.test", 0, mServer.port(), false);
    connect();
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::CONNECTED; }));
    const std::vector<vexortest::WireFrame>& requests = mServer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].component, 9);
    EXPECT_EQ(requests[0].command, 7) << "preAuth first";
    EXPECT_EQ(requests[1].command, 2) << "then one ping";
    EXPECT_TRUE(requests[1].payload.empty()) << "ping has no request record";
    vexortest::HeatValue preAuth;
    ASSERT_TRUE(vexortest::DecodeHeat(requests[0].payload, &preAuth));
    const vexortest::HeatValue* data = preAuth.find(0x8E4874);
    const vexortest::HeatValue* info = preAuth.find(0x8E9BA6);
    const vexortest::HeatValue* fetch = preAuth.find(0x9A38F2);
    ASSERT_TRUE(data && info && fetch);
    EXPECT_EQ(data->numberOf(0xB21BA7), 0x656E5553u) << "ClientData.Locale: the hub's locale";
    EXPECT_EQ(info->textOf(0xC2C874), "iPhone");
    EXPECT_EQ(info->textOf(0x8B392B), "2.11.5.3");
    EXPECT_EQ(info->textOf(0x8B4A6D), "Dec 20 2010 15:07:55");
    EXPECT_EQ(info->textOf(0x93392B), "7.7.0.0");
    EXPECT_EQ(info->textOf(0x96ED80), "prod") << "the default environment";
    ASSERT_NE(info->find(0xB618C0), nullptr);
    EXPECT_EQ(info->textOf(0xB618C0), "") << "no hardware address is known";
    EXPECT_EQ(fetch->textOf(0x8E6A64), "VexorSDK");
}

TEST_F(OnlineEndToEndTest, FailedPreAuthOrPingLeavesTheConnection) {
    begin(false);
    for (uint16_t command : {7, 2}) {
        SCOPED_TRACE("util command " + std::to_string(command));
        mStates.states.clear();
        mServer.serveUtil();
        vexortest::FakeScript refusal;
        refusal.action = vexortest::FakeAction::ErrorReply;
        refusal.errorCode = 0x0064;
        mServer.script(9, command, refusal);
        mRedirector.scriptRedirector("online.example.test", 0, mServer.port(), false);
        connect();
        ASSERT_TRUE(passUntil([&] { return mStates.states.size() >= 2 && mStates.states.back() != "CONNECT_TRANSITION"; }))
            << testing::PrintToString(mStates.states);
        const std::vector<std::string> lastTwo(mStates.states.end() - 2, mStates.states.end());
        EXPECT_EQ(lastTwo, (std::vector<std::string>{"CONNECT_TRANSITION", "INITIALIZED"}));
        EXPECT_EQ(mStates.errors.back(), command == 7 ? 0x00640009u : uint32_t(Vexor::SDK_ERR_SERVER_DISCONNECT))
            << "preAuth's error is reported; a failed ping means the server is lost";
        EXPECT_EQ(mHub->getConnectionManager()->getConnection()->getConnectionState(),
                  Vexor::VexorConnection::STATE_DISCONNECTED);
    }
}

TEST_F(OnlineEndToEndTest, SecureClientRefusesAnInsecureServer) {
    begin(true);
    mRedirector.scriptRedirector("online.example.test", 0, mServer.port(), false);
    connect();
    ASSERT_TRUE(passUntil([&] { return mStates.states.size() == 4; }));
    EXPECT_EQ(mStates.states, (std::vector<std::string>{"NETWORK_INITIALIZE_TRANSITION", "NETWORK_INITIALIZED",
                                                        "CONNECT_TRANSITION", "INITIALIZED"}));
    EXPECT_EQ(mStates.errors.back(), Vexor::SDK_ERR_CONN_FAILED);
    for (int i = 0; i < 50; ++i)
        pass();
    EXPECT_EQ(mServer.connections(), 0u) << "no plain connection to the offered server";
    EXPECT_TRUE(logHas("ConnectionManager: refusing the insecure server instance offered to a secure client.\n"));
}

// The same way over SSL: the redirector (plain) names a secure server, the
// client checks its certificate against the host name and signs in.
TEST_F(OnlineEndToEndTest, SignInOverSsl) {
    VexorTest::ScopedTrustFolder trust;
    ASSERT_EQ(trust.trusted(), 4);
    vexortest::SslServerOptions options = VexorTest::OnlineServerOptions(11);
    options.echoCount = 5;  // preAuth, ping, login, loginPersona, postAuth
    options.answer = [this](const std::vector<uint8_t>& record) {
        vexortest::WireFrame request;
        if (vexortest::DecodeWireFrame(record, &request) == 0)
            return std::vector<uint8_t>();
        vexortest::FakeScript script = request.component == 9
                                           ? vexortest::UtilAnswer(request, vexortest::FakeUtilSettings(), 0)
                                           : mAuthentication.answer(request);
        return AnswerFrames(request, script);
    };
    vexortest::SslTestServer server(std::move(options));
    uint16_t port = server.Start();

    begin(true);
    mRedirector.scriptRedirector("online.example.test", 0, port, true);
    connect();
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::CONNECTED; }, 400000));
    EXPECT_TRUE(mHub->getConnectionManager()->getServerSecure());
    login(kPassword);
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::AUTHENTICATED; }, 400000));
    ASSERT_NE(mHub->getUserManager()->getLocalUser(0), nullptr) << "the local user is made";
    mHub->getConnectionManager()->disconnect(Vexor::ERR_OK);
    const vexortest::SslServerResult& result = server.Finish();
    EXPECT_TRUE(result.handshakeDone) << result.error;
}

TEST_F(OnlineEndToEndTest, RedirectorAnswerWithoutAnIpAddressFailsTheConnection) {
    struct Case {
        const char* name;
        const char* payload;  // ServerInstanceInfo bytes written by hand
    } cases[] = {
        {"console server address (alternative 1)", "86 49 32 D0 01 DA 1B 35 00 00 CE 58 F5 21 00"},
        {"no address (index 127)", "86 49 32 D0 7F CE 58 F5 21 00"},
    };
    begin(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mStates.states.clear();
        vexortest::FakeScript answer;
        answer.payload = VexorTest::hexBytes(c.payload);
        mRedirector.script(5, 1, answer);
        connect();
        ASSERT_TRUE(passUntil([&] { return mStates.states.size() >= 2 && mStates.states.back() != "CONNECT_TRANSITION"; }));
        const std::vector<std::string> lastTwo(mStates.states.end() - 2, mStates.states.end());
        EXPECT_EQ(lastTwo, (std::vector<std::string>{"CONNECT_TRANSITION", "INITIALIZED"}));
        EXPECT_EQ(mStates.errors.back(), Vexor::SDK_ERR_CONN_FAILED);
        EXPECT_EQ(mServer.connections(), 0u) << "nothing to connect to";
    }
}

namespace {

using namespace Vexor::GameManager;

// What the game round trip hears: each notification's id with one number it
// carries, and each completion's error with one number of its reply.
class GameRoundTrip {
public:
    struct Heard {
        int id;
        uint64_t value;
        bool operator==(const Heard& other) const { return id == other.id && value == other.value; }
    };
    void joined(const NotifyJoinGame* n) { notes.push_back({20, n->getGameData().getGameId()}); }
    void joining(const NotifyPlayerJoining* n) { notes.push_back({21, n->getJoiningPlayer().getPlayerId()}); }
    void removed(const NotifyPlayerRemoved* n) { notes.push_back({40, n->getPlayerId()}); }
    void stateChanged(const NotifyGameStateChange* n) { notes.push_back({100, static_cast<uint64_t>(n->getNewGameState())}); }
    void listUpdated(const NotifyGameListUpdate* n) {
        notes.push_back({201, n->getUpdatedGames().size() * 100 + n->getRemovedGameList().size() * 10 + n->getIsFinalUpdate()});
    }
    void finished(const NotifyMatchmakingFinished* n) { notes.push_back({10, n->getSessionId()}); }

    void created(const CreateGameResponse* reply, Vexor::VexorError error, Vexor::JobId, Vexor::JobId) {
        done.push_back({static_cast<int>(error), reply ? reply->getGameId() : 0});
        if (reply) {
            host = reply->getHostId();
            state = reply->getGameData().getGameState();
            roster = reply->getGameRoster().size();
            firstState = roster ? reply->getGameRoster()[0]->getPlayerState() : -1;
        }
    }
    void plain(Vexor::VexorError error, Vexor::JobId, uint32_t value) { done.push_back({static_cast<int>(error), value}); }
    void join(const JoinGameResponse* reply, const Vexor::EntryCriteriaError*, Vexor::VexorError error, Vexor::JobId,
              uint32_t, Vexor::JobId, uint32_t) {
        done.push_back({static_cast<int>(error), reply ? reply->getGameId() : 0});
    }
    void destroyed(const DestroyGameResponse* reply, Vexor::VexorError error, Vexor::JobId) {
        done.push_back({static_cast<int>(error), reply != nullptr ? 1u : 0u});
    }
    void listed(const GetGameListResponse* reply, const MatchmakingCriteriaError*, Vexor::VexorError error, Vexor::JobId,
                Vexor::JobId, uint32_t, uint32_t) {
        done.push_back({static_cast<int>(error), reply ? reply->getListId() : 0});
    }
    void matchmaking(const StartMatchmakingResponse* reply, const MatchmakingCriteriaError*, Vexor::VexorError error,
                     Vexor::JobId, Vexor::JobId) {
        done.push_back({static_cast<int>(error), reply ? reply->getSessionId() : 0});
    }

    std::vector<Heard> notes;
    std::vector<Heard> done;
    uint32_t host = 0;
    int32_t state = -1;
    size_t roster = 0;
    int32_t firstState = -1;
};

}  // namespace

TEST_F(OnlineEndToEndTest, GameRoundTripAfterSignIn) {
    connectPlain();
    login(kPassword);
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::AUTHENTICATED; }));

    vexortest::FakeGameManager games;
    games.userIdByIndex[0] = 4242;
    games.userNameByIndex[0] = "Vandrel";
    auto table = [&](uint32_t id, int32_t state, uint32_t settings, uint16_t slots, const char* protocol) {
        vexortest::FakeGameEntry entry;
        entry.game.gameId = id;
        entry.game.name = "table-" + std::to_string(id);
        entry.game.state = state;
        entry.game.settings = settings;
        entry.game.publicSlots = slots;
        entry.game.protocolVersionText = protocol;
        games.games.push_back(entry);
    };
    table(3000, PRE_GAME, 0, 4, "v1");
    table(3001, PRE_GAME, 0, 0, "v1");       // no free slot
    table(3002, IN_GAME, 0, 4, "v1");        // started, no join in progress (0x100)
    table(3003, PRE_GAME, 0, 4, "v9");       // another protocol
    table(3004, IN_GAME, 0x100, 4, "match_any_protocol");
    games.serve(mServer);

    Vexor::GameManager::GameManager::createComponent(mHub);
    auto* proxy = static_cast<Vexor::GameManager::GameManager*>(mHub->getComponentManager(0)->getComponent(4));
    ASSERT_NE(proxy, nullptr);
    GameRoundTrip trip;
    typedef GameRoundTrip R;
    proxy->setNotifyJoinGameHandler(Vexor::GameManager::GameManager::NotifyJoinGameCb(&trip, &R::joined));
    proxy->setNotifyPlayerJoiningHandler(Vexor::GameManager::GameManager::NotifyPlayerJoiningCb(&trip, &R::joining));
    proxy->setNotifyPlayerRemovedHandler(Vexor::GameManager::GameManager::NotifyPlayerRemovedCb(&trip, &R::removed));
    proxy->setNotifyGameStateChangeHandler(Vexor::GameManager::GameManager::NotifyGameStateChangeCb(&trip, &R::stateChanged));
    proxy->setNotifyGameListUpdateHandler(Vexor::GameManager::GameManager::NotifyGameListUpdateCb(&trip, &R::listUpdated));
    proxy->setNotifyMatchmakingFinishedHandler(Vexor::GameManager::GameManager::NotifyMatchmakingFinishedCb(&trip, &R::finished));
    auto waitFor = [&](size_t completions, size_t notes) {
        return passUntil([&] { return trip.done.size() >= completions && trip.notes.size() >= notes; });
    };
    typedef GameRoundTrip::Heard Heard;
    const Vexor::JobId kJob(9);
    const int OK = 0;

    // Create, finalize, advance to IN_GAME.
    CreateGameRequest create(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    create.setGameName("mine");
    create.getSlotCapacities()[0] = 4;
    create.setGameProtocolVersionString("v1");
    proxy->createGame(create, Vexor::RpcFunctorOf<CreateGameResponse, void, Vexor::JobId>::type(&trip, &R::created), kJob);
    ASSERT_TRUE(waitFor(1, 0));
    EXPECT_EQ(trip.done[0], (Heard{OK, 1000}));
    EXPECT_EQ(trip.host, 4242u) << "the creator hosts";
    EXPECT_EQ(trip.state, INITIALIZING);
    EXPECT_EQ(trip.roster, 1u);
    EXPECT_EQ(trip.firstState, ACTIVE_CONNECTING);
    typedef Vexor::RpcFunctorOf<void, void, uint32_t>::type Plain;
    UpdateGameSessionRequest finalize(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    finalize.setGameId(1000);
    proxy->finalizeGameCreation(finalize, Plain(&trip, &R::plain), 15u);
    for (GameState next : {PRE_GAME, IN_GAME}) {
        AdvanceGameStateRequest advance(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        advance.setGameId(1000);
        advance.setNewGameState(next);
        proxy->advanceGameState(advance, Plain(&trip, &R::plain), 3u);
    }
    ASSERT_TRUE(waitFor(4, 2));
    EXPECT_EQ(std::vector<Heard>(trip.done.begin() + 1, trip.done.end()),
              (std::vector<Heard>{{OK, 15}, {OK, 3}, {OK, 3}}));
    EXPECT_EQ(trip.notes, (std::vector<Heard>{{100, PRE_GAME}, {100, IN_GAME}}));

    // A test player joins the client's game.
    trip.notes.clear();
    vexortest::FakeGamePlayer other;
    other.playerId = 777;
    other.name = "Oska";
    games.addPlayer(mServer, 0, 1000, other);
    ASSERT_TRUE(waitFor(0, 1));
    EXPECT_EQ(trip.notes, (std::vector<Heard>{{21, 777}}));

    // Joins refused with each code, then one accepted.
    trip.done.clear();
    trip.notes.clear();
    typedef Vexor::RpcFunctorOf<JoinGameResponse, Vexor::EntryCriteriaError, uint32_t, Vexor::JobId, uint32_t>::type Join;
    for (uint32_t gameId : {4040u, 3001u, 3002u, 3003u, 3004u}) {
        JoinGameRequest join(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        join.setGameId(gameId);
        join.setGameProtocolVersionString("v1");
        proxy->joinGame(join, Join(&trip, &R::join), gameId, kJob, 0u);
    }
    ASSERT_TRUE(waitFor(5, 1));
    EXPECT_EQ(trip.done, (std::vector<Heard>{{0x00020004, 0}, {0x00040004, 0}, {0x000B0004, 0}, {0x000A0004, 0},
                                             {OK, 3004}}))
        << "unknown id, full, started without join in progress, protocol mismatch; any protocol matches";
    EXPECT_EQ(trip.notes, (std::vector<Heard>{{20, 3004}}));

    // Remove the test player, then destroy.
    trip.done.clear();
    trip.notes.clear();
    RemovePlayerRequest remove(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    remove.setGameId(1000);
    remove.setPlayerId(777);
    proxy->removePlayer(remove, Plain(&trip, &R::plain), 11u);
    ASSERT_TRUE(waitFor(1, 1));
    DestroyGameRequest destroy(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    destroy.setGameId(1000);
    proxy->destroyGame(destroy, Vexor::RpcFunctorOf<DestroyGameResponse, void>::type(&trip, &R::destroyed));
    ASSERT_TRUE(waitFor(2, 1));
    EXPECT_EQ(trip.done, (std::vector<Heard>{{OK, 11}, {OK, 1}})) << "the destroy answer carries its record";
    EXPECT_EQ(trip.notes, (std::vector<Heard>{{40, 777}}));
    EXPECT_EQ(games.find(1000), nullptr) << "the server forgot the game";

    // A game list and its update.
    trip.done.clear();
    trip.notes.clear();
    GetGameListRequest list(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    list.setListCapacity(10);
    proxy->getGameListSnapshot(
        list,
        Vexor::RpcFunctorOf<GetGameListResponse, MatchmakingCriteriaError, Vexor::JobId, uint32_t, uint32_t>::type(
            &trip, &R::listed),
        kJob, 0u, 10u);
    ASSERT_TRUE(waitFor(1, 1));
    EXPECT_EQ(trip.done, (std::vector<Heard>{{OK, 1}}));
    EXPECT_EQ(trip.notes, (std::vector<Heard>{{201, 221}})) << "two games, two removed ids, final";

    // A matchmaking session to its end.
    trip.done.clear();
    trip.notes.clear();
    StartMatchmakingRequest start(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    start.getSessionMode().setBits(3);
    start.setMaxPlayerCapacity(4);
    proxy->startMatchmaking(
        start,
        Vexor::RpcFunctorOf<StartMatchmakingResponse, MatchmakingCriteriaError, Vexor::JobId>::type(&trip,
                                                                                                   &R::matchmaking),
        kJob);
    ASSERT_TRUE(waitFor(1, 2));
    EXPECT_EQ(trip.done, (std::vector<Heard>{{OK, 500}}));
    EXPECT_EQ(trip.notes, (std::vector<Heard>{{20, 3000}, {10, 500}})) << "joined the first open game, then finished";
    expectNoSecretInTheLog();
}

// The client's game mirror after a real sign-in: join, state advance, a
// player's join and kick, and the local player's leave, each applied from
// the server's notification, never from the operation itself.
TEST_F(OnlineEndToEndTest, GameMirrorFollowsTheServerAfterSignIn) {
    connectPlain();
    login(kPassword);
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::AUTHENTICATED; }));

    vexortest::FakeGameManager games;
    games.userIdByIndex[0] = 4242;
    games.userNameByIndex[0] = "Vandrel";
    vexortest::FakeGameEntry entry;
    entry.game.gameId = 3000;
    entry.game.name = "table";
    entry.game.state = PRE_GAME;
    entry.game.publicSlots = 4;
    entry.game.maxPlayers = 4;
    entry.game.protocolVersionText = "v1";
    games.games.push_back(entry);
    games.serve(mServer);

    Vexor::GameManager::GameManager::createComponent(mHub);
    auto* proxy = static_cast<Vexor::GameManager::GameManager*>(mHub->getComponentManager(0)->getComponent(4));
    ASSERT_NE(proxy, nullptr);
    GameManagerAPI api(0, proxy, mHub->getScheduler(), nullptr, GameManagerAPI::GameManagerApiParams(),
                       Vexor::MEM_GROUP_GAMEMANAGER);
    api.setLocalUserId(4242);
    std::vector<Vexor::VexorError> results;
    struct Results {
        void onResult(Vexor::VexorError error, Game*) { list->push_back(error); }
        void onKick(Vexor::VexorError error, Game*, const Player*) { list->push_back(error); }
        std::vector<Vexor::VexorError>* list;
    } sink{&results};

    JoinGameRequest join(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    join.setGameId(3000);
    join.setGameProtocolVersionString("v1");
    typedef Vexor::RpcFunctorOf<JoinGameResponse, Vexor::EntryCriteriaError, uint32_t, Vexor::JobId, uint32_t>::type Join;
    proxy->joinGame(join, Join(), 3000u, Vexor::JobId(9), 0u);
    ASSERT_TRUE(passUntil([&] { return api.getGameById(3000) != nullptr; }));
    Game* game = api.getGameById(3000);
    ASSERT_NE(game->getLocalPlayer(), nullptr) << "the joined user is the local player";
    EXPECT_EQ(game->getLocalPlayer()->getId(), 4242u);

    game->startGame(Game::ChangeGameStateCb(&sink, &Results::onResult));
    EXPECT_EQ(game->getGameState(), PRE_GAME) << "the operation leaves the copy alone";
    ASSERT_TRUE(passUntil([&] { return results.size() == 1 && game->getGameState() == IN_GAME; }));
    EXPECT_EQ(results[0], Vexor::ERR_OK);

    vexortest::FakeGamePlayer other;
    other.playerId = 777;
    other.name = "Oska";
    other.state = ACTIVE_CONNECTED;
    other.slotId = 1;
    games.addPlayer(mServer, 0, 3000, other);
    ASSERT_TRUE(passUntil([&] { return game->getPlayerById(777) != nullptr; }));

    game->kickPlayer(game->getPlayerById(777), Game::KickPlayerCb(&sink, &Results::onKick), false, 3);
    ASSERT_TRUE(passUntil([&] { return results.size() == 2 && game->getPlayerById(777) == nullptr; }));
    EXPECT_EQ(results[1], Vexor::ERR_OK);
    EXPECT_EQ(game->getActivePlayerCount(), 1);

    game->leaveGame(Game::ChangeGameStateCb(&sink, &Results::onResult));
    ASSERT_TRUE(passUntil([&] { return api.getGameById(3000) == nullptr; }))
        << "the local player's removal ends the local game";
    for (int extra = 0; extra < 20; ++extra) {
        pass();
    }
    expectNoSecretInTheLog();
}
