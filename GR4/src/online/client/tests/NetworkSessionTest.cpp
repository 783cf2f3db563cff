// Typed packets (field encodings, growth, reads past the end), the packet
// session's queue and the diagnostic test-data check.
#include "online/client/NetworkSession.h"
#include "tests/OnlineProbes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using vdl::GR4::GamePacketHandler;
using vdl::GR4::GamePacketHandlerProbe;
using vdl::GR4::INetworkListener;
using vdl::GR4::NetworkSession;
using vdl::GR4::PacketReader;
using vdl::GR4::PacketReaderProbe;
using vdl::GR4::PacketWriter;
using vdl::GR4::PacketWriterProbe;

// Copies the bytes out, so a result taken before a later write, reset or growth of the writer
// stays as it was, and two writers compare by content rather than by buffer address.
std::vector<uint8_t> Bytes(const PacketWriter& writer) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(writer.getData());
    return std::vector<uint8_t>(data, data + writer.getLength());
}

// Each case is checked both ways: the writer has to give exactly the listed bytes, and a reader
// over those same listed bytes, not over the writer's buffer, has to give the value back. A
// matching mistake in writer and reader therefore can't cancel out.
TEST(PacketFormatTest, FieldsAreLittleEndianWithoutPadding) {
    struct Case {
        const char* name;
        void (*write)(PacketWriter&);
        std::vector<uint8_t> bytes;
        // Widening every result to int64_t lets one table hold all field types and keeps the sign
        // visible: int32 -2 stays -2, while byte 0xC8 has to come back as 200 and not as -56.
        int64_t (*read)(PacketReader&);
        int64_t value;
    };
    // The 2^32 + 2^31 case has a low half of 0x80000000, whose top bit is set. A reader that
    // sign-extended the low half before joining it to the high half would turn the value negative.
    const Case cases[] = {
        {"int32 -2", [](PacketWriter& w) { w.writeInt32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF},
         [](PacketReader& r) -> int64_t { return r.readInt32(); }, -2},
        {"int32 0x12345678", [](PacketWriter& w) { w.writeInt32(0x12345678); }, {0x78, 0x56, 0x34, 0x12},
         [](PacketReader& r) -> int64_t { return r.readInt32(); }, 0x12345678},
        {"int64 2^32 + 2^31", [](PacketWriter& w) { w.writeInt64((int64_t(1) << 32) + (int64_t(1) << 31)); },
         {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00},
         [](PacketReader& r) -> int64_t { return r.readInt64(); }, (int64_t(1) << 32) + (int64_t(1) << 31)},
        {"int64 -1", [](PacketWriter& w) { w.writeInt64(-1); }, std::vector<uint8_t>(8, 0xFF),
         [](PacketReader& r) -> int64_t { return r.readInt64(); }, -1},
        {"boolean true", [](PacketWriter& w) { w.writeBoolean(true); }, {0x01},
         [](PacketReader& r) -> int64_t { return r.readBoolean(); }, 1},
        {"byte 0xC8", [](PacketWriter& w) { w.writeByte(0xC8); }, {0xC8},
         [](PacketReader& r) -> int64_t { return r.readByte(); }, 0xC8},
    };
    for (const Case& c : cases) {
        PacketWriter writer;
        c.write(writer);
        EXPECT_EQ(Bytes(writer), c.bytes) << c.name;
        PacketReader reader(c.bytes.data(), int32_t(c.bytes.size()));
        EXPECT_EQ(c.read(reader), c.value) << c.name;
        // Nothing left and no overrun together show that the field took exactly its listed width.
        EXPECT_EQ(reader.remaining(), 0) << c.name;
        EXPECT_FALSE(reader.overrun()) << c.name;
    }
    // The writer's true is 1, but the reader has to take any non-zero byte as true.
    const uint8_t seven = 7;
    PacketReader anyNonZero(&seven, 1);
    EXPECT_TRUE(anyNonZero.readBoolean());
}

