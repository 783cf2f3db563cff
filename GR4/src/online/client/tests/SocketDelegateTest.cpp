// The socket delegate against a plain POSIX TCP peer on loopback, on a
// virtual clock that only the test moves.
#include "online/client/tests/support/SocketDelegate.h"

#include "krt/time/CQueueManager.h"

#include <TavvySDK/tavvysock/tavvynet.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

// Scripts what the peer sends or answers, pumps both ends in turn until a condition holds, then
// checks what reached the listener and what the peer read. Frames go both ways as a 4-byte
// little-endian length, a type byte and the payload, and this struct records them at either end.
// Bytes given to the peer before start() wait in its output until the connection is accepted. The
// delegate's clock is mNow, so latencies, deltas and the send timer follow what a test adds to it.
// The last two tests call the static arithmetic without a socket.
struct Frame {
    uint8_t type;
    std::vector<uint8_t> payload;
};

// The length is passed apart from the payload so that a test can claim more bytes than it sends. A
// length of 24 goes out as 18 00 00 00 in hex, then the type.
std::vector<uint8_t> FrameBytes(uint8_t type, const std::vector<uint8_t>& payload, int32_t length) {
    std::vector<uint8_t> bytes(5);
    const uint32_t bits = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    bytes[4] = type;
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Eight little-endian bytes per value, so the three times of a timestamp reply make 24 bytes.
std::vector<uint8_t> Int64s(std::initializer_list<int64_t> values) {
    std::vector<uint8_t> bytes;
    for (int64_t value : values)
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    return bytes;
}

// Reads eight bytes without a bound of its own; the caller checks the payload size first.
int64_t ReadInt64(const uint8_t* in) {
    uint64_t bits = 0;
    // Each byte is widened before the shift, because shifting a promoted int by 32 or more is
    // undefined.
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(in[i]) << (8 * i);
    return static_cast<int64_t>(bits);
}

// One accepted connection; frames are parsed as they arrive.
class LoopbackPeer {
public:
    // The port is left 0 in the bind, so the kernel picks a free one and getsockname() tells
    // which. The listener is non-blocking because step() tries an accept on each pass until a
    // connection is there.
    LoopbackPeer() {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(mListener, 1);
        socklen_t length = sizeof(address);
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        fcntl(mListener, F_SETFL, fcntl(mListener, F_GETFL, 0) | O_NONBLOCK);
    }
    ~LoopbackPeer() {
        closeConnection();
        ::close(mListener);
    }
    uint16_t port() const { return mPort; }
    // False again after closeConnection(), until the next accept.
    bool accepted() const { return mConnection >= 0; }
    // Can be called with no connection open. The listener stays open and mConnection goes back to
    // -1, so the next step() accepts a new connection; unsent bytes stay queued for it.
    void closeConnection() {
        if (mConnection >= 0)
            ::close(mConnection);
        mConnection = -1;
    }
    // Accepts, sends what is pending (one byte per step when trickling) and parses input.
    void step() {
        // The pass that accepts does nothing else; sending and parsing begin with the next step().
        if (mConnection < 0) {
            mConnection = ::accept(mListener, nullptr, nullptr);
            if (mConnection >= 0)
                fcntl(mConnection, F_SETFL, fcntl(mConnection, F_GETFL, 0) | O_NONBLOCK);
            return;
        }
        if (!mOutput.empty()) {
            // Trickling puts a single byte on the wire per step, so header and payload can be
            // split at any point.
            const size_t size = trickle ? 1 : mOutput.size();
            // MSG_NOSIGNAL turns a write to a connection the delegate has closed into an error
            // return; the default SIGPIPE would end the test process.
            const ssize_t sent = ::send(mConnection, mOutput.data(), size, MSG_NOSIGNAL);
            // The kernel may take part of the bytes, or none with -1; what it did not take stays
            // for the next step.
            if (sent > 0)
                mOutput.erase(mOutput.begin(), mOutput.begin() + sent);
        }
        uint8_t chunk[4096];
        ssize_t got;
        // Ends on -1 (nothing more to read now) as well as on 0 (the other end closed), so a close
        // by the delegate leaves mConnection as it is.
        while ((got = ::recv(mConnection, chunk, sizeof(chunk), 0)) > 0)
            mInput.insert(mInput.end(), chunk, chunk + got);
        while (mInput.size() >= 5) {
            int32_t length = 0;
            std::memcpy(&length, mInput.data(), 4);
            // Zero and negative lengths count as an empty payload, which keeps -1 from turning
            // into a huge size_t.
            const size_t payload = length < 1 ? 0 : size_t(length);
            // An incomplete frame stays in mInput with its header, and the header is parsed again
            // once more bytes are in.
            if (mInput.size() < 5 + payload)
                break;
            Frame frame{mInput[4], std::vector<uint8_t>(mInput.begin() + 5, mInput.begin() + 5 + payload)};
            mInput.erase(mInput.begin(), mInput.begin() + 5 + payload);
            // Recorded before the callback runs, so the callback already finds its frame in the
            // counts. A reply it gives to send() goes out at the next step().
            frames.push_back(frame);
            if (onFrame)
                onFrame(frames.back());
        }
    }
    // Queues only; nothing reaches the socket before step() runs.
    void send(const std::vector<uint8_t>& bytes) { mOutput.insert(mOutput.end(), bytes.begin(), bytes.end()); }
    // True once the kernel has taken the bytes, which does not mean that the delegate has read
    // them.
    bool sendingDone() const { return mOutput.empty(); }
    // Waits at most 1 ms for input, on the listener while there is no connection, so the pump
    // loops do not spin. The result is ignored because step() copes with nothing being ready.
    void waitBriefly() const {
        pollfd entry{mConnection >= 0 ? mConnection : mListener, POLLIN, 0};
        ::poll(&entry, 1, 1);
    }

    std::vector<Frame> frames;
    std::function<void(const Frame&)> onFrame;
    bool trickle = false;

private:
    int mListener = -1;
    int mConnection = -1;
    uint16_t mPort = 0;
    std::vector<uint8_t> mOutput;
    std::vector<uint8_t> mInput;
};

class RecordingListener : public INetworkListener {
public:
    // Reads the packet to its end, so an empty payload is recorded as a packet with no bytes.
    void handlePacket(uint8_t type, PacketReader& reader) override {
        std::vector<uint8_t> bytes;
        while (reader.remaining() > 0)
            bytes.push_back(reader.readByte());
        packets.push_back({type, bytes});
    }
    void disconnected() override { ++disconnects; }
    std::vector<Frame> packets;
    int disconnects = 0;
};

class SocketDelegateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SocketCreate(0), 0); }
    // The delegate goes first, while the socket library it uses is still up.
    void TearDown() override {
        mDelegate.reset();
        SocketDestroy(0);
    }
    // The listener is registered before the connect, so no packet or close can come ahead of it.
    // The clock lambda reads mNow at each call, and a later change to mNow therefore takes effect
    // at once.
    void start() {
        mDelegate.reset(new SocketDelegate([this] { return mNow; }));
        ASSERT_TRUE(mDelegate->init());
        mDelegate->registerPacketHandler(&mListener);
        ASSERT_TRUE(mDelegate->connectToHost("127.0.0.1", mPeer.port()));
    }
    // Pumps both ends until `done`; the wall-clock bound only ends a stuck run.
    bool until(const std::function<bool()>& done) {
        // Real time is used here because the virtual clock may stand still for a whole test.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            mDelegate->pump();
            mPeer.step();
            mPeer.waitBriefly();
        }
        return true;
    }
    // The peer answers timestamp request i so that the delegate computes
    // deltas[i]: it holds each request 5 ms and the reply lands 9 ms after T0.
    void answerTimestamps(const std::vector<int32_t>& deltas) {
        // The deltas are captured by copy, since callers pass temporaries that are gone when the
        // frames arrive. With a delta of 100 and t0 = 1000, s1 is 1102, s2 is 1107 and the clock
        // reads 1009: the peer is 102 ahead on the way out and 98 on the way back, the middle
        // being 100.
        mPeer.onFrame = [this, deltas](const Frame& frame) {
            // The type range keeps the index into deltas within 0 to 9, and the size check covers
            // the eight bytes ReadInt64 takes.
            if (frame.type < 48 || frame.type > 57 || frame.payload.size() != 8)
                return;
            const int64_t t0 = ReadInt64(frame.payload.data());
            const int64_t s1 = t0 + deltas[frame.type - 48] + 2;
            mNow += 9;
            mPeer.send(FrameBytes(frame.type, Int64s({t0, s1, s1 + 5}), 24));
        };
    }
    size_t timestampRequests() const {
        size_t count = 0;
        for (const Frame& frame : mPeer.frames)
            count += frame.type >= 48 && frame.type <= 57;
        return count;
    }

    // Milliseconds after the reference date.
    int64_t mNow = 757382400000;
    LoopbackPeer mPeer;
    RecordingListener mListener;
    // Declared after the peer and the listener, so even without TearDown it would be destroyed
    // before them.
    std::unique_ptr<SocketDelegate> mDelegate;
};

