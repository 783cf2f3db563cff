#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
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
    // A transport opened by a connect accept from a hand-written peer; the
    // local port is written to `local`.
    CommUDPRef* OpenToRawPeer(const RawPeer& peer, int32_t slots, const char* id, int32_t* local, int32_t width = 64) {
        *local = tavvytest::FreeLoopbackPort();
        CommUDPRef* udp = CommUDPConstruct(width, slots, slots);
        EXPECT_EQ(CommUDPConnect(udp, (Text("127.0.0.1:%d:%d#", *local, peer.Port()) + id).c_str()), 0);
        peer.Send(*local, 2, static_cast<uint32_t>(NetHash(id)), "");  // connect accept
        EXPECT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 1); }, [&] { return CommUDPStatus(udp) == COMM_STATUS_OPEN; }));
        return udp;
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

// An endpoint may answer a forwarded datagram before the pump is over (its
// receive thread runs on its own): the answer waits for the next pump, so
// every hop through the relay costs the caller a pump of its clock.
TEST(UdpRelay, AnAnswerSentWhileAPumpForwardsWaitsForTheNextPump) {
    tavvytest::PosixPeer a;
    tavvytest::PosixPeer b;
    vexortest::UdpRelay relay(static_cast<uint16_t>(a.Port()), static_cast<uint16_t>(b.Port()),
                              vexortest::RelaySchedule{});
    relay.SetRewrite([&](bool fromA, std::string&) {
        if (fromA)
            b.SendTo(relay.PortForB(), "answer");
    });
    a.SendTo(relay.PortForA(), "question");
    EXPECT_EQ(relay.Pump(), 1) << "only the question waited";
    EXPECT_EQ(b.ReceiveWithin(1000), "question");
    EXPECT_EQ(a.ReceiveWithin(0), "") << "an answer made during the pump waits for the next one";
    std::string answer;
    int32_t from = 0;
    ASSERT_TRUE(tavvytest::RunUntil([&] { relay.Pump(); }, [&] {
        answer = a.ReceiveWithin(0, &from);
        return !answer.empty();
    })) << "a later pump forwards the answer";
    EXPECT_EQ(answer, "answer");
    EXPECT_EQ(from, relay.PortForA()) << "from the port a sends to";
}

// Numbered reliable messages both ways through a pair: sends as far as the
// rings take them, steps the world and collects what arrives, within a bound
// of steps and of real time.
struct Exchange {
    using Payload = std::string (*)(int index, char side);
    Exchange(int total, Payload make) : count(total), payload(make) {}

    // Queues what the send rings take now (in a batch of sends when `batched`).
    void Fill(UdpPair& pair) {
        if (batched)
            CommUDPBatchBegin();
        Queue(pair.a, sentA, 'a');
        Queue(pair.b, sentB, 'A');
        if (batched)
            CommUDPBatchEnd();
    }
    // Runs until every message arrived, calling `during` once per step.
    template <typename During>
    bool Run(UdpPair& pair, int maxSteps, During during) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        for (int step = 0; step < maxSteps && std::chrono::steady_clock::now() < deadline; ++step) {
            Fill(pair);
            during();
            pair.Step();
            Drain(pair.a, gotA);
            Drain(pair.b, gotB);
            if (gotA.size() >= static_cast<size_t>(count) && gotB.size() >= static_cast<size_t>(count))
                return true;
        }
        return false;
    }
    bool Run(UdpPair& pair, int maxSteps) {
        return Run(pair, maxSteps, [] {});
    }
    // Every message arrived once and in order, both ways.
    void ExpectInOrder(const std::string& what) const {
        ASSERT_EQ(gotB.size(), static_cast<size_t>(count)) << what << ": each of a's messages reaches b once";
        ASSERT_EQ(gotA.size(), static_cast<size_t>(count)) << what << ": each of b's messages reaches a once";
        for (int index = 0; index < count; ++index) {
            ASSERT_EQ(gotB[static_cast<size_t>(index)], payload(index, 'a')) << what << ": message " << index;
            ASSERT_EQ(gotA[static_cast<size_t>(index)], payload(index, 'A')) << what << ": message " << index;
        }
    }

    int count;
    Payload payload;
    bool batched = false;
    int sentA = 0;
    int sentB = 0;
    std::vector<std::string> gotA;
    std::vector<std::string> gotB;

