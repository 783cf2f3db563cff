// Growable array over an allocator object with allocate(bytes, flags) and
// deallocate(block, bytes). Byte counts are computed in 64 bits and a request
// beyond 32 bits is refused like a failed allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace qxstl {

template <typename T, typename Allocator>
class vector {
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef uint32_t size_type;
    typedef Allocator allocator_type;

    explicit vector(const Allocator& allocator) : mAllocator(allocator) {}
    vector(const vector& other) : mAllocator(other.mAllocator) { append_copies(other); }
    vector& operator=(const vector& other) {
        if (this != &other) {
            clear();
            append_copies(other);
        }
        return *this;
    }
    ~vector() {
        clear();
        release_storage();
    }

    size_type size() const { return mSize; }
    size_type capacity() const { return mCapacity; }
    bool empty() const { return mSize == 0; }
    iterator begin() { return mData; }
    iterator end() { return mData + mSize; }
    const_iterator begin() const { return mData; }
    const_iterator end() const { return mData + mSize; }
    T* data() { return mData; }
    const T* data() const { return mData; }
    T& operator[](size_type i) { return mData[i]; }
    const T& operator[](size_type i) const { return mData[i]; }
    T& front() { return mData[0]; }
    T& back() { return mData[mSize - 1]; }
    const T& back() const { return mData[mSize - 1]; }

    allocator_type& get_allocator() { return mAllocator; }
    const allocator_type& get_allocator() const { return mAllocator; }

    // Grows the storage to at least n elements; false when it cannot be had.
    bool reserve(size_type n) {
        if (n <= mCapacity)
            return true;
        uint64_t bytes = uint64_t(n) * sizeof(T);
        if (bytes > UINT32_MAX)
            return false;
        T* block = static_cast<T*>(mAllocator.allocate(static_cast<uint32_t>(bytes), 0));
        if (!block)
            return false;
        for (size_type i = 0; i < mSize; ++i) {
            new (block + i) T(mData[i]);
            mData[i].~T();
        }
        release_storage();
        mData = block;
        mCapacity = n;
        return true;
    }

    bool push_back(const T& value) {
        if (mSize == mCapacity && !grow())
            return false;
        new (mData + mSize) T(value);
        ++mSize;
        return true;
    }

    template <typename... Args>
    T* emplace_back(Args&&... args) {
        if (mSize == mCapacity && !grow())
            return nullptr;
        T* slot = new (mData + mSize) T(std::forward<Args>(args)...);
        ++mSize;
        return slot;
    }

    void pop_back() {
        --mSize;
        mData[mSize].~T();
    }

    // Default-constructs or destroys elements at the end; false when the
    // storage cannot grow (the size is then unchanged).
    bool resize(size_type n) {
        if (n > mSize && !reserve(n))
            return false;
        while (mSize > n)
            pop_back();
        while (mSize < n) {
            new (mData + mSize) T();
            ++mSize;
        }
        return true;
    }

    // Inserts before position; returns the new element, or null without room.
    iterator insert(iterator position, const T& value) {
        size_type index = static_cast<size_type>(position - mData);
        if (mSize == mCapacity && !grow())
            return nullptr;
        if (index == mSize) {
            new (mData + mSize) T(value);
        } else {
            new (mData + mSize) T(mData[mSize - 1]);
            for (size_type i = mSize - 1; i > index; --i)
                mData[i] = mData[i - 1];
            mData[index] = value;
        }
        ++mSize;
        return mData + index;
    }

    iterator erase(iterator position) {
        size_type index = static_cast<size_type>(position - mData);
        for (size_type i = index; i + 1 < mSize; ++i)
            mData[i] = mData[i + 1];
        pop_back();
        return mData + index;
    }

    void clear() {
        while (mSize > 0)
            pop_back();
    }

private:
    bool grow() {
        size_type next = mCapacity ? mCapacity * 2 : 4;
        if (next <= mCapacity)
            return false;
        return reserve(next);
    }
    void append_copies(const vector& other) {
        if (!reserve(other.mSize))
            return;
        for (size_type i = 0; i < other.mSize; ++i)
            new (mData + i) T(other.mData[i]);
        mSize = other.mSize;
    }
    void release_storage() {
        if (mData)
            mAllocator.deallocate(mData, static_cast<uint32_t>(mCapacity * sizeof(T)));
        mData = nullptr;
        mCapacity = 0;
    }

    Allocator mAllocator;
    T* mData = nullptr;
    size_type mSize = 0;
    size_type mCapacity = 0;
};

}  // namespace qxstl
