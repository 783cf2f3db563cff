// Peer transmission over real SDK games and players (a hub-less game API)
// and in-memory game links.
#include "online/client/GamePlay.h"
#include "online/client/NetworkSession.h"
#include "online/client/Transmission.h"
#include "online/client/tests/PeerGameFixture.h"
#include "online/client/tests/support/TypedPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

// Feeds records into in-memory links and checks which packets reach the receive callback, which
// bodies leave on which link and what the game's counters say. A test makes a game as seen by one
// local player, delivers records and calls ReceiveFromAll, which reads the links, relays if the
// local player is the host and sends what a full link had refused. The callback appends to
// mReceived, while outgoing bodies collect in each link's sent list. Later tests enter through
// GamePlay, the session and the typed packet helpers, and the closing ones check player lookup and
// the checksum.
typedef Vexor::GameManager::Game Game;
typedef Vexor::GameManager::Player Player;

// One call of the receive callback, kept as ids and copied bytes so that it can be checked after
// the receive has returned.
struct Received {
    uint32_t sender;
    // Wider than the 32-bit ids, so that -1 cannot be confused with the id 0xFFFFFFFF.
    int64_t receiver;  // -1: none
    std::vector<uint8_t> data;
    bool reliable;
};

class TransmissionTest : public PeerGameTest {
protected:
    // The receiver is null when the record names none (id 0 on the wire), which is stored as -1.
    void onReceive(Game*, Player* sender, Player* receiver, char* data, int32_t length, bool reliable) {
        mReceived.push_back({sender->getId(), receiver != nullptr ? int64_t(receiver->getId()) : -1,
                             std::vector<uint8_t>(data, data + length), reliable});
    }
    Transmission::ReceiveCb receiver() { return Transmission::ReceiveCb(this, &TransmissionTest::onReceive); }
    // The game must be one that GamePlay keeps counters for, as makeGame arranges through
    // setupGame.
    int32_t counter(Game* game, int word) { return GamePlay::get()->getCounters(game)->words[word]; }

    std::vector<Received> mReceived;
};

TEST_F(TransmissionTest, TheHostRelaysAPacketToEveryOtherPlayerNeverBack) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    for (uint32_t id : {A, B, C})
        mLinks.of(id);
    // Receiver 0 addresses everybody: the host hears the packet itself and passes it on to B and
    // C.
    mLinks.deliver(A, MemoryLinks::Record(MemoryLinks::Body(A, 0, {'t', 9, 8, 7})));
    Transmission::ReceiveFromAll(game, receiver());

    ASSERT_EQ(mReceived.size(), 1u);
    EXPECT_EQ(mReceived[0].sender, A);
    EXPECT_EQ(mReceived[0].receiver, -1) << "no receiver named";
    EXPECT_EQ(mReceived[0].data, (std::vector<uint8_t>{'t', 9, 8, 7}));
    EXPECT_TRUE(mReceived[0].reliable);
    EXPECT_TRUE(mLinks.of(A).sent.empty()) << "never back to its sender";
    for (uint32_t id : {B, C}) {
        ASSERT_EQ(mLinks.of(id).sent.size(), 1u) << "relayed to player " << id;
        EXPECT_EQ(mLinks.of(id).sent[0].sender, int32_t(A)) << "the relay keeps the sender";
        // The relay leaves the receiver at 0 and does not fill in the player whose link it uses.
        EXPECT_EQ(mLinks.of(id).sent[0].receiver, 0);
        EXPECT_EQ(mLinks.of(id).sent[0].kind, 6);
        EXPECT_EQ(mLinks.of(id).sent[0].data, (std::vector<uint8_t>{'t', 9, 8, 7}));
    }
    EXPECT_EQ(counter(game, Transmission::WORD_LINK_RECEIVED), 1);
    // Two sends for one record received: the relays to B and C. Handing the packet to the local
    // callback is not counted as a send.
    EXPECT_EQ(counter(game, Transmission::WORD_LINK_SENT), 2);
}

