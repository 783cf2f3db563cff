// Debug variant of the general heap: every block carries debug records (size,
// name, place, call stack, guard bytes and more) at the end of its usable
// space; new, freed and guard memory is filled with recognisable bytes; freed
// blocks can be held back on a delayed-free list; a hash map of live blocks and
// metrics can be kept. Operations hide (do not override) the base versions.
#pragma once

#include "Heapster/GeneralAllocator.h"

#include <cstddef>
#include <cstdint>

namespace QX {
namespace Allocator {

class GeneralAllocatorDebug : public GeneralAllocator {
public:
    static constexpr int kTypeId = 0x8843221A;
    static constexpr size_t kMaxCallStackDepth = 24;
    static constexpr size_t kMaxNameLength = 1024;  // name record, terminator included

    enum DebugOption { kOptionMetrics = 1000, kOptionRecordMap = 1001 };

    enum RecordId : uint16_t {
        kRecordNone = 0,
        kRecordAllocator = 1,
        kRecordRequestSize = 2,
        kRecordFlags = 3,
        kRecordAlignment = 4,
        kRecordName = 5,
        kRecordPlace = 6,
        kRecordCallStack = 7,
        kRecordZero = 8,
        kRecordOrdinal = 9,
        kRecordTime = 10,
        kRecordGuard = 11,
        kRecordOverhead = 12,
        kRecordTag = 13,
        kRecordCount = 14
    };

    enum DebugDataLocation { kRecordsInBlock = 0, kRecordsInMap = 1, kRecordsDefault = 2 };
    enum DelayedFreePolicy { kDelayNone = 0, kDelayByCount = 1, kDelayBySize = 2, kDelayByTime = 3 };
    enum MetricType { kMetricAll = 0, kMetricOverhead = 1, kMetricDebugData = 2, kMetricUser = 3, kMetricCount = 4 };

    // Eight counters, in this order.
    struct Metrics {
        uint64_t mnCurrentBlocks;
        uint64_t mnTotalBlocks;
        uint64_t mnPeakBlocks;
        uint64_t mnCurrentBytes;
        uint64_t mnTotalBytes;
        uint64_t mnPeakBytes;
        uint64_t mnFreedBlocks;
        uint64_t mnFreedBytes;
    };

    // Map of live blocks: user address -> separate record area (may be null).
    class HashTable {
    public:
        using AllocationFunction = void* (*)(size_t size, void* context);
        using FreeFunction = void (*)(void* p, void* context);
        struct Node {
            const void* mpKey;
            void* mpArea;
            Node* mpNext;
        };
        HashTable();
        bool Insert(const void* key, void* area);
        bool Remove(const void* key, bool freeData);
        bool Find(const void* key, void** area) const;
        Node* FindNode(const void* key) const;
        void Clear(bool freeTable, bool freeData);
        bool ReHash(size_t bucketCount);
        void Nuke();
        size_t Size() const { return mnElementCount; }
        template <typename F>
        void ForEach(F f) const {
            for (size_t i = 0; i < mnBucketCount; ++i)
                for (Node* n = mpBuckets[i]; n; n = n->mpNext) f(n);
        }

        Node** mpBuckets;
        bool mbReHashing;
        size_t mnBucketCount;
        size_t mnMinBucketCount;
        size_t mnElementCount;
        AllocationFunction mpAllocationFunction;
        FreeFunction mpFreeFunction;
        void* mpContext;

    private:
        size_t Bucket(const void* key, size_t count) const {
            return (reinterpret_cast<uintptr_t>(key) >> 3) % count;
        }
    };

    GeneralAllocatorDebug(void* core = nullptr, size_t coreSize = 0, bool shouldFreeCore = true,
                          bool shouldTrimCore = false, CoreFreeFunction freeFunction = nullptr,
                          void* freeContext = nullptr);
    ~GeneralAllocatorDebug();

    bool Init(void* core = nullptr, size_t coreSize = 0, bool shouldFreeCore = true, bool shouldTrimCore = false,
              CoreFreeFunction freeFunction = nullptr, void* freeContext = nullptr);
    bool Shutdown();
    void SetOption(int option, int value);
    void SetDefaultDebugDataFlags(unsigned flags);
    unsigned GetDefaultDebugDataFlags() const { return mnDefaultDebugDataFlags; }
    void SetAllocator(GeneralAllocator* allocator);
    void SetGuardSize(float ratio, size_t minimum, size_t maximum);
    size_t GetGuardSizeForBlock(size_t size) const;
    void SetFillValues(unsigned char freeFill, unsigned char delayedFreeFill, unsigned char newFill,
                       unsigned char guardFill, unsigned char fifth);
    void SetDelayedFreePolicy(DelayedFreePolicy policy, int value);
    void ClearDelayedFreeList();
    void ClearDelayedFreeList(DelayedFreePolicy policy, int value);
    bool AllocationIsDelayedFree(const void* p) const;
    size_t GetDelayedFreeCount() const { return mnDelayedFreeCount; }
    uint64_t GetAllocationCount() const { return mnAllocationOrdinal; }
    const Metrics* GetMetrics(MetricType type);
    void* AsInterface(int typeId);

