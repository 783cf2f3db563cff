// Counted bytes of a record: size is the capacity of the data block, count
// the bytes in use (never above the size).
#pragma once

#include "VexorSDK/allocator.h"

#include <cstdint>

namespace Vexor {

class TdfBlob {
public:
    explicit TdfBlob(MemoryGroupId memGroupId = MEM_GROUP_FRAMEWORK_TEMP) : mMemGroupId(memGroupId) {}
    // Copies the capacity and every byte of it into the given group.
    TdfBlob(const TdfBlob& other, MemoryGroupId memGroupId);
    ~TdfBlob();
    TdfBlob& operator=(const TdfBlob&) = delete;

    uint8_t* getData() const { return mData; }
    uint32_t getCount() const { return mCount; }
    uint32_t getSize() const { return mSize; }
    void setCount(uint32_t count) { mCount = count < mSize ? count : mSize; }
    MemoryGroupId getMemGroupId() const { return mMemGroupId; }

    bool resize(uint32_t size, bool keep);
    // Without bytes the blob becomes empty.
    bool setData(const uint8_t* bytes, uint32_t length);
    // Nothing happens for a source of count 0.
    void copyInto(TdfBlob& target) const;
    TdfBlob* clone(QX::Allocator::ICoreAllocator* allocator) const;
    TdfBlob* clone(MemoryGroupId memGroupId) const;

protected:
    uint32_t mSize = 0;
    uint8_t* mData = nullptr;
    uint32_t mCount = 0;
    MemoryGroupId mMemGroupId;
};

// Shows bytes it does not own; the caller clears the data pointer before the
// shell is destroyed.
class TdfBlobShell : public TdfBlob {
public:
    explicit TdfBlobShell(MemoryGroupId memGroupId) : TdfBlob(memGroupId) {}
    void setData(uint8_t* data) { mData = data; }
    void setShownCount(uint32_t count) {
        mSize = count;
        mCount = count;
    }
};

class TdfBitfield {
public:
    TdfBitfield() = default;
    TdfBitfield(const TdfBitfield&) = default;
    virtual ~TdfBitfield() {}
    TdfBitfield& operator=(const TdfBitfield& other) {
        mBits = other.mBits;
        return *this;
    }
    uint32_t getBits() const { return mBits; }
    uint32_t& getBits() { return mBits; }
    void setBits(uint32_t bits) { mBits = bits; }

protected:
    uint32_t mBits = 0;
};

}  // namespace Vexor