TEST_F(TransmissionTest, RecordsThatNameTheWrongSenderOrAreTooShortAreDropped) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    for (uint32_t id : {A, B, C})
        mLinks.of(id);
    // A body starts with two 4-byte ids and needs at least one byte of data, so 9 bytes is the
    // least that passes. On a client's link to the host, the sender must also be the player that
    // link belongs to.
    const std::vector<uint8_t> hostile[] = {
        MemoryLinks::Record(MemoryLinks::Body(B, 0, {'t', 1})),   // A speaking as B
        MemoryLinks::Record(MemoryLinks::Body(99, 0, {'t', 2})),  // no such player
        MemoryLinks::Record({2, 0, 0, 0, 0, 0, 0}),               // 7 bytes: not even both ids
        MemoryLinks::Record(MemoryLinks::Body(A, 0, {})),         // ids and no data
        MemoryLinks::Record({}),                                  // nothing at all
    };
    for (const std::vector<uint8_t>& record : hostile)
        mLinks.deliver(A, record);
    // Delivered last, so it also shows that a dropped record does not stop the reading of those
    // behind it.
    mLinks.deliver(A, MemoryLinks::Record(MemoryLinks::Body(A, C, {'t', 3})));
    Transmission::ReceiveFromAll(game, receiver());

    ASSERT_EQ(mReceived.size(), 1u) << "only the last, sound record arrives";
    EXPECT_EQ(mReceived[0].sender, A);
    EXPECT_EQ(mReceived[0].receiver, int64_t(C));
    EXPECT_EQ(mReceived[0].data, (std::vector<uint8_t>{'t', 3}));
    // One each: the record that names C as receiver is relayed to B as well, and the five dropped
    // ones add nothing.
    EXPECT_EQ(mLinks.of(B).sent.size(), 1u) << "nothing dropped is relayed";
    EXPECT_EQ(mLinks.of(C).sent.size(), 1u);
}

// The length field is only the peer's claim, and the size the link handed over is the bound.
// Twelve body bytes less 8 for the ids leave 4 of data; following the claim of 200 would read 188
// bytes past the record.
TEST_F(TransmissionTest, ABodyLongerThanWhatTheLinkHandedIsCutToIt) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    mLinks.of(A);
    // The length field claims 200 body bytes; the record holds 12.
    mLinks.deliver(A, MemoryLinks::Record(MemoryLinks::Body(A, 0, {'t', 1, 2, 3}), 20, 200));
    Transmission::ReceiveFromAll(game, receiver());
    ASSERT_EQ(mReceived.size(), 1u);
    EXPECT_EQ(mReceived[0].data, (std::vector<uint8_t>{'t', 1, 2, 3}));
}

// On a client the sender cannot be compared with the owner of the link, because what the host
// relays arrives on the host's link under the original sender's id. A and C are therefore both
// accepted there.
TEST_F(TransmissionTest, AClientHearsTheHostsLinkAndSendsThroughIt) {
    Game* game = makeGame(B, HOST);
    ASSERT_NE(game, nullptr);
    mLinks.fallback = HOST;
    mLinks.of(HOST);
    // Relayed by the host: another player's packet on the host's link is fine.
    mLinks.deliver(HOST, MemoryLinks::Record(MemoryLinks::Body(A, 0, {'u', 1})));
    mLinks.deliver(HOST, MemoryLinks::Record(MemoryLinks::Body(C, B, {'u', 2})));
    Transmission::ReceiveFromAll(game, receiver());
    ASSERT_EQ(mReceived.size(), 2u);
    EXPECT_EQ(mReceived[0].sender, A);
    EXPECT_EQ(mReceived[1].sender, C);
    EXPECT_EQ(mReceived[1].receiver, int64_t(B));
    EXPECT_TRUE(mLinks.of(HOST).sent.empty()) << "a client relays nothing";

    Transmission::SendToAll(game, "xy", 2);
    // A single body with receiver 0 is enough, since the host spreads it to the others; a send per
    // player would make them hear it more than once.
    ASSERT_EQ(mLinks.of(HOST).sent.size(), 1u) << "one send, to the host";
    EXPECT_EQ(mLinks.of(HOST).sent[0].sender, int32_t(B));
    EXPECT_EQ(mLinks.of(HOST).sent[0].receiver, 0) << "no receiver: the host relays it";
}

