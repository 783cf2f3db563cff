#include "krt/mem/Mem.h"

#include <cstring>
#include <new>

#include "krt/dbg/Notify.h"
#include "krt/mem/CArenaMemoryPool.h"
#include "krt/mem/CMemoryPool.h"
#include "krt/mem/CSystemMemoryPool.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace mem {

namespace {

// Routing and creation parameters of one pool id; all ids are 0..MAX_POOLS-1.
struct TPoolConfig {
    uint8_t mPool;  // pool that serves requests addressed to this id
    const char* mName;
    uint8_t mParam;  // kept, never read
    uint32_t mArenaSize;  // 0: over the system allocator
    uint8_t mFallbackPool;  // tried once on failure; this id itself: none
    uint32_t mSmallSize;
    uint8_t mSmallPool;
    uint32_t mLargeSize;
    uint8_t mLargePool;
    uint8_t mValid;  // bit 0: configured by AddPool
};

void* DoAlloc(uint32_t size, int id);
void DoFree(void* block);
void* DoGetUserData(void* block);

CMemoryPool* sPools[MAX_POOLS];
void* sPoolArenas[MAX_POOLS];  // arena taken by AddPool for the pool at the same id
TPoolConfig sPoolsCfg[MAX_POOLS];
TMemoryStatistics sMemoryStats[MAX_POOLS];
// The whole-system record, filled from the pool records when asked for: its
// counters are the sums of theirs (every change of one is a change of a pool
// record), its peaks the largest pool peaks, as booking them one by one gives.
TMemoryStatistics sGlobalStats;
// Bit 0 of the global record's flags: set by a failed in-place reallocation.
uint32_t sGlobalFailed;
int32_t sPoolsStack[MAX_DEFAULT_POOL_STACK];
int32_t sPoolsStackCount;
AllocHook sAlloc = &DoAlloc;
FreeHook sFree = &DoFree;
GetUserDataHook sGetUserData = &DoGetUserData;
int32_t sLogOnAlloc;
bool sInitialized;
// Bit i set: sPools[i] is a system pool, or an arena pool. Pools of no other
// kind exist, so the two masks together name every pool.
uint32_t sSystemPoolMask;
uint32_t sArenaPoolMask;
// Bit i set: record i's block count or used bytes once passed 2^32 or went
// below 0. Its peaks then follow the stored counts only (see TInlineRoute).
uint32_t sWrappedRecords;
}  // namespace

// gInlineRoute: all that the inline paths of Alloc and Free (in Mem.h) read
// and write, in one cache line, kept by RefreshRoutes. mStats is the record
// of the system pool that serves every request addressed to POOL_DEFAULT,
// whatever its size (null before Init and while none does), and mTag the
// first header word of that pool's blocks, the magic and its id.
//
// While mStats is set, the inline paths book that record here, and its block
// count, used bytes, allocation and free counts are folded into it (FoldRoute)
// before anything reads them: the counts as the room left under the record's
// peaks (peak - count, modulo 2^32), so that an allocation books each with one
// subtraction whose borrow marks a new peak, and the allocations as the frees
// since the last fold plus the blocks gained. Code outside the inline paths
// changes those fields of the record only through ChangeRecord.
//
// Requests of fewer than mAllocLimit bytes take the inline Alloc: MAX_REQUEST
// + 1 while mStats is set, the allocation hook is DoAlloc and both counts are
// at most their peaks (always, but after ResetMemoryStatisticsMax until the
// next allocation books the record), 0 otherwise. Frees of blocks above
// mFreeFloor take the inline Free: 0 while mStats is set, the free hook is
// DoFree and no arena pool exists, so that every owned block carries a
// system-pool header; the largest address otherwise. The inline Free keeps
// both counts at most their peaks as long as no free books more than the
// record's blocks hold, which holds while the used bytes have stayed below
// 2^32 (sWrappedRecords).
detail::TInlineRoute detail::gInlineRoute = {0, 0, 0, 0, 0, ~uintptr_t{0}, nullptr, 0, -1};

