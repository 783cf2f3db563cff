#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TavvySDK/comm/commudp.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvyTestSupport.h"
#include "UdpPairSupport.h"
#include "udprelay/UdpRelay.h"

namespace {

using tavvytest::RawPeer;
using tavvytest::Text;
using tavvytest::UdpPair;
using tavvytest::UdpTestTick;

// Every test runs with a live socket layer and a clock that only the test moves.
class CommUdp : public testing::Test {
protected:
    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_EQ(SocketCreate(0), 0);
        tavvytest::UdpNow() = 100000;
        NetTickSetSource(UdpTestTick, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(SocketDestroy(0), 0);
        NetTickSetSource(nullptr, nullptr);
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u) << "transports free rings and record under their group";
    }
    // One step of the test's world: the relay forwards, the transports process, time moves.
    static void Step(vexortest::UdpRelay* relay, uint32_t milliseconds) {
        if (relay != nullptr)
            relay->Pump();
        CommUDPEvent(nullptr, 0, nullptr);
        tavvytest::UdpNow() += milliseconds;
    }
    tavvytest::CountingAllocator allocator_;
};

TEST(CommUdpSequence, WrapsFrom0xFFFFFFTo256) {
    struct Case {
        uint32_t sequence;
        int32_t count;
        uint32_t result;
    };
    const Case adds[] = {
        {0xFFFFFF, 1, 256}, {256, -1, 0xFFFFFF}, {300, 5, 305}, {0xFFFFFE, 3, 257}, {257, -3, 0xFFFFFE}, {256, 0, 256},
    };
    for (const Case& c : adds)
        EXPECT_EQ(CommUDPSeqAdd(c.sequence, c.count), c.result) << c.sequence << " + " << c.count;
    EXPECT_EQ(CommUDPSeqDiff(256, 0xFFFFFF), 1);
    EXPECT_EQ(CommUDPSeqDiff(0xFFFFFF, 256), -1);
    EXPECT_EQ(CommUDPSeqDiff(1000, 990), 10);
    EXPECT_EQ(CommUDPSeqDiff(300, 300), 0);
    EXPECT_EQ(CommUDPSeqDiff(CommUDPSeqAdd(0xFFFF00, 1000), 0xFFFF00), 1000) << "distance across the wrap";
}

TEST_F(CommUdp, ParsesAddressTextsIntoPortsAndRefusesBadOnes) {
    CommUDPRef* udp = CommUDPConstruct(64, 8, 8);
    EXPECT_EQ(CommUDPConnect(udp, "127.0.0.1"), -3) << "no port";
    EXPECT_EQ(CommUDPListen(udp, "127.0.0.1"), -3);
    const int32_t port = tavvytest::FreeLoopbackPort();
    ASSERT_EQ(CommUDPConnect(udp, Text("127.0.0.1:%d", port, 0).c_str()), 0);
    auto* common = reinterpret_cast<CommTransportT*>(udp);
    EXPECT_EQ(common->hostPort, port + 1) << "one port: bind port + 1, send to port";
    EXPECT_EQ(common->peerPort, port);
    EXPECT_EQ(CommUDPConnect(udp, Text("127.0.0.1:%d", port, 0).c_str()), -2) << "not idle";
    EXPECT_EQ(CommUDPStatus(udp), COMM_STATUS_CONNECTING);
    EXPECT_EQ(CommUDPUnconnect(udp), 0);
    EXPECT_EQ(CommUDPStatus(udp), COMM_STATUS_IDLE);
    ASSERT_EQ(CommUDPListen(udp, Text("127.0.0.2:%d", port, 0).c_str()), 0);
    EXPECT_EQ(common->hostPort, port);
    EXPECT_EQ(common->peerAddr, 0x7F000002u);
    EXPECT_EQ(common->peerPort, port + 1) << "a listener with an address probes it at port + 1";
    EXPECT_EQ(CommUDPUnlisten(udp), 0);
    EXPECT_EQ(CommUDPControl(udp, TavvyFourCC("what"), 0, nullptr), -1);
    EXPECT_EQ(CommUDPResolve(udp, "x", nullptr, 0, ':'), -1);
    CommUDPDestroy(udp);
}

