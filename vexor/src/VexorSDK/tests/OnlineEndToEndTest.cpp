// The way from start-up to a signed-in user on loopback: the hub resolves
// the service at the fake redirector, connects to the fake server it names
// (preAuth, ping) and signs in (login, loginPersona, postAuth); then a game
// round trip through the game-manager proxy, the client's game mirror and the
// community APIs.
#include "VexorSDK/associationlists/associationlist.h"
#include "VexorSDK/associationlists/associationlistapi.h"
#include "VexorSDK/associationlists/associationlistmember.h"
#include "associationlists.h"
#include "stats.h"
#include "VexorSDK/censusdata/censusdataapi.h"
#include "VexorSDK/componentmanager.h"
#include "VexorSDK/statsapi/lb.h"
#include "VexorSDK/statsapi/lbfolder.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/statsapi/lbview.h"
#include "VexorSDK/statsapi/leaderboardtree.h"
#include "VexorSDK/statsapi/statsapi.h"
#include "VexorSDK/statsapi/statsgroup.h"
#include "VexorSDK/statsapi/statsview.h"
#include "online/FakeStatsLists.h"
#include <climits>
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/connectionmanager.h"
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

#include "GameTestSupport.h"
#include "RecordingConnApi.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"
#include "HubTestSupport.h"
#include "LoginTestSupport.h"
#include "online/FakeAuthentication.h"
#include "online/FakeGameManager.h"
#include "online/FakeOnlineServer.h"
#include "online/HeatWire.h"
#include "SslTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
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
    // Signs in as user 4242 "Vandrel" with `games` serving component 4 and
    // gives the hub's game-manager proxy; null when the sign-in failed.
    // With `withApi`, the hub's game manager API is made first, over the
    // recording adapter, so that it follows the sign-in.
    Vexor::GameManager::GameManager* signInWithGames(vexortest::FakeGameManager& games, bool withApi = false) {
        begin(false);
        if (withApi) {
            mAdapter.createAtOnce = true;
            Vexor::GameManager::GameManagerAPI::createAPI(mHub, VexorTest::ApiParams(&mAdapter, 0));
        }
        mRedirector.scriptRedirector("online.example.test", 0, mServer.port(), false);
        connect();
        if (!passUntil([&] { return userState() == Vexor::VexorStateProvider::CONNECTED; }))
            return nullptr;
        login(kPassword);
        if (!passUntil([&] { return userState() == Vexor::VexorStateProvider::AUTHENTICATED; }))
            return nullptr;
        games.userIdByIndex[0] = 4242;
        games.userNameByIndex[0] = "Vandrel";
        games.serve(mServer);
        Vexor::GameManager::GameManager::createComponent(mHub);
        return static_cast<Vexor::GameManager::GameManager*>(mHub->getComponentManager(0)->getComponent(4));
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
    // Outlives the hub, whose game manager API uses it.
    VexorTest::RecordingNetworkAdapter mAdapter;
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

// The connection-manager adapter follows the sign-in: with no voice engine
// the first headset check after each login sends "no headset" once, also
// after a logout and login within the check's delay; later checks send
// nothing.
TEST_F(OnlineEndToEndTest, HeadsetFlagsOncePerLogin) {
    begin(false);
    VexorTest::RecordingConnApi connApi;
    Vexor::VexorNetworkAdapter::ConnApiAdapter adapter(mHub, true, false, nullptr, 21, true,
                                                      Vexor::MEM_GROUP_FRAMEWORK_TEMP, 357,
                                                      Vexor::VexorNetworkAdapter::PLATFORM_TYPE_DEFAULT,
                                                      VexorTest::RecordingConnApi::Calls());
    mRedirector.scriptRedirector("online.example.test", 0, mServer.port(), false);
    connect();
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::CONNECTED; }));
    login(kPassword);
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::AUTHENTICATED; }));
    std::vector<uint64_t> sent;  // the flags of each updateHardwareFlags
    auto collect = [&] {
        sent.clear();
        for (const auto& request : mServer.requests()) {
            vexortest::HeatValue record;
            if (request.component == 0x7802 && request.command == 8 && vexortest::DecodeHeat(request.payload, &record))
                sent.push_back(record.numberOf(0xA379A7, 99));
        }
        return sent.size();
    };
    auto wait = [&](uint32_t ms) {
        for (uint32_t step = 0; step < ms; step += 250) {
            mClock.advance(250);
            passUntil([] { return false; }, 20);
        }
    };
    ASSERT_TRUE(passUntil([&] { return collect() == 1; }));
    wait(4000);
    EXPECT_EQ(collect(), 1u) << "later checks send nothing";
    EXPECT_EQ(sent, std::vector<uint64_t>{0}) << "bit 0 clear: no headset";

    Vexor::LoginManager::LoginManager* manager = mHub->getLoginManager(0);
    manager->logoutPersona();
    ASSERT_TRUE(passUntil([&] { return manager->getStateMachine()->getStateId() == 6; })) << "at the personas";
    manager->loginPersona("Vandrel");
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::AUTHENTICATED; }));
    ASSERT_TRUE(passUntil([&] { return collect() == 2; }));
    wait(4000);
    EXPECT_EQ(collect(), 2u) << "one check per login";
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
    // The disconnect runs on a later idle pass; the server reads until the
    // client closes.
    mHub->getConnectionManager()->disconnect(Vexor::ERR_OK);
    ASSERT_TRUE(passUntil([&] {
        return mHub->getConnectionManager()->getConnection()->getConnectionState() ==
               Vexor::VexorConnection::STATE_DISCONNECTED;
    })) << "the scheduled disconnect closes the connection";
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
    vexortest::FakeGameManager games;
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
    auto* proxy = signInWithGames(games);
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
    ASSERT_TRUE(waitFor(1, 1));
    EXPECT_EQ(trip.done[0], (Heard{OK, 1000}));
    EXPECT_EQ(trip.notes, (std::vector<Heard>{{20, 1000}})) << "the creator is told of its join";
    trip.notes.clear();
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
    vexortest::FakeGameManager games;
    vexortest::FakeGameEntry entry;
    entry.game.gameId = 3000;
    entry.game.name = "table";
    entry.game.state = PRE_GAME;
    entry.game.publicSlots = 4;
    entry.game.maxPlayers = 4;
    entry.game.protocolVersionText = "v1";
    games.games.push_back(entry);
    auto* proxy = signInWithGames(games, true);
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(mHub->getGameManagerAPI(), nullptr);
    GameManagerAPI& api = *mHub->getGameManagerAPI();
    EXPECT_EQ(api.getGameManagerComponent(), proxy);
    EXPECT_EQ(api.getLocalUserId(), 4242u) << "the signed-in user";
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
    EXPECT_EQ(games.find(3000), nullptr) << "the server forgot the game its last player left: none can join it";
    for (int extra = 0; extra < 20; ++extra) {
        pass();
    }
    expectNoSecretInTheLog();
}

namespace {

// The community screens' APIs on the signed-in hub, over the fake server's
// stats and list tables.
class CommunityEndToEndTest : public OnlineEndToEndTest {
protected:
    void SetUp() override {
        OnlineEndToEndTest::SetUp();
        mStatsLists.serve(mServer);
    }
    // Null allocators: the SDK's default serves each API's memory group.
    void createApis(QX::Allocator::ICoreAllocator* stats = nullptr, QX::Allocator::ICoreAllocator* boards = nullptr,
                    QX::Allocator::ICoreAllocator* census = nullptr, QX::Allocator::ICoreAllocator* lists = nullptr) {
        Vexor::Stats::StatsAPI::createAPI(mHub, stats);
        Vexor::Stats::LeaderboardAPI::createAPI(mHub, boards);
        Vexor::CensusData::CensusDataAPI::createAPI(mHub, census);
        Vexor::Association::AssociationListAPI::createAPI(mHub, lists);
    }
    // On the begun hub: connect, then login (CONNECTED, login, AUTHENTICATED).
    void signIn() {
        mRedirector.scriptRedirector("online.example.test", 0, mServer.port(), false);
        connect();
        ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::CONNECTED; }));
        login(kPassword);
        ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::AUTHENTICATED; }));
    }
    size_t sent(uint16_t component, uint16_t command) const {
        size_t count = 0;
        for (const vexortest::WireFrame& request : mServer.requests())
            count += request.component == component && request.command == command ? 1 : 0;
        return count;
    }
    const vexortest::WireFrame* lastSent(uint16_t component, uint16_t command) const {
        const vexortest::WireFrame* found = nullptr;
        for (const vexortest::WireFrame& request : mServer.requests())
            if (request.component == component && request.command == command)
                found = &request;
        return found;
    }

    // Signed in with the four APIs (on the given allocators), holding the board "Core".
    void signInWithCore(Vexor::Stats::Leaderboard** board, QX::Allocator::ICoreAllocator* stats = nullptr,
                        QX::Allocator::ICoreAllocator* boards = nullptr,
                        QX::Allocator::ICoreAllocator* census = nullptr,
                        QX::Allocator::ICoreAllocator* lists = nullptr);

    vexortest::FakeStatsLists mStatsLists;
};

// What one leaderboard or view callback received.
struct Delivery {
    int calls = 0;
    Vexor::VexorError error = 0;
    Vexor::JobId jobId;
    void* object = nullptr;
};

struct BoardReader {
    Delivery board;
    Delivery view;
    std::vector<std::string> rows;
    void onBoard(Vexor::VexorError error, Vexor::JobId jobId, Vexor::Stats::Leaderboard* leaderboard) {
        board = {board.calls + 1, error, jobId, leaderboard};
    }
    // Reads each row's name and first value, then releases the view inside the callback.
    void onView(Vexor::VexorError error, Vexor::JobId jobId, Vexor::Stats::GlobalLeaderboardView* result) {
        view = {view.calls + 1, error, jobId, result};
        if (result == nullptr)
            return;
        for (const auto* row : result->getStatValues().getRows())
            rows.push_back(std::string(row->getEntityName()) + " " +
                           (row->getOtherStats().empty() ? "-" : row->getOtherStats()[0].c_str()));
        result->release();
    }
    void onRefresh(Vexor::VexorError error, Vexor::JobId jobId, Vexor::Stats::LeaderboardView* result) {
        view = {view.calls + 1, error, jobId, result};
    }
};

void CommunityEndToEndTest::signInWithCore(Vexor::Stats::Leaderboard** board, QX::Allocator::ICoreAllocator* stats,
                                           QX::Allocator::ICoreAllocator* boards,
                                           QX::Allocator::ICoreAllocator* census,
                                           QX::Allocator::ICoreAllocator* lists) {
    begin(false);
    createApis(stats, boards, census, lists);
    signIn();
    BoardReader reader;
    mHub->getLeaderboardAPI()->requestLeaderboard(Vexor::MakeFunctor(&reader, &BoardReader::onBoard), "Core");
    ASSERT_TRUE(passUntil([&] { return reader.board.calls == 1; }));
    *board = static_cast<Vexor::Stats::Leaderboard*>(reader.board.object);
    ASSERT_NE(*board, nullptr);
}

}  // namespace

TEST_F(CommunityEndToEndTest, FourApisRegisterOnceUnderTheirIdsAndGroups) {
    begin(false);
    createApis();
    struct Case {
        uint16_t id = 0;
        Vexor::API* api = nullptr;
        Vexor::MemoryGroupId group = 0;
    };
    const Case cases[] = {
        {2, mHub->getStatsAPI(), mHub->getStatsAPI() ? mHub->getStatsAPI()->getMemGroupId() : Vexor::MemoryGroupId(0)},
        {3, mHub->getLeaderboardAPI(),
         mHub->getLeaderboardAPI() ? mHub->getLeaderboardAPI()->getMemGroupId() : Vexor::MemoryGroupId(0)},
        {7, mHub->getCensusDataAPI(),
         mHub->getCensusDataAPI() ? mHub->getCensusDataAPI()->getMemGroupId() : Vexor::MemoryGroupId(0)},
        {11, mHub->getAssociationListAPI(),
         mHub->getAssociationListAPI() ? mHub->getAssociationListAPI()->getMemGroupId() : Vexor::MemoryGroupId(0)},
    };
    const Vexor::MemoryGroupId groups[] = {4, 5, 11, 12};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NE(cases[i].api, nullptr) << "API " << cases[i].id;
        EXPECT_EQ(mHub->getAPI(cases[i].id), cases[i].api);
        EXPECT_EQ(cases[i].api->getId(), cases[i].id);
        EXPECT_EQ(cases[i].group, groups[i]) << "API " << cases[i].id;
    }
    for (uint16_t component : {uint16_t(7), uint16_t(10), uint16_t(25)})
        EXPECT_NE(mHub->getComponentManager(0)->getComponent(component), nullptr) << "proxy " << component;

    mLog.clear();
    createApis();
    EXPECT_EQ(mLog, (std::vector<std::string>{"[StatsAPI] Warning: Ignoring attempt to recreate API\n",
                                              "[LeaderboardAPI] Warning: Ignoring attempt to recreate API\n",
                                              "[CensusDataAPI] Warning: Ignoring attempt to recreate API",
                                              "[AssociationListAPI] Warning: Ignoring attempt to recreate API\n"}))
        << "the census warning has no line end";
    EXPECT_EQ(mHub->getAPI(3), cases[1].api) << "the first instance stays";
}

