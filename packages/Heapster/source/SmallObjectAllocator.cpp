/*
 * Serves small memory requests from pools of fixed-size objects carved out of larger blocks, which
 * a caller-supplied core function provides. Init must succeed before Malloc can return anything;
 * it builds the pools and a byte table that maps a request size to a pool. Each pool lists its
 * blocks by falling free count, so full blocks gather at the tail, and its allocation block is the
 * last one that still has a free object. Malloc and Free both restore that order and that pointer.
 * Nothing here takes a lock, so callers must serialise access.
 */
#include "Heapster/SmallObjectAllocator.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Heapster/AllocatorServices.h"
#include "CoreBlockOrder.h"

namespace QX {
namespace Allocator {

// GrowPool places the first object by this constant, not by sizeof, so a header that outgrew it
// would be overwritten by object data.
static_assert(sizeof(SmallObjectAllocator::CoreBlock) <= SmallObjectAllocator::kCoreBlockHeaderSize,
              "core block header must fit its reserved space");

namespace {

// Testing p against n / 2 keeps p from overflowing. For n = 24, p goes 1, 2, 4, 8, 16 and stops
// because 16 > 12; n = 0 gives 1.
unsigned int SmallObjectLargestPowerOfTwoNotAbove(unsigned int n) {
    unsigned int p = 1;
    while (p <= n / 2) p *= 2;
    return p;
}

// Yields the largest power of two that divides a, which is the natural alignment of an address:
// 0x5800 gives 0x800. Zero gives 0.
uintptr_t SmallObjectLowestSetBit(uintptr_t a) { return a & (~a + 1); }

// Division of 32-bit values by a fixed divisor above 1 through a 64-bit reciprocal;
// exact for every 32-bit dividend.
uint64_t SmallObjectReciprocal(uint32_t divisor) { return ~uint64_t(0) / divisor + 1; }

// Object start holding p, or 0 when p lies outside the block's objects.
uintptr_t SmallObjectStartOf(const SmallObjectAllocator::CoreBlock* block, const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = reinterpret_cast<uintptr_t>(block->mFirstObject);
    // Comes before the cast to 32 bits below, so that a distant pointer cannot wrap round to a
    // small offset.
    if (a < first || a - first >= block->mSize) return 0;
    // The high half of the 128-bit product is the offset divided by the object size. With 24-byte
    // objects, offset 50 gives index 2, so the returned start is first + 48: pointers into the
    // middle of an object round down to its start.
    const uintptr_t index = static_cast<uint32_t>(
        (static_cast<unsigned __int128>(block->mObjectReciprocal) * static_cast<uint32_t>(a - first)) >> 64);
    // Bytes after the last whole object still lie within mSize but belong to no object.
    if (index >= block->mCapacity) return 0;
    return first + index * block->mObjectSize;
}

// Moves block towards the tail past every following block with more free objects.
inline void SmallObjectAdjustAfterMalloc(SmallObjectAllocator::CoreBlockList& list,
                                         SmallObjectAllocator::CoreBlock* block) {
    // Expects block's count to be lowered already. If block drops from 5 to 4 in a list of 5, 5,
    // 3, it steps past the other 5 and the list reads 5, 4, 3. Equal counts are not passed, which
    // saves needless relinking.
    SmallObjectAllocator::CoreBlock* x = block;
    while (x->mNext && x->mNext->mFreeCount > block->mFreeCount) x = x->mNext;
    if (x == block) return;
    list.Remove(block);
    list.InsertAfter(block, x);
}


}  // namespace

// ---------------------------------------------------------------------------
// Records

SmallObjectAllocator::Parameters::Parameters()
    : mPoolCount(16), mUnused(8), mSizeSlack(12), mMaxObjectSize(128), mPoolMemory(nullptr) {
    // Fills every slot, not just the 16 in use, so raising mPoolCount alone still gives valid
    // sizes. Slot 0 has 8-byte objects, slot 15 has 128-byte ones, and each block has room for 32
    // objects after its header.
    for (unsigned int i = 0; i < kMaxPoolCount; ++i) {
        mObjectSize[i] = 8 * (i + 1);
        mCoreBlockSize[i] = static_cast<unsigned int>(kCoreBlockHeaderSize) + 32 * mObjectSize[i];
    }
}

SmallObjectAllocator::Pool::Pool()
    : mAllocationBlock(nullptr),
      mObjectSize(0),
      mObjectAlignment(0),
      mCoreBlockSize(0),
      mReleaseEmptyCoreBlocks(true) {}

// Walks the free list, so the cost grows with the number of free objects. The step limit ends the
// walk even if a damaged list loops back on itself.
bool SmallObjectAllocator::CoreBlock::IsChunkFree(const Chunk* chunk) const {
    unsigned int steps = 0;
    for (const Chunk* c = mFreeList; c && steps <= mCapacity; c = c->mNext, ++steps) {
        if (c == chunk) return true;
    }
    return false;
}

bool SmallObjectAllocator::CoreBlockList::Contains(const CoreBlock* block) const {
    for (const CoreBlock* b = mHead; b; b = b->mNext) {
        if (b == block) return true;
    }
    return false;
}

void SmallObjectAllocator::CoreBlockList::PushFront(CoreBlock* block) { CoreBlockPushFront(mHead, block); }

void SmallObjectAllocator::CoreBlockList::InsertBefore(CoreBlock* block, CoreBlock* before) {
    CoreBlockInsertBefore(mHead, block, before);
}

// Needs a block that is not linked anywhere, as both its links are overwritten, and a non-null
// after. The head never changes, because the new element always has a predecessor.
void SmallObjectAllocator::CoreBlockList::InsertAfter(CoreBlock* block, CoreBlock* after) {
    block->mPrev = after;
    block->mNext = after->mNext;
    if (after->mNext) after->mNext->mPrev = block;
    after->mNext = block;
}

void SmallObjectAllocator::CoreBlockList::Remove(CoreBlock* block) { CoreBlockRemove(mHead, block); }

void SmallObjectAllocator::CoreBlockList::AdjustCoreBlockPositionMalloc(CoreBlock* block) {
    SmallObjectAdjustAfterMalloc(*this, block);
}

void SmallObjectAllocator::CoreBlockList::AdjustCoreBlockPositionFree(CoreBlock* block) {
    AdjustCoreBlockAfterFree(*this, block);
}

// ---------------------------------------------------------------------------
// Set-up and tear-down

SmallObjectAllocator::SmallObjectAllocator() { Construct(); }

SmallObjectAllocator::SmallObjectAllocator(const Parameters& parameters, CoreAllocFn coreAllocFn,
                                           CoreFreeFn coreFreeFn, void* context) {
    // Must run before Init, which reads mPools and the core functions. If Init returns false,
    // mPools stays null and Malloc returns null until a later Init succeeds.
    Construct();
    Init(parameters, coreAllocFn, coreFreeFn, context);
}

SmallObjectAllocator::~SmallObjectAllocator() { Shutdown(); }

// A null mPools marks the allocator as not set up, and a zero mCoreBlockMask makes FindCoreBlock
// search the block lists.
void SmallObjectAllocator::Construct() {
    mPools = nullptr;
    mPoolCount = 0;
    mOwnsPools = false;
    mReleaseAllocationBlock = false;
    mCoreBlockMask = 0;
    mMaxObjectSize = 0;
    mSizeTableLength = 0;
    mSizeTable = nullptr;
    mUnused = 0;
    mSizeSlack = 0;
    mCoreAllocFn = nullptr;
    mCoreFreeFn = nullptr;
    mCoreContext = nullptr;
    mAssertionFailureFn = AssertionFailureFunctionDefault;
    mAssertionFailureContext = nullptr;
    mTraceFn = TraceFunctionDefault;
    mTraceContext = nullptr;
    mFieldDelimiter = '\t';
    mRecordDelimiter = '\n';
}

bool SmallObjectAllocator::Init(const Parameters& parameters, CoreAllocFn coreAllocFn, CoreFreeFn coreFreeFn,
                                void* context) {
    // With a null coreAllocFn, the functions given earlier to SetCoreAllocationFunction stay in
    // use.
    if (coreAllocFn) SetCoreAllocationFunction(coreAllocFn, coreFreeFn, context);
    if (mPools) return false;
    const unsigned int count = parameters.mPoolCount;
    if (count < 1 || count > kMaxPoolCount) return false;
    unsigned int previous = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // Sizes below the minimum are raised to it rather than refused. Sizes must not fall from
        // one pool to the next, since the size table and the search for a larger pool both rely on
        // rising order; equal neighbours are accepted.
        const unsigned int size = parameters.mObjectSize[i] < kMinObjectSize ? kMinObjectSize : parameters.mObjectSize[i];
        // The free-list link needs word-aligned objects; the header keeps 16-bit sizes.
        if (size % kMinObjectSize != 0 || size < previous || size > 0xFFFF) return false;
        previous = size;
    }

