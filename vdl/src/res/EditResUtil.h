// Helpers shared by the editable-resource sources: vector chores that svector
// leaves to its users, and the content comparison of scalar cells.
#pragma once

#include <cstdint>
#include <cstring>

#include "dtl/svector.h"
#include "res/EditRes.h"

namespace vdl {
namespace res {
namespace util {

template <class T>
void Clear(dtl::svector<T>& v) {
    if (v.size() != 0) v.erase(v.begin(), v.end());
}

// Appends n zero elements of a bytewise type; false when memory ran out.
template <class T>
bool AppendZeros(dtl::svector<T>& v, uint32_t n) {
    if (n == 0) return true;
    if (!v.reserve(v.size() + n)) return false;
    static const T kZeros[64] = {};
    while (n != 0) {
        const uint32_t chunk = n < 64 ? n : 64;
        if (v.insert_array(v.end(), chunk, kZeros) == nullptr) return false;
        n -= chunk;
    }
    return true;
}

inline bool AppendBytes(dtl::svector<unsigned char>& v, const void* data, uint32_t n) {
    if (n == 0) return true;
    if (data == nullptr) return AppendZeros(v, n);
    return v.insert_array(v.end(), n, static_cast<const unsigned char*>(data)) != nullptr;
}

template <class T>
bool Resize(dtl::svector<T>& v, uint32_t n) {
    if (n < v.size()) {
        v.erase(v.begin() + n, v.end());
        return true;
    }
    return AppendZeros(v, n - v.size());
}

template <class T>
bool Equal(const dtl::svector<T>& a, const dtl::svector<T>& b) {
    if (a.size() != b.size()) return false;
    return a.size() == 0 || std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(T)) == 0;
}

// Length of a string cell's text: up to its first NUL, never past its bytes.
inline uint32_t TextLength(const EditRes& res, const EditRes::TEditCell& cell) {
    if (cell.mCount == 0) return 0;
    const char* text = res.GetChars().data() + cell.mValue;
    const void* nul = std::memchr(text, 0, cell.mCount);
    return nul != nullptr ? static_cast<uint32_t>(static_cast<const char*>(nul) - text) : cell.mCount;
}

inline bool FloatBitsEqual(uint32_t a, uint32_t b) {
    float x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

// Content equality of two cells (already resolved) that are not containers:
// numbers and vectors, strings, identifiers, files. Containers, references
// and NULL compare equal only when they are the same cell of one resource.
bool ScalarsEqual(const EditRes& ra, uint32_t a, const EditRes& rb, uint32_t b);

}  // namespace util
}  // namespace res
}  // namespace vdl
