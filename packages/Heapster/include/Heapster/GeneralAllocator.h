// General-purpose heap: boundary-tagged chunks carved from core blocks, with
// fast bins, an unsorted bin, size-ordered bins and a top chunk; large
// requests get a memory mapping of their own. With a single core the heap is
// split at a moving fence into a low and a high side. Thread-safe through one
// recursive mutex (option kOptionLocking). Sizes are size_t; every layout
// figure derives from sizeof(size_t) (see README.md for the 64-bit values).
#pragma once

#include <cstddef>
#include <cstdint>

namespace QX {
namespace Allocator {

class GeneralAllocator {
public:
    static constexpr int kTypeId = 0x34AB224B;

    enum Option {
        kOptionLocking = 1,
        kOptionReserved2 = 2,
        kOptionSystemCore = 3,
        kOptionCoreSize = 4,
        kOptionCoreGrowth = 5,
        kOptionFastBinLimit = 6,
        kOptionTrimLimit = 7,
        kOptionTrimKeep = 8,
        kOptionMapThreshold = 9,
        kOptionMapCountMax = 10,
        kOptionFlag11 = 11,
        kOptionMapPageSize = 12,
        kOptionTraceInternal = 13,
        kOptionFailureRetryMax = 14,
        kOptionUseUnsortedBin = 15,
        kOptionFlag16 = 16
    };

    enum AllocFlags : int {
        kAllocFlagNone = 0,
        kAllocFlagHigh = 0x1,
        kAllocFlagEndFit = 0x2,
        kAllocFlagEndFitSearch = 0x4,
        kAllocFlagMapped = 0x8,
        kAllocFlagPreferLow = 0x100,
        kAllocFlagTopFirst = 0x200,
        kAllocFlagForceAligned = 0x400,
        kAllocFlagOtherSideTried = 0x40000000,
        kAllocFlagInternal = static_cast<int>(0x80000000u)
    };

    enum HeapValidationLevel { kValidateNone = 0, kValidateBasic = 1, kValidateDetail = 2, kValidateFull = 3 };

    enum BlockType {
        kBlockTypeNone = 0,
        kBlockAllocated = 0x2,
        kBlockFree = 0x4,
        kBlockCore = 0x8,
        kBlockInternal = 0x10,
        kBlockAll = 0x1E
    };

    // Address types of ValidateAddress.
    enum AddressType { kAddressTypeOwned = -1, kAddressTypeAllocated = 0, kAddressTypeSpecific = 1 };

    enum GAError {
        kGAErrorUnknown, kGAErrorOS, kGAErrorInternal, kGAErrorUninitializedHeap, kGAErrorCorruptedHeap,
        kGAErrorCorruptedChunk, kGAErrorChunkFillError, kGAErrorChunkOutsideHeap, kGAErrorInvalidReportContext,
        kGAErrorSnapshotMemoryExhaustion, kGAErrorTraceMemoryExhaustion, kGAErrorRequestedSizeTooLarge,
        kGAErrorRequestedAlignmentInvalid, kGAErrorInvalidCoreBlock, kGAErrorBadUserPtr, kGAErrorInvalidInput,
        kGAErrorCount
    };
    static const char* const kGAErrorText[kGAErrorCount];

    // The heap's memory format: a chunk starts 2 * sizeof(size_t) before the user pointer.
    // mPrevSize is meaningful only while the previous chunk is free; a free chunk keeps
    // its list links where the user data would start.
    struct Chunk {
        size_t mPrevSize;
        size_t mSize;
        Chunk* mpNext;
        Chunk* mpPrev;
    };

    using CoreFreeFunction = size_t (*)(GeneralAllocator* allocator, void* core, size_t size, void* context);

    // Record at the start of every core.
    struct CoreBlock {
        Chunk* mpFirstChunk;
        size_t mnSize;
        size_t mnSizeCopy;
        bool mbMMapped;
        bool mbShouldFree;   // releasable by TrimCore, Shutdown and FreeCore
        bool mbOwned;        // released by Shutdown and a forced FreeCore
        bool mbShouldTrim;
        CoreFreeFunction mpCoreFreeFunction;
        void* mpCoreFreeFunctionContext;
        CoreBlock* mpNext;
        CoreBlock* mpPrev;
    };

    struct BlockInfo {
        const CoreBlock* mpCore;
        const void* mpBlock;   // chunk address (a core: its first chunk)
        size_t mnBlockSize;
        const void* mpData;
        size_t mnDataSize;
        char mBlockType;
        char mbMemoryMapped;
    };

