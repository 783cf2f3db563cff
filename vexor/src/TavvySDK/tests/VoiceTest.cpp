// Voice relay against plain POSIX clients on loopback, and the voice groups
// over the stub voice layer.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvySDK/voip/voipgroup.h"
#include "TavvySDK/voip/voiptunnel.h"
#include "TavvyTestSupport.h"
#include "UdpPairSupport.h"

namespace {

using tavvytest::PosixPeer;

// Builds a 14-byte header followed by the payload: type at 0, sender id at 4 and a second word at
// 10, both big-endian, with bytes 3, 8 and 9 left zero. The tests use the second word as the
// target client id in PNG and CO packets and as the wanted send mask in MIC packets.
std::string VoicePacket(const char* type, uint32_t sender, uint32_t word, const std::string& payload) {
    std::string packet(14, '\0');
    std::memcpy(&packet[0], type, 3);
    for (int index = 0; index < 4; ++index) {
        // The shifts are 24, 16, 8 and 0, so sender 100 becomes the bytes 00 00 00 64 in
        // hexadecimal.
        packet[static_cast<size_t>(4 + index)] = static_cast<char>(sender >> (24 - 8 * index));
        packet[static_cast<size_t>(10 + index)] = static_cast<char>(word >> (24 - 8 * index));
    }
    return packet + payload;
}

// Events come from the socket layer's receive thread and the test's own.
struct RelayEvents {
    // Mutable so that the const Count can take it too.
    mutable std::mutex lock;
    std::vector<std::pair<int32_t, uint32_t>> seen;  // kind, client id
    static void Record(VoipTunnelRefT*, const VoipTunnelEventDataT* event, void* userData) {
        auto* events = static_cast<RelayEvents*>(userData);
        std::lock_guard<std::mutex> hold(events->lock);
        // The id is copied out while the callback runs, so no pointer to the client is kept after
        // it may have been deleted.
        events->seen.emplace_back(event->eEvent, event->pClient->uClientId);
    }
    int Count(int32_t kind) const {
        std::lock_guard<std::mutex> hold(lock);
        int count = 0;
        for (const auto& entry : seen)
            count += entry.first == kind ? 1 : 0;
        return count;
    }
};

// Runs a relay on a loopback port with six clients in game 0, ids 100 to 600, each backed by its
// own POSIX socket. Time moves only when a test advances the clock. SetUp does not reset that
// clock, so the tests rely on differences and not on absolute values.
class VoiceRelay : public testing::Test {
protected:
    void SetUp() override {
        // Entered before anything is created, so that the allocator sees the blocks whose release
        // TearDown checks.
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_EQ(SocketCreate(0), 0);
        NetTickSetSource(tavvytest::UdpTestTick, nullptr);
        port_ = tavvytest::FreeLoopbackPort();
        // Room for 40 clients and 2 games.
        relay_ = VoipTunnelCreate(static_cast<uint32_t>(port_), 40, 2);
        ASSERT_NE(relay_, nullptr);
        VoipTunnelControl(relay_, TavvyFourCC("xnat"), 1);
        VoipTunnelCallback(relay_, RelayEvents::Record, &events_);
        ASSERT_EQ(VoipTunnelGameListAdd(relay_, 0), 0);
        for (uint32_t id = 1; id <= kPeers; ++id) {
            VoipTunnelClientT client;
            std::memset(&client, 0, sizeof(client));
            // Client id * 100 takes member position id - 1, which is also its bit in the masks:
            // client 300 is position 2, bit 0x4.
            client.uClientId = id * 100;
            client.iGameIdx = 0;
            client.iNumTalkers = static_cast<int32_t>(kPeers);
            for (uint32_t other = 1; other <= kPeers; ++other)
                client.aTalkerIds[other - 1] = other * 100;
            ASSERT_NE(VoipTunnelClientListAdd(relay_, &client), nullptr);
        }
        // A second pass is needed because the talker lists name clients that the first loop had
        // not added yet.
        for (uint32_t id = 1; id <= kPeers; ++id)
            VoipTunnelClientRefreshSendMask(relay_, VoipTunnelClientListMatchId(relay_, id * 100));
    }
    void TearDown() override {
        // The relay goes first, while the socket layer it uses and the event record it reports to
        // still exist. The leak check comes last, once everything has been released.
        VoipTunnelDestroy(relay_);
        NetTickSetSource(nullptr, nullptr);
        EXPECT_EQ(SocketDestroy(0), 0);
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u);
    }
    // Makes every peer known to the relay: each pings itself.
    void Introduce() {
        for (uint32_t index = 0; index < kPeers; ++index) {
            peers_[index].SendTo(port_, VoicePacket("PNG", (index + 1) * 100, (index + 1) * 100, "hi"));
            // The echo proves that the relay has handled the packet and learned this peer's port,
            // so later steps need no further waiting.
            ASSERT_EQ(Payload(peers_[index].ReceiveWithin(5000)), "hi") << "peer " << index;
        }
    }
    // A timeout or a packet shorter than the header gives "(none)", which keeps it distinct from a
    // packet with an empty payload.
    static std::string Payload(const std::string& packet) { return packet.size() >= 14 ? packet.substr(14) : "(none)"; }
    VoipTunnelClientT* Client(uint32_t id) { return VoipTunnelClientListMatchId(relay_, id); }