// With host id 0 there is nobody to relay, so each link speaks for its own player only and a
// broadcast becomes one send per peer.
TEST_F(TransmissionTest, WithoutAHostEveryPlayerTalksToEveryOtherDirectly) {
    Game* game = makeGame(A, 0);
    ASSERT_NE(game, nullptr);
    for (uint32_t id : {HOST, B, C})
        mLinks.of(id);
    mLinks.deliver(B, MemoryLinks::Record(MemoryLinks::Body(B, 0, {'t', 1})));
    mLinks.deliver(C, MemoryLinks::Record(MemoryLinks::Body(HOST, 0, {'t', 2})));  // C speaking as HOST
    // Delivered last yet received first: the links are read in player order, not in the order the
    // records came in.
    mLinks.deliver(HOST, MemoryLinks::Record(MemoryLinks::Body(HOST, A, {'t', 3})));
    Transmission::ReceiveFromAll(game, receiver());
    ASSERT_EQ(mReceived.size(), 2u) << "the spoofed one is dropped";
    EXPECT_EQ(mReceived[0].sender, HOST) << "links in player index order";
    EXPECT_EQ(mReceived[1].sender, B);
    for (uint32_t id : {HOST, B, C})
        EXPECT_TRUE(mLinks.of(id).sent.empty()) << "no relay without being host";

    Transmission::SendToAll(game, "z", 1);
    for (uint32_t id : {HOST, B, C}) {
        ASSERT_EQ(mLinks.of(id).sent.size(), 1u) << id;
        // Unlike a client's broadcast through a host, which leaves the receiver at 0.
        EXPECT_EQ(mLinks.of(id).sent[0].receiver, int32_t(id)) << "each named as receiver";
    }
}

TEST_F(TransmissionTest, SendToWritesOneBodyOrNothing) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    Player* host = Transmission::getPlayerFromId(game, HOST);
    Player* a = Transmission::getPlayerFromId(game, A);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Transmission::getPlayerFromId(game, 77), nullptr);

    Transmission::SendTo(host, host, mLinks.ref(A), "q", 1, true);
    EXPECT_TRUE(mLinks.of(A).sent.empty()) << "sender and receiver the same player";
    // No link at all: the call has to return without sending, and the check on A's link further
    // down covers it too.
    Transmission::SendTo(host, a, nullptr, "q", 1, true);
    // The two ids in front of the data make this body GAME_PACKET_MAX + 8 bytes long.
    std::vector<char> tooLong(GAME_PACKET_MAX, 'x');
    Transmission::SendTo(host, a, mLinks.ref(A), tooLong.data(), static_cast<int32_t>(tooLong.size()), true);
    EXPECT_TRUE(mLinks.of(A).sent.empty()) << "a body beyond one record is not sent";
    Transmission::SendTo(host, a, mLinks.ref(A), "abc", 3, false);
    ASSERT_EQ(mLinks.of(A).sent.size(), 1u);
    EXPECT_EQ(mLinks.of(A).sent[0].kind, 7) << "unreliable";
    EXPECT_EQ(mLinks.of(A).sent[0].sender, int32_t(HOST));
    EXPECT_EQ(mLinks.of(A).sent[0].receiver, int32_t(A));
    EXPECT_EQ(mLinks.of(A).sent[0].data, (std::vector<uint8_t>{'a', 'b', 'c'}));
    // Only the last call counts; the three that wrote nothing leave the counter alone.
    EXPECT_EQ(counter(game, Transmission::WORD_LINK_SENT), 1);
}