    // Report context / heap snapshot. A live context holds exactly one entry.
    struct Snapshot {
        static constexpr uint32_t kMagic = 0x534E4150;
        Snapshot(size_t size, int blockTypes);
        uint32_t mnMagic;
        uint32_t mnBlockTypes;
        size_t mnSize;
        bool mbUserAllocated;
        bool mbReport;
        bool mbLive;
        bool mbLiveCoreReported;
        const CoreBlock* mpLiveCore;
        const Chunk* mpLiveChunk;
        const Chunk* mpLiveMMapTrailer;
        size_t mnBlockInfoCount;
        size_t mnBlockInfoIndex;
        BlockInfo mBlockInfo[1];
    };
    static constexpr size_t kLiveSnapshotSize = sizeof(Snapshot);
    static size_t SnapshotSizeForCount(size_t count) {
        return offsetof(Snapshot, mBlockInfo) + sizeof(BlockInfo) * (count + 5);
    }

    struct AssertionFailureInfo {
        const GeneralAllocator* mpGeneralAllocator;
        const char* mpExpression;
        int mnErrorId;
        const char* mpDescription;
        const void* mpData;
        const void* mpExtra;
    };
    using AssertionFailureInfoFunction = void (*)(AssertionFailureInfo* info, void* context);
    using AssertionFailureFunction = void (*)(const char* text, void* context);

    // Hook record; accepted by SetHookFunction and never called by this heap.
    struct HookInfo {
        char mbEntry;
        int mHookType;     // 0 allocation, 1 free
        int mAllocationType;
        size_t mnSizeInputTotal;
        const void* mpDataInput;
        size_t mnCountInput;
        size_t mnSizeInput;
        size_t mnAlignmentInput;
        int mnAllocationFlags;
        void* mpDataOutput;
        size_t mnAlignmentOffsetInput;
    };
    using HookFunction = void (*)(const HookInfo* info, void* context);

    using MallocFailureFunction = bool (*)(GeneralAllocator* allocator, size_t requestedSize, size_t neededSize,
                                           void* context);
    using TraceFunction = void (*)(const char* text, void* context);
    using ReportFunction = bool (*)(const BlockInfo* info, void* context);

    struct InitCallbackNode {
        void (*mpFunction)(GeneralAllocator* allocator, bool init, void* context);
        void* mpContext;
        InitCallbackNode* mpNext;
    };
    static InitCallbackNode* mpInitCallbackNode;

    GeneralAllocator(void* core = nullptr, size_t coreSize = 0, bool shouldFreeCore = true, bool shouldTrimCore = false,
                     CoreFreeFunction freeFunction = nullptr, void* freeContext = nullptr);
    ~GeneralAllocator();
    GeneralAllocator(const GeneralAllocator&) = delete;
    GeneralAllocator& operator=(const GeneralAllocator&) = delete;

    bool Init(void* core = nullptr, size_t coreSize = 0, bool shouldFreeCore = true, bool shouldTrimCore = false,
              CoreFreeFunction freeFunction = nullptr, void* freeContext = nullptr);
    bool Shutdown();
    bool AddCore(void* core, size_t size, bool shouldFreeCore = false, bool shouldTrimCore = false,
                 CoreFreeFunction freeFunction = nullptr, void* freeContext = nullptr);
    void SetOption(int option, int value);
    static void SetInitCallback(InitCallbackNode* node, bool add);
    void SetMallocFailureFunction(MallocFailureFunction fn, void* context);
    void SetHookFunction(HookFunction fn, void* context);
    void SetTraceFunction(TraceFunction fn, void* context);
    TraceFunction GetTraceFunction(void** context);
    void SetTraceFieldDelimiters(unsigned char field, unsigned char record);
    void SetAssertionFailureFunction(AssertionFailureInfoFunction fn, void* context);
    void SetAssertionFailureFunction(AssertionFailureFunction fn, void* context);
    void AssertionFailure(const char* expression, int errorId, const char* description, const void* data,
                          const void* extra) const;
    // Writes the description and a blank line to standard output, then HPS_DebugBreak
    // (which returns unless a raising handler is installed).
    static void AssertionFailureFunctionDefault(AssertionFailureInfo* info, void* context);
    void SetAutoHeapValidation(HeapValidationLevel level, size_t frequency);
    void Lock(bool lock);
    void* AsInterface(int typeId);