    // Caller-supplied memory must have room for count pools and outlive the allocator's use of it.
    // Only an array obtained here is marked as owned and later handed back to the core free
    // function.
    Pool* pools = parameters.mPoolMemory;
    bool owns = false;
    if (!pools) {
        pools = static_cast<Pool*>(AllocatePoolMemory(count));
        owns = true;
    }
    if (!pools) return false;
    for (unsigned int i = 0; i < count; ++i) {
        Pool* pool = new (&pools[i]) Pool();
        const unsigned int size = parameters.mObjectSize[i] < kMinObjectSize ? kMinObjectSize : parameters.mObjectSize[i];
        pool->mObjectSize = size;
        pool->mCoreBlockSize = parameters.mCoreBlockSize[i];
        // A 24-byte pool gets alignment 16. That holds for the first object of a block; the
        // following ones sit at multiples of 24 from it and may be aligned to 8 only.
        pool->mObjectAlignment = SmallObjectLargestPowerOfTwoNotAbove(size);
        if (pool->mObjectAlignment < kMinObjectSize) pool->mObjectAlignment = kMinObjectSize;
    }

    const unsigned int maxSize = pools[count - 1].mObjectSize;
    // One byte for each 8-byte step of size: a largest object of 128 bytes needs 16 entries.
    const unsigned int tableLength = (maxSize - 1) / 8 + 1;
    uint8_t* table =
        mCoreAllocFn ? static_cast<uint8_t*>(mCoreAllocFn(this, tableLength, 4, 0, mCoreContext)) : nullptr;
    if (!table) {
        if (owns && mCoreFreeFn) mCoreFreeFn(this, pools, mCoreContext);
        return false;
    }
    unsigned int entry = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // Each pool claims the entries after the previous pool's last one. With sizes 8, 16 and
        // 24, entry 2 covers requests of 17 to 24 bytes and names pool 2. A pool of the same size
        // as its predecessor gets no entry.
        const unsigned int last = (pools[i].mObjectSize - 1) / 8;
        for (; entry <= last; ++entry) table[entry] = static_cast<uint8_t>(i);
    }

