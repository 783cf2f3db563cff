// A scripted raw peer against the listener and the talker: hostile bytes
// leave both standing, with nothing read past what was sent (run under ASan).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "NetTestSupport.h"
#include "krt/net/connection/CNetConnectionListener.h"
#include "krt/net/connection/CNetConnectionTalker.h"

namespace {

using nettest::Bytes;
using nettest::TName;
using nettest::WireMessage;
using vdl::krtNetConnection;
using R = vdl::krtNetConnection;

// Fixture with a real listener on loopback and one variable-size message, "Blob", whose handler
// records payloads in mBlobs. Raw peers write their wire bytes by hand, so each test decides
// exactly what the listener gets to read.
class NetRawPeer : public nettest::NetKernel {
protected:
    // Port 0 lets the system choose a free port, which the tests read back through
    // mListener.Port(). "Blob" is registered before a peer connects, so the message table a peer
    // learns in its handshake already names it.
    void SetUp() override {
        NetKernel::SetUp();
        ASSERT_TRUE(vdl::krtNetConnection_CreateLocalListener(mListener, 0, mListenerLog.Listener()));
        mListener.AddMsg(TName("Blob"), vdl::dtl::TypeId<unsigned char>(), vdl::krtNetMsgVariableSize,
                         &vdl::krtNetDataRW_Raw)
            .AddResponse(mBlobs.Response());
        nettest::Frame();
    }
    // The listener handle and the log entries, which hold connection handles of their own, are let
    // go before the base class takes the kernel down.
    void TearDown() override {
        mListener = krtNetConnection();
        mListenerLog.mEntries.clear();
        NetKernel::TearDown();
    }
    // A real talker still gets through the handshake.
    void ExpectListenerServes() {
        // Declared before the talker so that it is destroyed after it: the talker reports its
        // results into this log for as long as it lives.
        nettest::ResultLog log;
        krtNetConnection talker;
        ASSERT_TRUE(vdl::krtNetConnection_CreateLocalTalker(talker, "127.0.0.1", mListener.Port(), log.Listener()));
        EXPECT_TRUE(nettest::PumpUntil([&] { return log.Count(R::eResult_Online) == 1; }))
            << "the listener still serves talkers";
    }

    // The id of "Blob" after a handshake on a new connection, or -1.
    int ShakeHands(nettest::RawPeer& peer) {
        // Short-circuiting keeps Handshake from running on a peer that did not connect. The -1
        // then fails the callers' ASSERT_GE(blob, 15), which also rules out an id from the kernel
        // range 0 to 14.
        return peer.Connect(mListener.Port()) && peer.Handshake() ? peer.IdOf("Blob") : -1;
    }

