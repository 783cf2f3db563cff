// Typed form of rawPool for objects of one type T. Alloc hands out
// uninitialised storage for one T; the caller constructs and destroys.
#pragma once

#include <cstdint>
#include <type_traits>

#include "dtl/rawPool.h"

namespace vdl {
namespace dtl {

template <class T>
class objectPool : public rawPool {
    // Pages are 16-byte aligned and objects lie sizeof(T) apart, rounded up to
    // a pointer's size.
    static_assert(alignof(T) <= 16, "objects are at most 16-byte aligned");

public:
    ~objectPool() override { End(); }

    bool Init(uint32_t pageSize, const char* name, uint32_t tag) {
        return rawPool::Init(static_cast<uint32_t>(sizeof(T)), pageSize, name, tag);
    }

    T* Alloc() { return static_cast<T*>(rawPool::Alloc()); }
    void Free(T* object) { rawPool::Free(object); }
    // rawPool::FreeAllocated: `object` must be live and come from this pool's Alloc.
    void FreeAllocated(T* object) { rawPool::FreeAllocated(object); }

    // Destroys every live object and marks every slot free. Objects with no
    // destructor to run are not visited.
    void ClearAll() { rawPool::ClearAll(std::is_trivially_destructible<T>::value ? nullptr : &_destroy); }

    // Runs T's destructor on an object.
    static void _destroy(void* object) { static_cast<T*>(object)->~T(); }
};

}  // namespace dtl
}  // namespace vdl
