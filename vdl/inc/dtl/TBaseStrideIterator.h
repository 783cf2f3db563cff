// An untyped range of elements laid out at a fixed byte distance: the element
// type's id, the first element, the end (one stride past the last) and the
// stride in bytes. A null begin is an empty range. The range does not own the
// elements.
#pragma once

#include <cstdint>

#include "dtl/any_ptr.h"

namespace vdl {
namespace dtl {

class TBaseStrideIterator {
public:
    TBaseStrideIterator() : mType(nullptr), mBegin(nullptr), mEnd(nullptr), mStride(0) {}
    TBaseStrideIterator(TTypeId type, const void* begin, const void* end, uint32_t stride)
        : mType(type), mBegin(begin), mEnd(end), mStride(stride) {}
    // count elements of T from `first`, `stride` bytes apart (sizeof(T) for 0).
    template <class T>
    static TBaseStrideIterator Of(const T* first, uint32_t count, uint32_t stride = 0) {
        const uint32_t step = stride != 0 ? stride : static_cast<uint32_t>(sizeof(T));
        return TBaseStrideIterator(TypeId<T>(), first,
                                   first != nullptr ? reinterpret_cast<const char*>(first) + uintptr_t(step) * count : nullptr,
                                   step);
    }

    TTypeId type() const { return mType; }
    const void* begin() const { return mBegin; }
    const void* end() const { return mEnd; }
    uint32_t stride() const { return mStride; }
    bool empty() const { return mBegin == nullptr || mBegin == mEnd; }
    // Elements in the range (0 for a zero stride).
    uint32_t size() const {
        if (mBegin == nullptr || mStride == 0) return 0;
        return static_cast<uint32_t>((reinterpret_cast<const char*>(mEnd) - reinterpret_cast<const char*>(mBegin)) /
                                     mStride);
    }
    // Element i as a T when the range holds T, else null.
    template <class T>
    const T* at(uint32_t i) const {
        if (mType != TypeId<T>() || i >= size()) return nullptr;
        return reinterpret_cast<const T*>(reinterpret_cast<const char*>(mBegin) + uintptr_t(mStride) * i);
    }

private:
    TTypeId mType;
    const void* mBegin;
    const void* mEnd;
    uint32_t mStride;
};

}  // namespace dtl
}  // namespace vdl
