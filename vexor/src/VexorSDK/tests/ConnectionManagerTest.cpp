// The connection manager on loopback with a virtual clock: the way from
// connect to CONNECTED through the fake redirector and server, every way back
// to INITIALIZED, the keep-alive and the server configuration lookups.
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/vexorconnection.h"
#include "utilcomponent.h"

#include "HubTestSupport.h"
#include "online/FakeOnlineServer.h"
#include "online/HeatWire.h"
#include "upnp/FakeUpnpGateway.h"

#include "TavvySDK/proto/protoupnp.h"
#include "TavvySDK/tavvysock/tavvylib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Vexor::VexorStateProvider;
using VexorTest::HubEnvironment;
using State = VexorStateProvider::VexorState;
using Vexor::ConnectionManager::ConnectionManager;

// One notification as the handler received it. The old state is left out, since a test can read
// the path from the sequence of new states.
struct Change {
    uint32_t user;
    State state;
    Vexor::VexorError error;
};

// Stores notifications in the order they arrive. A test that clears `changes` midway judges only
// what follows, and `back()` is then the latest notification.
class ChangeLog : public Vexor::VexorStateEventHandler {
public:
    void onVexorStateChange(VexorStateProvider*, uint32_t user, State, State newState,
                            Vexor::VexorError error) override {
        changes.push_back({user, newState, error});
    }
    // Drops user and error so that a whole path can be compared with one vector; tests that care
    // about those two read `changes` directly.
    std::vector<State> states() const {
        std::vector<State> out;
        for (const Change& change : changes)
            out.push_back(change.state);
        return out;
    }
    std::vector<Change> changes;
};

// Flattens each connect callback to "error:first message", with nothing after the colon when the
// list is empty. Error 5 with the message "x" would be stored as "5:x". An empty `calls` means the
// callback did not run.
struct RedirectorMessages {
    void onConnect(Vexor::VexorError error, const Vexor::TdfPrimitiveVector<Vexor::TdfString<1025>>* messages) {
        calls.push_back(std::to_string(error) + ":" + (messages->empty() ? "" : (*messages)[0].c_str()));
    }
    std::vector<std::string> calls;
};

// Two instances of the same fake play the two roles on loopback: mRedirector answers the lookup
// and mServer is the server it points to. A test calls begin() once per hub, then connect() or
// connectFully(), and moves mClock itself when time has to pass.
class ConnectionManagerTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void SetUp() override { mPumped = {&mRedirector, &mServer}; }
    // The handler has to come off while the hub still exists, because manager() goes through mHub.
    // The allocator is checked only after stop(), so every test here also checks that the hub gave
    // back all its memory.
    void TearDown() override {
        if (mHub)
            manager()->removeStateEventHandler(&mChanges);
        stop();
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    // Must run before manager() or state() is used. The parameters are complete before start()
    // takes them, and the server answers are scripted afterwards, which is early enough because
    // nothing connects until connect(). A failed ASSERT leaves only this function, not the calling
    // test.
    void begin(const std::map<std::string, std::string>& config = {}, uint32_t users = 1) {
        Vexor::VexorHub::InitParameters params = Params();
        params.UserCount = users;
        params.EnableQos = false;
        params.Secure = false;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = mRedirector.port();
        ASSERT_EQ(start(params), Vexor::ERR_OK);
        manager()->addStateEventHandler(&mChanges);
        vexortest::FakeUtilSettings settings;
        settings.config = config;
        mServer.serveUtil(settings);
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
    }
    // Fetched through mHub on every call and never cached, because some tests stop the hub and
    // begin again within one test body.
    ConnectionManager* manager() const { return mHub->getConnectionManager(); }
    State state() const { return manager()->getState(); }
    void connect(bool silent = false) {
        manager()->connect(ConnectionManager::ConnectCb(&mMessages, &RedirectorMessages::onConnect), silent);
    }
    // Waits for the whole path, so the server configuration has arrived when it returns. A
    // time-out here records a failure but returns only from this helper.
    void connectFully() {
        connect();
        ASSERT_TRUE(pumpUntil([&] { return state() == VexorStateProvider::CONNECTED; })) << "connected";
    }
    // Passes with the clock moved on by stepMs before each, until `done` or maxPasses.
    bool advanceUntil(uint32_t stepMs, const std::function<bool()>& done, int maxPasses) {
        return VexorTest::PassUntil(
            [&] {
                // The clock moves before the pass, so after n passes it stands exactly n * stepMs
                // later. Tests that check the elapsed time rely on this.
                mClock.advance(stepMs);
                pass();
            },
            done, maxPasses);
    }
    // Counts everything still in the server's request list, so the result is a running total.
    // Tests compare totals before and after a step, or call clearRequests() between cases.
    size_t requestsOf(uint16_t component, uint16_t command) const {
        size_t count = 0;
        for (const vexortest::WireFrame& request : mServer.requests())
            count += request.component == component && request.command == command ? 1 : 0;
        return count;
    }

    vexortest::FakeOnlineServer mRedirector;
    vexortest::FakeOnlineServer mServer;
    // The manager holds this object's address from begin() until TearDown() removes it, so it has
    // to stay a member of the fixture and not become a local of a test.
    ChangeLog mChanges;
    RedirectorMessages mMessages;
};