    // Members are set only after both allocations have succeeded, so a failed Init leaves no
    // half-built pools behind.
    mPools = pools;
    mPoolCount = count;
    mOwnsPools = owns;
    mMaxObjectSize = maxSize;
    mUnused = parameters.mUnused;
    mSizeSlack = parameters.mSizeSlack;
    mSizeTable = table;
    mSizeTableLength = tableLength;
    return true;
}

// Gives back every block, including those with objects still in use, so all pointers from Malloc
// become invalid. Repeating the call does nothing more, and the core functions are kept, so Init
// can follow.
bool SmallObjectAllocator::Shutdown() {
    if (mPools) {
        for (unsigned int i = 0; i < mPoolCount; ++i) {
            Pool& pool = mPools[i];
            while (CoreBlock* block = pool.mCoreBlockList.mHead) {
                // Unlinking reads the links stored inside the block, so it has to come before the
                // block is freed. The pool array goes last because it holds the list heads.
                pool.mCoreBlockList.Remove(block);
                if (mCoreFreeFn) mCoreFreeFn(this, block, mCoreContext);
            }
            pool.mAllocationBlock = nullptr;
        }
        if (mOwnsPools && mCoreFreeFn) mCoreFreeFn(this, mPools, mCoreContext);
        mPools = nullptr;
        mPoolCount = 0;
        mOwnsPools = false;
        mCoreBlockMask = 0;
    }
    if (mSizeTable) {
        if (mCoreFreeFn) mCoreFreeFn(this, mSizeTable, mCoreContext);
        mSizeTable = nullptr;
        mSizeTableLength = 0;
    }
    return true;
}

void SmallObjectAllocator::SetCoreAllocationFunction(CoreAllocFn allocFn, CoreFreeFn freeFn, void* context) {
    mCoreAllocFn = allocFn;
    mCoreFreeFn = freeFn;
    mCoreContext = context;
}

// Slots beyond mPoolCount are left as the caller had them. mPoolMemory receives the live pool
// array, not a copy.
bool SmallObjectAllocator::GetParameters(Parameters& parameters) const {
    if (!mPools) return false;
    parameters.mPoolCount = mPoolCount;
    for (unsigned int i = 0; i < mPoolCount; ++i) {
        parameters.mObjectSize[i] = mPools[i].mObjectSize;
        parameters.mCoreBlockSize[i] = mPools[i].mCoreBlockSize;
    }
    parameters.mUnused = mUnused;
    parameters.mSizeSlack = mSizeSlack;
    parameters.mMaxObjectSize = mMaxObjectSize;
    parameters.mPoolMemory = mPools;
    return true;
}

unsigned long SmallObjectAllocator::GetCoreBlockSizeFromCapacity(unsigned long capacity, unsigned long objectSize) {
    return capacity * objectSize + kCoreBlockHeaderSize;
}

// Rounds down, so a remainder smaller than one object counts for nothing. The check on the header
// size also keeps the unsigned subtraction from wrapping.
unsigned long SmallObjectAllocator::GetCoreBlockCapacityFromSize(unsigned long coreBlockSize,
                                                                 unsigned long objectSize) {
    if (coreBlockSize < kCoreBlockHeaderSize || objectSize == 0) return 0;
    return (coreBlockSize - kCoreBlockHeaderSize) / objectSize;
}

