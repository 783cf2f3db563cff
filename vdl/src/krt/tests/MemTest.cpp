// Memory system: pool table, routing, default-pool stack, statistics, owner
// search, reallocation paths and the limits that must fail cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "krt/mem/CArenaMemoryPool.h"
#include "krt/mem/CSystemMemoryPool.h"
#include "krt/mem/Mem.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl::krt::mem;

namespace {

constexpr uint32_t kHeader = CSystemMemoryPool::HEADER_SIZE;

// Pool ids these tests configure; each test owns its ids so the order of tests
// does not matter. Ids 7, 25 and 26 are never configured.
enum : int {
    kUnconfigured = 7,
    kSized = 10,
    kSmallTarget = 11,
    kLargeTarget = 12,
    kAliasToDebug = 14,
    kArenaWithFallback = 16,
    kArenaNoFallback = 17,
    kReplaced = 18,
    kAliasToMissing = 19,
    kFallbackMissing = 20,
    kForgeArena = 21,
    kForgeSized = 22,
    kUnconfiguredStats = 25,
    kStackSized = 29,
    kStackAlias = 30,
    kStackArena = 31,
};

TMemoryStatistics Stats(int pool) { return GetMemoryStatistics(pool); }

void FillPattern(void* block, uint32_t size, uint8_t seed) {
    auto* bytes = static_cast<uint8_t*>(block);
    for (uint32_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7u);
    }
}

// Index of the first byte that differs from the pattern, or `size`.
uint32_t CheckPattern(const void* block, uint32_t size, uint8_t seed) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (uint32_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<uint8_t>(seed + i * 7u)) {
            return i;
        }
    }
    return size;
}

}  // namespace

TEST(Mem, InitialPoolTable) {
    struct Row {
        int id;
        const char* name;
    };
    const Row rows[] = {{POOL_DEBUG, "Debug"}, {POOL_SYSTEM, "System"}, {POOL_DEFAULT, "Default"}};
    for (const Row& row : rows) {
        const TMemoryStatistics& stats = GetMemoryStatistics(row.id);
        ASSERT_NE(stats.mName, nullptr) << row.id;
        EXPECT_STREQ(stats.mName, row.name);
        EXPECT_EQ(stats.mCapacity, 0u) << row.name;
        EXPECT_TRUE(stats.mFlags & TMemoryStatistics::FLAG_CONFIGURED) << row.name;
    }
    for (int id : {int{POOL_DEBUG}, int{POOL_SYSTEM}}) {
        void* block = Alloc(16, id);
        EXPECT_EQ(GetPoolIDFromPtr(block), id);
        Free(block);
    }
    EXPECT_EQ(GetDefaultPool(), POOL_SYSTEM) << "the stack starts with System";
}

TEST(Mem, PoolTwoMeansTopOfDefaultStack) {
    void* fromSystem = Alloc(40);
    EXPECT_EQ(GetPoolIDFromPtr(fromSystem), POOL_SYSTEM) << "not the pool named Default";

    ASSERT_TRUE(PushDefaultPool(POOL_DEFAULT));
    void* fromDefault = Alloc(40, POOL_DEFAULT);
    EXPECT_EQ(GetPoolIDFromPtr(fromDefault), POOL_DEFAULT);
    ASSERT_TRUE(PushDefaultPool(POOL_DEBUG));
    void* fromDebug = Alloc(40);
    EXPECT_EQ(GetPoolIDFromPtr(fromDebug), POOL_DEBUG);

    EXPECT_EQ(PopDefaultPool(), POOL_DEBUG);
    EXPECT_EQ(PopDefaultPool(), POOL_DEFAULT);
    void* again = Alloc(40);
    EXPECT_EQ(GetPoolIDFromPtr(again), POOL_SYSTEM);
    for (void* block : {fromSystem, fromDefault, fromDebug, again}) {
        Free(block);
    }
}

