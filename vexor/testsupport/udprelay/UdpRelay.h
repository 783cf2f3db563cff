// A loopback UDP relay between two endpoints that drops, duplicates and
// reorders datagrams on a seeded schedule, rewrites them on the way and
// injects datagrams of its own, and can move to a new source port towards
// either side. It runs only when pumped: no thread, no waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <random>
#include <string>
#include <vector>

namespace vexortest {

struct RelaySchedule {
    double drop = 0.0;       // chance a datagram is lost
    double duplicate = 0.0;  // chance it is sent twice
    double reorder = 0.0;    // chance it is held back behind the next one
    uint32_t seed = 1;
};

class UdpRelay {
public:
    // Endpoint A is 127.0.0.1:portA, endpoint B 127.0.0.1:portB.
    UdpRelay(uint16_t portA, uint16_t portB, const RelaySchedule& schedule);
    ~UdpRelay();
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    // The relay port that A sends to (B sees it as A's source), and the one for B.
    uint16_t PortForA() const { return sidePort_[0]; }
    uint16_t PortForB() const { return sidePort_[1]; }

    // Forwards what waits now (at most 256 datagrams); what arrives while it
    // forwards, an endpoint's answer included, waits for the next pump.
    // Returns how many were read.
    int Pump();
    // Stops forwarding in one direction (datagrams are read and discarded).
    void Block(bool fromA, bool blocked) { blocked_[fromA ? 0 : 1] = blocked; }
    // Reopens the side facing the given endpoint on a new port: that endpoint
    // then sees its peer's datagrams arrive from another source port.
    void Rebind(bool towardsA);
    void SetSchedule(const RelaySchedule& schedule);
    // Called on every datagram read, before the schedule; it may change the
    // bytes. fromA tells the direction. An empty function removes it.
    void SetRewrite(std::function<void(bool fromA, std::string& datagram)> rewrite) { rewrite_ = std::move(rewrite); }
    // Sends a datagram to an endpoint from the port its peer's datagrams come
    // from, so the endpoint takes it for one of its peer's.
    void Inject(bool towardsA, const std::string& datagram);

    int Dropped() const { return dropped_; }
    int Duplicated() const { return duplicated_; }
    int Reordered() const { return reordered_; }
    int Forwarded() const { return forwarded_; }
    int Injected() const { return injected_; }

private:
    void Forward(int side, std::string datagram);
    void Send(int side, const std::string& datagram);
    void SendOut(int out, const std::string& datagram);
    int OpenSide();

    int fd_[2] = {-1, -1};  // [0] faces A, [1] faces B
    uint16_t sidePort_[2] = {0, 0};
    uint16_t endpoint_[2];
    bool blocked_[2] = {false, false};
    std::vector<std::string> held_[2];
    RelaySchedule schedule_;
    std::mt19937 random_;
    std::function<void(bool fromA, std::string& datagram)> rewrite_;
    int dropped_ = 0;
    int duplicated_ = 0;
    int reordered_ = 0;
    int forwarded_ = 0;
    int injected_ = 0;
};

}  // namespace vexortest
