// The empty listener over engine sockets that the test accepts itself: each
// handed socket shakes hands with a real talker and becomes a client that is
// reported only once its handshake is over; broadcasts are relayed to the
// other enabled client, never back; reconnections are refused; a removed
// client is forgotten without a report.
#include <gtest/gtest.h>

#include <vector>

#include "NetTestSupport.h"
#include "krt/net/krtNetSocket.h"

namespace {

using nettest::TName;
using vdl::krtNetConnection;
using vdl::krtNetSocket;
using R = vdl::krtNetConnection;

// One item of 4 bytes, the item size "Seq" is registered with on both sides.
vdl::krtNetData Int(int value) { return vdl::krtNetMakeData(&value, 1); }

// The talkers connect to mServerSocket, not to the empty listener. Accept passes each new socket
// on to mEmpty, which treats it as the accepting side of a handshake. Set-up ends when both
// sockets are handed over, which is earlier than both clients being online; tests that need that
// call BothOnline first.
class NetEmptyListener : public nettest::NetKernel {
protected:
    void SetUp() override {
        NetKernel::SetUp();
        ASSERT_TRUE(vdl::krtNetConnection_CreateEmptyListener(mEmpty, 0, mEmptyLog.Listener()));
        mEmptySeq = mEmpty.AddMsg(TName("Seq"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
        mEmptySeq.AddResponse(mAtServer.Response());
        // The same method serves both delegates, so Accept has to sort out the results itself and
        // acts only on a new connection.
        ASSERT_TRUE(vdl::krtNetSocket_Create(mServerSocket, "", 0, krtNetSocket::eSocketType_Server,
                                             krtNetSocket::TResultDelegate(this, &NetEmptyListener::Accept),
                                             krtNetSocket::TResultDelegate(this, &NetEmptyListener::Accept)));
        for (int talker = 0; talker < 2; ++talker) {
            ASSERT_TRUE(vdl::krtNetConnection_CreateLocalTalker(mTalkers[talker], "127.0.0.1", mServerSocket.GetPort(),
                                                                mTalkerLogs[talker].Listener()));
            mTalkerSeq[talker] =
                mTalkers[talker].AddMsg(TName("Seq"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
            mTalkerSeq[talker].AddResponse(mAtTalker[talker].Response());
        }
        // Tests index mHanded[0] and mHanded[1] directly, so set-up must not end before both
        // exist.
        ASSERT_TRUE(nettest::PumpUntil([&] { return mHanded.size() == 2; })) << "both talkers reach the server socket";
    }
    void TearDown() override {
        // The handles are let go before NetKernel::TearDown ends the kernel beneath them. The
        // result log holds client connections too, so its entries are cleared with them.
        mHanded.clear();
        for (krtNetConnection& talker : mTalkers) talker = krtNetConnection();
        mEmpty = krtNetConnection();
        mServerSocket = krtNetSocket();
        mEmptyLog.mEntries.clear();
        NetKernel::TearDown();
    }
    void Accept(krtNetSocket&, krtNetSocket& accepted, krtNetSocket::EResult result) {
        if (result != krtNetSocket::eResult_NewConnection) return;
        mHanded.push_back(mEmpty.AddExternalSocket(accepted));
        // Both counts are taken inside the callback, before another update can run, so they show
        // what the hand-over alone did: the client is in the list at once but not yet reported.
        mRecordedAtHandOver.push_back(mEmpty.ClientsCount());
        mReportedAtHandOver.push_back(mEmptyLog.Count(R::eResult_NewClient));
    }
    // The two sides finish at different updates: a talker's own online report does not show that
    // the listener has reported its client. Waiting for both keeps later sends from racing the end
    // of the handshake.
    bool BothOnline() {
        return nettest::PumpUntil([&] {
            return mTalkerLogs[0].Count(R::eResult_Online) == 1 && mTalkerLogs[1].Count(R::eResult_Online) == 1 &&
                   mEmptyLog.Count(R::eResult_NewClient) == 2;
        });
    }

    krtNetConnection mEmpty;
    nettest::ResultLog mEmptyLog;
    vdl::krtNetMsgDesc mEmptySeq;
    nettest::MessageLog mAtServer;
    krtNetSocket mServerSocket;
    std::vector<krtNetConnection> mHanded;
    std::vector<int> mRecordedAtHandOver;
    std::vector<int> mReportedAtHandOver;
    krtNetConnection mTalkers[2];
    nettest::ResultLog mTalkerLogs[2];
    vdl::krtNetMsgDesc mTalkerSeq[2];
    nettest::MessageLog mAtTalker[2];
};

TEST_F(NetEmptyListener, HandedSocketsShakeHandsAndBecomeClients) {
    EXPECT_EQ(mEmpty.Port(), 0);
    EXPECT_TRUE(mEmpty.IsListener());
    ASSERT_TRUE(mHanded[0].IsOk() && mHanded[1].IsOk()) << "each socket carries an accepted connection";
    EXPECT_EQ(mRecordedAtHandOver, (std::vector<int>{1, 2})) << "each is recorded at once";
    // At hand-over number `index`, at most the clients handed over earlier can be through their
    // handshake: 0 for the first socket, and 0 or 1 for the second.
    for (size_t index = 0; index < mReportedAtHandOver.size(); ++index) {
        EXPECT_LE(mReportedAtHandOver[index], int(index)) << "no client is reported before its handshake";
    }
    ASSERT_TRUE(BothOnline());
    EXPECT_EQ(mEmptyLog.Count(R::eResult_Online), 0) << "the empty listener itself never goes online";
    EXPECT_EQ(mEmpty.Id(), vdl::krtNetConnectionIdInvalid);
    EXPECT_NE(mTalkers[0].Id(), mTalkers[1].Id()) << "each client has a connection id of its own";
    // The sockets need not be accepted in the order the talkers were created, so talker 0 may
    // belong to either handed connection.
    EXPECT_TRUE(mTalkers[0].Id() == mHanded[0].Id() || mTalkers[0].Id() == mHanded[1].Id())
        << "the talker learnt its accepted connection's id";

    // Direct messages both ways, through the handle the owner kept.
    ASSERT_TRUE(mTalkers[0].Send(mTalkerSeq[0], Int(7), 0));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtServer.Count("Seq") == 1; }));
    const krtNetConnection sender = mAtServer.mEntries[0].mConnection;
    EXPECT_TRUE(sender == mHanded[0] || sender == mHanded[1]);
    // The client looks the message up by id in its own registry instead of using the listener's
    // descriptor directly.
    ASSERT_TRUE(sender.Send(sender.GetMsg(mEmptySeq.MsgId()), Int(8), 0));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtTalker[0].Count("Seq") == 1; }));
    EXPECT_EQ(mAtTalker[1].Count("Seq"), 0);
}