// A request without a pool takes the route of the default-pool stack's top:
// the same owner and the same bookings as naming that pool, whatever the top's
// size redirection, alias or kind, and again after the top is reconfigured.
TEST(Mem, DefaultRequestsFollowTheStackTopsRoute) {
    ASSERT_TRUE(AddPool(kStackSized, "StackSized", -1, 0, -1, -1, POOL_DEBUG, 64, POOL_DEFAULT, 4096));
    ASSERT_TRUE(AddPool(kStackAlias, "StackAlias", -1, 0, -1, POOL_DEBUG, -1, 0, -1, 0xFFFFFFFFu));
    ASSERT_TRUE(AddPool(kStackArena, "StackArena", -1, 1 << 16, -1, -1, -1, 0, -1, 0xFFFFFFFFu));

    const uint32_t sizes[] = {0, 1, 63, 64, 4096, 4097, 1 << 20};
    for (int top : {int{POOL_SYSTEM}, int{kStackSized}, int{kStackAlias}, int{kStackArena},
                    int{kStackSized}}) {
        ASSERT_TRUE(PushDefaultPool(top));
        for (uint32_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "top " << top << ", size " << size);
            void* named = Alloc(size, top);
            const int owner = GetPoolIDFromPtr(named);
            const TMemoryStatistics before = Stats(owner);
            const TMemoryStatistics globalBefore = Stats(GLOBAL_STATS);
            void* unnamed = Alloc(size);
            if (named == nullptr) {
                EXPECT_EQ(unnamed, nullptr) << "one route refused, the other not";
                continue;
            }
            ASSERT_NE(unnamed, nullptr);
            EXPECT_EQ(GetPoolIDFromPtr(unnamed), owner) << "a different pool served the request";
            const TMemoryStatistics after = Stats(owner);
            EXPECT_EQ(after.mAllocCount, before.mAllocCount + 1);
            EXPECT_EQ(after.mBlockCount, before.mBlockCount + 1);
            EXPECT_EQ(Stats(GLOBAL_STATS).mAllocCount, globalBefore.mAllocCount + 1);
            EXPECT_EQ(Stats(GLOBAL_STATS).mUsedBytes - globalBefore.mUsedBytes,
                      after.mUsedBytes - before.mUsedBytes)
                << "pool and global books disagree";
            if (owner != kStackArena) {
                EXPECT_EQ(after.mUsedBytes - before.mUsedBytes, size + kHeader);
            }
            Free(unnamed);
            const TMemoryStatistics freed = Stats(owner);
            EXPECT_EQ(freed.mUsedBytes, before.mUsedBytes);
            EXPECT_EQ(freed.mBlockCount, before.mBlockCount);
            EXPECT_EQ(freed.mFreeCount, before.mFreeCount + 1);
            Free(named);
        }
        if (top == kStackSized) {
            // Reconfigured while on top: the new route holds from the next request.
            ASSERT_TRUE(AddPool(kStackSized, "StackSized", -1, 0, -1, POOL_DEBUG, -1, 0, -1,
                                0xFFFFFFFFu));
            void* block = Alloc(100);
            EXPECT_EQ(GetPoolIDFromPtr(block), POOL_DEBUG) << "the old route was kept";
            Free(block);
            ASSERT_TRUE(AddPool(kStackSized, "StackSized", -1, 0, -1, -1, POOL_DEBUG, 64,
                                POOL_DEFAULT, 4096));
        }
        EXPECT_EQ(PopDefaultPool(), top);
    }
    void* block = Alloc(100);
    EXPECT_EQ(GetPoolIDFromPtr(block), POOL_SYSTEM) << "the bottom route after the pops";
    Free(block);
}

TEST(Mem, DefaultStackLimitsFailCleanly) {
    vdltest::NotifyCapture capture;
    // The bottom entry cannot be popped.
    EXPECT_EQ(PopDefaultPool(), -1);
    EXPECT_EQ(GetDefaultPool(), POOL_SYSTEM);
    EXPECT_EQ(capture.Count(), 1u);

    // Fill the stack: 63 more entries fit, the 65th is refused.
    int pushed = 0;
    for (int i = 1; i < MAX_DEFAULT_POOL_STACK; ++i) {
        pushed += PushDefaultPool(POOL_DEBUG) ? 1 : 0;
    }
    EXPECT_EQ(pushed, MAX_DEFAULT_POOL_STACK - 1);
    capture.Clear();
    EXPECT_FALSE(PushDefaultPool(POOL_SYSTEM));
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(GetDefaultPool(), POOL_DEBUG) << "a refused push leaves the top alone";

    int popped = 0;
    for (int i = 1; i < MAX_DEFAULT_POOL_STACK; ++i) {
        popped += PopDefaultPool() == POOL_DEBUG ? 1 : 0;
    }
    EXPECT_EQ(popped, MAX_DEFAULT_POOL_STACK - 1);
    EXPECT_EQ(GetDefaultPool(), POOL_SYSTEM);

    capture.Clear();
    for (int bad : {-1, -2, int{MAX_POOLS}, 1000}) {
        EXPECT_FALSE(PushDefaultPool(bad)) << bad;
    }
    EXPECT_EQ(capture.Count(), 4u);
    EXPECT_EQ(GetDefaultPool(), POOL_SYSTEM);
}