TEST_F(CommUdp, SendRefusesTooLongPacketsAndAFullRing) {
    UdpPair pair(vexortest::RelaySchedule{}, 100, 4);
    ASSERT_TRUE(pair.Open());
    pair.relay->Block(true, true);  // nothing is acknowledged, so the ring fills
    const int32_t slotRoom = ((100 + 28 + 3) & ~3) - 20;
    std::vector<char> data(static_cast<size_t>(slotRoom + 1), 'x');
    EXPECT_EQ(CommUDPSend(pair.a, data.data(), slotRoom + 1, 0), -6);
    EXPECT_EQ(CommUDPSend(pair.a, data.data(), slotRoom, 0), 1) << "exactly the slot's room fits";
    EXPECT_EQ(CommUDPSend(pair.a, data.data(), 10, 0), 2);
    EXPECT_EQ(CommUDPSend(pair.a, data.data(), 10, 0), 3);
    EXPECT_EQ(CommUDPSend(pair.a, data.data(), 10, 0), 0) << "four slots hold three packets";
    EXPECT_EQ(CommUDPSend(pair.a, nullptr, 0, 0), 0) << "a full ring answers 0 first";
    ASSERT_EQ(CommUDPControl(pair.a, TavvyFourCC("meta"), 1, nullptr), 0);
    CommUDPRef* idle = CommUDPConstruct(100, 4, 4);
    EXPECT_EQ(CommUDPSend(idle, data.data(), 1, 0), -2) << "not open";
    CommUDPDestroy(idle);
}

// Every reliable packet arrives once and in order, both ways, under the relay's mischief.
TEST_F(CommUdp, ReliablePacketsSurviveLossDuplicationAndReordering) {
    const vexortest::RelaySchedule schedules[] = {
        {0.10, 0.0, 0.0, 11},
        {0.0, 0.20, 0.20, 12},
        {0.30, 0.10, 0.10, 13},
    };
    for (const vexortest::RelaySchedule& schedule : schedules) {
        UdpPair pair(schedule);
        ASSERT_TRUE(pair.Open()) << "seed " << schedule.seed;
        const int kPackets = 80;
        auto payload = [](int index, char side) {
            // Lengths cross the 250-byte bundle boundary.
            return std::string(static_cast<size_t>(1 + (index * 37) % 280), static_cast<char>(side + index % 20)) +
                   std::to_string(index);
        };
        int sentA = 0, sentB = 0;
        std::vector<std::string> gotA, gotB;
        auto drain = [](CommUDPRef* udp, std::vector<std::string>& got) {
            char buffer[512];
            for (int32_t length; (length = CommUDPRecv(udp, buffer, sizeof(buffer), nullptr)) >= 0;)
                got.emplace_back(buffer, static_cast<size_t>(length));
        };
        const bool done = tavvytest::RunUntil(
            [&] {
                while (sentA < kPackets) {
                    std::string data = payload(sentA, 'a');
                    if (CommUDPSend(pair.a, data.data(), static_cast<int32_t>(data.size()), 0) <= 0)
                        break;
                    ++sentA;
                }
                while (sentB < kPackets) {
                    std::string data = payload(sentB, 'A');
                    if (CommUDPSend(pair.b, data.data(), static_cast<int32_t>(data.size()), 0) <= 0)
                        break;
                    ++sentB;
                }
                pair.Step();
                drain(pair.a, gotA);
                drain(pair.b, gotB);
            },
            [&] { return gotA.size() >= kPackets && gotB.size() >= kPackets; });
        ASSERT_TRUE(done) << "seed " << schedule.seed << ": b got " << gotB.size() << ", a got " << gotA.size();
        for (int index = 0; index < kPackets; ++index) {
            ASSERT_EQ(gotB[static_cast<size_t>(index)], payload(index, 'a')) << "seed " << schedule.seed;
            ASSERT_EQ(gotA[static_cast<size_t>(index)], payload(index, 'A')) << "seed " << schedule.seed;
        }
        EXPECT_EQ(gotA.size(), static_cast<size_t>(kPackets)) << "nothing twice";
        EXPECT_EQ(gotB.size(), static_cast<size_t>(kPackets));
        if (schedule.drop > 0) {
            EXPECT_GT(pair.relay->Dropped(), 0);
        }
        EXPECT_EQ(CommUDPStatus(pair.a), COMM_STATUS_OPEN);
    }
}

