// Allocator for many small objects of a few fixed sizes. Each size class is a
// pool of core blocks from the caller's core allocation function; a core block
// is a header followed by equal objects, and its free objects form a list
// threaded through the objects. No per-object header: an object's class is
// known from the core block that holds it. Not thread-safe: callers serialise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QX {
namespace Allocator {

class SmallObjectAllocator {
public:
    enum HeapValidationLevel { kValidateNone = 0, kValidateBasic = 1, kValidateDetail = 2, kValidateFull = 3 };

    enum Option {
        kOptionSizeSlack = 1,
        kOptionCoreBlockAlignment = 3,
        kOptionReleaseEmptyCoreBlocks = 4,
        kOptionReleaseAllocationBlock = 5,
        kOptionReleaseEmptyCoreBlocksPool = 100,  // + pool index
    };

    enum : int { kBlockTypeAllocated = 2, kBlockTypeFree = 4 };
    enum : int { kAddressTypeOwned = -1, kAddressTypeAllocated = 0, kAddressTypeSpecific = 1 };

    static constexpr unsigned int kMaxPoolCount = 32;
    static constexpr unsigned int kMinObjectSize = 8;
    // Header in front of every core block: eight pointer-sized words.
    static constexpr unsigned long kCoreBlockHeaderSize = 8 * sizeof(void*);
    static constexpr size_t kTraceBufferSize = 4000;

    struct Pool;

    struct Parameters {
        Parameters();
        unsigned int mPoolCount;
        unsigned int mObjectSize[kMaxPoolCount];
        unsigned int mCoreBlockSize[kMaxPoolCount];
        unsigned int mUnused;  // stored and reported back only
        unsigned int mSizeSlack;
        unsigned int mMaxObjectSize;
        Pool* mPoolMemory;  // caller's memory for the pool array, or null
    };

    // A free object: its first word links the next free object.
    struct Chunk {
        Chunk* mNext;
    };

    struct CoreBlock {
        CoreBlock* mPrev;
        CoreBlock* mNext;
        Chunk* mFirstObject;
        Chunk* mFreeList;
        Pool* mPool;
        unsigned long mSize;
        unsigned int mFreeCount;
        uint16_t mObjectSize;
        uint16_t mCapacity;
        uint64_t mObjectReciprocal;  // divides offsets by the object size with one multiplication

        bool IsChunkFree(const Chunk* chunk) const;
        // One past the last byte of the object range.
        uintptr_t End() const { return reinterpret_cast<uintptr_t>(this) + mSize; }
        bool HoldsObject(const void* p) const {
            const uintptr_t a = reinterpret_cast<uintptr_t>(p);
            return a >= reinterpret_cast<uintptr_t>(mFirstObject) && a < End();
        }
    };

    // Core blocks ordered by free object count, most free first.
    struct CoreBlockList {
        CoreBlockList() : mHead(nullptr) {}
        bool Contains(const CoreBlock* block) const;
        void PushFront(CoreBlock* block);
        void InsertBefore(CoreBlock* block, CoreBlock* before);
        void InsertAfter(CoreBlock* block, CoreBlock* after);
        void Remove(CoreBlock* block);
        // After an allocation: moves block towards the tail past every following block with more free objects.
        void AdjustCoreBlockPositionMalloc(CoreBlock* block);
        // After a free: moves block towards the head (see the source for the walk).
        void AdjustCoreBlockPositionFree(CoreBlock* block);
        CoreBlock* mHead;
    };

    struct Pool {
        Pool();
        CoreBlockList mCoreBlockList;
        CoreBlock* mAllocationBlock;  // fullest block that still has a free object
        unsigned int mObjectSize;
        unsigned int mObjectAlignment;
        unsigned int mCoreBlockSize;
        bool mReleaseEmptyCoreBlocks;
    };

    struct ReportContext {
        int mFilter;
        Pool* mPool;
        CoreBlock* mCoreBlock;
        uintptr_t mCursor;
        // The last object returned.
        CoreBlock* mObjectCoreBlock;
        unsigned long mCoreBlockSize;
        void* mObject;
        unsigned long mObjectSize;
        uint8_t mBlockType;
    };

    struct AssertionFailureInfo {
        SmallObjectAllocator* mAllocator;
        const char* mExpression;
        int mErrorId;
        const char* mDescription;
        const void* mData1;
        const void* mData2;
    };