TEST_F(NetEmptyListener, BroadcastsReachTheOtherEnabledClientOnly) {
    ASSERT_TRUE(BothOnline());
    mTalkers[0].SetBroadcastEnbled(true);
    mTalkers[1].SetBroadcastEnbled(true);
    // The wish to receive broadcasts has to reach the listening side first; a broadcast sent
    // before that could find no willing client.
    nettest::Pump(20);
    ASSERT_TRUE(mTalkers[0].Send(mTalkerSeq[0], Int(41), vdl::krtNetMsgFlag_Broadcast));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtTalker[1].Count("Seq") == 1; })) << "relayed to the other client";
    EXPECT_EQ(mAtTalker[1].mEntries[0].mBytes, nettest::Bytes(41));
    EXPECT_EQ(mAtTalker[1].mEntries[0].mFlags, vdl::krtNetMsgFlag_Broadcast);
    EXPECT_EQ(mAtServer.Count("Seq"), 1) << "the server sees it too";
    // A missing message can only be shown by waiting: these updates give a copy sent back by
    // mistake the time to arrive before the count is read.
    nettest::Pump(20);
    EXPECT_EQ(mAtTalker[0].Count("Seq"), 0) << "never back to the sender";

    EXPECT_FALSE(mEmpty.Send(mEmptySeq, Int(1), 0)) << "without the broadcast flag nothing goes out";
    EXPECT_TRUE(mEmpty.Send(mEmptySeq, Int(2), vdl::krtNetMsgFlag_Broadcast));
    // Talker 1 has the relayed 41 and now the listener's own 2, which makes two. Talker 0 gets its
    // first message, since its own broadcast did not come back.
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtTalker[0].Count("Seq") == 1 && mAtTalker[1].Count("Seq") == 2; }));
}

