#include "VexorSDK/protofire.h"

#include "VexorSDK/shared/framework/protocol/heatencoder.h"

#include "RecordsTestSupport.h"
#include "online/FakeOnlineServer.h"
#include "tcp/RefusingPort.h"
#include "wire.h"

#include <TavvySDK/tavvysock/tavvynet.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Vexor::FireFrame;
using Vexor::ProtoFire;
using vexortest::FakeAction;
using vexortest::FakeOnlineServer;
using vexortest::FakeScript;
using vexortest::WireFrame;

struct Delivered {
    uint16_t component;
    uint16_t command;
    uint32_t msgType;
    uint32_t msgNum;
    uint32_t headerSize;
    std::vector<uint8_t> payload;
};

class ProtoFireTest : public testing::Test {
protected:
    ProtoFireTest() : mDefault(&mAllocator) {}
    void SetUp() override { ASSERT_EQ(SocketCreate(0), 0); }
    void TearDown() override {
        mFire.reset();
        SocketDestroy(0);
        EXPECT_EQ(mAllocator.live(), 0u) << "buffers, temporary blocks and the SSL object are freed";
        EXPECT_EQ(mAllocator.mBadFrees, 0);
    }

    void create(uint32_t defaultIncoming, uint32_t maxIncoming, uint32_t outgoing, uint32_t overflow) {
        ProtoFire::CreateParams params;
        params.defaultIncomingPacketSize = defaultIncoming;
        params.maxIncomingPacketSize = maxIncoming;
        params.outgoingBufferSize = outgoing;
        params.overflowOutgoingBufferSize = overflow;
        params.connectCallback = ProtoFire::ConnectionCallback(this, &ProtoFireTest::onConnect);
        params.disconnectCallback = ProtoFire::ConnectionCallback(this, &ProtoFireTest::onDisconnect);
        params.packetReceivedCallback = ProtoFire::PacketReceivedCallback(this, &ProtoFireTest::onPacket);
        mFire.reset(new ProtoFire(params));
    }
    void onConnect(Vexor::VexorError error) { mConnects.push_back(error); }
    void onDisconnect(Vexor::VexorError error) {
        mDisconnects.push_back(error);
        if (mDisconnectOnOverflow && error == Vexor::SDK_ERR_DISCONNECT_OVERFLOW)
            mFire->disconnect();
    }
    void onPacket(const FireFrame* frame, const uint8_t* data) {
        mPackets.push_back({frame->getComponent(), frame->getCommand(), frame->getMsgType(), frame->getMsgNum(),
                            frame->getHeaderSize(), std::vector<uint8_t>(data, data + frame->getSize())});
        if (mOnPacket)
            mOnPacket();
    }

    // One round: the server, then the transport. Loopback delivery is not
    // instant, so conditions are polled a bounded number of rounds.
    void round() {
        mServer.pump(0);
        mFire->idle();
    }
    bool pumpUntil(const std::function<bool()>& done, int rounds = 20000) {
        for (int i = 0; i < rounds; ++i) {
            round();
            if (done())
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    void connect() {
        std::string host = "127.0.0.1:" + std::to_string(mServer.port());
        ASSERT_EQ(mFire->connect(host.c_str(), 1, 0), Vexor::ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return !mConnects.empty() && mServer.hasClient(); }));
        ASSERT_EQ(mConnects.front(), Vexor::ERR_OK);
        ASSERT_EQ(mFire->getStatus(), ProtoFire::CONNECTED);
    }
    size_t sendBlob(uint32_t bytes, uint16_t command = 1, uint32_t msgNum = 1) {
        Vexor::Wire::BlobRec record(Vexor::MEM_GROUP_FRAMEWORK);
        std::vector<uint8_t> data(bytes, 0x5A);
        record.getValue().setData(data.data(), bytes);
        return static_cast<size_t>(mFire->send(0, 3, command, FireFrame::REQUEST, msgNum, &record));
    }
    static std::vector<uint8_t> heat(const Vexor::Tdf& record) {
        uint8_t block[256];
        Vexor::RawBuffer buffer(block, sizeof(block));
        Vexor::HeatEncoder encoder;
        EXPECT_TRUE(encoder.encode(&buffer, &record));
        return std::vector<uint8_t>(buffer.data(), buffer.tail());
    }
    bool serverHas(size_t count) {
        return pumpUntil([&] { return mServer.requests().size() >= count; });
    }
    WireFrame reply(uint16_t command, uint32_t msgNum, size_t payload) {
        WireFrame frame;
        frame.component = 3;
        frame.command = command;
        frame.msgType = FireFrame::REPLY;
        frame.msgNum = msgNum;
        frame.payload.assign(payload, 0);
        for (size_t i = 0; i < payload; ++i)
            frame.payload[i] = static_cast<uint8_t>(i * 7);
        return frame;
    }

    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mDefault;
    FakeOnlineServer mServer;
    std::unique_ptr<ProtoFire> mFire;
    std::vector<Vexor::VexorError> mConnects;
    std::vector<Vexor::VexorError> mDisconnects;
    std::vector<Delivered> mPackets;
    std::function<void()> mOnPacket;
    bool mDisconnectOnOverflow = true;
};

