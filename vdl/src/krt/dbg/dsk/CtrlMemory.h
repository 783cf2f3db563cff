// Controls that the desktop creates itself come from the default memory pool
// (pool 2) and end through DeleteCtrl: destructor, then the pool's free.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "krt/mem/Mem.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

// Null when no memory could be had.
template <class T, class... TArgs>
T* NewCtrl(TArgs&&... args) {
    void* block = mem::Alloc(static_cast<uint32_t>(sizeof(T)), mem::POOL_DEFAULT);
    if (block == nullptr) {
        return nullptr;
    }
    return ::new (block) T(std::forward<TArgs>(args)...);
}

// Null does nothing. T must have a virtual destructor or be the object's own class.
template <class T>
void DeleteCtrl(T* object) {
    if (object == nullptr) {
        return;
    }
    void* block;
    if constexpr (std::is_polymorphic<T>::value) {
        block = dynamic_cast<void*>(object);
    } else {
        block = object;
    }
    object->~T();
    mem::Free(block);
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