TEST(PacketFormatTest, WriterGrowsPastItsFirstBufferAndResetReusesIt) {
    PacketWriter writer;
    std::vector<uint8_t> expected;
    // Each round writes five bytes, so the int32 of round i starts at offset 5 * i + 1 and passes
    // through every alignment. Round 300 writes 2C for the byte, which wraps at 256, then 2C 01 00
    // 00 for the integer.
    for (int i = 0; i < 700; ++i) {
        writer.writeByte(uint8_t(i));
        expected.push_back(uint8_t(i));
        writer.writeInt32(i);
        for (int shift = 0; shift < 32; shift += 8)
            expected.push_back(uint8_t(i >> shift));
    }
    // One 600-byte write on top of the 3,500 bytes already there tests growth by a block, beside
    // the growth by small fields above; the total is 4,100.
    std::vector<uint8_t> block(600, 0xAB);
    writer.writeBytes(block.data(), block.size());
    expected.insert(expected.end(), block.begin(), block.end());
    ASSERT_EQ(writer.getLength(), 700 * 5 + 600);
    EXPECT_EQ(Bytes(writer), expected);

    PacketWriter copy(writer);
    EXPECT_EQ(Bytes(copy), expected) << "a copy holds the same bytes";
    // The reset comes after the copy is made: were the buffer shared, the next write would
    // overwrite the first four bytes of the copy, which the last check would show.
    PacketWriterProbe::Reset(writer);
    writer.writeInt32(5);
    // Exactly four bytes are expected, so the reset has to bring the length back to zero; the old
    // contents must not trail behind the new field.
    EXPECT_EQ(Bytes(writer), (std::vector<uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(Bytes(copy), expected) << "the copy has its own buffer";
}

// Six bytes are read as 4, then 4 with only 2 left. The short read gives 0, sets the overrun flag
// and leaves the position at 4, so the next byte read is 5. The 8-byte read with one byte left
// fails the same way at position 5.
TEST(PacketFormatTest, ReadsPastTheEndStayInsideTheCopy) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    PacketReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.readInt32(), 0x04030201);
    EXPECT_EQ(reader.readInt32(), 0) << "two bytes left";
    EXPECT_TRUE(reader.overrun());
    EXPECT_EQ(reader.readByte(), 5) << "a short read consumes nothing";
    EXPECT_EQ(reader.readInt64(), 0);
    EXPECT_EQ(PacketReaderProbe(reader).GetPosition(), 5);

    // Both readers then read 6, each from its own position: advancing the copy must not move the
    // original.
    PacketReader copy(reader);
    EXPECT_EQ(copy.readByte(), 6) << "the copy keeps the position";
    EXPECT_EQ(reader.readByte(), 6);
    // A null pointer with a negative length has to make an empty reader, with the length held at 0
    // and not kept as -4.
    PacketReader empty(nullptr, -4);
    EXPECT_EQ(empty.getLength(), 0);
    EXPECT_EQ(empty.readInt32(), 0);
}

TEST(PacketFormatTest, ADeliveredReaderHoldsTheSenderIdThenThePayload) {
    // What a writer of the id and the payload hands a reader.
    struct Case {
        int32_t sender;
        std::vector<uint8_t> payload;
        int32_t length;  // given to the reader; beyond the payload only when it is none
    };
    // With the 4-byte sender id in front, a 251-byte piece makes a reader of 255 bytes.
    const std::vector<uint8_t> piece(251, 0x5A);
    const Case cases[] = {
        {2, {0x74, 1, 2, 3}, 4},
        {-7, piece, 251},
        {0x7FFFFFFF, {9}, 1},
        {5, {}, 0},
        {5, {}, -3},
    };
    for (const Case& c : cases) {
        PacketWriter writer;
        writer.writeInt32(c.sender);
        // For lengths 0 and -3 the expected bytes are the sender id alone, so a negative length
        // has to count as no payload.
        if (c.length > 0)
            writer.writeBytes(c.payload.data(), static_cast<unsigned long>(c.length));
        // A case without a payload passes null, so the reader must not touch the pointer when the
        // length is zero or less.
        PacketReader delivered(c.sender, c.payload.empty() ? nullptr : c.payload.data(), c.length);
        EXPECT_EQ(std::vector<uint8_t>(delivered.getData(), delivered.getData() + delivered.getLength()), Bytes(writer))
            << "sender " << c.sender << ", " << c.length << " bytes";
        EXPECT_EQ(delivered.readInt32(), c.sender);
        // Reading the sender leaves the position at the first payload byte, where a packet handler
        // goes on reading.
        EXPECT_EQ(PacketReaderProbe(delivered).GetPosition(), 4);
        EXPECT_FALSE(delivered.overrun());
    }
}

