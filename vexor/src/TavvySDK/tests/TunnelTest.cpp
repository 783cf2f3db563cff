// The packet tunnel against a hand-written peer on loopback whose ARC4
// keystream comes from libcrypto: packets are built and read here without
// the library's cipher or parser.
#include <gtest/gtest.h>

#include <openssl/rc4.h>

#include <cstring>
#include <string>
#include <vector>

#include "TavvySDK/proto/prototunnel.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvyTestSupport.h"
#include "UdpPairSupport.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using tavvytest::PosixPeer;

// One sub-packet: the port index from the low 4 bits of its header word, and its payload. Index 7
// is the control sub-packet.
struct Sub {
    int index;
    std::string data;
};

// One direction's keystream as the peer keeps it.
class OracleStream {
public:
    // RC4 is its own inverse, so one class serves for building and for reading. A copy of the
    // object is a snapshot of cipher state and position, which the tests use to build a packet
    // without moving the real stream.
    explicit OracleStream(const std::string& key) {
        RC4_set_key(&rc4_, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    }
    // Works in place and advances the cipher only. position_ stays behind until Finish is called
    // with the packet's whole covered length.
    void Apply(uint8_t* data, size_t length) { RC4(&rc4_, length, data, data); }
    void Skip(size_t length) {
        std::vector<uint8_t> scratch(length);
        Apply(scratch.data(), length);
    }
    // Consumes whole words for `covered` bytes, as both ends do.
    void Finish(size_t covered) {
        // For 17 covered bytes this adds 4 words, then the remainder of 1 skips 3 keystream bytes
        // and adds a fifth word, so 20 keystream bytes match 5 words. The cast lets the count wrap
        // from 65535 to 0.
        position_ = static_cast<uint16_t>(position_ + covered / 4);
        if (covered % 4 != 0) {
            Skip(4 - covered % 4);
            position_ = static_cast<uint16_t>(position_ + 1);
        }
    }
    // Moves cipher and position together, as if packets covering this many words had been lost. It
    // must start on a word boundary, so after Finish and not between Apply and Finish.
    void Jump(uint16_t words) {
        Skip(4u * words);
        position_ = static_cast<uint16_t>(position_ + words);
    }
    uint16_t Position() const { return position_; }

private:
    RC4_KEY rc4_;
    uint16_t position_ = 0;
};

// Index 7 is encrypted whatever the table says. Other indexes read the table directly, so a packet
// with an index above 7 needs the 16-entry wideFlags_.
bool Encrypted(int index, const uint8_t* flags) {
    return index == 7 || (flags[index] & 1) != 0;
}

// Builds a tunnel packet; the subs must list encrypted-class ones first.
std::string BuildPacket(OracleStream* stream, const std::vector<Sub>& subs, const uint8_t* flags) {
    // Holds the place of the leading 16-bit field, which is filled in last because its meaning
    // depends on the mode.
    std::string packet(2, '\0');
    // The covered length is 2 bytes for each header plus the payloads of the encrypted class;
    // clear payloads do not count.
    size_t covered = 2 * subs.size();
    for (const Sub& sub : subs) {
        // The length sits in the upper 12 bits and the index in the lower 4: 5 bytes for index 0
        // give 0x0050, 6 bytes for index 1 give 0x0061.
        const uint16_t word = static_cast<uint16_t>(sub.data.size() * 16 + static_cast<size_t>(sub.index));
        packet += static_cast<char>(word >> 8);
        packet += static_cast<char>(word & 0xFF);
        if (Encrypted(sub.index, flags))
            covered += sub.data.size();
    }
    // Payloads follow after all headers. With the encrypted ones first, the covered bytes form a
    // single run from byte 2, which one Apply call can encrypt.
    for (const Sub& sub : subs)
        packet += sub.data;
    if (stream != nullptr) {
        // The position has to be written before Finish moves it, since the reader needs the place
        // where this packet's keystream starts. These two bytes themselves travel in clear.
        packet[0] = static_cast<char>(stream->Position() >> 8);
        packet[1] = static_cast<char>(stream->Position() & 0xFF);
        stream->Apply(reinterpret_cast<uint8_t*>(&packet[2]), covered);
        stream->Finish(covered);
    } else {
        // Without a cipher the same field carries the covered length instead of a stream position.
        packet[0] = static_cast<char>(covered >> 8);
        packet[1] = static_cast<char>(covered & 0xFF);
    }
    return packet;
}

// Reads a tunnel packet; empty when its headers do not add up.
std::vector<Sub> ReadPacket(OracleStream* stream, std::string packet, const uint8_t* flags) {
    std::vector<Sub> subs;
    // The packet was taken by value, so decrypting in place leaves the caller's copy as it
    // arrived. The leading field is not looked at here: the caller's stream must already stand at
    // the packet's position.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&packet[0]);
    // `offset` adds up the sizes the headers claim while `at` walks the headers themselves. For a
    // 25-byte packet with payloads of 6, 5 and 6 bytes, offset goes 2, 10, 17, 25 and the loop
    // ends with at = 8, the first payload byte.
    size_t offset = 2;
    size_t at = 2;
    size_t encrypted = 0;
    while (offset < packet.size()) {
        if (stream != nullptr)
            stream->Apply(bytes + at, 2);
        const uint16_t word = static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
        // Only the length is known so far; the string is a placeholder of that size until the
        // payloads are decrypted.
        subs.push_back({word & 15, std::string(word >> 4, '\0')});
        if (Encrypted(word & 15, flags))
            encrypted += word >> 4;
        offset += (word >> 4) + 2;
        at += 2;
    }
    // Also catches an empty string, such as a receive that got nothing, because offset starts at
    // 2. After this return the stream has used header bytes without Finish, so it no longer fits
    // the packets that follow.
    if (offset != packet.size())
        return {};
    if (stream != nullptr) {
        // The payloads continue the keystream where the last header stopped. Finish is called once
        // with the total, because the padding to a whole word comes once per packet and not once
        // per header.
        stream->Apply(bytes + at, encrypted);
        stream->Finish(2 * subs.size() + encrypted);
    }
    for (Sub& sub : subs) {
        sub.data = packet.substr(at, sub.data.size());
        at += sub.data.size();
    }
    return subs;
}

std::string Control(uint32_t clientId, uint8_t matched) {
    // A zero byte, the client id with its high byte first, then the matched flag: Control(0x22, 1)
    // is 00 00 00 00 22 01. The explicit length below is needed because the bytes contain zeros.
    const char bytes[6] = {0, char(clientId >> 24), char(clientId >> 16), char(clientId >> 8), char(clientId),
                           char(matched)};
    return std::string(bytes, 6);
}

// Sets up a real tunnel and a local socket that stands for the game; a PosixPeer in each test
// plays the far end. Data goes out through SendVirtual and ProtoTunnelUpdate to the peer, and
// comes back from the peer's SendTo on tunnelPort_ to ReceiveLocal.
class Tunnel : public testing::Test {
protected:
    void SetUp() override {
        // Entered before anything else is created, so that the blocks of the socket layer and the
        // tunnel are counted and can be checked for leaks in TearDown.
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_EQ(SocketCreate(0), 0);
        // Room for four tunnels, which the full-table test relies on.
        tunnel_ = ProtoTunnelCreate(4, 0);
        ASSERT_NE(tunnel_, nullptr);
        // Our own client id; the tests expect it back as Control(0x11, ...) in the packets the
        // tunnel sends.
        ProtoTunnelControl(tunnel_, TavvyFourCC("clid"), 0x11, 0, nullptr);
        tunnelPort_ = ProtoTunnelStatus(tunnel_, TavvyFourCC("lprt"), 0, nullptr, 0);
        gamePort_ = tavvytest::FreeLoopbackPort();
        voicePort_ = tavvytest::FreeLoopbackPort();
        local_ = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
        TavvySockaddrT bindAddr;
        SockaddrInit(&bindAddr, TAVVY_AF_INET);
        // Payloads for port index 0 are delivered to this port, so local_ has to own it before a
        // peer sends anything.
        SockaddrInSetPort(&bindAddr, gamePort_);
        ASSERT_EQ(SocketBind(local_, &bindAddr, sizeof(bindAddr)), 0);
    }
    void TearDown() override {
        // Taken down in reverse: the socket and the tunnel go before the socket layer they use,
        // and the count is checked last. Tests that leave tunnels allocated also check here that
        // ProtoTunnelDestroy releases them.
        SocketClose(local_);
        ProtoTunnelDestroy(tunnel_);
        EXPECT_EQ(SocketDestroy(0), 0);
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u);
    }
    ProtoTunnelInfoT Info(uint32_t remoteId, int32_t remotePort) const {
        ProtoTunnelInfoT info;
        // Zeroes the remaining port entries and flags, leaving indexes 0 and 1 as the ones in use.
        std::memset(&info, 0, sizeof(info));
        info.uRemoteClientId = remoteId;
        info.uRemoteAddr = 0x7F000001u;
        info.uRemotePort = static_cast<uint16_t>(remotePort);
        info.aRemotePortList[0] = static_cast<uint16_t>(gamePort_);
        // Index 0 is encrypted and index 1 stays clear. flags_ describes the same layout to the
        // peer's side, so the two must change together.
        info.aPortFlags[0] = PROTOTUNNEL_PORTFLAG_ENCRYPTED;
        info.aRemotePortList[1] = static_cast<uint16_t>(voicePort_);
        return info;
    }
    // Gives the tunnel id, which doubles as its virtual address, or -1 when the table is full. A
    // second call for the same peer with another key returns the same id.
    int32_t Alloc(const ProtoTunnelInfoT& info, const char* key) { return ProtoTunnelAlloc(tunnel_, &info, key); }
    // Sends from the local socket to the tunnel's virtual address.
    int32_t SendVirtual(uint32_t tunnelId, int32_t port, const std::string& data) {
        TavvySockaddrT to;
        SockaddrInit(&to, TAVVY_AF_INET);
        SockaddrInSetAddr(&to, tunnelId);
        SockaddrInSetPort(&to, port);
        // The destination is the tunnel id used as an address, so the tunnel takes the datagram
        // and queues it; the result is still the full payload length.
        return SocketSendto(local_, data.data(), static_cast<int32_t>(data.size()), 0, &to, sizeof(to));
    }
    // What the local socket received through the tunnel, with its source.
    std::string ReceiveLocal(TavvySockaddrT* from = nullptr) {
        char buffer[2048];
        int32_t length = 0;
        TavvySockaddrT source;
        // Polls until a datagram with content arrives or RunUntil's 30 seconds run out. A timeout
        // gives an empty string, which the comparison in the calling test reports.
        tavvytest::RunUntil(
            [&] {
                int32_t fromLength = sizeof(source);
                length = SocketRecvfrom(local_, buffer, sizeof(buffer), 0, &source, &fromLength);
            },
            [&] { return length > 0; });
        if (from != nullptr)
            *from = source;
        return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    }
    // Nothing arrives for a moment: the peer's next good packet is the witness.
    void ExpectDropped(PosixPeer& peer, const std::string& bad, OracleStream* stream, const uint8_t* flags,
                       const char* what) {
        // The bad packet goes first, so anything it delivered would be read in place of "after".
        // The good packet is built from the caller's stream and advances it, so that stream must
        // stand where the tunnel expects the next packet.
        peer.SendTo(tunnelPort_, bad);
        peer.SendTo(tunnelPort_, BuildPacket(stream, {{0, "after"}}, flags));
        EXPECT_EQ(ReceiveLocal(), "after") << what << ": the bad packet delivered nothing";
    }

