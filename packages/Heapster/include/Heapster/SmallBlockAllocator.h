// Two-level allocator for small blocks. The main (CoreBlock) pool obtains large
// blocks from the caller's core allocation function and cuts them into chunks of
// the core block size; every size pool takes one such chunk as a core block and
// cuts it into chunks of its own size. Blocks carry no header: a block's pool is
// found from the core block that holds it. Requests above the largest small size,
// or that would waste more than the maximum waste in their chunk, fail with null.
// Not thread-safe: callers serialise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Heapster/AllocInfo.h"

namespace QX {
namespace Allocator {

class SmallBlockAllocator {
public:
    struct AssertionFailureInfo;
    struct ChunkInfo;
    class Pool;

    using CoreAllocFn = void* (*)(SmallBlockAllocator*, unsigned long size, unsigned long alignment,
                                  unsigned long alignmentOffset, void* context);
    using CoreFreeFn = void (*)(SmallBlockAllocator*, void* block, void* context);
    using AssertionFailureFn = void (*)(AssertionFailureInfo*, void*);
    using TraceFn = void (*)(const char*, void*);
    using AuditFn = void (*)(const ChunkInfo*, void*);

    enum Option { kOptionMaxWaste = 3 };
    enum : int { kAddressTypeOwned = -1, kAddressTypeAllocated = 0, kAddressTypeSpecific = 1 };
    // Report filter bits and record kinds.
    enum : unsigned int { kReportPool = 1, kReportCoreBlock = 2, kReportAllocated = 4, kReportFree = 8 };
    enum HookType { kHookTypeAlloc = 0, kHookTypeFree = 1 };

    // Header in front of every core block: eight pointer-sized words.
    static constexpr unsigned long kCoreBlockOverhead = 8 * sizeof(void*);
    static constexpr size_t kTraceBufferSize = 1024;

    struct Parameters {
        Parameters();
        // Sets the five sizes; null pool sizes, derived maximum; a step below 4 becomes 4.
        Parameters(uint16_t coreBlockSize, uint16_t initMemCoreBlocks, uint16_t growCount, uint16_t sizeStep,
                   uint16_t coreBlockAlignment);
        uint16_t mCoreBlockSize;
        uint16_t initMemCoreBlocks;
        uint16_t mGrowCount;
        uint16_t mSizeStep;
        const uint16_t* mPoolSizes;  // zero-terminated, ascending; null derives them
        uint16_t mCoreBlockAlignment;
        uint16_t mMaxSmallSize;  // 0: (core block size - overhead) / 2
    };

    struct TraceCallback {
        TraceCallback() : mTraceFn(nullptr), mContext(nullptr) {}
        TraceCallback(TraceFn fn, void* context) : mTraceFn(fn), mContext(context) {}
        // Formats into a 1024-character buffer (cut to fit), passes it on and
        // returns the length passed.
        int Tracef(const char* format, ...) const __attribute__((format(printf, 2, 3)));
        TraceFn mTraceFn;
        void* mContext;
    };

    struct Callbacks {
        explicit Callbacks(SmallBlockAllocator* allocator);
        SmallBlockAllocator* mAllocator;
        TraceCallback mTrace;
        CoreAllocFn mCoreAllocFn;
        CoreFreeFn mCoreFreeFn;
        void* mCoreContext;
        void* mUser;
        AssertionFailureFn mAssertionFailureFn;
        void* mAssertionFailureContext;
        void* mSpare[2];
    };

    struct AssertionFailureInfo {
        SmallBlockAllocator* mAllocator;
        Pool* mPool;
        const char* mExpression;
        const char* mDescription;
        const void* mData1;
        const void* mData2;
        int mErrorId;
    };

    struct HookInfo {
        HookInfo(HookType type, unsigned long size) : mType(type), mSize(size) {}
        HookType mType;
        unsigned long mSize;
    };

    struct PoolInfo {
        long mUnused;
        long mCoreBlockCount;
        long mTotalChunks;
        long mFreeChunks;
        long mChunkSize;
        long mWasteBytes;
        long mTotalBytes;
        long mHighWater1;  // always -1
        long mHighWater2;  // always -1
    };

    struct CoreBlockRecord {
        const void* mCoreBlock;
        unsigned long mBlockSize;
        unsigned long mChunkSize;
        unsigned long mCapacity;
        unsigned long mFreeCount;
        unsigned long mUnset[4];
    };

    struct ChunkInfo {
        const void* mCoreBlock;
        const void* mChunk;
        unsigned long mCoreBlockSize;
        unsigned long mRealSize;
        unsigned long mSize;
        unsigned long mReserved;
        const char* mName;
        const char* mFile;
        long mLine;
    };