    void* Malloc(size_t size, int flags = 0);
    void* MallocAligned(size_t size, size_t alignment, size_t alignmentOffset = 0, int flags = 0);
    void* Calloc(size_t count, size_t size, int flags = 0);
    void* Realloc(void* p, size_t size, int flags = 0);
    void Free(void* p);
    void* MallocDebug(size_t size, int flags, unsigned debugDataFlags, const char* name, const char* file, int line);
    void* MallocAlignedDebug(size_t size, size_t alignment, size_t alignmentOffset, int flags, unsigned debugDataFlags,
                             const char* name, const char* file, int line);
    void* CallocDebug(size_t count, size_t size, int flags, unsigned debugDataFlags, const char* name,
                      const char* file, int line);
    void* MallocInternal(size_t size, int flags = 0);
    size_t GetUsableSize(const void* p) const;

    void* SetDebugData(void* p, uint16_t id, const void* data, size_t length, DebugDataLocation location);
    const void* GetDebugData(const void* p, uint16_t id, void* out, size_t capacity, size_t* length,
                             DebugDataLocation location = kRecordsDefault);
    bool AddToDebugDataMap(const void* p, size_t separateSize);
    bool RemoveFromDebugDataMap(const void* p, bool freeData);
    size_t GetDebugDataLength(const void* p, DebugDataLocation location, void** start) const;
    static void* SetDebugDataStatic(void* area, size_t areaLength, uint16_t id, const void* data, size_t length);
    static const void* GetDebugDataStatic(const void* area, size_t areaLength, uint16_t id, size_t* length);
    static size_t GetDebugDataLengthInternal(const void* area, size_t areaLength);

    size_t DescribeChunk(const Chunk* chunk, char* buffer, size_t capacity, bool appendRecordDelimiter);
    size_t DescribeData(const void* p, char* buffer, size_t capacity);
    static size_t FormatPlace(char* buffer, size_t capacity, const char* file, int line, const char* function);
    bool ValidateHeap(HeapValidationLevel level);
    bool ValidateChunk(const void* chunk, HeapValidationLevel level);
    const void* ValidateAddress(const void* p, int addressType);
    bool VerifyFromDebugDataMap(const void* p) const;
    bool VerifyGuardFill(const Chunk* chunk, bool onDelayedList, bool force);
    bool VerifyDelayedFreeFill(const Chunk* chunk);
    int CheckDelayedFreeChunk(const Chunk* chunk);
    void DoFailureNotification(const Chunk* chunk, const char* text);
    Snapshot* TakeSnapshot(int blockTypes, bool copy, void* memory = nullptr, size_t memorySize = 0);
    void FreeSnapshot(Snapshot* snapshot);
    void TraceAllocatedMemory(TraceFunction trace = nullptr, void* context = nullptr, void* memory = nullptr,
                              size_t memorySize = 0, int blockTypes = kBlockAllocated);

protected:
    enum class AllocKind { kMalloc, kAligned, kCalloc };
    void* MallocCommon(size_t size, size_t alignment, size_t offset, int flags, AllocKind kind);
    void* AllocatorMalloc(size_t size);
    void AllocatorFree(void* p);
    static void* HashAllocationFunction(size_t size, void* context);
    static void HashFreeFunction(void* p, void* context);
    void CollectMetrics(const Chunk* chunk, bool allocated);
    size_t RecordBytes(const void* p) const;  // U + 2 of an in-block area, 0 when unreadable
    size_t BaseUsableSize(const Chunk* chunk) const;
    void FreeDelayedFreeChunk(Chunk* chunk);
    void ReleaseDelayedEntries(DelayedFreePolicy policy, int value);
    void ReportVerifyFailure(const Chunk* chunk, const char* title);
    void ForgetOrFreeMap();

    unsigned mnDefaultDebugDataFlags;
    unsigned mnCurrentDebugDataFlags;
    const char* mpCurrentName;
    const char* mpCurrentFile;
    int mnCurrentLine;
    uint32_t mnTag;
    int mnDelayedFreeDepth;
    float mfGuardRatio;
    size_t mnGuardMinimum;
    size_t mnGuardMaximum;
    DelayedFreePolicy mDelayedFreePolicy;
    int mnDelayedFreeValue;
    Chunk mDelayedFreeHead;
    size_t mnDelayedFreeCount;
    size_t mnDelayedFreeBytes;
    bool mbMetricsOn;
    bool mbMetricsZeroPending;
    uint64_t mnAllocationOrdinal;
    Metrics mMetrics[kMetricCount];
    GeneralAllocator* mpBookkeepingAllocator;
    DebugDataLocation mDefaultLocation;
    bool mbMapOn;
    HashTable mMap;
};

}  // namespace Allocator
}  // namespace QX