    krtNetConnection mListener;
    nettest::ResultLog mListenerLog;
    nettest::MessageLog mBlobs;
};

TEST_F(NetRawPeer, GarbageBeforeTheHandshake) {
    // The fixed seed yields the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(23);
    std::vector<uint8_t> garbage(64 * 1024);
    for (uint8_t& byte : garbage) byte = uint8_t(random());
    // Small ids with small sizes first, so that some garbage parses as messages.
    for (int message = 0; message < 64; ++message) {
        // Just the first 64 * 16 = 1024 bytes are shaped this way; the other 64512 stay noise. Ids
        // 0 to 19 take in the fifteen kernel messages, the broadcast request 15 and a few ids
        // above it.
        garbage[size_t(message) * 16] = uint8_t(random() % 20);
        garbage[size_t(message) * 16 + 1] = 0;
        garbage[size_t(message) * 16 + 5] = 0;
    }
    nettest::RawPeer peer;
    ASSERT_TRUE(peer.Connect(mListener.Port()));
    ASSERT_TRUE(peer.Send(garbage));
    // The listener gets updates while the connection is still open, so it works through the bytes
    // before it has to deal with the close.
    nettest::Pump(20);
    peer.Close();
    nettest::Pump(20);
    EXPECT_EQ(mListenerLog.Count(R::eResult_NewClient), 0);
    ExpectListenerServes();
}

TEST_F(NetRawPeer, MalformedMessagesAfterTheHandshake) {
    nettest::RawPeer peer;
    const int blob = ShakeHands(peer);
    ASSERT_GE(blob, 15);
    std::vector<uint8_t> full(65535);
    // 31 is odd, so the pattern runs through all 256 byte values before it repeats: index 0 gives
    // 7, index 1 gives 38, index 9 gives 286 - 256 = 30. A lost or shifted byte therefore shows in
    // the comparison.
    for (size_t index = 0; index < full.size(); ++index) full[index] = uint8_t(index * 31 + 7);
    // The messages go out as one stream with the two valid blobs last. If the listener skipped a
    // bad message by the wrong length it would lose its place, and the blobs would not arrive
    // intact.
    std::vector<uint8_t> stream;
    auto append = [&](const std::vector<uint8_t>& bytes) { stream.insert(stream.end(), bytes.begin(), bytes.end()); };
    append(WireMessage(uint16_t(blob), 0, {1, 2, 3, 4, 5}));            // variable size, 0 items
    append(WireMessage(6, 0, {1, 2, 3}));                               // the same on a kernel message
    append(WireMessage(8, 1, {1, 2, 3, 4, 5, 6}));                      // 6 bytes for one 4-byte item
    append(WireMessage(11, 3, {1, 0, 7}));                              // three bools
    append(WireMessage(9000, 1, {9, 9, 9, 9}));                         // unknown id
    // Ten bytes do not divide into seven equal items, so no item size fits, although the id itself
    // is valid.
    append(WireMessage(uint16_t(blob), 7, std::vector<uint8_t>(10)));   // 10 bytes in 7 items
    append(WireMessage(uint16_t(blob), 1, full));                       // the largest payload
    append(WireMessage(uint16_t(blob), 0xFFFF, full));                  // 65535 items of one byte
    ASSERT_TRUE(peer.Send(stream));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mBlobs.mEntries.size() == 2; }));
    // The wait above ends as soon as two entries exist, whatever they came from. Further updates
    // give a surplus message time to appear before the count is checked again and the entries are
    // indexed.
    nettest::Pump(10);
    ASSERT_EQ(mBlobs.mEntries.size(), 2u) << "only the well-formed blobs were handled";
    EXPECT_EQ(mBlobs.mEntries[0].mBytes, full) << "65535 bytes in one item, byte-exact";
    EXPECT_EQ(mBlobs.mEntries[1].mBytes, full) << "65535 items of one byte";
    // A header that promises more than ever comes, then the end.
    std::vector<uint8_t> cut = WireMessage(uint16_t(blob), 1, full);
    // The header still promises 65535 bytes while the message stops after 1000 in total, so the
    // listener is left holding an incomplete message and must not call the handler for it.
    cut.resize(1000);
    ASSERT_TRUE(peer.Send(cut));
    nettest::Pump(5);
    EXPECT_EQ(mBlobs.mEntries.size(), 2u);
    peer.Close();
    // The loss is reported because this peer had completed its handshake; the unfinished message
    // does not hold the connection open.
    ASSERT_TRUE(nettest::PumpUntil([&] { return mListenerLog.Count(R::eResult_ClientDisconnected) == 1; }));
    ExpectListenerServes();
}