    // The last item a report returned; mKind tells which view is valid.
    struct ReportRecord {
        union {
            PoolInfo mPool;
            CoreBlockRecord mCoreBlock;
            ChunkInfo mChunk;
        };
        uint8_t mKind;
    };

    struct ReportContext {
        Pool* mPool;
        void* mCoreBlock;
        uintptr_t mCursor;  // next chunk; 0 before the current core block is entered
        unsigned int mPoolIndex;
        unsigned int mFilter;
        ReportRecord mRecord;
    };

    class Pool {
    public:
        struct CoreBlock {
            CoreBlock* mNext;
            CoreBlock* mPrev;
            Pool* mPool;
            void* mFreeList;
            uintptr_t mZero;
            unsigned long mSize;
            uint16_t mCapacity;
            uint16_t mFreeCount;
            uint32_t mSpare;
            uint64_t mChunkReciprocal;  // divides offsets by the chunk size with one multiplication

            bool IsFree(const void* chunk) const;
            uintptr_t End() const { return reinterpret_cast<uintptr_t>(this) + mSize; }
            uintptr_t FirstChunk(unsigned long chunkSize) const { return End() - mCapacity * chunkSize; }
        };

        struct CoreBlockList {
            CoreBlockList() : mHead(nullptr) {}
            void PushFront(CoreBlock* block);
            void InsertBefore(CoreBlock* block, CoreBlock* before);
            void Remove(CoreBlock* block);
            void AdjustCoreBlockPositionFree(CoreBlock* block);
            CoreBlock* mHead;
        };

        explicit Pool(Callbacks& callbacks);
        ~Pool();
        Pool(const Pool&) = delete;
        Pool& operator=(const Pool&) = delete;

        void Construct();
        // Main pool: core blocks from the core allocation function; makes its first growth.
        void Init(uint16_t chunkSize, uint16_t initialCount, uint16_t growCount, uint16_t alignment);
        // Nested pool: core blocks are chunks of parent.
        void Init(uint16_t chunkSize, Pool* parent);
        // Hands every core block back and clears the set-up bit.
        void TearDown();

        void SetOption(int id, int value);
        void EnableExtensions() {}
        int SetGroupId(int) { return 0; }
        int GetGroupId() const { return 0; }
        int Audit(int, AuditFn, void*) { return 0; }

        void* Alloc(unsigned long size, const AllocInfo& info = AllocInfo::NULLREF);
        CoreBlock* Grow();
        void* AllocateCoreBlock(unsigned int& size);
        void Free(CoreBlock* block, void* p);
        // Finds p among the pool's own core blocks; false when none holds it.
        bool Free(void* p);
        void FreeCoreBlock(void* block);
        void Shrink();

        // Main-pool lookups: the main-pool chunk (a size pool's core block) holding p.
        CoreBlock* GetNestedCoreBlockFromMem(const void* p) const;
        Pool* NestedCoreBlockGetPool(const void* p) const;
        unsigned long NestedCoreBlockGetUsableSize(const void* p) const;
        bool NestedCoreBlockFree(void* p);

        bool GetStats(PoolInfo& info) const;
        bool GetHighWaterMarkStats(PoolInfo&) const { return false; }
        void* ValidateAddress(const void* p, int addressType) const;
        bool ValidatePool(int* errorCount) const;
        static bool Verify(const SmallBlockAllocator* allocator, bool condition, int id, const char* expression,
                           const void* data1, const void* data2);

        void ReportBegin(ReportContext* context, unsigned int filter);
        const ReportRecord* ReportNext(ReportContext* context, unsigned int filter);
        void ReportEnd(ReportContext* context);
        void TraceMemory(const TraceCallback* callback, unsigned int flags) const;
        void TraceStats(const TraceCallback* callback) const;
        void AssertionFailure(const char* expression, int id, const char* description, const void* data1,
                              const void* data2);

        bool IsMain() const { return (mFlags & kKindMain) != 0; }
        uint16_t ChunkSize() const { return mChunkSize; }
        CoreBlock* Head() const { return mCoreBlockList.mHead; }
        CoreBlock* AllocationBlock() const { return mAllocationBlock; }
        bool IsSetUp() const { return (mFlags & kSetUp) != 0; }

        // Core block holding p in its chunk area, among this pool's blocks.
        CoreBlock* FindCoreBlock(const void* p) const;
        // Start of the chunk holding p (chunks are counted from the block's end), or 0.
        uintptr_t ChunkStart(const CoreBlock* block, const void* p) const;

