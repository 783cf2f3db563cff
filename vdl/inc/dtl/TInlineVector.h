// A growable array that keeps up to N elements inside itself and moves them
// to one heap block (operator new) beyond that, for the short lists an object
// owns. Elements keep the order std::vector gives them: appended at the end,
// erased by shifting the tail down, destroyed first to last. Pointers and
// iterators stay valid until the next change that adds, erases or moves
// elements. A moved-from array is empty. Sizes are 32-bit; growth past that
// throws std::bad_alloc as new does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vdl {
namespace dtl {

template <class T, uint32_t N>
class TInlineVector {
    static_assert(N > 0, "at least one element inline");

public:
    using value_type = T;
    using size_type = uint32_t;
    using iterator = T*;
    using const_iterator = const T*;

    TInlineVector() : mSize(0), mCapacity(N) {}
    TInlineVector(std::initializer_list<T> values) : TInlineVector() { assign(values.begin(), values.end()); }
    TInlineVector(const TInlineVector& other) : TInlineVector() { assign(other.begin(), other.end()); }
    TInlineVector(TInlineVector&& other) noexcept : TInlineVector() { Take(other); }
    ~TInlineVector() { Release(); }

    TInlineVector& operator=(const TInlineVector& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    TInlineVector& operator=(TInlineVector&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    TInlineVector& operator=(std::initializer_list<T> values) {
        assign(values.begin(), values.end());
        return *this;
    }

    uint32_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    uint32_t capacity() const { return mCapacity; }
    T* data() { return IsInline() ? InlineData() : mStore.mHeap; }
    const T* data() const { return IsInline() ? InlineData() : mStore.mHeap; }
    T* begin() { return data(); }
    T* end() { return data() + mSize; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + mSize; }
    T& operator[](uint32_t index) { return data()[index]; }
    const T& operator[](uint32_t index) const { return data()[index]; }
    T& at(size_t index) { return data()[CheckedIndex(index)]; }
    const T& at(size_t index) const { return data()[CheckedIndex(index)]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[mSize - 1]; }
    const T& back() const { return data()[mSize - 1]; }

    // Destroys the elements first to last; the storage stays.
    void clear() {
        T* values = data();
        const uint32_t count = mSize;
        mSize = 0;
        Destroy(values, count);
    }
    // Room for `count` elements; never shrinks.
    void reserve(uint32_t count) {
        if (count <= mCapacity) return;
        T* grown = Allocate(count);
        MoveInto(grown);
        Adopt(grown, count);
    }
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    // `args` may refer to an element of this array.
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (mSize < mCapacity) {
            T* slot = new (data() + mSize) T(std::forward<Args>(args)...);
            ++mSize;
            return *slot;
        }
        // The new element is made in the grown block while the old one (and
        // what the arguments point to) still lives.
        const uint32_t count = GrownCapacity();
        T* grown = Allocate(count);
        try {
            new (grown + mSize) T(std::forward<Args>(args)...);
        } catch (...) {
            ::operator delete(grown);
            throw;
        }
        MoveInto(grown);
        Adopt(grown, count);
        return data()[mSize++];
    }
    void pop_back() {
        --mSize;
        data()[mSize].~T();
    }
    // Shifts the tail down over `position` and destroys the last element.
    T* erase(const T* position) {
        T* values = data();
        T* target = values + (position - values);
        for (T* next = target + 1; next != values + mSize; ++next) next[-1] = std::move(*next);
        pop_back();
        return target;
    }
    // Replaces the elements by [first, last), which must not point into this array.
    void assign(const T* first, const T* last) {
        const size_t count = size_t(last - first);
        if (count > UINT32_MAX) throw std::bad_alloc();
        clear();
        reserve(uint32_t(count));
        T* values = data();
        if constexpr (std::is_trivially_copyable<T>::value) {
            if (count != 0) std::memcpy(static_cast<void*>(values), first, sizeof(T) * count);
            mSize = uint32_t(count);
            return;
        }
        for (; first != last; ++first) {
            new (values + mSize) T(*first);
            ++mSize;
        }
    }
    // `count` copies of `value`, which must not be an element of this array.
    void assign(uint32_t count, const T& value) {
        clear();
        reserve(count);
        T* values = data();
        for (; mSize < count; ++mSize) new (values + mSize) T(value);
    }

    friend bool operator==(const TInlineVector& a, const TInlineVector& b) {
        if (a.mSize != b.mSize) return false;
        for (uint32_t i = 0; i < a.mSize; ++i) {
            if (!(a[i] == b[i])) return false;
        }
        return true;
    }
    friend bool operator!=(const TInlineVector& a, const TInlineVector& b) { return !(a == b); }

private:
    bool IsInline() const { return mCapacity <= N; }
    T* InlineData() { return reinterpret_cast<T*>(mStore.mInline); }
    const T* InlineData() const { return reinterpret_cast<const T*>(mStore.mInline); }
    uint32_t CheckedIndex(size_t index) const {
        if (index >= mSize) throw std::out_of_range("TInlineVector::at");
        return uint32_t(index);
    }
    // Doubling, clamped to the size type; a full array refuses like new.
    uint32_t GrownCapacity() const {
        if (mCapacity == UINT32_MAX) throw std::bad_alloc();
        return mCapacity > UINT32_MAX / 2 ? UINT32_MAX : mCapacity * 2;
    }
    static T* Allocate(uint32_t count) {
        if (size_t(count) > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(::operator new(sizeof(T) * size_t(count)));
    }
    static void Destroy(T* values, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) values[i].~T();
    }
    // Moves the elements into `target` and destroys the originals; mSize stays.
    void MoveInto(T* target) {
        T* values = data();
        if constexpr (std::is_trivially_copyable<T>::value) {
            if (mSize != 0) std::memcpy(static_cast<void*>(target), values, sizeof(T) * mSize);
            return;
        }
        for (uint32_t i = 0; i < mSize; ++i) new (target + i) T(std::move(values[i]));
        Destroy(values, mSize);
    }
    // Frees a heap block (its elements already moved out) and takes `block`.
    void Adopt(T* block, uint32_t capacity) {
        if (!IsInline()) ::operator delete(mStore.mHeap);
        mStore.mHeap = block;
        mCapacity = capacity;
    }
    void Release() {
        clear();
        if (!IsInline()) ::operator delete(mStore.mHeap);
        mCapacity = N;
    }
    // Moves `other`'s elements here (this array holds none) and empties it.
    void Take(TInlineVector& other) noexcept {
        if (other.IsInline()) {
            T* values = InlineData();
            T* from = other.InlineData();
            for (uint32_t i = 0; i < other.mSize; ++i) new (values + i) T(std::move(from[i]));
            mSize = other.mSize;
            other.clear();
            return;
        }
        mStore.mHeap = other.mStore.mHeap;
        mCapacity = other.mCapacity;
        mSize = other.mSize;
        other.mCapacity = N;
        other.mSize = 0;
    }

    union {
        T* mHeap;
        alignas(T) unsigned char mInline[sizeof(T) * N];
    } mStore;
    uint32_t mSize;
    uint32_t mCapacity;  // N while the elements are inline
};

}  // namespace dtl
}  // namespace vdl