TEST(Mem, InvalidPoolIdsFailCleanly) {
    void* block = Alloc(24);
    ASSERT_NE(block, nullptr);
    FillPattern(block, 24, 3);
    const TMemoryStatistics before = Stats(GLOBAL_STATS);

    vdltest::NotifyCapture capture;
    for (int bad : {-1, -7, int{MAX_POOLS}, 255, 256, 1 << 20}) {
        EXPECT_EQ(Alloc(16, bad), nullptr) << bad;
        EXPECT_EQ(Realloc(block, 64, bad), nullptr) << bad;
        EXPECT_EQ(Realloc(nullptr, 64, bad), nullptr) << bad;
    }
    EXPECT_EQ(capture.Count(), 18u);
    EXPECT_EQ(CheckPattern(block, 24, 3), 24u) << "old block kept";
    EXPECT_EQ(GetPoolIDFromPtr(block), POOL_SYSTEM);

    struct BadConfig {
        int id, fallback, alias, small, large;
    };
    const BadConfig configs[] = {
        {MAX_POOLS, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {22, MAX_POOLS, -1, -1, -1},
        {22, -1, -2, -1, -1},        {22, -1, -1, 40, -1}, {22, -1, -1, -1, 256},
    };
    capture.Clear();
    for (const BadConfig& c : configs) {
        EXPECT_FALSE(AddPool(c.id, "Bad", -1, 0, c.fallback, c.alias, c.small, 0, c.large,
                             0xFFFFFFFFu))
            << c.id << " " << c.fallback << " " << c.alias << " " << c.small << " " << c.large;
    }
    EXPECT_EQ(capture.Count(), 6u);
    EXPECT_EQ(Stats(22).mFlags, 0u) << "refused configurations leave the id unconfigured";

    const TMemoryStatistics after = Stats(GLOBAL_STATS);
    EXPECT_EQ(after.mAllocCount, before.mAllocCount);
    EXPECT_EQ(after.mBlockCount, before.mBlockCount);
    Free(block);
}

TEST(Mem, UnconfiguredIdAllocatesFromSystem) {
    const TMemoryStatistics before = Stats(POOL_SYSTEM);
    void* block = Alloc(33, kUnconfigured);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetPoolIDFromPtr(block), POOL_SYSTEM);
    EXPECT_EQ(Stats(POOL_SYSTEM).mAllocCount, before.mAllocCount + 1);
    Free(block);
}

TEST(Mem, SizeRedirectionIsOneLevelDeep) {
    // Small requests go to 11, which serves through Debug; large ones to 12,
    // which serves through Default. Both have thresholds of their own that
    // would send everything to id 13 if they were applied again.
    ASSERT_TRUE(AddPool(kSized, "Sized", -1, 0, -1, -1, kSmallTarget, 64, kLargeTarget, 4096));
    ASSERT_TRUE(AddPool(kSmallTarget, "Small", -1, 0, -1, POOL_DEBUG, 13, 0xFFFFFFFFu, 13, 0));
    ASSERT_TRUE(AddPool(kLargeTarget, "Large", -1, 0, -1, POOL_DEFAULT, 13, 0xFFFFFFFFu, 13, 0));

    struct Case {
        uint32_t size;
        int owner;
    };
    const Case cases[] = {{0, POOL_DEBUG},      {63, POOL_DEBUG}, {64, kSized},
                          {1000, kSized},       {4096, kSized},   {4097, POOL_DEFAULT},
                          {1 << 20, POOL_DEFAULT}};
    for (const Case& c : cases) {
        void* block = Alloc(c.size, kSized);
        ASSERT_NE(block, nullptr) << c.size;
        EXPECT_EQ(GetPoolIDFromPtr(block), c.owner) << "size " << c.size;
        Free(block);
    }
}

TEST(Mem, AliasServesFromTheNamedPool) {
    ASSERT_TRUE(AddPool(kAliasToDebug, "Alias", -1, 0, -1, POOL_DEBUG, -1, 0, -1, 0xFFFFFFFFu));
    const TMemoryStatistics aliasBefore = Stats(kAliasToDebug);
    const TMemoryStatistics debugBefore = Stats(POOL_DEBUG);
    void* block = Alloc(10, kAliasToDebug);
    EXPECT_EQ(GetPoolIDFromPtr(block), POOL_DEBUG);
    EXPECT_EQ(Stats(POOL_DEBUG).mAllocCount, debugBefore.mAllocCount + 1);
    EXPECT_EQ(Stats(kAliasToDebug).mAllocCount, aliasBefore.mAllocCount);
    Free(block);
}

