// Service advertising and the connection helper on loopback: the advertiser
// sends to 127.0.0.1 on a free port (a setting) instead of broadcasting, and
// a plain POSIX peer plays the other announcer.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TavvySDK/comm/commudp.h"
#include "TavvySDK/game/netgameutil.h"
#include "TavvySDK/proto/protoadvt.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "UdpPairSupport.h"

namespace {

using tavvytest::PosixPeer;
using tavvytest::UdpNow;

// Builds a 384-byte packet: a 3-byte mark, the interval at 3, the identity at 4 with its high byte
// first, then kind at 8, name at 40, note at 72 and address list at 264. Each copy stops one byte
// short of its field, so the zero fill terminates even the longest text.
std::string Announcement(uint8_t interval, uint32_t identity, const char* kind, const char* name, const char* note,
                         const char* address) {
    std::string packet(384, '\0');
    std::memcpy(&packet[0], "gQX", 3);
    packet[3] = static_cast<char>(interval);
    for (int index = 0; index < 4; ++index)
        packet[static_cast<size_t>(4 + index)] = static_cast<char>(identity >> (24 - 8 * index));
    std::strncpy(&packet[8], kind, 31);
    std::strncpy(&packet[40], name, 31);
    std::strncpy(&packet[72], note, 191);
    std::strncpy(&packet[264], address, 119);
    return packet;
}

class Advert : public tavvytest::ClockedSocketTest {
protected:
    void SetUp() override {
        ClockedSocketTest::SetUp();
        port_ = tavvytest::FreeLoopbackPort();
        // The target is set without a handle, so it outlives the advertiser. It goes in before
        // construction, and TearDown puts broadcast and port 9999 back for whatever runs next.
        ProtoAdvtSetTarget(0x7F000001u, static_cast<uint16_t>(port_));
        advt_ = ProtoAdvtConstruct(8);
        ASSERT_NE(advt_, nullptr);
    }
    void TearDown() override {
        ProtoAdvtDestroy(advt_);
        ProtoAdvtSetTarget(0xFFFFFFFFu, 9999);
        ClockedSocketTest::TearDown();
    }
    std::string Query(const char* kind, int32_t includeOwn, int32_t size = 512, int32_t* lines = nullptr) {
        std::string buffer(static_cast<size_t>(size), '\0');
        const int32_t count = ProtoAdvtQuery(advt_, kind, "", &buffer[0], size, includeOwn);
        if (lines != nullptr)
            *lines = count;
        // Returning through c_str() cuts the string at the first zero byte, so tests compare the
        // listing without the buffer's padding.
        return buffer.c_str();
    }

    ProtoAdvtRef* advt_ = nullptr;
    int32_t port_ = 0;
};

TEST_F(Advert, AnotherAnnouncerIsFoundListedAndWithdrawn) {
    PosixPeer peer;
    // The address list is split at tabs, and ~1 stands for the address the packet came from, here
    // 127.0.0.1. Of the four items two are usable, hence two lines in the listing.
    peer.SendTo(port_, Announcement(5, 77, "Racer", "bob", "2 of 4", "TCP:~1:1024\tUDP:~1:1024\tXX\tIPX:~2:1"));
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return ProtoAdvtLocate(advt_, "racer", "BOB", nullptr, 0) != 0; }))
        << "kinds and names compare without case";
    uint32_t local = 0;
    // A null handle works too, as the process has one advertiser.
    EXPECT_EQ(ProtoAdvtLocate(nullptr, "", "", &local, 9), 0x7F000001u) << "empty texts match anything";
    EXPECT_EQ(local, 0x7F000001u);
    int32_t lines = 0;
    EXPECT_EQ(Query("Racer", 0, 512, &lines), "bob\t2 of 4\tTCP:127.0.0.1:1024\nbob\t2 of 4\tUDP:127.0.0.1:1024\n")
        << "short items and ~2 are left out";
    EXPECT_EQ(lines, 2);
    // The temporary string lives until the end of the full expression, so the buffer is valid
    // throughout the call.
    EXPECT_EQ(ProtoAdvtQuery(advt_, "Racer", "UDP", &std::string(512, '\0')[0], 512, 0), 1) << "protocol filter";
    // The first line takes exactly 30 characters, which leaves no byte for the terminator; the
    // "...\n" marker needs 5 and fits.
    EXPECT_EQ(Query("Racer", 0, 30, &lines), "...\n") << "no room for the first line";
    EXPECT_EQ(lines, 0);
    // Four bytes cannot hold even the marker with its terminator.
    EXPECT_EQ(ProtoAdvtQuery(advt_, "Racer", "", &std::string(8, '\0')[0], 4, 0), -1);

    // The same service with another identity is another entry; a withdrawal drops it at once.
    peer.SendTo(port_, Announcement(5, 77, "Racer", "bob", "2 of 4", ""));
    // An empty address list under the same identity, 77, is what withdraws the entry.
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return ProtoAdvtLocate(advt_, "Racer", "bob", nullptr, 0) == 0; }));
}

