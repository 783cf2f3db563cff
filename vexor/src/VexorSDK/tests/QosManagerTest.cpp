// The QoS manager against loopback QoS servers, through a real connection:
// preAuth names three ping sites on three servers (one never answers
// probes), the pass measures the two that answer, the silent one reads
// unknown, and the network information goes to the server once after the
// login. The clock stands still on the test's thread and moves one
// millisecond on every read from another (the probe socket's receive
// thread), so every probe's round trip takes time however slow the machine;
// the test moves it on by hand to let the silent site time out.
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/qosmanager.h"
#include "qosdatatypes.h"

#include "HubTestSupport.h"
#include "LoginTestSupport.h"
#include "online/FakeAuthentication.h"
#include "online/FakeOnlineServer.h"
#include "qos/FakeQosServer.h"

#include <TavvySDK/tavvysock/netconn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Vexor::VexorStateProvider;
using Vexor::ConnectionManager::QosManager;

const char* const kPassword = "correct horse battery";

std::atomic<uint32_t> sTicks{5000};
// Set while the socket layer's receive thread may already be reading the clock.
std::atomic<std::thread::id> sTestThread;
uint32_t TickingClock(void*) {
    return std::this_thread::get_id() == sTestThread.load() ? sTicks.load() : sTicks.fetch_add(1);
}

class QosManagerTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void SetUp() override {
        ASSERT_EQ(NetConnStartup(""), 0);
        sTestThread.store(std::this_thread::get_id());
        NetTickSetSource(&TickingClock, nullptr);
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", kPassword));
        mServer.serveAuthentication(&mAuthentication);
        mPumped = {&mRedirector, &mServer};
        for (vexortest::FakeQosServer* site : {&mAlpha, &mBeta, &mSilent})
            ASSERT_TRUE(site->Start());
        vexortest::TQosServerSettings silent;
        silent.mAnswerLatency = false;
        mSilent.SetSettings(silent);
    }
    void TearDown() override {
        if (mHub)
            mHub->getLoginManager(0)->removeListener(&mEvents);
        stop();
        for (vexortest::FakeQosServer* site : {&mAlpha, &mBeta, &mSilent})
            site->Stop();
        NetConnShutdown(0);
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    void connect() {
        vexortest::FakeUtilSettings settings;
        settings.pingSites = {{"alpha", "127.0.0.1", mAlpha.HttpPort()},
                              {"beta", "127.0.0.1", mBeta.HttpPort()},
                              {"gamma", "127.0.0.1", mSilent.HttpPort()}};
        settings.bandwidthSite = {"", "127.0.0.1", mAlpha.HttpPort()};
        settings.latencyProbes = 4;
        mServer.serveUtil(settings);
        Vexor::VexorHub::InitParameters params = Params();
        params.Secure = false;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = mRedirector.port();
        ASSERT_EQ(start(params), Vexor::ERR_OK);
        mHub->getLoginManager(0)->addListener(&mEvents);
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        manager()->connect(Vexor::ConnectionManager::ConnectionManager::ConnectCb(), false);
        ASSERT_TRUE(pumpUntil([&] { return mHub->getUserState(0) == VexorStateProvider::CONNECTED; }));
    }
    Vexor::ConnectionManager::ConnectionManager* manager() const { return mHub->getConnectionManager(); }
    int32_t latency(const char* alias) const {
        const auto& map = manager()->getQosManager().getNetworkInfo().getPingSiteLatencyByAliasMap();
        for (const auto& entry : map)
            if (std::strcmp(entry.first.c_str(), alias) == 0)
                return entry.second;
        return -1;
    }
    bool measured(const char* alias) const {
        return latency(alias) > 0 && latency(alias) < QosManager::LATENCY_UNKNOWN;
    }
    // The answering sites measured with the clock standing, then time moved
    // on until `done` (the silent site's request times out after 5000 ms).
    bool runPass(const std::function<bool()>& done) {
        if (!pumpUntil([&] { return measured("alpha") && measured("beta"); }, 400000))
            return false;
        return VexorTest::PassUntil(
            [&] {
                sTicks.fetch_add(50);
                pass();
            },
            done, 2000);
    }
    size_t networkInfoUpdates() const {
        size_t count = 0;
        for (const vexortest::WireFrame& request : mServer.requests())
            count += request.component == 0x7802 && request.command == 20 ? 1 : 0;
        return count;
    }

    vexortest::FakeOnlineServer mRedirector;
    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
    vexortest::FakeQosServer mAlpha;
    vexortest::FakeQosServer mBeta;
    vexortest::FakeQosServer mSilent;
    VexorTest::LoginEvents mEvents;
};