private:
    void Queue(CommUDPRef* udp, int& sent, char side) {
        while (sent < count) {
            const std::string data = payload(sent, side);
            if (CommUDPSend(udp, data.data(), static_cast<int32_t>(data.size()), 0) <= 0)
                break;
            ++sent;
        }
    }
    static void Drain(CommUDPRef* udp, std::vector<std::string>& got) {
        char buffer[2048];
        for (int32_t length; (length = CommUDPRecv(udp, buffer, sizeof(buffer), nullptr)) >= 0;)
            got.emplace_back(buffer, static_cast<size_t>(length));
    }
};

std::string NumberedMessage(int index, char side) {
    return std::string(1, side) + std::to_string(index) + std::string(static_cast<size_t>(index % 40), side);
}

const CommTransportT* Common(const CommUDPRef* udp) {
    return reinterpret_cast<const CommTransportT*>(udp);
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
        // Lengths cross the 250-byte bundle boundary.
        Exchange exchange(80, [](int index, char side) {
            return std::string(static_cast<size_t>(1 + (index * 37) % 280), static_cast<char>(side + index % 20)) +
                   std::to_string(index);
        });
        const std::string seed = "seed " + std::to_string(schedule.seed);
        ASSERT_TRUE(exchange.Run(pair, 100000))
            << seed << ": b got " << exchange.gotB.size() << ", a got " << exchange.gotA.size();
        exchange.ExpectInOrder(seed);
        if (schedule.drop > 0) {
            EXPECT_GT(pair.relay->Dropped(), 0);
        }
        EXPECT_EQ(CommUDPStatus(pair.a), COMM_STATUS_OPEN);
    }
}

// A batch's sends leave at its end, the small packets bundled: under the
// relay's loss, duplication and reordering each message still arrives once
// and in order, in far fewer datagrams than messages.
TEST_F(CommUdp, BatchedPacketsArriveOnceAndInOrderInBundles) {
    for (const vexortest::RelaySchedule& schedule :
         {vexortest::RelaySchedule{}, vexortest::RelaySchedule{0.10, 0.10, 0.10, 21}}) {
        UdpPair pair(schedule);
        ASSERT_TRUE(pair.Open()) << "seed " << schedule.seed;
        const uint32_t sentBefore = Common(pair.a)->packetsSent;
        const int kMessages = 2000;
        Exchange exchange(kMessages, NumberedMessage);
        exchange.batched = true;
        const std::string seed = "seed " + std::to_string(schedule.seed);
        ASSERT_TRUE(exchange.Run(pair, 100000))
            << seed << ": b got " << exchange.gotB.size() << ", a got " << exchange.gotA.size();
        exchange.ExpectInOrder(seed);
        // Eight new packets to a bundle, plus keep-alives and resends.
        EXPECT_LT(Common(pair.a)->packetsSent - sentBefore, static_cast<uint32_t>(kMessages / 2)) << seed;
    }
}

// The bundles a batch makes, read off the wire by a peer that decodes the
// format itself: a packet of 251 bytes or more ends a bundle as its newest,
// the older ones follow it newest first, each with its length byte, and the
// count bits say how many follow.
TEST_F(CommUdp, ABatchBundlesItsPacketsAsTheWireFormatSays) {
    RawPeer peer;
    int32_t local = 0;
    CommUDPRef* udp = OpenToRawPeer(peer, 32, "bundle", &local, 400);
    ASSERT_EQ(CommUDPStatus(udp), COMM_STATUS_OPEN);
    std::string datagram;
    while (peer.ReceiveDatagram(&datagram)) {
    }
    std::vector<std::string> packets;
    for (int index = 0; index < 10; ++index)
        packets.push_back(index == 4 ? std::string(300, 'L') : "p" + std::to_string(index) + std::string(index, '.'));
    CommUDPBatchBegin();
    for (const std::string& packet : packets)
        ASSERT_GT(CommUDPSend(udp, packet.data(), static_cast<int32_t>(packet.size()), 0), 0);
    EXPECT_FALSE(peer.ReceiveDatagram(&datagram)) << "nothing leaves before the batch ends";
    CommUDPBatchEnd();

    // Decoded as the format says: the newest first, then (from the end) the
    // older ones, each led backwards by its length byte.
    std::vector<std::string> pieces;
    int datagrams = 0;
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            while (peer.ReceiveDatagram(&datagram)) {
                ASSERT_GE(datagram.size(), 8u);
                const uint32_t word = (uint32_t(uint8_t(datagram[0])) << 24) | (uint32_t(uint8_t(datagram[1])) << 16) |
                                      (uint32_t(uint8_t(datagram[2])) << 8) | uint8_t(datagram[3]);
                const uint32_t sequence = word & 0xFFFFFF;
                if (sequence < 256 || datagram.size() == 8)
                    continue;  // not data: a keep-alive
                ++datagrams;
                std::string payload = datagram.substr(8);
                std::vector<std::string> older;
                for (uint32_t extra = word >> 28; extra > 0; --extra) {
                    ASSERT_FALSE(payload.empty());
                    const size_t length = uint8_t(payload.back());
                    ASSERT_LE(length, 250u) << "a length byte holds at most 250";
                    ASSERT_LE(length + 1, payload.size());
                    older.push_back(payload.substr(payload.size() - 1 - length, length));
                    payload.resize(payload.size() - 1 - length);
                }
                // `older` is oldest first; the front of the payload is the newest.
                EXPECT_EQ(sequence, 256u + pieces.size() + older.size()) << "the header names the newest";
                pieces.insert(pieces.end(), older.begin(), older.end());
                pieces.push_back(payload);
            }
        },
        [&] { return pieces.size() >= packets.size(); }));
    EXPECT_EQ(pieces, packets) << "every packet once, in order";
    EXPECT_EQ(datagrams, 2) << "packets 0-4 end with the long one; 5-9 make the second bundle";
    CommUDPDestroy(udp);
}

