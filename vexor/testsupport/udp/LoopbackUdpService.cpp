#include "udp/LoopbackUdpService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace vexortest {

CLoopbackUdpService::~CLoopbackUdpService() { Stop(); }

bool CLoopbackUdpService::Start(uint32_t addr, uint16_t port) {
    Stop();
    mStopping = false;
    mSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (mSocket < 0) {
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(addr);
    local.sin_port = htons(port);
    socklen_t length = sizeof local;
    if (::bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(mSocket);
        mSocket = -1;
        return false;
    }
    mAddr = addr;
    mPort = ntohs(local.sin_port);
    mThread = std::thread([this] { ReadLoop(); });
    return true;
}

void CLoopbackUdpService::Stop() {
    mStopping = true;
    if (mThread.joinable()) {
        mThread.join();
    }
    if (mSocket >= 0) {
        ::close(mSocket);
        mSocket = -1;
    }
    mPort = 0;
}

void CLoopbackUdpService::SetHandler(THandler handler) {
    std::lock_guard<std::mutex> lock(mMutex);
    mHandler = std::move(handler);
}

bool CLoopbackUdpService::Send(const std::string& data, uint32_t addr, uint16_t port) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(addr);
    to.sin_port = htons(port);
    return ::sendto(mSocket, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(data.size());
}

std::vector<TUdpDatagram> CLoopbackUdpService::Received() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceived;
}

size_t CLoopbackUdpService::ReceivedCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceived.size();
}

bool CLoopbackUdpService::WaitForDatagrams(size_t n, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReceivedCount() < n) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

void CLoopbackUdpService::ReadLoop() {
    char buffer[65536];
    while (!mStopping) {
        pollfd entry{mSocket, POLLIN, 0};
        if (::poll(&entry, 1, 20) <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            ::recvfrom(mSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) {
            continue;
        }
        TUdpDatagram datagram;
        datagram.mData.assign(buffer, static_cast<size_t>(got));
        datagram.mAddr = ntohl(from.sin_addr.s_addr);
        datagram.mPort = ntohs(from.sin_port);
        THandler handler;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReceived.push_back(datagram);
            handler = mHandler;
        }
        if (handler) {
            handler(datagram);
        }
    }
}

}  // namespace vexortest