// Records what reaches it; may queue one more packet from inside handlePacket.
class RecordingListener : public INetworkListener {
public:
    void connected() override { events.push_back("connected"); }
    void handlePacket(uint8_t type, PacketReader& reader) override {
        // An event is the type and the first integer, such as "116:1", so one list shows both what
        // arrived and in which order.
        events.push_back(std::to_string(type) + ":" + std::to_string(reader.readInt32()));
        if (requeue != 0) {
            uint8_t again = requeue;
            // Cleared before the packet is queued, so that its own delivery doesn't queue another;
            // otherwise an update that also delivers packets queued meanwhile would never run
            // empty.
            requeue = 0;
            PacketWriter writer;
            writer.writeInt32(99);
            // This reader and its writer are gone when the call returns, before the queued packet
            // is delivered, so the session needs its own hold on the bytes.
            PacketReader inner(writer.getData(), writer.getLength());
            NetworkSession::get()->handlePacket(again, inner);
        }
    }
    std::vector<std::string> events;
    uint8_t requeue = 0;
};

class NetworkSessionTest : public ::testing::Test {
protected:
    // The session is one shared instance, so its state, queue and listener would otherwise carry
    // over into the next test.
    void TearDown() override { NetworkSession::destroy(); }
    static void queue(uint8_t type, int32_t value) {
        PacketWriter writer;
        writer.writeInt32(value);
        PacketReader reader(writer.getData(), writer.getLength());
        NetworkSession::get()->handlePacket(type, reader);
    }
};

TEST_F(NetworkSessionTest, PacketsWaitForTheLinkAndArriveInOrder) {
    RecordingListener listener;
    NetworkSession* session = NetworkSession::get();
    session->registerPacketHandler(&listener);
    queue(116, 1);
    queue(117, 2);
    session->update();
    // The second update shows that the first one left the waiting packets queued and did not drop
    // them.
    session->update();
    EXPECT_TRUE(listener.events.empty()) << "state 0 delivers nothing";
    EXPECT_EQ(session->queuedCount(), 2);

    session->setState(1);
    // The repeated state must not announce the connection again: "connected" is expected once in
    // the events.
    session->setState(1);
    queue(116, 3);
    // The listener queues type 108 while it handles 116:1, when 117:2 and 116:3 are already
    // waiting, so 108:99 has to come last.
    listener.requeue = 108;
    session->update();
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"connected", "116:1", "117:2", "116:3", "108:99"}))
        << "connected once; a packet queued during delivery arrives in the same update";
    EXPECT_EQ(session->queuedCount(), 0);

    queue(116, 4);
    session->update();
    EXPECT_EQ(listener.events.back(), "116:4") << "the queue works after it ran empty";
}