// A bundle is read from its end, a length byte before each older piece; one
// that names more pieces than its bytes hold, or whose length bytes reach
// past its front, is refused whole and counted: nothing of it is queued and
// its acknowledgement word frees nothing. The link goes on.
TEST_F(CommUdp, ABundleWithMorePiecesThanItsBytesHoldIsRefused) {
    RawPeer peer;
    int32_t local = 0;
    CommUDPRef* udp = OpenToRawPeer(peer, 16, "hostile", &local);
    ASSERT_EQ(CommUDPStatus(udp), COMM_STATUS_OPEN);
    auto* common = reinterpret_cast<CommTransportT*>(udp);
    ASSERT_GT(CommUDPSend(udp, "mine", 4, 0), 0);
    ASSERT_EQ(CommUDPSend(udp, nullptr, 0, 0), 2) << "one packet waits for its acknowledgement";
    struct Case {
        const char* what;
        uint32_t count;
        std::string payload;
    };
    const Case cases[] = {
        {"fifteen pieces in two bytes", 15, "ab"},
        {"no bytes at all", 1, ""},
        {"a length byte past the front", 1, std::string("xy") + char(5)},
        {"the second piece's length byte missing", 2, std::string("new") + "old" + char(3)},
        {"lengths that add up past the front", 3, std::string("n") + "aa" + char(2) + "bbb" + char(200)},
    };
    char buffer[2048];
    for (const Case& hostile : cases) {
        const uint32_t refusedBefore = common->packetsRefused;
        // Sequence 258 with `count` older pieces reaches back to 256, the next expected.
        peer.Send(local, (hostile.count << 28) | (256 + hostile.count), 256, hostile.payload);
        ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 1); },
                                        [&] { return common->packetsRefused != refusedBefore; }))
            << hostile.what;
        EXPECT_EQ(common->packetsRefused - refusedBefore, 1u) << hostile.what;
        EXPECT_EQ(CommUDPRecv(udp, buffer, sizeof(buffer), nullptr), -7) << hostile.what << ": nothing queued";
        EXPECT_EQ(CommUDPSend(udp, nullptr, 0, 0), 2) << hostile.what << ": its acknowledgement freed nothing";
    }
    peer.Send(local, 256, 256, "after");
    ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 1); }, [&] { return CommUDPPeek(udp, nullptr, 0, nullptr) >= 0; }));
    EXPECT_EQ(CommUDPRecv(udp, buffer, sizeof(buffer), nullptr), 5);
    EXPECT_EQ(std::string(buffer, 5), "after") << "a well-formed datagram after them is queued";
    EXPECT_EQ(CommUDPSend(udp, nullptr, 0, 0), 1) << "and its acknowledgement frees the packet";
    CommUDPDestroy(udp);
}

