// In-place heap sort of arrays (not stable). Elements are moved with byte
// copies through a temporary, like every container of this library.
#pragma once

#include <cstdint>
#include <cstring>

namespace vdl {
namespace dtl {

// Key order of the containers: operator<, except that pointers compare as
// unsigned addresses.
template <class T>
inline bool key_less(const T& a, const T& b) {
    return a < b;
}
template <class T>
inline bool key_less(T* a, T* b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

struct TSortLess {
    template <class T>
    bool operator()(const T& a, const T& b) const {
        return key_less(a, b);
    }
};

// Compares the first member of each element (the key of a pair).
struct TSortFirst {
    template <class P>
    bool operator()(const P& a, const P& b) const {
        return key_less(a.first, b.first);
    }
};

namespace impl {
template <class T>
inline void SortSwapBytes(T* a, T* b) {
    alignas(T) unsigned char temporary[sizeof(T)];
    std::memcpy(temporary, static_cast<void*>(a), sizeof(T));
    std::memcpy(static_cast<void*>(a), static_cast<const void*>(b), sizeof(T));
    std::memcpy(static_cast<void*>(b), temporary, sizeof(T));
}
}  // namespace impl

// Sorts `count` elements ascending by `less(a, b)`.
template <class T, class Compare>
void __heapsort(T* array, uint32_t count, Compare less) {
    if (count < 2) return;
    // Build a max-heap by inserting one element at a time.
    for (uint32_t i = 1; i < count; ++i) {
        for (uint32_t child = i; child > 0;) {
            const uint32_t parent = (child - 1) / 2;
            if (!less(array[parent], array[child])) break;
            impl::SortSwapBytes(&array[parent], &array[child]);
            child = parent;
        }
    }
    // Move the root behind the shrinking heap, then sift the new root down.
    for (uint32_t end = count - 1; end > 0; --end) {
        impl::SortSwapBytes(&array[0], &array[end]);
        for (uint32_t node = 0;;) {
            const uint64_t left = uint64_t(node) * 2 + 1;
            if (left >= end) break;
            uint32_t larger = static_cast<uint32_t>(left);
            if (left + 1 < end && less(array[left], array[left + 1])) ++larger;
            if (!less(array[node], array[larger])) break;
            impl::SortSwapBytes(&array[node], &array[larger]);
            node = larger;
        }
    }
}

template <class T, class Compare>
void sort(T* first, T* last, Compare less) {
    if (first != nullptr && last > first) __heapsort(first, static_cast<uint32_t>(last - first), less);
}

template <class T>
void sort(T* first, T* last) {
    sort(first, last, TSortLess());
}

}  // namespace dtl
}  // namespace vdl
