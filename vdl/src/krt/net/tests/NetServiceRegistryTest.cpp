// The service registry on loopback. A remote service publishes a remote
// listener (behind the tests' balancer and bridge) and browsing clients, plain
// talkers, are told of the services added and removed and of user-data
// changes; a service whose bridge no longer knows it fails its test and is
// dropped within ten seconds of engine clock. Publishers played by plain
// talkers show the registry's rules for names and repeated descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetBridgeServers.h"
#include "NetTestSupport.h"
#include "krt/net/krtNetService.h"
#include "krt/net/krtNetServiceRegistry.h"
#include "krt/net/service/CNetServiceRegistry.h"
#include "krt/net/service/CNetServiceRemote.h"

namespace {

using namespace vdl::krt;
using nettest::TName;
using vdl::krtNetConnection;
using vdl::krtNetInt64;
using R = vdl::krtNetConnection;

// Reads the first eight bytes as an id and gives a default id for a shorter payload. It also
// serves for the answer to a connect request, an eight-byte message that starts with the service
// id.
krtNetInt64 IdOf(const nettest::MessageLog::TEntry& entry) {
    krtNetInt64 id;
    if (entry.mBytes.size() >= 8) std::memcpy(&id, entry.mBytes.data(), 8);
    return id;
}

// Picks one record out of a payload that may hold several, such as the server list. A payload too
// short for that index gives the empty record, so the caller's comparison fails and nothing is
// read past the end.
TServiceServerMsg RecordOf(const nettest::MessageLog::TEntry& entry, size_t index = 0) {
    TServiceServerMsg record = NetEmptyServiceServerMsg();
    if (entry.mBytes.size() >= (index + 1) * sizeof record) {
        std::memcpy(static_cast<void*>(&record), entry.mBytes.data() + index * sizeof record, sizeof record);
    }
    return record;
}

// User data travels without a terminator, so the text's length comes from the byte count.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A talker to the registry that registers the messages the test plays.
struct RegistryPeer {
    // Creates the talker and registers the messages of both directions. It returns true only once
    // the talker is online, so callers can send straight away.
    bool Connect(uint16_t port) {
        if (!vdl::krtNetConnection_CreateLocalTalker(mTalker, "127.0.0.1", port, mLog.Listener())) return false;
        const vdl::krtNetDataRW* raw = &vdl::krtNetDataRW_Raw;
        const auto record = vdl::dtl::TypeId<TServiceServerMsg>();
        const auto id = vdl::dtl::TypeId<krtNetInt64>();
        const auto bytes = vdl::dtl::TypeId<unsigned char>();
        // The next three are requests without data, so they need no type, size or reader.
        mAddBrowser = mTalker.AddMsg(gid_InfAddNewBrowser);
        mRemoveBrowser = mTalker.AddMsg(gid_InfRemoveBrowser);
        mAsk = mTalker.AddMsg(gid_AskConnectService);
        mDesc = mTalker.AddMsg(gid_InfServiceDesc, record, sizeof(TServiceServerMsg), raw);
        mUserData = mTalker.AddMsg(gid_InfServiceUserData, bytes, vdl::krtNetMsgVariableSize, raw);
        // These are the messages the registry sends. They share one log, so the tests can check
        // the order in which different kinds arrive.
        for (const vdl::krtNetMsgDesc& desc :
             {mTalker.AddMsg(gid_InfServerList, record, sizeof(TServiceServerMsg), raw),
              mTalker.AddMsg(gid_InfServiceAdded, record, sizeof(TServiceServerMsg), raw),
              mTalker.AddMsg(gid_InfServiceRemoved, id, 8, raw),
              mTalker.AddMsg(gid_InfUserDataChangedStep0, id, 8, raw),
              mTalker.AddMsg(gid_InfUserDataChangedStep1, bytes, vdl::krtNetMsgVariableSize, raw),
              mTalker.AddMsg(gid_ResConnectService, vdl::dtl::TypeId<TResConnectServiceMsg>(), 8, raw)}) {
            desc.AddResponse(mAtPeer.Response());
        }
        return nettest::PumpUntil([&] { return mLog.Count(R::eResult_Online) == 1; });
    }
    // Announces a service as a publisher of this engine would, without a bridge.
    bool Publish(const char* name, uint16_t port) {
        // Counted before asking, so that a second Publish on the same peer waits for its own
        // answer and does not accept the earlier one. The last test does this when its first peer
        // publishes "Alpha" and later "Delta".
        const int answers = mAtPeer.Count("ResConnectService");
        mTalker.Send(mAsk, 0);
        if (!nettest::PumpUntil([&] { return mAtPeer.Count("ResConnectService") == answers + 1; })) return false;
        // The wait has just ended on the answer, so it is the newest entry in the log; it carries
        // the id that the description must name.
        mServiceId = IdOf(mAtPeer.mEntries.back());
        return Describe(name, port);
    }
    // Describes the service under the id in mServiceId, which stays at its default until the peer
    // has asked for one. The result tells whether the message was sent, not whether the registry
    // accepted it.
    bool Describe(const char* name, uint16_t port) {
        TServiceServerMsg record = NetEmptyServiceServerMsg();
        NetSetRecordText(record.mAddress, "127.0.0.1");
        record.mPort = port;
        record.mServiceId = mServiceId;
        NetSetRecordText(record.mName, name);
        NetSetRecordText(record.mFullName, name);
        NetSetRecordText(record.mType, "_gr4game._tcp");
        return mTalker.Send(mDesc, vdl::krtNetMakeData(&record, 1), 0);
    }
    // Leaves out the answers to connect requests, so that comparisons cover the notices meant for
    // browsers.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : mAtPeer.mEntries) {
            if (entry.mName != "ResConnectService") names.push_back(entry.mName);
        }
        return names;
    }

    krtNetConnection mTalker;
    nettest::ResultLog mLog;
    nettest::MessageLog mAtPeer;
    vdl::krtNetMsgDesc mAddBrowser, mRemoveBrowser, mAsk, mDesc, mUserData;
    krtNetInt64 mServiceId;
};