// Acknowledgements ahead of the newest sequence sent come from the peer's
// address but name packets the peer never had: they are refused and counted,
// never free queued packets, and the link carries on both ways.
TEST_F(CommUdp, AcknowledgementsAheadOfWhatWasSentAreRefusedAndCounted) {
    UdpPair pair(vexortest::RelaySchedule{});
    ASSERT_TRUE(pair.Open());
    const int kMessages = 1000;
    Exchange exchange(kMessages, NumberedMessage);
    // Packets wait in both send rings, some sent and some not, when the forged datagrams come.
    exchange.Fill(pair);
    ASSERT_GT(exchange.sentA, 16);
    const uint32_t sentBeforeA = Common(pair.a)->packetsSent;
    const uint32_t sentBeforeB = Common(pair.b)->packetsSent;
    std::mt19937 random(4913);
    const uint32_t randomAck = static_cast<uint32_t>(random());
    for (const bool towardsA : {true, false}) {
        const int queued = towardsA ? exchange.sentA : exchange.sentB;
        const uint32_t lastAssigned = CommUDPSeqAdd(256, queued - 1);
        // Keep-alives of the peer's first sequence, so nothing but the ack word matters.
        pair.relay->Inject(towardsA, tavvytest::PeerDatagram(256, CommUDPSeqAdd(lastAssigned, 1000), ""));
        pair.relay->Inject(towardsA, tavvytest::PeerDatagram(256, CommUDPSeqAdd(lastAssigned, 100000), ""));
    }
    // And one real datagram each way with its ack word made random.
    int rewritten = 0;
    pair.relay->SetRewrite([&](bool fromA, std::string& datagram) {
        if ((rewritten & (fromA ? 1 : 2)) != 0 || datagram.size() < 8)
            return;
        rewritten |= fromA ? 1 : 2;
        for (int index = 0; index < 4; ++index)
            datagram[static_cast<size_t>(4 + index)] = static_cast<char>(randomAck >> (24 - 8 * index));
    });

    ASSERT_TRUE(exchange.Run(pair, 20000)) << "delivery went on: b got " << exchange.gotB.size() << " of "
                                           << kMessages << ", a got " << exchange.gotA.size();
    exchange.ExpectInOrder("after forged acknowledgements");
    EXPECT_EQ(rewritten, 3) << "a datagram each way carried the random ack";
    for (CommUDPRef* udp : {pair.a, pair.b}) {
        EXPECT_EQ(CommUDPStatus(udp), COMM_STATUS_OPEN);
        EXPECT_GE(Common(udp)->packetsRefused.load(), 2u) << "both forged acks ahead are counted";
        EXPECT_LE(Common(udp)->packetsRefused.load(), 3u) << "nothing the peer really sent is refused";
    }
    // Each message goes out once, its acknowledgement rides on the other
    // side's messages or a keep-alive; a few resends make up the rest.
    EXPECT_LE(Common(pair.a)->packetsSent - sentBeforeA, 2u * kMessages + 50u) << "no send storm from a";
    EXPECT_LE(Common(pair.b)->packetsSent - sentBeforeB, 2u * kMessages + 50u) << "no send storm from b";
}

// A resend request names the first sequence the peer lacks; one beyond what
// was sent would rewind the window over packets never sent, and one for no
// sequence at all asks for nothing: both are refused and resend nothing. A
// data datagram further ahead than a peer's ring can reach is refused too.
TEST_F(CommUdp, ResendRequestsAndSequencesOutsideTheWindowAreRefused) {
    RawPeer peer;
    int32_t local = 0;
    CommUDPRef* udp = OpenToRawPeer(peer, 16, "window", &local);
    ASSERT_EQ(CommUDPStatus(udp), COMM_STATUS_OPEN);
    const CommTransportT* common = Common(udp);
    for (int index = 0; index < 3; ++index)
        ASSERT_GT(CommUDPSend(udp, "abc", 3, 0), 0);  // 256..258 go out at once
    uint32_t word = 0, ack = 0;
    ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 0); }, [&] { return peer.Receive(&word, &ack); }));
    while (peer.Receive(&word, &ack)) {
    }

    struct Case {
        const char* name;
        uint32_t word;
        uint32_t ack;
        std::string payload;
    } cases[] = {
        {"resend beyond the newest sent", 4, 300, ""},
        {"resend for no sequence", 4, 17, ""},
        {"resend past 24 bits", 4, 0x01000101, ""},
        {"data acknowledging 259, never sent", 256, 259, "x"},
        {"data acknowledging past 24 bits", 256, 0x01000101, "x"},
        {"data 256 beyond the expected sequence", CommUDPSeqAdd(256, 256), 0xFFFFFF, "x"},
    };
    for (const Case& c : cases) {
        const uint32_t refusedBefore = common->packetsRefused;
        const uint32_t sentBefore = common->packetsSent;
        const uint32_t lostBefore = common->packetsLost;
        peer.Send(local, c.word, c.ack, c.payload);
        ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 0); },
                                        [&] { return common->packetsRefused != refusedBefore; }))
            << c.name;
        EXPECT_EQ(common->packetsSent, sentBefore) << c.name << ": nothing resent or asked for";
        EXPECT_EQ(common->packetsLost, lostBefore) << c.name << ": no gap counted";
        EXPECT_EQ(CommUDPPeek(udp, nullptr, 0, nullptr), -7) << c.name << ": nothing queued";
    }
    EXPECT_EQ(CommUDPSend(udp, nullptr, 0, 0), 4) << "the three packets still wait for their acknowledgement";
    // The real acknowledgement frees them.
    peer.Send(local, 256, 258, "");
    ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 0); }, [&] { return CommUDPSend(udp, nullptr, 0, 0) == 1; }));
    CommUDPDestroy(udp);
}

