// Engine sockets over the peer links and the router behind them, on a real
// SDK game, in-memory links, the kernel's queue manager and the packet
// session.
#include "online/client/CNetSocket_vexor.h"
#include "online/client/NetworkSession.h"
#include "online/client/Transmission.h"
#include "online/client/tests/PeerGameFixture.h"

#include "krt/time/CQueueManager.h"

#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <random>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

// Exercises engine sockets in both directions with no real network. What a socket sends is read
// back from the remote player's in-memory link; what it receives enters either straight through
// the packet session or, in the last two tests, through the link and router. The session is
// updated after each delivery and before the socket is read, while a socket's state and its result
// callbacks advance with the queue manager's Update. Socket buffers, session and default queue
// manager are static state, so each test has to leave them cleared. Test payloads are byte ramps
// that wrap from 255 to 0.
std::vector<uint8_t> Counting(size_t count, uint8_t first = 0) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

class CNetSocketVexorTest : public PeerGameTest {
protected:
    void SetUp() override {
        PeerGameTest::SetUp();
        ASSERT_TRUE(mQueues.Init(30));
        // Socket tasks have to run on the queues that the tests pump by hand: mQueues.Update() is
        // what takes a new socket from state 2 to 3 and fires its results.
        krtQueueManager::SetDefault(mQueues);
        // The first HOST is the local player, which is why sent pieces name HOST as sender and
        // delivered ones name it as receiver.
        mGame = makeGame(HOST, HOST);
        ASSERT_NE(mGame, nullptr);
        NetworkSession::get()->setState(1);
    }
    void TearDown() override {
        // Sockets go first, since their delegates point at this fixture; the buffers, the session
        // and the game they work on follow.
        mSockets.clear();
        CNetSocket_vexor::ClearAll();
        NetworkSession::destroy();
        // mQueues dies with the fixture, so the default is replaced by an empty manager before
        // that happens.
        krtQueueManager::SetDefault(krtQueueManager());
        PeerGameTest::TearDown();
    }
    krtNetSocket& open(uint32_t playerId) {
        mSockets.emplace_back();
        // The socket is created in its final place in the deque, so the address passed here stays
        // good. The check is not fatal because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(krtNetSocket_CreateTalker_vexor(&mSockets.back(), static_cast<int32_t>(playerId),
                                                   krtNetSocket::TResultDelegate(this, &CNetSocketVexorTest::onResult)));
        return mSockets.back();
    }
    void onResult(krtNetSocket& socket, krtNetSocket& other, krtNetSocket::EResult result) {
        EXPECT_FALSE(other.IsOk()) << "no second socket";
        mResults.push_back(result);
    }
    // A delivered packet as the packet session hands it to its listener.
    void deliver(int32_t sender, int32_t receiver, const std::vector<uint8_t>& engineBytes) {
        // The layout is sender id, receiver id, then the engine bytes; the type byte is left out
        // because handlePacket takes it as an argument. A payload of 3 bytes thus makes an 11-byte
        // packet.
        PacketWriter writer;
        writer.writeInt32(sender);
        writer.writeInt32(receiver);
        writer.writeBytes(engineBytes.data(), engineBytes.size());
        PacketReader reader(writer.getData(), writer.getLength());
        NetworkSession::get()->handlePacket(CNetSocket_vexor::PIECE_TYPE, reader);
    }

    krtQueueManager mQueues;
    Game* mGame = nullptr;
    std::deque<krtNetSocket> mSockets;  // references stay valid
    std::vector<krtNetSocket::EResult> mResults;
};

