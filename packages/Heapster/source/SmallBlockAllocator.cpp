/*
 * Serves small requests from fixed-size chunks, using one Pool class at two levels. The main pool
 * gets large blocks from the caller's core allocation function and cuts them into equal chunks; a
 * size pool takes such a chunk as its core block and cuts it again for one request size. Malloc
 * maps a size through mSizeTable to a pool, which pops a chunk from mAllocationBlock or grows when
 * that is null. Free finds the block header from the address and pushes the chunk back. Emptier
 * blocks stand toward the head of a pool's list, an order that allocation, shrinking and
 * reclaiming rely on.
 */
#include "Heapster/SmallBlockAllocator.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "Heapster/AllocatorServices.h"
#include "CoreBlockOrder.h"

namespace QX {
namespace Allocator {

const AllocInfo AllocInfo::NULLREF = {"", 0, ""};

using SbaCoreBlock = SmallBlockAllocator::Pool::CoreBlock;

// Capacities are computed from the block size minus kCoreBlockOverhead, so a larger header would
// run into the first chunk.
static_assert(sizeof(SbaCoreBlock) <= SmallBlockAllocator::kCoreBlockOverhead,
              "core block header must fit its reserved space");

namespace {

// Free-chunk links may sit at any chunk boundary, so they are copied, not dereferenced.
void* SbaNextFree(const void* chunk) {
    void* next;
    std::memcpy(&next, chunk, sizeof next);
    return next;
}

// Writes the link into the chunk's own first bytes, so a chunk must hold at least a pointer and
// loses its old contents as soon as it is freed. Init() rejects or skips smaller sizes.
void SbaSetNextFree(void* chunk, void* next) { std::memcpy(chunk, &next, sizeof next); }

// Division of 32-bit values by a fixed divisor above 1 through a 64-bit reciprocal;
// exact for every 32-bit dividend.
uint64_t SbaReciprocal(uint32_t divisor) { return ~uint64_t(0) / divisor + 1; }
uint32_t SbaDivide(uint32_t n, uint64_t reciprocal) {
    // The product needs 96 bits, so it is formed in 128 and the quotient is its upper part. For
    // divisor 3 and n = 7 the product is just over 2.33 * 2^64, which gives 2.
    return static_cast<uint32_t>((static_cast<unsigned __int128>(reciprocal) * n) >> 64);
}

// Follows floating-point division but handles a zero denominator by hand: 0/0 gives NaN, and other
// numerators give infinity with their sign. DumpPools() depends on this when no chunk exists or
// none is in use.
double SbaRatio(double numerator, double denominator) {
    if (denominator != 0) return numerator / denominator;
    if (numerator == 0 || std::isnan(numerator)) return std::numeric_limits<double>::quiet_NaN();
    return numerator > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
}

unsigned long long SbaAddr(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }


}  // namespace

// ---------------------------------------------------------------------------
// Small records

SmallBlockAllocator::Parameters::Parameters()
    : mCoreBlockSize(2048),
      initMemCoreBlocks(25),
      mGrowCount(8),
      mSizeStep(8),
      mPoolSizes(nullptr),
      mCoreBlockAlignment(64),
      mMaxSmallSize(0) {}

// A step below 4 is raised to 4, as Init() does again for values set directly. mPoolSizes stays
// null, so Init() derives the chunk sizes from the step.
SmallBlockAllocator::Parameters::Parameters(uint16_t coreBlockSize, uint16_t initCoreBlocks, uint16_t growCount,
                                            uint16_t sizeStep, uint16_t coreBlockAlignment)
    : mCoreBlockSize(coreBlockSize),
      initMemCoreBlocks(initCoreBlocks),
      mGrowCount(growCount),
      mSizeStep(sizeStep < 4 ? 4 : sizeStep),
      mPoolSizes(nullptr),
      mCoreBlockAlignment(coreBlockAlignment),
      mMaxSmallSize(0) {}

// Formats into a stack buffer, so the trace function must use the text before it returns. Longer
// output is cut to kTraceBufferSize - 1 characters, and the result is the length delivered, not
// the full length that vsnprintf reports.
int SmallBlockAllocator::TraceCallback::Tracef(const char* format, ...) const {
    char buffer[kTraceBufferSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return n;
    if (mTraceFn) mTraceFn(buffer, mContext);
    return n < static_cast<int>(sizeof buffer) ? n : static_cast<int>(sizeof buffer) - 1;
}

// The core functions stay null until SmallBlockAllocator::Init() fills them in. Pools keep a
// pointer to this object and reach their allocator through mAllocator.
SmallBlockAllocator::Callbacks::Callbacks(SmallBlockAllocator* allocator)
    : mAllocator(allocator),
      mCoreAllocFn(nullptr),
      mCoreFreeFn(nullptr),
      mCoreContext(nullptr),
      mUser(nullptr),
      mAssertionFailureFn(nullptr),
      mAssertionFailureContext(nullptr),
      mSpare{nullptr, nullptr} {}

// ---------------------------------------------------------------------------
// Core blocks and their list

bool SbaCoreBlock::IsFree(const void* chunk) const {
    // The step count bounds the walk, so a damaged list that loops back on itself still ends. The
    // argument must be the exact start of a chunk; an address inside one never matches a link.
    unsigned int steps = 0;
    for (const void* c = mFreeList; c && steps <= mCapacity; c = SbaNextFree(c), ++steps) {
        if (c == chunk) return true;
    }
    return false;
}

void SmallBlockAllocator::Pool::CoreBlockList::PushFront(CoreBlock* block) { CoreBlockPushFront(mHead, block); }

void SmallBlockAllocator::Pool::CoreBlockList::InsertBefore(CoreBlock* block, CoreBlock* before) {
    CoreBlockInsertBefore(mHead, block, before);
}

void SmallBlockAllocator::Pool::CoreBlockList::Remove(CoreBlock* block) { CoreBlockRemove(mHead, block); }

// Restores the block's place in the list after its free count has gone up by one.
void SmallBlockAllocator::Pool::CoreBlockList::AdjustCoreBlockPositionFree(CoreBlock* block) {
    AdjustCoreBlockAfterFree(*this, block);
}

// ---------------------------------------------------------------------------
// Pool

SmallBlockAllocator::Pool::Pool(Callbacks& callbacks) : mCallbacks(&callbacks) { Construct(); }

SmallBlockAllocator::Pool::~Pool() { TearDown(); }

// Leaves the pool empty and without a kind flag; one of the two Init() overloads must follow
// before it can grow.
void SmallBlockAllocator::Pool::Construct() {
    mCoreBlockList.mHead = nullptr;
    mAllocationBlock = nullptr;
    mHighWaterMark = nullptr;
    mParent = nullptr;
    mChunkSize = 0;
    mRelease = true;
    mFlags = 0;
}

// Sets up the main pool, whose chunks become the core blocks of the size pools. The kind flag must
// be in place before Grow(), because AllocateCoreBlock() and FreeCoreBlock() choose their memory
// source by it.
void SmallBlockAllocator::Pool::Init(uint16_t chunkSize, uint16_t initialCount, uint16_t growCount,
                                     uint16_t alignment) {
    mChunkSize = chunkSize;
    mMain.mAlignment = alignment;
    // The growth count holds the initial count just for the first Grow(), then switches to the
    // regular one. A first Grow() that fails is not reported; a later allocation tries again with
    // growCount. An initial count of 0 skips the first block.
    mMain.mGrowCount = initialCount;
    mFlags = kKindMain;
    mRelease = true;
    Grow();
    mMain.mGrowCount = growCount;
    mFlags |= kSetUp;
}

// Sets up a size pool that draws its core blocks from parent. Nothing is allocated here; the first
// AllocChunk() finds no allocation block and grows.
void SmallBlockAllocator::Pool::Init(uint16_t chunkSize, Pool* parent) {
    mChunkSize = chunkSize;
    mParent = parent;
    mRelease = true;
    mFlags = kKindNested | kSetUp;
}

// Gives back each core block, even those with chunks still in use, so pointers into this pool end
// here. A size pool hands its blocks to the parent, which must still be alive.
void SmallBlockAllocator::Pool::TearDown() {
    // Just the set-up flag is cleared. The kind flag must survive, since FreeCoreBlock() below
    // still has to tell a parent pool from the core free function.
    mFlags &= static_cast<uint8_t>(~kSetUp);
    while (CoreBlock* block = mCoreBlockList.mHead) {
        // Unlink first: the list links live inside the block that is about to be given away.
        mCoreBlockList.Remove(block);
        FreeCoreBlock(block);
    }
    mAllocationBlock = nullptr;
}

void SmallBlockAllocator::Pool::SetOption(int id, int value) {
    // Option 1 decides whether FreeChunk() gives up a block once its last chunk comes back. Other
    // ids are ignored.
    if (id == 1) mRelease = value != 0;
}

// Gets raw memory for one core block and stores its byte count in size, which is left alone on
// failure. The main pool calls the core allocation function, while a size pool takes one chunk
// from its parent, and that may in turn make the parent grow.
void* SmallBlockAllocator::Pool::AllocateCoreBlock(unsigned int& size) {
    if (IsMain()) {
        SmallBlockAllocator* allocator = mCallbacks->mAllocator;
        // Empty blocks held by the size pools are collected before new memory is requested. If
        // that gives the main pool a free chunk, mAllocationBlock becomes set and null is returned
        // on purpose, because no new block is needed.
        if (allocator) allocator->ReclaimSizePoolBlocks();
        if (mAllocationBlock || mMain.mGrowCount == 0 || !mCallbacks->mCoreAllocFn) return nullptr;
        // With 2048-byte chunks and a growth count of 8, this asks for 16384 bytes plus the
        // header.
        const unsigned long bytes = static_cast<unsigned long>(mChunkSize) * mMain.mGrowCount + kCoreBlockOverhead;
        // The header size is passed as the alignment offset: the address after the header, where
        // chunks begin, has to be aligned, not the block itself. ValidatePool() checks the same
        // sum.
        void* memory = mCallbacks->mCoreAllocFn(allocator, bytes, mMain.mAlignment, kCoreBlockOverhead,
                                                mCallbacks->mCoreContext);
        if (!memory) return nullptr;
        size = static_cast<unsigned int>(bytes);
        // Finding a header by masking needs main-pool chunks that start at multiples of their own
        // size. One block that breaks this turns masking off for the whole allocator, since a
        // masked address does not show which block it came from.
        if (allocator && allocator->mCoreBlockMask &&
            (reinterpret_cast<uintptr_t>(memory) + kCoreBlockOverhead) % mChunkSize != 0) {
            allocator->mCoreBlockMask = 0;  // chunks not aligned to their size: lookups search from now on
        }
        return memory;
    }
    if (!mParent) return nullptr;
    // The parent's chunk serves as this pool's core block, so its size is the parent's chunk size.
    void* chunk = mParent->Alloc(mParent->mChunkSize);
    if (!chunk) return nullptr;
    size = mParent->mChunkSize;
    return chunk;
}

// Adds one core block with all its chunks free and makes it the allocation block. Null does not
// always mean that no chunk can be had, because reclaiming may have refilled the main pool;
// callers should test mAllocationBlock.
SbaCoreBlock* SmallBlockAllocator::Pool::Grow() {
    unsigned int size = 0;
    void* memory = AllocateCoreBlock(size);
    if (!memory) return nullptr;
    CoreBlock* block = static_cast<CoreBlock*>(memory);
    // The remainder that cannot hold a whole chunk is waste. With 2000 bytes after the header and
    // 24-byte chunks, the capacity is 83 and 8 bytes are left over. The cap keeps the count within
    // the 16-bit fields.
    unsigned long capacity = size > kCoreBlockOverhead ? (size - kCoreBlockOverhead) / mChunkSize : 0;
    if (capacity > 0xFFFF) capacity = 0xFFFF;
    block->mNext = block->mPrev = nullptr;
    block->mPool = this;
    block->mZero = 0;
    block->mSize = size;
    block->mCapacity = static_cast<uint16_t>(capacity);
    block->mFreeCount = static_cast<uint16_t>(capacity);
    block->mSpare = 0;
    // Stored per block so that ChunkStartOf() can find a chunk with a multiplication instead of a
    // division on each free.
    block->mChunkReciprocal = SbaReciprocal(mChunkSize);
    // A block too small for even one chunk goes straight back. It has not been linked yet, so the
    // list needs no repair.
    if (capacity == 0) {
        FreeCoreBlock(block);
        return nullptr;
    }
    const uintptr_t first = block->FirstChunk(mChunkSize);
    void* next = nullptr;
    // Links are written from the last chunk to the first, which leaves the lowest address at the
    // head of the free list. A fresh block therefore hands out chunks in ascending order.
    for (unsigned long i = capacity; i-- > 0;) {
        void* chunk = reinterpret_cast<void*>(first + i * mChunkSize);
        SbaSetNextFree(chunk, next);
        next = chunk;
    }
    block->mFreeList = next;
    // A new block is wholly free, so the head of the list is its proper place.
    mCoreBlockList.PushFront(block);
    mAllocationBlock = block;
    return block;
}

void* SmallBlockAllocator::Pool::Alloc(unsigned long, const AllocInfo&) { return AllocChunk(); }

// Pops the first free chunk of mAllocationBlock. A set allocation block has at least one free
// chunk, which is why its free list is read without a test.
inline void* SmallBlockAllocator::Pool::AllocChunk() {
    if (!mAllocationBlock) {
        Grow();
        if (!mAllocationBlock) return nullptr;  // reclaiming may have given the main pool a block
    }
    CoreBlock* block = mAllocationBlock;
    void* chunk = block->mFreeList;
    // The link must be read before the chunk is handed out, as the caller will overwrite it.
    block->mFreeList = SbaNextFree(chunk);
    --block->mFreeCount;
    if (block->mFreeCount == 0) {
        // Blocks behind the allocation block are full, so the search for room goes toward the
        // head. If no earlier block has a free chunk, the pointer becomes null and the next
        // allocation grows the pool.
        CoreBlock* a = block->mPrev;
        while (a && a->mFreeCount == 0) a = a->mPrev;
        mAllocationBlock = a;
    }
    return chunk;
}

uintptr_t SmallBlockAllocator::Pool::ChunkStart(const CoreBlock* block, const void* p) const {
    return ChunkStartOf(block, p);
}

// Maps any address inside a chunk to the start of that chunk, so aligned pointers that lie past
// the start can be freed too. Returns 0 for an address in the header, in waste space or outside
// the block.
inline uintptr_t SmallBlockAllocator::Pool::ChunkStartOf(const CoreBlock* block, const void* p) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = block->End();
    if (a < block->FirstChunk(mChunkSize) || a >= end) return 0;
    // Block sizes stay below 2^32, so the rounded offset fits the 32-bit divide.
    const uint32_t fromEnd = static_cast<uint32_t>(end - a);
    // Rounds up the distance to the block's end in whole chunks, since chunks are laid out flush
    // with that end. With 24-byte chunks, an address 30 bytes before the end gives 53 / 24 = 2, so
    // its chunk starts 48 bytes before the end. A distance of exactly 48 gives 71 / 24 = 2 and the
    // same start.
    const uint32_t chunks = SbaDivide(fromEnd + mChunkSize - 1, block->mChunkReciprocal);
    return end - static_cast<uintptr_t>(chunks) * mChunkSize;
}

// Linear search over the pool's blocks. An address in a block's header or waste space is not
// found, because the range covers the chunks alone.
SbaCoreBlock* SmallBlockAllocator::Pool::FindCoreBlock(const void* p) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (CoreBlock* b = mCoreBlockList.mHead; b; b = b->mNext) {
        if (a >= b->FirstChunk(mChunkSize) && a < b->End()) return b;
    }
    return nullptr;
}

// A size pool returns the block to its parent as an ordinary chunk, which can make the parent
// release a whole block of its own. Unlink the block before calling this, since its header is
// overwritten or gone afterwards.
void SmallBlockAllocator::Pool::FreeCoreBlock(void* block) {
    if ((mFlags & kKindNested) && mParent) {
        mParent->Free(block);
    } else if (mCallbacks->mCoreFreeFn) {
        mCallbacks->mCoreFreeFn(mCallbacks->mAllocator, block, mCallbacks->mCoreContext);
    }
}

void SmallBlockAllocator::Pool::Free(CoreBlock* block, void* p) { FreeChunk(block, p); }

// Puts the chunk holding p back on its block's free list, then either releases the block or
// restores the list order and the allocation block. An address outside the block's chunks changes
// nothing.
inline void SmallBlockAllocator::Pool::FreeChunk(CoreBlock* block, void* p) {
    const uintptr_t start = ChunkStartOf(block, p);
    if (start == 0) return;
    void* chunk = reinterpret_cast<void*>(start);
    SbaSetNextFree(chunk, block->mFreeList);
    block->mFreeList = chunk;
    ++block->mFreeCount;
    // Applies to the main pool, as Init() turns mRelease off for size pools. The current
    // allocation block is kept even when wholly free. The block is gone after this branch, so
    // nothing below may touch it.
    if (mRelease && block->mFreeCount == block->mCapacity && block != mAllocationBlock) {
        mCoreBlockList.Remove(block);
        FreeCoreBlock(block);
        return;
    }
    // The higher free count may belong nearer the head, so the order is repaired before the
    // allocation block is chosen again.
    AdjustCoreBlockAfterFree(mCoreBlockList, block);
    if (!mAllocationBlock) mAllocationBlock = block;
    // Moves on to the last block in the run that still has room, so new chunks come from fuller
    // blocks and emptier ones get a chance to drain. If the allocation block has 5 free chunks and
    // the full block after it gains one, allocation switches to that later block.
    while (mAllocationBlock->mNext && mAllocationBlock->mNext->mFreeCount > 0) {
        mAllocationBlock = mAllocationBlock->mNext;
    }
}

// Searches for the owning block, so it costs more than the overload that is given one. Returns
// false when no block of this pool holds p.
bool SmallBlockAllocator::Pool::Free(void* p) {
    CoreBlock* block = FindCoreBlock(p);
    if (!block) return false;
    Free(block, p);
    return true;
}

// Releases wholly free blocks regardless of mRelease. It stops at the first block with a chunk in
// use, relying on the list order that gathers empty blocks at the head.
void SmallBlockAllocator::Pool::Shrink() {
    while (CoreBlock* block = mCoreBlockList.mHead) {
        if (block->mFreeCount != block->mCapacity) break;
        if (mAllocationBlock == block) mAllocationBlock = nullptr;
        mCoreBlockList.Remove(block);
        FreeCoreBlock(block);
    }
    // A block further down may still have room: keep the allocation block valid.
    if (!mAllocationBlock) {
        CoreBlock* a = mCoreBlockList.mHead;
        // A full head leaves the allocation block null, so the next AllocChunk() grows the pool.
        // Otherwise the loop below picks the last block of the leading run with room, as
        // FreeChunk() does.
        if (a && a->mFreeCount == 0) a = nullptr;
        while (a && a->mNext && a->mNext->mFreeCount > 0) a = a->mNext;
        mAllocationBlock = a;
    }
}

// Meant for the main pool: the start of the main-pool chunk holding p is also the header of the
// size pool's core block. The result is meaningful just while that chunk is in use as a core
// block.
SbaCoreBlock* SmallBlockAllocator::Pool::GetNestedCoreBlockFromMem(const void* p) const {
    const CoreBlock* mainBlock = FindCoreBlock(p);
    if (!mainBlock) return nullptr;
    return reinterpret_cast<CoreBlock*>(ChunkStart(mainBlock, p));
}

SmallBlockAllocator::Pool* SmallBlockAllocator::Pool::NestedCoreBlockGetPool(const void* p) const {
    const CoreBlock* block = GetNestedCoreBlockFromMem(p);
    return block ? block->mPool : nullptr;
}

// Counts the bytes from p to the end of its chunk. For a pointer 16 bytes into a 64-byte chunk the
// result is 48. An address that is not found in a size pool gives 0xFFFFFFFF.
unsigned long SmallBlockAllocator::Pool::NestedCoreBlockGetUsableSize(const void* p) const {
    SmallBlockAllocator* allocator = mCallbacks->mAllocator;
    const CoreBlock* block = allocator ? allocator->FindSizePoolCoreBlock(p, true) : nullptr;
    if (!block) return 0xFFFFFFFFUL;
    const uintptr_t start = block->mPool->ChunkStart(block, p);
    return start + block->mPool->mChunkSize - reinterpret_cast<uintptr_t>(p);
}

// Uses the checked lookup, so an address that belongs to no size pool gives false instead of being
// freed.
bool SmallBlockAllocator::Pool::NestedCoreBlockFree(void* p) {
    SmallBlockAllocator* allocator = mCallbacks->mAllocator;
    CoreBlock* block = allocator ? allocator->FindSizePoolCoreBlock(p, true) : nullptr;
    if (!block) return false;
    block->mPool->Free(block, p);
    return true;
}

// Adds up the counters in the block headers without walking free lists. Both high-water fields are
// set to -1, as no such figure is computed here.
bool SmallBlockAllocator::Pool::GetStats(PoolInfo& info) const {
    long blocks = 0, total = 0, free = 0, waste = 0, bytes = 0;
    for (const CoreBlock* b = mCoreBlockList.mHead; b; b = b->mNext) {
        ++blocks;
        total += b->mCapacity;
        free += b->mFreeCount;
        // Waste is what remains after the header and the whole chunks; header space is left out
        // and added separately by the trace functions.
        waste += static_cast<long>(b->mSize - kCoreBlockOverhead - static_cast<unsigned long>(b->mCapacity) * mChunkSize);
        bytes += static_cast<long>(b->mSize);
    }
    info.mCoreBlockCount = blocks;
    info.mTotalChunks = total;
    info.mFreeChunks = free;
    info.mChunkSize = mChunkSize;
    info.mWasteBytes = waste;
    info.mTotalBytes = bytes;
    info.mHighWater1 = -1;
    info.mHighWater2 = -1;
    return true;
}

// Tests p with a strictness set by addressType. The owned type accepts any address in a block's
// chunk area, free or not. The allocated type needs a chunk in use and returns its start. Any
// other type needs p to be that start, so an aligned pointer further inside a chunk is refused.
void* SmallBlockAllocator::Pool::ValidateAddress(const void* p, int addressType) const {
    const CoreBlock* block = FindCoreBlock(p);
    if (!block) return nullptr;
    if (addressType == kAddressTypeOwned) return const_cast<void*>(p);
    const uintptr_t start = ChunkStart(block, p);
    if (block->IsFree(reinterpret_cast<const void*>(start))) return nullptr;
    if (addressType == kAddressTypeAllocated) return reinterpret_cast<void*>(start);
    return start == reinterpret_cast<uintptr_t>(p) ? const_cast<void*>(p) : nullptr;
}

// Checks block headers, list order and free lists, and adds the number of failed checks to
// *errorCount, which the caller must have initialised. One damaged block can fail several checks.
// Nothing is repaired.
bool SmallBlockAllocator::Pool::ValidatePool(int* errorCount) const {
    int errors = 0;
    const CoreBlock* previous = nullptr;
    bool afterAllocationBlock = false;
    for (const CoreBlock* b = mCoreBlockList.mHead; b; previous = b, b = b->mNext) {
        if (b->mPool != this) ++errors;
        if (b->mFreeCount > b->mCapacity) ++errors;
        // The recorded size must cover the header and all chunks; extra bytes are allowed as
        // waste.
        if (b->mSize < static_cast<unsigned long>(b->mCapacity) * mChunkSize + kCoreBlockOverhead) ++errors;
        if ((b->mFreeCount == 0) != (b->mFreeList == nullptr)) ++errors;
        if (IsMain() && mMain.mAlignment &&
            (reinterpret_cast<uintptr_t>(b) + kCoreBlockOverhead) % mMain.mAlignment != 0) {
            ++errors;
        }
        if (b->mPrev != previous) ++errors;
        const CoreBlock* n = b->mNext;
        // Free counts must not rise from one block to the next, unless the later block has the
        // larger capacity. Main-pool blocks can differ in capacity because the first one uses the
        // initial count.
        if (n && n->mFreeCount > 0 && n->mCapacity <= b->mCapacity && n->mFreeCount > b->mFreeCount) ++errors;
        // A free chunk behind the allocation block would be missed by AllocChunk(), which searches
        // toward the head.
        if (afterAllocationBlock && b->mFreeCount > 0) ++errors;
        // A block ahead of the allocation block may have room, but not less than the allocation
        // block does, unless its capacity is smaller. With no allocation block set, no block may
        // have room.
        if (!afterAllocationBlock && b != mAllocationBlock && b->mFreeCount > 0) {
            if (!mAllocationBlock) {
                ++errors;
            } else if (b->mFreeCount < mAllocationBlock->mFreeCount && b->mCapacity >= mAllocationBlock->mCapacity) {
                ++errors;
            }
        }
        if (b == mAllocationBlock) afterAllocationBlock = true;
        unsigned int length = 0;
        const uintptr_t first = b->FirstChunk(mChunkSize);
        for (const void* c = b->mFreeList; c; c = SbaNextFree(c)) {
            const uintptr_t a = reinterpret_cast<uintptr_t>(c);
            // A valid link lies in the chunk area at a whole number of chunks from the block's
            // end.
            if (a < first || a >= b->End() || (b->End() - a) % mChunkSize != 0) {
                ++errors;
                break;  // a foreign link: do not follow it
            }
            // More links than the capacity means that the list loops, so the walk stops here.
            if (++length > b->mCapacity) {
                ++errors;
                break;
            }
        }
        if (length != b->mFreeCount) ++errors;
    }
    if (mAllocationBlock && !afterAllocationBlock) ++errors;  // allocation block not in the list
    if (errorCount) *errorCount += errors;
    return errors == 0;
}

// Returns true when the condition failed, the reverse of what a caller might expect. The other
// arguments are not used.
bool SmallBlockAllocator::Pool::Verify(const SmallBlockAllocator*, bool condition, int, const char*, const void*,
                                       const void*) {
    return !condition;
}

// Clears the position as well as storing the filter, so the next ReportNext() starts from the pool
// record.
void SmallBlockAllocator::Pool::ReportBegin(ReportContext* context, unsigned int filter) {
    std::memset(context, 0, sizeof(*context));
    context->mFilter = filter;
}

// Returns one record per call and null at the end: the pool, then each block followed by its
// chunks. The record lives in the context and is overwritten by the next call. The context also
// holds a pointer into the block list, so blocks must not be released during the walk.
const SmallBlockAllocator::ReportRecord* SmallBlockAllocator::Pool::ReportNext(ReportContext* context,
                                                                              unsigned int filter) {
    if (!context) return nullptr;
    // A record must pass both the filter given at the start and the one of this call.
    const unsigned int f = context->mFilter & filter;
    ReportRecord& r = context->mRecord;
    // A context that last served another pool, or none, starts over here. That lets the allocator
    // pass one context through its pools in turn.
    if (context->mPool != this) {
        context->mPool = this;
        context->mCoreBlock = mCoreBlockList.mHead;
        context->mCursor = 0;
        if (f & kReportPool) {
            std::memset(&r, 0, sizeof r);
            GetStats(r.mPool);
            r.mKind = kReportPool;
            return &r;
        }
    }
    while (CoreBlock* b = static_cast<CoreBlock*>(context->mCoreBlock)) {
        // A cursor of 0 means that this block has not been started, which makes its block record
        // come once, before its chunks.
        if (context->mCursor == 0) {
            context->mCursor = b->FirstChunk(mChunkSize);
            if (f & kReportCoreBlock) {
                std::memset(&r, 0, sizeof r);
                r.mCoreBlock.mCoreBlock = b;
                r.mCoreBlock.mBlockSize = b->mSize;
                r.mCoreBlock.mChunkSize = mChunkSize;
                r.mCoreBlock.mCapacity = b->mCapacity;
                r.mCoreBlock.mFreeCount = b->mFreeCount;
                r.mKind = kReportCoreBlock;
                return &r;
            }
        }
        while (context->mCursor < b->End()) {
            const void* chunk = reinterpret_cast<const void*>(context->mCursor);
            // Advanced before the record is returned, so the next call resumes at the following
            // chunk. Each chunk costs a free-list walk in IsFree(), which makes a full report slow
            // on blocks with many chunks.
            context->mCursor += mChunkSize;
            const uint8_t kind = b->IsFree(chunk) ? kReportFree : kReportAllocated;
            if (f & kind) {
                r.mChunk = ChunkInfo{b, chunk, b->mSize, mChunkSize, mChunkSize, 0, "", "", 0};
                r.mKind = kind;
                return &r;
            }
        }
        context->mCoreBlock = b->mNext;
        context->mCursor = 0;
    }
    return nullptr;
}

void SmallBlockAllocator::Pool::ReportEnd(ReportContext* context) {
    if (context) std::memset(context, 0, sizeof(*context));
}

void SmallBlockAllocator::Pool::TraceStats(const TraceCallback* callback) const {
    const TraceCallback& trace = callback ? *callback : mCallbacks->mTrace;
    PoolInfo info;
    GetStats(info);
    // Overhead here is waste, the pool's own bookkeeping and one header per core block. The
    // average below is 0 for a pool without chunks, which avoids dividing by zero.
    const double overhead = static_cast<double>(info.mWasteBytes) + static_cast<double>(PoolOverhead()) +
                            static_cast<double>(kCoreBlockOverhead) * static_cast<double>(info.mCoreBlockCount);
    const double perChunk = info.mTotalChunks ? overhead / static_cast<double>(info.mTotalChunks) : 0.0;
    trace.Tracef(
        "Pool stats (%d byte Chunks)\n  Num CoreBlocks = %d (%d bytes)\n  Total Chunks = %d (%d bytes)\n  Free Chunks = "
        "%d (%d bytes)\n  Total Waste = %d bytes\n  Avg Overhead per Chunk = %.2f bytes ((Total Waste + CoreBlock "
        "overhead)/Total Chunks)\n",
        static_cast<int>(mChunkSize), static_cast<int>(info.mCoreBlockCount), static_cast<int>(info.mTotalBytes),
        static_cast<int>(info.mTotalChunks), static_cast<int>(info.mTotalChunks * mChunkSize),
        static_cast<int>(info.mFreeChunks), static_cast<int>(info.mFreeChunks * mChunkSize),
        static_cast<int>(info.mWasteBytes), perChunk);
}

// Prints block summaries, chunk lines or both, as the flags ask. A pool without blocks prints
// nothing at all, not even the closing newline.
void SmallBlockAllocator::Pool::TraceMemory(const TraceCallback* callback, unsigned int flags) const {
    const TraceCallback& trace = callback ? *callback : mCallbacks->mTrace;
    if (!mCoreBlockList.mHead) return;
    if (flags & kReportCoreBlock) {
        trace.Tracef("  CoreBlock Summary:\n");
        int number = 0;
        for (const CoreBlock* b = mCoreBlockList.mHead; b; b = b->mNext, ++number) {
            trace.Tracef("   CoreBlock %d [0x%08llx to 0x%08llx]-> %d free Chunks (%d bytes) out of %d Chunks (%d bytes)\n",
                         number, SbaAddr(b), static_cast<unsigned long long>(b->End()),
                         static_cast<int>(b->mFreeCount), static_cast<int>(b->mFreeCount * mChunkSize),
                         static_cast<int>(b->mCapacity), static_cast<int>(b->mCapacity * mChunkSize));
        }
    }
    if (flags & (kReportAllocated | kReportFree)) {
        trace.Tracef("Chunk dump:\nAddress\t\tSize\tRealSize\tName\tGroup\tCaller\n");
        for (const CoreBlock* b = mCoreBlockList.mHead; b; b = b->mNext) {
            for (uintptr_t c = b->FirstChunk(mChunkSize); c < b->End(); c += mChunkSize) {
                const bool isFree = b->IsFree(reinterpret_cast<const void*>(c));
                // The chunk's state selects which flag has to be set, so used and free chunks can
                // be listed separately.
                if (!(flags & (isFree ? kReportFree : kReportAllocated))) continue;
                trace.Tracef("0x%08llx\t\t%d\t%d\t%s\tCoreBlock 0x%08llx\t%s (%d)\n", static_cast<unsigned long long>(c),
                             static_cast<int>(mChunkSize), static_cast<int>(mChunkSize), isFree ? "FREE" : "",
                             SbaAddr(b), "", 0);
            }
        }
    }
    trace.Tracef("\n");
}

void SmallBlockAllocator::Pool::AssertionFailure(const char* expression, int id, const char* description,
                                                 const void* data1, const void* data2) {
    if (!mCallbacks->mAssertionFailureFn) return;
    // The record is on the stack, so the handler may use it just during the call.
    AssertionFailureInfo info{mCallbacks->mAllocator, this, expression, description, data1, data2, id};
    mCallbacks->mAssertionFailureFn(&info, mCallbacks->mAssertionFailureContext);
}

// ---------------------------------------------------------------------------
// Allocator

SmallBlockAllocator::SmallBlockAllocator()
    : mCallbacks(this),
      mMainPool(nullptr),
      mPoolArray(nullptr),
      mPoolCount(0),
      mCoreBlockMask(0),
      mMaxSmallSize(0),
      mCoreBlockAlignment(64),
      mMaxWaste(256),
      mSizeStep(8),
      mSizeStepShift(3),
      mSizeTable(nullptr),
      mSizeTableLength(0) {
    // Both defaults are in place before Init(), so tracing and assertions work on an allocator
    // that has no pools yet. They can be replaced at any time and survive Shutdown().
    mCallbacks.mTrace = TraceCallback(TraceFunctionDefault, nullptr);
    mCallbacks.mAssertionFailureFn = AssertionFailureFunctionDefault;
}

SmallBlockAllocator::SmallBlockAllocator(Parameters* parameters, CoreAllocFn coreAllocFn, CoreFreeFn coreFreeFn,
                                         void* context, void* user)
    : SmallBlockAllocator() {
    // The result of Init() is dropped here. If it failed, no size table exists and Malloc()
    // returns null.
    Init(parameters, coreAllocFn, coreFreeFn, context, user);
}

SmallBlockAllocator::~SmallBlockAllocator() { SmallBlockAllocator::Shutdown(); }

// Returns the requested alignment if it divides size, otherwise the largest power of two that
// does, or 0 if size is not a multiple of 8. For size 2048 and alignment 64 the result is 64; for
// size 48 and alignment 64 it is 16. The loop stops at 0x8000, since doubling again would not fit
// in 16 bits.
uint16_t SmallBlockAllocator::GetMaxAlignment(uint16_t size, uint16_t alignment) {
    if (alignment != 0 && size % alignment == 0) return alignment;
    if (size < 8 || size % 8 != 0) return 0;
    uint16_t a = 8;
    while (a <= 0x4000 && size % (a * 2) == 0) a = static_cast<uint16_t>(a * 2);
    return a;
}

// Checks the parameters, picks the chunk sizes, then builds the main pool, the size pools and the
// lookup table in that order. It refuses to run on an allocator that already has a main pool; call
// Shutdown() first. A null coreFreeFn is accepted.
bool SmallBlockAllocator::Init(Parameters* parameters, CoreAllocFn coreAllocFn, CoreFreeFn coreFreeFn,
                               void* context, void* user) {
    if (!parameters || !coreAllocFn || mMainPool) return false;
    mCallbacks.mCoreAllocFn = coreAllocFn;
    mCallbacks.mCoreFreeFn = coreFreeFn;
    mCallbacks.mCoreContext = context;
    mCallbacks.mUser = user;

    const uint16_t coreBlockSize = parameters->mCoreBlockSize;
    // A core block must have room for more than a header and one free-list link.
    if (coreBlockSize <= kCoreBlockOverhead + sizeof(void*)) return false;
    const unsigned long usable = coreBlockSize - kCoreBlockOverhead;
    // Chunk arithmetic works on 32-bit offsets within a main-pool block.
    const unsigned long growth =
        parameters->initMemCoreBlocks > parameters->mGrowCount ? parameters->initMemCoreBlocks : parameters->mGrowCount;
    // The product is taken in 64 bits because two 16-bit values can exceed the limit. Staying
    // below 2^31 leaves room for the chunk size that ChunkStartOf() adds when it rounds up.
    if (static_cast<uint64_t>(coreBlockSize) * growth + kCoreBlockOverhead > 0x7FFFFFFFu) return false;
    const uint16_t step = parameters->mSizeStep < 4 ? 4 : parameters->mSizeStep;

    // Chunk sizes, given or derived. A chunk must hold a free-list link.
    uint16_t sizes[0x10000 / 4];
    unsigned int count = 0;
    if (parameters->mPoolSizes) {
        uint16_t previous = 0;
        for (const uint16_t* s = parameters->mPoolSizes; *s; ++s) {
            // Given sizes end with a 0 and must rise strictly, because the table construction
            // below scans them in one upward pass.
            if (*s < sizeof(void*) || *s <= previous || *s > usable || count == sizeof sizes / sizeof sizes[0]) {
                return false;
            }
            sizes[count++] = previous = *s;
        }
        if (count == 0) return false;
    } else {
        // Without an explicit limit, the largest chunk is half the usable space, so at least two
        // fit in each core block.
        unsigned long maxSmall = parameters->mMaxSmallSize ? parameters->mMaxSmallSize : usable / 2;
        if (maxSmall > usable) maxSmall = usable;
        // Keeps a size just when the next larger one would lower the number of chunks per block.
        // With 2000 usable bytes and a step of 8, sizes 504 to 664 all fit 3 times, so 664 alone
        // is kept. The last size within the limit also stays. Steps of at least 4 keep the count
        // within the array.
        for (unsigned long s = step; s <= maxSmall; s += step) {
            const unsigned long next = s + step;
            const bool sameCount = next <= maxSmall && usable / next == usable / s;
            if (sameCount || s < sizeof(void*)) continue;
            sizes[count++] = static_cast<uint16_t>(s);
        }
        if (count == 0) return false;
    }
    const uint16_t maxSmallSize = sizes[count - 1];

    mCoreBlockAlignment = GetMaxAlignment(coreBlockSize, parameters->mCoreBlockAlignment);
    mSizeStep = step;
    // A step of 8 gives a shift of 3. A step that is not a power of two, such as 12, leaves -1,
    // and PoolForSize() divides instead.
    mSizeStepShift = -1;
    for (int shift = 0; shift < 16; ++shift) {
        if ((1u << shift) == step) mSizeStepShift = shift;
    }

    // On failure mMainPool stays null, so Init() may be tried again.
    void* mainMemory = coreAllocFn(this, sizeof(Pool), 0, 0, context);
    if (!mainMemory) return false;
    mMainPool = new (mainMemory) Pool(mCallbacks);
    // Masking works when the block size is a power of two and blocks are aligned to at least that
    // size. For 2048 the mask clears the low 11 bits. It must be set before the main pool's
    // Init(), whose first Grow() may find a misaligned block and clear it again.
    if ((coreBlockSize & (coreBlockSize - 1)) == 0 && coreBlockSize <= mCoreBlockAlignment) {
        mCoreBlockMask = ~static_cast<uintptr_t>(coreBlockSize) + 1;
    }
    mMainPool->Init(coreBlockSize, parameters->initMemCoreBlocks, parameters->mGrowCount, mCoreBlockAlignment);

    // Entry k serves requests of (k * step, (k + 1) * step] bytes.
    const unsigned int tableLength = (maxSmallSize + step - 1) / step;
    mSizeTable = static_cast<uint16_t*>(coreAllocFn(this, tableLength * sizeof(uint16_t), 0, 0, context));
    mPoolArray = mSizeTable ? static_cast<Pool*>(coreAllocFn(this, count * sizeof(Pool), 0, 0, context)) : nullptr;
    if (!mPoolArray) return true;  // main pool only: every request fails
    for (unsigned int i = 0; i < count; ++i) {
        Pool* pool = new (&mPoolArray[i]) Pool(mCallbacks);
        pool->Init(sizes[i], mMainPool);
        // Must follow Init(), which turns releasing on. With it off, an empty block stays with its
        // size pool until ShrinkPools() or ReclaimSizePoolBlocks() collects it.
        pool->SetOption(1, 0);
    }
    unsigned int pool = 0;
    // Picks for each entry the smallest chunk that fits its largest request. With sizes 20 and 40
    // and a step of 8, entry 2 must serve 24 bytes, so a request for 18 also gets a 40-byte chunk.
    // Limiting the need to maxSmallSize keeps the scan inside the array.
    for (unsigned int k = 0; k < tableLength; ++k) {
        unsigned long need = static_cast<unsigned long>(k + 1) * step;
        if (need > maxSmallSize) need = maxSmallSize;
        while (sizes[pool] < need) ++pool;
        mSizeTable[k] = static_cast<uint16_t>(pool);
    }
    // Set last, because lookups and reclaiming go by these values. Until then requests fail and
    // the half-built pools are not visited.
    mSizeTableLength = tableLength;
    mPoolCount = count;
    mMaxSmallSize = maxSmallSize;
    return true;
}

// Frees all pools, including blocks still in use, and leaves the allocator ready for another
// Init(). Size pools go first, since their teardown returns core blocks to the main pool. Repeated
// calls do nothing more, as the pointers are reset.
void SmallBlockAllocator::Shutdown() {
    if (mPoolArray) {
        const unsigned int count = mPoolCount;
        // Set to 0 before the destructors run, so that nothing loops over pools being destroyed.
        mPoolCount = 0;
        for (unsigned int i = 0; i < count; ++i) mPoolArray[i].~Pool();
        if (mCallbacks.mCoreFreeFn) mCallbacks.mCoreFreeFn(this, mPoolArray, mCallbacks.mCoreContext);
        mPoolArray = nullptr;
    }
    if (mMainPool) {
        mMainPool->~Pool();
        if (mCallbacks.mCoreFreeFn) mCallbacks.mCoreFreeFn(this, mMainPool, mCallbacks.mCoreContext);
        mMainPool = nullptr;
    }
    if (mSizeTable) {
        if (mCallbacks.mCoreFreeFn) mCallbacks.mCoreFreeFn(this, mSizeTable, mCallbacks.mCoreContext);
        mSizeTable = nullptr;
    }
    mSizeTableLength = 0;
    mMaxSmallSize = 0;
    mCoreBlockMask = 0;
}

// Moves wholly free core blocks from the size pools back to the main pool. The main pool calls
// this when it runs out of chunks, so memory idle in one size can serve another. A pool growing at
// that moment has no free chunk, so none of its own blocks qualify.
void SmallBlockAllocator::ReclaimSizePoolBlocks() {
    for (unsigned int i = 0; i < mPoolCount; ++i) {
        Pool& pool = mPoolArray[i];
        while (SbaCoreBlock* block = pool.mCoreBlockList.mHead) {
            if (block->mFreeCount != block->mCapacity) break;
            // If the allocation block is at the head, the blocks behind it are full, so null is
            // the right value. Otherwise the current allocation block remains valid.
            if (pool.mAllocationBlock == block) pool.mAllocationBlock = nullptr;
            pool.mCoreBlockList.Remove(block);
            mMainPool->Free(block);
        }
    }
}

// Finds the pool through the table, or returns null for sizes too large or when there is no table.
// With a step of 8, a request for 496 gives 495 >> 3 = 61, while 497 gives 62. Size 0 is treated
// like 1, which avoids wrapping below zero.
inline SmallBlockAllocator::Pool* SmallBlockAllocator::PoolForSize(unsigned long size) const {
    if (size > mMaxSmallSize || !mSizeTable) return nullptr;
    const uint32_t n = size == 0 ? 0 : static_cast<uint32_t>(size - 1);
    const unsigned long entry = mSizeStepShift >= 0 ? n >> mSizeStepShift : n / mSizeStep;
    if (entry >= mSizeTableLength) return nullptr;
    return &mPoolArray[mSizeTable[entry]];
}

void* SmallBlockAllocator::Malloc(unsigned long size, const AllocInfo& info) {
    Pool* pool = PoolForSize(size);
    if (!pool) return nullptr;
    const unsigned long chunk = pool->mChunkSize;
    // Too much unused space in the chunk is a refusal, not a move to another pool. With the
    // default limit of 256, a 1000-byte chunk serves 744 bytes, but a request for 700 would waste
    // 300 and gets null.
    if (chunk - size > mMaxWaste) return nullptr;
    (void)info;
    return pool->AllocChunk();
}

void* SmallBlockAllocator::Malloc(unsigned long size, unsigned long alignment, unsigned long alignmentOffset,
                                  const AllocInfo& info) {
    // Alignments beyond that of the core blocks and nonzero offsets are not supported and give
    // null.
    if (alignmentOffset != 0 || size > mMaxSmallSize || alignment > mCoreBlockAlignment) return nullptr;
    Pool* pool = PoolForSize(size);
    if (!pool) return nullptr;
    // An alignment of 0 is dealt with here, so the remainders and divisions below never divide by
    // zero.
    if (alignment == 0 || pool->mChunkSize % alignment == 0) return Malloc(size, info);
    // Tries larger pools in turn until one has chunk sizes that are a multiple of the alignment,
    // or enough spare room to move the start. Waste grows with each pool, so exceeding the limit
    // ends the search.
    for (unsigned int i = static_cast<unsigned int>(pool - mPoolArray); i < mPoolCount; ++i) {
        Pool& p = mPoolArray[i];
        const unsigned long slack = p.mChunkSize - size;
        if (p.mChunkSize % alignment == 0) {
            if (slack > mMaxWaste) return nullptr;
            return p.Alloc(size, info);
        }
        // Spare room of one full alignment is enough for any chunk start. For 40 bytes aligned to
        // 32 in a 72-byte chunk at 0x1008, the result is 0x1020; it skips 24 bytes, and 24 + 40
        // still fits in 72.
        if (slack >= alignment) {
            if (slack > mMaxWaste) return nullptr;
            void* chunk = p.Alloc(size, info);
            if (!chunk) return nullptr;
            const uintptr_t a = reinterpret_cast<uintptr_t>(chunk);
            // The caller gets an address inside the chunk, and ChunkStartOf() finds the real start
            // again when it is freed.
            return reinterpret_cast<void*>((a + alignment - 1) / alignment * alignment);
        }
    }
    return nullptr;
}

// Finds the size pool block that holds p. The masked path does no checks and requires a p that
// came from this allocator. With verify set, the main pool is searched and stale, header and waste
// addresses give null.
inline SbaCoreBlock* SmallBlockAllocator::FindSizePoolCoreBlock(const void* p, bool verify) const {
    if (!p || !mMainPool || !mPoolArray) return nullptr;
    SbaCoreBlock* block;
    if (mCoreBlockMask && !verify) {
        // With 2048-byte blocks, 0x12A45 becomes 0x12800, the start of the block and so its
        // header.
        block = reinterpret_cast<SbaCoreBlock*>(reinterpret_cast<uintptr_t>(p) & mCoreBlockMask);
    } else {
        const Pool& main = *mMainPool;
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        SbaCoreBlock* mainBlock = main.mCoreBlockList.mHead;
        while (mainBlock && (a < mainBlock->FirstChunk(main.mChunkSize) || a >= mainBlock->End())) {
            mainBlock = mainBlock->mNext;
        }
        if (!mainBlock) return nullptr;
        block = reinterpret_cast<SbaCoreBlock*>(main.ChunkStartOf(mainBlock, p));
        // The main-pool chunk must be a live size pool core block.
        const Pool* owner = block->mPool;
        // A header that names no pool in the array does not belong to a size pool, so it must not
        // be used as one.
        if (owner < mPoolArray || owner >= mPoolArray + mPoolCount) return nullptr;
        // A free main-pool chunk keeps a stale header; only checked lookups walk for it.
        if (verify && mainBlock->IsFree(block)) return nullptr;
    }
    // Header or waste area; unchecked frees leave this to Pool::Free.
    if (verify && block->mPool->ChunkStart(block, p) == 0) return nullptr;
    return block;
}

// Null is ignored by the lookup. The size argument is unused, because the block header already
// leads to the pool.
void SmallBlockAllocator::Free(void* p, unsigned long) {
    SbaCoreBlock* block = FindSizePoolCoreBlock(p);
    if (block) block->mPool->FreeChunk(block, p);
}

// Always searches instead of masking, so an address from elsewhere gives false. Null counts as
// success.
bool SmallBlockAllocator::FreeSafe(void* p, unsigned long) {
    if (!p) return true;
    SbaCoreBlock* block = FindSizePoolCoreBlock(p, true);
    if (!block) return false;
    block->mPool->Free(block, p);
    return true;
}

// Keeps the block in place if the new size fits without too much waste, otherwise allocates,
// copies and frees. When null comes back, p is still valid and still owned by the caller. Size 0
// does not free p as such; it is passed on like any other size.
void* SmallBlockAllocator::Realloc(void* p, unsigned long size, unsigned long) {
    if (!p) return Malloc(size);
    SbaCoreBlock* block = FindSizePoolCoreBlock(p);
    if (!block) return nullptr;
    Pool* pool = block->mPool;
    const unsigned long chunk = pool->mChunkSize;
    const uintptr_t start = pool->ChunkStart(block, p);
    if (start == 0) return nullptr;
    const unsigned long left = start + chunk - reinterpret_cast<uintptr_t>(p);
    // Sets the size above which a chunk is kept: for 1000-byte chunks and a limit of 256 it is
    // 744. Small chunks use 0, since the subtraction would wrap.
    const unsigned long lower = chunk > mMaxWaste ? chunk - mMaxWaste : 0;
    // An aligned block starts inside its chunk: only the bytes left to the chunk's end count.
    if (size < chunk && size <= left && size > lower) return p;
    void* q = Malloc(size);
    if (!q) return nullptr;
    // The copy must come before the free, which writes a link over the start of the old chunk.
    // Copying stops at the bytes left behind p, so it never reads past the chunk.
    std::memcpy(q, p, size < left ? size : left);
    pool->Free(block, p);
    return q;
}

// Counts from p, not from the chunk start, so an aligned pointer reports just what lies after it.
// 0xFFFFFFFF means that p is in no size pool.
unsigned long SmallBlockAllocator::GetUsableSize(const void* p) const {
    const SbaCoreBlock* block = FindSizePoolCoreBlock(p, true);
    if (!block) return 0xFFFFFFFFUL;
    return block->mPool->ChunkStart(block, p) + block->mPool->mChunkSize - reinterpret_cast<uintptr_t>(p);
}

void* SmallBlockAllocator::ValidateAddress(const void* p, int addressType) const {
    // Ownership is judged by the main pool, so size pool headers and free chunks count as owned
    // too. The stricter types below look at the size pool's chunk.
    if (addressType == kAddressTypeOwned) {
        return mMainPool && mMainPool->FindCoreBlock(p) ? const_cast<void*>(p) : nullptr;
    }
    const SbaCoreBlock* block = FindSizePoolCoreBlock(p, true);
    if (!block) return nullptr;
    const uintptr_t start = block->mPool->ChunkStart(block, p);
    if (block->IsFree(reinterpret_cast<const void*>(start))) return nullptr;
    if (addressType == kAddressTypeAllocated) return reinterpret_cast<void*>(start);
    return start == reinterpret_cast<uintptr_t>(p) ? const_cast<void*>(p) : nullptr;
}

// Returns empty core blocks to the main pool, which may then release a block of its own to the
// core free function.
void SmallBlockAllocator::ShrinkPools() {
    for (unsigned int i = 0; i < mPoolCount; ++i) mPoolArray[i].Shrink();
}

void SmallBlockAllocator::SetOption(int id, int value) {
    // Affects later Malloc() and Realloc() calls. A limit of 0 accepts just requests that match a
    // chunk size exactly.
    if (id == kOptionMaxWaste) mMaxWaste = static_cast<uint16_t>(value);
}

void SmallBlockAllocator::SetTraceFunction(TraceFn fn, void* context) { mCallbacks.mTrace = TraceCallback(fn, context); }

void SmallBlockAllocator::SetAssertionFailureFunction(AssertionFailureFn fn, void* context) {
    mCallbacks.mAssertionFailureFn = fn;
    mCallbacks.mAssertionFailureContext = context;
}

void SmallBlockAllocator::ReportBegin(ReportContext* context, unsigned int filter) {
    if (!context) return;
    std::memset(context, 0, sizeof(*context));
    context->mFilter = filter;
}

// Walks the size pools one after the other; the main pool is not part of the report. Pass the same
// context until null comes back.
const SmallBlockAllocator::ReportRecord* SmallBlockAllocator::ReportNext(ReportContext* context,
                                                                        unsigned int filter) {
    if (!context) return nullptr;
    while (context->mPoolIndex < mPoolCount) {
        if (const ReportRecord* r = mPoolArray[context->mPoolIndex].ReportNext(context, filter)) return r;
        // The filter given to ReportBegin keeps applying to the following pools.
        const unsigned int next = context->mPoolIndex + 1;
        const unsigned int stored = context->mFilter;
        // Clearing the context makes the next pool start from its beginning; the index and the
        // filter are saved around it.
        std::memset(context, 0, sizeof(*context));
        context->mPoolIndex = next;
        context->mFilter = stored;
    }
    return nullptr;
}

// Traces the main pool, each size pool and a summary over the size pools. Main-pool chunks are
// left out of the totals, because they are the core blocks already counted in the size pools.
void SmallBlockAllocator::DumpPools(const TraceCallback* callback) const {
    const TraceCallback& trace = callback ? *callback : mCallbacks.mTrace;
    trace.Tracef(
        "SmallBlockAllocator dump (for CoreBlock pool). This is the main pool whose 'Chunks' are used as 'CoreBlocks' "
        "by all of the individual pools.\n");
    if (mMainPool) {
        mMainPool->TraceStats(&trace);
        mMainPool->TraceMemory(&trace, 6);
    }
    trace.Tracef(
        "\nSmallBlockAllocator dump (for %d pools attached to the CoreBlock pool). 'CoreBlocks' in each of these pools "
        "are 'Chunks' from the main CoreBlock pool.\n",
        static_cast<int>(mPoolCount));
    long total = 0, free = 0, totalBytes = 0, freeBytes = 0, waste = 0, overhead = 0;
    for (unsigned int i = 0; i < mPoolCount; ++i) {
        const Pool& pool = mPoolArray[i];
        pool.TraceStats(&trace);
        pool.TraceMemory(&trace, 6);
        PoolInfo info;
        pool.GetStats(info);
        total += info.mTotalChunks;
        free += info.mFreeChunks;
        totalBytes += info.mTotalChunks * info.mChunkSize;
        freeBytes += info.mFreeChunks * info.mChunkSize;
        waste += info.mWasteBytes;
        // Includes the waste, so the overhead printed below must not be added to the waste figure
        // again.
        overhead += info.mWasteBytes + static_cast<long>(kCoreBlockOverhead) * info.mCoreBlockCount +
                    static_cast<long>(PoolOverhead());
    }
    trace.Tracef(
        "\nSummary (based on current snapshot of all pools):\n Total Chunks = %d (%d bytes)\n Unused Chunks = %d (%d "
        "bytes)\n Waste total (because Chunks don't always divide evenly into CoreBlocks) = %d bytes (%.02f bytes per "
        "Chunk)\n Overhead total (includes waste and CoreBlock headers) = %d bytes (%.02f bytes per Chunk)\n "
        "Unused+overhead per allocated Chunk = %.02f bytes per Chunk\n",
        static_cast<int>(total), static_cast<int>(totalBytes), static_cast<int>(free), static_cast<int>(freeBytes),
        static_cast<int>(waste), SbaRatio(static_cast<double>(waste), static_cast<double>(total)),
        static_cast<int>(overhead), SbaRatio(static_cast<double>(overhead), static_cast<double>(total)),
        SbaRatio(static_cast<double>(freeBytes + overhead), static_cast<double>(total - free)));
}

// An allocator without size pools is valid just if it has no main pool either, as before Init() or
// after Shutdown(). The pools add their own failures to the same count, and *errorCount is
// increased, not overwritten.
bool SmallBlockAllocator::Validate(int* errorCount) const {
    int errors = 0;
    if (mPoolCount == 0) {
        if (mPoolArray) ++errors;
        if (mMainPool) ++errors;
    } else {
        if (!mPoolArray) ++errors;
        for (unsigned int i = 0; i < mPoolCount; ++i) mPoolArray[i].ValidatePool(&errors);
        if (!mMainPool) {
            ++errors;
        } else {
            mMainPool->ValidatePool(&errors);
        }
    }
    if (errorCount) *errorCount += errors;
    return errors == 0;
}

void SmallBlockAllocator::AssertionFailure(const char* expression, int id, const char* description,
                                           const void* data1, const void* data2) {
    if (!mCallbacks.mAssertionFailureFn) return;
    // The pool field is null here, which tells the handler that the failure was raised by the
    // allocator and not by one of its pools.
    AssertionFailureInfo info{this, nullptr, expression, description, data1, data2, id};
    mCallbacks.mAssertionFailureFn(&info, mCallbacks.mAssertionFailureContext);
}

void SmallBlockAllocator::AssertionFailureFunctionDefault(AssertionFailureInfo* info, void*) {
    HPS_ReportAssertion(info ? info->mDescription : nullptr);
}

// As in the pool's version, true means that the condition did not hold.
bool SmallBlockAllocator::Verify(const SmallBlockAllocator*, bool condition, int, const char*, const void*,
                                 const void*) {
    return !condition;
}

}  // namespace Allocator
}  // namespace QX