// Both ways at once, with loss, duplication and reordering, and forged
// acknowledgements now and then: every message arrives once and in order.
TEST_F(CommUdp, TenThousandMessagesEachWayThroughALossyRelayWithForgedAcknowledgements) {
    UdpPair pair(vexortest::RelaySchedule{0.05, 0.05, 0.05, 77});
    ASSERT_TRUE(pair.Open());
    const int kMessages = 10000;
    Exchange exchange(kMessages, NumberedMessage);
    int nextForgery = 500;
    int forged = 0;
    ASSERT_TRUE(exchange.Run(pair, 400000, [&] {
        if (exchange.sentA < nextForgery || exchange.sentB < nextForgery)
            return;
        nextForgery += 1000;
        ++forged;
        const uint32_t aheadOfA = CommUDPSeqAdd(256, exchange.sentA + 100000);
        const uint32_t aheadOfB = CommUDPSeqAdd(256, exchange.sentB + 1000);
        pair.relay->Inject(true, tavvytest::PeerDatagram(256, aheadOfA, ""));
        pair.relay->Inject(false, tavvytest::PeerDatagram(256, aheadOfB, ""));
    })) << "b got " << exchange.gotB.size() << ", a got " << exchange.gotA.size();
    exchange.ExpectInOrder("lossy relay");
    EXPECT_GE(forged, 9);
    EXPECT_GT(pair.relay->Dropped(), 0);
    EXPECT_GT(pair.relay->Duplicated(), 0);
    EXPECT_GT(pair.relay->Reordered(), 0);
    EXPECT_GE(Common(pair.a)->packetsRefused.load(), static_cast<uint32_t>(forged)) << "forged acks are counted";
    EXPECT_EQ(CommUDPStatus(pair.a), COMM_STATUS_OPEN);
    EXPECT_EQ(CommUDPStatus(pair.b), COMM_STATUS_OPEN);
}

// Bare acknowledgements (a header and no payload, on a reliable sequence)
// each way through a pair's relay.
struct BareAcknowledgements {
    explicit BareAcknowledgements(vexortest::UdpRelay& relay) {
        relay.SetRewrite([this](bool fromA, std::string& datagram) {
            if (datagram.size() != 8)
                return;
            const uint32_t sequence = (static_cast<uint32_t>(static_cast<uint8_t>(datagram[1])) << 16) |
                                      (static_cast<uint32_t>(static_cast<uint8_t>(datagram[2])) << 8) |
                                      static_cast<uint8_t>(datagram[3]);
            if (sequence >= 256)
                ++(fromA ? fromA_ : fromB_);
        });
    }
    int fromA_ = 0;
    int fromB_ = 0;
};

// About 1,037 bytes: two fill the default window of 2,048 unacknowledged bytes.
std::string WindowFillingRecord(int index, char side) {
    const std::string number = std::to_string(index);
    return number + std::string(1037 - number.size(), static_cast<char>(side + index % 20));
}

// Both sides stream records that fill their windows two at a time, so each
// waits for the other's acknowledgement while owing one itself. Those go
// alone at once: delivery never stops for the quarter second after which a
// full window forces a packet out, and no acknowledgement reads as a gap.
TEST_F(CommUdp, FullWindowsBothWaysAcknowledgeAtOnce) {
    UdpPair pair(vexortest::RelaySchedule{}, 1100, 32);
    ASSERT_TRUE(pair.Open());
    BareAcknowledgements bare(*pair.relay);
    const int kRecords = 40;
    Exchange exchange(kRecords, WindowFillingRecord);
    uint32_t lastArrival = tavvytest::UdpNow().load();
    uint32_t longestGap = 0;
    size_t arrived = 0;
    ASSERT_TRUE(exchange.Run(pair, 20000, [&] {
        const uint32_t now = tavvytest::UdpNow().load();
        if (exchange.gotA.size() + exchange.gotB.size() != arrived) {
            arrived = exchange.gotA.size() + exchange.gotB.size();
            longestGap = std::max(longestGap, now - lastArrival);
            lastArrival = now;
        }
    })) << "b got " << exchange.gotB.size() << ", a got " << exchange.gotA.size();
    exchange.ExpectInOrder("full windows");
    EXPECT_LT(longestGap, 250u) << "no wait for the full window's quiet rule (test clock, ms)";
    for (CommUDPRef* udp : {pair.a, pair.b}) {
        EXPECT_EQ(Common(udp)->packetsLost.load(), 0u) << "no acknowledgement was taken for a gap";
        EXPECT_EQ(Common(udp)->packetsRefused.load(), 0u);
    }
    EXPECT_LE(bare.fromA_, kRecords) << "at most one acknowledgement per record received";
    EXPECT_LE(bare.fromB_, kRecords);
}

