/*
 * Tests the ProtoUdp datagram wrapper with real sockets on loopback, using plain POSIX peers as
 * the other end. Datagrams pass from a peer through the system's socket buffer into the wrapper's
 * ring when ProtoUdpUpdate runs, and leave it through ProtoUdpRecvFrom, so the tests alternate the
 * two calls. The cases cover ring capacity and wrapping, short buffers, filtering by remote
 * address, both ways of sending, and calls on a wrapper that was never opened. The fixture counts
 * allocations, so a test has to destroy its wrapper before it ends.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "TavvySDK/proto/protoudp.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvyTestSupport.h"
#include "UdpPairSupport.h"

using tavvytest::PosixPeer;

namespace {

class ProtoUdp : public testing::Test {
protected:
    // Entering the group before SocketCreate makes the socket layer's blocks count as well.
    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_EQ(SocketCreate(0), 0);
    }
    // Leak checking comes last: the socket layer is shut down and the group left before the live
    // count is read.
    void TearDown() override {
        EXPECT_EQ(SocketDestroy(0), 0);
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u) << "the wrapper is freed under its group";
    }
    // The tests bind to port 0 and let the system choose, so peers need this to learn where to
    // send.
    static int32_t BoundPort(ProtoUdpRefT* udp) {
        TavvySockaddrT local;
        ProtoUdpGetLocalAddr(udp, &local);
        return SockaddrInGetPort(&local);
    }
    // Updates and drains until `count` datagrams arrived; the largest run read
    // without an update in between goes to `largestRun`.
    static std::vector<std::string> Collect(ProtoUdpRefT* udp, size_t count, int32_t* largestRun = nullptr,
                                            std::vector<int32_t>* ports = nullptr) {
        // The result can be shorter than the requested count if the wait runs out, so callers
        // compare it with what they sent.
        std::vector<std::string> got;
        tavvytest::RunUntil(
            [&] {
                ProtoUdpUpdate(udp);
                int32_t run = 0;
                // Larger than the biggest packet size used here, 1021, so a read cannot fail for
                // lack of room. The drain loop stops on 0 and on errors alike.
                char buffer[2048];
                TavvySockaddrT from;
                for (int32_t length; (length = ProtoUdpRecvFrom(udp, buffer, sizeof(buffer), &from)) > 0;) {
                    got.emplace_back(buffer, static_cast<size_t>(length));
                    if (ports != nullptr)
                        ports->push_back(SockaddrInGetPort(&from));
                    // Counts the reads since the last update. As only an update refills the ring,
                    // this is how many datagrams the ring held at once.
                    ++run;
                }
                if (largestRun != nullptr && run > *largestRun)
                    *largestRun = run;
            },
            [&] { return got.size() >= count; });
        return got;
    }
    tavvytest::CountingAllocator allocator_;
};

TEST_F(ProtoUdp, RingWrapsAtWholeSlotsAndLosesNothing) {
    // 1021-byte packets give 1044-byte slots; four slots hold three datagrams.
    ProtoUdpRefT* udp = ProtoUdpCreate(1021, 4);
    ASSERT_NE(udp, nullptr);
    ASSERT_EQ(ProtoUdpBind(udp, 0), 0);
    PosixPeer sender;
    std::vector<std::string> sent;
    // Lengths grow by 97 from 1 to 971, the last being 1 + 10 * 97, each with its own letter. The
    // twelfth datagram below fills a packet completely.
    for (int32_t index = 0; index < 11; ++index)
        sent.push_back(std::string(static_cast<size_t>(1 + index * 97 % 1021), static_cast<char>('a' + index)));
    sent.push_back(std::string(1021, 'Z'));
    int32_t largestRun = 0;
    std::vector<std::string> got;
    // Twelve datagrams go out in two batches of six. The inner loop reads six entries without a
    // bounds check, so the total must stay a multiple of six. A batch is twice what the ring can
    // hold, so the rest waits in the socket until a drain makes room.
    for (size_t first = 0; first < sent.size(); first += 6) {
        for (size_t index = first; index < first + 6; ++index)
            sender.SendTo(BoundPort(udp), sent[index]);
        std::vector<int32_t> ports;
        std::vector<std::string> batch = Collect(udp, 6, &largestRun, &ports);
        got.insert(got.end(), batch.begin(), batch.end());
        for (int32_t port : ports)
            EXPECT_EQ(port, sender.Port()) << "the sender's address comes with each datagram";
    }
    EXPECT_EQ(got, sent) << "every datagram once, in order, whole";
    EXPECT_LE(largestRun, 3) << "a ring of n slots holds n - 1 datagrams";
    ProtoUdpDestroy(udp);
}

TEST_F(ProtoUdp, ShortBufferLeavesTheDatagramQueued) {
    ProtoUdpRefT* udp = ProtoUdpCreate(64, 4);
    ASSERT_EQ(ProtoUdpBind(udp, 0), 0);
    PosixPeer sender;
    sender.SendTo(BoundPort(udp), "twelve bytes");
    char buffer[64];
    // A read with size 0 returns -1 once a datagram is queued and 0 while the ring is empty. It
    // serves as a wait for arrival that consumes nothing.
    ASSERT_TRUE(tavvytest::RunUntil([&] { ProtoUdpUpdate(udp); },
                                    [&] { return ProtoUdpRecvFrom(udp, buffer, 0, nullptr) == -1; }));
    // Neither failed read may remove or shorten the datagram: 11 bytes are refused, and then 12
    // deliver the whole text.
    EXPECT_EQ(ProtoUdpRecvFrom(udp, buffer, 11, nullptr), -1) << "one byte short";
    EXPECT_EQ(ProtoUdpRecvFrom(udp, buffer, 12, nullptr), 12);
    EXPECT_EQ(std::string(buffer, 12), "twelve bytes");
    EXPECT_EQ(ProtoUdpRecvFrom(udp, buffer, sizeof(buffer), nullptr), 0) << "the ring is empty";
    ProtoUdpDestroy(udp);
}

TEST_F(ProtoUdp, ConnectedWrapperKeepsOnlyItsRemote) {
    PosixPeer wanted;
    PosixPeer other;
    PosixPeer elsewhere(0x7F000002u);
    struct Case {
        uint32_t remoteAddr;
        int32_t remotePort;
        std::vector<const PosixPeer*> kept;
        std::vector<const PosixPeer*> dropped;
    };
    const Case cases[] = {
        {0x7F000001u, 0, {&wanted, &other}, {&elsewhere}},
        {0, wanted.Port(), {&wanted}, {&other, &elsewhere}},
        {0x7F000001u, wanted.Port(), {&wanted}, {&other, &elsewhere}},
    };
    for (const Case& c : cases) {
        // Eight slots hold seven datagrams and each case sends three, so a missing one cannot be
        // blamed on a full ring.
        ProtoUdpRefT* udp = ProtoUdpCreate(256, 8);
        TavvySockaddrT remote;
        SockaddrInit(&remote, TAVVY_AF_INET);
        SockaddrInSetAddr(&remote, c.remoteAddr);
        SockaddrInSetPort(&remote, c.remotePort);
        ASSERT_EQ(ProtoUdpConnect(udp, &remote), 0);
        const int32_t port = BoundPort(udp);
        for (const PosixPeer* peer : c.dropped)
            peer->SendTo(port, "drop");
        std::vector<std::string> expected;
        for (const PosixPeer* peer : c.kept) {
            // The text names the sender's port, so the comparison also shows which peer got
            // through.
            peer->SendTo(port, "keep " + std::to_string(peer->Port()));
            expected.push_back("keep " + std::to_string(peer->Port()));
        }
        // Kept datagrams were sent after the dropped ones, so once they are in, the others were seen.
        EXPECT_EQ(Collect(udp, expected.size()), expected) << "remote port " << c.remotePort;
        ProtoUdpDestroy(udp);
    }
}

TEST_F(ProtoUdp, SendsToItsRemoteOrAGivenAddress) {
    PosixPeer peer;
    ProtoUdpRefT* udp = ProtoUdpCreate(256, 4);
    TavvySockaddrT remote;
    SockaddrInit(&remote, TAVVY_AF_INET);
    SockaddrInSetAddr(&remote, 0x7F000001u);
    SockaddrInSetPort(&remote, peer.Port());
    ASSERT_EQ(ProtoUdpConnect(udp, &remote), 0);
    EXPECT_EQ(ProtoUdpSend(udp, "to remote", 9), 9);
    EXPECT_EQ(peer.Receive(), "to remote");
    TavvySockaddrT local;
    ProtoUdpGetLocalAddr(udp, &local);
    EXPECT_NE(SockaddrInGetPort(&local), 0);
    EXPECT_EQ(SockaddrInGetAddr(&local), static_cast<uint32_t>(SocketInfo(nullptr, TavvyFourCC("addr"), 0, nullptr, 0)))
        << "an any-address binding reports the host address that reaches the remote";
    // Binds the same wrapper again after its connect. The destination is then passed with the send
    // instead of coming from the wrapper.
    ASSERT_EQ(ProtoUdpBind(udp, 0), 0);
    EXPECT_EQ(ProtoUdpSendTo(udp, "to address", 10, &remote), 10);
    EXPECT_EQ(peer.Receive(), "to address");
    ProtoUdpDestroy(udp);
}

// The wrapper is created but neither bound nor connected, so sends and reads must return -1 and
// not 0, which would look like an empty ring.
TEST_F(ProtoUdp, ClosedWrapperRefusesEverything) {
    ProtoUdpRefT* udp = ProtoUdpCreate(1024, 4);
    ASSERT_NE(udp, nullptr);
    TavvySockaddrT to;
    SockaddrInit(&to, TAVVY_AF_INET);
    char buffer[16];
    EXPECT_EQ(ProtoUdpSend(udp, "x", 1), -1);
    EXPECT_EQ(ProtoUdpSendTo(udp, "x", 1, &to), -1);
    EXPECT_EQ(ProtoUdpRecvFrom(udp, buffer, sizeof(buffer), nullptr), -1);
    // Gives no result to check; it only has to return without a socket to work on.
    ProtoUdpUpdate(udp);
    TavvySockaddrT local;
    // Filled with a nonzero pattern first, so the comparison with zero fails if the call leaves
    // the address untouched.
    std::memset(&local, 0xAB, sizeof(local));
    ProtoUdpGetLocalAddr(udp, &local);
    const TavvySockaddrT zero{};
    EXPECT_EQ(std::memcmp(&local, &zero, sizeof(zero)), 0);
    ProtoUdpDestroy(udp);
    // Sizes that cannot work are refused at creation with a null result, so there is nothing to
    // destroy.
    EXPECT_EQ(ProtoUdpCreate(0, 4), nullptr);
    EXPECT_EQ(ProtoUdpCreate(64, 1), nullptr) << "one slot could never hold a datagram";
}

}  // namespace