TEST_F(Advert, EntriesExpireAfterTwiceTheIntervalAndASecond) {
    PosixPeer peer;
    peer.SendTo(port_, Announcement(30, 1, "Racer", "carol", "", "UDP:~1:1"));
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return ProtoAdvtLocate(advt_, "Racer", "carol", nullptr, 0) != 0; }));
    // An interval of 30 s gives a life of 2 * 30 + 1 = 61 s. The clock lands exactly on that
    // limit, which still counts as alive.
    UdpNow() += 61000;
    peer.SendTo(port_, "noise");  // any arrival runs the handler
    peer.SendTo(port_, Announcement(30, 2, "Racer", "dave", "", "UDP:~1:1"));
    // Finding dave proves that the handler has run at the new time; checking carol earlier would
    // prove nothing about expiry.
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return ProtoAdvtLocate(advt_, "Racer", "dave", nullptr, 0) != 0; }));
    EXPECT_EQ(ProtoAdvtLocate(advt_, "Racer", "carol", nullptr, 0), 0x7F000001u) << "61 s is not yet past";
    // Now carol's entry is 61002 ms old and past its limit, while dave's is 2 ms old. Erin's
    // arrival again shows that the handler has run.
    UdpNow() += 2;
    peer.SendTo(port_, Announcement(30, 3, "Racer", "erin", "", "UDP:~1:1"));
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return ProtoAdvtLocate(advt_, "Racer", "erin", nullptr, 0) != 0; }));
    EXPECT_EQ(ProtoAdvtLocate(advt_, "Racer", "carol", nullptr, 0), 0u) << "expired";
}

// The expiry of this device's own announcement as it came back, which moves
// with every send; 0 while it has not come back.
uint32_t OwnExpiry(ProtoAdvtRef* advt, const char* name) {
    std::string entries(PROTOADVT_ENTRY * 8, '\0');
    // Without a change counter the entries are copied on each call, which the polling tests rely
    // on; with one, an unchanged list copies nothing. The buffer holds eight entries, as many as
    // the fixture asks for.
    const int32_t copied = ProtoAdvtSnoop(advt, nullptr, &entries[0], static_cast<int32_t>(entries.size()));
    for (int32_t offset = 0; offset + PROTOADVT_ENTRY <= copied; offset += PROTOADVT_ENTRY) {
        const char* entry = entries.data() + offset;
        uint32_t expiry = 0;
        uint32_t local = 0;  // after the expiry, the address text (16 bytes) and two addresses
        // The fields are copied out because their offsets in a byte buffer promise no alignment.
        std::memcpy(&expiry, entry + PROTOADVT_PACKET, sizeof(expiry));
        std::memcpy(&local, entry + PROTOADVT_PACKET + 28, sizeof(local));
        // The local address is what tells this device's entry from another device's entry of the
        // same name.
        if (local != 0 && std::strcmp(entry + 40, name) == 0)
            return expiry;
    }
    return 0;
}

// Two devices announcing one service in the same millisecond send the same
// identity; neither's announcements may overwrite the other's entry.
TEST_F(Advert, AnotherDeviceWithThisDevicesIdentityKeepsAnEntryOfItsOwn) {
    ASSERT_EQ(ProtoAdvtAnnounce(advt_, "Racer", "me", "", "UDP:~1:5", 30), 0);  // identity: the clock, 100000
    // Interval 30 again means 61000 ms, counted from the clock at 100000. Waiting for it makes
    // sure that this device's entry exists before the peer's packet arrives.
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return OwnExpiry(advt_, "me") == 100000u + 61000u; }));
    PosixPeer peer;
    // Kind, name and identity all equal this device's own; the port, 6 instead of 5, lets the
    // final listing tell the two apart.
    peer.SendTo(port_, Announcement(30, 100000, "Racer", "me", "", "UDP:~1:6"));
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return ProtoAdvtLocate(advt_, "Racer", "me", nullptr, 0) != 0; }));
    UdpNow() = 100300;  // this device's quick repeat comes back after the other's
    peer.SendTo(port_, "tick");
    // Own expiry moving from 161000 to 161300 shows that the repeat refreshed this device's entry
    // and not the peer's.
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return OwnExpiry(advt_, "me") == 100300u + 61000u; }));
    EXPECT_EQ(ProtoAdvtLocate(advt_, "Racer", "me", nullptr, 0), 0x7F000001u);
    // One line per port proves that both entries survived the repeat.
    EXPECT_EQ(Query("Racer", 1), "me\t\tUDP:127.0.0.1:5\nme\t\tUDP:127.0.0.1:6\n");
}

