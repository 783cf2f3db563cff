// Messages larger than what the system takes at once, to a receiver with a
// small buffer that reads slowly: what a send could not write waits, in
// order, and goes out when the descriptor is writable.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "NetTestSupport.h"
#include "krt/net/connection/CNetConnectionListener.h"
#include "krt/net/core/CNetSocket.h"
#include "sal/net/posix/CSocketImp_Posix.h"

namespace {

using nettest::TName;
using R = vdl::krtNetConnection;

class NetPartialWrite : public nettest::NetKernel {};

TEST_F(NetPartialWrite, SixtyFourMessagesOfSixtyKilobytesArriveWholeAndInOrder) {
    nettest::ResultLog log;
    vdl::krtNetConnection listener;
    ASSERT_TRUE(vdl::krtNetConnection_CreateLocalListener(listener, 0, log.Listener()));
    const vdl::krtNetMsgDesc chunk = listener.AddMsg(TName("Chunk"), vdl::dtl::TypeId<unsigned char>(),
                                                     vdl::krtNetMsgVariableSize, &vdl::krtNetDataRW_Raw);
    nettest::Frame();
    nettest::RawPeer receiver;
    ASSERT_TRUE(receiver.Connect(listener.Port(), 4096));
    ASSERT_TRUE(receiver.Handshake());
    const int chunkId = receiver.IdOf("Chunk");
    ASSERT_EQ(chunkId, chunk.MsgId());
    ASSERT_TRUE(nettest::PumpUntil([&] { return log.Count(R::eResult_NewClient) == 1; }));
    const vdl::krtNetConnection client = log.Client(R::eResult_NewClient);
    auto* engine = static_cast<vdl::krt::CNetSocket*>(
        static_cast<vdl::krt::CNetConnectionAccepted*>(client.Get())->Socket().Get());
    auto* platform = static_cast<vdl::sal::CSocketImp_Posix*>(static_cast<vdl::sal::CSocket*>(engine->Platform())->Imp());
    // A small send buffer on our side too, so that the system takes each
    // message only in part.
    const int small = 4096;
    ASSERT_EQ(setsockopt(platform->Descriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);

    constexpr int kMessages = 64;
    constexpr int kBytes = 60 * 1024;
    auto pattern = [](int message, int index) { return uint8_t(message * 131 + index * 7 + (index >> 8)); };
    std::vector<std::vector<uint8_t>> received;
    int sent = 0;
    int mostWaiting = 0;
    ASSERT_TRUE(nettest::PumpUntil(
        [&] {
            // One message every 16 updates while the sender's queue has room
            // for it: the receiver reads 4 KiB per update, but what it finds
            // depends on the system's delivery, which on a loaded machine
            // falls behind the updates (a fixed pace filled the queue and a
            // send was refused).
            if (sent < kMessages && nettest::HandClock::Now() % 16 == 0 &&
                platform->UnsentBytes() + kBytes + 64 <= vdl::sal::CSocketImp_Posix::kMaxUnsentBytes) {
                vdl::krtNetData data = vdl::krtNetMakeData<unsigned char>(nullptr, kBytes);
                for (int index = 0; index < kBytes; ++index) data.DataPtr()[index] = pattern(sent, index);
                EXPECT_TRUE(client.Send(chunk, data, 0)) << "message " << sent;
                ++sent;
            }
            mostWaiting = std::max(mostWaiting, platform->UnsentBytes());
            if (received.size() < size_t(sent)) {
                // A moment for the delivery while a message is on its way:
                // done at once when bytes are there to read.
                pollfd readable{receiver.Descriptor(), POLLIN, 0};
                poll(&readable, 1, 1);
            }
            receiver.Read(4096);
            nettest::RawPeer::TMessage message;
            while (receiver.Next(message)) {
                if (message.mId == chunkId) received.push_back(message.mPayload);
            }
            return received.size() == kMessages;
        },
        20000));
    EXPECT_GT(mostWaiting, 0) << "sends were taken only in part";
    EXPECT_LE(mostWaiting, vdl::sal::CSocketImp_Posix::kMaxUnsentBytes);
    for (int message = 0; message < kMessages; ++message) {
        ASSERT_EQ(received[size_t(message)].size(), size_t(kBytes)) << "message " << message;
        bool exact = true;
        for (int index = 0; index < kBytes && exact; ++index) {
            exact = received[size_t(message)][size_t(index)] == pattern(message, index);
        }
        EXPECT_TRUE(exact) << "message " << message << " byte-exact, in its place";
    }
    EXPECT_EQ(log.Count(R::eResult_ClientDisconnected), 0);
}

}  // namespace