// Call this after Init for the slack and the per-pool flags: Init overwrites the slack from its
// parameters, and pools start with releasing turned on. Unknown ids are ignored.
void SmallObjectAllocator::SetOption(int id, int value) {
    if (id == kOptionSizeSlack) {
        mSizeSlack = static_cast<unsigned int>(value);
    } else if (id == kOptionCoreBlockAlignment) {
        if (value == 0) {
            mCoreBlockMask = 0;
            return;
        }
        const uintptr_t a = static_cast<uintptr_t>(static_cast<unsigned int>(value));
        if ((a & (a - 1)) != 0) return;  // not a power of two: no mask can be formed
        // The mask finds headers only when every block lies within one aligned span.
        for (unsigned int i = 0; i < mPoolCount; ++i) {
            if (mPools[i].mCoreBlockSize > a) return;
            for (const CoreBlock* b = mPools[i].mCoreBlockList.mHead; b; b = b->mNext) {
                if (reinterpret_cast<uintptr_t>(b) % a != 0) return;
            }
        }
        // Negating a power of two gives the mask that clears the lower bits. For 4096 the low 12
        // bits are cleared, so 0x52A8 leads to a block at 0x5000.
        mCoreBlockMask = ~a + 1;
    } else if (id == kOptionReleaseEmptyCoreBlocks) {
        for (unsigned int i = 0; i < mPoolCount; ++i) mPools[i].mReleaseEmptyCoreBlocks = value != 0;
    } else if (id == kOptionReleaseAllocationBlock) {
        mReleaseAllocationBlock = value != 0;
    } else if (id >= kOptionReleaseEmptyCoreBlocksPool &&
               static_cast<unsigned int>(id - kOptionReleaseEmptyCoreBlocksPool) < mPoolCount) {
        // The pool index is the distance from the base id: base + 3 addresses pool 3.
        mPools[id - kOptionReleaseEmptyCoreBlocksPool].mReleaseEmptyCoreBlocks = value != 0;
    }
}

int SmallObjectAllocator::GetOption(int id) const {
    if (id == kOptionSizeSlack) return static_cast<int>(mSizeSlack);
    // Negating the mask again gives back the alignment passed to SetOption, or 0 once GrowPool has
    // dropped the mask.
    if (id == kOptionCoreBlockAlignment) return static_cast<int>(mCoreBlockMask ? ~mCoreBlockMask + 1 : 0);
    // Reports the flag of the first pool, which stands for all of them only while no per-pool
    // option has changed one.
    if (id == kOptionReleaseEmptyCoreBlocks) return mPoolCount ? mPools[0].mReleaseEmptyCoreBlocks : 0;
    if (id == kOptionReleaseAllocationBlock) return mReleaseAllocationBlock ? 1 : 0;
    if (id >= kOptionReleaseEmptyCoreBlocksPool &&
        static_cast<unsigned int>(id - kOptionReleaseEmptyCoreBlocksPool) < mPoolCount) {
        return mPools[id - kOptionReleaseEmptyCoreBlocksPool].mReleaseEmptyCoreBlocks ? 1 : 0;
    }
    return 0;
}

void* SmallObjectAllocator::AllocatePoolMemory(unsigned int count) {
    if (!mCoreAllocFn) return nullptr;
    return mCoreAllocFn(this, count * sizeof(Pool), alignof(Pool), 0, mCoreContext);
}

void* SmallObjectAllocator::AllocateCoreBlock(unsigned long size, unsigned long alignment) {
    if (!mCoreAllocFn) return nullptr;
    return mCoreAllocFn(this, size, alignment, kCoreBlockHeaderSize, mCoreContext);
}

// ---------------------------------------------------------------------------
// Allocation

inline unsigned int SmallObjectAllocator::PoolIndexForSize(unsigned long size) const {
    // Size 8 gives entry 0 and size 9 gives entry 1; size 0 is treated like the smallest request.
    // Callers check against mMaxObjectSize first, because a size past the table also yields pool
    // 0.
    const unsigned long entry = (size == 0 ? 0 : size - 1) / 8;
    return entry < mSizeTableLength ? mSizeTable[entry] : 0;
}

