#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvyTestSupport.h"
#include "UdpPairSupport.h"
#include "tcp/RefusingPort.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

TavvySockaddrT Loopback(int32_t port) {
    TavvySockaddrT address;
    SockaddrInit(&address, TAVVY_AF_INET);
    SockaddrInSetAddr(&address, kLoopback);
    SockaddrInSetPort(&address, port);
    return address;
}

int32_t BoundPort(SocketT* socket) {
    TavvySockaddrT bound;
    EXPECT_EQ(SocketInfo(socket, TavvyFourCC("bind"), 0, &bound, sizeof(bound)), 0);
    return SockaddrInGetPort(&bound);
}

// Every test runs with a live layer whose blocks come from a counting
// allocator, so a block not freed under its own group shows at the end.
class SocketLayer : public testing::Test {
protected:
    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_EQ(SocketCreate(0), 0);
        EXPECT_EQ(SocketCreate(0), -1) << "one layer per process";
    }
    void TearDown() override {
        EXPECT_EQ(SocketDestroy(0), 0);
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u) << "every block of the layer is freed under its group";
        EXPECT_EQ(allocator_.ForeignFrees(), 0u);
        EXPECT_EQ(SocketDestroy(0), -1);
        NetTickSetSource(nullptr, nullptr);
        SocketLookupSetResolver(nullptr, nullptr);
        SocketSetConnTestUrl("", 0);
    }
    tavvytest::CountingAllocator allocator_;
};

struct CallbackFlag {
    std::atomic<int> calls{0};
};

int32_t CountCallback(SocketT*, int32_t, void* ref) {
    static_cast<CallbackFlag*>(ref)->calls.fetch_add(1);
    return 0;
}

// A bound receiver whose callback counts its calls, and a sender.
struct CountedPair {
    SocketT* receiver = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    SocketT* sender = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    CallbackFlag flag;
    TavvySockaddrT target;
    CountedPair() {
        TavvySockaddrT any = Loopback(0);
        EXPECT_EQ(SocketBind(receiver, &any, sizeof(any)), 0);
        SocketCallback(receiver, TAVVY_CALLBACK_RECV, 0, &flag, CountCallback);
        target = Loopback(BoundPort(receiver));
    }
};

uint32_t FixedTick(void*) {
    return 0x01020304u;
}

TEST_F(SocketLayer, DatagramArrivesThroughTheReceiveThread) {
    NetTickSetSource(FixedTick, nullptr);
    SocketT* receiver = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    SocketT* sender = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    TavvySockaddrT any = Loopback(0);
    ASSERT_EQ(SocketBind(receiver, &any, sizeof(any)), 0);
    ASSERT_EQ(SocketBind(sender, &any, sizeof(any)), 0);
    char buffer[2000];
    EXPECT_EQ(SocketRecvfrom(receiver, buffer, sizeof(buffer), 0, nullptr, nullptr), -1) << "nothing waits yet";

    CallbackFlag flag;
    SocketCallback(receiver, TAVVY_CALLBACK_RECV, 0, &flag, CountCallback);
    TavvySockaddrT target = Loopback(BoundPort(receiver));
    ASSERT_EQ(SocketSendto(sender, "hello datagram", 14, 0, &target, sizeof(target)), 14);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return flag.calls.load() > 0; })) << "the callback runs on arrival";

    TavvySockaddrT from;
    int32_t fromLength = 0;
    ASSERT_EQ(SocketRecvfrom(receiver, buffer, 5, 0, &from, &fromLength), 5) << "a short buffer takes its size";
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(fromLength, 16);
    EXPECT_EQ(SockaddrInGetPort(&from), BoundPort(sender));
    EXPECT_EQ(SockaddrInGetAddr(&from), kLoopback);
    EXPECT_EQ(from.aData[6], 1);
    EXPECT_EQ(from.aData[9], 4) << "bytes 8-11 carry the receive tick big-endian";
    EXPECT_EQ(SocketRecvfrom(receiver, buffer, sizeof(buffer), 0, nullptr, nullptr), -1) << "the rest was dropped";

    std::vector<char> large(1500, 'L');
    flag.calls.store(0);
    ASSERT_EQ(SocketSendto(sender, large.data(), 1500, 0, &target, sizeof(target)), 1500);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return flag.calls.load() > 0; }));
    EXPECT_EQ(SocketRecvfrom(receiver, buffer, sizeof(buffer), 0, nullptr, nullptr), TAVVY_SOCKET_MAXPACKET)
        << "a long datagram is cut to the layer's packet size";
}

