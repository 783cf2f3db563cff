// Test helpers for the peer modules: two reliable UDP transports joined
// through the seeded relay, a hand-written peer that speaks the datagram
// format directly, and a clock that only the test moves.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "TavvySDK/comm/commudp.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvyTestSupport.h"
#include "udprelay/UdpRelay.h"

namespace tavvytest {

// A datagram socket of the live socket layer bound to `port`, which is made
// virtual first: it receives only what is pushed to it.
inline SocketT* OpenVirtual(int32_t port) {
    EXPECT_EQ(SocketControl(nullptr, TavvyFourCC("vadd"), port, nullptr, nullptr), 0);
    SocketT* socket = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    TavvySockaddrT local;
    SockaddrInit(&local, TAVVY_AF_INET);
    SockaddrInSetPort(&local, port);
    EXPECT_EQ(SocketBind(socket, &local, sizeof(local)), 0);
    return socket;
}

inline std::atomic<uint32_t>& UdpNow() {
    static std::atomic<uint32_t> now{100000};
    return now;
}

inline uint32_t UdpTestTick(void*) {
    return UdpNow().load();
}

inline std::string Text(const char* format, int a, int b) {
    char buffer[64];
    snprintf(buffer, sizeof(buffer), format, a, b);
    return buffer;
}

// The socket layer, the test clock and a counting allocator around each test.
class ClockedSocketTest : public testing::Test {
protected:
    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_EQ(SocketCreate(0), 0);
        UdpNow() = 100000;
        NetTickSetSource(UdpTestTick, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(SocketDestroy(0), 0);
        NetTickSetSource(nullptr, nullptr);
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u) << "every block is freed under the group it came from";
    }
    CountingAllocator allocator_;
};

// Two transports joined through a relay, both connecting to each other.
struct UdpPair {
    UdpPair(const vexortest::RelaySchedule& schedule, int32_t width = 300, int32_t slots = 32) {
        portA = tavvytest::FreeLoopbackPort();
        portB = tavvytest::FreeLoopbackPort();
        relay.reset(new vexortest::UdpRelay(portA, portB, schedule));
        a = CommUDPConstruct(width, slots, slots);
        b = CommUDPConstruct(width, slots, slots);
        EXPECT_EQ(CommUDPConnect(a, Text("127.0.0.1:%d:%d#match", portA, relay->PortForA()).c_str()), 0);
        EXPECT_EQ(CommUDPConnect(b, Text("127.0.0.1:%d:%d#match", portB, relay->PortForB()).c_str()), 0);
    }
    ~UdpPair() {
        CommUDPDestroy(a);
        CommUDPDestroy(b);
    }
    bool Open() {
        return tavvytest::RunUntil([&] { Step(); },
                                   [&] { return CommUDPStatus(a) == COMM_STATUS_OPEN && CommUDPStatus(b) == COMM_STATUS_OPEN; });
    }
    void Step() {
        relay->Pump();
        CommUDPEvent(nullptr, 0, nullptr);
        UdpNow() += 5;
    }
    int32_t portA;
    int32_t portB;
    std::unique_ptr<vexortest::UdpRelay> relay;
    CommUDPRef* a;
    CommUDPRef* b;
};

// A transport datagram: sequence word and acknowledgement word big-endian, then the payload.
inline std::string PeerDatagram(uint32_t word, uint32_t ack, const std::string& payload) {
    std::string datagram(8, '\0');
    for (int index = 0; index < 4; ++index) {
        datagram[static_cast<size_t>(index)] = static_cast<char>(word >> (24 - 8 * index));
        datagram[static_cast<size_t>(4 + index)] = static_cast<char>(ack >> (24 - 8 * index));
    }
    return datagram + payload;
}

// A hand-written peer speaks the wire format directly.
class RawPeer {
public:
    RawPeer() { fd_ = BoundDatagramSocket(INADDR_LOOPBACK, &port_); }
    ~RawPeer() { close(fd_); }
    int32_t Port() const { return port_; }
    void Send(int32_t port, uint32_t word, uint32_t ack, const std::string& payload) const {
        const std::string datagram = PeerDatagram(word, ack, payload);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    // The next datagram waiting, whole, if any.
    bool ReceiveDatagram(std::string* datagram) const {
        char buffer[2048];
        ssize_t length = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (length < 0)
            return false;
        datagram->assign(buffer, static_cast<size_t>(length));
        return true;
    }
    // Words of the next datagram waiting, if any.
    bool Receive(uint32_t* word, uint32_t* ack) const {
        unsigned char buffer[2048];
        ssize_t length = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (length < 8)
            return false;
        *word = (uint32_t(buffer[0]) << 24) | (uint32_t(buffer[1]) << 16) | (uint32_t(buffer[2]) << 8) | buffer[3];
        *ack = (uint32_t(buffer[4]) << 24) | (uint32_t(buffer[5]) << 16) | (uint32_t(buffer[6]) << 8) | buffer[7];
        return true;
    }

private:
    int fd_ = -1;
    int32_t port_ = 0;
};

// A plain POSIX datagram socket on a loopback address, independent of the library.
class PosixPeer {
public:
    explicit PosixPeer(uint32_t hostAddr = 0x7F000001u) { fd_ = BoundDatagramSocket(hostAddr, &port_); }
    ~PosixPeer() { close(fd_); }
    PosixPeer(const PosixPeer&) = delete;
    PosixPeer& operator=(const PosixPeer&) = delete;
    void SendTo(int32_t port, const std::string& data) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(0x7F000001u);
        to.sin_port = htons(static_cast<uint16_t>(port));
        ASSERT_EQ(sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
                  static_cast<ssize_t>(data.size()));
    }
    std::string Receive() const {
        char buffer[2048];
        ssize_t length = recv(fd_, buffer, sizeof(buffer), 0);
        return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    }
    // The next datagram within `waitMs` (empty when none came), and its source port.
    std::string ReceiveWithin(int waitMs, int32_t* fromPort = nullptr) const {
        struct pollfd entry = {fd_, POLLIN, 0};
        if (poll(&entry, 1, waitMs) <= 0)
            return std::string();
        char buffer[2048];
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        ssize_t length = recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (fromPort != nullptr)
            *fromPort = ntohs(from.sin_port);
        return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    }
    int32_t Port() const { return port_; }

private:
    int fd_ = -1;
    int32_t port_ = 0;
};

}  // namespace tavvytest
