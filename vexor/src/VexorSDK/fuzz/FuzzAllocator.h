// The fuzz targets' allocator: plain malloc and free, counting the bytes
// asked for and the blocks alive so a target can hold decodes to its limits.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "QXStdC/ICoreAllocator.h"

namespace vexorfuzz {

class MeasuringAllocator : public QX::Allocator::ICoreAllocator {
public:
    void* Alloc(uint32_t size, const char*, uint32_t) override {
        if (mMaxBlock != 0 && size > mMaxBlock)
            abort();  // a block sized by hostile input
        mBytes += size;
        ++mLive;
        return malloc(size ? size : 1);
    }
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t, uint32_t) override {
        return Alloc(size, name, flags);
    }
    void Free(void* block, uint32_t) override {
        if (block)
            --mLive;
        free(block);
    }
    uint64_t mBytes = 0;
    int64_t mLive = 0;
    // Non-zero: a larger single block aborts the run.
    uint32_t mMaxBlock = 0;
};

}  // namespace vexorfuzz
