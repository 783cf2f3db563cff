// Allocator for address ranges that it never reads or writes. Callers hand in
// cores by address and size; every record (blocks, cores, the hash table of
// allocated blocks) lives in memory from the caller's local allocation function.
// Addresses are plain numbers to this allocator: it compares, adds and aligns
// them, and touches managed memory only through the caller's copy function in
// Realloc and the data preview of a block description (option 4).
//
// Failures return the configurable null address (option 8), so a managed range
// may include address 0. Sizes are multiples of the 16-byte granule.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace QX {
namespace Allocator {

class NonLocalAllocator {
public:
    enum HeapValidationLevel { kValidateNone = 0, kValidateBasic = 1, kValidateDetail = 2, kValidateFull = 3 };
    enum MetricType { kMetricAll = 0, kMetricOverhead = 1, kMetricDebugData = 2, kMetricUser = 3 };

    enum Option {
        kOptionEnableThreadSafety = 1,
        kOptionNone2 = 2,
        kOptionMaxMallocFailureCount = 3,
        kOptionEnableDataPreview = 4,
        kOptionFlag5 = 5,
        kOptionNone6 = 6,
        kOptionMinSplitSize = 7,
        kOptionNullAddress = 8,
    };

    enum : int { kAllocFlagHigh = 1, kAllocFlagExactFit = 4 };
    enum : int { kBlockTypeAllocated = 2, kBlockTypeFree = 4, kBlockTypeCore = 8 };
    enum : int { kAddressTypeOwned = -1, kAddressTypeAllocated = 0, kAddressTypeSpecific = 1 };

    static constexpr unsigned long kGranule = 16;
    static constexpr unsigned long kMinHashTableSize = 4096;
    static constexpr int kBinCount = 8;
    // Requests of this many bytes and more are refused before rounding.
    static constexpr unsigned long kMaxRequestSize = ~0UL - 16;
    static constexpr size_t kTraceBufferSize = 4000;

    // Block record. Size bit 0 is the in-use flag. The list links serve the free
    // list (previous, next) while free and the hash chain (next) while allocated.
    struct Node {
        uintptr_t mStart;
        uintptr_t mSize;
        uintptr_t mData;
        Node* mPrev;
        Node* mNext;
        Node* mListPrev;
        Node* mListNext;
        uintptr_t mUser;

        unsigned long Size() const { return mSize & ~uintptr_t(1); }
        bool InUse() const { return (mSize & 1) != 0; }
        uintptr_t End() const { return mStart + Size(); }
        // Links newNode after this one, covering [start + size, end).
        void SplitNext(unsigned long size, Node* newNode);
        // Links newNode in front, covering [start, start + size); this node moves up by size.
        void SplitPrev(unsigned long size, Node* newNode);
        // Absorbs next (which must follow this node) and returns it for disposal.
        Node* CoalesceWithNext(Node* next);
    };

    using LocalAllocFn = void* (*)(NonLocalAllocator*, unsigned long size, void* context);
    using LocalFreeFn = unsigned long (*)(NonLocalAllocator*, void* p, unsigned long size, void* context);
    using CoreFreeFn = LocalFreeFn;
    using MallocFailureFn = bool (*)(NonLocalAllocator*, unsigned long requested, unsigned long rounded,
                                     void* context);
    using MemcpyFn = void* (*)(void*, const void*, unsigned long);
    using MemsetFn = void* (*)(void*, int, unsigned long);
    using MemoryFillCheckFn = bool (*)(const unsigned char*, unsigned long, unsigned char);
    using TraceFn = void (*)(const char*, void*);

    // Core record: the sentinel of its core's block ring (previous = last block,
    // next = first block; list links = previous and next core). Its size always
    // carries the in-use bit so that merging stops at the core's ends.
    struct CoreBlock : Node {
        CoreFreeFn mCoreFreeFn;
        void* mCoreFreeContext;
    };

    // Allocated blocks keyed by data address; chained through Node::mListNext.
    class HashTable {
    public:
        HashTable();
        ~HashTable();
        HashTable(const HashTable&) = delete;
        HashTable& operator=(const HashTable&) = delete;

        void SetAllocationFunction(NonLocalAllocator* owner, LocalAllocFn allocFn, LocalFreeFn freeFn,
                                   void* context);
        // Empties every bucket; with freeTable the bucket array goes back too.
        void Clear(bool freeTable);
        // Moves every entry into a new array of bucketCount buckets; keeps the old
        // table when the array cannot be had. Always true.
        bool ReHash(unsigned long bucketCount);
        // Grows as needed and pushes the node; false when no bucket array exists.
        bool Insert(Node* node);
        Node* Find(const void* address) const;
        bool Remove(Node* node);
        Node* Remove(const void* address);

