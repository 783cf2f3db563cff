// Helpers shared by the network library's tests: a counting allocator for
// the SDK memory group and a bounded wait for work on other threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "QXStdC/ICoreAllocator.h"

namespace tavvytest {

// Records every live block with its label and flags; thread-safe.
class CountingAllocator : public QX::Allocator::ICoreAllocator {
public:
    struct Block {
        uint32_t size;
        std::string name;
        uint32_t flags;
    };

    void* Alloc(uint32_t size, const char* name, uint32_t flags) override {
        void* block = std::malloc(size == 0 ? 1 : size);
        std::lock_guard<std::mutex> hold(lock_);
        live_[block] = {size, name != nullptr ? name : "", flags};
        ++allocations_;
        return block;
    }
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t, uint32_t) override {
        return Alloc(size, name, flags);
    }
    void Free(void* block, uint32_t size) override {
        if (block == nullptr)
            return;
        std::lock_guard<std::mutex> hold(lock_);
        lastFreeSize_ = size;
        if (live_.erase(block) == 0)
            ++foreignFrees_;
        else
            std::free(block);
    }

    size_t Live() const {
        std::lock_guard<std::mutex> hold(lock_);
        return live_.size();
    }
    size_t Allocations() const {
        std::lock_guard<std::mutex> hold(lock_);
        return allocations_;
    }
    size_t ForeignFrees() const {
        std::lock_guard<std::mutex> hold(lock_);
        return foreignFrees_;
    }
    uint32_t LastFreeSize() const {
        std::lock_guard<std::mutex> hold(lock_);
        return lastFreeSize_;
    }
    bool Find(void* block, Block* out) const {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = live_.find(block);
        if (found == live_.end())
            return false;
        *out = found->second;
        return true;
    }

private:
    mutable std::mutex lock_;
    std::map<void*, Block> live_;
    size_t allocations_ = 0;
    size_t foreignFrees_ = 0;
    uint32_t lastFreeSize_ = 0xFFFFFFFFu;
};

// Runs `step` and tests `done` until it holds; false after `limit` of wall
// time, by default a generous bound which only a hang reaches.
template <typename Step, typename Done>
bool RunUntil(Step step, Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        step();
        if (done())
            return true;
        std::this_thread::yield();
    }
    return false;
}

template <typename Done>
bool WaitUntil(Done done) {
    return RunUntil([] {}, done);
}

}  // namespace tavvytest

#include <unistd.h>

#include "vdltest/TempDir.h"

namespace tavvytest {

// A private folder for this test process (no trailing '/'), made on first use
// and removed with its content when the process ends.
inline const std::string& TempDir() {
    static const vdltest::TempDir folder("tavvysdk-test");
    static const std::string path = folder.Path().substr(0, folder.Path().size() - 1);
    return path;
}

}  // namespace tavvytest

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include "TavvySDK/tavvysock/tavvynet.h"

namespace tavvytest {

// True when `port` of the loopback address can be bound now as `type`.
inline bool LoopbackPortBindable(uint16_t port, int type) {
    const int probe = ::socket(AF_INET, type, 0);
    if (probe < 0)
        return false;
    struct sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool bound = bind(probe, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) == 0;
    close(probe);
    return bound;
}

// A loopback port free for both TCP and UDP a moment ago. Taken below the
// kernel's ephemeral range, where no socket bound to port 0 can land between
// this probe and the caller's bind, from a sequence that starts at a place of
// its own in each process, so tests running side by side do not meet.
inline uint16_t FreeLoopbackPort() {
    constexpr uint32_t kFirst = 20000, kCount = 12000;  // 20000..31999
    static std::atomic<uint32_t> next{static_cast<uint32_t>(getpid()) * 97u};
    for (uint32_t attempt = 0; attempt < kCount; ++attempt) {
        const uint16_t port = static_cast<uint16_t>(kFirst + next.fetch_add(1) % kCount);
        if (LoopbackPortBindable(port, SOCK_STREAM) && LoopbackPortBindable(port, SOCK_DGRAM))
            return port;
    }
    return 0;
}

// A plain POSIX datagram socket bound to an ephemeral port of `hostAddr`
// (host byte order); its descriptor, with the port it got in `port`.
inline int BoundDatagramSocket(uint32_t hostAddr, int32_t* port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in local;
    std::memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(hostAddr);
    bind(fd, reinterpret_cast<struct sockaddr*>(&local), sizeof(local));
    socklen_t length = sizeof(local);
    getsockname(fd, reinterpret_cast<struct sockaddr*>(&local), &length);
    *port = ntohs(local.sin_port);
    return fd;
}

// The socket layer's microsecond clock (by which its receive thread tells an
// owner reading a socket in a loop), moved by the test only while it lives.
// The time is kept in a static, so that a receive-thread pass still reading
// it as the test ends reads live memory.
struct MicrosClock {
    MicrosClock() {
        Now().store(1000000);
        SocketSetMicrosSource(&MicrosClock::Read, nullptr);
    }
    ~MicrosClock() { SocketSetMicrosSource(nullptr, nullptr); }
    static std::atomic<int64_t>& Now() {
        static std::atomic<int64_t> now{0};
        return now;
    }
    static int64_t Read(void*) { return Now().load(); }
    void Advance(int64_t micros) { Now() += micros; }
};

}  // namespace tavvytest
