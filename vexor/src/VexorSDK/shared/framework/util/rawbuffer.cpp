#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include "VexorSDK/allocator.h"

#include <cstring>

namespace Vexor {

namespace {

uint8_t* allocateOwnedBlock(uint32_t capacity) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_FRAMEWORK);
    if (!allocator || capacity == UINT32_MAX)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(allocator->Alloc(capacity + 1, nullptr, 1));
    if (block)
        block[capacity] = 0;
    return block;
}

}  // namespace

RawBuffer::RawBuffer() = default;

RawBuffer::RawBuffer(uint8_t* block, uint32_t length) {
    setBuffer(block, length);
}

RawBuffer::RawBuffer(uint32_t capacity) : mOwnsStorage(true) {
    if (capacity == 0)
        return;
    uint8_t* block = allocateOwnedBlock(capacity);
    if (!block)
        return;
    mHead = mData = mTail = block;
    mEnd = block + capacity;
}

RawBuffer::~RawBuffer() {
    if (mOwnsStorage && mHead)
        Allocator::getAllocator(MEM_GROUP_FRAMEWORK)->Free(mHead, 0);
}

void RawBuffer::setBuffer(uint8_t* block, uint32_t length) {
    if (mOwnsStorage)
        return;
    mHead = mData = mTail = block;
    mEnd = block + length;
}

uint8_t* RawBuffer::expand(uint32_t n) {
    if (!mOwnsStorage)
        return nullptr;
    uint64_t capacity = this->capacity();
    if (capacity == 0) {
        capacity = n;
    } else {
        uint64_t room = tailroom();
        while (room < n) {
            room += capacity;
            capacity *= 2;
        }
    }
    if (capacity >= UINT32_MAX)
        return nullptr;
    uint8_t* block = allocateOwnedBlock(static_cast<uint32_t>(capacity));
    if (!block)
        return nullptr;
    uint32_t written = size();
    uint32_t consumed = static_cast<uint32_t>(mData - mHead);
    if (written)
        memcpy(block, mHead, written);
    if (mHead)
        Allocator::getAllocator(MEM_GROUP_FRAMEWORK)->Free(mHead, 0);
    mHead = block;
    mData = block + consumed;
    mTail = block + written;
    mEnd = block + capacity;
    return mTail;
}

}  // namespace Vexor
