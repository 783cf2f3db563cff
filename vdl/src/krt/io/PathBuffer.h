// Work buffer of the path arithmetic: CPath::kWorkSize bytes in place, engine
// memory (pool 2) for longer texts.
#pragma once

#include <cstdint>

#include "krt/io/CPath.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace krt {
namespace io {

class CPathBuffer {
public:
    CPathBuffer() : mData(mLocal), mCapacity(CPath::kWorkSize) { mLocal[0] = 0; }
    ~CPathBuffer() {
        if (mData != mLocal) mem::Free(mData);
    }
    CPathBuffer(const CPathBuffer&) = delete;
    CPathBuffer& operator=(const CPathBuffer&) = delete;

    // Room for at least `bytes` bytes; false when no memory could be had.
    bool Reserve(uint64_t bytes) {
        if (bytes <= mCapacity) return true;
        if (bytes > 0x7FFFFFFFu) return false;
        char* data = static_cast<char*>(mem::Alloc(uint32_t(bytes), mem::POOL_DEFAULT));
        if (data == nullptr) return false;
        if (mData != mLocal) mem::Free(mData);
        mData = data;
        mCapacity = uint32_t(bytes);
        mData[0] = 0;
        return true;
    }
    char* Data() { return mData; }
    uint32_t Capacity() const { return mCapacity; }

private:
    char mLocal[CPath::kWorkSize];
    char* mData;
    uint32_t mCapacity;
};

}  // namespace io
}  // namespace krt
}  // namespace vdl
