// A growable vector whose element type is chosen at run time by its element
// record (set while the vector is empty). Copies are deep: each element is
// copy-constructed through the record. Used where a value of one fixed C++
// type must hold elements of a type known only later (script case tables).
#pragma once

#include <cstdint>

#include "dtl/manipulator.h"
#include "dtl/scontainer_base.h"

namespace vdl {
namespace dtl {

// The element record of T for growable vectors.
template <class T>
const TElementInfo* ElementInfoOf() {
    static const TElementInfo sInfo = {&manipulator<T>::destroy, &manipulator<T>::createcopy, 0,
                                       static_cast<uint32_t>(sizeof(T))};
    return &sInfo;
}

class untyped_vector : public scontainer<false> {
public:
    untyped_vector() = default;
    untyped_vector(const untyped_vector& other) : untyped_vector() { *this = other; }
    untyped_vector& operator=(const untyped_vector& other) {
        if (this != &other) {
            destroyall();
            mInfo = other.mInfo;
            if (other.mSize != 0 && reserve(other.mCapacity)) {
                insert_array(mData, other.mSize, other.mData);
            }
        }
        return *this;
    }
    ~untyped_vector() { destroyall(); }

    // Chooses the element type; refused (false) once the vector holds elements.
    bool set_info(const TElementInfo* info) {
        if (mSize != 0) return false;
        destroyall();
        mInfo = info;
        return true;
    }
    const TElementInfo* info() const { return mInfo; }

    // The new last element copied from `element`; null when refused.
    void* push_back(const void* element) { return mInfo != nullptr ? scontainer<false>::push_back(element) : nullptr; }
    template <class T>
    const T* data() const {
        return mInfo == ElementInfoOf<T>() ? static_cast<const T*>(mData) : nullptr;
    }
};

}  // namespace dtl
}  // namespace vdl