// Fixture around one registry on a free port. A service can be published through the engine's own
// remote service, which needs the bridge and the balancer, or by a RegistryPeer that plays the
// publisher's messages itself.
class NetServiceRegistry : public nettest::NetKernel {
protected:
    void SetUp() override {
        NetKernel::SetUp();
        ASSERT_TRUE(
            mRegistry.Init(0, vdl::krtNetServiceRegistry::TResultListener(this, &NetServiceRegistry::OnRegistry)));
        ASSERT_TRUE(nettest::PumpUntil([&] { return mReady == 1; })) << "the registry reports itself ready";
        // Read after the ready report: the registry was started with port 0, so its real port is
        // known only once it listens.
        mPort = mRegistry.Get()->Listener().Port();
    }
    // Released from the outside in: the service before the connection it publishes, then the
    // peers, then the registry they talk to, and last the bridge and balancer. The logs are
    // emptied because their entries hold connection handles that would keep the connections alive.
    void TearDown() override {
        mService = vdl::krtNetService();
        mPublishing = krtNetConnection();
        mPublishingLog.mEntries.clear();
        for (RegistryPeer* peer : {&mBrowser, &mLateBrowser, &mPeers[0], &mPeers[1], &mPeers[2]}) {
            peer->mTalker = krtNetConnection();
            peer->mAtPeer.mEntries.clear();
            peer->mLog.mEntries.clear();
        }
        mRegistry = vdl::krtNetServiceRegistry();
        mBridge.Stop();
        mBalancer.Stop();
        NetKernel::TearDown();
    }
    void OnRegistry(vdl::krtNetServiceRegistry&, vdl::krtNetServiceRegistry::EResult result) {
        if (result == vdl::krtNetServiceRegistry::eRegistryReady) ++mReady;
    }
    void OnService(vdl::krtNetService&, vdl::krtNetService::EResult result) { mServiceResults.push_back(result); }
    // Asks to be told of services and then just runs updates. An empty registry sends no list, so
    // there is no reply to wait for.
    bool AddBrowser(RegistryPeer& browser) {
        if (!browser.Connect(mPort)) return false;
        browser.mTalker.Send(browser.mAddBrowser, 0);
        nettest::Pump(30);
        return true;
    }
    // A remote listener behind the bridge, published as "Alpha" with user data.
    void PublishRemote() {
        // The order follows the dependencies: the balancer is given the bridge's port, and the
        // remote listener is given the balancer's.
        ASSERT_TRUE(mBridge.Start());
        ASSERT_TRUE(mBalancer.Start("127.0.0.1", mBridge.Port()));
        ASSERT_TRUE(vdl::krtNetConnection_CreateRemoteListener(mPublishing, "127.0.0.1", mBalancer.Port(),
                                                               mPublishingLog.Listener()));
        ASSERT_TRUE(
            vdl::krtNetService_CreateRemote(&mService, "127.0.0.1", mPort, mPublishing, "_gr4game._tcp", "Alpha",
                                            vdl::krtNetService::TResultListener(this, &NetServiceRegistry::OnService)));
        // Set before publishing, so it has to be kept until the service has its id and its
        // description has gone out.
        mService.SetUserData("ud-1", 4);
        EXPECT_TRUE(mService.BeginPublish()) << "asked for once the listener is online";
        // BeginPublish does not finish the job at once: the service first waits for an id from the
        // registry, and the result callback tells of success later.
        EXPECT_EQ(static_cast<CNetServiceRemote*>(mService.Get())->GetState(), CNetServiceRemote::eState_WaitingId);
        ASSERT_TRUE(nettest::PumpUntil([&] { return mServiceResults.size() == 1; }));
        EXPECT_EQ(mServiceResults[0], vdl::krtNetService::ePublished);
        EXPECT_NE(mService.ServiceId(), vdl::krtNetServiceIdInvalid);
    }
    CNetServiceRegistry* Registry() { return mRegistry.Get(); }