// A packet that meets a full receive ring is dropped unacknowledged; once the
// owner has read the ring, the receiver asks for it at once (the clock stands
// still here: without the request the sender would wait out its quiet period
// with a full window).
TEST_F(CommUdp, APacketDroppedByAFullReceiveRingIsAskedForOnceTheRingDrains) {
    RawPeer peer;
    const int32_t local = tavvytest::FreeLoopbackPort();
    CommUDPRef* udp = CommUDPConstruct(64, 4, 4);
    ASSERT_EQ(CommUDPConnect(udp, Text("127.0.0.1:%d:%d#overflow", local, peer.Port()).c_str()), 0);
    peer.Send(local, 2, static_cast<uint32_t>(NetHash("overflow")), "");  // connect accept
    ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 1); }, [&] { return CommUDPStatus(udp) == COMM_STATUS_OPEN; }));
    auto* common = reinterpret_cast<CommTransportT*>(udp);
    auto deliver = [&](uint32_t sequence) {
        const uint32_t before = common->packetsReceived.load();
        peer.Send(local, sequence, 0xFFFFFF, "p" + std::to_string(sequence));
        ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 0); },
                                        [&] { return common->packetsReceived.load() > before; }));
    };
    auto resendAsked = [&](uint32_t* ack) {
        uint32_t word = 0;
        while (peer.Receive(&word, ack)) {
            if ((word & 0xFFFFFF) == 4)
                return true;
        }
        return false;
    };
    for (uint32_t sequence = 256; sequence <= 258; ++sequence)
        deliver(sequence);  // four slots hold three packets
    deliver(259);           // meets the full ring
    uint32_t ack = 0;
    EXPECT_FALSE(resendAsked(&ack)) << "nothing is asked for while the ring is full";

    char buffer[64];
    for (uint32_t sequence = 256; sequence <= 258; ++sequence) {
        ASSERT_EQ(CommUDPRecv(udp, buffer, sizeof(buffer), nullptr), 4);
        EXPECT_EQ(std::string(buffer, 4), "p" + std::to_string(sequence));
    }
    ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 0); }, [&] { return resendAsked(&ack); }))
        << "the drained receiver asks for the dropped packet without waiting";
    EXPECT_EQ(ack, 259u);
    deliver(259);
    EXPECT_EQ(CommUDPRecv(udp, buffer, sizeof(buffer), nullptr), 4);
    EXPECT_EQ(std::string(buffer, 4), "p259");
    CommUDPDestroy(udp);
}

TEST_F(CommUdp, SilentPeerIsClosedAfter120Seconds) {
    UdpPair pair(vexortest::RelaySchedule{});
    ASSERT_TRUE(pair.Open());
    pair.relay->Block(false, true);  // b's datagrams no longer reach a
    const CommTransportT* a = reinterpret_cast<const CommTransportT*>(pair.a);
    const uint32_t start = tavvytest::UdpNow().load();
    // The close needs 120 s without a datagram and a send within the last 2 s,
    // so it follows a keep-alive. The socket layer's threads run passes on
    // real time and a step's pass is skipped while one of them holds the
    // section, so once the silence is long enough the clock stops at the first
    // keep-alive seen: every later pass then meets both conditions.
    uint32_t lastReceived = a->packetsReceived.load();
    uint32_t lastReceivedAt = start;
    uint32_t lastSent = a->packetsSent.load();
    bool frozen = false;
    bool closedEarly = false;
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            pair.relay->Pump();
            CommUDPEvent(nullptr, 0, nullptr);
            const uint32_t now = tavvytest::UdpNow().load();
            if (CommUDPStatus(pair.a) != COMM_STATUS_OPEN && now - lastReceivedAt < 119000)
                closedEarly = true;
            if (a->packetsReceived.load() != lastReceived) {
                lastReceived = a->packetsReceived.load();
                lastReceivedAt = now;
            }
            const uint32_t sent = a->packetsSent.load();
            if (sent != lastSent && now - lastReceivedAt > 121000)
                frozen = true;
            lastSent = sent;
            if (!frozen)
                tavvytest::UdpNow() += 500;
        },
        [&] { return CommUDPStatus(pair.a) != COMM_STATUS_OPEN; }));
    EXPECT_FALSE(closedEarly);
    EXPECT_LT(tavvytest::UdpNow().load() - lastReceivedAt, 300000u) << "closed after 120 s of silence";
    EXPECT_EQ(CommUDPStatus(pair.a), COMM_STATUS_IDLE);
    EXPECT_TRUE(tavvytest::RunUntil([&] { pair.Step(); },
                                    [&] { return CommUDPStatus(pair.b) == COMM_STATUS_IDLE; }))
        << "the closing side's disconnect closes its peer";
}