// The normal path, with two users to show that notifications belong to the connection and are not
// repeated per user. The second half connects again and checks the log without a pass in between,
// so the refusal has to happen inside the call.
TEST_F(ConnectionManagerTest, ConnectPassesStatesSixToNineOnceEach) {
    begin({}, 2);
    EXPECT_EQ(state(), VexorStateProvider::INITIALIZED);
    connectFully();
    EXPECT_EQ(mChanges.states(), (std::vector<State>{VexorStateProvider::NETWORK_INITIALIZE_TRANSITION,
                                                 VexorStateProvider::NETWORK_INITIALIZED,
                                                 VexorStateProvider::CONNECT_TRANSITION, VexorStateProvider::CONNECTED}));
    for (const Change& change : mChanges.changes) {
        EXPECT_EQ(change.user, 0u) << "one notification per change, for user index 0, with two users";
        EXPECT_EQ(change.error, Vexor::ERR_OK);
    }
    EXPECT_TRUE(HubEnvironment::connects().empty()) << "the network was online: no NetConnConnect";
    EXPECT_TRUE(mMessages.calls.empty()) << "no redirector messages, no callback";
    EXPECT_STREQ(manager()->getServerVersion(), "Fake Online Server 1.0");
    EXPECT_STREQ(manager()->getServerAddress(), "127.0.0.1");

    // Emptied first, so that even one notification from the second connect would show.
    mChanges.changes.clear();
    connect();
    EXPECT_TRUE(mChanges.changes.empty()) << "connect while CONNECTED is a no-op";
    EXPECT_TRUE(logHas("ConnectionManager::Connect: Attempting to connect while already connected. Action is a no-op."));
}

// Holds the network status at 0 to stop the attempt in its first phase, then connects again from
// there. Only a connect while CONNECTED is ignored; this one restarts the bring-up, so the counts
// go from one connect and no disconnect to two connects and one disconnect.
TEST_F(ConnectionManagerTest, NetworkBroughtUpWithParametersAndTakenDownBeforeARetry) {
    begin();
    HubEnvironment::connStatus() = 0;  // not yet up
    connect();
    for (int i = 0; i < 5; ++i)
        pass();
    EXPECT_EQ(state(), VexorStateProvider::NETWORK_INITIALIZE_TRANSITION) << "no silent flag: waits without limit";
    ASSERT_EQ(HubEnvironment::connects().size(), 1u);
    EXPECT_EQ(HubEnvironment::connects()[0], "0x51580004 silent=false peerport=7673 ")
        << "production title code, the game port and empty additional parameters";
    EXPECT_EQ(HubEnvironment::disconnects(), 0);

    connect(true);
    EXPECT_EQ(HubEnvironment::disconnects(), 1) << "a second bring-up takes the network down first";
    ASSERT_EQ(HubEnvironment::connects().size(), 2u);
    EXPECT_EQ(HubEnvironment::connects()[1], "0x51580004 silent=true peerport=7673 ");

    // Only now does the network report itself online. The restarted attempt must then run through
    // to CONNECTED, which shows that taking the network down did not leave it stuck.
    HubEnvironment::connStatus() = TavvyFourCC("+onl");
    ASSERT_TRUE(pumpUntil([&] { return state() == VexorStateProvider::CONNECTED; }));
}

// The twelve digits after the dollar sign become six pairs joined by colons. The text is set
// before begin(), so it is in place whenever the client reads it.
TEST_F(ConnectionManagerTest, PreAuthCarriesTheHardwareAddressAsColonPairs) {
    HubEnvironment::macText() = "$A1b2c3d4e5f6";
    begin();
    connectFully();
    vexortest::HeatValue preAuth;
    // Relies on preAuth being the first request the server sees after the connection opens. The
    // two numbers below are member tags: the first finds a nested record, the second the text
    // inside it.
    ASSERT_TRUE(vexortest::DecodeHeat(mServer.requests()[0].payload, &preAuth));
    const vexortest::HeatValue* info = preAuth.find(0x8E9BA6);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->textOf(0xB618C0), "A1:b2:c3:d4:e5:f6") << "the dollar sign dropped, the digits' case kept";
}

