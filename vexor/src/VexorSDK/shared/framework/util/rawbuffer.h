// Byte window over a block: head <= data <= tail <= end. Writers acquire room
// at the tail and put what they wrote; readers pull from data. A buffer either
// wraps caller memory (never freed, never grown) or owns a block of the
// framework group that grows by doubling.
#pragma once

#include <cstdint>

namespace Vexor {

class RawBuffer {
public:
    RawBuffer();
    RawBuffer(uint8_t* block, uint32_t length);
    explicit RawBuffer(uint32_t capacity);
    virtual ~RawBuffer();
    RawBuffer(const RawBuffer&) = delete;
    RawBuffer& operator=(const RawBuffer&) = delete;

    // Points a buffer that owns nothing at another caller block.
    void setBuffer(uint8_t* block, uint32_t length);

    // Where n bytes may be written, or null when they cannot be had.
    uint8_t* acquire(uint32_t n) {
        if (static_cast<uint32_t>(mEnd - mTail) >= n)
            return mTail;
        return expand(n);
    }
    uint8_t* put(uint32_t n) { return mTail += n; }
    uint8_t* trim(uint32_t n) { return mTail -= n; }
    uint8_t* pull(uint32_t n) { return mData += n; }
    uint8_t* expand(uint32_t n);
    void reset() { mData = mTail = mHead; }

    uint8_t* head() const { return mHead; }
    uint8_t* data() const { return mData; }
    uint8_t* tail() const { return mTail; }
    uint32_t capacity() const { return static_cast<uint32_t>(mEnd - mHead); }
    uint32_t size() const { return static_cast<uint32_t>(mTail - mHead); }
    uint32_t datasize() const { return static_cast<uint32_t>(mTail - mData); }
    uint32_t tailroom() const { return static_cast<uint32_t>(mEnd - mTail); }
    bool ownsStorage() const { return mOwnsStorage; }

private:
    uint8_t* mHead = nullptr;
    uint8_t* mData = nullptr;
    uint8_t* mTail = nullptr;
    uint8_t* mEnd = nullptr;
    bool mOwnsStorage = false;
};

}  // namespace Vexor
