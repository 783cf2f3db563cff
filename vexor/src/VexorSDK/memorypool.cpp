#include "VexorSDK/memorypool.h"

#include <cstdint>

namespace Vexor {

MemNodeList::MemNodeList(MemoryGroupId memGroupId) : mAllocator(Allocator::getAllocator(memGroupId)) {}

MemNodeList::~MemNodeList() {
    if (mBlock && mAllocator)
        mAllocator->Free(mBlock, 0);
}

void MemNodeList::reserve(uint32_t count, uint32_t nodeSize, const char*) {
    uint64_t bytes = uint64_t(count) * nodeSize;
    if (mBlock || bytes == 0 || bytes > UINT32_MAX || nodeSize < sizeof(void*) || !mAllocator)
        return;
    char* block = static_cast<char*>(mAllocator->Alloc(static_cast<uint32_t>(bytes), nullptr, 1));
    if (!block)
        return;
    mBlock = block;
    mLastNode = block + bytes - nodeSize;
    for (uint32_t i = 0; i < count; ++i) {
        char* node = block + uint64_t(i) * nodeSize;
        *reinterpret_cast<void**>(node) = (i + 1 < count) ? node + nodeSize : nullptr;
    }
    mFreeList = block;
}

void* MemNodeList::alloc(uint32_t size, const char*) {
    if (mFreeList) {
        void* node = mFreeList;
        mFreeList = *reinterpret_cast<void**>(node);
        return node;
    }
    return mAllocator ? mAllocator->Alloc(size, nullptr, 1) : nullptr;
}

void MemNodeList::free(void* node) {
    uintptr_t address = reinterpret_cast<uintptr_t>(node);
    if (mBlock && address >= reinterpret_cast<uintptr_t>(mBlock) && address <= reinterpret_cast<uintptr_t>(mLastNode)) {
        *reinterpret_cast<void**>(node) = mFreeList;
        mFreeList = node;
    } else if (mAllocator) {
        mAllocator->Free(node, 0);
    }
}

}  // namespace Vexor
