/*
 * Exercises the fixed-size pool, handle and stack allocators against a real general heap. The
 * random tests keep a model beside the allocator, a map from each live object to its fill byte, so
 * an overlap or a lost copy shows up as a wrong byte. The fixture publishes its heap as the global
 * one, which the default core and block functions draw from; the handle test passes its own heap
 * instead. Most tests finish by validating the heap underneath, which catches damage that the
 * returned pointers alone would not reveal.
 */
#include "Heapster/FixedAllocators.h"

#include "Heapster/GeneralAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

using namespace QX::Allocator;

namespace {
// Installs a global general heap for the default core and block functions.
class FixedAllocatorsHeap : public ::testing::Test {
protected:
    void SetUp() override { SetGeneralAllocator(&mHeap); }
    // The global pointer is cleared while mHeap still exists, so it never refers to a destroyed
    // heap. Allocators local to a test body are already gone by then.
    void TearDown() override { SetGeneralAllocator(nullptr); }
    GeneralAllocator mHeap;
};
}  // namespace

TEST_F(FixedAllocatorsHeap, FixedPoolModelNoOverlapAndReuse) {
    FixedAllocatorBase pool(3, 8, 16);
    EXPECT_EQ(pool.GetObjectSize(), 8u) << "3-byte objects use 8 bytes";
    FixedAllocatorBase pool24(24, 16, 10);
    // 24 bytes at alignment 16 round up to 32, so that neighbouring objects all stay on a 16-byte
    // boundary.
    EXPECT_EQ(pool24.GetObjectSize(), 32u);
    std::mt19937 rng(5);
    std::map<unsigned char*, unsigned char> live;
    for (int step = 0; step < 4000; ++step) {
        // Two draws in three allocate, so the live set tends to grow and the pool has to go beyond
        // its first objects.
        if (live.empty() || rng() % 3) {
            unsigned char* p = static_cast<unsigned char*>(pool24.Malloc());
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            ASSERT_TRUE(pool24.ValidateAddress(p));
            ASSERT_EQ(live.count(p), 0u) << "object handed out twice";
            const unsigned char v = static_cast<unsigned char>(rng());
            // Only the 24 requested bytes are written, not the 32 of the slot, because the model
            // promises nothing about the padding.
            memset(p, v, 24);
            live[p] = v;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            // The contents are checked before the free: a byte changed since the fill means that
            // another object shares this memory.
            for (int i = 0; i < 24; ++i) ASSERT_EQ(it->first[i], it->second);
            pool24.Free(it->first);
            live.erase(it);
        }
        // Trimming the lowest address above 200 entries bounds the live set and feeds the pool a
        // steady supply of slots to reuse.
        if (live.size() > 200) {
            pool24.Free(live.begin()->first);
            live.erase(live.begin());
        }
    }
    for (auto& kv : live)
        for (int i = 0; i < 24; ++i) ASSERT_EQ(kv.first[i], kv.second);
    EXPECT_TRUE(mHeap.ValidateHeap(GeneralAllocator::kValidateFull));
}

TEST_F(FixedAllocatorsHeap, FixedPoolCoresAndInit) {
    FixedAllocatorBase pool(16, 8, 128);
    // The expected core holds 130 objects of 16 bytes, two more than the 128 passed in: 2080 bytes
    // plus the CoreBlock header and 4 more.
    EXPECT_EQ(pool.GetDefaultCoreSize(), 16u * 130 + sizeof(FixedAllocatorBase::CoreBlock) + 4);
    FixedAllocatorBase lazy(16);
    // With kCoreSizeNone and no memory supplied, Init reports failure and must leave the core list
    // empty.
    EXPECT_FALSE(lazy.Init(16, 8, 4, nullptr, FixedAllocatorBase::kCoreSizeNone, nullptr, nullptr, nullptr));
    EXPECT_EQ(lazy.GetCoreBlockList(), nullptr);
    // Two 16-byte objects would take 32 of these 40 bytes, but the core's own overhead leaves too
    // little for both, so the buffer is refused.
    alignas(16) unsigned char small[40];
    EXPECT_FALSE(lazy.AddCore(small, sizeof small)) << "room for fewer than two objects";
    FixedAllocatorBase none(16, 8, 4, nullptr, 0, &NULLFixedAllocationFunction, &NULLFixedFreeFunction, nullptr);
    EXPECT_EQ(none.Malloc(), nullptr) << "no core can be had";
    // The global heap is removed before noHeap makes its first request, so its default functions
    // have nothing to draw from.
    SetGeneralAllocator(nullptr);
    FixedAllocatorBase noHeap(16);
    EXPECT_EQ(noHeap.Malloc(), nullptr) << "default functions fail without a global heap";
}

