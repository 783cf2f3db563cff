#include "VexorSDK/protofire.h"

#include "RecordsTestSupport.h"
#include "online/FakeOnlineServer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Vexor::FireFrame;
using VexorTest::hexBytes;

std::vector<uint8_t> writeHeader(uint32_t size, uint16_t component, uint16_t command, uint16_t error,
                                 FireFrame::MessageType type, uint32_t user, uint32_t options, uint32_t msgNum,
                                 uint32_t context) {
    std::vector<uint8_t> bytes(FireFrame::MAX_HEADER_SIZE, 0xEE);
    FireFrame frame(bytes.data(), size, component, command, error, type, user, options, msgNum, context);
    bytes.resize(frame.getHeaderSize());
    return bytes;
}

TEST(FireFrame, WritesHeadersByteForByte) {
    struct Case {
        const char* what;
        uint32_t size;
        uint32_t msgNum;
        uint32_t context;
        const char* bytes;
    } cases[] = {
        {"plain request", 0, 5, 0, "0000 0009 0002 0000 00 00 0005"},
        {"largest short size", 0xFFFF, 5, 0, "FFFF 0009 0002 0000 00 00 0005"},
        {"jumbo size", 0x10000, 5, 0, "0000 0009 0002 0000 00 10 0005 0001"},
        {"message number cut to 20 bits", 0, 0x123456, 0, "0000 0009 0002 0000 00 02 3456"},
        {"context", 7, 5, 0xA1B2C3D4, "0007 0009 0002 0000 00 20 0005 A1B2C3D4"},
        {"jumbo with context", 0x12345, 5, 0xA1B2C3D4, "2345 0009 0002 0000 00 30 0005 0001 A1B2C3D4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writeHeader(c.size, 9, 2, 0, FireFrame::REQUEST, 0, 0, c.msgNum, c.context), hexBytes(c.bytes))
            << c.what;
    }
}

TEST(FireFrame, ReadsEveryField) {
    std::vector<uint8_t> bytes = hexBytes("2345 0004 0102 4005 3A 32 3456 0001 A1B2C3D4");
    FireFrame frame(bytes.data());
    EXPECT_EQ(frame.getSize(), 0x12345u);
    EXPECT_EQ(frame.getComponent(), 4);
    EXPECT_EQ(frame.getCommand(), 0x102);
    EXPECT_EQ(frame.getErrorCode(), 0x4005);
    EXPECT_EQ(frame.getMsgType(), 3u);
    EXPECT_EQ(frame.getUserIndex(), 10u);
    EXPECT_EQ(frame.getOptions(), 3u);
    EXPECT_EQ(frame.getMsgNum(), 0x23456u);
    EXPECT_TRUE(frame.isJumboFrame());
    EXPECT_TRUE(frame.hasContext());
    EXPECT_EQ(frame.getHeaderSize(), 18);
}

TEST(FireFrame, SizesFollowTheOptions) {
    for (uint32_t options = 0; options < 4; ++options) {
        std::vector<uint8_t> bytes = hexBytes("0001 0000 0000 0000 00 00 0000 7777 0000 0000");
        bytes[9] = static_cast<uint8_t>(options << 4);
        FireFrame frame(bytes.data());
        EXPECT_EQ(frame.getExtraSize(), (options & 1) * 2 + (options & 2) * 2) << "options " << options;
        EXPECT_EQ(frame.getHeaderSize(), 12 + frame.getExtraSize()) << "options " << options;
        EXPECT_EQ(frame.getSize(), (options & 1) ? 0x77770001u : 1u)
            << "bytes 12-13 count only for a jumbo frame";
    }
}

TEST(FireFrame, SetOptionsKeepsMessageNumberBits) {
    std::vector<uint8_t> bytes(12, 0);
    bytes[9] = 0x2F;
    FireFrame frame(bytes.data());
    frame.setOptions(1);
    EXPECT_EQ(bytes[9], 0x1F);
}

TEST(FireFrame, SetSizeTurnsJumboWhenNeeded) {
    std::vector<uint8_t> bytes(14, 0);
    FireFrame frame(bytes.data(), 0, 1, 2, 0, FireFrame::REQUEST, 0, 0, 1, 0);
    frame.setSize(0x20001);
    EXPECT_TRUE(frame.isJumboFrame());
    EXPECT_EQ(frame.getSize(), 0x20001u);
    EXPECT_EQ(bytes[12], 0x00);
    EXPECT_EQ(bytes[13], 0x02);
    frame.setSize(3);
    EXPECT_EQ(frame.getSize(), 3u) << "a jumbo frame keeps its layout and writes a zero high half";
}

// The fake server's own header code and FireFrame must agree both ways.
TEST(FireFrame, AgreesWithTheFakeServersCodec) {
    vexortest::WireFrame wire;
    wire.component = 0x7802;
    wire.command = 0x33;
    wire.errorCode = 0x0003;
    wire.msgType = 2;
    wire.userIndex = 1;
    wire.msgNum = 0xFFFFF;
    wire.context = 0x01020304;
    wire.payload.assign(0x10002, 0xAB);
    std::vector<uint8_t> bytes = vexortest::EncodeWireFrame(wire);
    FireFrame read(bytes.data());
    EXPECT_EQ(read.getSize(), 0x10002u);
    EXPECT_EQ(read.getComponent(), 0x7802);
    EXPECT_EQ(read.getCommand(), 0x33);
    EXPECT_EQ(read.getErrorCode(), 3);
    EXPECT_EQ(read.getMsgType(), 2u);
    EXPECT_EQ(read.getUserIndex(), 1u);
    EXPECT_EQ(read.getMsgNum(), 0xFFFFFu);
    EXPECT_EQ(read.getHeaderSize(), 18);

    std::vector<uint8_t> written(FireFrame::MAX_HEADER_SIZE + 3, 0);
    FireFrame frame(written.data(), 3, 4, 5, 0x4005, FireFrame::ERROR_REPLY, 7, 0, 0x12345, 0);
    written.resize(frame.getHeaderSize() + 3);
    vexortest::WireFrame parsed;
    ASSERT_EQ(vexortest::DecodeWireFrame(written, &parsed), written.size());
    EXPECT_EQ(parsed.component, 4);
    EXPECT_EQ(parsed.command, 5);
    EXPECT_EQ(parsed.errorCode, 0x4005);
    EXPECT_EQ(parsed.msgType, 3);
    EXPECT_EQ(parsed.userIndex, 7);
    EXPECT_EQ(parsed.msgNum, 0x12345u);
    EXPECT_EQ(parsed.payload.size(), 3u);
}

}  // namespace
