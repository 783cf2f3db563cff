// A talker whose connection is cut reconnects and is re-attached to its
// accepted connection; one that does not come back is reported gone after
// 60 s; a guessed id never takes a waiting seat. The link is cut by shutting
// both descriptors down within one frame: each end finds its connection hung
// up under it, as a dropped network leaves it.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <vector>

#include "NetTestSupport.h"
#include "krt/net/connection/CNetConnectionListener.h"
#include "krt/net/connection/CNetConnectionTalker.h"
#include "krt/net/core/CNetSocket.h"
#include "sal/net/posix/CSocketImp_Posix.h"

namespace {

using nettest::Bytes;
using nettest::TName;
using nettest::WireMessage;
using vdl::krtNetConnection;
using R = vdl::krtNetConnection;

// Steps down from the socket handle through the engine socket and the platform socket to the POSIX
// descriptor, and gives -1 when either of the first two is absent. The static casts check nothing
// at run time, so this holds only where sockets use the POSIX implementation.
int DescriptorOf(const vdl::krtNetSocket& socket) {
    auto* engine = static_cast<vdl::krt::CNetSocket*>(socket.Get());
    auto* platform = engine != nullptr ? static_cast<vdl::sal::CSocket*>(engine->Platform()) : nullptr;
    return platform != nullptr ? static_cast<vdl::sal::CSocketImp_Posix*>(platform->Imp())->Descriptor() : -1;
}

vdl::krtNetData Int(int value) { return vdl::krtNetMakeData(&value, 1); }

// Fixture with a real listener and a real talker that share the four-byte message "Seq". Its
// values are numbered by the tests, so loss, repetition and reordering can be read off the logs.
// mClient is the listener's accepted end of the talker's connection.
class NetReconnect : public nettest::NetKernel {
protected:
    void SetUp() override {
        NetKernel::SetUp();
        ASSERT_TRUE(vdl::krtNetConnection_CreateLocalListener(mListener, 0, mListenerLog.Listener()));
        mListenerSeq = mListener.AddMsg(TName("Seq"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
        mListenerSeq.AddResponse(mAtListener.Response());
        nettest::Frame();
        ASSERT_TRUE(vdl::krtNetConnection_CreateLocalTalker(mTalker, "127.0.0.1", mListener.Port(), mTalkerLog.Listener()));
        mTalkerSeq = mTalker.AddMsg(TName("Seq"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
        mTalkerSeq.AddResponse(mAtTalker.Response());
        // Both ends have to report: the talker may be online before the listener has logged its
        // new client, and mClient is taken from that log entry.
        ASSERT_TRUE(nettest::PumpUntil(
            [&] { return mTalkerLog.Count(R::eResult_Online) == 1 && mListenerLog.Count(R::eResult_NewClient) == 1; }));
        mClient = mListenerLog.Client(R::eResult_NewClient);
    }
    // Connection handles are dropped while the kernel is still up, first the two ends of the link
    // and then the listener. The listener's log is emptied as well, since its entries hold client
    // connections.
    void TearDown() override {
        mClient = krtNetConnection();
        mTalker = krtNetConnection();
        mListener = krtNetConnection();
        mListenerLog.mEntries.clear();
        NetKernel::TearDown();
    }
    // Both ends of the talker's link hung up in the same frame.
    void CutTheLink() {
        const int talkerEnd = DescriptorOf(static_cast<vdl::krt::CNetConnectionTalker*>(mTalker.Get())->Socket());
        const int acceptedEnd = DescriptorOf(static_cast<vdl::krt::CNetConnectionAccepted*>(mClient.Get())->Socket());
        ASSERT_GE(talkerEnd, 0);
        ASSERT_GE(acceptedEnd, 0);
        // shutdown ends the traffic but leaves the descriptor open, so the engine's socket object
        // still owns it and closes it in its own time. Closing it here would let the system hand
        // the same number to another socket.
        ASSERT_EQ(shutdown(talkerEnd, SHUT_RDWR), 0);
        ASSERT_EQ(shutdown(acceptedEnd, SHUT_RDWR), 0);
    }
    // Requires entries of at least four bytes, which "Seq" guarantees. The value is copied out
    // because a byte buffer need not be aligned for an int.
    std::vector<int> Values(const nettest::MessageLog& log) const {
        std::vector<int> values;
        for (const auto& entry : log.mEntries) {
            int value = 0;
            std::memcpy(&value, entry.mBytes.data(), 4);
            values.push_back(value);
        }
        return values;
    }
    vdl::krt::CNetConnectionListener* Listener() const {
        return static_cast<vdl::krt::CNetConnectionListener*>(mListener.Get());
    }

    krtNetConnection mListener, mTalker, mClient;
    nettest::ResultLog mListenerLog, mTalkerLog;
    nettest::MessageLog mAtListener, mAtTalker;
    vdl::krtNetMsgDesc mListenerSeq, mTalkerSeq;
};

TEST_F(NetReconnect, ATalkerComesBackWithItsIdAndItsSavedMessages) {
    const vdl::krtNetInt64 id = mTalker.Id();
    // These two arrive before the cut, so a talker that resent them after reconnecting would
    // produce duplicates in the final comparison.
    for (int value = 1; value <= 2; ++value) mTalker.Send(mTalkerSeq, Int(value), 0);
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtListener.mEntries.size() == 2; }));
    CutTheLink();
    // Both ends need a few updates to find the link gone: the talker then starts reconnecting and
    // the listener moves its client to the waiting list.
    nettest::Pump(3, 10);
    auto* talker = static_cast<vdl::krt::CNetConnectionTalker*>(mTalker.Get());
    EXPECT_TRUE(talker->Dispatcher()->IsReconnecting());
    EXPECT_EQ(Listener()->ReconnectingClients().size(), 1u) << "the lost client waits for its talker";
    // Sent while away, on both sides: kept and sent in order once back.
    for (int value = 3; value <= 5; ++value) mTalker.Send(mTalkerSeq, Int(value), 0);
    // The user's old handle to the accepted connection stays usable while the client is away, and
    // the message is held for the talker's return.
    mClient.Send(mListenerSeq, Int(30), 0);
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtListener.mEntries.size() == 5 && mAtTalker.mEntries.size() == 1; },
                                   2000, 10));
    // Sent over the restored link, so value 6 must line up behind the saved 3, 4 and 5.
    mTalker.Send(mTalkerSeq, Int(6), 0);
    ASSERT_TRUE(nettest::PumpUntil([&] { return mAtListener.mEntries.size() == 6; }));
    EXPECT_EQ(Values(mAtListener), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Values(mAtTalker), (std::vector<int>{30}));
    for (const auto& entry : mAtListener.mEntries) {
        EXPECT_EQ(entry.mConnection, mClient) << "every message reached the same accepted connection";
    }
    EXPECT_EQ(mTalker.Id(), id) << "the talker keeps its id";
    EXPECT_EQ(mClient.Id(), id);
    EXPECT_EQ(mTalkerLog.mEntries.size(), 1u) << "the talker reported nothing but its first going online";
    EXPECT_EQ(mListenerLog.Count(R::eResult_ClientDisconnected), 0);
    EXPECT_EQ(mListenerLog.Count(R::eResult_NewClient), 1) << "a re-attachment is invisible to the listener's users";
    // One more update lets the listener release the record it made for the newly accepted
    // connection; its socket now serves the old one.
    nettest::Frame();
    EXPECT_EQ(mListener.ClientsCount(), 1) << "the new connection's record was released";
    EXPECT_TRUE(Listener()->ReconnectingClients().empty());
    ASSERT_EQ(Listener()->Clients().size(), 1u);
    EXPECT_EQ(Listener()->Clients()[0].mConnection, mClient);
}

