#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "TavvySDK/proto/protomangle.h"
#include "TavvySDK/proto/protoname.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvyTestSupport.h"
#include "demangler/FakeDemanglerServer.h"

namespace {

using vexortest::FakeDemanglerServer;
using vexortest::TMangleProbe;

int32_t MangleResolve(const char* name, uint32_t* hostAddr, void*) {
    if (std::strcmp(name, "demangler.example.test") != 0)
        return -1;
    *hostAddr = 0x7F000001u;
    return 0;
}

uint32_t MangleManualTick(void* ref) {
    return static_cast<std::atomic<uint32_t>*>(ref)->load();
}

// A game socket of the caller's: a platform UDP socket on 127.0.0.1.
struct GameSocket {
    GameSocket() { fd = tavvytest::BoundDatagramSocket(INADDR_LOOPBACK, &port); }
    ~GameSocket() { close(fd); }
    int fd = -1;
    int32_t port = 0;
};

class ProtoMangle : public testing::Test {
protected:
    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_EQ(SocketCreate(0), 0);
        SocketLookupSetResolver(MangleResolve, nullptr);
        ASSERT_TRUE(server_.Start());
        ref_ = ProtoMangleCreate("127.0.0.1", server_.HttpPort(), "feature-7", "extra");
        ASSERT_NE(ref_, nullptr);
        // The peer asked about shares the loopback address of the server's probe port.
        ASSERT_EQ(ProtoMangleControl(ref_, TavvyFourCC("peer"), 0x7F000001), 0);
    }
    void TearDown() override {
        if (ref_ != nullptr)
            ProtoMangleDestroy(ref_);
        server_.Stop();
        SocketDestroy(0);
        SocketLookupSetResolver(nullptr, nullptr);
        NetTickSetSource(nullptr, nullptr);
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u) << "every block is freed under the group it came from";
    }

    // Runs updates until the client completes; gives Complete's result.
    int32_t Complete(ProtoMangleRefT* ref, uint32_t* addr = nullptr, int32_t* port = nullptr) {
        int32_t result = 0;
        tavvytest::RunUntil(
            [&] {
                ProtoMangleUpdate(ref);
                result = ProtoMangleComplete(ref, addr, port);
            },
            [&] { return result != 0; });
        return result;
    }

    tavvytest::CountingAllocator allocator_;
    FakeDemanglerServer server_;
    ProtoMangleRefT* ref_ = nullptr;
};

