/*
 * Puts a debug heap behind the SDK's allocator interface. The constructor chooses what the heap
 * records and, with checks on, arms a countdown. Allocation and free calls pass that countdown
 * first and then go to the heap, which holds the state of the blocks. The leak listing reads back
 * the records those calls left, so it can print only what they passed in. The second allocator, at
 * the end, uses malloc and free and shares nothing with the first.
 */
#include "VexorOS/VexorAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VexorOS {

namespace {

typedef QX::Allocator::GeneralAllocatorDebug DebugHeap;

int heapFlags(uint32_t flags) { return static_cast<int>(flags & 1u); }

// A check that failed: its report, then the end of the process (a soak run
// must not go on over a damaged heap).
void ChecksFailed(const QX::Allocator::GeneralAllocator::AssertionFailureInfo* info, void*) {
    std::fprintf(stderr, "VexorAllocator: heap check failed: %s\n",
                 info != nullptr && info->mpDescription != nullptr ? info->mpDescription : "(no description)");
    // abort need not flush open streams, so the report is pushed out first.
    std::fflush(stderr);
    std::abort();
}

}  // namespace

bool VexorAllocator::ChecksFromEnvironment() {
    const char* value = std::getenv("VDL_SDK_HEAP_CHECKS");
    // An exact match: an unset variable, 0 or true leave the checks off.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

VexorAllocator::VexorAllocator(bool checks) {
    mHeap.SetOption(DebugHeap::kOptionMetrics, 1);
    mHeap.SetOption(DebugHeap::kOptionRecordMap, 1);
    mHeap.SetDefaultDebugDataFlags(kDefaultDebugDataFlags | (checks ? 1u << DebugHeap::kRecordGuard : 0u));
    if (checks) {
        mHeap.SetAssertionFailureFunction(
            [](QX::Allocator::GeneralAllocator::AssertionFailureInfo* info, void* context) {
                ChecksFailed(info, context);
            },
            nullptr);
        mHeap.SetDelayedFreePolicy(DebugHeap::kDelayByCount, kDelayedBlocks);
        mValidationCountdown.store(kValidationPeriod, std::memory_order_relaxed);
    }
    initAddressReporter();
}

VexorAllocator::~VexorAllocator() {}

void VexorAllocator::CountOperation() {
    // Zero means off. Otherwise the call that takes the count from 1 to 0 validates; starting from
    // 1024, that is the 1024th. fetch_sub hands the old value 1 to a single thread, so two threads
    // do not both validate for one period.
    if (mValidationCountdown.load(std::memory_order_relaxed) == 0 ||
        mValidationCountdown.fetch_sub(1, std::memory_order_relaxed) != 1)
        return;
    // Without rearming, the count would stay at zero and validation would stop for good.
    mValidationCountdown.store(kValidationPeriod, std::memory_order_relaxed);
    if (!mHeap.ValidateHeap(DebugHeap::kValidateDetail)) {
        std::fprintf(stderr, "VexorAllocator: heap check failed: the heap does not validate\n");
        std::fflush(stderr);
        std::abort();
    }
}

void* VexorAllocator::Alloc(uint32_t size, const char* name, uint32_t flags) {
    CountOperation();
    return mHeap.MallocDebug(size, heapFlags(flags), 0, name, nullptr, 0);
}

void* VexorAllocator::Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t align,
                            uint32_t alignmentOffset) {
    CountOperation();
    return mHeap.MallocAlignedDebug(size, align, alignmentOffset, heapFlags(flags), 0, name, nullptr, 0);
}

// The size is ignored, so a caller may pass 0.
void VexorAllocator::Free(void* block, uint32_t) {
    CountOperation();
    mHeap.Free(block);
}

void* VexorAllocator::AllocDebug(uint32_t size, const DebugParams debugParams, uint32_t flags) {
    CountOperation();
    return mHeap.MallocDebug(size, heapFlags(flags), 0, debugParams.mName, debugParams.mFile, debugParams.mLine);
}

