// Seeded model-based driver shared by the general and debug heap tests: random
// allocate / free / realloc / aligned / zeroed requests checked against a shadow
// map of live blocks (contents, overlap, alignment, heap validation).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>

namespace HeapModel {

// The size is the one requested, not the usable size. Patterns run from 1 to 254, so a filled
// block never looks like zeroed memory, and Calloc shows up if it hands back recycled bytes
// uncleared.
struct Block {
    size_t size;
    unsigned char pattern;
};

// Heap must provide: Malloc(size, flags), MallocAligned(size, align, offset, flags),
// Calloc(count, size, flags), Realloc(p, size, flags), Free(p), GetUsableSize(p),
// ValidateHeap(level).
template <typename Heap>
class Driver {
public:
    Driver(Heap& heap, uint64_t seed) : mHeap(heap), mRandom(seed) {}
    ~Driver() { FreeAll(); }

    // About 60 in 100 sizes are 0 to 256, 30 are 256 to 4351, 8 are 4096 to 64095 and 2 are 131072
    // or more. Zero is a valid pick, and the heap must still return a block for it.
    size_t PickSize() {
        const unsigned r = Next(100);
        if (r < 60) return Next(257);
        if (r < 90) return 256 + Next(4096);
        if (r < 98) return 4096 + Next(60000);
        return 128 * 1024 + Next(200000);  // memory-mapped range
    }

    void Fill(void* p, const Block& b) { memset(p, b.pattern, b.size); }

    bool Intact(const void* p, const Block& b) const {
        const unsigned char* bytes = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < b.size; ++i)
            if (bytes[i] != b.pattern) return false;
        return true;
    }

    void Insert(void* p, const Block& b, size_t alignment, size_t offset) {
        ASSERT_NE(p, nullptr);
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        ASSERT_EQ((a + offset) % alignment, 0u) << "alignment " << alignment << " offset " << offset;
        ASSERT_GE(mHeap.GetUsableSize(p), b.size) << "usable size below request";
        // The map is ordered by address, so comparing with the first live block at or above p and
        // the one just before it is enough to find an overlap.
        auto next = mLive.lower_bound(p);
        if (next != mLive.end()) {
            ASSERT_LE(a + b.size, reinterpret_cast<uintptr_t>(next->first)) << "overlap with next";
        }
        if (next != mLive.begin()) {
            auto prev = std::prev(next);
            ASSERT_LE(reinterpret_cast<uintptr_t>(prev->first) + prev->second.size, a) << "overlap with previous";
        }
        mLive[p] = b;
    }

    // Half of the draws allocate and 35 in 100 free, so the live set tends to grow, which is why
    // Run trims it. An empty set forces an allocation, because Pick needs an entry.
    void Step() {
        const unsigned op = Next(100);
        const bool high = Next(4) == 0;
        const int flags = high ? 1 : 0;
        if (mLive.empty() || op < 35) {
            Block b{PickSize(), static_cast<unsigned char>(1 + Next(254))};
            void* p = mHeap.Malloc(b.size, flags);
            ASSERT_NE(p, nullptr);
            Fill(p, b);
            Insert(p, b, 16, 0);
        } else if (op < 45) {
            // Alignments run from 16 to 4096 and offsets are multiples of 16 below them. For 256
            // the offset is 0 to 240, so the address itself stays a multiple of 16.
            const size_t alignment = size_t(1) << (4 + Next(9));
            const size_t offset = 16 * Next(static_cast<unsigned>(alignment / 16));
            Block b{PickSize(), static_cast<unsigned char>(1 + Next(254))};
            const int endFit = (Next(3) == 0) ? 0x6 : 0;  // end-fit search flags
            void* p = mHeap.MallocAligned(b.size, alignment, offset, flags | endFit);
            ASSERT_NE(p, nullptr);
            Fill(p, b);
            Insert(p, b, alignment, offset);
        } else if (op < 50) {
            const size_t count = 1 + Next(16);
            const size_t each = Next(64);
            void* p = mHeap.Calloc(count, each, flags);
            ASSERT_NE(p, nullptr);
            const unsigned char* bytes = static_cast<unsigned char*>(p);
            for (size_t i = 0; i < count * each; ++i) ASSERT_EQ(bytes[i], 0) << "calloc byte " << i;
            Block b{count * each, static_cast<unsigned char>(1 + Next(254))};
            Fill(p, b);
            Insert(p, b, 16, 0);
        } else if (op < 65) {
            auto it = Pick();
            void* old = it->first;
            Block b = it->second;
            ASSERT_TRUE(Intact(old, b)) << "contents before realloc";
            const size_t newSize = PickSize();
            // The old entry goes first; otherwise Insert would report an overlap with it when the
            // block stays in place.
            mLive.erase(it);
            void* p = mHeap.Realloc(old, newSize, flags);
            ASSERT_NE(p, nullptr);
            // Going from 100 to 40 bytes checks 40, and so does going from 40 to 100: the bytes
            // past the old size have no promised value.
            const size_t kept = newSize < b.size ? newSize : b.size;
            Block probe{kept, b.pattern};
            ASSERT_TRUE(Intact(p, probe)) << "realloc lost contents";
            Block nb{newSize, static_cast<unsigned char>(1 + Next(254))};
            Fill(p, nb);
            Insert(p, nb, 16, 0);
        } else {
            auto it = Pick();
            ASSERT_TRUE(Intact(it->first, it->second)) << "contents before free";
            mHeap.Free(it->first);
            mLive.erase(it);
        }
    }