// Datagrams handed over together reach a peer one by one, as sent: a plain
// POSIX reader and a socket of the layer (which reads runs from one sender
// whole and splits them) each see every datagram, with its own bytes and
// boundaries, in order. Runs cross the platform's bounds of one call (64
// datagrams, 60,000 bytes) and mix lengths; one longer than a packet reaches
// the layer's reader cut to a packet, as when sent alone.
TEST_F(SocketLayer, DatagramsSentTogetherArriveOneByOneAsSent) {
    struct Case {
        const char* what;
        std::vector<int32_t> lengths;
    };
    const Case cases[] = {
        {"one", {273}},
        {"a run of equal lengths", std::vector<int32_t>(10, 273)},
        {"a run ended by a shorter one", {273, 273, 273, 273, 100}},
        {"mixed lengths", {273, 273, 8, 8, 8, 285, 273, 1264, 1, 273, 273}},
        {"more than 64 in a run", std::vector<int32_t>(70, 100)},
        {"more than 60,000 bytes in a run", std::vector<int32_t>(60, 1200)},
        {"longer than a packet", {1400, 1400, 1400, 20}},
    };
    SocketT* sender = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    SocketT* receiver = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    TavvySockaddrT any = Loopback(0);
    ASSERT_EQ(SocketBind(sender, &any, sizeof(any)), 0);
    ASSERT_EQ(SocketBind(receiver, &any, sizeof(any)), 0);
    tavvytest::PosixPeer posix;
    for (const Case& round : cases) {
        std::vector<std::string> datagrams;
        std::vector<const void*> pointers;
        for (size_t index = 0; index < round.lengths.size(); ++index) {
            std::string datagram(static_cast<size_t>(round.lengths[index]), static_cast<char>('a' + index % 26));
            datagram[0] = static_cast<char>(index);
            datagrams.push_back(datagram);
        }
        for (const std::string& datagram : datagrams)
            pointers.push_back(datagram.data());
        const int32_t count = static_cast<int32_t>(datagrams.size());
        for (const bool toLayer : {false, true}) {
            SCOPED_TRACE(std::string(round.what) + (toLayer ? ", to the layer's socket" : ", to a POSIX socket"));
            const TavvySockaddrT to = Loopback(toLayer ? BoundPort(receiver) : posix.Port());
            int32_t failure = 1;
            ASSERT_EQ(SocketSendtoMany(sender, pointers.data(), round.lengths.data(), count, &to, &failure), count);
            EXPECT_EQ(failure, 1) << "no failure to tell";
            for (int32_t index = 0; index < count; ++index) {
                std::string got;
                int32_t fromPort = 0;
                if (toLayer) {
                    char buffer[TAVVY_SOCKET_MAXPACKET];
                    TavvySockaddrT from;
                    int32_t fromLength = 0;
                    int32_t length = -1;
                    ASSERT_TRUE(tavvytest::WaitUntil([&] {
                        length = SocketRecvfrom(receiver, buffer, sizeof(buffer), 0, &from, &fromLength);
                        return length > 0;
                    })) << "datagram " << index;
                    got.assign(buffer, static_cast<size_t>(length));
                    fromPort = SockaddrInGetPort(&from);
                } else {
                    got = posix.ReceiveWithin(5000, &fromPort);
                }
                const std::string& sent = datagrams[static_cast<size_t>(index)];
                const std::string expected = toLayer ? sent.substr(0, TAVVY_SOCKET_MAXPACKET) : sent;
                ASSERT_EQ(got.size(), expected.size()) << "datagram " << index;
                EXPECT_EQ(got, expected) << "datagram " << index;
                EXPECT_EQ(fromPort, BoundPort(sender)) << "datagram " << index;
            }
            char buffer[TAVVY_SOCKET_MAXPACKET];
            if (toLayer)
                EXPECT_EQ(SocketRecvfrom(receiver, buffer, sizeof(buffer), 0, nullptr, nullptr), -1) << "no more";
            else
                EXPECT_EQ(posix.ReceiveWithin(0), "") << "no more";
        }
    }
    SocketClose(sender);
    SocketClose(receiver);
}

// A module guards its state with a section of its own and reads the socket
// both from its receive callback and from the host's thread while holding
// that section. The receive thread must not hold the socket's section during
// the callback, or the host's read and the callback wait on each other.
struct GuardedReader {
    NetCritT moduleCrit;
    std::atomic<int> entered{0};
    std::atomic<int> callbackGot{0};
    std::atomic<int> left{0};
};

int32_t GuardedCallback(SocketT* socket, int32_t, void* ref) {
    auto* reader = static_cast<GuardedReader*>(ref);
    reader->entered.fetch_add(1);
    NetCritEnter(&reader->moduleCrit);
    char buffer[64];
    const int32_t got = SocketRecvfrom(socket, buffer, sizeof(buffer), 0, nullptr, nullptr);
    if (got > 0)
        reader->callbackGot.fetch_add(1);
    NetCritLeave(&reader->moduleCrit);
    reader->left.fetch_add(1);
    return 0;
}

TEST_F(SocketLayer, HostReadsWhileTheCallbackWaitsForItsModule) {
    GuardedReader reader;
    NetCritInit(&reader.moduleCrit, "test-module");
    SocketT* receiver = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    SocketT* sender = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    TavvySockaddrT any = Loopback(0);
    ASSERT_EQ(SocketBind(receiver, &any, sizeof(any)), 0);
    ASSERT_EQ(SocketBind(sender, &any, sizeof(any)), 0);
    SocketCallback(receiver, TAVVY_CALLBACK_RECV, 0, &reader, GuardedCallback);

    NetCritEnter(&reader.moduleCrit);
    TavvySockaddrT target = Loopback(BoundPort(receiver));
    ASSERT_EQ(SocketSendto(sender, "guarded", 7, 0, &target, sizeof(target)), 7);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return reader.entered.load() > 0; }));
    char buffer[64];
    // With the socket's section held by the receive thread this read never returns.
    EXPECT_EQ(SocketRecvfrom(receiver, buffer, sizeof(buffer), 0, nullptr, nullptr), 7)
        << "the host takes the packet while the callback waits for the module's section";
    EXPECT_EQ(std::string(buffer, 7), "guarded");
    NetCritLeave(&reader.moduleCrit);

    ASSERT_TRUE(tavvytest::WaitUntil([&] { return reader.left.load() > 0; }));
    EXPECT_EQ(reader.callbackGot.load(), 0) << "the packet was taken once, by the host";
    SocketClose(receiver);
    SocketClose(sender);
    NetCritKill(&reader.moduleCrit);
}

// Two sockets whose callbacks each drain the other: the sections of the two
// sockets must never nest (ThreadSanitizer reports the inversion otherwise).
struct CrossReader {
    SocketT* other = nullptr;
    std::atomic<int> got{0};
};