// The sum is 1401, so a plain mean would give 140. With sigma 119 the band is 21 to 259, which
// leaves out 500, and the other nine add up to 901, giving 100.
const std::vector<int32_t> kPartDeltas = {100, 101, 99, 100, 102, 98, 100, 100, 101, 500};

TEST_F(SocketDelegateTest, TenTimestampExchangesGiveTheFinalClockDelta) {
    answerTimestamps(kPartDeltas);
    start();
    ASSERT_TRUE(until([&] { return timestampRequests() == 10 && mListener.packets.size() == 10; }));
    // Waited for on its own, so the test does not depend on whether the tenth packet or the final
    // delta comes first.
    ASSERT_TRUE(until([&] { return mDelegate->clockDelta() != 0; }));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(mPeer.frames[i].type, 48 + i) << "each exchange starts from the reply to the one before";
        EXPECT_EQ(mDelegate->delta(i), kPartDeltas[i]) << "exchange " << i;
        EXPECT_EQ(mListener.packets[i].type, 48 + i) << "timestamp replies reach the listener too";
    }
    EXPECT_EQ(mDelegate->clockDelta(), 100) << "500 lies outside one standard deviation (mean 140, sigma 119)";
}

// The deltas are all 0 here, so waiting for a clock delta other than 0 would never end; the ten
// replies are awaited instead.
TEST_F(SocketDelegateTest, LatencyLeavesOutTheTimeThePeerHeldTheRequest) {
    answerTimestamps(std::vector<int32_t>(10, 0));
    start();
    ASSERT_TRUE(until([&] { return mListener.packets.size() == 10; }));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(mDelegate->latency(i), 4) << "9 ms round trip less the 5 ms hold; adding the hold gives 14";
}