SmallObjectAllocator::CoreBlock* SmallObjectAllocator::GrowPool(Pool* pool) {
    void* memory = AllocateCoreBlock(pool->mCoreBlockSize, pool->mObjectAlignment);
    if (!memory) return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(memory);
    if (mCoreBlockMask) {
        const uintptr_t a = ~mCoreBlockMask + 1;
        const uintptr_t low = SmallObjectLowestSetBit(address);
        // With a span of 4096, a block at 0x5800 has a lowest bit of 0x800 and clears the mask.
        // Falling back is possible at any time because every block is also on its pool's list.
        if (low < a || low < pool->mCoreBlockSize) mCoreBlockMask = 0;  // promise broken: search from now on
    }
    CoreBlock* block = static_cast<CoreBlock*>(memory);
    // Rounds up to the pool's alignment, which must be a power of two: 0x1048 with alignment 16
    // becomes 0x1050. The objects are thus aligned whatever address the core function returned, at
    // the cost of some space.
    const uintptr_t first = (address + kCoreBlockHeaderSize + pool->mObjectAlignment - 1) &
                            ~static_cast<uintptr_t>(pool->mObjectAlignment - 1);
    const uintptr_t end = address + pool->mCoreBlockSize;
    // The comparison guards the unsigned subtraction when the header and padding use up the whole
    // block. The cap below is there because mCapacity has 16 bits.
    unsigned long capacity = first < end ? (end - first) / pool->mObjectSize : 0;
    if (capacity > 0xFFFF) capacity = 0xFFFF;
    if (capacity == 0) {
        if (mCoreFreeFn) mCoreFreeFn(this, memory, mCoreContext);
        return nullptr;
    }
    block->mPrev = block->mNext = nullptr;
    block->mFirstObject = reinterpret_cast<Chunk*>(first);
    block->mPool = pool;
    block->mSize = pool->mCoreBlockSize;
    block->mObjectSize = static_cast<uint16_t>(pool->mObjectSize);
    block->mCapacity = static_cast<uint16_t>(capacity);
    block->mObjectReciprocal = SmallObjectReciprocal(pool->mObjectSize);
    block->mFreeCount = static_cast<unsigned int>(capacity);
    Chunk* previous = nullptr;
    // Links from the last object to the first, so the finished list starts at the lowest address
    // and a new block hands out its objects in rising order.
    for (unsigned long i = capacity; i-- > 0;) {
        Chunk* chunk = reinterpret_cast<Chunk*>(first + i * pool->mObjectSize);
        chunk->mNext = previous;
        previous = chunk;
    }
    block->mFreeList = previous;
    // A block with all its objects free belongs at the head, where the highest free counts stand.
    pool->mCoreBlockList.PushFront(block);
    pool->mAllocationBlock = block;
    return block;
}

// Unlinks chunk (whose predecessor on the free list is prev, or null) from block
// and restores the list order and the pool's allocation block.
inline void* SmallObjectAllocator::TakeObject(Pool* pool, CoreBlock* block, Chunk* prev, Chunk* chunk) {
    if (prev) {
        prev->mNext = chunk->mNext;
    } else {
        block->mFreeList = chunk->mNext;
    }
    // Has to precede the reordering, which compares the new count with those of the blocks behind.
    --block->mFreeCount;
    SmallObjectAdjustAfterMalloc(pool->mCoreBlockList, block);
    // Steps back over full blocks, then forward to the last block with space. With counts 6, 1, 0,
    // taking the one object leaves 6, 0, 0 and the first block becomes the allocation block. If
    // every block is full the result is null, which makes the next Malloc look elsewhere or grow
    // the pool.
    CoreBlock* a = pool->mAllocationBlock;
    if (!a) a = block;
    while (a && a->mFreeCount == 0) a = a->mPrev;
    if (a) {
        while (a->mNext && a->mNext->mFreeCount > 0) a = a->mNext;
    }
    pool->mAllocationBlock = a;
    return chunk;
}

// Returns null for sizes above mMaxObjectSize, leaving them to the caller. Otherwise it tries the
// best-fitting pool, then larger pools within the slack, and only then asks for a new block; the
// second pass takes an object from that block.
void* SmallObjectAllocator::Malloc(unsigned long size) {
    if (!mPools || size > mMaxObjectSize) return nullptr;
    const unsigned int index = PoolIndexForSize(size);
    const unsigned long limit = size + mSizeSlack;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Pool* pool = &mPools[index];
        if (CoreBlock* block = pool->mAllocationBlock) return TakeObject(pool, block, nullptr, block->mFreeList);
        if (pool->mObjectSize < limit) {
            // Borrowing keeps the waste below the slack. With slack 12, a request of 21 bytes has
            // limit 33 and may use a 32-byte object when the 24-byte pool is full; a request of 20
            // has limit 32 and may not.
            for (unsigned int j = index + 1; j < mPoolCount && mPools[j].mObjectSize < limit; ++j) {
                if (CoreBlock* block = mPools[j].mAllocationBlock) {
                    return TakeObject(&mPools[j], block, nullptr, block->mFreeList);
                }
            }
        }
        if (attempt == 0 && !GrowPool(pool)) return nullptr;
    }
    return nullptr;
}

// Goes from the allocation block towards the head, since the blocks behind it are full. The
// aligned object may be anywhere on a free list, so prev is carried along for TakeObject to unlink
// it.
void* SmallObjectAllocator::TakeAligned(Pool* pool, unsigned long alignment) {
    for (CoreBlock* block = pool->mAllocationBlock; block; block = block->mPrev) {
        Chunk* prev = nullptr;
        unsigned int steps = 0;
        for (Chunk* c = block->mFreeList; c && steps <= block->mCapacity; prev = c, c = c->mNext, ++steps) {
            if (reinterpret_cast<uintptr_t>(c) % alignment == 0) return TakeObject(pool, block, prev, c);
        }
    }
    return nullptr;
}