int32_t CrossCallback(SocketT*, int32_t, void* ref) {
    auto* reader = static_cast<CrossReader*>(ref);
    char buffer[64];
    while (SocketRecvfrom(reader->other, buffer, sizeof(buffer), 0, nullptr, nullptr) > 0)
        reader->got.fetch_add(1);
    return 0;
}

TEST_F(SocketLayer, CallbacksDrainEachOthersSockets) {
    SocketT* a = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    SocketT* b = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    SocketT* sender = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    TavvySockaddrT any = Loopback(0);
    for (SocketT* socket : {a, b, sender})
        ASSERT_EQ(SocketBind(socket, &any, sizeof(any)), 0);
    CrossReader readsB{b};
    CrossReader readsA{a};
    SocketCallback(a, TAVVY_CALLBACK_RECV, 0, &readsB, CrossCallback);
    SocketCallback(b, TAVVY_CALLBACK_RECV, 0, &readsA, CrossCallback);

    TavvySockaddrT toA = Loopback(BoundPort(a));
    TavvySockaddrT toB = Loopback(BoundPort(b));
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(SocketSendto(sender, "a", 1, 0, &toA, sizeof(toA)), 1);
        ASSERT_EQ(SocketSendto(sender, "b", 1, 0, &toB, sizeof(toB)), 1);
    }
    char buffer[64];
    int hostGot = 0;
    // Packets the callbacks leave behind are the host's to take; every one
    // arrives exactly once whoever reads it.
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            for (SocketT* socket : {a, b})
                while (SocketRecvfrom(socket, buffer, sizeof(buffer), 0, nullptr, nullptr) > 0)
                    ++hostGot;
        },
        [&] { return hostGot + readsA.got.load() + readsB.got.load() == 2 * kRounds; }))
        << "read " << hostGot << " + " << readsA.got.load() << " + " << readsB.got.load();
    SocketClose(a);
    SocketClose(b);
    SocketClose(sender);
}

TEST_F(SocketLayer, IdleStepCallsCallbacksWithAPeriod) {
    SocketT* quiet = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    SocketT* periodic = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    CallbackFlag quietFlag;
    CallbackFlag periodicFlag;
    SocketCallback(quiet, TAVVY_CALLBACK_RECV, 0, &quietFlag, CountCallback);
    SocketCallback(periodic, 0, 1, &periodicFlag, CountCallback);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return periodicFlag.calls.load() >= 2; }))
        << "the idle thread calls a callback whose period has passed";
    EXPECT_EQ(quietFlag.calls.load(), 0) << "no period, no idle calls";
    SocketClose(periodic);
}

TEST_F(SocketLayer, StreamConnectSendReceiveAndClose) {
    SocketT* listener = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_STREAM, 0);
    TavvySockaddrT any = Loopback(0);
    ASSERT_EQ(SocketBind(listener, &any, sizeof(any)), 0);
    ASSERT_EQ(SocketListen(listener, 2), 0);
    int32_t port = BoundPort(listener);

    SocketT* client = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_STREAM, 0);
    TavvySockaddrT target = Loopback(port);
    EXPECT_GE(SocketConnect(client, &target, sizeof(target)), 0);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return SocketInfo(client, TavvyFourCC("stat"), 0, nullptr, 0) == 1; }))
        << "'stat' becomes 1 once connected";

    SocketT* accepted = nullptr;
    TavvySockaddrT peer;
    int32_t peerLength = 16;
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return (accepted = SocketAccept(listener, &peer, &peerLength)) != nullptr; }));
    EXPECT_EQ(SocketInfo(accepted, TavvyFourCC("stat"), 0, nullptr, 0), 1) << "accepted sockets start connected";
    EXPECT_EQ(SockaddrInGetAddr(&peer), kLoopback);
    int32_t shortLength = 8;
    EXPECT_EQ(SocketAccept(listener, &peer, &shortLength), nullptr) << "an address length below 16 is refused";

    char buffer[64];
    EXPECT_EQ(SocketRecvfrom(accepted, buffer, sizeof(buffer), 0, nullptr, nullptr), 0) << "nothing to read yet";
    ASSERT_EQ(SocketSendto(client, "stream bytes", 12, 0, nullptr, 0), 12);
    int32_t got = 0;
    ASSERT_TRUE(tavvytest::WaitUntil(
        [&] { return (got = SocketRecvfrom(accepted, buffer, sizeof(buffer), 0, nullptr, nullptr)) != 0; }));
    ASSERT_EQ(got, 12);
    EXPECT_EQ(std::string(buffer, 12), "stream bytes");
    EXPECT_EQ(SocketControl(client, TavvyFourCC("ndly"), 1, nullptr, nullptr), 0);

    SocketClose(client);
    ASSERT_TRUE(tavvytest::WaitUntil(
        [&] { return SocketRecvfrom(accepted, buffer, sizeof(buffer), 0, nullptr, nullptr) == -1; }))
        << "a receive after the peer closed gives -1";
    EXPECT_EQ(SocketClose(client), -1) << "a closed socket is no longer in the open list";
}

TEST_F(SocketLayer, RefusedConnectReportsFailure) {
    vexortest::RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    SocketT* client = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_STREAM, 0);
    TavvySockaddrT target = Loopback(refusing.port());
    int32_t result = SocketConnect(client, &target, sizeof(target));
    EXPECT_TRUE(result == 0 || result == -6) << "in progress or refused at once, got " << result;
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return SocketInfo(client, TavvyFourCC("stat"), 0, nullptr, 0) == -1; }))
        << "'stat' gives -1 after a refused connect";
}

