// The fuzz targets' reader of their input: little-endian fields that read as
// zero past the end, and runs of fixed-size records cut short where it ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace phyfuzz {

struct Input {
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
    uint32_t U8() { return mPos < mSize ? mData[mPos++] : 0u; }
    uint32_t U16() { return U8() | (U8() << 8); }
    int32_t I16() { return int16_t(U16()); }
    // Up to `count` records of `size` bytes: what the input still holds.
    std::vector<uint8_t> Records(uint32_t& count, uint32_t size) {
        if (size == 0) return {};
        count = std::min<uint32_t>(count, uint32_t((mSize - mPos) / size));
        std::vector<uint8_t> out(mData + mPos, mData + mPos + size_t(count) * size);
        mPos += size_t(count) * size;
        return out;
    }
};

}  // namespace phyfuzz