    // A tunnel to `peer` under "key-one" that has matched it with a first
    // packet carrying `first`: `stream` is the peer's stream towards us after
    // that packet. Returns the tunnel id.
    int32_t MatchPeer(PosixPeer& peer, OracleStream* stream, const std::string& first = "matched") {
        // The stream must be fresh, since this is the peer's first packet. Reading the payload
        // back proves the match and leaves the local socket's queue empty for the test.
        const int32_t id = Alloc(Info(0x22, peer.Port()), "key-one");
        peer.SendTo(tunnelPort_, BuildPacket(stream, {{7, Control(0x22, 0)}, {0, first}}, flags_));
        EXPECT_EQ(ReceiveLocal(), first) << "the peer's first packet matches the tunnel";
        return id;
    }

    tavvytest::CountingAllocator allocator_;
    ProtoTunnelRefT* tunnel_ = nullptr;
    SocketT* local_ = nullptr;
    int32_t tunnelPort_ = 0;
    int32_t gamePort_ = 0;
    int32_t voicePort_ = 0;
    const uint8_t flags_[8] = {1, 0, 0, 0, 0, 0, 0, 1};
    // Every port index of a header word encrypted-class: headers above 7 still walk.
    const uint8_t wideFlags_[16] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

TEST_F(Tunnel, GathersDatagramsIntoOnePacketWithControlAndEncryptedClassFirst) {
    PosixPeer peer;
    const int32_t id = Alloc(Info(0x22, peer.Port()), "key-one");
    ASSERT_EQ(id, 0x01000000);
    // Queued first on purpose: voice has port index 1, the clear class, and must still end up
    // behind the encrypted payload.
    EXPECT_EQ(SendVirtual(static_cast<uint32_t>(id), voicePort_, "voice!"), 6) << "taken by the tunnel";
    EXPECT_EQ(SendVirtual(static_cast<uint32_t>(id), gamePort_, "hello"), 5);
    ProtoTunnelUpdate(tunnel_);
    const std::string packet = peer.ReceiveWithin(5000);
    // 2 bytes of position, three 2-byte headers, 6 of control, 5 of "hello" and 6 of "voice!" make
    // 25.
    ASSERT_EQ(packet.size(), 2u + 6u + 6u + 5u + 6u);
    EXPECT_EQ(packet.substr(0, 2), std::string(2, '\0')) << "first packet at stream position 0";
    OracleStream stream("key-one");
    const std::vector<Sub> subs = ReadPacket(&stream, packet, flags_);
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0].index, 7);
    EXPECT_EQ(subs[0].data, Control(0x11, 0)) << "our client id, not yet matched";
    EXPECT_EQ(subs[1].index, 0);
    EXPECT_EQ(subs[1].data, "hello") << "encrypted class before the clear one, although queued second";
    EXPECT_EQ(subs[2].index, 1);
    EXPECT_EQ(subs[2].data, "voice!");
    EXPECT_EQ(packet.substr(packet.size() - 6), "voice!") << "the clear class travels unencrypted";

    ProtoTunnelStatT sent;
    ASSERT_EQ(ProtoTunnelStatus(tunnel_, TavvyFourCC("snds"), 0, &sent, sizeof(sent)), 0);
    // The byte count takes in the position field and the headers, and the control sub-packet
    // counts as one of the three.
    EXPECT_EQ(sent.uTotalBytes, packet.size());
    EXPECT_EQ(sent.uPackets, 1);
    EXPECT_EQ(sent.uSubPackets, 3);

    // The second packet continues the keystream at the word after the first.
    EXPECT_EQ(SendVirtual(static_cast<uint32_t>(id), gamePort_, "again"), 5);
    ProtoTunnelUpdate(tunnel_);
    const std::string second = peer.ReceiveWithin(5000);
    ASSERT_GE(second.size(), 2u);
    // The first packet covered 6 header bytes, 6 of control and 5 of "hello", 17 in all. That
    // rounds up to 5 words, so this packet must start at position 5; the clear "voice!" uses no
    // keystream.
    EXPECT_EQ(((uint8_t(second[0]) << 8) | uint8_t(second[1])), stream.Position());
    const std::vector<Sub> next = ReadPacket(&stream, second, flags_);
    // The peer has sent nothing yet, so the control sub-packet is still in front of the data.
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[1].data, "again");
}