TEST(Mem, AllocAndFreeBookStatistics) {
    static_assert(sizeof(void*) != 8 || kHeader == 32, "64-bit header: 4 words + pointer, 16-aligned");
    const TMemoryStatistics poolBefore = Stats(POOL_DEBUG);
    const TMemoryStatistics globalBefore = Stats(GLOBAL_STATS);

    void* block = Alloc(100, POOL_DEBUG);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << "blocks keep 16-byte alignment";
    const TMemoryStatistics pool = Stats(POOL_DEBUG);
    const TMemoryStatistics global = Stats(GLOBAL_STATS);
    EXPECT_EQ(pool.mUsedBytes - poolBefore.mUsedBytes, 100 + kHeader);
    EXPECT_EQ(global.mUsedBytes - globalBefore.mUsedBytes, 100 + kHeader);
    EXPECT_EQ(pool.mBlockCount, poolBefore.mBlockCount + 1);
    EXPECT_EQ(global.mBlockCount, globalBefore.mBlockCount + 1);
    EXPECT_EQ(pool.mAllocCount, poolBefore.mAllocCount + 1);
    EXPECT_EQ(global.mAllocCount, globalBefore.mAllocCount + 1);
    EXPECT_GE(pool.mMaxUsedBytes, pool.mUsedBytes);
    EXPECT_GE(global.mMaxUsedBytes, pool.mMaxUsedBytes) << "global peak follows the pool peaks";

    Free(block);
    const TMemoryStatistics poolAfter = Stats(POOL_DEBUG);
    EXPECT_EQ(poolAfter.mUsedBytes, poolBefore.mUsedBytes);
    EXPECT_EQ(poolAfter.mBlockCount, poolBefore.mBlockCount);
    EXPECT_EQ(poolAfter.mFreeCount, poolBefore.mFreeCount + 1);
    EXPECT_EQ(Stats(GLOBAL_STATS).mFreeCount, globalBefore.mFreeCount + 1);
}

// The header in front of a system-pool block, field by field, whether the block
// came from the inline default route, a named pool or the pool object itself.
TEST(Mem, BlockHeaderFieldsOnEveryPath) {
    struct Fields {
        uint32_t magic, poolId, size, reserved;
        void* user;
    };
    auto fieldsOf = [](const void* block) {
        Fields fields{};
        const auto* bytes = static_cast<const unsigned char*>(block) - kHeader;
        std::memcpy(&fields.magic, bytes + 0, 4);
        std::memcpy(&fields.poolId, bytes + 4, 4);
        std::memcpy(&fields.size, bytes + 8, 4);
        std::memcpy(&fields.reserved, bytes + 12, 4);
        std::memcpy(&fields.user, bytes + 16, sizeof(void*));
        return fields;
    };
    CSystemMemoryPool standalone("Standalone");
    standalone.SetId(kSized);
    struct Case {
        const char* path;
        void* block;
        uint32_t pool;
        uint32_t size;
    };
    const Case cases[] = {
        {"default route", Alloc(100), POOL_SYSTEM, 100},
        {"named pool", Alloc(7, POOL_DEBUG), POOL_DEBUG, 7},
        {"pool object", standalone.Allocate(0), kSized, 0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.block, nullptr) << c.path;
        const Fields fields = fieldsOf(c.block);
        EXPECT_EQ(fields.magic, CSystemMemoryPool::BLOCK_MAGIC) << c.path;
        EXPECT_EQ(fields.poolId, c.pool) << c.path;
        EXPECT_EQ(fields.size, c.size + kHeader) << c.path << ": full block size";
        EXPECT_EQ(fields.reserved, 0u) << c.path;
        EXPECT_EQ(fields.user, nullptr) << c.path << ": a new block has no user word";
    }
    EXPECT_EQ(standalone.GetAllocatedBlockCount(), 1u);
    standalone.Free(cases[2].block);
    EXPECT_EQ(standalone.GetAllocatedBlockCount(), 0u);
    Free(cases[0].block);
    Free(cases[1].block);
}

TEST(Mem, StatisticsOfUnconfiguredAndGlobal) {
    const TMemoryStatistics& zero = GetMemoryStatistics(kUnconfiguredStats);
    const TMemoryStatistics empty{};
    EXPECT_EQ(std::memcmp(&zero, &empty, sizeof zero), 0);
    EXPECT_EQ(GetMemoryStatistics(MAX_POOLS).mName, nullptr);
    EXPECT_EQ(GetMemoryStatistics(-2).mFlags, 0u);

    const TMemoryStatistics& global = GetMemoryStatistics(GLOBAL_STATS);
    ASSERT_NE(global.mName, nullptr);
    EXPECT_STREQ(global.mName, "GlobalStats");
    EXPECT_TRUE(global.mFlags & TMemoryStatistics::FLAG_CONFIGURED);
    EXPECT_EQ(global.mCapacity, 0u);
}

