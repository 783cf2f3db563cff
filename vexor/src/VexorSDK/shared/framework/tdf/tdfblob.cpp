/*
 * Manages a byte block that a blob owns and returns to the allocator of its own memory group. Both
 * setData and copyInto get their room from resize, then fill the block and set the count. The
 * clone forms build an empty blob in the wanted group and let copyInto do the rest.
 */
#include "VexorSDK/shared/framework/tdf/tdfblob.h"

#include <cstring>
#include <new>

namespace Vexor {

namespace {

uint8_t* allocateBlobBytes(MemoryGroupId memGroupId, uint32_t size) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(memGroupId);
    return allocator ? static_cast<uint8_t*>(allocator->Alloc(size, nullptr, allocationFlags(memGroupId))) : nullptr;
}

}  // namespace

TdfBlob::TdfBlob(const TdfBlob& other, MemoryGroupId memGroupId) : mMemGroupId(memGroupId) {
    if (!other.mData || other.mSize == 0)
        return;
    mData = allocateBlobBytes(memGroupId, other.mSize);
    // Size and count are still 0 here, so a failed allocation leaves a valid empty blob.
    if (!mData)
        return;
    memcpy(mData, other.mData, other.mSize);
    mSize = other.mSize;
    mCount = other.mCount;
}

TdfBlob::~TdfBlob() {
    if (mData)
        Allocator::getAllocator(mMemGroupId)->Free(mData, 0);
}

bool TdfBlob::resize(uint32_t size, bool keep) {
    if (size == 0)
        return false;
    // The block is reused and the count stays as it was, even without keep, so callers that refill
    // the block set the count afterwards.
    if (size == mSize)
        return true;
    // Allocated before anything changes, so on failure the old bytes, size and count all survive.
    uint8_t* block = allocateBlobBytes(mMemGroupId, size);
    if (!block)
        return false;
    // Keeps the count within the new size: shrinking to 4 with 8 bytes in use leaves 4, which is
    // also how many are copied.
    if (mCount > size)
        mCount = size;
    if (mData) {
        if (keep && mCount)
            memcpy(block, mData, mCount);
        Allocator::getAllocator(mMemGroupId)->Free(mData, 0);
    }
    mData = block;
    mSize = size;
    return true;
}

bool TdfBlob::setData(const uint8_t* bytes, uint32_t length) {
    if (!bytes) {
        if (mData)
            Allocator::getAllocator(mMemGroupId)->Free(mData, 0);
        mData = nullptr;
        mSize = mCount = 0;
        return true;
    }
    if (!resize(length, false))
        return false;
    memcpy(mData, bytes, length);
    mCount = length;
    return true;
}

void TdfBlob::copyInto(TdfBlob& target) const {
    if (mCount == 0 || &target == this)
        return;
    // Passes the capacity, not the count: a source of 16 bytes with 5 in use gives the target 16
    // and 5.
    if (!target.resize(mSize, false))
        return;
    memcpy(target.mData, mData, mCount);
    target.mCount = mCount;
}

TdfBlob* TdfBlob::clone(QX::Allocator::ICoreAllocator* allocator) const {
    if (!allocator)
        return nullptr;
    void* block = allocator->Alloc(sizeof(TdfBlob), nullptr, 1);
    if (!block)
        return nullptr;
    // The blob stores a group, not an allocator, and frees its bytes through that group later.
    TdfBlob* copy = new (block) TdfBlob(Allocator::getMemGroupId(allocator));
    copyInto(*copy);
    return copy;
}

TdfBlob* TdfBlob::clone(MemoryGroupId memGroupId) const {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(memGroupId);
    void* block = allocator ? allocator->Alloc(sizeof(TdfBlob), nullptr, allocationFlags(memGroupId)) : nullptr;
    if (!block)
        return nullptr;
    TdfBlob* copy = new (block) TdfBlob(memGroupId);
    copyInto(*copy);
    return copy;
}

}  // namespace Vexor
