// The SDK allocator: a thin adapter over Heapster's debug general heap. Every
// block records its size, name, source place and call stack, and the heap
// keeps a table of live blocks, so leaks can be listed and the heap
// validated. Thread-safe through the heap's own lock.
#pragma once

#include "QXStdC/ICoreAllocator.h"

#include <Heapster/GeneralAllocatorDebug.h>

#include <atomic>
#include <cstdint>

namespace VexorOS {

class VexorAllocator : public QX::Allocator::ICoreAllocator {
public:
    // Receives one finished text per listed block; the second argument is null.
    typedef void (*TraceCallback)(const char* text, void* data);

    // With `checks` every block carries guard bytes (checked when it is
    // freed), a freed block waits, filled, on a delayed list of
    // kDelayedBlocks (its fill checked when it leaves), the heap is validated
    // every kValidationPeriod operations, and a failure ends the process
    // after its report: a write after a free or past a block's end is told
    // where it happened. Soak runs set VDL_SDK_HEAP_CHECKS=1 for the game's
    // own allocator (ChecksFromEnvironment).
    explicit VexorAllocator(bool checks = ChecksFromEnvironment());
    ~VexorAllocator() override;
    static bool ChecksFromEnvironment();
    static const int kDelayedBlocks = 4096;
    static const int kValidationPeriod = 1024;
    VexorAllocator(const VexorAllocator&) = delete;
    VexorAllocator& operator=(const VexorAllocator&) = delete;

    // Bit 0 of the flags becomes the heap's allocation flag; other bits are dropped.
    void* Alloc(uint32_t size, const char* name, uint32_t flags) override;
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t align, uint32_t alignmentOffset) override;
    void Free(void* block, uint32_t size) override;
    void* AllocDebug(uint32_t size, const DebugParams debugParams, uint32_t flags) override;
    void* AllocDebug(uint32_t size, const DebugParams debugParams, uint32_t flags, uint32_t align,
                     uint32_t alignmentOffset) override;

    // Diagnostics: one "[leak #n]" text per block in use, in the heap's order.
    void TraceAllocatedMemory(TraceCallback callback);
    // The current block count and byte count of the heap's user metrics.
    void GetHeapAllocationInfo(uint64_t& blocks, uint64_t& bytes);
    bool ValidateHeap();
    void initAddressReporter() {}
    void traceLeakCallstack(TraceCallback, const void*) {}
    void MemPlayerInit() {}
    void MemPlayerAddLabel(const char*) {}
    void MemPlayerStop() {}
    void MemPlayerSetInitialTick(uint32_t) {}

    // The heap itself, for tests and tools.
    QX::Allocator::GeneralAllocatorDebug& getHeap() { return mHeap; }

    // Debug items every block records: size, name, place and call stack.
    static const unsigned kDefaultDebugDataFlags = 0xE4;

private:
    // With the checks on, validates the heap every kValidationPeriod calls.
    void CountOperation();
    QX::Allocator::GeneralAllocatorDebug mHeap;
    std::atomic<int> mValidationCountdown{0};  // 0: no validation
};

// A plain allocator over the C library, for test harnesses.
class TestAllocator : public QX::Allocator::ICoreAllocator {
public:
    void* Alloc(uint32_t size, const char* name, uint32_t flags) override;
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t align, uint32_t alignmentOffset) override;
    void Free(void* block, uint32_t size) override;
};

}  // namespace VexorOS