// Every way back to INITIALIZED, each on the virtual clock.
TEST_F(ConnectionManagerTest, FailuresEndInInitializedWithTheirError) {
    enum class Fault { SilentPreAuth, SilentFirstPing, LatePreAuth, DupWhileConnected, FailWhileConnected,
                       DupWhileNetworkComesUp, SilentNetworkNeverUp };
    struct Case {
        const char* name;
        Fault fault;
        Vexor::VexorError error;
    } cases[] = {
        {"preAuth unanswered", Fault::SilentPreAuth, Vexor::SDK_ERR_RPC_TIMEOUT},
        {"first ping unanswered", Fault::SilentFirstPing, Vexor::SDK_ERR_SERVER_DISCONNECT},
        {"preAuth answered after its time-out", Fault::LatePreAuth, Vexor::SDK_ERR_RPC_TIMEOUT},
        {"'-dup' while connected", Fault::DupWhileConnected, Vexor::ERR_DUPLICATE_LOGIN},
        {"'-err' while connected", Fault::FailWhileConnected, Vexor::ERR_DISCONNECTED},
        {"'-dup' while the network comes up", Fault::DupWhileNetworkComesUp, Vexor::ERR_DISCONNECTED},
        {"silent connect, network never up", Fault::SilentNetworkNeverUp, Vexor::ERR_DISCONNECTED},
    };
    // Each case runs on a hub of its own. Note that the same '-dup' status gives two different
    // errors: ERR_DUPLICATE_LOGIN once connected, but plain ERR_DISCONNECTED while the network is
    // still coming up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the old hub stops first, and the list is cleared after it, so
        // notifications from the shutdown are not counted. The network status must be set back to
        // online because several cases leave it at 0, '-dup' or '-err'.
        VexorTest::HubFixtureBase::stop();
        mChanges.changes.clear();
        HubEnvironment::connStatus() = TavvyFourCC("+onl");
        mServer.clearRequests();
        begin();
        vexortest::FakeScript script;
        script.action = vexortest::FakeAction::Silence;
        // Scripted after begin(), which installs the ordinary util answers; the fault has to take
        // the place of one of them. Component 9 is util, with command 7 for preAuth and 2 for
        // ping.
        switch (c.fault) {
        case Fault::SilentPreAuth:
            mServer.script(9, 7, script);
            break;
        case Fault::SilentFirstPing:
            mServer.script(9, 2, script);
            break;
        case Fault::LatePreAuth:
            mServer.respond(9, 7, [](const vexortest::WireFrame& request) {
                vexortest::FakeScript late = vexortest::UtilAnswer(request, vexortest::FakeUtilSettings(), 0);
                // A request waits 10000 ms, so a reply held back for 10500 ms finds its job
                // already timed out. It then falls into the 150 steps of 100 ms further down,
                // which check that it changes nothing.
                late.delayMs = 10500;
                return late;
            });
            break;
        default:
            break;
        }
        // Must come before connect(): with the network already online the manager would skip the
        // bring-up, and these two cases would test something else.
        if (c.fault == Fault::DupWhileNetworkComesUp || c.fault == Fault::SilentNetworkNeverUp)
            HubEnvironment::connStatus() = 0;
        const uint32_t startedAt = mClock.now();
        connect(c.fault == Fault::SilentNetworkNeverUp);
        if (c.fault == Fault::DupWhileConnected || c.fault == Fault::FailWhileConnected) {
            ASSERT_TRUE(pumpUntil([&] { return state() == VexorStateProvider::CONNECTED; }));
            // The status changes only after CONNECTED is reached, since the error depends on the
            // phase in which the manager sees it.
            HubEnvironment::connStatus() = TavvyFourCC(c.fault == Fault::DupWhileConnected ? "-dup" : "-err");
        }
        if (c.fault == Fault::DupWhileNetworkComesUp) {
            // This pass lets the attempt see status 0 and settle into waiting, so the '-dup'
            // arrives in the middle of the bring-up and not at its start.
            pass();
            HubEnvironment::connStatus() = TavvyFourCC("-dup");
        }
        if (c.fault == Fault::SilentNetworkNeverUp) {
            // Steps of 500 ms reach 500, 1000, 1500 and 2000, so the fourth pass must end the
            // attempt. An earlier or later end would change the difference checked below; the
            // limit of 10 passes is only a stop.
            ASSERT_TRUE(advanceUntil(500, [&] { return state() == VexorStateProvider::INITIALIZED; }, 10));
            EXPECT_EQ(mClock.now() - startedAt, 2000u) << "on the first pass at which 2000 ms have passed";
        } else {
            // 400 steps of 100 ms allow 40 seconds of virtual time, well beyond the 10-second
            // request time-out that the slowest cases wait for.
            ASSERT_TRUE(advanceUntil(100, [&] { return state() == VexorStateProvider::INITIALIZED; }, 400));
        }
        EXPECT_EQ(mChanges.changes.back().error, c.error);
        // Nothing arrives late: whatever the server still sends is dropped.
        for (int i = 0; i < 150; ++i) {
            mClock.advance(100);
            pass();
        }
        EXPECT_EQ(state(), VexorStateProvider::INITIALIZED) << "a late reply does not revive the connection";
        EXPECT_EQ(mChanges.changes.back().state, VexorStateProvider::INITIALIZED);
        mServer.serveUtil();
    }
}