TEST(Mem, FreeOfNullOrForeignMemoryChangesNothing) {
    // A foreign pointer inside a zeroed buffer: the bytes before it are readable.
    std::vector<uint8_t> foreign(256, 0);
    void* inside = foreign.data() + 128;
    const TMemoryStatistics before = Stats(GLOBAL_STATS);

    Free(nullptr);
    Free(inside);
    EXPECT_EQ(GetPoolIDFromPtr(nullptr), -1);
    EXPECT_EQ(GetPoolIDFromPtr(inside), -1);
    EXPECT_EQ(Realloc(inside, 16), nullptr);
    EXPECT_EQ(GetUserData(inside), nullptr);
    EXPECT_EQ(SetUserData(inside, inside), nullptr);
    EXPECT_EQ(GetUserData(nullptr), nullptr);

    const TMemoryStatistics after = Stats(GLOBAL_STATS);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "no counter moved";
    EXPECT_EQ(foreign[128 - kHeader], 0) << "nothing written into foreign memory";

    // Headers with the magic and a pool id that no pool has, with the default
    // route a plain system pool and one whose route depends on the size.
    ASSERT_TRUE(AddPool(kForgeSized, "ForgeSized", -1, 0, -1, -1, POOL_DEBUG, 64, POOL_DEFAULT, 4096));
    for (const int top : {int{POOL_SYSTEM}, int{kForgeSized}}) {
        ASSERT_TRUE(PushDefaultPool(top));
        for (const uint32_t id : {uint32_t{kUnconfigured}, uint32_t{MAX_POOLS}, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << "top " << top << ", header id " << id);
            const uint32_t words[4] = {CSystemMemoryPool::BLOCK_MAGIC, id, 64, 0};
            std::memcpy(foreign.data() + 128 - kHeader, words, sizeof words);
            const TMemoryStatistics forgedBefore = Stats(GLOBAL_STATS);
            Free(inside);
            EXPECT_EQ(GetPoolIDFromPtr(inside), -1);
            const TMemoryStatistics forgedAfter = Stats(GLOBAL_STATS);
            EXPECT_EQ(std::memcmp(&forgedBefore, &forgedAfter, sizeof forgedBefore), 0) << "no counter moved";
        }
        EXPECT_EQ(PopDefaultPool(), top);
    }
    std::memset(foreign.data(), 0, foreign.size());
}

// Headers naming pools that exist, one field off: a wrong magic beside the
// default route's id (or another pool's), or the magic and a real id with a
// zero size. None is freed or booked; the zero sizes are reported.
TEST(Mem, FreeOfForgedHeadersNamingRealPoolsChangesNothing) {
    std::vector<uint8_t> foreign(256, 0);
    void* inside = foreign.data() + 128;
    struct Case {
        uint32_t magic, id, size;
        uint32_t reports;
    };
    const Case cases[] = {
        {CSystemMemoryPool::BLOCK_MAGIC ^ 1u, POOL_SYSTEM, 64, 0},
        {CSystemMemoryPool::BLOCK_MAGIC ^ 0x80000000u, POOL_DEBUG, 64, 0},
        {0, POOL_SYSTEM, 64, 0},
        {CSystemMemoryPool::BLOCK_MAGIC, POOL_SYSTEM, 0, 1},
        {CSystemMemoryPool::BLOCK_MAGIC, POOL_DEBUG, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "magic " << c.magic << ", id " << c.id << ", size "
                                        << c.size);
        const uint32_t words[4] = {c.magic, c.id, c.size, 0};
        std::memcpy(foreign.data() + 128 - kHeader, words, sizeof words);
        vdltest::NotifyCapture capture;
        const TMemoryStatistics before = Stats(GLOBAL_STATS);
        Free(inside);
        const TMemoryStatistics after = Stats(GLOBAL_STATS);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "no counter moved";
        EXPECT_EQ(capture.Count(), c.reports);
        EXPECT_EQ(std::memcmp(foreign.data() + 128 - kHeader, words, sizeof words), 0) << "header untouched";
    }
    std::memset(foreign.data(), 0, foreign.size());
}

TEST(Mem, ReallocOfNullIsAlloc) {
    const TMemoryStatistics before = Stats(POOL_DEBUG);
    void* block = Realloc(nullptr, 48, POOL_DEBUG);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetPoolIDFromPtr(block), POOL_DEBUG);
    EXPECT_EQ(Stats(POOL_DEBUG).mAllocCount, before.mAllocCount + 1);
    EXPECT_EQ(Stats(POOL_DEBUG).mReallocCount, before.mReallocCount);
    Free(block);
}

TEST(Mem, ReallocInPlaceKeepsUserDataAndBooksTheDifference) {
    int marker = 0;
    void* block = Alloc(64, POOL_DEBUG);
    ASSERT_NE(block, nullptr);
    FillPattern(block, 64, 11);
    EXPECT_EQ(SetUserData(block, &marker), &marker);
    const TMemoryStatistics before = Stats(POOL_DEBUG);

    void* grown = Realloc(block, 5000, POOL_DEBUG);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(GetPoolIDFromPtr(grown), POOL_DEBUG);
    EXPECT_EQ(GetUserData(grown), &marker);
    EXPECT_EQ(CheckPattern(grown, 64, 11), 64u);
    const TMemoryStatistics after = Stats(POOL_DEBUG);
    EXPECT_EQ(after.mUsedBytes - before.mUsedBytes, 5000u - 64u);
    EXPECT_EQ(after.mBlockCount, before.mBlockCount);
    EXPECT_EQ(after.mReallocCount, before.mReallocCount + 1);
    EXPECT_EQ(after.mAllocCount, before.mAllocCount);

    void* shrunk = Realloc(grown, 8, POOL_DEBUG);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(CheckPattern(shrunk, 8, 11), 8u);
    EXPECT_EQ(Stats(POOL_DEBUG).mUsedBytes, before.mUsedBytes - 56u);
    Free(shrunk);
}