TEST_F(NetEmptyListener, AServerOnlyMessageIsNeverRelayed) {
    ASSERT_TRUE(BothOnline());
    mTalkers[0].SetBroadcastEnbled(true);
    mTalkers[1].SetBroadcastEnbled(true);
    mEmpty.SetServerOnlyMsg(TName("Seq"));
    nettest::Pump(20);
    ASSERT_TRUE(mTalkers[0].Send(mTalkerSeq[0], Int(43), vdl::krtNetMsgFlag_Broadcast));
    // The arrival at the server is awaited first. Without it, the zero count below could merely
    // mean that the message was still on its way.
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtServer.Count("Seq") == 1; })) << "the server still hears it";
    nettest::Pump(20);
    EXPECT_EQ(mAtTalker[1].Count("Seq"), 0) << "a server-only message is not relayed to the other client";
}

TEST_F(NetEmptyListener, ARemovedClientIsForgottenAndAClosedOneReported) {
    ASSERT_TRUE(BothOnline());
    // This copy, like the one in mHanded, keeps the connection alive once the listener drops its
    // own record.
    krtNetConnection removed = mHanded[0];
    mEmpty.RemoveExternalSocket(removed);
    EXPECT_EQ(mEmpty.ClientsCount(), 1);
    EXPECT_TRUE(removed.IsOk()) << "the removed client lives while the owner holds it";

    // The removed client's talker ends: nothing reaches the empty listener's users.
    const int removedTalker = mTalkers[0].Id() == removed.Id() ? 0 : 1;
    // The talker was picked by connection id because the order of acceptance may differ from the
    // order of creation. Assigning an empty handle ends it.
    mTalkers[removedTalker] = krtNetConnection();
    nettest::Pump(200);
    EXPECT_EQ(mEmptyLog.Count(R::eResult_ClientDisconnected), 0) << "a removed client reports nothing";

    // The kept client's talker ends: it is reported once and forgotten.
    mTalkers[1 - removedTalker] = krtNetConnection();
    ASSERT_TRUE(nettest::PumpUntil([&] { return mEmptyLog.Count(R::eResult_ClientDisconnected) == 1; }));
    EXPECT_TRUE(mEmptyLog.Client(R::eResult_ClientDisconnected) == mHanded[1]);
    EXPECT_EQ(mEmpty.ClientsCount(), 0);
    nettest::Pump(50);
    EXPECT_EQ(mEmptyLog.Count(R::eResult_ClientDisconnected), 1);
}

TEST_F(NetEmptyListener, AReconnectingTalkerIsRefused) {
    // A raw talker over a socket of the engine's that the empty listener takes.
    nettest::RawServer server;
    krtNetSocket socket;
    // The TCP roles are turned round here: the engine's socket connects out to the raw server, yet
    // in the handshake it plays the accepting side, because it is handed to the empty listener.
    ASSERT_TRUE(vdl::krtNetSocket_Create(socket, "127.0.0.1", server.Port(), krtNetSocket::eSocketType_Client,
                                         krtNetSocket::TResultDelegate(), krtNetSocket::TResultDelegate()));
    const krtNetConnection client = mEmpty.AddExternalSocket(socket);
    ASSERT_TRUE(client.IsOk());
    nettest::RawPeer peer;
    // Accept gives a negative descriptor while no connection is waiting, so it is tried again at
    // each step until the peer can take one over.
    ASSERT_TRUE(nettest::PumpUntil([&] {
        const int descriptor = server.Accept();
        if (descriptor >= 0) peer.Adopt(descriptor);
        return descriptor >= 0;
    }));
    nettest::RawPeer::TMessage message;
    ASSERT_TRUE(peer.Await(1, message)) << "InfMasterReady once the socket is online";
    ASSERT_TRUE(peer.Send(nettest::WireMessage(10, 1, nettest::Bytes(int32_t(2)))));
    ASSERT_TRUE(peer.Await(11, message));
    // The id belongs to a client the listener really has, so the refusal cannot be put down to an
    // unknown id.
    ASSERT_TRUE(peer.Send(nettest::WireMessage(12, 1, nettest::Bytes(mHanded[0].Id()))));
    ASSERT_TRUE(peer.Await(13, message)) << "ResReconnecting";
    EXPECT_EQ(message.mPayload, std::vector<uint8_t>{0}) << "no reconnection to an empty listener";
    nettest::Pump(20);
    EXPECT_NE(mEmptyLog.Client(R::eResult_NewClient), client);
}

TEST_F(NetEmptyListener, AnEmptySocketGivesNoClient) {
    krtNetSocket none;
    EXPECT_FALSE(mEmpty.AddExternalSocket(none).IsOk());
    // The count is still 2, the clients from set-up: the refused socket left no record behind.
    EXPECT_EQ(mEmpty.ClientsCount(), 2);
}

}  // namespace