TEST_F(NetRawPeer, MessagesSplitAcrossReadsAndSeveralInOneReadArriveWholeAndInOrder) {
    nettest::RawPeer peer;
    const int blob = ShakeHands(peer);
    ASSERT_GE(blob, 15);
    std::vector<std::vector<uint8_t>> payloads;
    for (size_t size : {3u, 200u, 1u, 5000u, 64u}) {
        std::vector<uint8_t> payload(size);
        // Adding the size makes each payload start with a different byte: 3, 200, 1, 5000 % 256 =
        // 136, and 64. Swapped messages would be told apart even by their first byte.
        for (size_t index = 0; index < size; ++index) payload[index] = uint8_t(index * 13 + size);
        payloads.push_back(payload);
    }
    std::vector<uint8_t> stream;
    // ends[i] is the stream offset just past message i, so that the cuts can be placed relative to
    // message borders.
    std::vector<size_t> ends;
    for (const std::vector<uint8_t>& payload : payloads) {
        const std::vector<uint8_t> message = WireMessage(uint16_t(blob), 1, payload);
        stream.insert(stream.end(), message.begin(), message.end());
        ends.push_back(stream.size());
    }
    // Pieces: one whole message; two more and 5 bytes of the next header;
    // the rest of that message but its last byte; that byte and the last
    // message.
    const size_t cuts[] = {0, ends[0], ends[2] + 5, ends[3] - 1, stream.size()};
    // Five cuts make four pieces; a piece runs from its own cut up to, but not including, the next
    // one.
    for (size_t piece = 0; piece + 1 < sizeof cuts / sizeof cuts[0]; ++piece) {
        const std::vector<uint8_t> bytes(stream.begin() + long(cuts[piece]), stream.begin() + long(cuts[piece + 1]));
        ASSERT_TRUE(peer.Send(bytes));
        // Updates between the sends let the listener read the pieces separately. Sent back to
        // back, they could merge in the TCP stream and arrive in a single read.
        nettest::Pump(5);
    }
    ASSERT_TRUE(nettest::PumpUntil([&] { return mBlobs.mEntries.size() == payloads.size(); }));
    for (size_t index = 0; index < payloads.size(); ++index) {
        EXPECT_EQ(mBlobs.mEntries[index].mBytes, payloads[index]) << "message " << index;
    }
}

// The roles are reversed here: the raw peer plays the listener and a real talker connects to it.
// The handshake is walked by hand: await 10, answer 11 with true, await 2, then send the message
// table as 3.
TEST_F(NetRawPeer, TextsWithoutTerminatorInAMessageTable) {
    nettest::RawListener raw;
    ASSERT_TRUE(raw.Start());
    nettest::RawPeer& peer = raw.mPeer;
    const krtNetConnection& talker = raw.mTalker;
    nettest::RawPeer::TMessage message;
    ASSERT_TRUE(peer.Await(10, message));
    ASSERT_TRUE(peer.Send(WireMessage(11, 1, {1})));
    ASSERT_TRUE(peer.Await(2, message));
    // The kernel table, then three entries whose names fill their 64 bytes.
    vdl::krtNetMsgReg kernel;
    kernel.Init(vdl::eNetPeer_Listener);
    vdl::krtNetData entries;
    kernel.CreateNetDataMsgs(entries, 0, uint16_t(kernel.MsgsCount()));
    std::vector<uint8_t> table(entries.DataPtr(), entries.DataPtr() + entries.DataSize());
    for (char fill : {'A', 'B', 'C'}) {
        vdl::TListenerInfoMsg entry;
        // Filling the whole entry leaves no zero byte in its name. The item size and the data flag
        // are set afterwards, so that the name is what makes the entry unacceptable.
        std::memset(&entry, fill, sizeof entry);
        entry.mItemSize = 4;
        entry.mHasData = 0xFF;
        const std::vector<uint8_t> bytes = Bytes(entry);
        table.insert(table.end(), bytes.begin(), bytes.end());
    }
    // Each entry takes 68 bytes, so the 15 kernel entries and the 3 added ones make 1224 bytes and
    // an item count of 18.
    ASSERT_TRUE(peer.Send(WireMessage(3, uint16_t(table.size() / 68), table)));
    nettest::Pump(10);
    auto* implementation = static_cast<vdl::krt::CNetConnectionTalker*>(talker.Get());
    // Reaching the online state shows that the talker passed over the bad entries instead of
    // giving up the handshake.
    EXPECT_EQ(implementation->Dispatcher()->GetState(), vdl::krt::CNetDispatcherTalker::eState_Online);
    EXPECT_EQ(talker.Registry().MsgsCount(), 15u) << "a name of 64 characters is no message name";
    // The same entries straight into a registry: read up to their field's end.
    vdl::krtNetMsgReg registry;
    registry.Init(vdl::eNetPeer_Talker);
    // Offset 15 * 68 = 1020 skips the kernel entries, which Init has already put into this
    // registry. The last entry ends where the table's bytes end, so reading on past it would leave
    // the vector's data.
    registry.FillMessageTable(reinterpret_cast<const vdl::TListenerInfoMsg*>(table.data() + 15 * 68), 3);
    EXPECT_EQ(registry.MsgsCount(), 15u);
}