TEST_F(Tunnel, DeliversToTheBoundSocketFromTheVirtualAddressAndFinishesTheHandshake) {
    PosixPeer peer;
    const int32_t id = Alloc(Info(0x22, peer.Port()), "key-one");
    OracleStream toUs("key-one");
    // The 1 in the control sub-packet tells the tunnel that the peer already receives us.
    peer.SendTo(tunnelPort_, BuildPacket(&toUs, {{7, Control(0x22, 1)}, {0, "ping"}}, flags_));
    TavvySockaddrT from;
    EXPECT_EQ(ReceiveLocal(&from), "ping");
    EXPECT_EQ(SockaddrInGetAddr(&from), static_cast<uint32_t>(id)) << "arrives from the tunnel's virtual address";
    EXPECT_EQ(SockaddrInGetPort(&from), gamePort_);

    // The peer said it receives us: our packets carry no control sub-packet any more.
    SendVirtual(static_cast<uint32_t>(id), gamePort_, "pong");
    ProtoTunnelUpdate(tunnel_);
    // Each direction runs its own keystream from position 0 under the same key, so what toUs has
    // used does not matter here.
    OracleStream fromUs("key-one");
    const std::vector<Sub> subs = ReadPacket(&fromUs, peer.ReceiveWithin(5000), flags_);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].data, "pong");
}