    // Allocation. Null means failure; requests too large to represent fail.
    void* Malloc(size_t size, int flags = 0);
    void* Calloc(size_t count, size_t size, int flags = 0);
    void* Realloc(void* p, size_t size, int flags = 0);
    void Free(void* p);
    void* MallocAligned(size_t size, size_t alignment, size_t alignmentOffset = 0, int flags = 0);
    void** MallocMultiple(size_t count, const size_t* sizes, void** results, int flags = 0);
    void** MallocMultiple(size_t count, size_t size, void** results, int flags = 0);

    void* MallocInternal(size_t size, int flags = 0);
    void* CallocInternal(size_t count, size_t size, int flags = 0);
    void* ReallocInternal(void* p, size_t size, int flags = 0);
    void FreeInternal(void* p);
    void* MallocAlignedInternal(size_t size, size_t alignment, size_t alignmentOffset = 0, int flags = 0);
    void** MallocMultipleInternal(size_t count, size_t sizeCount, const size_t* sizes, void** results, int flags);

    size_t GetLargestFreeBlock(bool clearCache = false);
    size_t GetBlockSize(const void* p, bool = false) const;
    size_t GetUsableSize(const void* p) const;
    void ClearCache();
    size_t TrimCore(size_t keep);
    bool FreeCore(CoreBlock* core, bool force);
    int GetDataPreview(const void* data, size_t size, char* text, char16_t* wideText, size_t capacity) const;
    bool IsAddressHigh(const void* p) const;
    CoreBlock* FindCoreBlockForAddress(const void* p) const;

    // Validation, description and walking.
    bool ValidateHeap(HeapValidationLevel level);
    size_t CheckState(HeapValidationLevel level);
    bool ValidateChunk(const void* chunk, HeapValidationLevel level);
    const void* ValidateAddress(const void* p, int addressType);
    size_t CheckChunk(const Chunk* chunk);
    size_t CheckUsedChunk(const Chunk* chunk);
    size_t CheckFreeChunk(const Chunk* chunk);
    size_t CheckMallocedChunk(const Chunk* chunk, size_t requestSize, bool checkPrevInUse);
    size_t CheckRemallocedChunk(const Chunk* chunk, size_t requestSize);
    size_t CheckMMappedChunk(const Chunk* chunk);
    int FindChunkBin(const Chunk* chunk) const;
    const Chunk* FindPriorChunk(const Chunk* chunk) const;
    size_t DescribeChunk(const Chunk* chunk, char* buffer, size_t capacity, bool appendRecordDelimiter);
    size_t DescribeData(const void* p, char* buffer, size_t capacity);
    Snapshot* TakeSnapshot(int blockTypes, bool copy, void* memory = nullptr, size_t memorySize = 0);
    void FreeSnapshot(Snapshot* snapshot);
    Snapshot* ReportBegin(void* context, int blockTypes, bool copy, void* memory = nullptr, size_t memorySize = 0);
    const BlockInfo* ReportNext(void* context, int blockTypes = kBlockAll);
    void ReportEnd(void* context);
    bool ReportHeap(ReportFunction callback, void* context, int blockTypes, bool copy, void* memory = nullptr,
                    size_t memorySize = 0);
    void TraceAllocatedMemory(TraceFunction trace = nullptr, void* context = nullptr, void* memory = nullptr,
                              size_t memorySize = 0, int blockTypes = kBlockAllocated);
    bool ChunkMatchesBlockType(const Chunk* chunk, int blockTypes) const;
    void GetBlockInfoForChunk(const Chunk* chunk, BlockInfo* info, const CoreBlock* core) const;
    void GetBlockInfoForCoreBlock(const CoreBlock* core, BlockInfo* info) const;

protected:
    friend class GeneralAllocatorDebug;
    class ScopedLock;

