// An output stream into a growing block of engine memory (pool 2). The block
// doubles while the free room is smaller than a write; a write that would pass
// 4 GiB or for which no memory can be had takes nothing and returns 0.
#pragma once

#include <cstdint>

#include "krt/streams/Streams.h"

namespace vdl {
namespace krt {

class CDynamicMemOutputStream : public IOutputStream {
public:
    // `capacity` 0 is raised to 1 so that doubling always grows.
    explicit CDynamicMemOutputStream(unsigned capacity);
    ~CDynamicMemOutputStream() override;
    CDynamicMemOutputStream(const CDynamicMemOutputStream&) = delete;
    CDynamicMemOutputStream& operator=(const CDynamicMemOutputStream&) = delete;

    unsigned Write(const void* data, unsigned length) override;

    const uint8_t* GetData() const { return mData; }
    unsigned GetSize() const { return mSize; }
    unsigned GetCapacity() const { return mCapacity; }
    // Forgets the bytes written; keeps the block.
    void Clear() { mSize = 0; }

private:
    uint8_t* mData;
    unsigned mCapacity;
    unsigned mSize;
};

}  // namespace krt
}  // namespace vdl
