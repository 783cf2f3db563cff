// Growable vector of T over the type-erased core. Elements are moved as raw
// bytes, so T must stay valid when its bytes are moved. Storage comes from
// krt::mem with pool id 2.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "dtl/manipulator.h"
#include "dtl/scontainer_base.h"

namespace vdl {
namespace dtl {

// Elements that need neither copy constructor nor destructor calls.
template <class T>
struct is_bytewise : std::integral_constant<bool, std::is_trivially_copyable<T>::value &&
                                                      std::is_trivially_destructible<T>::value> {};

template <class T>
class svector : public scontainer<is_bytewise<T>::value> {
    using Base = scontainer<is_bytewise<T>::value>;
    static_assert(alignof(T) <= 16, "engine memory blocks are 16-byte aligned");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    svector() { __Init(); }
    svector(const svector& other) : svector() { CopyFrom(other); }
    svector& operator=(const svector& other) {
        if (this != &other) {
            this->destroyall();
            CopyFrom(other);
        }
        return *this;
    }
    ~svector() { this->destroyall(); }

    // Points the vector at T's element record.
    void __Init() {
        static const TElementInfo gInfo = {&manipulator<T>::destroy, &manipulator<T>::createcopy, 0,
                                           static_cast<uint32_t>(sizeof(T))};
        this->mInfo = &gInfo;
        mElementSize = static_cast<uint32_t>(sizeof(T));
    }

    T& operator[](uint32_t index) { return *At(index); }
    const T& operator[](uint32_t index) const { return *At(index); }
    T* data() { return static_cast<T*>(this->mData); }
    const T* data() const { return static_cast<const T*>(this->mData); }
    T* begin() { return data(); }
    T* end() { return At(this->mSize); }
    const T* begin() const { return data(); }
    const T* end() const { return At(this->mSize); }

    // The new last element, copied from `value` (which may be an element of
    // this vector); null when no memory could be had. The copy is made here,
    // not through the element record.
    T* push_back(const T& value) {
        if constexpr (is_bytewise<T>::value) {
            return static_cast<T*>(Base::push_back(&value));
        } else {
            if (this->mSize < this->mCapacity) {
                T* slot = At(this->mSize);
                ++this->mSize;
                return ::new (slot) T(value);
            }
            const void* source = &value;
            void* slot = this->_push_back_slot(source);
            return slot != nullptr ? ::new (slot) T(*static_cast<const T*>(source)) : nullptr;
        }
    }
    // The new last element, constructed in place from `args` (which must not
    // refer to this vector's elements); null, with nothing constructed, when
    // no memory could be had.
    template <class... TArgs>
    T* emplace_back(TArgs&&... args) {
        void* slot;
        if (this->mSize < this->mCapacity) {
            slot = At(this->mSize);
            ++this->mSize;
        } else {
            const void* none = nullptr;
            slot = this->_push_back_slot(none);
            if (slot == nullptr) return nullptr;
        }
        return ::new (slot) T(std::forward<TArgs>(args)...);
    }
    // Destroys every element first to last, here rather than through the
    // element record, and releases the storage.
    void destroyall() {
        if constexpr (!is_bytewise<T>::value) {
            for (T* element = data(); this->mSize > 0; --this->mSize) (element++)->~T();
        }
        Base::destroyall();
    }
    // Inserts `count` elements copied from `source` before `position`; returns
    // the first inserted element, null when refused. Grows to the exact size.
    T* insert_array(T* position, uint32_t count, const T* source) {
        return static_cast<T*>(Base::insert_array(position, count, source));
    }
    // Destroys [first, last) and closes the gap; returns `first` (now the
    // element behind the range), null for a range outside the vector.
    T* erase(T* first, T* last) { return Base::erase(first, last) ? first : nullptr; }
    T* erase(T* position) { return erase(position, position + 1); }

protected:
    T* At(uint32_t index) const {
        return reinterpret_cast<T*>(static_cast<uint8_t*>(this->mData) +
                                    uint64_t(index) * mElementSize);
    }

    uint32_t mElementSize;  // sizeof(T)

private:
    void CopyFrom(const svector& other) {
        if (other.size() != 0) insert_array(end(), other.size(), other.data());
    }
};

// Same layout and behaviour as svector.
template <class T>
using vector = svector<T>;

}  // namespace dtl
}  // namespace vdl