TEST_F(Advert, OwnAnnouncementsComeBackAsLocalAndOnlyTheLastDestroyWithdraws) {
    // Kind and name must not be empty, while note and address must not be null; each fault has its
    // own code, from -1 to -4.
    EXPECT_EQ(ProtoAdvtAnnounce(advt_, "", "n", "", "", 0), -1);
    EXPECT_EQ(ProtoAdvtAnnounce(advt_, "k", "", "", "", 0), -2);
    EXPECT_EQ(ProtoAdvtAnnounce(advt_, "k", "n", nullptr, "", 0), -3);
    EXPECT_EQ(ProtoAdvtAnnounce(advt_, "k", "n", "", nullptr, 0), -4);
    ASSERT_EQ(ProtoAdvtAnnounce(advt_, "Racer", "me", "mine", "UDP:~1:5", 1), 0);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return !Query("Racer", 1).empty(); }));
    EXPECT_EQ(Query("Racer", 1), "me\tmine\tUDP:127.0.0.1:5\n");
    EXPECT_EQ(Query("Racer", 0), "") << "own announcements are left out";
    EXPECT_EQ(ProtoAdvtLocate(advt_, "Racer", "me", nullptr, 0), 0u);
    uint8_t seen[PROTOADVT_ENTRY * 8];
    int32_t count = 0;
    // The copy covers all eight slots although one service is announced. The call also updates
    // count, so the same counter finds nothing new on the next call.
    EXPECT_EQ(ProtoAdvtSnoop(advt_, &count, seen, sizeof(seen)), PROTOADVT_ENTRY * 8);
    EXPECT_EQ(ProtoAdvtSnoop(advt_, &count, seen, sizeof(seen)), 0) << "nothing changed since";

    // Constructing again returns the same object and adds a user, so the destroy below releases
    // that one and the fixture's TearDown does the last.
    EXPECT_EQ(ProtoAdvtConstruct(4), advt_) << "one advertiser per process";
    ProtoAdvtDestroy(advt_);
    EXPECT_FALSE(Query("Racer", 1).empty()) << "still announced after the first destroy";
    EXPECT_EQ(ProtoAdvtCancel(advt_, "Racer", "nobody"), -1);
    // A null kind matches whatever kind was announced, and the name compares without case.
    EXPECT_EQ(ProtoAdvtCancel(advt_, nullptr, "ME"), 0);
    PosixPeer peer;
    peer.SendTo(port_, "tick");  // the handler sends the withdrawal, which comes back
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return Query("Racer", 1).empty(); }));
}

class GameUtil : public tavvytest::ClockedSocketTest {};

TEST_F(GameUtil, ListenerAndConnectorCompleteWithTheConfiguredTransport) {
    NetGameUtilRefT* host = NetGameUtilCreate();
    NetGameUtilRefT* join = NetGameUtilCreate();
    // The width must be set before connecting, as the transport is built with it. The later 1201
    // on the joining side must leave the 1200 in force, which the packetWidth checks confirm.
    NetGameUtilControl(host, TavvyFourCC("mwid"), 1200);
    NetGameUtilControl(join, TavvyFourCC("mwid"), 1200);
    NetGameUtilControl(join, TavvyFourCC("mwid"), 1201);
    const int32_t hostPort = tavvytest::FreeLoopbackPort();
    const int32_t joinPort = tavvytest::FreeLoopbackPort();
    // Neither a call without a listen or connect flag nor one without address and transport
    // constructor may start anything.
    EXPECT_EQ(NetGameUtilConnect(host, 0, "x", CommUDPConstructTransport), -1);
    EXPECT_EQ(NetGameUtilConnect(host, NETGAMEUTIL_LISTEN, nullptr, nullptr), -1);
    // The text gives the peer's address, the local port and the peer's port, then the name both
    // sides share. The two ports therefore swap places on the joining side.
    ASSERT_EQ(NetGameUtilConnect(host, NETGAMEUTIL_LISTEN, tavvytest::Text("127.0.0.1:%d:%d#meet", hostPort, joinPort).c_str(),
                                 CommUDPConstructTransport),
              0);
    ASSERT_EQ(NetGameUtilConnect(join, NETGAMEUTIL_CONNECT, tavvytest::Text("127.0.0.1:%d:%d#meet", joinPort, hostPort).c_str(),
                                 CommUDPConstructTransport),
              0);
    EXPECT_EQ(NetGameUtilStatus(host, TavvyFourCC("host"), nullptr, 0), 1);
    EXPECT_EQ(NetGameUtilStatus(join, TavvyFourCC("join"), nullptr, 0), 1);
    EXPECT_EQ(NetGameUtilStatus(host, TavvyFourCC("hprt"), nullptr, 0), hostPort);
    CommTransportT* a = nullptr;
    CommTransportT* b = nullptr;
    // Both sides have to be polled in turn, since each needs the other's packets to finish. A null
    // result means not connected yet, and the clock moves 5 ms a round so that timed steps can
    // fall due.
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            CommUDPEvent(nullptr, 0, nullptr);
            UdpNow() += 5;
            a = NetGameUtilComplete(host);
            b = NetGameUtilComplete(join);
        },
        [&] { return a != nullptr && b != nullptr; }));
    EXPECT_EQ(a->packetWidth, 1213) << "'mwid' 1200 plus 13";
    EXPECT_EQ(b->packetWidth, 1213) << "'mwid' 1201 was ignored";
    EXPECT_EQ(NetGameUtilStatus(join, TavvyFourCC("pprt"), nullptr, 0), hostPort);
    SocketT* socket = nullptr;
    // The pattern makes a stray write visible. The check assumes 64-bit pointers, for which 4
    // bytes are too few.
    uint32_t small = 0xAAAAAAAAu;
    EXPECT_EQ(NetGameUtilStatus(host, TavvyFourCC("sock"), &small, 4), -1) << "a handle needs a pointer-sized buffer";
    EXPECT_EQ(small, 0xAAAAAAAAu) << "and nothing was written";
    EXPECT_EQ(NetGameUtilStatus(host, TavvyFourCC("sock"), &socket, sizeof(socket)), static_cast<int32_t>(sizeof(socket)));
    EXPECT_EQ(socket, a->socketRef);
    EXPECT_EQ(NetGameUtilStatus(host, TavvyFourCC("what"), nullptr, 0), -1);
    NetGameUtilDestroy(host);
    NetGameUtilDestroy(join);
}

}  // namespace