// Both records of a full window are lost (the peer refuses them) while the
// peer streams on, clocked by this side's acknowledgements alone. Those say
// nothing of the lost records, so the peer never asks for them: the quarter
// second after which a full window forces a packet out must count from the
// last data sent, not from the last acknowledgement, or the records would
// wait for the end of the peer's stream.
TEST_F(CommUdp, RecordsLostBehindAFullWindowAreFoundWhileThePeerStreams) {
    UdpPair pair(vexortest::RelaySchedule{}, 1100, 32);
    ASSERT_TRUE(pair.Open());
    int spoiled = 0;
    pair.relay->SetRewrite([&](bool fromA, std::string& datagram) {
        if (!fromA || datagram.size() <= 8 || spoiled == 2)
            return;
        ++spoiled;
        for (int index = 0; index < 4; ++index)  // an ack past 24 bits: refused
            datagram[static_cast<size_t>(4 + index)] = static_cast<char>(0x01000101u >> (24 - 8 * index));
    });
    const int kFromA = 3;
    const int kFromB = 400;
    int sentA = 0;
    int sentB = 0;
    std::vector<std::string> gotA;
    std::vector<std::string> gotB;
    uint32_t allOfAAt = 0;
    size_t ofBWhenFound = 0;
    const uint32_t start = tavvytest::UdpNow().load();
    auto send = [](CommUDPRef* udp, int& sent, int total, char side) {
        for (std::string record; sent < total; ++sent) {
            record = WindowFillingRecord(sent, side);
            if (CommUDPSend(udp, record.data(), static_cast<int32_t>(record.size()), 0) <= 0)
                break;
        }
    };
    auto drain = [](CommUDPRef* udp, std::vector<std::string>& got) {
        char buffer[2048];
        for (int32_t length; (length = CommUDPRecv(udp, buffer, sizeof(buffer), nullptr)) >= 0;)
            got.emplace_back(buffer, static_cast<size_t>(length));
    };
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            send(pair.a, sentA, kFromA, 'a');
            send(pair.b, sentB, kFromB, 'A');
            pair.Step();
            drain(pair.a, gotA);
            drain(pair.b, gotB);
            if (allOfAAt == 0 && gotB.size() == static_cast<size_t>(kFromA)) {
                allOfAAt = tavvytest::UdpNow().load();
                ofBWhenFound = gotA.size();
            }
        },
        [&] { return gotA.size() == static_cast<size_t>(kFromB) && gotB.size() == static_cast<size_t>(kFromA); }));
    ASSERT_EQ(spoiled, 2);
    for (int index = 0; index < kFromA; ++index)
        ASSERT_EQ(gotB[static_cast<size_t>(index)], WindowFillingRecord(index, 'a')) << "record " << index;
    for (int index = 0; index < kFromB; ++index)
        ASSERT_EQ(gotA[static_cast<size_t>(index)], WindowFillingRecord(index, 'A')) << "record " << index;
    EXPECT_LT(allOfAAt - start, 1000u) << "found within the quiet rule's quarter second and a few steps";
    EXPECT_LT(ofBWhenFound, static_cast<size_t>(kFromB)) << "found while the peer still streamed";
}