TEST_F(NetReconnect, AClientThatDoesNotComeBackIsGoneAfterSixtySeconds) {
    CutTheLink();
    nettest::Pump(3, 10);
    ASSERT_EQ(Listener()->ReconnectingClients().size(), 1u);
    mTalker = krtNetConnection();  // never comes back
    // Read a few updates after the cut, so the wait measured from here can come out slightly under
    // 60000 ms. The allowance of 100 ms in the check below covers that.
    const uint32_t start = nettest::HandClock::Now();
    ASSERT_TRUE(nettest::PumpUntil([&] { return mListenerLog.Count(R::eResult_ClientDisconnected) == 1; }, 2000,
                                   100));
    EXPECT_GT(nettest::HandClock::Now() - start, 60000u - 100u) << "no sooner than 60000 ms after the loss";
    EXPECT_EQ(mListenerLog.Client(R::eResult_ClientDisconnected), mClient);
    // Many more updates after the report would bring out a second one if the lost client were
    // still on a list.
    nettest::Pump(100, 100);
    EXPECT_EQ(mListenerLog.Count(R::eResult_ClientDisconnected), 1) << "reported once";
    EXPECT_EQ(mListener.ClientsCount(), 0);
}

TEST_F(NetReconnect, AClientAwayWithAMebibyteWaitingIsDropped) {
    CutTheLink();
    nettest::Pump(3, 10);
    ASSERT_EQ(Listener()->ReconnectingClients().size(), 1u);
    const vdl::krtNetMsgDesc blob = mListener.AddMsg(TName("Blob"), vdl::dtl::TypeId<unsigned char>(),
                                                     vdl::krtNetMsgVariableSize, &vdl::krtNetDataRW_Raw);
    const vdl::krtNetData data = vdl::krtNetMakeData<unsigned char>(nullptr, 60000);
    // Counts the sends that were accepted. The loop stops at the first refusal, and its bound of
    // 40 ends it even if no limit were enforced.
    int kept = 0;
    while (kept < 40 && mClient.Send(blob, data, 0)) ++kept;
    // 17 * 60012 = 1020204 is within 1048576, while 18 * 60012 = 1080216 is beyond it. Every
    // message counts for 12 bytes more than its 60000 bytes of payload.
    EXPECT_EQ(kept, 17) << "17 messages of 60012 bytes fit in a mebibyte, the 18th does not";
    // No update runs between the refused send and this check, so the drop and its report happen
    // inside Send itself.
    EXPECT_EQ(mListenerLog.Count(R::eResult_ClientDisconnected), 1) << "the client is dropped at once";
    EXPECT_TRUE(Listener()->ReconnectingClients().empty());
    auto* accepted = static_cast<vdl::krt::CNetConnectionAccepted*>(mClient.Get());
    EXPECT_EQ(accepted->GetState(), vdl::krt::CNetConnectionAccepted::eState_Dead);
    // The message that broke the limit was not added to the saved ones. The handle in mClient
    // still reaches the connection after it is dead.
    EXPECT_LE(accepted->OfflineBytes(), vdl::krt::CNetConnection::kMaxOfflineBytes);
}