        Node** mTable;
        unsigned long mBucketCount;
        unsigned long mMinBucketCount;
        unsigned long mElementCount;
        NonLocalAllocator* mOwner;
        LocalAllocFn mAllocFn;
        LocalFreeFn mFreeFn;
        void* mContext;
        bool mReHashing;

    private:
        unsigned long BucketOf(uintptr_t address) const { return (address >> 4) % mBucketCount; }
    };

    struct BlockInfo {
        uintptr_t mCore;
        const Node* mNode;
        unsigned long mBlockSize;
        uintptr_t mData;
        unsigned long mDataSize;
        uint8_t mBlockType;
    };

    struct ReportContext {
        int mFilter;
        const CoreBlock* mCore;
        const Node* mNode;
        BlockInfo mBlockInfo;
    };

    struct AssertionFailureInfo {
        NonLocalAllocator* mAllocator;
        const char* mExpression;
        int mErrorId;
        const char* mDescription;
        const void* mData1;
        const void* mData2;
    };

    // Accepted by SetHookFunction and never called.
    struct HookInfo {
        int mHookType;
        unsigned long mSize;
    };

    using AssertionFailureFn = void (*)(AssertionFailureInfo*, void*);
    using HookFn = void (*)(const HookInfo*, void*);
    using ReportFn = bool (*)(const BlockInfo*, void*);

    NonLocalAllocator();
    NonLocalAllocator(LocalAllocFn allocFn, LocalFreeFn freeFn, void* context, void* core, unsigned long coreSize,
                      CoreFreeFn coreFreeFn, void* coreFreeContext, unsigned long hashTableSize);
    ~NonLocalAllocator();
    NonLocalAllocator(const NonLocalAllocator&) = delete;
    NonLocalAllocator& operator=(const NonLocalAllocator&) = delete;

    void Construct();
    bool Init(LocalAllocFn allocFn, LocalFreeFn freeFn, void* context, void* core, unsigned long coreSize,
              CoreFreeFn coreFreeFn, void* coreFreeContext, unsigned long hashTableSize);
    bool Shutdown();

    void SetLocalAllocationFunction(LocalAllocFn allocFn, LocalFreeFn freeFn, void* context);
    void SetLocalDebugAllocationFunction(LocalAllocFn allocFn, LocalFreeFn freeFn, void* context);
    void SetMallocFailureFunction(MallocFailureFn fn, void* context);
    void SetMemcpyFunction(MemcpyFn fn);
    void SetMemsetFunction(MemsetFn fn);
    void SetMemoryFillCheckFunction(MemoryFillCheckFn fn);
    void SetAssertionFailureFunction(AssertionFailureFn fn, void* context);
    void SetTraceFunction(TraceFn fn, void* context);
    void SetHookFunction(HookFn fn, void* context);
    void SetAutoHeapValidation(HeapValidationLevel level, unsigned long frequency);
    void SetGuardSize(float ratio, unsigned long minSize, unsigned long maxSize);

    void SetOption(int id, long value);
    int GetOption(int id) const;
    // true: lock and return the new depth; false: lower the depth and unlock.
    // Without a mutex (thread safety off) nothing happens and 0 is returned.
    int Lock(bool lock);

    bool AddCore(void* core, unsigned long size, CoreFreeFn coreFreeFn, void* context);
    // Not locked: callers serialise it with allocation.
    bool ExtendCore(void* core, unsigned long extraSize);
    // Not locked. Null trims every core; returns the number of cores released.
    unsigned long TrimCore(void* address);
    CoreBlock* FindCoreBlockForAddress(const void* address) const;

    void* Malloc(unsigned long size, int flags = 0);
    void* MallocAligned(unsigned long size, unsigned long alignment, unsigned long alignmentOffset, int flags = 0);
    void** MallocMultiple(unsigned long count, const unsigned long* sizes, const unsigned long* alignments,
                          const unsigned long* alignmentOffsets, void** results, int flags = 0);
    void* Realloc(void* p, unsigned long size, int flags = 0);
    void Free(void* p);
    // Not supported: return the null address.
    void* ReallocAligned(void* p, unsigned long size, unsigned long alignment, unsigned long alignmentOffset,
                         int flags = 0);
    void* ReallocAlignedDebug(void* p, unsigned long size, unsigned long alignment, unsigned long alignmentOffset,
                              int flags, int debugDataFlags, const char* name, const char* file, int line);

    // Debug forms: the debug arguments are ignored; the plain form runs under the lock.
    void* MallocDebug(unsigned long size, int flags, int debugDataFlags, const char* name, const char* file,
                      int line);
    void* MallocAlignedDebug(unsigned long size, unsigned long alignment, unsigned long alignmentOffset, int flags,
                             int debugDataFlags, const char* name, const char* file, int line);
    void** MallocMultipleDebug(unsigned long count, const unsigned long* sizes, const unsigned long* alignments,
                               const unsigned long* alignmentOffsets, void** results, int flags,
                               int debugDataFlags, const char* name, const char* file, int line);
    void* ReallocDebug(void* p, unsigned long size, int flags, int debugDataFlags, const char* name,
                       const char* file, int line);