TEST_F(ProtoFireTest, HeaderSizeFollowsTheActiveBuffer) {
    create(32768, 65536, 65536, 131072);
    connect();
    Vexor::Wire::Int32Rec small(Vexor::MEM_GROUP_FRAMEWORK);
    small.setValue(7);
    EXPECT_GT(mFire->send(0, 3, 1, FireFrame::REQUEST, 5, &small), 0);
    ASSERT_TRUE(serverHas(1));
    EXPECT_EQ(mServer.requests()[0].options, 0) << "a 65536-byte buffer writes 12-byte headers";
    EXPECT_EQ(mServer.requests()[0].msgNum, 5u);
    EXPECT_EQ(mServer.requests()[0].payload, heat(small)) << "the payload is the record's Heat encoding";

    create(32768, 65536, 131072, 0);
    connect();
    EXPECT_GT(mFire->send(0, 3, 1, FireFrame::REQUEST, 6, &small), 0);
    ASSERT_TRUE(serverHas(2));
    EXPECT_EQ(mServer.requests()[1].options, FireFrame::OPTION_JUMBO_FRAME)
        << "a buffer above 65536 bytes marks every frame jumbo";
    EXPECT_EQ(mServer.requests()[1].payload, heat(small));
}

TEST_F(ProtoFireTest, OverflowBufferCarriesWhatDoesNotFitThenHandsBack) {
    create(32768, 65536, 4096, 131072);
    connect();
    EXPECT_GT(sendBlob(10000, 1, 1), 0u);
    EXPECT_TRUE(mFire->isUsingOverflowSendBuffer() || mServer.requests().empty());
    ASSERT_TRUE(serverHas(1));
    EXPECT_EQ(mServer.requests()[0].options, FireFrame::OPTION_JUMBO_FRAME) << "sent through the large overflow buffer";
    EXPECT_GT(mServer.requests()[0].payload.size(), 10000u);
    ASSERT_TRUE(pumpUntil([&] { return !mFire->isUsingOverflowSendBuffer(); }));
    EXPECT_GT(sendBlob(10, 1, 2), 0u);
    ASSERT_TRUE(serverHas(2));
    EXPECT_EQ(mServer.requests()[1].options, 0) << "the next request uses the default buffer again";
    EXPECT_TRUE(mDisconnects.empty());
}

TEST_F(ProtoFireTest, RecordThatDoesNotFitFailsWithoutRetry) {
    create(32768, 65536, 4096, 0);
    connect();
    EXPECT_EQ(static_cast<int>(sendBlob(10000)), -1);
    EXPECT_EQ(mFire->getUnsentDefaultBytes(), 0u) << "neither header nor partial payload stays";
    EXPECT_GT(sendBlob(100, 1, 2), 0u);
    ASSERT_TRUE(serverHas(1));
    EXPECT_EQ(mServer.requests()[0].msgNum, 2u) << "the failed frame never left";
    EXPECT_EQ(mFire->getStatus(), ProtoFire::CONNECTED);
}

TEST_F(ProtoFireTest, FramesArriveWholeInOrderAndInPieces) {
    create(32768, 65536, 65536, 0);
    connect();
    std::vector<uint8_t> two = vexortest::EncodeWireFrame(reply(1, 10, 5));
    std::vector<uint8_t> second = vexortest::EncodeWireFrame(reply(2, 11, 0));
    two.insert(two.end(), second.begin(), second.end());
    mServer.sendRaw(two);
    mServer.pump(0);
    ASSERT_TRUE(pumpUntil([&] { return mPackets.size() >= 2; }));
    EXPECT_EQ(mPackets[0].msgNum, 10u);
    EXPECT_EQ(mPackets[0].payload, reply(1, 10, 5).payload);
    EXPECT_EQ(mPackets[1].msgNum, 11u);
    EXPECT_TRUE(mPackets[1].payload.empty()) << "an empty reply is delivered with its header";

    // A jumbo header in pieces of 5, 7 and 2 bytes, then the payload.
    std::vector<uint8_t> jumbo = vexortest::EncodeWireFrame(reply(3, 12, 4), true);
    size_t cuts[] = {5, 12, 14, jumbo.size()};
    size_t at = 0;
    for (size_t cut : cuts) {
        mServer.sendRaw(std::vector<uint8_t>(jumbo.begin() + static_cast<long>(at), jumbo.begin() + static_cast<long>(cut)));
        mServer.pump(0);
        for (int i = 0; i < 200; ++i) {
            mFire->idle();
            std::this_thread::yield();
        }
        at = cut;
        if (cut != jumbo.size()) {
            EXPECT_EQ(mPackets.size(), 2u) << "nothing is delivered before byte " << jumbo.size();
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return mPackets.size() == 3; }));
    EXPECT_EQ(mPackets[2].headerSize, 14u);
    EXPECT_EQ(mPackets[2].payload, reply(3, 12, 4).payload);
}