TEST_F(SocketDelegateTest, AShortTimestampReplyIsDropped) {
    mPeer.onFrame = [this](const Frame& frame) {
        // One byte short of the three 8-byte times a reply must hold.
        if (frame.type == 48)
            mPeer.send(FrameBytes(48, std::vector<uint8_t>(23, 0x11), 23));
        // A marker behind the short reply: frames keep their order, so once type 99 arrives the
        // short one has been dealt with.
        mPeer.send(FrameBytes(99, {1, 2}, 2));
    };
    start();
    ASSERT_TRUE(until([&] { return mListener.packets.size() == 1; }));
    EXPECT_EQ(mListener.packets[0].type, 99) << "the 23-byte reply is not handed on";
    EXPECT_EQ(mDelegate->latency(0), 0) << "nothing was read from the short reply";
    EXPECT_EQ(timestampRequests(), 1u) << "a short reply starts no next exchange";
}

TEST_F(SocketDelegateTest, FramesSplitAnywhereArriveWholeAndInOrder) {
    // An empty frame, a type-0 body (read as a body, not as a header) and a
    // normal frame, written one byte at a time.
    mPeer.trickle = true;
    mPeer.send(FrameBytes(7, {}, 0));
    // Five body bytes are as many as a header has, so a parser that lost its place would take 9,
    // 8, 7, 6 for a length.
    mPeer.send(FrameBytes(0, {9, 8, 7, 6, 5}, 5));
    mPeer.send(FrameBytes(200, {42}, 1));
    start();
    ASSERT_TRUE(until([&] { return mListener.packets.size() == 3; }));
    EXPECT_EQ(mListener.packets[0].type, 7);
    EXPECT_TRUE(mListener.packets[0].payload.empty()) << "a zero-length frame is an empty packet";
    EXPECT_EQ(mListener.packets[1].type, 0);
    EXPECT_EQ(mListener.packets[1].payload, (std::vector<uint8_t>{9, 8, 7, 6, 5}));
    EXPECT_EQ(mListener.packets[2].type, 200);
    EXPECT_EQ(mListener.packets[2].payload, std::vector<uint8_t>{42});
    EXPECT_EQ(mListener.disconnects, 0);
}