    // Chosen block, marked allocated and not yet in the hash table, or null.
    Node* MallocNode(unsigned long size, int flags);
    Node* MallocNodeAligned(unsigned long size, unsigned long alignment, unsigned long alignmentOffset, int flags);
    void AddNodeToFreeList(Node* node);
    // Entry in front of node in its bin (the sentinel when first), or null when absent.
    Node* FindNodeInFreeList(const Node* node) const;
    static int GetBinIndex(unsigned long size);

    unsigned long GetUsableSize(const void* p);
    unsigned long GetLargestFreeBlock();
    void* ValidateAddress(const void* p, int addressType);
    bool ValidateHeap(HeapValidationLevel level);
    uint64_t GetMetrics(MetricType type);
    unsigned long GetDebugDataLength(const void* p, unsigned long* out);
    unsigned long GetDebugData(const void* p, int id, void* buffer, unsigned long capacity, unsigned long* outSize);
    bool GetMallocDebugInfo(const char*& name, const char*& file, int& line);

    void GetBlockInfoForNode(const Node* node, BlockInfo* info, const void* coreAddress) const;
    void GetBlockInfoForCoreBlock(const CoreBlock* core, BlockInfo* info) const;
    static bool NodeMatchesBlockType(const Node* node, int filter);

    // ReportBegin holds the lock until ReportEnd.
    void ReportBegin(ReportContext* context, int filter);
    const BlockInfo* ReportNext(ReportContext* context, int filter);
    void ReportEnd(ReportContext* context);
    bool ReportHeap(ReportFn fn, void* context, int filter);
    void TraceAllocatedMemory(TraceFn fn, void* context, int filter);

    // Writes at most capacity - 1 characters and a terminator; returns the characters written.
    size_t DescribeNode(const Node* node, char* buffer, size_t capacity, bool appendRecordDelimiter);
    size_t DescribeData(const void* p, char* buffer, size_t capacity);
    // Composes text and the node's description and passes them to the trace function.
    void DoFailureNotification(const Node* node, const char* text, int id);
    void AssertionFailure(const char* expression, int id, const char* description, const void* data1,
                          const void* data2);
    // Writes the description and "\n" to standard output, then calls the library's
    // debug break (which by default reports and returns).
    static void AssertionFailureFunctionDefault(AssertionFailureInfo* info, void* context);

private:
    void* NullAddress() const { return reinterpret_cast<void*>(mNullAddress); }
    Node* NewNode();
    void DeleteNode(Node* node);
    void RemoveNodeFromFreeList(Node* node);
    void FreeNode(Node* node);
    void AppendCore(CoreBlock* core);
    void RemoveCore(CoreBlock* core);
    bool CallFailureFunction(unsigned long& attempts, unsigned long requested, unsigned long rounded);
    Node* SearchBins(unsigned long minSize, int fromBin, unsigned long alignment, unsigned long offset,
                     bool needAligned) const;
    Node* SearchHigh(unsigned long minSize) const;
    void PlaceAligned(Node* node, uintptr_t data, unsigned long rounded);
    bool ReleaseCore(CoreBlock* core);
    void* MallocLocked(unsigned long size, int flags);
    void* MallocAlignedLocked(unsigned long size, unsigned long alignment, unsigned long alignmentOffset,
                              int flags);
    void FreeLocked(void* p);
    void* ReallocLocked(void* p, unsigned long size, int flags);

    bool mInitialised;
    bool mDataPreview;
    bool mFlag5;
    CoreBlock mCoreListHead;
    CoreBlock mBuiltInCore;
    bool mBuiltInCoreInUse;
    HashTable mHashTable;
    Node mBins[kBinCount];
    unsigned long mMinSplitSize;
    uintptr_t mNullAddress;
    MemcpyFn mMemcpyFn;
    MemsetFn mMemsetFn;
    MemoryFillCheckFn mFillCheckFn;
    LocalAllocFn mLocalAllocFn;
    LocalFreeFn mLocalFreeFn;
    void* mLocalContext;
    MallocFailureFn mMallocFailureFn;
    void* mMallocFailureContext;
    unsigned long mMaxFailureRetries;
    AssertionFailureFn mAssertionFailureFn;
    void* mAssertionFailureContext;
    TraceFn mTraceFn;
    void* mTraceContext;
    char mFieldDelimiter;
    char mRecordDelimiter;
    pthread_mutex_t* mMutex;
    pthread_mutex_t mMutexStorage;
    int mLockDepth;
};

}  // namespace Allocator
}  // namespace QX