TEST_F(NetworkSessionTest, WithoutAListenerPacketsAreDroppedAndDestroyReleasesTheQueue) {
    NetworkSession* session = NetworkSession::get();
    session->setState(1);
    queue(116, 1);
    session->update();
    // With the link up, an update empties the queue even when nobody listens; packets are not
    // saved for a listener registered later.
    EXPECT_EQ(session->queuedCount(), 0);
    session->setState(0);
    queue(116, 2);
    queue(116, 3);
    NetworkSession::destroy();  // the leak checker sees the queued entries go
    // instance() only looks, whereas get() would make a new session and hide whether the old one
    // is gone.
    EXPECT_EQ(NetworkSession::instance(), nullptr);
    // Ending a session that no longer exists has to do nothing; TearDown relies on this too.
    NetworkSession::destroy();
}

TEST_F(NetworkSessionTest, QueuedLinkPacketsReadFromTheStartFrameAfterFrame) {
    // Frames of link packets of random lengths; each listener call reads its
    // reader to the end (every eighth one byte past it), and a reader made
    // for a later packet starts where a fresh one would.
    struct Listener : INetworkListener {
        void handlePacket(uint8_t type, PacketReader& reader) override {
            // Braced initialisers run from left to right, so the position and the overrun flag are
            // taken before readInt32 moves the reader.
            Packet packet{type, PacketReaderProbe(reader).GetPosition(), reader.overrun(), reader.readInt32(), {}};
            while (reader.remaining() > 0)
                packet.payload.push_back(reader.readByte());
            // Tested before the packet is stored, so packets 0, 8, 16 and so on of a frame read
            // too far. The overrun this sets must not show at the start of the next packet.
            if (packets.size() % 8 == 0)
                reader.readByte();
            packets.push_back(packet);
        }
        struct Packet {
            uint8_t type;
            int32_t start;
            bool overrunAtStart;
            int32_t sender;
            std::vector<uint8_t> payload;
        };
        std::vector<Packet> packets;
    } listener;
    NetworkSession* session = NetworkSession::get();
    session->registerPacketHandler(&listener);
    session->setState(1);
    // A fixed seed gives the same packets on every run, so a failing frame and packet number can
    // be reproduced.
    std::mt19937 random(117);
    for (int frame = 0; frame < 20; ++frame) {
        std::vector<Listener::Packet> expected;
        const int count = 1 + int(random() % 90);
        for (int index = 0; index < count; ++index) {
            Listener::Packet packet{uint8_t(random()), 0, false, int32_t(random()), {}};
            // About half the payloads are 0 to 15 bytes and the rest up to 1,299, so short packets
            // follow long ones and leftover bytes or lengths would show. Empty payloads occur as
            // well.
            packet.payload.resize(random() % 2 == 0 ? random() % 16 : random() % 1300);
            for (uint8_t& byte : packet.payload)
                byte = uint8_t(random());
            // The payload belongs to this loop pass and is freed before update() runs, so the
            // session has to deliver from its own copy.
            session->queuePacket(packet.type, packet.sender, packet.payload.data(),
                                 int32_t(packet.payload.size()));
            expected.push_back(packet);
        }
        // Starts the frame's list afresh, which also restarts the count of eight: the first packet
        // of each frame is read past its end.
        listener.packets.clear();
        session->update();
        // Has to stop the test on a mismatch, since the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(listener.packets.size(), expected.size()) << "frame " << frame;
        for (size_t index = 0; index < expected.size(); ++index) {
            const Listener::Packet& got = listener.packets[index];
            EXPECT_EQ(got.type, expected[index].type) << "frame " << frame << ", packet " << index;
            EXPECT_EQ(got.start, 0) << "frame " << frame << ", packet " << index;
            EXPECT_FALSE(got.overrunAtStart) << "frame " << frame << ", packet " << index;
            EXPECT_EQ(got.sender, expected[index].sender) << "frame " << frame << ", packet " << index;
            EXPECT_EQ(got.payload, expected[index].payload) << "frame " << frame << ", packet " << index;
        }
    }
    // The listener is a local that goes before TearDown ends the session, so the session lets go
    // of it here.
    session->registerPacketHandler(nullptr);
}

