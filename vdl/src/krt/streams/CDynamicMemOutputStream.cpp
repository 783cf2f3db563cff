/*
 * Collects written bytes in one heap block that grows by doubling; a write is stored whole or
 * returns 0.
 */
#include "krt/streams/CDynamicMemOutputStream.h"

#include <cstring>

#include "krt/mem/Mem.h"

namespace vdl {
namespace krt {

CDynamicMemOutputStream::CDynamicMemOutputStream(unsigned capacity)
    : mData(nullptr), mCapacity(capacity != 0 ? capacity : 1), mSize(0) {
    mData = static_cast<uint8_t*>(mem::Alloc(mCapacity, mem::POOL_DEFAULT));
    // Capacity 0 marks the failed allocation, and the next Write tries again starting from 1.
    if (mData == nullptr) mCapacity = 0;
}

CDynamicMemOutputStream::~CDynamicMemOutputStream() { mem::Free(mData); }

unsigned CDynamicMemOutputStream::Write(const void* data, unsigned length) {
    if (length == 0 || data == nullptr) return 0;
    // Summed in 64 bits, since a 32-bit sum could wrap and pass the capacity check.
    const uint64_t needed = uint64_t(mSize) + length;
    if (needed > 0xFFFFFFFFull) return 0;
    if (needed > mCapacity) {
        uint64_t capacity = mCapacity != 0 ? mCapacity : 1;
        while (capacity < needed) capacity *= 2;
        // Doubling may overshoot 32 bits; the clamped value still covers `needed`, which was
        // checked above.
        if (capacity > 0xFFFFFFFFull) capacity = 0xFFFFFFFFull;
        void* grown = mem::Realloc(mData, static_cast<uint32_t>(capacity), mem::POOL_DEFAULT);
        if (grown == nullptr) return 0;
        mData = static_cast<uint8_t*>(grown);
        mCapacity = static_cast<unsigned>(capacity);
    }
    std::memcpy(mData + mSize, data, length);
    mSize += length;
    return length;
}

}  // namespace krt
}  // namespace vdl