    static constexpr uint32_t kPeers = 6;
    tavvytest::CountingAllocator allocator_;
    VoipTunnelRefT* relay_ = nullptr;
    int32_t port_ = 0;
    RelayEvents events_;
    // Index n speaks for client (n + 1) * 100, so peers_[5] is client 600.
    PosixPeer peers_[kPeers];
};

TEST_F(VoiceRelay, ControlPacketsGoToTheNamedClientAndVoiceFollowsBothMasks) {
    Introduce();
    // The third letter of the type carries the sender's version, here 'c'; the word 200 routes the
    // packet to peers_[1].
    const std::string co = VoicePacket("COc", 100, 200, "version");
    peers_[0].SendTo(port_, co);
    EXPECT_EQ(peers_[1].ReceiveWithin(5000), co) << "forwarded unchanged";
    EXPECT_EQ(Client(100)->uVoipVersion, 'c');
    peers_[0].SendTo(port_, VoicePacket("COd", 100, 200, ""));
    // Waiting for the forwarded packet ensures that the relay has processed it before the version
    // is read.
    peers_[1].ReceiveWithin(5000);
    EXPECT_EQ(Client(100)->uVoipVersion, 'c') << "the first version stays";

    // Client 100 may not talk to 400; asks for members 2 (300) and 3 (400).
    Client(100)->iNumTalkers = 3;
    // The shortened list names 100, 200 and 300, which are positions 0 to 2, hence the mask 0x7.
    VoipTunnelClientRefreshSendMask(relay_, Client(100));
    EXPECT_EQ(Client(100)->uGameSendMask, 0x7u);
    // 0xC asks for bits 2 and 3; combined with the game mask 0x7 only bit 2 is left, which is
    // client 300.
    const std::string mic = VoicePacket("MIC", 100, 0x0000000Cu, "voice");
    peers_[0].SendTo(port_, mic);
    EXPECT_EQ(peers_[2].ReceiveWithin(5000), mic) << "member 2 is in both masks";
    // Absence is shown by order: this ping is sent after the voice packet, so voice forwarded to
    // client 400 would have been read first.
    peers_[0].SendTo(port_, VoicePacket("PNG", 100, 400, "witness"));
    EXPECT_EQ(Payload(peers_[3].ReceiveWithin(5000)), "witness") << "member 3 got no voice before the witness";
    // The mask is stored as the client asked for it, without the game mask applied.
    EXPECT_EQ(Client(100)->uSendMask, 0x0000000Cu);

    // A prefixed packet keeps its prefix and length.
    const std::string prefixed = std::string("\x01\x02", 2) + VoicePacket("PNG", 300, 500, "p");
    peers_[2].SendTo(port_, prefixed);
    EXPECT_EQ(peers_[4].ReceiveWithin(5000), prefixed);
}

TEST_F(VoiceRelay, AVersionBSenderNeverChangesItsSendMask) {
    Introduce();
    peers_[1].SendTo(port_, VoicePacket("COb", 200, 100, ""));
    // Makes sure the version is registered before the voice packet is sent, and takes the control
    // packet off the queue so that the loop below reads voice first.
    peers_[0].ReceiveWithin(5000);
    peers_[1].SendTo(port_, VoicePacket("MIC", 200, 0x1u, "v"));
    // Position 1 is left out because it is the sender. The packet asked for member 0 alone, yet
    // the other members get it as well.
    for (uint32_t index : {0u, 2u, 3u, 4u, 5u})
        EXPECT_EQ(Payload(peers_[index].ReceiveWithin(5000)), "v") << "broadcast reaches member " << index;
    EXPECT_EQ(Client(200)->uSendMask, 0xFFFFFFFFu);
}