TEST(Mem, ReallocIntoAnotherPoolMovesTheBlock) {
    int marker = 0;
    void* block = Alloc(300, POOL_SYSTEM);
    ASSERT_NE(block, nullptr);
    FillPattern(block, 300, 5);
    SetUserData(block, &marker);
    const TMemoryStatistics systemBefore = Stats(POOL_SYSTEM);
    const TMemoryStatistics debugBefore = Stats(POOL_DEBUG);

    void* moved = Realloc(block, 200, POOL_DEBUG);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GetPoolIDFromPtr(moved), POOL_DEBUG);
    EXPECT_EQ(GetUserData(moved), &marker) << "user data travels with the block";
    EXPECT_EQ(CheckPattern(moved, 200, 5), 200u);

    const TMemoryStatistics system = Stats(POOL_SYSTEM);
    const TMemoryStatistics debug = Stats(POOL_DEBUG);
    EXPECT_EQ(debug.mAllocCount, debugBefore.mAllocCount + 1);
    EXPECT_EQ(system.mFreeCount, systemBefore.mFreeCount + 1);
    EXPECT_EQ(system.mReallocCount, systemBefore.mReallocCount + 1);
    EXPECT_EQ(system.mBlockCount, systemBefore.mBlockCount - 1);
    EXPECT_EQ(debug.mBlockCount, debugBefore.mBlockCount + 1);
    Free(moved);
}

TEST(Mem, ResetStatisticsMaxClearsPeaksUntilTheNextAllocation) {
    void* block = Alloc(1000, POOL_DEBUG);
    ASSERT_NE(block, nullptr);
    ResetMemoryStatisticsMax();
    for (int id : {int{POOL_DEBUG}, int{POOL_SYSTEM}, int{GLOBAL_STATS}}) {
        EXPECT_EQ(Stats(id).mMaxUsedBytes, 0u) << id;
        EXPECT_EQ(Stats(id).mMaxBlockCount, 0u) << id;
        EXPECT_EQ(Stats(id).mFlags & TMemoryStatistics::FLAG_ALLOC_FAILED, 0u) << id;
    }
    EXPECT_TRUE(Stats(GLOBAL_STATS).mFlags & TMemoryStatistics::FLAG_CONFIGURED);

    void* second = Alloc(10, POOL_DEBUG);
    const TMemoryStatistics debug = Stats(POOL_DEBUG);
    EXPECT_EQ(debug.mMaxUsedBytes, debug.mUsedBytes) << "peak catches up with the current value";
    EXPECT_EQ(debug.mMaxBlockCount, debug.mBlockCount);
    EXPECT_GE(Stats(GLOBAL_STATS).mMaxUsedBytes, debug.mMaxUsedBytes);
    Free(second);
    Free(block);
}

TEST(Mem, BlocksOf16MiBAndMoreKeepTheirFullSize) {
    // A 24-bit size field would wrap here and Realloc would copy ~1 MiB.
    const uint32_t size = (17u << 20) + 5;
    const TMemoryStatistics before = Stats(POOL_SYSTEM);
    void* block = Alloc(size, POOL_SYSTEM);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Stats(POOL_SYSTEM).mUsedBytes - before.mUsedBytes, size + kHeader);
    FillPattern(block, size, 9);

    void* moved = Realloc(block, size + 100, POOL_DEBUG);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(CheckPattern(moved, size, 9), size) << "every byte of the old block is copied";
    EXPECT_EQ(Stats(POOL_SYSTEM).mUsedBytes, before.mUsedBytes);

    const TMemoryStatistics debugBefore = Stats(POOL_DEBUG);
    void* grown = Realloc(moved, 40u << 20, POOL_DEBUG);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(Stats(POOL_DEBUG).mUsedBytes - debugBefore.mUsedBytes, (40u << 20) - (size + 100));
    EXPECT_EQ(CheckPattern(grown, size, 9), size);
    Free(grown);
    EXPECT_EQ(Stats(POOL_DEBUG).mUsedBytes, debugBefore.mUsedBytes - (size + 100 + kHeader));
}