TEST_F(CommunityEndToEndTest, StatSkillDnfAndRankReadersTakeComponentSevenValuesOfTheUserOrLocalUser) {
    begin(false);
    createApis();
    signIn();
    const Vexor::UserManager::LocalUser* local = mHub->getUserManager()->getLocalUser(0);
    ASSERT_NE(local, nullptr);
    const Vexor::UserManager::User* user = local->getUser();
    ASSERT_NE(user, nullptr);
    Vexor::UserSessionExtendedDataUpdate update(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    update.setUserId(user->getId());
    update.getExtendedData().getDataMap().insert({(7u << 16) | 5u, 42});
    update.getExtendedData().getDataMap().insert({(8u << 16) | 6u, 99});
    mHub->getUserManager()->onExtendedDataUpdated(&update);

    using Stats = Vexor::Stats::StatsAPI;
    using Boards = Vexor::Stats::LeaderboardAPI;
    Stats* stats = mHub->getStatsAPI();
    Boards* boards = mHub->getLeaderboardAPI();
    struct Reader {
        const char* name = "";
        std::function<bool(const Vexor::UserManager::User*, uint16_t, int32_t&)> byUser;
        std::function<bool(uint16_t, int32_t&, uint32_t)> byIndex;
        std::function<bool(const Vexor::UserManager::User*)> has;
        std::function<bool(uint32_t)> hasLocal;
    };
    const Reader readers[] = {
        {"stat", &Stats::getUserStat, [&](uint16_t k, int32_t& v, uint32_t i) { return stats->getLocalUserStat(k, v, i); },
         &Stats::hasStats, [&](uint32_t i) { return stats->hasLocalStats(i); }},
        {"skill", &Stats::getUserSkill,
         [&](uint16_t k, int32_t& v, uint32_t i) { return stats->getLocalUserSkill(k, v, i); }, &Stats::hasSkills,
         [&](uint32_t i) { return stats->hasLocalSkills(i); }},
        {"dnf", &Stats::getUserDnf, [&](uint16_t k, int32_t& v, uint32_t i) { return stats->getLocalUserDnf(k, v, i); },
         &Stats::hasDnf, [&](uint32_t i) { return stats->hasLocalDnf(i); }},
        {"rank", &Boards::getUserRank,
         [&](uint16_t k, int32_t& v, uint32_t i) { return boards->getLocalUserRank(k, v, i); }, &Boards::hasRanks,
         [&](uint32_t i) { return boards->hasLocalRanks(i); }},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        int32_t value = -1;
        EXPECT_TRUE(r.byUser(user, 5, value));
        EXPECT_EQ(value, 42);
        value = -1;
        EXPECT_TRUE(r.byIndex(5, value, 0));
        EXPECT_EQ(value, 42);
        value = -1;
        EXPECT_FALSE(r.byIndex(6, value, 0)) << "key 6 is another component's";
        EXPECT_FALSE(r.byUser(nullptr, 5, value));
        EXPECT_FALSE(r.byIndex(5, value, 1)) << "no local user at index 1";
        EXPECT_EQ(value, -1) << "untouched when absent";
        EXPECT_TRUE(r.has(user));
        EXPECT_TRUE(r.hasLocal(0));
        EXPECT_FALSE(r.has(nullptr));
        EXPECT_FALSE(r.hasLocal(1));
    }
}

TEST_F(CommunityEndToEndTest, CoreBoardRanksOneToHundredThenCacheAndRelease) {
    begin(false);
    createApis();
    signIn();
    Vexor::Stats::LeaderboardAPI* api = mHub->getLeaderboardAPI();
    BoardReader reader;
    Vexor::JobId asked = api->requestLeaderboard(Vexor::MakeFunctor(&reader, &BoardReader::onBoard), "Core");
    EXPECT_EQ(reader.board.calls, 0) << "never inside the call";
    ASSERT_TRUE(passUntil([&] { return reader.board.calls == 1; }));
    EXPECT_EQ(reader.board.error, Vexor::ERR_OK);
    EXPECT_EQ(reader.board.jobId, asked);
    auto* board = static_cast<Vexor::Stats::Leaderboard*>(reader.board.object);
    ASSERT_NE(board, nullptr);
    EXPECT_STREQ(board->getName(), "Core");
    EXPECT_EQ(sent(7, 10), 1u) << "getLeaderboardGroup once";

    // Cached: a fresh job id, delivered on the next idle, no request.
    Vexor::JobId again = api->requestLeaderboard(Vexor::MakeFunctor(&reader, &BoardReader::onBoard), "Core");
    EXPECT_NE(again, asked);
    EXPECT_EQ(reader.board.calls, 1) << "never inside the call";
    pass();
    EXPECT_EQ(reader.board.calls, 2) << "on the next idle";
    EXPECT_EQ(reader.board.jobId, again);
    EXPECT_EQ(reader.board.object, board);
    EXPECT_EQ(sent(7, 10), 1u) << "answered from the cache";

    Vexor::JobId viewJob = board->createGlobalLeaderboardView(Vexor::MakeFunctor(&reader, &BoardReader::onView), 1,
                                                              100, nullptr, 0, 0, nullptr, 0);
    EXPECT_EQ(board->getViewCount(), 1u);
    ASSERT_TRUE(passUntil([&] { return reader.view.calls == 1; }));
    EXPECT_EQ(reader.view.error, Vexor::ERR_OK);
    EXPECT_EQ(reader.view.jobId, viewJob);
    EXPECT_EQ(reader.rows, (std::vector<std::string>{"ace 300", "bo 200", "cy 100"}));
    EXPECT_EQ(board->getViewCount(), 0u) << "released inside the callback";

    ASSERT_EQ(sent(7, 12), 1u);
    vexortest::HeatValue request;
    ASSERT_TRUE(vexortest::DecodeHeat(lastSent(7, 12)->payload, &request));
    EXPECT_EQ(request.textOf(0xBA1B65), "Core");
    EXPECT_EQ(request.numberOf(0xCF4CB4), 1u) << "rank start";
    EXPECT_EQ(request.numberOf(0x8EFD6E), 100u) << "count";
    EXPECT_EQ(request.numberOf(0xB22A64), 0u) << "board id";
    const vexortest::HeatValue* scopes = request.find(0xAF3D6D);
    EXPECT_TRUE(scopes == nullptr || scopes->entries.empty()) << "empty scope map";

    // The request waits 10000 ms for its reply.
    mServer.respond(7, 12, [](const vexortest::WireFrame&) {
        vexortest::FakeScript silence;
        silence.action = vexortest::FakeAction::Silence;
        return silence;
    });
    BoardReader late;
    board->createGlobalLeaderboardView(Vexor::MakeFunctor(&late, &BoardReader::onView), 1, 100, nullptr, 0, 0,
                                       nullptr, 0);
    ASSERT_TRUE(passUntil([&] { return sent(7, 12) == 2; }));
    mClock.advance(9999);
    pass();
    EXPECT_EQ(late.view.calls, 0) << "not before 10000 ms";
    mClock.advance(2);
    ASSERT_TRUE(passUntil([&] { return late.view.calls == 1; }));
    EXPECT_EQ(late.view.error, Vexor::SDK_ERR_RPC_TIMEOUT);
    EXPECT_EQ(late.view.object, nullptr);
    EXPECT_EQ(board->getViewCount(), 0u) << "the view whose first refresh failed is destroyed";
}

TEST_F(CommunityEndToEndTest, RowCountOutsideInt32IsRefusedThroughTheCallback) {
    Vexor::Stats::Leaderboard* board = nullptr;
    ASSERT_NO_FATAL_FAILURE(signInWithCore(&board));
    BoardReader reader;
    struct Case {
        const char* name = "";
        int32_t start = 0;
        int32_t end = 0;
        Vexor::VexorError error = 0;
    };
    const Case cases[] = {
        {"whole int32 range", INT32_MIN, INT32_MAX, Vexor::Stats::STATS_ERR_RANK_OUT_OF_RANGE},
        {"one past int32", 0, INT32_MAX, Vexor::Stats::STATS_ERR_RANK_OUT_OF_RANGE},
        {"end before start", 5, 3, Vexor::Stats::STATS_ERR_RANK_OUT_OF_RANGE},
        {"empty", 5, 4, Vexor::Stats::STATS_ERR_RANK_OUT_OF_RANGE},
        {"largest count", 1, INT32_MAX, Vexor::ERR_OK},
        {"one row", 2, 2, Vexor::ERR_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader.view = Delivery();
        size_t before = sent(7, 12);
        Vexor::JobId id = board->createGlobalLeaderboardView(Vexor::MakeFunctor(&reader, &BoardReader::onView),
                                                             c.start, c.end, nullptr, 0, 0, nullptr, 0);
        EXPECT_EQ(reader.view.calls, 0) << "never inside the call";
        ASSERT_TRUE(passUntil([&] { return reader.view.calls == 1; }));
        EXPECT_EQ(reader.view.error, c.error);
        EXPECT_EQ(reader.view.jobId, id);
        EXPECT_EQ(sent(7, 12) - before, c.error == Vexor::ERR_OK ? 1u : 0u) << "a refused count is never sent";
        EXPECT_EQ(board->getViewCount(), 0u) << "refused views are destroyed, good ones released";
    }
}

TEST_F(CommunityEndToEndTest, ReleaseCancelsRequestsInsideAndDropsDeliveriesAndViews) {
    begin(false);
    createApis();
    signIn();
    Vexor::Stats::LeaderboardAPI* api = mHub->getLeaderboardAPI();
    BoardReader cached;
    api->requestLeaderboard(Vexor::MakeFunctor(&cached, &BoardReader::onBoard), "Core");
    ASSERT_TRUE(passUntil([&] { return cached.board.calls == 1; }));
    auto* board = static_cast<Vexor::Stats::Leaderboard*>(cached.board.object);
    ASSERT_NE(board, nullptr);
    // A pending view, a cached delivery not yet run and a request in flight.
    BoardReader pending;
    board->createGlobalLeaderboardView(Vexor::MakeFunctor(&pending, &BoardReader::onView), 1, 3, nullptr, 0, 0,
                                       nullptr, 0);
    BoardReader scheduled;
    api->requestLeaderboard(Vexor::MakeFunctor(&scheduled, &BoardReader::onBoard), "Core");
    BoardReader asked;
    Vexor::JobId askedId =
        api->requestLeaderboard(Vexor::MakeFunctor(&asked, &BoardReader::onBoard), "core");  // case differs: sent
    api->deactivate();
    EXPECT_EQ(asked.board.calls, 1) << "cancelled inside the release";
    EXPECT_EQ(asked.board.error, Vexor::SDK_ERR_RPC_CANCELED);
    EXPECT_EQ(asked.board.jobId, askedId);
    EXPECT_EQ(asked.board.object, nullptr);
    EXPECT_EQ(api->findLeaderboard("Core"), nullptr) << "cache emptied";
    for (int i = 0; i < 5; ++i)
        pass();
    EXPECT_EQ(scheduled.board.calls, 0) << "scheduled delivery dropped";
    EXPECT_EQ(pending.view.calls, 0) << "the view died with its board, silently";
    EXPECT_EQ(asked.board.calls, 1) << "once";
    api->reactivate();
}

TEST_F(CommunityEndToEndTest, LeavingAuthenticatedEmptiesTheCache) {
    begin(false);
    createApis();
    signIn();
    Vexor::Stats::LeaderboardAPI* api = mHub->getLeaderboardAPI();
    BoardReader reader;
    api->requestLeaderboard(Vexor::MakeFunctor(&reader, &BoardReader::onBoard), "Core");
    ASSERT_TRUE(passUntil([&] { return reader.board.calls == 1; }));
    ASSERT_NE(api->findLeaderboard("Core"), nullptr);
    mServer.closeClient();
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::INITIALIZED; }));
    EXPECT_EQ(api->findLeaderboard("Core"), nullptr) << "dropped on leaving AUTHENTICATED";
    EXPECT_EQ(api->getLeaderboardCount(), 0u);
}

namespace {

struct FilteredReader {
    int calls = 0;
    Vexor::VexorError error = 0;
    Vexor::Stats::FilteredLeaderboardView* view = nullptr;
    void onView(Vexor::VexorError result, Vexor::JobId, Vexor::Stats::FilteredLeaderboardView* made) {
        ++calls;
        error = result;
        view = made;
    }
};

}  // namespace