// Where no window is full both ways at once, acknowledgements ride on data
// or follow the quiet rules as before: a stream of small records both ways
// needs none alone, and of a one-way stream of window-filling records the
// sender (which owes nothing) sends none while the receiver's go one per
// window.
TEST_F(CommUdp, AcknowledgementsGoAloneOnlyWhenOwedBehindAFullWindow) {
    {
        UdpPair pair(vexortest::RelaySchedule{});
        ASSERT_TRUE(pair.Open());
        BareAcknowledgements bare(*pair.relay);
        Exchange exchange(400, NumberedMessage);
        ASSERT_TRUE(exchange.Run(pair, 20000));
        exchange.ExpectInOrder("small records");
        EXPECT_EQ(bare.fromA_, 0) << "small records both ways";
        EXPECT_EQ(bare.fromB_, 0) << "small records both ways";
    }
    UdpPair pair(vexortest::RelaySchedule{}, 1100, 32);
    ASSERT_TRUE(pair.Open());
    BareAcknowledgements bare(*pair.relay);
    const int kRecords = 40;
    int sent = 0;
    std::vector<std::string> got;
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            for (std::string record; sent < kRecords; ++sent) {
                record = WindowFillingRecord(sent, 'a');
                if (CommUDPSend(pair.a, record.data(), static_cast<int32_t>(record.size()), 0) <= 0)
                    break;
            }
            pair.Step();
            char buffer[2048];
            for (int32_t length; (length = CommUDPRecv(pair.b, buffer, sizeof(buffer), nullptr)) >= 0;)
                got.emplace_back(buffer, static_cast<size_t>(length));
        },
        [&] { return got.size() == static_cast<size_t>(kRecords); }));
    for (int index = 0; index < kRecords; ++index)
        ASSERT_EQ(got[static_cast<size_t>(index)], WindowFillingRecord(index, 'a')) << "record " << index;
    EXPECT_EQ(bare.fromA_, 0) << "the full-windowed sender owes nothing";
    EXPECT_LE(bare.fromB_, kRecords / 2 + 1) << "the receiver acknowledges once per window";
}

// A packet that meets a full receive ring is dropped unacknowledged; once the
// owner has read the ring, the receiver asks for it at once (the clock stands
// still here: without the request the sender would wait out its quiet period
// with a full window).
TEST_F(CommUdp, APacketDroppedByAFullReceiveRingIsAskedForOnceTheRingDrains) {
    RawPeer peer;
    int32_t local = 0;
    CommUDPRef* udp = OpenToRawPeer(peer, 4, "overflow", &local);
    ASSERT_EQ(CommUDPStatus(udp), COMM_STATUS_OPEN);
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
    int32_t local = 0;
    CommUDPRef* udp = OpenToRawPeer(peer, 16, "crafted", &local);
    ASSERT_EQ(CommUDPStatus(udp), COMM_STATUS_OPEN);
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

// A pump reads each socket until it is empty, once; the acknowledgement that
// routing a full window makes the receiver write reaches a sender whose
// socket the walk has already passed (on loopback it is there at once): the
// same pump reads it. The receive thread, which could read it too, leaves
// both sockets to this owner pumping in a loop (its clock stands still).
TEST_F(CommUdp, APumpReadsWhatItsRoutingWroteToASocketItHadPassed) {
    tavvytest::MicrosClock clock;
    for (const bool senderWalkedFirst : {true, false}) {
        SCOPED_TRACE(senderWalkedFirst ? "sender walked first" : "receiver walked first");
        const int32_t senderPort = tavvytest::FreeLoopbackPort();
        const int32_t receiverPort = tavvytest::FreeLoopbackPort();
        // The newest transport is walked first.
        CommUDPRef* sender = nullptr;
        CommUDPRef* receiver = nullptr;
        for (const bool makeSender : {!senderWalkedFirst, senderWalkedFirst}) {
            CommUDPRef* udp = CommUDPConstruct(300, 32, 32);
            const int32_t local = makeSender ? senderPort : receiverPort;
            const int32_t remote = makeSender ? receiverPort : senderPort;
            ASSERT_EQ(CommUDPConnect(udp, Text("127.0.0.1:%d:%d#walk", local, remote).c_str()), 0);
            (makeSender ? sender : receiver) = udp;
        }
        ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 5); }, [&] {
            return CommUDPStatus(sender) == COMM_STATUS_OPEN && CommUDPStatus(receiver) == COMM_STATUS_OPEN;
        }));
        char buffer[512];
        const std::string record(256, 'w');
        int acknowledgedInOnePump = 0;
        constexpr int kRounds = 10;
        for (int round = 0; round < kRounds; ++round) {
            for (int pump = 0; pump < 4; ++pump)
                CommUDPEvent(nullptr, 0, nullptr);
            // 8 x 256 bytes: the sender's whole window and, received, more
            // than the receiver may hold unacknowledged.
            for (int index = 0; index < 8; ++index)
                ASSERT_GT(CommUDPSend(sender, record.data(), static_cast<int32_t>(record.size()), 0), 0);
            CommUDPEvent(nullptr, 0, nullptr);
            if (CommUDPSend(sender, nullptr, 0, 0) == 1)
                ++acknowledgedInOnePump;
            ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 1); },
                                            [&] { return CommUDPSend(sender, nullptr, 0, 0) == 1; }));
            int received = 0;
            while (CommUDPRecv(receiver, buffer, sizeof(buffer), nullptr) == static_cast<int32_t>(record.size()))
                ++received;
            EXPECT_EQ(received, 8);
        }
        // A pump skipped while the receive thread held the section, on a
        // loaded machine, may miss a round.
        EXPECT_GE(acknowledgedInOnePump, kRounds - 2);
        CommUDPDestroy(sender);
        CommUDPDestroy(receiver);
    }
}