    private:
        friend class SmallBlockAllocator;
        // Inline twins of Alloc, Free and ChunkStart for the allocator's hot paths.
        void* AllocChunk();
        void FreeChunk(CoreBlock* block, void* p);
        uintptr_t ChunkStartOf(const CoreBlock* block, const void* p) const;
        enum : uint8_t { kSetUp = 1, kKindMain = 2, kKindNested = 4 };

        Callbacks* mCallbacks;
        CoreBlockList mCoreBlockList;
        CoreBlock* mAllocationBlock;
        void* mHighWaterMark;
        union {
            struct {
                uint16_t mGrowCount;
                uint16_t mAlignment;
            } mMain;
            Pool* mParent;
        };
        uint16_t mChunkSize;
        bool mRelease;
        uint8_t mFlags;
    };

    SmallBlockAllocator();
    SmallBlockAllocator(Parameters* parameters, CoreAllocFn coreAllocFn, CoreFreeFn coreFreeFn, void* context,
                        void* user);
    virtual ~SmallBlockAllocator();
    SmallBlockAllocator(const SmallBlockAllocator&) = delete;
    SmallBlockAllocator& operator=(const SmallBlockAllocator&) = delete;

    // Needs parameters and a core allocation function; false when they are
    // missing or invalid, when already set up, or when the main pool record
    // cannot be had.
    bool Init(Parameters* parameters, CoreAllocFn coreAllocFn, CoreFreeFn coreFreeFn, void* context, void* user);
    virtual void Shutdown();

    void* Malloc(unsigned long size, const AllocInfo& info = AllocInfo::NULLREF);
    void* Malloc(unsigned long size, unsigned long alignment, unsigned long alignmentOffset,
                 const AllocInfo& info = AllocInfo::NULLREF);
    // p stays when size is below its chunk size, within the maximum waste of it,
    // and no more than the bytes from p to the end of its chunk.
    void* Realloc(void* p, unsigned long size, unsigned long oldSize = 0);
    void Free(void* p, unsigned long size = 0);
    bool FreeSafe(void* p, unsigned long size = 0);

    unsigned long GetUsableSize(const void* p) const;
    void* ValidateAddress(const void* p, int addressType) const;
    void ShrinkPools();

    void SetOption(int id, int value);
    void SetTraceFunction(TraceFn fn, void* context);
    void SetAssertionFailureFunction(AssertionFailureFn fn, void* context);
    int SetGroupId(int) { return 0; }
    int GetGroupId() const { return 0; }
    int Audit(int, AuditFn, void*) { return 0; }

    void ReportBegin(ReportContext* context, unsigned int filter);
    const ReportRecord* ReportNext(ReportContext* context, unsigned int filter);
    void ReportEnd(ReportContext*) {}
    void DumpPools(const TraceCallback* callback = nullptr) const;
    bool Validate(int* errorCount) const;

    void AssertionFailure(const char* expression, int id, const char* description, const void* data1,
                          const void* data2);
    // Writes the description and "\n" to standard output, then calls the library's
    // debug break (which by default reports and returns).
    static void AssertionFailureFunctionDefault(AssertionFailureInfo* info, void* context);
    static bool Verify(const SmallBlockAllocator* allocator, bool condition, int id, const char* expression,
                       const void* data1, const void* data2);

    static uint16_t GetMaxAlignment(uint16_t size, uint16_t alignment);
    static unsigned long CoreBlockOverhead() { return kCoreBlockOverhead; }
    static unsigned long PoolOverhead() { return sizeof(Pool); }

    unsigned int PoolCount() const { return mPoolCount; }
    const Pool* SizePool(unsigned int index) const { return index < mPoolCount ? &mPoolArray[index] : nullptr; }
    const Pool* MainPool() const { return mMainPool; }
    uint16_t MaxSmallSize() const { return mMaxSmallSize; }

private:
    friend class Pool;
    Pool* PoolForSize(unsigned long size) const;
    // The size pool core block holding p (chunk area only), or null. With the core
    // block mask the fast path trusts p; verify searches the main pool instead.
    Pool::CoreBlock* FindSizePoolCoreBlock(const void* p, bool verify = false) const;
    void ReclaimSizePoolBlocks();

    Callbacks mCallbacks;
    Pool* mMainPool;
    Pool* mPoolArray;
    unsigned int mPoolCount;
    uintptr_t mCoreBlockMask;
    uint16_t mMaxSmallSize;
    uint16_t mCoreBlockAlignment;
    uint16_t mMaxWaste;
    uint16_t mSizeStep;
    int mSizeStepShift;  // log2 of the step when it is a power of two, else -1
    uint16_t* mSizeTable;
    unsigned int mSizeTableLength;
};

}  // namespace Allocator
}  // namespace QX
