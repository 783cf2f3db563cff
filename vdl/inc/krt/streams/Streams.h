// Byte streams. Every count is an unsigned 32-bit byte count; an operation
// returns the number of bytes it moved, and fewer than asked means the end was
// reached or the stream failed.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {

class IInputStream {
public:
    virtual ~IInputStream() = default;
    // Copies up to `length` bytes to `data`; 0 at the end.
    virtual unsigned Read(void* data, unsigned length) = 0;
};

class IOutputStream {
public:
    virtual ~IOutputStream() = default;
    // Takes up to `length` bytes from `data`; fewer when the sink is full or failed.
    virtual unsigned Write(const void* data, unsigned length) = 0;
};

// Reads a fixed block that it does not own.
class CMemInputStream : public IInputStream {
public:
    CMemInputStream() : mData(nullptr), mSize(0), mPosition(0) {}
    CMemInputStream(const void* data, unsigned size) { Set(data, size); }

    // Points the stream at another block, position 0.
    void Set(const void* data, unsigned size) {
        mData = static_cast<const uint8_t*>(data);
        mSize = data != nullptr ? size : 0;
        mPosition = 0;
    }
    unsigned Read(void* data, unsigned length) override;

    unsigned GetSize() const { return mSize; }
    unsigned GetPosition() const { return mPosition; }

private:
    const uint8_t* mData;
    unsigned mSize;
    unsigned mPosition;
};

// Writes into a fixed block that it does not own.
class CMemOutputStream : public IOutputStream {
public:
    CMemOutputStream() : mBuffer(nullptr), mCapacity(0), mPosition(0) {}
    CMemOutputStream(void* buffer, unsigned capacity) { Set(buffer, capacity); }

    // Points the stream at another block, position 0.
    void Set(void* buffer, unsigned capacity) {
        mBuffer = static_cast<uint8_t*>(buffer);
        mCapacity = buffer != nullptr ? capacity : 0;
        mPosition = 0;
    }
    unsigned Write(const void* data, unsigned length) override;

    void* GetBuffer() const { return mBuffer; }
    unsigned GetCapacity() const { return mCapacity; }
    // Bytes written so far.
    unsigned GetPosition() const { return mPosition; }

private:
    uint8_t* mBuffer;
    unsigned mCapacity;
    unsigned mPosition;
};

}  // namespace krt
}  // namespace vdl