    vdl::krtNetServiceRegistry mRegistry;
    int mReady = 0;
    uint16_t mPort = 0;
    nettest::TestBridge mBridge;
    nettest::TestBalancer mBalancer;
    krtNetConnection mPublishing;
    nettest::ResultLog mPublishingLog;
    vdl::krtNetService mService;
    std::vector<vdl::krtNetService::EResult> mServiceResults;
    RegistryPeer mBrowser, mLateBrowser;
    RegistryPeer mPeers[3];
};

TEST_F(NetServiceRegistry, BrowsersAreToldOfARemoteServiceAndItsUserData) {
    ASSERT_TRUE(AddBrowser(mBrowser));
    EXPECT_TRUE(mBrowser.Names().empty()) << "no list at all for a registry without services";
    PublishRemote();
    // Step 1 is the last of the three notices, so once it is here the whole sequence can be
    // compared.
    ASSERT_TRUE(nettest::PumpUntil([&] { return mBrowser.mAtPeer.Count("InfUserDataChangedStep1") == 1; }));
    EXPECT_EQ(mBrowser.Names(),
              (std::vector<std::string>{"InfServiceAdded", "InfUserDataChangedStep0", "InfUserDataChangedStep1"}))
        << "the user data set before publishing follows the description";
    const TServiceServerMsg added = RecordOf(mBrowser.mAtPeer.mEntries[0]);
    EXPECT_EQ(NetRecordText(added.mAddress), "127.0.0.1") << "the bridge's name";
    // Browsers are given the bridge's address and port, together with the listener's id there, and
    // not the balancer's port: the bridge is where a client finds the published listener.
    EXPECT_EQ(added.mPort, mBridge.Port());
    EXPECT_EQ(added.mConnectionId, mPublishing.Id()) << "the listener's id at the bridge";
    EXPECT_EQ(added.mServiceId, mService.ServiceId());
    EXPECT_EQ(NetRecordText(added.mName), "Alpha");
    EXPECT_EQ(NetRecordText(added.mFullName), "Alpha");
    EXPECT_EQ(NetRecordText(added.mType), "_gr4game._tcp");
    EXPECT_EQ(IdOf(mBrowser.mAtPeer.mEntries[1]), mService.ServiceId());
    EXPECT_EQ(Text(mBrowser.mAtPeer.mEntries[2].mBytes), "ud-1");

    // Later user data goes out at once.
    mService.SetUserData("ud-22", 5);
    ASSERT_TRUE(nettest::PumpUntil([&] { return mBrowser.mAtPeer.Count("InfUserDataChangedStep1") == 2; }));
    EXPECT_EQ(Text(mBrowser.mAtPeer.mEntries.back().mBytes), "ud-22");

    // A browser that comes later gets the list and the current user data.
    ASSERT_TRUE(AddBrowser(mLateBrowser));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mLateBrowser.mAtPeer.Count("InfUserDataChangedStep1") == 1; }));
    EXPECT_EQ(mLateBrowser.Names(),
              (std::vector<std::string>{"InfServerList", "InfUserDataChangedStep0", "InfUserDataChangedStep1"}));
    // The list has the size of exactly one record, for the one published service.
    EXPECT_EQ(mLateBrowser.mAtPeer.mEntries[0].mBytes.size(), sizeof(TServiceServerMsg));
    EXPECT_EQ(Text(mLateBrowser.mAtPeer.mEntries.back().mBytes), "ud-22");

    // Finishing removes it for every browser.
    mService.FinishPublish();
    ASSERT_TRUE(nettest::PumpUntil([&] {
        return mBrowser.mAtPeer.Count("InfServiceRemoved") == 1 && mLateBrowser.mAtPeer.Count("InfServiceRemoved") == 1;
    }));
    // The removal notice carries the id alone, which a browser matches with the record it was
    // given earlier.
    EXPECT_EQ(IdOf(mBrowser.mAtPeer.mEntries.back()), mService.ServiceId());
    EXPECT_EQ(Registry()->Services().size(), 0u);
}