TEST_F(Tunnel, SkipsLostPacketsDropsStaleOnesAndCountsAcrossTheWrap) {
    PosixPeer peer;
    OracleStream stream("key-one");
    MatchPeer(peer, &stream, "one");
    // Building the packet advances the stream although nothing is sent yet. "one" left the
    // position at 4 and "lost" takes 2 words, so "three" starts at 6 while the tunnel still stands
    // at 4.
    const std::string lost = BuildPacket(&stream, {{0, "lost"}}, flags_);
    peer.SendTo(tunnelPort_, BuildPacket(&stream, {{0, "three"}}, flags_));
    EXPECT_EQ(ReceiveLocal(), "three") << "decrypted after skipping the lost packet's words";
    // The held-back packet now arrives with position 4, behind the tunnel's 8.
    ExpectDropped(peer, lost, &stream, flags_, "a packet behind the stream");
    // Jumps that end past 65535 still count forward.
    for (uint16_t jump : {30000, 30000, 5000, 1000}) {
        // The stream stands at 10 here, and each "jump" packet covers 6 bytes, so 2 words. The
        // positions after each round are 30012, 60014, 65016 and, past the wrap, 482.
        stream.Jump(jump);
        peer.SendTo(tunnelPort_, BuildPacket(&stream, {{0, "jump"}}, flags_));
        EXPECT_EQ(ReceiveLocal(), "jump") << "at position " << stream.Position();
    }
    EXPECT_LT(stream.Position(), 2000) << "the stream position wrapped";
}