TEST_F(ProtoMangle, TwoPeersLearnEachOthersProbedAddress) {
    ProtoMangleRefT* other = ProtoMangleCreate("127.0.0.1", server_.HttpPort(), "feature-7", "");
    ASSERT_NE(other, nullptr);
    ProtoMangleControl(other, TavvyFourCC("peer"), 0x7F000001);
    GameSocket gameA;
    GameSocket gameB;
    ProtoMangleConnectSocket(ref_, gameA.fd, "pair-cookie");
    ProtoMangleConnectSocket(other, gameB.fd, "pair-cookie");
    EXPECT_EQ(ProtoMangleStatus(ref_, TavvyFourCC("idle")), 0);
    int32_t resultA = 0;
    int32_t resultB = 0;
    uint32_t addrA = 0;
    uint32_t addrB = 0;
    int32_t portA = 0;
    int32_t portB = 0;
    tavvytest::RunUntil(
        [&] {
            ProtoMangleUpdate(ref_);
            ProtoMangleUpdate(other);
            if (resultA == 0)
                resultA = ProtoMangleComplete(ref_, &addrA, &portA);
            if (resultB == 0)
                resultB = ProtoMangleComplete(other, &addrB, &portB);
        },
        [&] { return resultA != 0 && resultB != 0; });
    EXPECT_EQ(resultA, 1);
    EXPECT_EQ(resultB, 1);
    EXPECT_EQ(addrA, 0x7F000001u);
    EXPECT_EQ(portA, gameB.port) << "A learns B's game port as its probes showed it";
    EXPECT_EQ(portB, gameA.port);
    EXPECT_EQ(ProtoMangleStatus(ref_, TavvyFourCC("idle")), 1);

    // The probes left from the game sockets, numbered within their block.
    char local[20];
    SocketInAddrGetText2(SocketGetLocalAddr(), local, sizeof(local));
    std::set<int32_t> seenPorts;
    for (const TMangleProbe& probe : server_.Probes()) {
        EXPECT_EQ(probe.mSourceIp, local);
        EXPECT_EQ(probe.mSourcePort, probe.mSeenPort) << "the text names the port the probe left from";
        EXPECT_TRUE(probe.mSendCount == 0 || probe.mSendCount == 1);
        seenPorts.insert(probe.mSeenPort);
    }
    EXPECT_EQ(seenPorts, (std::set<int32_t>{gameA.port, gameB.port}));
    const std::string queryA = std::string("myIP=") + local + "&myPort=" + std::to_string(gameA.port) + "&version=1.0";
    bool sawA = false;
    for (const vexortest::THttpRequest& request : server_.Requests()) {
        EXPECT_EQ(request.mPath, "/getPeerAddress");
        EXPECT_EQ(request.Header("Cookie"), "sessionID=pair-cookie");
        sawA |= request.mQuery == queryA;
    }
    EXPECT_TRUE(sawA) << "A asks with its local address and game port";

    // The caller's sockets stay open and usable.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(gameB.port));
    EXPECT_EQ(sendto(gameA.fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 1);
    ProtoMangleDestroy(other);
}

TEST_F(ProtoMangle, AnswerCases) {
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        int32_t result;
        uint32_t addr;
        int32_t port;
        size_t probes;
    } cases[] = {
        {"failure", {"status=failure\n"}, -1, 0, 0, 0},
        {"no status", {"peerIP=10.0.0.2\npeerPort=3659\n"}, -1, 0, 0, 0},
        {"unknown status", {"status=maybe\n"}, -1, 0, 0, 0},
        {"success", {"status=success\r\npeerIP=10.0.0.2\r\npeerPort=3659\r\n"}, 1, 0x0A000002u, 3659, 0},
        {"success by prefix", {"status=successful\n\n\npeerIP=10.0.0.3\npeerPort=7\n"}, 1, 0x0A000003u, 7, 0},
        {"zero address", {"status=success\npeerIP=0.0.0.0\npeerPort=5\n"}, -1, 0, 0, 0},
        {"no port", {"status=success\npeerIP=10.0.0.2\n"}, -1, 0, 0, 0},
        {"two probe blocks",
         {"status=probe\ntargetIP-0=127.0.0.1\ntargetPort-0=PORT\ntag-0=first\nsendCount-0=2\n\n"
          "targetIP-1=127.0.0.1\ntargetPort-1=PORT\ntag-1=second\nsendCount-1=3\n",
          "status=success\npeerIP=10.0.0.4\npeerPort=9\n"},
         1,
         0x0A000004u,
         9,
         5},
        {"a block's values only under its own index",
         {"status=probe\ntargetIP-2=127.0.0.1\ntargetPort-1=1\ntargetPort-2=PORT\ntag-2=t\nsendCount-2=2\n",
          "status=success\npeerIP=10.0.0.5\npeerPort=1\n"},
         1,
         0x0A000005u,
         1,
         2},
        {"send count 1 is no block",
         {"status=probe\ntargetIP-0=127.0.0.1\ntargetPort-0=PORT\ntag-0=t\nsendCount-0=1\n",
          "status=failure\n"},
         -1,
         0,
         0,
         0},
        {"send count 32 is no block",
         {"status=probe\ntargetIP-0=127.0.0.1\ntargetPort-0=PORT\ntag-0=t\nsendCount-0=32\n",
          "status=failure\n"},
         -1,
         0,
         0,
         0},
    };
    const std::string udpPort = std::to_string(server_.ProbePort());
    size_t requestsBefore = 0;
    size_t probesBefore = 0;
    for (const Case& c : cases) {
        for (std::string answer : c.answers) {
            for (size_t at; (at = answer.find("PORT")) != std::string::npos;)
                answer.replace(at, 4, udpPort);
            server_.EnqueueAnswer(answer);
        }
        ProtoMangleConnect(ref_, 3658, "cookie");
        uint32_t addr = 0;
        int32_t port = 0;
        EXPECT_EQ(Complete(ref_, &addr, &port), c.result) << c.name;
        EXPECT_EQ(addr, c.addr) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
        EXPECT_EQ(server_.Requests().size() - requestsBefore, c.answers.size())
            << c.name << ": a probe answer is followed by another address request";
        ASSERT_TRUE(server_.Udp().WaitForDatagrams(probesBefore + c.probes, 10000)) << c.name;
        EXPECT_EQ(server_.Udp().ReceivedCount() - probesBefore, c.probes) << c.name;
        requestsBefore = server_.Requests().size();
        probesBefore = server_.Udp().ReceivedCount();
    }
    // Blocks without a source port bind consecutive probe ports from 2000..9999.
    const auto probes = server_.Probes();
    ASSERT_GE(probes.size(), 5u);
    EXPECT_GE(probes[0].mSeenPort, 2000);
    EXPECT_LT(probes[0].mSeenPort, 10000);
    EXPECT_EQ(probes[2].mSeenPort, probes[0].mSeenPort + 1) << "the second block binds the next probe port";
    EXPECT_EQ(probes[2].mTag, "second");
    EXPECT_EQ(probes[4].mSendCount, 2);
}