TEST_F(CNetSocketVexorTest, SendCutsEngineBytesIntoPiecesOfAtMost251) {
    struct Case {
        int length;
        std::vector<size_t> pieces;
    };
    // 600 splits as 251 + 251 + 98. Exactly 251 must not leave an empty second piece, and 252 is
    // the first length that spills over, by one byte.
    const Case cases[] = {{600, {251, 251, 98}}, {251, {251}}, {252, {251, 1}}, {1, {1}}};
    krtNetSocket& socket = open(A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // One socket serves all the cases, so the pieces of the previous case would otherwise be
        // counted again.
        mLinks.of(A).sent.clear();
        const std::vector<uint8_t> bytes = Counting(size_t(c.length), 3);
        EXPECT_EQ(socket.Send(bytes.data(), c.length), c.length);
        const std::vector<SentBody>& sent = mLinks.of(A).sent;
        ASSERT_EQ(sent.size(), c.pieces.size());
        std::vector<uint8_t> joined;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].sender, int32_t(HOST));
            EXPECT_EQ(sent[i].receiver, int32_t(A));
            EXPECT_EQ(sent[i].kind, 6) << "reliable";
            // Each piece carries 5 bytes ahead of its data: the type, then the id in four bytes,
            // lowest first. A full piece is therefore 256 bytes long.
            ASSERT_EQ(sent[i].data.size(), c.pieces[i] + 5);
            EXPECT_EQ(sent[i].data[0], 116);
            EXPECT_EQ(std::vector<uint8_t>(sent[i].data.begin() + 1, sent[i].data.begin() + 5),
                      (std::vector<uint8_t>{uint8_t(A), 0, 0, 0}))
                << "the remote player's id";
            joined.insert(joined.end(), sent[i].data.begin() + 5, sent[i].data.end());
        }
        EXPECT_EQ(joined, bytes) << "in order";
    }
}

TEST_F(CNetSocketVexorTest, ASocketOfAnotherGameSendsNothing) {
    krtNetSocket& socket = open(A);
    // The socket was opened under the fixture's game; taking away the current game leaves it
    // belonging to a game that is no longer played.
    GamePlay::get()->setupGame(nullptr);
    const std::vector<uint8_t> bytes = Counting(600);
    // The caller cannot learn of the loss from the return value, so the empty link below is the
    // real evidence.
    EXPECT_EQ(socket.Send(bytes.data(), 600), 600) << "reported as fully sent";
    EXPECT_TRUE(mLinks.of(A).sent.empty());
    krtNetSocket none;
    EXPECT_FALSE(krtNetSocket_CreateTalker_vexor(&none, A, krtNetSocket::TResultDelegate()))
        << "no current game: no socket";
    EXPECT_FALSE(none.IsOk());
}

TEST_F(CNetSocketVexorTest, ReceiveHandsBackWholePiecesOnly) {
    struct Case {
        int size;
        int returned;
        int leftQueued;
    };
    // Receive stops at the first piece that does not fit. With 250 bytes the 100-byte piece is
    // taken and the remaining 150 cannot hold the next 200; with 400 both fit and 100 bytes are
    // left over; with 99 not even the first fits, so 0 comes back and all 300 stay queued.
    for (const Case& c : {Case{250, 100, 200}, Case{400, 300, 0}, Case{99, 0, 300}}) {
        SCOPED_TRACE(c.size);
        mSockets.clear();
        CNetSocket_vexor::ClearAll();
        krtNetSocket& socket = open(A);
        deliver(A, HOST, Counting(100, 1));
        // This ramp starts where the first one ended, at 101, so both pieces together equal one
        // Counting run from 1 and a single comparison covers content and order.
        deliver(A, HOST, Counting(200, 101));
        NetworkSession::get()->update();
        ASSERT_EQ(socket.DataToReceive(), 300);
        // The 0xEE fill tells bytes that Receive zeroed from bytes it never touched.
        std::vector<uint8_t> buffer(size_t(c.size), 0xEE);
        EXPECT_EQ(socket.Receive(buffer.data(), c.size), c.returned);
        EXPECT_EQ(socket.DataToReceive(), c.leftQueued);
        const std::vector<uint8_t> expected = Counting(size_t(c.returned), 1);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.returned), expected);
        if (c.leftQueued == 0) {
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + c.returned, buffer.end()),
                      std::vector<uint8_t>(size_t(c.size - c.returned), 0))
                << "the rest zero-filled once the queue is empty";
        } else {
            EXPECT_EQ(buffer.back(), 0xEE) << "untouched while pieces wait";
        }
    }
    std::vector<uint8_t> buffer(16, 0xEE);
    mSockets.clear();
    CNetSocket_vexor::ClearAll();
    krtNetSocket& empty = open(A);
    EXPECT_EQ(empty.Receive(buffer.data(), 16), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0)) << "nothing queued: zero-filled";
}