#include <sched.h>
#include <sys/wait.h>

namespace {

// In a child process with a network namespace of its own (a veth pair, so
// that 255.255.255.255 has a route): the advertiser at its defaults hears
// a broadcast announcement from another socket and its own announcement as
// this device's. Exit codes: 0 passed, 77 no namespace here, else the step
// that failed.
int AdvertInNamespace() {
    // The new network namespace belongs to this process alone, so the interfaces made below leave
    // the host's network untouched and vanish with the child.
    if (unshare(CLONE_NEWNET) != 0)
        return 77;
    if (std::system("ip link set lo up && ip link add advt0 type veth peer name advt1 && "
                    "ip addr add 10.211.0.1/24 brd + dev advt0 && ip link set advt1 up && ip link set advt0 up && "
                    "ip route add 255.255.255.255/32 dev advt0") != 0)
        return 77;
    // A socket stays in the namespace it was created in, so the library starts after the switch.
    if (SocketCreate(0) != 0)
        return 2;
    ProtoAdvtRef* advt = ProtoAdvtConstruct(8);
    if (advt == nullptr)
        return 3;
    if (ProtoAdvtAnnounce(advt, "Racer", "me", "", "UDP:~1:7", 0) != 0)
        return 4;
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    // Linux refuses a broadcast send from a socket without this option.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(0xFFFFFFFFu);
    to.sin_port = htons(9999);
    const std::string packet = Announcement(5, 9, "Racer", "other", "", "UDP:~1:8");
    if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0)
        return 5;
    char listing[512];
    const bool heard = tavvytest::WaitUntil([&] {
        return ProtoAdvtLocate(advt, "Racer", "other", nullptr, 0) == 0x0AD30001u &&
               ProtoAdvtQuery(advt, "Racer", "", listing, sizeof(listing), 1) == 2;
    });
    close(fd);
    if (!heard)
        return 6;
    if (ProtoAdvtQuery(advt, "Racer", "", listing, sizeof(listing), 0) != 1)
        return 7;  // our own broadcast came back as this device's
    ProtoAdvtDestroy(advt);
    SocketDestroy(0);
    return 0;
}

TEST(AdvertBroadcast, HeardInsideANetworkNamespace) {
    // The namespace switch happens in a child so that the other tests keep the normal network.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running exit handlers or the rest of the test program, and
    // passes the step number on as the exit code.
    if (child == 0)
        _exit(AdvertInNamespace());
    int status = 0;
    // Polling with WNOHANG bounds the wait. A child that hangs is killed and then collected with a
    // blocking wait, so no zombie stays behind.
    const bool ended = tavvytest::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the namespace child did not finish";
    }
    // A child ended by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no network namespace with a veth pair can be made here (needs root and iproute2); "
                        "broadcasts are only ever sent inside one";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed in the namespace";
}

}  // namespace