// A virtual game port receives by push: every piece of every packet must
// wait for the owner, who here reads only once all have arrived.
TEST_F(Tunnel, EveryPieceReachesAVirtualPortThatReadsLate) {
    const int32_t virtualPort = tavvytest::FreeLoopbackPort();
    SocketT* game = tavvytest::OpenVirtual(virtualPort);
    ASSERT_EQ(SocketInfo(game, TavvyFourCC("virt"), 0, nullptr, 0), 1);

    PosixPeer peer;
    ProtoTunnelInfoT info = Info(0x22, peer.Port());
    // Index 0 now leads to the virtual port, so the payloads go to `game` and not to local_.
    info.aRemotePortList[0] = static_cast<uint16_t>(virtualPort);
    const int32_t id = Alloc(info, "key-one");
    OracleStream stream("key-one");
    peer.SendTo(tunnelPort_, BuildPacket(&stream, {{7, Control(0x22, 1)}, {0, "one"}, {0, "two"}, {0, "three"}},
                                         flags_));
    peer.SendTo(tunnelPort_, BuildPacket(&stream, {{0, "four"}, {0, "five"}}, flags_));
    ProtoTunnelStatT received;
    // Reading starts only after both packets are counted, so nothing is picked up early and the
    // port has to hold several pieces at once.
    EXPECT_TRUE(tavvytest::WaitUntil([&] {
        return ProtoTunnelStatus(tunnel_, TavvyFourCC("rcvs"), 0, &received, sizeof(received)) == 0 &&
               received.uPackets == 2;
    })) << "both packets through the tunnel";

    // The receive count moves before the packet's pieces are pushed, so the
    // last pieces may still be on their way: each read waits a bounded time.
    for (const char* expected : {"one", "two", "three", "four", "five"}) {
        char buffer[64];
        TavvySockaddrT from;
        int32_t length = 0;
        tavvytest::WaitUntil([&] {
            int32_t fromLength = sizeof(from);
            length = SocketRecvfrom(game, buffer, sizeof(buffer), 0, &from, &fromLength);
            return length > 0;
        });
        // An assertion, not an expectation: after one missing piece the later comparisons would
        // have no data to work on.
        ASSERT_GT(length, 0) << "lost: " << expected;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), expected);
        EXPECT_EQ(SockaddrInGetAddr(&from), static_cast<uint32_t>(id));
    }
    SocketClose(game);
    SocketControl(nullptr, TavvyFourCC("vdel"), virtualPort, nullptr, nullptr);
}

TEST_F(Tunnel, PacketsThatFailTheirCheckDeliverNothing) {
    PosixPeer peer;
    OracleStream stream("key-one");
    const int32_t id = MatchPeer(peer, &stream, "first");
    struct Case {
        const char* what;
        std::vector<Sub> subs;
        // Bytes taken off the end after the packet is built. With 2, the header still claims 6
        // bytes while 4 are left.
        int cut;
    } cases[] = {
        {"a port index above 7", {{9, "nine"}}, 0},
        {"a control sub-packet of 4 bytes", {{7, std::string(4, '\0')}, {0, "x"}}, 0},
        {"lengths that overrun the datagram", {{0, "abcdef"}}, 2},
        {"an empty header area", {}, 0},
    };
    for (const Case& entry : cases) {
        // The refused packet is built from a copy, so the real stream stays put. The good packet
        // that follows uses the same position, which works only if the tunnel did not advance for
        // the bad one.
        OracleStream probe = stream;
        std::string bad = BuildPacket(&probe, entry.subs, wideFlags_);
        bad.resize(bad.size() - static_cast<size_t>(entry.cut));
        uint8_t scratch[PROTOTUNNEL_PACKET];
        // The check is called directly first and then exercised over the network with the same
        // bytes, so both the result and the effect on delivery are covered.
        EXPECT_EQ(ProtoTunnelValidatePacket(tunnel_, static_cast<uint32_t>(id), scratch,
                                            reinterpret_cast<const uint8_t*>(bad.data()), static_cast<int32_t>(bad.size()),
                                            "key-one"),
                  -1)
            << entry.what;
        ExpectDropped(peer, bad, &stream, flags_, entry.what);
    }
}