TEST(HandleAllocator, ModelRandomOperationsAndLocks) {
    GeneralAllocator heap;
    HandleAllocator handles(&heap, 8);
    std::mt19937 rng(9);
    struct Entry { size_t size; unsigned char v; };
    std::map<HandleAllocator::Handle*, Entry> live;
    for (int step = 0; step < 2000; ++step) {
        // Op 0 allocates, op 1 reallocates, ops 2 and 3 free. An empty model allocates whatever
        // the draw.
        const unsigned op = rng() % 4;
        if (live.empty() || op == 0) {
            const size_t n = 1 + rng() % 3000;
            HandleAllocator::Handle* h = (rng() & 1) ? handles.Malloc(n) : handles.MallocAligned(n, 64, 16);
            ASSERT_NE(h, nullptr);
            ASSERT_TRUE(handles.ValidateHandle(h));
            const unsigned char v = static_cast<unsigned char>(rng());
            memset(handles.Lock(h), v, n);
            handles.Unlock(h);
            live[h] = {n, v};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            // The address is read without a lock, which holds only because no other handle call
            // runs before the bytes are compared.
            const unsigned char* p = static_cast<unsigned char*>(it->first->mpAddress);
            for (size_t i = 0; i < it->second.size; ++i) ASSERT_EQ(p[i], it->second.v);
            if (op == 1) {
                const size_t n = 1 + rng() % 6000;
                ASSERT_TRUE(handles.Realloc(it->first, n));
                // The handle stays the same across Realloc but its block may move, so mpAddress is
                // read again and the earlier p is not used any more.
                const unsigned char* q = static_cast<unsigned char*>(it->first->mpAddress);
                // Only the shorter of both sizes survives: growing from 100 to 500 bytes or
                // shrinking from 500 to 100 compares 100 bytes either way.
                for (size_t i = 0; i < std::min(n, it->second.size); ++i) ASSERT_EQ(q[i], it->second.v);
                // The whole new size is refilled so that the next check, which runs over the full
                // stored size, also holds for bytes added by growth.
                memset(it->first->mpAddress, it->second.v, n);
                it->second.size = n;
            } else {
                EXPECT_EQ(handles.GetHandleFromAddress(it->first->mpAddress), it->first);
                handles.Free(it->first);
                live.erase(it);
            }
        }
        ASSERT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateDetail)) << step;
    }
    HandleAllocator::Handle* h = handles.MallocAligned(10, 16, 4);
    // The handle keeps its alignment in 7 bits from bit 15 and its offset in 8 bits from bit 22,
    // both as plain values.
    EXPECT_EQ((h->mnBits >> 15) & 0x7F, 16u);
    EXPECT_EQ((h->mnBits >> 22) & 0xFF, 4u);
    handles.Lock(h);
    handles.Lock(h);
    EXPECT_EQ(handles.GetLockCount(h), 2u);
    // A locked block may not be moved, so compaction is refused until the count is back at zero.
    EXPECT_FALSE(handles.CompactHandle(h, HandleAllocator::kCompactionStrategyNone));
    // Three unlocks answer two locks; the surplus one must leave the count at 0 and not wrap
    // around.
    for (int i = 0; i < 3; ++i) handles.Unlock(h);
    EXPECT_EQ(handles.GetLockCount(h), 0u);
    EXPECT_TRUE(handles.CompactHandle(h, HandleAllocator::kCompactionStrategyNone));
    handles.Free(h);
    for (auto& kv : live) handles.Free(kv.first);
    HandleAllocator orphan(nullptr);
    EXPECT_EQ(orphan.Malloc(10), nullptr);
}

TEST_F(FixedAllocatorsHeap, StackAllocatorBumpAndRelease) {
    StackAllocator stack(nullptr, 0);
    void* a = stack.MallocAligned(10, 4, 0);
    ASSERT_NE(a, nullptr);
    // A requested alignment of 4 is raised to 8, and the 10 bytes round up to 16, which is where
    // the top ends up.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    EXPECT_EQ(stack.GetTop(), static_cast<char*>(a) + 16);
    void* b = stack.MallocAligned(100, 64, 8);
    // It is the address plus the offset that is aligned: a block ending in 0x38 qualifies, since
    // 0x38 + 8 = 0x40.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(b) + 8) % 64, 0u);
    // Grow past the first block: objects move on into new blocks.
    std::vector<char*> big;
    for (int i = 0; i < 10; ++i) {
        char* p = static_cast<char*>(stack.Malloc(3000));
        ASSERT_NE(p, nullptr);
        memset(p, i, 3000);
        big.push_back(p);
    }
    EXPECT_GT(stack.GetMemoryUsage(), 30000u);
    // Releasing back to big[9] makes its address the new top, which leaves big[8] as the most
    // recent object for the Realloc below.
    stack.FreeObjectsEx(big[9]);
    EXPECT_EQ(stack.GetTop(), big[9]);
    char* r = static_cast<char*>(stack.Realloc(big[8], 100));
    ASSERT_NE(r, nullptr);
    // big[8] was filled with the value 8, so the shrunken object must still show it in its first
    // 100 bytes.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r[i], 8);
    int outside = 0;
    EXPECT_EQ(stack.Realloc(&outside, 10), nullptr) << "address of no block";
    stack.FreeObjectsEx(&outside);
    EXPECT_EQ(stack.GetMemoryUsage(), 0u) << "address in no block releases everything";
    EXPECT_TRUE(mHeap.ValidateHeap(GeneralAllocator::kValidateFull));
}

TEST_F(FixedAllocatorsHeap, StackAllocatorCallerBufferAndNoBoundsCheck) {
    alignas(16) char buffer[256];
    {
        StackAllocator stack(buffer, sizeof buffer);
        EXPECT_NE(stack.Malloc(100, false), nullptr);
        // The second argument says whether a new block may be added. About 150 bytes of the buffer
        // are left, so 400 can succeed only when it is true.
        EXPECT_EQ(stack.Malloc(400, false), nullptr) << "does not fit and no block may be added";
        EXPECT_NE(stack.Malloc(400, true), nullptr);
    }  // the caller's buffer is not given to the heap's free
    EXPECT_TRUE(mHeap.ValidateHeap(GeneralAllocator::kValidateFull));
    // Five bytes are too few for a first block: usage stays 0 and the first request has to fetch a
    // block from the heap.
    StackAllocator tiny(nullptr, 5);
    EXPECT_EQ(tiny.GetMemoryUsage(), 0u);
    EXPECT_NE(tiny.Malloc(100), nullptr);
}