namespace {

using detail::gInlineRoute;

inline void EnsureMemInit() {
    if (__builtin_expect(!sInitialized, 0)) {
        Init();
    }
}

inline bool IsValidPoolId(int id) { return id >= 0 && id < MAX_POOLS; }

inline uint32_t MemMaxU32(uint32_t a, uint32_t b) { return a > b ? a : b; }

// Resolves an Alloc/Realloc pool argument to the id that serves it; -1 (reported) when invalid.
inline int ResolvePool(int pool, uint32_t size) {
    EnsureMemInit();
    if (!IsValidPoolId(pool)) {
        VDL_NOTIFY(dbg::LIB_KRT, "pool id %d is outside 0..%d", pool, MAX_POOLS - 1);
        return -1;
    }
    if (pool == POOL_DEFAULT) {
        pool = sPoolsStack[sPoolsStackCount - 1];
    }
    const TPoolConfig& config = sPoolsCfg[pool];
    int target = pool;
    if (size < config.mSmallSize) {
        target = config.mSmallPool;
    } else if (size > config.mLargeSize) {
        target = config.mLargePool;
    }
    return sPoolsCfg[target].mPool;
}

// The size-independent route of a valid pool id, -1 when its small or large
// redirection can apply.
int SizeIndependentRoute(int pool) {
    const TPoolConfig& config = sPoolsCfg[pool];
    const int route = sPoolsCfg[pool].mPool;
    if (config.mSmallSize != 0 && sPoolsCfg[config.mSmallPool].mPool != route) {
        return -1;
    }
    if (config.mLargeSize != 0xFFFFFFFFu && sPoolsCfg[config.mLargePool].mPool != route) {
        return -1;
    }
    return route;
}

// Brings the inline route's record up to date; the inline bookings go on from it.
void FoldRoute() {
    TMemoryStatistics* stats = gInlineRoute.mStats;
    if (stats == nullptr) {
        return;
    }
    const uint32_t blocks = stats->mMaxBlockCount - gInlineRoute.mBlockRoom;
    stats->mAllocCount += gInlineRoute.mFreeCount + (blocks - gInlineRoute.mBlocksAtFold);
    stats->mFreeCount += gInlineRoute.mFreeCount;
    stats->mBlockCount = blocks;
    stats->mUsedBytes = stats->mMaxUsedBytes - gInlineRoute.mByteRoom;
    gInlineRoute.mFreeCount = 0;
    gInlineRoute.mBlocksAtFold = blocks;
}

// Bases the inline bookings on the route's record as it now stands; it must
// have been folded before it was changed.
void RebaseRoute() {
    const TMemoryStatistics* stats = gInlineRoute.mStats;
    if (stats == nullptr) {
        gInlineRoute.mAllocLimit = 0;
        return;
    }
    gInlineRoute.mBlockRoom = stats->mMaxBlockCount - stats->mBlockCount;
    gInlineRoute.mByteRoom = stats->mMaxUsedBytes - stats->mUsedBytes;
    gInlineRoute.mFreeCount = 0;
    gInlineRoute.mBlocksAtFold = stats->mBlockCount;
    const bool underPeaks = stats->mBlockCount <= stats->mMaxBlockCount &&
                            stats->mUsedBytes <= stats->mMaxUsedBytes;
    const bool inlineAlloc =
        sAlloc == &DoAlloc && underPeaks && ((sWrappedRecords >> gInlineRoute.mId) & 1u) == 0;
    gInlineRoute.mAllocLimit = inlineAlloc ? CSystemMemoryPool::MAX_REQUEST + 1 : 0;
}

// Applies `change` to the block count, used bytes or peaks of record `id`
// (the other fields are changed directly). It calls nothing that could reach
// the inline paths.
template <typename Change>
inline void ChangeRecord(int id, Change change) {
    TMemoryStatistics& stats = sMemoryStats[id];
    if (&stats != gInlineRoute.mStats) {
        change(stats);
        return;
    }
    FoldRoute();
    change(stats);
    RebaseRoute();
}

// Called after every change of the pool configuration, the default-pool stack
// or the hooks.
void RefreshRoutes() {
    FoldRoute();
    const int route =
        sPoolsStackCount > 0 ? SizeIndependentRoute(sPoolsStack[sPoolsStackCount - 1]) : -1;
    const bool systemRoute = route >= 0 && ((sSystemPoolMask >> route) & 1u);
    const auto* pool = systemRoute ? static_cast<const CSystemMemoryPool*>(sPools[route]) : nullptr;
    gInlineRoute.mStats = systemRoute ? &sMemoryStats[route] : nullptr;
    gInlineRoute.mId = systemRoute ? route : -1;
    gInlineRoute.mTag = systemRoute ? pool->TagWord() : 0;
    gInlineRoute.mFreeFloor =
        systemRoute && sFree == &DoFree && sArenaPoolMask == 0 ? 0 : ~uintptr_t{0};
    RebaseRoute();
}

// Books a new block of `blockSize` bytes on record `id` outside the inline
// paths. New peaks are the rare case: the common one falls through.
void BookAllocation(int id, uint32_t blockSize) {
    ChangeRecord(id, [id, blockSize](TMemoryStatistics& stats) {
        const uint32_t blocks = ++stats.mBlockCount;
        if (__builtin_expect(blocks > stats.mMaxBlockCount, 0)) {
            stats.mMaxBlockCount = blocks;
        }
        const uint32_t used = stats.mUsedBytes += blockSize;
        if (__builtin_expect(used > stats.mMaxUsedBytes, 0)) {
            stats.mMaxUsedBytes = used;
        }
        if (__builtin_expect(blocks == 0 || used < blockSize, 0)) {
            sWrappedRecords |= 1u << id;
        }
    });
}

// Books the free of a block of `blockSize` bytes on record `id`.
void BookFree(int id, uint32_t blockSize) {
    ++sMemoryStats[id].mFreeCount;
    ChangeRecord(id, [id, blockSize](TMemoryStatistics& stats) {
        if (__builtin_expect(stats.mBlockCount == 0 || stats.mUsedBytes < blockSize, 0)) {
            sWrappedRecords |= 1u << id;
        }
        --stats.mBlockCount;
        stats.mUsedBytes -= blockSize;
    });
}

// The pool object at a resolved id; null (reported) when the id has none.
inline CMemoryPool* ServingPool(int id) {
    if (!IsValidPoolId(id)) {
        VDL_NOTIFY(dbg::LIB_KRT, "pool id %d is outside 0..%d", id, MAX_POOLS - 1);
        return nullptr;
    }
    if (sPools[id] == nullptr) {
        VDL_NOTIFY(dbg::LIB_KRT, "pool id %d has no pool: it was never added", id);
    }
    return sPools[id];
}

// Calls on pools through their concrete kinds, so that the compiler can inline
// the system pool's header reads. The system pool at an id is linked to its
// record's block count (see AddPool): its blocks are counted there only.
inline void* PoolAllocate(int id, CMemoryPool* pool, uint32_t size) {
    if ((sSystemPoolMask >> id) & 1u) {
        return static_cast<CSystemMemoryPool*>(pool)->AllocateBooked(size);
    }
    return pool->Allocate(size);
}

inline uint32_t PoolBlockSize(int id, const CMemoryPool* pool, const void* block) {
    if ((sSystemPoolMask >> id) & 1u) {
        return static_cast<const CSystemMemoryPool*>(pool)->GetBlockSize(block);
    }
    return pool->GetBlockSize(block);
}

void* DoAlloc(uint32_t size, int id) {
    EnsureMemInit();
    CMemoryPool* pool = sPools[IsValidPoolId(id) ? id : 0];
    if (__builtin_expect(!IsValidPoolId(id) || pool == nullptr, 0)) {
        pool = ServingPool(id);
        if (pool == nullptr) {
            return nullptr;
        }
    }
    ++sMemoryStats[id].mAllocCount;
    void* block = PoolAllocate(id, pool, size);
    if (__builtin_expect(block == nullptr, 0)) {
        sMemoryStats[id].mFlags |= TMemoryStatistics::FLAG_ALLOC_FAILED;
        const int fallback = sPoolsCfg[id].mFallbackPool;
        if (fallback == id) {
            return nullptr;
        }
        pool = ServingPool(fallback);
        if (pool == nullptr) {
            return nullptr;
        }
        block = PoolAllocate(fallback, pool, size);
        if (block == nullptr) {
            return nullptr;
        }
        id = fallback;
    }
    BookAllocation(id, PoolBlockSize(id, pool, block));
    return block;
}

// The owner of a block: the first pool in id order that owns it, -1 for none.
// Arena pools answer by address range. System pools answer from the block's
// header, which names the one system pool that can claim it; the header is
// read once.
int OwnerSearch(const void* block) {
    if (block == nullptr) {
        return -1;
    }
    uint32_t candidates = sSystemPoolMask | sArenaPoolMask;
    bool headerRead = false;
    while (candidates != 0) {
        const int id = __builtin_ctz(candidates);
        const uint32_t bit = 1u << id;
        if (sArenaPoolMask & bit) {
            if (static_cast<const CArenaMemoryPool*>(sPools[id])->HasOwnership(block)) {
                return id;
            }
            candidates &= ~bit;
            continue;
        }
        if (!headerRead) {
            headerRead = true;
            const CSystemMemoryPool::TBlockHeader* header = CSystemMemoryPool::HeaderOf(block);
            uint32_t claim = MAX_POOLS;
            if (header->mMagic == CSystemMemoryPool::BLOCK_MAGIC && header->mPoolId < MAX_POOLS &&
                ((sSystemPoolMask >> header->mPoolId) & 1u)) {
                claim = header->mPoolId;
            }
            candidates &= ~sSystemPoolMask;
            if (claim < MAX_POOLS) {
                candidates |= 1u << claim;
            }
            continue;
        }
        return id;  // the claiming system pool: no arena below it owns the block
    }
    return -1;
}

inline int OwnerOf(const void* block) {
    if (block == nullptr) {
        return -1;
    }
    if (sArenaPoolMask == 0 && sSystemPoolMask != 0) {
        const CSystemMemoryPool::TBlockHeader* header = CSystemMemoryPool::HeaderOf(block);
        const uint32_t id = header->mPoolId;
        return header->mMagic == CSystemMemoryPool::BLOCK_MAGIC && id < MAX_POOLS &&
                       ((sSystemPoolMask >> id) & 1u)
                   ? static_cast<int>(id)
                   : -1;
    }
    return OwnerSearch(block);
}

void* DoSetUserData(void* block, void* data) {
    const int id = OwnerOf(block);
    if (id < 0) {
        return nullptr;
    }
    ++sMemoryStats[id].mSetUserDataCount;
    return sPools[id]->SetUserData(block, data);
}

void* DoGetUserData(void* block) {
    const int id = OwnerOf(block);
    if (id < 0) {
        return nullptr;
    }
    ++sMemoryStats[id].mGetUserDataCount;
    return sPools[id]->GetUserData(block);
}

void DoFree(void* block) {
    if (block == nullptr) {
        return;
    }
    const int id = OwnerOf(block);
    if (id < 0) {
        return;
    }
    CMemoryPool* pool = sPools[id];
    const uint32_t blockSize = PoolBlockSize(id, pool, block);
    if (blockSize == 0) {
        VDL_NOTIFY(dbg::LIB_KRT, "free of %p: not a live block of pool %d", block, id);
        return;
    }
    BookFree(id, blockSize);
    if ((sSystemPoolMask >> id) & 1u) {
        CSystemMemoryPool::Release(block);
    } else {
        pool->Free(block);
    }
}

// Moves a block of pool `ownerId` into a new block of pool `id` (through DoAlloc,
// so the fallback applies). Null when no new block could be had; the old block
// is then kept.
void* MoveBlockToPool(void* block, int ownerId, uint32_t oldBlockSize, void* userData, uint32_t size,
                int id) {
    void* newBlock = DoAlloc(size, id);
    if (newBlock == nullptr) {
        return nullptr;
    }
    DoSetUserData(newBlock, userData);
    const uint32_t overhead = sPools[ownerId]->GetBlockOverhead();
    const uint32_t usable = oldBlockSize > overhead ? oldBlockSize - overhead : 0u;
    sal::MemoryCopy(newBlock, block, size < usable ? size : usable);
    DoFree(block);
    return newBlock;
}

void* DoRealloc(void* block, uint32_t size, int id) {
    if (block == nullptr) {
        return DoAlloc(size, id);
    }
    const int ownerId = OwnerOf(block);
    if (ownerId < 0) {
        return nullptr;
    }
    CMemoryPool* owner = sPools[ownerId];
    const uint32_t oldBlockSize = owner->GetBlockSize(block);
    if (oldBlockSize == 0) {
        VDL_NOTIFY(dbg::LIB_KRT, "realloc of %p: not a live block of pool %d", block, ownerId);
        return nullptr;
    }
    TMemoryStatistics& stats = sMemoryStats[ownerId];
    ++stats.mReallocCount;
    void* userData = sGetUserData(block);
    if (ownerId != id) {
        return MoveBlockToPool(block, ownerId, oldBlockSize, userData, size, id);
    }
    void* newBlock = owner->Reallocate(block, size);
    if (newBlock == nullptr) {
        stats.mFlags |= TMemoryStatistics::FLAG_ALLOC_FAILED;
        sGlobalFailed = TMemoryStatistics::FLAG_ALLOC_FAILED;
        return MoveBlockToPool(block, ownerId, oldBlockSize, userData, size, POOL_SYSTEM);
    }
    DoSetUserData(newBlock, userData);
    const uint32_t newBlockSize = owner->GetBlockSize(newBlock);
    ChangeRecord(ownerId, [ownerId, oldBlockSize, newBlockSize](TMemoryStatistics& record) {
        const uint32_t before = record.mUsedBytes;
        record.mUsedBytes += newBlockSize - oldBlockSize;  // modulo 2^32
        record.mMaxUsedBytes = MemMaxU32(record.mMaxUsedBytes, record.mUsedBytes);
        if (newBlockSize >= oldBlockSize ? record.mUsedBytes < before : record.mUsedBytes > before) {
            sWrappedRecords |= 1u << ownerId;
        }
    });
    return newBlock;
}

// Destroys a pool object made by AddPool and releases the arena taken for it.
void DestroyReplacedPool(CMemoryPool* pool, void* arena) {
    pool->~CMemoryPool();
    sal::MemoryFree(pool);
    if (arena != nullptr) {
        sal::MemoryFree(arena);
    }
}

}  // namespace

