// An object pool made from the kernel's memory on its first allocation and
// ended when its last object is freed: `pool` is null while no object lives.
// Main thread only, as the pools themselves.
#pragma once

#include <cstdint>
#include <new>

#include "dtl/objectPool.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace dtl {

template <class T>
void LazyPoolEndIfEmpty(objectPool<T>*& pool) {
    if (pool == nullptr || pool->GetLiveCount() != 0) return;
    pool->End();
    pool->~objectPool<T>();
    krt::mem::Free(pool);
    pool = nullptr;
}

// A slot for one T (not constructed), or null when no memory could be had.
// `name` must outlive the pool.
template <class T>
T* LazyPoolAlloc(objectPool<T>*& pool, uint32_t pageSize, const char* name, int memory) {
    if (pool == nullptr) {
        void* block = krt::mem::Alloc(sizeof(objectPool<T>), memory);
        if (block == nullptr) return nullptr;
        pool = new (block) objectPool<T>();
        if (!pool->Init(pageSize, name, 0)) {
            LazyPoolEndIfEmpty(pool);
            return nullptr;
        }
    }
    T* slot = pool->Alloc();
    if (slot == nullptr) LazyPoolEndIfEmpty(pool);
    return slot;
}

// Frees a slot LazyPoolAlloc gave (its object already destroyed); a null
// slot only ends an empty pool.
template <class T>
void LazyPoolFree(objectPool<T>*& pool, T* slot) {
    if (pool == nullptr) return;
    if (slot != nullptr) pool->FreeAllocated(slot);
    if (pool->GetLiveCount() == 0) LazyPoolEndIfEmpty(pool);
}

}  // namespace dtl
}  // namespace vdl