int32_t TakeEverything(SocketT*, int32_t, const uint8_t*, int32_t length, const TavvySockaddrT*, void* ref) {
    *static_cast<int32_t*>(ref) = length;
    return length;
}

TEST_F(SocketLayer, VirtualPortsReceiveByPushAndSendThroughTheHook) {
    NetTickSetSource(FixedTick, nullptr);
    SocketT* socket = tavvytest::OpenVirtual(3658);
    EXPECT_EQ(SocketInfo(socket, TavvyFourCC("virt"), 0, nullptr, 0), 1);
    TavvySockaddrT bound;
    ASSERT_EQ(SocketInfo(socket, TavvyFourCC("bind"), 0, &bound, sizeof(bound)), 0);
    EXPECT_EQ(SockaddrInGetPort(&bound), 3658);
    EXPECT_EQ(SockaddrInGetAddr(&bound), 0u);
    TavvySockaddrT to = Loopback(9);
    EXPECT_EQ(SocketSendto(socket, "x", 1, 0, &to, sizeof(to)), -11) << "no hook: a virtual socket cannot send";

    SocketT* found = nullptr;
    ASSERT_EQ(SocketInfo(nullptr, TavvyFourCC("bndu"), 3658, &found, sizeof(found)), 0);
    EXPECT_EQ(found, socket) << "the layer finds the datagram socket bound to the port";

    CallbackFlag flag;
    SocketCallback(socket, TAVVY_CALLBACK_RECV, 0, &flag, CountCallback);
    uint8_t payload[20];
    for (int index = 0; index < 20; ++index)
        payload[index] = static_cast<uint8_t>(index);
    TavvySockaddrT source = Loopback(4000);
    ASSERT_EQ(SocketControl(socket, TavvyFourCC("push"), 20, payload, &source), 0);
    EXPECT_EQ(flag.calls.load(), 1) << "a push calls the receive callback";
    uint8_t buffer[64];
    TavvySockaddrT from;
    int32_t fromLength = 0;
    ASSERT_EQ(SocketRecvfrom(socket, buffer, sizeof(buffer), 0, &from, &fromLength), 20);
    EXPECT_EQ(std::memcmp(buffer, payload, 20), 0);
    EXPECT_EQ(SockaddrInGetPort(&from), 4000);
    EXPECT_EQ(from.aData[6], 1) << "the push stamps the tick";
    std::vector<uint8_t> huge(TAVVY_SOCKET_MAXPACKET + 1);
    EXPECT_EQ(SocketControl(socket, TavvyFourCC("push"), static_cast<int32_t>(huge.size()), huge.data(), &source), -1)
        << "a push larger than the buffer is refused";
    EXPECT_EQ(SocketControl(socket, TavvyFourCC("push"), -5, huge.data(), &source), -1);

    int32_t hooked = 0;
    SocketControl(nullptr, TavvyFourCC("sdcb"), 0, reinterpret_cast<void*>(&TakeEverything), &hooked);
    EXPECT_EQ(SocketSendto(socket, "abc", 3, 0, &to, sizeof(to)), 3);
    EXPECT_EQ(hooked, 3) << "the send hook takes the datagram";
    SocketControl(nullptr, TavvyFourCC("sdcb"), 0, nullptr, nullptr);

    for (int index = 1; index < 32; ++index)
        ASSERT_EQ(SocketControl(nullptr, TavvyFourCC("vadd"), 5000 + index, nullptr, nullptr), 0);
    EXPECT_EQ(SocketControl(nullptr, TavvyFourCC("vadd"), 6000, nullptr, nullptr), -1) << "a 33rd port is refused";
    EXPECT_EQ(SocketControl(nullptr, TavvyFourCC("vdel"), 7777, nullptr, nullptr), -1);
    EXPECT_EQ(SocketControl(nullptr, TavvyFourCC("vdel"), 3658, nullptr, nullptr), 0);
    for (int index = 1; index < 32; ++index)
        SocketControl(nullptr, TavvyFourCC("vdel"), 5000 + index, nullptr, nullptr);
}

// The tunnel pushes every piece of one packet in a row; an owner whose
// callback found its own section busy reads them later, all of them.
TEST_F(SocketLayer, PushesWaitInOrderUntilTheOwnerReads) {
    SocketT* socket = tavvytest::OpenVirtual(3658);
    uint8_t buffer[TAVVY_SOCKET_MAXPACKET];
    TavvySockaddrT from;
    int32_t fromLength = 0;

    struct Case {
        const char* what;
        int pushes;
    };
    // One waits in the buffer, 64 behind it; a push beyond that is dropped.
    for (const Case& round : {Case{"two pieces", 2}, Case{"a full packet", 8}, Case{"the whole queue", 65},
                              Case{"past the queue", 70}}) {
        for (int index = 0; index < round.pushes; ++index) {
            std::vector<uint8_t> payload(static_cast<size_t>(index == 1 ? TAVVY_SOCKET_MAXPACKET : 1 + index % 40),
                                         static_cast<uint8_t>(index));
            TavvySockaddrT source = Loopback(4000 + index);
            EXPECT_EQ(SocketControl(socket, TavvyFourCC("push"), static_cast<int32_t>(payload.size()), payload.data(),
                                    &source),
                      index < 65 ? 0 : -1)
                << round.what << ": push " << index;
        }
        const int kept = std::min(round.pushes, 65);
        for (int index = 0; index < kept; ++index) {
            const int32_t length = SocketRecvfrom(socket, buffer, sizeof(buffer), 0, &from, &fromLength);
            ASSERT_EQ(length, index == 1 ? TAVVY_SOCKET_MAXPACKET : 1 + index % 40) << round.what << ": read " << index;
            EXPECT_EQ(buffer[0], index) << round.what << ": in the order pushed";
            EXPECT_EQ(buffer[length - 1], index);
            EXPECT_EQ(SockaddrInGetPort(&from), 4000 + index) << round.what << ": with its own source";
        }
        EXPECT_EQ(SocketRecvfrom(socket, buffer, sizeof(buffer), 0, &from, &fromLength), -1)
            << round.what << ": nothing more";
    }
    SocketClose(socket);
    SocketControl(nullptr, TavvyFourCC("vdel"), 3658, nullptr, nullptr);
}