// A link whose transport's ring is full refuses a record (0). What it refuses
// waits, and goes before anything newer on that link, in order, when the link
// takes records again: at the next send on it or at the next frame's receive.
TEST_F(TransmissionTest, RecordsALinkRefusesWaitAndGoFirstInOrder) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    Player* host = Transmission::getPlayerFromId(game, HOST);
    Player* a = Transmission::getPlayerFromId(game, A);
    for (uint32_t id : {A, B, C})
        mLinks.of(id);
    // The byte is a parameter that is gone when the lambda returns, so a record that has to wait
    // must hold its own copy of the data.
    auto sendToA = [&](char byte) { Transmission::SendTo(host, a, mLinks.ref(A), &byte, 1, true); };
    // Joins the data of all bodies A's link took, so one string shows both content and order.
    auto sentToA = [&] {
        std::string bytes;
        for (const SentBody& body : mLinks.of(A).sent)
            bytes.append(body.data.begin(), body.data.end());
        return bytes;
    };

    // Room is the number of records the link still takes: 0 refuses all and -1 lifts the limit.
    // Here 1 and 2 go out while 3 and 4 wait.
    mLinks.of(A).room = 2;
    for (char byte : {'1', '2', '3', '4'})
        sendToA(byte);
    EXPECT_EQ(sentToA(), "12") << "the link took two";
    mLinks.of(A).room = 1;
    // The send first offers what waits: 3 takes the one place, and 4 and 5 stay behind.
    sendToA('5');
    EXPECT_EQ(sentToA(), "123") << "room for one: the oldest waiting record, not the newest";
    // A relay to A from B's record also queues behind what A's link holds.
    mLinks.deliver(B, MemoryLinks::Record(MemoryLinks::Body(B, 0, {'6'})));
    // A's link is full again, so the relayed 6 joins the queue as 4, 5, 6; C's link has room and
    // gets its relay at once.
    Transmission::ReceiveFromAll(game, receiver());
    EXPECT_EQ(sentToA(), "123");
    mLinks.of(A).room = -1;
    // No new record has come in, so this receive does nothing but send what was held.
    Transmission::ReceiveFromAll(game, receiver());
    EXPECT_EQ(sentToA(), "123456") << "the frame sends everything held, oldest first";
    sendToA('7');
    EXPECT_EQ(sentToA(), "1234567") << "nothing held: a send goes at once";
    // A record counts once, when the link takes it; the refused attempts before that are not
    // counted.
    EXPECT_EQ(counter(game, Transmission::WORD_LINK_SENT), 8) << "seven to A and the relay to C";
}

// A peer that takes nothing while about 1 MiB waits for it is disconnected
// (a kind 2 record, which disconnects the transport), and what waited goes.
TEST_F(TransmissionTest, APeerThatTakesNothingForAMegabyteIsDisconnected) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    Player* host = Transmission::getPlayerFromId(game, HOST);
    Player* a = Transmission::getPlayerFromId(game, A);
    // The link refuses everything from the start, so each send below adds to what waits.
    mLinks.of(A).room = 0;
    const std::vector<char> piece(1000, 'p');
    int sends = 0;
    // With no room, none of the data records can show up in the sent list, so the first entry
    // there is the disconnect. The bound of 2000 ends the loop if it never comes.
    while (mLinks.of(A).sent.empty() && sends < 2000) {
        Transmission::SendTo(host, a, mLinks.ref(A), piece.data(), static_cast<int32_t>(piece.size()), true);
        ++sends;
    }
    const bool disconnected = !mLinks.of(A).sent.empty();
    ASSERT_TRUE(disconnected) << "a disconnect within 2000 refused records";
    // 1 MiB is 1048576 bytes, so a thousand pieces of 1000 data bytes still stay below it.
    EXPECT_GT(sends, 1000) << "not before about 1 MiB waited";
    EXPECT_EQ(mLinks.of(A).sent.back().kind, GAME_KIND_DISCONNECT);
    // Room again: anything still held would go out in this receive and raise the count above 1.
    mLinks.of(A).room = -1;
    Transmission::ReceiveFromAll(game, receiver());
    EXPECT_EQ(mLinks.of(A).sent.size(), 1u) << "what waited for the disconnected peer is gone";
}

