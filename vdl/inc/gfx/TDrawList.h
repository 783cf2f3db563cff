// A material's draw ids: a growable array of 32-bit values that keeps up to
// two of them inline, so that the common material drawing one or two subsets
// needs no block of its own. Beyond that the values live in one heap array
// owned by the list. Pointers from data() stay valid until the next change.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

namespace vdl {
namespace gfx {

class TDrawList {
public:
    using value_type = uint32_t;
    using iterator = uint32_t*;
    using const_iterator = const uint32_t*;

    TDrawList() : mStore(), mSize(0), mCapacity(kInline) {}
    TDrawList(std::initializer_list<uint32_t> values) : TDrawList() { assign(values.begin(), values.end()); }
    TDrawList(const TDrawList& other) : TDrawList() { assign(other.begin(), other.end()); }
    TDrawList(TDrawList&& other) noexcept : TDrawList() { Take(other); }
    ~TDrawList() { Release(); }

    TDrawList& operator=(const TDrawList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    TDrawList& operator=(TDrawList&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    TDrawList& operator=(std::initializer_list<uint32_t> values) {
        assign(values.begin(), values.end());
        return *this;
    }

    uint32_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    uint32_t capacity() const { return mCapacity; }
    uint32_t* data() { return IsInline() ? mStore.mInline : mStore.mHeap; }
    const uint32_t* data() const { return IsInline() ? mStore.mInline : mStore.mHeap; }
    uint32_t* begin() { return data(); }
    uint32_t* end() { return data() + mSize; }
    const uint32_t* begin() const { return data(); }
    const uint32_t* end() const { return data() + mSize; }
    uint32_t& operator[](uint32_t index) { return data()[index]; }
    uint32_t operator[](uint32_t index) const { return data()[index]; }

    void clear() { mSize = 0; }
    // Room for `count` values; never shrinks. Throws std::bad_alloc as new does.
    void reserve(uint32_t count) {
        if (count <= mCapacity) return;
        uint32_t* grown = new uint32_t[count];
        if (mSize != 0) std::memcpy(grown, data(), sizeof(uint32_t) * mSize);
        Release();
        mStore.mHeap = grown;
        mCapacity = count;
    }
    void push_back(uint32_t value) {
        if (mSize == mCapacity) {
            // Doubling, clamped to the size type; a full list refuses like new.
            if (mCapacity == UINT32_MAX) throw std::bad_alloc();
            reserve(mCapacity > UINT32_MAX / 2 ? UINT32_MAX : mCapacity * 2);
        }
        data()[mSize++] = value;
    }
    // Replaces the values by [first, last), which must not point into this list.
    void assign(const uint32_t* first, const uint32_t* last) {
        const size_t count = size_t(last - first);
        if (count > UINT32_MAX) throw std::bad_alloc();
        mSize = 0;
        reserve(uint32_t(count));
        if (count != 0) std::memcpy(data(), first, sizeof(uint32_t) * count);
        mSize = uint32_t(count);
    }

    friend bool operator==(const TDrawList& a, const TDrawList& b) {
        return a.mSize == b.mSize && (a.mSize == 0 || std::memcmp(a.data(), b.data(), sizeof(uint32_t) * a.mSize) == 0);
    }
    friend bool operator!=(const TDrawList& a, const TDrawList& b) { return !(a == b); }

private:
    static constexpr uint32_t kInline = 2;

    bool IsInline() const { return mCapacity <= kInline; }
    void Release() {
        if (!IsInline()) delete[] mStore.mHeap;
        mCapacity = kInline;
    }
    // Moves `other`'s values here (this list holds none) and empties it.
    void Take(TDrawList& other) {
        if (other.IsInline()) {
            std::memcpy(mStore.mInline, other.mStore.mInline, sizeof(mStore.mInline));
        } else {
            mStore.mHeap = other.mStore.mHeap;
            mCapacity = other.mCapacity;
            other.mCapacity = kInline;
        }
        mSize = other.mSize;
        other.mSize = 0;
    }

    union {
        uint32_t* mHeap;
        uint32_t mInline[kInline];
    } mStore;
    uint32_t mSize;
    uint32_t mCapacity;  // kInline while the values are inline
};

}  // namespace gfx
}  // namespace vdl