// A listener that, at one packet, ends the session or pumps it again from
// inside the delivery: the delivering session never runs on freed memory
// or delivers a packet twice.
TEST_F(NetworkSessionTest, ADeliveryThatEndsOrPumpsTheSessionIsSafe) {
    struct Listener : INetworkListener {
        void handlePacket(uint8_t type, PacketReader& reader) override {
            events.push_back(std::to_string(type) + ":" + std::to_string(reader.readInt32()));
            // Acts on the second packet alone, with one packet delivered before and two still
            // queued. Packets that a nested update delivers make the count 3 and 4, so it doesn't
            // nest again.
            if (events.size() != 2)
                return;
            if (ending)
                NetworkSession::destroy();
            else
                NetworkSession::instance()->update();
        }
        bool ending = false;
        std::vector<std::string> events;
    };
    for (bool ending : {true, false}) {
        SCOPED_TRACE(ending ? "destroyed" : "updated again");
        Listener listener;
        listener.ending = ending;
        NetworkSession* session = NetworkSession::get();
        session->registerPacketHandler(&listener);
        session->setState(1);
        for (int32_t value = 1; value <= 4; ++value)
            queue(116, value);
        session->update();
        if (ending) {
            EXPECT_EQ(listener.events, (std::vector<std::string>{"116:1", "116:2"}))
                << "nothing is delivered after the end";
            EXPECT_EQ(NetworkSession::instance(), nullptr) << "gone once its update returned";
            // The session pointer no longer points to a live object on this pass, so the checks
            // below are for the other one only.
            continue;
        }
        EXPECT_EQ(listener.events, (std::vector<std::string>{"116:1", "116:2", "116:3", "116:4"}))
            << "each packet once, in order";
        EXPECT_EQ(session->queuedCount(), 0);
        NetworkSession::destroy();
    }
}

TEST(GamePacketHandlerTest, TestDataIsProperWhenEveryValueIsItsIndex) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t values;  // values written
        int32_t changed;  // index written wrong, -1 none
        bool proper;
    };
    // A missing 32nd value fails because the reader runs out of bytes. For the count 0x7FFFFFFF, a
    // size worked out as count * 4 in 32 bits would wrap to -4 and appear to fit, so the check
    // must not rest on such a product.
    const Case cases[] = {
        {"32 values in order", 32, 32, -1, true},
        {"one value changed", 32, 32, 17, false},
        {"fewer values than counted", 32, 31, -1, false},
        {"a count far past the bytes", 0x7FFFFFFF, 4, -1, false},
        {"a negative count", -5, 0, -1, false},
    };
    GamePacketHandler* handler = GamePacketHandler::get();
    for (const Case& c : cases) {
        PacketWriter writer;
        writer.writeInt32(7);  // sender id
        writer.writeInt32(c.count);
        for (int32_t i = 0; i < c.values; ++i)
            writer.writeInt32(i == c.changed ? 1000 : i);
        PacketReader reader(writer.getData(), writer.getLength());
        // The handler is shared by all cases, so without this the flag set by an earlier case
        // would satisfy the check below.
        handler->mNewData = false;
        handler->handlePacket(NetworkSession::PACKET_ENGINE_DATA, reader);
        ASSERT_NE(GamePacketHandlerProbe(*handler).LastData(), nullptr);
        // Data that fails the check still counts as new; only receivedProperly tells the two
        // apart.
        EXPECT_TRUE(handler->mNewData) << c.name;
        EXPECT_EQ(GamePacketHandlerProbe(*handler).LastData()->receivedProperly, c.proper) << c.name;
        EXPECT_EQ(GamePacketHandlerProbe(*handler).LastData()->senderId, 7) << c.name;
        // The count is kept as the packet gave it, even when it is negative or larger than the
        // data.
        EXPECT_EQ(GamePacketHandlerProbe(*handler).LastData()->count, c.count) << c.name;
    }
}

}  // namespace