void* VexorAllocator::AllocDebug(uint32_t size, const DebugParams debugParams, uint32_t flags, uint32_t align,
                                 uint32_t alignmentOffset) {
    CountOperation();
    return mHeap.MallocAlignedDebug(size, align, alignmentOffset, heapFlags(flags), 0, debugParams.mName,
                                    debugParams.mFile, debugParams.mLine);
}

void VexorAllocator::TraceAllocatedMemory(TraceCallback callback) {
    if (callback == nullptr)
        return;
    // A report that has begun must be ended, so the loop below has no early return.
    void* report = mHeap.ReportBegin(nullptr, DebugHeap::kBlockAllocated, true);
    if (report == nullptr)
        return;
    int count = 0;
    while (const DebugHeap::BlockInfo* info = mHeap.ReportNext(report, DebugHeap::kBlockAllocated)) {
        const void* block = info->mpData;
        // The size item is the requested size at the heap's width (4 or 8 bytes).
        uint64_t size = 0;
        size_t length = 0;
        unsigned char sizeBytes[8] = {};
        if (mHeap.GetDebugData(block, DebugHeap::kRecordRequestSize, sizeBytes, sizeof(sizeBytes), &length)) {
            if (length == 4) {
                uint32_t size32 = 0;
                std::memcpy(&size32, sizeBytes, 4);
                size = size32;
            } else if (length == 8) {
                std::memcpy(&size, sizeBytes, 8);
            }
        }
        const char* name = static_cast<const char*>(
            mHeap.GetDebugData(block, DebugHeap::kRecordName, nullptr, 0, &length));
        // The text is used where the heap keeps it, so its last counted byte must be zero or %s
        // would read on past the record; abc passes with length 4.
        if (name == nullptr || length == 0 || name[length - 1] != 0)
            name = "";
        const char* file = "";
        int32_t line = -1;
        unsigned char place[sizeof(const char*) + 4];
        // The record is a file pointer followed by a 4-byte line, 12 bytes with 8-byte pointers.
        // It holds the pointer, not the text, so a file name given to AllocDebug must stay valid
        // as long as its block can be listed.
        if (mHeap.GetDebugData(block, DebugHeap::kRecordPlace, place, sizeof(place), &length) &&
            length == sizeof(place)) {
            const char* placeFile = nullptr;
            std::memcpy(&placeFile, place, sizeof(placeFile));
            std::memcpy(&line, place + sizeof(placeFile), 4);
            file = placeFile ? placeFile : "";
        }
        char text[1024];
        // Text beyond 1023 characters is cut. Requests through this class are 32 bits wide, so the
        // cast loses nothing of their size.
        std::snprintf(text, sizeof(text), "[leak #%d]: name: \"%s\" bytesLost: %u\n  allocLocation: %s:%d\n", ++count,
                      name, static_cast<unsigned>(size), file, static_cast<int>(line));
        // The text lives in this stack frame; a callback that wants to keep it must copy it.
        callback(text, nullptr);
    }
    mHeap.ReportEnd(report);
}

void VexorAllocator::GetHeapAllocationInfo(uint64_t& blocks, uint64_t& bytes) {
    const DebugHeap::Metrics* metrics = mHeap.GetMetrics(DebugHeap::kMetricUser);
    blocks = metrics ? metrics->mnCurrentBlocks : 0;
    bytes = metrics ? metrics->mnCurrentBytes : 0;
}

// Leaves the verdict to the caller, where CountOperation ends the process itself.
bool VexorAllocator::ValidateHeap() { return mHeap.ValidateHeap(DebugHeap::kValidateFull); }

void* TestAllocator::Alloc(uint32_t size, const char*, uint32_t) { return std::malloc(size); }

void* TestAllocator::Alloc(uint32_t size, const char*, uint32_t, uint32_t, uint32_t) { return std::malloc(size); }

void TestAllocator::Free(void* block, uint32_t) { std::free(block); }

}  // namespace VexorOS