TEST_F(TransmissionTest, GamePlayHandsLinkPacketsToTheSessionWithTheSenderInFront) {
    Game* game = makeGame(HOST, HOST);
    ASSERT_NE(game, nullptr);
    for (uint32_t id : {A, B, C})
        mLinks.of(id);
    // The host relays this one but does not queue it for its own session, which takes packets that
    // name the local player or nobody.
    mLinks.deliver(A, MemoryLinks::Record(MemoryLinks::Body(A, B, {'t', 1})));  // meant for B
    mLinks.deliver(A, MemoryLinks::Record(MemoryLinks::Body(A, HOST, {'t', 5, 6})));
    mLinks.deliver(A, MemoryLinks::Record(MemoryLinks::Body(A, 0, {'u'})));
    NetworkSession* session = NetworkSession::get();
    GamePlay::get()->idle();
    // Read before update(), which hands the queued packets to the listener.
    EXPECT_EQ(session->queuedCount(), 2) << "the packet for B is relayed, not delivered here";
    struct Listener : INetworkListener {
        void handlePacket(uint8_t type, PacketReader& reader) override {
            std::vector<uint8_t> bytes;
            while (reader.remaining() > 0)
                bytes.push_back(reader.readByte());
            packets.push_back({type, bytes});
        }
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> packets;
    } listener;
    // Handler and state are set before update(), so both packets find the listener in place.
    session->registerPacketHandler(&listener);
    session->setState(1);
    session->update();
    ASSERT_EQ(listener.packets.size(), 2u);
    EXPECT_EQ(listener.packets[0].first, 't');
    // The first data byte becomes the packet type. The session then sees A's id, 2, as four
    // little-endian bytes, followed by the remaining 5 and 6.
    EXPECT_EQ(listener.packets[0].second, (std::vector<uint8_t>{2, 0, 0, 0, 5, 6})) << "sender id, then the payload";
    EXPECT_EQ(listener.packets[1].first, 'u');
    EXPECT_EQ(listener.packets[1].second, (std::vector<uint8_t>{2, 0, 0, 0}));
    // The listener lives on this test's stack, so the session must let go of it before the test
    // returns. Destroying the session keeps its state out of the next test.
    session->registerPacketHandler(nullptr);
    NetworkSession::destroy();
}

