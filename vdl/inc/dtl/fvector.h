// Fixed-capacity vector of at most N elements of T in inline storage. Never
// allocates; an insertion past N is reported and refused (null result).
#pragma once

#include <cstdint>

#include "dtl/manipulator.h"
#include "dtl/svector.h"

namespace vdl {
namespace dtl {

template <class T, uint32_t N>
class fvector : public scontainer<is_bytewise<T>::value> {
    static_assert(N > 0, "a fixed vector holds at least one element");
    using Base = scontainer<is_bytewise<T>::value>;

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    fvector() { init(); }
    fvector(const fvector& other) : fvector() { CopyFrom(other); }
    fvector& operator=(const fvector& other) {
        if (this != &other) {
            destroyall();
            CopyFrom(other);
        }
        return *this;
    }
    ~fvector() { destroyall(); }

    // Points the vector at its inline storage and at the record of capacity N.
    void init() {
        static const TElementInfo gInfo = {&manipulator<T>::destroy, &manipulator<T>::createcopy, N,
                                           static_cast<uint32_t>(sizeof(T))};
        this->mInfo = &gInfo;
        this->mCapacity = N;
        this->mData = mStorage;
    }

    T& operator[](uint32_t index) { return data()[index]; }
    const T& operator[](uint32_t index) const { return data()[index]; }
    T* data() { return reinterpret_cast<T*>(mStorage); }
    const T* data() const { return reinterpret_cast<const T*>(mStorage); }
    T* begin() { return data(); }
    T* end() { return data() + this->mSize; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + this->mSize; }

    // The operations re-anchor mData first, so a vector whose bytes were moved
    // stays usable.
    T* push_back(const T& value) {
        this->mData = mStorage;
        return static_cast<T*>(Base::push_back(&value));
    }
    T* insert_array(T* position, uint32_t count, const T* source) {
        this->mData = mStorage;
        return static_cast<T*>(Base::insert_array(position, count, source));
    }
    T* erase(T* first, T* last) {
        this->mData = mStorage;
        return Base::erase(first, last) ? first : nullptr;
    }
    T* erase(T* position) { return erase(position, position + 1); }
    void destroyall() {
        this->mData = mStorage;
        Base::destroyall();
    }

private:
    void CopyFrom(const fvector& other) {
        if (other.size() != 0) insert_array(end(), other.size(), other.data());
    }

    alignas(T) unsigned char mStorage[N * sizeof(T)];
};

}  // namespace dtl
}  // namespace vdl
