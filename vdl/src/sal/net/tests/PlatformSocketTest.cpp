// Platform sockets and their manager on loopback, driven by the kernel's
// task queues on the hand clock.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "sal/net/CAddressSpliter.h"
#include "sal/net/CNetRecvBuffer.h"
#include "sal/net/CNetSocketManager.h"
#include "sal/net/CSocket.h"

namespace {

using vdl::sal::CNetSocketManager;
using vdl::sal::ISocket;

using RawServer = nettest::RawServer;

// Keeps the results in the order they were reported. Accepted sockets are kept as plain pointers,
// and the test has to hand them back to the manager with DestroySocket.
struct SocketLog {
    void OnResult(ISocket* socket, ISocket* second, ISocket::EResult result) {
        mResults.push_back(result);
        if (second != nullptr) mAccepted.push_back(second);
        // Destroys the reporting socket while its own delegate call is still running, so the
        // manager may not delete it on the spot.
        if (mDestroyOnNew && result == ISocket::eResult_NewConnection) {
            CNetSocketManager::sNetSocketManagerDefault->DestroySocket(socket);
        }
    }
    ISocket::TResultDelegate Delegate() { return ISocket::TResultDelegate(this, &SocketLog::OnResult); }
    std::string Text() const {
        // Indexed by the value of the result, so the names must stand in the order of
        // ISocket::EResult.
        static const char* kNames[] = {"connected", "closed", "lost", "error", "connect-error", "new"};
        std::string text;
        for (ISocket::EResult result : mResults) text += std::string(text.empty() ? "" : " ") + kNames[result];
        return text;
    }