TEST_F(CNetSocketVexorTest, APieceLongerThanAnySendMakesIsDropped) {
    krtNetSocket& socket = open(A);
    // The oversized piece comes first on purpose. Were it queued, it would sit at the front, a
    // buffer of PIECE_DATA_MAX could never take it, and the good piece behind it would be stuck.
    deliver(A, HOST, Counting(CNetSocket_vexor::PIECE_DATA_MAX + 1, 1));
    deliver(A, HOST, Counting(CNetSocket_vexor::PIECE_DATA_MAX, 1));
    NetworkSession::get()->update();
    EXPECT_EQ(socket.DataToReceive(), CNetSocket_vexor::PIECE_DATA_MAX) << "only the piece a peer can send";
    std::vector<uint8_t> buffer(CNetSocket_vexor::PIECE_DATA_MAX);
    EXPECT_EQ(socket.Receive(buffer.data(), int(buffer.size())), CNetSocket_vexor::PIECE_DATA_MAX)
        << "a reader whose buffer fits every real piece is never held";
}

TEST_F(CNetSocketVexorTest, APeerSendingToAReaderThatNeverReadsFillsABoundedQueue) {
    krtNetSocket& socket = open(A);
    const std::vector<uint8_t> piece = Counting(CNetSocket_vexor::PIECE_DATA_MAX, 1);
    // All the pieces are alike, so this checks how many are kept, not which ones.
    for (uint32_t i = 0; i < CNetSocket_vexor::QUEUED_PIECES_MAX + 10; ++i) deliver(A, HOST, piece);
    NetworkSession::get()->update();
    EXPECT_EQ(socket.DataToReceive(), int(CNetSocket_vexor::QUEUED_PIECES_MAX) * CNetSocket_vexor::PIECE_DATA_MAX)
        << "what comes past the queue's bound is dropped";
    // The buffer holds exactly one full piece, so the read frees one place and the single delivery
    // after it brings the queue back to its bound.
    std::vector<uint8_t> buffer(CNetSocket_vexor::PIECE_DATA_MAX);
    ASSERT_EQ(socket.Receive(buffer.data(), int(buffer.size())), CNetSocket_vexor::PIECE_DATA_MAX);
    deliver(A, HOST, piece);
    NetworkSession::get()->update();
    EXPECT_EQ(socket.DataToReceive(), int(CNetSocket_vexor::QUEUED_PIECES_MAX) * CNetSocket_vexor::PIECE_DATA_MAX)
        << "a read makes room for the next piece";
}

TEST_F(CNetSocketVexorTest, OnlineOneTaskRunAfterInitThenDataResults) {
    krtNetSocket& socket = open(A);
    EXPECT_EQ(socket.GetState(), 2) << "connecting until the first task run";
    EXPECT_EQ(socket.GetType(), 1);
    EXPECT_EQ(socket.GetPort(), 0xFFFF);
    mQueues.Update();
    EXPECT_EQ(socket.GetState(), 3);
    // Further runs with nothing new must not report online again.
    mQueues.Update();
    mQueues.Update();
    EXPECT_EQ(mResults, std::vector<krtNetSocket::EResult>{krtNetSocket::eResult_Online}) << "online exactly once";
    deliver(A, HOST, {7});
    NetworkSession::get()->update();
    // The online result is cleared so that the first entry below can only come from the delivered
    // byte.
    mResults.clear();
    mQueues.Update();
    ASSERT_FALSE(mResults.empty());
    EXPECT_EQ(mResults[0], krtNetSocket::eResult_DataReceived);
}

TEST_F(CNetSocketVexorTest, PiecesGoToEverySocketOfTheirSenderAndNowhereElse) {
    krtNetSocket& first = open(A);
    krtNetSocket& second = open(A);
    krtNetSocket& other = open(B);
    deliver(A, HOST, {1, 2, 3});
    deliver(C, HOST, {4, 5});  // C has no socket here
    // Seven bytes hold a whole sender id, 2, but only three of the receiver id's four. The length
    // is passed explicitly because the literal contains zero bytes.
    PacketReader shortPacket("\x02\x00\x00\x00\x01\x00\x00", 7);
    NetworkSession::get()->handlePacket(116, shortPacket);  // without both ids
    NetworkSession::get()->update();
    EXPECT_EQ(first.DataToReceive(), 3);
    EXPECT_EQ(second.DataToReceive(), 3) << "both sockets of A get the piece";
    EXPECT_EQ(other.DataToReceive(), 0);
}

