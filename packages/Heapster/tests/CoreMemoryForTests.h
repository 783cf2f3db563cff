// Core memory for allocator tests: blocks placed so that (address + offset) is a
// multiple of the requested alignment (or of a forced alignment), every request
// logged, and leaks counted.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace HeapsterTest {

class CoreMemoryForTests {
public:
    struct Request {
        unsigned long mSize;
        unsigned long mAlignment;
        unsigned long mOffset;
    };

    ~CoreMemoryForTests() {
        for (auto& entry : mLive) std::free(entry.second);
    }

    // Returns null once mFailAfter more requests have succeeded (-1: never fail).
    void* Allocate(unsigned long size, unsigned long alignment, unsigned long offset) {
        mRequests.push_back({size, alignment, offset});
        if (mFailAfter == 0) return nullptr;
        if (mFailAfter > 0) --mFailAfter;
        unsigned long a = mForcedAlignment ? mForcedAlignment : (alignment ? alignment : 1);
        const unsigned long o = mForcedAlignment ? 0 : offset;
        const unsigned long slack = a + o + mMisalign + 16;
        auto* raw = static_cast<unsigned char*>(std::malloc(size + slack));
        if (!raw) return nullptr;
        uintptr_t p = reinterpret_cast<uintptr_t>(raw) + o;
        p = (p + a - 1) / a * a - o + mMisalign;
        mLive[p] = raw;
        return reinterpret_cast<void*>(p);
    }

    bool Release(void* p) {
        auto it = mLive.find(reinterpret_cast<uintptr_t>(p));
        if (it == mLive.end()) return false;
        std::free(it->second);
        mLive.erase(it);
        ++mReleased;
        return true;
    }

    size_t LiveCount() const { return mLive.size(); }

    std::vector<Request> mRequests;
    long mFailAfter = -1;
    unsigned long mForcedAlignment = 0;  // non-zero: place every block at this alignment, ignoring the request
    unsigned long mMisalign = 0;         // added to every placed address
    unsigned long mReleased = 0;

private:
    std::map<uintptr_t, unsigned char*> mLive;
};

}  // namespace HeapsterTest