TEST_F(CommunityEndToEndTest, ViewsRefreshByModeAndReportErrorsWithThemselves) {
    Vexor::Stats::Leaderboard* board = nullptr;
    ASSERT_NO_FATAL_FAILURE(signInWithCore(&board));
    BoardReader reader;

    // Filtered: the listed entities in order; a 32-character list name loses its last character.
    const uint32_t ids[] = {13, 11};
    const std::string name32(32, 'n');
    FilteredReader filtered;
    board->createFilteredLeaderboardView(Vexor::MakeFunctor(&filtered, &FilteredReader::onView), ids, 2, nullptr, 0,
                                         0, nullptr, 0, name32.c_str());
    ASSERT_TRUE(passUntil([&] { return filtered.calls == 1; }));
    ASSERT_NE(filtered.view, nullptr);
    EXPECT_EQ(filtered.view->getStatValues().getRows().size(), 2u);
    vexortest::HeatValue request;
    ASSERT_TRUE(vexortest::DecodeHeat(lastSent(7, 14)->payload, &request));
    EXPECT_EQ(request.textOf(0x86E86D), name32.substr(0, 31));
    unsigned long count = 0;
    const uint32_t* kept = filtered.view->getEntityIDs(&count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(kept[0], 13u);

    // The same view refreshed on a board the server does not know: the error, the view, no rows.
    BoardReader refreshed;
    ASSERT_TRUE(filtered.view->getStatValues().getRows().size() > 0);
    mServer.respond(7, 14, [](const vexortest::WireFrame&) {
        return vexortest::ErrorScript(vexortest::ErrorField(Vexor::STATS_ERR_INVALID_LEADERBOARD_ID));
    });
    Vexor::JobId failed = filtered.view->refresh(Vexor::MakeFunctor(&refreshed, &BoardReader::onRefresh));
    EXPECT_TRUE(filtered.view->getStatValues().getRows().empty()) << "a refresh empties the rows at once";
    ASSERT_TRUE(passUntil([&] { return refreshed.view.calls == 1; }));
    EXPECT_EQ(refreshed.view.error, 0x00020007) << "STATS_ERR_INVALID_LEADERBOARD_ID";
    EXPECT_EQ(refreshed.view.jobId, failed);
    EXPECT_EQ(refreshed.view.object, static_cast<Vexor::Stats::LeaderboardView*>(filtered.view))
        << "the view even on error";
    EXPECT_TRUE(filtered.view->getStatValues().getRows().empty());

    // Released with a refresh pending: that refresh never reports.
    BoardReader dropped;
    filtered.view->refresh(Vexor::MakeFunctor(&dropped, &BoardReader::onRefresh));
    filtered.view->release();
    EXPECT_EQ(board->getViewCount(), 0u);
    for (int i = 0; i < 20; ++i)
        pass();
    EXPECT_EQ(dropped.view.calls, 0);

    // Centred: command 13 with the centre and count.
    BoardReader centred;
    board->createGlobalLeaderboardViewCentered(Vexor::MakeFunctor(&centred, &BoardReader::onView), 12, 5, nullptr, 0,
                                               0, nullptr, 0);
    ASSERT_TRUE(passUntil([&] { return centred.view.calls == 1; }));
    EXPECT_EQ(centred.rows.size(), 3u);
    ASSERT_EQ(sent(7, 13), 1u);
    ASSERT_TRUE(vexortest::DecodeHeat(lastSent(7, 13)->payload, &request));
    EXPECT_EQ(request.numberOf(0x8E5BB4), 12u) << "centre";
    EXPECT_EQ(request.numberOf(0x8EFD6E), 5u) << "count";
}

namespace {

using Vexor::Association::AssociationList;
using Vexor::Association::AssociationListAPI;
using Vexor::Association::AssociationListMember;

// What the friends screen heard: listener calls and request completions.
struct FriendsScreen : public Vexor::Association::AssociationListAPIListener {
    std::vector<std::string> heard;
    int listsCalls = 0;
    Vexor::VexorError listsError = -1;
    AssociationListAPI::ListByNameMap* lists = nullptr;
    int updateCalls = 0;
    Vexor::VexorError updateError = -1;
    size_t updateMembers = 0;
    Delivery forUser;

    void onMembersRemoved(AssociationList* list) override { heard.push_back(std::string("removed ") + list->getName()); }
    void onMemberUpdated(AssociationList* list, AssociationListMember* member) override {
        heard.push_back(std::string("updated ") + list->getName() + " " + std::to_string(member->getVexorId()) +
                        (member->isOnline() ? " online" : " offline"));
    }
    void onLists(Vexor::VexorError error, Vexor::JobId, AssociationListAPI::ListByNameMap* map) {
        ++listsCalls;
        listsError = error;
        lists = map;
    }
    void onUpdate(const AssociationList*, const AssociationList::MemberInfoVector* members, Vexor::VexorError error,
                  Vexor::JobId) {
        ++updateCalls;
        updateError = error;
        updateMembers = members ? members->size() : 0;
    }
    void onListForUser(const Vexor::Association::AssociationListInfo* info, Vexor::VexorError error,
                       Vexor::JobId jobId) {
        forUser = {forUser.calls + 1, error, jobId, const_cast<Vexor::Association::AssociationListInfo*>(info)};
    }
};

std::vector<uint32_t> memberIds(const AssociationList& list) {
    std::vector<uint32_t> ids;
    for (const AssociationListMember* member : list.getMemberList())
        ids.push_back(member->getVexorId());
    return ids;
}

}  // namespace

class FriendsEndToEndTest : public CommunityEndToEndTest {
protected:
    // Signed in, the friends list fetched by name.
    AssociationList* fetchFriends(FriendsScreen& screen) {
        begin(false);
        createApis();
        signIn();
        AssociationListAPI* api = mHub->getAssociationListAPI();
        api->addListener(&screen);
        Vexor::TdfStructVector<Vexor::Association::ListSetting> settings(Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP,
                                                                          "test::settings");
        settings.pull_back()->setListName("friendList");
        api->getLists(settings, Vexor::MakeFunctor(&screen, &FriendsScreen::onLists));
        EXPECT_EQ(screen.listsCalls, 0) << "never inside the call";
        if (!passUntil([&] { return screen.listsCalls == 1; }))
            return nullptr;
        return api->getListByType(Vexor::Association::FRIEND_LIST_TYPE);
    }
    bool update(FriendsScreen& screen, AssociationList* list, uint32_t id, bool add) {
        Vexor::TdfStructVector<Vexor::Association::ListMemberId> ids(Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test::ids");
        ids.pull_back()->setVexorId(id);
        int before = screen.updateCalls;
        if (add)
            list->addUsersToList(ids, Vexor::MakeFunctor(&screen, &FriendsScreen::onUpdate));
        else
            list->removeUsersFromList(ids, Vexor::MakeFunctor(&screen, &FriendsScreen::onUpdate));
        return passUntil([&] { return screen.updateCalls == before + 1; });
    }
};

TEST_F(FriendsEndToEndTest, FetchAddRemoveRolloverAndListenersThenDropOnLeavingAuthenticated) {
    FriendsScreen screen;
    AssociationList* friends = fetchFriends(screen);
    ASSERT_NE(friends, nullptr);
    AssociationListAPI* api = mHub->getAssociationListAPI();
    EXPECT_EQ(screen.listsError, Vexor::ERR_OK);
    ASSERT_NE(screen.lists, nullptr);
    EXPECT_EQ(screen.lists->size(), 1u);
    EXPECT_EQ(api->getListByName("friendList"), friends);
    EXPECT_EQ(api->getListByName("FriendList"), nullptr) << "names are exact";
    EXPECT_EQ(AssociationListAPI::getListType("FRIENDLIST"), Vexor::Association::FRIEND_LIST_TYPE);
    EXPECT_EQ(friends->getVexorObjectId(), (uint64_t(0x190001) << 32) | 1);
    EXPECT_EQ(mHub->getUserGroupById(friends->getVexorObjectId()), friends);
    EXPECT_EQ(memberIds(*friends), (std::vector<uint32_t>{1001}));

    ASSERT_TRUE(update(screen, friends, 1002, true));
    EXPECT_EQ(screen.updateError, Vexor::ERR_OK);
    EXPECT_EQ(screen.updateMembers, 1u) << "the reply's members";
    EXPECT_EQ(memberIds(*friends), (std::vector<uint32_t>{1001, 1002}));
    ASSERT_TRUE(passUntil([&] { return !screen.heard.empty(); }));
    EXPECT_EQ(screen.heard, (std::vector<std::string>{"updated friendList 1002 online"}));

    // Rollover: the server drops the oldest member and names it in the reply.
    mStatsLists.rolloverAt = 2;
    ASSERT_TRUE(update(screen, friends, 1003, true));
    EXPECT_EQ(memberIds(*friends), (std::vector<uint32_t>{1002, 1003})) << "the rolled-over member goes first";

    screen.heard.clear();
    ASSERT_TRUE(update(screen, friends, 1002, false));
    EXPECT_EQ(memberIds(*friends), (std::vector<uint32_t>{1003}));
    ASSERT_TRUE(passUntil([&] { return !screen.heard.empty(); }));
    EXPECT_EQ(screen.heard, (std::vector<std::string>{"removed friendList"}));
    EXPECT_EQ(mStatsLists.friends(), (std::vector<uint32_t>{1003}));

    // Leaving AUTHENTICATED (11 -> 10 or lower) frees the lists; listeners are not told.
    screen.heard.clear();
    mServer.closeClient();
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::INITIALIZED; }));
    EXPECT_EQ(api->getListCount(), 0u);
    EXPECT_EQ(api->getListByType(Vexor::Association::FRIEND_LIST_TYPE), nullptr);
    EXPECT_TRUE(screen.heard.empty());
    api->removeListener(&screen);
}

// More friends than the user pool holds (its default size is 32): every
// member keeps its user, so each reads its own id and none is lost.
TEST_F(FriendsEndToEndTest, AListLongerThanTheUserPoolKeepsEveryMember) {
    FriendsScreen screen;
    AssociationList* friends = fetchFriends(screen);
    ASSERT_NE(friends, nullptr);
    std::vector<uint32_t> expected{1001};
    Vexor::TdfStructVector<Vexor::Association::ListMemberId> ids(
        Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test::ids");
    for (uint32_t id = 1002; id <= 1034; ++id) {
        ids.pull_back()->setVexorId(id);
        expected.push_back(id);
    }
    friends->addUsersToList(ids, Vexor::MakeFunctor(&screen, &FriendsScreen::onUpdate));
    ASSERT_TRUE(passUntil([&] { return screen.updateCalls == 1; }));
    EXPECT_EQ(screen.updateError, Vexor::ERR_OK);
    EXPECT_EQ(memberIds(*friends), expected);
    for (const AssociationListMember* member : friends->getMemberList())
        EXPECT_NE(member->getUser(), nullptr) << member->getVexorId();
    mHub->getAssociationListAPI()->removeListener(&screen);
}

// Logging the persona out takes user 0 from AUTHENTICATED to
// AUTHENTICATE_TRANSITION (11 -> 10): the lists go then, and only then; the
// way back to AUTHENTICATED fetches nothing by itself.
TEST_F(FriendsEndToEndTest, LeavingAuthenticatedForTheTransitionDropsTheListsOnlyThen) {
    FriendsScreen screen;
    ASSERT_NE(fetchFriends(screen), nullptr);
    AssociationListAPI* api = mHub->getAssociationListAPI();
    Vexor::LoginManager::LoginManager* manager = mHub->getLoginManager(0);
    ASSERT_EQ(api->getListCount(), 1u);
    mLog.clear();
    screen.heard.clear();
    const size_t statesBefore = mStates.states.size();
    manager->logoutPersona();
    EXPECT_EQ(std::vector<std::string>(mStates.states.begin() + statesBefore, mStates.states.end()),
              (std::vector<std::string>{"AUTHENTICATE_TRANSITION"}));
    EXPECT_EQ(api->getListCount(), 0u) << "gone with the change of state";
    char line[128];
    std::snprintf(line, sizeof(line),
                  "[AssociationListAPI:%p].onVexorStateChange : Previous vexor state is: 11, new vexor state is: 10\n",
                  static_cast<void*>(api));
    EXPECT_EQ(std::count(mLog.begin(), mLog.end(), std::string(line)), 1);
    EXPECT_TRUE(screen.heard.empty()) << "listeners are not told";

    ASSERT_TRUE(passUntil([&] { return manager->getStateMachine()->getStateId() == 6; })) << "at the personas";
    manager->loginPersona("Vandrel");
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::AUTHENTICATED; }));
    EXPECT_EQ(api->getListCount(), 0u) << "nothing is fetched by itself";
    EXPECT_EQ(std::count(mLog.begin(), mLog.end(), std::string(line)), 1) << "the way back drops nothing";
    api->removeListener(&screen);
}

