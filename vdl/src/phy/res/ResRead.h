// Checked reads of resource cells shared by the physics resource readers.
#pragma once

#include <cstdint>
#include <cstring>

#include "numeric/GVec3.h"
#include "res/CResLock.h"

namespace vdl {
namespace phy {
namespace resread {

// A typed array of exactly `count` elements of `elemSize` bytes (count 0
// gives a null pointer); false for any other cell, and for data not aligned
// for its elements (records of 4-byte multiples hold floats and ints, 2-byte
// ones 16-bit indices), which only a damaged resource holds: the readers use
// the data in place.
inline bool Array(const res::CResLock& cell, uint32_t elemSize, uint32_t count, const void*& data) {
    data = nullptr;
    if (!cell.IsOk() || !cell.GetCell()->IsTypedArray()) return false;
    const res::BinArray array = cell.AsBinArray(res::BinArray());
    if (array.mElemSize != elemSize || array.mCount != count) return false;
    if (count == 0) return true;
    const uintptr_t align = elemSize % 4 == 0 ? 4u : elemSize % 2 == 0 ? 2u : 1u;
    if (reinterpret_cast<uintptr_t>(array.mData) % align != 0) return false;
    data = array.mData;
    return data != nullptr;
}

inline bool Vec(const res::CResLock& cell, GVec3<float>& out) {
    const void* data = nullptr;
    if (!Array(cell, 12, 1, data)) return false;
    std::memcpy(&out, data, sizeof(out));
    return true;
}

// A scalar cell of `type`; its value word in `bits`.
inline bool Scalar(const res::CResLock& cell, res::EType type, uint32_t& bits) {
    if (cell.Type() != type || cell.GetCell()->IsNumericVector()) return false;
    bits = cell.GetCell()->mValue;
    return true;
}

inline bool Float(const res::CResLock& cell, float& out) {
    uint32_t bits = 0;
    if (!Scalar(cell, res::eFloat, bits)) return false;
    std::memcpy(&out, &bits, sizeof(out));
    return true;
}

inline bool Int(const res::CResLock& cell, int32_t& out) {
    uint32_t bits = 0;
    if (!Scalar(cell, res::eInt, bits)) return false;
    out = int32_t(bits);
    return true;
}

}  // namespace resread
}  // namespace phy
}  // namespace vdl