TEST_F(ConnectionManagerTest, RedirectorMessagesAndFailureReachTheConnectCallback) {
    begin();
    mRedirector.scriptRedirectorError(0x0010, {"client too old"});
    connect();
    // Four changes are the two network states, CONNECT_TRANSITION and then INITIALIZED. The count
    // equals that of a successful connect, so the state has to be checked as well.
    ASSERT_TRUE(pumpUntil([&] { return mChanges.changes.size() == 4; }));
    EXPECT_EQ(state(), VexorStateProvider::INITIALIZED);
    // The value is taken from the notification and then expected in the callback text, so the test
    // requires both reports to carry the same error without fixing which one it is.
    const Vexor::VexorError lookupError = mChanges.changes.back().error;
    EXPECT_NE(lookupError, Vexor::ERR_OK);
    EXPECT_EQ(mMessages.calls, (std::vector<std::string>{std::to_string(lookupError) + ":client too old"}))
        << "the redirector's messages with the lookup's error";
    // A failed lookup must end the attempt before the game server is contacted at all.
    EXPECT_EQ(mServer.connections(), 0u);
}

// Covers disconnect() in two phases. During an attempt it has no effect, so CONNECTED is still
// reached. Once connected it works in two steps: CONNECT_TRANSITION inside the call, INITIALIZED
// on the next pass.
TEST_F(ConnectionManagerTest, DisconnectActsOnlyWhenConnected) {
    begin();
    connect();
    manager()->disconnect(Vexor::ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return state() == VexorStateProvider::CONNECTED; }))
        << "a disconnect before CONNECTED leaves the attempt running";
    mChanges.changes.clear();
    manager()->disconnect(Vexor::ERR_OK);
    EXPECT_EQ(state(), VexorStateProvider::CONNECT_TRANSITION) << "at once";
    pass();
    EXPECT_EQ(mChanges.states(), (std::vector<State>{VexorStateProvider::CONNECT_TRANSITION, VexorStateProvider::INITIALIZED}));
    // The error handed to disconnect() is what the last notification carries, so a deliberate
    // disconnect can be told from a lost connection.
    EXPECT_EQ(mChanges.changes.back().error, Vexor::ERR_OK);
    EXPECT_EQ(manager()->getConnection()->getConnectionState(), Vexor::VexorConnection::STATE_DISCONNECTED);

    mChanges.changes.clear();
    connect();
    ASSERT_TRUE(pumpUntil([&] { return state() == VexorStateProvider::CONNECTED; })) << "and back";
    // A reconnect starts from the first state again: INITIALIZED also means that the network phase
    // has to be gone through once more.
    EXPECT_EQ(mChanges.changes.front().state, VexorStateProvider::NETWORK_INITIALIZE_TRANSITION);
}