TEST_F(FriendsEndToEndTest, SetClearSubscribeAndUnsubscribeChangeTheLocalCopyOnlyOnSuccess) {
    FriendsScreen screen;
    AssociationList* friends = fetchFriends(screen);
    ASSERT_NE(friends, nullptr);
    const Vexor::VexorError listNotFound = Vexor::ASSOCIATIONLIST_ERR_LIST_NOT_FOUND;
    struct Result {
        int calls = 0;
        Vexor::VexorError error = -1;
        Vexor::JobId jobId;
        void onDone(Vexor::VexorError e, Vexor::JobId id) { *this = {calls + 1, e, id}; }
    };
    struct Case {
        const char* name = "";
        uint16_t command = 0;
        bool fail = false;
        std::vector<uint32_t> members;  // afterwards, locally
        bool subscribed = false;
    };
    // set keeps members named in neither reply vector; every failure leaves the copy as it was.
    const Case cases[] = {
        {"set fails", 4, true, {1001}, false},
        {"set", 4, false, {1001, 1002, 1003}, false},
        {"subscribe fails", 7, true, {1001, 1002, 1003}, false},
        {"subscribe", 7, false, {1001, 1002, 1003}, true},
        {"clear fails", 3, true, {1001, 1002, 1003}, true},
        {"clear", 3, false, {}, true},
        {"unsubscribe fails", 8, true, {}, true},
        {"unsubscribe", 8, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fail) {
            mServer.respond(25, c.command, [](const vexortest::WireFrame&) {
                return vexortest::ErrorScript(vexortest::ErrorField(Vexor::ASSOCIATIONLIST_ERR_LIST_NOT_FOUND));
            });
        } else {
            mStatsLists.serve(mServer);
        }
        size_t before = sent(25, c.command);
        Result done;
        Vexor::JobId id;
        int updatesBefore = screen.updateCalls;
        if (c.command == 4) {
            Vexor::TdfStructVector<Vexor::Association::ListMemberId> ids(
                Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP,
                "test::ids");
            ids.pull_back()->setVexorId(1002);
            ids.pull_back()->setVexorId(1003);
            id = friends->setUsersToList(ids, Vexor::MakeFunctor(&screen, &FriendsScreen::onUpdate));
            EXPECT_EQ(screen.updateCalls, updatesBefore) << "never inside the call";
            ASSERT_TRUE(passUntil([&] { return screen.updateCalls == updatesBefore + 1; }));
            EXPECT_EQ(screen.updateError, c.fail ? listNotFound : Vexor::ERR_OK);
            EXPECT_EQ(screen.updateMembers, c.fail ? 0u : 2u);
        } else {
            auto callback = Vexor::MakeFunctor(&done, &Result::onDone);
            id = c.command == 3   ? friends->clearList(callback)
                 : c.command == 7 ? friends->subscribeToList(callback)
                                  : friends->unsubscribeFromList(callback);
            EXPECT_EQ(done.calls, 0) << "never inside the call";
            ASSERT_TRUE(passUntil([&] { return done.calls == 1; }));
            EXPECT_EQ(done.error, c.fail ? listNotFound : Vexor::ERR_OK);
            EXPECT_EQ(done.jobId, id);
        }
        ASSERT_EQ(sent(25, c.command), before + 1);
        vexortest::HeatValue request;
        ASSERT_TRUE(vexortest::DecodeHeat(lastSent(25, c.command)->payload, &request));
        if (c.command == 7 || c.command == 8) {
            const vexortest::HeatValue* names = request.find(0xCF58B2);
            ASSERT_NE(names, nullptr);
            ASSERT_EQ(names->elements.size(), 1u);
            EXPECT_EQ(names->elements[0].text, "friendList");
        } else {
            EXPECT_EQ(request.textOf(0x86CBAD), "friendList");
        }
        EXPECT_EQ(memberIds(*friends), c.members);
        EXPECT_EQ(friends->getSubscription(), c.subscribed);
    }
    EXPECT_TRUE(mStatsLists.friends().empty()) << "the server's list was cleared";
    mHub->getAssociationListAPI()->removeListener(&screen);
}

TEST_F(FriendsEndToEndTest, MemberStorageReservedUpToThePoolFigureWhateverTheServerSays) {
    struct Case {
        uint32_t maxSize = 0;
        uint32_t reserved = 0;
    };
    const Case cases[] = {{0, 0}, {5, 5}, {100, 100}, {101, 100}, {0xFFFFFFFFu, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxSize);
        mStatsLists.listMaxSize = c.maxSize;
        FriendsScreen screen;
        AssociationList* friends = fetchFriends(screen);
        ASSERT_NE(friends, nullptr);
        EXPECT_EQ(friends->getMaxSize(), c.maxSize);
        EXPECT_EQ(friends->getReservedMembers(), c.reserved);
        ASSERT_TRUE(update(screen, friends, 1002, true)) << "a list still grows on demand";
        EXPECT_EQ(memberIds(*friends), (std::vector<uint32_t>{1001, 1002}));
        mHub->getAssociationListAPI()->removeListener(&screen);
        stop();
        mRedirector.closeClient();
        mServer.closeClient();
        mStatsLists = vexortest::FakeStatsLists();
        mStatsLists.serve(mServer);
    }
}

TEST_F(FriendsEndToEndTest, ListForUserWithoutNameAnswersOnTheNextIdle) {
    FriendsScreen screen;
    ASSERT_NE(fetchFriends(screen), nullptr);
    AssociationListAPI* api = mHub->getAssociationListAPI();
    size_t before = mServer.requests().size();
    Vexor::JobId id = api->getListForUser(1001, "", Vexor::MakeFunctor(&screen, &FriendsScreen::onListForUser));
    EXPECT_EQ(screen.forUser.calls, 0) << "never inside the call";
    pass();
    EXPECT_EQ(screen.forUser.calls, 1);
    EXPECT_EQ(screen.forUser.error, Vexor::Association::ASSOCIATIONLIST_ERR_INVALID_LIST_NAME);
    EXPECT_EQ(screen.forUser.jobId, id);
    EXPECT_EQ(screen.forUser.object, nullptr);
    EXPECT_EQ(mServer.requests().size(), before) << "nothing sent";
    api->removeListener(&screen);
}

namespace {

struct TreeReader {
    Delivery tree;
    void onTree(Vexor::VexorError error, Vexor::JobId jobId, Vexor::Stats::LeaderboardTree* result) {
        tree = {tree.calls + 1, error, jobId, result};
    }
};

struct NodeRow {
    const char* name = "";
    uint32_t id = 0;
    uint32_t firstChild = 0;
    uint32_t next2Last = 0;
    bool last = false;
};

std::string childNames(const Vexor::Stats::LeaderboardTreeFolder* folder) {
    std::string names;
    if (folder == nullptr)
        return "no folder";
    for (const auto* child : folder->getFolderList())
        names += std::string(names.empty() ? "" : " ") + child->getName() + "/";
    for (const auto* child : folder->getLeaderboardList())
        names += std::string(names.empty() ? "" : " ") + child->getName();
    return names;
}

}  // namespace

TEST_F(CommunityEndToEndTest, TreeCompletesWithReplyFirstOrLastNodeFirst) {
    begin(false);
    createApis();
    signIn();
    Vexor::Stats::LeaderboardAPI* api = mHub->getLeaderboardAPI();
    for (bool nodesFirst : {false, true}) {
        SCOPED_TRACE(nodesFirst ? "last node first" : "reply first");
        mStatsLists.streamBeforeReply = nodesFirst;
        TreeReader reader;
        Vexor::JobId id = api->requestLeaderboardTree(Vexor::MakeFunctor(&reader, &TreeReader::onTree), "F");
        TreeReader busy;
        api->requestLeaderboardTree(Vexor::MakeFunctor(&busy, &TreeReader::onTree), "F");
        ASSERT_TRUE(passUntil([&] { return reader.tree.calls == 1 && busy.tree.calls == 1; }));
        EXPECT_EQ(busy.tree.error, Vexor::Stats::STATS_ERR_OPERATION_IN_PROGRESS);
        EXPECT_EQ(busy.tree.object, nullptr);
        EXPECT_EQ(reader.tree.error, Vexor::ERR_OK);
        EXPECT_EQ(reader.tree.jobId, id);
        auto* tree = static_cast<Vexor::Stats::LeaderboardTree*>(reader.tree.object);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(childNames(tree->getLeaderboardTreeTopFolder()), "A B");
        EXPECT_EQ(tree->getNodeCount(), 3u);
        EXPECT_EQ(tree->getUnlinkedCount(), 0u);
        EXPECT_FALSE(tree->isInProgress());

        TreeReader cached;
        api->requestLeaderboardTree(Vexor::MakeFunctor(&cached, &TreeReader::onTree), "F");
        EXPECT_EQ(cached.tree.calls, 0) << "never inside the call";
        pass();
        EXPECT_EQ(cached.tree.object, tree);
        EXPECT_TRUE(api->removeLeaderboardTree("F"));
        EXPECT_FALSE(api->removeLeaderboardTree("F"));
    }
    EXPECT_EQ(sent(7, 17), 2u);
}