TEST_F(NetReconnect, AGuessedIdIsRefused) {
    const vdl::krtNetInt64 id = mClient.Id();
    CutTheLink();
    // With the real talker gone, nothing but the guesses below can claim the waiting seat.
    mTalker = krtNetConnection();
    nettest::Pump(3, 10);
    ASSERT_EQ(Listener()->ReconnectingClients().size(), 1u);
    // The guesses are the two neighbours of the real id, then -1 and 0. For each one a new raw
    // peer goes through the version exchange, names the guessed id in message 12 and reads the
    // verdict from message 13, where a single zero byte means refused.
    for (int64_t guess : {id.Get() + 1, id.Get() - 1, int64_t(-1), int64_t(0)}) {
        nettest::RawPeer thief;
        ASSERT_TRUE(thief.Connect(mListener.Port()));
        nettest::RawPeer::TMessage message;
        ASSERT_TRUE(thief.Await(1, message));
        ASSERT_TRUE(thief.Send(WireMessage(10, 1, Bytes(int32_t(2)))));
        ASSERT_TRUE(thief.Await(11, message));
        ASSERT_TRUE(thief.Send(WireMessage(12, 1, Bytes(vdl::krtNetInt64(guess)))));
        ASSERT_TRUE(thief.Await(13, message)) << "ResReconnecting";
        EXPECT_EQ(message.mPayload, std::vector<uint8_t>{0}) << "guess " << guess;
    }
    EXPECT_EQ(Listener()->ReconnectingClients().size(), 1u) << "the seat still waits for its own talker";
}

}  // namespace
