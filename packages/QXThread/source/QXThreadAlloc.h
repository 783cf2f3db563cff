// Internal: raw storage from the library allocator, or the global heap.
#pragma once

#include <cstddef>

namespace QX {
namespace Thread {
namespace Detail {

// Null when the allocator gives nothing (or the size does not fit its interface).
void* AllocateStorage(size_t size);
void FreeStorage(void* p);

}  // namespace Detail
}  // namespace Thread
}  // namespace QX

#include <new>

namespace QX {
namespace Thread {
namespace Detail {

// Factory helpers: T built with its defaults in library storage or in the caller's.
template <typename T>
T* CreateObject() {
    void* p = AllocateStorage(sizeof(T));
    return p ? new (p) T() : nullptr;
}

template <typename T>
void DestroyObject(T* pObject) {
    if (pObject) {
        pObject->~T();
        FreeStorage(pObject);
    }
}

template <typename T>
T* ConstructObject(void* pMemory) {
    return pMemory ? new (pMemory) T() : nullptr;
}

template <typename T>
void DestructObject(T* pObject) {
    if (pObject)
        pObject->~T();
}

}  // namespace Detail
}  // namespace Thread
}  // namespace QX