TEST_F(CommunityEndToEndTest, TreeLinksOnlyNodesThatArrivedWithinTheRangeAndNeverItself) {
    begin(false);
    createApis();
    signIn();
    Vexor::Stats::LeaderboardAPI* api = mHub->getLeaderboardAPI();
    mServer.respond(7, 17, [](const vexortest::WireFrame&) { return vexortest::ReplyScript({}); });
    struct Case {
        const char* name = "";
        std::vector<NodeRow> nodes;
        std::string children;
        uint32_t nodeCount = 0;
    };
    const Case cases[] = {
        {"F{A, B}", {{"F", 1, 2, 4}, {"A", 2}, {"B", 3, 0, 0, true}}, "A B", 3},
        {"a range of 2^32 - 1", {{"F", 1, 1, 0xFFFFFFFFu}, {"A", 2}, {"B", 0xFFFFFFFEu, 0, 0, true}}, "A B", 3},
        {"a range holding the folder itself", {{"F", 1, 1, 4}, {"A", 2}, {"B", 3, 0, 0, true}}, "A B", 3},
        {"a child folder", {{"F", 1, 2, 4}, {"G", 2, 9, 10}, {"B", 3, 0, 0, true}}, "G/ B", 3},
        {"a duplicate name is freed, never linked",
         {{"F", 1, 2, 5}, {"A", 2}, {"A", 3}, {"B", 4, 0, 0, true}}, "A B", 3},
        {"a duplicate id keeps the first", {{"F", 1, 2, 4}, {"A", 2}, {"C", 2}, {"B", 3, 0, 0, true}}, "A B", 4},
        {"ids that never arrive", {{"F", 1, 2, 9}, {"B", 5, 0, 0, true}}, "B", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeReader reader;
        api->requestLeaderboardTree(Vexor::MakeFunctor(&reader, &TreeReader::onTree), "F");
        ASSERT_TRUE(passUntil([&] {
            Vexor::Stats::LeaderboardTree* tree = api->findLeaderboardTree("F");
            return tree != nullptr && tree->isHalfDone();
        })) << "the empty reply first";
        EXPECT_EQ(reader.tree.calls, 0) << "the last node completes";
        for (const NodeRow& row : c.nodes) {
            Vexor::Stats::LeaderboardTreeNode node(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
            node.setNodeName(row.name);
            node.setNodeId(row.id);
            node.setFirstChild(row.firstChild);
            node.setNext2Last(row.next2Last);
            node.setLastNode(row.last ? 1 : 0);
            node.setRootName("F");
            api->handleTreeNode(&node);
        }
        ASSERT_EQ(reader.tree.calls, 1) << "completed at once by the last node";
        auto* tree = static_cast<Vexor::Stats::LeaderboardTree*>(reader.tree.object);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(childNames(tree->getLeaderboardTreeTopFolder()), c.children);
        EXPECT_EQ(tree->getNodeCount(), c.nodeCount);
        EXPECT_TRUE(api->removeLeaderboardTree("F"));
    }
}

TEST_F(CommunityEndToEndTest, TreeErrorsUnknownRootsAndRemovalInProgress) {
    begin(false);
    createApis();
    signIn();
    Vexor::Stats::LeaderboardAPI* api = mHub->getLeaderboardAPI();
    mServer.respond(7, 17, [](const vexortest::WireFrame&) {
        return vexortest::ErrorScript(vexortest::ErrorField(Vexor::STATS_ERR_INVALID_FOLDER_ID));
    });
    TreeReader failed;
    api->requestLeaderboardTree(Vexor::MakeFunctor(&failed, &TreeReader::onTree), "F");
    ASSERT_TRUE(passUntil([&] { return failed.tree.calls == 1; }));
    EXPECT_EQ(failed.tree.error, 0x00030007) << "STATS_ERR_INVALID_FOLDER_ID";
    EXPECT_EQ(failed.tree.object, nullptr);
    EXPECT_EQ(api->findLeaderboardTree("F"), nullptr) << "the next request asks again";

    // A node of another root is ignored; removing a tree in progress cancels its request.
    mServer.respond(7, 17, [](const vexortest::WireFrame&) { return vexortest::ReplyScript({}); });
    TreeReader pending;
    api->requestLeaderboardTree(Vexor::MakeFunctor(&pending, &TreeReader::onTree), "F");
    Vexor::Stats::LeaderboardTreeNode stray(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    stray.setNodeName("X");
    stray.setRootName("X");
    stray.setLastNode(1);
    api->handleTreeNode(&stray);
    ASSERT_NE(api->findLeaderboardTree("F"), nullptr);
    EXPECT_EQ(api->findLeaderboardTree("F")->getNodeCount(), 0u);
    EXPECT_TRUE(api->removeLeaderboardTree("F"));
    EXPECT_EQ(pending.tree.calls, 1) << "cancelled inside the removal";
    EXPECT_EQ(pending.tree.error, Vexor::SDK_ERR_RPC_CANCELED);
    EXPECT_EQ(pending.tree.object, nullptr);
    for (int i = 0; i < 10; ++i)
        pass();
    EXPECT_EQ(pending.tree.calls, 1) << "once; the reply reaches no tree";
}

TEST_F(FriendsEndToEndTest, OneUserInTwoListsIsSharedAndUpdatedOncePerList) {
    FriendsScreen screen;
    AssociationList* friends = fetchFriends(screen);
    ASSERT_NE(friends, nullptr);
    AssociationListAPI* api = mHub->getAssociationListAPI();
    Vexor::Association::AssociationListInfo info(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    info.setName("recentPlayerList");
    info.setMaxSize(10);
    info.setVexorObjId((uint64_t(0x190001) << 32) | 2);
    Vexor::UserIdentification& user = info.getListMemberInfoVector().pull_back()->getUserData().getUserInfo();
    user.setVexorId(1001);
    user.setName("user1001");
    AssociationList* recent = api->createAssociationList(info);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(api->getListByType(Vexor::Association::RECENT_PLAYER_LIST_TYPE), recent);
    const Vexor::UserManager::User* shared = friends->getMemberByVexorId(1001)->getUser();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(recent->getMemberByVexorId(1001)->getUser(), shared) << "one cached user";

    Vexor::Association::MemberInfo update(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    update.setVexorId(1001);
    update.setIsOnline(0);
    screen.heard.clear();
    api->onNotifyMemberUpdated(&update);
    EXPECT_EQ(screen.heard.size(), 2u) << "once per list";
    EXPECT_FALSE(recent->getMemberByVexorId(1001)->isOnline());

    // Leaving one list keeps the user cached for the other.
    recent->clearLocalList();
    EXPECT_EQ(mHub->getUserManager()->getUserById(1001), shared);
    EXPECT_EQ(friends->getMemberByVexorId(1001)->getVexorId(), 1001u);
    api->removeListener(&screen);
}

namespace {

// Both callers of one record's request: what each received.
struct RecordCallers {
    Delivery first;
    Delivery second;
    size_t groups = 0;
    std::function<void()> afterFirst;  // run inside the first callback
    void onFirstList(Vexor::VexorError error, Vexor::JobId id, const Vexor::Stats::StatGroupList* list) {
        first = {first.calls + 1, error, id, const_cast<Vexor::Stats::StatGroupList*>(list)};
        if (afterFirst)
            afterFirst();
    }
    void onSecondList(Vexor::VexorError error, Vexor::JobId id, const Vexor::Stats::StatGroupList* list) {
        second = {second.calls + 1, error, id, const_cast<Vexor::Stats::StatGroupList*>(list)};
        groups = list ? list->getGroups().size() : 0;
    }
    void onFirstScopes(Vexor::VexorError error, Vexor::JobId id, const Vexor::Stats::KeyScopes* scopes) {
        first = {first.calls + 1, error, id, const_cast<Vexor::Stats::KeyScopes*>(scopes)};
        if (afterFirst)
            afterFirst();
    }
    void onSecondScopes(Vexor::VexorError error, Vexor::JobId id, const Vexor::Stats::KeyScopes* scopes) {
        second = {second.calls + 1, error, id, const_cast<Vexor::Stats::KeyScopes*>(scopes)};
        groups = scopes ? scopes->getKeyScopesMap().size() : 0;
    }
};

}  // namespace

TEST_F(CommunityEndToEndTest, SecondRecordRequestWaitsForTheFirstAndSharesItsResult) {
    begin(false);
    createApis();
    signIn();
    Vexor::Stats::StatsAPI* api = mHub->getStatsAPI();
    struct Case {
        const char* name = "";
        uint16_t command = 0;
        bool fail = false;
        bool release = false;
        bool releaseInFirst = false;  // the first caller releases the record and asks again
    };
    const Case cases[] = {
        {"group list", 3, false, false},
        {"group list refused", 3, true, false},
        {"group list released", 3, false, true},
        {"group list released and asked again by its first caller", 3, false, false, true},
        {"key scopes", 15, false, false},
        {"key scopes refused", 15, true, false},
        {"key scopes released and asked again by their first caller", 15, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fail) {
            mServer.respond(7, c.command, [](const vexortest::WireFrame&) {
                return vexortest::ErrorScript(vexortest::ErrorField(Vexor::STATS_ERR_UNKNOWN_STAT_GROUP));
            });
        } else {
            mStatsLists.serve(mServer);
        }
        api->releaseStatsGroupList();
        api->releaseKeyScope();
        EXPECT_EQ(api->getKeyScopesMap(), nullptr) << "no key-scope record held";
        size_t sentBefore = sent(7, c.command);
        RecordCallers callers;
        RecordCallers again;
        if (c.releaseInFirst) {
            callers.afterFirst = [&] {
                if (c.command == 3) {
                    api->releaseStatsGroupList();
                    api->requestStatsGroupList(Vexor::MakeFunctor(&again, &RecordCallers::onFirstList));
                } else {
                    api->releaseKeyScope();
                    api->requestKeyScopes(Vexor::MakeFunctor(&again, &RecordCallers::onFirstScopes));
                }
            };
        }
        Vexor::JobId firstId, secondId;
        if (c.command == 3) {
            firstId = api->requestStatsGroupList(Vexor::MakeFunctor(&callers, &RecordCallers::onFirstList));
            secondId = api->requestStatsGroupList(Vexor::MakeFunctor(&callers, &RecordCallers::onSecondList));
        } else {
            firstId = api->requestKeyScopes(Vexor::MakeFunctor(&callers, &RecordCallers::onFirstScopes));
            secondId = api->requestKeyScopes(Vexor::MakeFunctor(&callers, &RecordCallers::onSecondScopes));
        }
        EXPECT_NE(firstId, secondId);
        EXPECT_EQ(callers.first.calls + callers.second.calls, 0) << "never inside the call";
        if (c.command == 15) {
            ASSERT_NE(api->getKeyScopesMap(), nullptr) << "the waiting record's map";
            EXPECT_TRUE(api->getKeyScopesMap()->empty());
        }
        if (c.release) {
            api->releaseStatsGroupList();
            EXPECT_EQ(callers.first.error, Vexor::SDK_ERR_RPC_CANCELED) << "inside the release";
            EXPECT_EQ(callers.second.error, Vexor::SDK_ERR_RPC_CANCELED) << "inside the release";
        }
        ASSERT_TRUE(passUntil([&] { return callers.first.calls == 1 && callers.second.calls == 1; }));
        EXPECT_EQ(callers.second.jobId, secondId);
        if (c.releaseInFirst) {
            EXPECT_EQ(callers.first.error, Vexor::ERR_OK);
            EXPECT_NE(callers.first.object, nullptr);
            EXPECT_EQ(callers.second.error, Vexor::SDK_ERR_RPC_CANCELED)
                << "the record it waited for is gone, the new one still empty";
            EXPECT_EQ(callers.second.object, nullptr);
            ASSERT_TRUE(passUntil([&] { return again.first.calls == 1; }));
            EXPECT_EQ(again.first.error, Vexor::ERR_OK);
            EXPECT_EQ(sent(7, c.command) - sentBefore, 2u) << "asked again";
            continue;
        }
        EXPECT_EQ(sent(7, c.command) - sentBefore, 1u) << "one request";
        EXPECT_EQ(callers.second.error, callers.first.error) << "the first request's result";
        EXPECT_EQ(callers.second.object, callers.first.object);
        if (c.fail || c.release) {
            EXPECT_NE(callers.first.error, Vexor::ERR_OK);
            EXPECT_EQ(callers.second.object, nullptr) << "no record that its failed request destroyed";
        } else {
            EXPECT_EQ(callers.first.error, Vexor::ERR_OK);
            EXPECT_NE(callers.groups, 0u) << "the filled record, never the empty one";
            if (c.command == 15) {
                ASSERT_NE(api->getKeyScopesMap(), nullptr);
                EXPECT_EQ(api->getKeyScopesMap()->size(), callers.groups);
            }
        }
    }
}

namespace {

// Stands in for the game-manager and playgroup APIs, and for a census listener.
struct CensusHeard : public Vexor::CensusData::CensusConsumerListener,
                     public Vexor::CensusData::CensusDataAPIListener {
    CensusHeard(const char* who, std::vector<std::string>& log) : name(who), calls(log) {}
    void onCensusDataUpdate(const Vexor::CensusData::CensusDataByIndexMap* census) override {
        calls.push_back(name + " census " + std::to_string(census ? census->size() : 0));
        if (leaveOnUpdate != nullptr)
            leaveOnUpdate->removeCensusConsumer(this);
    }
    void onNotifyCensusData() override { calls.push_back(name + " notified"); }
    std::string name;
    std::vector<std::string>& calls;
    Vexor::CensusData::CensusDataAPI* leaveOnUpdate = nullptr;
};

struct SubscribeResult {
    int calls = 0;
    Vexor::VexorError error = -1;
    void onDone(Vexor::VexorError result) {
        ++calls;
        error = result;
    }
};

}  // namespace

TEST_F(CommunityEndToEndTest, CensusReachesConsumersThenListenersOnlyWhileAuthenticated) {
    begin(false);
    createApis();
    Vexor::CensusData::CensusDataAPI* api = mHub->getCensusDataAPI();
    std::vector<std::string> calls;
    CensusHeard games("games", calls), playgroups("playgroups", calls), listener("listener", calls);
    api->addCensusConsumer(&games);
    api->addCensusConsumer(&games);
    api->addCensusConsumer(&playgroups);
    api->addListener(&listener);
    Vexor::Component* proxy = mHub->getComponentManager(0)->getCensusDataComponent();
    proxy->handleNotification(1, nullptr, 0);
    EXPECT_TRUE(calls.empty()) << "not authenticated: dropped";

    SubscribeResult offline;
    api->subscribeToCensusData(Vexor::MakeFunctor(&offline, &SubscribeResult::onDone));
    EXPECT_EQ(offline.calls, 0) << "never inside the call";
    ASSERT_TRUE(passUntil([&] { return offline.calls == 1; }));
    EXPECT_EQ(offline.error, Vexor::SDK_ERR_NOT_CONNECTED);

    signIn();
    games.leaveOnUpdate = api;  // leaves inside its first update
    SubscribeResult subscribed;
    api->subscribeToCensusData(Vexor::MakeFunctor(&subscribed, &SubscribeResult::onDone));
    ASSERT_TRUE(passUntil([&] { return subscribed.calls == 1 && calls.size() >= 3; }));
    EXPECT_EQ(subscribed.error, Vexor::ERR_OK);
    EXPECT_EQ(calls, (std::vector<std::string>{"games census 2", "playgroups census 2", "listener notified"}))
        << "consumers in registration order, then listeners; one registration per consumer";
    calls.clear();
    proxy->handleNotification(1, nullptr, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"playgroups census 0", "listener notified"}))
        << "a consumer removed during a dispatch is not called again";

    calls.clear();
    mServer.closeClient();
    ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::INITIALIZED; }));
    proxy->handleNotification(1, nullptr, 0);
    EXPECT_TRUE(calls.empty()) << "the handler goes on leaving AUTHENTICATED";
    api->removeCensusConsumer(&playgroups);
    api->removeListener(&listener);
}