TEST(Mem, RequestsWhoseBlockSizeOverflowsAreRefused) {
    int marker = 0;
    void* block = Alloc(32, POOL_SYSTEM);
    ASSERT_NE(block, nullptr);
    FillPattern(block, 32, 1);
    SetUserData(block, &marker);
    ResetMemoryStatisticsMax();
    const TMemoryStatistics before = Stats(GLOBAL_STATS);

    vdltest::NotifyCapture capture;
    for (uint32_t size : {0xFFFFFFFFu, CSystemMemoryPool::MAX_REQUEST + 1}) {
        EXPECT_EQ(Alloc(size, POOL_SYSTEM), nullptr) << size;
        EXPECT_EQ(Realloc(block, size, POOL_SYSTEM), nullptr) << size;
    }
    EXPECT_GE(capture.Count(), 4u);
    EXPECT_TRUE(Stats(POOL_SYSTEM).mFlags & TMemoryStatistics::FLAG_ALLOC_FAILED);
    EXPECT_TRUE(Stats(GLOBAL_STATS).mFlags & TMemoryStatistics::FLAG_ALLOC_FAILED)
        << "a failed in-place realloc flags the global record";
    EXPECT_EQ(Stats(GLOBAL_STATS).mBlockCount, before.mBlockCount);
    EXPECT_EQ(Stats(GLOBAL_STATS).mUsedBytes, before.mUsedBytes);

    EXPECT_EQ(GetPoolIDFromPtr(block), POOL_SYSTEM);
    EXPECT_EQ(GetUserData(block), &marker) << "a failed realloc keeps the user word";
    EXPECT_EQ(CheckPattern(block, 32, 1), 32u);
    Free(block);
    ResetMemoryStatisticsMax();
}

