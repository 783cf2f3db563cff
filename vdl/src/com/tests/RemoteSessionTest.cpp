// A session server hosted through the tests' balancer and relaying bridge and
// published on a service registry, with two remote clients: joins, the game's
// relayed broadcasts, and session control that a client flags as broadcast.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NetBridgeServers.h"
#include "SessionTestSupport.h"
#include "krt/net/krtNetServiceRegistry.h"
#include "krt/net/service/CNetServiceRegistry.h"

namespace {

using namespace vdl;

// A text that fills the whole field has no terminating zero, so the length is limited to the
// field's size instead of being left to strlen.
std::string Text(const char (&field)[krt::kNetRecordTextSize]) {
    return std::string(field, strnlen(field, sizeof field));
}
using nettest::Pump;
using nettest::PumpUntil;
using sessiontest::Ids;
using sessiontest::RogueClient;
using sessiontest::SessionLog;

// Runs everything a remote game needs in one process: bridge, balancer and registry, then a server
// session and two clients that reach it through the bridge. SetUp leaves the server connected; the
// tests add the clients with Join or JoinAll.
class RemoteSession : public nettest::NetKernel {
protected:
    static constexpr int kClients = 2;

    // The order follows who needs whose port: the balancer is told the bridge's port, and the
    // server needs the addresses of the registry and the balancer. Each of the three must be
    // running before the server is created.
    void SetUp() override {
        NetKernel::SetUp();
        ASSERT_TRUE(mBridge.Start());
        ASSERT_TRUE(mBalancer.Start("127.0.0.1", mBridge.Port()));
        ASSERT_TRUE(mRegistry.Init(0, krtNetServiceRegistry::TResultListener()));
        comServerAddr registry, balancer;
        // The registry and the balancer are reached directly by port, so their addresses carry no
        // connection id. The address of the game itself, built in Join, does need one.
        registry.Set("127.0.0.1", mRegistry.Get()->Listener().Port(), krtNetConnectionIdInvalid);
        balancer.Set("127.0.0.1", mBalancer.Port(), krtNetConnectionIdInvalid);
        comMatchMaking none;
        ASSERT_TRUE(comGameSession_CreateRemoteServer(&mServer, none, &registry, &balancer, "Harbour", 10, "Host",
                                                      mServerLog.Listener()));
        EXPECT_TRUE(mServer.IsRemote());
        ASSERT_TRUE(PumpUntil([&] { return mServer.State() == comGameSession::eStateConnected; }))
            << "the remote listener comes online through the balancer and the bridge";
        EXPECT_EQ(mServer.Get()->Connection().Port(), mBridge.Port()) << "clients reach the host at the bridge";
    }
    // Clients end first, then the server, the registry, and last the bridge and the balancer, so
    // each session closes while the services it talks through are still running. The kernel goes
    // down after all of them.
    void TearDown() override {
        for (comGameSession& client : mClients) client = comGameSession();
        mServer = comGameSession();
        mRegistry = krtNetServiceRegistry();
        mBridge.Stop();
        mBalancer.Stop();
        NetKernel::TearDown();
    }
    bool Join(int index) {
        comServerAddr address;
        // The port is the bridge's, not the host's own, so it does not say which listener is
        // meant. The listener's connection id goes along to name it.
        address.Set("127.0.0.1", mServer.Get()->Connection().Port(), mServer.Get()->Connection().Id());
        const std::string name = "Remote" + std::to_string(index);
        return comGameSession_CreateRemoteClient(&mClients[index], &address, mServer.ServiceId(), name.c_str(),
                                                 mClientLogs[index].Listener()) &&
               PumpUntil([&] { return mClients[index].State() >= comGameSession::eStateConnected; });
    }
    // Clients join one after the other, each waiting for the one before, so the order of players
    // is fixed and tests can compare by index. The wait at the end is for every client to list 3
    // players: the two clients and the host.
    bool JoinAll() {
        for (int index = 0; index < kClients; ++index) {
            if (!Join(index)) return false;
        }
        return PumpUntil([&] {
            for (const comGameSession& client : mClients) {
                if (client.Players().size() != size_t(kClients + 1)) return false;
            }
            return true;
        });
    }

