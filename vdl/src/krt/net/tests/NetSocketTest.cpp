// Engine sockets and the engine listener on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "krt/net/core/CNetSocket.h"
#include "krt/net/krtNetListener.h"
#include "krt/net/krtNetSocket.h"
#include "sal/net/posix/CSocketImp_Posix.h"

namespace {

using vdl::krtNetSocket;

// Records the results of one socket and, through the flags, acts from inside the report: it keeps
// the new socket, adds a delegate to it, or adds one to the reporting socket. Delegates hold a raw
// pointer to the log, so it is declared before the sockets.
struct EngineLog {
    void OnResult(krtNetSocket& socket, krtNetSocket& second, krtNetSocket::EResult result) {
        mResults.push_back(result);
        if (second.IsOk()) {
            // The stored handle is what keeps an accepted connection open after the report
            // returns.
            if (mKeepNew) mKept.push_back(second);
            // Added inside the new-connection report, because the accepted socket goes online
            // right after it and a later addition would miss that result.
            if (mAddOnNew) second.AddResultDelegate(krtNetSocket::TResultDelegate(this, &EngineLog::OnAccepted));
        }
        if (mAddDuringOnline && result == krtNetSocket::eResult_Online) {
            // Cleared before adding, so only one late delegate is ever attached. The addition
            // changes the socket's delegates while they are being called.
            mAddDuringOnline = false;
            socket.AddResultDelegate(krtNetSocket::TResultDelegate(this, &EngineLog::OnLate));
        }
    }
    void OnAccepted(krtNetSocket&, krtNetSocket&, krtNetSocket::EResult result) { mAcceptedResults.push_back(result); }
    void OnLate(krtNetSocket&, krtNetSocket&, krtNetSocket::EResult result) { mLate.push_back(result); }
    krtNetSocket::TResultDelegate Delegate() { return krtNetSocket::TResultDelegate(this, &EngineLog::OnResult); }

