// Engine networking objects that are not reference counted (platform sockets,
// their implementations, the socket manager, dispatchers) take their memory
// from pool 2, as counted engine objects do: derive from TNetPoolObject.
#pragma once

#include <cstddef>

#include "krt/mem/Mem.h"

namespace vdl {
namespace sal {

struct TNetPoolObject {
    // Null (and no construction) when no memory could be had.
    static void* operator new(std::size_t size) noexcept {
        return krt::mem::Alloc(static_cast<uint32_t>(size), krt::mem::POOL_DEFAULT);
    }
    static void operator delete(void* block) noexcept { krt::mem::Free(block); }
};

}  // namespace sal
}  // namespace vdl