TEST_F(VoiceRelay, FourBroadcastersAtMostAndASilentOneFreesItsSlot) {
    Introduce();
    for (uint32_t talker = 0; talker < 5; ++talker) {
        // These senders have announced no version, and their mask of 0 does not keep the voice
        // from reaching the sixth peer.
        peers_[talker].SendTo(port_, VoicePacket("MIC", (talker + 1) * 100, 0, "t" + std::to_string(talker)));
        // The sixth peer hears every granted talker; a refused one shows as the next one arriving first.
        if (talker < 4) {
            EXPECT_EQ(Payload(peers_[5].ReceiveWithin(5000)), "t" + std::to_string(talker));
        }
    }
    // Client 100 already holds a slot, so its packet passes. Had the fifth talker's "t4" been
    // forwarded, it would have been read here instead.
    peers_[0].SendTo(port_, VoicePacket("MIC", 100, 0, "again"));
    EXPECT_EQ(Payload(peers_[5].ReceiveWithin(5000)), "again") << "the fifth talker's voice was dropped";
    EXPECT_EQ(VoipTunnelStatus(relay_, TavvyFourCC("vddm"), 0, nullptr, 0), 1);
    EXPECT_EQ(VoipTunnelStatus(relay_, TavvyFourCC("vmtm"), 0, nullptr, 0), 1);
    EXPECT_EQ(events_.Count(VOIPTUNNEL_EVENT_MAX_GAMEBROADCASTERS), 1);

    // The clock has stood still since the first voice packet, so this single step puts the four
    // talkers past the 1000 ms limit together. The slots are released by the update call, and the
    // event comes once for the game, not once per talker.
    tavvytest::UdpNow() += 1001;
    VoipTunnelUpdate(relay_);
    EXPECT_EQ(events_.Count(VOIPTUNNEL_EVENT_AVAIL_GAMEBROADCASTERS), 1);
    // Client 500 is the talker that was refused above.
    peers_[4].SendTo(port_, VoicePacket("MIC", 500, 0, "now"));
    EXPECT_EQ(Payload(peers_[5].ReceiveWithin(5000)), "now") << "slots are free again after 1000 ms of silence";
}

TEST_F(VoiceRelay, ALearnedSourceIsKeptUntilSilenceClearsIt) {
    Introduce();
    const uint16_t learned = Client(100)->uRemotePort;
    EXPECT_EQ(learned, peers_[0].Port());
    // Same loopback address but another port, sending under the id of client 100.
    PosixPeer impostor;
    impostor.SendTo(port_, VoicePacket("PNG", 100, 200, "spoof"));
    // Both pings go to client 200 and the impostor's went out first, so reading "real" first means
    // that "spoof" was dropped.
    peers_[0].SendTo(port_, VoicePacket("PNG", 100, 200, "real"));
    EXPECT_EQ(Payload(peers_[1].ReceiveWithin(5000)), "real") << "the impostor's packet was not routed";
    EXPECT_EQ(Client(100)->uRemotePort, learned) << "nor did it move the client";

    // The other clients have been silent just as long, so several may be reported dead; the event
    // count is therefore checked as a minimum.
    tavvytest::UdpNow() += 15001;
    VoipTunnelUpdate(relay_);
    EXPECT_EQ(Client(100)->uRemotePort, 0);
    EXPECT_GE(events_.Count(VOIPTUNNEL_EVENT_DEADVOICE), 1);
    // With its port forgotten the client receives nothing; a packet from a new source is learned.
    peers_[1].SendTo(port_, VoicePacket("PNG", 200, 100, "lost"));
    // The ping before this one also made client 200 known again after its own silence, without
    // which "moved" could not be delivered to it.
    impostor.SendTo(port_, VoicePacket("PNG", 100, 200, "moved"));
    EXPECT_EQ(Payload(peers_[1].ReceiveWithin(5000)), "moved");
    EXPECT_EQ(Client(100)->uRemotePort, impostor.Port());
    // No wait is needed: the relay handled "lost" before "moved", and "moved" has already arrived.
    EXPECT_EQ(impostor.ReceiveWithin(0), "") << "the ping sent while the port was unknown went nowhere";
}

