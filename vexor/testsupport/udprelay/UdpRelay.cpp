#include "udprelay/UdpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vexortest {

namespace {

sockaddr_in RelayLoopback(uint16_t port) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

uint16_t RelayBoundPort(int fd) {
    sockaddr_in address;
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace

UdpRelay::UdpRelay(uint16_t portA, uint16_t portB, const RelaySchedule& schedule)
    : endpoint_{portA, portB}, schedule_(schedule), random_(schedule.seed) {
    for (int side = 0; side < 2; ++side) {
        fd_[side] = OpenSide();
        sidePort_[side] = RelayBoundPort(fd_[side]);
    }
}

UdpRelay::~UdpRelay() {
    for (int fd : fd_) {
        if (fd >= 0)
            close(fd);
    }
}

int UdpRelay::OpenSide() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = RelayLoopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    return fd;
}

void UdpRelay::SetSchedule(const RelaySchedule& schedule) {
    schedule_ = schedule;
    random_.seed(schedule.seed);
}

void UdpRelay::Rebind(bool towardsA) {
    const int side = towardsA ? 0 : 1;
    close(fd_[side]);
    fd_[side] = OpenSide();
    sidePort_[side] = RelayBoundPort(fd_[side]);
}

void UdpRelay::SendOut(int out, const std::string& datagram) {
    sockaddr_in to = RelayLoopback(endpoint_[out]);
    sendto(fd_[out], datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

void UdpRelay::Send(int side, const std::string& datagram) {
    // A datagram read on one side leaves through the other, towards that side's endpoint.
    SendOut(1 - side, datagram);
    ++forwarded_;
}

void UdpRelay::Inject(bool towardsA, const std::string& datagram) {
    SendOut(towardsA ? 0 : 1, datagram);
    ++injected_;
}

void UdpRelay::Forward(int side, std::string datagram) {
    if (rewrite_)
        rewrite_(side == 0, datagram);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (chance(random_) < schedule_.drop) {
        ++dropped_;
        return;
    }
    const bool twice = chance(random_) < schedule_.duplicate;
    if (chance(random_) < schedule_.reorder && held_[side].size() < 4) {
        held_[side].push_back(datagram);
        ++reordered_;
        return;
    }
    Send(side, datagram);
    if (twice) {
        Send(side, datagram);
        ++duplicated_;
    }
    for (const std::string& late : held_[side])
        Send(side, late);
    held_[side].clear();
}

int UdpRelay::Pump() {
    // Everything is read before anything is forwarded: an endpoint whose
    // receive thread answers a forwarded datagram at once would otherwise see
    // its answer forwarded by the same pump, and a whole exchange could run
    // within one pump of the caller's clock.
    int read = 0;
    char buffer[2048];
    std::vector<std::pair<int, std::string>> waiting;
    for (int round = 0; round < 256; ++round) {
        bool any = false;
        for (int side = 0; side < 2; ++side) {
            ssize_t length = recv(fd_[side], buffer, sizeof(buffer), MSG_DONTWAIT);
            if (length < 0)
                continue;
            any = true;
            ++read;
            if (!blocked_[side])
                waiting.emplace_back(side, std::string(buffer, static_cast<size_t>(length)));
        }
        if (!any)
            break;
    }
    for (std::pair<int, std::string>& datagram : waiting)
        Forward(datagram.first, std::move(datagram.second));
    // Held datagrams never wait longer than one pump with no traffic behind them.
    if (read == 0) {
        for (int side = 0; side < 2; ++side) {
            for (const std::string& late : held_[side])
                Send(side, late);
            held_[side].clear();
        }
    }
    return read;
}

}  // namespace vexortest