// A packet that fails its check names a stream position it has not earned:
// the tunnel must not move its own position to it, or the peer's packets
// behind that position would all be dropped as stale.
TEST_F(Tunnel, APacketThatFailsItsCheckLeavesTheStreamPosition) {
    PosixPeer peer;
    OracleStream stream("key-one");
    MatchPeer(peer, &stream);
    struct Case {
        const char* what;
        uint16_t ahead;
        bool keyed;  // encrypted with the tunnel's key at its claimed position
    } cases[] = {
        {"a port index above 7 under the right key, far ahead", 20000, true},
        {"the same one word ahead", 1, true},
        {"bytes under no key, far ahead", 30000, false},
    };
    for (const Case& entry : cases) {
        // Only the copy jumps ahead. The witness in ExpectDropped comes from the untouched stream,
        // so it would count as stale if the tunnel had followed the bad packet.
        OracleStream probe = stream;
        probe.Jump(entry.ahead);
        std::string bad = BuildPacket(entry.keyed ? &probe : nullptr, {{9, "nine"}}, wideFlags_);
        bad[0] = static_cast<char>(probe.Position() >> 8);
        bad[1] = static_cast<char>(probe.Position() & 0xFF);
        ExpectDropped(peer, bad, &stream, flags_, entry.what);
    }
}

TEST_F(Tunnel, ANinthDatagramFlushesTheEightAndNoPacketExceedsTheLimit) {
    PosixPeer peer;
    const int32_t id = Alloc(Info(0x22, peer.Port()), "key-one");
    // The queue holds eight datagrams, so the ninth forces them out and waits alone for the update
    // below.
    for (int index = 0; index < 9; ++index)
        EXPECT_EQ(SendVirtual(static_cast<uint32_t>(id), gamePort_, "d" + std::to_string(index)), 2);
    // One stream reads every packet of this test in order; leaving one out would put the later
    // ones out of step.
    OracleStream stream("key-one");
    std::vector<Sub> first = ReadPacket(&stream, peer.ReceiveWithin(5000), flags_);
    EXPECT_EQ(first.size(), 9u) << "control and eight queued, sent before any update";
    ProtoTunnelUpdate(tunnel_);
    std::vector<Sub> second = ReadPacket(&stream, peer.ReceiveWithin(5000), flags_);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].data, "d8");

    // Large datagrams with the control sub-packet still on: every packet stays within 1264 bytes.
    for (int size : {1250, 700, 600, 1252}) {
        // With control on, the overhead is 2 + 4 + 6 = 12 bytes, so 1252 fills the limit of 1264
        // exactly. No two neighbours fit together, even 700 + 600 being over it, which is why four
        // packets are expected.
        EXPECT_EQ(SendVirtual(static_cast<uint32_t>(id), gamePort_, std::string(static_cast<size_t>(size), 'z')), size);
    }
    ProtoTunnelUpdate(tunnel_);
    for (int packets = 0; packets < 4; ++packets) {
        const std::string packet = peer.ReceiveWithin(5000);
        ASSERT_FALSE(packet.empty());
        EXPECT_LE(packet.size(), 1264u);
        EXPECT_FALSE(ReadPacket(&stream, packet, flags_).empty());
    }
}

TEST_F(Tunnel, ASharedTunnelSwitchesToTheRemainingKeyAndTheReceiverReKeys) {
    PosixPeer peer;
    const int32_t id = Alloc(Info(0x22, peer.Port()), "key-one");
    // The second allocation adds a user and a key to the tunnel instead of taking another slot.
    EXPECT_EQ(Alloc(Info(0x22, peer.Port()), "key-two"), id) << "same peer, same tunnel";
    // Sending under key one moves the stream on.
    SendVirtual(static_cast<uint32_t>(id), gamePort_, "under-one");
    ProtoTunnelUpdate(tunnel_);
    OracleStream one("key-one");
    EXPECT_EQ(ReadPacket(&one, peer.ReceiveWithin(5000), flags_).size(), 2u);
    // The result is the number of users left. With key one gone, sending has to go on under key
    // two.
    EXPECT_EQ(ProtoTunnelFree(tunnel_, static_cast<uint32_t>(id), "key-one"), 1) << "one user left";
    SendVirtual(static_cast<uint32_t>(id), gamePort_, "under-two");
    ProtoTunnelUpdate(tunnel_);
    OracleStream two("key-two");
    // "under-one" covered 4 + 6 + 9 = 19 bytes, which is 5 words. Key two's keystream is therefore
    // entered 20 bytes in and not at its start.
    two.Jump(one.Position());
    std::vector<Sub> subs = ReadPacket(&two, peer.ReceiveWithin(5000), flags_);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[1].data, "under-two") << "the position is kept, the keystream is key two's";

    // Incoming: the peer switches keys mid-stream; the tunnel finds the key that fits.
    OracleStream inTwo("key-two");
    // Starts at position 0 although we have already sent packets: the receiving direction keeps a
    // position of its own.
    peer.SendTo(tunnelPort_, BuildPacket(&inTwo, {{7, Control(0x22, 0)}, {0, "in-two"}}, flags_));
    EXPECT_EQ(ReceiveLocal(), "in-two");
    EXPECT_EQ(Alloc(Info(0x22, peer.Port()), "key-three"), id);
    OracleStream inThree("key-three");
    // The packet under key two covered 16 bytes, exactly 4 words, so key three takes over at
    // position 4.
    inThree.Jump(inTwo.Position());
    peer.SendTo(tunnelPort_, BuildPacket(&inThree, {{0, "in-three"}}, flags_));
    EXPECT_EQ(ReceiveLocal(), "in-three");
    EXPECT_EQ(ProtoTunnelFree(tunnel_, static_cast<uint32_t>(id), "key-two"), 1);
    // Zero means the tunnel is gone, so the same call repeated no longer finds the id and gives
    // -1.
    EXPECT_EQ(ProtoTunnelFree(tunnel_, static_cast<uint32_t>(id), "key-three"), 0) << "the last user removes it";
    EXPECT_EQ(ProtoTunnelFree(tunnel_, static_cast<uint32_t>(id), "key-three"), -1);
}