TEST_F(SocketDelegateTest, AnOversizedFrameClosesTheConnection) {
    struct Case {
        int32_t length;
        bool arrives;
    };
    for (const Case& c : {Case{SocketDelegate::MAX_PAYLOAD, true}, Case{SocketDelegate::MAX_PAYLOAD + 1, false},
                          Case{INT32_MAX, false}}) {
        SCOPED_TRACE(c.length);
        mListener = RecordingListener();
        // Without this the peer would hold on to the previous case's connection and never accept
        // the new one.
        mPeer.closeConnection();
        // The oversized cases send 16 bytes behind their header and no more, so the delegate has
        // to refuse on the length alone rather than wait for the rest.
        std::vector<uint8_t> payload(c.arrives ? size_t(c.length) : 16);
        // Neighbouring bytes differ by 7, so a lost or shifted byte shows in the comparison.
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<uint8_t>(i * 7);
        mPeer.send(FrameBytes(66, payload, c.length));
        start();
        if (c.arrives) {
            ASSERT_TRUE(until([&] { return !mListener.packets.empty(); }));
            EXPECT_EQ(mListener.packets[0].payload, payload) << "a frame of exactly 64 KiB arrives whole";
            EXPECT_FALSE(mDelegate->isClosed());
        } else {
            ASSERT_TRUE(until([&] { return mListener.disconnects == 1; }));
            EXPECT_TRUE(mListener.packets.empty()) << "nothing of the oversized frame is handed on";
            EXPECT_TRUE(mDelegate->isClosed());
        }
        // Gone before the next pass replaces the contents of the listener it points to.
        mDelegate.reset();
    }
}

TEST_F(SocketDelegateTest, APeerThatClosesIsReportedAfterItsLastFrame) {
    mPeer.send(FrameBytes(5, {1}, 1));
    start();
    // Closing earlier would leave the frame in the peer's own queue, and this connection would
    // never carry it.
    ASSERT_TRUE(until([&] { return mPeer.accepted() && mPeer.sendingDone(); }));
    mPeer.closeConnection();
    // Waits for the close, not the packet, so the frame must already be there when the close is
    // reported.
    ASSERT_TRUE(until([&] { return mListener.disconnects == 1; }));
    ASSERT_EQ(mListener.packets.size(), 1u) << "the frame sent before the close still arrives";
    EXPECT_EQ(mListener.packets[0].type, 5);
}