void Init() {
    if (sInitialized) {
        return;
    }
    sInitialized = true;
    for (int id = 0; id < MAX_POOLS; ++id) {
        sPoolsCfg[id] = TPoolConfig{};
        sPoolsCfg[id].mPool = POOL_SYSTEM;
        sPoolsCfg[id].mSmallSize = 0;
        sPoolsCfg[id].mSmallPool = POOL_SYSTEM;
        sPoolsCfg[id].mLargeSize = 0xFFFFFFFFu;
        sPoolsCfg[id].mLargePool = POOL_SYSTEM;
        sMemoryStats[id] = TMemoryStatistics{};
    }
    sGlobalFailed = 0;
    AddPool(POOL_SYSTEM, "System", -1, 0, POOL_SYSTEM, -1, -1, 0, -1, 0xFFFFFFFFu);
    AddPool(POOL_DEBUG, "Debug", -1, 0, POOL_SYSTEM, -1, -1, 0, -1, 0xFFFFFFFFu);
    AddPool(POOL_DEFAULT, "Default", -1, 0, POOL_SYSTEM, -1, -1, 0, -1, 0xFFFFFFFFu);
    sPoolsStackCount = 0;
    sPoolsStack[sPoolsStackCount++] = POOL_SYSTEM;
    RefreshRoutes();
}

