// A virtual NetTick for scheduler tests: the network library reads this
// clock for as long as the object lives.
#pragma once

#include <TavvySDK/tavvysock/tavvylib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace VexorTest {

class VirtualClock {
public:
    explicit VirtualClock(uint32_t start = 1000) : mNow(start) { NetTickSetSource(&VirtualClock::read, this); }
    ~VirtualClock() { NetTickSetSource(nullptr, nullptr); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;
    uint32_t now() const { return mNow.load(); }
    void set(uint32_t now) { mNow.store(now); }
    void advance(uint32_t ms) { mNow.fetch_add(ms); }

private:
    // Network receive threads read the clock too.
    static uint32_t read(void* ref) { return static_cast<VirtualClock*>(ref)->mNow.load(); }
    std::atomic<uint32_t> mNow;
};

// Runs `pass` until `done` holds, at most `passes` times; yields between
// passes so that loopback peers on other threads get on.
inline bool PassUntil(const std::function<void()>& pass, const std::function<bool()>& done, int passes) {
    for (int i = 0; i < passes; ++i) {
        pass();
        if (done())
            return true;
        std::this_thread::yield();
    }
    return false;
}

}  // namespace VexorTest