TEST_F(NetServiceRegistry, AServiceWhoseBridgeTestFailsIsDroppedWithinTenSeconds) {
    ASSERT_TRUE(AddBrowser(mBrowser));
    PublishRemote();
    // The first test, about ten seconds on, reaches the listener through its bridge.
    ASSERT_TRUE(
        nettest::PumpUntil([&] { return Registry()->GetState() == CNetServiceRegistry::eState_Testing; }, 400, 50));
    // Waiting for the testing state first matters: a wait for the idle state alone could end
    // before the test had begun. Together the two waits see one complete test.
    ASSERT_TRUE(
        nettest::PumpUntil([&] { return Registry()->GetState() == CNetServiceRegistry::eState_Idle; }, 400, 50));
    EXPECT_EQ(Registry()->Services().size(), 1u) << "a reachable service passes its test";
    EXPECT_EQ(mBrowser.mAtPeer.Count("InfServiceRemoved"), 0);

    // The bridge forgets the listener: the next test is refused.
    mBridge.mListeners.clear();
    // Taken when the bridge forgets the listener, so the time measured below includes the wait for
    // the next scheduled test.
    const uint32_t forgotten = nettest::HandClock::Now();
    ASSERT_TRUE(
        nettest::PumpUntil([&] { return Registry()->GetState() == CNetServiceRegistry::eState_Testing; }, 400, 50));
    // The clock moves in small steps here because the round trips take several updates. At 50 per
    // update, twenty updates would use up the whole allowance of 1000 that the check grants them.
    ASSERT_TRUE(nettest::PumpUntil([&] { return mBrowser.mAtPeer.Count("InfServiceRemoved") == 1; }, 4000, 1))
        << "the service is dropped after a failed test";
    // The test interval, then the test's own round trips through the bridge.
    EXPECT_LE(nettest::HandClock::Now() - forgotten, 10000u + 1000u) << "within ten seconds of engine clock";
    EXPECT_EQ(IdOf(mBrowser.mAtPeer.mEntries.back()), mService.ServiceId());
    EXPECT_EQ(Registry()->Services().size(), 0u);
}