// Seeded traffic over many transports at once, four of them sharing the hub's
// socket and three with sockets of their own, pumped by the owner while the
// receive thread runs: each direction's packets arrive exactly once and in the
// order sent, whichever socket a pump reads first or how long it stays there.
TEST_F(CommUdp, ManyTransportsOnSharedAndOwnSocketsDeliverSeededTrafficInOrder) {
    struct Pair {
        CommUDPRef* near = nullptr;
        CommUDPRef* far = nullptr;
    };
    const int32_t hub = tavvytest::FreeLoopbackPort();
    std::vector<Pair> pairs(7);
    for (size_t index = 0; index < pairs.size(); ++index) {
        const int32_t nearPort = index < 4 ? hub : tavvytest::FreeLoopbackPort();
        const int32_t farPort = tavvytest::FreeLoopbackPort();
        const std::string id = "#m" + std::to_string(index);
        pairs[index].near = CommUDPConstruct(300, 16, 16);
        pairs[index].far = CommUDPConstruct(300, 16, 16);
        ASSERT_EQ(CommUDPConnect(pairs[index].near, (Text("127.0.0.1:%d:%d", nearPort, farPort) + id).c_str()), 0);
        ASSERT_EQ(CommUDPConnect(pairs[index].far, (Text("127.0.0.1:%d:%d", farPort, nearPort) + id).c_str()), 0);
    }
    std::vector<CommUDPRef*> ends;
    for (const Pair& pair : pairs) {
        ends.push_back(pair.near);
        ends.push_back(pair.far);
    }
    ASSERT_TRUE(tavvytest::RunUntil([&] { Step(nullptr, 5); }, [&] {
        for (CommUDPRef* end : ends) {
            if (CommUDPStatus(end) != COMM_STATUS_OPEN)
                return false;
        }
        return true;
    }));

    // Per end, what its peer still has to hand over, oldest first.
    std::vector<std::vector<std::string>> expected(ends.size());
    std::vector<size_t> taken(ends.size(), 0);
    std::mt19937 random(20261231u);
    const int kSends = 3000;
    int sent = 0;
    char buffer[512];
    auto drain = [&](size_t end) {
        for (int32_t length; (length = CommUDPRecv(ends[end], buffer, sizeof(buffer), nullptr)) >= 0;) {
            ASSERT_LT(taken[end], expected[end].size()) << "end " << end << " got a packet never sent to it";
            ASSERT_EQ(std::string(buffer, static_cast<size_t>(length)), expected[end][taken[end]])
                << "end " << end << ", packet " << taken[end];
            ++taken[end];
        }
    };
    auto delivered = [&] {
        for (size_t end = 0; end < ends.size(); ++end) {
            if (taken[end] != expected[end].size())
                return false;
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((sent < kSends || !delivered()) && std::chrono::steady_clock::now() < deadline) {
        const int burst = static_cast<int>(random() % 12);
        for (int index = 0; index < burst && sent < kSends; ++index) {
            const size_t from = random() % ends.size();
            const size_t to = from ^ 1u;
            std::string data = std::to_string(sent) + ":";
            data.resize(data.size() + random() % 200, static_cast<char>('a' + from));
            if (CommUDPSend(ends[from], data.data(), static_cast<int32_t>(data.size()), 0) > 0) {
                expected[to].push_back(data);
                ++sent;
            }
        }
        Step(nullptr, 1 + random() % 20);
        for (size_t end = 0; end < ends.size(); ++end) {
            if (random() % 3 != 0)
                drain(end);
        }
    }
    EXPECT_EQ(sent, kSends);
    for (size_t end = 0; end < ends.size(); ++end)
        EXPECT_EQ(taken[end], expected[end].size()) << "end " << end;
    for (CommUDPRef* end : ends)
        CommUDPDestroy(end);
}

}  // namespace