__attribute__((noinline)) void* detail::AllocSlow(uint32_t size, int pool) {
    const int id = ResolvePool(pool, size);
    if (id < 0) {
        return nullptr;
    }
    return sAlloc == &DoAlloc ? DoAlloc(size, id) : sAlloc(size, id);
}

// The heap refused the inline Alloc's block: the full path retries and
// reports, for the default-pool request it was.
__attribute__((noinline, cold)) void* detail::AllocFailed(uint32_t blockSize) {
    return AllocSlow(blockSize - CSystemMemoryPool::HEADER_SIZE, POOL_DEFAULT);
}

namespace {

// `room` is the room under `peak` of a count that `added` was just taken
// from, modulo 2^32; the count was at most the peak before. Raises the peak
// to a count above it, as the full path's booking does; true when the count
// passed 2^32.
inline bool RaisePeak(uint32_t& peak, uint32_t& room, uint32_t added) {
    const uint32_t before = peak - (room + added);
    const uint64_t after = uint64_t{before} + added;
    if (static_cast<uint32_t>(after) > peak) {
        peak = static_cast<uint32_t>(after);
        room = 0;
    }
    return (after >> 32) != 0;
}

}  // namespace

// The inline Alloc of `block`, `blockSize` bytes (below 2^32), took more than
// the room under one of its record's peaks. Returns the block.
__attribute__((noinline)) void* detail::RaiseRoutePeaks(void* block, uint32_t blockSize) {
    TMemoryStatistics& stats = *gInlineRoute.mStats;
    bool wrapped = RaisePeak(stats.mMaxBlockCount, gInlineRoute.mBlockRoom, 1);
    wrapped |= RaisePeak(stats.mMaxUsedBytes, gInlineRoute.mByteRoom, blockSize);
    if (wrapped) {
        sWrappedRecords |= 1u << gInlineRoute.mId;
        gInlineRoute.mAllocLimit = 0;
    }
    return block;
}

