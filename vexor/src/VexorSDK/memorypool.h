// Fixed-node pools carved from one reserved block. Nodes outside the block
// (taken from the allocator while the pool was empty) go back to the allocator.
#pragma once

#include "VexorSDK/allocator.h"

namespace Vexor {

class MemNodeList {
public:
    explicit MemNodeList(MemoryGroupId memGroupId);
    ~MemNodeList();
    MemNodeList(const MemNodeList&) = delete;
    MemNodeList& operator=(const MemNodeList&) = delete;

    // Once per pool: count nodes of nodeSize bytes (at least one pointer each).
    void reserve(uint32_t count, uint32_t nodeSize, const char* name);
    void* alloc(uint32_t size, const char* name);
    void free(void* node);

private:
    void* mFreeList = nullptr;
    char* mBlock = nullptr;
    char* mLastNode = nullptr;
    QX::Allocator::ICoreAllocator* mAllocator;
};

template <typename T>
class MemPool {
public:
    explicit MemPool(MemoryGroupId memGroupId) : mNodes(memGroupId) {}
    void reserve(uint32_t count, const char* name) { mNodes.reserve(count, sizeof(T), name); }
    // Raw memory for one T; the caller constructs the object in it.
    void* alloc(const char* name) { return mNodes.alloc(sizeof(T), name); }
    void free(T* object) {
        if (!object)
            return;
        object->~T();
        mNodes.free(object);
    }

private:
    static_assert(sizeof(T) >= sizeof(void*), "a pool node holds a link");
    MemNodeList mNodes;
};

}  // namespace Vexor