    std::vector<ISocket::EResult> mResults;
    std::vector<ISocket*> mAccepted;
    bool mDestroyOnNew = false;
};

class PlatformSocket : public nettest::NetKernel {
protected:
    CNetSocketManager& Manager() { return *CNetSocketManager::sNetSocketManagerDefault; }
    // A client connected to `server` with no result delegate left; the
    // accepted peer's descriptor in `peer` (negative when none came).
    ISocket* ConnectedClient(RawServer& server, SocketLog& log, int& peer) {
        // Three frames are enough on loopback for the connect to complete and be reported; after
        // that the peer can be accepted. Clearing the delegate last keeps the "connected" entry in
        // the log but stops later results from reaching it.
        ISocket* client =
            Manager().CreateSocket("127.0.0.1", server.Port(), ISocket::eSocketType_Client, log.Delegate());
        nettest::Pump(3);
        peer = server.Accept();
        client->SetResultDelegate(ISocket::TResultDelegate());
        return client;
    }
};

TEST_F(PlatformSocket, ServerIsReadyFirstThenTakesOneConnectionPerUpdate) {
    SocketLog log;
    // Port 0 lets the system choose a free port, which the peers below then ask the socket for.
    ISocket* server = Manager().CreateSocket("", 0, ISocket::eSocketType_Server, log.Delegate());
    ASSERT_NE(server, nullptr);
    ASSERT_NE(server->GetPort(), 0) << "the port the system chose, right after creation";
    nettest::RawPeer first, second;
    // Both peers connect before the first update: the system completes a connection to a listening
    // socket before anyone accepts it, so two are waiting when the frames begin.
    ASSERT_TRUE(first.Connect(server->GetPort()));
    ASSERT_TRUE(second.Connect(server->GetPort()));
    nettest::Frame();
    EXPECT_EQ(log.Text(), "connected") << "ready at the first update, before any connection";
    nettest::Frame();
    EXPECT_EQ(log.Text(), "connected new");
    nettest::Frame();
    EXPECT_EQ(log.Text(), "connected new new") << "the second waiting connection at the next update";
    ASSERT_EQ(log.mAccepted.size(), 2u);
    for (ISocket* accepted : log.mAccepted) Manager().DestroySocket(accepted);
    Manager().DestroySocket(server);
}

TEST_F(PlatformSocket, ClientTriesTheNextCandidateAndFailsOnce) {
    RawServer only127;
    nettest::RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    struct TRow {
        const char* mHost;
        bool mListening;
        const char* mResults;
    } rows[] = {
        {"127.0.0.2;127.0.0.1", true, "connected"},
        {"127.0.0.2;127.0.0.3", true, "connect-error"},
        {"127.0.0.1", false, "connect-error"},
    };
    for (const TRow& row : rows) {
        SocketLog log;
        const uint16_t port = row.mListening ? only127.Port() : refusing.Port();
        ISocket* client = Manager().CreateSocket(row.mHost, port, ISocket::eSocketType_Client, log.Delegate());
        ASSERT_NE(client, nullptr) << row.mHost << ": a refused connect is reported later, not at creation";
        // Ten frames leave room for a second candidate and would also bring out a result reported
        // twice.
        nettest::Pump(10);
        EXPECT_EQ(log.Text(), row.mResults) << row.mHost;
        client->SetResultDelegate(ISocket::TResultDelegate());
        Manager().DestroySocket(client);
        // Takes the connection a successful row left waiting, so that its descriptor is closed and
        // the next row starts with an empty queue. A negative value means that none was waiting.
        const int accepted = only127.Accept();
        if (accepted >= 0) close(accepted);
    }
}

// The refused port the tests connect to stays refused: no other socket can
// take it while it is held, a listener asking for that very port included.
TEST(RefusingPort, RefusesConnectionsAndCannotBeTakenWhileHeld) {
    nettest::RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(refusing.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    const int connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The error number is copied at once, since close and the checks that follow may change errno.
    const int connectError = errno;
    close(client);
    EXPECT_NE(connected, 0);
    EXPECT_EQ(connectError, ECONNREFUSED);
    const int taker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(taker, 0);
    // Asks for exactly the address and port that are being held, so the bind has to fail with
    // EADDRINUSE.
    const int bound = bind(taker, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    close(taker);
    EXPECT_NE(bound, 0) << "the port was free to take";
    EXPECT_EQ(bindError, EADDRINUSE);
}

TEST_F(PlatformSocket, ServerDestroyedFromItsOwnReportIsDeletedAfterItsUpdate) {
    SocketLog log;
    // Makes the log destroy the server from inside its "new" report. The server's update is then
    // still on the stack, so deletion has to wait until it has returned.
    log.mDestroyOnNew = true;
    ISocket* server = Manager().CreateSocket("", 0, ISocket::eSocketType_Server, log.Delegate());
    ASSERT_NE(server, nullptr);
    nettest::RawPeer peer;
    ASSERT_TRUE(peer.Connect(server->GetPort()));
    nettest::Pump(3);
    EXPECT_EQ(log.Text(), "connected new");
    ASSERT_EQ(log.mAccepted.size(), 1u);
    // The server is gone; the accepted socket was adopted and, with no owner,
    // stays until it is destroyed.
    EXPECT_EQ(Manager().ManagedCount(), 1u) << "only the accepted socket is left";
    for (ISocket* accepted : log.mAccepted) Manager().DestroySocket(accepted);
}

TEST_F(PlatformSocket, PeerCloseLeavesUnreadBytesAndSendsAfterCloseTakeNothing) {
    RawServer server;
    SocketLog log;
    ISocket* client = Manager().CreateSocket("127.0.0.1", server.Port(), ISocket::eSocketType_Client, log.Delegate());
    ASSERT_NE(client, nullptr);
    nettest::Pump(3);
    ASSERT_EQ(log.Text(), "connected");
    EXPECT_EQ(client->Send("x", 0), 0) << "nothing to send";
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    // The five bytes and the end of the stream are both under way before the next update, so the
    // client meets data and close together. The close may be reported while the bytes are still
    // unread.
    ASSERT_EQ(write(peer, "hello", 5), 5);
    close(peer);
    nettest::Pump(3);
    EXPECT_EQ(log.Text(), "connected closed") << "an orderly end of the peer's stream";
    char bytes[8] = {};
    EXPECT_EQ(client->DataToReceive(), 5);
    EXPECT_EQ(client->Receive(bytes, sizeof bytes), 5) << "bytes read before the close stay readable";
    EXPECT_EQ(std::string(bytes, 5), "hello");
    EXPECT_EQ(client->Send("late", 4), 0) << "a closed socket takes nothing and reports nothing";
    EXPECT_EQ(log.Text(), "connected closed");
    Manager().DestroySocket(client);
}

TEST_F(PlatformSocket, ClosingWaitsForThePeerOrTheTimeOut) {
    RawServer server;
    SocketLog log;
    int peer = -1;
    ISocket* client = ConnectedClient(server, log, peer);
    ASSERT_GE(peer, 0);
    Manager().DestroySocket(client);
    // The second call is deliberate: destroying a socket that is already closing must neither
    // delete it early nor start another shut-down.
    Manager().DestroySocket(client);
    nettest::Frame();
    ASSERT_EQ(Manager().ManagedCount(), 1u) << "shut down once, waiting for the peer";
    char byte;
    EXPECT_EQ(read(peer, &byte, 1), 0) << "the peer sees the end of our stream";
    // Up to here the peer has kept its side open, so what holds the socket is the wait for the
    // peer's close, with the time-out as its upper limit.
    nettest::Pump(30, 10);
    EXPECT_EQ(Manager().ManagedCount(), 1u) << "300 ms and 30 updates: still within the 2000 ms";
    close(peer);
    nettest::Frame();
    EXPECT_EQ(Manager().ManagedCount(), 0u) << "deleted at the first update after the peer closed";
}

TEST_F(PlatformSocket, EndOnAStoppedClockDeletesWhatThePeerNeverClosed) {
    // The hand clock never moves here: the closing socket's time-out cannot
    // pass, and a peer that never closes must not hold the shut-down.
    RawServer server;
    SocketLog log;
    int peer = -1;
    // The returned client is dropped on purpose: the manager still holds it, and End has to delete
    // it without help from the test.
    ConnectedClient(server, log, peer);
    ASSERT_GE(peer, 0);
    Manager().End();
    EXPECT_EQ(Manager().ManagedCount(), 0u);
    EXPECT_EQ(Manager().NewCount(), 0u);
    EXPECT_FALSE(Manager().IsInitialised());
    close(peer);
    Manager().Init();  // the fixture's shut-down ends it again
}

// What the raw peer has read once `count` bytes came or 5 s passed without more.
std::string ReadBytes(int peer, size_t count) {
    std::string bytes;
    // Stream data may arrive in pieces, so reading goes on until enough is there. A time-out, an
    // error or the end of the stream leaves the loop early, and the short text then fails the
    // caller's comparison instead of hanging the test. A chunk is not cut at `count`, so surplus
    // bytes show up as well.
    while (bytes.size() < count) {
        pollfd ready = {peer, POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0) break;
        char chunk[4096];
        const ssize_t got = recv(peer, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        bytes.append(chunk, size_t(got));
    }
    return bytes;
}

// True only for a stream that is open and empty. An ended stream makes recv return 0, and another
// error sets a different errno, so neither passes as "nothing yet". A byte that is there is
// consumed by the check.
bool NothingToRead(int peer) {
    char byte;
    return recv(peer, &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

TEST_F(PlatformSocket, WritesOfABatchGoOutAtItsOutermostEndInOrder) {
    RawServer server;
    SocketLog log;
    int peer = -1;
    ISocket* client = ConnectedClient(server, log, peer);
    ASSERT_GE(peer, 0);
    nettest::Pump(3);
    vdl::sal::SocketWriteBatchBegin();
    // Batches nest: with two begins, the first end leaves one open and must not write.
    vdl::sal::SocketWriteBatchBegin();
    EXPECT_EQ(client->Send("ab", 2), 2);
    EXPECT_EQ(client->Send("cd", 2), 2);
    vdl::sal::SocketWriteBatchEnd();
    EXPECT_TRUE(NothingToRead(peer)) << "kept until the outermost end";
    vdl::sal::SocketWriteBatchEnd();
    EXPECT_EQ(ReadBytes(peer, 4), "abcd");
    EXPECT_EQ(client->Send("e", 1), 1);
    EXPECT_EQ(ReadBytes(peer, 1), "e") << "outside a batch a send is written at once";

    // More than a batch keeps: what was kept goes first, then the rest.
    const std::string large(70000, 'x');
    vdl::sal::SocketWriteBatchBegin();
    // One small byte is kept first, then 70000 bytes that do not fit beside it, then another small
    // one. The peer must read 70002 bytes with "f" in front and "g" at the back; writing the large
    // block straight out ahead of the kept byte would break that order.
    EXPECT_EQ(client->Send("f", 1), 1);
    EXPECT_EQ(client->Send(large.data(), int(large.size())), int(large.size()));
    EXPECT_EQ(client->Send("g", 1), 1);
    vdl::sal::SocketWriteBatchEnd();
    std::string expected = "f" + large + "g";
    const std::string read = ReadBytes(peer, expected.size());
    EXPECT_EQ(read.size(), expected.size());
    // Compared as a plain truth value, so a mismatch does not print two texts of 70002 characters;
    // the size check above tells whether bytes are missing.
    EXPECT_TRUE(read == expected) << "in order";

    // A socket that ends inside a batch leaves it with what it kept written.
    vdl::sal::SocketWriteBatchBegin();
    EXPECT_EQ(client->Send("hi", 2), 2);
    // End comes while the batch is still open, so the two kept bytes must be written before the
    // stream is shut down.
    client->End();
    vdl::sal::SocketWriteBatchEnd();
    // Asks for three bytes though two were sent: ReadBytes then goes on to the end of the stream,
    // which shows that nothing follows "hi".
    EXPECT_EQ(ReadBytes(peer, 3), "hi") << "then the end of the stream";
    Manager().DestroySocket(client);
    close(peer);
}

// An empty text still gives one empty candidate, and an empty place between two separators counts
// as one, but a separator at the very end adds none: "a;;b" gives three candidates, "a;" gives
// one. A dot that ends a host name is dropped.
TEST(PlatformSocketParts, AddressSplitterCases) {
    struct TRow {
        const char* mText;
        std::vector<std::string> mCandidates;
    } rows[] = {
        {"", {""}},
        {"host.example.org.", {"host.example.org"}},
        {"10.0.0.100;10.0.0.1", {"10.0.0.100", "10.0.0.1"}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a"}},
    };
    for (const TRow& row : rows) {
        vdl::sal::CAddressSpliter splitter;
        splitter.Init(row.mText);
        std::vector<std::string> candidates;
        for (uint32_t index = 0; index < splitter.Count(); ++index) candidates.push_back(splitter[index].GetText());
        EXPECT_EQ(candidates, row.mCandidates) << '"' << row.mText << '"';
    }
    vdl::sal::CAddressSpliter longRun;
    // 300 characters without a separator become pieces of 255 and 45, so no text is lost to the
    // length limit.
    longRun.Init(std::string(300, 'h').c_str());
    ASSERT_EQ(longRun.Count(), 2u) << "a run over 255 characters is cut and goes on";
    EXPECT_EQ(longRun[0].GetLength(), 255u);
    EXPECT_EQ(longRun[1].GetLength(), 45u);
}

// The order of the steps matters, as each starts from the read position and capacity the one
// before left behind.
TEST(PlatformSocketParts, ReceiveBufferCompactsBeforeItGrows) {
    vdl::sal::CNetRecvBuffer buffer;
    EXPECT_TRUE(buffer.SpaceNeeded(0));
    EXPECT_EQ(buffer.WriteBufferPtr(), nullptr) << "no block for nothing";
    ASSERT_TRUE(buffer.SpaceNeeded(100));
    buffer.SetWrittenData(100);
    uint8_t sink[90];
    EXPECT_EQ(buffer.ReadData(sink, 90), 90);  // 10 unread at read position 90
    // The block is written to its end, so there is no room behind the data. Moving the 10 unread
    // bytes to the front frees 90, which covers the 50 asked for.
    ASSERT_TRUE(buffer.SpaceNeeded(50));
    EXPECT_EQ(buffer.Capacity(), 100) << "compacted, nothing allocated";
    EXPECT_EQ(buffer.FreeSize(), 90);
    // Now 200 is more than the 90 free, so moving data cannot help and the block grows to 10 + 200
    // = 210.
    ASSERT_TRUE(buffer.SpaceNeeded(200));
    EXPECT_EQ(buffer.Capacity(), 210) << "exactly the unread bytes and the room asked";
    // The negative length must consume nothing: the next read still finds the 10 bytes.
    EXPECT_EQ(buffer.ReadData(sink, -3), -3) << "a negative length comes back";
    EXPECT_EQ(buffer.ReadData(sink, 50), 10) << "at most what is unread";
}

}  // namespace