__attribute__((noinline)) void detail::FreeSlow(void* block) {
    if (sFree == &DoFree) {
        DoFree(block);
    } else {
        sFree(block);
    }
}

// A free the inline path does not take for the default route, with the
// block's header words as it read them: a live block of another system pool
// is booked and released here, anything else takes the full path.
__attribute__((noinline)) void detail::FreeOffRoute(void* block, uint64_t tagWord,
                                                   uint64_t sizeWord) {
    const uint32_t blockSize = CSystemMemoryPool::FirstOf(sizeWord);
    const uint32_t id = CSystemMemoryPool::SecondOf(tagWord);
    if (blockSize != 0 && CSystemMemoryPool::FirstOf(tagWord) == CSystemMemoryPool::BLOCK_MAGIC &&
        id < MAX_POOLS && sPools[id] != nullptr) {
        BookFree(static_cast<int>(id), blockSize);
        CSystemMemoryPool::Release(block);
        return;
    }
    FreeSlow(block);
}

void* Realloc(void* block, uint32_t size, int pool) {
    const int id = ResolvePool(pool, size);
    if (id < 0) {
        return nullptr;
    }
    return DoRealloc(block, size, id);
}

void* GetUserData(void* block) { return sGetUserData(block); }

void* SetUserData(void* block, void* data) { return DoSetUserData(block, data); }