TEST_F(VoiceRelay, DeletingAMemberRenumbersOrKeepsPositions) {
    VoipTunnelGameT game;
    // Both rounds work on the same game. Keeping positions, deleting 200 turns 100, 200, 300, 400
    // into 100, 0, 300, 400; deleting 300 without keeping them then gives 100, 0, 400, with 500
    // and 600 following. The hole from the first round stays.
    for (int keep : {1, 0}) {
        VoipTunnelControl(relay_, TavvyFourCC("dcst"), keep);
        VoipTunnelClientListDel(relay_, Client(keep ? 200 : 300), -1);
        ASSERT_EQ(VoipTunnelStatus(relay_, TavvyFourCC("game"), 0, &game, sizeof(game)), 0);
        if (keep) {
            EXPECT_EQ(game.aClientList[1], 0u) << "position 1 stays empty";
            EXPECT_EQ(game.aClientList[2], 300u);
        } else {
            EXPECT_EQ(game.aClientList[1], 0u);
            EXPECT_EQ(game.aClientList[2], 400u) << "later members moved down";
        }
    }
    EXPECT_EQ(VoipTunnelStatus(relay_, TavvyFourCC("nusr"), -1, nullptr, 0), 4);
    EXPECT_EQ(Client(200), nullptr);
    EXPECT_NE(Client(600), nullptr) << "the lookup table was rebuilt";
    // Bit 0x2 stands for position 1, which has been empty since the first round.
    EXPECT_EQ(Client(100)->uGameSendMask & 0x2u, 0u) << "masks were refreshed";
    // The return value is the number of clients removed with the game: six less the two deleted
    // above.
    EXPECT_EQ(VoipTunnelGameListDel(relay_, 0), 4);
    EXPECT_EQ(VoipTunnelStatus(relay_, TavvyFourCC("nusr"), -1, nullptr, 0), 0);
}

// Uses its own small relay with room for two clients and two games, so that the limits are reached
// after a few calls.
TEST(VoiceRelayRules, AddRefusalsAndLinearLookup) {
    tavvytest::CountingAllocator allocator;
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator);
    ASSERT_EQ(SocketCreate(0), 0);
    VoipTunnelRefT* relay = VoipTunnelCreate(tavvytest::FreeLoopbackPort(), 2, 2);
    ASSERT_NE(relay, nullptr);
    // Valid indices are 0 and 1, so 2 is out of range; adding index 1 twice gives a different
    // code, -2.
    EXPECT_EQ(VoipTunnelGameListAdd(relay, 2), -1);
    EXPECT_EQ(VoipTunnelGameListAdd(relay, 1), 0);
    EXPECT_EQ(VoipTunnelGameListAdd(relay, 1), -2);
    VoipTunnelClientT client;
    std::memset(&client, 0, sizeof(client));
    struct Case {
        int16_t game;
        uint32_t id;
        int32_t result;
    } cases[] = {{5, 7, -2}, {0, 7, -3}, {1, 7, 0}, {1, 7, -5}, {1, 8, 0}, {1, 9, -1}};
    // The order matters, as each result depends on what the earlier entries left. Game 5 is out of
    // range and game 0 was not added; client 7 is accepted once and then refused as a duplicate;
    // client 8 takes the last place, so client 9 finds the relay full.
    for (const Case& entry : cases) {
        client.iGameIdx = entry.game;
        client.uClientId = entry.id;
        VoipTunnelClientT* added = nullptr;
        EXPECT_EQ(VoipTunnelClientListAdd2(relay, &client, &added), entry.result) << "game " << entry.game << " id " << entry.id;
    }
    EXPECT_EQ(VoipTunnelClientListMatchId(relay, 8)->uClientId, 8u) << "found without a lookup table";
    // Id 0 marks an empty position in a game's client list and so matches no client.
    EXPECT_EQ(VoipTunnelClientListMatchId(relay, 0), nullptr);
    VoipTunnelDestroy(relay);
    EXPECT_EQ(SocketDestroy(0), 0);
    TavvyMemGroupLeave();
    EXPECT_EQ(allocator.Live(), 0u);
}

