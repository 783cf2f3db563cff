// Bridged connections through the tests' balancer and relaying bridge: a
// remote listener gets its bridge from the balancer and serves two remote
// talkers (direct messages both ways, broadcasts from the server and from a
// client, messages registered after the clients came); a client that the
// bridge reports lost and the loss of the bridge itself close each client
// exactly once.
#include <gtest/gtest.h>

#include <vector>

#include "NetBridgeServers.h"
#include "NetTestSupport.h"
#include "krt/net/connection/CNetConnectionRemoteListener.h"
#include "krt/net/connection/CNetConnectionRemoteTalker.h"

namespace {

using nettest::TName;
using vdl::krtNetConnection;
using R = vdl::krtNetConnection;

vdl::krtNetData Int(int value) { return vdl::krtNetMakeData(&value, 1); }

int IntOf(const nettest::MessageLog::TEntry& entry) {
    int value = 0;
    if (entry.mBytes.size() == 4) std::memcpy(&value, entry.mBytes.data(), 4);
    return value;
}

std::vector<int> Values(const nettest::MessageLog& log, const std::string& name) {
    std::vector<int> values;
    for (const auto& entry : log.mEntries) {
        if (entry.mName == name) values.push_back(IntOf(entry));
    }
    return values;
}

class NetBridge : public nettest::NetKernel {
protected:
    void SetUp() override {
        NetKernel::SetUp();
        ASSERT_TRUE(mBridge.Start());
        ASSERT_TRUE(mBalancer.Start("127.0.0.1", mBridge.Port()));
        ASSERT_TRUE(vdl::krtNetConnection_CreateRemoteListener(mListener, "127.0.0.1", mBalancer.Port(),
                                                               mListenerLog.Listener()));
        mServerSeq = mListener.AddMsg(TName("Seq"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
        mServerSeq.AddResponse(mAtServer.Response());
        EXPECT_EQ(mListener.Port(), 0) << "no client port before the bridge told it";
        ASSERT_TRUE(nettest::PumpUntil([&] { return mListenerLog.Count(R::eResult_Online) == 1; }))
            << "the listener goes online through the balancer and the bridge";
        EXPECT_EQ(mListener.Port(), mBridge.Port());
        char name[64] = {};
        EXPECT_TRUE(mListener.Address(name, sizeof name));
        EXPECT_STREQ(name, "127.0.0.1") << "the bridge's name from the balancer";
        ASSERT_EQ(mBridge.mListeners.size(), 1u);
        EXPECT_EQ(mBridge.mListeners[0].mRemoteId, mListener.Id()) << "the bridge knows the listener by its id";
    }
    void TearDown() override {
        // Every handle to a connection goes, so that their sockets close.
        for (int side = 0; side < 2; ++side) {
            mTalkers[side] = krtNetConnection();
            mClients[side] = krtNetConnection();
            mTalkerLogs[side].mEntries.clear();
            mAtTalker[side].mEntries.clear();
        }
        mAtServer.mEntries.clear();
        mListener = krtNetConnection();
        mListenerLog.mEntries.clear();
        mBridge.Stop();
        mBalancer.Stop();
        NetKernel::TearDown();
    }
    // Two remote talkers; the first sends one message before it is online.
    void ConnectTalkers() {
        for (int talker = 0; talker < 2; ++talker) {
            ASSERT_TRUE(vdl::krtNetConnection_CreateRemoteTalker(mTalkers[talker], "127.0.0.1", mBridge.Port(),
                                                                 mListener.Id(), mTalkerLogs[talker].Listener()));
            mTalkerSeq[talker] =
                mTalkers[talker].AddMsg(TName("Seq"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
            mTalkerSeq[talker].AddResponse(mAtTalker[talker].Response());
        }
        ASSERT_TRUE(mTalkers[0].Send(mTalkerSeq[0], Int(1), 0)) << "kept until online";
        ASSERT_TRUE(nettest::PumpUntil([&] {
            return mTalkerLogs[0].Count(R::eResult_Online) == 1 && mTalkerLogs[1].Count(R::eResult_Online) == 1 &&
                   mListenerLog.Count(R::eResult_NewClient) == 2;
        })) << "both talkers are accepted through the bridge";
        for (const auto& entry : mListenerLog.mEntries) {
            if (entry.mResult != R::eResult_NewClient) continue;
            const int talker = entry.mClient.Id() == mTalkers[0].Id() ? 0 : 1;
            EXPECT_EQ(entry.mClient.Id(), mTalkers[talker].Id()) << "each talker has its accepted connection's id";
            mClients[talker] = entry.mClient;
        }
    }

    nettest::TestBridge mBridge;
    nettest::TestBalancer mBalancer;
    krtNetConnection mListener;
    nettest::ResultLog mListenerLog;
    vdl::krtNetMsgDesc mServerSeq;
    nettest::MessageLog mAtServer;
    krtNetConnection mTalkers[2];
    krtNetConnection mClients[2];
    nettest::ResultLog mTalkerLogs[2];
    vdl::krtNetMsgDesc mTalkerSeq[2];
    nettest::MessageLog mAtTalker[2];
};

TEST_F(NetBridge, TwoRemoteTalkersExchangeMessagesAndBroadcasts) {
    ConnectTalkers();
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtServer.Count("Seq") == 1; }))
        << "the message sent before the talker was online arrives";
    EXPECT_EQ(Values(mAtServer, "Seq"), std::vector<int>{1});
    EXPECT_TRUE(mAtServer.mEntries[0].mConnection == mClients[0]) << "it arrives on the sender's accepted connection";

    // Direct: only the addressed client.
    ASSERT_TRUE(mClients[1].Send(mServerSeq, Int(2), 0));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtTalker[1].Count("Seq") == 1; }));
    EXPECT_EQ(Values(mAtTalker[1], "Seq"), std::vector<int>{2});
    EXPECT_EQ(mAtTalker[0].Count("Seq"), 0);

    // The server's broadcast reaches every client that asked for it.
    EXPECT_FALSE(mListener.Send(mServerSeq, Int(9), 0)) << "a listener sends broadcasts only";
    mTalkers[0].SetBroadcastEnbled(true);
    mTalkers[1].SetBroadcastEnbled(true);
    nettest::Pump(20);
    ASSERT_TRUE(mListener.Send(mServerSeq, Int(3), vdl::krtNetMsgFlag_Broadcast));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtTalker[0].Count("Seq") == 1 && mAtTalker[1].Count("Seq") == 2; }));
    EXPECT_EQ(Values(mAtTalker[0], "Seq"), std::vector<int>{3});

    // A client's broadcast: the server and the other client, never the sender.
    ASSERT_TRUE(mTalkers[0].Send(mTalkerSeq[0], Int(4), vdl::krtNetMsgFlag_Broadcast));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtTalker[1].Count("Seq") == 3 && mAtServer.Count("Seq") == 2; }));
    EXPECT_EQ(Values(mAtTalker[1], "Seq"), (std::vector<int>{2, 3, 4}));
    nettest::Pump(20);
    EXPECT_EQ(Values(mAtTalker[0], "Seq"), std::vector<int>{3}) << "nothing back to the sender";
    EXPECT_EQ(mBridge.mForged, 0);
}