TEST_F(ProtoMangle, EndlessProbeOrdersEndWithTheAttemptsTime) {
    std::atomic<uint32_t> now{1000};
    NetTickSetSource(MangleManualTick, &now);
    server_.SetAlwaysProbe(true);
    ASSERT_EQ(ProtoMangleControl(ref_, TavvyFourCC("time"), 2000), 0);
    GameSocket game;
    ProtoMangleConnectSocket(ref_, game.fd, "cookie");
    // Several probe rounds while the clock stands still...
    tavvytest::RunUntil([&] { ProtoMangleUpdate(ref_); }, [&] { return server_.Requests().size() >= 4; });
    EXPECT_EQ(ProtoMangleComplete(ref_, nullptr, nullptr), 0) << "still within the attempt's time";
    now += 2001;
    EXPECT_EQ(Complete(ref_), -1) << "a server that only ever orders probes cannot hold the client longer";
}

// One block of probes in a server's answer; the bystander's port and the
// server's probe port stand in for two hosts.
std::string ProbeBlock(int index, const char* address, int32_t port, int sendCount) {
    const std::string at = std::to_string(index);
    return "targetIP-" + at + "=" + address + "\ntargetPort-" + at + "=" + std::to_string(port) + "\ntag-" + at +
           "=t" + at + "\nsendCount-" + at + "=" + std::to_string(sendCount) + "\n\n";
}

// A server that orders full probe rounds for ever: the attempt sends two
// full rounds (ten blocks of 31) and then fails instead of probing on.
TEST_F(ProtoMangle, EndlessFullProbeRoundsStopAtTheAttemptsCap) {
    std::atomic<uint32_t> now{1000};
    NetTickSetSource(MangleManualTick, &now);  // the attempt's time never runs out
    std::string round = "status=probe\n";
    for (int index = 0; index < 10; ++index)
        round += ProbeBlock(index, "127.0.0.1", server_.ProbePort(), 31);
    server_.SetStandingAnswer(round);
    GameSocket game;
    ProtoMangleConnectSocket(ref_, game.fd, "cookie");
    EXPECT_EQ(Complete(ref_), -1) << "the attempt ends once the answers order more than the cap";
    const size_t cap = 2 * 10 * 31;
    EXPECT_TRUE(server_.Udp().WaitForDatagrams(cap, 10000)) << "the first two rounds were sent";
    EXPECT_EQ(server_.Udp().ReceivedCount(), cap) << "not one probe beyond the cap";
    EXPECT_EQ(server_.Requests().size(), 3u) << "asked once, and again after each round";

    // The cap is per attempt: the next attempt may probe again.
    server_.SetStandingAnswer("");
    server_.EnqueueAnswer("status=probe\n" + ProbeBlock(0, "127.0.0.1", server_.ProbePort(), 2));
    server_.EnqueueAnswer("status=failure\n");
    ProtoMangleConnectSocket(ref_, game.fd, "cookie");
    EXPECT_EQ(Complete(ref_), -1);
    EXPECT_TRUE(server_.Udp().WaitForDatagrams(cap + 2, 10000)) << "a new attempt starts a new count";
}

// Probe orders towards any address but the peer asked about are not carried
// out; without a peer named, no probe leaves at all.
TEST_F(ProtoMangle, ProbesGoOnlyToTheRequestedPeer) {
    vexortest::CLoopbackUdpService bystander;
    ASSERT_TRUE(bystander.Start(0x7F000002u));
    const std::string answer = "status=probe\n" + ProbeBlock(0, "127.0.0.2", bystander.Port(), 5) +
                               ProbeBlock(1, "127.0.0.1", server_.ProbePort(), 3) +
                               ProbeBlock(2, "127.0.0.2", bystander.Port(), 31);
    struct Case {
        const char* name;
        uint32_t peer;
        size_t toPeer;
    } cases[] = {
        {"peer named", 0x7F000001u, 3},
        {"another peer named", 0x0A000009u, 0},
        {"no peer named", 0, 0},
    };
    size_t peerBefore = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(ProtoMangleControl(ref_, TavvyFourCC("peer"), static_cast<int32_t>(c.peer)), 0);
        server_.EnqueueAnswer(answer);
        server_.EnqueueAnswer("status=failure\n");
        ProtoMangleConnect(ref_, 3658, "cookie");
        EXPECT_EQ(Complete(ref_), -1) << c.name;
        EXPECT_TRUE(server_.Udp().WaitForDatagrams(peerBefore + c.toPeer, 10000)) << c.name;
        EXPECT_EQ(server_.Udp().ReceivedCount() - peerBefore, c.toPeer) << c.name << ": the peer's block only";
        peerBefore = server_.Udp().ReceivedCount();
    }
    // A datagram of our own to the bystander, sent last, marks the end of
    // anything the client could have sent it before.
    ASSERT_TRUE(server_.Udp().Send("marker", 0x7F000002u, bystander.Port()));
    ASSERT_TRUE(bystander.WaitForDatagrams(1, 10000));
    EXPECT_EQ(bystander.ReceivedCount(), 1u) << "no probe reached the address the peer is not at";
    bystander.Stop();
}