TEST_F(NetServiceRegistry, PublishersNamesAndRepeatedDescriptions) {
    ASSERT_TRUE(AddBrowser(mBrowser));
    // All three publishers connect first; none of them asks to browse, so the notices are
    // collected by mBrowser alone.
    for (RegistryPeer& peer : mPeers) ASSERT_TRUE(peer.Connect(mPort));

    ASSERT_TRUE(mPeers[0].Publish("Alpha", 1000));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mBrowser.mAtPeer.Count("InfServiceAdded") == 1; }));
    // The same name from another publisher: the old service goes first.
    ASSERT_TRUE(mPeers[1].Publish("Alpha", 2000));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mBrowser.mAtPeer.Count("InfServiceAdded") == 2; }));
    // The removal lies between the two additions, so a browser never has two services named
    // "Alpha" listed at the same time.
    EXPECT_EQ(mBrowser.Names(), (std::vector<std::string>{"InfServiceAdded", "InfServiceRemoved", "InfServiceAdded"}));
    EXPECT_EQ(IdOf(mBrowser.mAtPeer.mEntries[1]), mPeers[0].mServiceId);
    EXPECT_EQ(RecordOf(mBrowser.mAtPeer.mEntries[2]).mPort, 2000);

    // A second description from the same publisher updates the listing silently.
    ASSERT_TRUE(mPeers[1].Describe("Alpha", 2001));
    // A description without "AskConnectService" is ignored.
    ASSERT_TRUE(mPeers[2].Describe("Gamma", 3000));
    // Silence cannot be waited for, so a fixed number of updates gives an unwanted notice the time
    // to arrive.
    nettest::Pump(50);
    EXPECT_EQ(mBrowser.mAtPeer.mEntries.size(), 3u) << "browsers are not told";
    // One service means that the repeated description replaced the listing in place and that
    // "Gamma", described without an id, was not taken in.
    ASSERT_EQ(Registry()->Services().size(), 1u);
    EXPECT_EQ(Registry()->Services()[0].mDescription.mPort, 2001);

    // User data before the description stays pending, then follows it.
    mPeers[2].mTalker.Send(mPeers[2].mAsk, 0);
    // The request is played by hand here instead of through Publish, because the test has to stop
    // between the request and the description.
    ASSERT_TRUE(nettest::PumpUntil([&] { return Registry()->PendingServices().size() == 1; }));
    const std::string early = "early";
    mPeers[2].mTalker.Send(mPeers[2].mUserData,
                           nettest::ByteBlock(reinterpret_cast<const uint8_t*>(early.data()), int(early.size())), 0);
    nettest::Pump(30);
    EXPECT_EQ(mBrowser.mAtPeer.mEntries.size(), 3u);
    // Describe needs the id that the registry gave out, and it is taken from the registry's own
    // pending entry.
    mPeers[2].mServiceId = Registry()->PendingServices()[0].mServiceId;
    ASSERT_TRUE(mPeers[2].Describe("Gamma", 3000));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mBrowser.mAtPeer.Count("InfUserDataChangedStep1") == 1; }));
    EXPECT_EQ(Text(mBrowser.mAtPeer.mEntries.back().mBytes), "early");

    // A lost publisher takes its service with it.
    mPeers[1].mTalker = krtNetConnection();
    mPeers[1].mAtPeer.mEntries.clear();  // the log's handles would keep it
    // The first removal was the replaced "Alpha" of the first peer; this second one belongs to the
    // publisher that has just gone.
    ASSERT_TRUE(nettest::PumpUntil([&] { return mBrowser.mAtPeer.Count("InfServiceRemoved") == 2; }));
    EXPECT_EQ(IdOf(mBrowser.mAtPeer.mEntries.back()), mPeers[1].mServiceId);

    // A browser that leaves is told nothing more.
    mBrowser.mTalker.Send(mBrowser.mRemoveBrowser, 0);
    nettest::Pump(30);
    // Taken after the request to leave has had time to arrive, so that notices sent before it are
    // not mistaken for new ones.
    const size_t told = mBrowser.mAtPeer.mEntries.size();
    // The first peer lost its old service to the other "Alpha", yet its connection lives on and
    // can ask for a new id. Publish waits for that answer, so the registry is known to be serving
    // this peer while the browser stays silent.
    ASSERT_TRUE(mPeers[0].Publish("Delta", 4000));
    nettest::Pump(50);
    EXPECT_EQ(mBrowser.mAtPeer.mEntries.size(), told);
}

}  // namespace