void* SmallObjectAllocator::MallocAligned(unsigned long size, unsigned long alignment) {
    if (alignment < 8) alignment = 8;
    if (!mPools || size > mMaxObjectSize) return nullptr;
    const unsigned int index = PoolIndexForSize(size);
    const unsigned long limit = size + mSizeSlack;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (void* p = TakeAligned(&mPools[index], alignment)) return p;
        if (alignment <= mSizeSlack) {
            for (unsigned int j = index + 1; j < mPoolCount && mPools[j].mObjectSize < limit; ++j) {
                if (void* p = TakeAligned(&mPools[j], alignment)) return p;
            }
        }
        if (attempt == 1) break;
        Pool* pool = &mPools[index];
        // Refuses to grow when the alignment is out of reach. With 8-byte objects one in eight
        // lies on a 64-byte boundary, so alignment 64 still passes this test; 128 does not, and it
        // also exceeds half of a 128-byte maximum.
        if (8UL * pool->mObjectSize < alignment || alignment > mMaxObjectSize / 2) return nullptr;
        if (!GrowPool(pool)) return nullptr;
    }
    return nullptr;
}

inline SmallObjectAllocator::CoreBlock* SmallObjectAllocator::FindCoreBlock(const void* p, unsigned long sizeHint) const {
    if (!p || !mPools) return nullptr;
    // Rounds p down to its block header without checking that the block is one of ours, so p must
    // come from this allocator when a mask is set.
    if (mCoreBlockMask) return reinterpret_cast<CoreBlock*>(reinterpret_cast<uintptr_t>(p) & mCoreBlockMask);
    // Malloc may have taken the object from a larger pool but never from a smaller one, so the
    // search can start at the hinted pool and go up. A hint larger than the size asked for could
    // skip the right pool; 0 searches them all.
    const unsigned int from = sizeHint && sizeHint <= mMaxObjectSize ? PoolIndexForSize(sizeHint) : 0;
    for (unsigned int i = from; i < mPoolCount; ++i) {
        for (CoreBlock* b = mPools[i].mCoreBlockList.mHead; b; b = b->mNext) {
            if (b->HoldsObject(p)) return b;
        }
    }
    return nullptr;
}

void SmallObjectAllocator::ReleaseCoreBlock(Pool* pool, CoreBlock* block) {
    // Noted before the block is given back, after which it must not be touched.
    const bool wasAllocationBlock = pool->mAllocationBlock == block;
    pool->mCoreBlockList.Remove(block);
    if (mCoreFreeFn) mCoreFreeFn(this, block, mCoreContext);
    if (wasAllocationBlock) {
        CoreBlock* a = pool->mCoreBlockList.mHead;
        // The head has the highest free count, so if it is full every block is, and the pool has
        // no allocation block.
        if (a && a->mFreeCount == 0) a = nullptr;
        while (a && a->mNext && a->mNext->mFreeCount > 0) a = a->mNext;
        pool->mAllocationBlock = a;
    }
}

inline void SmallObjectAllocator::FreeToBlock(CoreBlock* block, void* object) {
    Chunk* chunk = static_cast<Chunk*>(object);
    // The link overwrites the start of the freed object. Objects go back on the front, so the one
    // freed last is the first to be reused from this block.
    chunk->mNext = block->mFreeList;
    block->mFreeList = chunk;
    ++block->mFreeCount;
    Pool* pool = block->mPool;
    // The allocation block is normally kept even when empty, so a pool that allocates and frees a
    // single object in turn does not go to the core functions each time.
    if (block->mFreeCount == block->mCapacity && pool->mReleaseEmptyCoreBlocks &&
        (mReleaseAllocationBlock || block != pool->mAllocationBlock)) {
        ReleaseCoreBlock(pool, block);
        return;
    }
    // The list must be in order again before the walk below, which stops at the first full block
    // and relies on all blocks behind it being full too.
    AdjustCoreBlockAfterFree(pool->mCoreBlockList, block);
    if (!pool->mAllocationBlock) pool->mAllocationBlock = block;
    CoreBlock* a = pool->mAllocationBlock;
    while (a->mNext && a->mNext->mFreeCount > 0) a = a->mNext;
    pool->mAllocationBlock = a;
}

// A null p is ignored, and size only narrows the search. A pointer into the middle of an object
// frees the whole object.
void SmallObjectAllocator::Free(void* p, unsigned long size) {
    CoreBlock* block = FindCoreBlock(p, size);
    if (!block) return;
    const uintptr_t start = SmallObjectStartOf(block, p);
    if (start == 0) return;  // header or trailing waste: not an object
    FreeToBlock(block, reinterpret_cast<void*>(start));
}