TEST(Mem, ExhaustedArenaFallsBackOnce) {
    ASSERT_TRUE(AddPool(kArenaWithFallback, "ArenaFB", -1, 4096, POOL_DEBUG, -1, -1, 0, -1,
                        0xFFFFFFFFu));
    ASSERT_TRUE(AddPool(kArenaNoFallback, "ArenaNoFB", -1, 4096, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    EXPECT_EQ(Stats(kArenaWithFallback).mCapacity, 4096u);
    ResetMemoryStatisticsMax();

    std::vector<void*> blocks;
    void* fromFallback = nullptr;
    for (int i = 0; i < 64 && fromFallback == nullptr; ++i) {
        void* block = Alloc(200, kArenaWithFallback);
        ASSERT_NE(block, nullptr);
        if (GetPoolIDFromPtr(block) == kArenaWithFallback) {
            blocks.push_back(block);
        } else {
            fromFallback = block;
        }
    }
    ASSERT_NE(fromFallback, nullptr) << "a 4 KiB arena cannot hold 64 blocks of 200 bytes";
    EXPECT_EQ(GetPoolIDFromPtr(fromFallback), POOL_DEBUG);
    const TMemoryStatistics arena = Stats(kArenaWithFallback);
    EXPECT_TRUE(arena.mFlags & TMemoryStatistics::FLAG_ALLOC_FAILED);
    EXPECT_EQ(arena.mBlockCount, blocks.size());
    EXPECT_EQ(arena.mUsedBytes, blocks.size() * (208 + CArenaMemoryPool::CHUNK_OVERHEAD));

    // No fallback: a request that the arena cannot hold is a null result.
    const TMemoryStatistics noFbBefore = Stats(kArenaNoFallback);
    EXPECT_EQ(Alloc(5000, kArenaNoFallback), nullptr);
    EXPECT_TRUE(Stats(kArenaNoFallback).mFlags & TMemoryStatistics::FLAG_ALLOC_FAILED);
    EXPECT_EQ(Stats(kArenaNoFallback).mAllocCount, noFbBefore.mAllocCount + 1);

    Free(fromFallback);
    for (void* block : blocks) {
        Free(block);
    }
    EXPECT_EQ(Stats(kArenaWithFallback).mBlockCount, 0u);
    EXPECT_EQ(Stats(kArenaWithFallback).mUsedBytes, 0u);
    ResetMemoryStatisticsMax();
}

TEST(Mem, FailedArenaReallocMovesToSystem) {
    ASSERT_TRUE(AddPool(kArenaNoFallback, "ArenaNoFB", -1, 4096, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    void* block = Alloc(100, kArenaNoFallback);
    ASSERT_EQ(GetPoolIDFromPtr(block), kArenaNoFallback);
    FillPattern(block, 100, 21);
    EXPECT_EQ(SetUserData(block, block), nullptr) << "arena blocks carry no user word";

    void* moved = Realloc(block, 10000, kArenaNoFallback);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GetPoolIDFromPtr(moved), POOL_SYSTEM) << "always System, not the fallback";
    // The whole usable part of the old chunk is copied (100 rounded up to 112).
    EXPECT_EQ(CheckPattern(moved, 100, 21), 100u);
    EXPECT_TRUE(Stats(kArenaNoFallback).mFlags & TMemoryStatistics::FLAG_ALLOC_FAILED);
    EXPECT_EQ(Stats(kArenaNoFallback).mBlockCount, 0u);
    Free(moved);
    ResetMemoryStatisticsMax();
}

TEST(Mem, ArenaBlocksAreNeverClaimedBySystemPools) {
    ASSERT_TRUE(AddPool(kForgeArena, "Forge", -1, 8192, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    void* first = Alloc(64, kForgeArena);
    void* second = Alloc(64, kForgeArena);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Fill the neighbour with what a system-pool header of pool 0 looks like.
    auto* words = static_cast<uint32_t*>(first);
    for (int i = 0; i < 16; i += 2) {
        words[i] = CSystemMemoryPool::BLOCK_MAGIC;
        words[i + 1] = POOL_DEBUG;
    }
    EXPECT_EQ(GetPoolIDFromPtr(second), kForgeArena);
    EXPECT_EQ(GetPoolIDFromPtr(first), kForgeArena);
    Free(second);
    Free(first);
    EXPECT_EQ(Stats(kForgeArena).mBlockCount, 0u);
}

TEST(Mem, MissingTargetPoolsFailCleanly) {
    vdltest::NotifyCapture capture;
    ASSERT_TRUE(AddPool(kAliasToMissing, "ToMissing", -1, 0, -1, 23, -1, 0, -1, 0xFFFFFFFFu));
    EXPECT_EQ(Alloc(16, kAliasToMissing), nullptr);
    EXPECT_EQ(capture.Count(), 1u);

    ASSERT_TRUE(AddPool(kFallbackMissing, "FbMissing", -1, 1024, 24, -1, -1, 0, -1, 0xFFFFFFFFu));
    capture.Clear();
    EXPECT_EQ(Alloc(4000, kFallbackMissing), nullptr);
    EXPECT_EQ(capture.Count(), 1u);
    ResetMemoryStatisticsMax();
}

TEST(Mem, ArenaConfigurationLimits) {
    vdltest::NotifyCapture capture;
    EXPECT_FALSE(AddPool(26, "Tiny", -1, CArenaMemoryPool::MIN_ARENA_SIZE - 1, -1, -1, -1, 0, -1,
                         0xFFFFFFFFu));
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(Stats(26).mFlags, 0u);

    // Replacing a pool without live blocks releases it (checked by the leak
    // sanitizer); the new configuration takes effect.
    ASSERT_TRUE(AddPool(kReplaced, "First", 7, 2048, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    ASSERT_TRUE(AddPool(kReplaced, "Second", 7, 8192, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    EXPECT_STREQ(Stats(kReplaced).mName, "Second");
    EXPECT_EQ(Stats(kReplaced).mCapacity, 8192u);
    void* block = Alloc(6000, kReplaced);
    EXPECT_EQ(GetPoolIDFromPtr(block), kReplaced);
    Free(block);
}

namespace {

int gHookAllocs = 0;
int gHookFrees = 0;
int gHookUserDataReads = 0;
TAllocDescr gPreviousHooks{};

void* CountingAlloc(uint32_t size, int pool) {
    ++gHookAllocs;
    return gPreviousHooks.mAlloc(size, pool);
}
void CountingFree(void* block) {
    ++gHookFrees;
    gPreviousHooks.mFree(block);
}
void* CountingUserData(void* block) {
    ++gHookUserDataReads;
    return gPreviousHooks.mGetUserData(block);
}

}  // namespace

TEST(Mem, AllocatorHooksCanBeReplaced) {
    TAllocDescr hooks{};
    hooks.mAlloc = &CountingAlloc;
    hooks.mFree = &CountingFree;
    hooks.mGetUserData = &CountingUserData;
    gPreviousHooks = SetAllocator(hooks);
    gHookAllocs = gHookFrees = gHookUserDataReads = 0;

    void* block = Alloc(16, POOL_DEFAULT);
    GetUserData(block);
    Free(block);
    EXPECT_EQ(gHookAllocs, 1);
    EXPECT_EQ(gHookUserDataReads, 1);
    EXPECT_EQ(gHookFrees, 1);

    vdltest::NotifyCapture capture;
    TAllocDescr incomplete = hooks;
    incomplete.mFree = nullptr;
    const TAllocDescr current = SetAllocator(incomplete);
    EXPECT_EQ(capture.Count(), 1u) << "a null hook is refused";
    EXPECT_EQ(current.mFree, &CountingFree);

    const TAllocDescr mine = SetAllocator(gPreviousHooks);
    EXPECT_EQ(mine.mAlloc, &CountingAlloc) << "the refused descriptor installed nothing";
    void* after = Alloc(16);
    Free(after);
    EXPECT_EQ(gHookAllocs, 1) << "defaults restored";
}