int32_t ResolveTestName(const char* name, uint32_t* hostAddr, void*) {
    if (std::strcmp(name, "game.example.test") != 0)
        return -1;
    *hostAddr = 0x0A000005u;
    return 0;
}

TEST_F(SocketLayer, LookupsResolveOnTheirOwnThread) {
    SocketLookupSetResolver(ResolveTestName, nullptr);
    EXPECT_EQ(SocketLookup("10.1.2.3", -1), nullptr) << "a negative time-out is refused";

    HostentT* dotted = SocketLookup("10.1.2.3", 1000);
    ASSERT_NE(dotted, nullptr);
    EXPECT_EQ(dotted->Done(dotted), 1) << "a dotted address is done at once";
    EXPECT_EQ(dotted->uAddr.load(), 0x0A010203u);
    dotted->Free(dotted);

    HostentT* named = SocketLookup("game.example.test", 1000);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return named->Done(named) != 0; }));
    EXPECT_EQ(named->Done(named), 1);
    EXPECT_EQ(named->uAddr.load(), 0x0A000005u);
    named->Free(named);

    HostentT* unknown = SocketLookup("nowhere.example.test", 1000);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return unknown->Done(unknown) != 0; }));
    EXPECT_EQ(unknown->Done(unknown), -1);
    EXPECT_EQ(unknown->uAddr.load(), 0u);
    unknown->Free(unknown);

    HostentT* abandoned = SocketLookup("game.example.test", 1000);
    abandoned->Free(abandoned);  // the thread frees it when it ends
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return allocator_.Live() <= 1; }))
        << "only the layer's state remains once the abandoned lookup ended";
}

TEST_F(SocketLayer, HostAddressTowardsARemote) {
    TavvySockaddrT host;
    TavvySockaddrT remote = Loopback(99);
    SockaddrInSetAddr(&remote, 0);
    EXPECT_EQ(SocketHost(&host, sizeof(host), &remote, sizeof(remote)), 0);
    EXPECT_EQ(std::memcmp(&host, &remote, sizeof(host)), 0) << "towards 0.0.0.0 the remote itself";
    SockaddrInSetAddr(&remote, 0x0A000001u);
    EXPECT_EQ(SocketHost(&host, sizeof(host), &remote, sizeof(remote)), 0);
    EXPECT_EQ(host.uFamily, 2);
    EXPECT_EQ(SockaddrInGetPort(&host), 0);
    EXPECT_EQ(SockaddrInGetAddr(&host), static_cast<uint32_t>(SocketInfo(nullptr, TavvyFourCC("addr"), 0, nullptr, 0)));
    remote.uFamily = 10;
    EXPECT_EQ(SocketHost(&host, sizeof(host), &remote, sizeof(remote)), -3);
    EXPECT_EQ(SocketHost(&host, 8, &remote, sizeof(remote)), -1);
}

TEST_F(SocketLayer, ImportAdoptsADescriptorAndReleaseKeepsItOpen) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    SocketT* imported = SocketImport(fd);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(SocketImport(reinterpret_cast<intptr_t>(imported)), imported) << "a handle imports as itself";
    EXPECT_EQ(SocketRelease(imported), 0);
    int type = 0;
    socklen_t length = sizeof(type);
    EXPECT_EQ(getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length), 0) << "release leaves the descriptor open";
    EXPECT_EQ(type, SOCK_DGRAM);
    close(fd);
    EXPECT_EQ(SocketImport(fd), nullptr) << "a closed descriptor cannot be imported";
    SocketT* own = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_STREAM, 0);
    EXPECT_EQ(SocketRelease(own), -1) << "release is for imported sockets only";
}

// An imported descriptor keeps its blocking mode; the receive thread reads
// sockets without a poll in front at times, and such a read must not wait.
TEST_F(SocketLayer, ABlockingImportedSocketNeverStallsTheReceiveThread) {
    int32_t port = 0;
    const int fd = tavvytest::BoundDatagramSocket(kLoopback, &port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fcntl(fd, F_GETFL, 0) & O_NONBLOCK, 0) << "the descriptor blocks";
    SocketT* imported = SocketImport(fd);
    ASSERT_NE(imported, nullptr);
    CountedPair pair;
    CallbackFlag& flag = pair.flag;
    ASSERT_EQ(SocketSendto(pair.sender, "through", 7, 0, &pair.target, sizeof(pair.target)), 7);
    // A receive thread waiting in the imported socket would hold the layer's
    // section, and the opens above would never return.
    EXPECT_TRUE(tavvytest::WaitUntil([&] { return flag.calls.load() > 0; }))
        << "the other socket's datagram is read while the imported one has none";
    EXPECT_EQ(SocketRelease(imported), 0);
    close(fd);
}