int GetPoolIDFromPtr(const void* block) { return OwnerOf(block); }

int GetDefaultPool() {
    EnsureMemInit();
    return sPoolsStack[sPoolsStackCount - 1];
}

bool PushDefaultPool(int pool) {
    EnsureMemInit();
    if (!IsValidPoolId(pool)) {
        VDL_NOTIFY(dbg::LIB_KRT, "default pool %d is outside 0..%d", pool, MAX_POOLS - 1);
        return false;
    }
    if (sPoolsStackCount >= MAX_DEFAULT_POOL_STACK) {
        VDL_NOTIFY(dbg::LIB_KRT, "default-pool stack is full (%d entries)", MAX_DEFAULT_POOL_STACK);
        return false;
    }
    sPoolsStack[sPoolsStackCount++] = pool;
    RefreshRoutes();
    return true;
}

int PopDefaultPool() {
    EnsureMemInit();
    if (sPoolsStackCount <= 1) {
        VDL_NOTIFY(dbg::LIB_KRT, "default-pool stack: the bottom entry cannot be popped");
        return -1;
    }
    const int popped = sPoolsStack[--sPoolsStackCount];
    RefreshRoutes();
    return popped;
}

const TMemoryStatistics& GetMemoryStatistics(int pool) {
    EnsureMemInit();
    FoldRoute();
    if (pool == GLOBAL_STATS) {
        TMemoryStatistics global{};
        global.mName = "GlobalStats";
        global.mFlags = TMemoryStatistics::FLAG_CONFIGURED | sGlobalFailed;
        for (const TMemoryStatistics& stats : sMemoryStats) {
            global.mUsedBytes += stats.mUsedBytes;
            global.mMaxUsedBytes = MemMaxU32(global.mMaxUsedBytes, stats.mMaxUsedBytes);
            global.mBlockCount += stats.mBlockCount;
            global.mMaxBlockCount = MemMaxU32(global.mMaxBlockCount, stats.mMaxBlockCount);
            global.mAllocCount += stats.mAllocCount;
            global.mFreeCount += stats.mFreeCount;
            global.mReallocCount += stats.mReallocCount;
            global.mSetUserDataCount += stats.mSetUserDataCount;
            global.mGetUserDataCount += stats.mGetUserDataCount;
        }
        sGlobalStats = global;
        return sGlobalStats;
    }
    if (IsValidPoolId(pool) && (sPoolsCfg[pool].mValid & 1)) {
        return sMemoryStats[pool];
    }
    static TMemoryStatistics sZeroStats;
    sZeroStats = TMemoryStatistics{};
    return sZeroStats;
}