// Starts the voice layer and leaves the groups to each test. A test has to destroy every group it
// creates, since the manager's memory is released with the last one and TearDown expects nothing
// to be left.
class VoiceGroups : public testing::Test {
protected:
    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        voip_ = VoipStartup(8, 1);
        ASSERT_NE(voip_, nullptr);
    }
    void TearDown() override {
        VoipShutdown(voip_);
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u) << "the manager is freed with its last group";
    }
    tavvytest::CountingAllocator allocator_;
    VoipRefT* voip_ = nullptr;
};

TEST_F(VoiceGroups, EightGroupsAtMostAndAFreshManagerAfterTheLast) {
    VoipGroupRefT* groups[8];
    for (auto& group : groups) {
        group = VoipGroupCreate();
        ASSERT_NE(group, nullptr);
    }
    EXPECT_EQ(VoipGroupCreate(), nullptr) << "a ninth group";
    // The same call succeeds at the end of this test, when a single group exists.
    EXPECT_EQ(VoipGroupControl(groups[0], TavvyFourCC("lusr"), 1, const_cast<char*>("me")), -1)
        << "refused while several managers hold groups";
    VoipGroupDestroy(groups[3]);
    // Destroying one group makes its place available again although the other seven remain.
    groups[3] = VoipGroupCreate();
    EXPECT_NE(groups[3], nullptr);
    for (auto* group : groups)
        VoipGroupDestroy(group);
    EXPECT_EQ(allocator_.Live(), 1u) << "only the voice layer's record is left";
    // The manager went away with the last group, so this call has to set up a new one.
    VoipGroupRefT* fresh = VoipGroupCreate();
    EXPECT_EQ(VoipGroupControl(fresh, TavvyFourCC("lusr"), 1, const_cast<char*>("me")), 0);
    VoipGroupDestroy(fresh);
}

TEST_F(VoiceGroups, SlotsFillInOrderAndARemovalPassVisitsEverySharingGroup) {
    VoipGroupRefT* group = VoipGroupCreate();
    VoipGroupRefT* other = VoipGroupCreate();
    for (int32_t slot = 0; slot < 5; ++slot) {
        const std::string id = "peer" + std::to_string(slot);
        // Index -1 leaves the choice to the group, which hands out 0 to 4 in turn. Slot 3 gets
        // client id 13, the one the second group uses to name the same remote.
        EXPECT_EQ(VoipGroupConnect(group, -1, id.c_str(), 0x7F000001u, 6000, 6000, static_cast<uint32_t>(slot + 10), 0),
                  slot);
    }
    // The same remote at the same index: the second group shares engine
    // connection 3; a different remote asking for a taken index gets a free one.
    EXPECT_EQ(VoipGroupConnect(other, 3, "peer3", 0x7F000001u, 6000, 6000, 13, 0), 3);
    // The result is the slot within this group, not the engine's connection number: slot 4 is free
    // here even though the first group's peer4 already holds engine connection 4.
    EXPECT_EQ(VoipGroupConnect(other, 4, "stranger", 0x7F000002u, 6000, 6000, 42, 0), 4);
    // Zero means a slot that is in use but silent, whereas an unused slot reports the inactive
    // flag.
    EXPECT_EQ(VoipGroupRemote(group, 4), 0u) << "nothing heard from the remote: no status bits";
    EXPECT_EQ(VoipGroupRemote(group, 7), VOIPGROUP_REMOTE_INACTIVE);
    EXPECT_EQ(VoipGroupDisconnect(group, 7), -1);
    // Disconnecting does not free the slot: slot 2 is still expected to be active after the
    // removal below.
    EXPECT_EQ(VoipGroupDisconnect(group, 2), 0);
    // The engine keeps no references: removing a slot ends its connection for
    // every group bound to it, and only for those.
    VoipGroupRemove2(group, 3);
    EXPECT_EQ(VoipGroupRemote(group, 3), VOIPGROUP_REMOTE_INACTIVE);
    EXPECT_EQ(VoipGroupRemote(other, 3), VOIPGROUP_REMOTE_INACTIVE) << "the sharing group was visited too";
    EXPECT_EQ(VoipGroupRemote(other, 4), 0u) << "the stranger's connection stays";
    for (int32_t slot : {0, 1, 2, 4})
        EXPECT_EQ(VoipGroupRemote(group, slot), 0u) << "slot " << slot << " stays active";
    // The removal left a gap at 3, which is filled before slot 5 is considered.
    EXPECT_EQ(VoipGroupConnect(group, -1, "again", 0, 0, 0, 99, 0), 3) << "the first inactive slot";
    // Clearing empties the slots but leaves the group itself, which still has to be destroyed.
    VoipGroupClear(group);
    for (int32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(VoipGroupRemote(group, slot), VOIPGROUP_REMOTE_INACTIVE) << "slot " << slot;
    VoipGroupDestroy(other);
    VoipGroupDestroy(group);
}

}  // namespace

