// Arena pool: contract of the pool interface over a fixed arena, checked
// directly and against a model of the live blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "krt/mem/CArenaMemoryPool.h"
#include "krt/mem/MemoryQueries.h"
#include "vdltest/NotifyCapture.h"

using vdl::krt::mem::CArenaMemoryPool;

namespace {

// GetBlockSize counts this on top of the payload, which is rounded up to a multiple of 16: a
// request for 100 bytes reads as 112 + kOverhead.
constexpr uint32_t kOverhead = CArenaMemoryPool::CHUNK_OVERHEAD;

// An arena in its own exactly sized heap buffer, so that the address
// sanitizer sees any access outside it.
struct ArenaFixture {
    // The offset moves the arena's base to test other alignments, while the arena still ends where
    // the buffer ends. The buffer is not initialized, so the pool cannot rely on zeroed memory.
    explicit ArenaFixture(uint32_t size, uint32_t offset = 0)
        : storage(new uint8_t[size + offset]), pool("Arena", storage.get() + offset, size) {}
    // Must stay declared before the pool: members are constructed in this order, and the pool's
    // constructor receives an address inside this buffer. The reverse order of destruction also
    // keeps the buffer alive until the pool is gone.
    std::unique_ptr<uint8_t[]> storage;
    CArenaMemoryPool pool;
};

// Largest request the pool can serve right now (each probe is freed again).
uint32_t LargestRequest(CArenaMemoryPool& pool) {
    // Binary search in which low is the largest size known to fit, starting from 0, and high is
    // the largest not yet ruled out. It relies on every size below a fitting one fitting too.
    uint32_t low = 0;
    uint32_t high = pool.GetArenaSize();
    for (int step = 0; step < 40 && low < high; ++step) {
        // Rounds up so that the search advances: with low 4 and high 5 this probes 5, while
        // rounding down would probe 4 again and leave low unchanged. It also keeps mid above low,
        // so mid - 1 cannot wrap below zero.
        const uint32_t mid = low + (high - low + 1) / 2;
        void* block = pool.Allocate(mid);
        if (block != nullptr) {
            pool.Free(block);
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

}  // namespace

TEST(ArenaPool, OwnershipCoversExactlyTheArena) {
    ArenaFixture arena(4096);
    const uint8_t* base = arena.storage.get();
    EXPECT_TRUE(arena.pool.HasOwnership(base));
    EXPECT_TRUE(arena.pool.HasOwnership(base + 4095));
    EXPECT_FALSE(arena.pool.HasOwnership(base + 4096)) << "one past the end";
    EXPECT_FALSE(arena.pool.HasOwnership(base - 1));
    EXPECT_FALSE(arena.pool.HasOwnership(nullptr));
}

TEST(ArenaPool, BlockSizeOfNonBlocksIsZero) {
    ArenaFixture arena(4096);
    void* block = arena.pool.Allocate(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(arena.pool.GetBlockSize(block), 112 + kOverhead);
    EXPECT_EQ(arena.pool.GetBlockSize(nullptr), 0u);
    EXPECT_EQ(arena.pool.GetBlockSize(arena.storage.get()), 0u) << "below the lowest chunk";
    // This address is aligned like a real block, so alignment alone cannot rule it out; the pool
    // has to tell that no chunk starts there.
    EXPECT_EQ(arena.pool.GetBlockSize(static_cast<uint8_t*>(block) + 16), 0u) << "interior";
    arena.pool.Free(block);
    EXPECT_EQ(arena.pool.GetBlockSize(block), 0u) << "not in use";
}

TEST(ArenaPool, FailedAllocationChangesNothing) {
    ArenaFixture arena(4096);
    void* kept = arena.pool.Allocate(64);
    ASSERT_NE(kept, nullptr);
    const uint32_t largest = LargestRequest(arena.pool);
    // Of the 4096 bytes, 64 went to the kept block, so this leaves at most 1031 for headers and
    // pool data.
    EXPECT_GT(largest, 3000u) << "bookkeeping stays small";
    // The last size checks for overflow: rounding 0xFFFFFFFF up to 16 in 32 bits wraps to a tiny
    // number, which would look like a request that fits.
    for (uint32_t size : {largest + 1, 4096u, 1u << 20, 0xFFFFFFFFu}) {
        EXPECT_EQ(arena.pool.Allocate(size), nullptr) << size;
        EXPECT_EQ(arena.pool.GetAllocatedBlockCount(), 1u) << size;
    }
    EXPECT_EQ(LargestRequest(arena.pool), largest) << "a failed request takes no room";
    arena.pool.Free(kept);
    EXPECT_EQ(arena.pool.GetAllocatedBlockCount(), 0u);
}

TEST(ArenaPool, UserWordIsNotKept) {
    ArenaFixture arena(4096);
    void* block = arena.pool.Allocate(32);
    int marker = 0;
    EXPECT_EQ(arena.pool.SetUserData(block, &marker), nullptr);
    EXPECT_EQ(arena.pool.GetUserData(block), nullptr);
    // Both figures read 0 although a block is live and most of the arena is free. Zero available
    // memory is therefore no sign of a full pool, which is why LargestRequest finds the room by
    // probing.
    EXPECT_EQ(arena.pool.GetUsedMemory(), 0u);
    EXPECT_EQ(arena.pool.GetAvailableMemory(), 0u);
    arena.pool.Free(block);
}

TEST(ArenaPool, TooSmallArenaRefusesEverything) {
    vdltest::NotifyCapture capture;
    ArenaFixture arena(CArenaMemoryPool::MIN_ARENA_SIZE - 1);
    // The constructor reports the problem once. The refused Allocate below adds no second report,
    // as the final count confirms.
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(arena.pool.Allocate(1), nullptr);
    EXPECT_EQ(arena.pool.GetAllocatedBlockCount(), 0u);

    // The smallest accepted arena serves one small block at any base alignment.
    for (uint32_t offset : {0u, 1u, 8u, 15u}) {
        // Blocks are aligned to 16, so an unaligned base costs up to 15 bytes at the front. The
        // minimum size has to cover that loss and still leave room for the block.
        ArenaFixture smallest(CArenaMemoryPool::MIN_ARENA_SIZE, offset);
        void* block = smallest.pool.Allocate(16);
        ASSERT_NE(block, nullptr) << "offset " << offset;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        smallest.pool.Free(block);
    }
    EXPECT_EQ(capture.Count(), 1u);
}

TEST(ArenaPool, FreeOfNonLiveBlocksIsReportedAndIgnored) {
    ArenaFixture arena(4096);
    void* a = arena.pool.Allocate(64);
    void* b = arena.pool.Allocate(64);
    const uint32_t largest = LargestRequest(arena.pool);
    arena.pool.Free(a);

    // Created after the valid Free, so it counts only the bad calls: a block freed twice, an
    // interior address and the arena's start.
    vdltest::NotifyCapture capture;
    arena.pool.Free(a);  // twice
    arena.pool.Free(static_cast<uint8_t*>(b) + 16);
    arena.pool.Free(arena.storage.get());
    EXPECT_EQ(capture.Count(), 3u);
    EXPECT_EQ(arena.pool.GetAllocatedBlockCount(), 1u);
    EXPECT_EQ(arena.pool.Reallocate(a, 10), nullptr);
    EXPECT_EQ(capture.Count(), 4u);
    arena.pool.Free(b);
    // The earlier figure was taken with both blocks live. The largest request can exceed it only
    // if their space has merged with the free space around it.
    EXPECT_GT(LargestRequest(arena.pool), largest) << "free lists intact after the bad frees";
}

TEST(ArenaPool, ReallocateGrowsShrinksAndMoves) {
    ArenaFixture arena(8192);
    auto* block = static_cast<uint8_t*>(arena.pool.Allocate(100));
    for (int i = 0; i < 100; ++i) {
        block[i] = static_cast<uint8_t>(i);
    }
    // The rest of the arena follows: growth stays in place.
    auto* grown = static_cast<uint8_t*>(arena.pool.Reallocate(block, 1000));
    EXPECT_EQ(grown, block);
    // 1000 rounds up to 63 * 16 = 1008; in the same way 10 becomes 16 below and 500 becomes 512.
    EXPECT_EQ(arena.pool.GetBlockSize(grown), 1008 + kOverhead);
    auto* shrunk = static_cast<uint8_t*>(arena.pool.Reallocate(grown, 10));
    EXPECT_EQ(shrunk, block);
    EXPECT_EQ(arena.pool.GetBlockSize(shrunk), 16 + kOverhead);

    // A neighbour in use forces a move; the contents follow.
    void* wall = arena.pool.Allocate(16);
    ASSERT_NE(wall, nullptr);
    auto* moved = static_cast<uint8_t*>(arena.pool.Reallocate(shrunk, 500));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, shrunk);
    // Only 10 bytes are compared, since the shrink to 10 gave up the rest of the original
    // contents.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(moved[i], i);
    }
    // The move and the wall make two; a move that failed to free its old block would show three.
    EXPECT_EQ(arena.pool.GetAllocatedBlockCount(), 2u);

    // No room: null, the old block stays valid.
    EXPECT_EQ(arena.pool.Reallocate(moved, 9000), nullptr);
    EXPECT_EQ(arena.pool.GetBlockSize(moved), 512 + kOverhead);
    EXPECT_EQ(moved[9], 9);
    arena.pool.Free(moved);
    arena.pool.Free(wall);
    EXPECT_EQ(arena.pool.GetAllocatedBlockCount(), 0u);
}

TEST(ArenaPool, RandomWorkloadMatchesModel) {
    constexpr uint32_t kArenaSize = 64 * 1024;
    ArenaFixture arena(kArenaSize, 8);
    const uint32_t largestAtStart = LargestRequest(arena.pool);

    // What the model knows of a block: byte i must hold seed + i modulo 256, so the contents can
    // be checked without keeping a copy.
    struct Live {
        uint32_t size;
        uint8_t seed;
    };
    std::map<uint8_t*, Live> live;
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may give other sequences with a different one.
    std::mt19937 rng(1234);
    auto fill = [](uint8_t* p, const Live& l) {
        for (uint32_t i = 0; i < l.size; ++i) p[i] = static_cast<uint8_t>(l.seed + i);
    };
    auto intact = [](const uint8_t* p, uint32_t n, uint8_t seed) {
        for (uint32_t i = 0; i < n; ++i) {
            if (p[i] != static_cast<uint8_t>(seed + i)) return false;
        }
        return true;
    };
    auto checkPlacement = [&](uint8_t* p, uint32_t size) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_TRUE(arena.pool.HasOwnership(p));
        // One past the arena's end is not owned, so this requires the block to end before the last
        // arena byte is used up.
        EXPECT_TRUE(arena.pool.HasOwnership(p + size)) << "block ends inside the arena";
        EXPECT_GE(arena.pool.GetBlockSize(p), size + kOverhead);
        // Expects p not to be in the map yet. If it were, the step back below would find p itself
        // and report an overlap.
        auto next = live.upper_bound(p);
        if (next != live.end()) {
            EXPECT_LE(p + size, next->first) << "overlaps the next block";
        }
        if (next != live.begin()) {
            auto prev = std::prev(next);
            EXPECT_LE(prev->first + prev->second.size, p) << "overlaps the previous block";
        }
    };
    // Needs at least one live block, because size() - 1 would wrap on an empty map. The main loop
    // allocates in that case instead.
    auto pick = [&]() {
        auto it = live.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
        return it;
    };

    int failures = 0;
    for (int step = 0; step < 4000; ++step) {
        // Half of the steps allocate, three in ten free and two in ten reallocate. Blocks average
        // 750 bytes, so about 87 fill the 64 KB arena, and the surplus of allocations reaches that
        // point well within 4000 steps.
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        // Zero is included: such a request must yield a block of its own or null, or the block
        // count would drift from the model.
        const uint32_t size = std::uniform_int_distribution<uint32_t>(0, 1500)(rng);
        const uint8_t seed = static_cast<uint8_t>(step);
        if (op < 5 || live.empty()) {
            auto* p = static_cast<uint8_t*>(arena.pool.Allocate(size));
            if (p == nullptr) {
                ++failures;
                continue;
            }
            checkPlacement(p, size);
            live[p] = Live{size, seed};
            fill(p, live[p]);
        } else if (op < 8) {
            auto it = pick();
            ASSERT_TRUE(intact(it->first, it->second.size, it->second.seed)) << "step " << step;
            arena.pool.Free(it->first);
            live.erase(it);
        } else {
            auto it = pick();
            // Copied because the map entry is erased before the old size and seed are compared.
            const Live old = it->second;
            auto* p = static_cast<uint8_t*>(arena.pool.Reallocate(it->first, size));
            if (p == nullptr) {
                ++failures;
                ASSERT_TRUE(intact(it->first, old.size, old.seed)) << "failed realloc kept data";
                continue;
            }
            // The old entry goes before the placement check, since a block grown in place would
            // otherwise collide with its own former range.
            live.erase(it);
            ASSERT_TRUE(intact(p, std::min(size, old.size), old.seed)) << "step " << step;
            checkPlacement(p, size);
            live[p] = Live{size, seed};
            fill(p, live[p]);
        }
        ASSERT_EQ(arena.pool.GetAllocatedBlockCount(), live.size()) << "step " << step;
    }
    EXPECT_GT(failures, 0) << "the workload should fill the arena at times";
    for (auto& entry : live) {
        ASSERT_TRUE(intact(entry.first, entry.second.size, entry.second.seed));
        arena.pool.Free(entry.first);
    }
    EXPECT_EQ(arena.pool.GetAllocatedBlockCount(), 0u);
    // Equality needs every neighbouring pair of free chunks to have merged; one missed merge would
    // split the arena and lower the result.
    EXPECT_EQ(LargestRequest(arena.pool), largestAtStart) << "all free space coalesced again";
}

TEST(MemoryQueries, FreeMemoryReportsZeroAndWritesBothOutputs) {
    // Starting at -1 proves that the zeros are written by the call and were not there before.
    int32_t freeBytes = -1;
    int32_t totalBytes = -1;
    EXPECT_EQ(vdl::krt::mem::GetFreeMemory(&freeBytes, &totalBytes), 0);
    EXPECT_EQ(freeBytes, 0);
    EXPECT_EQ(totalBytes, 0);
    EXPECT_EQ(vdl::krt::mem::GetFreeMemory(nullptr, nullptr), 0);
}
