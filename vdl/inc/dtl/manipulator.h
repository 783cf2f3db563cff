// Per-element operations of the type-erased containers: destroy in place and
// copy-construct in place. Both are empty or byte copies for trivial types.
#pragma once

#include <new>
#include <type_traits>

namespace vdl {
namespace dtl {

template <class T>
struct manipulator {
    static void destroy(void* element) {
        if constexpr (!std::is_trivially_destructible<T>::value) static_cast<T*>(element)->~T();
    }
    static void createcopy(void* destination, const void* source) {
        ::new (destination) T(*static_cast<const T*>(source));
    }
};

}  // namespace dtl
}  // namespace vdl
