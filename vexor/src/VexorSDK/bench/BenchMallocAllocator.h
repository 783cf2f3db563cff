// The SDK allocator the benchmarks install: plain malloc, optionally counting
// its allocations.
#pragma once

#include "VexorSDK/allocator.h"

#include <cstdint>
#include <cstdlib>

class BenchMallocAllocator : public QX::Allocator::ICoreAllocator {
public:
    explicit BenchMallocAllocator(uint64_t* allocations = nullptr) : mAllocations(allocations) {}

    // A zero size still asks malloc for one byte, since malloc(0) may return null, which would
    // look like a failure.
    void* Alloc(uint32_t size, const char*, uint32_t) override {
        if (mAllocations)
            ++*mAllocations;
        return malloc(size ? size : 1);
    }
    // Goes through the shorter overload, so the allocation is counted once; the last two arguments
    // are ignored.
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t, uint32_t) override {
        return Alloc(size, name, flags);
    }
    void Free(void* block, uint32_t) override { free(block); }

private:
    // Not owned; null turns counting off.
    uint64_t* mAllocations;
};