TEST_F(Tunnel, FollowsAPeerThatArrivesFromAnotherAddressAndPort) {
    PosixPeer expected;
    PosixPeer translated;
    const int32_t id = Alloc(Info(0x22, expected.Port()), "key-one");
    OracleStream stream("key-one");
    // A stranger without the right client id is not taken for the peer.
    OracleStream stranger("key-one");
    // The key and position are right and only the client id is wrong. It comes from a separate
    // stream, so the genuine packet after it still starts at 0 and would be stale if this one had
    // been accepted.
    translated.SendTo(tunnelPort_, BuildPacket(&stranger, {{7, Control(0x99, 0)}, {0, "spoof"}}, flags_));
    translated.SendTo(tunnelPort_, BuildPacket(&stream, {{7, Control(0x22, 0)}, {0, "moved"}}, flags_));
    EXPECT_EQ(ReceiveLocal(), "moved");
    TavvySockaddrT real;
    // The address is the return value, while the port is read from the structure that was filled
    // in.
    EXPECT_EQ(ProtoTunnelStatus(tunnel_, TavvyFourCC("vtop"), id, &real, sizeof(real)), 0x7F000001);
    EXPECT_EQ(SockaddrInGetPort(&real), translated.Port()) << "the tunnel learned the translated port";
    SendVirtual(static_cast<uint32_t>(id), gamePort_, "reply");
    ProtoTunnelUpdate(tunnel_);
    OracleStream fromUs("key-one");
    const std::vector<Sub> subs = ReadPacket(&fromUs, translated.ReceiveWithin(5000), flags_);
    // The peer's flag was 0, so our control sub-packet is still sent, now with our own matched
    // flag set.
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].data, Control(0x11, 1)) << "we now report that we receive the peer";
    EXPECT_EQ(subs[1].data, "reply");
}