TEST_F(CNetSocketVexorTest, TheLastEndLeavesTheSessionWithoutListener) {
    krtNetSocket& first = open(A);
    krtNetSocket& second = open(B);
    ASSERT_NE(CPacketHandler::sInstance, nullptr);
    first.Get()->End();
    EXPECT_NE(CPacketHandler::sInstance, nullptr) << "B's buffer is still filed";
    // An ended socket answers -1, unlike an open one with nothing queued, which answers 0.
    EXPECT_EQ(first.Receive(nullptr, 0), -1) << "an ended socket has no buffer";
    second.Get()->End();
    EXPECT_EQ(CPacketHandler::sInstance, nullptr);
    // With no listener left the session still has to let go of the piece, or undelivered packets
    // would pile up in its queue.
    deliver(B, HOST, {9});
    NetworkSession::get()->update();
    EXPECT_EQ(NetworkSession::get()->queuedCount(), 0) << "released unread";
    // A null buffer with a size of 4 also shows that the ended state is noticed before anything is
    // written.
    EXPECT_EQ(second.Receive(nullptr, 4), -1);
}

TEST_F(CNetSocketVexorTest, BytesTravelFromTheLinkToReceive) {
    krtNetSocket& socket = open(A);
    // A's pieces as A's engine socket would send them to this host.
    const std::vector<uint8_t> message = Counting(600, 9);
    // Offsets run 0, 251, 502, and the last piece is the remaining 98 bytes.
    for (size_t offset = 0; offset < message.size(); offset += 251) {
        const size_t length = std::min<size_t>(251, message.size() - offset);
        // The piece itself names only the receiver; the sender, A, is given to the link's Body.
        std::vector<uint8_t> piece = {116, uint8_t(HOST), 0, 0, 0};
        piece.insert(piece.end(), message.begin() + long(offset), message.begin() + long(offset + length));
        mLinks.deliver(A, MemoryLinks::Record(MemoryLinks::Body(A, HOST, piece)));
    }
    // idle comes first because it brings the records from the links to the session; update then
    // passes them on to the socket's queue.
    GamePlay::get()->idle();
    NetworkSession::get()->update();
    std::vector<uint8_t> received(1024);
    ASSERT_EQ(socket.Receive(received.data(), 1024), 600);
    received.resize(600);
    EXPECT_EQ(received, message);
}

TEST_F(CNetSocketVexorTest, PiecesOfEveryLengthArriveIntactFrameAfterFrame) {
    // Frames of up to 80 pieces (more than the session and the router keep
    // for reuse) of random lengths, read back in random-sized reads: the
    // bytes come out as A sent them.
    krtNetSocket& socket = open(A);
    // The fixed seed makes every run use the same lengths and bytes, so a failing frame number can
    // be reproduced.
    std::mt19937 random(116);
    for (int frame = 0; frame < 30; ++frame) {
        std::vector<uint8_t> sent;
        const int pieces = 1 + int(random() % 80);
        for (int index = 0; index < pieces; ++index) {
            // The range includes 0 and PIECE_DATA_MAX itself, so empty and full pieces both occur.
            const size_t length = random() % (CNetSocket_vexor::PIECE_DATA_MAX + 1);
            std::vector<uint8_t> piece = {116, uint8_t(HOST), 0, 0, 0};
            for (size_t at = 0; at < length; ++at)
                piece.push_back(uint8_t(random()));
            sent.insert(sent.end(), piece.begin() + 5, piece.end());
            mLinks.deliver(A, MemoryLinks::Record(MemoryLinks::Body(A, HOST, piece)));
        }
        GamePlay::get()->idle();
        NetworkSession::get()->update();
        ASSERT_EQ(socket.DataToReceive(), int(sent.size())) << "frame " << frame;
        std::vector<uint8_t> received;
        while (socket.DataToReceive() > 0) {
            // The buffer is never smaller than a full piece. A smaller one could get 0 back while
            // bytes still wait, and the loop would make no progress.
            std::vector<uint8_t> buffer(CNetSocket_vexor::PIECE_DATA_MAX + random() % 600);
            const int got = socket.Receive(buffer.data(), int(buffer.size()));
            ASSERT_GT(got, 0) << "a read that fits any piece takes one";
            // Only the first got bytes count, as the rest of the buffer may have been zero-filled.
            received.insert(received.end(), buffer.begin(), buffer.begin() + got);
        }
        EXPECT_EQ(received, sent) << "frame " << frame;
    }
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