TEST_F(CommUdp, MalformedDatagramsAreDroppedAndGapsAskForResends) {
    RawPeer peer;
    const int32_t local = tavvytest::FreeLoopbackPort();
    CommUDPRef* udp = CommUDPConstruct(64, 16, 16);
    ASSERT_EQ(CommUDPConnect(udp, Text("127.0.0.1:%d:%d#crafted", local, peer.Port()).c_str()), 0);
    const uint32_t connId = static_cast<uint32_t>(NetHash("crafted"));
    peer.Send(local, 2, connId, "");  // connect accept
    ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 1); }, [&] { return CommUDPStatus(udp) == COMM_STATUS_OPEN; }));
    auto* common = reinterpret_cast<CommTransportT*>(udp);
    char buffer[2048];

    peer.Send(local, 256, 0xFFFFFF, std::string(1256, 'L'));  // far beyond the 64-byte width
    peer.Send(local, 0x10000000u | 257, 0xFFFFFF, std::string("ab") + char(9));  // length byte before the payload
    peer.Send(local, 0x20000000u | 258, 0xFFFFFF, std::string("x") + char(0) + char(1));  // second piece has no room
    peer.Send(local, 256, 0xFFFFFF, "first");
    ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 1); }, [&] { return CommUDPPeek(udp, nullptr, 0, nullptr) >= 0; }));
    EXPECT_EQ(CommUDPRecv(udp, buffer, sizeof(buffer), nullptr), 5);
    EXPECT_EQ(std::string(buffer, 5), "first") << "the malformed datagrams before it left nothing behind";
    EXPECT_EQ(CommUDPRecv(udp, buffer, sizeof(buffer), nullptr), -7);

    // A well-formed bundle: 257 ("one", length byte 3) behind the newest 258 ("two").
    peer.Send(local, 0x10000000u | 258, 0xFFFFFF, std::string("two") + "one" + char(3));
    ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 1); }, [&] { return CommUDPPeek(udp, nullptr, 0, nullptr) >= 0; }));
    std::vector<std::string> got;
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            Step(nullptr, 1);
            for (int32_t length; (length = CommUDPRecv(udp, buffer, sizeof(buffer), nullptr)) >= 0;)
                got.emplace_back(buffer, static_cast<size_t>(length));
        },
        [&] { return got.size() >= 2; }));
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two"})) << "pieces are queued oldest first";

    const uint32_t lostBefore = common->packetsLost;
    peer.Send(local, 262, 0xFFFFFF, "ahead");  // expected 259: three ahead
    uint32_t word = 0, ack = 0;
    bool resend = false;
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            Step(nullptr, 1);
            while (!resend && peer.Receive(&word, &ack))
                resend = (word & 0xFFFFFF) == 4;
        },
        [&] { return resend; }));
    EXPECT_EQ(ack, 259u) << "the resend request carries the first missing sequence";
    EXPECT_EQ(common->packetsLost - lostBefore, 3u);
    EXPECT_EQ(CommUDPRecv(udp, buffer, sizeof(buffer), nullptr), -7) << "the early packet is not queued";
    CommUDPDestroy(udp);
}

}  // namespace