// An owner that reads a socket until it is empty, over and over, takes every
// datagram itself: the receive thread, which would be woken for each (and on
// a loaded machine take the owner's core to read it first), leaves the
// socket alone while the owner reads, and watches it again once it stops.
// The rule's clock is the test's, so real scheduling delays move nothing.
TEST_F(SocketLayer, TheReceiveThreadLeavesASocketToAnOwnerReadingInALoop) {
    tavvytest::MicrosClock clock;
    CountedPair pair;
    SocketT* receiver = pair.receiver;
    SocketT* sender = pair.sender;
    const TavvySockaddrT& target = pair.target;
    CallbackFlag& flag = pair.flag;
    // Two finished polls: the receive thread now watches the socket.
    const int32_t passes = SocketInfo(nullptr, TavvyFourCC("rpas"), 0, nullptr, 0);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return SocketInfo(nullptr, TavvyFourCC("rpas"), 0, nullptr, 0) - passes >= 2; }));
    char buffer[64];
    TavvySockaddrT from;
    int32_t fromLength = sizeof(from);
    auto drain = [&] {
        int32_t got = 0;
        while (SocketRecvfrom(receiver, buffer, sizeof(buffer), 0, &from, &fromLength) > 0)
            ++got;
        return got;
    };
    // Sends one datagram and reads it once the receive thread has read it
    // ahead (and run the callback); false when the thread never did.
    auto readAhead = [&](const char* text) {
        const int before = flag.calls.load();
        if (SocketSendto(sender, text, 4, 0, &target, sizeof(target)) != 4)
            return false;
        const bool ahead = tavvytest::WaitUntil([&] { return flag.calls.load() > before; });
        return drain() == 1 && ahead;
    };
    // An owner pumping once a frame leaves its datagrams to the receive
    // thread, which reads them ahead. Each pump walks the sockets twice, the
    // second walk finding them empty again at once: that is no loop, so a
    // datagram coming a millisecond after the pump is read ahead too.
    for (int frame = 0; frame < 10; ++frame) {
        clock.Advance(15000);
        EXPECT_TRUE(readAhead("fram")) << "frame " << frame;
        EXPECT_EQ(drain(), 0) << "the pump's second walk";
        clock.Advance(1000);
        EXPECT_TRUE(readAhead("late")) << "frame " << frame;
    }
    // Two threads reading in turn (as the idle step's reads come between an
    // owner's) are no owner reading in a loop, however quick. The other
    // thread reads first: the last read was this one's, a frame ago.
    clock.Advance(15000);
    for (int turn = 0; turn < 20; ++turn) {
        clock.Advance(100);
        bool ahead = false;
        if (turn % 2 == 1)
            ahead = readAhead("turn");
        else
            std::thread([&] { ahead = readAhead("turn"); }).join();
        EXPECT_TRUE(ahead) << "turn " << turn;
    }

    // An owner coming back every 200 µs, or every 1.2 ms (a host's loop that
    // relays between its reads), reads each datagram itself. Each waits a
    // while first: time enough for a receive thread watching the socket to
    // read it ahead. The thread may still take one that arrives during the
    // poll it was in when the owner's loop began.
    constexpr int kDatagrams = 100;
    for (const int gapUs : {200, 1200}) {
        SCOPED_TRACE(gapUs);
        clock.Advance(100000);
        int32_t read = drain();
        clock.Advance(gapUs);
        read += drain();
        const int callsBeforeLoop = flag.calls.load();
        for (int index = 0; index < kDatagrams; ++index) {
            ASSERT_EQ(SocketSendto(sender, "spin", 4, 0, &target, sizeof(target)), 4);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            clock.Advance(gapUs);
            read += drain();
        }
        EXPECT_EQ(read, kDatagrams) << "the owner reads each datagram once";
        EXPECT_LE(flag.calls.load() - callsBeforeLoop, 2)
            << "the receive thread read ahead of an owner reading in a loop";
    }

    // Once the owner stops, the thread's poll wakes by the end of the hold
    // and watches the socket again.
    clock.Advance(3000);
    EXPECT_TRUE(readAhead("idle")) << "the receive thread reads the socket again once its owner stopped";
}

// A socket whose callback takes each datagram on the receive thread (as the
// packet tunnel's receive function does), and whose owner, woken by that
// callback, reads it once more and finds it empty: the thread serves every
// datagram, however often the owner had read the socket in a loop before.
// The rule's clock stands still, so a hold once made would never end by time.
TEST_F(SocketLayer, AnOwnerWokenByTheCallbackIsNoOwnerReadingInALoop) {
    tavvytest::MicrosClock clock;
    struct Taker {
        std::atomic<int> taken{0};
    } taker;
    SocketT* receiver = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    SocketT* sender = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    TavvySockaddrT any = Loopback(0);
    ASSERT_EQ(SocketBind(receiver, &any, sizeof(any)), 0);
    const TavvySockaddrT target = Loopback(BoundPort(receiver));
    char buffer[64];
    TavvySockaddrT from;
    int32_t fromLength = sizeof(from);
    // The owner reads in a loop, taking its datagrams itself, until the
    // receive thread leaves the socket to it (no callback yet: nothing takes
    // a datagram behind the owner's back).
    int32_t ownerTook = 0;
    for (int index = 0; index < 50; ++index) {
        ASSERT_EQ(SocketSendto(sender, "spin", 4, 0, &target, sizeof(target)), 4);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        clock.Advance(200);
        while (SocketRecvfrom(receiver, buffer, sizeof(buffer), 0, &from, &fromLength) > 0)
            ++ownerTook;
    }
    ASSERT_EQ(ownerTook, 50);
    SocketCallback(receiver, TAVVY_CALLBACK_RECV, 0, &taker, [](SocketT* socket, int32_t, void* ref) -> int32_t {
        char data[64];
        while (SocketRecvfrom(socket, data, sizeof(data), 0, nullptr, nullptr) > 0)
            static_cast<Taker*>(ref)->taken.fetch_add(1);
        return 0;
    });
    // The owner stops; past the hold the thread watches the socket again.
    // From then on the owner waits for the callback and reads once after it.
    clock.Advance(3000);
    for (int trip = 0; trip < 5; ++trip) {
        const int before = taker.taken.load();
        ASSERT_EQ(SocketSendto(sender, "trip", 4, 0, &target, sizeof(target)), 4);
        ASSERT_TRUE(tavvytest::WaitUntil([&] { return taker.taken.load() > before; }))
            << "trip " << trip << ": the receive thread left the socket to an owner that only waits";
        EXPECT_EQ(SocketRecvfrom(receiver, buffer, sizeof(buffer), 0, &from, &fromLength), -1);
    }
    SocketClose(sender);
    SocketClose(receiver);
}

