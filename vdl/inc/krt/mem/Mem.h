// Engine memory: every engine and game allocation goes through these calls.
// Pools are addressed by id 0..31; 2 in Alloc/Realloc means the pool on top of
// the default-pool stack. Each id has an alias, size redirection and one
// fallback pool. Main thread only: nothing here takes a lock.
// Contract violations (bad pool ids, stack over/underflow, sizes that cannot be
// represented) are reported through krt::dbg::OnNotify and give a null/false/-1
// result; plain allocation failure gives a null result without a report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "krt/mem/CSystemMemoryPool.h"

namespace vdl {
namespace krt {
namespace mem {

enum : int { POOL_DEBUG = 0, POOL_SYSTEM = 1, POOL_DEFAULT = 2 };
enum : int {
    MAX_POOLS = 32,               // valid ids: 0 .. MAX_POOLS - 1
    MAX_DEFAULT_POOL_STACK = 64,  // entries of the default-pool stack
    GLOBAL_STATS = -1             // GetMemoryStatistics id of the whole-system record
};

// Per-pool (and one global) counters. Byte counts are block sizes as the
// owning pool's GetBlockSize reports them (header/overhead included).
struct TMemoryStatistics {
    enum : uint32_t {
        FLAG_ALLOC_FAILED = 1,  // an allocation failed since start or the last reset
        FLAG_CONFIGURED = 2     // the record belongs to a configured pool (always on the global one)
    };
    const char* mName;
    uint32_t mCapacity;  // arena size; 0 for pools over the system allocator and the global record
    uint32_t mUsedBytes;
    uint32_t mMaxUsedBytes;
    uint32_t mBlockCount;
    uint32_t mMaxBlockCount;
    uint32_t mAllocCount;
    uint32_t mFreeCount;
    uint32_t mReallocCount;
    uint32_t mSetUserDataCount;
    uint32_t mGetUserDataCount;
    uint32_t mFlags;
};

// Allocation hooks. AllocHook receives an already resolved pool id.
using AllocHook = void* (*)(uint32_t size, int pool);
using FreeHook = void (*)(void* block);
using GetUserDataHook = void* (*)(void* block);

struct TAllocDescr {
    AllocHook mAlloc;
    FreeHook mFree;
    void* mUnused[3];  // never read or written by the memory system
    GetUserDataHook mGetUserData;
};

namespace detail {

// The state of Alloc's and Free's inline paths, owned by Mem.cpp (which
// explains the fields). Hidden: one copy per linked image, addressed directly
// rather than through the GOT.
struct alignas(64) TInlineRoute {
    uint32_t mAllocLimit;
    uint32_t mBlockRoom;  // the record's mMaxBlockCount - block count
    uint32_t mByteRoom;   // its mMaxUsedBytes - used bytes
    uint32_t mFreeCount;  // frees since the last fold
    uint64_t mTag;
    uintptr_t mFreeFloor;
    TMemoryStatistics* mStats;
    uint32_t mBlocksAtFold;  // the block count at the last fold
    int32_t mId;             // of mStats' record
};
extern TInlineRoute gInlineRoute __attribute__((visibility("hidden")));

// The inline Alloc's ways out, for a block size of request + header (below
// 2^32): the heap refused it; it passed a peak of its record.
void* AllocFailed(uint32_t blockSize) __attribute__((visibility("hidden")));
void* RaiseRoutePeaks(void* block, uint32_t blockSize) __attribute__((visibility("hidden")));
// Alloc's full path.
void* AllocSlow(uint32_t size, int pool) __attribute__((visibility("hidden")));
// Free's ways out: a block above mFreeFloor that is not a live block of the
// route, with the header words the inline Free read; and every other block.
void FreeOffRoute(void* block, uint64_t tagWord, uint64_t sizeWord)
    __attribute__((visibility("hidden")));
void FreeSlow(void* block) __attribute__((visibility("hidden")));

// Keeps the compiler from merging the inline Free's counter updates into one
// vector update (a load, an add and a store instead of adds to memory).
inline void KeepCounterApart(uint32_t& counter) {
#if defined(__GNUC__)
    __asm__("" : "+m"(counter));
#else
    (void)counter;
#endif
}

// Takes a block of `blockSize` bytes (below 2^32) from the room under the
// route's peaks; true when either room was smaller (a new peak).
__attribute__((always_inline)) inline bool TakeRouteRoom(uint32_t blockSize) {
#if defined(__x86_64__) && (defined(__clang__) || __GNUC__ >= 11)
    // Each a subtraction in memory and a branch on its borrow: the compiler
    // makes a load, a copy, a store and a test of the portable form below.
    __asm__ goto(
        "subl $1, %0\n\t"
        "jb %l[blocks]\n\t"
        "subl %2, %1\n\t"
        "jb %l[bytes]"
        : "+m"(gInlineRoute.mBlockRoom), "+m"(gInlineRoute.mByteRoom)
        : "r"(blockSize)
        : "cc"
        : blocks, bytes);
    return false;
blocks:
    gInlineRoute.mByteRoom -= blockSize;
bytes:
    return true;
#else
    bool newPeak = __builtin_usub_overflow(gInlineRoute.mBlockRoom, 1u, &gInlineRoute.mBlockRoom);
    newPeak |= __builtin_usub_overflow(gInlineRoute.mByteRoom, blockSize, &gInlineRoute.mByteRoom);
    return newPeak;
#endif
}

}  // namespace detail

// Null when no memory could be had. The common case (a default-pool request
// that the default route's system pool serves, hooks not replaced) is inline,
// so that the heap is called from the caller's own frame: it does what DoAlloc
// does there, and a heap that refuses takes the full path (which retries and
// reports) as the default-pool request it was. Nothing of ours runs between
// the route test and the header write, so the route tested still holds.
inline void* Alloc(uint32_t size, int pool = POOL_DEFAULT) {
    if (__builtin_expect(pool == POOL_DEFAULT && size < detail::gInlineRoute.mAllocLimit, 1)) {
        const uint32_t blockSize = size + CSystemMemoryPool::HEADER_SIZE;
        void* raw = sal::MemoryAllocate(blockSize);
        if (__builtin_expect(raw == nullptr, 0)) {
            return detail::AllocFailed(blockSize);
        }
        void* block = CSystemMemoryPool::WriteHeader(raw, blockSize, detail::gInlineRoute.mTag);
        if (__builtin_expect(detail::TakeRouteRoom(blockSize), 0)) {
            return detail::RaiseRoutePeaks(block, blockSize);
        }
        return block;
    }
    return detail::AllocSlow(size, pool);
}

// Null block: same as Alloc. Null on failure; the old block then stays valid
// with its contents and user word. A block that no pool owns gives null.
void* Realloc(void* block, uint32_t size, int pool = POOL_DEFAULT);
// Null and blocks that no pool owns are ignored. The common case is inline,
// so that the heap is called from the caller's frame: a live block of the
// default route's pool while only system pools exist and the hooks are not
// replaced, with the same checks and effects as DoFree. The header is read as
// the two 8-byte words WriteHeader stored, so that both loads are forwarded
// from those stores whole; a block of the default route (magic and route id
// in one word) is told by one compare.
inline void Free(void* block) {
    detail::TInlineRoute& route = detail::gInlineRoute;
    if (__builtin_expect(reinterpret_cast<uintptr_t>(block) > route.mFreeFloor, 1)) {
        const CSystemMemoryPool::TBlockHeader* header = CSystemMemoryPool::HeaderOf(block);
        uint64_t tagWord;
        uint64_t sizeWord;
        std::memcpy(&tagWord, &header->mMagic, sizeof tagWord);
        std::memcpy(&sizeWord, &header->mSize, sizeof sizeWord);
        const uint32_t blockSize = CSystemMemoryPool::FirstOf(sizeWord);
        if (__builtin_expect(tagWord == route.mTag && blockSize != 0, 1)) {
            ++route.mFreeCount;
            ++route.mBlockRoom;
            detail::KeepCounterApart(route.mBlockRoom);
            route.mByteRoom += blockSize;
            CSystemMemoryPool::Release(block);
            return;
        }
        detail::FreeOffRoute(block, tagWord, sizeWord);
        return;
    }
    detail::FreeSlow(block);
}

// The block's user word (used by the memory monitor). Null for null or
// unowned blocks and for pools whose blocks carry no user word.
void* GetUserData(void* block);
// Returns what the owning pool returns (the data for the system pool).
void* SetUserData(void* block, void* data);
// Id of the pool that owns the block; -1 for null or unowned blocks.
int GetPoolIDFromPtr(const void* block);

// The default-pool stack starts with POOL_SYSTEM and never gets empty.
int GetDefaultPool();
// False (with a report) for an invalid id or a full stack.
bool PushDefaultPool(int pool);
// Removes and returns the top entry; -1 (with a report) when only the bottom entry is left.
int PopDefaultPool();

// GLOBAL_STATS gives the whole-system record ("GlobalStats"), summed from the
// pool records at each such call; a configured id its record; any other id a
// record of zeros. The reference stays valid and holds the counters as of
// this call: call again to read later ones. The global and the zero record are
// shared and filled again at each such call.
const TMemoryStatistics& GetMemoryStatistics(int pool);
// Sets every peak to 0 and clears FLAG_ALLOC_FAILED; peaks catch up at the next allocation.
void ResetMemoryStatisticsMax();

// Configures pool `id` and creates its pool object: over the system allocator
// when arenaSize is 0, otherwise over a fixed arena of arenaSize bytes taken
// from the system allocator. Every pool-id argument given as -1 means `id`.
// Requests of fewer than smallSize bytes go to smallPool, of more than
// largeSize bytes to largePool (one level: their thresholds are not applied);
// `alias` is the pool that actually serves requests addressed to `id`.
// False (with a report, configuration unchanged) for invalid ids, an arena too
// small for its bookkeeping or when the pool cannot be created. A pool that is
// replaced is destroyed when it has no live blocks, otherwise kept alive.
bool AddPool(int id, const char* name, int param, uint32_t arenaSize, int fallbackPool, int alias,
             int smallPool, uint32_t smallSize, int largePool, uint32_t largeSize);

// Sets up the pools "Debug" (0), "System" (1), "Default" (2) and the stack;
// runs once, implicitly on first use.
void Init();

// Installs new hooks and returns the previous ones. A descriptor with a null
// hook is refused (reported) and nothing changes.
TAllocDescr SetAllocator(const TAllocDescr& descr);

// Nesting counter; the label is ignored. End never goes below 0.
void BeginLogOnAlloc(const char* label);
void EndLogOnAlloc();

}  // namespace mem
}  // namespace krt
}  // namespace vdl