namespace {

struct StatsReader {
    Delivery scopes;
    Delivery group;
    Delivery view;
    Delivery again;
    void onScopes(Vexor::VexorError error, Vexor::JobId id, const Vexor::Stats::KeyScopes* result) {
        scopes = {scopes.calls + 1, error, id, const_cast<Vexor::Stats::KeyScopes*>(result)};
    }
    void onGroup(Vexor::VexorError error, Vexor::JobId id, Vexor::Stats::StatsGroup* result) {
        group = {group.calls + 1, error, id, result};
    }
    void onView(Vexor::VexorError error, Vexor::JobId id, Vexor::Stats::StatsView* result) {
        view = {view.calls + 1, error, id, result};
    }
    void onAgain(Vexor::VexorError error, Vexor::JobId id, Vexor::Stats::StatsView* result) {
        again = {again.calls + 1, error, id, result};
    }
};

// Owns the texts of one scope list for a test.
struct Scopes {
    typedef std::vector<std::pair<std::string, std::string>> Texts;
    explicit Scopes(Texts given) : texts(std::move(given)) {
        for (auto& text : texts)
            pairs.push_back({&text.first[0], &text.second[0]});
        for (auto& pair : pairs)
            list.push_back(&pair);
    }
    Scopes(const Scopes&) = delete;
    Scopes& operator=(const Scopes&) = delete;
    Texts texts;
    std::vector<Vexor::Stats::ScopeNameValue> pairs;
    Vexor::Stats::ScopeNameValueList list{Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test::scopes"};
};

}  // namespace

class StatsViewEndToEndTest : public CommunityEndToEndTest {
protected:
    // Signed in with the key scopes and group G (scope "season" given by the caller, 1 to 10).
    Vexor::Stats::StatsGroup* groupG(StatsReader& reader) {
        begin(false);
        createApis();
        signIn();
        Vexor::Stats::StatsAPI* api = mHub->getStatsAPI();
        api->requestKeyScopes(Vexor::MakeFunctor(&reader, &StatsReader::onScopes));
        api->requestStatsGroup(Vexor::MakeFunctor(&reader, &StatsReader::onGroup), "G");
        if (!passUntil([&] { return reader.scopes.calls == 1 && reader.group.calls == 1; }))
            return nullptr;
        return static_cast<Vexor::Stats::StatsGroup*>(reader.group.object);
    }
};

TEST_F(StatsViewEndToEndTest, ScopeValuesAreCheckedAgainstTheKeyScopes) {
    StatsReader reader;
    Vexor::Stats::StatsGroup* group = groupG(reader);
    ASSERT_NE(group, nullptr);
    const uint32_t entities[] = {11, 12};
    struct Case {
        const char* name = "";
        std::vector<std::pair<std::string, std::string>> scopes;
        Vexor::VexorError error = 0;
    };
    const Case cases[] = {
        {"a season in range", {{"season", "3"}}, Vexor::ERR_OK},
        {"the name in another case", {{"SEASON", "10"}}, Vexor::ERR_OK},
        {"total", {{"season", "Total"}}, Vexor::ERR_OK},
        {"out of range", {{"season", "11"}}, Vexor::Stats::STATS_ERR_BAD_SCOPE_INFO},
        {"none given", {}, Vexor::Stats::STATS_ERR_BAD_SCOPE_INFO},
        {"one too many", {{"season", "3"}, {"mode", "ctf"}}, Vexor::Stats::STATS_ERR_BAD_SCOPE_INFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scopes scopes(c.scopes);
        reader.view = Delivery();
        size_t before = sent(7, 16);
        Vexor::JobId id = group->createStatsView(Vexor::MakeFunctor(&reader, &StatsReader::onView), entities, 2, 0,
                                                 0, &scopes.list, 0, nullptr, nullptr, 0, 1);
        EXPECT_EQ(reader.view.calls, 0) << "never inside the call";
        ASSERT_TRUE(passUntil([&] { return reader.view.calls == 1; }));
        EXPECT_EQ(reader.view.error, c.error);
        EXPECT_EQ(reader.view.jobId, id);
        EXPECT_EQ(sent(7, 16) - before, c.error == Vexor::ERR_OK ? 1u : 0u) << "a refused scope is never sent";
        auto* view = static_cast<Vexor::Stats::StatsView*>(reader.view.object);
        if (c.error != Vexor::ERR_OK) {
            EXPECT_EQ(view, nullptr);
            EXPECT_EQ(group->getViewCount(), 0u) << "the failed view is destroyed";
            continue;
        }
        ASSERT_NE(view, nullptr);
        Scopes lookup(Scopes::Texts{{"season", c.scopes[0].second}});
        const Vexor::Stats::StatValues* values = view->getStatValues(&lookup.list);
        ASSERT_NE(values, nullptr) << "values from notification 50 under the view's key";
        EXPECT_EQ(values->getEntityStatsList().size(), 2u);
        view->release();
    }
}

TEST_F(StatsViewEndToEndTest, OverlappingRefreshIsRefusedAndAStreamWithoutItsLastRecordTimesOut) {
    StatsReader reader;
    Vexor::Stats::StatsGroup* group = groupG(reader);
    ASSERT_NE(group, nullptr);
    Scopes scopes(Scopes::Texts{{"season", "3"}});
    const uint32_t entities[] = {11};
    group->createStatsView(Vexor::MakeFunctor(&reader, &StatsReader::onView), entities, 1, 0, 0, &scopes.list, 0,
                           nullptr, nullptr, 0, 1);
    ASSERT_TRUE(passUntil([&] { return reader.view.calls == 1; }));
    auto* view = static_cast<Vexor::Stats::StatsView*>(reader.view.object);
    ASSERT_NE(view, nullptr);

    // The server acknowledges but never sends the last record.
    mServer.respond(7, 16, [](const vexortest::WireFrame&) { return vexortest::ReplyScript({}); });
    reader.view = Delivery();
    size_t sentBefore = sent(7, 16);
    Vexor::JobId pending = view->refresh(Vexor::MakeFunctor(&reader, &StatsReader::onView), &scopes.list);
    Vexor::JobId refused = view->refresh(Vexor::MakeFunctor(&reader, &StatsReader::onAgain), &scopes.list);
    EXPECT_EQ(reader.again.calls, 0) << "never inside the call";
    ASSERT_TRUE(passUntil([&] { return reader.again.calls == 1; }));
    EXPECT_EQ(reader.again.error, Vexor::SDK_ERR_IN_PROGRESS);
    EXPECT_EQ(reader.again.jobId, refused);
    EXPECT_EQ(reader.view.calls, 0) << "the first refresh still waits for its stream";

    for (int i = 0; i < 20; ++i)
        pass();  // the acknowledgement arrives
    EXPECT_EQ(sent(7, 16), sentBefore + 1) << "the refused refresh sent nothing";
    mClock.advance(9000);
    pass();
    EXPECT_EQ(reader.view.calls, 0) << "not before 10000 ms";
    mClock.advance(1500);
    ASSERT_TRUE(passUntil([&] { return reader.view.calls == 1; }, 200));
    EXPECT_EQ(reader.view.error, Vexor::SDK_ERR_RPC_TIMEOUT);
    EXPECT_EQ(reader.view.jobId, pending);
    EXPECT_EQ(reader.view.object, view);

    // A late last record completes nothing more.
    Vexor::Stats::KeyScopedStatValues late(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    late.setGroupName("G");
    late.setViewId(view->getViewId());
    late.setLast(1);
    mHub->getStatsAPI()->onGetStatsAsyncNotification(&late);
    EXPECT_EQ(reader.view.calls, 1);
    view->release();
    EXPECT_EQ(group->getViewCount(), 0u);
}

TEST_F(StatsViewEndToEndTest, NamedScopesMatchTheirListAndANumericRangeFromZeroTakesOnlyTotal) {
    StatsReader reader;
    ASSERT_NE(groupG(reader), nullptr);
    reader.group = Delivery();
    mHub->getStatsAPI()->requestStatsGroup(Vexor::MakeFunctor(&reader, &StatsReader::onGroup), "M");
    ASSERT_TRUE(passUntil([&] { return reader.group.calls == 1; }));
    auto* group = static_cast<Vexor::Stats::StatsGroup*>(reader.group.object);
    ASSERT_NE(group, nullptr);
    const uint32_t entities[] = {11};
    struct Case {
        const char* name = "";
        Scopes::Texts scopes;
        Vexor::VexorError error = 0;
    };
    const Case cases[] = {
        {"a listed mode", {{"mode", "ctf"}, {"tier", "total"}}, Vexor::ERR_OK},
        {"a listed mode in another case", {{"tier", "TOTAL"}, {"mode", "Dm"}}, Vexor::ERR_OK},
        {"an unlisted mode", {{"mode", "ffa"}, {"tier", "total"}}, Vexor::Stats::STATS_ERR_BAD_SCOPE_INFO},
        {"a tier inside a range from 0", {{"mode", "ctf"}, {"tier", "3"}}, Vexor::Stats::STATS_ERR_BAD_SCOPE_INFO},
        {"a tier of 0", {{"mode", "ctf"}, {"tier", "0"}}, Vexor::Stats::STATS_ERR_BAD_SCOPE_INFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scopes scopes(c.scopes);
        reader.view = Delivery();
        size_t before = sent(7, 16);
        group->createStatsView(Vexor::MakeFunctor(&reader, &StatsReader::onView), entities, 1, 0, 0, &scopes.list, 0,
                               nullptr, nullptr, 0, 1);
        ASSERT_TRUE(passUntil([&] { return reader.view.calls == 1; }));
        EXPECT_EQ(reader.view.error, c.error);
        EXPECT_EQ(sent(7, 16) - before, c.error == Vexor::ERR_OK ? 1u : 0u);
        if (auto* view = static_cast<Vexor::Stats::StatsView*>(reader.view.object))
            view->release();
    }
    EXPECT_EQ(group->getViewCount(), 0u);
}

TEST_F(StatsViewEndToEndTest, AggregateFlagsAreSentAndValuesAreFoundByOneValueOrTwoPairs) {
    StatsReader reader;
    Vexor::Stats::StatsGroup* group = groupG(reader);
    ASSERT_NE(group, nullptr);
    Scopes scopes(Scopes::Texts{{"season", "3"}});
    const uint32_t entities[] = {11};
    Vexor::Stats::AggregateCalcFlags flags;
    flags.setBits(0x80000005u);
    group->createStatsView(Vexor::MakeFunctor(&reader, &StatsReader::onView), entities, 1, 2, -1, &scopes.list, 9,
                           &flags, nullptr, 0, 1);
    ASSERT_TRUE(passUntil([&] { return reader.view.calls == 1; }));
    auto* view = static_cast<Vexor::Stats::StatsView*>(reader.view.object);
    ASSERT_NE(view, nullptr);
    vexortest::HeatValue request;
    ASSERT_TRUE(vexortest::DecodeHeat(lastSent(7, 16)->payload, &request));
    EXPECT_EQ(request.numberOf(0x8679F2), 0x80000005u) << "the caller's aggregate bits pass through";
    EXPECT_EQ(request.numberOf(0x8E9900), 9u) << "context id";
    EXPECT_EQ(view->getContextID(), 9u);
    EXPECT_EQ(view->getPeriodType(), 2);
    EXPECT_EQ(view->getPeriodOffset(), -1);
    uint32_t entityCount = 0;
    const uint32_t* kept = view->getEntityIDs(&entityCount);
    ASSERT_EQ(entityCount, 1u);
    EXPECT_EQ(kept[0], 11u);

    // A short refresh resends the stored bits; a full one without flags clears them.
    reader.view = Delivery();
    view->refresh(Vexor::MakeFunctor(&reader, &StatsReader::onView), &scopes.list);
    ASSERT_TRUE(passUntil([&] { return reader.view.calls == 1; }));
    ASSERT_TRUE(vexortest::DecodeHeat(lastSent(7, 16)->payload, &request));
    EXPECT_EQ(request.numberOf(0x8679F2), 0x80000005u);
    reader.view = Delivery();
    view->refresh(Vexor::MakeFunctor(&reader, &StatsReader::onView), entities, 1, 2, -1, &scopes.list, 9, nullptr, 0,
                  1);
    ASSERT_TRUE(passUntil([&] { return reader.view.calls == 1; }));
    ASSERT_TRUE(vexortest::DecodeHeat(lastSent(7, 16)->payload, &request));
    EXPECT_EQ(request.numberOf(0x8679F2), 0u);

    // Two-unit keys come from the server as "name;value|name;value".
    Vexor::Stats::KeyScopedStatValues pair(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    pair.setGroupName("G");
    pair.setViewId(view->getViewId());
    pair.setKeyString("season;3|mode;ctf");
    mHub->getStatsAPI()->onGetStatsAsyncNotification(&pair);

    struct Case {
        const char* name = "";
        std::function<const Vexor::Stats::StatValues*()> lookup;
        bool found = false;
        const char* log = nullptr;
    };
    const Case cases[] = {
        {"one value under the group's first scope", [&] { return view->getStatValues("3"); }, true},
        {"one value absent", [&] { return view->getStatValues("4"); }, false,
         "[StatsAPI] Warning: No stats retrieved for keyscope (season) value (4)\n"},
        {"one null value", [&] { return view->getStatValues(static_cast<const char*>(nullptr)); }, false,
         "[StatsAPI] Warning: No stats retrieved for keyscope (season) value ()\n"},
        {"two pairs in order", [&] { return view->getStatValues("season", "3", "mode", "ctf"); }, true},
        {"two pairs, other letter case", [&] { return view->getStatValues("SEASON", "3", "Mode", "CTF"); }, true},
        {"two pairs swapped", [&] { return view->getStatValues("mode", "ctf", "season", "3"); }, false,
         "[StatsAPI] Warning: No stats retrieved for keyscope (mode,season) values (ctf, 3)\n"},
        {"two pairs with nulls", [&] { return view->getStatValues("season", nullptr, nullptr, "x"); }, false,
         "[StatsAPI] Warning: No stats retrieved for keyscope (season,) values (, x)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        EXPECT_EQ(c.lookup() != nullptr, c.found);
        EXPECT_EQ(mLog, c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
    }
    view->release();
}

// A view's rows and the cached key scopes are records of the caller that the
// reply decodes into: their texts must outlive the receive buffer.
TEST_F(CommunityEndToEndTest, TextsDecodedIntoACallersRecordOutliveLaterTraffic) {
    Vexor::Stats::Leaderboard* board = nullptr;
    ASSERT_NO_FATAL_FAILURE(signInWithCore(&board));
    BoardReader reader;
    struct Keeper {
        int calls = 0;
        Vexor::Stats::GlobalLeaderboardView* view = nullptr;
        void onView(Vexor::VexorError, Vexor::JobId, Vexor::Stats::GlobalLeaderboardView* made) {
            ++calls;
            view = made;
        }
    } keeper;
    board->createGlobalLeaderboardView(Vexor::MakeFunctor(&keeper, &Keeper::onView), 1, 100, nullptr, 0, 0, nullptr,
                                       0);
    ASSERT_TRUE(passUntil([&] { return keeper.calls == 1; }));
    ASSERT_NE(keeper.view, nullptr);
    StatsReader stats;
    mHub->getStatsAPI()->requestKeyScopes(Vexor::MakeFunctor(&stats, &StatsReader::onScopes));
    ASSERT_TRUE(passUntil([&] { return stats.scopes.calls == 1; }));
    // More replies through the same receive buffer.
    for (int i = 0; i < 3; ++i) {
        BoardReader again;
        board->createGlobalLeaderboardView(Vexor::MakeFunctor(&again, &BoardReader::onView), 1, 100, nullptr, 0, 0,
                                           nullptr, 0);
        ASSERT_TRUE(passUntil([&] { return again.view.calls == 1; }));
    }
    std::vector<std::string> names;
    for (const auto* row : keeper.view->getStatValues().getRows())
        names.push_back(row->getEntityName());
    EXPECT_EQ(names, (std::vector<std::string>{"ace", "bo", "cy"}));
    std::vector<std::string> scopes;
    for (const auto& scope : mHub->getStatsAPI()->getKeyScopes()->getKeyScopesMap())
        scopes.push_back(scope.first.c_str());
    EXPECT_EQ(scopes, (std::vector<std::string>{"mode", "season", "tier"}));
    keeper.view->release();
}

namespace {

struct FolderReader {
    Delivery folder;
    Delivery boards;
    Delivery busy;
    Delivery folders;
    size_t boardCount = 0;
    void onFolder(Vexor::VexorError error, Vexor::JobId id, Vexor::Stats::LeaderboardFolder* result) {
        folder = {folder.calls + 1, error, id, result};
    }
    void onBoards(Vexor::VexorError error, Vexor::JobId id, const Vexor::vector<Vexor::Stats::Leaderboard*>* list) {
        boards = {boards.calls + 1, error, id, const_cast<Vexor::vector<Vexor::Stats::Leaderboard*>*>(list)};
        boardCount = list ? list->size() : 0;
    }
    void onBusy(Vexor::VexorError error, Vexor::JobId id, const Vexor::vector<Vexor::Stats::Leaderboard*>* list) {
        busy = {busy.calls + 1, error, id, const_cast<Vexor::vector<Vexor::Stats::Leaderboard*>*>(list)};
    }
    void onFolders(Vexor::VexorError error, Vexor::JobId id,
                   const Vexor::vector<Vexor::Stats::LeaderboardFolder*>* list) {
        folders = {folders.calls + 1, error, id, const_cast<Vexor::vector<Vexor::Stats::LeaderboardFolder*>*>(list)};
    }
};

}  // namespace

// When each kind of answer reaches its functor: answers the API has at hand
// and refusals on a later idle, never inside the call; cancelled API requests
// inside the release; jobs of a released view never.
TEST_F(StatsViewEndToEndTest, CallbackTiming) {
    StatsReader stats;
    BoardReader boards;
    FriendsScreen screen;
    SubscribeResult census;
    RecordCallers lists;
    Vexor::Stats::StatsGroup* group = nullptr;
    Vexor::Stats::StatsView* view = nullptr;
    // Scope lists allocate from the hub's groups: made once it has begun.
    std::unique_ptr<Scopes> season, outOfRange;
    const uint32_t entities[] = {11};
    struct Row {
        const char* name = "";
        std::function<Delivery*()> call;
        std::function<void()> release;  // right after the call, before any idle
        Vexor::VexorError error = 0;
        bool insideRelease = false;
        bool silent = false;
    };
    Delivery censusDelivery;
    FolderReader folders;
    Vexor::Stats::LeaderboardFolder* folder = nullptr;
    AssociationList* friends = nullptr;
    // A list's request completion and a job of one member.
    struct Done {
        Delivery update;
        Delivery member;
        void onUpdate(const AssociationList*, const AssociationList::MemberInfoVector*, Vexor::VexorError error,
                      Vexor::JobId id) {
            update = {update.calls + 1, error, id, nullptr};
        }
        void onMember(Vexor::VexorError error, Vexor::JobId id) { member = {member.calls + 1, error, id, nullptr}; }
    } done;
    auto stat = [&]() { return static_cast<Vexor::Stats::StatsAPI*>(mHub->getStatsAPI()); };
    const Row offline[] = {
        {"census while not connected",
         [&] {
             mHub->getCensusDataAPI()->subscribeToCensusData(Vexor::MakeFunctor(&census, &SubscribeResult::onDone));
             return &censusDelivery;
         },
         nullptr, Vexor::SDK_ERR_NOT_CONNECTED},
    };
    const Row online[] = {
        {"cached board",
         [&] {
             mHub->getLeaderboardAPI()->requestLeaderboard(Vexor::MakeFunctor(&boards, &BoardReader::onBoard), "Core");
             return &boards.board;
         },
         nullptr, Vexor::ERR_OK},
        {"cached stats group",
         [&] {
             stat()->requestStatsGroup(Vexor::MakeFunctor(&stats, &StatsReader::onGroup), "G");
             return &stats.group;
         },
         nullptr, Vexor::ERR_OK},
        {"cached key scopes",
         [&] {
             stat()->requestKeyScopes(Vexor::MakeFunctor(&stats, &StatsReader::onScopes));
             return &stats.scopes;
         },
         nullptr, Vexor::ERR_OK},
        {"bad scope",
         [&] {
             group->createStatsView(Vexor::MakeFunctor(&stats, &StatsReader::onAgain), entities, 1, 0, 0,
                                    &outOfRange->list, 0, nullptr, nullptr, 0, 1);
             return &stats.again;
         },
         nullptr, Vexor::Stats::STATS_ERR_BAD_SCOPE_INFO},
        {"list without a name",
         [&] {
             mHub->getAssociationListAPI()->getListForUser(
                 1001, "", Vexor::MakeFunctor(&screen, &FriendsScreen::onListForUser));
             return &screen.forUser;
         },
         nullptr, Vexor::Association::ASSOCIATIONLIST_ERR_INVALID_LIST_NAME},
        {"view refresh released",
         [&] {
             view->refresh(Vexor::MakeFunctor(&stats, &StatsReader::onAgain), &season->list);
             return &stats.again;
         },
         [&] { view->release(); }, Vexor::ERR_OK, false, true},
        {"stats group list released",
         [&] {
             stat()->requestStatsGroupList(Vexor::MakeFunctor(&lists, &RecordCallers::onFirstList));
             return &lists.first;
         },
         [&] { stat()->releaseStatsGroupList(); }, Vexor::SDK_ERR_RPC_CANCELED, true},
        {"member job of a member removed",
         [&] {
             mHub->getScheduler()->scheduleFunctor(Vexor::MakeFunctor(&done, &Done::onMember), Vexor::ERR_OK,
                                                   Vexor::JobId(), friends->getMemberList()[0]);
             return &done.member;
         },
         [&] { friends->clearLocalList(); }, Vexor::ERR_OK, false, true},
        {"folder delivery of a hierarchy released",
         [&] {
             folder->requestChildLeaderboardFolderList(Vexor::MakeFunctor(&folders, &FolderReader::onFolders));
             return &folders.folders;
         },
         [&] { mHub->getLeaderboardAPI()->releaseLeaderboardHierarchy(); }, Vexor::ERR_OK, false, true},
        {"board request released",
         [&] {
             mHub->getLeaderboardAPI()->requestLeaderboard(Vexor::MakeFunctor(&boards, &BoardReader::onBoard),
                                                           "Other");
             return &boards.board;
         },
         [&] { mHub->getLeaderboardAPI()->releaseLeaderboardHierarchy(); }, Vexor::SDK_ERR_RPC_CANCELED, true},
        // Last: leaving AUTHENTICATED drops the lists.
        {"list request of a list dropped",
         [&] {
             Vexor::TdfStructVector<Vexor::Association::ListMemberId> ids(
                 Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP,
                 "test::ids");
             ids.pull_back()->setVexorId(1002);
             friends->addUsersToList(ids, Vexor::MakeFunctor(&done, &Done::onUpdate));
             return &done.update;
         },
         [&] { mHub->getLoginManager(0)->logoutPersona(); }, Vexor::ERR_OK, false, true},
    };
    auto run = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        stats = StatsReader();
        boards = BoardReader();
        lists = RecordCallers();
        screen.forUser = Delivery();
        const size_t directory = mHub->getScheduler()->getFunctorDirectorySize();
        Delivery* delivery = row.call();
        EXPECT_EQ(delivery->calls + census.calls, 0) << "never inside the call";
        if (row.release) {
            row.release();
            EXPECT_EQ(delivery->calls, row.insideRelease ? 1 : 0);
        }
        if (row.silent) {
            for (int i = 0; i < 30; ++i)
                pass();
            EXPECT_EQ(delivery->calls, 0) << "a released object's job ends silently";
            EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), directory) << "and leaves no functor behind";
            return;
        }
        if (delivery == &censusDelivery) {
            ASSERT_TRUE(passUntil([&] { return census.calls == 1; }));
            EXPECT_EQ(census.error, row.error);
            census = SubscribeResult();
            return;
        }
        ASSERT_TRUE(passUntil([&] { return delivery->calls >= 1; }));
        for (int i = 0; i < 5; ++i)
            pass();
        EXPECT_EQ(delivery->calls, 1) << "exactly once";
        EXPECT_EQ(delivery->error, row.error);
    };

    begin(false);
    season.reset(new Scopes(Scopes::Texts{{"season", "3"}}));
    outOfRange.reset(new Scopes(Scopes::Texts{{"season", "11"}}));
    createApis();
    for (const Row& row : offline)
        run(row);
    signIn();
    // Fill the caches and make one view.
    mHub->getLeaderboardAPI()->requestLeaderboard(Vexor::MakeFunctor(&boards, &BoardReader::onBoard), "Core");
    stat()->requestKeyScopes(Vexor::MakeFunctor(&stats, &StatsReader::onScopes));
    stat()->requestStatsGroup(Vexor::MakeFunctor(&stats, &StatsReader::onGroup), "G");
    ASSERT_TRUE(passUntil([&] { return boards.board.calls == 1 && stats.scopes.calls == 1 && stats.group.calls == 1; }));
    group = static_cast<Vexor::Stats::StatsGroup*>(stats.group.object);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(stats.scopes.error, Vexor::ERR_OK);
    ASSERT_NE(stat()->getKeyScopes(), nullptr);
    group->createStatsView(Vexor::MakeFunctor(&stats, &StatsReader::onView), entities, 1, 0, 0, &season->list, 0,
                           nullptr, nullptr, 0, 1);
    ASSERT_TRUE(passUntil([&] { return stats.view.calls == 1; }));
    view = static_cast<Vexor::Stats::StatsView*>(stats.view.object);
    ASSERT_NE(view, nullptr);
    // A folder and the friends list at hand.
    mHub->getLeaderboardAPI()->requestLeaderboardFolder(Vexor::MakeFunctor(&folders, &FolderReader::onFolder), "F");
    Vexor::TdfStructVector<Vexor::Association::ListSetting> settings(
        Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP,
        "test::settings");
    settings.pull_back()->setListName("friendList");
    mHub->getAssociationListAPI()->getLists(settings, Vexor::MakeFunctor(&screen, &FriendsScreen::onLists));
    ASSERT_TRUE(passUntil([&] { return folders.folder.calls == 1 && screen.listsCalls == 1; }));
    folder = static_cast<Vexor::Stats::LeaderboardFolder*>(folders.folder.object);
    ASSERT_NE(folder, nullptr);
    friends = mHub->getAssociationListAPI()->getListByType(Vexor::Association::FRIEND_LIST_TYPE);
    ASSERT_NE(friends, nullptr);
    ASSERT_FALSE(friends->getMemberList().empty());
    for (const Row& row : online)
        run(row);
}

// Each API's memory group on its own counting allocator; the hub outlives no
// allocator, since TearDown stops it before the members go.
class CountedGroupsEndToEndTest : public FriendsEndToEndTest {
protected:
    VexorTest::CountingAllocator mStatsGroup, mBoardsGroup, mCensusGroup, mListsGroup;
};

// Owners keep the capacity of their containers, so each figure is taken after
// a first round has warmed them: from then on every release and every logout
// must give back all that the round took.
TEST_F(CountedGroupsEndToEndTest, EachGroupReturnsToItsLevelAfterEachReleaseAndLogoutAndToNothingAtShutdown) {
    begin(false);
    createApis(&mStatsGroup, &mBoardsGroup, &mCensusGroup, &mListsGroup);
    VexorTest::CountingAllocator* groups[] = {&mStatsGroup, &mBoardsGroup, &mCensusGroup, &mListsGroup};
    for (VexorTest::CountingAllocator* group : groups)
        EXPECT_GT(group->live(), 0u) << "each API lives in its own group";
    std::vector<size_t> afterLogout;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        signIn();

        // A leaderboard view released inside its own callback, twice.
        BoardReader boards;
        mHub->getLeaderboardAPI()->requestLeaderboard(Vexor::MakeFunctor(&boards, &BoardReader::onBoard), "Core");
        ASSERT_TRUE(passUntil([&] { return boards.board.calls == 1; }));
        auto* board = static_cast<Vexor::Stats::Leaderboard*>(boards.board.object);
        ASSERT_NE(board, nullptr);
        size_t before = 0;
        for (int view = 0; view < 2; ++view) {
            before = mBoardsGroup.live();
            board->createGlobalLeaderboardView(Vexor::MakeFunctor(&boards, &BoardReader::onView), 1, 100, nullptr, 0,
                                               0, nullptr, 0);
            ASSERT_TRUE(passUntil([&] { return boards.view.calls == view + 1; }));
        }
        EXPECT_EQ(boards.rows.size(), 6u);
        EXPECT_EQ(mBoardsGroup.live(), before) << "the view and its rows are freed";

        // A stats view filled from notification 50, released, twice.
        StatsReader stats;
        Vexor::Stats::StatsAPI* statsApi = mHub->getStatsAPI();
        statsApi->requestKeyScopes(Vexor::MakeFunctor(&stats, &StatsReader::onScopes));
        statsApi->requestStatsGroup(Vexor::MakeFunctor(&stats, &StatsReader::onGroup), "G");
        ASSERT_TRUE(passUntil([&] { return stats.scopes.calls == 1 && stats.group.calls == 1; }));
        auto* group = static_cast<Vexor::Stats::StatsGroup*>(stats.group.object);
        ASSERT_NE(group, nullptr);
        Scopes scopes(Scopes::Texts{{"season", "3"}});
        const uint32_t entities[] = {11, 12};
        for (int view = 0; view < 2; ++view) {
            before = mStatsGroup.live();
            group->createStatsView(Vexor::MakeFunctor(&stats, &StatsReader::onView), entities, 2, 0, 0, &scopes.list,
                                   0, nullptr, nullptr, 0, 1);
            ASSERT_TRUE(passUntil([&] { return stats.view.calls == view + 1; }));
            auto* made = static_cast<Vexor::Stats::StatsView*>(stats.view.object);
            ASSERT_NE(made, nullptr);
            ASSERT_NE(made->getStatValues("3"), nullptr);
            EXPECT_GT(mStatsGroup.live(), before);
            made->release();
        }
        EXPECT_EQ(mStatsGroup.live(), before) << "the view and its values are freed";

        // Friends: members up to the list's maximum come from its pool.
        FriendsScreen screen;
        AssociationListAPI* lists = mHub->getAssociationListAPI();
        lists->addListener(&screen);
        Vexor::TdfStructVector<Vexor::Association::ListSetting> settings(
            Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP,
            "test::settings");
        settings.pull_back()->setListName("friendList");
        lists->getLists(settings, Vexor::MakeFunctor(&screen, &FriendsScreen::onLists));
        ASSERT_TRUE(passUntil([&] { return screen.listsCalls == 1; }));
        AssociationList* friends = lists->getListByType(Vexor::Association::FRIEND_LIST_TYPE);
        ASSERT_NE(friends, nullptr);
        before = mListsGroup.live();
        ASSERT_TRUE(update(screen, friends, 1002 + 2 * round, true));
        ASSERT_TRUE(update(screen, friends, 1003 + 2 * round, true));
        EXPECT_EQ(friends->getMemberList().size(), 3u + 2u * round);
        EXPECT_EQ(mListsGroup.live(), before) << "no member storage beyond the pool";
        lists->removeListener(&screen);

        // Logout frees lists, boards and stats groups; completed key scopes stay until released.
        mServer.closeClient();
        ASSERT_TRUE(passUntil([&] { return userState() == Vexor::VexorStateProvider::INITIALIZED; }));
        statsApi->releaseKeyScope();
        std::vector<size_t> levels;
        for (VexorTest::CountingAllocator* counted : groups)
            levels.push_back(counted->live());
        if (round == 1) {
            EXPECT_EQ(levels, afterLogout) << "a second round leaves every group as the first did";
        }
        afterLogout = levels;
    }

    stop();
    for (VexorTest::CountingAllocator* counted : groups) {
        EXPECT_EQ(counted->live(), 0u);
        EXPECT_EQ(counted->mBadFrees, 0);
    }
}

// The requester may remove its tree, or release the whole hierarchy, from
// inside the completion, whichever of the reply and the last node completes
// it: the tree is freed once and nothing touches it afterwards (ASan).
TEST_F(CountedGroupsEndToEndTest, TreeRemovedOrReleasedInsideItsOwnCompletionIsFreedOnce) {
    begin(false);
    createApis(&mStatsGroup, &mBoardsGroup, &mCensusGroup, &mListsGroup);
    signIn();
    Vexor::Stats::LeaderboardAPI* api = mHub->getLeaderboardAPI();
    struct Ender {
        Vexor::Stats::LeaderboardAPI* api = nullptr;
        bool release = false;
        Delivery tree;
        bool removed = false;
        void onTree(Vexor::VexorError error, Vexor::JobId jobId, Vexor::Stats::LeaderboardTree* result) {
            tree = {tree.calls + 1, error, jobId, result};
            if (release)
                api->releaseLeaderboardHierarchy();
            else
                removed = api->removeLeaderboardTree("F");
        }
    };
    struct Case {
        const char* name = "";
        bool nodesFirst = false;
        bool release = false;
    };
    const Case cases[] = {
        {"reply first, removed", false, false},
        {"reply first, released", false, true},
        {"last node first, removed", true, false},
        {"last node first, released", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mStatsLists.streamBeforeReply = c.nodesFirst;
        Ender ender;
        ender.api = api;
        ender.release = c.release;
        Vexor::JobId id = api->requestLeaderboardTree(Vexor::MakeFunctor(&ender, &Ender::onTree), "F");
        ASSERT_TRUE(passUntil([&] { return ender.tree.calls == 1; }));
        for (int i = 0; i < 10; ++i)
            pass();
        EXPECT_EQ(ender.tree.calls, 1);
        EXPECT_EQ(ender.tree.error, Vexor::ERR_OK);
        EXPECT_EQ(ender.tree.jobId, id);
        EXPECT_EQ(ender.removed, !c.release);
        EXPECT_EQ(api->findLeaderboardTree("F"), nullptr);
        EXPECT_EQ(mBoardsGroup.mBadFrees, 0);
    }
}

// A first refresh that fails hands the creator null; the creator may then
// release the whole hierarchy, the view's board included: the view is
// already gone and is freed once (ASan).
TEST_F(CountedGroupsEndToEndTest, FailedFirstRefreshWhoseCallbackReleasesTheBoardIsFreedOnce) {
    Vexor::Stats::Leaderboard* board = nullptr;
    ASSERT_NO_FATAL_FAILURE(signInWithCore(&board, &mStatsGroup, &mBoardsGroup, &mCensusGroup, &mListsGroup));
    Vexor::Stats::LeaderboardAPI* api = mHub->getLeaderboardAPI();
    mServer.respond(7, 12, [](const vexortest::WireFrame&) {
        return vexortest::ErrorScript(vexortest::ErrorField(Vexor::STATS_ERR_INVALID_LEADERBOARD_ID));
    });
    struct Releaser {
        Vexor::Stats::LeaderboardAPI* api = nullptr;
        Delivery view;
        size_t viewsDuringCall = 99;
        Vexor::Stats::Leaderboard* board = nullptr;
        void onView(Vexor::VexorError error, Vexor::JobId jobId, Vexor::Stats::GlobalLeaderboardView* result) {
            view = {view.calls + 1, error, jobId, result};
            viewsDuringCall = board->getViewCount();
            api->releaseLeaderboardHierarchy();
        }
    } releaser;
    releaser.api = api;
    releaser.board = board;
    board->createGlobalLeaderboardView(Vexor::MakeFunctor(&releaser, &Releaser::onView), 1, 100, nullptr, 0, 0,
                                       nullptr, 0);
    ASSERT_TRUE(passUntil([&] { return releaser.view.calls == 1; }));
    for (int i = 0; i < 10; ++i)
        pass();
    EXPECT_EQ(releaser.view.calls, 1);
    EXPECT_EQ(releaser.view.error, 0x00020007) << "STATS_ERR_INVALID_LEADERBOARD_ID";
    EXPECT_EQ(releaser.view.object, nullptr);
    EXPECT_EQ(releaser.viewsDuringCall, 0u) << "the failed view is destroyed before the creator hears of it";
    EXPECT_EQ(api->findLeaderboard("Core"), nullptr);
    EXPECT_EQ(mBoardsGroup.mBadFrees, 0);
}

TEST_F(CommunityEndToEndTest, FolderGatheringNeverDeliversAPartialListAsSuccess) {
    begin(false);
    createApis();
    signIn();
    Vexor::Stats::LeaderboardAPI* api = mHub->getLeaderboardAPI();
    FolderReader reader;
    api->requestLeaderboardFolder(Vexor::MakeFunctor(&reader, &FolderReader::onFolder), "F");
    ASSERT_TRUE(passUntil([&] { return reader.folder.calls == 1; }));
    auto* folder = static_cast<Vexor::Stats::LeaderboardFolder*>(reader.folder.object);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(api->findLeaderboardFolder(1), folder);
    EXPECT_EQ(api->findLeaderboardFolderByName("F"), folder);
    EXPECT_TRUE(folder->hasChildLeaderboards());
    EXPECT_FALSE(folder->hasChildFolders());

    // No child folders: an empty list at once, nothing sent.
    size_t before = mServer.requests().size();
    folder->requestChildLeaderboardFolderList(Vexor::MakeFunctor(&reader, &FolderReader::onFolders));
    EXPECT_EQ(reader.folders.calls, 0) << "never inside the call";
    pass();
    EXPECT_EQ(reader.folders.error, Vexor::ERR_OK);
    ASSERT_NE(reader.folders.object, nullptr);
    EXPECT_EQ(mServer.requests().size(), before);

    // Board A (0x40000002) is served, board B (0x40000003) is refused.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        reader.boards = Delivery();
        reader.busy = Delivery();
        Vexor::JobId id = folder->requestChildLeaderboardList(Vexor::MakeFunctor(&reader, &FolderReader::onBoards));
        folder->requestChildLeaderboardList(Vexor::MakeFunctor(&reader, &FolderReader::onBusy));
        ASSERT_TRUE(passUntil([&] { return reader.boards.calls == 1 && reader.busy.calls == 1; }));
        EXPECT_EQ(reader.busy.error, Vexor::SDK_ERR_IN_PROGRESS);
        EXPECT_EQ(reader.busy.object, nullptr);
        EXPECT_EQ(reader.boards.error, 0x00020007) << "STATS_ERR_INVALID_LEADERBOARD_ID: the gathering failed";
        EXPECT_EQ(reader.boards.object, nullptr) << "no partial list";
        EXPECT_EQ(reader.boards.jobId, id);
    }
    EXPECT_NE(api->findLeaderboard("A"), nullptr) << "A was fetched and cached";
    EXPECT_EQ(sent(7, 10), 3u) << "A once, then B in each round: a later request starts again";
}