namespace {

// The voice stand-in's link check over real loopback datagrams: it probes
// each remote from its voice port and reports a connection connected only
// once a datagram from that connection's own address arrives.
TEST(VoiceStandIn, ReportsARemoteConnectedOnlyOnceItsOwnDatagramsArrive) {
    tavvytest::CountingAllocator allocator;
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator);
    ASSERT_EQ(SocketCreate(0), 0);
    VoipRefT* voip = VoipStartup(8, 1);
    ASSERT_NE(voip, nullptr);
    const uint16_t voicePort = tavvytest::FreeLoopbackPort();
    ASSERT_NE(voicePort, 0);
    tavvytest::PosixPeer remote;
    // A second loopback address, so that the two remotes differ by address and not just by port.
    tavvytest::PosixPeer other(0x7F000002u);
    const int32_t first = VoipConnect(voip, 2, "remote", 0x7F000001u, static_cast<uint32_t>(remote.Port()), voicePort, 7, 0);
    const int32_t second = VoipConnect(voip, 3, "other", 0x7F000002u, static_cast<uint32_t>(other.Port()), voicePort, 8, 0);
    // The remote port equals the voice port, so the engine's probe comes back to its own socket.
    // This checks that hearing itself does not count as a connection.
    const int32_t self = VoipConnect(voip, 4, "self", 0x7F000001u, voicePort, voicePort, 9, 0);
    EXPECT_EQ(first, 2) << "the index asked for";
    EXPECT_EQ(second, 3);
    EXPECT_EQ(self, 4);
    EXPECT_EQ(VoipRemote(voip, self), 0) << "its probe goes to the engine's own port";
    EXPECT_EQ(VoipRemote(voip, first), 0) << "nothing heard yet";
    int32_t fromPort = 0;
    const std::string probe = remote.ReceiveWithin(5000, &fromPort);
    EXPECT_EQ(probe.substr(0, 4), "vprb") << "the probe reaches the remote";
    // Four bytes of tag and four of token.
    EXPECT_EQ(probe.size(), 8u) << "its tag and the engine's token";
    EXPECT_EQ(fromPort, voicePort) << "from the voice port";

    // Datagrams are read in arrival order: once the other address's one is
    // taken, the engine's own probe (sent before it) has been read too.
    other.SendTo(voicePort, "hello");
    // The step function is empty because datagrams are taken in by the socket layer's receive
    // thread; the loop just polls the status until it changes or ten seconds pass.
    EXPECT_TRUE(tavvytest::RunUntil([] {}, [&] { return VoipRemote(voip, second) == 0x01; }, std::chrono::seconds(10)))
        << "the other address's datagram makes its connection connected";
    EXPECT_EQ(VoipRemote(voip, first), 0) << "a datagram from another address does not count";
    EXPECT_EQ(VoipRemote(voip, self), 0) << "the engine's own probe does not count";
    remote.SendTo(voicePort, "hello");
    EXPECT_TRUE(tavvytest::RunUntil([] {}, [&] { return VoipRemote(voip, first) == 0x01; }, std::chrono::seconds(10)))
        << "the remote's datagram makes it connected";

    VoipDisconnect(voip, first);
    // The status drops to 0, but the connection keeps its index until it is removed.
    EXPECT_EQ(VoipRemote(voip, first), 0) << "disconnected";
    VoipRemove(voip, first);
    // Connections above the removed one move down by one: the one at 3 is now at 2. The indices
    // saved in second and self no longer fit after this point.
    EXPECT_EQ(VoipRemote(voip, 2), 0x01) << "the other address's connection moved down into the freed one";
    // Shut down before the socket layer, because the engine still holds the socket of the voice
    // port.
    VoipShutdown(voip);
    EXPECT_EQ(SocketDestroy(0), 0);
    TavvyMemGroupLeave();
    EXPECT_EQ(allocator.Live(), 0u) << "the voice port's socket is closed with the engine";
}

}  // namespace