    // Bookkeeping of one allocation attempt loop.
    void* MallocInternalImpl(size_t size, int flags);
    Chunk* AllocateFromBinsAndTop(size_t nb, int flags);
    Chunk* AllocateFromTop(size_t nb, bool high);
    void* MMapMalloc(size_t nb);
    void MMapFree(Chunk* chunk);
    void* MMapAllocInternal(size_t length, size_t* roundedLength);
    void MMapFreeInternal(void* address, size_t length);
    void ClearFastBins();
    void ConsolidateChunk(Chunk* chunk);  // frees a chunk through the coalescing path
    void PlaceUnsortedChunkInBin(Chunk* chunk);
    void LinkToUnsorted(Chunk* chunk);
    void UnlinkFromBin(Chunk* chunk);
    void MarkBin(int bin);
    bool ChunkMatchesLowHigh(bool high, const Chunk* chunk, size_t size) const;
    void AdjustHighFence();
    void SetNewTopChunk(Chunk* chunk, bool keepOld);
    void AdjustTopChunk(Chunk* chunk, size_t size);
    void FindAndSetNewTopChunk();
    bool HasTop() const;
    Chunk* SplitAndReturn(Chunk* victim, size_t nb, bool makeLastRemainder);
    void SplitChunkTail(Chunk* chunk, size_t nb);
    Chunk* AddCoreInternal(size_t minimum);
    Chunk* ExtendCoreInternal(size_t size);
    void MakeChunkFromCore(CoreBlock* core, void* memory, size_t size);
    void LinkCoreBlock(CoreBlock* core, CoreBlock* after);
    void UnlinkCoreBlock(CoreBlock* core);
    void ReleaseCoreMemory(CoreBlock* core);
    bool GetChunkIsFenceChunk(const Chunk* chunk) const;
    bool IsChunkInMMapList(const Chunk* chunk) const;
    bool CallMallocFailureFunction(size_t requested, size_t needed);
    void ClearBins();
    void LockInternal();
    void UnlockInternal();
    void SetLocking(bool on);
    bool InitInternalCheck();
    bool SnapshotNextLive(Snapshot* snapshot, int blockTypes);
    size_t CheckStateInternal(HeapValidationLevel level);
    void* MallocAlignedEndFit(size_t nb, size_t alignment, size_t offset, int flags);
    void SplitChunkAligned(Chunk* chunk, uintptr_t blockChunk, size_t nb);

    bool mbInitialized;
    size_t mnFastBinLimit;  // largest fast chunk size; bit 0: some fast bin holds chunks
    Chunk* mpFastBins[10];
    Chunk mBins[128];       // list heads; bin 1 is the unsorted bin
    uint32_t mBinMap[4];
    Chunk* mpTop;           // &mBins[1] when there is no top chunk
    Chunk* mpLastRemainder;
    CoreBlock mHeadCoreBlock;
    char* mpHighFence;      // null: no high/low split
    bool mbHighFenceFixed;
    bool mbSystemCoreEnabled;
    size_t mnCoreIncrementSize;
    size_t mnCoreGrowthSize;
    size_t mnTrimThreshold;
    size_t mnTrimKeep;
    size_t mnMMapThreshold;
    size_t mnMMapMaxAllowed;
    bool mbFlag11;
    size_t mnMMapPageSize;
    bool mbTraceInternal;
    int mnMaxMallocFailureCount;
    bool mbUseUnsortedBin;
    bool mbFlag16;
    size_t mnMMapCount;
    size_t mnMMapMallocTotal;
    Chunk mHeadMMapChunk;   // head of the list of memory-mapped chunk trailers
    MallocFailureFunction mpMallocFailureFunction;
    void* mpMallocFailureFunctionContext;
    AssertionFailureInfoFunction mpAssertionFailureFunction;
    void* mpAssertionFailureFunctionContext;
    TraceFunction mpTraceFunction;
    void* mpTraceFunctionContext;
    unsigned char mcTraceFieldDelimiter;
    unsigned char mcTraceRecordDelimiter;
    HeapValidationLevel mnAutoHeapValidationLevel;
    size_t mnAutoHeapValidationFrequency;
    size_t mnAutoHeapValidationEventCount;
    size_t mnPageSize;
    void* mpMutex;
    alignas(16) unsigned char mMutexData[64];
    int mnMutexLockDepth;
    unsigned char mnFillFree;
    unsigned char mnFillDelayedFree;
    unsigned char mnFillNew;
    unsigned char mnFillGuard;
    unsigned char mnFillUnused;
    bool mbInitCallbacksCalled;
    bool mbHeapValidationActive;
    int mnCheckChunkDepth;
};

// Process-wide default heaps used by the fixed-size and stack allocators.
extern GeneralAllocator* gpQXGeneralAllocator;
class GeneralAllocatorDebug;
extern GeneralAllocatorDebug* gpQXGeneralAllocatorDebug;
void SetGeneralAllocator(GeneralAllocator* allocator);

}  // namespace Allocator
}  // namespace QX
