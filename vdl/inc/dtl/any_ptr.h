// Untyped caller-data pointer that remembers the type it was made from.
#pragma once

#include <cstddef>
#include <type_traits>

namespace vdl {
namespace dtl {

// Identity of a type: the full address of a static byte unique to it.
using TTypeId = const void*;

namespace impl {
template <class T>
struct TypeIdAnchor {
    static inline char sByte = 0;  // writable, so never merged with another constant
};
}  // namespace impl

template <class T>
inline TTypeId TypeId() {
    return &impl::TypeIdAnchor<typename std::remove_cv<T>::type>::sByte;
}

class any_ptr {
public:
    any_ptr() : mType(nullptr), mPointer(nullptr) {}
    any_ptr(std::nullptr_t) : any_ptr() {}
    template <class T>
    any_ptr(T* pointer) : mType(TypeId<T>()), mPointer(pointer) {}

    // The pointer when it was made from a T*, else null.
    template <class T>
    T* get() const {
        return mType == TypeId<T>() ? static_cast<T*>(mPointer) : nullptr;
    }

    TTypeId type() const { return mType; }
    bool empty() const { return mPointer == nullptr; }

private:
    TTypeId mType;
    void* mPointer;
};

}  // namespace dtl
}  // namespace vdl