TEST_F(TransmissionTest, TypedPacketsGoToTheHostAPlayerOrAllOverTheCurrentGame) {
    Game* game = makeGame(B, HOST);
    ASSERT_NE(game, nullptr);
    for (uint32_t id : {HOST, A})
        mLinks.of(id);
    PacketWriter payload;
    // -2 is written as FE FF FF FF, which shows the byte order and the sign in the bodies checked
    // below.
    payload.writeInt32(-2);
    NetworkSession* session = NetworkSession::get();
    // The typed send to the host is given the session, so the session's host id has to match the
    // game's host.
    session->setHostId(HOST);
    SendTypedToHost(*session, 117, payload);
    SendTypedTo(A, 116, payload);
    // Sends nothing; the exact counts of two on the host's link and one on A's would show a stray
    // body.
    SendTypedTo(77, 116, payload);  // no such player
    BroadcastTyped(108, payload);
    ASSERT_EQ(mLinks.of(HOST).sent.size(), 2u) << "to the host, then the broadcast over the host's link";
    EXPECT_EQ(mLinks.of(HOST).sent[0].receiver, int32_t(HOST));
    EXPECT_EQ(mLinks.of(HOST).sent[0].data, (std::vector<uint8_t>{117, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(mLinks.of(HOST).sent[1].receiver, 0);
    EXPECT_EQ(mLinks.of(HOST).sent[1].data[0], 108);
    // A packet for one player goes over that player's own link, even though the game has a host.
    ASSERT_EQ(mLinks.of(A).sent.size(), 1u);
    EXPECT_EQ(mLinks.of(A).sent[0].sender, int32_t(B));
    EXPECT_EQ(mLinks.of(A).sent[0].data, (std::vector<uint8_t>{116, 0xFE, 0xFF, 0xFF, 0xFF}));
    NetworkSession::destroy();
}

TEST_F(TransmissionTest, APlayerIdFindsThePlayerAWalkOverThePlayerIndexFinds) {
    // Random rosters of seated and queued players, ids above 2^31 among them
    // (negative as the int32 ids of the wire); every id of the roster and
    // some of none is looked up against the walk over getPlayerByIndex.
    const int32_t queued = 1;  // the player state of the queue
    // The fixed seed repeats the same rosters from run to run with the same standard library, so a
    // failing round can be found again.
    std::mt19937 random(26);
    int queues = 0;
    for (int round = 0; round < 40; ++round) {
        // One to eight ids; about a third lie from 0x80000000 upwards, the others between 1 and
        // 1000, and none is 0.
        std::vector<uint32_t> ids(1 + random() % 8);
        for (uint32_t& id : ids)
            id = random() % 3 == 0 ? 0x80000000u + random() % 1000 : 1 + random() % 1000;
        // unique() drops only neighbouring duplicates, hence the sort. The roster may shrink but
        // never becomes empty, and ids[0], the host below, is the smallest id.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // Distinct slots in shuffled order, so that a player's slot does not follow from the rank
        // of its id.
        std::vector<uint8_t> slots(ids.size());
        std::iota(slots.begin(), slots.end(), uint8_t(0));
        std::shuffle(slots.begin(), slots.end(), random);
        std::vector<vexortest::FakeGamePlayer> roster;
        for (size_t index = 0; index < ids.size(); ++index)
            roster.push_back(VexorTest::MakePlayer(ids[index], random() % 3 == 0 ? queued : int32_t(CONNECTED), slots[index]));
        makeApi(ids[random() % ids.size()]);
        vexortest::FakeGame data;
        data.gameId = 700 + static_cast<uint32_t>(round);
        data.name = "lookup";
        data.state = PRE_GAME;
        data.publicSlots = 8;
        data.maxPlayers = 8;
        data.hostId = ids[0];
        Game* game = VexorTest::CreateTestGame(*mApi, data, roster);
        ASSERT_NE(game, nullptr) << "round " << round;
        // Counts the rounds with a queue, so the check after the loop can show that the random
        // rosters did cover queued players.
        queues += game->getQueuedPlayerCount() > 0 ? 1 : 0;
        // The conversion to int32 turns an id such as 0x80000001 into -2147483647, the form in
        // which a lookup gets it from the wire.
        std::vector<int32_t> probes(ids.begin(), ids.end());
        for (int extra = 0; extra < 4; ++extra)
            probes.push_back(static_cast<int32_t>(random()));
        // Neither 0 nor -1 can be in a roster: the ids start at 1 and end at 0x80000000 + 999,
        // while -1 stands for 0xFFFFFFFF.
        probes.push_back(0);
        probes.push_back(-1);
        for (int32_t probe : probes) {
            Player* walked = nullptr;
            // The plain walk serves as the reference: it stops at the first match and stays null
            // for an id nobody has.
            for (uint16_t index = 0; index < game->getPlayerCount() && walked == nullptr; ++index) {
                Player* player = game->getPlayerByIndex(index);
                if (player != nullptr && static_cast<int32_t>(player->getId()) == probe)
                    walked = player;
            }
            // Compares pointers, so the lookup must return the very same player object, or null
            // when the walk found none.
            EXPECT_EQ(Transmission::getPlayerFromId(game, probe), walked) << "round " << round << ", id " << probe;
        }
    }
    EXPECT_GT(queues, 0) << "some rosters have queued players";
    EXPECT_EQ(Transmission::getPlayerFromId(nullptr, 1), nullptr) << "no game, no player";
}

TEST(TransmissionChecksumTest, ExclusiveOrOfLittleEndianWords) {
    struct Case {
        std::vector<uint8_t> data;
        uint16_t sum;
    };
    // The bytes of "test" form the words 0x6574 and 0x7473, which give 0x1107. An odd last byte is
    // the low half of a word whose high half is 0, so 01 02 03 gives 0x0201 ^ 0x0003 = 0x0202. Two
    // equal words cancel to 0.
    const Case cases[] = {
        {{}, 0},
        {{'t', 'e', 's', 't'}, uint16_t(0x6574 ^ 0x7473)},
        {{0x01, 0x02, 0x03}, uint16_t(0x0201 ^ 0x0003)},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0},
    };
    // For the empty case data() may be null, so a length of 0 must keep the function from reading
    // anything.
    for (const Case& c : cases)
        EXPECT_EQ(Transmission::getCheckSumValue(reinterpret_cast<const char*>(c.data.data()),
                                                 static_cast<int32_t>(c.data.size())),
                  c.sum)
            << c.data.size() << " bytes";
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