TEST_F(ProtoMangle, CookieWithControlCharactersIsNeverSent) {
    ProtoMangleConnect(ref_, 3658, "abc\r\nX-Injected: 1");
    EXPECT_EQ(Complete(ref_), -1);
    EXPECT_TRUE(server_.Requests().empty()) << "no request may carry the cookie";
}

TEST_F(ProtoMangle, ReportPostsTheOutcome) {
    server_.EnqueueAnswer("status=success\npeerIP=10.0.0.2\npeerPort=3659\n");
    ProtoMangleConnect(ref_, 3658, "cookie");
    EXPECT_EQ(Complete(ref_), 1);
    EXPECT_EQ(ProtoMangleReport(ref_, 2, 0), -1);
    ASSERT_EQ(ProtoMangleReport(ref_, PROTOMANGLE_STATUS_CONNECTED, 42), 0);
    EXPECT_EQ(ProtoMangleStatus(ref_, TavvyFourCC("idle")), 0) << "not idle while the report is posted";
    EXPECT_EQ(Complete(ref_), 1);
    EXPECT_EQ(ProtoMangleStatus(ref_, TavvyFourCC("idle")), 1);
    const auto requests = server_.Requests();
    const vexortest::THttpRequest& report = requests.back();
    EXPECT_EQ(report.mMethod, "POST");
    EXPECT_EQ(report.mPath, "/connectionStatus");
    EXPECT_EQ(report.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(report.Header("Cookie"), "sessionID=cookie");
    char local[20];
    SocketInAddrGetText2(SocketGetLocalAddr(), local, sizeof(local));
    EXPECT_EQ(report.mBody, std::string("myIP=") + local +
                                "&myPort=3659&version=1.0&status=connected&gameFeatureID=feature-7\n&latency=42")
        << "the report names the peer's port, not the own one";

    server_.SetReportStatus(500);
    ASSERT_EQ(ProtoMangleReport(ref_, PROTOMANGLE_STATUS_FAILED, -1), 0);
    EXPECT_EQ(Complete(ref_), -1) << "a report answered with another status than 200 fails";
    EXPECT_EQ(server_.Requests().back().mBody.find("latency"), std::string::npos);
}

TEST_F(ProtoMangle, CompleteWhileIdleAndAbort) {
    EXPECT_EQ(ProtoMangleComplete(ref_, nullptr, nullptr), -1);
    EXPECT_EQ(ProtoMangleControl(ref_, TavvyFourCC("what"), 0), -1);
    EXPECT_EQ(ProtoMangleStatus(ref_, TavvyFourCC("what")), -1);
    server_.SetAlwaysProbe(true);
    GameSocket game;
    ProtoMangleConnectSocket(ref_, game.fd, "cookie");
    ProtoMangleUpdate(ref_);
    EXPECT_EQ(ProtoMangleControl(ref_, TavvyFourCC("abrt"), 0), 0);
    EXPECT_EQ(ProtoMangleStatus(ref_, TavvyFourCC("idle")), 1);
    int type = 0;
    socklen_t length = sizeof(type);
    EXPECT_EQ(getsockopt(game.fd, SOL_SOCKET, SO_TYPE, &type, &length), 0) << "the caller's socket stays open";
}

TEST_F(ProtoMangle, NameLookups) {
    EXPECT_EQ(ProtoNameSync("10.1.2.3", 1000), 0x0A010203u);
    EXPECT_EQ(ProtoNameSync("demangler.example.test", 1000), 0x7F000001u);
    EXPECT_EQ(ProtoNameSync("nowhere.invalid", 1000), 0u);
    EXPECT_EQ(ProtoNameSync("10.1.2.3", -1), 0u);
    EXPECT_EQ(ProtoNameAsync("10.1.2.3", -1), nullptr);
    HostentT* host = ProtoNameAsync("demangler.example.test", 5000);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return host->Done(host) != 0; }));
    EXPECT_EQ(host->uAddr.load(), 0x7F000001u);
    host->Free(host);
}

}  // namespace