// The period is measured from the last request of any kind, not from the last ping. The test first
// keeps the connection busy, then leaves it quiet to find the exact limit, and finally lets a ping
// go unanswered.
TEST_F(ConnectionManagerTest, KeepAliveOnlyAfterSilenceLongerThanThePeriod) {
    begin({{"pingPeriodInMs", "1000"}});
    connectFully();
    ASSERT_EQ(manager()->getPingPeriodMs(), 1000);
    const uint32_t lastRequest = manager()->getConnection()->getLastRequestTime();
    ASSERT_EQ(requestsOf(9, 2), 1u) << "the first ping";

    // Application traffic every 600 ms keeps the connection alive by itself.
    auto* util = static_cast<Vexor::Util::UtilComponent*>(manager()->getComponentManager(0)->getUtilComponent());
    // Five rounds of 600 ms add up to 3000 ms, three times the period, yet the gap between two
    // requests stays at 600 ms. A timer counting from the last ping would have fired here.
    for (int i = 0; i < 5; ++i) {
        for (int step = 0; step < 6; ++step) {
            mClock.advance(100);
            pass();
        }
        Vexor::ClientMetrics metrics(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        util->setClientMetrics(metrics, Vexor::Util::UtilComponent::SetClientMetricsCb());
    }
    EXPECT_EQ(requestsOf(9, 2), 1u) << "requests within the period: no keep-alive";

    // Quiet: exactly the period is not enough, one millisecond more is.
    const uint32_t quietFrom = manager()->getConnection()->getLastRequestTime();
    // The metrics requests must have moved the last request time; otherwise the limits set from
    // quietFrom would prove nothing.
    ASSERT_GT(quietFrom, lastRequest);
    mClock.set(quietFrom + 1000);
    for (int i = 0; i < 5; ++i)
        pass();
    EXPECT_EQ(requestsOf(9, 2), 1u) << "quiet for exactly the period";
    // The comparison is strict: 1000 ms of silence sends nothing, 1001 ms does. The clock is set
    // to an absolute value so that earlier steps cannot blur this limit.
    mClock.set(quietFrom + 1001);
    ASSERT_TRUE(pumpUntil([&] { return requestsOf(9, 2) == 2; }, 50)) << "quiet for longer: a keep-alive ping";
    mClock.advance(500);
    for (int i = 0; i < 5; ++i)
        pass();
    EXPECT_EQ(requestsOf(9, 2), 2u) << "not again within the period";
    EXPECT_EQ(state(), VexorStateProvider::CONNECTED);

    // An unanswered keep-alive means the server is lost.
    vexortest::FakeScript silence;
    silence.action = vexortest::FakeAction::Silence;
    mServer.script(9, 2, silence);
    // 200 steps of 200 ms give 40 seconds, enough for one more period of silence plus the
    // 10-second time-out of the ping.
    ASSERT_TRUE(advanceUntil(200, [&] { return state() == VexorStateProvider::INITIALIZED; }, 200));
    EXPECT_EQ(mChanges.changes.back().error, Vexor::SDK_ERR_SERVER_DISCONNECT);
}

// Values below 1000 fall back to 15000, and that includes text that parses to a small number:
// "abc" gives 0 and "42abc" gives 42. There is no upper limit besides int32, so "99999999999"
// saturates to INT32_MAX and is kept.
TEST_F(ConnectionManagerTest, PingPeriodFromTheServerConfiguration) {
    struct Case {
        const char* value;  // null: key absent
        int32_t period;
    } cases[] = {
        {nullptr, 15000}, {"999", 15000}, {"1000", 1000}, {"abc", 15000}, {"42abc", 15000},
        {"-5", 15000},    {"99999999999", INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        // The configuration arrives during connect, so each value needs a new hub and a full
        // connection.
        VexorTest::HubFixtureBase::stop();
        std::map<std::string, std::string> config;
        if (c.value)
            config["pingPeriodInMs"] = c.value;
        begin(config);
        connectFully();
        EXPECT_EQ(manager()->getPingPeriodMs(), c.period);
    }
}

TEST_F(ConnectionManagerTest, ServerConfigurationLookups) {
    begin({{"n", "42abc"}, {"letters", "abc"}, {"big", "99999999999"}, {"small", "-99999999999"},
           {"blanks", "  -17 "}, {"plus", "+8"}, {"Key", "upper"}});
    // The 7 is a marker: a lookup that finds nothing must leave it alone. It is set again before
    // each case, because a successful lookup overwrites it.
    int32_t number = 7;
    const char* text = nullptr;
    EXPECT_FALSE(manager()->getServerConfigInt("n", &number)) << "empty before any connection";
    connectFully();
    // `found` tells whether the key exists, not whether its value is a number, so "abc" is found
    // and reads as 0. Parsing skips leading blanks, accepts a sign and stops at the first
    // character that is not a digit.
    struct Case {
        const char* key;
        bool found;
        int32_t number;
    } cases[] = {
        {"n", true, 42},           {"letters", true, 0},         {"big", true, INT32_MAX},
        {"small", true, INT32_MIN}, {"blanks", true, -17},       {"plus", true, 8},
        {"missing", false, 7},     {"key", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        number = 7;
        EXPECT_EQ(manager()->getServerConfigInt(c.key, &number), c.found);
        EXPECT_EQ(number, c.number) << "saturated to int32; untouched when missing";
    }
    ASSERT_TRUE(manager()->getServerConfigString("Key", &text));
    EXPECT_STREQ(text, "upper");
    EXPECT_FALSE(manager()->getServerConfigString("KEY", &text)) << "keys compare case-sensitively";
    manager()->disconnect(Vexor::ERR_OK);
    pass();
    EXPECT_TRUE(manager()->getServerConfigInt("n", &number)) << "a disconnect keeps the configuration";
}

// The client does not ask the server again: it adds the local time that has passed to the time it
// was given. 2500 ms count as 2 whole seconds. The difference is 0 because both sides read the
// same virtual clock.
TEST_F(ConnectionManagerTest, ServerTimeCarriedForwardByTheLocalClock) {
    begin();
    connectFully();
    // The fake's ServerTime is the virtual clock in whole seconds when it answered.
    const uint32_t base = manager()->getServerTimeUtc();
    mClock.advance(2500);
    EXPECT_EQ(manager()->getServerTimeUtc(), base + 2);
    EXPECT_EQ(manager()->getTimeDifference(), 0);
}

// A router the network library's UPnP client has found is reported once, by
// name, through setClientMetrics at the first keep-alive; none without one.
TEST_F(ConnectionManagerTest, UpnpRouterIsReportedOnceThroughTheClientMetrics) {
    vexortest::FakeUpnpGateway gateway;
    // Started before its port is read, and the search address is set before the search begins, so
    // the client looks on loopback and not on the real network.
    ASSERT_TRUE(gateway.Start());
    ProtoUpnpSetSearchAddress(0x7F000001u, gateway.SearchPort());
    ProtoUpnpRefT* upnp = ProtoUpnpCreate();  // the shared client the manager asks
    ASSERT_NE(upnp, nullptr);
    ASSERT_EQ(ProtoUpnpControl(upnp, TavvyFourCC("macr"), TavvyFourCC("dscg"), 0, nullptr), 0);
    // The search and description run on the gateway's threads: a bound of
    // about 30 s, which only a hang reaches.
    ASSERT_TRUE(VexorTest::PassUntil(
                    [&] {
                        ProtoUpnpUpdate(upnp);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    },
                                     [&] {
                                         return ProtoUpnpStatus(upnp, TavvyFourCC("idle"), nullptr, 0) == 1 &&
                                                ProtoUpnpStatus(upnp, TavvyFourCC("macr"), nullptr, 0) == 0;
                                     },
                                     30000))
        << "the router is found";

    // The hub starts only after the router is known, so the first keep-alive already has something
    // to report and the count below does not depend on timing.
    begin({{"pingPeriodInMs", "1000"}});
    connectFully();
    EXPECT_EQ(requestsOf(9, 22), 0u) << "nothing before the first keep-alive";
    // The ping from connect counts as one, so the total must be 2 after the first keep-alive and 3
    // after the second. The second round is there to show that the metrics are not sent again.
    for (int keepAlive = 0; keepAlive < 2; ++keepAlive) {
        mClock.advance(1001);
        ASSERT_TRUE(pumpUntil([&] { return requestsOf(9, 2) == size_t(2 + keepAlive); }, 50)) << "a keep-alive ping";
    }
    ASSERT_EQ(requestsOf(9, 22), 1u) << "reported once";
    for (const vexortest::WireFrame& request : mServer.requests()) {
        if (request.component != 9 || request.command != 22)
            continue;
        vexortest::HeatValue metrics;
        ASSERT_TRUE(vexortest::DecodeHeat(request.payload, &metrics));
        EXPECT_EQ(metrics.numberOf(0xD73D21), uint64_t(Vexor::UPNP_ENABLED));
        EXPECT_EQ(metrics.textOf(0xD64976), "Example Networks Gateway 7");
    }
    // The hub is stopped here and not left to TearDown(), because its manager asks the shared UPnP
    // client, which is destroyed on the next line.
    stop();
    ProtoUpnpDestroy(upnp);
    ProtoUpnpSetSearchAddress(0xEFFFFFFAu, 1900);
    gateway.Stop();
}

}  // namespace