void* SmallObjectAllocator::Realloc(void* p, unsigned long size, unsigned long oldSize) {
    if (!p) return Malloc(size);
    CoreBlock* block = FindCoreBlock(p, oldSize);
    const uintptr_t start = block ? SmallObjectStartOf(block, p) : 0;
    if (start) {
        const unsigned long objectSize = block->mObjectSize;
        const unsigned long lower = objectSize > mSizeSlack ? objectSize - mSizeSlack : 0;
        // Stays in place when the new size fits and wastes less than the slack. For a 32-byte
        // object and slack 12, lower is 20, so sizes 21 to 31 return p unchanged.
        if (size < objectSize && size > lower) return p;
    }
    void* q = Malloc(size);
    // The old object has not been touched at this point, so it stays valid when null is returned.
    if (!q) return nullptr;
    if (start) {
        // Counts from p to the end of its object, as p need not be the start: for p 8 bytes into a
        // 32-byte object it is 24. The copy never reads past the object.
        const unsigned long left = start + block->mObjectSize - reinterpret_cast<uintptr_t>(p);
        std::memcpy(q, p, size < left ? size : left);
        FreeToBlock(block, reinterpret_cast<void*>(start));
    } else {
        // Here p belongs to no object of this allocator, so oldSize alone bounds the read and p is
        // not freed.
        std::memcpy(q, p, size < oldSize ? size : oldSize);
    }
    return q;
}

// ---------------------------------------------------------------------------
// Queries

unsigned long SmallObjectAllocator::GetUsableSize(const void* p, unsigned long sizeHint) const {
    const CoreBlock* block = FindCoreBlock(p, sizeHint);
    // An unknown address yields this large value rather than 0, so callers must test for it before
    // using the result as a size.
    if (!block) return 0xFFFFFFFFUL;
    return block->mPool->mObjectSize;
}

void* SmallObjectAllocator::GetAllocationInfo(const void* p, unsigned long sizeHint, Pool*& pool,
                                              CoreBlock*& coreBlock) const {
    CoreBlock* block = FindCoreBlock(p, sizeHint);
    if (!block) return nullptr;
    coreBlock = block;
    pool = block->mPool;
    if (mCoreBlockMask) return const_cast<void*>(p);
    return reinterpret_cast<void*>(SmallObjectStartOf(block, p));
}

// Searches the block lists even when a mask is set, because the mask would accept any address. The
// address types get stricter: owned accepts any address held by a block, allocated needs an object
// in use and returns its start, and other types also require p to be that start.
void* SmallObjectAllocator::ValidateAddress(const void* p, int addressType) const {
    const CoreBlock* block = nullptr;
    for (unsigned int i = 0; i < mPoolCount && !block; ++i) {
        for (const CoreBlock* b = mPools[i].mCoreBlockList.mHead; b; b = b->mNext) {
            if (b->HoldsObject(p)) {
                block = b;
                break;
            }
        }
    }
    if (!block) return nullptr;
    if (addressType == kAddressTypeOwned) return const_cast<void*>(p);
    const uintptr_t start = SmallObjectStartOf(block, p);
    if (start == 0 || block->IsChunkFree(reinterpret_cast<const Chunk*>(start))) return nullptr;
    if (addressType == kAddressTypeAllocated) return reinterpret_cast<void*>(start);
    return start == reinterpret_cast<uintptr_t>(p) ? const_cast<void*>(p) : nullptr;
}

bool SmallObjectAllocator::ValidateHeap(HeapValidationLevel) const {
    unsigned long errors = 0;
    unsigned int previousSize = 0;
    for (unsigned int i = 0; i < mPoolCount; ++i) {
        const Pool& pool = mPools[i];
        if (pool.mObjectSize > mMaxObjectSize || pool.mObjectSize < previousSize) ++errors;
        previousSize = pool.mObjectSize;
        if (pool.mAllocationBlock && !pool.mCoreBlockList.Contains(pool.mAllocationBlock)) ++errors;
        const CoreBlock* previous = nullptr;
        for (const CoreBlock* b = pool.mCoreBlockList.mHead; b; previous = b, b = b->mNext) {
            const uintptr_t base = reinterpret_cast<uintptr_t>(b);
            const uintptr_t first = reinterpret_cast<uintptr_t>(b->mFirstObject);
            if (b->mPrev != previous) ++errors;
            if (b->mPool != &pool) ++errors;
            if (first < base + kCoreBlockHeaderSize || first >= base + b->mSize) ++errors;
            if (b->mObjectSize != pool.mObjectSize) ++errors;
            // Falling free counts are what the choice of allocation block depends on.
            if (previous && b->mFreeCount > previous->mFreeCount) ++errors;
            if (b->mFreeCount > b->mCapacity) ++errors;
            if (static_cast<unsigned long>(b->mCapacity) * b->mObjectSize > b->mSize) ++errors;
            const bool powerOfTwo = (pool.mObjectSize & (pool.mObjectSize - 1)) == 0;
            unsigned int length = 0;
            for (const Chunk* c = b->mFreeList; c; c = c->mNext) {
                if (++length > b->mCapacity) {
                    ++errors;  // longer than the block can hold: a cycle or a foreign link
                    break;
                }
                const uintptr_t a = reinterpret_cast<uintptr_t>(c);
                if (SmallObjectStartOf(b, c) != a) {
                    ++errors;
                    break;
                }
                // Checked for power-of-two sizes only. In a 24-byte pool with alignment 16, the
                // second object is 24 bytes after the first and rightly misses the alignment.
                if (powerOfTwo && a % pool.mObjectAlignment != 0) ++errors;
            }
            if (length != b->mFreeCount) ++errors;
        }
    }
    return errors == 0;
}