TEST_F(ProtoFireTest, LargeFrameUsesATemporaryBlockAndOneByteMoreIsRefused) {
    create(1024, 5000, 65536, 0);
    connect();
    mServer.sendFrame(reply(1, 1, 5000));
    ASSERT_TRUE(pumpUntil([&] { return !mPackets.empty(); }));
    EXPECT_EQ(mPackets[0].payload, reply(1, 1, 5000).payload);
    EXPECT_FALSE(mFire->isUsingTemporaryReceiveMemory());
    EXPECT_EQ(mFire->getReceiveCapacity(), 1024u) << "the permanent buffer is back with its full size";

    mServer.sendFrame(reply(1, 2, 5001));
    ASSERT_TRUE(pumpUntil([&] { return !mDisconnects.empty(); }));
    EXPECT_EQ(mDisconnects, std::vector<Vexor::VexorError>{Vexor::SDK_ERR_DISCONNECT_OVERFLOW});
    EXPECT_EQ(mPackets.size(), 1u);
    EXPECT_EQ(mFire->getStatus(), ProtoFire::DISCONNECTED);
}

TEST_F(ProtoFireTest, ReceiveBufferBelowAHeaderOverflows) {
    create(8, 65536, 65536, 0);
    std::string host = "127.0.0.1:" + std::to_string(mServer.port());
    ASSERT_EQ(mFire->connect(host.c_str(), 1, 0), Vexor::ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return !mDisconnects.empty(); }));
    EXPECT_EQ(mDisconnects.front(), Vexor::SDK_ERR_DISCONNECT_OVERFLOW);
}

// A callback that closes the connection ends the loop: no spurious disconnect.
TEST_F(ProtoFireTest, CloseInsideTheCallbackStopsReading) {
    create(32768, 65536, 65536, 0);
    connect();
    mOnPacket = [this] { mFire->disconnect(); };
    std::vector<uint8_t> two = vexortest::EncodeWireFrame(reply(1, 1, 3));
    std::vector<uint8_t> second = vexortest::EncodeWireFrame(reply(1, 2, 3));
    two.insert(two.end(), second.begin(), second.end());
    mServer.sendRaw(two);
    ASSERT_TRUE(pumpUntil([&] { return !mPackets.empty(); }));
    for (int i = 0; i < 50; ++i)
        round();
    EXPECT_EQ(mPackets.size(), 1u);
    EXPECT_TRUE(mDisconnects.empty()) << "closing on purpose is not a server disconnect";
}

TEST_F(ProtoFireTest, ServerCloseAndRefusedConnect) {
    create(32768, 65536, 65536, 0);
    connect();
    mServer.closeClient();
    ASSERT_TRUE(pumpUntil([&] { return !mDisconnects.empty(); }));
    EXPECT_EQ(mDisconnects.front(), Vexor::SDK_ERR_SERVER_DISCONNECT);
    EXPECT_EQ(mFire->getStatus(), ProtoFire::DISCONNECTED);

    vexortest::RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    mConnects.clear();
    std::string host = "127.0.0.1:" + std::to_string(refusing.port());
    ASSERT_EQ(mFire->connect(host.c_str(), 1, 0), Vexor::ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return !mConnects.empty(); }));
    EXPECT_EQ(mConnects.front(), Vexor::SDK_ERR_CONN_FAILED);
}

TEST_F(ProtoFireTest, SendWhileNotConnectedFails) {
    create(32768, 65536, 65536, 0);
    Vexor::Wire::Int32Rec small(Vexor::MEM_GROUP_FRAMEWORK);
    EXPECT_LT(mFire->send(0, 3, 1, FireFrame::REQUEST, 1, &small), 0);
    EXPECT_EQ(mDisconnects, std::vector<Vexor::VexorError>{Vexor::SDK_ERR_SERVER_DISCONNECT});
}

}  // namespace
