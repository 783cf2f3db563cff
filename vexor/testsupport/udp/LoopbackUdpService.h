// A UDP endpoint for the test servers: one socket on a loopback address, read
// on its own thread (poll with a short bound, until Stop), each datagram
// handed to the handler, which may answer through Send. Datagrams are also
// recorded with their source.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexortest {

struct TUdpDatagram {
    std::string mData;
    uint32_t mAddr = 0;  // host order
    uint16_t mPort = 0;
};

class CLoopbackUdpService {
public:
    using THandler = std::function<void(const TUdpDatagram&)>;

    CLoopbackUdpService() = default;
    ~CLoopbackUdpService();
    CLoopbackUdpService(const CLoopbackUdpService&) = delete;
    CLoopbackUdpService& operator=(const CLoopbackUdpService&) = delete;

    // Binds addr:port (host order; port 0 picks one) and starts reading.
    bool Start(uint32_t addr = 0x7F000001u, uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return mPort; }
    uint32_t Addr() const { return mAddr; }

    // Runs on the reading thread for every datagram.
    void SetHandler(THandler handler);
    bool Send(const std::string& data, uint32_t addr, uint16_t port) const;

    std::vector<TUdpDatagram> Received() const;
    size_t ReceivedCount() const;
    // Waits at most timeoutMs for the count of datagrams to reach n.
    bool WaitForDatagrams(size_t n, int timeoutMs) const;

private:
    void ReadLoop();

    int mSocket = -1;
    uint32_t mAddr = 0;
    uint16_t mPort = 0;
    std::atomic<bool> mStopping{false};
    std::thread mThread;
    mutable std::mutex mMutex;
    THandler mHandler;
    std::vector<TUdpDatagram> mReceived;
};

}  // namespace vexortest