// An owner that read a socket in a loop and now waits for its callback says
// so ('idle' with the socket): the receive thread watches the socket again at
// once instead of after the hold (which the test's still clock never ends).
TEST_F(SocketLayer, AnOwnerGoingIdleEndsTheHoldOfItsLoop) {
    tavvytest::MicrosClock clock;
    CountedPair pair;
    char buffer[64];
    TavvySockaddrT from;
    int32_t fromLength = sizeof(from);
    int32_t ownerTook = 0;
    for (int index = 0; index < 50; ++index) {
        ASSERT_EQ(SocketSendto(pair.sender, "spin", 4, 0, &pair.target, sizeof(pair.target)), 4);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        clock.Advance(200);
        while (SocketRecvfrom(pair.receiver, buffer, sizeof(buffer), 0, &from, &fromLength) > 0)
            ++ownerTook;
    }
    ASSERT_EQ(ownerTook, 50);
    EXPECT_EQ(SocketControl(pair.receiver, TavvyFourCC("idle"), 0, nullptr, nullptr), 0);
    const int before = pair.flag.calls.load();
    ASSERT_EQ(SocketSendto(pair.sender, "wait", 4, 0, &pair.target, sizeof(pair.target)), 4);
    EXPECT_TRUE(tavvytest::WaitUntil([&] { return pair.flag.calls.load() > before; }))
        << "the receive thread still leaves the socket to an owner that went idle";
    EXPECT_EQ(SocketRecvfrom(pair.receiver, buffer, sizeof(buffer), 0, &from, &fromLength), 4);
}

TEST_F(SocketLayer, AClosedDatagramSocketFreesItsPortAtOnce) {
    TavvySockaddrT any = Loopback(0);
    for (int round = 0; round < 3; ++round) {
        SocketT* first = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
        ASSERT_EQ(SocketBind(first, &any, sizeof(any)), 0);
        const int32_t port = BoundPort(first);
        // Two finished polls: the second began after the socket was listed,
        // so the receive thread's poll now holds its descriptor.
        const int32_t passes = SocketInfo(nullptr, TavvyFourCC("rpas"), 0, nullptr, 0);
        ASSERT_TRUE(tavvytest::WaitUntil([&] { return SocketInfo(nullptr, TavvyFourCC("rpas"), 0, nullptr, 0) - passes >= 2; }));
        EXPECT_EQ(SocketClose(first), 0);
        SocketT* second = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
        TavvySockaddrT same = Loopback(port);
        EXPECT_EQ(SocketBind(second, &same, sizeof(same)), 0) << "port " << port << " is free once its socket is closed";
        SocketClose(second);
    }
}

// The receive thread may read a datagram socket as soon as it is listed,
// before its opener calls the layer again: what the opening sets after the
// listing is set inside the socket's receive section (the sanitizer checks
// the thread's read against it).
TEST_F(SocketLayer, ADatagramSocketIsReadSafelyFromItsOpening) {
    for (int round = 0; round < 3; ++round) {
        SocketT* socket = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
        ASSERT_NE(socket, nullptr);
        // Longer than a poll of the receive thread (50 ms), with no call
        // into the layer that would order the two threads.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        EXPECT_EQ(SocketClose(socket), 0);
    }
}

TEST_F(SocketLayer, DestroyClosesOpenSockets) {
    for (int index = 0; index < 5; ++index) {
        SocketT* socket = SocketOpen(TAVVY_AF_INET, index % 2 ? TAVVY_SOCK_DGRAM : TAVVY_SOCK_STREAM, 0);
        TavvySockaddrT any = Loopback(0);
        SocketBind(socket, &any, sizeof(any));
    }
    EXPECT_GT(allocator_.Live(), 5u);
    // TearDown destroys the layer and checks that every block went back.
}