// Counts the connection manager's listener calls.
struct LatencyListener : Vexor::ConnectionManager::ConnectionManagerListener {
    void onQosPingSiteLatencyRetrieved() override { ++calls; }
    int calls = 0;
};

TEST_F(QosManagerTest, PassMeasuresTheSitesAndReportsOnceAfterTheLogin) {
    connect();
    LatencyListener listener;
    manager()->getDispatcher().addDispatchee(&listener);
    EXPECT_FALSE(manager()->initialQosPingSiteLatencyRetrieved()) << "the pass runs";
    ASSERT_TRUE(runPass([&] { return manager()->initialQosPingSiteLatencyRetrieved(); }));
    EXPECT_GT(latency("alpha"), 0);
    EXPECT_LT(latency("alpha"), QosManager::LATENCY_UNKNOWN) << "measured";
    EXPECT_GT(latency("beta"), 0);
    EXPECT_LT(latency("beta"), QosManager::LATENCY_UNKNOWN) << "measured on its own port";
    EXPECT_EQ(latency("gamma"), QosManager::LATENCY_UNKNOWN) << "the silent site";
    EXPECT_EQ(listener.calls, 1) << "the listeners hear of the finished pass once";
    EXPECT_EQ(mAlpha.Requests().empty() || mBeta.Requests().empty(), false) << "both servers were asked";
    EXPECT_EQ(networkInfoUpdates(), 0u) << "nothing before the login asks for it";

    Vexor::LoginManager::LoginManager* login = mHub->getLoginManager(0);
    login->startLoginProcess();
    ASSERT_TRUE(pumpUntil([&] { return mEvents.has("displayLogin"); }));
    login->login("player@example.test", kPassword, nullptr, Vexor::Authentication::UNKNOWN);
    ASSERT_TRUE(pumpUntil([&] { return mEvents.has("personas Vandrel,Second"); }));
    login->loginPersona("Vandrel");
    ASSERT_TRUE(pumpUntil([&] { return mHub->getUserState(0) == VexorStateProvider::AUTHENTICATED; }));
    ASSERT_TRUE(pumpUntil([&] { return networkInfoUpdates() == 1; }));
    for (int i = 0; i < 50; ++i)
        pass();
    EXPECT_EQ(networkInfoUpdates(), 1u) << "one updateNetworkInfo after AUTHENTICATED";
    EXPECT_EQ(listener.calls, 1);
    manager()->getDispatcher().removeDispatchee(&listener);
}

TEST_F(QosManagerTest, PassStartedBeforeTheReleaseStillEnds) {
    connect();
    ASSERT_TRUE(runPass([&] { return manager()->initialQosPingSiteLatencyRetrieved(); }));
    // The module's release is queued for the next scheduler pass: start a
    // new pass before it runs.
    ASSERT_TRUE(manager()->refreshQosPingSiteLatency());
    EXPECT_FALSE(manager()->getQosManager().isQosProcessFinished());
    ASSERT_TRUE(VexorTest::PassUntil(
        [&] {
            sTicks.fetch_add(50);
            pass();
        },
        [&] { return manager()->getQosManager().isQosProcessFinished(); }, 2000))
        << "the second pass ends";
}

}  // namespace