TEST_F(NetBridge, AMessageRegisteredLaterIsAnnouncedBeforeItIsSent) {
    ConnectTalkers();
    const vdl::krtNetMsgDesc late = mListener.AddMsg(TName("Late"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
    late.AddResponse(mAtServer.Response());
    for (int talker = 0; talker < 2; ++talker) {
        mTalkers[talker]
            .AddMsg(TName("Late"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw)
            .AddResponse(mAtTalker[talker].Response());
    }
    ASSERT_TRUE(mClients[1].Send(late, Int(5), 0));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtTalker[1].Count("Late") == 1; }))
        << "the client learnt the new message's id first";
    EXPECT_EQ(Values(mAtTalker[1], "Late"), std::vector<int>{5});
    const vdl::krtNetMsgDesc clientLate = mTalkers[0].GetMsg(late.MsgId());
    ASSERT_TRUE(clientLate.IsOk()) << "the other client has the entry too";
    ASSERT_TRUE(mTalkers[0].Send(clientLate, Int(6), 0));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtServer.Count("Late") == 1; }));
    EXPECT_TRUE(mAtServer.mEntries.back().mConnection == mClients[0]);
}

TEST_F(NetBridge, ALostClientAndALostBridgeCloseEachClientOnce) {
    ConnectTalkers();
    nettest::ResultLog atClient[2];
    for (int client = 0; client < 2; ++client) mClients[client].AddResultDelegate(atClient[client].Listener());

    // The bridge reports talker 0 gone.
    mTalkers[0] = krtNetConnection();
    ASSERT_TRUE(nettest::PumpUntil([&] { return mListenerLog.Count(R::eResult_ClientDisconnected) == 1; }))
        << "InfClientLost reaches the listener's users";
    EXPECT_TRUE(mListenerLog.Client(R::eResult_ClientDisconnected) == mClients[0]);
    EXPECT_EQ(mListener.ClientsCount(), 1);

    // The bridge goes (its end hangs up: an error to whoever is connected).
    // The remaining client is closed once, then the listener reports the loss.
    mBridge.Stop();
    const auto ended = [](const nettest::ResultLog& log) {
        return log.Count(R::eResult_Closed) + log.Count(R::eResult_Error);
    };
    ASSERT_TRUE(nettest::PumpUntil([&] { return ended(mListenerLog) == 1 && ended(mTalkerLogs[1]) == 1; }))
        << "the listener and the remaining talker learn that the bridge is gone";
    nettest::Pump(50);
    EXPECT_EQ(atClient[1].Count(R::eResult_Closed), 1) << "the remaining client is closed once";
    EXPECT_EQ(ended(atClient[0]), 0) << "the client already lost is not closed again";
    EXPECT_EQ(mListenerLog.Count(R::eResult_ClientDisconnected), 1)
        << "no client-lost report for the clients the bridge's loss closed";
    EXPECT_EQ(ended(mListenerLog), 1);
    EXPECT_EQ(ended(mTalkerLogs[1]), 1);
    EXPECT_EQ(mListener.ClientsCount(), 0);
}