TEST_F(SocketDelegateTest, QueuedPacketsAreWrittenByTheTimer) {
    start();
    mDelegate->queuePacket(120, "abc", 3);
    // The first timestamp request goes out with the clock unmoved, while the packet queued before
    // it still waits.
    ASSERT_TRUE(until([&] { return timestampRequests() == 1; }));
    mPeer.onFrame = nullptr;
    for (int i = 0; i < 50; ++i) {
        mDelegate->pump();
        mPeer.step();
    }
    EXPECT_EQ(mPeer.frames.size(), 1u) << "the clock stood still: no tick, nothing written but the first request";
    EXPECT_EQ(mDelegate->queuedCount(), 1u);
    // One full interval is enough to make the timer due.
    mNow += SocketDelegate::SEND_INTERVAL;
    ASSERT_TRUE(until([&] { return mPeer.frames.size() == 2; }));
    EXPECT_EQ(mPeer.frames[1].type, 120);
    EXPECT_EQ(mPeer.frames[1].payload, (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(mDelegate->queuedCount(), 0u);
}

TEST_F(SocketDelegateTest, WithAQueueManagerTheKernelPumpsIt) {
    krtQueueManager queues;
    ASSERT_TRUE(queues.Init(30));
    krtQueueManager::SetDefault(queues);
    start();
    // until() would not do here, as it calls pump() itself; queues.Update() has to be what drives
    // the delegate.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (timestampRequests() == 0 && std::chrono::steady_clock::now() < limit) {
        queues.Update();
        mPeer.step();
        mPeer.waitBriefly();
    }
    EXPECT_EQ(timestampRequests(), 1u) << "connected and sent the first request without a pump by hand";
    // The delegate is released while its queue manager is still alive and the default; then the
    // default is replaced, so this local manager is not left behind for later tests.
    mDelegate.reset();
    krtQueueManager::SetDefault(krtQueueManager());
}

TEST(SocketDelegateStreamTest, FinalClockDeltaCases) {
    struct Case {
        const char* name;
        std::vector<int32_t> deltas;
        int32_t expected;
    };
    // The function takes a bare pointer, so each case must hold exactly ten values. Ten equal
    // deltas give sigma 0, and a value lying exactly on the edge of the band has to count or
    // nothing would be left to average. In the last two cases the result INT32_MAX shows that the
    // INT32_MIN entries were left out.
    const Case cases[] = {
        {"one outlier left out", kPartDeltas, 100},
        {"equal deltas", std::vector<int32_t>(10, -37), -37},
        {"symmetric spread keeps all", {-10, 10, -10, 10, -10, 10, -10, 10, -10, 10}, 0},
        // The squares pass 2^64: summed in 64 bits they wrap and sigma is wrong.
        {"32-bit extremes",
         {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
         INT32_MAX},
        {"nine at the top, one at the bottom",
         {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN},
         INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SocketDelegate::FinalClockDelta(c.deltas.data()), c.expected) << c.name;
}

TEST(SocketDelegateStreamTest, TimestampArithmeticWraps) {
    struct Case {
        int64_t now, t0, s1, s2;
        int32_t latency, delta;
    };
    // First case: 1009 - 1000 is 9, less the hold of 5 gives latency 4; 5000 - 1000 less half of
    // that gives 3998. In the second, both clocks pass the top of the range and the wrapped
    // differences are still 9 and 5. The -1 in the third is INT64_MAX cut to 32 bits.
    const Case cases[] = {
        {1009, 1000, 5000, 5005, 4, 3998},
        // Peer times far from ours: differences wrap, no overflow.
        {INT64_MIN + 8, INT64_MAX, INT64_MAX - 2, INT64_MIN + 2, 4, -4},
        {0, 0, INT64_MAX, INT64_MAX, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SocketDelegate::Latency(c.now, c.t0, c.s1, c.s2), c.latency) << c.now << " " << c.t0;
        EXPECT_EQ(SocketDelegate::Delta(c.now, c.t0, c.s1, c.s2), c.delta) << c.now << " " << c.t0;
    }
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