// ---------------------------------------------------------------------------
// Reports

bool SmallObjectAllocator::ChunkMatchesBlockType(const CoreBlock* block, const Chunk* chunk, int filter,
                                                 bool& allocated) {
    allocated = !block->IsChunkFree(chunk);
    return (filter & (allocated ? kBlockTypeAllocated : kBlockTypeFree)) != 0;
}

SmallObjectAllocator::ReportContext* SmallObjectAllocator::ReportBegin(ReportContext* context, int filter) {
    if (!context) return nullptr;
    std::memset(context, 0, sizeof(*context));
    // The context is already zeroed here, so a ReportNext on it ends at once.
    if (!mPools) return nullptr;
    context->mFilter = filter;
    context->mPool = &mPools[0];
    context->mCoreBlock = mPools[0].mCoreBlockList.mHead;
    context->mCursor = context->mCoreBlock ? reinterpret_cast<uintptr_t>(context->mCoreBlock->mFirstObject) : 0;
    return context;
}

// Each call resumes from the position kept in the context. The heap must not change between calls,
// since a Free may release the block the context points at. Only types allowed by both this filter
// and the one given to ReportBegin are reported.
const SmallObjectAllocator::ReportContext* SmallObjectAllocator::ReportNext(ReportContext* context, int filter) {
    if (!context || !context->mPool || !mPools) return nullptr;
    const int f = context->mFilter & filter;
    Pool* const end = mPools + mPoolCount;
    while (context->mPool < end) {
        while (CoreBlock* b = context->mCoreBlock) {
            // Computed from the capacity, so leftover bytes at the end of the block are never
            // reported as an object.
            const uintptr_t last =
                reinterpret_cast<uintptr_t>(b->mFirstObject) + static_cast<uintptr_t>(b->mCapacity) * b->mObjectSize;
            while (context->mCursor < last) {
                const Chunk* chunk = reinterpret_cast<const Chunk*>(context->mCursor);
                // Advanced before the match is returned, or the next call would report the same
                // object again.
                context->mCursor += b->mObjectSize;
                bool allocated;
                if (ChunkMatchesBlockType(b, chunk, f, allocated)) {
                    context->mObjectCoreBlock = b;
                    context->mCoreBlockSize = b->mSize;
                    context->mObject = const_cast<Chunk*>(chunk);
                    context->mObjectSize = b->mObjectSize;
                    context->mBlockType = allocated ? kBlockTypeAllocated : kBlockTypeFree;
                    return context;
                }
            }
            context->mCoreBlock = b->mNext;
            context->mCursor = b->mNext ? reinterpret_cast<uintptr_t>(b->mNext->mFirstObject) : 0;
        }
        ++context->mPool;
        // The end check comes first because the pool pointer may now be one past the array.
        context->mCoreBlock = context->mPool < end ? context->mPool->mCoreBlockList.mHead : nullptr;
        context->mCursor = context->mCoreBlock ? reinterpret_cast<uintptr_t>(context->mCoreBlock->mFirstObject) : 0;
    }
    return nullptr;
}

void SmallObjectAllocator::ReportEnd(ReportContext* context) {
    if (context) std::memset(context, 0, sizeof(*context));
}

void SmallObjectAllocator::TraceAllocatedMemory(TraceFn fn, void* context, int filter) {
    // A null fn and a null context are replaced independently by the stored ones. The callback
    // runs in the middle of the walk, so it must not free objects of this allocator.
    if (!fn) fn = mTraceFn;
    if (!context) context = mTraceContext;
    if (!fn || !mPools) return;
    ReportContext report;
    ReportBegin(&report, filter);
    char buffer[kTraceBufferSize];
    while (const ReportContext* r = ReportNext(&report, filter)) {
        std::snprintf(buffer, sizeof buffer, "addr: 0x%08llx%c",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(r->mObject)), mFieldDelimiter);
        fn(buffer, context);
    }
    ReportEnd(&report);
}

void SmallObjectAllocator::SetAssertionFailureFunction(AssertionFailureFn fn, void* context) {
    mAssertionFailureFn = fn;
    mAssertionFailureContext = context;
}

void SmallObjectAllocator::SetTraceFunction(TraceFn fn, void* context) {
    mTraceFn = fn;
    mTraceContext = context;
}

void SmallObjectAllocator::AssertionFailure(const char* expression, int id, const char* description,
                                            const void* data1, const void* data2) {
    if (!mAssertionFailureFn) return;
    // Lives on the stack, so the handler may use it only during the call. A null handler turns
    // reporting off.
    AssertionFailureInfo info{this, expression, id, description, data1, data2};
    mAssertionFailureFn(&info, mAssertionFailureContext);
}

void SmallObjectAllocator::AssertionFailureFunctionDefault(AssertionFailureInfo* info, void*) {
    HPS_ReportAssertion(info ? info->mDescription : nullptr);
}

}  // namespace Allocator
}  // namespace QX