TEST_F(NetBridge, ATalkerForAnUnknownListenerIsToldItIsLost) {
    krtNetConnection talker;
    nettest::ResultLog log;
    ASSERT_TRUE(vdl::krtNetConnection_CreateRemoteTalker(talker, "127.0.0.1", mBridge.Port(),
                                                         vdl::krtNetInt64(int64_t(77)), log.Listener()));
    ASSERT_TRUE(nettest::PumpUntil([&] { return log.Count(R::eResult_Closed) == 1; }));
    EXPECT_EQ(static_cast<vdl::krt::CNetConnectionRemoteTalker*>(talker.Get())->GetState(),
              vdl::krt::CNetConnectionRemoteTalker::eState_Unreachable);
    EXPECT_EQ(log.Count(R::eResult_Online), 0);
}

TEST_F(NetBridge, ASendThatCannotBeWrappedFails) {
    ConnectTalkers();
    const vdl::krtNetMsgDesc blob = mListener.AddMsg(TName("Blob"), vdl::dtl::TypeId<unsigned char>(),
                                                     vdl::krtNetMsgVariableSize, &vdl::krtNetDataRW_Raw);
    // Fits one message, not one wrapped in another.
    const std::vector<uint8_t> bytes(65520, 0x5A);
    const vdl::krtNetData big = nettest::ByteBlock(bytes.data(), int(bytes.size()));
    EXPECT_FALSE(mClients[0].Send(blob, big, 0)) << "an accepted connection's dropped message";
    EXPECT_FALSE(mListener.Send(blob, big, vdl::krtNetMsgFlag_Broadcast)) << "a listener's dropped broadcast";
    EXPECT_FALSE(mTalkers[0].Get()->Send__(mTalkers[0].GetMsg(blob.MsgId()), big, 0)) << "a talker's dropped message";
    const std::vector<uint8_t> small(16, 0x5A);
    EXPECT_TRUE(mClients[0].Send(blob, nettest::ByteBlock(small.data(), int(small.size())), 0));
}

}  // namespace
