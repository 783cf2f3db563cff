/*
 * Exercises the game link from both ends of a transport. The first test joins two links over a UDP
 * pair, the second puts one link against hand-built datagrams, and the third runs it on a fake
 * transport that raises its arrival notice in the middle of a read. Records are built in
 * caller-owned memory and sent through the link, then compared after NetGameLinkRecv has copied
 * them into a local buffer. Over UDP nothing arrives until the pair is stepped or CommUDPEvent
 * runs, so those waits sit inside RunUntil loops.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TavvySDK/game/netgamelink.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "UdpPairSupport.h"

namespace {

using tavvytest::RawPeer;
using tavvytest::Text;
using tavvytest::UdpNow;
using tavvytest::UdpPair;

class NetGameLink : public tavvytest::ClockedSocketTest {};

// Appends one record with its 12 spare bytes; the buffer must not move afterwards.
int32_t AddRecord(std::vector<uint8_t>& buffer, uint8_t kind, const std::string& payload) {
    // The step covers an 8 byte header, the payload and the 12 spare bytes, rounded up to a
    // multiple of 4. "hello" gives 8 + 5 + 12 = 25, so 28; "in" gives 22, so 24. On the receiving
    // side the spare bytes are gone, which is why the same records come back as 16 and 12.
    const int32_t step = (8 + static_cast<int32_t>(payload.size()) + 12 + 3) & ~3;
    const size_t at = buffer.size();
    buffer.resize(at + static_cast<size_t>(step), 0);
    auto* record = reinterpret_cast<GamePacketRecord*>(&buffer[at]);
    record->length = static_cast<uint16_t>(payload.size());
    record->kind = kind;
    std::memcpy(record->payload, payload.data(), payload.size());
    return step;
}

std::string Payload(const uint8_t* record) {
    const auto* head = reinterpret_cast<const GamePacketRecord*>(record);
    return std::string(reinterpret_cast<const char*>(head->payload), head->length);
}

TEST_F(NetGameLink, RecordsTravelAndWaitForTheirFamilysReader) {
    UdpPair pair(vexortest::RelaySchedule{});
    ASSERT_TRUE(pair.Open());
    NetGameLinkRefT* la = NetGameLinkCreate(reinterpret_cast<CommTransportT*>(pair.a), 0, 0);
    NetGameLinkRefT* lb = NetGameLinkCreate(reinterpret_cast<CommTransportT*>(pair.b), 0, 0);
    ASSERT_NE(la, nullptr);

    std::vector<uint8_t> records;
    records.reserve(256);
    const int32_t first = AddRecord(records, GAME_KIND_GAME, "hello");
    const int32_t second = AddRecord(records, 3, "in");
    // The last argument is a byte limit: 28 + 24 = 52 takes both records in one call, while the
    // later calls pass 1 and send just the record at the front.
    EXPECT_EQ(NetGameLinkSend(la, reinterpret_cast<GamePacketRecord*>(records.data()), first + second),
              first + second);
    EXPECT_EQ(reinterpret_cast<GamePacketRecord*>(records.data())->size, first) << "the link writes each step";
    ASSERT_TRUE(tavvytest::RunUntil([&] { pair.Step(); }, [&] { return NetGameLinkPeek(lb, nullptr) >= 24; }));

    uint8_t buffer[512];
    // The final argument picks the family of kinds to read. Asking for the other family returns 0
    // and consumes nothing, so "hello" is still there for the reads below and "in" stays queued
    // behind it.
    EXPECT_EQ(NetGameLinkRecv(lb, buffer, sizeof(buffer), 1), 0) << "a game record waits in front";
    EXPECT_EQ(NetGameLinkRecv(lb, nullptr, 1, 0), 16) << "length 1 asks the first record's size";
    EXPECT_EQ(NetGameLinkRecv(lb, buffer, sizeof(buffer), 0), 16) << "only the game record";
    EXPECT_EQ(Payload(buffer), "hello");
    EXPECT_EQ(reinterpret_cast<GamePacketRecord*>(buffer)->kind, GAME_KIND_GAME) << "the trailer flag is cleared";
    EXPECT_EQ(NetGameLinkRecv(lb, buffer, sizeof(buffer), 1), 12);
    EXPECT_EQ(Payload(buffer), "in");

    // Switched off, sends report success and nothing leaves.
    std::vector<uint8_t> ghost;
    const int32_t ghostStep = AddRecord(ghost, GAME_KIND_GAME, "ghost");
    EXPECT_EQ(NetGameLinkControl(la, TavvyFourCC("send"), 0, nullptr), 1);
    // The return value is the full 28 byte step, the same as for a real send, so a caller cannot
    // tell from it that sending is switched off.
    EXPECT_EQ(NetGameLinkSend(la, reinterpret_cast<GamePacketRecord*>(ghost.data()), 1), ghostStep);
    EXPECT_EQ(NetGameLinkControl(la, TavvyFourCC("send"), 1, nullptr), 1);
    std::vector<uint8_t> real;
    AddRecord(real, GAME_KIND_GAME, "real");
    EXPECT_GT(NetGameLinkSend(la, reinterpret_cast<GamePacketRecord*>(real.data()), 1), 0);
    ASSERT_TRUE(tavvytest::RunUntil([&] { pair.Step(); }, [&] { return NetGameLinkPeek(lb, nullptr) > 0; }));
    ASSERT_GT(NetGameLinkRecv(lb, buffer, sizeof(buffer), 0), 0);
    EXPECT_EQ(Payload(buffer), "real") << "the disabled send never reached the peer";

    std::vector<uint8_t> large;
    // The payload is 288 bytes, and 288 + 13 = 301 is one more than the width of 300 that "mwid"
    // reports below.
    AddRecord(large, GAME_KIND_GAME, std::string(300 - 12, 'x'));
    EXPECT_EQ(NetGameLinkSend(la, reinterpret_cast<GamePacketRecord*>(large.data()), 1), -1)
        << "length + 13 above the width";
    EXPECT_EQ(NetGameLinkControl(la, TavvyFourCC("mwid"), 0, nullptr), 300);
    EXPECT_EQ(NetGameLinkControl(la, TavvyFourCC("what"), 0, nullptr), -1);
    NetGameLinkStatT* stats = NetGameLinkStatus(la);
    EXPECT_EQ(stats->open, 1);
    // Counts "hello", "in" and "real". Neither the suppressed "ghost" nor the refused large record
    // adds to it, and headers and trailers are left out.
    EXPECT_EQ(stats->linkBytesSent, 5u + 2u + 4u) << "payload bytes only";
    NetGameLinkDestroy(la);
    NetGameLinkDestroy(lb);
}

// The peer is hand-written, so every trailer and arrival tick is exact.
class TrailerPeer {
public:
    TrailerPeer(RawPeer& raw, int32_t localPort) : raw_(raw), port_(localPort) {}
    void Send(const std::string& payload, uint8_t kind) {
        // The kind is the last byte of the datagram, behind the payload and any trailer. Each
        // datagram, malformed ones included, takes the next sequence number.
        raw_.Send(port_, sequence_++, 0xFFFFFF, payload + static_cast<char>(kind));
    }
    // Builds the 12 byte trailer with its numbers in big-endian order: echo, clock, half, count,
    // then the trailer's own length. That length lands directly before the kind byte, so a
    // receiver can find the trailer by working back from the end.
    void SendTrailer(const std::string& payload, uint32_t echo, uint32_t clock, uint16_t half, uint8_t count) {
        std::string trailer(12, '\0');
        for (int index = 0; index < 4; ++index) {
            trailer[static_cast<size_t>(index)] = static_cast<char>(echo >> (24 - 8 * index));
            trailer[static_cast<size_t>(4 + index)] = static_cast<char>(clock >> (24 - 8 * index));
        }
        trailer[8] = static_cast<char>(half >> 8);
        trailer[9] = static_cast<char>(half);
        trailer[10] = static_cast<char>(count);
        trailer[11] = 12;
        Send(payload + trailer, GAME_KIND_GAME | GAME_KIND_SYNC);
    }

private:
    RawPeer& raw_;
    int32_t port_;
    uint32_t sequence_ = 256;
};

TEST_F(NetGameLink, TrailersMeasureTheRoundTripAndBadTrailersAreDropped) {
    RawPeer raw;
    const int32_t local = tavvytest::FreeLoopbackPort();
    CommUDPRef* udp = CommUDPConstruct(300, 32, 32);
    ASSERT_EQ(CommUDPConnect(udp, Text("127.0.0.1:%d:%d#trailer", local, raw.Port()).c_str()), 0);
    // The hash is taken of the same word that follows # in the connect string, so the hand-written
    // peer presents the matching connection id.
    const uint32_t connId = static_cast<uint32_t>(NetHash("trailer"));
    raw.Send(local, 2, connId, "");
    auto process = [] { CommUDPEvent(nullptr, 0, nullptr); };
    ASSERT_TRUE(tavvytest::RunUntil(process, [&] { return CommUDPStatus(udp) == COMM_STATUS_OPEN; }));
    // With 1 as the second argument the link takes over the transport, so the test has no destroy
    // call for udp. The other tests pass 0 and keep ownership.
    NetGameLinkRefT* link = NetGameLinkCreate(reinterpret_cast<CommTransportT*>(udp), 1, 4096);
    TrailerPeer peer(raw, local);
    uint8_t buffer[512];
    auto receive = [&] {
        int32_t length = 0;
        tavvytest::RunUntil(process, [&] { return (length = NetGameLinkRecv(link, buffer, sizeof(buffer), 0)) > 0; });
        return length > 0 ? Payload(buffer) : std::string("<none>");
    };

    uint32_t now = UdpNow();
    // An echo 40 ms old is measured as 41, since the sample is the elapsed time plus one.
    peer.SendTrailer("hi", now - 40, 5000, 7, 3);
    EXPECT_EQ(receive(), "hi") << "the trailer is cut off";
    NetGameLinkStatT* stats = NetGameLinkStatus(link);
    EXPECT_EQ(stats->latency, 41) << "a first sample after a long pause is taken whole";
    EXPECT_EQ(stats->deviation, 0);
    EXPECT_EQ(stats->ping, 41);
    EXPECT_EQ(stats->late, 7);
    EXPECT_EQ(stats->peerPacketsSent, 3u);

    // The gap since the previous sample sets the weight of the next one, here 100 parts in 1024.
    // The new sample is 61, 20 away from 41, so deviation is 2000 / 1024 = 1, latency is 43984 /
    // 1024 = 42 and ping is 43.
    UdpNow() += 100;
    now = UdpNow();
    peer.SendTrailer("again", now - 60, 5100, 8, 2);
    EXPECT_EQ(receive(), "again");
    stats = NetGameLinkStatus(link);
    EXPECT_EQ(stats->deviation, 100 * 20 / 1024) << "weighted by the 100 ms gap";
    EXPECT_EQ(stats->latency, (41 * 924 + 61 * 100) / 1024);
    EXPECT_EQ(stats->ping, stats->latency + stats->deviation);
    const int32_t ping = stats->ping;

    UdpNow() += 100;
    now = UdpNow();
    peer.SendTrailer("future", now + 10, 5200, 9, 1);
    EXPECT_EQ(receive(), "future");
    EXPECT_EQ(NetGameLinkStatus(link)->ping, ping) << "a negative sample is ignored";

    // Trailer length bytes that reach before the datagram, and a bare kind byte.
    peer.Send(std::string(1, '\x0c'), GAME_KIND_GAME | GAME_KIND_SYNC);
    peer.Send("", GAME_KIND_GAME | GAME_KIND_SYNC);
    peer.Send("ab" + std::string(1, '\x09'), GAME_KIND_GAME | GAME_KIND_SYNC);
    // A good record follows the bad ones on purpose: had any of them been queued, receive() would
    // have returned it first.
    peer.Send("ok", GAME_KIND_GAME);
    EXPECT_EQ(receive(), "ok") << "the malformed datagrams queued nothing";
    EXPECT_EQ(NetGameLinkPeek(link, nullptr), 0);
    NetGameLinkDestroy(link);  // owns and destroys the transport
}


// A transport whose record arrives, and whose arrival notice runs on another
// thread, while the owner is inside the link reading it: the notice finds the
// link held. The owner's call runs it before it returns, so an owner that
// waits for the arrival callback is not left waiting for the next datagram.
struct LateTransport {
    CommTransportT common = {};
    CommEventT notify = nullptr;
    std::string pending;
    bool armed = true;

    static LateTransport* Of(CommTransportT* transport) { return reinterpret_cast<LateTransport*>(transport); }
    LateTransport() {
        // The link must install its handler through this before the first Recv, because the armed
        // branch calls notify without checking it.
        common.Callback = [](CommTransportT* transport, CommEventT callback) { Of(transport)->notify = callback; };
        common.Status = [](CommTransportT*) { return COMM_STATUS_OPEN; };
        common.Send = [](CommTransportT*, const void*, int32_t length, int32_t) { return length; };
        common.Recv = [](CommTransportT* transport, void* buffer, int32_t size, uint32_t* tick) -> int32_t {
            LateTransport* self = Of(transport);
            if (self->armed) {
                // Arrives right after this read found nothing.
                self->armed = false;
                self->pending = std::string("late") + char(GAME_KIND_GAME);
                // Joining here means the notice has to finish while the owner is still inside this
                // read. A handler that waited for the owner to leave the link would deadlock, so
                // it must put the work off and return.
                std::thread([self] { self->notify(&self->common, COMM_EVENT_DATA); }).join();
                // Reports nothing to read although pending is now filled, so the record can be had
                // only from a later Recv.
                return -7;
            }
            // A buffer that is too small gives the same result as an empty queue, and the record
            // stays pending.
            if (self->pending.empty() || size < static_cast<int32_t>(self->pending.size()))
                return -7;
            const int32_t length = static_cast<int32_t>(self->pending.size());
            std::memcpy(buffer, self->pending.data(), self->pending.size());
            self->pending.clear();
            if (tick != nullptr)
                *tick = NetTick();
            return length;
        };
        common.packetWidth = 300;
        common.inputSlots = 16;
        common.outputSlots = 16;
    }
};
// Of() casts the common record's address straight back to the whole object, which holds only while
// common is the first member.
static_assert(offsetof(LateTransport, common) == 0, "the link sees the common record");

TEST_F(NetGameLink, ANoticeThatFindsTheOwnerInsideTheLinkReachesTheCallback) {
    LateTransport transport;
    NetGameLinkRefT* link = NetGameLinkCreate(&transport.common, 0, 0);
    ASSERT_NE(link, nullptr);
    int calls = 0;
    NetGameLinkCallback(link, &calls, [](void* ref, int32_t) { ++*static_cast<int*>(ref); });
    uint8_t buffer[256];
    EXPECT_EQ(NetGameLinkRecv(link, buffer, sizeof(buffer), 0), 0) << "nothing had come when the owner read";
    EXPECT_EQ(calls, 1) << "the notice the owner's read made wait runs the callback before the read returns";
    // The second read finds armed cleared and takes the stored record: 8 header bytes plus the 4
    // of "late" make 12, with the kind byte moved into the header.
    EXPECT_EQ(NetGameLinkRecv(link, buffer, sizeof(buffer), 0), 12);
    EXPECT_EQ(Payload(buffer), "late");
    NetGameLinkDestroy(link);
}

}  // namespace