    nettest::TestBridge mBridge;
    nettest::TestBalancer mBalancer;
    krtNetServiceRegistry mRegistry;
    comGameSession mServer;
    SessionLog mServerLog;
    comGameSession mClients[kClients];
    SessionLog mClientLogs[kClients];
};

TEST_F(RemoteSession, TheGameIsPublishedOnTheRegistryAtTheBridge) {
    mServer.BeginPublish();
    ASSERT_TRUE(PumpUntil([&] { return mRegistry.Get()->Services().size() == 1u; }))
        << "the remote service announces the game to the registry";
    const auto& entry = mRegistry.Get()->Services()[0];
    EXPECT_EQ(Text(entry.mDescription.mName), "Harbour");
    EXPECT_EQ(Text(entry.mDescription.mType), "_gr4game._tcp");
    EXPECT_EQ(entry.mDescription.mPort, mBridge.Port()) << "published at the bridge's port";
    EXPECT_EQ(entry.mDescription.mConnectionId, mServer.Get()->Connection().Id()) << "and the listener's id";
    // The id is read after the entry has appeared, since it is the registry that gives it out.
    EXPECT_EQ(mServer.ServiceId(), entry.mServiceId) << "the session's service id is the registry's";
}

TEST_F(RemoteSession, RemoteClientsJoinInOrderAndTheGamesBroadcastsAreRelayed) {
    ASSERT_TRUE(JoinAll());
    const std::vector<krtNetInt64> hostOrder = Ids(mServer);
    ASSERT_EQ(hostOrder.size(), 3u);
    EXPECT_EQ(hostOrder[0], mServer.MyPlayerId());
    for (int index = 0; index < kClients; ++index) {
        const krtNetInt64 self = mClients[index].MyPlayerId();
        EXPECT_TRUE(mClients[index].IsRemote());
        EXPECT_EQ(self, hostOrder[size_t(index) + 1]) << "client " << index << " got its own id";
        // Takes the host and the clients that joined earlier, then adds the client itself. For
        // index 1 that is hostOrder[0] and hostOrder[1] followed by its own id; for index 0 it is
        // the host and itself.
        std::vector<krtNetInt64> expected(hostOrder.begin(), hostOrder.begin() + index + 1);
        expected.push_back(self);
        std::vector<krtNetInt64> added = mClientLogs[index].Players(comGameSession::ePlayerAdded);
        // Cuts off players reported after the client's own join. Client 0 also hears of Remote1
        // later on, which makes three entries, and only the first two are compared.
        added.resize(std::min(added.size(), expected.size()));
        EXPECT_EQ(added, expected) << "client " << index << " learns every other player, then itself";
        EXPECT_EQ(Ids(mClients[index]), hostOrder);
        EXPECT_EQ(std::string(mServer.Players()[size_t(index) + 1].mName), "Remote" + std::to_string(index));
    }

    sessiontest::ChatChannel<kClients> chat;
    ASSERT_TRUE(chat.Open(mServer, mClients));
    ASSERT_TRUE(chat.Broadcast(mClients[0], chat.mGames[0], 42));
    ASSERT_TRUE(PumpUntil([&] { return chat.mAt[1].Count("Chat") == 1 && chat.mAtHost.Count("Chat") == 1; }))
        << "a client's match message reaches the host and the other client";
    // Ten more frames in which an echo to the sender could still arrive.
    Pump(10);
    EXPECT_EQ(chat.mAt[0].Count("Chat"), 0) << "never back to its sender";

    ASSERT_TRUE(chat.Broadcast(mServer, chat.mHost, 7));
    // Client 1 already had one message from client 0, so the host's broadcast brings it to 2,
    // while client 0 gets its first.
    ASSERT_TRUE(PumpUntil([&] { return chat.mAt[0].Count("Chat") == 1 && chat.mAt[1].Count("Chat") == 2; }))
        << "the host's broadcast reaches both clients";
}

TEST_F(RemoteSession, SessionControlFlaggedByAClientIsNeverRelayed) {
    ASSERT_TRUE(JoinAll());
    RogueClient rogue, listening;
    rogue.Attach(mClients[0]);
    listening.Attach(mClients[1]);
    // The listening side logs kicks at the message level, apart from its session. The test can
    // thus tell a kick that did not arrive from one that arrived and was ignored.
    listening.ListenForKicks();
    sessiontest::ChatChannel<kClients> chat;
    ASSERT_TRUE(chat.Open(mServer, mClients));
    ASSERT_TRUE(rogue.SendFlaggedKick());
    // Sent after the kick: once it arrived, the kick would have too.
    ASSERT_TRUE(chat.Broadcast(mClients[0], chat.mGames[0], 5));
    ASSERT_TRUE(PumpUntil([&] { return chat.mAt[1].Count("Chat") == 1; }));
    Pump(10);
    EXPECT_EQ(listening.mLog.Count("KickPlayer"), 0) << "a client's flagged KickPlayer never crosses the bridge";
    EXPECT_EQ(mClientLogs[1].Count(comGameSession::eKicked), 0);
    // The host did not act on the kick either: it still lists itself and both clients.
    EXPECT_EQ(mServer.Players().size(), 3u);
}

}  // namespace