// Each end may reach the other at a different one of its addresses (a
// local one learned beside the server's): the replies of a peer that was
// matched at one address then come from another. The tunnel follows it
// there on its word (the control sub-packet), never on a stale packet, a
// packet without the word or a stranger's word.
TEST_F(Tunnel, FollowsAMatchedPeerToItsOtherAddress) {
    PosixPeer first;
    PosixPeer second;
    OracleStream stream("key-one");
    const int32_t id = MatchPeer(first, &stream, "at-first");
    // Built now but sent later: it has the right client id, yet its position falls behind once
    // "still-first" has been received.
    const std::string behind = BuildPacket(&stream, {{7, Control(0x22, 0)}, {0, "old"}}, flags_);
    first.SendTo(tunnelPort_, BuildPacket(&stream, {{0, "still-first"}}, flags_));
    EXPECT_EQ(ReceiveLocal(), "still-first");

    OracleStream stranger = stream;
    struct Refused {
        const char* what;
        std::string packet;
    };
    for (const Refused& refused :
         {Refused{"behind the stream", behind},
          Refused{"no control sub-packet", BuildPacket(&stream, {{0, "unnamed"}}, flags_)},
          Refused{"a stranger's id", BuildPacket(&stranger, {{7, Control(0x99, 0)}, {0, "stranger"}}, flags_)}}) {
        second.SendTo(tunnelPort_, refused.packet);
        first.SendTo(tunnelPort_, BuildPacket(&stream, {{0, "witness"}}, flags_));
        stranger = stream;
        EXPECT_EQ(ReceiveLocal(), "witness") << refused.what << ": nothing taken from the second address";
        TavvySockaddrT real;
        // Checked apart from the payload, because a tunnel could drop the data and still move its
        // address to the sender.
        ProtoTunnelStatus(tunnel_, TavvyFourCC("vtop"), id, &real, sizeof(real));
        EXPECT_EQ(SockaddrInGetPort(&real), first.Port()) << refused.what << ": the tunnel stays";
    }

    // The right client id at the stream's current position, from the second address: together
    // these make the tunnel move.
    second.SendTo(tunnelPort_, BuildPacket(&stream, {{7, Control(0x22, 0)}, {0, "at-second"}}, flags_));
    EXPECT_EQ(ReceiveLocal(), "at-second");
    TavvySockaddrT real;
    ProtoTunnelStatus(tunnel_, TavvyFourCC("vtop"), id, &real, sizeof(real));
    EXPECT_EQ(SockaddrInGetPort(&real), second.Port()) << "the tunnel follows the peer";
    // No control sub-packet is needed any more, since the second address is now the known one.
    second.SendTo(tunnelPort_, BuildPacket(&stream, {{0, "next"}}, flags_));
    EXPECT_EQ(ReceiveLocal(), "next") << "the stream goes on at the new address";
    SendVirtual(static_cast<uint32_t>(id), gamePort_, "reply");
    ProtoTunnelUpdate(tunnel_);
    OracleStream fromUs("key-one");
    const std::vector<Sub> subs = ReadPacket(&fromUs, second.ReceiveWithin(5000), flags_);
    ASSERT_FALSE(subs.empty()) << "our reply reaches the second address";
    // The last entry is used because a control sub-packet may stand before the data.
    EXPECT_EQ(subs.back().data, "reply");
}

TEST_F(Tunnel, ClearModeCarriesTheCoveredLengthAndNoCipher) {
    // Set before any packet is sent, so both directions are clear from the first one.
    ProtoTunnelControl(tunnel_, TavvyFourCC("mode"), 1, 0, nullptr);
    PosixPeer peer;
    const int32_t id = Alloc(Info(0x22, peer.Port()), "key-one");
    SendVirtual(static_cast<uint32_t>(id), gamePort_, "plain");
    ProtoTunnelUpdate(tunnel_);
    const std::string packet = peer.ReceiveWithin(5000);
    ASSERT_EQ(packet.size(), 2u + 4u + 6u + 5u);
    // The field counts 15 of the 17 bytes, leaving out itself. In encrypted mode a first packet
    // would carry 0 here.
    EXPECT_EQ(((uint8_t(packet[0]) << 8) | uint8_t(packet[1])), 4 + 6 + 5) << "headers, control and encrypted class";
    const std::vector<Sub> subs = ReadPacket(nullptr, packet, flags_);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[1].data, "plain");
    peer.SendTo(tunnelPort_, BuildPacket(nullptr, {{7, Control(0x22, 1)}, {0, "clear-in"}}, flags_));
    EXPECT_EQ(ReceiveLocal(), "clear-in");
}

TEST_F(Tunnel, UnknownIdsAndAFullTableAreRefused) {
    EXPECT_EQ(ProtoTunnelControl(tunnel_, TavvyFourCC("flsh"), 0x7777, 0, nullptr), -1);
    EXPECT_EQ(ProtoTunnelControl(tunnel_, TavvyFourCC("rprt"), 0x7777, 1, nullptr), -1);
    EXPECT_EQ(ProtoTunnelFree(tunnel_, 0x7777, "k"), -1);
    // All four share one address and port, so the client id alone tells them apart. They get
    // 0x01000000 to 0x01000003.
    for (uint32_t remote = 1; remote <= 4; ++remote)
        EXPECT_EQ(Alloc(Info(remote, 1), "k"), static_cast<int32_t>(0x01000000u + remote - 1));
    EXPECT_EQ(Alloc(Info(5, 1), "k"), -1) << "table of four";
    ProtoTunnelStatT stats;
    // Statistics are asked for by slot, 0 to 3 here, so 4 is the first one outside the table.
    EXPECT_EQ(ProtoTunnelStatus(tunnel_, TavvyFourCC("rcvs"), 4, &stats, sizeof(stats)), -1);
    SocketT* socket = nullptr;
    EXPECT_EQ(ProtoTunnelStatus(tunnel_, TavvyFourCC("sock"), 0, &socket, sizeof(socket)), 0);
    EXPECT_NE(socket, nullptr);
}

}  // namespace
