// Engine memory: every engine and game allocation goes through these calls.
// Pools are addressed by id 0..31; 2 in Alloc/Realloc means the pool on top of
// the default-pool stack. Each id has an alias, size redirection and one
// fallback pool. Main thread only: nothing here takes a lock.
// Contract violations (bad pool ids, stack over/underflow, sizes that cannot be
// represented) are reported through krt::dbg::OnNotify and give a null/false/-1
// result; plain allocation failure gives a null result without a report.
#pragma once

#include <cstdint>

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

// Null when no memory could be had.
void* Alloc(uint32_t size, int pool = POOL_DEFAULT);
// Null block: same as Alloc. Null on failure; the old block then stays valid
// with its contents and user word. A block that no pool owns gives null.
void* Realloc(void* block, uint32_t size, int pool = POOL_DEFAULT);
// Null and blocks that no pool owns are ignored.
void Free(void* block);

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
