// Test support: deadlines, allocators that count or refuse, and a scoped
// installation of the library allocator.
#pragma once

#include <QXThread/QXThreadBase.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace QXThreadTest {

// An absolute deadline `ms` milliseconds from now.
inline QX::Thread::ThreadTime DeadlineAfterMs(int64_t ms) {
    QX::Thread::ThreadTime t = QX::Thread::GetThreadTime();
    t.mSeconds += ms / 1000;
    t.mNanoseconds += (ms % 1000) * 1000000;
    if (t.mNanoseconds > 999999999) {
        t.mNanoseconds -= 1000000000;
        ++t.mSeconds;
    }
    return t;
}

// Generous bound for waits that only end early when something is wrong.
constexpr int64_t kLongMs = 20000;

class CountingAllocator : public QX::Allocator::ICoreAllocator {
public:
    void* Alloc(uint32_t size, const char*, uint32_t) override {
        ++mAllocs;
        return malloc(size);
    }
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t, uint32_t) override {
        return Alloc(size, name, flags);
    }
    void Free(void* block, uint32_t) override {
        if (block)
            ++mFrees;
        free(block);
    }
    std::atomic<int> mAllocs{0};
    std::atomic<int> mFrees{0};
};

class FailingAllocator : public QX::Allocator::ICoreAllocator {
public:
    void* Alloc(uint32_t, const char*, uint32_t) override { return nullptr; }
    void* Alloc(uint32_t, const char*, uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void Free(void*, uint32_t) override {}
};

class ScopedAllocator {
public:
    explicit ScopedAllocator(QX::Allocator::ICoreAllocator* p) { QX::Thread::SetAllocator(p); }
    ~ScopedAllocator() { QX::Thread::SetAllocator(static_cast<QX::Allocator::ICoreAllocator*>(nullptr)); }
};

}  // namespace QXThreadTest