TEST_F(SocketLayer, ConnControlFetchesTheTestPage) {
    EXPECT_EQ(SocketInfo(nullptr, TavvyFourCC("conn"), 0, nullptr, 0), 0);
    EXPECT_EQ(SocketControl(nullptr, TavvyFourCC("conn"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(SocketInfo(nullptr, TavvyFourCC("conn"), 0, nullptr, 0), TavvyFourCC("+onl")) << "no URL: no fetch";
    SocketControl(nullptr, TavvyFourCC("disc"), 0, nullptr, nullptr);
    EXPECT_EQ(SocketInfo(nullptr, TavvyFourCC("conn"), 0, nullptr, 0), TavvyFourCC("-off"));

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<struct sockaddr*>(&address), &length);
    std::string request;
    std::thread server([&] {
        int client = accept(listener, nullptr, nullptr);
        char buffer[2048];
        ssize_t got = recv(client, buffer, sizeof(buffer), 0);
        if (got > 0)
            request.assign(buffer, static_cast<size_t>(got));
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        send(client, reply, sizeof(reply) - 1, MSG_NOSIGNAL);
        close(client);
    });
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/util/test.jsp";
    SocketSetConnTestUrl(url.c_str(), 5000);
    EXPECT_EQ(SocketControl(nullptr, TavvyFourCC("conn"), 0, nullptr, nullptr), 0);
    server.join();
    close(listener);
    EXPECT_EQ(request.rfind("GET /util/test.jsp HTTP/1.1", 0), 0u) << "the test page was fetched: " << request;
    EXPECT_EQ(SocketInfo(nullptr, TavvyFourCC("conn"), 0, nullptr, 0), TavvyFourCC("+onl"));
    EXPECT_EQ(SocketControl(nullptr, TavvyFourCC("what"), 0, nullptr, nullptr), -1);
    EXPECT_EQ(SocketInfo(nullptr, TavvyFourCC("maxp"), 0, nullptr, 0), TAVVY_SOCKET_MAXPACKET);
    uint8_t mac[6];
    EXPECT_EQ(SocketInfo(nullptr, TavvyFourCC("macx"), 0, mac, sizeof(mac)), 0);
    EXPECT_EQ(SocketInfo(nullptr, TavvyFourCC("macx"), 0, mac, 4), -1);
}

TEST(SockaddrText, ParsesAddressesAndPorts) {
    struct Case {
        const char* text;
        uint32_t address;
        int32_t port;
        int32_t port2;
        int32_t flags;
        bool addressKnown;  // digits past an octet carry on without bound
    };
    const Case cases[] = {
        {"10.0.0.1:3658:3659", 0x0A000001u, 3658, 3659, 7, true},
        {":3658", 0, 3658, 0, 2, true},
        {"", 0, 0, 0, 0, true},
        {"  192.168.1.20", 0xC0A80114u, 0, 0, 1, true},
        {"10.0.0.1:99999999999999999999", 0x0A000001u, INT32_MAX, 0, 3, true},
        {"1.2.3.4:1:99999999999999999", 0x01020304u, 1, INT32_MAX, 7, true},
        {"999999999999999999999.1:5", 0, 5, 0, 0, false},
    };
    for (const Case& c : cases) {
        uint32_t address = 1;
        int32_t port = -1;
        int32_t port2 = -1;
        int32_t flags = SockaddrInParse2(&address, &port, &port2, c.text);
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_EQ(port2, c.port2) << c.text;
        if (!c.addressKnown)
            continue;
        EXPECT_EQ(address, c.address) << c.text;
        EXPECT_EQ(flags, c.flags) << c.text;
    }
    TavvySockaddrT record;
    record.uLength = 0x77;
    EXPECT_EQ(SockaddrInParse(&record, "10.0.0.2:80"), 3);
    EXPECT_EQ(record.uLength, 0x77) << "byte 0 untouched";
    EXPECT_EQ(record.uFamily, 2);
    EXPECT_EQ(SockaddrInGetPort(&record), 80);
    EXPECT_EQ(SockaddrInGetAddr(&record), 0x0A000002u);
}

TEST(SockaddrText, DottedTextsBothWays) {
    TavvySockaddrT record;
    SockaddrInit(&record, TAVVY_AF_INET);
    EXPECT_EQ(SockaddrInSetAddrText(&record, "192.168.0.300"), 0);
    EXPECT_EQ(SockaddrInGetAddr(&record), 0xC0A8002Cu) << "each number is kept to 8 bits";
    EXPECT_EQ(SockaddrInSetAddrText(&record, "192.168,0.1"), -1);
    EXPECT_EQ(SockaddrInGetAddr(&record), 0u) << "a bad separator clears the address";
    EXPECT_EQ(SocketInTextGetAddr("game.example.test"), 0u);
    EXPECT_EQ(SocketInTextGetAddr("10.1.2.3"), 0x0A010203u);
    SockaddrInSetAddr(&record, 0x0A000102u);
    char buffer[16];
    EXPECT_STREQ(SockaddrInGetAddrText(&record, buffer, sizeof(buffer)), "10.0.1.2");
    EXPECT_EQ(SockaddrInGetAddrText(&record, buffer, 15), nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_STREQ(SocketInAddrGetText(0xFFFFFFFFu), "255.255.255.255");
    std::string other;
    std::thread([&] { other = SocketInAddrGetText(0x01020304u); }).join();
    EXPECT_EQ(other, "1.2.3.4");
    EXPECT_STREQ(SocketInAddrGetText(0x05060708u), "5.6.7.8");

    TavvySockaddrT a = record;
    TavvySockaddrT b = record;
    EXPECT_EQ(SockaddrCompare(&a, &b), 0);
    SockaddrInSetPort(&b, 1);
    EXPECT_LT(SockaddrCompare(&a, &b), 0);
    b.uFamily = 3;
    EXPECT_EQ(SockaddrCompare(&a, &b), -1) << "families compare first";
    EXPECT_EQ(SocketHtons(0x1234), 0x3412);
    EXPECT_EQ(SocketNtohl(0x01020304), 0x04030201u);
}

TEST(TavvyAddr, MachineAddressTextRoundTrip) {
    TavvyAddrT text;
    uint32_t address = 0x0A000002u;
    ASSERT_EQ(TavvyAddrFromHostAddr(&text, &address), 1);
    EXPECT_STREQ(text.strAddr, "$0200000a");
    uint32_t back = 0;
    EXPECT_EQ(TavvyAddrToHostAddr(&back, sizeof(back), &text), 9);
    EXPECT_EQ(back, address);
    EXPECT_EQ(TavvyAddrToHostAddr(&back, 2, &text), 0);
    EXPECT_EQ(TavvyAddrFromHostAddr(&text, nullptr), 0);
    alignas(4) uint8_t raw[8] = {};
    EXPECT_EQ(TavvyAddrFromHostAddr(&text, reinterpret_cast<const uint32_t*>(raw + 1)), 0) << "unaligned pointer";
}

}  // namespace