    std::vector<krtNetSocket::EResult> mResults, mAcceptedResults, mLate;
    std::vector<krtNetSocket> mKept;
    bool mKeepNew = true;
    bool mAddOnNew = false;
    bool mAddDuringOnline = false;
};

class NetSocket : public nettest::NetKernel {};

TEST_F(NetSocket, ServerOnlineAfterItsFirstUpdateAndAcceptedSocketsInOrder) {
    EngineLog server;
    server.mAddOnNew = true;
    krtNetSocket listening;
    // Port 0 lets the system choose a free port, so tests do not collide. GetPort gives the real
    // number straight after creation, before any update.
    ASSERT_TRUE(vdl::krtNetSocket_Create(listening, "", 0, krtNetSocket::eSocketType_Server, server.Delegate(),
                                         krtNetSocket::TResultDelegate()));
    EXPECT_NE(listening.GetPort(), 0);
    EXPECT_EQ(listening.GetState(), krtNetSocket::eState_Connecting) << "connecting until its first update";
    nettest::Frame();
    EXPECT_EQ(listening.GetState(), krtNetSocket::eState_Online);
    nettest::RawPeer peer;
    ASSERT_TRUE(peer.Connect(listening.GetPort()));
    // This single frame accepts the peer, reports it and brings the new socket online.
    nettest::Frame();
    ASSERT_EQ(server.mResults.size(), 2u);
    // Index 0 holds the listening socket's own online result from the first frame; the new
    // connection follows it.
    EXPECT_EQ(server.mResults[1], krtNetSocket::eResult_NewConnection);
    ASSERT_EQ(server.mAcceptedResults.size(), 1u) << "the new socket went online right after its report";
    EXPECT_EQ(server.mAcceptedResults[0], krtNetSocket::eResult_Online);
    ASSERT_EQ(server.mKept.size(), 1u);
    EXPECT_EQ(server.mKept[0].GetState(), krtNetSocket::eState_Online);
}

TEST_F(NetSocket, AnAcceptedSocketNobodyKeepsIsHandedBack) {
    EngineLog server;
    // With nothing stored in mKept, no handle to the accepted socket outlives the report.
    server.mKeepNew = false;
    krtNetSocket listening;
    ASSERT_TRUE(vdl::krtNetSocket_Create(listening, "", 0, krtNetSocket::eSocketType_Server, server.Delegate(),
                                         krtNetSocket::TResultDelegate()));
    nettest::Frame();
    nettest::RawPeer peer;
    ASSERT_TRUE(peer.Connect(listening.GetPort()));
    ASSERT_TRUE(peer.AwaitEnd()) << "the connection is shut down in order";
}

TEST_F(NetSocket, DataSentWhileConnectingGoesFirstAndWhole) {
    EngineLog server, client;
    client.mAddDuringOnline = true;
    krtNetSocket listening, talker;
    ASSERT_TRUE(vdl::krtNetSocket_Create(listening, "", 0, krtNetSocket::eSocketType_Server, server.Delegate(),
                                         krtNetSocket::TResultDelegate()));
    ASSERT_TRUE(vdl::krtNetSocket_Create(talker, "127.0.0.1", listening.GetPort(), krtNetSocket::eSocketType_Client,
                                         client.Delegate(), krtNetSocket::TResultDelegate()));
    // More than the system's buffers take at once: the pending data is kept
    // in order past a partial write when the socket goes online.
    std::vector<uint8_t> early(600000);
    // Values run 1, 8, 15 and so on, modulo 256. Since 7 is odd, a value repeats only after 256
    // bytes, so swapped or shifted data nearly always fails the comparison.
    for (size_t index = 0; index < early.size(); ++index) early[index] = uint8_t(index * 7 + 1);
    // No frame has run since creation, so the talker is still connecting. The whole length is
    // accepted at once because 600000 bytes stay below the 1048576 that may wait.
    EXPECT_EQ(talker.Send(early.data(), int(early.size())), int(early.size()));
    EXPECT_EQ(talker.Send(early.data(), 0), 0) << "nothing to send";
    ASSERT_TRUE(nettest::PumpUntil([&] { return talker.GetState() == krtNetSocket::eState_Online; }));
    ASSERT_EQ(client.mLate.size(), 1u) << "a delegate added during the online report gets that report";
    const char late[] = "after";
    // Part of the early data may still be waiting here, so these bytes have to queue behind it.
    // The length 5 leaves out the terminating zero.
    EXPECT_EQ(talker.Send(late, 5), 5);
    ASSERT_TRUE(nettest::PumpUntil([&] { return server.mKept.size() == 1; }));
    krtNetSocket accepted = server.mKept[0];
    std::vector<uint8_t> received;
    ASSERT_TRUE(nettest::PumpUntil([&] {
        uint8_t chunk[65536];
        const int available = accepted.DataToReceive();
        // Receive is called only when data is waiting, so its count can be used directly as the
        // end of the chunk. At most 65536 bytes are taken per pass, so the 600005 expected need at
        // least ten.
        if (available > 0) {
            const int count = accepted.Receive(chunk, sizeof chunk);
            received.insert(received.end(), chunk, chunk + count);
        }
        return received.size() >= early.size() + 5;
    }));
    // The wait ends at this size or more, so the exact check also catches duplicated bytes.
    ASSERT_EQ(received.size(), early.size() + 5);
    EXPECT_TRUE(std::equal(early.begin(), early.end(), received.begin())) << "the early data, byte-exact, first";
    EXPECT_EQ(std::string(received.end() - 5, received.end()), "after");
}

TEST_F(NetSocket, MoreThanAMebibyteWaitingIsAnError) {
    EngineLog client;
    nettest::RawPeer unused;
    krtNetSocket listening, talker;
    EngineLog server;
    ASSERT_TRUE(vdl::krtNetSocket_Create(listening, "", 0, krtNetSocket::eSocketType_Server, server.Delegate(),
                                         krtNetSocket::TResultDelegate()));
    ASSERT_TRUE(vdl::krtNetSocket_Create(talker, "127.0.0.1", listening.GetPort(), krtNetSocket::eSocketType_Client,
                                         client.Delegate(), krtNetSocket::TResultDelegate()));
    ASSERT_TRUE(nettest::PumpUntil([&] { return talker.GetState() == krtNetSocket::eState_Online; }));
    // Nobody reads the accepted side: the system's buffers fill, then ours.
    std::vector<uint8_t> block(256 * 1024, 0x5A);
    int failed = -1;
    // The limit of 64 blocks, 16 MiB, keeps the loop finite if no send fails. No frame runs in
    // between, so no update drains the waiting data.
    for (int sent = 0; sent < 64 && failed < 0; ++sent) {
        // The index of the refused block equals the number accepted before it: failing at index 4
        // means blocks 0 to 3, a full mebibyte, went through.
        if (talker.Send(block.data(), int(block.size())) < 0) failed = sent;
    }
    ASSERT_GE(failed, 4) << "a mebibyte and what the system takes were accepted first";
    // The state and the error report are both checked without another frame, so the failing Send
    // itself must have produced them.
    EXPECT_EQ(talker.GetState(), krtNetSocket::eState_Error);
    ASSERT_FALSE(client.mResults.empty());
    EXPECT_EQ(client.mResults.back(), krtNetSocket::eResult_Error);
}

TEST_F(NetSocket, DelegatesAreCountedAndEmptyOnesIgnored) {
    EngineLog log;
    krtNetSocket listening;
    // Created without delegates, so the log hears only through the two additions below: one online
    // result, recorded twice.
    ASSERT_TRUE(vdl::krtNetSocket_Create(listening, "", 0, krtNetSocket::eSocketType_Server,
                                         krtNetSocket::TResultDelegate(), krtNetSocket::TResultDelegate()));
    listening.AddResultDelegate(krtNetSocket::TResultDelegate());
    listening.AddResultDelegate(log.Delegate());
    listening.AddResultDelegate(log.Delegate());
    nettest::Frame();
    EXPECT_EQ(log.mResults.size(), 2u) << "added twice, called twice";
    listening.RemoveResultDelegate(log.Delegate());
    // Goes through the object behind the handle. The handle stays usable afterwards, which lets
    // the state be read once more.
    listening.Get()->End();
    EXPECT_EQ(listening.GetState(), krtNetSocket::eState_Online) << "End keeps the state and reports nothing";
    EXPECT_EQ(log.mResults.size(), 2u);
}

// The engine listener's one stream of results.
struct ListenerLog {
    void OnResult(vdl::krtNetListener& listener, krtNetSocket& socket, vdl::krtNetListener::EResult result) {
        mResults.push_back(result);
        auto* implementation = static_cast<vdl::krt::CNetListener*>(listener.Get());
        mClientsAtReport.push_back(implementation->Clients().size());
    }
    vdl::krtNetListener::TResultDelegate Delegate() {
        return vdl::krtNetListener::TResultDelegate(this, &ListenerLog::OnResult);
    }
    std::vector<vdl::krtNetListener::EResult> mResults;
    std::vector<size_t> mClientsAtReport;
};

TEST_F(NetSocket, ListenerReportsClientsWhileTheyAreListed) {
    ListenerLog log;
    vdl::krtNetListener listener;
    ASSERT_TRUE(vdl::krtNetListener_Create(listener, 0, log.Delegate()));
    EXPECT_NE(listener.GetPort(), 0);
    auto* implementation = static_cast<vdl::krt::CNetListener*>(listener.Get());
    // The first update reports that the listener is listening, before any peer connects; that
    // accounts for the leading 0 in the client counts.
    nettest::Frame();
    nettest::RawPeer first, second;
    ASSERT_TRUE(first.Connect(listener.GetPort()));
    ASSERT_TRUE(second.Connect(listener.GetPort()));
    ASSERT_TRUE(nettest::PumpUntil([&] { return implementation->Clients().size() == 2; }));
    using R = vdl::krtNetListener;
    EXPECT_EQ(log.mResults, (std::vector<R::EResult>{R::eResult_Listening, R::eResult_ClientOnline,
                                                     R::eResult_ClientOnline}));
    // Read together with the results above: 0 clients when listening, 1 when the first comes
    // online, 2 when the second does.
    EXPECT_EQ(log.mClientsAtReport, (std::vector<size_t>{0, 1, 2})) << "each reported after its entry was added";
    // The byte is never received, so it is still waiting at each of the three updates that follow
    // and gives three data results.
    ASSERT_TRUE(first.Send({'x'}));
    nettest::Pump(3);
    EXPECT_EQ(std::count(log.mResults.begin(), log.mResults.end(), R::eResult_ClientData), 3)
        << "unread data is reported at every update";
    first.Close();
    // Waits for the entry to disappear, which happens after the closed report; the last recorded
    // count is therefore still 2 while the list now holds 1.
    ASSERT_TRUE(nettest::PumpUntil([&] { return implementation->Clients().size() == 1; }));
    EXPECT_EQ(log.mResults.back(), R::eResult_ClientClosed);
    EXPECT_EQ(log.mClientsAtReport.back(), 2u) << "still listed while reported";
    EXPECT_EQ(implementation->ConnectedClients(), 0);
}

}  // namespace