    void CheckAll() {
        for (auto& kv : mLive) ASSERT_TRUE(Intact(kv.first, kv.second)) << "block " << kv.first;
    }

    void Run(int steps, int validateLevel) {
        for (int i = 0; i < steps; ++i) {
            // An ASSERT in Step leaves only Step, so the wrapper is what stops the run at the
            // first bad step.
            ASSERT_NO_FATAL_FAILURE(Step()) << "step " << i;
            // Level is not called inside decltype; it just lends its return type for the cast.
            ASSERT_TRUE(mHeap.ValidateHeap(static_cast<decltype(Level(validateLevel))>(validateLevel))) << "step " << i;
            if (i % 64 == 0) {
                ASSERT_NO_FATAL_FAILURE(CheckAll());
            }
            if (i % 128 == 0) {
                ASSERT_NO_FATAL_FAILURE(CheckWalk());
            }
            // Keep the live set bounded.
            while (mLive.size() > 300) {
                auto it = Pick();
                mHeap.Free(it->first);
                mLive.erase(it);
            }
        }
        ASSERT_NO_FATAL_FAILURE(CheckAll());
    }

    // Every live block is listed exactly once by a copied report walk over allocated blocks.
    void CheckWalk() {
        std::map<const void*, int> seen;
        void* ctx = mHeap.ReportBegin(nullptr, 2, true, nullptr, 0);
        ASSERT_NE(ctx, nullptr);
        size_t n = 0;
        while (const auto* info = mHeap.ReportNext(ctx, 2)) {
            ++seen[info->mpData];
            // The cap ends a walk that would otherwise run in circles.
            ASSERT_LT(++n, 1000000u);
        }
        mHeap.ReportEnd(ctx);
        // Looking up an address the walk missed inserts a zero count, so missing and repeated
        // blocks both fail this test.
        for (auto& kv : mLive) ASSERT_EQ(seen[kv.first], 1) << "block " << kv.first << " not listed once";
    }

    // Clearing the map makes a second call harmless, as when the destructor follows an explicit
    // call.
    void FreeAll() {
        for (auto& kv : mLive) mHeap.Free(kv.first);
        mLive.clear();
    }

    size_t LiveCount() const { return mLive.size(); }

private:
    static typename Heap::HeapValidationLevel Level(int v) { return static_cast<typename Heap::HeapValidationLevel>(v); }
    // Taking the remainder of the generator's output, instead of using a library distribution,
    // gives the same sequence for a seed on every standard library. The bound must not be zero.
    unsigned Next(unsigned bound) { return static_cast<unsigned>(mRandom() % bound); }
    std::map<void*, Block>::iterator Pick() {
        auto it = mLive.begin();
        std::advance(it, Next(static_cast<unsigned>(mLive.size())));
        return it;
    }

    Heap& mHeap;
    std::mt19937_64 mRandom;
    std::map<void*, Block> mLive;
};

}  // namespace HeapModel