TEST_F(NetRawPeer, BroadcastsAreNotKeptForAClientInItsHandshake) {
    nettest::RawPeer peer;
    ASSERT_TRUE(peer.Connect(mListener.Port()));
    // Asks for broadcasts at once (id 15), then never finishes its handshake.
    ASSERT_TRUE(peer.Send(WireMessage(15, 1, {1})));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mListener.ClientsCount() == 1; }));
    nettest::Pump(5);
    const vdl::krtNetMsgDesc blob = mListener.AddMsg(TName("Blob"), vdl::dtl::TypeId<unsigned char>(),
                                                     vdl::krtNetMsgVariableSize, &vdl::krtNetDataRW_Raw);
    const vdl::krtNetData data = vdl::krtNetMakeData<unsigned char>(nullptr, 60000);
    // Forty messages of 60000 bytes come to 2.4 million bytes, so anything kept for this client
    // would show plainly in OfflineBytes.
    for (int message = 0; message < 40; ++message) mListener.Send(blob, data, vdl::krtNetMsgFlag_Broadcast);
    auto* listener = static_cast<vdl::krt::CNetConnectionListener*>(mListener.Get());
    ASSERT_EQ(listener->Clients().size(), 1u);
    EXPECT_FALSE(listener->Clients()[0].mBroadcast) << "asked before its handshake completed";
    EXPECT_EQ(static_cast<vdl::krt::CNetConnection*>(listener->Clients()[0].mConnection.Get())->OfflineBytes(), 0);
}

TEST_F(NetRawPeer, TwoHundredConnectionsThatNeverShakeHands) {
    std::vector<std::unique_ptr<nettest::RawPeer>> peers;
    for (int index = 0; index < 200; ++index) {
        peers.emplace_back(new nettest::RawPeer());
        ASSERT_TRUE(peers.back()->Connect(mListener.Port())) << index;
        nettest::Frame(10);  // accepted one per update: the backlog never fills
    }
    ASSERT_TRUE(nettest::PumpUntil([&] { return mListener.ClientsCount() == 200; }, 1000, 10))
        << "one accepted per update";
    ASSERT_TRUE(nettest::PumpUntil(
        [&] {
            // Counted afresh on each pass, so a peer that ended earlier is not added twice.
            // Reading lets a peer notice that the listener closed its end, and clearing mReceived
            // keeps handshake bytes from piling up over the passes.
            int ended = 0;
            for (auto& peer : peers) {
                peer->Read();
                peer->mReceived.clear();
                ended += peer->Ended() ? 1 : 0;
            }
            return ended == 200;
        },
        2000, 50))
        << "every unfinished handshake is closed after 10 s";
    EXPECT_EQ(mListener.ClientsCount(), 0);
    EXPECT_EQ(mListenerLog.Count(R::eResult_NewClient), 0);
    EXPECT_EQ(mListenerLog.Count(R::eResult_ClientDisconnected), 0) << "never reported as new, not reported gone";
    peers.clear();
    ExpectListenerServes();
}

}  // namespace