    using CoreAllocFn = void* (*)(SmallObjectAllocator*, unsigned long size, unsigned long alignment,
                                  unsigned long alignmentOffset, void* context);
    using CoreFreeFn = void (*)(SmallObjectAllocator*, void* block, void* context);
    using AssertionFailureFn = void (*)(AssertionFailureInfo*, void*);
    using TraceFn = void (*)(const char*, void*);

    SmallObjectAllocator();
    SmallObjectAllocator(const Parameters& parameters, CoreAllocFn coreAllocFn, CoreFreeFn coreFreeFn,
                         void* context);
    ~SmallObjectAllocator();
    SmallObjectAllocator(const SmallObjectAllocator&) = delete;
    SmallObjectAllocator& operator=(const SmallObjectAllocator&) = delete;

    void Construct();
    // Works once until Shutdown. Fails for invalid parameters (pool count outside
    // 1..32, object sizes not ascending multiples of 8) or when memory cannot be had.
    bool Init(const Parameters& parameters, CoreAllocFn coreAllocFn, CoreFreeFn coreFreeFn, void* context);
    bool Shutdown();
    void SetCoreAllocationFunction(CoreAllocFn allocFn, CoreFreeFn freeFn, void* context);
    bool GetParameters(Parameters& parameters) const;

    static unsigned long GetCoreBlockSizeFromCapacity(unsigned long capacity, unsigned long objectSize);
    static unsigned long GetCoreBlockCapacityFromSize(unsigned long coreBlockSize, unsigned long objectSize);

    void SetOption(int id, int value);
    int GetOption(int id) const;

    void* AllocatePoolMemory(unsigned int count);
    void* AllocateCoreBlock(unsigned long size, unsigned long alignment);

    void* Malloc(unsigned long size);
    void* MallocAligned(unsigned long size, unsigned long alignment);
    // oldSize only guides the search; p is unchanged when the object still suits size.
    void* Realloc(void* p, unsigned long size, unsigned long oldSize);
    // size is a hint (0 when unknown) that starts the search at its pool.
    void Free(void* p, unsigned long size = 0);
    CoreBlock* GrowPool(Pool* pool);

    unsigned long GetUsableSize(const void* p, unsigned long sizeHint = 0) const;
    // Start of the object holding p, or null; sets pool and core block.
    void* GetAllocationInfo(const void* p, unsigned long sizeHint, Pool*& pool, CoreBlock*& coreBlock) const;
    void* ValidateAddress(const void* p, int addressType) const;
    bool ValidateHeap(HeapValidationLevel level) const;

    ReportContext* ReportBegin(ReportContext* context, int filter);
    const ReportContext* ReportNext(ReportContext* context, int filter);
    void ReportEnd(ReportContext* context);
    void TraceAllocatedMemory(TraceFn fn, void* context, int filter);
    static bool ChunkMatchesBlockType(const CoreBlock* block, const Chunk* chunk, int filter, bool& allocated);

    void SetAssertionFailureFunction(AssertionFailureFn fn, void* context);
    void SetTraceFunction(TraceFn fn, void* context);
    void AssertionFailure(const char* expression, int id, const char* description, const void* data1,
                          const void* data2);
    // Writes the description and "\n" to standard output, then calls the library's
    // debug break (which by default reports and returns).
    static void AssertionFailureFunctionDefault(AssertionFailureInfo* info, void* context);

private:
    unsigned int PoolIndexForSize(unsigned long size) const;
    void* TakeObject(Pool* pool, CoreBlock* block, Chunk* prev, Chunk* chunk);
    void* TakeAligned(Pool* pool, unsigned long alignment);
    CoreBlock* FindCoreBlock(const void* p, unsigned long sizeHint) const;
    void ReleaseCoreBlock(Pool* pool, CoreBlock* block);
    void FreeToBlock(CoreBlock* block, void* object);

    Pool* mPools;
    unsigned int mPoolCount;
    bool mOwnsPools;
    bool mReleaseAllocationBlock;
    uintptr_t mCoreBlockMask;
    unsigned int mMaxObjectSize;
    unsigned int mSizeTableLength;
    uint8_t* mSizeTable;
    unsigned int mUnused;
    unsigned int mSizeSlack;
    CoreAllocFn mCoreAllocFn;
    CoreFreeFn mCoreFreeFn;
    void* mCoreContext;
    AssertionFailureFn mAssertionFailureFn;
    void* mAssertionFailureContext;
    TraceFn mTraceFn;
    void* mTraceContext;
    char mFieldDelimiter;
    char mRecordDelimiter;
};

}  // namespace Allocator
}  // namespace QX