void ResetMemoryStatisticsMax() {
    FoldRoute();
    for (TMemoryStatistics& stats : sMemoryStats) {
        stats.mMaxUsedBytes = 0;
        stats.mMaxBlockCount = 0;
        stats.mFlags &= ~TMemoryStatistics::FLAG_ALLOC_FAILED;
    }
    RebaseRoute();
    sGlobalFailed = 0;
}

bool AddPool(int id, const char* name, int param, uint32_t arenaSize, int fallbackPool, int alias,
             int smallPool, uint32_t smallSize, int largePool, uint32_t largeSize) {
    EnsureMemInit();
    if (!IsValidPoolId(id)) {
        VDL_NOTIFY(dbg::LIB_KRT, "AddPool: pool id %d is outside 0..%d", id, MAX_POOLS - 1);
        return false;
    }
    fallbackPool = fallbackPool == -1 ? id : fallbackPool;
    alias = alias == -1 ? id : alias;
    smallPool = smallPool == -1 ? id : smallPool;
    largePool = largePool == -1 ? id : largePool;
    if (!IsValidPoolId(fallbackPool) || !IsValidPoolId(alias) || !IsValidPoolId(smallPool) ||
        !IsValidPoolId(largePool)) {
        VDL_NOTIFY(dbg::LIB_KRT,
                   "AddPool %d: fallback %d, alias %d, small %d, large %d: ids must be 0..%d or -1",
                   id, fallbackPool, alias, smallPool, largePool, MAX_POOLS - 1);
        return false;
    }

    CMemoryPool* pool = nullptr;
    void* arena = nullptr;
    if (arenaSize != 0) {
        if (arenaSize < CArenaMemoryPool::MIN_ARENA_SIZE) {
            VDL_NOTIFY(dbg::LIB_KRT, "AddPool %d: arena of %u bytes is below the %u needed", id,
                       arenaSize, CArenaMemoryPool::MIN_ARENA_SIZE);
            return false;
        }
        arena = sal::MemoryAllocate(arenaSize);
        void* memory = arena ? sal::MemoryAllocate(sizeof(CArenaMemoryPool)) : nullptr;
        if (memory == nullptr) {
            sal::MemoryFree(arena);
            VDL_NOTIFY(dbg::LIB_KRT, "AddPool %d: no memory for an arena of %u bytes", id,
                       arenaSize);
            return false;
        }
        pool = new (memory) CArenaMemoryPool(name, arena, arenaSize);
    } else {
        void* memory = sal::MemoryAllocate(sizeof(CSystemMemoryPool));
        if (memory == nullptr) {
            VDL_NOTIFY(dbg::LIB_KRT, "AddPool %d: no memory for the pool", id);
            return false;
        }
        pool = new (memory) CSystemMemoryPool(name);
    }
    pool->SetId(id);

    // A replaced pool that still has live blocks stays alive: those blocks may
    // be freed later. One without blocks is released with its arena. A system
    // pool keeps its block count in its record's while it serves its id.
    FoldRoute();  // the link reads the record's block count
    CMemoryPool* old = sPools[id];
    if (old != nullptr && ((sSystemPoolMask >> id) & 1u)) {
        static_cast<CSystemMemoryPool*>(old)->UnlinkBlockCount();
    }
    if (old != nullptr && old->GetAllocatedBlockCount() == 0) {
        DestroyReplacedPool(old, sPoolArenas[id]);
    }
    sPools[id] = pool;
    sPoolArenas[id] = arena;
    if (arenaSize != 0) {
        sArenaPoolMask |= 1u << id;
        sSystemPoolMask &= ~(1u << id);
    } else {
        static_cast<CSystemMemoryPool*>(pool)->LinkBlockCount(&sMemoryStats[id].mBlockCount);
        sSystemPoolMask |= 1u << id;
        sArenaPoolMask &= ~(1u << id);
    }

    TPoolConfig& config = sPoolsCfg[id];
    config.mPool = static_cast<uint8_t>(alias);
    config.mName = name;
    config.mParam = static_cast<uint8_t>(param & 0xFF);
    config.mArenaSize = arenaSize;
    config.mFallbackPool = static_cast<uint8_t>(fallbackPool);
    config.mSmallSize = smallSize;
    config.mSmallPool = static_cast<uint8_t>(smallPool);
    config.mLargeSize = largeSize;
    config.mLargePool = static_cast<uint8_t>(largePool);
    config.mValid = 1;

    TMemoryStatistics& stats = sMemoryStats[id];
    stats.mName = name;
    stats.mFlags = TMemoryStatistics::FLAG_CONFIGURED;
    stats.mCapacity = arenaSize;
    RefreshRoutes();
    return true;
}

TAllocDescr SetAllocator(const TAllocDescr& descr) {
    TAllocDescr previous{};
    previous.mAlloc = sAlloc;
    previous.mFree = sFree;
    previous.mGetUserData = sGetUserData;
    if (descr.mAlloc == nullptr || descr.mFree == nullptr || descr.mGetUserData == nullptr) {
        VDL_NOTIFY(dbg::LIB_KRT, "SetAllocator: every hook must be set; nothing changed");
        return previous;
    }
    sAlloc = descr.mAlloc;
    sFree = descr.mFree;
    sGetUserData = descr.mGetUserData;
    RefreshRoutes();
    return previous;
}

void BeginLogOnAlloc(const char*) { ++sLogOnAlloc; }

void EndLogOnAlloc() {
    if (sLogOnAlloc > 0) {
        --sLogOnAlloc;
    }
}

}  // namespace mem
}  // namespace krt
}  // namespace vdl
